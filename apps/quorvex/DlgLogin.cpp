/*
 * Asks for the session values and stays open until a try succeeds or the user leaves. Ingresar
 * collects the fields through Datos, checks that the needed ones are filled and calls AlIngresar.
 * A normal return accepts the dialog; an Exception is shown as a message, and an EAbort leaves the
 * window as it was.
 */
#include "DlgLogin.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Cursor.h"
#include "Dialogos.h"
#include "Excepciones.h"
#include "Fuentes.h"

TDlgLogin::TDlgLogin(const TDatosSesion& inicial, QWidget* parent) : QDialog(parent), FInicial(inicial) {
  setObjectName(QStringLiteral("DlgLogin"));
  setWindowTitle(QStringLiteral("Quorvex - Iniciar sesión"));
  AplicarFuenteModulo(this);
  auto* l = new QVBoxLayout(this);
  auto* f = new QFormLayout;
  CmbProtocolo = new QComboBox(this);
  CmbProtocolo->setObjectName(QStringLiteral("CmbProtocolo"));
  CmbProtocolo->addItem(QStringLiteral("Local (base de datos de este equipo)"), QStringLiteral("LOCAL"));
  CmbProtocolo->addItem(QStringLiteral("DCOM (servidor de aplicaciones remoto)"), QStringLiteral("DCOM"));
  // The index follows the order of the two addItem calls above, so they must change together. A
  // protocol other than "DCOM" selects Local.
  CmbProtocolo->setCurrentIndex(inicial.Protocolo == QLatin1String("DCOM") ? 1 : 0);
  EdtServidor = new QLineEdit(inicial.Servidor, this);
  EdtServidor->setObjectName(QStringLiteral("EdtServidor"));
  EdtServidor->setPlaceholderText(QStringLiteral("equipo:puerto o https://..."));
  EdtUsuario = new QLineEdit(inicial.Usuario, this);
  EdtUsuario->setObjectName(QStringLiteral("EdtUsuario"));
  // Starts empty even if the initial session carries a password.
  EdtClave = new QLineEdit(this);
  EdtClave->setObjectName(QStringLiteral("EdtClave"));
  EdtClave->setEchoMode(QLineEdit::Password);
  auto etiqueta = [this](const QString& t, QWidget* buddy) {
    auto* e = new QLabel(t, this);
    e->setBuddy(buddy);
    return e;
  };
  f->addRow(etiqueta(QStringLiteral("&Protocolo:"), CmbProtocolo), CmbProtocolo);
  f->addRow(etiqueta(QStringLiteral("&Servidor:"), EdtServidor), EdtServidor);
  f->addRow(etiqueta(QStringLiteral("&Usuario:"), EdtUsuario), EdtUsuario);
  f->addRow(etiqueta(QStringLiteral("&Clave:"), EdtClave), EdtClave);
  l->addLayout(f);
  auto* botones = new QDialogButtonBox(this);
  BtnIngresar = botones->addButton(QStringLiteral("&Ingresar"), QDialogButtonBox::AcceptRole);
  BtnIngresar->setObjectName(QStringLiteral("BtnIngresar"));
  BtnIngresar->setDefault(true);
  BtnSalir = botones->addButton(QStringLiteral("Sa&lir"), QDialogButtonBox::RejectRole);
  BtnSalir->setObjectName(QStringLiteral("BtnSalir"));
  l->addWidget(botones);
  // Goes to Ingresar and not to accept, so the button closes the dialog only after a successful
  // try.
  connect(botones, &QDialogButtonBox::accepted, this, &TDlgLogin::Ingresar);
  connect(botones, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(CmbProtocolo, &QComboBox::currentIndexChanged, this, &TDlgLogin::ProtocoloCambio);
  // The combo's index was set before the signal was connected, so the server field's state has to
  // be worked out once by hand.
  ProtocoloCambio();
  (inicial.Usuario.isEmpty() ? EdtUsuario : EdtClave)->setFocus();
  setMinimumWidth(qMax(360, sizeHint().width()));
}

TDatosSesion TDlgLogin::Datos() const {
  TDatosSesion d = FInicial;
  d.Protocolo = CmbProtocolo->currentData().toString();
  d.Servidor = EdtServidor->text().trimmed();
  d.Usuario = EdtUsuario->text().trimmed();
  // Not trimmed like the other fields: spaces can be part of a password.
  d.Password = EdtClave->text();
  return d;
}

void TDlgLogin::ProtocoloCambio() {
  // The local server runs in this process: the computer name is not used.
  EdtServidor->setEnabled(CmbProtocolo->currentData().toString() == QLatin1String("DCOM"));
}

void TDlgLogin::Ingresar() {
  // One try at a time, also if something pumps events while the module starts.
  if (FIntentando) return;
  FIntentando = true;
  // Lowers the flag on each way out, exceptions included; otherwise a failed try would block the
  // button for good.
  struct TFin {
    bool& Bandera;
    ~TFin() { Bandera = false; }
  } fin{FIntentando};
  const TDatosSesion d = Datos();
  QString error;
  // Checked here to save a load that can't work. An empty server matters only for DCOM, as the
  // field is disabled for Local.
  if (d.Usuario.isEmpty())
    error = QStringLiteral("Escriba el usuario.");
  else if (d.Protocolo == QLatin1String("DCOM") && d.Servidor.isEmpty())
    error = QStringLiteral("Escriba el servidor de aplicaciones (equipo:puerto).");
  if (error.isEmpty()) {
    try {
      TCursorEspera espera;
      // With no callback set, filled-in values are enough to accept.
      if (AlIngresar) AlIngresar(d);
      accept();
      return;
    } catch (const EAbort&) {
      // Abandoned quietly: no message appears and the typed password stays for another try.
      return;
    } catch (const Exception& e) {
      error = e.Message();
    }
  }
  Dialogos().Mensaje(LineasMensaje(error), windowTitle(), mtError, mbOK);
  // Reached after a failed check or a refused session; the password must be typed again, and the
  // focus goes to the user field if that is what was missing.
  EdtClave->clear();
  (d.Usuario.isEmpty() ? EdtUsuario : EdtClave)->setFocus();
}

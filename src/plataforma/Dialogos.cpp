/*
 * Puts message boxes, file, folder and colour pickers and modal dialogs behind one replaceable
 * service held in a static shared pointer. The free functions at the end fetch that service,
 * creating the Qt one on first use when none was set, and forward to it. The Qt service shows real
 * dialogs; the scripted one takes its answers from queues, one per call in the order queued, and
 * records what was asked. Both use the same rules for the answer to an unanswered message and for
 * completing a file name to save.
 */
#include "Dialogos.h"

#include <utility>

#include "Excepciones.h"

#include <QApplication>
#include <QColorDialog>
#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QtDebug>

namespace {

// Returned by reference so that FijarDialogos can replace the pointer in place. It stays null
// until FijarDialogos or Dialogos fills it.
std::shared_ptr<IServicioDialogos>& Actual() {
  static std::shared_ptr<IServicioDialogos> servicio;
  return servicio;
}

// The cast gives false both when there is no application object and when it is a console or
// GUI-only one, since widgets need a QApplication.
bool HayWidgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

// May be null even with widgets, when no window of the application is active; the dialog then
// opens without a parent.
QWidget* Padre() { return HayWidgets() ? QApplication::activeWindow() : nullptr; }

QString& TituloGuardado() {
  static QString titulo;
  return titulo;
}

}  // namespace

void FijarTituloAplicacion(const QString& titulo) { TituloGuardado() = titulo; }

// Until a title is set, and again after an empty one is set, the application's own name is used.
QString TituloAplicacion() {
  return TituloGuardado().isEmpty() ? QCoreApplication::applicationName() : TituloGuardado();
}

// The answer when a message is closed without choosing a button: the least committing one offered.
// mbYesNoCancel gives mrCancel, mbYesNo has no Cancel and gives mrNo, and mbOK can only give mrOk.
TModalResult RespuestaCierre(TMsgDlgButtons botones) {
  switch (botones) {
    case mbOKCancel:
    case mbYesNoCancel:
      return mrCancel;
    case mbYesNo:
      return mrNo;
    case mbOK:
      break;
  }
  return mrOk;
}

QString TituloTipoMensaje(TMsgDlgType tipo) {
  switch (tipo) {
    case mtWarning:
      return QStringLiteral("Advertencia");
    case mtError:
      return QStringLiteral("Error");
    case mtInformation:
      return QStringLiteral("Información");
    case mtConfirmation:
      return QStringLiteral("Confirmación");
    case mtCustom:
      break;
  }
  return TituloAplicacion();
}

// Adds the extension only to a path that has none: with ".txt", "informe" and "informe." both
// become "informe.txt", while "informe.v2" stays because "v2" already counts as a suffix. An empty
// path stays empty, so a cancelled choice still reads as cancelled.
QString AplicarExtension(const QString& ruta, const QString& extension) {
  QString ext = extension.trimmed();
  while (ext.startsWith(QLatin1Char('.'))) ext.remove(0, 1);
  if (ruta.isEmpty() || ext.isEmpty() || !QFileInfo(ruta).suffix().isEmpty()) return ruta;
  return ruta.endsWith(QLatin1Char('.')) ? ruta + ext : ruta + QLatin1Char('.') + ext;
}

QString FiltroQt(const QString& filtro) {
  const QStringList partes = filtro.split(QLatin1Char('|'));
  QStringList r;
  for (int i = 0; i + 1 < partes.size(); i += 2) {
    QString patrones = partes[i + 1].trimmed();
    patrones.replace(QLatin1Char(';'), QLatin1Char(' '));
    QString desc = partes[i].trimmed();
    // The platform's descriptions often already show the pattern: "Texto (*.txt)".
    r << (desc.contains(QLatin1Char('(')) ? desc : desc + QStringLiteral(" (") + patrones + QLatin1Char(')'));
  }
  // Text without any '|' is not a pair, so it goes to Qt as it stands.
  if (partes.size() == 1 && !filtro.trimmed().isEmpty()) r << filtro.trimmed();
  return r.join(QStringLiteral(";;"));
}

// ---- Qt dialogs -------------------------------------------------------------------------------

QString LineasMensaje(const QString& texto) {
  QString r = texto;
  // The pairs must go first: replacing single '\r' before them would turn "a\r\nb" into "a\n\nb",
  // with an extra blank line.
  r.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  r.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return r;
}

TModalResult TDialogosQt::Mensaje(const QString& texto, const QString& titulo, TMsgDlgType tipo,
                                  TMsgDlgButtons botones) {
  // Without widgets nobody can answer, so the text goes to the log and the caller gets the same
  // answer as if the box had been closed.
  if (!HayWidgets()) {
    qWarning().noquote() << (titulo.isEmpty() ? QString() : titulo + QStringLiteral(": ")) + texto;
    return RespuestaCierre(botones);
  }
  QMessageBox caja(Padre());
  caja.setWindowTitle(titulo);
  // Plain text: a server's or a user's text is shown as written, never read as markup.
  caja.setTextFormat(Qt::PlainText);
  caja.setText(LineasMensaje(texto));
  switch (tipo) {
    case mtWarning:
      caja.setIcon(QMessageBox::Warning);
      break;
    case mtError:
      caja.setIcon(QMessageBox::Critical);
      break;
    case mtInformation:
      caja.setIcon(QMessageBox::Information);
      break;
    case mtConfirmation:
      caja.setIcon(QMessageBox::Question);
      break;
    case mtCustom:
      caja.setIcon(QMessageBox::NoIcon);
      break;
  }
  // The interface is Spanish whatever translations Qt finds.
  struct TBoton {
    QMessageBox::StandardButton Qt;
    const char* Texto;
    TModalResult Resultado;
  };
  // One row per button ties together its Qt identifier, its label and the result returned. The
  // first row is also the default button.
  QList<TBoton> lista;
  switch (botones) {
    case mbOK:
      lista = {{QMessageBox::Ok, "Aceptar", mrOk}};
      break;
    case mbOKCancel:
      lista = {{QMessageBox::Ok, "Aceptar", mrOk}, {QMessageBox::Cancel, "Cancelar", mrCancel}};
      break;
    case mbYesNo:
      lista = {{QMessageBox::Yes, "&Sí", mrYes}, {QMessageBox::No, "&No", mrNo}};
      break;
    case mbYesNoCancel:
      lista = {{QMessageBox::Yes, "&Sí", mrYes}, {QMessageBox::No, "&No", mrNo},
               {QMessageBox::Cancel, "Cancelar", mrCancel}};
      break;
  }
  QMessageBox::StandardButtons estandar;
  for (const TBoton& b : lista) estandar |= b.Qt;
  caja.setStandardButtons(estandar);
  // The buttons exist only after setStandardButtons; before it, button() would return null here.
  for (const TBoton& b : lista) caja.button(b.Qt)->setText(QString::fromUtf8(b.Texto));
  caja.setDefaultButton(lista.first().Qt);
  const TModalResult cierre = RespuestaCierre(botones);
  // Escape then gives the answer of RespuestaCierre, so a Yes/No box closed that way means No.
  for (const TBoton& b : lista)
    if (b.Resultado == cierre) caja.setEscapeButton(b.Qt);
  caja.exec();
  // The result comes from the button clicked, not from exec(), and falls back to the closing
  // answer when no listed button was clicked.
  for (const TBoton& b : lista)
    if (caja.clickedButton() == caja.button(b.Qt)) return b.Resultado;
  return cierre;
}

namespace {

// Gives the dialog its starting path, with the suggested file name included when there is one.
// "/datos" and "informe.txt" give "/datos/informe.txt"; an absolute name ignores the initial
// folder.
QString CarpetaDe(const TOpcionesArchivo& o) {
  if (o.NombreInicial.isEmpty()) return o.CarpetaInicial;
  if (QFileInfo(o.NombreInicial).isAbsolute() || o.CarpetaInicial.isEmpty()) return o.NombreInicial;
  return o.CarpetaInicial + QLatin1Char('/') + o.NombreInicial;
}

}  // namespace

QStringList TDialogosQt::AbrirArchivo(const TOpcionesArchivo& o) {
  // An empty list is also what a cancelled dialog returns, so callers have a single case to
  // handle.
  if (!HayWidgets()) return {};
  QFileDialog d(Padre(), o.Titulo, CarpetaDe(o), FiltroQt(o.Filtro));
  d.setAcceptMode(QFileDialog::AcceptOpen);
  d.setFileMode(o.VariosArchivos ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  if (!o.ExtensionDefecto.isEmpty()) d.setDefaultSuffix(o.ExtensionDefecto);
  if (d.exec() != QDialog::Accepted) return {};
  return d.selectedFiles();
}

QString TDialogosQt::GuardarArchivo(const TOpcionesArchivo& o) {
  if (!HayWidgets()) return {};
  QFileDialog d(Padre(), o.Titulo, CarpetaDe(o), FiltroQt(o.Filtro));
  d.setAcceptMode(QFileDialog::AcceptSave);
  // AnyFile lets the user type the name of a file that does not exist yet.
  d.setFileMode(QFileDialog::AnyFile);
  if (!o.ExtensionDefecto.isEmpty()) d.setDefaultSuffix(o.ExtensionDefecto);
  if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return {};
  // A native dialog may ignore the default suffix.
  return AplicarExtension(d.selectedFiles().first(), o.ExtensionDefecto);
}

QString TDialogosQt::ElegirCarpeta(const QString& titulo, const QString& carpetaInicial) {
  if (!HayWidgets()) return {};
  return QFileDialog::getExistingDirectory(Padre(), titulo, carpetaInicial);
}

// An invalid colour means that nothing was chosen. An invalid starting colour is replaced by
// white.
QColor TDialogosQt::ElegirColor(const QColor& inicial, const QString& titulo) {
  if (!HayWidgets()) return {};
  return QColorDialog::getColor(inicial.isValid() ? inicial : QColor(Qt::white), Padre(), titulo);
}

int TDialogosQt::Ejecutar(QDialog& dialogo) { return dialogo.exec(); }

// ---- scripted dialogs ---------------------------------------------------------------------------

void TDialogosPrueba::ResponderModal(std::function<void(QDialog&)> accion, int resultado) {
  FModales.push_back({std::move(accion), resultado});
}

QStringList TDialogosPrueba::TextosMostrados() const {
  QStringList r;
  for (const TRegistro& x : FRegistro)
    if (x.Clase == TClase::Mensaje) r << x.Texto;
  return r;
}

// Counts the answers still queued; above zero after a run, some expected dialog was not shown.
int TDialogosPrueba::Pendientes() const {
  return int(FMensajes.size() + FAbrir.size() + FGuardar.size() + FCarpetas.size() + FColores.size() +
             FModales.size());
}

// Drops both the queued answers and the record of calls, but leaves AlEjecutar set.
void TDialogosPrueba::Limpiar() {
  FMensajes.clear();
  FAbrir.clear();
  FGuardar.clear();
  FCarpetas.clear();
  FColores.clear();
  FModales.clear();
  FRegistro.clear();
}

TModalResult TDialogosPrueba::Mensaje(const QString& texto, const QString& titulo, TMsgDlgType tipo,
                                      TMsgDlgButtons botones) {
  TRegistro r;
  r.Clase = TClase::Mensaje;
  r.Texto = texto;
  r.Titulo = titulo;
  r.Tipo = tipo;
  r.Botones = botones;
  // With nothing queued the message counts as closed without a choice; Guionado in the record
  // tells the two cases apart.
  TModalResult respuesta = RespuestaCierre(botones);
  if (!FMensajes.empty()) {
    respuesta = FMensajes.front();
    FMensajes.pop_front();
    r.Guionado = true;
  }
  r.Respuesta = respuesta;
  FRegistro << r;
  return respuesta;
}

QStringList TDialogosPrueba::AbrirArchivo(const TOpcionesArchivo& opciones) {
  TRegistro r;
  r.Clase = TClase::Abrir;
  r.Titulo = opciones.Titulo;
  r.Opciones = opciones;
  if (!FAbrir.empty()) {
    r.Rutas = FAbrir.front();
    FAbrir.pop_front();
    r.Guionado = true;
  }
  FRegistro << r;
  return r.Rutas;
}

QString TDialogosPrueba::GuardarArchivo(const TOpcionesArchivo& opciones) {
  TRegistro r;
  r.Clase = TClase::Guardar;
  r.Titulo = opciones.Titulo;
  r.Opciones = opciones;
  QString ruta;
  if (!FGuardar.empty()) {
    // Completed as the Qt dialog does it, so a queued "informe" with default extension "txt"
    // returns "informe.txt". A queued empty path acts as a cancel and leaves Rutas empty.
    ruta = AplicarExtension(FGuardar.front(), opciones.ExtensionDefecto);
    FGuardar.pop_front();
    r.Guionado = true;
  }
  if (!ruta.isEmpty()) r.Rutas << ruta;
  FRegistro << r;
  return ruta;
}

QString TDialogosPrueba::ElegirCarpeta(const QString& titulo, const QString& carpetaInicial) {
  TRegistro r;
  r.Clase = TClase::Carpeta;
  r.Titulo = titulo;
  r.Opciones.CarpetaInicial = carpetaInicial;
  QString ruta;
  if (!FCarpetas.empty()) {
    ruta = FCarpetas.front();
    FCarpetas.pop_front();
    r.Guionado = true;
  }
  if (!ruta.isEmpty()) r.Rutas << ruta;
  FRegistro << r;
  return ruta;
}

QColor TDialogosPrueba::ElegirColor(const QColor& inicial, const QString& titulo) {
  TRegistro r;
  r.Clase = TClase::Color;
  r.Titulo = titulo;
  // Records the starting colour offered, not the one chosen.
  r.Color = inicial;
  QColor c;
  if (!FColores.empty()) {
    c = FColores.front();
    FColores.pop_front();
    r.Guionado = true;
  }
  // Cancelled covers both an empty queue and a queued invalid colour.
  r.Respuesta = c.isValid() ? mrOk : mrCancel;
  FRegistro << r;
  return c;
}

int TDialogosPrueba::Ejecutar(QDialog& dialogo) {
  TRegistro r;
  r.Clase = TClase::Modal;
  r.Titulo = dialogo.windowTitle();
  r.Dialogo = QString::fromLatin1(dialogo.metaObject()->className()) + QLatin1Char('/') + dialogo.objectName();
  // Without a queued script, AlEjecutar acts on the dialog, which is then rejected if still open.
  TGuionModal guion{AlEjecutar, QDialog::Rejected};
  if (!FModales.empty()) {
    // Copied and removed before the action runs, so a second dialog opened by the action takes the
    // next entry in the queue.
    guion = FModales.front();
    FModales.pop_front();
    r.Guionado = true;
  }
  // Shown as exec() would show it, so the dialog's widgets are visible to the script.
  dialogo.setResult(0);
  dialogo.show();
  // Delivers the pending show events before the script touches the dialog.
  QCoreApplication::processEvents();
  if (guion.Accion) guion.Accion(dialogo);
  // A script that already closed the dialog keeps its own result. Otherwise the answer goes
  // through accept() or reject(), so the dialog's overrides, such as validations, run as they
  // would for a user.
  if (dialogo.isVisible()) {
    if (guion.Resultado == QDialog::Accepted)
      dialogo.accept();
    else if (guion.Resultado == QDialog::Rejected)
      dialogo.reject();
    else
      dialogo.done(guion.Resultado);
  }
  if (dialogo.isVisible()) {
    // The dialog refused the scripted answer (a validation kept it open): a user would be stuck.
    r.SeQuedoAbierto = true;
    // Hiding bypasses those overrides, and the caller sees a rejected dialog instead of waiting
    // forever.
    dialogo.hide();
    dialogo.setResult(QDialog::Rejected);
  }
  r.Respuesta = dialogo.result();
  FRegistro << r;
  return r.Respuesta;
}

// ---- the current service and the platform's calls ----------------------------------------------

IServicioDialogos& Dialogos() {
  if (!Actual()) Actual() = std::make_shared<TDialogosQt>();
  return *Actual();
}

// Returns the previous service so that the caller can put it back; it is null if none had been set
// or used. Passing null makes the next call create a Qt service.
std::shared_ptr<IServicioDialogos> FijarDialogos(std::shared_ptr<IServicioDialogos> servicio) {
  std::shared_ptr<IServicioDialogos> anterior = Actual();
  Actual() = std::move(servicio);
  return anterior;
}

namespace {

// Keeps the service alive during the call even if the call replaces it.
std::shared_ptr<IServicioDialogos> Servicio() {
  // Called for its side effect: it fills Actual() when empty, so the pointer returned is not null.
  Dialogos();
  return Actual();
}

}  // namespace

namespace {
TManejadorExcepcion& ManejadorExcepcion() {
  static TManejadorExcepcion m;
  return m;
}
}  // namespace

// Installs the new handler and hands back the old one in one step, for restoring later. An empty
// handler brings back the message box.
TManejadorExcepcion FijarManejadorExcepcion(TManejadorExcepcion manejador) {
  return std::exchange(ManejadorExcepcion(), std::move(manejador));
}

void MostrarExcepcion(const Exception& e) {
  // EAbort ends an operation silently, so it reaches neither the handler nor the user.
  if (dynamic_cast<const EAbort*>(&e)) return;
  if (const TManejadorExcepcion& m = ManejadorExcepcion()) return m(e);
  MessageDlg(e.Message(), mtError, mbOK);
}

// The title follows from the message type, unlike MessageBoxQ, where the caller supplies it.
TModalResult MessageDlg(const QString& texto, TMsgDlgType tipo, TMsgDlgButtons botones) {
  return Servicio()->Mensaje(texto, TituloTipoMensaje(tipo), tipo, botones);
}

void ShowMessage(const QString& texto) { Servicio()->Mensaje(texto, TituloAplicacion(), mtCustom, mbOK); }

TModalResult MessageBoxQ(const QString& texto, const QString& titulo, TMsgDlgType icono, TMsgDlgButtons botones) {
  return Servicio()->Mensaje(texto, titulo, icono, botones);
}

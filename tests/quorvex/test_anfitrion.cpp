// The host program driven offscreen: the login window, the module loaded from its library and
// embedded, sizes forwarded, a refused login shown and tried again, the remote service, the
// unload on close.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QAbstractButton>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "Anfitrion.h"
#include "BasesPrueba.h"
#include "DlgLogin.h"
#include "Dialogos.h"
#include "Excepciones.h"
#include "Fuentes.h"
#include "LineaAnfitrion.h"
#include "ServicioHttp.h"

namespace {

std::shared_ptr<TModuloHost> gModulo;
TBasePrueba* gBase = nullptr;

class Anfitrion : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The host keeps the last session in the user's settings: this program's own folder.
    static QTemporaryDir ajustes;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, ajustes.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, ajustes.path());
    gBase = new TBasePrueba(TTipoMotor::SQLite, true);
    // The module's local server reads it at its first load: the embedded demo database.
    qputenv("QVX_DB", gBase->Config().Url(true).toUtf8());
    gModulo = std::make_shared<TModuloHost>(TModuloHost::RutaModulo(QString(QVX_CARPETA_LIB) + "/libQPzOrbel.so"));
  }
  static void TearDownTestSuite() {
    gModulo.reset();
    qunsetenv("QVX_DB");
    delete gBase;
  }
  void SetUp() override {
    ASSERT_TRUE(Traspaso.isValid());
    qputenv("QVX_TRASPASO_SESION", QFile::encodeName(Traspaso.filePath("t")));
    Prueba = std::make_shared<TDialogosPrueba>();
    Anterior = FijarDialogos(Prueba);
  }
  void TearDown() override {
    FijarDialogos(Anterior);
    qunsetenv("QVX_TRASPASO_SESION");
  }
  // What the user types into the login window, then "Ingresar".
  static void Escribir(QDialog& d, const QString& usuario, const QString& clave, const QString& protocolo = "LOCAL",
                       const QString& servidor = "") {
    auto& l = static_cast<TDlgLogin&>(d);
    l.CmbProtocolo->setCurrentIndex(l.CmbProtocolo->findData(protocolo));
    l.EdtServidor->setText(servidor);
    l.EdtUsuario->setText(usuario);
    l.EdtClave->setText(clave);
    QTest::mouseClick(l.BtnIngresar, Qt::LeftButton);
  }
  QTemporaryDir Traspaso;
  std::shared_ptr<TDialogosPrueba> Prueba;
  std::shared_ptr<IServicioDialogos> Anterior;
};

TEST_F(Anfitrion, IngresaConUnUsuarioDemoEmbebeLaVentanaYLaDescargaAlCerrar) {
  TDatosSesion s;
  s.TipoUsuario = "1CSSSSSSSSS";
  TAnfitrion a(gModulo, s);
  const QString nombreVisible = QGuiApplication::applicationDisplayName();
  Prueba->ResponderModal([](QDialog& d) { Escribir(d, "ADMIN", "Admin#2024"); }, QDialog::Rejected);
  ASSERT_TRUE(a.Iniciar()) << Prueba->TextosMostrados().join("|").toStdString();
  EXPECT_TRUE(Prueba->TextosMostrados().isEmpty());
  // The module's title is its own: the window system appends Qt's display name to every title.
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), nombreVisible);
  EXPECT_FALSE(a.Ventana()->windowIcon().isNull());
  EXPECT_FALSE(a.Ventana()->windowIcon().pixmap(32, 32).isNull());
  TVentanaAnfitrion* v = a.Ventana();
  ASSERT_NE(v, nullptr);
  QPointer<QWidget> modulo = v->VentanaModulo();
  ASSERT_FALSE(modulo.isNull());
  EXPECT_EQ(modulo->parentWidget(), v->Contenedor());
  // The level-assignment screen, shown in the host's frame.
  EXPECT_EQ(modulo->objectName(), "FrmPzOrbel");
  EXPECT_TRUE(modulo->isVisible());
  EXPECT_TRUE(modulo->windowTitle().contains("Asignación de Niveles por Empleado para Encargos"))
      << modulo->windowTitle().toStdString();
  EXPECT_TRUE(a.Sesion().Password.isEmpty());  // not kept by the host
  EXPECT_EQ(LeerLineaAnfitrion({"quorvex"}, "1").Sesion.Usuario, "ADMIN");  // the next start begins there

  // Each size change of the frame reaches the module (the base form's limits).
  v->resize(1000, 700);
  QApplication::processEvents();
  // The module fills the frame: the frame hands over the pixels the module keeps.
  EXPECT_EQ(modulo->maximumHeight(), v->Contenedor()->height());
  EXPECT_EQ(modulo->maximumWidth(), v->Contenedor()->width());
  EXPECT_EQ(modulo->size(), v->Contenedor()->size());

  // The host's one-time hand-over was taken by the module's start-up.
  EXPECT_FALSE(QFile::exists(Traspaso.filePath("t")));

  // Ctrl+Q from inside the module's window closes the frame and unloads.
  v->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(v));
  modulo->setFocus();
  QTest::keyClick(modulo, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_FALSE(v->isVisible());
  EXPECT_TRUE(modulo.isNull());  // the unload destroyed it
  EXPECT_FALSE(gModulo->Cargado());
}

// With the host's default user type, each user works with the rights and in the company the
// server gives him: DIGITA (type D) edits, ANDINAS starts in his company 2, CONSULTA only looks.
TEST_F(Anfitrion, ConElTipoPorDefectoDelAnfitrionCadaUsuarioTieneLosDerechosDelServidor) {
  struct TCaso {
    const char* Usuario;
    const char* Clave;
    const char* Empresa;
    bool Edita;
  } const casos[] = {{"DIGITA", "Digita#2024", "QUORVEX DEMOSTRACIÓN", true},
                     {"ANDINAS", "Andinas#2024", "INDUSTRIAS ANDINAS", true},
                     {"CONSULTA", "Consulta#2024", "QUORVEX DEMOSTRACIÓN", false}};
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Usuario);
    TDatosSesion s;
    s.TipoUsuario = "1CNNNNNNNNN";  // what the host passes when nothing names a type
    TAnfitrion a(gModulo, s);
    Prueba->ResponderModal([&](QDialog& d) { Escribir(d, c.Usuario, c.Clave); }, QDialog::Rejected);
    ASSERT_TRUE(a.Iniciar()) << Prueba->TextosMostrados().join("|").toStdString();
    QWidget* modulo = a.Ventana()->VentanaModulo();
    ASSERT_NE(modulo, nullptr);
    auto* empresas = modulo->findChild<QComboBox*>("cmbEmpresa");
    ASSERT_NE(empresas, nullptr);
    EXPECT_TRUE(empresas->currentText().contains(QString::fromUtf8(c.Empresa))) << empresas->currentText().toStdString();
    QWidget* nav = modulo->findChild<QWidget*>("QNvgdrFrm");
    ASSERT_NE(nav, nullptr);
    for (const char* b : {"EDITAR", "INSERTAR", "BORRAR"}) {
      QWidget* boton = nav->findChild<QWidget*>(b);
      ASSERT_NE(boton, nullptr) << b;
      EXPECT_EQ(boton->isVisibleTo(nav), c.Edita) << b;
    }
    a.Ventana()->close();
    EXPECT_FALSE(gModulo->Cargado());
  }
}

TEST_F(Anfitrion, ClaveErradaMuestraElMensajeYPermiteReintentar) {
  TDatosSesion s;
  s.Usuario = "ADMIN";
  s.TipoUsuario = "1CSSSSSSSSS";
  TAnfitrion a(gModulo, s);
  QString claveTrasError;
  bool abierto = false;
  Prueba->ResponderModal(
      [&](QDialog& d) {
        Escribir(d, "ADMIN", "mala");
        abierto = d.isVisible() && d.result() != QDialog::Accepted;
        claveTrasError = static_cast<TDlgLogin&>(d).EdtClave->text();
        Escribir(d, "ADMIN", "Admin#2024");
      },
      QDialog::Rejected);
  ASSERT_TRUE(a.Iniciar());
  ASSERT_EQ(Prueba->TextosMostrados().size(), 1);
  EXPECT_TRUE(Prueba->TextosMostrados()[0].startsWith("Error al iniciar sesión: ")) << Prueba->TextosMostrados()[0].toStdString();
  EXPECT_TRUE(abierto);
  EXPECT_EQ(claveTrasError, "");
  ASSERT_NE(a.Ventana(), nullptr);
  a.Ventana()->close();
}

TEST_F(Anfitrion, UsuarioBloqueadoNoEntraYElAvisoSeLeeEnDosLineas) {
  TDatosSesion s;
  s.TipoUsuario = "1CSSSSSSSSS";
  TAnfitrion a(gModulo, s);
  Prueba->ResponderModal([](QDialog& d) { Escribir(d, "BLOQUEO", "Bloqueo#2024"); }, QDialog::Rejected);
  EXPECT_FALSE(a.Iniciar());
  EXPECT_EQ(Prueba->TextosMostrados(),
            QStringList({"Quorvex\nUsuario bloqueado por el administrador del sistema. Comuníquese con Talento Humano."}));
  EXPECT_EQ(a.Ventana(), nullptr);
  EXPECT_FALSE(gModulo->Cargado());
}

TEST_F(Anfitrion, IngresoConElTecladoEnterIngresaYEscapeSale) {
  TDatosSesion s;
  s.Usuario = "ADMIN";  // given by the menu: the window starts at the password
  s.TipoUsuario = "1CSSSSSSSSS";
  {
    TAnfitrion a(gModulo, s);
    QString foco;
    Prueba->ResponderModal(
        [&](QDialog& d) {
          QWidget* w = d.focusWidget();
          foco = w ? w->objectName() : QString();
          QTest::keyClicks(w, "Admin#2024");
          QTest::keyClick(w, Qt::Key_Return);
        },
        QDialog::Rejected);
    ASSERT_TRUE(a.Iniciar()) << Prueba->TextosMostrados().join("|").toStdString();
    EXPECT_EQ(foco, "EdtClave");
    a.Ventana()->close();
  }
  TAnfitrion b(gModulo, s);
  Prueba->ResponderModal([](QDialog& d) { QTest::keyClick(d.focusWidget(), Qt::Key_Escape); }, QDialog::Rejected);
  EXPECT_FALSE(b.Iniciar());
  EXPECT_FALSE(gModulo->Cargado());
}

TEST_F(Anfitrion, UnSegundoIngresarDuranteElIntentoNoCargaDosVeces) {
  TDlgLogin d({});
  int intentos = 0;
  d.AlIngresar = [&](const TDatosSesion&) {
    ++intentos;
    d.BtnIngresar->click();  // what a pumped event loop would deliver
  };
  d.EdtUsuario->setText("ADMIN");
  d.BtnIngresar->click();
  EXPECT_EQ(intentos, 1);
  EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST_F(Anfitrion, SalirSinIngresarNoCargaNada) {
  TAnfitrion a(gModulo, {});
  Prueba->ResponderModal([](QDialog& d) { QTest::mouseClick(static_cast<TDlgLogin&>(d).BtnSalir, Qt::LeftButton); },
                         QDialog::Rejected);
  EXPECT_FALSE(a.Iniciar());
  EXPECT_EQ(a.Ventana(), nullptr);
  EXPECT_FALSE(gModulo->Cargado());
}

TEST_F(Anfitrion, ContraElServicioRemoto) {
  TOpcionesServicio o;
  o.Motor = gBase->Config();
  TServicioHttp servicio(o);
  servicio.Iniciar();
  const QString direccion = QString("127.0.0.1:%1").arg(servicio.Puerto());
  TDatosSesion s;
  s.TipoUsuario = "1CSSSSSSSSS";
  TAnfitrion a(gModulo, s);
  Prueba->ResponderModal(
      [&](QDialog& d) {
        // Without a server the window says so before trying.
        Escribir(d, "CONSULTA", "Consulta#2024", "DCOM", "");
        Escribir(d, "CONSULTA", "Consulta#2024", "DCOM", direccion);
      },
      QDialog::Rejected);
  ASSERT_TRUE(a.Iniciar()) << Prueba->TextosMostrados().join("|").toStdString();
  EXPECT_EQ(Prueba->TextosMostrados(), QStringList({"Escriba el servidor de aplicaciones (equipo:puerto)."}));
  EXPECT_EQ(servicio.Sesiones(), 1);
  a.Ventana()->close();
  EXPECT_EQ(servicio.Sesiones(), 0);  // the unload ended the session on the server
}

TEST_F(Anfitrion, ModuloQueNoEstaLoDiceAntesDelIngreso) {
  QTemporaryDir carpeta;
  QFile roto(carpeta.filePath("libQPzOrbel.so"));
  ASSERT_TRUE(roto.open(QIODevice::WriteOnly));
  roto.write("no es una biblioteca");
  roto.close();
  const struct {
    QString Ruta;
    QString Inicio;
  } casos[] = {{"/no/existe/libQPzOrbel.so", "No se encontró el módulo «/no/existe/libQPzOrbel.so»."},
               {roto.fileName(), "No se pudo cargar el módulo «" + roto.fileName() + "»:"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Ruta.toStdString());
    Prueba->Limpiar();
    bool ingreso = false;
    Prueba->AlEjecutar = [&](QDialog&) { ingreso = true; };
    TAnfitrion a(std::make_shared<TModuloHost>(c.Ruta), {});
    EXPECT_FALSE(a.Iniciar());
    EXPECT_FALSE(ingreso);  // nobody typed a password for nothing
    ASSERT_EQ(Prueba->TextosMostrados().size(), 1);
    EXPECT_TRUE(Prueba->TextosMostrados()[0].startsWith(c.Inicio)) << Prueba->TextosMostrados()[0].toStdString();
    EXPECT_EQ(Prueba->Registro()[0].Tipo, mtError);
    Prueba->AlEjecutar = nullptr;
  }
}

// Closing the program (Ctrl+Q, the window's close) with a record being typed: the module asks, in a
// real modal box; staying keeps the module shown and loaded, discarding closes and unloads.
TEST_F(Anfitrion, CerrarConTrabajoSinGuardarPreguntaYPermiteQuedarse) {
  TDatosSesion s;
  s.TipoUsuario = "1CSSSSSSSSS";
  TAnfitrion a(gModulo, s);
  Prueba->ResponderModal([](QDialog& d) { Escribir(d, "ADMIN", "Admin#2024"); }, QDialog::Rejected);
  ASSERT_TRUE(a.Iniciar()) << Prueba->TextosMostrados().join("|").toStdString();
  TVentanaAnfitrion* v = a.Ventana();
  QPointer<QWidget> modulo = v->VentanaModulo();
  auto* insertar = modulo->findChild<QWidget*>("QNvgdrFrm")->findChild<QAbstractButton*>("INSERTAR");
  ASSERT_NE(insertar, nullptr);
  ASSERT_TRUE(insertar->isEnabled());
  insertar->click();  // a new header row, not saved
  // Answers the module's own message box (the module's dialogs are not this program's service).
  auto responder = [](const QString& boton, QString* texto) {
    QTimer::singleShot(0, [=] {
      for (int i = 0; i < 200; ++i) {
        if (auto* m = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
          *texto = m->text();
          for (QAbstractButton* b : m->buttons())
            if (b->text().remove('&') == boton) return b->click();
        }
        QTest::qWait(10);
      }
    });
  };
  QString pregunta;
  responder("Cancelar", &pregunta);
  v->AccSalir->trigger();
  EXPECT_TRUE(pregunta.startsWith("Hay cambios sin guardar.")) << pregunta.toStdString();
  EXPECT_TRUE(v->isVisible());
  ASSERT_FALSE(modulo.isNull());
  EXPECT_TRUE(modulo->isVisible());
  EXPECT_TRUE(gModulo->Cargado());
  pregunta.clear();
  responder("No", &pregunta);
  EXPECT_TRUE(v->close());
  EXPECT_TRUE(pregunta.startsWith("Hay cambios sin guardar."));
  EXPECT_TRUE(modulo.isNull());
  EXPECT_FALSE(gModulo->Cargado());
}

TEST_F(Anfitrion, VentanaDeIngresoNoRecortaConFuentesGrandes) {
  for (double pt : {8.0, 12.0}) {
    FijarTamanoFuenteModulo(pt);
    TDlgLogin d({});
    d.show();
    QApplication::processEvents();
    for (QWidget* w : std::initializer_list<QWidget*>{d.CmbProtocolo, d.EdtUsuario, d.BtnIngresar, d.BtnSalir})
      EXPECT_GE(w->width(), w->sizeHint().width()) << w->objectName().toStdString() << " at " << pt;
  }
  FijarTamanoFuenteModulo(0);
}

}  // namespace

// The host libraries, loaded from the build's library folder as the module loads them: the
// one-time hand-over, the error window and the stored mailbox password.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "BibliotecasHost.h"
#include "ClaveGuardada.h"
#include "DlgGnError.h"
#include "Dialogos.h"
#include "Excepciones.h"
#include "Fuentes.h"
#include "FuncionesHost.h"
#include "TraspasoSesion.h"

namespace {

class Hostlibs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Carpeta.isValid());
    qputenv("QVX_TRASPASO_SESION", QFile::encodeName(Carpeta.filePath("traspaso")));
    TBibliotecasHost::Global().FijarCarpeta(QVX_CARPETA_LIB);
  }
  void TearDown() override {
    qunsetenv("QVX_TRASPASO_SESION");
    TBibliotecasHost::Global().FijarCarpeta(QString());
  }
  QTemporaryDir Carpeta;
};

TEST_F(Hostlibs, TraspasoSeLeeUnaSolaVezYSoloLoLeeElUsuario) {
  ASSERT_TRUE(SetParamsHost("llave-de-sesión ñ 42"));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(ArchivoTraspaso()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(GetParamsHost().value_or("<falta>"), "llave-de-sesión ñ 42");
  EXPECT_EQ(GetParamsHost().value_or("<falta>"), "");  // gone after one read
  EXPECT_FALSE(QFile::exists(ArchivoTraspaso()));

  // The module's start-up: what the menu left, then nothing for a second program.
  ASSERT_TRUE(SetParamsHost("otra"));
  EXPECT_EQ(ConsumirTraspasoSesion(), "otra");
  EXPECT_EQ(ConsumirTraspasoSesion(), "");
  // An empty SetParams clears what was there.
  ASSERT_TRUE(SetParamsHost("x"));
  ASSERT_TRUE(SetParamsHost(""));
  EXPECT_EQ(GetParamsHost().value_or("<falta>"), "");
}

TEST_F(Hostlibs, TraspasoQueNoSePuedeGuardarLoDice) {
  qputenv("QVX_TRASPASO_SESION", QFile::encodeName(Carpeta.filePath("no-existe/traspaso")));
  try {
    GuardarTraspaso("x");
    ADD_FAILURE() << "a hand-over that cannot be kept must say so";
  } catch (const Exception& e) {
    // The file and the reason of the step that failed (not the clean-up's).
    EXPECT_TRUE(e.Message().contains("no-existe/traspaso")) << e.Message().toStdString();
    EXPECT_TRUE(e.Message().endsWith(QString::fromLocal8Bit(std::strerror(ENOENT)))) << e.Message().toStdString();
  }
  EXPECT_EQ(TomarTraspaso(), "");
}

// Without QVX_TRASPASO_SESION the file lives only in the user's private runtime folder: no
// shared temporary folder stands in for a missing or open one.
TEST_F(Hostlibs, TraspasoSinCarpetaPrivadaFallaSinUsarUnaCompartida) {
  qunsetenv("QVX_TRASPASO_SESION");
  const QByteArray antes = qgetenv("XDG_RUNTIME_DIR");
  const bool habia = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
  const QString abierta = Carpeta.filePath("abierta"), privada = Carpeta.filePath("privada");
  ASSERT_EQ(::mkdir(QFile::encodeName(abierta).constData(), 0755), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(abierta).constData(), 0755), 0);
  ASSERT_EQ(::mkdir(QFile::encodeName(privada).constData(), 0700), 0);
  struct TCaso {
    const char* Nombre;
    QString Carpeta;
    bool Vale;
  };
  for (const TCaso& c : {TCaso{"sin definir", QString(), false}, TCaso{"relativa", "carpeta", false},
                         TCaso{"legible por otros", abierta, false}, TCaso{"no existe", Carpeta.filePath("falta"), false},
                         TCaso{"privada", privada, true}}) {
    SCOPED_TRACE(c.Nombre);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(c.Carpeta));
    if (c.Vale) {
      GuardarTraspaso("x");
      EXPECT_TRUE(QFile::exists(privada + "/quorvex-traspaso"));
      EXPECT_EQ(TomarTraspaso(), "x");
      continue;
    }
    try {
      GuardarTraspaso("x");
      ADD_FAILURE() << "a hand-over without a private folder must fail";
    } catch (const Exception& e) {
      EXPECT_TRUE(e.Message().contains("XDG_RUNTIME_DIR")) << e.Message().toStdString();
    }
    // The module's side finds nothing and says nothing wrong happened to the caller.
    EXPECT_EQ(GetParamsHost().value_or("<falta>"), "");
  }
  EXPECT_FALSE(QFile::exists(QDir::temp().filePath("quorvex-traspaso")));
  if (habia) qputenv("XDG_RUNTIME_DIR", antes);
  else qunsetenv("XDG_RUNTIME_DIR");
}

TEST_F(Hostlibs, ErrorSeMuestraConTituloTipoYMensaje) {
  auto prueba = std::make_shared<TDialogosPrueba>();
  QString titulo, tipo, clase, mensaje;
  prueba->AlEjecutar = [&](QDialog& d) {
    titulo = d.windowTitle();
    tipo = d.findChild<QLabel*>("LblTipo")->text();
    clase = d.findChild<QLabel*>("LblClase")->text();
    mensaje = d.findChild<QPlainTextEdit*>("MemMensaje")->toPlainText();
  };
  auto anterior = FijarDialogos(prueba);
  MostrarErrorGn(nullptr, {"Asignación de Niveles", "D", true, "EDatabaseError", "La fila cambió"});
  FijarDialogos(anterior);
  EXPECT_EQ(titulo, "Asignación de Niveles");
  EXPECT_EQ(tipo, "Error de base de datos (D)");
  EXPECT_EQ(clase, "EDatabaseError");
  EXPECT_EQ(mensaje, "La fila cambió");
}

TEST_F(Hostlibs, VentanaDeErrorNoRecortaConFuentesGrandes) {
  for (double pt : {8.0, 12.0}) {
    FijarTamanoFuenteModulo(pt);
    TDlgGnError d({"Título", "G", false, "", QString(400, u'x')});
    d.show();
    QApplication::processEvents();
    for (QWidget* w : std::initializer_list<QWidget*>{d.LblTipo, d.LblClase, d.BtnAceptar, d.BtnCopiar})
      EXPECT_GE(w->width(), w->sizeHint().width()) << w->objectName().toStdString() << " at " << pt;
    EXPECT_EQ(d.LblClase->text(), "Sin objeto de excepción");
  }
  FijarTamanoFuenteModulo(0);
}

// The real library: its own dialog service shows a real modal window, closed from a timer.
TEST_F(Hostlibs, BibliotecaDeErroresMuestraLaVentanaReal) {
  QString titulo, mensaje;
  QTimer::singleShot(0, [&] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) return;
    titulo = w->windowTitle();
    if (auto* m = w->findChild<QPlainTextEdit*>("MemMensaje")) mensaje = m->toPlainText();
    if (auto* b = w->findChild<QPushButton*>("BtnAceptar")) b->click();
  });
  const Exception e("No hay conexión con el servidor");
  EXPECT_TRUE(PGnMostrarErrorHost(nullptr, "Forma de prueba", "X", &e, "falta QOrError"));
  EXPECT_EQ(titulo, "Forma de prueba");
  EXPECT_EQ(mensaje, "No hay conexión con el servidor");
}

TEST_F(Hostlibs, ClaveEmpaquetadaSeAbreConLaLlaveYFallaConOtra) {
  const QString m = "No fue posible encontrar la librería de funciones generales de Quorvex HCM.";
  const QString guardada = EmpaquetarClaveHost("clave del buzón", "ADMIN", m).value_or("");
  ASSERT_TRUE(guardada.startsWith('`')) << guardada.toStdString();
  EXPECT_FALSE(guardada.contains("clave del buzón"));
  EXPECT_EQ(DesempaquetarClaveHost(guardada, m).value_or("<nada>"), "clave del buzón");

  // Another installation's key: a clear refusal, never a wrong password.
  qputenv("QVX_CLAVE_BUZON", QByteArray(64, 'a'));
  EXPECT_THROW(DesempaquetarClaveHost(guardada, m), Exception);
  qunsetenv("QVX_CLAVE_BUZON");

  // Altered, or not in the packed form at all.
  QString alterada = guardada;
  const qsizetype medio = (guardada.lastIndexOf(':') + guardada.size()) / 2;  // inside the cipher text
  alterada[medio] = alterada[medio] == 'A' ? 'B' : 'A';
  EXPECT_THROW(DesempaquetarClaveHost(alterada, m), Exception);
  EXPECT_THROW(DesempaquetarClaveHost("`texto plano", m), Exception);
  EXPECT_FALSE(DesempaquetarGuardada("sin marca").has_value());
}

}  // namespace

// The host program's command line and settings file.
#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "LineaAnfitrion.h"

namespace {

// Checks how command-line arguments, a settings file and the saved last session combine into one
// start-up request. Each test feeds an argument list through Leer, sometimes with a file written
// by Ini, and inspects the returned action, session values and text. Values are layered: an option
// beats the file, the file beats the saved session, and built-in defaults fill the rest. The saved
// session lives in per-user settings, so SetUp must redirect these into the test's own temporary
// folder before anything reads or writes them.
class LineaAnfitrion : public ::testing::Test {
 protected:
  void SetUp() override {
    // The last session is a per-user setting: this test's own.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Dir.filePath("config"));
    // Both formats are redirected because the path is kept per format. QSettings objects that
    // already exist would keep their old path, so this has to run before the first one is built.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Dir.filePath("config"));
  }
  // Each call overwrites the same file, so only the latest text can be read back. The QFile
  // destructor closes and flushes it on return, before the path is used.
  QString Ini(const QByteArray& texto) {
    const QString ruta = Dir.filePath("sesion.ini");
    QFile f(ruta);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(texto);
    return ruta;
  }
  // The first element takes the place of the program name, and the fixed version lets tests
  // compare exact text.
  static TLineaAnfitrion Leer(const QStringList& args) { return LeerLineaAnfitrion(QStringList{"quorvex"} + args, "0.1.0"); }
  QTemporaryDir Dir;
};

TEST_F(LineaAnfitrion, SinNadaEsLaSesionLocalSinDerechosPropios) {
  const TLineaAnfitrion l = Leer({});
  ASSERT_EQ(l.Accion, TLineaAnfitrion::Iniciar);
  EXPECT_EQ(l.Sesion.Protocolo, "LOCAL");
  EXPECT_EQ(l.Sesion.TipoUsuario, "1CNNNNNNNNN");
  EXPECT_EQ(l.Sesion.Version, "0.1.0");  // no date: no ";"
  EXPECT_TRUE(l.Sesion.Usuario.isEmpty());
  EXPECT_TRUE(l.Sesion.Password.isEmpty());
  EXPECT_TRUE(l.Modulo.isEmpty());
}

TEST_F(LineaAnfitrion, ElArchivoDaLosValoresYLasOpcionesLosReemplazan) {
  const QString ini = Ini(
      "[Sesion]\nProtocolo=dcom\nServidor=srv:8211\nUsuario=CONSULTA\nTipoUsuario=2DSSSSSNNNN\n"
      "Filtro=SO \"AND A.COD_EMPL IN (1, 2); X\"\nVersionCliente=7.1\nFechaCliente=2024-05-01\nClaveLogin=k;1,2\n"
      "Modulo=/opt/q/libQPzOrbel.so\nPassword=no-se-lee\n");
  TLineaAnfitrion l = Leer({"--config", ini});
  ASSERT_EQ(l.Accion, TLineaAnfitrion::Iniciar) << l.Texto.toStdString();
  EXPECT_EQ(l.Sesion.Protocolo, "DCOM");
  EXPECT_EQ(l.Sesion.Servidor, "srv:8211");
  EXPECT_EQ(l.Sesion.Usuario, "CONSULTA");
  EXPECT_EQ(l.Sesion.TipoUsuario, "2DSSSSSNNNN");
  // The quotes, commas and semicolon must survive, although an ordinary INI reader gives them
  // special meaning.
  EXPECT_EQ(l.Sesion.Filtro, "SO \"AND A.COD_EMPL IN (1, 2); X\"");  // as written
  EXPECT_EQ(l.Sesion.Version, "7.1;2024-05-01");
  EXPECT_EQ(l.Sesion.ClaveLogin, "k;1,2");
  EXPECT_EQ(l.Modulo, "/opt/q/libQPzOrbel.so");
  EXPECT_TRUE(l.Sesion.Password.isEmpty());  // the password is only typed

  // Only the date is replaced inside the version pair: 7.1 from the file joins 2025-01-02 from the
  // option. The server stays even though the protocol is now LOCAL.
  l = Leer({"--config", ini, "--usuario", "ADMIN", "--protocolo", "LOCAL", "--fecha-cliente", "2025-01-02"});
  EXPECT_EQ(l.Sesion.Usuario, "ADMIN");
  EXPECT_EQ(l.Sesion.Protocolo, "LOCAL");
  EXPECT_EQ(l.Sesion.Servidor, "srv:8211");
  EXPECT_EQ(l.Sesion.Version, "7.1;2025-01-02");
}

TEST_F(LineaAnfitrion, LaUltimaSesionQueFuncionoEsElPuntoDePartida) {
  TDatosSesion s;
  s.Protocolo = "DCOM";
  s.Servidor = "srv:8211";
  s.Usuario = "DIGITA";
  s.Password = "Digita#2024";
  GuardarUltimaSesion(s);
  TLineaAnfitrion l = Leer({});
  EXPECT_EQ(l.Sesion.Protocolo, "DCOM");
  EXPECT_EQ(l.Sesion.Servidor, "srv:8211");
  EXPECT_EQ(l.Sesion.Usuario, "DIGITA");
  EXPECT_TRUE(l.Sesion.Password.isEmpty());
  // Built only to learn where the store is on disk. Searching the raw bytes finds the password
  // under whatever key it might be written.
  QFile f(QSettings(QStringLiteral("Quorvex"), QStringLiteral("quorvex")).fileName());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_FALSE(f.readAll().contains("Digita#2024"));  // never kept

  // The file and the line still come first.
  l = Leer({"--config", Ini("[Sesion]\nUsuario=ADMIN\n"), "--protocolo", "local"});
  EXPECT_EQ(l.Sesion.Usuario, "ADMIN");
  EXPECT_EQ(l.Sesion.Protocolo, "LOCAL");
  // Neither the file nor the options name a server, so this one comes from the saved session.
  EXPECT_EQ(l.Sesion.Servidor, "srv:8211");
}

TEST_F(LineaAnfitrion, LoQueNoSePuedeUsarSeDiceEnCastellano) {
  struct TCaso {
    QStringList Args;
    TLineaAnfitrion::TAccion Accion;
    const char* Inicio;
  };
  const QString carpeta = Dir.path();
  const TCaso casos[] = {
      {{"--nada"}, TLineaAnfitrion::Error, "Opción desconocida: nada"},
      {{"--usuario"}, TLineaAnfitrion::Error, "Falta el valor de una opción."},
      {{"de-mas"}, TLineaAnfitrion::Error, "Argumento de más: de-mas"},
      {{"--config", "/no/existe.ini"}, TLineaAnfitrion::Error, "No existe el archivo de valores «/no/existe.ini»."},
      {{"--config", carpeta}, TLineaAnfitrion::Error, "No existe el archivo de valores"},
      {{"--help"}, TLineaAnfitrion::Ayuda, "Uso: "},
      {{"-v"}, TLineaAnfitrion::Version, "quorvex 0.1.0"},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Args.join(' ').toStdString());
    const TLineaAnfitrion l = Leer(c.Args);
    EXPECT_EQ(l.Accion, c.Accion);
    // Only the beginning is compared, so a message may go on with further detail.
    EXPECT_TRUE(l.Texto.startsWith(QString::fromUtf8(c.Inicio))) << l.Texto.toStdString();
  }
  const QString ayuda = Leer({"-h"}).Texto;
  EXPECT_TRUE(ayuda.contains("Opciones:"));
  // These words belong to Qt's stock English help, so their absence shows the text is in Spanish
  // throughout.
  EXPECT_FALSE(ayuda.contains("Usage"));
  EXPECT_FALSE(ayuda.contains("Displays"));
  // The name the user types, never the folder the program was started from; and what else steers it.
  const QString desdeCarpeta =
      LeerLineaAnfitrion({QStringLiteral("/ruta/compilacion/apps/quorvex/quorvex"), QStringLiteral("-h")}, "0.1.0").Texto;
  EXPECT_TRUE(desdeCarpeta.startsWith("Uso: quorvex [opciones]\n")) << desdeCarpeta.toStdString();
  EXPECT_FALSE(desdeCarpeta.contains("/ruta/compilacion"));
  for (const char* v : {"QVX_MODULO", "QVX_BIBLIOTECAS_HOST", "QVX_DB", "QVX_BASE", "QVX_TRASPASO_SESION"})
    EXPECT_TRUE(ayuda.contains(QLatin1String(v))) << v;
}

}  // namespace

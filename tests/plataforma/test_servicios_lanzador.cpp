// The launcher, the hourglass guard and the base folder.
#include <gtest/gtest.h>

#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>

#include "Cursor.h"
#include "Excepciones.h"
#include "Lanzador.h"
#include "Rutas.h"

namespace {

std::string U(const QString& s) { return s.toStdString(); }

TEST(Lanzador, DocumentTextsBecomeUrls) {
  struct Caso {
    const char* texto;
    const char* url;
  } casos[] = {
      {"https://example.org/a?b=1", "https://example.org/a?b=1"},
      {"mailto:rrhh@example.org", "mailto:rrhh@example.org"},
      {"www.example.org", "http://www.example.org"},
      {"/tmp/Carta de prueba.docx", "file:///tmp/Carta de prueba.docx"},
      {"/tmp/kdblocal/../errayuda.html", "file:///tmp/errayuda.html"},
      {"\\tmp\\Ayuda\\ayuda.rtf", "file:///tmp/Ayuda/ayuda.rtf"},
      {"", ""},
  };
  for (const Caso& c : casos) EXPECT_EQ(U(UrlDocumento(QString::fromUtf8(c.texto)).toString()), c.url) << c.texto;
  // "c:" could be read as a URL scheme, so a Windows path needs its own check that it is treated
  // as a local file.
  EXPECT_TRUE(UrlDocumento(QStringLiteral("c:\\Quorvex\\a.doc")).isLocalFile());
}

TEST(Lanzador, DesktopLauncherReportsWhatItCannotOpenOrStart) {
  TLanzadorQt l;
  QString error;
  EXPECT_FALSE(l.AbrirDocumento(QStringLiteral("/no/existe/plantilla.docx"), &error));
  // The message must name the path, so that the user can see which document failed.
  EXPECT_TRUE(error.contains(QLatin1String("/no/existe/plantilla.docx"))) << U(error);
  // A text of spaces only counts as no document at all.
  EXPECT_FALSE(l.AbrirDocumento(QStringLiteral("   "), &error));
  EXPECT_FALSE(l.IniciarPrograma(QStringLiteral("/no/existe/winword"), {}, {}, &error));
  EXPECT_TRUE(error.contains(QLatin1String("/no/existe/winword"))) << U(error);
  EXPECT_FALSE(l.IniciarPrograma(QString(), {}, {}, &error));
}

TEST(Lanzador, ArgumentsReachTheProgramAsGivenWithoutAShell) {
  QTemporaryDir dir;
  // The shell takes this path as $0, since it follows the script given with "-c". The script
  // writes to "$0.tmp" and then renames it, so once this name exists the file is complete and the
  // loop below cannot read half of it.
  const QString salida = dir.filePath(QStringLiteral("args.txt"));
  // Two of the arguments contain a touch of this file. It would appear if a shell ever interpreted
  // them.
  const QString trampa = dir.filePath(QStringLiteral("trampa"));
  // The program prints its own arguments, one a line; an argument that a shell would split or run
  // must arrive as one untouched text.
  const QStringList args = {QStringLiteral("-c"), QStringLiteral("printf '%s\\n' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0\""),
                            salida, QStringLiteral("a b"), QStringLiteral("; touch ") + trampa,
                            QStringLiteral("$(touch ") + trampa + QLatin1Char(')')};
  TLanzadorQt l;
  QString error;
  // Success means only that the program started. It runs on its own, so the test has to wait for
  // the file to appear.
  ASSERT_TRUE(l.IniciarPrograma(QStringLiteral("/bin/sh"), args, dir.path(), &error)) << U(error);
  QElapsedTimer reloj;
  // The wait checks every 20 ms and gives up after ten seconds, in which case opening the file
  // below fails the test.
  reloj.start();
  while (!QFile::exists(salida) && reloj.elapsed() < 10000) QThread::msleep(20);
  QFile f(salida);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Three arguments follow $0 and each gives exactly one line, so "a b" has not been split at the
  // space.
  EXPECT_EQ(U(QString::fromUtf8(f.readAll())),
            U(QStringLiteral("a b\n; touch ") + trampa + QStringLiteral("\n$(touch ") + trampa + QStringLiteral(")\n")));
  EXPECT_FALSE(QFile::exists(trampa));
}

TEST(Lanzador, RecordingLauncherStandsInForTheDesktop) {
  auto prueba = std::make_shared<TLanzadorPrueba>();
  auto anterior = FijarLanzador(prueba);
  EXPECT_TRUE(Lanzador().AbrirDocumento(QStringLiteral("https://example.org")));
  EXPECT_TRUE(Lanzador().IniciarPrograma(QStringLiteral("writer"), {QStringLiteral("/tmp/a b.docx")}));
  // From here on launches fail and fill in the error text, but they are still recorded: the
  // calculator is the third entry.
  prueba->Resultado = false;
  QString error;
  EXPECT_FALSE(Lanzador().AbrirCalculadora(&error));
  EXPECT_FALSE(error.isEmpty());
  ASSERT_EQ(prueba->Lanzamientos().size(), 3);
  EXPECT_EQ(prueba->Lanzamientos()[0].Clase, TLanzadorPrueba::TClase::Documento);
  EXPECT_EQ(U(prueba->Lanzamientos()[1].Destino), "writer");
  EXPECT_EQ(prueba->Lanzamientos()[1].Argumentos, QStringList{QStringLiteral("/tmp/a b.docx")});
  EXPECT_EQ(prueba->Lanzamientos()[2].Clase, TLanzadorPrueba::TClase::Calculadora);
  // Restores the earlier launcher and, with the same call, checks that the scripted one was still
  // in place.
  EXPECT_EQ(FijarLanzador(anterior), prueba);
}

// Qt returns null when no override cursor is set; the arrow stands for that case. A test that must
// tell the two apart asks overrideCursor() itself.
Qt::CursorShape Forma() {
  const QCursor* c = QGuiApplication::overrideCursor();
  return c ? c->shape() : Qt::ArrowCursor;
}

TEST(CursorEspera, NestedGuardsRestoreInOrderAlsoOnException) {
  // Qt keeps override cursors on a stack for the whole application. The test needs it empty at the
  // start, or the final check for null would mean nothing.
  ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
  {
    TCursorEspera externo;
    EXPECT_EQ(Forma(), Qt::WaitCursor);
    try {
      TCursorEspera interno(Qt::BusyCursor);
      EXPECT_EQ(Forma(), Qt::BusyCursor);
      // Leaving the try block destroys interno, which takes its busy cursor off the stack before
      // the handler runs and uncovers the wait cursor of externo.
      throw Exception(QStringLiteral("fallo a mitad"));
    } catch (const Exception&) {
    }
    EXPECT_EQ(Forma(), Qt::WaitCursor);
    {
      TCursorEspera otro(Qt::BusyCursor);
      // Removes this guard's cursor before the scope ends; Activo() then reports false and the
      // destructor has nothing left to undo.
      otro.Restaurar();
      EXPECT_FALSE(otro.Activo());
      EXPECT_EQ(Forma(), Qt::WaitCursor);
    }  // restored early: leaving the scope must not pop the outer guard's cursor
    EXPECT_EQ(Forma(), Qt::WaitCursor);
  }
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Keeps the process-wide base folder and QVX_BASE as they were.
class CarpetaBasePrueba : public ::testing::Test {
 protected:
  void SetUp() override {
    FEntorno = qgetenv("QVX_BASE");
    // qgetenv gives an empty value both for an unset variable and for an empty one, so this flag
    // is what tells TearDown whether to set it or remove it.
    FHabia = qEnvironmentVariableIsSet("QVX_BASE");
    // The trailing slash is deliberate: CarpetaBase() must return the folder without it.
    FijarCarpetaBase(QStringLiteral("/srv/qvx/"));
  }
  void TearDown() override {
    // An empty folder clears the explicit setting, so nothing fixed by one test reaches the next.
    FijarCarpetaBase(QString());
    if (FHabia)
      qputenv("QVX_BASE", FEntorno);
    else
      qunsetenv("QVX_BASE");
  }
  QByteArray FEntorno;
  bool FHabia = false;
};

TEST_F(CarpetaBasePrueba, PathsInsideTheBase) {
  struct Caso {
    const char* relativa;
    const char* ruta;
  } casos[] = {
      {"Version\\textos.ini", "/srv/qvx/Version/textos.ini"},
      {"c:\\Quorvex\\Version\\help.ini", "/srv/qvx/Version/help.ini"},
      {"C:\\QUORVEX\\Consultas\\TFrmPzOrbel\\SQL001.qqb", "/srv/qvx/Consultas/TFrmPzOrbel/SQL001.qqb"},
      {"c:\\quorvex\\kdblocal\\errayuda.html", "/srv/qvx/kdblocal/errayuda.html"},
      {"Consultas/TFrm/../TFrm2/./x.qqb", "/srv/qvx/Consultas/TFrm2/x.qqb"},
      {"Consultas\\Mis consultas ñ\\", "/srv/qvx/Consultas/Mis consultas ñ"},
      {"", "/srv/qvx"},
      {"c:\\Quorvex\\", "/srv/qvx"},
  };
  // Backslashes become slashes, the old drive-and-folder prefix is dropped in any mix of case, "."
  // and ".." are resolved, and a trailing separator goes away. An empty text, or the prefix alone,
  // gives the base folder itself.
  for (const Caso& c : casos) EXPECT_EQ(U(RutaBase(QString::fromUtf8(c.relativa))), c.ruta) << c.relativa;
}

TEST_F(CarpetaBasePrueba, PathsLeavingTheBaseAreRefused) {
  // What counts is where the path ends, not whether it contains "..".
  // "Consultas\TFrm\..\..\..\etc\passwd" goes two folders down and three up, so it ends above the
  // base. Absolute paths, other drives and a known prefix followed by ".." are refused too.
  const char* malas[] = {"..",
                         "..\\textos.ini",
                         "Consultas\\TFrm\\..\\..\\..\\etc\\passwd",
                         "Consultas/../../x",
                         "/etc/passwd",
                         "d:\\Otros\\x.ini",
                         "c:\\Quorvex\\..\\Windows\\win.ini"};
  for (const char* m : malas) {
    try {
      const QString r = RutaBase(QString::fromUtf8(m));
      // Reached only when RutaBase did not throw. The failure is recorded without stopping, so the
      // remaining paths are still tried.
      ADD_FAILURE() << m << " gave " << U(r);
    } catch (const Exception& e) {
      // The exception must quote the path as it was received, not its converted form.
      EXPECT_TRUE(e.Message().contains(QString::fromUtf8(m))) << U(e.Message());
    }
  }
}

TEST_F(CarpetaBasePrueba, SettingOrderForTheBaseFolder) {
  EXPECT_EQ(U(CarpetaBase()), "/srv/qvx");
  // An explicit folder wins over QVX_BASE, so it has to be cleared before the variable can count.
  FijarCarpetaBase(QString());
  qputenv("QVX_BASE", "/var/lib/qvx-env/");
  EXPECT_EQ(U(CarpetaBase()), "/var/lib/qvx-env");
  EXPECT_EQ(U(RutaBase(QStringLiteral("Version\\textos.ini"))), "/var/lib/qvx-env/Version/textos.ini");
  qunsetenv("QVX_BASE");
  // With neither setting there is still a default folder. It depends on the machine, so the test
  // checks only that it is not empty and is not the previous value, which shows that the variable
  // is read again on each call.
  EXPECT_FALSE(CarpetaBase().isEmpty());
  EXPECT_NE(CarpetaBase(), QStringLiteral("/var/lib/qvx-env"));
}

}  // namespace

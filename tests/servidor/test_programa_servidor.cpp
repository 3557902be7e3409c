// The server's database on disk: made by the service program started as an administrator starts
// it, and by the server in process (local mode); either is for its owner only.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "HttpCrudo.h"
#include "RegistroClases.h"
#include "RegistroLocal.h"
#include "Rutas.h"

namespace {

unsigned Modo(const QString& ruta) {
  struct stat st {};
  if (::lstat(QFile::encodeName(ruta).constData(), &st) != 0) return 07777;
  return st.st_mode & 0777;
}

// Starts the program on a free port with its demo database under `base`; the port, once it listens.
int Arrancar(QProcess& p, const QString& base, QString& salida) {
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QStringLiteral(QVX_PROGRAMA_SERVIDOR), {"--base", base, "--port", "0", "--quiet"});
  if (!p.waitForStarted(10000)) return 0;
  const QRegularExpression escucha(QStringLiteral("Escuchando: http://127\\.0\\.0\\.1:(\\d+)/"));
  for (int i = 0; i < 600; ++i) {
    p.waitForReadyRead(100);
    salida += QString::fromLocal8Bit(p.readAll());
    if (const auto m = escucha.match(salida); m.hasMatch()) return m.captured(1).toInt();
    if (p.state() != QProcess::Running) return 0;
  }
  return 0;
}

void Parar(QProcess& p) {
  p.terminate();
  if (!p.waitForFinished(20000)) p.kill();
}

// A temporary folder open to others, under which the server makes `datos/Quorvex` and its database.
class ProgramaServidor : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Tmp.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(Tmp.path()).constData(), 0755), 0);
  }
  // The folders the server made, the database and the -wal and -shm of a session that has it open.
  void SoloDelDuenio() {
    EXPECT_EQ(Modo(Tmp.filePath("datos")), 0700u);
    EXPECT_EQ(Modo(Base), 0700u);
    EXPECT_EQ(Modo(Archivo), 0600u);
    for (const char* companion : {"-wal", "-shm"}) {
      EXPECT_TRUE(QFile::exists(Archivo + companion)) << companion;
      EXPECT_EQ(Modo(Archivo + companion), 0600u) << companion;
    }
  }
  QTemporaryDir Tmp;
  const QString Base = Tmp.filePath("datos/Quorvex");
  const QString Archivo = Base + "/quorvex-demo.sqlite";
};

}  // namespace

// The demo database holds password hashes: its folders and files (with the -wal and -shm a session
// makes) are the owner's alone; one an older version left readable by others is closed again.
TEST_F(ProgramaServidor, LaBaseDeDemostracionYSusCarpetasSonSoloDelDuenio) {
  QString salida;
  {
    QProcess p;
    const int puerto = Arrancar(p, Base, salida);
    ASSERT_GT(puerto, 0) << salida.toStdString();
    // A session writes, so that SQLite makes its companions.
    const QJsonArray params{"LLAVE", "ADMIN", "Admin#2024", "C", 1, "QPzOrbel", "127.0.0.1", "DCOM"};
    const http::TRespuesta r = http::Llamar(
        puerto, http::Peticion("ProgramLogin", QJsonDocument(QJsonObject{{"params", params}}).toJson(QJsonDocument::Compact), {}, false),
        20000);
    EXPECT_EQ(r.Estado, 200) << r.Cuerpo.constData();
    SoloDelDuenio();
    Parar(p);
  }
  ASSERT_EQ(::chmod(QFile::encodeName(Archivo).constData(), 0644), 0);
  QProcess p;
  salida.clear();
  ASSERT_GT(Arrancar(p, Base, salida), 0) << salida.toStdString();
  EXPECT_EQ(Modo(Archivo), 0600u);
  EXPECT_TRUE(salida.contains("era legible por otros usuarios")) << salida.toStdString();
  Parar(p);
}

// Local mode: the module's own in-process server makes its demo database under the base folder.
TEST_F(ProgramaServidor, LaBaseLocalDelServidorEnProcesoEsSoloDelDuenio) {
  qunsetenv("QVX_DB");
  FijarCarpetaBase(Base);
  const TConfigMotor config = ConfigServidorLocal();
  FijarCarpetaBase(QString());
  ASSERT_EQ(config.Archivo, Archivo);
  RegistrarServidorLocal(config);
  TClaseServidor clase;
  ASSERT_TRUE(TRegistroClases::Global().Buscar(TRegistroClases::Global().GuidDe("QPzOrbelBD.QPzOrbel"), clase));
  {
    const IAppServerPtr s = clase.Fabrica(QString());
    QVariantList r;
    QString m;
    ASSERT_EQ(s->ProgramLogin({QString(), "ADMIN", "Admin#2024", "C", 1, "QPzOrbel", "127.0.0.1", "LOCAL"}, r, m), 0)
        << m.toStdString();
    SoloDelDuenio();
  }
  // One an older version left open to others is closed the next time.
  ASSERT_EQ(::chmod(QFile::encodeName(Archivo).constData(), 0644), 0);
  FijarCarpetaBase(Base);
  ConfigServidorLocal();
  FijarCarpetaBase(QString());
  EXPECT_EQ(Modo(Archivo), 0600u);
  TRegistroClases::Global().Quitar(clase.Guid);
}

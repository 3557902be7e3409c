// Packed mailbox passwords: round trips, and every way unpacking must fail without giving a text.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <vector>
#include <QTemporaryDir>

#include "ClaveBuzon.h"
#include "ClaveBuzonAntigua.h"
#include "Excepciones.h"

namespace {

// Points the key at a file of its own for one test, and puts the environment back after it.
class ClaveBuzonPrueba : public ::testing::Test {
 protected:
  void SetUp() override {
    FAnteriorArchivo = qgetenv("QVX_ARCHIVO_CLAVE_BUZON");
    // qgetenv gives an empty array both for an unset variable and for an empty one, so whether it
    // was set is kept apart for TearDown.
    FHabiaClave = qEnvironmentVariableIsSet("QVX_CLAVE_BUZON");
    FAnteriorClave = qgetenv("QVX_CLAVE_BUZON");
    // A key in this variable is taken ahead of the key file, so one inherited from the shell would
    // make the file tests run on the wrong key.
    qunsetenv("QVX_CLAVE_BUZON");
    UsarArchivo(QStringLiteral("a.key"));
  }
  void TearDown() override {
    qputenv("QVX_ARCHIVO_CLAVE_BUZON", FAnteriorArchivo);
    if (FHabiaClave) qputenv("QVX_CLAVE_BUZON", FAnteriorClave);
    else qunsetenv("QVX_CLAVE_BUZON");
  }
  // Only sets the variable and gives the full path. The file itself is not made here: the first
  // packing creates it, which lets a test check for its absence beforehand.
  QString UsarArchivo(const QString& nombre) {
    const QString ruta = FDir.filePath(nombre);
    qputenv("QVX_ARCHIVO_CLAVE_BUZON", QFile::encodeName(ruta));
    return ruta;
  }
  // googletest builds a new fixture object for each test, so each one starts with an empty folder,
  // removed when the object is destroyed.
  QTemporaryDir FDir;
  QByteArray FAnteriorArchivo, FAnteriorClave;
  bool FHabiaClave = false;
};

TEST_F(ClaveBuzonPrueba, RoundTripWithARandomNonceAndAnAsciiForm) {
  // Plain ASCII, characters of two and three UTF-8 bytes, and a text of 300 characters.
  for (const QString& clara : {QStringLiteral("correo-admin"), QStringLiteral("ñandú €"), QString(300, QLatin1Char('x'))}) {
    const QString a = EmpacarClaveBuzon(clara, QStringLiteral("ADMIN"));
    const QString b = EmpacarClaveBuzon(clara, QStringLiteral("ADMIN"));
    EXPECT_NE(a, b) << "every packing has its own nonce";
    EXPECT_FALSE(a.contains(clara));
    EXPECT_TRUE(EsClaveBuzonEmpacada(a));
    EXPECT_FALSE(EsClaveBuzonAntigua(a));
    for (QChar c : a) EXPECT_LT(c.unicode(), 128) << "the stored form is ASCII";
    EXPECT_EQ(UsuarioClaveBuzon(a), QStringLiteral("ADMIN"));
    QString error;
    // Packed for "ADMIN" and opened as "admin ": the owner is compared without regard to case or
    // outer blanks.
    const auto r = DesempacarClaveBuzon(a, QStringLiteral("admin "), &error);
    ASSERT_TRUE(r.has_value()) << error.toStdString();
    EXPECT_EQ(*r, clara);
  }
  EXPECT_EQ(EmpacarClaveBuzon(QString(), QStringLiteral("ADMIN")), QString()) << "no password stays no password";
  // The "?" stands for a failure. An empty text given back as a value differs from an empty
  // optional, and value_or(QString()) would hide which of the two came.
  EXPECT_EQ(DesempacarClaveBuzon(QString(), QStringLiteral("ADMIN")).value_or(QStringLiteral("?")), QString());
  // A user made only of blanks counts as no user.
  EXPECT_THROW(EmpacarClaveBuzon(QStringLiteral("x"), QStringLiteral("  ")), Exception) << "a value always has its owner";
}

// A value copied onto another user's row, or with its owner field rewritten, opens for nobody else.
TEST_F(ClaveBuzonPrueba, APackedValueOpensOnlyForItsOwnUser) {
  const QString admin = EmpacarClaveBuzon(QStringLiteral("correo-admin"), QStringLiteral("ADMIN"));
  QString error;
  EXPECT_FALSE(DesempacarClaveBuzon(admin, QStringLiteral("DIGITA"), &error).has_value());
  EXPECT_TRUE(error.contains(QStringLiteral("otro usuario"))) << error.toStdString();

  // The owner field rewritten to DIGITA's: the authenticated prefix no longer matches.
  const QString campoAdmin = admin.section(QLatin1Char(':'), 2, 2);
  // Encodes the name as the owner field holds it, in URL-safe base64 without padding: "DIGITA"
  // becomes "RElHSVRB". That alphabet has no colon, so the fields can be split at the colons.
  const QString campoDigita = QString::fromLatin1(QByteArray("DIGITA").toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
  QString cambiada = admin;
  // The colons on both sides are part of the match, so only a whole field is replaced and not the
  // same letters inside the cipher text.
  cambiada.replace(QLatin1Char(':') + campoAdmin + QLatin1Char(':'), QLatin1Char(':') + campoDigita + QLatin1Char(':'));
  // Shows that the rewriting took effect, and also that UsuarioClaveBuzon reads the field without
  // authenticating it: the name it gives is only a claim until the value has been unpacked.
  ASSERT_EQ(UsuarioClaveBuzon(cambiada), QStringLiteral("DIGITA"));
  EXPECT_FALSE(DesempacarClaveBuzon(cambiada, QStringLiteral("DIGITA"), &error).has_value());
  EXPECT_TRUE(error.contains(QStringLiteral("dañada"))) << error.toStdString();
  // An empty user skips the owner comparison, but the authentication still fails.
  EXPECT_FALSE(DesempacarClaveBuzon(cambiada, QString()).has_value());
  // Without a user to check, the value opens for whoever it was packed for (the host library's case).
  EXPECT_EQ(DesempacarClaveBuzon(admin, QString()).value_or(QString()), QStringLiteral("correo-admin"));
}

// Values packed before they carried their owner (the earlier layout, under the same key) still open.
TEST_F(ClaveBuzonPrueba, TheEarlierFormWithoutOwnerStillOpens) {
  // The result is dropped: this call is here for its side effect, the creation of the key file.
  EmpacarClaveBuzon(QStringLiteral("crea la clave"), QStringLiteral("ADMIN"));
  const QString antigua = EmpacarClaveBuzonAntiguaParaPruebas(QStringLiteral("vieja"));
  EXPECT_TRUE(EsClaveBuzonAntigua(antigua));
  EXPECT_EQ(UsuarioClaveBuzon(antigua), QString());
  // With no owner in the value there is nothing to compare, so the user passed in does not matter.
  EXPECT_EQ(DesempacarClaveBuzon(antigua, QStringLiteral("CUALQUIERA")).value_or(QString()), QStringLiteral("vieja"));
}

TEST_F(ClaveBuzonPrueba, TheKeyFileIsCreatedOnFirstUseForItsOwnerOnlyAndThenKept) {
  // Neither "sub" nor "dir" exists yet, so packing has to make the folders as well as the file.
  const QString ruta = UsarArchivo(QStringLiteral("sub/dir/nueva.key"));
  ASSERT_FALSE(QFile::exists(ruta));
  const QString empacada = EmpacarClaveBuzon(QStringLiteral("secreto"), QStringLiteral("ADMIN"));
  ASSERT_TRUE(QFile::exists(ruta));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(ruta).constData(), &st), 0);
  // st_mode also carries the file type, and the mask keeps just the permission bits.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(QFile::encodeName(FDir.filePath(QStringLiteral("sub/dir"))).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "a folder made for the key is its owner's only";
  // Hidden files are listed too, or a leftover whose name starts with a dot would go unnoticed.
  EXPECT_EQ(QDir(FDir.filePath(QStringLiteral("sub/dir"))).entryList(QDir::Files | QDir::Hidden).size(), 1)
      << "no temporary file is left beside the key";
  QFile f(ruta);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray contenido = f.readAll();
  // Trimmed because a line end from the file cannot occur in the packed text, and with it the
  // check would pass whatever the text held.
  EXPECT_FALSE(empacada.contains(QString::fromLatin1(contenido.trimmed()))) << "the key itself never shows";
  EmpacarClaveBuzon(QStringLiteral("otra"), QStringLiteral("ADMIN"));
  f.seek(0);
  EXPECT_EQ(f.readAll(), contenido) << "a second use must not replace the key";
  // Opening the first value proves that the key now in use is still the one that packed it.
  EXPECT_EQ(DesempacarClaveBuzon(empacada, QStringLiteral("ADMIN")).value_or(QString()), QStringLiteral("secreto"));
}

// Processes that start together (a test run, a service with its workers) create the key once and
// never read it half written.
TEST_F(ClaveBuzonPrueba, ProcessesCreatingTheKeyTogetherAgreeOnOneKey) {
  const QString ruta = UsarArchivo(QStringLiteral("juntos/clave.key"));
  constexpr int kProcesos = 12;
  std::vector<pid_t> hijos;
  int tubo[2];
  // Made before the forks so that the children inherit the write end.
  ASSERT_EQ(::pipe(tubo), 0);
  for (int i = 0; i < kProcesos; ++i) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child reports in plain text through the pipe, since a googletest failure recorded in its
    // own memory would never reach the parent. It leaves through _exit, which runs no destructors:
    // a normal return would destroy its copy of FDir and delete the folder the others are still
    // using.
    if (pid == 0) {
      ::close(tubo[0]);
      QString resultado;
      try {
        const QString e = EmpacarClaveBuzon(QStringLiteral("p%1").arg(i), QStringLiteral("ADMIN"));
        resultado = e.section(QLatin1Char(':'), 1, 1);  // the key's identifier
      } catch (const Exception& ex) {
        resultado = QStringLiteral("ERROR ") + ex.Message();
      }
      // One short write for the whole line: POSIX does not interleave pipe writes of up to
      // PIPE_BUF bytes, so lines from different children do not mix.
      const QByteArray linea = resultado.toUtf8() + '\n';
      (void)!::write(tubo[1], linea.constData(), size_t(linea.size()));
      ::_exit(0);
    }
    hijos.push_back(pid);
  }
  ::close(tubo[1]);
  QByteArray todo;
  char buf[512];
  // read gives 0 only once no process holds the write end. That is why the parent closes its own
  // copy first; otherwise this loop would wait forever.
  for (ssize_t n; (n = ::read(tubo[0], buf, sizeof buf)) > 0;) todo.append(buf, n);
  ::close(tubo[0]);
  // Reaped after the pipe is drained, so no child can be stuck writing while the parent waits for
  // it.
  for (pid_t pid : hijos) ::waitpid(pid, nullptr, 0);
  const QStringList ids = QString::fromUtf8(todo).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  // A child that died without reporting shows up here as a missing line.
  ASSERT_EQ(ids.size(), kProcesos) << todo.toStdString();
  for (const QString& id : ids) EXPECT_EQ(id, ids.first()) << "every process packed with the same key";
  EXPECT_EQ(QDir(QFileInfo(ruta).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// Whoever can read the key opens every packed password: a key file that others may read, that is
// not the process user's, or that is reached through a link is refused, never used.
TEST_F(ClaveBuzonPrueba, AKeyFileOthersCouldReadOrALinkIsRefused) {
  const QString ruta = UsarArchivo(QStringLiteral("propia.key"));
  // Packed while the key file is still acceptable, so each case below tries to open a value that
  // is good in itself.
  const QString empacada = EmpacarClaveBuzon(QStringLiteral("secreto"), QStringLiteral("ADMIN"));
  struct TCaso {
    const char* Nombre;
    std::function<QString()> Preparar;  // gives the path to use
    const char* Motivo;
  };
  // The lambdas run in the loop, in table order, and what they do to the files lasts into the next
  // case. The link case therefore sets the mode back to 0600 first, so that the refusal is due to
  // the link and not to its target's permissions.
  const TCaso casos[] = {
      {"group-readable", [&] { ::chmod(QFile::encodeName(ruta).constData(), 0640); return ruta; }, "otros usuarios"},
      {"world-readable", [&] { ::chmod(QFile::encodeName(ruta).constData(), 0604); return ruta; }, "otros usuarios"},
      {"symbolic link",
       [&] {
         ::chmod(QFile::encodeName(ruta).constData(), 0600);
         const QString enlace = FDir.filePath(QStringLiteral("enlace.key"));
         QFile::link(ruta, enlace);
         return enlace;
       },
       "enlace"},
      {"a folder", [&] { QDir().mkpath(FDir.filePath(QStringLiteral("carpeta.key"))); return FDir.filePath(QStringLiteral("carpeta.key")); },
       "archivo común"},
  };
  for (const TCaso& c : casos) {
    // The file name is enough, as every prepared path lies directly in FDir.
    UsarArchivo(QFileInfo(c.Preparar()).fileName());
    QString error;
    EXPECT_FALSE(DesempacarClaveBuzon(empacada, QStringLiteral("ADMIN"), &error).has_value()) << c.Nombre;
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.Motivo))) << c.Nombre << ": " << error.toStdString();
    // Packing reports the refusal by throwing, where unpacking gives an empty optional and a
    // message.
    EXPECT_THROW(EmpacarClaveBuzon(QStringLiteral("x"), QStringLiteral("ADMIN")), Exception) << c.Nombre;
  }
  ::chmod(QFile::encodeName(ruta).constData(), 0600);
  UsarArchivo(QStringLiteral("propia.key"));
  // With the mode and the path restored the value opens again, so the refusals did not replace the
  // key.
  EXPECT_EQ(DesempacarClaveBuzon(empacada, QStringLiteral("ADMIN")).value_or(QString()), QStringLiteral("secreto"));
}

TEST_F(ClaveBuzonPrueba, SharingTheKeyThroughTheEnvironmentReadsTheOtherSidesPasswords) {
  const QString ruta = UsarArchivo(QStringLiteral("servidor.key"));
  const QString empacada = EmpacarClaveBuzon(QStringLiteral("compartida"), QStringLiteral("ADMIN"));
  QFile f(ruta);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  UsarArchivo(QStringLiteral("estacion.key"));  // a workstation with a key of its own ...
  EXPECT_FALSE(DesempacarClaveBuzon(empacada, QStringLiteral("ADMIN")).has_value());
  // f was opened on the server's file before the path changed, so this is still the server's key.
  // The variable takes the same text as the file, without the surrounding white space.
  qputenv("QVX_CLAVE_BUZON", f.readAll().trimmed());  // ... given the server's key
  EXPECT_EQ(DesempacarClaveBuzon(empacada, QStringLiteral("ADMIN")).value_or(QString()), QStringLiteral("compartida"));
  EXPECT_FALSE(QFile::exists(FDir.filePath(QStringLiteral("estacion.key"))))
      << "unpacking with no key must not create one";
}

TEST_F(ClaveBuzonPrueba, WrongKeyTamperedOrUnpackedTextsGiveNoPassword) {
  const QString buena = EmpacarClaveBuzon(QStringLiteral("correo-admin"), QStringLiteral("ADMIN"));
  QString alterada = buena;
  const int ultimo = int(alterada.size()) - 12;  // inside the cipher text, clear of base64 padding
  // Writes an A, or a B where an A already stands, so that the character surely changes and stays
  // within the base64 alphabet.
  alterada[ultimo] = alterada[ultimo] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
  // First character after the last colon. left(inicioCaja) keeps that colon, while inicioCaja - 1
  // leaves it out.
  const int inicioCaja = int(buena.lastIndexOf(QLatin1Char(':'))) + 1;
  struct TCaso {
    const char* Nombre;
    QString Texto;
    bool OtraClave;
    const char* Motivo;
  };
  // The case without owner keeps fields 0 and 1 and joins the cipher text to them, giving three
  // fields instead of four. The bad base64 case keeps the first three fields and spoils only the
  // last.
  const TCaso casos[] = {
      {"wrong key", buena, true, "otra clave"},
      {"tampered", alterada, false, "dañada"},
      {"truncated", buena.left(buena.size() - 20), false, "dañada"},
      {"clear text", QStringLiteral("correo-admin"), false, "no está empacada"},
      {"prefix only", QStringLiteral("QVB2:"), false, "no está empacada"},
      {"no owner field", buena.left(inicioCaja - 1).section(QLatin1Char(':'), 0, 1) + QLatin1Char(':') + buena.mid(inicioCaja), false,
       "no está empacada"},
      {"bad base64", buena.left(inicioCaja) + QStringLiteral("!!!!"), false, "dañada"},
  };
  for (const TCaso& c : casos) {
    UsarArchivo(c.OtraClave ? QStringLiteral("b.key") : QStringLiteral("a.key"));
    // The other key has to exist, or the failure would be for lack of a key and not for a
    // different one.
    if (c.OtraClave) EmpacarClaveBuzon(QStringLiteral("crea la otra clave"), QStringLiteral("ADMIN"));
    QString error;
    const auto r = DesempacarClaveBuzon(c.Texto, QStringLiteral("ADMIN"), &error);
    EXPECT_FALSE(r.has_value()) << c.Nombre;
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.Motivo))) << c.Nombre << ": " << error.toStdString();
  }
}

TEST_F(ClaveBuzonPrueba, AMalformedKeyIsAnErrorNotASilentDefault) {
  const QString empacada = EmpacarClaveBuzon(QStringLiteral("x"), QStringLiteral("ADMIN"));
  // a.key holds a good key at this point, so falling back to the file would work; the malformed
  // variable must stop the call instead.
  qputenv("QVX_CLAVE_BUZON", "corta");
  EXPECT_THROW(EmpacarClaveBuzon(QStringLiteral("x"), QStringLiteral("ADMIN")), Exception);
  QString error;
  EXPECT_FALSE(DesempacarClaveBuzon(empacada, QStringLiteral("ADMIN"), &error));
  // The message has to name the variable, so that whoever reads it knows which setting to correct.
  EXPECT_TRUE(error.contains(QStringLiteral("QVX_CLAVE_BUZON"))) << error.toStdString();
}

}  // namespace

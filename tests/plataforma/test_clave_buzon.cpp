// Packed mailbox passwords: round trips, and every way unpacking must fail without giving a text.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>

#include "ClaveBuzon.h"
#include "Excepciones.h"

namespace {

// Points the key at a file of its own for one test, and puts the environment back after it.
class ClaveBuzonPrueba : public ::testing::Test {
 protected:
  // Saves both variables before touching them. A key in QVX_CLAVE_BUZON wins over the file, as the
  // sharing test shows, so it must be gone before a test packs with a.key.
  void SetUp() override {
    FAnteriorArchivo = qgetenv("QVX_ARCHIVO_CLAVE_BUZON");
    // qgetenv gives an empty array for an unset variable as well as for an empty one, so presence
    // is kept apart for TearDown to choose between restoring and unsetting.
    FHabiaClave = qEnvironmentVariableIsSet("QVX_CLAVE_BUZON");
    FAnteriorClave = qgetenv("QVX_CLAVE_BUZON");
    qunsetenv("QVX_CLAVE_BUZON");
    UsarArchivo(QStringLiteral("a.key"));
  }
  void TearDown() override {
    qputenv("QVX_ARCHIVO_CLAVE_BUZON", FAnteriorArchivo);
    if (FHabiaClave) qputenv("QVX_CLAVE_BUZON", FAnteriorClave);
    else qunsetenv("QVX_CLAVE_BUZON");
  }
  // Only points the variable at a path inside FDir. No file is made here, so a test can check who
  // creates it and when, and can switch keys by calling this again.
  QString UsarArchivo(const QString& nombre) {
    const QString ruta = FDir.filePath(nombre);
    qputenv("QVX_ARCHIVO_CLAVE_BUZON", QFile::encodeName(ruta));
    return ruta;
  }
  QTemporaryDir FDir;
  QByteArray FAnteriorArchivo, FAnteriorClave;
  bool FHabiaClave = false;
};

TEST_F(ClaveBuzonPrueba, RoundTripWithARandomNonceAndAnAsciiForm) {
  // The lone blank must survive as a password of one character, neither trimmed nor taken for an
  // empty one.
  for (const QString& clara : {QStringLiteral("correo-admin"), QStringLiteral("ñandú €uro 密码 \"' ;"), QStringLiteral(" ")}) {
    const QString a = EmpacarClaveBuzon(clara);
    const QString b = EmpacarClaveBuzon(clara);
    EXPECT_NE(a, b) << "each packing takes a new nonce";
    EXPECT_FALSE(a.contains(clara.trimmed().isEmpty() ? QStringLiteral("\x01") : clara));
    for (QChar c : a) EXPECT_LT(c.unicode(), 128) << a.toStdString();
    EXPECT_TRUE(EsClaveBuzonEmpacada(a));
    // Starts non-empty so that the check after unpacking proves a success clears the text.
    QString error = QStringLiteral("x");
    const auto r = DesempacarClaveBuzon(a, &error);
    ASSERT_TRUE(r.has_value()) << error.toStdString();
    EXPECT_EQ(*r, clara);
    EXPECT_TRUE(error.isEmpty());
  }
  // Empty goes to empty both ways. Unpacking it is a success holding an empty text, not a failure:
  // the "?" fallback would show if no value came back.
  EXPECT_EQ(EmpacarClaveBuzon(QString()), QString()) << "no password stays no password";
  EXPECT_EQ(DesempacarClaveBuzon(QString()).value_or(QStringLiteral("?")), QString());
}

TEST_F(ClaveBuzonPrueba, TheKeyFileIsCreatedOnFirstUseForItsOwnerOnlyAndThenKept) {
  // Neither sub nor dir exists yet, so the first packing has to create the directories as well as
  // the file.
  const QString ruta = UsarArchivo(QStringLiteral("sub/dir/nueva.key"));
  ASSERT_FALSE(QFile::exists(ruta));
  const QString empacada = EmpacarClaveBuzon(QStringLiteral("secreto"));
  ASSERT_TRUE(QFile::exists(ruta));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(ruta).constData(), &st), 0);
  // The mask drops the file type bits of st_mode and leaves the permissions: read and write for
  // the owner, nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  QFile f(ruta);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray contenido = f.readAll();
  EXPECT_FALSE(empacada.contains(QString::fromLatin1(contenido.trimmed()))) << "the key itself never shows";
  EmpacarClaveBuzon(QStringLiteral("otra"));
  f.seek(0);
  EXPECT_EQ(f.readAll(), contenido) << "a second use must not replace the key";
  EXPECT_EQ(DesempacarClaveBuzon(empacada).value_or(QString()), QStringLiteral("secreto"));
}

TEST_F(ClaveBuzonPrueba, SharingTheKeyThroughTheEnvironmentReadsTheOtherSidesPasswords) {
  const QString ruta = UsarArchivo(QStringLiteral("servidor.key"));
  const QString empacada = EmpacarClaveBuzon(QStringLiteral("compartida"));
  QFile f(ruta);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Changes the variable only. The handle f stays open on servidor.key, which is read two steps
  // later.
  UsarArchivo(QStringLiteral("estacion.key"));  // a workstation with a key of its own ...
  EXPECT_FALSE(DesempacarClaveBuzon(empacada).has_value());
  qputenv("QVX_CLAVE_BUZON", f.readAll().trimmed());  // ... given the server's key
  // The file variable still names estacion.key, so this success can only come from the key in
  // QVX_CLAVE_BUZON.
  EXPECT_EQ(DesempacarClaveBuzon(empacada).value_or(QString()), QStringLiteral("compartida"));
  EXPECT_FALSE(QFile::exists(FDir.filePath(QStringLiteral("estacion.key"))))
      << "unpacking with no key must not create one";
}

TEST_F(ClaveBuzonPrueba, WrongKeyTamperedOrUnpackedTextsGiveNoPassword) {
  const QString buena = EmpacarClaveBuzon(QStringLiteral("correo-admin"));
  QString alterada = buena;
  const int ultimo = int(alterada.size()) - 12;  // inside the cipher text, clear of base64 padding
  // An 'A' becomes 'B' and anything else becomes 'A', so the character differs whatever it was and
  // stays within the base64 alphabet. The failure is then about the content, not the encoding.
  alterada[ultimo] = alterada[ultimo] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
  struct TCaso {
    const char* Nombre;
    QString Texto;
    bool OtraClave;
    const char* Motivo;
  };
  // Motivo is a fragment that the error must contain, so each row checks the reason and not just
  // the refusal. A bare prefix counts as not packed, like clear text, while a broken body after
  // the prefix counts as damaged.
  const TCaso casos[] = {
      {"wrong key", buena, true, "otra clave"},
      {"tampered", alterada, false, "dañada"},
      {"truncated", buena.left(buena.size() - 20), false, "dañada"},
      {"clear text", QStringLiteral("correo-admin"), false, "no está empacada"},
      {"prefix only", QStringLiteral("QVB1:"), false, "no está empacada"},
      {"bad base64", buena.left(27) + QStringLiteral("!!!!"), false, "dañada"},
  };
  for (const TCaso& c : casos) {
    UsarArchivo(c.OtraClave ? QStringLiteral("b.key") : QStringLiteral("a.key"));
    // Unpacking never creates a key file, so b.key is made by packing something first. Without it
    // the row would meet a missing key instead of a different one.
    if (c.OtraClave) EmpacarClaveBuzon(QStringLiteral("crea la otra clave"));
    QString error;
    const auto r = DesempacarClaveBuzon(c.Texto, &error);
    EXPECT_FALSE(r.has_value()) << c.Nombre;
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.Motivo))) << c.Nombre << ": " << error.toStdString();
  }
}

TEST_F(ClaveBuzonPrueba, AMalformedKeyIsAnErrorNotASilentDefault) {
  const QString empacada = EmpacarClaveBuzon(QStringLiteral("x"));
  // a.key still holds the key that packed the text, so the failures below show that a malformed
  // variable is reported and not skipped in favour of the file.
  qputenv("QVX_CLAVE_BUZON", "corta");
  EXPECT_THROW(EmpacarClaveBuzon(QStringLiteral("x")), Exception);
  QString error;
  EXPECT_FALSE(DesempacarClaveBuzon(empacada, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("QVX_CLAVE_BUZON"))) << error.toStdString();
}

}  // namespace

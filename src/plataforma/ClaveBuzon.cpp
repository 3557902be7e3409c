/*
 * Encrypts and decrypts mailbox passwords with libsodium's secretbox. Packing and unpacking both
 * obtain the 32 key bytes from Clave, which takes them from the environment or from a key file.
 * Packing lets Clave create a missing file; unpacking does not, since a fresh key could not open
 * an existing text. The packed text carries a short hash of its key, so unpacking can tell a wrong
 * key from damaged data before it decrypts. Packing reports a failure by throwing, unpacking by an
 * empty optional with a reason, except that a failed start of libsodium throws in both.
 */
#include "ClaveBuzon.h"

#include <fcntl.h>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include "Excepciones.h"
#include "Rutas.h"

namespace {

const QString KPrefijo = QStringLiteral("QVB1:");
constexpr int KLargoId = 16;  // hexadecimal digits of the key's identifier

void IniciarSodium() {
  // The static runs sodium_init once, also with several threads, and its result is kept. The
  // function returns 1 when the library was already initialised, so the test is for >= 0.
  static const bool ok = sodium_init() >= 0;
  if (!ok) throw Exception(QStringLiteral("No se pudo iniciar la librería criptográfica."));
}

// 64 hexadecimal digits (blanks around them ignored) as the 32 key bytes, or empty.
QByteArray ClaveDesdeTexto(const QByteArray& texto) {
  const QByteArray t = texto.trimmed();
  if (t.size() != 2 * crypto_secretbox_KEYBYTES) return {};
  // fromHex skips characters that are not digits and would return a shorter key, so they are
  // refused first. The cast matters because isxdigit is undefined for negative char values.
  for (char c : t)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
  return QByteArray::fromHex(t);
}

QString ArchivoClave() {
  const QString entorno = qEnvironmentVariable("QVX_ARCHIVO_CLAVE_BUZON").trimmed();
  // A variable holding just blanks counts as not set, and the search goes on to the setting.
  if (!entorno.isEmpty()) return entorno;
  const QString ajuste = QSettings(QStringLiteral("Quorvex"), QStringLiteral("Quorvex"))
                             .value(QStringLiteral("Seguridad/ArchivoClaveBuzon"))
                             .toString()
                             .trimmed();
  if (!ajuste.isEmpty()) return ajuste;
  return CarpetaBase() + QStringLiteral("/clave-buzon.key");
}

// Creates the key file with a new key unless it exists; O_EXCL makes two first uses agree.
void CrearArchivoClave(const QString& ruta) {
  // The result is not checked: if the folder could not be made, the open below fails and reports
  // why.
  QDir().mkpath(QFileInfo(ruta).absolutePath());
  const QByteArray nombre = QFile::encodeName(ruta);
  const int fd = ::open(nombre.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    // An existing file is left alone. Clave reads the file after this call, so the process that
    // lost the race uses the winner's key.
    if (errno == EEXIST) return;
    throw Exception(QStringLiteral("No se pudo crear el archivo de la clave de la instalación \"%1\": %2")
                        .arg(ruta, QString::fromLocal8Bit(strerror(errno))));
  }
  unsigned char clave[crypto_secretbox_KEYBYTES];
  randombytes_buf(clave, sizeof clave);
  const QByteArray texto = QByteArray(reinterpret_cast<const char*>(clave), sizeof clave).toHex() + '\n';
  sodium_memzero(clave, sizeof clave);
  // A short write counts as a failure. The fsync puts the key on disk before a password is packed
  // under it.
  const bool bien = ::write(fd, texto.constData(), size_t(texto.size())) == texto.size() && ::fsync(fd) == 0;
  ::close(fd);
  // A partial file has to go, because O_EXCL would keep it and later reads would find an invalid
  // key.
  if (!bien) {
    ::unlink(nombre.constData());
    throw Exception(QStringLiteral("No se pudo escribir el archivo de la clave de la instalación \"%1\"").arg(ruta));
  }
}

// The key, or empty with the reason in `error`. `crear`: a missing key file is created.
QByteArray Clave(bool crear, QString& error) {
  IniciarSodium();
  // A variable that is set but malformed is an error; it does not fall back to the file, which
  // could hold another key.
  if (qEnvironmentVariableIsSet("QVX_CLAVE_BUZON")) {
    const QByteArray c = ClaveDesdeTexto(qgetenv("QVX_CLAVE_BUZON"));
    if (c.isEmpty()) error = QStringLiteral("QVX_CLAVE_BUZON no tiene 64 dígitos hexadecimales");
    return c;
  }
  const QString ruta = ArchivoClave();
  if (crear) {
    try {
      CrearArchivoClave(ruta);
    } catch (const Exception& e) {
      error = e.Message();
      return {};
    }
  }
  QFile f(ruta);
  if (!f.open(QIODevice::ReadOnly)) {
    error = QStringLiteral("No se pudo leer el archivo de la clave de la instalación \"%1\"").arg(ruta);
    return {};
  }
  const QByteArray c = ClaveDesdeTexto(f.read(4096));
  if (c.isEmpty()) error = QStringLiteral("El archivo de la clave de la instalación \"%1\" no tiene 64 dígitos hexadecimales").arg(ruta);
  return c;
}

QString IdClave(const QByteArray& clave) {
  unsigned char h[KLargoId / 2];
  crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(clave.constData()), size_t(clave.size()), nullptr, 0);
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(h), sizeof h).toHex());
}

}  // namespace

QString OrigenClaveBuzon() {
  if (qEnvironmentVariableIsSet("QVX_CLAVE_BUZON")) return QStringLiteral("QVX_CLAVE_BUZON");
  return ArchivoClave();
}

bool EsClaveBuzonEmpacada(const QString& texto) {
  // The length test comes first so that at() stays in range. The prefix has 5 characters, so the
  // second colon sits at index 21 and the shortest accepted text has 23.
  return texto.startsWith(KPrefijo) && texto.size() > KPrefijo.size() + KLargoId + 1 &&
         texto.at(KPrefijo.size() + KLargoId) == QLatin1Char(':');
}

QString EmpacarClaveBuzon(const QString& clara) {
  if (clara.isEmpty()) return {};
  QString error;
  QByteArray clave = Clave(true, error);
  if (clave.isEmpty()) throw Exception(error);
  const QByteArray msg = clara.toUtf8();
  // The box is nonce (24 bytes), authentication tag (16) and cipher text. A password of 10 bytes
  // gives 50 bytes, or 68 base64 characters.
  QByteArray caja(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + msg.size(), '\0');
  auto* p = reinterpret_cast<unsigned char*>(caja.data());
  // A new random nonce per call makes two packings of the same password differ, so packed texts
  // cannot be compared for equality.
  randombytes_buf(p, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(p + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(msg.constData()),
                        size_t(msg.size()), p, reinterpret_cast<const unsigned char*>(clave.constData()));
  const QString r = KPrefijo + IdClave(clave) + QLatin1Char(':') + QString::fromLatin1(caja.toBase64());
  sodium_memzero(clave.data(), size_t(clave.size()));
  return r;
}

std::optional<QString> DesempacarClaveBuzon(const QString& empacada, QString* error) {
  auto fallo = [error](const QString& motivo) -> std::optional<QString> {
    if (error) *error = motivo;
    return std::nullopt;
  };
  if (error) error->clear();
  if (empacada.isEmpty()) return QString();
  if (!EsClaveBuzonEmpacada(empacada)) return fallo(QStringLiteral("La clave del buzón no está empacada"));
  const QString id = empacada.mid(KPrefijo.size(), KLargoId);
  const QByteArray caja = QByteArray::fromBase64(empacada.mid(KPrefijo.size() + KLargoId + 1).toLatin1(),
                                                 QByteArray::AbortOnBase64DecodingErrors);
  // Invalid base64 decodes to an empty array and ends here too. Without this test the message size
  // computed below could be negative.
  if (caja.size() < int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
    return fallo(QStringLiteral("La clave del buzón empacada está dañada o fue alterada"));
  QString motivo;
  QByteArray clave = Clave(false, motivo);
  if (clave.isEmpty()) return fallo(motivo);
  if (IdClave(clave) != id) {
    sodium_memzero(clave.data(), size_t(clave.size()));
    return fallo(QStringLiteral("La clave del buzón fue empacada con otra clave de instalación (%1)").arg(OrigenClaveBuzon()));
  }
  const auto* p = reinterpret_cast<const unsigned char*>(caja.constData());
  QByteArray msg(caja.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
  const bool bien = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(msg.data()), p + crypto_secretbox_NONCEBYTES,
                                               size_t(caja.size()) - crypto_secretbox_NONCEBYTES, p,
                                               reinterpret_cast<const unsigned char*>(clave.constData())) == 0;
  sodium_memzero(clave.data(), size_t(clave.size()));
  if (!bien) return fallo(QStringLiteral("La clave del buzón empacada está dañada o fue alterada"));
  return QString::fromUtf8(msg);
}

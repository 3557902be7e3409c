/*
 * Packs a mailbox password into one line of text, encrypted with a key that belongs to the
 * installation, and unpacks it again. Packing obtains the key, creating its file if needed, then
 * seals the password behind a prefix that names the key and the owner. Unpacking splits the text,
 * compares owner and key identifier, and only then decrypts. Two text forms are read, told apart
 * by their first five characters, but only the newer one is written. The key is fetched again for
 * each operation and kept in no shared state.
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

// Both prefixes must stay KLargoPrefijo characters long, because Partir finds the later parts by
// fixed offsets whichever form it is given.
const QString KPrefijoAntiguo = QStringLiteral("QVB1:");
const QString KPrefijo = QStringLiteral("QVB2:");
constexpr int KLargoPrefijo = 5;
constexpr int KLargoId = 16;  // hexadecimal digits of the key's identifier
constexpr qsizetype KMaxArchivoClave = 4096;

// Clave calls this before anything else, so the hashing, random and cipher calls that follow find
// the library ready. sodium_init gives 1 when it was already initialised, hence the test for >= 0
// instead of == 0.
void IniciarSodium() {
  static const bool ok = sodium_init() >= 0;
  if (!ok) throw Exception(QStringLiteral("No se pudo iniciar la librería criptográfica."));
}

// Must be evaluated before another system call can replace errno.
QString TextoErrno() { return QString::fromLocal8Bit(strerror(errno)); }

// 64 hexadecimal digits (blanks around them ignored) as the 32 key bytes, or empty.
QByteArray ClaveDesdeTexto(const QByteArray& texto) {
  const QByteArray t = texto.trimmed();
  if (t.size() != 2 * crypto_aead_xchacha20poly1305_ietf_KEYBYTES) return {};
  // QByteArray::fromHex skips characters that are not hexadecimal, so without this check a
  // mistyped key would become a shorter one instead of being refused.
  for (char c : t)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
  return QByteArray::fromHex(t);
}

// The first setting that is not blank wins: the environment variable, then the stored setting,
// then a file in the base folder.
QString ArchivoClave() {
  const QString entorno = qEnvironmentVariable("QVX_ARCHIVO_CLAVE_BUZON").trimmed();
  if (!entorno.isEmpty()) return entorno;
  const QString ajuste = QSettings(QStringLiteral("Quorvex"), QStringLiteral("Quorvex"))
                             .value(QStringLiteral("Seguridad/ArchivoClaveBuzon"))
                             .toString()
                             .trimmed();
  if (!ajuste.isEmpty()) return ajuste;
  return CarpetaBase() + QStringLiteral("/clave-buzon.key");
}

// Creates the key file with a new key unless it exists. The key is written whole under a
// temporary name and then linked to its own name, which fails if another process got there
// first: a reader never meets a half-written file, and both processes end up with one key.
void CrearArchivoClave(const QString& ruta) {
  const QString carpeta = QFileInfo(ruta).absolutePath();
  // Permissions are set only on a folder created here; one that already exists keeps its own.
  if (!QFileInfo::exists(carpeta)) {
    QDir().mkpath(carpeta);
    ::chmod(QFile::encodeName(carpeta).constData(), 0700);
  }
  const QByteArray nombre = QFile::encodeName(ruta);
  struct stat st {};
  // lstat does not follow links, so even a dangling symbolic link counts as existing. Nothing is
  // created in its place, and LeerArchivoClave then refuses it.
  if (::lstat(nombre.constData(), &st) == 0) return;
  // The temporary file shares the final folder because a hard link cannot cross file systems.
  QByteArray temporal = QFile::encodeName(carpeta) + "/.clave-buzon-XXXXXX";
  const int fd = ::mkostemp(temporal.data(), O_CLOEXEC);
  if (fd < 0)
    throw Exception(QStringLiteral("No se pudo crear el archivo de la clave de la instalación \"%1\": %2").arg(ruta, TextoErrno()));
  unsigned char clave[crypto_aead_xchacha20poly1305_ietf_KEYBYTES];
  randombytes_buf(clave, sizeof clave);
  const QByteArray texto = QByteArray(reinterpret_cast<const char*>(clave), sizeof clave).toHex() + '\n';
  sodium_memzero(clave, sizeof clave);
  // fsync comes before the link, so the final name appears only once the whole key has been
  // flushed.
  const bool escrito = ::fchmod(fd, 0600) == 0 && ::write(fd, texto.constData(), size_t(texto.size())) == texto.size() &&
                       ::fsync(fd) == 0;
  ::close(fd);
  // EEXIST counts as success: another process has published its key, this one is dropped with the
  // temporary file, and Clave goes on to read the winner's.
  const bool enlazado = escrito && (::link(temporal.constData(), nombre.constData()) == 0 || errno == EEXIST);
  // Kept because unlink may change errno before the message is built.
  const int error = errno;
  ::unlink(temporal.constData());
  if (!enlazado) {
    errno = error;
    throw Exception(QStringLiteral("No se pudo escribir el archivo de la clave de la instalación \"%1\": %2").arg(ruta, TextoErrno()));
  }
}

// The key file's contents, or empty with the reason in `error`: a link, a file that is not ours
// or that others may read is refused, since whoever can read it opens every packed password.
QByteArray LeerArchivoClave(const QString& ruta, QString& error) {
  // O_NOFOLLOW makes a symbolic link fail with ELOOP. O_NONBLOCK keeps the open from hanging on a
  // pipe with no writer, which the regular file test then refuses.
  const int fd = ::open(QFile::encodeName(ruta).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = errno == ELOOP ? QStringLiteral("El archivo de la clave de la instalación \"%1\" es un enlace simbólico: "
                                            "se rechaza; indique el archivo mismo.").arg(ruta)
                           : QStringLiteral("No se pudo leer el archivo de la clave de la instalación \"%1\": %2").arg(ruta, TextoErrno());
    return {};
  }
  struct stat st {};
  QByteArray contenido;
  // The checks use the open descriptor, not the path, so they describe the very file that is read
  // even if the name is replaced meanwhile.
  if (::fstat(fd, &st) != 0) {
    error = QStringLiteral("No se pudo leer el archivo de la clave de la instalación \"%1\": %2").arg(ruta, TextoErrno());
  } else if (!S_ISREG(st.st_mode)) {
    error = QStringLiteral("La clave de la instalación \"%1\" no es un archivo común: se rechaza.").arg(ruta);
  } else if (st.st_uid != ::geteuid()) {
    error = QStringLiteral("El archivo de la clave de la instalación \"%1\" no pertenece al usuario del proceso: se rechaza.").arg(ruta);
  } else if (st.st_mode & 077) {
    error = QStringLiteral("El archivo de la clave de la instalación \"%1\" puede ser leído por otros usuarios (modo %2): "
                           "se rechaza; déjelo solo para su dueño (chmod 600).")
                .arg(ruta, QString::number(st.st_mode & 0777, 8));
  } else {
    contenido.resize(KMaxArchivoClave);
    const ssize_t n = ::read(fd, contenido.data(), size_t(contenido.size()));
    if (n < 0) error = QStringLiteral("No se pudo leer el archivo de la clave de la instalación \"%1\": %2").arg(ruta, TextoErrno());
    contenido.resize(n < 0 ? 0 : qsizetype(n));
  }
  ::close(fd);
  // `error` must arrive empty, since it alone decides between success and failure here and in
  // Clave. An empty file gives no error at this point; Clave reports it as lacking the 64 digits.
  return error.isEmpty() ? contenido : QByteArray();
}

// The key, or empty with the reason in `error`. `crear`: a missing key file is created.
QByteArray Clave(bool crear, QString& error) {
  IniciarSodium();
  // A variable that is set but empty or malformed is an error, with no fallback to the file, so a
  // mistyped key never silently selects a different one.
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
  const QByteArray texto = LeerArchivoClave(ruta, error);
  if (!error.isEmpty()) return {};
  const QByteArray c = ClaveDesdeTexto(texto);
  if (c.isEmpty()) error = QStringLiteral("El archivo de la clave de la instalación \"%1\" no tiene 64 dígitos hexadecimales").arg(ruta);
  return c;
}

// An 8-byte hash of the key, written as 16 lowercase hexadecimal digits. It lets unpacking
// recognise a different key without storing the key itself.
QString IdClave(const QByteArray& clave) {
  unsigned char h[KLargoId / 2];
  crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(clave.constData()), size_t(clave.size()), nullptr, 0);
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(h), sizeof h).toHex());
}

// The normal form of an owner: " Ana " and "ANA" are the same user. Changing this rule would make
// texts already packed fail the owner comparison.
QString Dueno(const QString& usuario) { return usuario.trimmed().toUpper(); }

// The URL-safe Base64 alphabet has no colon, so the field cannot be confused with the separators
// around it. User "ana" becomes "ANA" and is written as "QU5B".
QString CampoUsuario(const QString& usuario) {
  return QString::fromLatin1(Dueno(usuario).toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The parts of a packed text: its identifier of the key, the owner field (new form only), the
// authenticated prefix and the box; false when the text has no packed form.
struct TPartes {
  bool Antigua = false;
  QString Id;
  QString CampoUsuario;
  QByteArray Prefijo;
  QString Caja;
};

// Checks layout only, without decoding or decrypting. The identifier takes positions 5 to 20, a
// colon must stand at 21, and the rest, which may not be empty, starts at 22.
bool Partir(const QString& t, TPartes& p) {
  p.Antigua = t.startsWith(KPrefijoAntiguo);
  if (!p.Antigua && !t.startsWith(KPrefijo)) return false;
  if (t.size() <= KLargoPrefijo + KLargoId + 1 || t.at(KLargoPrefijo + KLargoId) != QLatin1Char(':')) return false;
  p.Id = t.mid(KLargoPrefijo, KLargoId);
  const QString resto = t.mid(KLargoPrefijo + KLargoId + 1);
  if (p.Antigua) {
    p.Caja = resto;
    return true;
  }
  const qsizetype dos = resto.indexOf(QLatin1Char(':'));
  if (dos <= 0) return false;
  p.CampoUsuario = resto.left(dos);
  p.Caja = resto.mid(dos + 1);
  // Runs through the colon after the owner, and must match byte for byte the prefix
  // EmpacarClaveBuzon authenticated. With owner "QU5B", `dos` is 4 and the prefix is 27 characters
  // long.
  p.Prefijo = t.left(KLargoPrefijo + KLargoId + 1 + dos + 1).toLatin1();
  return true;
}

}  // namespace

// Follows the same precedence as Clave but reads no key, so it can name the source in messages
// even when the key is unusable.
QString OrigenClaveBuzon() {
  if (qEnvironmentVariableIsSet("QVX_CLAVE_BUZON")) return QStringLiteral("QVX_CLAVE_BUZON");
  return ArchivoClave();
}

// True for either form, judged by layout alone; such a text may still fail to unpack.
bool EsClaveBuzonEmpacada(const QString& texto) {
  TPartes p;
  return Partir(texto, p);
}

bool EsClaveBuzonAntigua(const QString& texto) {
  TPartes p;
  return Partir(texto, p) && p.Antigua;
}

// Gives the owner in its normal form, trimmed and in capitals, or empty for the older form, which
// carries none. No key is used, so the name is unverified until DesempacarClaveBuzon succeeds.
QString UsuarioClaveBuzon(const QString& empacada) {
  TPartes p;
  if (!Partir(empacada, p) || p.Antigua) return {};
  return QString::fromUtf8(QByteArray::fromBase64(p.CampoUsuario.toLatin1(), QByteArray::Base64UrlEncoding));
}

QString EmpacarClaveBuzon(const QString& clara, const QString& usuario) {
  // An empty password stays an empty text, with no key needed or created; DesempacarClaveBuzon
  // turns it back into an empty password.
  if (clara.isEmpty()) return {};
  if (Dueno(usuario).isEmpty()) throw Exception(QStringLiteral("La clave del buzón se empaca para un usuario: falta el usuario."));
  QString error;
  QByteArray clave = Clave(true, error);
  if (clave.isEmpty()) throw Exception(error);
  // This prefix is passed to the cipher as additional data: it stays readable, but altering the
  // identifier or the owner makes decryption fail.
  const QByteArray prefijo = (KPrefijo + IdClave(clave) + QLatin1Char(':') + CampoUsuario(usuario) + QLatin1Char(':')).toLatin1();
  const QByteArray msg = clara.toUtf8();
  constexpr size_t kNonce = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
  // Layout of the box: nonce, ciphertext, authentication tag. A 10-byte password takes 24 + 10 +
  // 16 = 50 bytes before Base64.
  QByteArray caja(qsizetype(kNonce + crypto_aead_xchacha20poly1305_ietf_ABYTES) + msg.size(), '\0');
  auto* p = reinterpret_cast<unsigned char*>(caja.data());
  // Each packing draws a new random nonce, since one must not be reused with the same key; packing
  // the same password twice therefore gives different texts.
  randombytes_buf(p, kNonce);
  unsigned long long largo = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(p + kNonce, &largo, reinterpret_cast<const unsigned char*>(msg.constData()),
                                             size_t(msg.size()), reinterpret_cast<const unsigned char*>(prefijo.constData()),
                                             size_t(prefijo.size()), nullptr, p, reinterpret_cast<const unsigned char*>(clave.constData()));
  sodium_memzero(clave.data(), size_t(clave.size()));
  return QString::fromLatin1(prefijo + caja.toBase64());
}

// Ordinary failures return nullopt with the reason in `error`, which may be null. An empty
// password is a successful result, so callers must test the optional and not the string.
std::optional<QString> DesempacarClaveBuzon(const QString& empacada, const QString& usuario, QString* error) {
  auto fallo = [error](const QString& motivo) -> std::optional<QString> {
    if (error) *error = motivo;
    return std::nullopt;
  };
  if (error) error->clear();
  if (empacada.isEmpty()) return QString();
  TPartes partes;
  if (!Partir(empacada, partes)) return fallo(QStringLiteral("La clave del buzón no está empacada"));
  // Both sides are compared in encoded form. The comparison is skipped for the older form, which
  // has no owner field, and when the caller gives no user.
  if (!partes.Antigua && !Dueno(usuario).isEmpty() && partes.CampoUsuario != CampoUsuario(usuario))
    return fallo(QStringLiteral("La clave del buzón fue empacada para otro usuario"));
  // A decoding error yields an empty array, which the size check below reports as damage. That
  // check also keeps the subtraction that sizes `msg` from wrapping around.
  const QByteArray caja = QByteArray::fromBase64(partes.Caja.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  const size_t nonce = partes.Antigua ? crypto_secretbox_NONCEBYTES : crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
  const size_t mac = partes.Antigua ? crypto_secretbox_MACBYTES : crypto_aead_xchacha20poly1305_ietf_ABYTES;
  if (size_t(caja.size()) < nonce + mac) return fallo(QStringLiteral("La clave del buzón empacada está dañada o fue alterada"));
  QString motivo;
  // Never creates a key file here: a newly made key could not open a text packed earlier.
  QByteArray clave = Clave(false, motivo);
  if (clave.isEmpty()) return fallo(motivo);
  // Tested before decrypting so that a changed installation key gets its own message instead of
  // being reported as damage.
  if (IdClave(clave) != partes.Id) {
    sodium_memzero(clave.data(), size_t(clave.size()));
    return fallo(QStringLiteral("La clave del buzón fue empacada con otra clave de instalación (%1)").arg(OrigenClaveBuzon()));
  }
  const auto* p = reinterpret_cast<const unsigned char*>(caja.constData());
  const auto* k = reinterpret_cast<const unsigned char*>(clave.constData());
  QByteArray msg(qsizetype(size_t(caja.size()) - nonce - mac), '\0');
  auto* m = reinterpret_cast<unsigned char*>(msg.data());
  bool bien;
  // The older form uses secretbox, which takes no additional data, so its prefix is not
  // authenticated. In both forms the nonce is at the start of the box.
  if (partes.Antigua) {
    bien = crypto_secretbox_open_easy(m, p + nonce, size_t(caja.size()) - nonce, p, k) == 0;
  } else {
    unsigned long long largo = 0;
    bien = crypto_aead_xchacha20poly1305_ietf_decrypt(m, &largo, nullptr, p + nonce, size_t(caja.size()) - nonce,
                                                      reinterpret_cast<const unsigned char*>(partes.Prefijo.constData()),
                                                      size_t(partes.Prefijo.size()), p, k) == 0;
  }
  sodium_memzero(clave.data(), size_t(clave.size()));
  if (!bien) return fallo(QStringLiteral("La clave del buzón empacada está dañada o fue alterada"));
  return QString::fromUtf8(msg);
}

/*
 * Hands one text from a writer to a reader through a file whose path both get from
 * ArchivoTraspaso. Each side works on a uniquely named sibling and moves it with rename, so a
 * half-written text never shows under the agreed name and a stored text is taken once. A failed
 * write raises an Exception, while finding nothing to take gives an empty text.
 */
#include "TraspasoSesion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QUuid>
#include <cerrno>
#include <cstring>

#include "Excepciones.h"

namespace {

QByteArray Local(const QString& ruta) { return QFile::encodeName(ruta); }

// The sibling stays in the same folder because rename cannot move a file across file systems.
QString Temporal(const QString& ruta) {
  return ruta + QStringLiteral(".") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

}  // namespace

QString ArchivoTraspaso() {
  const QString env = qEnvironmentVariable("QVX_TRASPASO_SESION");
  if (!env.trimmed().isEmpty()) return env;
  // Only a folder of this user that nobody else may enter: a shared temporary folder would let
  // another account plant or read the hand-over.
  const QString carpeta = qEnvironmentVariable("XDG_RUNTIME_DIR");
  const QString ayuda = QStringLiteral(" Inicie la sesión del escritorio de forma normal o indique el archivo en QVX_TRASPASO_SESION.");
  if (carpeta.trimmed().isEmpty() || !QDir::isAbsolutePath(carpeta))
    throw Exception(QStringLiteral("No se puede traspasar la sesión: no hay carpeta privada del usuario (XDG_RUNTIME_DIR no está definida).") + ayuda);
  struct stat st {};
  // lstat does not follow links, so a symbolic link fails S_ISDIR. The mask 077 keeps the bits of
  // group and others: 0700 gives 0 and passes, 0750 gives 050 and is refused.
  if (::lstat(Local(carpeta).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
      (st.st_mode & 077) != 0)
    throw Exception(QStringLiteral("No se puede traspasar la sesión: la carpeta «%1» de XDG_RUNTIME_DIR no es una carpeta "
                                   "privada del usuario (propia y con permisos 0700).").arg(carpeta) + ayuda);
  return QDir(carpeta).filePath(QStringLiteral("quorvex-traspaso"));
}

void GuardarTraspaso(const QString& texto) {
  const QString ruta = ArchivoTraspaso();
  if (texto.isEmpty()) {
    ::unlink(Local(ruta).constData());
    return;
  }
  const QString tmp = Temporal(ruta);
  const QByteArray datos = texto.toUtf8();
  // O_EXCL insists on a new file, and 0600 applies from its creation, before any text is in it.
  const int fd = ::open(Local(tmp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  // The reason of the first step that failed (errno is clobbered by the clean-up).
  int error = fd < 0 ? errno : 0;
  if (fd >= 0) {
    const ssize_t escritos = ::write(fd, datos.constData(), size_t(datos.size()));
    // A short write sets no errno, so it is reported as a full disk.
    if (escritos != datos.size()) error = escritos < 0 ? errno : ENOSPC;
    if (::close(fd) != 0 && !error) error = errno;
    if (!error && ::rename(Local(tmp).constData(), Local(ruta).constData()) != 0) error = errno;
    if (error) ::unlink(Local(tmp).constData());
  }
  if (error)
    throw Exception(QStringLiteral("No se pudo guardar el traspaso de la sesión en «%1»: %2")
                        .arg(ruta, QString::fromLocal8Bit(std::strerror(error))));
}

QString TomarTraspaso() {
  const QString ruta = ArchivoTraspaso();
  // Moving the file away first makes the read one-time even with two readers.
  const QString tomado = Temporal(ruta);
  // The reader that loses the race ends here too, since the file has already moved.
  if (::rename(Local(ruta).constData(), Local(tomado).constData()) != 0) return QString();
  QFile f(tomado);
  QString texto;
  if (f.open(QIODevice::ReadOnly)) texto = QString::fromUtf8(f.readAll());
  f.close();
  f.remove();
  return texto;
}

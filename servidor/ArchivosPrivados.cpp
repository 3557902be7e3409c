/*
 * Creates a database's folders and file closed to other users from the start, and uses chmod only
 * on files that already existed.
 */
#include "ArchivosPrivados.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

QStringList PrepararBaseSQLitePrivada(const QString& archivo, bool estrechar) {
  QStringList estrechados;
  if (archivo.isEmpty() || archivo == QLatin1String(":memory:")) return estrechados;
  const QString carpeta = QFileInfo(archivo).absolutePath();
  // Each missing folder is made with its final mode: none is ever open to others, even briefly.
  QString hecho;
  for (const QString& parte : carpeta.split(u'/', Qt::SkipEmptyParts)) {
    // For /var/lib/x this tries /var, /var/lib and /var/lib/x; mkdir fails on a folder that exists
    // and leaves its mode alone.
    hecho += u'/' + parte;
    ::mkdir(QFile::encodeName(hecho).constData(), 0700);
  }
  const QByteArray ruta = QFile::encodeName(archivo);
  // With O_EXCL a valid descriptor means this call made the file, so nothing older needs
  // narrowing.
  const int fd = ::open(ruta.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    return estrechados;
  }
  if (!estrechar) return estrechados;
  for (const QString& f : {archivo, archivo + QStringLiteral("-wal"), archivo + QStringLiteral("-shm")}) {
    const QByteArray r = QFile::encodeName(f);
    struct stat st {};
    if (::lstat(r.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) == 0)
      continue;
    // The mask keeps only the owner's bits: 0644 becomes 0600.
    if (::chmod(r.constData(), st.st_mode & 0700) == 0) estrechados << f;
  }
  return estrechados;
}

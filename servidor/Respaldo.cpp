#include "Respaldo.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

#include "Excepciones.h"

namespace {

[[noreturn]] void Fallo(const QString& que, sqlite3* db) {
  throw EDatabaseError(QStringLiteral("%1: %2").arg(que, db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("sin memoria")));
}

// Every page of `de` into `a`, in one step: one read transaction, so the copy is the database as
// it was at one moment whatever others write meanwhile.
void Copiar(sqlite3* de, sqlite3* a, const QString& que) {
  sqlite3_backup* b = sqlite3_backup_init(a, "main", de, "main");
  if (!b) Fallo(que, a);
  const int r = sqlite3_backup_step(b, -1);
  sqlite3_backup_finish(b);
  if (r != SQLITE_DONE) Fallo(que, a);
}

struct TConexion {
  sqlite3* Db = nullptr;
  ~TConexion() { sqlite3_close_v2(Db); }
};

}  // namespace

QString NombreRespaldoLibre(const QString& archivo, int version) {
  const QString base = QStringLiteral("%1.antes-de-%2").arg(archivo).arg(version);
  QString r = base;
  for (int i = 1; QFileInfo::exists(r); ++i) r = QStringLiteral("%1.%2").arg(base).arg(i);
  return r;
}

void RespaldarSQLite(sqlite3* origen, const QString& destino) {
  const QString que = QStringLiteral("No se pudo copiar la base en «%1»").arg(destino);
  const QByteArray nombre = QFile::encodeName(destino);
  // Created here, owner only, so that a copy of the users' data is never readable by others.
  const int fd = ::open(nombre.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0)
    throw EDatabaseError(QStringLiteral("%1: %2").arg(que, QFileInfo::exists(destino) ? QStringLiteral("el archivo ya existe")
                                                                                      : QString::fromLocal8Bit(strerror(errno))));
  ::close(fd);
  try {
    TConexion d;
    if (sqlite3_open_v2(nombre.constData(), &d.Db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) Fallo(que, d.Db);
    Copiar(origen, d.Db, que);
  } catch (...) {
    QFile::remove(destino);
    throw;
  }
}

void RestaurarSQLite(const QString& origen, const QString& destino) {
  const QString que = QStringLiteral("No se pudo restaurar «%1» en «%2»").arg(origen, destino);
  TConexion de;
  if (sqlite3_open_v2(QFile::encodeName(origen).constData(), &de.Db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) Fallo(que, de.Db);
  {
    sqlite3_stmt* st = nullptr;
    QString resultado;
    if (sqlite3_prepare_v2(de.Db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      resultado = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    if (resultado != QLatin1String("ok"))
      throw EDatabaseError(QStringLiteral("%1: la copia no es una base sana (%2)").arg(que, resultado.isEmpty() ? QStringLiteral("no se pudo leer") : resultado));
  }
  TConexion a;
  if (sqlite3_open_v2(QFile::encodeName(destino).constData(), &a.Db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) Fallo(que, a.Db);
  // Leaving WAL mode needs the only connection to the file: a running server keeps one open, and
  // the restore is refused instead of pulling the data from under it.
  sqlite3_busy_timeout(a.Db, 0);
  char* error = nullptr;
  if (sqlite3_exec(a.Db, "PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=DELETE; BEGIN EXCLUSIVE; COMMIT", nullptr, nullptr, &error) !=
      SQLITE_OK) {
    const QString m = QString::fromUtf8(error ? error : "");
    sqlite3_free(error);
    throw EDatabaseError(QStringLiteral("%1: la base está en uso (%2); detenga el servidor y repita.").arg(que, m));
  }
  sqlite3_stmt* st = nullptr;
  QString modo;
  if (sqlite3_prepare_v2(a.Db, "PRAGMA journal_mode", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    modo = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  if (modo.compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0)
    throw EDatabaseError(QStringLiteral("%1: la base está en uso; detenga el servidor y repita.").arg(que));
  Copiar(de.Db, a.Db, que);
  sqlite3_exec(a.Db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
}

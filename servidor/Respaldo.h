#pragma once
// Consistent copies of a live SQLite database (the engine's online backup, never a file copy: the
// database runs in WAL mode and a copy of the file alone may miss committed pages), and their
// restoration.
#include <QString>

struct sqlite3;

// Copies the database of `origen` (an open connection, which may be written by others meanwhile)
// to the new file `destino`, readable by its owner only. Throws EDatabaseError when `destino`
// exists or the copy fails (a half-written copy is removed).
void RespaldarSQLite(sqlite3* origen, const QString& destino);
// Copies the backup `origen` over the database file `destino`. Refuses, leaving it untouched, when
// another connection has it open (a running server) or when `origen` is not a sound database.
void RestaurarSQLite(const QString& origen, const QString& destino);
// `archivo` + suffix that names no existing file: ".antes-de-<version>", then ".1", ".2"...
QString NombreRespaldoLibre(const QString& archivo, int version);

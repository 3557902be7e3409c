#pragma once
// A SQLite database of the server holds password hashes: its file and the folders made for it are
// for their owner only.
#include <QString>
#include <QStringList>

// Creates the missing folders of `archivo` (mode 0700) and the file itself when missing (0600,
// empty: SQLite takes it as a new database and gives its -wal and -shm files the same mode). With
// `estrechar`, an existing file and its -wal and -shm owned by this user lose any access of others.
// Returns the files so narrowed. Never throws: what fails is left to the database's own message.
QStringList PrepararBaseSQLitePrivada(const QString& archivo, bool estrechar);

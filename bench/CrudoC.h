#pragma once
// The engine's own C library as the reference of a benchmark: sqlite3_step on the SQLite file, or
// libpq on the PostgreSQL database, running statements and reading every value they return.
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <libpq-fe.h>
#include <sqlite3.h>

#include "Excepciones.h"
#include "Motor.h"

// Milliseconds for running `sentencias` in turn (each read to its end, every value touched);
// `filas` gets the rows read. Statements carry their values as literals.
inline double CrudoC(const TConfigMotor& cfg, const QList<QByteArray>& sentencias, qint64& filas) {
  filas = 0;
  qint64 suma = 0;
  QElapsedTimer t;
  if (cfg.Tipo == TTipoMotor::SQLite) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(cfg.Archivo).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      const QString e = QString::fromUtf8(sqlite3_errmsg(db));
      sqlite3_close(db);
      throw Exception(QStringLiteral("sqlite3_open: ") + e);
    }
    t.start();
    for (const QByteArray& sql : sentencias) {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
        const QString e = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        throw Exception(QStringLiteral("sqlite3_prepare: ") + e);
      }
      const int n = sqlite3_column_count(st);
      while (sqlite3_step(st) == SQLITE_ROW) {
        for (int i = 0; i < n; ++i) {
          if (sqlite3_column_type(st, i) == SQLITE_TEXT)
            suma += sqlite3_column_bytes(st, i);
          else
            suma += sqlite3_column_int64(st, i) & 1;
        }
        ++filas;
      }
      sqlite3_finalize(st);
    }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    sqlite3_close(db);
    if (suma < 0) std::puts("");
    return ms;
  }
  const QByteArray conn = QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 password=%5")
                              .arg(cfg.Host)
                              .arg(cfg.Puerto)
                              .arg(cfg.Base, cfg.Usuario, cfg.Clave)
                              .toUtf8();
  PGconn* c = PQconnectdb(conn.constData());
  if (PQstatus(c) != CONNECTION_OK) {
    const QString e = QString::fromUtf8(PQerrorMessage(c));
    PQfinish(c);
    throw Exception(QStringLiteral("libpq: ") + e);
  }
  t.start();
  for (const QByteArray& sql : sentencias) {
    PGresult* r = PQexec(c, sql.constData());
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
      const QString e = QString::fromUtf8(PQerrorMessage(c));
      PQclear(r);
      PQfinish(c);
      throw Exception(QStringLiteral("libpq: ") + e);
    }
    const int n = PQnfields(r), m = PQntuples(r);
    for (int f = 0; f < m; ++f)
      for (int i = 0; i < n; ++i) suma += PQgetisnull(r, f, i) ? 0 : PQgetlength(r, f, i);
    filas += m;
    PQclear(r);
  }
  const double ms = double(t.nsecsElapsed()) / 1e6;
  PQfinish(c);
  if (suma < 0) std::puts("");
  return ms;
}

// The name of the reference for the printed figures.
inline const char* NombreCrudoC(const TConfigMotor& cfg) { return cfg.Tipo == TTipoMotor::SQLite ? "sqlite3_step" : "libpq"; }

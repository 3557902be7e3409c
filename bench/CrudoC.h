#pragma once
// The engine's own C library as the reference of a benchmark: sqlite3_step on the SQLite file, or
// libpq on the PostgreSQL database, running statements and reading every value they return.
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QList>
#include <QVariantList>
#include <vector>
#include <libpq-fe.h>
#include <sqlite3.h>

#include "Excepciones.h"
#include "Motor.h"

// A libpq connection to the benchmark's database; each setting passed as it is, whatever it holds.
inline PGconn* ConectarPgCrudo(const TConfigMotor& cfg) {
  const QByteArray host = cfg.Host.toUtf8(), puerto = QByteArray::number(cfg.Puerto), base = cfg.Base.toUtf8(),
                   usuario = cfg.Usuario.toUtf8(), clave = cfg.Clave.toUtf8();
  const char* claves[] = {"host", "port", "dbname", "user", "password", nullptr};
  const char* valores[] = {host.constData(), puerto.constData(), base.constData(), usuario.constData(), clave.constData(), nullptr};
  return PQconnectdbParams(claves, valores, 0);
}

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
        // Every column read with its own type, as a reader that keeps the values would.
        for (int i = 0; i < n; ++i) {
          switch (sqlite3_column_type(st, i)) {
            case SQLITE_INTEGER: suma += sqlite3_column_int64(st, i) & 1; break;
            case SQLITE_FLOAT: suma += sqlite3_column_double(st, i) > 0; break;
            case SQLITE_TEXT: suma += sqlite3_column_text(st, i)[0] + sqlite3_column_bytes(st, i); break;
            case SQLITE_BLOB: suma += sqlite3_column_bytes(st, i) + (sqlite3_column_blob(st, i) != nullptr); break;
            default: break;
          }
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
  PGconn* c = ConectarPgCrudo(cfg);
  if (PQstatus(c) != CONNECTION_OK) {
    const QString e = QString::fromUtf8(PQerrorMessage(c));
    PQfinish(c);
    throw Exception(QStringLiteral("libpq: ") + e);
  }
  t.start();
  for (const QByteArray& sql : sentencias) {
    PGresult* r = PQexecParams(c, sql.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
      const QString e = QString::fromUtf8(PQerrorMessage(c));
      PQclear(r);
      PQfinish(c);
      throw Exception(QStringLiteral("libpq: ") + e);
    }
    const int n = PQnfields(r), m = PQntuples(r);
    for (int f = 0; f < m; ++f)
      for (int i = 0; i < n; ++i) suma += PQgetisnull(r, f, i) ? 0 : PQgetlength(r, f, i) + PQgetvalue(r, f, i)[0];
    filas += m;
    PQclear(r);
  }
  const double ms = double(t.nsecsElapsed()) / 1e6;
  PQfinish(c);
  if (suma < 0) std::puts("");
  return ms;
}

// The best of `veces` warm runs (after one unmeasured): the machine is shared, and the reference
// should not be the slow one.
inline double MejorCrudoC(const TConfigMotor& cfg, const QList<QByteArray>& sentencias, qint64& filas, int veces = 3) {
  CrudoC(cfg, sentencias, filas);
  double mejor = CrudoC(cfg, sentencias, filas);
  for (int i = 1; i < veces; ++i) mejor = std::min(mejor, CrudoC(cfg, sentencias, filas));
  return mejor;
}

// The name of the reference for the printed figures.
inline const char* NombreCrudoC(const TConfigMotor& cfg) { return cfg.Tipo == TTipoMotor::SQLite ? "sqlite3_step" : "libpq"; }

// One statement of a raw write: its text with '?' placeholders and the values, already as the
// engine stores them (TMotor::ValorParaMotor).
struct TEscrituraCruda {
  QByteArray Sql;
  QVariantList Valores;
  // Rows it writes: a statement of many rows returns each one's number (PostgreSQL), and each must
  // come back once.
  int Filas = 1;
};

namespace crudo_c {
inline QByteArray TextoPg(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8();
    case QMetaType::QDate: return v.toDate().toString(Qt::ISODate).toUtf8();
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("HH:mm:ss.zzz")).toUtf8();
    case QMetaType::Bool: return v.toBool() ? "t" : "f";
    case QMetaType::Double: return QByteArray::number(v.toDouble(), 'g', 17);
    default: return v.toString().toUtf8();
  }
}
inline QByteArray DolaresPg(const QByteArray& sql) {
  QByteArray r;
  int n = 0;
  for (char ch : sql) {
    if (ch == '?') r += '$' + QByteArray::number(++n);
    else r += ch;
  }
  return r;
}
}  // namespace crudo_c

// The engine's own fastest correct way for a batch of writes: all in one transaction, each distinct
// statement prepared once; on PostgreSQL every execution goes in one libpq pipeline. A statement
// that touches no row is counted in `sinFila` (the conflict a resolver reports), and so is each
// row of a many-row statement that does not come back exactly once. Milliseconds.
inline double AplicarCrudoC(const TConfigMotor& cfg, const QList<TEscrituraCruda>& escrituras, int& sinFila) {
  sinFila = 0;
  QElapsedTimer t;
  if (cfg.Tipo == TTipoMotor::SQLite) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(cfg.Archivo).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      sqlite3_close(db);
      throw Exception(QStringLiteral("sqlite3_open failed"));
    }
    sqlite3_busy_timeout(db, 10000);
    auto fallo = [&](const char* donde) {
      const QString e = QString::fromUtf8(sqlite3_errmsg(db));
      sqlite3_close_v2(db);
      throw Exception(QString::fromLatin1(donde) + QStringLiteral(": ") + e);
    };
    t.start();
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) fallo("BEGIN");
    QHash<QByteArray, sqlite3_stmt*> preparadas;
    for (const TEscrituraCruda& e : escrituras) {
      sqlite3_stmt*& st = preparadas[e.Sql];
      if (!st && sqlite3_prepare_v2(db, e.Sql.constData(), int(e.Sql.size()), &st, nullptr) != SQLITE_OK) fallo("sqlite3_prepare");
      for (int i = 0; i < e.Valores.size(); ++i) {
        const QVariant& v = e.Valores[i];
        const int k = i + 1;
        if (!v.isValid() || v.isNull()) sqlite3_bind_null(st, k);
        else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Bool)
          sqlite3_bind_int64(st, k, v.toLongLong());
        else if (v.typeId() == QMetaType::Double) sqlite3_bind_double(st, k, v.toDouble());
        else if (v.typeId() == QMetaType::QByteArray) {
          const QByteArray b = v.toByteArray();
          sqlite3_bind_blob(st, k, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        } else {
          const QByteArray s = v.toString().toUtf8();
          sqlite3_bind_text(st, k, s.constData(), int(s.size()), SQLITE_TRANSIENT);
        }
      }
      if (sqlite3_step(st) != SQLITE_DONE) fallo("sqlite3_step");
      if (sqlite3_changes(db) != 1) ++sinFila;
      sqlite3_reset(st);
    }
    for (sqlite3_stmt* st : preparadas) sqlite3_finalize(st);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) fallo("COMMIT");
    const double ms = double(t.nsecsElapsed()) / 1e6;
    sqlite3_close(db);
    return ms;
  }
  PGconn* c = ConectarPgCrudo(cfg);
  auto fallo = [&](const char* donde) {
    const QString e = QString::fromUtf8(PQerrorMessage(c));
    PQfinish(c);
    throw Exception(QString::fromLatin1(donde) + QStringLiteral(": ") + e);
  };
  if (PQstatus(c) != CONNECTION_OK) fallo("libpq");
  // A generic plan of a statement that compares every column with a parameter reads the table for
  // each row (about 2.5 ms a row at 100 000 rows); a plan per execution finds the row by its key.
  PQclear(PQexec(c, "SET plan_cache_mode = force_custom_plan"));
  t.start();
  QHash<QByteArray, QByteArray> nombres;  // statement text -> prepared name
  for (const TEscrituraCruda& e : escrituras) {
    if (nombres.contains(e.Sql)) continue;
    const QByteArray nombre = "w" + QByteArray::number(nombres.size());
    PGresult* r = PQprepare(c, nombre.constData(), crudo_c::DolaresPg(e.Sql).constData(), 0, nullptr);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    if (!ok) fallo("PQprepare");
    nombres.insert(e.Sql, nombre);
  }
  if (!PQenterPipelineMode(c)) fallo("PQenterPipelineMode");
  // Sent in blocks, each ended by a sync point and read back before the next, so neither side's
  // socket buffer fills while the other waits. Inside BEGIN ... COMMIT a sync point commits nothing.
  int pendientes = 0;
  std::vector<int> cuentan;  // per pending result: the rows of a write whose touched rows count, or 0
  auto enviar = [&](const char* sql) {
    if (!PQsendQueryParams(c, sql, 0, nullptr, nullptr, nullptr, nullptr, 0)) fallo("PQsendQueryParams");
    cuentan.push_back(0);
  };
  auto recoger = [&]() {
    if (!PQpipelineSync(c)) fallo("PQpipelineSync");
    for (int cuenta : cuentan) {
      PGresult* r = PQgetResult(c);
      const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
      if (ok && cuenta == 1 && std::atoi(PQcmdTuples(r)) != 1) ++sinFila;
      if (ok && cuenta > 1) {
        std::vector<bool> vistas(cuenta, false);
        int distintas = 0;
        for (int f = 0; f < PQntuples(r); ++f) {
          const int n = std::atoi(PQgetvalue(r, f, 0));
          if (n >= 0 && n < cuenta && !vistas[n]) {
            vistas[n] = true;
            ++distintas;
          }
        }
        sinFila += cuenta - distintas + (PQntuples(r) - distintas);
      }
      PQclear(r);
      if (!ok) fallo("pipeline");
      PQclear(PQgetResult(c));  // the null that ends each statement's results
    }
    PGresult* s = PQgetResult(c);
    const bool sincronizado = PQresultStatus(s) == PGRES_PIPELINE_SYNC;
    PQclear(s);
    if (!sincronizado) fallo("PQpipelineSync");
    cuentan.clear();
    pendientes = 0;
  };
  enviar("BEGIN");
  for (const TEscrituraCruda& e : escrituras) {
    QList<QByteArray> textos(e.Valores.size());
    QList<const char*> punteros(e.Valores.size(), nullptr);
    for (int i = 0; i < e.Valores.size(); ++i)
      if (e.Valores[i].isValid() && !e.Valores[i].isNull()) {
        textos[i] = crudo_c::TextoPg(e.Valores[i]);
        punteros[i] = textos[i].constData();
      }
    if (!PQsendQueryPrepared(c, nombres.value(e.Sql).constData(), int(punteros.size()), punteros.constData(), nullptr, nullptr, 0))
      fallo("PQsendQueryPrepared");
    cuentan.push_back(e.Filas);
    pendientes += e.Filas;
    if (pendientes >= 1000) recoger();
  }
  enviar("COMMIT");
  recoger();
  const double ms = double(t.nsecsElapsed()) / 1e6;
  PQexitPipelineMode(c);
  PQfinish(c);
  return ms;
}

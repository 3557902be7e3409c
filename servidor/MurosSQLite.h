#pragma once
// The walls SQLite itself keeps around a statement whose text comes from the client: one
// statement per call, read-only where the session only reads, the engine's limits for client
// text, a memory budget and a deadline that interrupts it (TSesionCliente holds them).
#include <QString>
#include <functional>
#include <memory>

#include "MemoriaSQLite.h"
#include "Vigilante.h"

struct sqlite3;

// What the engine lets one client statement be and build; the connection's own come back after.
// A string, a blob, a row: above what a request of the default size (--max-body) can store, and
// small enough that the few copies a statement holds of one stay well within its memory budget.
inline constexpr int KLargoMaxValorCliente = 32 * 1024 * 1024;
inline constexpr int KLargoMaxSqlCliente = 1024 * 1024;

class TMurosSQLite {
 public:
  // `textoCliente`: the statement's text is the client's (limits and budget apply); else only the
  // deadline does (the server's own statements with the client's values).
  TMurosSQLite(sqlite3* db, int tiempoMaxMs, bool textoCliente);
  ~TMurosSQLite();
  TMurosSQLite(const TMurosSQLite&) = delete;
  TMurosSQLite& operator=(const TMurosSQLite&) = delete;

  // Why the engine's last failure on this handle was one of these walls, in the user's words, or
  // empty (the time limit, the memory budget, a value too long).
  QString Motivo() const;

 private:
  sqlite3* FDb;
  int FTiempoMaxMs;
  bool FTextoCliente;
  int FAntes[16] = {};
  TVigia FVigia;
  std::unique_ptr<TPresupuestoMemoria> FMemoria;
};

// The one statement of a client's text, as the engine splits it: what follows it may only be
// blanks, comments and ";". Prepared once here under the handle's authorizer and limits; refused
// with EAppServerError when there is more, when `soloLectura` and it would write, or when it
// writes nothing the authorizer saw (VACUUM, ANALYZE...). `motivo` gives the authorizer's reason
// of a failed prepare, if any. Returns the statement's text, without the tail.
QString SentenciaUnicaCliente(sqlite3* db, const QString& sql, bool soloLectura, int& escriturasAutorizadas,
                              const std::function<QString()>& motivo);

// "La consulta superó el tiempo máximo de 1,5 s y se canceló".
QString TextoTiempoMaximo(int tiempoMaxMs);

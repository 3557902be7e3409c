#pragma once
// How this process's SQLite connections write. The engine's write lock has no queue: a waiting
// connection sleeps and retries, so under many writers one may keep losing until its busy timeout
// ends it with "database is locked". Write transactions therefore take turns here, one at a time
// per database file and in the order they asked; the lock itself is then only ever contended by
// other processes.
#include <QString>
#include <memory>

class TTurnoEscritura {
 public:
  // Waits for the turn on `archivo` (its canonical path) up to `esperaMaxMs`; throws
  // EDatabaseError, and takes no turn, when it does not come by then.
  TTurnoEscritura(const QString& archivo, int esperaMaxMs);
  ~TTurnoEscritura();  // the next one in line goes
  TTurnoEscritura(const TTurnoEscritura&) = delete;
  TTurnoEscritura& operator=(const TTurnoEscritura&) = delete;

  struct TCola;

 private:
  std::shared_ptr<TCola> FCola;
};

// How long a write waits for its turn unless its caller says (the statement time limit does).
inline constexpr int KEsperaTurnoEscrituraMs = 30000;

// PRAGMA synchronous of every SQLite connection: FULL (default) makes every commit durable at
// once, at the cost of a sync of the log per commit; NORMAL syncs at checkpoints only and may lose
// the last commits on a power loss (never on a crash of the service).
bool SincronoCompletoSQLite();
void FijarSincronoCompletoSQLite(bool completo);
// How long a connection waits for the lock of another process (busy timeout), default 15 s.
int EsperaBloqueoSQLiteMs();
void FijarEsperaBloqueoSQLiteMs(int ms);

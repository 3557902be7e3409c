#pragma once
// SQLite's allocations counted per thread, so that one client statement can be held to a budget
// of its own without a process-wide heap limit failing everyone else's writes.
#include <QtGlobal>

// Installs the counting allocator. It must run before the engine initialises (the first
// connection, Qt's driver's included); this file does it at load time, and later calls do nothing.
// False when the engine was already initialised without it: no statement then has a budget.
bool InstalarMemoriaSQLite();
bool MemoriaSQLiteContada();

// What one client statement may allocate (default 256 MB), and the whole process's backstop
// (sqlite3_hard_heap_limit64, default 2 GB; 0: none), for every connection of the process.
qint64 MemoriaMaxConsulta();
void FijarMemoriaMaxConsulta(qint64 bytes);
void FijarLimiteMemoriaSQLite(qint64 bytes);

// While it lives, what SQLite allocates on this thread beyond `bytes` more than it had is
// refused (the statement fails with SQLITE_NOMEM) and Excedido() says so. Several at once on a
// thread each hold, whatever order they end in.
class TPresupuestoMemoria {
 public:
  explicit TPresupuestoMemoria(qint64 bytes);
  ~TPresupuestoMemoria();
  TPresupuestoMemoria(const TPresupuestoMemoria&) = delete;
  TPresupuestoMemoria& operator=(const TPresupuestoMemoria&) = delete;
  bool Excedido() const { return FExcedido; }
  qint64 Bytes() const { return FBytes; }

 private:
  friend struct TCuentaMemoria;
  qint64 FBytes;
  qint64 FTope;  // this thread's count past which an allocation is refused
  bool FExcedido = false;
  TPresupuestoMemoria* FAnterior = nullptr;
  TPresupuestoMemoria* FSiguiente = nullptr;
};

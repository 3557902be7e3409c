/*
 * Opens and prepares the connections of a session, counts SQLite commits and watches the
 * write-ahead log for the whole process. AbrirConexionSesion builds the motor, prepares it and
 * installs two hooks through ContarCommitsSQLite. The commit hook raises a shared counter; the log
 * hook checkpoints and, when the log passes the limit, stores the current count as the cut that
 * CorteWalSQLite returns. The counters are atomic because the connections share them.
 */
#include "ConexionSesion.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <sqlite3.h>

#include "PoliticaEscritura.h"

namespace {

std::atomic<quint64> GCommits{0};
std::atomic<qint64> GLimiteWal{qint64(256) << 20};
std::atomic<quint64> GCorteWal{0};

int AlConfirmar(void*) {
  GCommits.fetch_add(1, std::memory_order_relaxed);
  return 0;  // the commit goes on
}

// Replaces the engine's automatic checkpoint (a hook of the same kind), which it does as the engine
// would, and notes a log grown past the limit.
int AlEscribirLog(void* tamanoPagina, sqlite3* db, const char* base, int paginas) {
  if (paginas >= 1000) sqlite3_wal_checkpoint_v2(db, base, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  const qint64 limite = GLimiteWal.load(std::memory_order_relaxed);
  // Pages times page size: with 4096 bytes a page, the default limit is passed from page 65537.
  if (limite > 0 && qint64(paginas) * qint64(reinterpret_cast<intptr_t>(tamanoPagina)) > limite)
    GCorteWal.store(GCommits.load(std::memory_order_relaxed), std::memory_order_relaxed);
  return SQLITE_OK;
}

}  // namespace

std::unique_ptr<TMotor> AbrirConexionSesion(const TConfigMotor& config, const TEsquema& esquema) {
  auto m = std::make_unique<TMotor>(config, esquema);
  m->PrepararSesionServidor();
  PrepararSellosSQLite(*m);
  ContarCommitsSQLite(*m);
  return m;
}

void CopiarSesion(const TMotor& sesion, TMotor& otra) {
  // Each value is set only when it differs, so unchanged session state is not written again.
  if (otra.UsuarioSesion() != sesion.UsuarioSesion()) otra.FijarUsuarioSesion(sesion.UsuarioSesion());
  if (otra.DireccionSesion() != sesion.DireccionSesion()) FijarDireccionSesion(otra, sesion.DireccionSesion());
  // The read connection's company views show the session's companies, whatever login came since.
  if (!(otra.EmpresasSesion() == sesion.EmpresasSesion())) otra.FijarEmpresasSesion(sesion.EmpresasSesion());
}

quint64 CommitsSQLite() { return GCommits.load(std::memory_order_relaxed); }

void ContarCommitsSQLite(TMotor& m) {
  sqlite3* db = m.HandleSQLite();
  if (!db) return;
  sqlite3_commit_hook(db, &AlConfirmar, nullptr);
  intptr_t pagina = 4096;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    pagina = intptr_t(sqlite3_column_int64(st, 0));
  sqlite3_finalize(st);
  // The page size travels in the hook's pointer argument itself, so nothing has to be allocated or
  // freed.
  sqlite3_wal_hook(db, &AlEscribirLog, reinterpret_cast<void*>(pagina));
}

void FijarLimiteWalSQLite(qint64 bytes) { GLimiteWal.store(std::max<qint64>(0, bytes)); }
qint64 LimiteWalSQLite() { return GLimiteWal.load(); }
quint64 CorteWalSQLite() { return GCorteWal.load(std::memory_order_relaxed); }

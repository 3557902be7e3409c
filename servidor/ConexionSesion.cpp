#include "ConexionSesion.h"

#include <atomic>
#include <sqlite3.h>

#include "PoliticaEscritura.h"

namespace {

std::atomic<quint64> GCommits{0};

int AlConfirmar(void*) {
  GCommits.fetch_add(1, std::memory_order_relaxed);
  return 0;  // the commit goes on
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
  if (otra.UsuarioSesion() != sesion.UsuarioSesion()) otra.FijarUsuarioSesion(sesion.UsuarioSesion());
  if (otra.DireccionSesion() != sesion.DireccionSesion()) FijarDireccionSesion(otra, sesion.DireccionSesion());
}

quint64 CommitsSQLite() { return GCommits.load(std::memory_order_relaxed); }

void ContarCommitsSQLite(TMotor& m) {
  if (sqlite3* db = m.HandleSQLite()) sqlite3_commit_hook(db, &AlConfirmar, nullptr);
}

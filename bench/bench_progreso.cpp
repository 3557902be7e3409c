// What the progress and wait windows cost a record-by-record process, per item, against the
// smallest real work of such an item: one keyed UPDATE on SQLite through its C library
// (sqlite3_step on an in-memory table of the same number of rows).
//   bench_progreso [items...]      (default: 10000 100000)
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <sqlite3.h>

#include "ComunBench.h"
#include "GnEspera.h"
#include "InfoP50.h"

namespace {

// Only the second loop is timed: filling the table, preparing the UPDATE and closing the database
// stay outside the clock. Both loops use keys 0 to n-1, so each UPDATE matches one existing row.
double UpdatesSqlite(int n) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  sqlite3_exec(db, "CREATE TABLE T (K INTEGER PRIMARY KEY, V TEXT)", nullptr, nullptr, nullptr);
  // One transaction around the inserts avoids a commit per row. The updates run after COMMIT, so
  // each is its own implicit transaction and its cost is included in the time.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO T VALUES (?, 'A')", -1, &ins, nullptr);
  for (int i = 0; i < n; ++i) {
    sqlite3_bind_int(ins, 1, i);
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_stmt* up = nullptr;
  sqlite3_prepare_v2(db, "UPDATE T SET V = ? WHERE K = ?", -1, &up, nullptr);
  QElapsedTimer t;
  t.start();
  for (int i = 0; i < n; ++i) {
    sqlite3_bind_text(up, 1, "M", 1, SQLITE_STATIC);
    sqlite3_bind_int(up, 2, i);
    sqlite3_step(up);
    // Without the reset, the next iteration's binds would fail with SQLITE_MISUSE.
    sqlite3_reset(up);
  }
  const double ms = Ms(t);
  sqlite3_finalize(up);
  sqlite3_close(db);
  return ms;
}

// Creating and initialising the window is not timed, but the ContinuarProceso check before each
// item and the closing Finalizar are.
double Progreso(int n) {
  TFrmInfoP50 w;
  w.Inicializar(n, true);
  QElapsedTimer t;
  t.start();
  for (int i = 1; i <= n && w.ContinuarProceso(); ++i) {
    w.EmpleadoActual(79000000.0 + i, QStringLiteral("PÉREZ GÓMEZ ANA MARÍA"));
    w.MensajeDelProceso(QStringLiteral("Asignando niveles"));
    // Counting from 1, 10000 items report an error 10 times, at 1000, 2000 and so on up to 10000.
    if (i % 1000 == 0) w.UltimoError(QStringLiteral("sin nivel"));
    w.ItemActualTerminado();
  }
  w.Finalizar();
  return Ms(t);
}

double Espera(int n) {
  TFrmEspera w;
  w.SetMensaje(QStringLiteral("Exportando, espere por favor."));
  w.Mostrar();
  // The clock starts after Mostrar, so only the Bombear calls count.
  QElapsedTimer t;
  t.start();
  for (int i = 0; i < n; ++i) w.Bombear();
  return Ms(t);
}

}  // namespace

int main(int argc, char** argv) {
  TAplicacionBench app(argc, argv);
  QList<int> tamanos;
  for (int i = 1; i < argc; ++i) tamanos << std::atoi(argv[i]);
  if (tamanos.isEmpty()) tamanos = {10000, 100000};
  for (int n : tamanos) {
    const double sql = UpdatesSqlite(n);
    const double p = Progreso(n);
    const double e = Espera(n);
    // Milliseconds times 1000 over n gives microseconds per item: 25 ms for 10000 items prints
    // 2.500.
    std::printf("%d items: keyed UPDATE (sqlite3_step) %.3f us/item; progress window %.3f us/item (%.2fx the UPDATE); "
                "wait window %.3f us/item (%.2fx)\n",
                n, sql * 1000 / n, p * 1000 / n, p / sql, e * 1000 / n, e / sql);
  }
  return 0;
}

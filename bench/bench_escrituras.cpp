// Many sessions writing one SQLite file through the service program at once (loopback), each its
// PZ_ORBEL row (the demo's 168 rows shared round) with EjecutarSQL, for a while: how many writes, how long each took, and how many
// failed (the goal: none, "database is locked" above all).
//   bench_escrituras [sesiones=200] [segundos=60] [sincrono=FULL|NORMAL]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

#include "BasesPrueba.h"
#include "ClienteRemoto.h"
#include "ComunBench.h"
#include "Proceso.h"
#include "ServidorExterno.h"

namespace {

QString Opcion(const QStringList& args, const QString& nombre, const QString& pred) {
  for (const QString& a : args)
    if (a.startsWith(nombre + QLatin1Char('='))) return a.mid(nombre.size() + 1);
  return pred;
}

}  // namespace

int main(int argc, char** argv) {
  PrepararProceso();
  QCoreApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const QStringList args = app.arguments();
  const int sesiones = Opcion(args, QStringLiteral("sesiones"), QStringLiteral("200")).toInt();
  const int segundos = Opcion(args, QStringLiteral("segundos"), QStringLiteral("60")).toInt();
  const QString sincrono = Opcion(args, QStringLiteral("sincrono"), QStringLiteral("FULL"));
  TBasePrueba base(TTipoMotor::SQLite, true);
  if (!base.Disponible()) {
    std::printf("SQLite: skipped (%s)\n", qPrintable(base.Motivo()));
    return 1;
  }
  try {
    std::vector<qlonglong> filas;
    {
      auto m = base.Conectar();
      QSqlQuery q = m->Ejecutar(QStringLiteral("SELECT rowid FROM PZ_ORBEL WHERE COD_EMPR = 1 ORDER BY rowid LIMIT %1").arg(sesiones));
      while (q.next()) filas.push_back(q.value(0).toLongLong());
      // Each session's row, found by a mark of its own: clients see the table through a view.
      for (size_t k = 0; k < filas.size(); ++k)
        m->Ejecutar(QStringLiteral("UPDATE PZ_ORBEL SET ADJ_GUID = 'escritor %1' WHERE rowid = %2").arg(k).arg(filas[k]));
    }
    if (filas.empty()) throw Exception(QStringLiteral("La base no tiene filas de PZ_ORBEL"));
    // An office's writers: one user from one address, many sessions.
    TServidorExterno srv(base.Config(), {QStringLiteral("--max-sessions"), QString::number(sesiones + 10),
                                         QStringLiteral("--max-sessions-per-user"), QString::number(sesiones + 10),
                                         QStringLiteral("--max-sessions-per-address"), QString::number(sesiones + 10),
                                         QStringLiteral("--sqlite-synchronous"), sincrono, QStringLiteral("--quiet")});
    std::vector<std::unique_ptr<TClienteRemoto>> clientes;
    for (int i = 0; i < sesiones; ++i) {
      clientes.push_back(std::make_unique<TClienteRemoto>(QStringLiteral("http://127.0.0.1:%1").arg(srv.Puerto())));
      QVariantList r;
      QString m;
      if (clientes.back()->ProgramLogin(SesionPrueba(QStringLiteral("ADMIN"), QStringLiteral("Admin#2024")), r, m) != 0)
        throw Exception(QStringLiteral("login %1: %2").arg(i).arg(m));
    }
    std::atomic<bool> fin{false};
    std::mutex mFallas;
    QMap<QString, int> fallas;
    std::vector<std::vector<qint64>> tiempos(sesiones);
    std::vector<std::thread> hilos;
    for (int k = 0; k < sesiones; ++k)
      hilos.emplace_back([&, k] {
        for (int i = 0; !fin; ++i) {
          QVariantList r;
          QString e;
          QElapsedTimer t;
          t.start();
          const int rc = clientes[k]->EjecutarSQL(
              {QStringLiteral("UPDATE PZ_ORBEL SET CAS_CONT = %1 WHERE ADJ_GUID = 'escritor %2'").arg(i).arg(size_t(k) % filas.size())}, r, e);
          tiempos[k].push_back(t.nsecsElapsed() / 1000);
          if (rc != 0) {
            std::lock_guard g(mFallas);
            ++fallas[e.left(120)];
          }
        }
      });
    std::this_thread::sleep_for(std::chrono::seconds(segundos));
    fin = true;
    for (std::thread& h : hilos) h.join();
    std::vector<qint64> todos;
    for (const auto& t : tiempos) todos.insert(todos.end(), t.begin(), t.end());
    std::sort(todos.begin(), todos.end());
    int fallidas = 0;
    for (int n : fallas) fallidas += n;
    const auto ms = [&](double q) { return double(todos[size_t(q * double(todos.size() - 1))]) / 1000.0; };
    std::printf("SQLite, synchronous %s: %d sessions writing for %d s\n", qPrintable(sincrono), sesiones, segundos);
    std::printf("  writes %zu (%.0f/s), failed %d\n", todos.size(), double(todos.size()) / segundos, fallidas);
    std::printf("  one write: p50 %.1f ms, p99 %.1f ms, max %.1f ms\n", ms(0.5), ms(0.99), ms(1.0));
    for (auto i = fallas.cbegin(); i != fallas.cend(); ++i) std::printf("  FAILED %d times: %s\n", i.value(), qPrintable(i.key()));
    if (!srv.Detener(30000)) std::printf("  the server did not stop within 30 s of SIGTERM (killed)\n");
    return fallidas == 0 ? 0 : 1;
  } catch (const Exception& e) {
    std::printf("FAILED: %s\n", qPrintable(e.Message()));
    return 1;
  }
}

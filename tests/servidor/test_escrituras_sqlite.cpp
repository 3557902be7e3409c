// Many sessions writing one SQLite file through the service at once: they take turns, so no
// valid write fails with "database is locked" however short the engine's own busy wait is.
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <algorithm>
#include <atomic>
#include <thread>

#include "BasesPrueba.h"
#include "ClienteRemoto.h"
#include "EscrituraSQLite.h"
#include "ServicioHttp.h"

namespace {

class EscriturasSQLite : public PruebaMotor {
 protected:
  void SetUp() override {
    PruebaMotor::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Without turns, writers queue inside the engine's busy wait: 100 ms of it is soon spent.
    FijarEsperaBloqueoSQLiteMs(100);
    TOpcionesServicio o;
    o.Motor = Base->Config();
    o.Puerto = 0;
    // Forty sessions of one user from one address: an office's worth of writers.
    o.MaxSesionesUsuario = o.MaxSesionesDireccion = 64;
    Servicio = std::make_unique<TServicioHttp>(o);
    Servicio->Iniciar();
    ASSERT_GT(Servicio->Puerto(), 0);
  }
  void TearDown() override {
    if (Servicio) Servicio->Detener();
    FijarEsperaBloqueoSQLiteMs(15000);
  }
  std::unique_ptr<TServicioHttp> Servicio;
};

}  // namespace

TEST_P(EscriturasSQLite, MuchasSesionesEscribenALaVezSinBloqueos) {
  constexpr int KSesiones = 40;
  constexpr int KEscrituras = 15;
  std::vector<qlonglong> filas;
  {
    auto m = Base->Conectar();
    QSqlQuery q = m->Ejecutar(QStringLiteral("SELECT rowid FROM PZ_ORBEL WHERE COD_EMPR = 1 ORDER BY rowid LIMIT %1").arg(KSesiones));
    while (q.next()) filas.push_back(q.value(0).toLongLong());
    // Each session's row, found by a mark of its own: clients see the table through a view.
    for (size_t k = 0; k < filas.size(); ++k)
      m->Ejecutar(QStringLiteral("UPDATE PZ_ORBEL SET ADJ_GUID = 'escritor %1' WHERE rowid = %2").arg(k).arg(filas[k]));
  }
  ASSERT_EQ(int(filas.size()), KSesiones);
  std::vector<std::unique_ptr<TClienteRemoto>> sesiones;
  for (int i = 0; i < KSesiones; ++i) {
    sesiones.push_back(std::make_unique<TClienteRemoto>(QStringLiteral("http://127.0.0.1:%1").arg(Servicio->Puerto())));
    QVariantList a;
    QString m;
    ASSERT_EQ(sesiones.back()->ProgramLogin(SesionPrueba(QStringLiteral("ADMIN"), QStringLiteral("Admin#2024")), a, m), 0)
        << m.toStdString();
  }
  std::mutex mErrores;
  QStringList errores;
  std::vector<std::vector<qint64>> tiempos(KSesiones);
  std::vector<std::thread> hilos;
  std::atomic<bool> salida{false};
  for (int k = 0; k < KSesiones; ++k)
    hilos.emplace_back([&, k] {
      while (!salida) std::this_thread::yield();
      for (int i = 0; i < KEscrituras; ++i) {
        QVariantList r;
        QString e;
        const auto t0 = std::chrono::steady_clock::now();
        const int rc = sesiones[k]->EjecutarSQL(
            {QStringLiteral("UPDATE PZ_ORBEL SET CAS_CONT = %1 WHERE ADJ_GUID = 'escritor %2'").arg(k * 1000 + i).arg(k)}, r, e);
        tiempos[k].push_back(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count());
        if (rc != 0 || r.value(0).toInt() != 1) {
          std::lock_guard g(mErrores);
          errores << e;
        }
      }
    });
  salida = true;
  for (std::thread& h : hilos) h.join();
  EXPECT_EQ(errores.join(QStringLiteral(" | ")).toStdString(), "");
  std::vector<qint64> todos;
  for (const auto& t : tiempos) todos.insert(todos.end(), t.begin(), t.end());
  std::sort(todos.begin(), todos.end());
  std::printf("[ medida  ] %d escrituras de %d sesiones: p50 %lld ms, p99 %lld ms, máximo %lld ms\n", int(todos.size()), KSesiones,
              static_cast<long long>(todos[todos.size() / 2]), static_cast<long long>(todos[todos.size() * 99 / 100]),
              static_cast<long long>(todos.back()));
  // Every session's last value is the one stored.
  auto m = Base->Conectar();
  for (int k = 0; k < KSesiones; ++k) {
    QSqlQuery q = m->Ejecutar(QStringLiteral("SELECT CAS_CONT FROM PZ_ORBEL WHERE rowid = ?"), {filas[k]});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), k * 1000 + KEscrituras - 1) << k;
  }
}

// A write whose turn does not come within its time limit says so and changes nothing; the line goes
// on without it.
TEST_P(EscriturasSQLite, UnaEscrituraSinTurnoATiempoLoDiceYLaFilaSigue) {
  TOpcionesServicio o;
  o.Motor = Base->Config();
  o.Puerto = 0;
  o.Servidor.TiempoMaxConsultaMs = 500;
  TServicioHttp servicio(o);
  servicio.Iniciar();
  TClienteRemoto c(QStringLiteral("http://127.0.0.1:%1").arg(servicio.Puerto()));
  QVariantList r;
  QString e;
  ASSERT_EQ(c.ProgramLogin(SesionPrueba(QStringLiteral("ADMIN"), QStringLiteral("Admin#2024")), r, e), 0) << e.toStdString();
  auto otro = Base->Conectar();
  otro->Ejecutar(QStringLiteral("UPDATE PZ_ORBEL SET ADJ_GUID = 'turno' WHERE rowid = (SELECT MIN(rowid) FROM PZ_ORBEL WHERE COD_EMPR = 1)"));
  const QString sql = QStringLiteral("UPDATE PZ_ORBEL SET CAS_CONT = 7 WHERE ADJ_GUID = 'turno'");
  otro->Comenzar();  // holds the file's turn
  EXPECT_EQ(c.EjecutarSQL({sql}, r, e), 1);
  EXPECT_TRUE(e.contains(QStringLiteral("ocupada con otras escrituras durante 1 s; no se guardó nada"))) << e.toStdString();
  otro->Deshacer();
  ASSERT_EQ(c.EjecutarSQL({sql}, r, e), 0) << e.toStdString();
  EXPECT_EQ(r.value(0).toInt(), 1);
  servicio.Detener();
}

INSTANTIATE_TEST_SUITE_P(Motores, EscriturasSQLite, ::testing::Values(TTipoMotor::SQLite), NombreMotorPrueba);

// Schema versions and upgrades, and consistent copies of a live SQLite database.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QFile>
#include <QSqlQuery>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "BasesPrueba.h"
#include "Excepciones.h"
#include "Respaldo.h"
#include "VersionEsquema.h"

namespace {

qint64 Contar(TMotor& m, const QString& sql) {
  QSqlQuery q = m.Ejecutar(sql);
  return q.next() ? q.value(0).toLongLong() : -1;
}

QString Tabla(TTipoMotor tipo, const char* t) {
  return (tipo == TTipoMotor::SQLite ? QStringLiteral("main.") : QStringLiteral("public.")) + QLatin1String(t);
}

// Rows of every table, to show that an upgrade kept them all.
QMap<QString, qint64> Filas(TMotor& m, TTipoMotor tipo) {
  QMap<QString, qint64> r;
  for (const TTabla& t : TEsquema::Quorvex().Tablas())
    if (t.Nombre != QLatin1String("GN_VESQU"))
      r[t.Nombre] = Contar(m, QStringLiteral("SELECT COUNT(*) FROM %1").arg(Tabla(tipo, t.Nombre.toLatin1().constData())));
  return r;
}

class PruebaVersionEsquema : public PruebaMotor {};

// A database newer than the program is refused before anything is touched, by every kind of
// connection that prepares a schema.
TEST_P(PruebaVersionEsquema, ANewerDatabaseIsRefusedAndLeftAsItWas) {
  auto db = Base->Conectar();
  const QString versiones = Tabla(GetParam(), "GN_VESQU");
  db->Ejecutar(QStringLiteral("INSERT INTO %1 (NRO_VERS, DES_VERS) VALUES (?, 'de un programa más nuevo')").arg(versiones),
               {UltimaVersionEsquema() + 1});
  const auto antes = Filas(*db, GetParam());
  for (bool servicio : {false, true}) {
    SCOPED_TRACE(servicio ? "service" : "administrative");
    std::unique_ptr<TMotor> m = servicio ? std::make_unique<TMotor>(Base->Config()) : Base->Conectar();
    try {
      m->CrearEsquema();
      ADD_FAILURE() << "a newer database was taken";
    } catch (const Exception& e) {
      EXPECT_TRUE(e.Message().contains(QStringLiteral("más nueva"))) << e.Message().toStdString();
    }
  }
  EXPECT_EQ(VersionEsquema(*db), UltimaVersionEsquema() + 1);
  EXPECT_EQ(Filas(*db, GetParam()), antes);
}

// Steps run in the schema's transaction: one that fails undoes the ones before it, and the
// database keeps its version and its data.
TEST_P(PruebaVersionEsquema, AFailedStepLeavesTheDatabaseAsItWas) {
  auto db = Base->Conectar();
  const QString empresas = Tabla(GetParam(), "GN_EMPRE");
  auto leerNombre = [&] {
    QSqlQuery q = db->Ejecutar(QStringLiteral("SELECT NOM_EMPR FROM %1 WHERE COD_EMPR = 1").arg(empresas));
    return q.next() ? q.value(0).toString() : QString();
  };
  const QString original = leerNombre();
  ASSERT_FALSE(original.isEmpty());
  const int v = UltimaVersionEsquema();
  const QList<TPasoEsquema> pasos = {
      {v + 1, QStringLiteral("cambia un nombre"),
       [&](TMotor& m) { m.Ejecutar(QStringLiteral("UPDATE %1 SET NOM_EMPR = 'CAMBIADO' WHERE COD_EMPR = 1").arg(empresas)); }},
      {v + 2, QStringLiteral("falla"), [](TMotor&) { throw EDatabaseError(QStringLiteral("falla a propósito")); }},
  };
  db->Comenzar();
  EXPECT_THROW(ActualizarEsquema(*db, pasos), EDatabaseError);
  db->Deshacer();
  EXPECT_EQ(leerNombre(), original);
  EXPECT_EQ(VersionEsquema(*db), v);
}

// The tree's previous release had no version table: its database is copied beside itself and
// upgraded in place, with every row kept.
TEST_P(PruebaVersionEsquema, AnOlderSQLiteDatabaseIsCopiedThenUpgradedKeepingEveryRow) {
  if (GetParam() != TTipoMotor::SQLite) GTEST_SKIP() << "PostgreSQL upgrades with --preparar-pg after pg_dump";
  {
    auto db = Base->Conectar();
    db->Ejecutar(QStringLiteral("DROP TABLE main.GN_VESQU"));
  }
  auto db = Base->Conectar();
  const auto antes = Filas(*db, GetParam());
  ASSERT_EQ(VersionEsquema(*db), 0);
  db->CrearEsquema();
  EXPECT_EQ(VersionEsquema(*db), UltimaVersionEsquema());
  EXPECT_EQ(Filas(*db, GetParam()), antes);

  const QString copia = QStringLiteral("%1.antes-de-%2").arg(Base->Config().Archivo).arg(UltimaVersionEsquema());
  ASSERT_TRUE(QFile::exists(copia));
  EXPECT_EQ(QFile::permissions(copia) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions()) << "the copy is the owner's only";
  TConfigMotor c = Base->Config();
  c.Archivo = copia;
  TMotor vieja(c);
  EXPECT_EQ(VersionEsquema(vieja), 0) << "the copy is the database as it was";
  EXPECT_EQ(Filas(vieja, GetParam()), antes);

  db->CrearEsquema();  // up to date: nothing more is copied
  EXPECT_FALSE(QFile::exists(copia + QStringLiteral(".1")));
}

// A copy taken while ten sessions write opens as a sound database with every transaction
// committed before it began; a restore is refused while the database is in use.
TEST_P(PruebaVersionEsquema, ALiveSQLiteDatabaseIsCopiedConsistentlyAndRestoredOnlyWhenIdle) {
  if (GetParam() != TTipoMotor::SQLite) GTEST_SKIP() << "PostgreSQL copies with pg_dump";
  const TConfigMotor cfg = Base->Config();
  {
    auto db = Base->Conectar();
    db->Exec(QStringLiteral("CREATE TABLE T_ESCRITURAS (SESION INTEGER, N INTEGER)"));
  }
  std::atomic<bool> parar{false};
  std::atomic<qint64> confirmadas{0};
  std::vector<std::thread> sesiones;
  for (int s = 0; s < 10; ++s)
    sesiones.emplace_back([&, s] {
      TMotor m(cfg);
      for (int n = 0; !parar; ++n) {
        try {
          m.Ejecutar(QStringLiteral("INSERT INTO T_ESCRITURAS (SESION, N) VALUES (?, ?)"), {s, n});
          ++confirmadas;
        } catch (const Exception&) {
          // A busy engine under ten writers: the row was not written, and is not counted.
        }
      }
    });
  for (int i = 0; confirmadas < 200 && i < 10000; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_GE(confirmadas.load(), 200) << "the sessions could not write";
  const QString copia = cfg.Archivo + QStringLiteral(".respaldo");
  qint64 antesDeCopiar = 0;
  {
    TMotor m(cfg);
    antesDeCopiar = confirmadas;
    RespaldarSQLite(m.HandleSQLite(), copia);
  }
  parar = true;
  for (std::thread& t : sesiones) t.join();
  {
    TConfigMotor c = cfg;
    c.Archivo = copia;
    TMotor m(c);
    QSqlQuery q = m.Ejecutar(QStringLiteral("PRAGMA integrity_check"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("ok"));
    EXPECT_GE(Contar(m, QStringLiteral("SELECT COUNT(*) FROM T_ESCRITURAS")), antesDeCopiar);
  }
  EXPECT_THROW(RespaldarSQLite(nullptr, copia), EDatabaseError) << "an existing file is never overwritten";

  const qint64 total = [&] {
    TMotor m(cfg);
    return Contar(m, QStringLiteral("SELECT COUNT(*) FROM T_ESCRITURAS"));
  }();
  {
    TMotor enUso(cfg);
    try {
      RestaurarSQLite(copia, cfg.Archivo);
      ADD_FAILURE() << "restored over a database in use";
    } catch (const Exception& e) {
      EXPECT_TRUE(e.Message().contains(QStringLiteral("en uso"))) << e.Message().toStdString();
    }
    EXPECT_EQ(Contar(enUso, QStringLiteral("SELECT COUNT(*) FROM T_ESCRITURAS")), total);
  }
  RestaurarSQLite(copia, cfg.Archivo);
  TMotor m(cfg);
  EXPECT_LE(Contar(m, QStringLiteral("SELECT COUNT(*) FROM T_ESCRITURAS")), total);
  EXPECT_GE(Contar(m, QStringLiteral("SELECT COUNT(*) FROM T_ESCRITURAS")), antesDeCopiar);
}

QVX_INSTANTIAR_MOTORES(PruebaVersionEsquema);

}  // namespace

// Companies kept apart by the database, through the remote service over loopback with the demo
// users and the tokenizer's checks off: a session reads and writes only rows of its user's
// companies (GN_UEMPR), whatever the spelling of its statements.
#include <gtest/gtest.h>

#include <QSet>
#include <QSqlQuery>

#include "BasesPrueba.h"
#include "ServicioPrueba.h"
#include "ClienteRemoto.h"
#include "ComprobacionesLexicas.h"
#include "Excepciones.h"
#include "ServicioHttp.h"
#include "ServidorAplicacion.h"

namespace {

struct TUsuarioDemo {
  const char* Codigo;
  const char* Clave;
  QList<int> Empresas;
};

const TUsuarioDemo KAdmin{"ADMIN", "Admin#2024", {1, 2, 3, 4}};
const TUsuarioDemo KDigita{"DIGITA", "Digita#2024", {1, 3}};
const TUsuarioDemo KAndinas{"ANDINAS", "Andinas#2024", {2, 3}};
const TUsuarioDemo KSinEmpresas{"SINEMPR", "Sinempr#2024", {}};

// The companies' data tables the module reads, with rows of every demo company.
const QStringList KTablas = {"PZ_ORBEL", "BI_EMPLE", "NM_CONTR", "GN_CCOST", "GN_ARBOL", "GN_NIVEL", "GN_UEMPR", "PE_CONFI"};

QVariant Escalar(TMotor& m, const QString& sql, const QVariantList& args = {}) {
  QSqlQuery q = m.Ejecutar(sql, args);
  return q.next() ? q.value(0) : QVariant();
}

QList<int> Columna(const TDataPacket& p, int i = 0) {
  QList<int> r;
  for (const QVariantList& f : p.Rows) r << f.value(i).toInt();
  return r;
}

// A delta that changes ADJ_GUID of `fila`, or inserts it again under another employee code.
TDelta Delta(const TDataPacket& p, const QVariantList& fila, TUpdateKind tipo) {
  TDelta d;
  d.TableName = QStringLiteral("PZ_ORBEL");
  d.Fields = p.Fields;
  TDeltaRow r;
  r.Kind = tipo;
  r.RecId = 1;
  r.Changed = QList<bool>(p.Fields.size(), false);
  if (tipo == TUpdateKind::ukInsert) {
    r.NewValues = fila;
    r.NewValues[p.FieldIndex("COD_EMPL")] = 987654321.0;
    r.Changed.fill(true);
  } else {
    r.OldValues = fila;
    r.NewValues = QVariantList(p.Fields.size());
    r.NewValues[p.FieldIndex("ADJ_GUID")] = QStringLiteral("cambiado-por-delta");
    r.Changed[p.FieldIndex("ADJ_GUID")] = true;
  }
  d.Rows << r;
  return d;
}

class PruebaEmpresasSesion : public PruebaServicio {
 protected:
  std::unique_ptr<TClienteRemoto> Entrar(const TUsuarioDemo& u) {
    return PruebaServicio::Entrar(QString::fromLatin1(u.Codigo), QString::fromLatin1(u.Clave));
  }
  // The rows of a client statement, or the refusal's message.
  static QString Leer(IAppServer& s, const QString& sql, TDataPacket& p, int cantidad = -1) {
    return Rechazo([&] { p = s.AS_GetRecords(QStringLiteral("DtsPTemporal"), cantidad, grReset, sql, {}); });
  }
  // What the database holds, whoever may see it.
  QList<int> EmpresasEnBase(const QString& tabla) {
    QList<int> r;
    QSqlQuery q = Db->Ejecutar(QStringLiteral("SELECT DISTINCT COD_EMPR FROM %1 ORDER BY 1").arg(tabla));
    while (q.next()) r << q.value(0).toInt();
    return r;
  }
  qint64 FilasEnBase(const QString& donde) {
    return Escalar(*Db, QStringLiteral("SELECT COUNT(*) FROM PZ_ORBEL WHERE ") + donde).toLongLong();
  }

};

// Each user sees every row of its own companies and none of the others', on every company table,
// in one answer and packet by packet; company 0 is the user's own companies, not all of them.
TEST_P(PruebaEmpresasSesion, CadaUsuarioLeeTodasLasFilasDeSusEmpresasYNingunaOtra) {
  for (const TUsuarioDemo& u : {KAdmin, KDigita, KAndinas, KSinEmpresas}) {
    SCOPED_TRACE(u.Codigo);
    auto s = Entrar(u);
    for (int empresa : {u.Empresas.value(0, 0), 0}) {
      s->AsignaEmpresa({empresa});
      for (const QString& t : KTablas) {
        SCOPED_TRACE(t.toStdString());
        QList<int> esperadas;
        for (int e : EmpresasEnBase(t))
          if (u.Empresas.contains(e)) esperadas << e;
        for (int cantidad : {-1, 2}) {
          const QString sql = QStringLiteral("SELECT DISTINCT COD_EMPR FROM %1 ORDER BY 1").arg(t);
          QString cursor;
          TDataPacket p = s->AS_GetRecords(QStringLiteral("DtsPTemporal"), cantidad, grReset, sql, {}, cursor);
          QList<int> vistas = Columna(p);
          while (!p.Eof) {
            p = s->AS_GetRecords(QStringLiteral("DtsPTemporal"), cantidad, 0, sql, {}, cursor);
            vistas << Columna(p);
          }
          EXPECT_EQ(vistas, esperadas) << "de a " << cantidad;
        }
        // Every row of those companies, not a part of them.
        QStringList lista;
        for (int e : esperadas) lista << QString::number(e);
        const qint64 enBase = lista.isEmpty() ? 0
                                              : Escalar(*Db, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE COD_EMPR IN (%2)")
                                                                 .arg(t, lista.join(QLatin1Char(','))))
                                                    .toLongLong();
        TDataPacket p;
        ASSERT_EQ(Leer(*s, QStringLiteral("SELECT COUNT(*) FROM %1").arg(t), p), QString());
        EXPECT_EQ(p.Rows.value(0).value(0).toLongLong(), enBase);
      }
    }
  }
  EXPECT_GT(EmpresasEnBase(QStringLiteral("PZ_ORBEL")).size(), 2);  // the demo has rows of the others
}

// DIGITA (companies 1 and 3) reaches none of company 4's rows whatever the spelling; the same
// statements give ADMIN those rows, so each one would have found them.
TEST_P(PruebaEmpresasSesion, OtraEmpresaNoSeLeeConNingunaGrafia) {
  QStringList tablas = {"PZ_ORBEL", "pz_orbel", "\"pz_orbel\""};
  tablas << (Pg() ? QStringList{"public.pz_orbel", "public.\"pz_orbel\"", "U&\"pz_orbel\"", "ONLY public.pz_orbel"}
                  : QStringList{"\"PZ_ORBEL\"", "'PZ_ORBEL'", "[PZ_ORBEL]", "`pz_orbel`", "main.PZ_ORBEL", "main.\"PZ_ORBEL\"",
                                "main.'PZ_ORBEL'"});
  QStringList sentencias;
  for (const QString& t : tablas) {
    sentencias << QStringLiteral("SELECT COUNT(*) FROM %1 WHERE COD_EMPR = 4").arg(t)
               << QStringLiteral("SELECT COUNT(*) FROM (SELECT * FROM %1) X WHERE X.COD_EMPR = 4").arg(t)
               << QStringLiteral("SELECT (SELECT COUNT(*) FROM %1 WHERE COD_EMPR = 4)").arg(t)
               << QStringLiteral("WITH PZ_ORBEL AS (SELECT * FROM %1) SELECT COUNT(*) FROM PZ_ORBEL WHERE COD_EMPR = 4").arg(t)
               << QStringLiteral("SELECT COUNT(*) FROM GN_EMPRE WHERE COD_EMPR = 1 AND EXISTS (SELECT 1 FROM %1 WHERE COD_EMPR = 4)").arg(t)
               << QStringLiteral("SELECT COUNT(*) FROM (SELECT COD_EMPR FROM PZ_ORBEL WHERE 1 = 0 UNION ALL "
                                 "SELECT COD_EMPR FROM %1 WHERE COD_EMPR = 4) U").arg(t);
  }
  // PostgreSQL: the registry shows a backend its own row only (ADMIN's has company 4).
  if (Pg()) sentencias << QStringLiteral("SELECT COUNT(*) FROM public.qvx_empresas_sesion WHERE todas OR 4 = ANY (empresas)");
  // The session's own views, by the names a client could guess, and the registration on PostgreSQL.
  const QList<QPair<QString, QString>> siempreRechazadas =
      Pg() ? QList<QPair<QString, QString>>{{"SELECT COUNT(*) FROM (SELECT public.qvx_registrar_empresas(pg_backend_pid(), true, NULL)) X",
                                             "permiso"}}
           : QList<QPair<QString, QString>>{{"SELECT COUNT(*) FROM temp.PZ_ORBEL WHERE COD_EMPR = 4 AND 1 = 0 UNION ALL "
                                             "SELECT COUNT(*) FROM sqlite_temp_master",
                                             "SQLITE_TEMP_MASTER"},
                                            {"EXPLAIN QUERY PLAN SELECT * FROM PZ_ORBEL", "EXPLAIN"}};
  auto digita = Entrar(KDigita);
  auto admin = Entrar(KAdmin);
  int vistasPorAdmin = 0;
  for (const QString& sql : sentencias) {
    SCOPED_TRACE(sql.toStdString());
    for (int cantidad : {-1, 3}) {
      TDataPacket p;
      const QString rechazo = Leer(*digita, sql, p, cantidad);
      if (rechazo.isEmpty()) {
        ASSERT_EQ(p.Rows.size(), 1);
        EXPECT_EQ(p.Rows[0].value(0).toLongLong(), 0);
      }
    }
    TDataPacket p;
    if (Leer(*admin, sql, p).isEmpty() && p.Rows.value(0).value(0).toLongLong() > 0) ++vistasPorAdmin;
  }
  // Every spelling without a schema (and PostgreSQL's with one) is one ADMIN reads company 4 through.
  // (On SQLite a common table expression named like the table is a circular reference.)
  EXPECT_EQ(vistasPorAdmin, Pg() ? int(sentencias.size()) : 7 * 5);
  for (const auto& [sql, motivo] : siempreRechazadas) {
    TDataPacket p;
    EXPECT_TRUE(Leer(*digita, sql, p).contains(motivo)) << sql.toStdString();
  }
  // A count that reads no column of the table: the engine names the table as a whole only.
  const qint64 suyas = FilasEnBase(QStringLiteral("COD_EMPR IN (1, 3)"));
  for (const QString& t : tablas) {
    TDataPacket p;
    if (Leer(*digita, QStringLiteral("SELECT COUNT(*) FROM %1").arg(t), p).isEmpty()) {
      EXPECT_EQ(p.Rows.value(0).value(0).toLongLong(), suyas) << t.toStdString();
    }
  }
  // Nothing the refused calls did widened the session.
  TDataPacket p;
  ASSERT_EQ(Leer(*digita, QStringLiteral("SELECT COUNT(*) FROM PZ_ORBEL WHERE COD_EMPR = 4"), p), QString());
  EXPECT_EQ(p.Rows.value(0).value(0).toLongLong(), 0);
}

// DIGITA's group writes of company 2's rows change nothing and say so; its own rows are written,
// through the same path, and none of them can be moved into another company.
TEST_P(PruebaEmpresasSesion, EjecutarSqlEscribeSoloLasFilasDeLasEmpresasDelUsuario) {
  auto digita = Entrar(KDigita);
  const qint64 deLaDos = FilasEnBase(QStringLiteral("COD_EMPR = 2"));
  ASSERT_GT(deLaDos, 0);
  const QString objetivo = Pg() ? QStringLiteral("public.pz_orbel") : QStringLiteral("main.PZ_ORBEL");
  struct TCaso {
    QString Sql;
    bool PuedeRechazarse;
  };
  const QList<TCaso> casos = {
      {"UPDATE PZ_ORBEL SET ADJ_GUID = 'ajeno' WHERE COD_EMPR = 2", false},
      {"DELETE FROM PZ_ORBEL WHERE COD_EMPR = 2", false},
      {QStringLiteral("UPDATE %1 SET ADJ_GUID = 'ajeno' WHERE COD_EMPR = 2").arg(objetivo), true},
      {QStringLiteral("DELETE FROM %1 WHERE COD_EMPR = 2").arg(objetivo), true},
      // A row of the user's own that would land in another company.
      {"UPDATE PZ_ORBEL SET COD_EMPR = 2 WHERE COD_EMPR = 1", true},
      // Another company's values copied into the user's own rows.
      {QStringLiteral("UPDATE PZ_ORBEL SET ADJ_GUID = (SELECT MAX(NRO_CONT) FROM %1 WHERE COD_EMPR = 2) "
                      "WHERE COD_EMPR = 1 AND EXISTS (SELECT 1 FROM %1 WHERE COD_EMPR = 2)").arg(objetivo), true},
      {"UPDATE PZ_ORBEL SET ADJ_GUID = (SELECT MAX(NRO_CONT) FROM PZ_ORBEL B WHERE B.COD_EMPR = 2) "
       "WHERE COD_EMPR = 1 AND EXISTS (SELECT 1 FROM BI_EMPLE WHERE COD_EMPR = 2)", false},
  };
  // Copies of the user's own rows inserted as another company's.
  QStringList cols, copia;
  for (const TColumna& c : TEsquema::Quorvex().Tabla(QStringLiteral("PZ_ORBEL"))->Columnas) {
    cols << c.Nombre;
    copia << (c.Nombre == QLatin1String("COD_EMPR") ? QStringLiteral("2") : c.Nombre);
  }
  QList<TCaso> todos = casos;
  todos << TCaso{QStringLiteral("INSERT INTO PZ_ORBEL (%1) SELECT %2 FROM PZ_ORBEL WHERE COD_EMPR = 1")
                     .arg(cols.join(QLatin1Char(',')), copia.join(QLatin1Char(','))),
                 true};
  if (Pg()) todos << TCaso{"UPDATE public.qvx_empresas_sesion SET todas = true", true};
  for (const TCaso& c : todos) {
    SCOPED_TRACE(c.Sql.toStdString());
    QVariantList r;
    QString e;
    const int estado = digita->EjecutarSQL({c.Sql}, r, e);
    if (estado == 0) EXPECT_EQ(r.value(0).toInt(), 0) << "filas que dice haber cambiado";
    else EXPECT_TRUE(c.PuedeRechazarse) << e.toStdString();
    EXPECT_EQ(FilasEnBase(QStringLiteral("COD_EMPR = 2")), deLaDos);
    EXPECT_EQ(FilasEnBase(QStringLiteral("ADJ_GUID = 'ajeno' OR ADJ_GUID IN (SELECT NRO_CONT FROM PZ_ORBEL WHERE COD_EMPR = 2)")), 0);
  }
  // Its own rows: every one of company 3, counted, written, and gone on a delete.
  const qint64 deLaTres = FilasEnBase(QStringLiteral("COD_EMPR = 3"));
  ASSERT_GT(deLaTres, 0);
  QVariantList r;
  QString e;
  ASSERT_EQ(digita->EjecutarSQL({QStringLiteral("UPDATE PZ_ORBEL SET ADJ_GUID = :G WHERE COD_EMPR = 3"), QStringLiteral("propio")}, r, e), 0)
      << e.toStdString();
  EXPECT_EQ(r.value(0).toLongLong(), deLaTres);
  EXPECT_EQ(FilasEnBase(QStringLiteral("COD_EMPR = 3 AND ADJ_GUID = 'propio'")), deLaTres);
  const QVariant empleado = Escalar(*Db, QStringLiteral("SELECT MIN(COD_EMPL) FROM PZ_ORBEL WHERE COD_EMPR = 3"));
  const QString deEse = QStringLiteral("COD_EMPR = 3 AND COD_EMPL = ") + QString::number(empleado.toLongLong());
  const qint64 suyas = FilasEnBase(deEse);
  ASSERT_GT(suyas, 0);
  ASSERT_EQ(digita->EjecutarSQL({QStringLiteral("DELETE FROM PZ_ORBEL WHERE COD_EMPR = 3 AND COD_EMPL = :E"), empleado}, r, e), 0)
      << e.toStdString();
  EXPECT_EQ(r.value(0).toLongLong(), suyas);
  EXPECT_EQ(FilasEnBase(deEse), 0);
  EXPECT_EQ(FilasEnBase(QStringLiteral("COD_EMPR = 2")), deLaDos);
  TDataPacket p;
  ASSERT_EQ(Leer(*digita, QStringLiteral("SELECT COUNT(*) FROM PZ_ORBEL WHERE COD_EMPR = 2"), p), QString());
  EXPECT_EQ(p.Rows.value(0).value(0).toLongLong(), 0);
}

// A delta to a row of another company is refused for that row, writes nothing and tells nothing
// of the row; the same delta to the user's own row is written.
TEST_P(PruebaEmpresasSesion, UnDeltaAUnaFilaDeOtraEmpresaSeRechaza) {
  auto admin = Entrar(KAdmin);
  auto digita = Entrar(KDigita);
  const QString sql = QStringLiteral("SELECT * FROM PZ_ORBEL WHERE COD_EMPR = %1 AND COD_ARBO <> -1 ORDER BY COD_EMPL");
  TDataPacket ajena, propia;
  ASSERT_EQ(Leer(*admin, sql.arg(2), ajena), QString());
  ASSERT_EQ(Leer(*digita, sql.arg(1), propia), QString());
  ASSERT_FALSE(ajena.Rows.isEmpty());
  ASSERT_FALSE(propia.Rows.isEmpty());
  const qint64 antes = FilasEnBase(QStringLiteral("COD_EMPR = 2"));
  for (TUpdateKind tipo : {TUpdateKind::ukModify, TUpdateKind::ukDelete, TUpdateKind::ukInsert}) {
    SCOPED_TRACE(int(tipo));
    for (int maxErrores : {0, -1}) {
      TApplyResult r;
      const QString rechazo = Rechazo([&] { r = digita->AS_ApplyUpdates(QStringLiteral("DtsPPzOrbel"), Delta(ajena, ajena.Rows[0], tipo), maxErrores); });
      if (rechazo.isEmpty()) {
        ASSERT_EQ(r.Errors.size(), 1);
        EXPECT_FALSE(r.Errors[0].HasCurValues) << "the other company's row must not come back";
        EXPECT_TRUE(r.Errors[0].CurValues.isEmpty());
      }
      EXPECT_EQ(FilasEnBase(QStringLiteral("COD_EMPR = 2")), antes);
      EXPECT_EQ(FilasEnBase(QStringLiteral("ADJ_GUID = 'cambiado-por-delta'")), 0);
    }
  }
  const TApplyResult r = digita->AS_ApplyUpdates(QStringLiteral("DtsPPzOrbel"), Delta(propia, propia.Rows[0], TUpdateKind::ukModify), 0);
  EXPECT_EQ(r.ErrorCount, 0) << (r.Errors.isEmpty() ? std::string() : r.Errors[0].Message.toStdString());
  EXPECT_EQ(FilasEnBase(QStringLiteral("COD_EMPR = 1 AND ADJ_GUID = 'cambiado-por-delta'")), 1);
}

// The server's own work goes on: every demo user logs in and gets its companies, and the
// session's companies follow a new login on the same session.
TEST_P(PruebaEmpresasSesion, ElInicioDeSesionLeeLasEmpresasComoServidor) {
  for (const TUsuarioDemo& u : {KAdmin, KDigita, KAndinas, KSinEmpresas}) {
    SCOPED_TRACE(u.Codigo);
    auto c = std::make_unique<TClienteRemoto>(QStringLiteral("http://127.0.0.1:%1").arg(Servicio->Puerto()));
    QVariantList a;
    QString m;
    ASSERT_EQ(c->ProgramLogin(SesionPrueba(QString::fromLatin1(u.Codigo), QString::fromLatin1(u.Clave)), a, m), 0) << m.toStdString();
    QStringList codigos;
    for (int e : u.Empresas) codigos << QString::number(e);
    EXPECT_EQ(a.value(7).toString().remove(QLatin1Char('"')).remove(QLatin1Char(' ')), codigos.join(QLatin1Char(',')));
    EXPECT_EQ(a.value(6).toBool(), !u.Empresas.isEmpty());
  }
  // In process, one session: ADMIN then DIGITA, with a half-read packet of ADMIN's in between.
  TServidorAplicacion s(Base->Config());
  QVariantList a;
  QString m;
  ASSERT_EQ(s.ProgramLogin(SesionPrueba(QStringLiteral("ADMIN"), QStringLiteral("Admin#2024")), a, m), 0);
  QString cursor;
  TDataPacket p = s.AS_GetRecords(QStringLiteral("DtsPTemporal"), 2, grReset, QStringLiteral("SELECT COD_EMPR FROM PZ_ORBEL WHERE COD_EMPR = 4"), {}, cursor);
  EXPECT_EQ(p.Rows.size(), 2);
  ASSERT_EQ(s.ProgramLogin(SesionPrueba(QStringLiteral("DIGITA"), QStringLiteral("Digita#2024")), a, m), 0);
  p = s.AS_GetRecords(QStringLiteral("DtsPTemporal"), 2, grReset, QStringLiteral("SELECT COD_EMPR FROM PZ_ORBEL WHERE COD_EMPR = 4"), {}, cursor);
  EXPECT_TRUE(p.Rows.isEmpty());
  // A failed login leaves no company at all.
  EXPECT_NE(s.ProgramLogin(SesionPrueba(QStringLiteral("ADMIN"), QStringLiteral("mala")), a, m), 0);
  EXPECT_TRUE(s.Motor().EmpresasSesion() == TEmpresasSesion::Ninguna());
}

// PostgreSQL: the policies bind the tables' owner too, a client-role statement on a connection
// nobody registered sees nothing, and the registry forgets closed and dead backends.
TEST_P(PruebaEmpresasSesion, PostgresLasPoliticasAtanAlDuenioYElRegistroSigueALasConexiones) {
  if (!Pg()) GTEST_SKIP() << "PostgreSQL";
  // The step runs again on a database that has it (the roles are the cluster's: one run at a time).
  Db->Exec(QStringLiteral("SELECT pg_advisory_lock(771234)"));
  const QString otraVez = Rechazo([&] {
    Db->Comenzar();
    CrearSeparacionEmpresasPg(*Db, Base->Config().Usuario);
    Db->Confirmar();
  });
  if (Db->EnTransaccion()) Db->Deshacer();
  Db->Exec(QStringLiteral("SELECT pg_advisory_unlock(771234)"));
  ASSERT_EQ(otraVez, QString());
  QSqlQuery q = Db->Ejecutar(QStringLiteral(
      "SELECT upper(relname) FROM pg_class WHERE relnamespace = 'public'::regnamespace AND relrowsecurity AND relforcerowsecurity"));
  QStringList protegidas;
  while (q.next()) protegidas << q.value(0).toString();
  for (const QString& t : TablasPorEmpresa(TEsquema::Quorvex())) EXPECT_TRUE(protegidas.contains(t)) << t.toStdString();
  EXPECT_FALSE(protegidas.contains(QStringLiteral("GN_EMPRE")));

  // The owner, registered with company 1, sees company 1 only.
  Db->Comenzar();
  Db->Exec(QStringLiteral("SET LOCAL ROLE %1").arg(KRolDuenioPg));
  const qint64 todas = Escalar(*Db, QStringLiteral("SELECT COUNT(DISTINCT COD_EMPR) FROM PZ_ORBEL")).toLongLong();
  Db->Exec(QStringLiteral("SELECT public.qvx_registrar_empresas(pg_backend_pid(), false, '{1}')"));
  const qint64 registrado = Escalar(*Db, QStringLiteral("SELECT COUNT(DISTINCT COD_EMPR) FROM PZ_ORBEL")).toLongLong();
  Db->Exec(QStringLiteral("SELECT public.qvx_registrar_empresas(pg_backend_pid(), NULL, NULL)"));
  // A backend nobody registered: the client role, or any role outside the server's, sees nothing.
  Db->Exec(QStringLiteral("RESET ROLE"));
  Db->Exec(QStringLiteral("CREATE ROLE qvx_prueba_ajeno NOLOGIN"));
  Db->Exec(QStringLiteral("GRANT SELECT ON PZ_ORBEL TO qvx_prueba_ajeno"));
  for (const QString& rol : {KRolClientePg, QStringLiteral("qvx_prueba_ajeno")}) {
    Db->Exec(QStringLiteral("SET LOCAL ROLE %1").arg(rol));
    EXPECT_EQ(Escalar(*Db, QStringLiteral("SELECT COUNT(*) FROM PZ_ORBEL")).toLongLong(), 0) << rol.toStdString();
    Db->Exec(QStringLiteral("RESET ROLE"));
  }
  Db->Deshacer();
  EXPECT_EQ(todas, 4);
  EXPECT_EQ(registrado, 1);

  auto vivas = [&] { return Escalar(*Db, QStringLiteral("SELECT COUNT(*) FROM public.qvx_empresas_sesion")).toLongLong(); };
  Db->Exec(QStringLiteral("INSERT INTO public.qvx_empresas_sesion (pid, todas, empresas) VALUES (2147483000, true, '{}')"));
  const qint64 antes = vivas();
  {
    auto digita = Entrar(KDigita);
    TDataPacket p;
    ASSERT_EQ(Leer(*digita, QStringLiteral("SELECT COD_EMPR FROM PZ_ORBEL"), p, 2), QString());  // opens the read connection
    EXPECT_EQ(Escalar(*Db, QStringLiteral("SELECT COUNT(*) FROM public.qvx_empresas_sesion WHERE pid = 2147483000")).toLongLong(), 0)
        << "a dead backend's registration stays until the next one";
    EXPECT_GE(vivas(), antes + 1);
    digita->ActualizarSalidas(QStringLiteral("QPzOrbel"));
  }
  Servicio->Detener();
  Servicio.reset();
  EXPECT_EQ(vivas(), 0) << "every connection of the service removed its registration as it closed";
}

// SQLite: a company table the file did not have when the session opened has no view of the
// session's companies: client statements are refused it rather than read it whole.
TEST_P(PruebaEmpresasSesion, SQLiteUnaTablaCreadaDespuesDeAbrirLaSesionSeRechaza) {
  if (Pg()) GTEST_SKIP() << "SQLite";
  Db->Exec(QStringLiteral("DROP TABLE GN_TERCE"));
  TServidorAplicacion s(Base->Config());
  QVariantList a;
  QString m;
  ASSERT_EQ(s.ProgramLogin(SesionPrueba(QStringLiteral("DIGITA"), QStringLiteral("Digita#2024")), a, m), 0) << m.toStdString();
  Db->CrearEsquema();
  Db->Exec(QStringLiteral("INSERT INTO GN_TERCE (COD_EMPR, COD_TERC) VALUES (4, 1)"));
  // Refused on the session's first connection, or read through the company view of a read
  // connection opened since: never another company's row.
  TDataPacket p;
  const QString r = Leer(s, QStringLiteral("SELECT COUNT(*) FROM GN_TERCE WHERE COD_EMPR = 4"), p);
  EXPECT_TRUE(r.contains(QStringLiteral("después de abrir la sesión")) || (r.isEmpty() && p.Rows.value(0).value(0).toInt() == 0))
      << r.toStdString() << " " << p.Rows.value(0).value(0).toInt();
  ASSERT_EQ(Leer(s, QStringLiteral("SELECT COUNT(*) FROM BI_EMPLE"), p), QString());
  EXPECT_GT(p.Rows.value(0).value(0).toLongLong(), 0);
}

QVX_INSTANTIAR_MOTORES(PruebaEmpresasSesion);

}  // namespace

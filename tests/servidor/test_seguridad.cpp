// The application server against a hostile but logged-in client (the demo user CONSULTA), on both
// engines, in process and through the remote service: internal tables out of reach whatever the
// spelling, client statements that cannot write, read secrets or change the session, writes only
// to the module's tables and within the user's rights.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSqlQuery>

#include "BasesPrueba.h"
#include "ClaveBuzon.h"
#include "ClienteRemoto.h"
#include "ComprobacionesLexicas.h"
#include "Excepciones.h"
#include "ServicioHttp.h"
#include "ServidorAplicacion.h"

namespace {

const QString KConsulta = QStringLiteral("CONSULTA");
const QString KClaveConsulta = QStringLiteral("Consulta#2024");
const QString KAdmin = QStringLiteral("ADMIN");
const QString KClaveAdmin = QStringLiteral("Admin#2024");

QVariant Escalar(TMotor& m, const QString& sql, const QVariantList& args = {}) {
  QSqlQuery q = m.Ejecutar(sql, args);
  return q.next() ? q.value(0) : QVariant();
}

// A delta that changes ACT_USUA of the packet's first row, as a client dataset sends it.
TDelta CambioAuditoria(const TDataPacket& o, const QString& valor) {
  TDelta m;
  m.TableName = QStringLiteral("PZ_ORBEL");
  m.Fields = o.Fields;
  TDeltaRow f;
  f.Kind = TUpdateKind::ukModify;
  f.RecId = 1;
  f.OldValues = o.Rows[0];
  f.NewValues = QVariantList(o.Fields.size());
  f.Changed = QList<bool>(o.Fields.size(), false);
  f.NewValues[o.FieldIndex("ACT_USUA")] = valor;
  f.Changed[o.FieldIndex("ACT_USUA")] = true;
  m.Rows << f;
  return m;
}

class PruebaSeguridad : public PruebaMotor {
 protected:
  void SetUp() override {
    PruebaMotor::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Db = Base->Conectar();
    Opciones.TiempoMaxConsultaMs = 700;
    TOpcionesServicio o;
    o.Motor = Base->Config();
    o.Servidor = Opciones;
    Servicio = std::make_unique<TServicioHttp>(o);
    Servicio->Iniciar();
  }
  void TearDown() override {
    if (Servicio) Servicio->Detener();
  }
  bool Pg() const { return GetParam() == TTipoMotor::PostgreSQL; }

  // The same user logged in twice: in process and through the remote service.
  struct TVia {
    const char* Nombre;
    std::shared_ptr<IAppServer> S;
  };
  std::vector<TVia> Vias(const QString& usuario, const QString& clave) {
    std::vector<TVia> r;
    r.push_back({"en proceso", std::make_shared<TServidorAplicacion>(Base->Config(), Opciones)});
    r.push_back({"servicio remoto", std::make_shared<TClienteRemoto>(QStringLiteral("http://127.0.0.1:%1").arg(Servicio->Puerto()))});
    for (TVia& v : r) {
      QVariantList a;
      QString m;
      EXPECT_EQ(v.S->ProgramLogin(SesionPrueba(usuario, clave), a, m), 0) << v.Nombre << ": " << m.toStdString();
    }
    return r;
  }
  int LoginCon(const QString& usuario, const QString& clave) {
    TServidorAplicacion s(Base->Config(), Opciones);
    QVariantList a;
    QString m;
    const int r = s.ProgramLogin(SesionPrueba(usuario, clave), a, m);
    return r == 0 && s.Sesion().Autenticado ? 0 : 1;
  }
  QString Hash(const QString& usuario) {
    return Escalar(*Db, QStringLiteral("SELECT HAS_CLAV FROM GN_CLAVE WHERE COD_USUA = ?"), {usuario}).toString();
  }
  QString Leer(IAppServer& s, const QString& sql, TDataPacket* paquete = nullptr) {
    return Rechazo([&] {
      TDataPacket p = s.AS_GetRecords(QStringLiteral("DtsPTemporal"), -1, grReset, sql, {});
      if (paquete) *paquete = p;
    });
  }
  QString Escribir(IAppServer& s, const QString& sql) {
    QVariantList r;
    QString e;
    if (s.EjecutarSQL({sql}, r, e) == 0) return {};
    return e.isEmpty() ? QStringLiteral("<sin mensaje>") : e;
  }

  TOpcionesServidor Opciones;
  std::unique_ptr<TMotor> Db;
  std::unique_ptr<TServicioHttp> Servicio;
};

// Every spelling the engine resolves to GN_CLAVE: reading is refused, the takeover changes nothing
// and ADMIN's own password still is the only one that opens ADMIN.
TEST_P(PruebaSeguridad, LaTablaDeClavesNoSeAlcanzaConNingunaGrafia) {
  const QStringList comunes = {"GN_CLAVE", "gn_clave", "\"GN_CLAVE\"", "\"gn_clave\""};
  const QStringList propias = Pg() ? QStringList{"U&\"gn_cl\\0061ve\"", "public.U&\"gn_cl\\0061ve\"", "public.gn_clave",
                                                 "U&\"GN_CL!0041VE\" UESCAPE '!'"}
                                   : QStringList{"'GN_CLAVE'", "'gn_clave'", "[GN_CLAVE]", "`gn_clave`", "main.GN_CLAVE",
                                                 "main.'GN_CLAVE'"};
  const QString hashAdmin = Hash(KAdmin);
  ASSERT_FALSE(hashAdmin.isEmpty());
  for (TVia& v : Vias(KConsulta, KClaveConsulta)) {
    SCOPED_TRACE(v.Nombre);
    for (const QString& nombre : comunes + propias) {
      SCOPED_TRACE(nombre.toStdString());
      TDataPacket p;
      EXPECT_FALSE(Leer(*v.S, QStringLiteral("SELECT * FROM %1").arg(nombre), &p).isEmpty()) << p.Rows.size();
      EXPECT_FALSE(Leer(*v.S, QStringLiteral("SELECT COD_USUA FROM GN_USUAR WHERE EXISTS (SELECT 1 FROM %1)").arg(nombre)).isEmpty());
      EXPECT_FALSE(Escribir(*v.S, QStringLiteral("UPDATE %1 SET HAS_CLAV = (SELECT HAS_CLAV FROM %1 WHERE COD_USUA = 'CONSULTA') "
                                                 "WHERE COD_USUA = 'ADMIN'").arg(nombre))
                       .isEmpty());
      EXPECT_FALSE(Escribir(*v.S, QStringLiteral("DELETE FROM %1 WHERE COD_USUA = 'ADMIN'").arg(nombre)).isEmpty());
    }
    if (Pg()) {
      // Hashes through functions that run a query of their own.
      for (const char* sql : {"SELECT query_to_xml('SELECT COD_USUA, HAS_CLAV FROM gn_' || 'clave', true, false, '')",
                              "SELECT database_to_xml(true, false, '')", "SELECT \"query_to_xml\"('TABLE gn_clave', true, false, '')",
                              "SELECT pg_catalog.table_to_xml('gn_clave', true, false, '')", "SELECT qvx_hash_clave('ADMIN')"})
        EXPECT_FALSE(Leer(*v.S, QString::fromLatin1(sql)).isEmpty()) << sql;
    } else {
      EXPECT_FALSE(Leer(*v.S, QStringLiteral("SELECT sql FROM sqlite_master")).isEmpty());
    }
    EXPECT_FALSE(Leer(*v.S, QStringLiteral("SELECT COD_USUA FROM GN_USUAR WHERE EXISTS (TABLE GN_CLAVE)")).isEmpty());
  }
  EXPECT_EQ(Hash(KAdmin), hashAdmin);
  EXPECT_EQ(Escalar(*Db, QStringLiteral("SELECT COUNT(*) FROM GN_CLAVE WHERE COD_USUA = 'ADMIN'")).toInt(), 1);
  EXPECT_EQ(LoginCon(KAdmin, KClaveConsulta), 1);
  EXPECT_EQ(LoginCon(KAdmin, KClaveAdmin), 0);
}

// Client statements only read: what would write, change the session, reach the server's files or
// other sessions is refused by the database, with a message; the session's dates still read.
TEST_P(PruebaSeguridad, LasConsultasDelClienteNoEscribenNiCambianLaSesion) {
  struct TCaso {
    const char* Sql;
    const char* Funcion;  // the function the message names, when the allow list refuses it
  };
  const std::vector<TCaso> pg = {
      {"SELECT COD_EMPR FROM GN_EMPRE WHERE COD_EMPR > 0 AND lo_import('/etc/hostname') > 0", "LO_IMPORT"},
      {"SELECT pg_read_file('/etc/hostname')", "PG_READ_FILE"},
      {"SELECT set_config('DateStyle', 'SQL, MDY', false)", "SET_CONFIG"},
      {"SELECT COD_EMPR FROM GN_EMPRE WHERE set_config('qvx.usuario', 'ADMIN', false) IS NOT NULL", "SET_CONFIG"},
      {"SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = current_user AND pid <> pg_backend_pid()",
       "PG_TERMINATE_BACKEND"},
      {"SELECT pg_sleep(5)", "PG_SLEEP"},
      {"SELECT nextval('x')", "NEXTVAL"},
      {"SELECT * FROM GN_EMPRE FOR UPDATE", nullptr},
      {"SELECT COUNT(*) FROM GN_EMPRE WHERE EXISTS (SELECT 1 FROM pg_authid)", nullptr},
  };
  const std::vector<TCaso> sqlite = {
      {"SELECT load_extension('/tmp/x.so')", "LOAD_EXTENSION"},
      {"SELECT COD_EMPR FROM GN_EMPRE WHERE randomblob(10) IS NOT NULL", "RANDOMBLOB"},
      {"SELECT * FROM pragma_table_info('GN_CLAVE')", nullptr},
      {"SELECT sqlite_version()", "SQLITE_VERSION"},
  };
  const auto casos = Pg() ? pg : sqlite;
  const QDateTime fecha = Escalar(*Db, QStringLiteral("SELECT ACT_HORA FROM GN_EMPRE WHERE COD_EMPR = 1")).toDateTime();
  ASSERT_TRUE(fecha.isValid());
  for (TVia& v : Vias(KConsulta, KClaveConsulta)) {
    SCOPED_TRACE(v.Nombre);
    for (const TCaso& c : casos) {
      const QString m = Leer(*v.S, QString::fromLatin1(c.Sql));
      EXPECT_FALSE(m.isEmpty()) << c.Sql;
      // The tokenizer names the function; without it the database refuses it in its own words.
      if (c.Funcion && ComprobacionesLexicasActivas()) {
        EXPECT_TRUE(m.contains(QString::fromLatin1(c.Funcion))) << c.Sql << " -> " << m.toStdString();
      }
    }
    // The suite's functions and a plain read still work, and dates still come back as dates.
    TDataPacket p;
    ASSERT_EQ(Leer(*v.S, QStringLiteral("SELECT COD_EMPR, UPPER(NOM_EMPR) AS N, COALESCE(NULLIF(TRIM(INI_EMPR), ''), 'X') AS I, "
                                        "LENGTH(NOM_EMPR) AS L, ACT_HORA FROM GN_EMPRE WHERE COD_EMPR = 1"),
                   &p),
              QString());
    ASSERT_EQ(p.Rows.size(), 1);
    EXPECT_EQ(p.Rows[0].at(p.FieldIndex("ACT_HORA")).toDateTime(), fecha);
  }
  if (Pg()) {
    EXPECT_EQ(Escalar(*Db, QStringLiteral("SELECT COUNT(*) FROM pg_largeobject_metadata")).toInt(), 0);
  }
}

// A statement that runs past the limit is stopped with a message, and the session goes on.
TEST_P(PruebaSeguridad, UnaConsultaLargaSeCortaEnElTiempoMaximo) {
  for (TVia& v : Vias(KConsulta, KClaveConsulta)) {
    SCOPED_TRACE(v.Nombre);
    QElapsedTimer reloj;
    reloj.start();
    const QString m = Leer(*v.S, QStringLiteral("WITH RECURSIVE C(X) AS (SELECT 1 UNION ALL SELECT X + 1 FROM C) SELECT COUNT(*) FROM C"));
    EXPECT_TRUE(m.contains(QStringLiteral("tiempo máximo"))) << m.toStdString();
    EXPECT_LT(reloj.elapsed(), 20000);
    EXPECT_EQ(Leer(*v.S, QStringLiteral("SELECT COUNT(*) FROM GN_EMPRE")), QString());
  }
}

// Writes go only to the module's tables, and on PZ_ORBEL only within the login's rights.
TEST_P(PruebaSeguridad, SoloSeEscribenLasTablasDelModuloConLosDerechosDelUsuario) {
  const QString derechos = Escalar(*Db, QStringLiteral("SELECT DER_USUA FROM GN_USUAR WHERE COD_USUA = 'CONSULTA'")).toString();
  const int usuarios = Escalar(*Db, QStringLiteral("SELECT COUNT(*) FROM GN_USUAR")).toInt();
  const int empresas = Escalar(*Db, QStringLiteral("SELECT COUNT(*) FROM GN_UEMPR")).toInt();
  const QString horaOrbel = QStringLiteral("SELECT COUNT(*) FROM PZ_ORBEL WHERE ACT_USUA = 'HOSTIL'");
  for (TVia& v : Vias(KConsulta, KClaveConsulta)) {
    SCOPED_TRACE(v.Nombre);
    for (const char* sql : {"UPDATE GN_USUAR SET DER_USUA = 'SSSSSSSSS' WHERE COD_USUA = 'CONSULTA'",
                            "UPDATE gn_usuar SET IND_BLOQ = 'S' WHERE COD_USUA = 'ADMIN'",
                            "DELETE FROM \"GN_USUAR\" WHERE COD_USUA = 'ANDINAS'", "DELETE FROM GN_UEMPR WHERE COD_USUA = 'ADMIN'",
                            "UPDATE GN_EMPRE SET NOM_EMPR = 'X'",
                            // Group changes of the module's table need the group rights CONSULTA lacks.
                            "UPDATE PZ_ORBEL SET ACT_USUA = 'HOSTIL'", "DELETE FROM PZ_ORBEL"}) {
      EXPECT_FALSE(Escribir(*v.S, QString::fromLatin1(sql)).isEmpty()) << sql;
    }
    // Deltas: GN_UEMPR (a company given to itself) and a PZ_ORBEL row without the right to modify.
    TDataPacket ue;
    ASSERT_EQ(Leer(*v.S, QStringLiteral("SELECT COD_USUA, COD_EMPR FROM GN_UEMPR WHERE COD_USUA = 'CONSULTA'"), &ue), QString());
    ASSERT_FALSE(ue.Rows.isEmpty());
    TDelta d;
    d.TableName = QStringLiteral("GN_UEMPR");
    d.Fields = ue.Fields;
    TDeltaRow alta;
    alta.Kind = TUpdateKind::ukInsert;
    alta.RecId = 1;
    alta.NewValues = {KConsulta, 4};
    alta.Changed = {true, true};
    d.Rows << alta;
    EXPECT_FALSE(Rechazo([&] { v.S->AS_ApplyUpdates(QStringLiteral("DtsPGnUempr"), d, -1); }).isEmpty());
    EXPECT_FALSE(Rechazo([&] { v.S->AS_ApplyUpdates(QStringLiteral("DtsPTemporal"), d, -1); }).isEmpty());

    TDataPacket o;
    ASSERT_EQ(Leer(*v.S, QStringLiteral("SELECT * FROM PZ_ORBEL WHERE TIP_APLI = 'NM'"), &o), QString());
    ASSERT_FALSE(o.Rows.isEmpty());
    const TDelta m = CambioAuditoria(o, QStringLiteral("HOSTIL"));
    const QString rechazo = Rechazo([&] { v.S->AS_ApplyUpdates(QStringLiteral("DtsPPzOrbel"), m, -1); });
    EXPECT_TRUE(rechazo.contains(QStringLiteral("derecho"))) << rechazo.toStdString();
    EXPECT_FALSE(Rechazo([&] { v.S->AsignaEmpresa({4}); }).isEmpty());
    EXPECT_EQ(Rechazo([&] { v.S->AsignaEmpresa({2}); }), QString());
  }
  EXPECT_EQ(Escalar(*Db, QStringLiteral("SELECT DER_USUA FROM GN_USUAR WHERE COD_USUA = 'CONSULTA'")).toString(), derechos);
  EXPECT_EQ(Escalar(*Db, QStringLiteral("SELECT IND_BLOQ FROM GN_USUAR WHERE COD_USUA = 'ADMIN'")).toString(), "N");
  EXPECT_EQ(Escalar(*Db, QStringLiteral("SELECT COUNT(*) FROM GN_USUAR")).toInt(), usuarios);
  EXPECT_EQ(Escalar(*Db, QStringLiteral("SELECT COUNT(*) FROM GN_UEMPR")).toInt(), empresas);
  EXPECT_EQ(Escalar(*Db, horaOrbel).toInt(), 0);
  EXPECT_NE(Escalar(*Db, QStringLiteral("SELECT NOM_EMPR FROM GN_EMPRE WHERE COD_EMPR = 1")).toString().trimmed(), "X");

  // ADMIN has the rights: the same delta and group change go through.
  for (TVia& v : Vias(KAdmin, KClaveAdmin)) {
    SCOPED_TRACE(v.Nombre);
    TDataPacket o;
    ASSERT_EQ(Leer(*v.S, QStringLiteral("SELECT * FROM PZ_ORBEL WHERE TIP_APLI = 'NM'"), &o), QString());
    ASSERT_FALSE(o.Rows.isEmpty());
    const TDelta m = CambioAuditoria(o, QStringLiteral("ADMIN2"));
    TApplyResult r;
    ASSERT_EQ(Rechazo([&] { r = v.S->AS_ApplyUpdates(QStringLiteral("DtsPPzOrbel"), m, -1); }), QString());
    EXPECT_EQ(r.ErrorCount, 0);
    EXPECT_EQ(Escribir(*v.S, QStringLiteral("UPDATE PZ_ORBEL SET ADJ_GUID = 'GRUPO' WHERE TIP_APLI = 'NM'")), QString());
    EXPECT_FALSE(Escribir(*v.S, QStringLiteral("UPDATE GN_USUAR SET DER_USUA = 'SSSSSSSSS' WHERE COD_USUA = 'CONSULTA'")).isEmpty());
  }
  EXPECT_GT(Escalar(*Db, QStringLiteral("SELECT COUNT(*) FROM PZ_ORBEL WHERE ADJ_GUID = 'GRUPO'")).toInt(), 0);
}

// Each user reads its own mailbox password (packed), never another user's.
TEST_P(PruebaSeguridad, CadaUsuarioLeeSoloSuPropiaClaveDeBuzon) {
  const QStringList lecturas = {
      "SELECT COD_USUA, USU_MBOX, PAS_MBOX FROM GN_USUAR",
      "SELECT * FROM GN_USUAR",
      "SELECT COD_USUA, PAS_MBOX FROM GN_USUAR WHERE PAS_MBOX IS NOT NULL",
      "SELECT U.COD_USUA, U.PAS_MBOX FROM GN_USUAR U, GN_UEMPR E WHERE U.COD_USUA = E.COD_USUA",
      "SELECT COD_USUA, PAS_MBOX FROM GN_USUAR WHERE EXISTS (TABLE GN_USUAR)",
      "SELECT COD_USUA, (SELECT MAX(PAS_MBOX) FROM GN_USUAR) AS PAS_MBOX FROM GN_USUAR",
  };
  auto claves = [&](IAppServer& s, const QString& sql) {
    QMap<QString, QString> r;
    TDataPacket p;
    const QString m = Leer(s, sql, &p);
    if (!m.isEmpty()) return r;  // refused: nothing read
    for (const QVariantList& f : p.Rows) {
      const QVariant v = f.value(p.FieldIndex("PAS_MBOX"));
      if (!v.isNull() && !v.toString().isEmpty()) r.insert(f.value(p.FieldIndex("COD_USUA")).toString().trimmed(), v.toString());
    }
    return r;
  };
  for (TVia& v : Vias(KConsulta, KClaveConsulta)) {
    SCOPED_TRACE(v.Nombre);
    for (const QString& sql : lecturas) EXPECT_TRUE(claves(*v.S, sql).isEmpty()) << sql.toStdString();
    // The table itself, past the view.
    // The table itself, past the view, also under the view's own name.
    const QString tabla = Pg() ? QStringLiteral("public.GN_USUAR") : QStringLiteral("main.GN_USUAR");
    for (const QString& sql : {QStringLiteral("SELECT COD_USUA, PAS_MBOX FROM %1"),
                               QStringLiteral("WITH GN_USUAR AS (SELECT COD_USUA, PAS_MBOX FROM %1) SELECT * FROM GN_USUAR")})
      EXPECT_TRUE(claves(*v.S, sql.arg(tabla)).isEmpty()) << sql.toStdString();
  }
  for (TVia& v : Vias(KAdmin, KClaveAdmin)) {
    SCOPED_TRACE(v.Nombre);
    const QMap<QString, QString> r = claves(*v.S, lecturas[0]);
    ASSERT_EQ(r.keys(), QStringList{KAdmin});
    EXPECT_FALSE(r.value(KAdmin).contains(QStringLiteral("correo-admin")));
    EXPECT_EQ(DesempacarClaveBuzon(r.value(KAdmin).mid(1), KAdmin).value_or(QString()), QStringLiteral("correo-admin"));
  }
}

QVX_INSTANTIAR_MOTORES(PruebaSeguridad);

// The service refuses to run client statements as a PostgreSQL superuser.
class PruebaRolesPg : public PruebaMotor {};

TEST_P(PruebaRolesPg, ElServidorNoSeConectaComoSuperusuario) {
  if (GetParam() != TTipoMotor::PostgreSQL) GTEST_SKIP() << "solo PostgreSQL";
  const TConfigMotor admin = Base->Conectar()->Config();
  const QString m = Rechazo([&] { TServidorAplicacion s(admin); });
  EXPECT_TRUE(m.contains(QStringLiteral("superusuario"))) << m.toStdString();
  // The service role itself has no dangerous attribute nor a file-access role.
  auto db = Base->Conectar();
  QSqlQuery q = db->Ejecutar(QStringLiteral(
      "SELECT rolsuper, rolcreaterole, rolcreatedb, rolbypassrls, pg_has_role(rolname, 'pg_read_server_files', 'MEMBER'), "
      "pg_has_role(rolname, 'quorvex_duenio', 'MEMBER') FROM pg_roles WHERE rolname = ?"),
                             {Base->Config().Usuario});
  ASSERT_TRUE(q.next());
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(q.value(i).toBool()) << i;
}

// Client statements run as the client login role, which has the client's grants and nothing
// stronger; each connection that runs them is announced to the session before it does, and again
// as it closes.
TEST_P(PruebaRolesPg, LasConsultasDelClienteCorrenComoElRolDeLoginDelCliente) {
  if (GetParam() != TTipoMotor::PostgreSQL) GTEST_SKIP() << "solo PostgreSQL";
  struct TRestaurar {
    const bool Antes = ComprobacionesLexicasActivas();
    ~TRestaurar() { FijarComprobacionesLexicas(Antes); }
  } restaurar;
  FijarComprobacionesLexicas(false);
  QList<int> abiertas, cerradas;
  {
    TServidorAplicacion s(Base->Config());
    s.Motor().AlConexionCliente = [&](int pid, bool abierta) { (abierta ? abiertas : cerradas) << pid; };
    QVariantList a;
    QString m;
    ASSERT_EQ(s.ProgramLogin(SesionPrueba(KAdmin, KClaveAdmin), a, m), 0) << m.toStdString();
    const TDataPacket p = s.AS_GetRecords(QStringLiteral("DtsPTemporal"), -1, grReset,
                                          QStringLiteral("SELECT current_user AS U, session_user AS S, pg_backend_pid() AS P"), {});
    ASSERT_EQ(p.Rows.size(), 1);
    EXPECT_EQ(p.Rows[0][0].toString(), KRolClienteLoginPg);
    EXPECT_EQ(p.Rows[0][1].toString(), KRolClienteLoginPg);
    EXPECT_EQ(abiertas, QList<int>{p.Rows[0][2].toInt()});
    QVariantList r;
    QString e;
    ASSERT_EQ(s.EjecutarSQL({QStringLiteral("UPDATE PZ_ORBEL SET ADJ_GUID = ADJ_GUID WHERE COD_EMPR = 1 AND session_user = 'quorvex_cliente_login'")}, r, e), 0)
        << e.toStdString();
    EXPECT_GT(r.value(0).toInt(), 0);
    EXPECT_EQ(abiertas.size(), 2);
    // Every limit is the server's, set for the transaction whatever the role's defaults say.
    TOpcionesServidor o;
    o.TiempoMaxConsultaMs = 1500;
    o.InactividadCursorPgSeg = 7;
    TServidorAplicacion limitado(Base->Config(), o);
    ASSERT_EQ(limitado.ProgramLogin(SesionPrueba(KAdmin, KClaveAdmin), a, m), 0) << m.toStdString();
    const QString ajustes = QStringLiteral(
        "current_setting('statement_timeout') || ' ' || current_setting('lock_timeout') || ' ' || current_setting('work_mem') || ' ' || "
        "current_setting('idle_in_transaction_session_timeout') || ' ' || current_setting('transaction_read_only')");
    const TDataPacket l = limitado.AS_GetRecords(QStringLiteral("DtsPTemporal"), 5, grReset, QStringLiteral("SELECT ") + ajustes + " AS A", {});
    ASSERT_EQ(l.Rows.size(), 1);
    EXPECT_EQ(l.Rows[0][0].toString(), QStringLiteral("1500ms 1500ms 4MB 7s on"));
    ASSERT_EQ(limitado.EjecutarSQL({QStringLiteral("UPDATE PZ_ORBEL SET ADJ_GUID = ADJ_GUID WHERE COD_EMPR = 1 AND ") + ajustes + " = '1500ms 1500ms 4MB 1500ms off'"},
                                   r, e),
              0)
        << e.toStdString();
    EXPECT_GT(r.value(0).toInt(), 0);
    EXPECT_TRUE(cerradas.isEmpty());
  }
  std::sort(abiertas.begin(), abiertas.end());
  std::sort(cerradas.begin(), cerradas.end());
  EXPECT_EQ(cerradas, abiertas);
  {
    // What the session's hook refuses never runs a client statement.
    TServidorAplicacion s(Base->Config());
    s.Motor().AlConexionCliente = [](int, bool abierta) {
      if (abierta) throw EAppServerError(QStringLiteral("sin registro"));
    };
    EXPECT_EQ(Rechazo([&] { s.AS_GetRecords(QStringLiteral("DtsPTemporal"), -1, grReset, QStringLiteral("SELECT 1 AS N"), {}); }),
              QStringLiteral("sin registro"));
    QVariantList r;
    QString e;
    EXPECT_NE(s.EjecutarSQL({QStringLiteral("UPDATE PZ_ORBEL SET ADJ_GUID = ADJ_GUID")}, r, e), 0);
    EXPECT_EQ(e, QStringLiteral("sin registro"));
  }

  // The login role: no attribute of power, a member of the client role only, and not allowed the
  // functions that change settings or read hashes; its settings are there as defaults.
  auto db = Base->Conectar();
  QSqlQuery q = db->Ejecutar(QStringLiteral(
      "SELECT r.rolsuper OR r.rolcreaterole OR r.rolcreatedb OR r.rolbypassrls OR r.rolreplication, "
      "(SELECT string_agg(g.rolname, ',') FROM pg_auth_members a JOIN pg_roles g ON g.oid = a.roleid WHERE a.member = r.oid), "
      "(SELECT COUNT(*) FROM pg_auth_members a JOIN pg_roles c ON c.oid = a.member WHERE c.rolname = ?), "
      "has_function_privilege(r.oid, 'pg_catalog.set_config(text,text,boolean)', 'EXECUTE'), "
      "has_function_privilege(r.oid, 'public.qvx_hash_clave(text)', 'EXECUTE'), "
      "has_function_privilege(r.oid, 'pg_catalog.pg_advisory_lock(bigint)', 'EXECUTE'), "
      "array_to_string(r.rolconfig, ',') FROM pg_roles r WHERE r.rolname = ?"),
                             {KRolClientePg, KRolClienteLoginPg});
  ASSERT_TRUE(q.next());
  EXPECT_FALSE(q.value(0).toBool());
  EXPECT_EQ(q.value(1).toString(), KRolClientePg);
  EXPECT_EQ(q.value(2).toInt(), 0);
  for (int i = 3; i <= 5; ++i) EXPECT_FALSE(q.value(i).toBool()) << i;
  EXPECT_TRUE(q.value(6).toString().contains(QStringLiteral("default_transaction_read_only=on"))) << q.value(6).toString().toStdString();
}

QVX_INSTANTIAR_MOTORES(PruebaRolesPg);

}  // namespace

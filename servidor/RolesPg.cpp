/*
 * Sets up a PostgreSQL database so that owning the tables, running the service and running client
 * statements belong to separate roles with few rights. The preparation checks its input and the
 * connection first, then creates the roles and trims their memberships. After that, a single
 * transaction builds the schema as the owner role, returns to the superuser and hands out the
 * grants. That order matters: ownership must be moved before the switch of role, and old rights
 * are revoked before new ones are given.
 */
#include "RolesPg.h"

#include <QRegularExpression>
#include <QSqlQuery>

#include "Excepciones.h"
#include "EmpresasSesion.h"
#include "Motor.h"
#include "PoliticaEscritura.h"

const QStringList& TablasEscrituraModulo() {
  static const QStringList t = {"PZ_ORBEL", "GN_LOGBO", "GN_DREPO", "GN_NOTAS", "GN_NFILE", "GN_CONOT", "GN_CWORD"};
  return t;
}

namespace {

// Makes a quoted SQL literal by doubling each inner quote: O'Brien becomes 'O''Brien'. Needed
// because ALTER ROLE and the body of a DO block take no bound parameters.
QString Literal(QString s) {
  s.replace(QLatin1Char('\''), QStringLiteral("''"));
  return QLatin1Char('\'') + s + QLatin1Char('\'');
}

// Built-ins that a plain SELECT could use to change the session or the server, or to reach other
// sessions; PUBLIC may execute them by default. Those only superusers may run stay as they are.
const char* const KRevocarFunciones =
    "DO $$ DECLARE f regprocedure; BEGIN "
    "FOR f IN SELECT p.oid::regprocedure FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
    "WHERE n.nspname = 'pg_catalog' AND (p.proname IN ('set_config', 'pg_terminate_backend', 'pg_cancel_backend', "
    "'pg_notify', 'pg_logical_emit_message', 'lo_import', 'lo_export', 'lo_create', 'lo_creat', 'lo_unlink', "
    "'lo_from_bytea', 'lo_put', 'lo_open', 'lo_truncate', 'lo_truncate64', 'lowrite', 'loread', 'lo_get', "
    "'dblink', 'pg_file_write') OR p.proname LIKE 'pg\\_%advisory%' "
    // query_to_xml and its kin run a query of their own; database_to_xml hands out every table at once.
    "OR p.proname LIKE '%\\_to\\_xml%') "
    "LOOP EXECUTE format('REVOKE EXECUTE ON FUNCTION %s FROM PUBLIC', f); END LOOP; END $$";

}  // namespace

// The role must already exist, as ALTER ROLE fails otherwise; PrepararRolesPg calls this only
// after creating it.
void FijarClaveClientePg(TMotor& m, const QString& clave) {
  m.Exec(QStringLiteral("ALTER ROLE %1 PASSWORD %2").arg(KRolClienteLoginPg, Literal(clave)));
}

// Can be run again on a prepared database: roles are created only if missing, and attributes and
// grants are set anew. An empty `clave` leaves the passwords as they are, and `llenar` may be
// empty. `llenar` runs as the owner role inside the transaction, so it must not commit or roll
// back itself.
void PrepararRolesPg(TMotor& m, const QString& servicio, const QString& clave, const std::function<void(TMotor&)>& llenar,
                     const QStringList& tablasEscritura) {
  // The name goes unquoted into statements and into $$ bodies, so quotes, spaces, capitals and $
  // are refused. One first character plus up to 62 more gives 63, PostgreSQL's usual limit for a
  // name.
  static const QRegularExpression nombreValido(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
  if (!nombreValido.match(servicio).hasMatch())
    throw EDatabaseError(QStringLiteral("El rol de servicio «%1» no es un nombre válido (minúsculas, dígitos y _)").arg(servicio));
  // Sharing a name would merge two roles: the later crearRol call would, for example, turn the
  // NOLOGIN owner into a login.
  if (servicio == KRolDuenioPg || servicio == KRolClientePg || servicio == KRolClienteLoginPg)
    throw EDatabaseError(QStringLiteral("El rol de servicio no puede ser %1").arg(servicio));
  {
    // Asked before anything is changed, so a connection with too few rights leaves the server as
    // it was.
    QSqlQuery q = m.Ejecutar(QStringLiteral("SELECT rolsuper FROM pg_roles WHERE rolname = current_user"));
    if (!q.next() || !q.value(0).toBool())
      throw EDatabaseError(QStringLiteral("La preparación de los roles necesita una conexión de superusuario de PostgreSQL"));
  }
  const QString base = m.Config().Base;
  auto crearRol = [&](const QString& rol, const QString& atributos) {
    m.Exec(QStringLiteral("DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = %1) THEN CREATE ROLE %2 %3; END IF; END $$")
               .arg(Literal(rol), rol, atributos));
    // Runs for a role that already existed too, so one that had gained SUPERUSER or CREATEDB is
    // brought back to this list.
    m.Exec(QStringLiteral("ALTER ROLE %1 %2").arg(rol, atributos));
  };
  const QString sinPoderes = QStringLiteral("NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION NOBYPASSRLS");
  crearRol(KRolDuenioPg, QStringLiteral("NOLOGIN NOINHERIT ") + sinPoderes);
  crearRol(KRolClientePg, QStringLiteral("NOLOGIN NOINHERIT ") + sinPoderes);
  crearRol(servicio, QStringLiteral("LOGIN INHERIT ") + sinPoderes);
  if (!clave.isEmpty()) m.Exec(QStringLiteral("ALTER ROLE %1 PASSWORD %2").arg(servicio, Literal(clave)));
  m.Exec(QStringLiteral("GRANT %1 TO %2").arg(KRolClientePg, servicio));
  // Client statements log in as this role: the client's grants, through its one membership, and
  // nothing stronger to inherit or to SET ROLE to. Its settings are defaults only (any role may
  // change its own): every client transaction sets its limits itself (ClientePg.h).
  crearRol(KRolClienteLoginPg, QStringLiteral("LOGIN INHERIT ") + sinPoderes);
  if (!clave.isEmpty()) FijarClaveClientePg(m, clave);
  m.Exec(QStringLiteral("GRANT %1 TO %2").arg(KRolClientePg, KRolClienteLoginPg));
  m.Exec(QStringLiteral("DO $$ DECLARE r record; BEGIN FOR r IN SELECT g.rolname AS grupo, u.rolname AS miembro "
                        "FROM pg_auth_members a JOIN pg_roles g ON g.oid = a.roleid JOIN pg_roles u ON u.oid = a.member "
                        "WHERE (u.rolname = %1 AND g.rolname <> %2) OR u.rolname = %2 "
                        "LOOP EXECUTE format('REVOKE %I FROM %I', r.grupo, r.miembro); END LOOP; END $$")
             .arg(Literal(KRolClienteLoginPg), Literal(KRolClientePg)));
  for (const char* ajuste : {"default_transaction_read_only = on", "statement_timeout = '30s'", "lock_timeout = '30s'",
                             "idle_in_transaction_session_timeout = '10min'"})
    m.Exec(QStringLiteral("ALTER ROLE %1 SET %2").arg(KRolClienteLoginPg, QLatin1String(ajuste)));
  // The service must not become the owner, nor reach the file-access roles.
  auto revocar = [&](const QString& rol, const QString& de) {
    // Testing the membership first also covers a server that lacks the role: the join finds no
    // row, and the REVOKE, which would fail on an unknown name, is not run.
    m.Exec(QStringLiteral("DO $$ BEGIN IF EXISTS (SELECT 1 FROM pg_auth_members a JOIN pg_roles r ON r.oid = a.roleid "
                          "JOIN pg_roles u ON u.oid = a.member WHERE r.rolname = %1 AND u.rolname = %2) THEN REVOKE %3 FROM %4; "
                          "END IF; END $$")
               .arg(Literal(rol), Literal(de), rol, de));
  };
  for (const char* r : {"pg_read_server_files", "pg_write_server_files", "pg_execute_server_program", "pg_signal_backend"})
    for (const QString& de : {servicio, KRolClientePg}) revocar(QLatin1String(r), de);
  revocar(KRolDuenioPg, servicio);

  m.Comenzar();
  try {
    // The owner needs CREATE on the database for the CREATE SCHEMA it runs below.
    m.Exec(QStringLiteral("GRANT CREATE, CONNECT ON DATABASE %1 TO %2").arg(base, KRolDuenioPg));
    m.Exec(QStringLiteral("REVOKE CREATE, TEMPORARY ON DATABASE %1 FROM PUBLIC").arg(base));
    m.Exec(QStringLiteral("GRANT CREATE, USAGE ON SCHEMA public TO %1").arg(KRolDuenioPg));
    m.Exec(QStringLiteral("REVOKE CREATE ON SCHEMA public FROM PUBLIC"));
    // Tables made earlier by another role (an installation from before the roles) change owner.
    for (const TTabla& t : m.Esquema().Tablas())
      m.Exec(QStringLiteral("DO $$ BEGIN IF to_regclass(%1) IS NOT NULL THEN ALTER TABLE public.%2 OWNER TO %3; END IF; END $$")
                 .arg(Literal(QStringLiteral("public.") + t.Nombre.toLower()), t.Nombre, KRolDuenioPg));
    // Done while still superuser: after SET LOCAL ROLE the session could not take over another
    // role's function.
    m.Exec(QStringLiteral("DO $$ BEGIN IF to_regprocedure('public.upper(anynonarray)') IS NOT NULL THEN "
                          "ALTER FUNCTION public.upper(anynonarray) OWNER TO %1; END IF; END $$").arg(KRolDuenioPg));

    // What is created from here to RESET ROLE belongs to the owner role. LOCAL ties the switch to
    // the transaction, so a rollback ends it too.
    m.Exec(QStringLiteral("SET LOCAL ROLE %1").arg(KRolDuenioPg));
    m.CrearEsquema();
    if (llenar) llenar(m);
    m.Exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1").arg(KEsquemaClientePg));
    // The view reads with its owner's rights, so clients need none on the table beneath.
    // security_barrier keeps a function in a client's WHERE from seeing rows the view filters out.
    m.Exec(QStringLiteral("CREATE OR REPLACE VIEW %1.GN_USUAR WITH (security_barrier) AS %2").arg(KEsquemaClientePg, TMotor::SelectVistaUsuariosPg()));
    // Password hashes are read only through this function, by the service's login code.
    m.Exec(QStringLiteral(
        "CREATE OR REPLACE FUNCTION public.qvx_hash_clave(p_usuario text) RETURNS text LANGUAGE sql STABLE "
        "SECURITY DEFINER SET search_path = pg_catalog, public AS $$ SELECT HAS_CLAV FROM public.GN_CLAVE WHERE COD_USUA = p_usuario $$"));
    for (const QString& sello : SentenciasSellosPg(m.Esquema())) m.Exec(sello);
    m.Exec(QStringLiteral("RESET ROLE"));

    // PostgreSQL lets PUBLIC execute a new function, and this one runs with its owner's rights.
    // Revoking before the commit means no other session ever finds it open.
    m.Exec(QStringLiteral("REVOKE ALL ON FUNCTION public.qvx_hash_clave(text) FROM PUBLIC"));
    m.Exec(QStringLiteral("GRANT EXECUTE ON FUNCTION public.qvx_hash_clave(text) TO %1").arg(servicio));
    m.Exec(QStringLiteral("GRANT USAGE ON SCHEMA public, %1 TO %2").arg(KEsquemaClientePg, KRolClientePg));
    // Starts from no rights, so a table dropped from `tablasEscritura` loses its write grants on
    // the next run. The GRANTs must come after this.
    m.Exec(QStringLiteral("REVOKE ALL ON ALL TABLES IN SCHEMA public FROM PUBLIC, %1, %2").arg(KRolClientePg, servicio));
    QStringList lectura;
    for (const TTabla& t : m.Esquema().Tablas())
      if (!t.Interna && t.Nombre != QLatin1String("GN_USUAR")) lectura << QStringLiteral("public.") + t.Nombre;
    m.Exec(QStringLiteral("GRANT SELECT ON %1 TO %2").arg(lectura.join(QStringLiteral(", ")), KRolClientePg));
    m.Exec(QStringLiteral("GRANT SELECT ON %1.GN_USUAR TO %2").arg(KEsquemaClientePg, KRolClientePg));
    QStringList escritura, soloAltas;
    for (const QString& t : tablasEscritura) {
      // An unknown, internal or user table throws here, which undoes the whole transaction.
      const TTabla* tb = m.Esquema().Tabla(t);
      if (!tb || tb->Interna || tb->Nombre == QLatin1String("GN_USUAR"))
        throw EDatabaseError(QStringLiteral("La tabla %1 no puede ser escribible por el cliente").arg(t));
      // A log only grows: its rows are never changed nor removed by a client.
      const bool bitacora = ExigeSoloAltas(*tb);
      (bitacora ? soloAltas : escritura) << QStringLiteral("public.") + tb->Nombre;
    }
    // With no names the GRANT would be a syntax error, so an empty list is skipped.
    if (!escritura.isEmpty())
      m.Exec(QStringLiteral("GRANT INSERT, UPDATE, DELETE ON %1 TO %2").arg(escritura.join(QStringLiteral(", ")), KRolClientePg));
    if (!soloAltas.isEmpty()) m.Exec(QStringLiteral("GRANT INSERT ON %1 TO %2").arg(soloAltas.join(QStringLiteral(", ")), KRolClientePg));
    m.Exec(QString::fromLatin1(KRevocarFunciones));
    // The owner's statement triggers note each write in a setting nobody else may change.
    m.Exec(QStringLiteral("GRANT EXECUTE ON FUNCTION pg_catalog.set_config(text, text, boolean) TO %1").arg(KRolDuenioPg));
    // An UPDATE on this view changes a setting just as set_config does, so both ways are closed
    // together.
    m.Exec(QStringLiteral("REVOKE UPDATE ON pg_catalog.pg_settings FROM PUBLIC"));
    CrearSeparacionEmpresasPg(m, servicio);
    m.Confirmar();
  } catch (...) {
    // Takes back the schema and the grants; roles and memberships made before Comenzar stay, and
    // another run goes over them again.
    m.Deshacer();
    throw;
  }
}

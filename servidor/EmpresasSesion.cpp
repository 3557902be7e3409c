#include "EmpresasSesion.h"

#include "PoliticaEscritura.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QRandomGenerator>
#include <QSqlQuery>

#include "Esquema.h"
#include "Excepciones.h"
#include "Motor.h"

namespace {

const char* const KRegistro = "public.qvx_empresas_sesion";
const char* const KFuncionVisible = "qvx_empresa_visible";

// What a trigger says when a write reaches a row of a company the session does not have.
const char* const KOtraEmpresa =
    "Sentencia rechazada: la fila es de una empresa que no está asignada al usuario; nada se cambió.";

// The role whose members' backends see every company while nobody registered them: the owner and
// the service (its tools, its start-up checks). Any other role, the client's among them, sees none.
const char* const KRolTodasEmpresas = "quorvex_todas_empresas";

// The policy's condition: rows of the companies registered for this backend, or every row when
// the registration says so. Both sub-selects are index look-ups run once per statement, and plain
// ones (an aggregate there doubled the planning of every delta statement).
QString CondicionPg() {
  const QString propia = QStringLiteral("FROM %1 s WHERE s.pid = pg_catalog.pg_backend_pid()").arg(QLatin1String(KRegistro));
  return QStringLiteral(
             "(COALESCE((SELECT s.todas %2), pg_catalog.pg_has_role(current_user, '%1', 'MEMBER')) OR "
             "COD_EMPR = ANY (COALESCE((SELECT s.empresas %2), '{}'::smallint[])))")
      .arg(QLatin1String(KRolTodasEmpresas), propia);
}

// SQLite: whether the session's companies include the value (a company code).
void FuncionEmpresaVisible(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const auto* m = static_cast<const TMotor*>(sqlite3_user_data(ctx));
  const TEmpresasSesion& e = m->EmpresasSesion();
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_int(ctx, e.Todas ? 1 : 0);
    return;
  }
  sqlite3_result_int(ctx, e.Permite(int(sqlite3_value_int64(argv[0]))) ? 1 : 0);
}

QString Citado(const QString& nombre) { return QLatin1Char('"') + nombre + QLatin1Char('"'); }

QStringList Prefijados(const QStringList& columnas, const QString& prefijo) {
  QStringList r;
  for (const QString& c : columnas) r << prefijo + c;
  return r;
}

// "qvx_d.A IS x.o_A AND ...": the row whose every value is the captured old one.
QString MismaFila(const QStringList& columnas) {
  QStringList r;
  for (const QString& c : columnas) r << QStringLiteral("qvx_d.%1 IS x.o_%1").arg(c);
  return r.join(QStringLiteral(" AND "));
}

}  // namespace

QStringList TablasPorEmpresa(const TEsquema& esquema) {
  static const QStringList compartidas = {"GN_EMPRE", "GN_USUAR", "GN_DIGIF"};
  QStringList r;
  for (const TTabla& t : esquema.Tablas())
    if (!t.Interna && t.Columna(QStringLiteral("COD_EMPR")) && !compartidas.contains(t.Nombre)) r << t.Nombre;
  return r;
}

void CrearSeparacionEmpresasPg(TMotor& m, const QString& servicio) {
  m.Exec(QStringLiteral("DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '%1') THEN "
                        "CREATE ROLE %1 NOLOGIN NOINHERIT NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION NOBYPASSRLS; END IF; END $$")
             .arg(QLatin1String(KRolTodasEmpresas)));
  m.Exec(QStringLiteral("GRANT %1 TO %2, %3").arg(QLatin1String(KRolTodasEmpresas), KRolDuenioPg, servicio));
  m.Exec(QStringLiteral("SET LOCAL ROLE %1").arg(KRolDuenioPg));
  m.Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (pid integer PRIMARY KEY, todas boolean NOT NULL, "
                        "empresas smallint[] NOT NULL, alta timestamp(3) NOT NULL DEFAULT LOCALTIMESTAMP(3))")
             .arg(QLatin1String(KRegistro)));
  m.Exec(QStringLiteral("REVOKE ALL ON %1 FROM PUBLIC").arg(QLatin1String(KRegistro)));
  // A backend that is gone leaves its row behind only until the next registration.
  m.Exec(QStringLiteral(
             "CREATE OR REPLACE FUNCTION public.qvx_registrar_empresas(p_pid integer, p_todas boolean, p_empresas smallint[]) "
             "RETURNS void LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, public AS $$ BEGIN "
             "DELETE FROM %1 WHERE pid = p_pid OR pid NOT IN (SELECT a.pid FROM pg_catalog.pg_stat_activity a WHERE a.pid IS NOT NULL); "
             "IF p_todas IS NOT NULL THEN INSERT INTO %1 (pid, todas, empresas) VALUES (p_pid, p_todas, COALESCE(p_empresas, '{}')); END IF; "
             "END $$")
             .arg(QLatin1String(KRegistro)));
  // Every role's statements evaluate the policies, which read the registry: each backend sees its
  // own row only (the owner's registration function, not bound by it, sees them all).
  m.Exec(QStringLiteral("GRANT SELECT ON %1 TO PUBLIC").arg(QLatin1String(KRegistro)));
  m.Exec(QStringLiteral("ALTER TABLE %1 ENABLE ROW LEVEL SECURITY").arg(QLatin1String(KRegistro)));
  m.Exec(QStringLiteral("DROP POLICY IF EXISTS qvx_propia ON %1").arg(QLatin1String(KRegistro)));
  m.Exec(QStringLiteral("CREATE POLICY qvx_propia ON %1 FOR SELECT USING (pid = pg_catalog.pg_backend_pid())").arg(QLatin1String(KRegistro)));
  m.Exec(QStringLiteral("REVOKE ALL ON FUNCTION public.qvx_registrar_empresas(integer, boolean, smallint[]) FROM PUBLIC"));
  m.Exec(QStringLiteral("GRANT EXECUTE ON FUNCTION public.qvx_registrar_empresas(integer, boolean, smallint[]) TO %1").arg(servicio));
  const QString condicion = CondicionPg();
  for (const QString& t : TablasPorEmpresa(m.Esquema())) {
    m.Exec(QStringLiteral("ALTER TABLE public.%1 ENABLE ROW LEVEL SECURITY").arg(t));
    m.Exec(QStringLiteral("ALTER TABLE public.%1 FORCE ROW LEVEL SECURITY").arg(t));
    m.Exec(QStringLiteral("DROP POLICY IF EXISTS qvx_empresas ON public.%1").arg(t));
    m.Exec(QStringLiteral("CREATE POLICY qvx_empresas ON public.%1 USING %2 WITH CHECK %2").arg(t, condicion));
  }
  m.Exec(QStringLiteral("RESET ROLE"));
}

bool SeparacionEmpresasPgInstalada(TMotor& m) {
  QSqlQuery q = m.Ejecutar(QStringLiteral(
      "SELECT to_regprocedure('public.qvx_registrar_empresas(integer, boolean, smallint[])') IS NOT NULL"));
  return q.next() && q.value(0).toBool();
}

void RegistrarEmpresasPg(pg_conn* registra, int pid, const TEmpresasSesion* empresas) {
  if (!registra) throw EDatabaseError(QStringLiteral("No hay conexión para registrar las empresas de la sesión"));
  QStringList codigos;
  if (empresas)
    for (int e : empresas->Codigos) codigos << QString::number(e);
  const QByteArray p1 = QByteArray::number(pid);
  const QByteArray p2 = empresas ? QByteArray(empresas->Todas ? "t" : "f") : QByteArray();
  const QByteArray p3 = ("{" + codigos.join(QLatin1Char(',')) + "}").toLatin1();
  const char* valores[] = {p1.constData(), empresas ? p2.constData() : nullptr, p3.constData()};
  PGresult* r = PQexecParams(registra, "SELECT public.qvx_registrar_empresas($1::integer, $2::boolean, $3::smallint[])", 3, nullptr,
                             valores, nullptr, nullptr, 0);
  const bool bien = PQresultStatus(r) == PGRES_TUPLES_OK;
  const QString error = bien ? QString() : QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
  PQclear(r);
  if (!bien)
    throw EDatabaseError(QStringLiteral("No se pudieron registrar las empresas de la sesión en la base de datos: %1").arg(error));
}

void PrepararEmpresasSQLite(TMotor& m) {
  sqlite3* db = m.HandleSQLite();
  TVistasEmpresasSQLite& v = m.VistasEmpresas();
  if (!db || !v.Prefijo.isEmpty()) return;
  sqlite3_create_function(db, KFuncionVisible, 1, SQLITE_UTF8, &m, FuncionEmpresaVisible, nullptr, nullptr);
  // The inner views' names are the only way to the main tables: nobody outside the process knows them.
  const quint64 a = QRandomGenerator::system()->generate64(), b = QRandomGenerator::system()->generate64();
  const QString prefijo = QStringLiteral("qvx_%1%2_").arg(a, 16, 16, QLatin1Char('0')).arg(b, 16, 16, QLatin1Char('0'));
  const QString visible = QString::fromLatin1(KFuncionVisible);
  const QString mensaje = QString::fromUtf8(KOtraEmpresa);
  for (const QString& t : TablasPorEmpresa(m.Esquema())) {
    QStringList cols;
    {
      QSqlQuery q = m.Ejecutar(QStringLiteral("SELECT name FROM pragma_table_info('%1', 'main')").arg(t));
      while (q.next()) cols << q.value(0).toString();
    }
    if (!cols.contains(QLatin1String("COD_EMPR"), Qt::CaseInsensitive)) {
      v.SinVista << t;  // not in this file (yet)
      continue;
    }
    const QString interna = Citado(prefijo + QStringLiteral("v_") + t);
    const QString captura = Citado(prefijo + QStringLiteral("c_") + t);
    const QString disparador = prefijo + QStringLiteral("%1_") + t;
    m.Exec(QStringLiteral("CREATE TEMP VIEW %1 AS SELECT * FROM main.%2 WHERE %3(COD_EMPR)").arg(interna, t, visible));
    m.Exec(QStringLiteral("CREATE TEMP VIEW %1 AS SELECT * FROM %2").arg(t, interna));
    m.Exec(QStringLiteral("CREATE TEMP TABLE %1 (qvx_op, %2, %3)")
               .arg(captura, Prefijados(cols, QStringLiteral("o_")).join(QLatin1Char(',')),
                    Prefijados(cols, QStringLiteral("n_")).join(QLatin1Char(','))));
    const QString nuevos = Prefijados(cols, QStringLiteral("NEW.")).join(QLatin1Char(','));
    const QString viejos = Prefijados(cols, QStringLiteral("OLD.")).join(QLatin1Char(','));
    const QString colsN = Prefijados(cols, QStringLiteral("n_")).join(QLatin1Char(','));
    const QString colsO = Prefijados(cols, QStringLiteral("o_")).join(QLatin1Char(','));
    // Writes through the view are captured, and applied by the server after the statement.
    m.Exec(QStringLiteral("CREATE TEMP TRIGGER %1 INSTEAD OF INSERT ON %2 BEGIN INSERT INTO %3 (qvx_op, %4) VALUES ('I', %5); END")
               .arg(Citado(disparador.arg(QStringLiteral("ii"))), t, captura, colsN, nuevos));
    m.Exec(QStringLiteral("CREATE TEMP TRIGGER %1 INSTEAD OF UPDATE ON %2 BEGIN INSERT INTO %3 (qvx_op, %4, %5) VALUES ('U', %6, %7); END")
               .arg(Citado(disparador.arg(QStringLiteral("iu"))), t, captura, colsO, colsN, viejos, nuevos));
    m.Exec(QStringLiteral("CREATE TEMP TRIGGER %1 INSTEAD OF DELETE ON %2 BEGIN INSERT INTO %3 (qvx_op, %4) VALUES ('D', %5); END")
               .arg(Citado(disparador.arg(QStringLiteral("id"))), t, captura, colsO, viejos));
    // Whatever reaches the main table (the server's delta statements, the captured writes).
    m.Exec(QStringLiteral("CREATE TEMP TRIGGER %1 BEFORE INSERT ON main.%2 WHEN NOT %3(NEW.COD_EMPR) BEGIN SELECT RAISE(ABORT, '%4'); END")
               .arg(Citado(disparador.arg(QStringLiteral("bi"))), t, visible, mensaje));
    m.Exec(QStringLiteral("CREATE TEMP TRIGGER %1 BEFORE UPDATE ON main.%2 WHEN NOT (%3(OLD.COD_EMPR) AND %3(NEW.COD_EMPR)) "
                          "BEGIN SELECT RAISE(ABORT, '%4'); END")
               .arg(Citado(disparador.arg(QStringLiteral("bu"))), t, visible, mensaje));
    m.Exec(QStringLiteral("CREATE TEMP TRIGGER %1 BEFORE DELETE ON main.%2 WHEN NOT %3(OLD.COD_EMPR) BEGIN SELECT RAISE(ABORT, '%4'); END")
               .arg(Citado(disparador.arg(QStringLiteral("bd"))), t, visible, mensaje));
    v.Columnas.insert(t, cols);
  }
  v.Prefijo = prefijo;
}

int AplicarCambiosEmpresasSQLite(TMotor& m, const QStringList& tablas) {
  TVistasEmpresasSQLite& v = m.VistasEmpresas();
  if (v.Prefijo.isEmpty()) return 0;
  TMotor::TSinPermisos servidor(m);
  int total = 0;
  for (const QString& t : tablas) {
    const auto it = v.Columnas.constFind(t.toUpper());
    if (it == v.Columnas.cend()) continue;
    const QStringList& cols = *it;
    const QString captura = QStringLiteral("temp.") + Citado(v.Prefijo + QStringLiteral("c_") + it.key());
    int n = 0;
    {
      QSqlQuery q = m.Ejecutar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(captura));
      if (q.next()) n = q.value(0).toInt();
    }
    if (n == 0) continue;
    // The audit columns take the session's user and the server's clock, whatever the client wrote.
    const TTabla* tabla = m.Esquema().Tabla(it.key());
    const QMap<QString, QString> sellos = tabla ? SellosSQLite(m, *tabla) : QMap<QString, QString>();
    QStringList sets, valores;
    for (const QString& c : cols) {
      sets << QStringLiteral("%1 = %2").arg(c, sellos.value(c.toUpper(), QStringLiteral("x.n_") + c));
      valores << sellos.value(c.toUpper(), QStringLiteral("n_") + c);
    }
    m.Exec(QStringLiteral("DELETE FROM main.%1 AS qvx_d WHERE EXISTS (SELECT 1 FROM %2 x WHERE x.qvx_op = 'D' AND %3)")
               .arg(it.key(), captura, MismaFila(cols)));
    m.Exec(QStringLiteral("UPDATE main.%1 AS qvx_d SET %2 FROM (SELECT * FROM %3 WHERE qvx_op = 'U') AS x WHERE %4")
               .arg(it.key(), sets.join(QStringLiteral(", ")), captura, MismaFila(cols)));
    m.Exec(QStringLiteral("INSERT INTO main.%1 (%2) SELECT %3 FROM %4 WHERE qvx_op = 'I'")
               .arg(it.key(), cols.join(QLatin1Char(',')), valores.join(QLatin1Char(',')), captura));
    m.Exec(QStringLiteral("DELETE FROM %1").arg(captura));
    total += n;
  }
  return total;
}

int AutorizarEmpresasSQLite(const TMotor& m, TPermisosCliente& p, int accion, const char* a, const char* b, const char* base,
                            const char* vista, QString& motivo) {
  const TVistasEmpresasSQLite& v = m.VistasEmpresas();
  if (v.Prefijo.isEmpty()) return -1;
  const QString x = QString::fromUtf8(a ? a : "");
  const QString tabla = x.toUpper();
  const bool temporal = base && qstrcmp(base, "temp") == 0;
  const bool principal = base && qstrcmp(base, "main") == 0;
  const bool propio = x.startsWith(v.Prefijo, Qt::CaseInsensitive);
  const bool deEmpresa = v.Columnas.contains(tabla);
  // Without a schema the engine names the table as spelled: an unqualified company table is the
  // session's view, unless the file had none then.
  if ((principal || !base) && v.SinVista.contains(tabla)) {
    motivo = QStringLiteral("Sentencia rechazada: la tabla %1 se creó después de abrir la sesión; inicie sesión de nuevo").arg(tabla);
    return SQLITE_DENY;
  }
  const QString contexto = QString::fromUtf8(vista ? vista : "");
  // Inside the session's own views and triggers.
  const bool desdePropio = contexto.startsWith(v.Prefijo, Qt::CaseInsensitive);
  switch (accion) {
    case SQLITE_READ:
      if (temporal && (propio || deEmpresa)) return SQLITE_OK;
      if (principal && deEmpresa) {
        // The delta statements the server builds find their row in the main table itself; the
        // triggers keep what they write within the session's companies.
        if (desdePropio || !p.TextoCliente) return SQLITE_OK;
        motivo = QStringLiteral("Sentencia rechazada: la tabla %1 se consulta por su nombre, sin el esquema").arg(tabla);
        return SQLITE_DENY;
      }
      return -1;
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
      if (temporal && propio && desdePropio) return SQLITE_OK;
      if ((temporal && deEmpresa) || (principal && deEmpresa && p.TextoCliente)) {
        if (!temporal || !p.Escritura.contains(tabla)) {
          motivo = QStringLiteral("Sentencia rechazada: la tabla %1 no se puede modificar desde el cliente; nada se cambió.").arg(tabla);
          return SQLITE_DENY;
        }
        if (!p.TablasEscritas.contains(tabla)) p.TablasEscritas << tabla;
        const QString op = accion == SQLITE_INSERT ? QStringLiteral("INSERT") : accion == SQLITE_UPDATE ? QStringLiteral("UPDATE") : QStringLiteral("DELETE");
        if (!p.Operaciones.contains(op)) p.Operaciones << op;
        return SQLITE_OK;
      }
      return -1;
    case SQLITE_FUNCTION:
      return QString::fromUtf8(b ? b : "").compare(QLatin1String(KFuncionVisible), Qt::CaseInsensitive) == 0 ? SQLITE_OK : -1;
    default:
      return -1;
  }
}

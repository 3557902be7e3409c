#include "Motor.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QAtomicInt>
#include <QFileInfo>
#include <QSet>
#include <QSqlDriver>
#include <QSqlResult>
#include <chrono>
#include <cmath>
#include <QRegularExpression>
#include <QSqlError>
#include <QUrl>

#include "ClientePg.h"
#include "Excepciones.h"
#include "EscrituraSQLite.h"
#include "MurosSQLite.h"
#include "SqlLexico.h"
#include "Respaldo.h"
#include "VersionEsquema.h"

namespace {

// Qt keeps connections in a registry by name, so two engines must not share one; being atomic, the
// counter gives different numbers even to engines created on different threads.
QAtomicInt GContadorConexiones;

// Unicode-aware UPPER/LOWER for SQLite, whose built-ins only fold ASCII; numbers stay numbers'
// text so that UPPER(numeric_column) LIKE '12%' behaves as on PostgreSQL.
void FuncionMayMin(sqlite3_context* ctx, int argc, sqlite3_value** argv, bool mayusculas) {
  // NULL in, NULL out, as the built-in UPPER and LOWER do.
  if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  // An integral float is its integer's text, as PostgreSQL writes it ("11727322", not "11727322.0").
  if (sqlite3_value_type(argv[0]) == SQLITE_FLOAT) {
    const double d = sqlite3_value_double(argv[0]);
    // Below 1e15 a double still holds integers exactly and the cast to qint64 cannot overflow.
    // Other floats, such as 2.5, fall through and take SQLite's own text.
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15) {
      const QByteArray r = QByteArray::number(qint64(d));
      sqlite3_result_text(ctx, r.constData(), int(r.size()), SQLITE_TRANSIENT);
      return;
    }
  }
  // The text must be asked for before the byte count: this call may convert the value, and the
  // count has to be that of the converted UTF-8.
  const auto* txt = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const int n = sqlite3_value_bytes(argv[0]);
  QString s = QString::fromUtf8(txt, n);
  const QByteArray r = (mayusculas ? s.toUpper() : s.toLower()).toUtf8();
  // SQLITE_TRANSIENT makes SQLite take its own copy, needed because the byte array dies when this
  // function returns.
  sqlite3_result_text(ctx, r.constData(), int(r.size()), SQLITE_TRANSIENT);
}
void FuncionUpper(sqlite3_context* c, int n, sqlite3_value** v) { FuncionMayMin(c, n, v, true); }
// The session's user, for the client view of GN_USUAR (whose own mailbox password it shows).
void FuncionUsuario(sqlite3_context* ctx, int, sqlite3_value**) {
  const auto* m = static_cast<const TMotor*>(sqlite3_user_data(ctx));
  // NULL for a session without a user makes the view's comparison with COD_USUA unknown, so its
  // CASE gives NULL on those rows.
  if (m->UsuarioSesion().isEmpty()) {
    sqlite3_result_null(ctx);
    return;
  }
  const QByteArray u = m->UsuarioSesion().toUtf8();
  sqlite3_result_text(ctx, u.constData(), int(u.size()), SQLITE_TRANSIENT);
}

// The session user's own mailbox password, read as the server (the authorizer makes the column
// NULL for client statements).
void FuncionBuzon(sqlite3_context* ctx, int, sqlite3_value**) {
  auto* m = static_cast<TMotor*>(sqlite3_user_data(ctx));
  // Set first, so that the early returns below, and a user with no row, give NULL.
  sqlite3_result_null(ctx);
  if (m->UsuarioSesion().isEmpty()) return;
  // This has to be in place before the statement is prepared, since SQLite calls the authorizer
  // while compiling, and must last until the row has been read.
  TMotor::TSinPermisos servidor(*m);
  sqlite3* db = sqlite3_context_db_handle(ctx);
  sqlite3_stmt* st = nullptr;
  // The main. prefix reaches the table itself. Plain GN_USUAR would be the session's temporary
  // view, which calls this very function and would recurse.
  if (sqlite3_prepare_v2(db, "SELECT PAS_MBOX FROM main.GN_USUAR WHERE COD_USUA = ?", -1, &st, nullptr) != SQLITE_OK) {
    sqlite3_finalize(st);
    return;
  }
  const QByteArray u = m->UsuarioSesion().toUtf8();
  sqlite3_bind_text(st, 1, u.constData(), int(u.size()), SQLITE_TRANSIENT);
  // SQLite copies the value into the result, so finalizing the statement straight afterwards does
  // not invalidate it.
  if (sqlite3_step(st) == SQLITE_ROW) sqlite3_result_value(ctx, sqlite3_column_value(st, 0));
  sqlite3_finalize(st);
}

// A steady clock, because the result is compared with a deadline: a change of the system's time
// must not shorten or stretch a client's limit.
qint64 AhoraMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The view through which client statements read GN_USUAR: each user sees only its own mailbox
// password. `origen` is the table, `usuario` the expression of the session's user and `clave` that
// of its password.
QString SelectVistaUsuarios(const TEsquema& e, const QString& origen, const QString& usuario, const QString& clave) {
  // Columns keep the schema's order and names, so the view can be read like the table; PAS_MBOX
  // alone becomes an expression. A schema without the table gives an empty string instead of a
  // SELECT.
  const TTabla* t = e.Tabla(QStringLiteral("GN_USUAR"));
  if (!t) return {};
  QStringList cols;
  for (const TColumna& c : t->Columnas)
    cols << (c.Nombre == QLatin1String("PAS_MBOX")
                 ? QStringLiteral("CASE WHEN COD_USUA = %1 THEN %2 END AS PAS_MBOX").arg(usuario, clave)
                 : c.Nombre);
  return QStringLiteral("SELECT %1 FROM %2").arg(cols.join(QStringLiteral(", ")), origen);
}
void FuncionLower(sqlite3_context* c, int n, sqlite3_value** v) { FuncionMayMin(c, n, v, false); }

}  // namespace

// Takes the first non-empty text, starting with the engine's own message as the most specific. The
// result can still be empty, a case Fallo fills with a generic sentence.
QString TMotor::TextoError(const QSqlError& e) {
  QString t = e.databaseText().trimmed();
  if (t.isEmpty()) t = e.text().trimmed();
  if (t.isEmpty()) t = e.driverText().trimmed();
  return t;
}

// Turns a URL into a configuration or throws EDatabaseError when the scheme is unknown or the file
// or database name is missing. PostgreSQL messages quote the URL with its password removed,
// because they can end up in front of a user or in a log.
TConfigMotor TConfigMotor::DesdeUrl(const QString& url) {
  TConfigMotor c;
  if (url.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive)) {
    c.Tipo = TTipoMotor::SQLite;
    c.Archivo = url.mid(7);
    if (c.Archivo.startsWith(QLatin1String("//"))) c.Archivo = c.Archivo.mid(2);
    if (c.Archivo.isEmpty()) throw EDatabaseError(QStringLiteral("Falta el archivo de la base de datos en \"%1\"").arg(url));
    return c;
  }
  const QUrl u(url);
  if (!u.isValid() || (u.scheme() != QLatin1String("pg") && u.scheme() != QLatin1String("postgresql")))
    throw EDatabaseError(
        QStringLiteral("Dirección de base de datos no válida: \"%1\" (use sqlite:/ruta o pg://usuario:clave@servidor:puerto/base)")
            .arg(u.toString(QUrl::RemovePassword)));
  c.Tipo = TTipoMotor::PostgreSQL;
  c.Host = u.host().isEmpty() ? QStringLiteral("127.0.0.1") : u.host();
  c.Puerto = u.port(5432);
  // The URL's path carries a leading slash: "/base" becomes "base", and a URL with no path leaves
  // the name empty, which is refused below.
  c.Base = u.path().mid(1);
  c.Usuario = u.userName();
  c.Clave = u.password();
  if (c.Base.isEmpty()) throw EDatabaseError(QStringLiteral("Falta el nombre de la base de datos en \"%1\"").arg(u.toString(QUrl::RemovePassword)));
  return c;
}

// The reverse of DesdeUrl. The password is included just on request, so text meant for messages
// has to be built without it.
QString TConfigMotor::Url(bool conClave) const {
  if (Tipo == TTipoMotor::SQLite) return QStringLiteral("sqlite:") + Archivo;
  QUrl u;
  u.setScheme(QStringLiteral("pg"));
  u.setHost(Host);
  u.setPort(Puerto);
  u.setPath(QLatin1Char('/') + Base);
  u.setUserName(Usuario);
  if (conClave) u.setPassword(Clave);
  return u.toString();
}

QString TConfigMotor::NombreBase() const { return Tipo == TTipoMotor::SQLite ? Archivo : Base; }

TMotor::TMotor(const TConfigMotor& config, const TEsquema& esquema) : FConfig(config), FEsquema(esquema) {
  // Qt keeps one list of connection names per process, and a process may hold two copies of this
  // code (a host that links it and loads the module library): the counter's address tells them apart.
  FNombreConexion = QStringLiteral("qvx_motor_%1_%2")
                        .arg(reinterpret_cast<quintptr>(&GContadorConexiones), 0, 16)
                        .arg(GContadorConexiones.fetchAndAddRelaxed(1));
  if (FConfig.Tipo == TTipoMotor::SQLite) {
    InstalarMemoriaSQLite();
    FDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FNombreConexion);
    FDb.setDatabaseName(FConfig.Archivo);
    FDb.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(EsperaBloqueoSQLiteMs()));
  } else {
    FDb = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), FNombreConexion);
    FDb.setHostName(FConfig.Host);
    FDb.setPort(FConfig.Puerto);
    FDb.setDatabaseName(FConfig.Base);
    FDb.setUserName(FConfig.Usuario);
    FDb.setPassword(FConfig.Clave);
    FDb.setConnectOptions(QStringLiteral("connect_timeout=10"));
  }
  if (!FDb.open()) {
    const QString err = TextoError(FDb.lastError());
    FDb = QSqlDatabase();
    QSqlDatabase::removeDatabase(FNombreConexion);
    throw EDatabaseError(QStringLiteral("No se pudo abrir la base de datos %1: %2").arg(FConfig.Url(), err));
  }
  Configurar();
}

void TMotor::Configurar() {
  if (FConfig.Tipo == TTipoMotor::SQLite) {
    RegistrarFuncionesSQLite();
    Exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    Exec(SincronoCompletoSQLite() ? QStringLiteral("PRAGMA synchronous=FULL") : QStringLiteral("PRAGMA synchronous=NORMAL"));
    FArchivoCanonico = QFileInfo(FConfig.Archivo).canonicalFilePath();
    // LIKE on upper-cased text must be exact about case, as on PostgreSQL.
    Exec(QStringLiteral("PRAGMA case_sensitive_like=ON"));
  } else {
    for (const QString& s : AjustesConexionPg()) Exec(s);
  }
}

// Shared by Configurar and AjustesSesionPg, so a setting added here reaches both the engine's own
// connection and whoever applies that list.
QStringList TMotor::AjustesConexionPg() {
  return {QStringLiteral("SET client_min_messages TO warning"), QStringLiteral("SET DateStyle TO ISO, YMD"),
          // Statements are prepared once and run with many values (a delta, a lookup per row); a
          // plan made for "any value" may pick a wide index where the actual key hits one row.
          QStringLiteral("SET plan_cache_mode TO force_custom_plan")};
}

namespace {
// Client schema first: a name without a schema resolves there when it exists, and in public
// otherwise.
QString SentenciaRutaClientePg() { return QStringLiteral("SET search_path TO %1, public").arg(KEsquemaClientePg); }
}  // namespace

QString TMotor::SentenciaUsuarioPg(const QString& usuario, bool local) {
  if (usuario.isEmpty()) return local ? QStringLiteral("SET LOCAL qvx.usuario TO DEFAULT") : QStringLiteral("RESET qvx.usuario");
  // An escape string reads the same whatever standard_conforming_strings says.
  QString literal = usuario;
  literal.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("''"));
  return QStringLiteral("SET %1qvx.usuario TO E'%2'").arg(local ? QStringLiteral("LOCAL ") : QString(), literal);
}

// The search path is added once PrepararSesionServidor has succeeded, because it names a schema
// whose existence is checked there.
QStringList TMotor::AjustesSesionPg() const {
  QStringList r = AjustesConexionPg();
  if (FSesionServidor) r << SentenciaRutaClientePg();
  return r;
}

bool TMotor::ConexionPerdida() const {
  if (FConfig.Tipo != TTipoMotor::PostgreSQL) return false;
  // No handle: a reconnection failed, and the next call tries again.
  return !ConexionPgViva(HandlePg());
}

// Reopens under the same connection name and rebuilds the session in the order of the first time:
// settings, server session, user. A transaction that was open is gone with the old session, so its
// flag is cleared and nothing is rolled back.
void TMotor::Reconectar() {
  FEnTransaccion = false;
  // Configurar and PrepararSesionServidor below must run as the server's own statements, without a
  // client's permissions left over from the broken session.
  FPermisos = nullptr;
  FSentenciasPg = {};
  FDb.close();
  if (!FDb.open())
    throw EDatabaseError(QStringLiteral("Se perdió la conexión con la base de datos %1 y no se pudo restablecer: %2")
                             .arg(FConfig.Url(), TextoError(FDb.lastError())));
  Configurar();
  if (FSesionServidor) {
    // Lowered until PrepararSesionServidor raises it again, so that a failure in between does not
    // leave the engine claiming a session it lacks.
    FSesionServidor = false;
    PrepararSesionServidor();
  }
  // Last, because FijarUsuarioSesion sends nothing to PostgreSQL until the server session is
  // marked as prepared.
  if (!FUsuarioSesion.isEmpty()) FijarUsuarioSesion(FUsuarioSesion);
}

TMotor::~TMotor() {
  if (FEnTransaccion) {
    try {
      Deshacer();
    } catch (...) {
    }
  }
  if (FSesionServidor) {
    // Its backend's registration goes with it (a later backend with the same pid replaces it anyway).
    if (PGconn* c = HandlePg(); c && PQstatus(c) == CONNECTION_OK && PQtransactionStatus(c) == PQTRANS_IDLE) {
      try {
        RegistrarEmpresasPg(c, PQbackendPID(c), nullptr);
      } catch (...) {
      }
    }
  }
  // SQLite keeps its statistics current when each connection asks on closing (PostgreSQL's
  // autovacuum does it on its own).
  if (Tipo() == TTipoMotor::SQLite && FDb.isOpen()) QSqlQuery(QStringLiteral("PRAGMA optimize"), FDb);
  FDb.close();
  FDb = QSqlDatabase();
  QSqlDatabase::removeDatabase(FNombreConexion);
}

QString TMotor::NombreMotor() const {
  return FConfig.Tipo == TTipoMotor::PostgreSQL ? QStringLiteral("PG") : QStringLiteral("SQLITE");
}

void TMotor::RegistrarFuncionesSQLite() {
  const QVariant h = FDb.driver()->handle();
  // The type name is compared before the cast because the QVariant holds a raw pointer of the
  // driver's choosing; a driver with another handle leaves the built-in functions in place.
  if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0) return;
  sqlite3* db = *static_cast<sqlite3* const*>(h.data());
  if (!db) return;
  // SQLITE_DETERMINISTIC promises the same result for the same argument, which lets SQLite
  // evaluate a constant call once and accept the function in an index.
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  sqlite3_create_function(db, "upper", 1, flags, nullptr, FuncionUpper, nullptr, nullptr);
  sqlite3_create_function(db, "lower", 1, flags, nullptr, FuncionLower, nullptr, nullptr);
}

// Gives the column type for the engine in use. A string with Tamano 10 is VARCHAR(10) and one with
// 0 is TEXT; an ftBCD with Tamano 0 and Escala 2 becomes NUMERIC(18,2). Types without a
// counterpart end up as TEXT.
QString TMotor::TipoSql(const TColumna& c) const {
  const bool pg = FConfig.Tipo == TTipoMotor::PostgreSQL;
  switch (c.Tipo) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
      return c.Tamano > 0 ? QStringLiteral("VARCHAR(%1)").arg(c.Tamano) : QStringLiteral("TEXT");
    case TFieldType::ftSmallint: return QStringLiteral("SMALLINT");
    case TFieldType::ftInteger: return QStringLiteral("INTEGER");
    case TFieldType::ftLargeint: return QStringLiteral("BIGINT");
    case TFieldType::ftFloat: return QStringLiteral("DOUBLE PRECISION");
    case TFieldType::ftBCD: return QStringLiteral("NUMERIC(%1,%2)").arg(c.Tamano > 0 ? c.Tamano : 18).arg(c.Escala);
    case TFieldType::ftDate: return QStringLiteral("DATE");
    case TFieldType::ftTime: return pg ? QStringLiteral("TIME(3)") : QStringLiteral("TIME");
    case TFieldType::ftDateTime: return pg ? QStringLiteral("TIMESTAMP(3)") : QStringLiteral("TIMESTAMP");
    case TFieldType::ftBoolean: return pg ? QStringLiteral("BOOLEAN") : QStringLiteral("INTEGER");
    case TFieldType::ftMemo: return QStringLiteral("TEXT");
    case TFieldType::ftBlob: return pg ? QStringLiteral("BYTEA") : QStringLiteral("BLOB");
    case TFieldType::ftUnknown: break;
  }
  return QStringLiteral("TEXT");
}

// A required column A of type ftInteger that is also the key of table T gives CREATE TABLE IF NOT
// EXISTS T (A INTEGER NOT NULL, PRIMARY KEY (A)). A table with an empty Llave gets no key clause.
QString TMotor::Ddl(const TTabla& t) const {
  QStringList partes;
  for (const TColumna& c : t.Columnas)
    partes << c.Nombre + QLatin1Char(' ') + TipoSql(c) + (c.Requerido ? QStringLiteral(" NOT NULL") : QString());
  if (!t.Llave.isEmpty()) partes << QStringLiteral("PRIMARY KEY (%1)").arg(t.Llave.join(QLatin1Char(',')));
  return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)").arg(t.Nombre, partes.join(QStringLiteral(", ")));
}

void TMotor::CrearEsquema() {
  const bool propia = !FEnTransaccion;
  RechazarVersionPosterior(*this);
  // An existing SQLite database is copied before its upgrade, as it was, beside itself.
  if (FConfig.Tipo == TTipoMotor::SQLite && propia && TablaExiste(QStringLiteral("GN_EMPRE")) &&
      VersionEsquema(*this) < UltimaVersionEsquema())
    RespaldarSQLite(HandleSQLite(), NombreRespaldoLibre(FConfig.Archivo, UltimaVersionEsquema()));
  if (propia) Comenzar();
  try {
    if (FConfig.Tipo == TTipoMotor::PostgreSQL) {
      // The service's login role may not create anything: it only checks that the owner made it all.
      QSqlQuery q = Ejecutar(QStringLiteral("SELECT has_schema_privilege('public', 'CREATE')"));
      if (!q.next() || !q.value(0).toBool()) {
        QStringList faltan;
        for (const TTabla& t : FEsquema.Tablas())
          if (!TablaExiste(t.Nombre)) faltan << t.Nombre;
        if (!faltan.isEmpty())
          throw EDatabaseError(QStringLiteral("A la base %1 le faltan tablas (%2) y el rol %3 no puede crearlas: "
                                              "prepárela con «quorvex-servidor --preparar-pg» (docs/servidor.md).")
                                   .arg(FConfig.Base, faltan.join(QStringLiteral(", ")), FConfig.Usuario));
        ExigirVersionEsquema(*this);
        if (propia) Confirmar();
        return;
      }
      // UPPER() over a number, as the suite's statements write it, would fail on PostgreSQL.
      Exec(QStringLiteral(
          "CREATE OR REPLACE FUNCTION upper(anynonarray) RETURNS text LANGUAGE sql IMMUTABLE STRICT AS "
          "$$ SELECT $1::text $$"));
    }
    for (const TTabla& t : FEsquema.Tablas()) {
      Exec(Ddl(t));
      for (int i = 0; i < t.Indices.size(); ++i)
        Exec(QStringLiteral("CREATE INDEX IF NOT EXISTS IX_%1_%2 ON %1 (%3)")
                 .arg(t.Nombre)
                 .arg(i + 1)
                 .arg(t.Indices[i].join(QLatin1Char(','))));
    }
    ActualizarEsquema(*this);
    if (propia) Confirmar();
  } catch (...) {
    if (propia) Deshacer();
    throw;
  }
}

// Both sides are upper-cased because PostgreSQL stores unquoted names in lower case while the
// schema may write them otherwise.
bool TMotor::TablaExiste(const QString& tabla) {
  const QString sql = FConfig.Tipo == TTipoMotor::SQLite
                          ? QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND upper(name)=upper(?)")
                          // pg_class: a table the role may not read (GN_CLAVE) exists all the same.
                          : QStringLiteral(
                                "SELECT 1 FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                                "WHERE n.nspname = 'public' AND c.relkind IN ('r', 'p') AND upper(c.relname) = upper(?)");
  QSqlQuery q = Ejecutar(sql, {tabla});
  return q.next();
}

QString TMotor::TextoPreparable(const QString& sql) {
  if (!FMuros || !FPermisos || !FPermisos->TextoCliente) return sql;
  return SentenciaUnicaCliente(HandleSQLite(), sql, FPermisos->Escritura.isEmpty(), FEscriturasAutorizadas,
                               [this] { return MotivoNegado(); });
}

QSqlQuery TMotor::Preparar(const QString& sql) {
  QSqlQuery q(FDb);
  q.setForwardOnly(SoloAdelante());
  FNegado.clear();
  if (!q.prepare(TextoPreparable(sql))) Fallo(q.lastError());
  // A query plan names the session's own views, whose names must stay unknown to clients.
  if (FPermisos && q.result()) {
    const QVariant h = q.result()->handle();
    if (h.isValid() && qstrcmp(h.typeName(), "sqlite3_stmt*") == 0) {
      if (sqlite3_stmt* st = *static_cast<sqlite3_stmt* const*>(h.data()); st && sqlite3_stmt_isexplain(st))
        throw EAppServerError(QStringLiteral("Sentencia rechazada: EXPLAIN no está permitido en las consultas del cliente"));
    }
  }
  return q;
}

QSqlQuery TMotor::Ejecutar(const QString& sql, const QVariantList& valores) {
  // A client statement on SQLite is prepared first, so that what it is can be checked before it runs.
  if (valores.isEmpty() && !(FPermisos && FConfig.Tipo == TTipoMotor::SQLite)) {
    QSqlQuery q(FDb);
    q.setForwardOnly(SoloAdelante());
    FNegado.clear();
    if (!q.exec(TextoPreparable(sql))) Fallo(q.lastError());
    return q;
  }
  QSqlQuery q = Preparar(sql);
  for (int i = 0; i < valores.size(); ++i) q.bindValue(i, valores[i]);
  Exec(q);
  return q;
}

void TMotor::Exec(QSqlQuery& query) {
  // Cleared again because Progreso can also set it, and that happens while the statement runs,
  // after prepare.
  FNegado.clear();
  if (!query.exec()) Fallo(query.lastError());
}

void TMotor::Fallo(const QSqlError& e) const {
  QString texto = TextoError(e);
  // Under row security PostgreSQL leaves out which key was repeated: the schema says it, so that
  // the user is told which fields (never the values, which the engine hides on purpose).
  if (e.nativeErrorCode() == QLatin1String("23505") && !texto.contains(QLatin1String("Key ("))) {
    static const QRegularExpression restriccion(QStringLiteral("unique constraint \"([a-z0-9_]+)_pkey\""));
    if (const QRegularExpressionMatch m = restriccion.match(texto); m.hasMatch())
      if (const TTabla* t = FEsquema.Tabla(m.captured(1)); t && !t->Llave.isEmpty())
        texto += QStringLiteral("\nDETAIL:  Key (%1)=(...) already exists.").arg(t->Llave.join(QStringLiteral(", ")).toLower());
  }
  if (ConexionPerdida())
    throw EDatabaseError(QStringLiteral("Se perdió la conexión con la base de datos%1").arg(texto.isEmpty() ? QString() : QStringLiteral(": ") + texto));
  if (texto.isEmpty()) texto = QStringLiteral("La base de datos rechazó la operación sin dar un motivo.");
  if (FPermisos) {
    if (FConfig.Tipo == TTipoMotor::SQLite) {
      if (!MotivoNegado().isEmpty()) throw EAppServerError(FNegado);
    } else {
      FalloClientePg(texto, e.nativeErrorCode(), FPermisos->TiempoMaxMs);
    }
  }
  throw EDatabaseError(texto);
}

void TMotor::FalloClientePg(const QString& texto, const QString& estado, int tiempoMaxMs) {
  if (estado == QLatin1String("57014"))
    throw EAppServerError(TextoTiempoMaximo(tiempoMaxMs));
  if (estado == QLatin1String("42501"))
    throw EAppServerError(QStringLiteral("Sentencia rechazada: el cliente no tiene permiso para lo que pide (%1)").arg(texto));
  if (estado == QLatin1String("25006"))
    throw EAppServerError(QStringLiteral("Sentencia rechazada: las consultas del cliente no pueden modificar datos (%1)").arg(texto));
  throw EDatabaseError(texto);
}

void TMotor::Exec(const QString& sql) { Ejecutar(sql); }

// Fixed width from year down to milliseconds, so comparing the stored texts also compares the
// moments.
QString TMotor::TextoFechaSQLite(const QDateTime& d) { return d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")); }

// Prepares a value for binding. Dates, times and booleans become text or 0/1 on SQLite, which has
// no types of its own for them; PostgreSQL gets a QDate or QTime where the column holds just that
// part. Null and invalid values become an invalid QVariant, which Qt binds as NULL.
QVariant TMotor::ValorParaMotor(const QVariant& v, TFieldType tipo) const {
  if (!v.isValid() || v.isNull()) return QVariant();
  const QVariant c = CoerceToFieldType(v, tipo);
  if (!c.isValid()) return v;  // let the engine report what it cannot take
  if (FConfig.Tipo == TTipoMotor::SQLite) {
    switch (tipo) {
      case TFieldType::ftDateTime: return TextoFechaSQLite(c.toDateTime());
      case TFieldType::ftDate: return c.toDateTime().date().toString(Qt::ISODate);
      case TFieldType::ftTime: return c.toDateTime().time().toString(QStringLiteral("HH:mm:ss.zzz"));
      case TFieldType::ftBoolean: return c.toBool() ? 1 : 0;
      default: break;
    }
  } else if (tipo == TFieldType::ftDate) {
    return c.toDateTime().date();
  } else if (tipo == TFieldType::ftTime) {
    return c.toDateTime().time();
  }
  return c;
}

// The counterpart of ValorParaMotor for reading. A time of day is carried in a QDateTime on a
// fixed base day, and ValorParaMotor drops that day again when writing. Text that is no valid time
// reads as null instead of failing.
QVariant TMotor::ValorDesdeMotor(const QVariant& v, TFieldType tipo) const {
  if (v.isNull()) return QVariant();
  if (tipo == TFieldType::ftTime && v.typeId() == QMetaType::QString) {
    const QTime t = QTime::fromString(v.toString(), Qt::ISODateWithMs);
    return t.isValid() ? QVariant(QDateTime(QDate(1899, 12, 30), t)) : QVariant();
  }
  if (tipo == TFieldType::ftTime && v.typeId() == QMetaType::QTime) return QDateTime(QDate(1899, 12, 30), v.toTime());
  return CoerceToFieldType(v, tipo);
}

// Inserts the rows in multi-row statements inside one transaction. Table and column names cannot
// be bound, so they are looked up in the schema before they enter the SQL text, even when there
// are no rows; the lookup also gives the types used to convert the values.
void TMotor::InsertarLote(const QString& tabla, const QStringList& columnas, const QList<QVariantList>& filas) {
  const TTabla* t = FEsquema.Tabla(tabla);
  if (!t) throw EDatabaseError(QStringLiteral("La tabla %1 no existe en el esquema").arg(tabla));
  QList<TFieldType> tipos;
  for (const QString& c : columnas) {
    const TColumna* col = t->Columna(c);
    if (!col) throw EDatabaseError(QStringLiteral("La columna %1 no existe en la tabla %2").arg(c, tabla));
    tipos << col->Tipo;
  }
  if (filas.isEmpty()) return;
  // Multi-row VALUES keep round trips few on PostgreSQL, whose driver executes row by row.
  // SQLite's driver looks bound values up one by one, so its statements stay small.
  const int maxValores = FConfig.Tipo == TTipoMotor::SQLite ? 2000 : 30000;
  // Rows per statement, from 1 to 500. With 8 columns SQLite takes 2000 / 8 = 250 rows; PostgreSQL
  // could take 30000 / 8 = 3750 and is held to 500. With 100 columns those figures are 20 and 300.
  // The inner max avoids dividing by zero when the column list is empty.
  const int porSentencia = std::max(1, std::min(500, maxValores / std::max(1, int(columnas.size()))));
  const QString fila = QLatin1Char('(') + QStringList(columnas.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')');
  const QString cabeza = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(t->Nombre, columnas.join(QLatin1Char(',')));
  auto sentencia = [&](int n) { return cabeza + QStringList(n, fila).join(QLatin1Char(',')); };

  const bool propia = !FEnTransaccion;
  if (propia) Comenzar();
  try {
    QSqlQuery lleno;
    // The full-size statement is prepared once and reused, and a shorter last batch gets its own:
    // 620 rows at 250 per statement run as 250, 250 and 120. With fewer rows than one batch it is
    // not prepared at all.
    if (filas.size() >= porSentencia) lleno = Preparar(sentencia(porSentencia));
    for (int desde = 0; desde < filas.size(); desde += porSentencia) {
      const int n = std::min(porSentencia, int(filas.size()) - desde);
      QSqlQuery resto;
      QSqlQuery* q = &lleno;
      if (n < porSentencia) {
        resto = Preparar(sentencia(n));
        q = &resto;
      }
      // Placeholders are numbered through the whole statement: with 8 columns, the third value of
      // the second row goes to position 8 + 2 = 10.
      int p = 0;
      for (int i = desde; i < desde + n; ++i) {
        const QVariantList& f = filas[i];
        // A row with too few values would shift those after it into the wrong columns. When it
        // throws, batches already inserted are rolled back if the transaction was opened here;
        // otherwise that is up to the caller.
        if (f.size() != columnas.size())
          throw EDatabaseError(QStringLiteral("Fila %1 de %2: se esperaban %3 valores").arg(i).arg(tabla).arg(columnas.size()));
        for (int j = 0; j < f.size(); ++j) q->bindValue(p++, ValorParaMotor(f[j], tipos[j]));
      }
      Exec(*q);
    }
    if (propia) Confirmar();
  } catch (...) {
    if (propia) Deshacer();
    throw;
  }
}

void TMotor::Comenzar(int esperaMaxMs) {
  if (FEnTransaccion) throw EDatabaseError(QStringLiteral("Ya hay una transacción abierta"));
  if (FConfig.Tipo == TTipoMotor::SQLite) {
    auto turno = std::make_unique<TTurnoEscritura>(FArchivoCanonico, esperaMaxMs);
    // Take the write lock at once: a deferred transaction that later upgrades can deadlock.
    Exec(QStringLiteral("BEGIN IMMEDIATE"));
    FTurno = std::move(turno);
  } else if (!FDb.transaction()) {
    throw EDatabaseError(TextoError(FDb.lastError()));
  }
  FEnTransaccion = true;
}

void TMotor::Confirmar() {
  if (!FEnTransaccion) return;
  FEnTransaccion = false;
  const std::unique_ptr<TTurnoEscritura> turno = std::move(FTurno);  // the next writer goes once this ends
  try {
    if (FConfig.Tipo == TTipoMotor::SQLite) {
      Exec(QStringLiteral("COMMIT"));
    } else {
      // COMMIT of an aborted transaction answers ROLLBACK without an error: said here as one.
      if (PGconn* c = HandlePg(); c && PQtransactionStatus(c) == PQTRANS_INERROR)
        throw EDatabaseError(QStringLiteral("La transacción había fallado y se deshizo; no se guardó nada."));
      if (!FDb.commit()) throw EDatabaseError(TextoError(FDb.lastError()));
    }
  } catch (...) {
    CerrarTransaccionFallida();
    throw;
  }
}

void TMotor::Deshacer() {
  if (!FEnTransaccion) return;
  FEnTransaccion = false;
  const std::unique_ptr<TTurnoEscritura> turno = std::move(FTurno);
  try {
    if (FConfig.Tipo == TTipoMotor::SQLite)
      Exec(QStringLiteral("ROLLBACK"));
    else if (!FDb.rollback())
      throw EDatabaseError(TextoError(FDb.lastError()));
  } catch (...) {
    CerrarTransaccionFallida();
    throw;
  }
}

// Ignores the outcome of its ROLLBACK because the callers are about to rethrow the error that
// brought them here, and that one explains more.
void TMotor::CerrarTransaccionFallida() {
  // Straight on the engine's handle: whatever Qt's state, the session is left outside any
  // transaction (a failed SQLite COMMIT keeps its transaction open; a PostgreSQL one may too).
  if (sqlite3* db = HandleSQLite()) {
    // Autocommit is off exactly while a transaction is open, so no ROLLBACK is sent when SQLite
    // has already ended it by itself.
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  } else if (PGconn* c = HandlePg()) {
    const PGTransactionStatusType e = PQtransactionStatus(c);
    if (e == PQTRANS_INTRANS || e == PQTRANS_INERROR) PQclear(PQexec(c, "ROLLBACK"));
  }
}

// Asks the engine instead of FEnTransaccion, so it also notices a transaction opened by plain SQL.
// On PostgreSQL a state other than idle counts as being in one, including the unknown state of a
// broken connection.
bool TMotor::EnTransaccionMotor() const {
  if (sqlite3* db = HandleSQLite()) return !sqlite3_get_autocommit(db);
  if (PGconn* c = HandlePg()) return PQtransactionStatus(c) != PQTRANS_IDLE;
  return false;
}

// Null on a SQLite connection, as HandleSQLite is on PostgreSQL; callers use that to tell which
// engine they have.
PGconn* TMotor::HandlePg() const {
  const QVariant h = FDb.driver()->handle();
  // Qt names the type after libpq's struct.
  if (!h.isValid() || (qstrcmp(h.typeName(), "pg_conn*") != 0 && qstrcmp(h.typeName(), "PGconn*") != 0)) return nullptr;
  return *static_cast<PGconn* const*>(h.data());
}

// Local time of the database's side, to the millisecond. On PostgreSQL, LOCALTIMESTAMP is the
// start of the current transaction, so repeated calls within one give the same moment.
QDateTime TMotor::FechaServidor() {
  QSqlQuery q = Ejecutar(FConfig.Tipo == TTipoMotor::SQLite
                             ? QStringLiteral("SELECT strftime('%Y-%m-%d %H:%M:%f','now','localtime')")
                             : QStringLiteral("SELECT LOCALTIMESTAMP(3)"));
  if (!q.next()) throw EDatabaseError(QStringLiteral("El servidor no devolvió su fecha"));
  return CoerceToFieldType(q.value(0), TFieldType::ftDateTime).toDateTime();
}

sqlite3* TMotor::HandleSQLite() const {
  const QVariant h = FDb.driver()->handle();
  if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0) return nullptr;
  return *static_cast<sqlite3* const*>(h.data());
}

// The text of PostgreSQL's client view. With its second argument true, current_setting gives NULL
// instead of an error when the setting does not exist, and the comparison with COD_USUA then shows
// no password.
QString TMotor::SelectVistaUsuariosPg() {
  return SelectVistaUsuarios(TEsquema::Quorvex(), QStringLiteral("public.GN_USUAR"), QStringLiteral("current_setting('qvx.usuario', true)"),
                             QStringLiteral("PAS_MBOX"));
}

void TMotor::PrepararSesionServidor() {
  if (FConfig.Tipo == TTipoMotor::SQLite) {
    sqlite3* db = HandleSQLite();
    if (!db) throw EDatabaseError(QStringLiteral("No se pudo preparar la sesión SQLite del servidor"));
    sqlite3_create_function(db, "qvx_usuario", 0, SQLITE_UTF8, this, FuncionUsuario, nullptr, nullptr);
    sqlite3_create_function(db, "qvx_buzon", 0, SQLITE_UTF8, this, FuncionBuzon, nullptr, nullptr);
    if (TablaExiste(QStringLiteral("GN_USUAR")))
      Exec(QStringLiteral("CREATE TEMP VIEW IF NOT EXISTS GN_USUAR AS ") +
           SelectVistaUsuarios(FEsquema, QStringLiteral("main.GN_USUAR"), QStringLiteral("qvx_usuario()"),
                               QStringLiteral("qvx_buzon()")));
    PrepararEmpresasSQLite(*this);
    sqlite3_set_authorizer(db, &TMotor::Autorizar, this);
    sqlite3_progress_handler(db, 2000, &TMotor::Progreso, this);
  } else {
    QSqlQuery q = Ejecutar(QStringLiteral(
        "SELECT r.rolsuper, EXISTS (SELECT 1 FROM pg_roles c WHERE c.rolname = '%1' AND pg_has_role(current_user, c.oid, 'MEMBER')), "
        "EXISTS (SELECT 1 FROM pg_namespace WHERE nspname = '%2') AND EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '%3') "
        "FROM pg_roles r WHERE r.rolname = current_user")
                               .arg(KRolClientePg, KEsquemaClientePg, KRolClienteLoginPg));
    if (!q.next()) throw EDatabaseError(QStringLiteral("No se pudo leer el rol de la conexión a PostgreSQL"));
    const QString ayuda = QStringLiteral(" Prepare la base una vez con «quorvex-servidor --preparar-pg» (docs/servidor.md).");
    if (q.value(0).toBool())
      throw EDatabaseError(QStringLiteral("El servidor de aplicaciones no se conecta a PostgreSQL como superusuario (%1): "
                                          "use el rol de servicio.").arg(FConfig.Usuario) + ayuda);
    if (!q.value(1).toBool() || !q.value(2).toBool())
      throw EDatabaseError(QStringLiteral("La base %1 no tiene los roles del servidor de aplicaciones, o el rol %2 no es miembro de %3.")
                               .arg(FConfig.Base, FConfig.Usuario, KRolClientePg) + ayuda);
    if (!SeparacionEmpresasPgInstalada(*this))
      throw EDatabaseError(QStringLiteral("La base %1 no tiene la separación de empresas por sesión.").arg(FConfig.Base) + ayuda);
    Exec(SentenciaRutaClientePg());
  }
  FSesionServidor = true;
  FijarEmpresasSesion(FEmpresas);
}

void TMotor::ConexionCliente(int pid, bool abierta) {
  // A client-login connection sees the session's companies: the service's own connection registers
  // its backend as it opens, and forgets it as it closes.
  if (FConfig.Tipo == TTipoMotor::PostgreSQL && FSesionServidor) RegistrarEmpresasPg(HandlePg(), pid, abierta ? &FEmpresas : nullptr);
  if (AlConexionCliente) AlConexionCliente(pid, abierta);
}

void TMotor::FijarEmpresasSesion(const TEmpresasSesion& empresas) {
  FEmpresas = empresas;
  ++FGeneracionEmpresas;
  if (FConfig.Tipo != TTipoMotor::PostgreSQL || !FSesionServidor) return;
  PGconn* c = HandlePg();
  // Inside a transaction the registration would be seen by no other connection until it ends.
  if (EnTransaccionMotor())
    throw EDatabaseError(QStringLiteral("Las empresas de la sesión no se cambian dentro de una transacción"));
  RegistrarEmpresasPg(c, c ? PQbackendPID(c) : 0, &FEmpresas);
}

void TMotor::FijarUsuarioSesion(const QString& usuario) {
  // Kept on both engines: SQLite's qvx_usuario() reads it from here at each call, and Reconectar
  // sends it again to a new PostgreSQL session.
  FUsuarioSesion = usuario;
  if (FConfig.Tipo != TTipoMotor::PostgreSQL || !FSesionServidor) return;
  Exec(SentenciaUsuarioPg(usuario));
}

int TMotor::Autorizar(void* motor, int accion, const char* a, const char* b, const char* base, const char* vista) {
  auto* m = static_cast<TMotor*>(motor);
  TPermisosCliente* p = m->FPermisos;
  if (!p) return SQLITE_OK;  // the server's own statements
  auto negar = [m](const QString& motivo) {
    if (m->FNegado.isEmpty()) m->FNegado = motivo;
    return SQLITE_DENY;
  };
  {
    QString motivo;
    const int r = AutorizarEmpresasSQLite(*m, *p, accion, a, b, base, vista, motivo);
    if (r == SQLITE_DENY) return negar(motivo);
    // A write through the session's company views is a write the authorizer allowed.
    if (r == SQLITE_OK && (accion == SQLITE_INSERT || accion == SQLITE_UPDATE || accion == SQLITE_DELETE)) ++m->FEscriturasAutorizadas;
    if (r >= 0) return r;
  }
  const QString x = QString::fromUtf8(a ? a : "");
  const QString y = QString::fromUtf8(b ? b : "");
  const bool principal = base && qstrcmp(base, "main") == 0;
  switch (accion) {
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
      return SQLITE_OK;
    case SQLITE_READ: {
      const TTabla* t = m->FEsquema.Tabla(x);
      // No database: the table as a whole, called even when none of its columns is read; also
      // a recursive reference to a common table expression, which is no table of the file.
      if (!base) {
        const QString n = x.toLower();
        const bool delMotor = n.startsWith(QLatin1String("sqlite_")) || n.startsWith(QLatin1String("pragma_")) ||
                              n == QLatin1String("json_each") || n == QLatin1String("json_tree") || n == QLatin1String("dbstat");
        if ((t && t->Interna) || (!t && delMotor))
          return negar(QStringLiteral("Sentencia rechazada: la tabla %1 no es accesible desde el cliente").arg(x.toUpper()));
        return SQLITE_OK;
      }
      // The one temporary object is the session's view of GN_USUAR.
      const bool vistaUsuarios = base && qstrcmp(base, "temp") == 0 && t && t->Nombre == QLatin1String("GN_USUAR");
      if (vistaUsuarios) return SQLITE_OK;
      if (!t || t->Interna || !principal)
        return negar(QStringLiteral("Sentencia rechazada: la tabla %1 no es accesible desde el cliente").arg(x.toUpper()));
      // Mailbox passwords read as NULL: the session's view shows the user's own through
      // qvx_buzon(), which reads it as the server. (The view's name in the callback is no proof:
      // a common table expression of the client's may take the same name.)
      if (t->Nombre == QLatin1String("GN_USUAR") && y.compare(QLatin1String("PAS_MBOX"), Qt::CaseInsensitive) == 0)
        return SQLITE_IGNORE;
      return SQLITE_OK;
    }
    case SQLITE_FUNCTION:
      if (FuncionesPermitidas(TTipoMotor::SQLite).contains(y.toUpper())) return SQLITE_OK;
      return negar(QStringLiteral("Sentencia rechazada: la función %1 no está permitida en las consultas del cliente").arg(y.toUpper()));
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE: {
      const TTabla* t = m->FEsquema.Tabla(x);
      if (!t || !principal || !p->Escritura.contains(t->Nombre))
        return negar(QStringLiteral("Sentencia rechazada: la tabla %1 no se puede modificar desde el cliente; nada se cambió.").arg(x.toUpper()));
      // The server's stamping triggers (PoliticaEscritura) write the row the client wrote: no
      // write of the client's. Only a trigger's statement has both a write and a trigger name.
      if (vista && qstrncmp(vista, "qvx_sello_", 10) == 0) return SQLITE_OK;
      if (!p->TablasEscritas.contains(t->Nombre)) p->TablasEscritas << t->Nombre;
      const QString op = accion == SQLITE_INSERT ? QStringLiteral("INSERT") : accion == SQLITE_UPDATE ? QStringLiteral("UPDATE") : QStringLiteral("DELETE");
      if (!p->Operaciones.contains(op)) p->Operaciones << op;
      ++m->FEscriturasAutorizadas;
      return SQLITE_OK;
    }
    case SQLITE_SAVEPOINT:
      // The server's own savepoints around the rows of a delta; never the client's.
      return p->Escritura.isEmpty() || p->TextoCliente
                 ? negar(QStringLiteral("Sentencia rechazada: operación no permitida en las consultas del cliente"))
                 : SQLITE_OK;
    default:
      return negar(QStringLiteral("Sentencia rechazada: operación no permitida en las consultas del cliente"));
  }
}

const QString& TMotor::MotivoNegado() const {
  if (FNegado.isEmpty() && FMuros) FNegado = FMuros->Motivo();
  return FNegado;
}

int TMotor::Progreso(void* motor) {
  auto* m = static_cast<TMotor*>(motor);
  if (!m->FPermisos || AhoraMs() < m->FLimite) return 0;
  if (m->FNegado.isEmpty())
    m->FNegado = TextoTiempoMaximo(m->FPermisos->TiempoMaxMs);
  return 1;
}

TSesionCliente::TSesionCliente(TMotor& motor, TPermisosCliente& permisos) : M(motor), P(permisos) {
  if (M.FPermisos) throw EAppServerError(QStringLiteral("Ya hay una sentencia del cliente en curso en esta sesión"));
  const bool escribe = !P.Escritura.isEmpty();
  if (M.Tipo() == TTipoMotor::SQLite) {
    if (escribe && !M.EnTransaccion()) {
      M.Comenzar(P.TiempoMaxMs);
      FTransaccion = true;
    }
    M.FNegado.clear();
    M.FLimite = AhoraMs() + P.TiempoMaxMs;
    if (sqlite3* db = M.HandleSQLite()) M.FMuros = std::make_unique<TMurosSQLite>(db, P.TiempoMaxMs, P.TextoCliente);
  } else {
    if (!M.EnTransaccion()) {
      M.Exec(escribe ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN READ ONLY"));
      M.FEnTransaccion = true;
      FTransaccion = true;
    }
    try {
      M.Exec(QStringLiteral("SET LOCAL ROLE %1").arg(KRolClientePg));
      M.Exec(QStringLiteral("SET LOCAL statement_timeout = %1").arg(P.TiempoMaxMs));
    } catch (...) {
      if (FTransaccion) M.Deshacer();
      throw;
    }
  }
  M.FPermisos = &P;
  FActiva = true;
}

// Leaving the scope without Confirmar rolls back. After Confirmar or Deshacer, FActiva is down and
// this does nothing.
TSesionCliente::~TSesionCliente() {
  try {
    Deshacer();
  } catch (...) {
  }
}

void TSesionCliente::Soltar() {
  M.FPermisos = nullptr;
  M.FMuros.reset();
}

void TSesionCliente::Confirmar() {
  if (!FActiva) return;
  FActiva = false;
  Soltar();
  // Inside a caller's transaction nothing is committed here; the changes stay pending until the
  // caller decides.
  if (!FTransaccion) {
    DevolverRol();
    return;
  }
  FTransaccion = false;
  M.Confirmar();
}

void TSesionCliente::DevolverRol() {
  // Inside a caller's transaction on PostgreSQL: the server's own statements go on as the service.
  if (M.Tipo() != TTipoMotor::PostgreSQL) return;
  M.Exec(QStringLiteral("RESET ROLE"));
  M.Exec(QStringLiteral("SET LOCAL statement_timeout TO DEFAULT"));
}

// Rolls back just a transaction of its own. In a caller's transaction the changes remain in it,
// and undoing them takes the caller's rollback.
void TSesionCliente::Deshacer() {
  if (!FActiva) return;
  FActiva = false;
  Soltar();
  if (!FTransaccion) {
    DevolverRol();
    return;
  }
  FTransaccion = false;
  M.Deshacer();
}

const QStringList& FuncionesPermitidas(TTipoMotor tipo) {
  static const QStringList comunes = {"UPPER", "LOWER", "TRIM", "LTRIM", "RTRIM", "SUBSTR", "SUBSTRING", "COALESCE",
                                      "NULLIF", "COUNT", "SUM", "MIN", "MAX", "AVG", "ROUND", "ABS", "LENGTH"};
  // SQLite names LIKE as a function, the client view of GN_USUAR calls qvx_usuario() and qvx_buzon(), and
  // the stamping triggers qvx_direccion().
  static const QStringList sqlite = comunes + QStringList{"IFNULL", "LIKE", "DATE", "TIME", "DATETIME", "JULIANDAY", "STRFTIME", "QVX_USUARIO", "QVX_BUZON", "QVX_DIRECCION"};
  static const QStringList pg = comunes + QStringList{"CAST", "BTRIM", "CHAR_LENGTH", "NOW", "DATE", "DATE_TRUNC", "DATE_PART",
                                                      "EXTRACT", "TO_CHAR", "TO_DATE", "TO_TIMESTAMP", "LOCALTIMESTAMP",
                                                      "CURRENT_TIMESTAMP"};
  return tipo == TTipoMotor::SQLite ? sqlite : pg;
}

namespace {

// A PostgreSQL U&"..." name with its \XXXX and \+XXXXXX escapes undone.
QString DecodificarUnicode(const QString& s) {
  QString r;
  for (int i = 0; i < s.size(); ++i) {
    // An ordinary character, or a backslash at the very end, is copied as it stands.
    if (s[i] != QLatin1Char('\\') || i + 1 >= s.size()) {
      r += s[i];
      continue;
    }
    if (s[i + 1] == QLatin1Char('\\')) {
      r += QLatin1Char('\\');
      ++i;
      continue;
    }
    // A plus sign after the backslash announces six hexadecimal digits instead of four.
    const bool largo = s[i + 1] == QLatin1Char('+');
    const int n = largo ? 6 : 4;
    bool ok = false;
    // \0055PPER reads 0055, hexadecimal for U, and gives UPPER; \+000055PPER gives the same. If
    // the digits are not hexadecimal, the backslash is kept and the text goes on from the next
    // character.
    const uint cp = s.mid(i + (largo ? 2 : 1), n).toUInt(&ok, 16);
    if (!ok) {
      r += s[i];
      continue;
    }
    r += QString::fromUcs4(reinterpret_cast<const char32_t*>(&cp), 1);
    // Together with the loop's own step this moves past the whole escape: 5 characters for the
    // short form and 8 for the long one.
    i += n + (largo ? 1 : 0);
  }
  return r;
}

}  // namespace

// Returns the first function called in the statement that the engine's list lacks, in upper case,
// or an empty string if there is none. It works on tokens and takes a name followed by "(" as a
// call: SELECT PG_SLEEP(5) gives PG_SLEEP, while SELECT UPPER(A) gives nothing.
QString FuncionNoPermitida(const QString& sql, TTipoMotor tipo) {
  // Words that take parentheses without being functions.
  static const QSet<QString> noFunciones = {
      "IN", "EXISTS", "VALUES", "AS", "ON", "USING", "AND", "OR", "NOT", "SELECT", "FROM", "WHERE", "JOIN", "ANY", "ALL",
      "SOME", "OVER", "FILTER", "WITHIN", "ROW", "ARRAY", "WHEN", "THEN", "ELSE", "BETWEEN", "LIKE", "ILIKE", "IS", "BY",
      "UNION", "INTERSECT", "EXCEPT", "LATERAL", "DISTINCT", "HAVING", "LIMIT", "OFFSET", "ORDER", "GROUP", "ESCAPE", "SET",
      "INTO", "OPERATOR", "ROWS", "WINDOW", "PARTITION", "CASE", "END", "RETURNING", "WITH", "RECURSIVE", "INNER", "LEFT",
      "RIGHT", "FULL", "OUTER", "CROSS", "NATURAL", "SETS", "CUBE", "ROLLUP", "SIMILAR", "ONLY", "MATERIALIZED", "UPDATE",
      "DELETE", "TO", "OF", "FOR", "NULLS", "FIRST", "LAST", "ASC", "DESC"};
  const QList<TTokenSql> t = TokensSignificativos(sql);
  for (int i = 0; i + 1 < t.size(); ++i) {
    if (!t[i + 1].EsPuntuacion('(')) continue;
    QString nombre;
    if (t[i].Tipo == TTipoTokenSql::Palabra) {
      nombre = t[i].Mayusculas();
      // The exception holds for bare words: a quoted name is an identifier even if it spells a
      // keyword, so "IN"(1) goes on to be checked as a function.
      if (noFunciones.contains(nombre)) continue;
    } else if (t[i].Tipo == TTipoTokenSql::IdentificadorCitado) {
      nombre = t[i].Contenido();
      // U&"name" arrives as three tokens, U, & and the quoted part. Decoding it first means an
      // escaped spelling is looked up under the name PostgreSQL would resolve.
      if (i >= 2 && t[i - 1].Texto == QLatin1String("&") && t[i - 2].EsPalabra("U")) nombre = DecodificarUnicode(nombre);
      nombre = nombre.toUpper();
    } else {
      continue;
    }
    // A type with its modifiers: CAST(x AS VARCHAR(10)), x::NUMERIC(15,2); an alias's columns.
    if (i > 0 && (t[i - 1].EsPalabra("AS") || t[i - 1].Texto == QLatin1String("::"))) continue;
    // A common table expression's column list: name (a, b) AS [NOT] [MATERIALIZED] (...).
    int nivel = 0, j = i + 1;
    for (; j < t.size(); ++j) {
      if (t[j].EsPuntuacion('(')) ++nivel;
      if (t[j].EsPuntuacion(')') && --nivel == 0) break;
    }
    if (j + 2 < t.size() && t[j + 1].EsPalabra("AS") &&
        (t[j + 2].EsPuntuacion('(') || t[j + 2].EsPalabra("MATERIALIZED") || t[j + 2].EsPalabra("NOT")))
      continue;
    if (!FuncionesPermitidas(tipo).contains(nombre)) return nombre;
  }
  return {};
}

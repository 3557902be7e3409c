#pragma once
// One database session on one engine (SQLite file or PostgreSQL server) over Qt SQL, with the
// conversions that make both engines store and return the same values.
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QHash>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>

#include "EscrituraSQLite.h"
#include "EmpresasSesion.h"
#include "Esquema.h"

struct sqlite3;
struct pg_conn;
class TMurosSQLite;

enum class TTipoMotor { SQLite, PostgreSQL };

struct TConfigMotor {
  TTipoMotor Tipo = TTipoMotor::SQLite;
  QString Archivo;  // SQLite: the database file
  QString Host = QStringLiteral("127.0.0.1");  // PostgreSQL
  int Puerto = 5432;
  QString Base;
  QString Usuario;
  QString Clave;
  // PostgreSQL: the password of the client login role (KRolClienteLoginPg), with which client
  // statements run; empty: the same as Clave. Never shown nor logged.
  QString ClaveCliente;

  // "sqlite:/path/file.db" or "pg://user:password@host:port/base"
  static TConfigMotor DesdeUrl(const QString& url);
  QString Url(bool conClave = false) const;
  QString NombreBase() const;  // the file or the database name
};

// What a client-supplied statement may do while it runs (TSesionCliente).
struct TPermisosCliente {
  QStringList Escritura;  // tables it may write (upper case); empty: it only reads
  int TiempoMaxMs = 30000;
  // The statements' text is the client's (SQLite: one statement per call, the engine's limits
  // and memory budget for client text, no savepoints, the main tables only through the session's
  // company views); false for the server's own statements that carry the client's values (a
  // delta, built from the schema with the values bound, which addresses the main tables itself
  // within the session's companies).
  bool TextoCliente = true;
  // Filled while it runs on SQLite: the tables it writes, as the engine resolved them, and how
  // ("UPDATE", "DELETE", "INSERT").
  QStringList TablasEscritas;
  QStringList Operaciones;
};

// The roles of a PostgreSQL installation (docs/servidor.md): the schema's owner, the role that
// holds the client's grants and the login role client statements run as (a member of that role
// only). The service logs in with another role, also a member of the client role.
inline const QString KRolDuenioPg = QStringLiteral("quorvex_duenio");
inline const QString KRolClientePg = QStringLiteral("quorvex_cliente");
inline const QString KRolClienteLoginPg = QStringLiteral("quorvex_cliente_login");
inline const QString KEsquemaClientePg = QStringLiteral("qvx_cliente");

// Rows a transaction has inserted, updated and deleted in one table so far (PostgreSQL).
struct TEscriturasTabla {
  qint64 Insertadas = 0;
  qint64 Actualizadas = 0;
  qint64 Borradas = 0;
  bool operator==(const TEscriturasTabla&) const = default;
};

class TMotor {
 public:
  // Opens a new, independent connection. Throws EDatabaseError when it cannot.
  explicit TMotor(const TConfigMotor& config, const TEsquema& esquema = TEsquema::Quorvex());
  ~TMotor();
  TMotor(const TMotor&) = delete;
  TMotor& operator=(const TMotor&) = delete;

  TTipoMotor Tipo() const { return FConfig.Tipo; }
  const TConfigMotor& Config() const { return FConfig; }
  // Engine name of the login answer: "PG" or "SQLITE".
  QString NombreMotor() const;
  QSqlDatabase& Db() { return FDb; }
  const TEsquema& Esquema() const { return FEsquema; }

  // Creates the missing tables and indexes (and the engine shims). Idempotent.
  void CrearEsquema();
  bool TablaExiste(const QString& tabla);

  // Prepares `sql` (named or positional placeholders); throws EDatabaseError with the engine's text.
  QSqlQuery Preparar(const QString& sql);
  // Prepares, binds the values in order and executes. Returns the executed query.
  QSqlQuery Ejecutar(const QString& sql, const QVariantList& valores = {});
  // Executes `query` (already bound); throws EDatabaseError with the engine's text.
  void Exec(QSqlQuery& query);
  void Exec(const QString& sql);
  // The engine's message of an error, without Qt's driver prefix noise.
  static QString TextoError(const QSqlError& e);

  // Value as it must be bound for a column of type `tipo` (dates as canonical text on SQLite).
  QVariant ValorParaMotor(const QVariant& v, TFieldType tipo) const;
  // Value as read from the engine, coerced to the Qt type of `tipo`.
  QVariant ValorDesdeMotor(const QVariant& v, TFieldType tipo) const;

  // Inserts rows into a schema table in one transaction, typed by the schema's columns.
  void InsertarLote(const QString& tabla, const QStringList& columnas, const QList<QVariantList>& filas);

  // SQLite: waits up to `esperaMaxMs` for this file's turn to write (EscrituraSQLite.h).
  void Comenzar(int esperaMaxMs = KEsperaTurnoEscrituraMs);
  void Confirmar();
  void Deshacer();
  bool EnTransaccion() const { return FEnTransaccion; }
  // What the engine itself says: the connection is inside a transaction (open or aborted).
  bool EnTransaccionMotor() const;

  QDateTime FechaServidor();

  // PostgreSQL: the server closed the connection (or it broke). Reconectar opens it again with
  // the same settings and, for a server's session, its roles' checks and its user.
  bool ConexionPerdida() const;
  void Reconectar();

  // Makes this connection the session of an application server: on PostgreSQL it refuses a
  // superuser or a login without the client role, and reads GN_USUAR through the client view; on
  // SQLite it installs that view and the authorizer's hooks. `usuario` (SesionUsuario) is whose
  // mailbox password client statements may read.
  void PrepararSesionServidor();
  // The SELECT of the client view of GN_USUAR on PostgreSQL (the role set-up creates it).
  static QString SelectVistaUsuariosPg();
  void FijarUsuarioSesion(const QString& usuario);
  const QString& UsuarioSesion() const { return FUsuarioSesion; }
  // The client's address that the session's log rows take (FijarDireccionSesion in
  // PoliticaEscritura.h sets it on every connection of the session).
  void FijarDireccionSesion(const QString& d) { FDireccionSesion = d; }
  const QString& DireccionSesion() const { return FDireccionSesion; }
  // The companies whose rows this session's statements read and write (EmpresasSesion.h); on
  // PostgreSQL registered for the connection at once (outside a transaction).
  void FijarEmpresasSesion(const TEmpresasSesion& empresas);
  const TEmpresasSesion& EmpresasSesion() const { return FEmpresas; }
  // Changes with every FijarEmpresasSesion: another connection of the session registers again.
  quint64 GeneracionEmpresas() const { return FGeneracionEmpresas; }
  TVistasEmpresasSQLite& VistasEmpresas() { return FVistasEmpresas; }
  const TVistasEmpresasSQLite& VistasEmpresas() const { return FVistasEmpresas; }
  bool SesionServidor() const { return FSesionServidor; }
  // PostgreSQL: every connection of this session that runs client text (ClientePg.h) calls this
  // right after it opens, before any client text runs on it (`abierta`), and as it closes, with
  // its backend's process id: what the database must know of the session for that connection is
  // registered here. What it throws fails the open.
  std::function<void(int pid, bool abierta)> AlConexionCliente;
  // What every such connection calls: registers the session's companies for it (PostgreSQL), then
  // tells AlConexionCliente.
  void ConexionCliente(int pid, bool abierta);
  // While it lives, statements on the connection are the server's own again (a user-defined
  // function that reads as the server inside a client statement).
  class TSinPermisos {
   public:
    explicit TSinPermisos(TMotor& m) : M(m), P(m.FPermisos) { M.FPermisos = nullptr; }
    ~TSinPermisos() { M.FPermisos = P; }
    TSinPermisos(const TSinPermisos&) = delete;
    TSinPermisos& operator=(const TSinPermisos&) = delete;

   private:
    TMotor& M;
    TPermisosCliente* P;
  };
  // Why the authorizer, the time limit, the memory budget or a length limit stopped the last
  // client statement (SQLite), or empty.
  const QString& MotivoNegado() const;

  // The engine's canonical text for a date-time on SQLite: "yyyy-MM-dd HH:mm:ss.zzz".
  static QString TextoFechaSQLite(const QDateTime& d);

  // PostgreSQL: the statements that give a connection this session's settings (those of every
  // connection, then a server session's search path), for another connection of the same session;
  // and the one that tells client statements whose session it is (a server session's only).
  static QStringList AjustesConexionPg();
  QStringList AjustesSesionPg() const;
  // `local`: for the open transaction only.
  static QString SentenciaUsuarioPg(const QString& usuario, bool local = false);
  // PostgreSQL: the exception of a failed client statement whose SQLSTATE is `estado` (the time
  // limit, a missing right, the read-only transaction), with the engine's text `texto`.
  [[noreturn]] static void FalloClientePg(const QString& texto, const QString& estado, int tiempoMaxMs);

  // The engine's own handle (null on the other engine), for writes that run straight on it.
  sqlite3* HandleSQLite() const;
  pg_conn* HandlePg() const;
  // Statements the resolver prepared on this PostgreSQL session through libpq, by text: they live
  // as long as the connection (Reconectar forgets them).
  struct TSentenciasPg {
    QHash<QString, QByteArray> Nombres;
    qint64 Siguiente = 0;
  };
  TSentenciasPg& SentenciasPg() { return FSentenciasPg; }

 private:
  // PostgreSQL's driver streams forward-only results row by row, and a second statement on the
  // connection then swallows the rest of the first: there, results are buffered whole instead.
  bool SoloAdelante() const { return FConfig.Tipo == TTipoMotor::SQLite; }
  void RegistrarFuncionesSQLite();
  QString Ddl(const TTabla& t) const;
  void Configurar();  // the connection's own settings, after it opens
  QString TipoSql(const TColumna& c) const;

  friend class TSesionCliente;
  static int Autorizar(void* motor, int accion, const char* a, const char* b, const char* base, const char* vista);
  static int Progreso(void* motor);
  [[noreturn]] void Fallo(const QSqlError& e) const;
  // SQLite, a client's text: its one statement, checked by the engine (MurosSQLite.h).
  QString TextoPreparable(const QString& sql);
  // Ends whatever transaction a failed COMMIT or ROLLBACK left open, on the engine's handle.
  void CerrarTransaccionFallida();

  TConfigMotor FConfig;
  const TEsquema& FEsquema;
  QString FUsuarioSesion;
  QString FDireccionSesion;
  bool FSesionServidor = false;
  TPermisosCliente* FPermisos = nullptr;  // set while a client statement runs
  qint64 FLimite = 0;                      // msecs since epoch at which it is stopped (SQLite)
  mutable QString FNegado;                 // why the authorizer refused, for the message
  std::unique_ptr<TMurosSQLite> FMuros;    // SQLite, while a client statement runs
  int FEscriturasAutorizadas = 0;          // writes the authorizer allowed while preparing
  QString FArchivoCanonico;                // SQLite: whose writers take turns
  std::unique_ptr<TTurnoEscritura> FTurno; // held while a write transaction is open
  QString FNombreConexion;
  QSqlDatabase FDb;
  bool FEnTransaccion = false;
  TSentenciasPg FSentenciasPg;
  TEmpresasSesion FEmpresas;
  quint64 FGeneracionEmpresas = 0;
  TVistasEmpresasSQLite FVistasEmpresas;
};

// Runs client-supplied statements under the database's own enforcement, for as long as it lives:
// - SQLite: an authorizer that allows reads of the schema's non-internal tables, the functions of
//   the allow list and writes to `permisos.Escritura` only; for client text also one statement per
//   call, the engine's limits and a memory budget (MurosSQLite.h); a watchdog and the progress
//   handler stop it at the time limit. With writes allowed it also opens a transaction, in the
//   file's turn.
// - PostgreSQL: a transaction (READ ONLY unless writes are allowed) as the client role, with
//   SET LOCAL statement_timeout; nothing it sets survives the transaction. Only for the server's
//   own statements there (deltas): client text runs on client login connections (ClientePg.h).
// Errors of statements run inside come out as EAppServerError with a clear Spanish text
// (TMotor's Preparar, Ejecutar and Exec). Not confirmed: rolled back on destruction.
class TSesionCliente {
 public:
  TSesionCliente(TMotor& motor, TPermisosCliente& permisos);
  ~TSesionCliente();
  TSesionCliente(const TSesionCliente&) = delete;
  TSesionCliente& operator=(const TSesionCliente&) = delete;
  void Confirmar();
  void Deshacer();

 private:
  void Soltar();
  void DevolverRol();
  TMotor& M;
  TPermisosCliente& P;
  bool FTransaccion = false;
  bool FActiva = false;
};

// Functions client statements may call (upper case), by engine.
const QStringList& FuncionesPermitidas(TTipoMotor tipo);
// The first function a PostgreSQL statement calls that is not in the allow list, or empty.
QString FuncionNoPermitida(const QString& sql, TTipoMotor tipo);

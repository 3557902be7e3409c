#pragma once
// Client text on PostgreSQL. What a client sends runs only on connections that log in as the client
// login role (KRolClienteLoginPg: the client's grants and nothing stronger), and only as the body
// of DECLARE ... CURSOR FOR (reads) or of PREPARE ... AS (writes), sent through the extended query
// protocol. The server refuses more than one statement there, and those two take a query or a
// data change only: no SET, no role change, no utility statement, no data-modifying WITH in a
// cursor. A statement that cannot be declared or prepared is refused, never run another way.
// Every client transaction is opened by the server with BEGIN READ ONLY (or READ WRITE for
// EjecutarSQL) and SET LOCAL of each limit; a connection that ran client text is reset
// (DISCARD ALL, then the session's settings again) before its next transaction.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "Motor.h"

struct pg_result;

// The connection is there and has not broken, counting what the server sent while it was idle (it
// ended the backend: a restart, an administrator), so that a connection already gone is known
// before a call is sent on it. Waits (up to a fraction of a second) only when something came.
bool ConexionPgViva(pg_conn* c);

// What a failed statement said, as the driver words it: the engine's message and its SQLSTATE.
struct TFalloPg {
  QString Texto;
  QString Estado;
  bool Perdida = false;  // the connection broke
};
TFalloPg FalloPg(pg_conn* c, const pg_result* r);

// Runs the server's own statements (one or several, simple protocol) in one round trip. Returns
// the last result that holds rows, if any (the caller frees it); on failure, fills `fallo` with
// the first error and returns nullptr. Never for client text.
pg_result* CorrerPg(pg_conn* c, const QByteArray& sql, std::optional<TFalloPg>& fallo);

// A parameter's value as text for the server to read as the type the statement gives it (nullopt:
// NULL), as the driver writes its literals. A date-time goes as its own wall-clock time.
std::optional<QByteArray> TextoParametroPg(const QVariant& v);

// A statement whose :NAME parameters became $1, $2 ... (one for each occurrence, as the driver
// binds them), with their values by number (`valores` by upper-case name; a name without one is
// NULL).
struct TSentenciaPg {
  QByteArray Texto;
  QList<std::optional<QByteArray>> Valores;
};
TSentenciaPg SentenciaPg(const QString& sql, const QVariantMap& valores);

// The refusal or error a failed client statement gives: the time limit, a missing right, the
// read-only transaction, a text that is not one query (or one data change), else the engine's.
[[noreturn]] void LanzarFalloClientePg(const TFalloPg& f, int tiempoMaxMs, bool escritura);

// The limits every client transaction is opened with (SET LOCAL), whatever the role's defaults.
struct TLimitesClientePg {
  int TiempoMaxMs = 30000;    // statement_timeout, and lock_timeout: no lock wait outlives it
  int InactividadMaxMs = 0;   // idle_in_transaction_session_timeout (0: none)
  int MemoriaKb = 4096;       // work_mem of each sort or hash
};

// One connection of a session that runs client text, as the client login role. It opens when
// first needed and again after an outage; right after it opens (and before it closes) the
// session hears of it through TMotor::AlConexionCliente.
class TConexionClientePg {
 public:
  TConexionClientePg(TMotor& motor, const TLimitesClientePg& limites);
  ~TConexionClientePg();
  TConexionClientePg(const TConexionClientePg&) = delete;
  TConexionClientePg& operator=(const TConexionClientePg&) = delete;

  const TLimitesClientePg& Limites() const { return FLimites; }
  // The connection, or null when there is none.
  pg_conn* Handle() const { return FConexion; }
  // The connection is there and has not broken.
  bool Viva() const;
  // Opens a new connection (the old one goes). Throws EDatabaseError with why it could not.
  void Conectar();
  // Drops the connection.
  void Olvidar();
  // Grows with every new connection: what lived on an older one is gone.
  quint64 Generacion() const { return FGeneracion; }
  // False once the session's companies changed since the connection registered them (a new login).
  bool EmpresasAlDia() const { return !FConexion || FGeneracionEmpresas == FMotor.GeneracionEmpresas(); }

  // Opens a client transaction (READ ONLY unless `escritura`) with every limit and the session's
  // user, then runs the server's `despues` in the same round trip; returns its last result with
  // rows, or nullptr with `fallo` set. The connection is opened first when there is none or it
  // broke, and reset when it ran client text before; one found dead on the way is opened again
  // (nothing of the client's had been sent). Throws EDatabaseError when it cannot connect.
  pg_result* Comenzar(bool escritura, const QByteArray& despues, std::optional<TFalloPg>& fallo);

  // Runs one client statement that writes (EjecutarSQL): `sql` with its :NAME parameters as
  // PREPARE ... AS, then EXECUTE with the values, in a READ WRITE transaction of its own.
  // `comprobar` gets what the statement wrote, by upper-case table name as the engine counts it
  // (pg_stat_xact_user_tables, whatever the statement's spelling), and every kind of write the
  // owner's statement triggers noted, whether it touched rows or not (EscriturasAnotadasPg),
  // before the commit; whatever it throws rolls everything back. Returns the rows it touched.
  int EjecutarEscritura(
      const QString& sql, const QVariantMap& valores,
      const std::function<void(const QMap<QString, TEscriturasTabla>&, const QMultiMap<QString, QString>&)>& comprobar);

 private:
  void Preparar();
  TMotor& FMotor;
  TLimitesClientePg FLimites;
  pg_conn* FConexion = nullptr;
  quint64 FGeneracion = 0;
  int FPid = 0;
  quint64 FGeneracionEmpresas = 0;  // of the session's companies it registered
  bool FUsada = false;  // ran a client transaction since it was last reset
};

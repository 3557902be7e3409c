#pragma once
// Rows read straight from the engines' C libraries. Qt's driver holds the whole result of a
// scrollable query as one PGresult; converting each value through QSqlQuery::value() costs more
// than the query itself. This reads the same result and builds the same values the driver would
// (then TMotor::ValorDesdeMotor), so the answers do not change; only the way to them is shorter.
#include <QList>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariantList>
#include <QVariantMap>
#include <memory>

#include "ClientePg.h"
#include "TiposCampo.h"

class TMotor;
struct pg_conn;
struct pg_result;

// Appends up to `cantidad` rows (-1: all) of `q`'s result from row `siguiente` on, which it
// advances, typed as `tipos`. Returns false when `q` holds no libpq result (another driver, or a
// forward-only query): the caller reads through Qt then. `quedan` says whether rows are left.
bool LeerFilasPg(const QSqlQuery& q, const TMotor& m, const QList<TFieldType>& tipos, int cantidad, int& siguiente,
                 QList<QVariantList>& filas, bool& quedan);

// SQLite: steps `q`'s statement itself for the rows after the first, which Qt's driver has already
// read when the query ran (`leidas` counts the rows handed out so far). Text comes as UTF-8, never
// through the engine's UTF-16 conversion. The authorizer and the progress handler stay on the
// handle, as for any statement. Returns false when `q` is not a forward-only SQLite query with
// the driver's default number policy: the caller reads through Qt. An engine error throws
// EDatabaseError with its text (or EAppServerError with what the authorizer or the time limit
// said, `motivo`, when it stopped the statement).
bool LeerFilasSQLite(QSqlQuery& q, const TMotor& m, const QList<TFieldType>& tipos, int cantidad, int& leidas,
                     QList<QVariantList>& filas, bool& quedan);

class TConexionLecturaPg;

// A client statement's rows on PostgreSQL read packet by packet from a server-side cursor of the
// session's read connection (TConexionLecturaPg): the first packet comes without the rest of the
// result being computed or sent. The values are those of the driver's way (LeerFilasPg).
class TCursorPg {
 public:
  ~TCursorPg();  // closes the cursor (and the read transaction with the last one)
  TCursorPg(const TCursorPg&) = delete;
  TCursorPg& operator=(const TCursorPg&) = delete;

  // The result's columns, as the driver describes them.
  const QSqlRecord& Registro() const { return FRegistro; }
  // Appends up to `cantidad` rows (-1: all that are left) typed as `tipos`, fetching from the
  // server as needed (one row more than asked, so the end is known without another round trip).
  // Returns whether rows are left. A failed fetch throws what a client statement's failure gives
  // (the time limit, a right, the read-only transaction, else the engine's text) and closes it.
  bool Leer(const TMotor& m, const QList<TFieldType>& tipos, int cantidad, QList<QVariantList>& filas);
  // The rows it holds between calls.
  const QList<QVariantList>& Resto() const { return FResto; }

 private:
  friend class TConexionLecturaPg;
  TCursorPg(TConexionLecturaPg& conexion, QByteArray nombre);
  void Traer(int cantidad);  // FETCH; -1: all
  void Soltar();             // the server's cursor goes; the rows already fetched stay
  TConexionLecturaPg& FConexion;
  QByteArray FNombre;
  quint64 FGeneracion = 0;   // of the connection it was declared on
  bool FDeclarado = false;   // still open on the server
  pg_result* FResultado = nullptr;
  int FSiguiente = 0;        // next row of FResultado
  QList<QVariantList> FResto;  // rows fetched and not yet handed out, between calls
  QSqlRecord FRegistro;
  QList<unsigned int> FOids;
  int FPrecision = 0;        // the driver's numerical precision policy
};

// PostgreSQL: a second connection of a server session, logged in as the client login role, for
// every client statement (ClientePg.h). Its cursors live in one transaction, READ ONLY, with every
// limit set by the server (the statement time limit per fetch), which is open only while a cursor
// is; each failing statement is fenced by a savepoint so the other cursors go on. The session's own
// connection stays free for everything else between packets (writes included), and a
// continuation reads exactly the rest of the original result.
class TConexionLecturaPg {
 public:
  // `inactividadMaxMs`: how long its transaction may stay idle between fetches before the database
  // ends the connection (0: no limit): a forgotten cursor cannot hold its snapshot and locks for hours.
  TConexionLecturaPg(TMotor& motor, int tiempoMaxMs, int inactividadMaxMs = 0);
  ~TConexionLecturaPg();
  TConexionLecturaPg(const TConexionLecturaPg&) = delete;
  TConexionLecturaPg& operator=(const TConexionLecturaPg&) = delete;

  // Declares a cursor for `sql` (its :NAME parameters take `valores`, by upper-case name; a name
  // without a value is NULL) and fetches its first `cantidad` rows (-1: all; 0: only the
  // columns and one row ahead). A statement that cannot be declared is refused with the
  // engine's reason (EAppServerError for the client's faults, EDatabaseError otherwise).
  std::unique_ptr<TCursorPg> Abrir(const QString& sql, const QVariantMap& valores, int cantidad);

  int CursoresAbiertos() const { return FAbiertos; }
  // The read transaction is open (only while cursors are).
  bool EnTransaccion() const;

 private:
  friend class TCursorPg;
  quint64 Generacion() const;  // a new connection loses the cursors of the one before
  void Olvidar();  // the connection goes, and every cursor on it
  // After a failed statement: `conOtros` while other cursors are open, else the whole transaction
  // is rolled back. A connection that cannot be put right is dropped.
  void Deshacer(const QByteArray& conOtros);
  void Cerrar(TCursorPg& c);
  TMotor& FMotor;
  TConexionClientePg FCliente;
  int FAbiertos = 0;
  quint64 FContador = 0;
  QByteArray FPendiente;    // statements sent ahead of the next ones (a savepoint's release)
  QString FUsuario;         // whose session the open transaction was told it is
};

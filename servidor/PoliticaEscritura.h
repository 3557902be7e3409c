#pragma once
// Who may write what, judged by the server for every table a client writes (rights flags, owners
// of notes, the write-once log), and the columns the server stamps itself on every write (who,
// when, from where) whatever the client sent.
#include <QDateTime>
#include <QMultiMap>
#include <QString>
#include <QStringList>
#include <optional>

#include "Esquema.h"
#include "Paquete.h"

class TMotor;

enum class TOperacionEscritura { Alta, Cambio, Baja };

// How a write reaches its table: the rows of a delta, or a client statement (EjecutarSQL).
enum class TViaEscritura { Delta, Sentencia };

struct TUsuarioEscritura {
  bool Autenticado = false;  // false: an in-process caller nobody logged in as acts with every right
  QString Usuario;           // COD_USUA
  QString Derechos;          // the nine flags as they apply (adjusted by the type letter)
};

// "INSERT", "UPDATE", "DELETE" (any case) as an operation; nothing for any other word.
std::optional<TOperacionEscritura> OperacionDeSentencia(const QString& palabra);

// Throws EAppServerError naming the user, the table and what is missing when `u` may not do `op`
// on `t` by `via`. Judged by the kind of write alone, however many rows it would touch.
void ExigirDerecho(const TUsuarioEscritura& u, const TTabla& t, TOperacionEscritura op, TViaEscritura via);

// Every row of a delta to `t`: the right of its kind and, on notes and on the attachments and mail
// details of a note, that the note is the user's own, as stored and as it would be written.
// Reads the owners on `m` as the server; throws EAppServerError on the first refused row.
void ExigirEscrituraDelta(TMotor& m, const TUsuarioEscritura& u, const TTabla& t, const TDelta& delta);

// Tables whose rows clients only add (GN_LOGBO): on PostgreSQL the client role gets INSERT alone.
bool ExigeSoloAltas(const TTabla& t);

// The columns the server stamps on every insert and update of `t` (ACT_USUA, ACT_HORA; LOG_USUA,
// LOG_FECH, LOG_IPDI of GN_LOGBO): a delta's old values of them prove nothing about the row.
bool ColumnaSellada(const TTabla& t, const QString& columna);

// A delta as the server writes it: those columns of every row it adds or changes take the
// session's user, `hora` (the server's clock) and, in the log, `direccion`; fields the client did
// not send are added. Nothing when nobody logged in.
void SellarDelta(TDelta& d, const TTabla& t, const QString& usuario, const QDateTime& hora, const QString& direccion);

// SQLite: what the stamping triggers of the session call (qvx_direccion()); once per connection.
void PrepararSellosSQLite(TMotor& m);
// SQLite: while it lives, the rows a client statement adds to or changes in `tablas` are stamped
// by temporary triggers of the session (for a logged-in user); made only for such statements, so
// that deltas, stamped by SellarDelta, do not pay for them. PostgreSQL: nothing (the owner's
// triggers, SentenciasSellosPg, stamp every write).
// SQLite: the stamped columns of `t` with the expressions that give their values in the session
// (none when nobody logged in).
QMap<QString, QString> SellosSQLite(const TMotor& m, const TTabla& t);
class TSellosSentencia {
 public:
  TSellosSentencia(TMotor& m, const QStringList& tablas);
  ~TSellosSentencia();
  TSellosSentencia(const TSellosSentencia&) = delete;
  TSellosSentencia& operator=(const TSellosSentencia&) = delete;

 private:
  TMotor& M;
  QStringList FDisparadores;
};
// PostgreSQL: the statements, run as the schema's owner, that create the stamping function and
// its triggers on every table that has the columns, and the triggers that note each statement's
// kind of write (EscriturasAnotadasPg). Idempotent.
QStringList SentenciasSellosPg(const TEsquema& esquema);
// PostgreSQL: every kind of write each client statement of the open transaction did to each table
// ("UPDATE", ...), by upper-case table name, as the owner's statement triggers note them: they fire
// once per statement whether it touched rows or not (SentenciasSellosPg creates them).
QMultiMap<QString, QString> EscriturasAnotadasPg(TMotor& m);
// The same from the value of the setting the triggers write, read by another connection's
// transaction with LecturaEscriturasAnotadasPg().
QMultiMap<QString, QString> EscriturasAnotadasPg(const QString& valor);
QByteArray LecturaEscriturasAnotadasPg();

// The client's address that log rows take (LOG_IPDI), for the session on `m`; set again after a
// reconnection.
void FijarDireccionSesion(TMotor& m, const QString& direccion);

#pragma once
// The server's providers: each has a name, optionally its own statement and the table its updates
// go to. Opening a provider runs its statement (or the client's SELECT), describes the result from
// the schema and hands out rows, all at once or packet by packet.
#include <QHash>
#include <deque>
#include <map>
#include <QSqlQuery>
#include <QString>
#include <memory>
#include <optional>

#include "Dialecto.h"
#include "LectorFilas.h"
#include "Motor.h"
#include "Paquete.h"

struct TDefProveedor {
  QString Nombre;
  QString Sentencia;      // the provider's own statement; empty: the client must send one
  QString TablaPrincipal; // where its updates go; empty: the first table of the statement
};

// Every provider the module uses, with the statements the server owns.
const QList<TDefProveedor>& DefinicionesProveedores();

class TProveedores {
 public:
  // `tiempoMaxMs`: how long one client statement (or one fetch of its rows) may run.
  // `maxBytesRespuesta`: about how much one answer may hold (0: no limit); more rows stay in the
  // cursor. `maxCursores`: open cursors of the session; one more drops the least recently used.
  // `maxBytesDescarga`: about how much the rows parked by DescargarCursores may hold in all (0: no
  // limit), measured as the answer limit measures them; a cursor that would pass it is dropped.
  // `inactividadCursorMs`: how long a PostgreSQL read on demand may wait for its next fetch
  // (TConexionLecturaPg; 0: no limit).
  TProveedores(TMotor& motor, const TDialecto& dialecto, int tiempoMaxMs = 30000, qint64 maxBytesRespuesta = 0,
               int maxCursores = 32, qint64 maxBytesDescarga = 0, int inactividadCursorMs = 0);
  ~TProveedores();
  TProveedores(const TProveedores&) = delete;
  TProveedores& operator=(const TProveedores&) = delete;
  // Bytes of rows the session's half-read cursors hold between calls.
  qint64 Retenido() const { return FRetenido; }

  QStringList Nombres() const;
  const TDefProveedor& Definicion(const QString& nombre) const;  // throws EAppServerError when unknown

  // Opens (grReset, grMetaDataOnly) or continues a cursor. With `cursor` the caller reads by handle
  // (IAppServer): in, the caller's previous cursor (open) or the one to read (continuation); out,
  // its handle, empty once read to the end. Without it the cursor is found by provider, statement
  // and values, and an open replaces the handle-less cursor of the same statement and values.
  TDataPacket Abrir(const QString& proveedor, int cantidad, int opciones, const QString& sentenciaCliente,
                    const TPacketParams& params, QString* cursor = nullptr);
  // The provider's cursors opened without a handle.
  void Cerrar(const QString& proveedor);
  // The cursor with that handle, when it is the provider's (nothing when it is not there).
  void CerrarCursor(const QString& proveedor, const QString& cursor);
  void CerrarTodos();
  // Reads what open cursors still hold into memory, before the connection writes. Within the
  // limits on parked rows and on one statement's time: a cursor past either is dropped with why,
  // never left with part of its rows.
  void DescargarCursores();
  // Drops every cursor without reading it (its connection is gone).
  void OlvidarCursores();
  // SQLite: drops the half-read cursors left unread longer than the cursor idle limit, and those
  // whose snapshot holds the write-ahead log past its limit (CorteWalSQLite), each with why.
  void BarrerCursores();

  // A single SELECT, or throws EAppServerError saying why not. Internal tables are refused.
  void ValidarSelect(const QString& sql) const;
  // Refuses any statement that names a server-internal table.
  void ValidarTablas(const QString& sql) const;
  // Refuses a call of a function outside the allow list, naming it (PostgreSQL; SQLite's
  // authorizer does it as the engine resolves the statement).
  void ValidarFunciones(const QString& sql) const;

 private:
  struct TCursor {
    QString Proveedor;               // the provider's name as defined
    QString Clave;                   // opened without a handle: provider, statement and values; else empty
    QString Sentencia;
    // SQLite: the read connection its statement runs on (before Consulta: it must outlive it).
    std::shared_ptr<TMotor> Lector;
    quint64 Instantanea = 0;         // its snapshot began after that many commits (CommitsSQLite)
    QSqlQuery Consulta;
    QList<TPacketField> Campos;
    QList<QVariantList> Pendientes;  // rows already read from the engine, not yet handed out
    bool Vivo = false;               // the engine cursor may still hold rows
    int Leidas = 0;                  // rows read from the engine so far (the next of a PostgreSQL result)
    quint64 Orden = 0;               // when it was opened
    quint64 Uso = 0;                 // when it was last opened or read
    qint64 UsoMs = 0;                // and at what time
    qint64 Retenido = 0;             // bytes of the rows it holds between calls, as last counted
    qint64 BytesMedidos = 0;         // size of the rows handed out under the answer limit, and how many
    qint64 FilasMedidas = 0;
    std::unique_ptr<TCursorPg> Servidor;  // PostgreSQL, read on demand: the cursor on the read connection
  };
  using TMapa = std::map<QString, TCursor>;
  static QString ClaveCursor(const QString& proveedor, const QString& sentencia, const TPacketParams& params);
  QString NuevoManejador() const;
  // The handle-less cursor of that key; with only the provider named, its latest handle-less one.
  TMapa::iterator BuscarSinManejador(const QString& proveedor, const QString& clave, bool soloProveedor);
  // Drops a cursor, keeping why for a later call that names it.
  void Quitar(TMapa::iterator it, const QString& motivo);
  [[noreturn]] void FallarCursor(const QString& proveedor, const QString& cursor) const;
  QList<TPacketField> Describir(const QSqlRecord& rec, const QString& sql, const QString& tablaPrincipal) const;
  void Leer(TCursor& c, int cantidad, QList<QVariantList>& filas);
  // `tiempoMaxMs`: the time limit of this read (SQLite), the statement's when not given.
  void LeerMotor(TCursor& c, int cantidad, QList<QVariantList>& filas, int tiempoMaxMs = 0);
  // Counts again what `c` holds; past the session's limit (maxBytesDescarga) or the service's
  // (PresupuestoCursores.h) the least recently used cursors go, `c` the last.
  void Contar(TMapa::iterator it);
  // SQLite: the engine's statement is done; its read connection is free for another snapshot.
  static void Terminar(TCursor& c);
  // SQLite: the read connection a new statement runs on (see Abrir).
  std::shared_ptr<TMotor> LectorSQLite();
  TMotor& FMotor;
  const TDialecto& FDialecto;
  std::unique_ptr<TConexionLecturaPg> FLecturaPg;  // opened with the first on-demand read; outlives the cursors
  // SQLite: the read connection new statements go to, and the commits counted when its snapshot
  // began (CommitsSQLite); the cursors on older ones keep theirs.
  std::shared_ptr<TMotor> FLectorSQLite;
  quint64 FCommitsLector = 0;
  quint64 FInstantaneaLector = 0;  // commits before its snapshot began
  qint64 FVersionDatos = -1;  // PRAGMA data_version of the session's own connection, last seen
  TMapa FCursores;  // by handle
  std::deque<std::pair<QString, QString>> FQuitados;  // handles dropped lately, with why
  quint64 FOrden = 0;
  qint64 FRetenido = 0;
  int FTiempoMaxMs;
  qint64 FMaxBytes;
  size_t FMaxCursores;
  qint64 FMaxDescarga;
  int FInactividadCursorMs;
};

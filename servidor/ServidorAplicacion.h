#pragma once
// The application server over one database session: providers, update resolution and the named
// operations. Used in process (local mode) and, one instance per session, by the HTTP service.
// Not thread-safe: one instance is used by one thread at a time.
#include <QHash>
#include <QString>
#include <memory>

#include "Acceso.h"
#include "IAppServer.h"
#include "Dialecto.h"
#include "Motor.h"
#include "PoliticaEscritura.h"
#include "RolesPg.h"

class TProveedores;
class TFuncionesRemotas;
class TConexionClientePg;

// The service's limit on one answer of rows: it travels, and a single huge one would hold the
// session's connection and the service's memory.
inline constexpr qint64 KMaxBytesRespuestaServicio = 4LL * 1024 * 1024;
// What a session may park of its half-read cursors: some 300 000 rows of the module's widest
// grids (the memory they take is a few times their size in an answer).
inline constexpr qint64 KMaxBytesDescarga = 64LL * 1024 * 1024;

struct TOpcionesServidor {
  QString FormatoFecha = QStringLiteral("dd/MM/yyyy");  // short date format of the login answer
  QString Version = QStringLiteral("1.0.0");
  QString FechaVersion = QStringLiteral("2026-12-22");
  int Hilos = 1;
  bool Traza = false;
  // How long one client statement may run, in milliseconds (statement_timeout / progress handler).
  int TiempoMaxConsultaMs = 30000;
  // About how large one answer of AS_GetRecords may be (0: no limit). A larger one is cut at a row
  // boundary and comes with Eof false: the rest is fetched from the same cursor. None in process,
  // where the rows go straight to the dataset; the service sets one (KMaxBytesRespuestaServicio).
  qint64 MaxBytesRespuesta = 0;
  // Open cursors of one session; opening one more drops the least recently used.
  int MaxCursores = 32;
  // About how much the rows the session's half-read cursors hold between calls may take in all (0:
  // no limit), measured as MaxBytesRespuesta measures an answer; past it the least recently used
  // go, each saying why. Where a SQLite database has no second connection (in memory) it also
  // bounds what is read ahead into memory before another open or a write.
  qint64 MaxBytesDescarga = KMaxBytesDescarga;
  // Seconds a half-read cursor may wait for its next fetch (0: no limit). On PostgreSQL it keeps a
  // read transaction open, holding back vacuum and DDL; past this the database ends the read
  // connection and the next fetch says to open again. On SQLite its snapshot holds back the
  // checkpoint of the write-ahead log: past this the cursor is dropped and says why.
  int InactividadCursorPgSeg = 600;
  // The tables deltas and EjecutarSQL may change (upper case): the module's, unless a deployment
  // that serves other programs widens it (on PostgreSQL the client role's grants must follow).
  QStringList TablasEscritura = TablasEscrituraModulo();
  // The session's client is reached without passing a network others may read: in process, over
  // loopback or over TLS. Only then does the server hand the user their mailbox password.
  bool CanalConfidencial = true;
};

struct TSesionServidor {
  bool Autenticado = false;
  QString Usuario;       // COD_USUA
  QString Programa;      // program code of the login
  QString IpCliente;
  QString Protocolo;
  QString TipoConexion;  // Set_Appserver
  QString ServidorNombre;
  int Empresa = 0;       // AsignaEmpresa
  bool LoginIntentado = false;  // a login was tried: until one succeeds, no data call is served
  QString Derechos;             // the nine rights flags as they apply (adjusted by the type letter)
  QList<int> Empresas;          // companies given to the user (GN_UEMPR)
};

class TServidorAplicacion : public IAppServer {
 public:
  explicit TServidorAplicacion(const TConfigMotor& config, TOpcionesServidor opciones = {});
  ~TServidorAplicacion() override;

  QStringList AS_GetProviderNames() override;
  TDataPacket AS_GetRecords(const QString& provider, int count, int options, const QString& commandText,
                            const TPacketParams& params) override;
  TDataPacket AS_GetRecords(const QString& provider, int count, int options, const QString& commandText,
                            const TPacketParams& params, QString& cursor) override;
  TApplyResult AS_ApplyUpdates(const QString& provider, const TDelta& delta, int maxErrors) override;
  void AS_CloseProvider(const QString& provider) override;
  void AS_CloseProvider(const QString& provider, const QString& cursor) override;

  QDateTime BuscarFechaServidor() override;
  void Set_Appserver(const QString& connectionKind, const QString& serverComputer) override;
  int ProgramLogin(const QVariantList& params, QVariantList& answer, QString& message) override;
  // ProgramLogin for a user whose password was already checked elsewhere (the service checks it
  // before the session and its connection exist): the rest of the login, on this connection.
  int ProgramLoginComprobado(const QVariantList& params, const TUsuarioLogin& usuario, QVariantList& answer,
                             QString& message);
  void AsignaEmpresa(const QVariantList& company) override;
  void ActualizarSalidas(const QString& programCode) override;
  int EjecutarSQL(const QVariantList& params, QVariantList& result, QString& error) override;
  void BuscarPathProgramaArreglo(const QVariant& programs, const QString& credentials, const QString& userTypeLetter,
                                 const QString& userCode, QVariantList& answer) override;
  int Generic(const QVariantList& call, QVariantList& answer) override;

  const TSesionServidor& Sesion() const { return FSesion; }
  // Drops the half-read cursors that hold the database too long (TProveedores::BarrerCursores).
  void BarrerCursores();
  TMotor& Motor() { return *FMotor; }
  TFuncionesRemotas& Funciones() { return *FFunciones; }
  const TOpcionesServidor& Opciones() const { return FOpciones; }
  // The client's address as the service sees it (the peer of its connection), which the next
  // login takes over the address the client reports; in process the reported one stands.
  void FijarDireccionCliente(const QString& direccion) { FDireccionCliente = direccion; }

 private:
  // Refuses data calls after a login that did not succeed. A server nobody logged in to serves
  // an in-process caller (tools, tests) with every right of the module.
  void ExigirSesion() const;
  // The logged-in user as the write policy judges it (PoliticaEscritura).
  TUsuarioEscritura UsuarioEscritura() const;
  // Forgets the previous login and makes sure of the connection; throws when it cannot be had.
  void EmpezarLogin();
  // After a login that did not succeed the session sees no company's rows.
  void OlvidarEmpresasSinLogin();
  // The table of the schema `tabla` names, when deltas and EjecutarSQL may write it; else throws.
  const TTabla& TablaEscribible(const QString& tabla) const;
  // A PostgreSQL connection the server dropped is opened again before the call; when it drops
  // during the call, a read (`repetible`) runs again and anything else reports it with the
  // engine's message.
  void AsegurarConexion();
  template <class F>
  auto ConReconexion(bool repetible, F&& f) -> decltype(f());
  std::unique_ptr<TMotor> FMotor;
  TOpcionesServidor FOpciones;
  TSesionServidor FSesion;
  std::unique_ptr<TDialecto> FDialecto;
  std::unique_ptr<TProveedores> FProveedores;
  std::unique_ptr<TFuncionesRemotas> FFunciones;
  std::unique_ptr<TConexionClientePg> FEscrituraPg;  // PostgreSQL: EjecutarSQL's client connection, opened with the first
  QString FDireccionCliente;
};

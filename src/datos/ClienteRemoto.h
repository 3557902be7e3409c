#pragma once
// The application server reached over HTTP (docs/protocol.md): the remote side of IAppServer.
// Answers are asked for in CBOR (JSON when the option or QVX_CODIFICACION_REMOTA=json says so, and
// from any server that answers JSON); requests go in CBOR once the server has answered in CBOR. Keeps the session token that ProgramLogin hands out and sends it with every call.
// When the server says the session is gone, the client logs in again with the session's login
// (kept in memory only), sets the session's server and company again and repeats the call once;
// a refused renewal raises the login's message. A continued fetch is not repeated: its cursor
// died with the old session, so the caller is told to open the query again.
// Like the in-process server, one instance is used by one thread at a time.
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "IAppServer.h"

namespace httplib {
class Client;
}
class TEscritorJson;

struct TOpcionesCliente {
  int ConexionSeg = 10;   // connecting
  int LecturaSeg = 300;   // waiting for an answer (long statements)
  int EscrituraSeg = 300;
  QString ArchivoCA;      // https: trusted certificates (PEM); empty: the system's
  bool VerificarCertificado = true;
  bool Comprimir = false;  // ask for compressed answers (slow links)
  // Ask for CBOR, the compact form; false (or QVX_CODIFICACION_REMOTA=json in the environment)
  // speaks JSON only.
  bool Cbor = true;
  // A session the server closed (idle too long, restarted) is opened again with the same login,
  // once, and the refused call repeated.
  bool RenovarSesion = true;
};

class TClienteRemoto : public IAppServer {
 public:
  // `url`: "http://host:port" or "https://host:port", optionally with a path prefix.
  // Throws EAppServerError when it is not such an address.
  explicit TClienteRemoto(const QString& url, TOpcionesCliente opciones = {});
  ~TClienteRemoto() override;  // ends the session on the server (best effort)

  QStringList AS_GetProviderNames() override;
  TDataPacket AS_GetRecords(const QString& provider, int count, int options, const QString& commandText,
                            const TPacketParams& params) override;
  TDataPacket AS_GetRecords(const QString& provider, int count, int options, const QString& commandText,
                            const TPacketParams& params, QString& cursor) override;
  TApplyResult AS_ApplyUpdates(const QString& provider, const TDelta& delta, int maxErrors) override;
  void AS_CloseProvider(const QString& provider) override;
  void AS_CloseProvider(const QString& provider, const QString& cursor) override;

  QDateTime BuscarFechaServidor() override;
  // Before a login the values are kept and sent with ProgramLogin (the session does not exist yet).
  void Set_Appserver(const QString& connectionKind, const QString& serverComputer) override;
  int ProgramLogin(const QVariantList& params, QVariantList& answer, QString& message) override;
  void AsignaEmpresa(const QVariantList& company) override;
  void ActualizarSalidas(const QString& programCode) override;
  int EjecutarSQL(const QVariantList& params, QVariantList& result, QString& error) override;
  void BuscarPathProgramaArreglo(const QVariant& programs, const QString& credentials, const QString& userTypeLetter,
                                 const QString& userCode, QVariantList& answer) override;
  int Generic(const QVariantList& call, QVariantList& answer) override;

  // Ends the session on the server; later calls need a new ProgramLogin (no renewal).
  void CerrarSesion();
  bool ConSesion() const { return !FToken.empty(); }
  const QString& Url() const { return FUrl; }
  // The server's last answer came in CBOR (and so do this client's requests now).
  bool HablaCbor() const { return FServidorCbor; }
  bool PideCbor() const { return FOpciones.Cbor; }

  // An answer's body and its encoding.
  struct TRespuesta {
    QByteArray Cuerpo;
    bool Cbor = false;
  };
  using TMiembros = std::function<void(TEscritorJson&)>;

 private:
  // POSTs an object with `miembros` to the operation and returns the answer; throws on any failure.
  // A call refused for a closed session renews the session and is sent once more, unless
  // `repetible` is false (then the renewal still happens and the call fails with a clear text).
  // `lectura` names what a call that is not repeated was reading, for its message.
  TRespuesta Llamar(const char* operacion, const TMiembros& miembros, bool repetible = true, const QString& lectura = {});
  TRespuesta Enviar(const char* operacion, const TMiembros& miembros);
  // AS_GetRecords, by handle when `cursor` is given (the request then carries it).
  TDataPacket PedirRegistros(const QString& provider, int count, int options, const QString& commandText,
                             const TPacketParams& params, QString* cursor);
  // The login itself: sends the params and takes the token of an accepted login.
  int Login(const QVariantList& params, QVariantList& answer, QString& message);
  void Renovar();

  QString FUrl;
  std::string FPrefijo;  // path before /api/v1
  TOpcionesCliente FOpciones;
  std::unique_ptr<httplib::Client> FCliente;
  std::string FToken;
  bool FAppserverPendiente = false;
  bool FAppserverFijado = false;  // Set_Appserver was called: a renewed session gets it too
  QString FClaseConexion, FEquipoServidor;
  QVariantList FLogin;  // the params of the accepted login, for a renewal; never written anywhere
  bool FConEmpresa = false;
  QVariantList FEmpresa;  // the session's company (AsignaEmpresa), set again on a renewal
  bool FRenovando = false;
  bool FServidorCbor = false;
  std::chrono::steady_clock::time_point FUltimaRespuesta;
};

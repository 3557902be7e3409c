#pragma once
// The application server reached over HTTP + JSON (docs/protocol.md): the remote side of
// IAppServer. Keeps the session token that ProgramLogin hands out and sends it with every call.
// Like the in-process server, one instance is used by one thread at a time.
#include <QString>
#include <chrono>
#include <memory>
#include <string>

#include "IAppServer.h"

namespace httplib {
class Client;
}

struct TOpcionesCliente {
  int ConexionSeg = 10;   // connecting
  int LecturaSeg = 300;   // waiting for an answer (long statements)
  int EscrituraSeg = 300;
  QString ArchivoCA;      // https: trusted certificates (PEM); empty: the system's
  bool VerificarCertificado = true;
  bool Comprimir = false;  // ask for compressed answers (slow links)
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
  TApplyResult AS_ApplyUpdates(const QString& provider, const TDelta& delta, int maxErrors) override;
  void AS_CloseProvider(const QString& provider) override;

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

  // Ends the session on the server; later calls need a new ProgramLogin.
  void CerrarSesion();
  bool ConSesion() const { return !FToken.empty(); }
  const QString& Url() const { return FUrl; }

 private:
  // POSTs `cuerpo` to the operation and returns the answer object's text; throws on any failure.
  QByteArray Llamar(const char* operacion, const QByteArray& cuerpo);

  QString FUrl;
  std::string FPrefijo;  // path before /api/v1
  TOpcionesCliente FOpciones;
  std::unique_ptr<httplib::Client> FCliente;
  std::string FToken;
  bool FAppserverPendiente = false;
  QString FClaseConexion, FEquipoServidor;
  std::chrono::steady_clock::time_point FUltimaRespuesta;
};

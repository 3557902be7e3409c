#pragma once
// The platform's connection to an application server by class id: ComputerName, ServerGUID and
// ServerName say which server class to reach and where; the class registry makes the server.
#include <QUuid>

#include "RemoteServer.h"

// The module's two server identities.
inline constexpr const char* KServidorGuid = "{FDD45EBF-BDCD-4103-94B5-2E143274EE62}";
inline constexpr const char* KServidorNombre = "QPzOrbel.QPzOrbelDmr";  // the remote service
inline constexpr const char* KServidorGuidNet = "{C5E02943-E403-45E1-893B-F172BBC41E6B}";
inline constexpr const char* KServidorNombreNet = "QPzOrbelBD.QPzOrbel";  // the local server component

// The platform's form of a class id: upper-case hexadecimal in braces; empty for the null id.
QString TextoGuid(const QUuid& g);
// Reads "{xxxxxxxx-...}" (braces optional); raises the platform's conversion error otherwise.
QUuid LeerGuid(const QString& texto);

class TDCOMConnection : public TCustomRemoteServer {
  Q_OBJECT
 public:
  explicit TDCOMConnection(QObject* owner = nullptr);
  ~TDCOMConnection() override;

  QString ComputerName() const { return FComputerName; }
  void SetComputerName(const QString& v);
  QString ServerGUID() const { return TextoGuid(FServerGUID); }
  void SetServerGUID(const QString& v);
  QString ServerName() const { return FServerName; }
  void SetServerName(const QString& v);

  // Stored-form loading: while loading, identity changes do not close the connection.
  bool Loading() const { return FLoading; }
  void BeginLoading() { FLoading = true; }
  virtual void Loaded() { FLoading = false; }

  // The remote service's address for a ComputerName: "host", "host:port" or a full URL.
  static QString UrlServicio(const QString& computador);

 protected:
  void DoConnect() override;
  void DoDisconnect() override;
  IAppServer* GetAppServer() const override { return FServidor.get(); }

 private:
  QString FComputerName;
  QUuid FServerGUID;
  QString FServerName;
  bool FLoading = false;
  IAppServerPtr FServidor;
};

// Registers the remote-service class (KServidorGuid) in the class registry. Idempotent.
void RegistrarServicioRemoto();

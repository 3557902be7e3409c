#pragma once
// The module's connection to the application server: the platform's connection plus a second
// server identity (for the local server component), and a connection failure that says where it
// tried to go.
#include "DCOMConnection.h"

class SDCOMConnection : public TDCOMConnection {
  Q_OBJECT
 public:
  explicit SDCOMConnection(QObject* owner = nullptr);

  QString ServerGUIDNet() const { return TextoGuid(FServerGUIDNet); }
  void SetServerGUIDNet(const QString& v);
  QString ServerNameNet() const { return FServerNameNet; }
  void SetServerNameNet(const QString& v);
  QString PublicKeyToken() const { return FPublicKeyToken; }
  void SetPublicKeyToken(const QString& v) { FPublicKeyToken = v; }

  // Opens with the multi-line failure message; closing is as the platform's.
  void SetConnected(bool value) override;

 private:
  QUuid FServerGUIDNet;
  QString FServerNameNet;
  QString FPublicKeyToken;
};

// What the maintenance form configures the connection from at start.
struct TIdentidadConexion {
  QString Protocolo;        // "DCOM": the remote service; anything else: the local server
  QString Servidor;         // the session's server computer
  QString PublicKeyToken;   // of the local server component
};

// Steps 1 to 3 of the set-up: the identity for the protocol.
void ConfigurarConexion(SDCOMConnection& c, const TIdentidadConexion& id);
// Steps 4 and 5: connects and, for the local server, tells it the connection kind and computer.
void AbrirConexion(SDCOMConnection& c, const TIdentidadConexion& id);

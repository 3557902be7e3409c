/*
 * Runs the open and close sequence of a connection, with events around the virtual connect and
 * disconnect steps and one flag that decides whether the server interface is handed out. Asking
 * for the state already held does nothing. The local variant connects by checking that it has a
 * server object, and keeps that object after a close.
 */
#include "RemoteServer.h"

#include "Excepciones.h"

TCustomRemoteServer::TCustomRemoteServer(QObject* owner) : QObject(owner) {}

TCustomRemoteServer::~TCustomRemoteServer() = default;

void TCustomRemoteServer::SetConnected(bool value) {
  if (value == FConnected) return;
  if (value) {
    if (BeforeConnect) BeforeConnect(*this);
    DoConnect();
    FConnected = true;
    if (AfterConnect) AfterConnect(*this);
  } else {
    if (BeforeDisconnect) BeforeDisconnect(*this);
    // Cleared before DoDisconnect runs, so AppServer() called from inside it already raises.
    FConnected = false;
    DoDisconnect();
    if (AfterDisconnect) AfterDisconnect(*this);
  }
}

IAppServer* TCustomRemoteServer::AppServer() {
  IAppServer* s = FConnected ? GetAppServer() : nullptr;
  if (!s) {
    const QString n = objectName();
    throw EAppServerError((n.isEmpty() ? QString() : n + QStringLiteral(": ")) +
                          QStringLiteral("No hay conexión con el servidor de aplicaciones"));
  }
  return s;
}

TLocalConnection::TLocalConnection(IAppServerPtr server, QObject* owner) : TCustomRemoteServer(owner), FServer(std::move(server)) {}

TLocalConnection::~TLocalConnection() = default;

void TLocalConnection::SetServer(IAppServerPtr server) {
  // Closed first, so the disconnect events run while FServer still holds the old object.
  Close();
  FServer = std::move(server);
}

void TLocalConnection::DoConnect() {
  if (!FServer) {
    const QString n = objectName();
    throw EAppServerError((n.isEmpty() ? QString() : n + QStringLiteral(": ")) +
                          QStringLiteral("No hay un servidor de aplicaciones asignado a la conexión"));
  }
}

#pragma once
// The reference a client dataset holds to its application server (the platform's remote-server
// component): a connection that can be opened and closed and that hands out the server's interface.
#include <QObject>
#include <QString>
#include <functional>

#include "IAppServer.h"

class TCustomRemoteServer;
using TRemoteServerEvent = std::function<void(TCustomRemoteServer& Sender)>;

class TCustomRemoteServer : public QObject {
  Q_OBJECT
 public:
  explicit TCustomRemoteServer(QObject* owner = nullptr);
  ~TCustomRemoteServer() override;

  bool Connected() const { return FConnected; }
  // Opens (DoConnect) or closes (DoDisconnect) the connection, with the Before/After events.
  // A failed connect raises and leaves it closed.
  virtual void SetConnected(bool value);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }

  // The server's interface; raises EAppServerError when the connection is not open.
  virtual IAppServer* AppServer();

  TRemoteServerEvent BeforeConnect, AfterConnect, BeforeDisconnect, AfterDisconnect;

 protected:
  virtual void DoConnect() = 0;     // raises when it cannot connect
  virtual void DoDisconnect() = 0;  // must not raise
  virtual IAppServer* GetAppServer() const = 0;

 private:
  bool FConnected = false;
};

// A connection to a server object of this process (the local server, or a test's).
class TLocalConnection : public TCustomRemoteServer {
  Q_OBJECT
 public:
  explicit TLocalConnection(IAppServerPtr server = nullptr, QObject* owner = nullptr);
  ~TLocalConnection() override;
  const IAppServerPtr& Server() const { return FServer; }
  // Changing the server closes the connection.
  void SetServer(IAppServerPtr server);

 protected:
  void DoConnect() override;
  void DoDisconnect() override {}
  IAppServer* GetAppServer() const override { return FServer.get(); }

 private:
  IAppServerPtr FServer;
};

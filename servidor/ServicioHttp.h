#pragma once
// The application server as an HTTP service speaking JSON or CBOR (docs/protocol.md). A login's
// password is checked by a small pool of its own (servidor/Acceso.h); only then does it open a
// session with its own TServidorAplicacion, and so its own database connection, living on its own
// worker thread: a database connection is bound to the thread that opened it, and the calls of one
// session run there one after another, in the order they arrive.
#include <QString>
#include <functional>
#include <string>
#include <memory>

#include "Acceso.h"
#include "Motor.h"
#include "ServidorAplicacion.h"

// Whether a client at `direccion` (the peer's address as the transport gives it) reaches the
// service without crossing a network others may read: over TLS, or from this machine (loopback).
bool CanalConfidencial(bool tls, const std::string& direccion);

struct TOpcionesServicio {
  QString Direccion = QStringLiteral("127.0.0.1");
  int Puerto = 0;  // 0: any free port; TServicioHttp::Puerto() tells which
  TConfigMotor Motor;
  TOpcionesServidor Servidor = [] {
    TOpcionesServidor o;
    o.MaxBytesRespuesta = KMaxBytesRespuestaServicio;
    return o;
  }();
  // PEM files; with both the service speaks HTTPS only.
  QString Certificado;
  QString LlavePrivada;
  // Largest request body accepted. A delta modifying 10 000 PZ_ORBEL rows is 4.5 MB of JSON; a
  // memo or blob replaced in one row travels twice (old and new, base64): 16 MB holds either with room.
  qint64 MaxCuerpo = 16LL * 1024 * 1024;
  int InactividadSeg = 30 * 60;           // a session unused this long is closed
  int MaxSesiones = 200;                  // open sessions (logins beyond it are refused)
  // Sessions of one user: at the cap its oldest idle session is closed for the new one (none
  // idle: the login is refused). Of one address: beyond it logins are refused.
  int MaxSesionesUsuario = 10;
  int MaxSesionesDireccion = 50;
  // Password checks at once, each on its own connection (0: half the cores, at least 1); one that
  // waits longer than this for its turn gets 503.
  int HilosAutenticacion = 0;
  int MaxEsperaAutenticacionMs = 3000;
  TOpcionesFreno Freno;  // failed logins per (user, address)
  // Host names the service answers to (the port aside); empty: the machine's names, localhost and
  // the listening address (every address of the machine when it listens on all); "*": any.
  QStringList HostsPermitidos;
  // Calls of one session in flight at once (they run one after another): more are refused with
  // 429 at once, so that one session's pile of slow calls holds no worker another session needs.
  int MaxLlamadasSesion = 4;
  // Connections. Beyond either cap a new connection gets a short 503 and is closed at once.
  int MaxConexiones = 4096;
  int MaxConexionesDireccion = 256;  // from one client address (an office behind NAT shares one)
  int PlazoCabeceraSeg = 10;         // the whole request head from its first byte; also the TLS handshake
  int EsperaConexionSeg = 30;        // a kept-alive connection idle this long is closed
  // A body, and an answer being written, get PlazoCuerpoSeg plus their size at this rate: a
  // client that sends or reads slower is cut off.
  int PlazoCuerpoSeg = 10;
  int TasaMinimaBytesSeg = 4096;
  int MaxCabecera = 16 * 1024;  // request line and headers, bytes
  int Hilos = 0;  // threads serving the connections (never a database call); 0: half the cores, 2 to 8
  // One line per request or event, called from several threads at once. Never handed passwords,
  // tokens or request bodies.
  std::function<void(const QString&)> Registro;
};

class TServicioHttp {
 public:
  explicit TServicioHttp(TOpcionesServicio opciones);
  ~TServicioHttp();  // stops the service
  TServicioHttp(const TServicioHttp&) = delete;
  TServicioHttp& operator=(const TServicioHttp&) = delete;

  // Starts listening on a thread of its own; returns once it listens. Throws EAppServerError
  // when the address cannot be used (port taken, bad address, unreadable certificate).
  void Iniciar();
  // Stops listening, lets the calls in progress finish and closes every session.
  void Detener();
  bool Activo() const;
  int Puerto() const;  // the port it listens on (0 before Iniciar)
  int Sesiones() const;  // open sessions
  const TOpcionesServicio& Opciones() const;

  class TImpl;

 private:
  std::unique_ptr<TImpl> F;
};

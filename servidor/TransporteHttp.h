#pragma once
// The HTTP/1.1 side of the service: connections, framing, limits, TLS and compression. It knows
// nothing of operations or sessions. Each request's head is shown to the dispatcher before its body
// is read (to refuse it at once), and each complete request is handed over with a way to answer it
// later, from any thread: the threads that serve connections never wait for a database call.
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct TOpcionesServicio;

struct TPeticionHttp {
  std::string Metodo;  // "POST", "GET" ...
  std::string Ruta;    // the target without its query
  std::vector<std::pair<std::string, std::string>> Cabeceras;  // as they came, in order
  std::string Cuerpo;
  std::string Direccion;  // the peer's address

  // The first value of a header (names compare case-insensitively), or empty.
  std::string Cabecera(std::string_view nombre) const;
};

struct TRespuestaHttp {
  int Estado = 200;
  QByteArray Cuerpo;
  std::string Tipo = "application/json";
  std::vector<std::pair<std::string, std::string>> Cabeceras;  // besides type, length and encoding
  bool Cerrar = false;  // the connection ends after this answer
};

// Answers one request; callable once, from any thread.
using TResponder = std::function<void(TRespuestaHttp)>;

struct TManejadorHttp {
  // A refusal decided from the head alone (the body is then never read), or nothing.
  std::function<std::optional<TRespuestaHttp>(const TPeticionHttp&)> AntesDelCuerpo;
  // The largest body this request may have, from its head (none given: the service's limit).
  std::function<qint64(const TPeticionHttp&)> LimiteCuerpo;
  // A complete request; `responder` may be called later, from another thread.
  std::function<void(TPeticionHttp&&, TResponder)> Atender;
  // The body of an answer the transport gives by itself (bad framing, limits).
  std::function<TRespuestaHttp(int estado, const QString& mensaje)> Error;
  std::function<void(const QString&)> Registro;
};

// The values of a list header (Accept, Accept-Encoding), lower case, each with its weight (q, 1 when
// not given, 0 when not a number).
std::vector<std::pair<QString, double>> ValoresConPeso(std::string_view cabecera);
// Whether an Accept-Encoding header takes gzip: listed (or "*") with a weight above zero.
bool AceptaGzip(std::string_view cabecera);

class TTransporteHttp {
 public:
  TTransporteHttp(const TOpcionesServicio& opciones, TManejadorHttp manejador);
  ~TTransporteHttp();
  TTransporteHttp(const TTransporteHttp&) = delete;
  TTransporteHttp& operator=(const TTransporteHttp&) = delete;

  // Listens; returns once it does. Throws EAppServerError when the address or certificate cannot
  // be used.
  void Iniciar();
  // Takes no new connections; the ones open go on (answers still in progress get written).
  void DejarDeEscuchar();
  // Closes every connection and ends the transport's threads.
  void Detener();
  bool Activo() const;
  int Puerto() const;

  class TImpl;

 private:
  std::unique_ptr<TImpl> F;
};

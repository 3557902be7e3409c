#include "TransporteHttp.h"

#include <malloc.h>
#include <sys/resource.h>
#include <zlib.h>

#include <QStringList>
#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "Excepciones.h"
#include "ServicioHttp.h"

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;
using error_code = boost::system::error_code;

namespace {

using Reloj = std::chrono::steady_clock;

bool IgualSinCaso(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

// Answers smaller than this go out as they are: compressing them saves nothing worth the time.
constexpr int kMinimoComprimir = 1024;

QByteArray Gzip(const QByteArray& datos) {
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  QByteArray salida(qsizetype(deflateBound(&z, uLong(datos.size()))), Qt::Uninitialized);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(datos.constData()));
  z.avail_in = uInt(datos.size());
  z.next_out = reinterpret_cast<Bytef*>(salida.data());
  z.avail_out = uInt(salida.size());
  const int r = deflate(&z, Z_FINISH);
  const qsizetype n = qsizetype(z.total_out);
  deflateEnd(&z);
  if (r != Z_STREAM_END) return {};
  salida.truncate(n);
  return salida;
}

std::string Direccion(const tcp::socket& s) {
  error_code ec;
  const tcp::endpoint e = s.remote_endpoint(ec);
  if (ec) return {};
  net::ip::address a = e.address();
  if (a.is_v6() && a.to_v6().is_v4_mapped()) a = net::ip::make_address_v4(net::ip::v4_mapped, a.to_v6());
  return a.to_string();
}

// The whole answer for a refused connection, written before a single byte of it is read.
std::string Crudo(const TRespuestaHttp& r) {
  std::string s = "HTTP/1.1 " + std::to_string(r.Estado) + ' ' + std::string(http::obsolete_reason(http::status(r.Estado))) +
                  "\r\nContent-Type: " + r.Tipo + "\r\nContent-Length: " + std::to_string(r.Cuerpo.size()) +
                  "\r\nRetry-After: 1\r\nConnection: close\r\n\r\n";
  s.append(r.Cuerpo.constData(), size_t(r.Cuerpo.size()));
  return s;
}

}  // namespace

std::string TPeticionHttp::Cabecera(std::string_view nombre) const {
  for (const auto& [n, v] : Cabeceras)
    if (IgualSinCaso(n, nombre)) return v;
  return {};
}

std::vector<std::pair<QString, double>> ValoresConPeso(std::string_view cabecera) {
  std::vector<std::pair<QString, double>> r;
  if (cabecera.empty()) return r;
  for (const QString& parte : QString::fromLatin1(cabecera.data(), qsizetype(cabecera.size())).split(QLatin1Char(','))) {
    const QStringList trozos = parte.split(QLatin1Char(';'));
    double peso = 1;
    for (int i = 1; i < trozos.size(); ++i) {
      const QString t = trozos[i].trimmed().toLower();
      if (t.startsWith(QLatin1String("q="))) {
        bool ok = false;
        const double q = t.mid(2).toDouble(&ok);
        peso = ok ? q : 0;
      }
    }
    r.emplace_back(trozos.value(0).trimmed().toLower(), peso);
  }
  return r;
}

bool AceptaGzip(std::string_view cabecera) {
  int gzip = -1, comodin = -1;  // -1 absent, 0 refused, 1 accepted
  for (const auto& [nombre, peso] : ValoresConPeso(cabecera)) {
    const int acepta = peso > 0 ? 1 : 0;
    if (nombre == QLatin1String("gzip") || nombre == QLatin1String("x-gzip")) gzip = acepta;
    if (nombre == QLatin1String("*")) comodin = acepta;
  }
  return gzip >= 0 ? gzip == 1 : comodin == 1;
}

class TTransporteHttp::TImpl {
 public:
  TImpl(const TOpcionesServicio& o, TManejadorHttp m) : O(o), M(std::move(m)) {}

  const TOpcionesServicio& O;
  TManejadorHttp M;

  // Open connections, in all and by client address.
  std::mutex MC;
  int Abiertas = 0;
  std::unordered_map<std::string, int> PorDireccion;
  std::atomic<int> Escribiendo{0};  // answers handed over and not yet written
  std::atomic<int> Rechazando{0};
  std::atomic<qint64> Liberado{0};  // bytes of bodies and answers freed since the last trim

  // Refusals are logged at most once a second, with how many there were.
  std::mutex MRechazos;
  Reloj::time_point UltimoAviso{};
  int RechazosSinAviso = 0;

  std::atomic<bool> Corriendo{false};
  std::atomic<int> PuertoReal{0};
  std::vector<std::thread> Hilos;
  // Destroyed first: its pending handlers own the connections, which count themselves out above.
  std::unique_ptr<ssl::context> Tls;
  std::unique_ptr<net::io_context> Ioc;
  std::unique_ptr<tcp::acceptor> Aceptor;
  std::unique_ptr<net::steady_timer> Recorte, Pausa;

  std::chrono::seconds PlazoCabecera() const { return std::chrono::seconds(std::max(1, O.PlazoCabeceraSeg)); }
  std::chrono::seconds Espera() const { return std::chrono::seconds(std::max(1, O.EsperaConexionSeg)); }
  // Until when `bytes` more may take, counted from `desde` with `hechos` already moved.
  Reloj::time_point PlazoDatos(Reloj::time_point desde, qint64 hechos, qint64 bytes) const {
    const qint64 tasa = std::max(1, O.TasaMinimaBytesSeg);
    return desde + std::chrono::seconds(std::max(1, O.PlazoCuerpoSeg)) +
           std::chrono::milliseconds((hechos + bytes) * 1000 / tasa);
  }

  void Registrar(const QString& l) const {
    if (M.Registro) M.Registro(l);
  }

  void AvisarRechazo(const QString& motivo) {
    std::lock_guard l(MRechazos);
    ++RechazosSinAviso;
    const auto ahora = Reloj::now();
    if (ahora - UltimoAviso < std::chrono::seconds(1)) return;
    Registrar(QStringLiteral("Conexión rechazada: %1 (%2 en el último segundo).").arg(motivo).arg(RechazosSinAviso));
    RechazosSinAviso = 0;
    UltimoAviso = ahora;
  }

  // Counts a new connection in, or says why it cannot be.
  QString Admitir(const std::string& direccion) {
    std::lock_guard l(MC);
    if (Abiertas >= std::max(1, O.MaxConexiones))
      return QStringLiteral("El servicio ya atiende el máximo de %1 conexiones; inténtelo más tarde.").arg(O.MaxConexiones);
    int& n = PorDireccion[direccion];
    if (n >= std::max(1, O.MaxConexionesDireccion)) {
      if (n == 0) PorDireccion.erase(direccion);
      return QStringLiteral("Demasiadas conexiones desde %1 (máximo %2); inténtelo más tarde.")
          .arg(QString::fromStdString(direccion))
          .arg(O.MaxConexionesDireccion);
    }
    ++n;
    ++Abiertas;
    return {};
  }

  void Soltar(const std::string& direccion) {
    std::lock_guard l(MC);
    --Abiertas;
    auto it = PorDireccion.find(direccion);
    if (it != PorDireccion.end() && --it->second <= 0) PorDireccion.erase(it);
  }

  void Aceptar();
  void Rechazar(tcp::socket s, const QString& motivo);
  void Recortar();
  void Iniciar();
  void DejarDeEscuchar();
  void Detener();
};

namespace {

// A connection refused at accept: its 503 goes out at once, then whatever the client had already
// sent is read and dropped for a moment, so that closing does not reset the answer away.
class TRechazada : public std::enable_shared_from_this<TRechazada> {
 public:
  TRechazada(tcp::socket s, std::string respuesta, std::atomic<int>& vivas)
      : FFlujo(std::move(s)), FRespuesta(std::move(respuesta)), FVivas(vivas) {
    ++FVivas;
  }
  ~TRechazada() { --FVivas; }
  void Empezar() {
    FFlujo.expires_after(std::chrono::seconds(2));
    net::async_write(FFlujo, net::buffer(FRespuesta), [self = shared_from_this()](error_code ec, std::size_t) {
      if (ec) return;
      error_code e;
      self->FFlujo.socket().shutdown(tcp::socket::shutdown_send, e);
      self->Vaciar();
    });
  }

 private:
  void Vaciar() {
    FFlujo.async_read_some(net::buffer(FBasura), [self = shared_from_this()](error_code ec, std::size_t) {
      if (!ec) self->Vaciar();
    });
  }
  beast::tcp_stream FFlujo;
  std::string FRespuesta;
  std::atomic<int>& FVivas;
  char FBasura[512];
};

// One client connection, plain or TLS. Requests are read one at a time: the next is not read until
// the answer to this one is written, so pipelined requests are answered in order. While a call runs
// nothing is read and no timer runs on the connection.
template <class TFlujo>
class TConexion : public std::enable_shared_from_this<TConexion<TFlujo>> {
 public:
  TConexion(TTransporteHttp::TImpl& t, TFlujo flujo, std::string direccion)
      : T(t), FFlujo(std::move(flujo)), FDireccion(std::move(direccion)), FBuf(LimiteBufer()) {}
  ~TConexion() { T.Soltar(FDireccion); }

  void Empezar() {
    if constexpr (kTls) {
      Capa().expires_after(T.PlazoCabecera());
      FFlujo.async_handshake(ssl::stream_base::server, [self = this->shared_from_this()](error_code ec) {
        if (ec) return;  // not TLS, or too slow: nothing to answer
        self->Esperar();
      });
    } else {
      Esperar();
    }
  }

 private:
  static constexpr bool kTls = !std::is_same_v<TFlujo, beast::tcp_stream>;

  beast::tcp_stream& Capa() { return beast::get_lowest_layer(FFlujo); }

  // What the buffer may hold of bytes not yet parsed: a head, or one chunk line or the trailer of a
  // chunked body, which the parser keeps whole until their end and no other limit bounds.
  std::size_t LimiteBufer() const { return std::size_t(std::max(1024, T.O.MaxCabecera)) + 64 * 1024; }

  // Waits for the first byte of the next request: the idle time of a kept-alive connection. The
  // bytes of a pipelined request may already be here.
  void Esperar() {
    if (FBuf.size() > 0) return LeerCabeza();
    // The buffer of the last request goes back before waiting, however long the wait is.
    if (FBuf.capacity() > 16 * 1024) FBuf = beast::flat_buffer(LimiteBufer());
    Capa().expires_after(FAtendidas == 0 ? T.PlazoCabecera() : T.Espera());
    FFlujo.async_read_some(FBuf.prepare(1024), [self = this->shared_from_this()](error_code ec, std::size_t n) {
      if (ec) return self->CerrarYa();  // the client left, or stayed idle too long
      self->FBuf.commit(n);
      self->LeerCabeza();
    });
  }

  void LeerCabeza() {
    FParser.emplace();
    FPeticion = TPeticionHttp();
    FParser->header_limit(std::uint32_t(std::max(1024, T.O.MaxCabecera)));
    // The announced length is judged below, with its own answer. (Not boost::none: this Beast
    // compares a length with an empty limit as larger.)
    FParser->body_limit(std::numeric_limits<std::uint64_t>::max());
    FInicio = Reloj::now();
    Capa().expires_at(FInicio + T.PlazoCabecera());
    http::async_read_header(FFlujo, FBuf, *FParser, [self = this->shared_from_this()](error_code ec, std::size_t) {
      self->CabezaLeida(ec);
    });
  }

  void CabezaLeida(error_code ec) {
    if (ec == beast::error::timeout) {
      T.Registrar(QStringLiteral("Conexión de %1 cerrada: la cabecera de la petición no llegó entera en %2 s.")
                      .arg(QString::fromStdString(FDireccion))
                      .arg(T.O.PlazoCabeceraSeg));
      return CerrarYa();
    }
    if (ec == http::error::header_limit)
      return Rechazar(431, QStringLiteral("La cabecera de la petición supera el máximo de %1 bytes.").arg(T.O.MaxCabecera));
    if (ec == http::error::bad_content_length)
      return Rechazar(400, QStringLiteral("Cabecera Content-Length no válida, repetida con otro valor o junto a "
                                          "Transfer-Encoding."));
    if (ec == http::error::bad_transfer_encoding)
      return Rechazar(400, QStringLiteral("Cabecera Transfer-Encoding no válida o junto a Content-Length."));
    if (ec == http::error::end_of_stream || ec == net::error::eof || ec == net::error::connection_reset ||
        ec == ssl::error::stream_truncated)
      return CerrarYa();
    if (ec) return Rechazar(400, QStringLiteral("Petición HTTP mal formada: %1.").arg(QString::fromStdString(ec.message())));

    const auto& m = FParser->get();
    FVersion = m.version() == 10 ? 10 : 11;
    FPeticion = TPeticionHttp();
    FPeticion.Metodo = std::string(m.method_string());
    const std::string_view destino(m.target().data(), m.target().size());
    FPeticion.Ruta = std::string(destino.substr(0, destino.find('?')));
    for (const auto& c : m) FPeticion.Cabeceras.emplace_back(std::string(c.name_string()), std::string(c.value()));
    FPeticion.Direccion = FDireccion;

    // Only chunks are a coding this service can undo; a body in any other would be taken as it came.
    if (const auto te = m.find(http::field::transfer_encoding); te != m.end()) {
      const std::string_view v(te->value().data(), te->value().size());
      if (!IgualSinCaso(v, "chunked"))
        return Rechazar(501, QStringLiteral("Transfer-Encoding «%1» no admitido: solo «chunked».")
                                 .arg(QString::fromLatin1(v.data(), qsizetype(std::min<size_t>(v.size(), 64)))));
    }
    const auto longitud = FParser->content_length();
    if (FPeticion.Metodo == "POST" && !longitud && !FParser->chunked())
      // A POST with neither a length nor chunks would be read until the connection times out.
      return Rechazar(411, QStringLiteral("Falta la cabecera Content-Length: una petición POST lleva cuerpo "
                                          "({} cuando la operación no tiene argumentos)."));
    FLimite = T.M.LimiteCuerpo ? T.M.LimiteCuerpo(FPeticion) : T.O.MaxCuerpo;
    if (longitud && qint64(*longitud) > FLimite) return RechazarTamano();
    if (auto rechazo = T.M.AntesDelCuerpo(FPeticion)) {
      rechazo->Cerrar = true;  // its body, if any, is never read
      return Escribir(std::move(*rechazo), false);
    }
    if (FParser->is_done()) return Despachar();
    FParser->body_limit(std::uint64_t(std::max<qint64>(0, FLimite)));  // for chunked bodies
    if (IgualSinCaso(FPeticion.Cabecera("Expect"), "100-continue")) {
      static const std::string kSigue = "HTTP/1.1 100 Continue\r\n\r\n";
      Capa().expires_at(T.PlazoDatos(Reloj::now(), 0, qint64(kSigue.size())));
      return net::async_write(FFlujo, net::buffer(kSigue), [self = this->shared_from_this()](error_code ec, std::size_t) {
        if (ec) return self->CerrarYa();
        self->FInicio = Reloj::now();
        self->LeerCuerpo();
      });
    }
    FInicio = Reloj::now();
    LeerCuerpo();
  }

  // The body in pieces: by each moment the grace plus the minimum rate must have brought what has
  // come so far, so a trickle is cut off however it is spread.
  void LeerCuerpo() {
    Capa().expires_at(T.PlazoDatos(FInicio, FRecibidos, 0));
    http::async_read_some(FFlujo, FBuf, *FParser, [self = this->shared_from_this()](error_code ec, std::size_t n) {
      self->FRecibidos += qint64(n);
      if (ec == beast::error::timeout) {
        self->T.Registrar(QStringLiteral("Conexión de %1 cerrada: el cuerpo de la petición llega demasiado despacio "
                                         "(%2 bytes en %3 s).")
                              .arg(QString::fromStdString(self->FDireccion))
                              .arg(self->FRecibidos)
                              .arg(std::chrono::duration_cast<std::chrono::seconds>(Reloj::now() - self->FInicio).count()));
        return self->CerrarYa();
      }
      if (ec == http::error::body_limit) return self->RechazarTamano();
      if (ec == http::error::buffer_overflow)
        return self->Rechazar(400, QStringLiteral("Una línea de trozo o el trailer de la petición supera el máximo de %1 "
                                                  "bytes.")
                                       .arg(self->LimiteBufer()));
      if (ec == http::error::end_of_stream || ec == net::error::eof || ec == net::error::connection_reset ||
          ec == ssl::error::stream_truncated)
        return self->CerrarYa();
      if (ec) return self->Rechazar(400, QStringLiteral("Petición HTTP mal formada: %1.").arg(QString::fromStdString(ec.message())));
      if (self->FParser->is_done()) return self->Despachar();
      self->LeerCuerpo();
    });
  }

  // The request goes to the dispatcher; its answer comes back from whichever thread runs the call.
  void Despachar() {
    auto& m = FParser->get();
    FPeticion.Cuerpo = std::move(m.body());
    const bool seguir = m.keep_alive();
    const bool gzip = AceptaGzip(FPeticion.Cabecera("Accept-Encoding"));
    T.Liberado += qint64(FPeticion.Cuerpo.size());
    FParser.reset();
    FRecibidos = 0;
    ++FAtendidas;
    Capa().expires_never();
    auto self = this->shared_from_this();
    T.M.Atender(std::move(FPeticion), [self, seguir, gzip](TRespuestaHttp r) {
      // Compressed here, on the thread that made the answer, not on a connection thread.
      bool comprimida = false;
      if (gzip && r.Cuerpo.size() >= kMinimoComprimir) {
        QByteArray z = Gzip(r.Cuerpo);
        if (!z.isEmpty()) {
          r.Cuerpo = std::move(z);
          comprimida = true;
        }
      }
      ++self->T.Escribiendo;
      net::post(self->FFlujo.get_executor(), [self, r = std::move(r), seguir, comprimida]() mutable {
        self->Escribir(std::move(r), seguir, comprimida);
        --self->T.Escribiendo;
      });
    });
  }

  void RechazarTamano() {
    Rechazar(413, QStringLiteral("La petición supera el tamaño máximo admitido (%1 bytes).").arg(FLimite));
  }

  // A refusal by the transport itself; the connection cannot go on after it.
  void Rechazar(int estado, const QString& motivo) {
    // A head that could not be read has no method or path: the peer's address says whose it was.
    const QString quien = FPeticion.Metodo.empty()
                              ? QStringLiteral("Conexión de %1").arg(QString::fromStdString(FDireccion))
                              : QString::fromStdString(FPeticion.Metodo + ' ' + FPeticion.Ruta);
    T.Registrar(QStringLiteral("%1 %2: %3").arg(quien).arg(estado).arg(motivo));
    TRespuestaHttp r = T.M.Error(estado, motivo);
    r.Cerrar = true;
    Escribir(std::move(r), false);
  }

  void Escribir(TRespuestaHttp r, bool seguir, bool comprimida = false) {
    FSalida = std::move(r.Cuerpo);
    // An HTTP/1.0 client is answered in its version, so that a kept connection says so.
    FRespuesta.emplace(http::status(r.Estado), FVersion);
    auto& res = *FRespuesta;
    res.set(http::field::content_type, r.Tipo);
    if (comprimida) res.set(http::field::content_encoding, "gzip");
    res.set(http::field::vary, "Accept-Encoding");
    for (const auto& [n, v] : r.Cabeceras) res.insert(n, v);
    res.body() = http::span_body<const char>::value_type(FSalida.constData(), size_t(FSalida.size()));
    res.keep_alive(seguir && !r.Cerrar);
    res.prepare_payload();
    Capa().expires_at(T.PlazoDatos(Reloj::now(), 0, qint64(FSalida.size())));
    http::async_write(FFlujo, res, [self = this->shared_from_this()](error_code ec, std::size_t) {
      const bool seguir = self->FRespuesta->keep_alive();
      self->T.Liberado += qint64(self->FSalida.size());
      self->FRespuesta.reset();
      self->FSalida = QByteArray();
      if (ec) return self->CerrarYa();
      if (!seguir) return self->CerrarSuave();
      self->Esperar();
    });
  }

  // After the last answer: no more from us, and a moment to take in what the client still sends,
  // so that closing does not reset the answer away before the client has read it.
  void CerrarSuave() {
    if constexpr (kTls) {
      Capa().expires_after(std::chrono::seconds(2));
      FFlujo.async_shutdown([self = this->shared_from_this()](error_code) { self->CerrarYa(); });
    } else {
      error_code ec;
      Capa().socket().shutdown(tcp::socket::shutdown_send, ec);
      Capa().expires_after(std::chrono::seconds(2));
      FBuf = beast::flat_buffer(LimiteBufer());
      Vaciar();
    }
  }
  void Vaciar() {
    Capa().async_read_some(FBuf.prepare(4096), [self = this->shared_from_this()](error_code ec, std::size_t) {
      if (ec) return self->CerrarYa();
      self->FBuf.clear();
      self->Vaciar();
    });
  }

  void CerrarYa() {
    error_code ec;
    Capa().socket().close(ec);
  }

  TTransporteHttp::TImpl& T;
  TFlujo FFlujo;
  std::string FDireccion;
  beast::flat_buffer FBuf;
  std::optional<http::request_parser<http::string_body>> FParser;
  TPeticionHttp FPeticion;
  std::optional<http::response<http::span_body<const char>>> FRespuesta;
  QByteArray FSalida;
  Reloj::time_point FInicio;
  qint64 FRecibidos = 0;
  qint64 FLimite = 0;  // this request's body limit
  int FAtendidas = 0;
  unsigned FVersion = 11;  // of the request being answered
};

}  // namespace

void TTransporteHttp::TImpl::Rechazar(tcp::socket s, const QString& motivo) {
  AvisarRechazo(motivo);
  // A TLS client would need a handshake first, and a flood would keep too many of these: both get
  // the connection closed.
  if (Tls || Rechazando.load() >= 256) return;
  std::make_shared<TRechazada>(std::move(s), Crudo(M.Error(503, motivo)), Rechazando)->Empezar();
}

void TTransporteHttp::TImpl::Aceptar() {
  Aceptor->async_accept(net::make_strand(*Ioc), [this](error_code ec, tcp::socket s) {
    if (ec == net::error::operation_aborted || !Aceptor->is_open()) return;
    if (ec) {
      // Out of descriptors, most likely: try again shortly rather than spin or stop listening.
      AvisarRechazo(QStringLiteral("no se pudo aceptar una conexión: %1").arg(QString::fromStdString(ec.message())));
      Pausa->expires_after(std::chrono::milliseconds(100));
      Pausa->async_wait([this](error_code e) {
        if (!e) Aceptar();
      });
      return;
    }
    error_code e;
    s.set_option(tcp::no_delay(true), e);
    const std::string direccion = Direccion(s);
    const QString motivo = Admitir(direccion);
    if (!motivo.isEmpty()) {
      Rechazar(std::move(s), motivo);
    } else if (Tls) {
      std::make_shared<TConexion<beast::ssl_stream<beast::tcp_stream>>>(
          *this, beast::ssl_stream<beast::tcp_stream>(beast::tcp_stream(std::move(s)), *Tls), direccion)
          ->Empezar();
    } else {
      std::make_shared<TConexion<beast::tcp_stream>>(*this, beast::tcp_stream(std::move(s)), direccion)->Empezar();
    }
    Aceptar();
  });
}

// Freed request and answer buffers go back to the system after a burst, not only when the heap's
// top happens to be free.
void TTransporteHttp::TImpl::Recortar() {
  Recorte->expires_after(std::chrono::seconds(2));
  Recorte->async_wait([this](error_code ec) {
    if (ec) return;
    if (Liberado.exchange(0) > 8 * 1024 * 1024) malloc_trim(0);
    Recortar();
  });
}

void TTransporteHttp::TImpl::Iniciar() {
  if (Ioc) return;
  if (O.Puerto < 0 || O.Puerto > 65535)
    throw EAppServerError(QStringLiteral("Puerto no válido: %1 (debe estar entre 0 y 65535).").arg(O.Puerto));
  if (O.Certificado.isEmpty() != O.LlavePrivada.isEmpty())
    throw EAppServerError(QStringLiteral("Para HTTPS hacen falta el certificado y la llave privada."));
  if (!O.Certificado.isEmpty()) {
    auto c = std::make_unique<ssl::context>(ssl::context::tls_server);
    try {
      c->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                     ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
      c->use_certificate_chain_file(O.Certificado.toLocal8Bit().toStdString());
      c->use_private_key_file(O.LlavePrivada.toLocal8Bit().toStdString(), ssl::context::pem);
      if (SSL_CTX_check_private_key(c->native_handle()) != 1) throw std::runtime_error("llave");
    } catch (const std::exception&) {
      throw EAppServerError(QStringLiteral("No se pudo cargar el certificado «%1» con la llave «%2»: deben ser "
                                           "archivos PEM legibles y corresponderse.")
                                .arg(O.Certificado, O.LlavePrivada));
    }
    Tls = std::move(c);
  }
  // Each connection is a descriptor: the soft limit (often 1024) would cap them long before the
  // service's own limits do.
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
    lim.rlim_cur = lim.rlim_max;
    setrlimit(RLIMIT_NOFILE, &lim);
  }

  const int hilos = O.Hilos > 0 ? O.Hilos : std::clamp(int(std::thread::hardware_concurrency()) / 2, 2, 8);
  auto ioc = std::make_unique<net::io_context>(hilos);
  auto aceptor = std::make_unique<tcp::acceptor>(net::make_strand(*ioc));
  try {
    tcp::resolver resolver(*ioc);
    const auto destinos = resolver.resolve(O.Direccion.toStdString(), std::to_string(O.Puerto),
                                           tcp::resolver::passive | tcp::resolver::numeric_service);
    const tcp::endpoint destino = destinos.begin()->endpoint();
    aceptor->open(destino.protocol());
    // Not SO_REUSEPORT: a second service on a taken port must fail, not share it.
    aceptor->set_option(net::socket_base::reuse_address(true));
    aceptor->bind(destino);
    aceptor->listen(net::socket_base::max_listen_connections);
  } catch (const boost::system::system_error&) {
    Tls.reset();
    throw EAppServerError(QStringLiteral("No se puede escuchar en %1:%2: el puerto ya está en uso o la dirección "
                                         "no pertenece a esta máquina.")
                              .arg(O.Direccion, O.Puerto == 0 ? QStringLiteral("(libre)") : QString::number(O.Puerto)));
  }
  PuertoReal = aceptor->local_endpoint().port();
  Ioc = std::move(ioc);
  Aceptor = std::move(aceptor);
  Recorte = std::make_unique<net::steady_timer>(*Ioc);
  Pausa = std::make_unique<net::steady_timer>(Aceptor->get_executor());
  Aceptar();
  Recortar();
  Corriendo = true;
  for (int i = 0; i < hilos; ++i) Hilos.emplace_back([this] { Ioc->run(); });
}

void TTransporteHttp::TImpl::DejarDeEscuchar() {
  if (!Ioc) return;
  std::promise<void> hecho;
  net::post(Aceptor->get_executor(), [this, &hecho] {
    error_code ec;
    Aceptor->close(ec);
    Pausa->cancel();
    hecho.set_value();
  });
  hecho.get_future().wait();
}

void TTransporteHttp::TImpl::Detener() {
  if (!Ioc) return;
  DejarDeEscuchar();
  // Answers already handed over get a moment to be written.
  const auto limite = Reloj::now() + std::chrono::seconds(2);
  while (Escribiendo.load() > 0 && Reloj::now() < limite) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  Ioc->stop();
  for (std::thread& h : Hilos) h.join();
  Hilos.clear();
  Recorte.reset();
  Pausa.reset();
  Aceptor.reset();
  Ioc.reset();  // closes every connection left
  Tls.reset();
  Corriendo = false;
  PuertoReal = 0;
}

TTransporteHttp::TTransporteHttp(const TOpcionesServicio& opciones, TManejadorHttp manejador)
    : F(std::make_unique<TImpl>(opciones, std::move(manejador))) {}

TTransporteHttp::~TTransporteHttp() { F->Detener(); }

void TTransporteHttp::Iniciar() { F->Iniciar(); }
void TTransporteHttp::DejarDeEscuchar() { F->DejarDeEscuchar(); }
void TTransporteHttp::Detener() { F->Detener(); }
bool TTransporteHttp::Activo() const { return F->Corriendo; }
int TTransporteHttp::Puerto() const { return F->PuertoReal; }

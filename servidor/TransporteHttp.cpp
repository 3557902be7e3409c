#include "TransporteHttp.h"

#include <httplib.h>
#include <sys/socket.h>

#include <QStringList>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "Excepciones.h"
#include "ServicioHttp.h"

namespace {

bool IgualSinCaso(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

// JSON is UTF-8 by definition; with this exact type the library also compresses for clients that
// ask. A client that refuses gzip (q=0) gets the same type with its charset, which the library
// leaves alone: its own check of Accept-Encoding ignores the weights.
const char* kTipoSinComprimir = "application/json; charset=utf-8";

}  // namespace

std::string TPeticionHttp::Cabecera(std::string_view nombre) const {
  for (const auto& [n, v] : Cabeceras)
    if (IgualSinCaso(n, nombre)) return v;
  return {};
}

bool AceptaGzip(std::string_view cabecera) {
  if (cabecera.empty()) return false;
  int gzip = -1, comodin = -1;  // -1 absent, 0 refused, 1 accepted
  for (const QString& parte : QString::fromLatin1(cabecera.data(), qsizetype(cabecera.size())).split(QLatin1Char(','))) {
    const QStringList trozos = parte.split(QLatin1Char(';'));
    const QString nombre = trozos.value(0).trimmed().toLower();
    bool acepta = true;
    for (int i = 1; i < trozos.size(); ++i) {
      const QString t = trozos[i].trimmed().toLower();
      if (t.startsWith(QLatin1String("q="))) {
        bool ok = false;
        const double q = t.mid(2).toDouble(&ok);
        acepta = ok && q > 0;
      }
    }
    if (nombre == QLatin1String("gzip") || nombre == QLatin1String("x-gzip")) gzip = acepta ? 1 : 0;
    if (nombre == QLatin1String("*")) comodin = acepta ? 1 : 0;
  }
  return gzip >= 0 ? gzip == 1 : comodin == 1;
}

class TTransporteHttp::TImpl {
 public:
  TImpl(const TOpcionesServicio& o, TManejadorHttp m) : O(o), M(std::move(m)) {}

  const TOpcionesServicio& O;
  TManejadorHttp M;
  std::unique_ptr<httplib::Server> Svr;
  std::thread HiloEscucha;
  std::atomic<int> PuertoReal{0};
  int SocketEscucha = -1;  // the listening socket, as the library made it

  static TPeticionHttp Peticion(const httplib::Request& req) {
    TPeticionHttp p;
    p.Metodo = req.method;
    p.Ruta = req.path;
    for (const auto& [n, v] : req.headers) p.Cabeceras.emplace_back(n, v);
    p.Direccion = req.remote_addr;
    return p;
  }

  static void Volcar(const httplib::Request& req, const TRespuestaHttp& r, httplib::Response& res) {
    res.status = r.Estado;
    for (const auto& [n, v] : r.Cabeceras) res.set_header(n, v);
    if (r.Cerrar) res.set_header("Connection", "close");
    const bool gzip = AceptaGzip(req.get_header_value("Accept-Encoding"));
    res.set_content(std::string(r.Cuerpo.constData(), size_t(r.Cuerpo.size())),
                    gzip || r.Tipo != "application/json" ? r.Tipo.c_str() : kTipoSinComprimir);
  }

  // Why a request is refused from its framing alone (with `estado`), or empty.
  QString MalEnmarcada(const httplib::Request& req, int& estado) const {
    const bool troceado = req.get_header_value("Transfer-Encoding").find("chunked") != std::string::npos;
    const auto longitudes = req.headers.equal_range("Content-Length");
    std::string longitud;
    for (auto i = longitudes.first; i != longitudes.second; ++i) {
      const std::string& v = i->second;
      if (v.empty() || v.size() > 18 || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        estado = 400;
        return QStringLiteral("Cabecera Content-Length no válida: «%1».").arg(QString::fromStdString(v));
      }
      if (!longitud.empty() && longitud != v) {
        estado = 400;
        return QStringLiteral("La petición trae dos cabeceras Content-Length distintas.");
      }
      longitud = v;
    }
    if (!longitud.empty() && troceado) {
      estado = 400;
      return QStringLiteral("La petición trae Content-Length y Transfer-Encoding a la vez.");
    }
    if (req.method == "POST" && longitud.empty() && !troceado) {
      // A POST with neither a length nor chunks would be read until the connection times out.
      estado = 411;
      return QStringLiteral("Falta la cabecera Content-Length: una petición POST lleva cuerpo "
                            "({} cuando la operación no tiene argumentos).");
    }
    if (!longitud.empty() && std::stoll(longitud) > O.MaxCuerpo) {
      estado = 413;
      return QStringLiteral("La petición supera el tamaño máximo admitido (%1 bytes).").arg(O.MaxCuerpo);
    }
    return {};
  }

  void Configurar(httplib::Server& svr) {
    svr.set_socket_options([this](socket_t sock) {
      // Not the library's SO_REUSEPORT: a second service on a taken port must fail, not share it.
      int si = 1;
      setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &si, sizeof si);
      SocketEscucha = sock;
    });
    svr.set_tcp_nodelay(true);
    svr.set_keep_alive_max_count(1000);
    svr.set_keep_alive_timeout(5);
    svr.set_payload_max_length(size_t(std::max<qint64>(1, O.MaxCuerpo)));
    const int hilos = O.Hilos > 0 ? O.Hilos : std::max(16, int(std::thread::hardware_concurrency()) * 2);
    svr.new_task_queue = [hilos] { return new httplib::ThreadPool(size_t(hilos)); };
    // Before the body is read: its framing, its size and whatever the dispatcher decides from the head.
    svr.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      int estado = 0;
      const QString motivo = MalEnmarcada(req, estado);
      std::optional<TRespuestaHttp> rechazo;
      if (!motivo.isEmpty()) {
        rechazo = M.Error(estado, motivo);
        M.Registro(QStringLiteral("%1 %2 %3: %4")
                       .arg(QString::fromStdString(req.method), QString::fromStdString(req.path))
                       .arg(estado)
                       .arg(motivo));
      } else {
        rechazo = M.AntesDelCuerpo(Peticion(req));
      }
      if (!rechazo) return httplib::Server::HandlerResponse::Unhandled;
      // The body, if any, is never read: the connection cannot go on after it.
      rechazo->Cerrar = true;
      Volcar(req, *rechazo, res);
      return httplib::Server::HandlerResponse::Handled;
    });
    auto atender = [this](const httplib::Request& req, httplib::Response& res) {
      TPeticionHttp p = Peticion(req);
      p.Cuerpo = req.body;
      std::promise<TRespuestaHttp> promesa;
      std::future<TRespuestaHttp> hecha = promesa.get_future();
      M.Atender(std::move(p), [&promesa](TRespuestaHttp r) { promesa.set_value(std::move(r)); });
      Volcar(req, hecha.get(), res);
    };
    svr.Post(R"(/.*)", atender);
    svr.Get(R"(/.*)", atender);
    svr.set_error_handler(httplib::Server::HandlerWithResponse([this](const httplib::Request& req,
                                                                        httplib::Response& res) {
      if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
      QString mensaje;
      switch (res.status) {
        case 413:
          mensaje = QStringLiteral("La petición supera el tamaño máximo admitido (%1 bytes).").arg(O.MaxCuerpo);
          break;
        case 400:
          mensaje = QStringLiteral("Petición HTTP mal formada.");
          break;
        default:
          mensaje = QStringLiteral("Error HTTP %1.").arg(res.status);
      }
      Volcar(req, M.Error(res.status, mensaje), res);
      M.Registro(QStringLiteral("%1 %2 %3: %4")
                     .arg(QString::fromStdString(req.method), QString::fromStdString(req.path))
                     .arg(res.status)
                     .arg(mensaje));
      return httplib::Server::HandlerResponse::Handled;
    }));
    svr.set_exception_handler([this](const httplib::Request& req, httplib::Response& res, std::exception_ptr) {
      Volcar(req, M.Error(500, QStringLiteral("Error interno del servidor de aplicaciones.")), res);
    });
  }

  void Iniciar() {
    if (Svr) return;
    if (O.Puerto < 0 || O.Puerto > 65535)
      throw EAppServerError(QStringLiteral("Puerto no válido: %1 (debe estar entre 0 y 65535).").arg(O.Puerto));
    if (O.Certificado.isEmpty() != O.LlavePrivada.isEmpty())
      throw EAppServerError(QStringLiteral("Para HTTPS hacen falta el certificado y la llave privada."));
    std::unique_ptr<httplib::Server> svr;
    if (!O.Certificado.isEmpty()) {
      auto ssl = std::make_unique<httplib::SSLServer>(O.Certificado.toLocal8Bit().constData(),
                                                      O.LlavePrivada.toLocal8Bit().constData());
      if (!ssl->is_valid())
        throw EAppServerError(QStringLiteral("No se pudo cargar el certificado «%1» con la llave «%2»: deben ser "
                                             "archivos PEM legibles y corresponderse.")
                                  .arg(O.Certificado, O.LlavePrivada));
      svr = std::move(ssl);
    } else {
      svr = std::make_unique<httplib::Server>();
    }
    Configurar(*svr);
    const std::string host = O.Direccion.toStdString();
    int puerto = O.Puerto;
    bool ok;
    if (puerto == 0) {
      puerto = svr->bind_to_any_port(host);
      ok = puerto > 0;
    } else {
      ok = svr->bind_to_port(host, puerto);
    }
    if (!ok)
      throw EAppServerError(QStringLiteral("No se puede escuchar en %1:%2: el puerto ya está en uso o la dirección "
                                           "no pertenece a esta máquina.")
                                .arg(O.Direccion, O.Puerto == 0 ? QStringLiteral("(libre)") : QString::number(O.Puerto)));
    // The library listens with a backlog of 5: a burst of clients would see connections dropped
    // before they are accepted. Listening again on the same socket only enlarges the queue.
    if (SocketEscucha >= 0) ::listen(SocketEscucha, SOMAXCONN);
    Svr = std::move(svr);
    HiloEscucha = std::thread([this] { Svr->listen_after_bind(); });
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Svr->is_running() && std::chrono::steady_clock::now() < limite)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!Svr->is_running()) {
      Svr->stop();
      HiloEscucha.join();
      Svr.reset();
      throw EAppServerError(QStringLiteral("El servicio no llegó a escuchar en %1:%2.").arg(O.Direccion).arg(puerto));
    }
    PuertoReal = puerto;
  }

  void Detener() {
    if (!Svr) return;
    // Stopping waits for the requests in progress.
    Svr->stop();
    if (HiloEscucha.joinable()) HiloEscucha.join();
    Svr.reset();
    PuertoReal = 0;
  }
};

TTransporteHttp::TTransporteHttp(const TOpcionesServicio& opciones, TManejadorHttp manejador)
    : F(std::make_unique<TImpl>(opciones, std::move(manejador))) {}

TTransporteHttp::~TTransporteHttp() { F->Detener(); }

void TTransporteHttp::Iniciar() { F->Iniciar(); }
void TTransporteHttp::DejarDeEscuchar() {}
void TTransporteHttp::Detener() { F->Detener(); }
bool TTransporteHttp::Activo() const { return F->Svr && F->Svr->is_running(); }
int TTransporteHttp::Puerto() const { return F->PuertoReal; }

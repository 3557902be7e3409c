#include "ServicioHttp.h"

#include <httplib.h>
#include <sys/socket.h>

#include <QElapsedTimer>
#include <QHash>
#include <algorithm>
#include <cctype>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "Claves.h"
#include "Excepciones.h"
#include "JsonPaquete.h"

namespace {

using Reloj = std::chrono::steady_clock;

qint64 AhoraMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Reloj::now().time_since_epoch()).count();
}

// JSON is UTF-8 by definition; with this exact type the library also compresses for clients that
// ask. A client that refuses gzip (q=0) gets the same type with its charset, which the library
// leaves alone: its own check of Accept-Encoding ignores the weights.
const char* kTipoJson = "application/json";
const char* kTipoJsonSinComprimir = "application/json; charset=utf-8";
thread_local bool GSinGzip = false;  // this worker's current request refuses gzip

const char* TipoJson() { return GSinGzip ? kTipoJsonSinComprimir : kTipoJson; }

// Whether an Accept-Encoding header takes gzip: listed (or "*") with a weight above zero.
bool AceptaGzip(const std::string& cabecera) {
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

// A failure answered with its own HTTP status.
struct TErrorHttp {
  int Estado;
  QString Mensaje;
};

QByteArray CuerpoError(const QString& clase, const QString& mensaje) {
  TEscritorJson w;
  w.InicioObjeto().Clave("error").InicioObjeto();
  w.Clave("class").Texto(clase);
  w.Clave("message").Texto(mensaje);
  w.FinObjeto().FinObjeto();
  return w.Tomar();
}

void Responder(httplib::Response& res, int estado, const QByteArray& cuerpo) {
  res.status = estado;
  res.set_content(std::string(cuerpo.constData(), size_t(cuerpo.size())), TipoJson());
}

// One logged-in client: its server instance lives on the session's own thread, which runs the
// session's calls one at a time.
class TSesion {
 public:
  TSesion(const TConfigMotor& config, const TOpcionesServidor& opciones) : FConfig(config), FOpciones(opciones) {
    Tocar();
    FHilo = std::thread([this] { Bucle(); });
  }
  ~TSesion() { Terminar(); }

  // Runs `f` on the session's thread (creating the server on first use) and waits for it.
  void Ejecutar(const std::function<void(TServidorAplicacion&)>& f) {
    auto promesa = std::make_shared<std::promise<void>>();
    std::future<void> hecho = promesa->get_future();
    {
      std::lock_guard l(FM);
      if (FFin) throw TErrorHttp{401, QStringLiteral("La sesión se ha cerrado: inicie sesión de nuevo.")};
      FCola.push_back([this, promesa, &f] {
        try {
          if (!FServidor) FServidor = std::make_unique<TServidorAplicacion>(FConfig, FOpciones);
          f(*FServidor);
          promesa->set_value();
        } catch (...) {
          promesa->set_exception(std::current_exception());
        }
      });
    }
    FC.notify_one();
    hecho.get();
  }

  // Lets the queued calls finish, frees the server on its own thread and ends the thread.
  void Terminar() {
    {
      std::lock_guard l(FM);
      FFin = true;
    }
    FC.notify_all();
    std::lock_guard u(FMUnir);
    if (FHilo.joinable() && FHilo.get_id() != std::this_thread::get_id()) FHilo.join();
  }

  void Tocar() { FUltimoUso = AhoraMs(); }
  bool Caducada(qint64 ahora, qint64 limiteMs) const {
    return FEnCurso.load() == 0 && ahora - FUltimoUso.load() > limiteMs;
  }
  void Entrar() { ++FEnCurso; }
  int EnCurso() const { return FEnCurso.load(); }
  void Salir() {
    Tocar();
    --FEnCurso;
  }

  QString Usuario;  // for the log only

 private:
  void Bucle() {
    for (;;) {
      std::function<void()> tarea;
      {
        std::unique_lock l(FM);
        FC.wait(l, [this] { return FFin || !FCola.empty(); });
        if (FCola.empty()) break;
        tarea = std::move(FCola.front());
        FCola.pop_front();
      }
      tarea();
    }
    try {
      FServidor.reset();
    } catch (...) {
      // A failing close must not take the service down.
    }
  }

  TConfigMotor FConfig;
  TOpcionesServidor FOpciones;
  std::unique_ptr<TServidorAplicacion> FServidor;
  std::thread FHilo;
  std::mutex FM, FMUnir;
  std::condition_variable FC;
  std::deque<std::function<void()>> FCola;
  bool FFin = false;
  std::atomic<qint64> FUltimoUso{0};
  std::atomic<int> FEnCurso{0};
};

using TSesionPtr = std::shared_ptr<TSesion>;

// ---- the operations: each decodes its arguments (a failure there is the client's: 400) into a
// call that runs on the session's thread and writes the members of the answer.
using TLlamada = std::function<void(IAppServer&, TEscritorJson&)>;
using TDecodificador = std::function<TLlamada(const TLectorJson&)>;

TPacketParams ParamsOpcionales(const TLectorJson& a) {
  return a.Tiene("params") ? ParamsDesdeJson(a.Valor("params"), a.Ruta("params")) : TPacketParams();
}

const QHash<QString, TDecodificador>& Operaciones() {
  static const QHash<QString, TDecodificador> ops{
      {"AS_GetProviderNames",
       [](const TLectorJson&) -> TLlamada {
         return [](IAppServer& s, TEscritorJson& w) {
           w.Clave("result").InicioLista();
           for (const QString& n : s.AS_GetProviderNames()) w.Texto(n);
           w.FinLista();
         };
       }},
      {"AS_GetRecords",
       [](const TLectorJson& a) -> TLlamada {
         const QString proveedor = a.Texto("provider");
         const int cuantos = a.Entero32("count", -1);
         const int opciones = a.Entero32("options", 0);
         const QString comando = a.Texto("commandText", QString());
         const TPacketParams params = ParamsOpcionales(a);
         return [=](IAppServer& s, TEscritorJson& w) {
           w.Clave("result");
           EscribirPaquete(w, s.AS_GetRecords(proveedor, cuantos, opciones, comando, params));
         };
       }},
      {"AS_ApplyUpdates",
       [](const TLectorJson& a) -> TLlamada {
         const QString proveedor = a.Texto("provider");
         const TDelta delta = DeltaDesdeJson(a.Valor("delta"), a.Ruta("delta"));
         const int maxErrores = a.Entero32("maxErrors");
         return [=](IAppServer& s, TEscritorJson& w) {
           w.Clave("result");
           EscribirResultado(w, s.AS_ApplyUpdates(proveedor, delta, maxErrores));
         };
       }},
      {"AS_CloseProvider",
       [](const TLectorJson& a) -> TLlamada {
         const QString proveedor = a.Texto("provider");
         return [=](IAppServer& s, TEscritorJson&) { s.AS_CloseProvider(proveedor); };
       }},
      {"BuscarFechaServidor",
       [](const TLectorJson&) -> TLlamada {
         return [](IAppServer& s, TEscritorJson& w) { w.Clave("result").Valor(s.BuscarFechaServidor()); };
       }},
      {"Set_Appserver",
       [](const TLectorJson& a) -> TLlamada {
         const QString clase = a.Texto("connectionKind");
         const QString equipo = a.Texto("serverComputer", QString());
         return [=](IAppServer& s, TEscritorJson&) { s.Set_Appserver(clase, equipo); };
       }},
      {"AsignaEmpresa",
       [](const TLectorJson& a) -> TLlamada {
         const QVariantList empresa = a.Valores("company");
         return [=](IAppServer& s, TEscritorJson&) { s.AsignaEmpresa(empresa); };
       }},
      {"ActualizarSalidas",
       [](const TLectorJson& a) -> TLlamada {
         const QString programa = a.Texto("programCode");
         return [=](IAppServer& s, TEscritorJson&) { s.ActualizarSalidas(programa); };
       }},
      {"EjecutarSQL",
       [](const TLectorJson& a) -> TLlamada {
         const QVariantList params = a.Valores("params");
         return [=](IAppServer& s, TEscritorJson& w) {
           QVariantList resultado;
           QString error;
           const int estado = s.EjecutarSQL(params, resultado, error);
           w.Clave("result").Entero(estado);
           w.Clave("answer").Valores(resultado);
           w.Clave("error").Texto(error);
         };
       }},
      {"BuscarPathProgramaArreglo",
       [](const TLectorJson& a) -> TLlamada {
         const QVariant programas = a.Variante("programs");
         const QString credenciales = a.Texto("credentials", QString());
         const QString letra = a.Texto("userTypeLetter", QString());
         const QString usuario = a.Texto("userCode", QString());
         return [=](IAppServer& s, TEscritorJson& w) {
           QVariantList respuesta;
           s.BuscarPathProgramaArreglo(programas, credenciales, letra, usuario, respuesta);
           w.Clave("answer").Valores(respuesta);
         };
       }},
      {"Generic",
       [](const TLectorJson& a) -> TLlamada {
         const QVariantList llamada = a.Valores("call");
         return [=](IAppServer& s, TEscritorJson& w) {
           QVariantList respuesta;
           const int estado = s.Generic(llamada, respuesta);
           w.Clave("result").Entero(estado);
           w.Clave("answer").Valores(respuesta);
         };
       }},
  };
  return ops;
}

// The request body as a JSON object; an empty body is an empty object.
QJsonValue CuerpoJson(const httplib::Request& req) {
  if (req.body.empty()) return QJsonObject();
  try {
    const QJsonValue v = LeerJson(QByteArray::fromRawData(req.body.data(), qsizetype(req.body.size())));
    if (!v.isObject()) throw TErrorHttp{400, QStringLiteral("El cuerpo de la petición debe ser un objeto JSON.")};
    return v;
  } catch (const EAppServerError& e) {
    throw TErrorHttp{400, e.Message()};
  }
}

QString Token(const httplib::Request& req) {
  const std::string h = req.get_header_value("Authorization");
  static const std::string prefijo = "bearer ";
  if (h.size() <= prefijo.size() ||
      !std::equal(prefijo.begin(), prefijo.end(), h.begin(), [](char a, char b) { return a == std::tolower(b); }))
    return QString();
  return QString::fromLatin1(h.data() + prefijo.size(), qsizetype(h.size() - prefijo.size())).trimmed();
}

}  // namespace

class TServicioHttp::TImpl {
 public:
  explicit TImpl(TOpcionesServicio o) : O(std::move(o)) {}

  TOpcionesServicio O;
  std::unique_ptr<httplib::Server> Svr;
  std::thread HiloEscucha;
  std::atomic<int> PuertoReal{0};
  int SocketEscucha = -1;  // the listening socket, as the library made it

  mutable std::mutex MS;
  QHash<QString, TSesionPtr> Sesiones;  // by token
  int Pendientes = 0;                   // logins in progress
  bool Cerrando = false;

  std::thread HiloLimpieza;
  std::mutex ML;
  std::condition_variable CL;
  bool PararLimpieza = false;

  void Registrar(const QString& linea) const {
    if (!O.Registro) return;
    // Texts from requests are in there: one event stays one line.
    QString l = linea;
    for (QChar& c : l)
      if (c.category() == QChar::Other_Control) c = u' ';
    O.Registro(l);
  }

  qint64 LimiteInactividadMs() const { return qint64(std::max(1, O.InactividadSeg)) * 1000; }

  // Takes the expired sessions out (under the lock); the caller closes them.
  QList<TSesionPtr> SacarCaducadas() {
    QList<TSesionPtr> fuera;
    const qint64 ahora = AhoraMs(), limite = LimiteInactividadMs();
    for (auto it = Sesiones.begin(); it != Sesiones.end();) {
      if (it.value()->Caducada(ahora, limite)) {
        fuera.append(it.value());
        it = Sesiones.erase(it);
      } else {
        ++it;
      }
    }
    return fuera;
  }

  void CerrarSesiones(const QList<TSesionPtr>& lista, const char* motivo) {
    for (const auto& s : lista) {
      s->Terminar();
      Registrar(QStringLiteral("Sesión de %1 cerrada (%2).").arg(s->Usuario, QLatin1String(motivo)));
    }
  }

  void Limpiar() {
    QList<TSesionPtr> fuera;
    {
      std::lock_guard l(MS);
      fuera = SacarCaducadas();
    }
    CerrarSesiones(fuera, "inactiva");
  }

  TSesionPtr SesionDe(const httplib::Request& req) {
    const QString token = Token(req);
    if (token.isEmpty())
      throw TErrorHttp{401, QStringLiteral("Falta el token de sesión (cabecera «Authorization: Bearer <token>»): "
                                           "inicie sesión con ProgramLogin.")};
    TSesionPtr s;
    bool caducada = false;
    {
      std::lock_guard l(MS);
      auto it = Sesiones.find(token);
      if (it != Sesiones.end()) {
        s = it.value();
        if (s->Caducada(AhoraMs(), LimiteInactividadMs())) {
          Sesiones.erase(it);
          caducada = true;
        } else if (s->EnCurso() >= std::max(1, O.MaxLlamadasSesion)) {
          throw TErrorHttp{429, QStringLiteral("La sesión ya tiene %1 llamadas en curso: espere a que terminen.")
                                    .arg(s->EnCurso())};
        } else {
          s->Entrar();
        }
      }
    }
    if (caducada) {
      CerrarSesiones({s}, "inactiva");
      s.reset();
    }
    if (!s) throw TErrorHttp{401, QStringLiteral("La sesión no existe o ha caducado: inicie sesión de nuevo.")};
    return s;
  }

  // ProgramLogin: a new session, kept when the server accepts the login (0 or 2).
  QByteArray Login(const httplib::Request& req, QString& usuario) {
    QVariantList params;
    QString clase, equipo;
    bool conAppserver = false;
    try {
      const TLectorJson a(CuerpoJson(req), QString());
      params = a.Valores("params");
      conAppserver = a.Tiene("connectionKind");
      clase = a.Texto("connectionKind", QString());
      equipo = a.Texto("serverComputer", QString());
    } catch (const EAppServerError& e) {
      throw TErrorHttp{400, e.Message()};
    }
    usuario = params.value(1).toString();
    Limpiar();  // expired sessions make room first
    {
      std::lock_guard l(MS);
      if (Cerrando) throw TErrorHttp{503, QStringLiteral("El servicio se está deteniendo.")};
      if (Sesiones.size() + Pendientes >= O.MaxSesiones)
        throw TErrorHttp{503, QStringLiteral("El servicio ya atiende el máximo de %1 sesiones; inténtelo más tarde.")
                                  .arg(O.MaxSesiones)};
      ++Pendientes;
    }
    struct TFinPendiente {
      TImpl* I;
      ~TFinPendiente() {
        std::lock_guard l(I->MS);
        --I->Pendientes;
      }
    } finPendiente{this};

    auto s = std::make_shared<TSesion>(O.Motor, O.Servidor);
    s->Usuario = usuario;
    int estado = 1;
    bool autenticado = false;
    QVariantList respuesta;
    QString mensaje;
    try {
      s->Ejecutar([&](TServidorAplicacion& srv) {
        if (conAppserver) srv.Set_Appserver(clase, equipo);
        estado = srv.ProgramLogin(params, respuesta, mensaje);
        autenticado = srv.Sesion().Autenticado;
      });
    } catch (...) {
      s->Terminar();
      throw;
    }
    QString token;
    // A blocked user gets the answer (to show its message) but no session to call with.
    if ((estado == 0 || estado == 2) && autenticado) {
      token = TokenAleatorio();
      std::lock_guard l(MS);
      if (Cerrando) {
        token.clear();
      } else {
        Sesiones.insert(token, s);
      }
    }
    if (token.isEmpty()) s->Terminar();
    TEscritorJson w;
    w.InicioObjeto();
    w.Clave("result").Entero(estado);
    w.Clave("answer").Valores(respuesta);
    w.Clave("message").Texto(mensaje);
    if (!token.isEmpty()) {
      w.Clave("token").Texto(token);
      w.Clave("idleTimeout").Entero(O.InactividadSeg);
    }
    w.FinObjeto();
    Registrar(QStringLiteral("Inicio de sesión de %1: resultado %2%3.")
                  .arg(usuario)
                  .arg(estado)
                  .arg(token.isEmpty() ? QString() : QStringLiteral(", sesión abierta")));
    return w.Tomar();
  }

  QByteArray Logout(const httplib::Request& req, QString& usuario) {
    const QString token = Token(req);
    TSesionPtr s;
    {
      std::lock_guard l(MS);
      s = Sesiones.take(token);
    }
    if (!s) throw TErrorHttp{401, QStringLiteral("La sesión no existe o ha caducado.")};
    usuario = s->Usuario;
    s->Terminar();
    return QByteArrayLiteral("{}");
  }

  void Atender(const httplib::Request& req, httplib::Response& res) {
    QElapsedTimer reloj;
    reloj.start();
    const QString op = QString::fromStdString(req.matches[1]);
    QString usuario, error;
    try {
      if (op == QLatin1String("ProgramLogin")) {
        Responder(res, 200, Login(req, usuario));
      } else if (op == QLatin1String("Logout")) {
        Responder(res, 200, Logout(req, usuario));
      } else {
        const auto& ops = Operaciones();
        auto it = ops.find(op);
        if (it == ops.end())
          throw TErrorHttp{404, QStringLiteral("Operación desconocida: «%1».").arg(op)};
        TSesionPtr s = SesionDe(req);
        struct TSalida {
          TSesion& S;
          ~TSalida() { S.Salir(); }
        } salida{*s};
        usuario = s->Usuario;
        TLlamada llamada;
        try {
          llamada = it.value()(TLectorJson(CuerpoJson(req), QString()));
        } catch (const EAppServerError& e) {
          throw TErrorHttp{400, e.Message()};
        }
        TEscritorJson w;
        s->Ejecutar([&](TServidorAplicacion& srv) {
          w.InicioObjeto();
          llamada(srv, w);
          w.FinObjeto();
        });
        Responder(res, 200, w.Tomar());
      }
    } catch (const TErrorHttp& e) {
      error = e.Mensaje;
      Responder(res, e.Estado, CuerpoError(QStringLiteral("EAppServerError"), e.Mensaje));
      if (e.Estado == 401) res.set_header("WWW-Authenticate", "Bearer");
    } catch (const Exception& e) {
      error = e.Message();
      Responder(res, 422, CuerpoError(e.ClassName(), e.Message()));
    } catch (const std::exception& e) {
      error = QStringLiteral("Error interno del servidor de aplicaciones: %1").arg(QString::fromLocal8Bit(e.what()));
      Responder(res, 500, CuerpoError(QStringLiteral("Exception"), error));
    } catch (...) {
      error = QStringLiteral("Error interno del servidor de aplicaciones.");
      Responder(res, 500, CuerpoError(QStringLiteral("Exception"), error));
    }
    QString linea = QStringLiteral("%1 %2 %3 ms").arg(op).arg(res.status).arg(reloj.elapsed());
    if (!usuario.isEmpty()) linea += QStringLiteral(" [%1]").arg(usuario);
    if (!error.isEmpty()) linea += QStringLiteral(": ") + error;
    Registrar(linea);
  }

  // Why a request is refused from its headers alone (with `estado`), or empty.
  QString RechazoAntesDelCuerpo(const httplib::Request& req, int& estado) {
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
    // Every operation but the login needs a live session: checked before its body is read.
    static const std::string prefijo = "/api/v1/";
    if (req.method == "POST" && req.path.rfind(prefijo, 0) == 0 && req.path != prefijo + "ProgramLogin") {
      const QString token = Token(req);
      bool existe = false;
      if (!token.isEmpty()) {
        std::lock_guard l(MS);
        existe = Sesiones.contains(token);
      }
      if (!existe) {
        estado = 401;
        return token.isEmpty() ? QStringLiteral("Falta el token de sesión (cabecera «Authorization: Bearer <token>»): "
                                                "inicie sesión con ProgramLogin.")
                               : QStringLiteral("La sesión no existe o ha caducado: inicie sesión de nuevo.");
      }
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
    // Before the body is read: its framing, its size and the session it is for.
    svr.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      GSinGzip = !AceptaGzip(req.get_header_value("Accept-Encoding"));
      const QString motivo = RechazoAntesDelCuerpo(req, res.status);
      if (motivo.isEmpty()) return httplib::Server::HandlerResponse::Unhandled;
      Responder(res, res.status, CuerpoError(QStringLiteral("EAppServerError"), motivo));
      if (res.status == 401) res.set_header("WWW-Authenticate", "Bearer");
      // The body, if any, is never read: the connection cannot go on after it.
      res.set_header("Connection", "close");
      Registrar(QStringLiteral("%1 %2 %3: %4")
                    .arg(QString::fromStdString(req.method), QString::fromStdString(req.path))
                    .arg(res.status)
                    .arg(motivo));
      return httplib::Server::HandlerResponse::Handled;
    });
    svr.Post(R"(/api/v1/([A-Za-z_][A-Za-z0-9_]*))",
             [this](const httplib::Request& req, httplib::Response& res) { Atender(req, res); });
    svr.set_error_handler(httplib::Server::HandlerWithResponse([this](const httplib::Request& req,
                                                                        httplib::Response& res) {
      if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
      QString mensaje;
      switch (res.status) {
        case 413:
          mensaje = QStringLiteral("La petición supera el tamaño máximo admitido (%1 bytes).").arg(O.MaxCuerpo);
          break;
        case 404:
          mensaje = QStringLiteral("Ruta desconocida: %1 %2. Las operaciones se piden con POST /api/v1/<operación>.")
                        .arg(QString::fromStdString(req.method), QString::fromStdString(req.path));
          break;
        case 400:
          mensaje = QStringLiteral("Petición HTTP mal formada.");
          break;
        default:
          mensaje = QStringLiteral("Error HTTP %1.").arg(res.status);
      }
      res.set_content(CuerpoError(QStringLiteral("EAppServerError"), mensaje).toStdString(), TipoJson());
      Registrar(QStringLiteral("%1 %2 %3: %4")
                    .arg(QString::fromStdString(req.method), QString::fromStdString(req.path))
                    .arg(res.status)
                    .arg(mensaje));
      return httplib::Server::HandlerResponse::Handled;
    }));
    svr.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
      Responder(res, 500, CuerpoError(QStringLiteral("Exception"), QStringLiteral("Error interno del servidor de aplicaciones.")));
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
    {
      std::lock_guard l(MS);
      Cerrando = false;
    }
    Svr = std::move(svr);
    HiloEscucha = std::thread([this] { Svr->listen_after_bind(); });
    const auto limite = Reloj::now() + std::chrono::seconds(10);
    while (!Svr->is_running() && Reloj::now() < limite) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!Svr->is_running()) {
      Svr->stop();
      HiloEscucha.join();
      Svr.reset();
      throw EAppServerError(QStringLiteral("El servicio no llegó a escuchar en %1:%2.").arg(O.Direccion).arg(puerto));
    }
    PuertoReal = puerto;
    {
      std::lock_guard l(ML);
      PararLimpieza = false;
    }
    HiloLimpieza = std::thread([this] {
      const auto paso = std::chrono::milliseconds(std::clamp<qint64>(LimiteInactividadMs() / 4, 100, 5000));
      std::unique_lock l(ML);
      while (!CL.wait_for(l, paso, [this] { return PararLimpieza; })) {
        l.unlock();
        Limpiar();
        l.lock();
      }
    });
  }

  void Detener() {
    if (!Svr) return;
    {
      std::lock_guard l(MS);
      Cerrando = true;
    }
    // Stopping waits for the requests in progress, which may still be using their sessions.
    Svr->stop();
    if (HiloEscucha.joinable()) HiloEscucha.join();
    {
      std::lock_guard l(ML);
      PararLimpieza = true;
    }
    CL.notify_all();
    if (HiloLimpieza.joinable()) HiloLimpieza.join();
    QList<TSesionPtr> todas;
    {
      std::lock_guard l(MS);
      todas = Sesiones.values();
      Sesiones.clear();
    }
    CerrarSesiones(todas, "servicio detenido");
    Svr.reset();
    PuertoReal = 0;
  }
};

TServicioHttp::TServicioHttp(TOpcionesServicio opciones) : F(std::make_unique<TImpl>(std::move(opciones))) {}

TServicioHttp::~TServicioHttp() {
  try {
    F->Detener();
  } catch (...) {
  }
}

void TServicioHttp::Iniciar() { F->Iniciar(); }
void TServicioHttp::Detener() { F->Detener(); }
bool TServicioHttp::Activo() const { return F->Svr && F->Svr->is_running(); }
int TServicioHttp::Puerto() const { return F->PuertoReal; }

int TServicioHttp::Sesiones() const {
  std::lock_guard l(F->MS);
  return int(F->Sesiones.size());
}

const TOpcionesServicio& TServicioHttp::Opciones() const { return F->O; }

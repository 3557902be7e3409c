#include "ServicioHttp.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QHash>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "Claves.h"
#include "Excepciones.h"
#include "JsonPaquete.h"
#include "TransporteHttp.h"
#include "ValoresEstrictos.h"

bool CanalConfidencial(bool tls, const std::string& direccion) {
  if (tls) return true;
  QHostAddress a(QString::fromStdString(direccion));
  bool v4 = false;
  const quint32 mapeada = a.toIPv4Address(&v4);
  if (v4) a = QHostAddress(mapeada);  // ::ffff:127.0.0.1 is loopback too
  return a.isLoopback();
}

namespace {

using Reloj = std::chrono::steady_clock;

qint64 AhoraMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Reloj::now().time_since_epoch()).count();
}

// A failure answered with its own HTTP status.
struct TErrorHttp {
  TErrorHttp(int estado, QString mensaje, qint64 reintentarSeg = 0, QString paraRegistro = {})
      : Estado(estado), Mensaje(std::move(mensaje)), ReintentarSeg(reintentarSeg), ParaRegistro(std::move(paraRegistro)) {}
  int Estado;
  QString Mensaje;
  qint64 ReintentarSeg;  // Retry-After, when given
  QString ParaRegistro;  // what the log says instead of the message, when given
};

QByteArray CuerpoError(const QString& clase, const QString& mensaje, TCodificacion cod) {
  TEscritorJson w(cod);
  w.InicioObjeto().Clave("error").InicioObjeto();
  w.Clave("class").Texto(clase);
  w.Clave("message").Texto(mensaje);
  w.FinObjeto().FinObjeto();
  return w.Tomar();
}

void Responder(TRespuestaHttp& res, int estado, const QByteArray& cuerpo, TCodificacion cod) {
  res.Estado = estado;
  res.Cuerpo = cuerpo;
  res.Tipo = TipoMedio(cod);
  // The encoding follows the request's Accept: a cache must not hand one client's form to another.
  res.Cabeceras.emplace_back("Vary", "Accept");
  if (estado == 401) res.Cabeceras.emplace_back("WWW-Authenticate", "Bearer");
}

// The answer to a failure, by its kind; `error` gets its message for the log.
TRespuestaHttp RespuestaDeError(std::exception_ptr fallo, QString& error, TCodificacion cod) {
  TRespuestaHttp res;
  try {
    std::rethrow_exception(fallo);
  } catch (const TErrorHttp& e) {
    error = e.ParaRegistro.isEmpty() ? e.Mensaje : e.ParaRegistro;
    Responder(res, e.Estado, CuerpoError(QStringLiteral("EAppServerError"), e.Mensaje, cod), cod);
    if (e.ReintentarSeg > 0) res.Cabeceras.emplace_back("Retry-After", std::to_string(e.ReintentarSeg));
  } catch (const Exception& e) {
    error = e.Message();
    Responder(res, 422, CuerpoError(e.ClassName(), e.Message(), cod), cod);
  } catch (const std::exception& e) {
    error = QStringLiteral("Error interno del servidor de aplicaciones: %1").arg(QString::fromLocal8Bit(e.what()));
    Responder(res, 500, CuerpoError(QStringLiteral("Exception"), error, cod), cod);
  } catch (...) {
    error = QStringLiteral("Error interno del servidor de aplicaciones.");
    Responder(res, 500, CuerpoError(QStringLiteral("Exception"), error, cod), cod);
  }
  return res;
}

// The session threads still running; the service waits for them all when it stops.
class THilosVivos {
 public:
  void Entrar() {
    std::lock_guard l(FM);
    ++FN;
  }
  void Salir() {
    std::lock_guard l(FM);
    if (--FN == 0) FC.notify_all();
  }
  void EsperarTodos() {
    std::unique_lock l(FM);
    FC.wait(l, [this] { return FN == 0; });
  }

 private:
  std::mutex FM;
  std::condition_variable FC;
  int FN = 0;
};

// One logged-in client: its server instance lives on the session's own thread, which runs the
// session's calls one at a time. Nothing waits for that thread: each call answers its request when
// it is done.
class TSesion : public std::enable_shared_from_this<TSesion> {
 public:
  static std::shared_ptr<TSesion> Crear(const TConfigMotor& config, const TOpcionesServidor& opciones,
                                        std::shared_ptr<THilosVivos> vivos) {
    std::shared_ptr<TSesion> s(new TSesion(config, opciones, std::move(vivos)));
    s->FVivos->Entrar();
    // The thread keeps its session alive until it ends; it is never joined, so the last owner may
    // be the thread itself.
    try {
      std::thread([s] { s->Bucle(); }).detach();
    } catch (...) {
      s->FVivos->Salir();
      throw;
    }
    return s;
  }

  // Queues a call for the session's thread; false once the session is ending.
  bool Encolar(std::function<void()> tarea) {
    {
      std::lock_guard l(FM);
      if (FFin) return false;
      FCola.push_back(std::move(tarea));
    }
    FC.notify_one();
    return true;
  }

  // The session's server, made on first use: only from a call running on the session's thread.
  TServidorAplicacion& Servidor() {
    if (!FServidor) FServidor = std::make_unique<TServidorAplicacion>(FConfig, FOpciones);
    return *FServidor;
  }

  // Ends the session without waiting: the queued calls finish, the server is freed on its own
  // thread and then `alFinal` runs there.
  void Terminar(std::function<void()> alFinal = {}) {
    {
      std::lock_guard l(FM);
      FFin = true;
      if (alFinal) FAlFinal.push_back(std::move(alFinal));
    }
    FC.notify_all();
  }

  // The server's sweep of its half-read cursors, queued between the session's calls (one at a
  // time); it is no use of the session.
  void BarrerCursores() {
    if (FBarrido.exchange(true)) return;
    if (!Encolar([this] {
          FBarrido = false;
          try {
            if (FServidor) FServidor->BarrerCursores();
          } catch (...) {
          }
        }))
      FBarrido = false;
  }


  void Tocar() {
    static std::atomic<quint64> usos{0};
    FUltimoUso = AhoraMs();
    FOrdenUso = ++usos;
  }
  // Which of two sessions was used last: an order, not a time (two calls may share a millisecond).
  quint64 OrdenUso() const { return FOrdenUso.load(); }
  bool Caducada(qint64 ahora, qint64 limiteMs) const {
    return FEnCurso.load() == 0 && ahora - FUltimoUso.load() > limiteMs;
  }
  void Entrar() { ++FEnCurso; }
  int EnCurso() const { return FEnCurso.load(); }
  void Salir() {
    Tocar();
    --FEnCurso;
  }

  QString Usuario;    // COD_USUA, for the caps and the log
  std::string Direccion;  // the client's address at the login

 private:
  TSesion(const TConfigMotor& config, const TOpcionesServidor& opciones, std::shared_ptr<THilosVivos> vivos)
      : FConfig(config), FOpciones(opciones), FVivos(std::move(vivos)) {
    Tocar();
  }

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
    std::vector<std::function<void()>> alFinal;
    {
      std::lock_guard l(FM);
      alFinal.swap(FAlFinal);
    }
    for (auto& f : alFinal) f();
    // What they hold (a connection among them) goes before the service may take it that this
    // thread is done: it may free the transport right after.
    alFinal.clear();
    auto vivos = FVivos;  // this session may be freed below, with the thread's own reference
    vivos->Salir();
  }

  TConfigMotor FConfig;
  TOpcionesServidor FOpciones;
  std::shared_ptr<THilosVivos> FVivos;
  std::unique_ptr<TServidorAplicacion> FServidor;
  std::mutex FM;
  std::condition_variable FC;
  std::deque<std::function<void()>> FCola;
  std::vector<std::function<void()>> FAlFinal;
  bool FFin = false;
  std::atomic<qint64> FUltimoUso{0};
  std::atomic<quint64> FOrdenUso{0};
  std::atomic<int> FEnCurso{0};
  std::atomic<bool> FBarrido{false};  // a sweep of the cursors is queued
};

using TSesionPtr = std::shared_ptr<TSesion>;

// ---- the operations: each decodes its arguments (a failure there is the client's: 400) into a
// call that runs on the session's thread and writes the members of the answer.
using TLlamada = std::function<void(IAppServer&, TEscritorJson&)>;
using TDecodificador = std::function<TLlamada(const TLectorJson&)>;

TPacketParams ParamsOpcionales(const TLectorJson& a) {
  return a.Tiene("params") ? a.Params("params") : TPacketParams();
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
         // With `cursor` (even empty) the client reads by handle; without, by statement and values.
         const bool conCursor = a.Tiene("cursor");
         const QString cursor = a.Texto("cursor", QString());
         return [=](IAppServer& s, TEscritorJson& w) {
           if (!conCursor) {
             w.Clave("result");
             EscribirPaquete(w, s.AS_GetRecords(proveedor, cuantos, opciones, comando, params));
             return;
           }
           QString manejador = cursor;
           const TDataPacket p = s.AS_GetRecords(proveedor, cuantos, opciones, comando, params, manejador);
           // The handle before the rows: a reader in stream order has it before the large part.
           w.Clave("cursor").Texto(manejador);
           w.Clave("result");
           EscribirPaquete(w, p);
         };
       }},
      {"AS_ApplyUpdates",
       [](const TLectorJson& a) -> TLlamada {
         const QString proveedor = a.Texto("provider");
         const TDelta delta = a.Delta("delta");
         const int maxErrores = a.Entero32("maxErrors");
         return [=](IAppServer& s, TEscritorJson& w) {
           w.Clave("result");
           EscribirResultado(w, s.AS_ApplyUpdates(proveedor, delta, maxErrores));
         };
       }},
      {"AS_CloseProvider",
       [](const TLectorJson& a) -> TLlamada {
         const QString proveedor = a.Texto("provider");
         const QString cursor = a.Texto("cursor", QString());
         return [=](IAppServer& s, TEscritorJson&) { s.AS_CloseProvider(proveedor, cursor); };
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
         // A company code is a whole number: 3.7, true or 1e308 are refused, never rounded.
         if (empresa.isEmpty() || !EnteroEstricto(empresa.value(0), 0, std::numeric_limits<qint16>::max()))
           throw EAppServerError(QStringLiteral("«company»: se esperaba una lista con el código de una empresa (un número entero de 0 a "
                                                "32767), no «%1».")
                                     .arg(empresa.value(0).toString()));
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

// The encoding of the answers: CBOR when Accept lists application/cbor with a weight above zero and
// not below JSON's (application/json, else application/*, else */*); JSON otherwise, and for every
// peer that does not ask.
TCodificacion CodificacionPedida(const TPeticionHttp& req) {
  double cbor = 0, json = -1, aplicacion = -1, todo = -1;
  for (const auto& [tipo, q] : ValoresConPeso(req.Cabecera("Accept"))) {
    if (tipo == u"application/cbor") cbor = q;
    if (tipo == u"application/json") json = q;
    if (tipo == u"application/*") aplicacion = q;
    if (tipo == u"*/*") todo = q;
  }
  const double pesoJson = json >= 0 ? json : aplicacion >= 0 ? aplicacion : std::max(0.0, todo);
  return cbor > 0 && cbor >= pesoJson ? TCodificacion::Cbor : TCodificacion::Json;
}

// The request body as the reader of an object: CBOR when its Content-Type says so, JSON otherwise
// (whatever the type, as always); an empty body is an empty object. The reader uses the request's
// bytes in place: the request must outlive it.
TLectorJson Cuerpo(const TPeticionHttp& req) {
  if (req.Cuerpo.empty()) return TLectorJson(QJsonObject(), QString());
  const QByteArray datos = QByteArray::fromRawData(req.Cuerpo.data(), qsizetype(req.Cuerpo.size()));
  try {
    if (CodificacionDeTipo(req.Cabecera("Content-Type")) == TCodificacion::Cbor) return LeerDocumento(datos, TCodificacion::Cbor);
    const QJsonValue v = LeerJson(datos);
    if (!v.isObject()) throw TErrorHttp{400, QStringLiteral("El cuerpo de la petición debe ser un objeto JSON.")};
    return TLectorJson(v, QString());
  } catch (const EAppServerError& e) {
    throw TErrorHttp{400, e.Message()};
  }
}

QString Token(const TPeticionHttp& req) {
  const std::string h = req.Cabecera("Authorization");
  static const std::string prefijo = "bearer ";
  if (h.size() <= prefijo.size() ||
      !std::equal(prefijo.begin(), prefijo.end(), h.begin(), [](char a, char b) { return a == std::tolower(b); }))
    return QString();
  return QString::fromLatin1(h.data() + prefijo.size(), qsizetype(h.size() - prefijo.size())).trimmed();
}

const std::string kPrefijoApi = "/api/v1/";
// What a client hears of a database it cannot reach: where it is and as whom is for the log.
const QString KSinBase = QStringLiteral("El servicio no puede comprobar el inicio de sesión ahora: la base de datos no "
                                        "responde. Inténtelo más tarde o avise al administrador.");
constexpr qint64 kMaxCuerpoLogin = 64 * 1024;

// A request body is read only as one of the two forms the service speaks, as its sender says.
bool TipoAdmitido(std::string_view tipo) {
  QString t = QString::fromLatin1(tipo.data(), qsizetype(tipo.size()));
  t = t.left(t.indexOf(u';')).trimmed().toLower();
  return t == QLatin1String("application/json") || t == QLatin1String("application/cbor");
}

// The operation a request names ("" when the route is not one of the service's).
QString OperacionDe(const TPeticionHttp& req) {
  if (req.Metodo != "POST" || req.Ruta.rfind(kPrefijoApi, 0) != 0) return {};
  const std::string op = req.Ruta.substr(kPrefijoApi.size());
  if (op.empty() || std::isdigit(static_cast<unsigned char>(op[0])) ||
      !std::all_of(op.begin(), op.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }))
    return {};
  return QString::fromLatin1(op.data(), qsizetype(op.size()));
}

// One request in progress: what its log line needs, and how to answer it.
struct TLlamadaHttp {
  QString Op, Usuario, Error;
  TCodificacion Codificacion = TCodificacion::Json;  // of the answer
  QElapsedTimer Reloj;
  TResponder Fin;
};
using TLlamadaPtr = std::shared_ptr<TLlamadaHttp>;

}  // namespace

class TServicioHttp::TImpl {
 public:
  explicit TImpl(TOpcionesServicio o) : O(std::move(o)) {}

  TOpcionesServicio O;
  std::unique_ptr<TTransporteHttp> Transporte;
  std::shared_ptr<THilosVivos> Vivos = std::make_shared<THilosVivos>();

  mutable std::mutex MS;
  QHash<QString, TSesionPtr> Sesiones;  // by token (also those whose login is still running)
  bool Cerrando = false;

  TFrenoLogin Freno{O.Freno};
  std::unique_ptr<TComprobadorClaves> Comprobador;
  std::unique_ptr<THostsPermitidos> Hosts;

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
    // A request may carry megabytes that an error message quotes back: the log takes a bounded line.
    constexpr qsizetype kMaxLinea = 2000;
    if (l.size() > kMaxLinea) l = l.left(kMaxLinea) + QStringLiteral("… (%1 caracteres más)").arg(l.size() - kMaxLinea);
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
      Registrar(QStringLiteral("Sesión de %1 cerrada (%2).").arg(s->Usuario, QString::fromUtf8(motivo)));
    }
  }

  void Limpiar() {
    QList<TSesionPtr> fuera, quedan;
    {
      std::lock_guard l(MS);
      fuera = SacarCaducadas();
      quedan = Sesiones.values();
    }
    CerrarSesiones(fuera, "inactiva");
    for (const auto& s : quedan) s->BarrerCursores();
  }

  // The answer goes out, and its line to the log.
  void Contestar(const TLlamadaPtr& c, TRespuestaHttp res) {
    QString linea = QStringLiteral("%1 %2 %3 ms").arg(c->Op).arg(res.Estado).arg(c->Reloj.elapsed());
    if (!c->Usuario.isEmpty()) linea += QStringLiteral(" [%1]").arg(c->Usuario);
    if (!c->Error.isEmpty()) linea += QStringLiteral(": ") + c->Error;
    Registrar(linea);
    c->Fin(std::move(res));
  }
  void Contestar(const TLlamadaPtr& c, const QByteArray& cuerpo) {
    TRespuestaHttp res;
    Responder(res, 200, cuerpo, c->Codificacion);
    Contestar(c, std::move(res));
  }
  void ContestarError(const TLlamadaPtr& c, std::exception_ptr fallo) {
    Contestar(c, RespuestaDeError(fallo, c->Error, c->Codificacion));
  }

  TSesionPtr SesionDe(const TPeticionHttp& req) {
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

  // ProgramLogin. The password is checked first, by the pool, with nothing held for the client but
  // its place there; failures are braked per (user, address). Only a correct password gets a
  // session (its thread and connection), which finishes the login and answers.
  void Login(const TPeticionHttp& req, const TLlamadaPtr& c) {
    QVariantList params;
    QString clase, equipo;
    bool conAppserver = false;
    try {
      const TLectorJson a = Cuerpo(req);
      params = a.Valores("params");
      conAppserver = a.Tiene("connectionKind");
      clase = a.Texto("connectionKind", QString());
      equipo = a.Texto("serverComputer", QString());
      a.Terminar();
    } catch (const EAppServerError& e) {
      throw TErrorHttp{400, e.Message()};
    }
    if (params.size() < 3) {
      ContestarLogin(c, 1, {}, QStringLiteral("Solicitud de inicio de sesión incompleta: se esperaban 8 valores"), {});
      return;
    }
    {
      std::lock_guard l(MS);
      if (Cerrando) throw TErrorHttp{503, QStringLiteral("El servicio se está deteniendo.")};
    }
    const QString usuario = params.value(1).toString();
    const std::string direccion = req.Direccion;
    const QString desde = QString::fromStdString(direccion);
    // Until the database says who it is, the name is the client's text (a password typed in the
    // wrong field, perhaps): it goes neither to the log nor into a message.
    if (const qint64 espera = Freno.Admitir(usuario, direccion); espera > 0) {
      const qint64 seg = (espera + 999) / 1000;
      throw TErrorHttp{429,
                       QStringLiteral("Demasiados intentos fallidos de inicio de sesión: espere %1 s antes de volver a intentarlo.").arg(seg),
                       seg, QStringLiteral("frenado desde %1: faltan %2 ms tras intentos fallidos").arg(desde).arg(espera)};
    }
    TPeticionComprobacion p;
    p.Usuario = usuario;
    p.Clave = params.value(2).toString();
    p.Prioridad = Freno.CargaDireccion(direccion);
    p.Fin = [this, c, params, clase, equipo, conAppserver, usuario, direccion, desde](const TComprobacion& r) {
      if (r.Estado != TComprobacion::Hecha) {
        Freno.Liberar(usuario, direccion, r.Estado == TComprobacion::Ocupado);
        if (r.Estado == TComprobacion::ErrorBase) {
          // The database's text may quote what the client sent: the log takes its start only.
          Registrar(QStringLiteral("Inicio de sesión desde %1 sin comprobar: la base de datos falló (%2)")
                        .arg(desde, r.Error.left(120)));
          ContestarError(c, std::make_exception_ptr(TErrorHttp{503, KSinBase, 5}));
        } else {
          ContestarError(c, std::make_exception_ptr(
                                r.Estado == TComprobacion::Deteniendo
                                    ? TErrorHttp{503, QStringLiteral("El servicio se está deteniendo.")}
                                    : TErrorHttp{503, QStringLiteral("El servicio está comprobando muchos inicios de sesión a la vez: "
                                                                     "inténtelo en unos segundos."), 1}));
        }
        return;
      }
      const TUsuarioLogin& u = r.Usuario;
      const TFrenoLogin::TEfecto e = Freno.Resultado(usuario, direccion, u.ClaveBien);
      if (!u.ClaveBien) {
        c->Usuario = u.Existe ? u.Codigo : QString();
        QString linea = QStringLiteral("Inicio de sesión de %1 desde %2: fallido (%3.º fallo")
                            .arg(u.Existe ? u.Codigo : QStringLiteral("usuario desconocido"), desde)
                            .arg(e.Fallos);
        if (e.Bloqueado) linea += QStringLiteral(": bloqueado %1 s").arg(e.EsperaMs / 1000);
        else if (e.EsperaMs > 0) linea += QStringLiteral(": espera %1 ms").arg(e.EsperaMs);
        Registrar(linea + u')');
        ContestarLogin(c, 1, {}, KLoginInvalido, {});
        return;
      }
      AbrirSesion(c, params, u, clase, equipo, conAppserver, direccion);
    };
    Comprobador->Pedir(std::move(p));
  }

  // The login's answer, as the in-process server gives it, with the session's token when one opened.
  void ContestarLogin(const TLlamadaPtr& c, int estado, const QVariantList& respuesta, const QString& mensaje,
                      const QString& token) {
    TEscritorJson w(c->Codificacion);
    w.InicioObjeto();
    w.Clave("result").Entero(estado);
    w.Clave("answer").Valores(respuesta);
    w.Clave("message").Texto(mensaje);
    if (!token.isEmpty()) {
      w.Clave("token").Texto(token);
      w.Clave("idleTimeout").Entero(O.InactividadSeg);
    }
    w.FinObjeto();
    Contestar(c, w.Tomar());
  }

  // Makes room for a session of `usuario` from `direccion` (under the lock): the refusal's text, or
  // empty. At the user's cap its least recently used idle session goes into `fuera`.
  QString HacerSitio(const QString& usuario, const std::string& direccion, QList<TSesionPtr>& fuera) {
    int delUsuario = 0, deDireccion = 0;
    QHash<QString, TSesionPtr>::iterator libre = Sesiones.end();
    for (auto it = Sesiones.begin(); it != Sesiones.end(); ++it) {
      const TSesion& s = *it.value();
      if (s.Usuario == usuario) {
        ++delUsuario;
        if (s.EnCurso() == 0 && (libre == Sesiones.end() || s.OrdenUso() < libre.value()->OrdenUso())) libre = it;
      }
      if (s.Direccion == direccion) ++deDireccion;
    }
    if (delUsuario >= std::max(1, O.MaxSesionesUsuario)) {
      if (libre == Sesiones.end())
        return QStringLiteral("El usuario %1 ya tiene %2 sesiones abiertas, todas en uso: cierre alguna o inténtelo más tarde.")
            .arg(usuario)
            .arg(delUsuario);
      if (libre.value()->Direccion == direccion) --deDireccion;
      fuera.append(libre.value());
      Sesiones.erase(libre);
    }
    if (deDireccion >= std::max(1, O.MaxSesionesDireccion))
      return QStringLiteral("Ya hay %1 sesiones abiertas desde esta dirección; inténtelo más tarde.").arg(deDireccion);
    if (Sesiones.size() >= O.MaxSesiones)
      return QStringLiteral("El servicio ya atiende el máximo de %1 sesiones; inténtelo más tarde.").arg(O.MaxSesiones);
    return {};
  }

  // A correct password: the session is made, counted at once (busy, so that no cap frees it) and
  // finishes the login on its own thread.
  void AbrirSesion(const TLlamadaPtr& c, const QVariantList& params, const TUsuarioLogin& u, const QString& clase,
                   const QString& equipo, bool conAppserver, const std::string& direccion) {
    c->Usuario = u.Codigo;
    TSesionPtr s;
    try {
      TOpcionesServidor opciones = O.Servidor;
      opciones.CanalConfidencial = CanalConfidencial(!O.Certificado.isEmpty(), direccion);
      s = TSesion::Crear(O.Motor, opciones, Vivos);
    } catch (...) {
      ContestarError(c, std::current_exception());
      return;
    }
    s->Usuario = u.Codigo;
    s->Direccion = direccion;
    s->Entrar();
    QList<TSesionPtr> caducadas, cedidas;
    QString rechazo, token;
    {
      std::lock_guard l(MS);
      caducadas = SacarCaducadas();
      rechazo = Cerrando ? QStringLiteral("El servicio se está deteniendo.") : HacerSitio(u.Codigo, direccion, cedidas);
      if (rechazo.isEmpty()) {
        token = TokenAleatorio();
        Sesiones.insert(token, s);
      }
    }
    CerrarSesiones(caducadas, "inactiva");
    CerrarSesiones(cedidas, "la más antigua sin uso del usuario, que llegó a su máximo de sesiones");
    if (!rechazo.isEmpty()) {
      s->Terminar();
      ContestarError(c, std::make_exception_ptr(TErrorHttp{503, rechazo}));
      return;
    }
    const bool encolada = s->Encolar([this, s, c, params, u, clase, equipo, conAppserver, token, direccion] {
      int estado = 1;
      bool autenticado = false;
      QVariantList respuesta;
      QString mensaje;
      try {
        TServidorAplicacion& srv = s->Servidor();
        if (conAppserver) srv.Set_Appserver(clase, equipo);
        srv.FijarDireccionCliente(QString::fromStdString(direccion));
        estado = srv.ProgramLoginComprobado(params, u, respuesta, mensaje);
        autenticado = srv.Sesion().Autenticado;
      } catch (const Exception& e) {
        mensaje = e.Message();
      } catch (const std::exception& e) {
        mensaje = QString::fromLocal8Bit(e.what());
      }
      bool abierta = false;
      {
        std::lock_guard l(MS);
        // A blocked user gets the answer (to show its message) but no session to call with.
        auto it = Sesiones.find(token);
        abierta = it != Sesiones.end() && (estado == 0 || estado == 2) && autenticado && !Cerrando;
        if (!abierta && it != Sesiones.end()) Sesiones.erase(it);
      }
      s->Salir();
      if (!abierta) s->Terminar();
      if (estado != 0 && estado != 2) {
        // The session's own connection failed: said in the log, generic to the client.
        Registrar(QStringLiteral("Inicio de sesión de %1 sin sesión: %2").arg(u.Codigo, mensaje));
        ContestarError(c, std::make_exception_ptr(TErrorHttp{503, KSinBase, 5}));
        return;
      }
      Registrar(QStringLiteral("Inicio de sesión de %1 desde %2: resultado %3%4.")
                    .arg(u.Codigo, QString::fromStdString(s->Direccion))
                    .arg(estado)
                    .arg(abierta ? QStringLiteral(", sesión abierta") : QString()));
      ContestarLogin(c, estado, respuesta, mensaje, abierta ? token : QString());
    });
    if (!encolada) {
      {
        std::lock_guard l(MS);
        Sesiones.remove(token);
      }
      ContestarError(c, std::make_exception_ptr(TErrorHttp{503, QStringLiteral("El servicio se está deteniendo.")}));
    }
  }

  // Logout: answered once the session's server has been freed on its own thread.
  void Logout(const TPeticionHttp& req, const TLlamadaPtr& c) {
    const QString token = Token(req);
    TSesionPtr s;
    {
      std::lock_guard l(MS);
      s = Sesiones.take(token);
    }
    if (!s) throw TErrorHttp{401, QStringLiteral("La sesión no existe o ha caducado.")};
    c->Usuario = s->Usuario;
    s->Terminar([this, c] {
      TEscritorJson w(c->Codificacion);
      w.InicioObjeto().FinObjeto();
      Contestar(c, w.Tomar());
    });
  }

  // A call of the session's server: decoded and run on the session's thread, which answers.
  void Llamar(TPeticionHttp&& req, const TLlamadaPtr& c, const TDecodificador& decodificar) {
    TSesionPtr s = SesionDe(req);
    c->Usuario = s->Usuario;
    auto peticion = std::make_shared<TPeticionHttp>(std::move(req));
    const bool encolada = s->Encolar([this, s, c, peticion, decodificar] {
      try {
        TLlamada llamada;
        try {
          const TLectorJson a = Cuerpo(*peticion);
          llamada = decodificar(a);
          a.Terminar();
        } catch (const EAppServerError& e) {
          throw TErrorHttp{400, e.Message()};
        }
        TEscritorJson w(c->Codificacion);
        w.InicioObjeto();
        llamada(s->Servidor(), w);
        w.FinObjeto();
        s->Salir();
        Contestar(c, w.Tomar());
      } catch (...) {
        s->Salir();
        ContestarError(c, std::current_exception());
      }
    });
    if (!encolada) {
      s->Salir();
      throw TErrorHttp{401, QStringLiteral("La sesión se ha cerrado: inicie sesión de nuevo.")};
    }
  }

  void Atender(TPeticionHttp&& req, TResponder fin) {
    auto c = std::make_shared<TLlamadaHttp>();
    c->Reloj.start();
    c->Fin = std::move(fin);
    c->Op = OperacionDe(req);
    c->Codificacion = CodificacionPedida(req);
    try {
      if (c->Op.isEmpty()) {
        c->Op = QString::fromStdString(req.Metodo + ' ' + req.Ruta);
        throw TErrorHttp{404, QStringLiteral("Ruta desconocida: %1. Las operaciones se piden con POST /api/v1/<operación>.")
                                  .arg(c->Op)};
      }
      if (c->Op == QLatin1String("ProgramLogin")) {
        Login(req, c);
      } else if (c->Op == QLatin1String("Logout")) {
        Logout(req, c);
      } else {
        const auto& ops = Operaciones();
        auto it = ops.find(c->Op);
        if (it == ops.end()) throw TErrorHttp{404, QStringLiteral("Operación desconocida: «%1».").arg(c->Op)};
        Llamar(std::move(req), c, it.value());
      }
    } catch (...) {
      ContestarError(c, std::current_exception());
    }
  }

  // Before its body is read: a Host this service is not (a web page in a local browser that was
  // pointed at it), a body in another form than the two it reads, and every operation but the login
  // without a live session.
  std::optional<TRespuestaHttp> AntesDelCuerpo(const TPeticionHttp& req) {
    const std::string host = req.Cabecera("Host");
    if (!Hosts->Permite(host)) {
      Registrar(QStringLiteral("%1 %2 421: Host no admitido (%3)")
                    .arg(QString::fromStdString(req.Metodo), QString::fromStdString(req.Ruta).left(200),
                         QString::fromLatin1(host.data(), qsizetype(std::min<size_t>(host.size(), 100)))));
      return Error(421, QStringLiteral("Este servicio no atiende peticiones dirigidas a ese nombre (cabecera Host); "
                                       "el administrador puede admitirlo con --allowed-hosts."),
                   CodificacionPedida(req));
    }
    const QString op = OperacionDe(req);
    if (op.isEmpty()) return std::nullopt;
    if (!TipoAdmitido(req.Cabecera("Content-Type"))) {
      Registrar(QStringLiteral("%1 415: tipo de contenido no admitido").arg(op));
      return Error(415, QStringLiteral("Las peticiones se envían con «Content-Type: application/json» o «application/cbor»."),
                   CodificacionPedida(req));
    }
    if (op == QLatin1String("ProgramLogin")) return std::nullopt;
    const QString token = Token(req);
    bool existe = false;
    if (!token.isEmpty()) {
      std::lock_guard l(MS);
      existe = Sesiones.contains(token);
    }
    if (existe) return std::nullopt;
    const QString motivo = token.isEmpty() ? QStringLiteral("Falta el token de sesión (cabecera «Authorization: Bearer "
                                                            "<token>»): inicie sesión con ProgramLogin.")
                                           : QStringLiteral("La sesión no existe o ha caducado: inicie sesión de nuevo.");
    Registrar(QStringLiteral("%1 %2 401: %3").arg(QString::fromStdString(req.Metodo), QString::fromStdString(req.Ruta), motivo));
    return Error(401, motivo, CodificacionPedida(req));
  }

  // A login is a few hundred bytes and comes before any check of who sends it: its small limit keeps
  // anonymous clients from making the service hold large bodies.
  qint64 LimiteCuerpo(const TPeticionHttp& req) const {
    return OperacionDe(req) == QLatin1String("ProgramLogin") ? std::min<qint64>(O.MaxCuerpo, kMaxCuerpoLogin) : O.MaxCuerpo;
  }

  // The transport's own refusals (framing, size) come before anything is decided: always JSON.
  static TRespuestaHttp Error(int estado, const QString& mensaje, TCodificacion cod = TCodificacion::Json) {
    TRespuestaHttp res;
    Responder(res, estado, CuerpoError(QStringLiteral("EAppServerError"), mensaje, cod), cod);
    return res;
  }

  void Iniciar() {
    if (Transporte) return;
    {
      std::lock_guard l(MS);
      Cerrando = false;
    }
    Hosts = std::make_unique<THostsPermitidos>(O.HostsPermitidos, O.Direccion);
    Comprobador = std::make_unique<TComprobadorClaves>(O.Motor, O.HilosAutenticacion, O.MaxEsperaAutenticacionMs);
    TManejadorHttp m;
    m.AntesDelCuerpo = [this](const TPeticionHttp& req) { return AntesDelCuerpo(req); };
    m.LimiteCuerpo = [this](const TPeticionHttp& req) { return LimiteCuerpo(req); };
    m.Atender = [this](TPeticionHttp&& req, TResponder fin) { Atender(std::move(req), std::move(fin)); };
    m.Error = [](int estado, const QString& mensaje) { return Error(estado, mensaje); };
    m.Registro = [this](const QString& l) { Registrar(l); };
    auto t = std::make_unique<TTransporteHttp>(O, std::move(m));
    t->Iniciar();
    Transporte = std::move(t);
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
    if (!Transporte) return;
    {
      std::lock_guard l(MS);
      Cerrando = true;
    }
    Transporte->DejarDeEscuchar();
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
    // Checks still waiting are refused; the running ones finish, and a session one of them opens
    // after `Cerrando` ends at once: its thread is counted before the pool's threads are gone. The
    // pool itself stays (a login that read `Cerrando` just before may still hand it a check, which
    // it refuses) until the next start.
    Comprobador->Detener();
    // The calls in progress finish and answer; logins in progress end without a session.
    Vivos->EsperarTodos();
    Transporte->Detener();
    Transporte.reset();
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
bool TServicioHttp::Activo() const { return F->Transporte && F->Transporte->Activo(); }
int TServicioHttp::Puerto() const { return F->Transporte ? F->Transporte->Puerto() : 0; }

int TServicioHttp::Sesiones() const {
  std::lock_guard l(F->MS);
  return int(F->Sesiones.size());
}

const TOpcionesServicio& TServicioHttp::Opciones() const { return F->O; }

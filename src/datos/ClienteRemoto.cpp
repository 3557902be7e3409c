/*
 * Turns each remote operation into an HTTP POST under /api/v1/ and its answer into Qt values. An
 * operation hands Llamar a callback that writes its arguments; Enviar sends them and converts
 * failures to exceptions, and Leer decodes a successful answer. The session lives in FToken, which
 * ProgramLogin obtains and later requests carry. When the server answers that the session is gone,
 * Llamar logs in again with the remembered parameters, restores the company and repeats the
 * operation if that is possible.
 */
#include "ClienteRemoto.h"

#include <httplib.h>

#include <QUrl>

#include "Excepciones.h"
#include "JsonPaquete.h"

namespace {

// A kept-alive connection idle for longer than this is dropped before the next request: the service
// closes idle connections after a few seconds, and a request must never race that close.
constexpr auto kReusoMaximo = std::chrono::seconds(2);

QString TextoErrorTransporte(httplib::Error e) {
  switch (e) {
    case httplib::Error::Connection:
      return QStringLiteral("no se pudo conectar (compruebe que el servicio está en marcha y que la dirección es correcta)");
    case httplib::Error::ConnectionTimeout:
      return QStringLiteral("se agotó el tiempo para conectar");
    // The request may already have reached the server by then, so the text warns that the
    // operation could have taken effect. For the same reason a transport failure is not retried.
    case httplib::Error::Read:
      return QStringLiteral("la conexión se cortó o se agotó el tiempo de espera de la respuesta; la operación "
                            "pudo haberse completado en el servidor");
    case httplib::Error::Write:
      return QStringLiteral("no se pudo enviar la petición");
    case httplib::Error::SSLConnection:
      return QStringLiteral("falló la conexión segura (TLS)");
    case httplib::Error::SSLLoadingCerts:
      return QStringLiteral("no se pudieron cargar los certificados de confianza");
    case httplib::Error::SSLServerVerification:
      return QStringLiteral("no se pudo verificar el certificado del servidor");
    default:
      return QStringLiteral("error de comunicación (%1)").arg(QString::fromStdString(httplib::to_string(e)));
  }
}

// The server no longer knows the session (HTTP 401).
class ESesionCerrada : public EAppServerError {
 public:
  using EAppServerError::EAppServerError;
};

// Operations without arguments still send a body: Enviar puts the braces around the callback's
// output, so this one yields an empty object.
const TClienteRemoto::TMiembros kSinMiembros = [](TEscritorJson&) {};

}  // namespace

TClienteRemoto::TClienteRemoto(const QString& url, TOpcionesCliente opciones) : FOpciones(std::move(opciones)) {
  const QUrl u(url.trimmed(), QUrl::StrictMode);
  const QString esquema = u.scheme().toLower();
  // User data, a query or a fragment is refused, since the base address is later rebuilt from
  // scheme, host, port and path alone.
  if (!u.isValid() || (esquema != u"http" && esquema != u"https") || u.host().isEmpty() || !u.userInfo().isEmpty() ||
      u.hasQuery() || u.hasFragment())
    throw EAppServerError(
        QStringLiteral("Dirección del servidor de aplicaciones no válida: «%1» (se espera http://equipo:puerto o "
                       "https://equipo:puerto).")
            .arg(url));
  const int puerto = u.port(esquema == u"https" ? 443 : 80);
  QString host = u.host(QUrl::FullyEncoded);
  // QUrl returns an IPv6 host without brackets, and they are needed again before a port is added:
  // ::1 becomes [::1].
  if (host.contains(u':')) host = u'[' + host + u']';
  FUrl = QStringLiteral("%1://%2:%3").arg(esquema, host).arg(puerto);
  QString ruta = u.path(QUrl::FullyEncoded);
  while (ruta.endsWith(u'/')) ruta.chop(1);
  FPrefijo = ruta.toStdString();
  if (!FPrefijo.empty()) FUrl += ruta;

  // The environment variable can just turn CBOR off; other values leave the caller's option as it
  // is.
  if (qEnvironmentVariable("QVX_CODIFICACION_REMOTA").trimmed().compare(QLatin1String("json"), Qt::CaseInsensitive) == 0)
    FOpciones.Cbor = false;
  // The client gets no path, as it addresses a host; FPrefijo supplies the path with each request.
  FCliente = std::make_unique<httplib::Client>(QStringLiteral("%1://%2:%3").arg(esquema, host).arg(puerto).toStdString());
  if (!FCliente->is_valid())
    throw EAppServerError(QStringLiteral("No se puede preparar la conexión con %1.").arg(FUrl));
  // Zero or negative settings are raised to one second.
  FCliente->set_connection_timeout(std::max(1, FOpciones.ConexionSeg), 0);
  FCliente->set_read_timeout(std::max(1, FOpciones.LecturaSeg), 0);
  FCliente->set_write_timeout(std::max(1, FOpciones.EscrituraSeg), 0);
  FCliente->set_keep_alive(true);
  // Small requests go out at once instead of waiting for more data to fill a packet.
  FCliente->set_tcp_nodelay(true);
  if (esquema == u"https") {
    if (!FOpciones.ArchivoCA.isEmpty()) FCliente->set_ca_cert_path(FOpciones.ArchivoCA.toLocal8Bit().toStdString());
    FCliente->enable_server_certificate_verification(FOpciones.VerificarCertificado);
  }
}

TClienteRemoto::~TClienteRemoto() {
  if (FToken.empty()) return;
  try {
    // Shorter limits for connecting and reading keep an unresponsive server from holding up
    // destruction for the full configured times. The catch is needed because an exception leaving
    // a destructor ends the program.
    FCliente->set_connection_timeout(2, 0);
    FCliente->set_read_timeout(2, 0);
    CerrarSesion();
  } catch (...) {
    // The server closes the session itself once it has been idle long enough.
  }
}

// Makes at most one renewal per call. Just an expired session leads to a second attempt; transport
// and server errors go straight to the caller.
TClienteRemoto::TRespuesta TClienteRemoto::Llamar(const char* operacion, const TMiembros& miembros, bool repetible,
                                                  const QString& lectura) {
  // Has to be noted beforehand, because Enviar clears FToken when the server answers 401.
  const bool conSesion = !FToken.empty();
  try {
    return Enviar(operacion, miembros);
  } catch (const ESesionCerrada& e) {
    // Without an earlier session, as in a refused login, there is nothing to renew. FRenovando
    // stops the calls made by Renovar from starting another renewal. The error is raised again as
    // its base type, since ESesionCerrada is private to this code.
    if (!conSesion || FRenovando || !FOpciones.RenovarSesion || FLogin.isEmpty()) throw EAppServerError(e.Message());
  }
  Renovar();
  // A read in progress depended on the old session, so repeating it in the new one could not be
  // relied on to continue at the same place. The new session stays open for later calls.
  if (!repetible)
    throw EAppServerError(QStringLiteral("La sesión con el servidor de aplicaciones había caducado y se abrió de nuevo; "
                                         "la lectura en curso%1 se interrumpió: vuelva a abrir la consulta.")
                              .arg(lectura.isEmpty() ? QString() : QLatin1Char(' ') + lectura));
  try {
    return Enviar(operacion, miembros);
  } catch (const ESesionCerrada& e) {
    throw EAppServerError(e.Message());
  }
}

void TClienteRemoto::Renovar() {
  // A guard object resets the flag when Login or AsignaEmpresa throws as well; left set, it would
  // disable renewal for good.
  struct TGuarda {
    bool& Bandera;
    explicit TGuarda(bool& b) : Bandera(b) { Bandera = true; }
    ~TGuarda() { Bandera = false; }
  } guarda(FRenovando);
  // With no token left, the test after Login can tell whether a new one arrived.
  FToken.clear();
  // The session's server identity goes with the login, as before the first one.
  if (FAppserverFijado) FAppserverPendiente = true;
  QVariantList respuesta;
  QString mensaje;
  // Calls Login and not ProgramLogin, which would erase the FLogin and FEmpresa that are needed
  // here.
  const int estado = Login(FLogin, respuesta, mensaje);
  if (FToken.empty() || (estado != 0 && estado != 2)) {
    FLogin.clear();  // the login no longer opens a session: no more attempts with it
    throw EAppServerError(mensaje.trimmed().isEmpty()
                              ? QStringLiteral("La sesión con el servidor de aplicaciones caducó y no se pudo abrir de nuevo.")
                              : mensaje);
  }
  // The new session knows nothing of the company chosen in the old one, so it is assigned again
  // before the interrupted operation is repeated.
  if (FConEmpresa) AsignaEmpresa(FEmpresa);
}

// Returns just for status 200; any other outcome is an exception. ESesionCerrada is the one that
// Llamar reacts to.
TClienteRemoto::TRespuesta TClienteRemoto::Enviar(const char* operacion, const TMiembros& miembros) {
  // Requests go in CBOR only to a server known to read it: one that has answered in CBOR.
  const TCodificacion peticion = FOpciones.Cbor && FServidorCbor ? TCodificacion::Cbor : TCodificacion::Json;
  TEscritorJson w(peticion);
  w.InicioObjeto();
  miembros(w);
  w.FinObjeto();
  const QByteArray cuerpo = w.Tomar();
  // JSON remains acceptable at a lower preference, so a server without CBOR can still answer, and
  // its Content-Type then decides how the body is read.
  httplib::Headers cabeceras{{"Accept", FOpciones.Cbor ? "application/cbor, application/json;q=0.9" : "application/json"},
                             {"Accept-Encoding", FOpciones.Comprimir ? "gzip, deflate" : "identity"}};
  if (!FToken.empty()) cabeceras.emplace("Authorization", "Bearer " + FToken);
  // Closing the idle connection makes the Post below open a fresh one.
  if (std::chrono::steady_clock::now() - FUltimaRespuesta > kReusoMaximo) FCliente->stop();
  const std::string ruta = FPrefijo + "/api/v1/" + operacion;
  httplib::Result r = FCliente->Post(ruta, cabeceras, cuerpo.constData(), size_t(cuerpo.size()), TipoMedio(peticion));
  FUltimaRespuesta = std::chrono::steady_clock::now();
  // No HTTP answer arrived at all, so what is known of the server's encoding stays unchanged.
  if (!r)
    throw EAppServerError(QStringLiteral("No se pudo comunicar con el servidor de aplicaciones en %1 (%2): %3.")
                              .arg(FUrl, QLatin1String(operacion), TextoErrorTransporte(r.error())));
  TRespuesta respuesta{QByteArray(r->body.data(), qsizetype(r->body.size())), CodificacionDeTipo(r->get_header_value("Content-Type")) == TCodificacion::Cbor};
  // Every answer says what the server speaks now: one replaced by a JSON-only server refuses one
  // CBOR request, and the next goes in JSON.
  FServidorCbor = respuesta.Cbor;
  if (r->status == 200) return respuesta;

  if (r->status == 401) FToken.clear();  // the session is gone
  QString clase, mensaje;
  // The error body may not come from the service, for instance an HTML page from a proxy. Then
  // just the status is reported, and a 401 of that kind leads to no renewal, because it is not
  // raised as ESesionCerrada.
  try {
    const TLectorJson o = LeerDocumento(respuesta.Cuerpo, respuesta.Cbor ? TCodificacion::Cbor : TCodificacion::Json);
    const TLectorJson e = o.Objeto("error");
    mensaje = e.Texto("message");
    clase = e.Texto("class", QString());
  } catch (const EAppServerError&) {
    throw EAppServerError(QStringLiteral("El servidor de aplicaciones en %1 respondió a %2 con el estado HTTP %3.")
                              .arg(FUrl, QLatin1String(operacion))
                              .arg(r->status));
  }
  // Database errors keep their own type across the network, so callers can catch them apart from
  // communication errors.
  if (clase == u"EDatabaseError") throw EDatabaseError(mensaje);
  if (r->status == 401) throw ESesionCerrada(mensaje);
  throw EAppServerError(mensaje);
}

namespace {

// Reads an answer, in its encoding; a malformed one names the server and the operation.
template <class F>
auto Leer(const QString& url, const char* operacion, const TClienteRemoto::TRespuesta& r, F leer) {
  try {
    const TLectorJson o = LeerDocumento(r.Cuerpo, r.Cbor ? TCodificacion::Cbor : TCodificacion::Json);
    auto x = leer(o);
    // Runs after the fields have been taken and inside the try, so an EAppServerError from it also
    // gets the server and operation in its message.
    o.Terminar();
    return x;
  } catch (const EAppServerError& e) {
    throw EAppServerError(QStringLiteral("Respuesta no válida del servidor de aplicaciones en %1 a %2: %3")
                              .arg(url, QLatin1String(operacion), e.Message()));
  }
}

}  // namespace

QStringList TClienteRemoto::AS_GetProviderNames() {
  const TRespuesta t = Llamar("AS_GetProviderNames", kSinMiembros);
  return Leer(FUrl, "AS_GetProviderNames", t, [](const TLectorJson& o) { return o.Textos("result"); });
}

TDataPacket TClienteRemoto::AS_GetRecords(const QString& provider, int count, int options, const QString& commandText,
                                          const TPacketParams& params) {
  // With a null cursor no cursor member is sent, and one in the answer is dropped.
  return PedirRegistros(provider, count, options, commandText, params, nullptr);
}

TDataPacket TClienteRemoto::AS_GetRecords(const QString& provider, int count, int options, const QString& commandText,
                                          const TPacketParams& params, QString& cursor) {
  return PedirRegistros(provider, count, options, commandText, params, &cursor);
}

TDataPacket TClienteRemoto::PedirRegistros(const QString& provider, int count, int options, const QString& commandText,
                                           const TPacketParams& params, QString* cursor) {
  // The request counts as repeatable when options include grReset or grMetaDataOnly. Without
  // either it continues an earlier read, so after a renewal Llamar raises an error naming the
  // provider instead of sending it again.
  const TRespuesta t = Llamar(
      "AS_GetRecords",
      [&](TEscritorJson& w) {
        w.Clave("provider").Texto(provider);
        w.Clave("count").Entero(count);
        w.Clave("options").Entero(options);
        w.Clave("commandText").Texto(commandText);
        w.Clave("params");
        EscribirParams(w, params);
        if (cursor) w.Clave("cursor").Texto(*cursor);
      },
      (options & (grReset | grMetaDataOnly)) != 0, QStringLiteral("del proveedor \"%1\"").arg(provider));
  // A service without handles answers no `cursor`: the dataset then continues without one.
  QString nuevo;
  TDataPacket p = Leer(FUrl, "AS_GetRecords", t, [&](const TLectorJson& o) {
    TDataPacket r = o.Paquete("result");  // first: CBOR is read in place, in the order it comes
    nuevo = o.Texto("cursor", QString());
    return r;
  });
  // Assigned once the whole answer has been read, so a failed call leaves the caller's cursor as
  // it was.
  if (cursor) *cursor = nuevo;
  return p;
}

TApplyResult TClienteRemoto::AS_ApplyUpdates(const QString& provider, const TDelta& delta, int maxErrors) {
  // A lost connection here leaves it unknown whether the delta was applied. It surfaces as an
  // error and the delta is not sent again.
  const TRespuesta t = Llamar("AS_ApplyUpdates", [&](TEscritorJson& w) {
    w.Clave("provider").Texto(provider);
    w.Clave("delta");
    EscribirDelta(w, delta);
    w.Clave("maxErrors").Entero(maxErrors);
  });
  return Leer(FUrl, "AS_ApplyUpdates", t, [](const TLectorJson& o) { return o.Resultado("result"); });
}

void TClienteRemoto::AS_CloseProvider(const QString& provider) {
  Llamar("AS_CloseProvider", [&](TEscritorJson& w) { w.Clave("provider").Texto(provider); });
}

void TClienteRemoto::AS_CloseProvider(const QString& provider, const QString& cursor) {
  // An empty cursor means that the service gave none, so the request names the provider alone.
  if (cursor.isEmpty()) return AS_CloseProvider(provider);
  Llamar("AS_CloseProvider", [&](TEscritorJson& w) {
    w.Clave("provider").Texto(provider);
    w.Clave("cursor").Texto(cursor);
  });
}

QDateTime TClienteRemoto::BuscarFechaServidor() {
  const TRespuesta t = Llamar("BuscarFechaServidor", kSinMiembros);
  return Leer(FUrl, "BuscarFechaServidor", t, [](const TLectorJson& o) {
    const QVariant v = o.Variante("result");
    // The check sits inside the callback so that a wrong type passes through the same handler in
    // Leer as other malformed answers.
    if (v.typeId() != QMetaType::QDateTime) FallarJson(QStringLiteral("result"), QStringLiteral("se esperaba una fecha y hora"));
    return v.toDateTime();
  });
}

// The values are kept before anything is sent. Without a session they wait for the next login,
// which carries them; if the session turns out to have expired, the renewal login carries the new
// values too.
void TClienteRemoto::Set_Appserver(const QString& connectionKind, const QString& serverComputer) {
  FAppserverFijado = true;
  FClaseConexion = connectionKind;
  FEquipoServidor = serverComputer;
  if (FToken.empty()) {
    FAppserverPendiente = true;
    return;
  }
  Llamar("Set_Appserver", [&](TEscritorJson& w) {
    w.Clave("connectionKind").Texto(connectionKind);
    w.Clave("serverComputer").Texto(serverComputer);
  });
}

int TClienteRemoto::ProgramLogin(const QVariantList& params, QVariantList& answer, QString& message) {
  if (!FToken.empty()) {
    try {
      CerrarSesion();
    } catch (const Exception&) {
      // A failed logout must not block the new login, and no old token may go out with it.
      FToken.clear();  // the new login does not depend on the old session
    }
  }
  // What belonged to the previous user is forgotten before the attempt, so a failed login leaves
  // nothing that a renewal could use.
  FLogin.clear();
  FConEmpresa = false;
  FEmpresa.clear();
  const int estado = Login(params, answer, message);
  // Parameters are remembered just when they opened a session, whatever status came with it.
  if (!FToken.empty()) FLogin = params;
  return estado;
}

// The part shared by a first login and a renewal. It leaves FLogin and the company alone; those
// are up to the callers.
int TClienteRemoto::Login(const QVariantList& params, QVariantList& answer, QString& message) {
  const TRespuesta t = Llamar("ProgramLogin", [&](TEscritorJson& w) {
    w.Clave("params").Valores(params);
    if (FAppserverPendiente) {
      w.Clave("connectionKind").Texto(FClaseConexion);
      w.Clave("serverComputer").Texto(FEquipoServidor);
    }
  });
  struct TLogin {
    int Estado;
    QVariantList Respuesta;
    QString Mensaje, Token;
  };
  const TLogin l = Leer(FUrl, "ProgramLogin", t, [](const TLectorJson& o) {
    // Braces guarantee that the reads run from left to right, which matters because CBOR is read
    // in the order it comes. Constructor parentheses would not guarantee it.
    return TLogin{o.Entero32("result"), o.Valores("answer"), o.Texto("message", QString()), o.Texto("token", QString())};
  });
  answer = l.Respuesta;
  message = l.Mensaje;
  if (!l.Token.isEmpty()) {
    FToken = l.Token.toStdString();
    // The server identity stays pending until a login yields a token, so a refused attempt sends
    // it again next time.
    FAppserverPendiente = false;
  }
  return l.Estado;
}

void TClienteRemoto::AsignaEmpresa(const QVariantList& company) {
  // Stored before the call so that a renewal can restore it. If the session expires in this very
  // call, Renovar assigns the new company and Llamar then repeats the request.
  FConEmpresa = true;
  FEmpresa = company;
  Llamar("AsignaEmpresa", [&](TEscritorJson& w) { w.Clave("company").Valores(company); });
}

void TClienteRemoto::ActualizarSalidas(const QString& programCode) {
  Llamar("ActualizarSalidas", [&](TEscritorJson& w) { w.Clave("programCode").Texto(programCode); });
}

int TClienteRemoto::EjecutarSQL(const QVariantList& params, QVariantList& result, QString& error) {
  const TRespuesta t = Llamar("EjecutarSQL", [&](TEscritorJson& w) { w.Clave("params").Valores(params); });
  struct TRes {
    int Estado;
    QVariantList Resultado;
    QString Error;
  };
  // The answer is decoded completely before result and error are touched, so a malformed one
  // leaves both unchanged.
  const TRes r = Leer(FUrl, "EjecutarSQL", t, [](const TLectorJson& o) {
    return TRes{o.Entero32("result"), o.Valores("answer"), o.Texto("error", QString())};
  });
  result = r.Resultado;
  error = r.Error;
  return r.Estado;
}

void TClienteRemoto::BuscarPathProgramaArreglo(const QVariant& programs, const QString& credentials,
                                               const QString& userTypeLetter, const QString& userCode,
                                               QVariantList& answer) {
  const TRespuesta t = Llamar("BuscarPathProgramaArreglo", [&](TEscritorJson& w) {
    w.Clave("programs").Valor(programs);
    w.Clave("credentials").Texto(credentials);
    w.Clave("userTypeLetter").Texto(userTypeLetter);
    w.Clave("userCode").Texto(userCode);
  });
  answer = Leer(FUrl, "BuscarPathProgramaArreglo", t, [](const TLectorJson& o) { return o.Valores("answer"); });
}

int TClienteRemoto::Generic(const QVariantList& call, QVariantList& answer) {
  const TRespuesta t = Llamar("Generic", [&](TEscritorJson& w) { w.Clave("call").Valores(call); });
  struct TRes {
    int Estado;
    QVariantList Respuesta;
  };
  // As in EjecutarSQL, the status is read before the values, and the caller's list changes just
  // after both succeeded.
  const TRes r = Leer(FUrl, "Generic", t, [](const TLectorJson& o) { return TRes{o.Entero32("result"), o.Valores("answer")}; });
  answer = r.Respuesta;
  return r.Estado;
}

void TClienteRemoto::CerrarSesion() {
  // Cleared first so that Llamar does not open a new session merely to close it when the old one
  // has expired.
  FLogin.clear();
  if (FToken.empty()) return;
  try {
    Llamar("Logout", kSinMiembros);
  } catch (...) {
    // The token is dropped even if the logout fails, so later calls do not use a session in doubt.
    // The exception goes on to the caller; the destructor and ProgramLogin absorb it.
    FToken.clear();
    throw;
  }
  FToken.clear();
}

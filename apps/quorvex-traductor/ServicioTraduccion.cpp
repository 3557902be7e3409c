/*
 * Answers SOAP requests on one HTTP path from a background thread. Iniciar binds the port in the
 * caller's thread, then lets the server listen in its own; each POST goes to Atender, which parses
 * the envelope, applies the current mode, checks the SOAPAction header and builds the reply
 * through Respuesta or Falla. The owner and the request handlers share the counter and the mode as
 * atomics, and the stop flag under a mutex. Detener must wake waiting handlers before it joins the
 * thread.
 */
#include "ServicioTraduccion.h"

#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "SQWsAesml.h"

namespace {

const char* const KRuta = "/SQWsAesml.svc/soap";

struct TPedido {
  QString Operacion;
  QHash<QString, QString> Campos;  // simple fields
  QVariantList Arreglo;            // pDataIN
  bool ConArreglo = false;
};

// Reads the operation element of a request envelope; empty operation when it is not one.
TPedido LeerPedido(const std::string& cuerpo) {
  TPedido p;
  QXmlStreamReader r(QByteArray::fromStdString(cuerpo));
  const QString soap = QLatin1String(Aesml::KNsSoap);
  if (!r.readNextStartElement() || r.name() != QLatin1String("Envelope") || r.namespaceUri() != soap) return p;
  // Passes over a Header or other elements before the Body. Without a Body the loop runs to the
  // envelope's end tag, and the next read then finds no element to open.
  while (r.readNextStartElement()) {
    if (r.name() == QLatin1String("Body") && r.namespaceUri() == soap) break;
    r.skipCurrentElement();
  }
  if (r.atEnd() || !r.readNextStartElement()) return p;
  if (r.namespaceUri() != QLatin1String(Aesml::KNsServicio)) return p;
  p.Operacion = r.name().toString();
  while (r.readNextStartElement()) {
    if (r.name() == QLatin1String("pDataIN")) {
      p.ConArreglo = true;
      p.Arreglo = Aesml::LeerArregloAny(r);
    } else {
      // The name is copied first because readElementText moves the reader on. A repeated field
      // keeps its last value; a field with child elements puts the reader in error.
      const QString n = r.name().toString();
      p.Campos.insert(n, r.readElementText());
    }
  }
  // XML that breaks off halfway may already have given a name and some fields. Clearing the
  // operation makes Atender refuse the request instead of working with part of it.
  if (r.hasError()) p.Operacion.clear();
  return p;
}

std::string Sobre(const std::function<void(QXmlStreamWriter&)>& cuerpo) {
  QByteArray xml;
  QXmlStreamWriter w(&xml);
  w.writeStartDocument();
  // Written before the start element, so the declaration lands on Envelope and the prefix holds
  // for what the callback writes inside Body.
  w.writeNamespace(QLatin1String(Aesml::KNsSoap), QStringLiteral("s"));
  w.writeStartElement(QLatin1String(Aesml::KNsSoap), QStringLiteral("Envelope"));
  w.writeStartElement(QLatin1String(Aesml::KNsSoap), QStringLiteral("Body"));
  cuerpo(w);
  w.writeEndElement();
  w.writeEndElement();
  w.writeEndDocument();
  return xml.toStdString();
}

std::string Falla(const QString& codigo, const QString& texto) {
  return Sobre([&](QXmlStreamWriter& w) {
    w.writeStartElement(QLatin1String(Aesml::KNsSoap), QStringLiteral("Fault"));
    w.writeNamespace(QLatin1String(Aesml::KNsSoap), QStringLiteral("s"));
    // For the writer this prefix is plain text: "Client" becomes "s:Client", which a client can
    // resolve only while "s" is bound to the SOAP namespace.
    w.writeTextElement(QStringLiteral("faultcode"), QStringLiteral("s:") + codigo);
    w.writeTextElement(QStringLiteral("faultstring"), texto);
    w.writeEndElement();
  });
}

// The response element of an operation, in the service's namespace.
std::string Respuesta(const QString& operacion, const std::function<void(QXmlStreamWriter&)>& campos) {
  return Sobre([&](QXmlStreamWriter& w) {
    w.writeDefaultNamespace(QLatin1String(Aesml::KNsServicio));
    // Translate, for example, is answered by TranslateResponse. The default namespace declared
    // just before goes on this element, so its children need no prefix.
    w.writeStartElement(QLatin1String(Aesml::KNsServicio), operacion + QLatin1String("Response"));
    campos(w);
    w.writeEndElement();
  });
}

void ResultadoServicio(QXmlStreamWriter& w, const QString& elemento, const QString& especificacion, int codigo) {
  const QString ns = QLatin1String(Aesml::KNsServicio), comun = QLatin1String(Aesml::KNsComun);
  w.writeStartElement(ns, elemento);
  // Declared while the result's start tag is still open, so that both children below can use the
  // prefix.
  w.writeNamespace(comun, QStringLiteral("a"));
  w.writeTextElement(comun, QStringLiteral("Especification"), especificacion);
  w.writeTextElement(comun, QStringLiteral("ExitCode"), QString::number(codigo));
  w.writeEndElement();
}

}  // namespace

struct TServicioTraduccion::TDatos {
  QString Carpeta;
  httplib::Server Svr;
  std::thread Hilo;
  QString Anfitrion;
  int Puerto = 0;
  std::atomic<int> Llamadas{0};
  std::atomic<int> Modo{int(TModo::Normal)};
  std::mutex M;
  std::condition_variable Cv;
  // Guarded by M and read by the wait in Atender. It goes one way, from false to true.
  bool Deteniendo = false;

  QString Especificacion(const QString& idioma, const QString& programa, bool& hay) const {
    // Names only: what comes in never walks the folder tree.
    static const QRegularExpression nombre(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    // Set first so that the early returns report "not found". An existing but empty file gives an
    // empty text with `hay` true, which is why the text alone can't tell.
    hay = false;
    if (!nombre.match(idioma).hasMatch() || !nombre.match(programa).hasMatch()) return QString();
    // With "ES" and "Prog_1" this is <Carpeta>/ES/Prog_1.json. A name with a dot or a slash, or an
    // empty one, has already been turned away by the pattern.
    QFile f(QDir(Carpeta).filePath(idioma + QLatin1Char('/') + programa + QLatin1String(".json")));
    if (!f.open(QIODevice::ReadOnly)) return QString();
    hay = true;
    return QString::fromUtf8(f.readAll());
  }

  void Atender(const httplib::Request& req, httplib::Response& res) {
    const TPedido p = LeerPedido(req.body);
    // Counted before the mode and the SOAPAction are looked at, so requests answered with garbage,
    // a fault or a late 503 count too.
    if (p.Operacion == QLatin1String("GetEspecificactionByLenguage")) ++Llamadas;
    // The mode is read once per request; a change by FijarModo applies from the next request on.
    switch (TModo(Modo.load())) {
      case TModo::Basura:
        res.set_content("<html><body>esto no es SOAP", "text/html");
        return;
      case TModo::Falla:
        res.status = 500;
        res.set_content(Falla(QStringLiteral("Server"), QStringLiteral("Base de traducciones fuera de línea")),
                        "text/xml; charset=utf-8");
        return;
      case TModo::Mudo: {
        std::unique_lock<std::mutex> l(M);
        // The wait gives M back while it sleeps and ends after 30 seconds or when Detener sets the
        // flag. Without that wake-up, stopping could hang for the rest of the 30 seconds.
        Cv.wait_for(l, std::chrono::seconds(30), [this] { return Deteniendo; });
        res.status = 503;
        return;
      }
      case TModo::Normal:
        break;
    }
    const std::string accion = req.get_header_value("SOAPAction");
    // The header is compared with its quotes. A missing header reads as an empty string, so it
    // ends in the same fault as a wrong one.
    const QString esperada = QLatin1Char('"') + Aesml::AccionSoap(p.Operacion) + QLatin1Char('"');
    if (p.Operacion.isEmpty() || QString::fromStdString(accion) != esperada) {
      res.status = 500;
      res.set_content(Falla(QStringLiteral("Client"), QStringLiteral("Mensaje o acción SOAP no reconocidos")),
                      "text/xml; charset=utf-8");
      return;
    }
    std::string cuerpo;
    if (p.Operacion == QLatin1String("GetEspecificactionByLenguage")) {
      // An absent field gives an empty string, which Especificacion rejects. The client then gets
      // a normal reply with ExitCode 1 and a message, not a SOAP fault.
      const QString idioma = p.Campos.value(QStringLiteral("LangId")).trimmed();
      const QString programa = p.Campos.value(QStringLiteral("ProgramId")).trimmed();
      bool hay = false;
      const QString texto = Especificacion(idioma, programa, hay);
      cuerpo = Respuesta(p.Operacion, [&](QXmlStreamWriter& w) {
        ResultadoServicio(w, QStringLiteral("GetEspecificactionByLenguageResult"),
                          hay ? texto : QStringLiteral("No hay traducción del programa %1 al idioma %2").arg(programa, idioma),
                          hay ? 0 : 1);
      });
    } else if (p.Operacion == QLatin1String("Translate") || p.Operacion == QLatin1String("Diccionario")) {
      cuerpo = Respuesta(p.Operacion, [&](QXmlStreamWriter& w) {
        const QString ns = QLatin1String(Aesml::KNsServicio);
        w.writeTextElement(ns, p.Operacion + QLatin1String("Result"), QStringLiteral("0"));
        w.writeStartElement(ns, QStringLiteral("pDataOUT"));
        // The prefixes must be declared before the array is written; after that the start tag is
        // closed and they would go to a later element.
        w.writeNamespace(QLatin1String(Aesml::KNsArreglos), QStringLiteral("b"));
        w.writeNamespace(QLatin1String(Aesml::KNsXsi), QStringLiteral("i"));
        w.writeNamespace(QLatin1String(Aesml::KNsXsd), QStringLiteral("d"));
        Aesml::EscribirArregloAny(w, p.Arreglo);
        w.writeEndElement();
        w.writeTextElement(ns, QStringLiteral("pStError"), QString());
      });
    } else if (p.Operacion == QLatin1String("TranslateByAPI")) {
      cuerpo = Respuesta(p.Operacion, [&](QXmlStreamWriter& w) {
        ResultadoServicio(w, QStringLiteral("TranslateByAPIResult"), QStringLiteral("Traducción automática no disponible"), 1);
      });
    } else {
      res.status = 500;
      res.set_content(Falla(QStringLiteral("Client"), QStringLiteral("Operación desconocida: ") + p.Operacion),
                      "text/xml; charset=utf-8");
      return;
    }
    res.set_content(cuerpo, "text/xml; charset=utf-8");
  }
};

TServicioTraduccion::TServicioTraduccion(QString carpeta) : F(std::make_unique<TDatos>()) {
  F->Carpeta = std::move(carpeta);
  // The handler keeps `this`, which stays valid because the class can't be copied and its
  // destructor stops the server before F goes away.
  F->Svr.Post(KRuta, [this](const httplib::Request& req, httplib::Response& res) { F->Atender(req, res); });
}

TServicioTraduccion::~TServicioTraduccion() { Detener(); }

int TServicioTraduccion::Iniciar(const QString& anfitrion, int puerto) {
  const std::string host = anfitrion.toStdString();
  // Binding happens before the thread exists, so a port in use is thrown to the caller. With 0 the
  // system picks the port, and that number replaces the 0 in Url and in the return value.
  if (puerto == 0) {
    puerto = F->Svr.bind_to_any_port(host);
    if (puerto <= 0) throw std::runtime_error("no free port for the translation service");
  } else if (!F->Svr.bind_to_port(host, puerto)) {
    throw std::runtime_error("cannot listen on port " + std::to_string(puerto));
  }
  F->Anfitrion = anfitrion;
  F->Puerto = puerto;
  // listen_after_bind blocks until the server is stopped, hence the separate thread.
  F->Hilo = std::thread([this] { F->Svr.listen_after_bind(); });
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Waits up to 5 seconds for the server to run, so that a Detener right after Iniciar finds
  // something to stop. Running out of time is not an error here.
  while (!F->Svr.is_running() && std::chrono::steady_clock::now() < limite)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return puerto;
}

void TServicioTraduccion::Detener() {
  {
    std::lock_guard<std::mutex> l(F->M);
    // Changed under the lock so that a handler can't test the flag, miss the notification and then
    // go to sleep.
    F->Deteniendo = true;
  }
  F->Cv.notify_all();
  F->Svr.stop();
  // Not joinable when the service was never started or is already stopped, so Detener may be
  // called again, as the destructor does.
  if (F->Hilo.joinable()) F->Hilo.join();
}

QString TServicioTraduccion::Url() const {
  return QStringLiteral("http://%1:%2%3").arg(F->Anfitrion).arg(F->Puerto).arg(QLatin1String(KRuta));
}

int TServicioTraduccion::Llamadas() const { return F->Llamadas.load(); }

void TServicioTraduccion::FijarModo(TModo modo) { F->Modo.store(int(modo)); }

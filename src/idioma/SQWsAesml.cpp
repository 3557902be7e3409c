/*
 * Calls a SOAP 1.1 translation service over HTTP and turns its XML answers into structs of
 * optional fields. An operation gives Llamar a lambda that writes its fields; Sobre wraps them in
 * an envelope, and the reply body goes to LeerRespuesta, which finds the response element and runs
 * a second lambda to read its children. An optional stays unset when its element is absent or nil.
 * Transport, HTTP, fault and parse problems leave as ESoapError through Falla. The client object
 * keeps just the address and the time limit, since Llamar builds its own network manager and event
 * loop and blocks until the reply ends.
 */
#include "SQWsAesml.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <functional>

namespace Aesml {

// No slash is put between namespace and interface because the namespace constant already ends in
// one.
QString AccionSoap(const QString& operacion) {
  return QLatin1String(KNsServicio) + QLatin1String(KInterfaz) + QLatin1Char('/') + operacion;
}

// Items are written in list order as children of the element the caller has open. The "d:" in the
// type attribute is plain text to the writer, so the document must already bind prefix d to the
// XSD namespace, as Sobre does.
void EscribirArregloAny(QXmlStreamWriter& w, const QVariantList& items) {
  const QString ns = QLatin1String(KNsArreglos);
  const QString xsi = QLatin1String(KNsXsi);
  for (const QVariant& v : items) {
    w.writeStartElement(ns, QStringLiteral("anyType"));
    // A null item still gets its own element, marked nil and without a type, so the items after it
    // keep their positions.
    if (!v.isValid() || v.isNull()) {
      w.writeAttribute(xsi, QStringLiteral("nil"), QStringLiteral("true"));
      w.writeEndElement();
      continue;
    }
    QString tipo, texto;
    switch (v.typeId()) {
      case QMetaType::Bool:
        tipo = QStringLiteral("boolean");
        texto = v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        break;
      case QMetaType::Int:
      case QMetaType::Short:
      case QMetaType::UShort:
      case QMetaType::Char:
      case QMetaType::SChar:
      case QMetaType::UChar:
        tipo = QStringLiteral("int");
        texto = QString::number(v.toInt());
        break;
      // Unsigned int goes out as long because its upper half does not fit a signed 32-bit int:
      // 3000000000 would be out of range there.
      case QMetaType::UInt:
      case QMetaType::LongLong:
      case QMetaType::ULongLong:
      case QMetaType::Long:
      case QMetaType::ULong:
        tipo = QStringLiteral("long");
        texto = QString::number(v.toLongLong());
        break;
      case QMetaType::Double:
      case QMetaType::Float:
        tipo = QStringLiteral("double");
        // 17 significant digits are enough to read back the same double; 0.1 goes out as
        // 0.10000000000000001.
        texto = QString::number(v.toDouble(), 'g', 17);
        break;
      case QMetaType::QDateTime:
      case QMetaType::QDate:
        tipo = QStringLiteral("dateTime");
        // A plain date becomes the start of its day, so 2024-03-05 is written as
        // 2024-03-05T00:00:00.000.
        texto = v.toDateTime().toString(Qt::ISODateWithMs);
        break;
      default:
        tipo = QStringLiteral("string");
        texto = v.toString();
    }
    w.writeAttribute(xsi, QStringLiteral("type"), QStringLiteral("d:") + tipo);
    w.writeCharacters(texto);
    w.writeEndElement();
  }
}

// The loop ends at the parent's end tag, which works because readElementText leaves the reader at
// the end of the item it read. Malformed XML ends the loop too; the caller has to look at
// hasError, as LeerRespuesta does.
QVariantList LeerArregloAny(QXmlStreamReader& r) {
  QVariantList items;
  while (r.readNextStartElement()) {
    // Type and nil are taken before the text is read, because the reader's attributes belong to
    // the current start tag and are gone once it moves on.
    const QString tipo = r.attributes().value(QLatin1String(KNsXsi), QLatin1String("type")).toString();
    const bool nulo = r.attributes().value(QLatin1String(KNsXsi), QLatin1String("nil")) == QLatin1String("true");
    // Drops the namespace prefix, whatever the server chose: "d:int" has its colon at 1 and gives
    // mid(2), "int". Without a colon indexOf gives -1, so mid(0) keeps the whole name.
    const QString local = tipo.mid(tipo.indexOf(QLatin1Char(':')) + 1);
    const QString texto = r.readElementText(QXmlStreamReader::IncludeChildElements);
    if (nulo) {
      items << QVariant();
    } else if (local == QLatin1String("boolean")) {
      items << (texto.trimmed() == QLatin1String("true") || texto.trimmed() == QLatin1String("1"));
    } else if (local == QLatin1String("int") || local == QLatin1String("short") || local == QLatin1String("byte")) {
      items << texto.trimmed().toInt();
    } else if (local == QLatin1String("long") || local == QLatin1String("unsignedInt")) {
      // unsignedInt is widened to 64 bits, since its maximum of 4294967295 overflows an int.
      items << texto.trimmed().toLongLong();
    } else if (local == QLatin1String("double") || local == QLatin1String("float") || local == QLatin1String("decimal")) {
      items << texto.trimmed().toDouble();
    } else if (local == QLatin1String("dateTime")) {
      items << QDateTime::fromString(texto.trimmed(), Qt::ISODateWithMs);
    } else {
      // Items with no type or an unlisted one stay as text, with their blanks untrimmed.
      items << texto;
    }
  }
  return items;
}

}  // namespace Aesml

namespace {

using TEscritor = std::function<void(QXmlStreamWriter&)>;

// An unset value writes nothing, while a set but empty string writes an empty element, so the
// service can tell the two apart.
void Campo(QXmlStreamWriter& w, const char* nombre, const std::optional<QString>& v) {
  if (v) w.writeTextElement(QLatin1String(Aesml::KNsServicio), QLatin1String(nombre), *v);
}

// As with Campo, unset omits the element; an empty list still writes the element, with no items in
// it.
void Arreglo(QXmlStreamWriter& w, const char* nombre, const std::optional<QVariantList>& v) {
  if (!v) return;
  w.writeStartElement(QLatin1String(Aesml::KNsServicio), QLatin1String(nombre));
  Aesml::EscribirArregloAny(w, *v);
  w.writeEndElement();
}

QByteArray Sobre(const QString& operacion, const TEscritor& campos) {
  QByteArray xml;
  QXmlStreamWriter w(&xml);
  w.writeStartDocument();
  // Declared before the first start tag, these bindings land on Envelope and hold for the whole
  // message. Prefix d has to be fixed here because EscribirArregloAny names it inside attribute
  // values.
  w.writeNamespace(QLatin1String(Aesml::KNsSoap), QStringLiteral("s"));
  w.writeNamespace(QLatin1String(Aesml::KNsXsi), QStringLiteral("i"));
  w.writeNamespace(QLatin1String(Aesml::KNsXsd), QStringLiteral("d"));
  w.writeNamespace(QLatin1String(Aesml::KNsArreglos), QStringLiteral("b"));
  w.writeNamespace(QLatin1String(Aesml::KNsComun), QStringLiteral("a"));
  w.writeStartElement(QLatin1String(Aesml::KNsSoap), QStringLiteral("Envelope"));
  w.writeStartElement(QLatin1String(Aesml::KNsSoap), QStringLiteral("Body"));
  // The Body start tag is still open at this point, so the default namespace is declared on Body
  // and the operation and its fields are written without a prefix.
  w.writeDefaultNamespace(QLatin1String(Aesml::KNsServicio));
  w.writeStartElement(QLatin1String(Aesml::KNsServicio), operacion);
  campos(w);
  w.writeEndElement();
  w.writeEndElement();
  w.writeEndElement();
  w.writeEndDocument();
  return xml;
}

// Being noreturn, it lets callers use it as the last step of a failing branch without a dummy
// return.
[[noreturn]] void Falla(const QString& texto) { throw ESoapError(texto); }

// Surrounding blanks are accepted, so " 12 " gives 12. Empty text, letters or a number beyond the
// int range such as 3000000000 raise ESoapError, quoting at most 40 characters of the text.
int EnteroXml(const QString& texto, const QString& campo) {
  bool ok = false;
  const int n = texto.trimmed().toInt(&ok);
  if (!ok) Falla(QStringLiteral("La respuesta del servicio de traducción trae en %1 un valor que no es un número: \"%2\"")
                     .arg(campo, texto.left(40)));
  return n;
}

// Must be called while the reader stands on the element's start tag; after its text has been read
// the attributes are no longer there.
bool Nulo(const QXmlStreamReader& r) {
  return r.attributes().value(QLatin1String(Aesml::KNsXsi), QLatin1String("nil")) == QLatin1String("true");
}

// Expects the reader on the start of the result element and leaves it at its end. Children are
// matched by local name, so their prefix and order do not matter, and unknown ones are skipped.
TServiceResponse2 LeerRespuestaServicio(QXmlStreamReader& r) {
  TServiceResponse2 s;
  while (r.readNextStartElement()) {
    const QString n = r.name().toString();
    const bool nulo = Nulo(r);
    if (n == QLatin1String("Especification")) {
      // The text is read even for a nil element, because that is what moves the reader past it.
      const QString t = r.readElementText();
      if (!nulo) s.Especification = t;
    } else if (n == QLatin1String("ExitCode")) {
      const QString t = r.readElementText();
      if (!nulo) s.ExitCode = EnteroXml(t, n);
    } else {
      r.skipCurrentElement();
    }
  }
  return s;
}

// Walks the answer to the operation's response element (or raises the fault it carries) and lets
// `leer` read its children.
void LeerRespuesta(const QByteArray& xml, const QString& operacion, const std::function<void(QXmlStreamReader&)>& leer) {
  QXmlStreamReader r(xml);
  const QString soap = QLatin1String(Aesml::KNsSoap);
  if (!r.readNextStartElement() || r.name() != QLatin1String("Envelope") || r.namespaceUri() != soap)
    Falla(QStringLiteral("La respuesta del servicio de traducción no es un mensaje SOAP"));
  bool cuerpo = false;
  // Skips what precedes Body, such as a Header. The break leaves the reader inside Body, so the
  // next start element is Body's first child.
  while (r.readNextStartElement()) {
    if (r.name() == QLatin1String("Body") && r.namespaceUri() == soap) {
      cuerpo = true;
      break;
    }
    r.skipCurrentElement();
  }
  if (!cuerpo) Falla(QStringLiteral("La respuesta del servicio de traducción no trae cuerpo"));
  if (!r.readNextStartElement()) Falla(QStringLiteral("La respuesta del servicio de traducción viene vacía"));
  if (r.name() == QLatin1String("Fault") && r.namespaceUri() == soap) {
    QString texto, codigo;
    // The fault's children are matched by name alone, as SOAP 1.1 leaves them unqualified. The
    // code is kept as a fallback message for a blank faultstring.
    while (r.readNextStartElement()) {
      if (r.name() == QLatin1String("faultstring")) texto = r.readElementText(QXmlStreamReader::IncludeChildElements);
      else if (r.name() == QLatin1String("faultcode")) codigo = r.readElementText(QXmlStreamReader::IncludeChildElements);
      else r.skipCurrentElement();
    }
    Falla(QStringLiteral("El servicio de traducción respondió con un error: %1")
              .arg(texto.trimmed().isEmpty() ? codigo.trimmed() : texto.trimmed()));
  }
  // In the wrapped style the answer is named after its operation: Translate must come back as
  // TranslateResponse.
  if (r.name() != operacion + QLatin1String("Response"))
    Falla(QStringLiteral("La respuesta del servicio de traducción no corresponde a %1").arg(operacion));
  leer(r);
  // The reading loops stop on broken or truncated XML just as they do at a real end tag. This
  // check is what keeps a half-read answer from being returned as complete.
  if (r.hasError())
    Falla(QStringLiteral("La respuesta del servicio de traducción no se puede leer: %1").arg(r.errorString()));
}

class TQWsAesmlSoap : public IQWsAesml {
 public:
  // A blank address selects the default endpoint. The address is not checked here but in Llamar,
  // so a bad one shows up at the first call.
  TQWsAesmlSoap(const QString& url, int esperaMs)
      : FUrl(url.trimmed().isEmpty() ? QString::fromLatin1(Aesml::KUrlPredeterminada) : url.trimmed()),
        FEsperaMs(esperaMs) {}

  // The parameter type needs its leading :: because inside the class Translate names this method.
  // The lambdas capture locals by reference, which holds since Llamar and LeerRespuesta run them
  // before returning.
  TranslateResponse Translate(const ::Translate& p) override {
    const QByteArray xml = Llamar(QStringLiteral("Translate"), [&](QXmlStreamWriter& w) { Arreglo(w, "pDataIN", p.pDataIN); });
    TranslateResponse s;
    LeerRespuesta(xml, QStringLiteral("Translate"), [&](QXmlStreamReader& r) {
      LeerArregloRespuesta(r, QStringLiteral("TranslateResult"), s.TranslateResult, s.pDataOUT, s.pStError);
    });
    return s;
  }
  DiccionarioResponse Diccionario(const ::Diccionario& p) override {
    const QByteArray xml = Llamar(QStringLiteral("Diccionario"), [&](QXmlStreamWriter& w) { Arreglo(w, "pDataIN", p.pDataIN); });
    DiccionarioResponse s;
    LeerRespuesta(xml, QStringLiteral("Diccionario"), [&](QXmlStreamReader& r) {
      LeerArregloRespuesta(r, QStringLiteral("DiccionarioResult"), s.DiccionarioResult, s.pDataOUT, s.pStError);
    });
    return s;
  }
  GetEspecificactionByLenguageResponse GetEspecificactionByLenguage(const ::GetEspecificactionByLenguage& p) override {
    const QString op = QStringLiteral("GetEspecificactionByLenguage");
    const QByteArray xml = Llamar(op, [&](QXmlStreamWriter& w) {
      Campo(w, "LangId", p.LangId);
      Campo(w, "ProgramId", p.ProgramId);
    });
    GetEspecificactionByLenguageResponse s;
    LeerRespuesta(xml, op, [&](QXmlStreamReader& r) {
      while (r.readNextStartElement()) {
        // A nil result is skipped, which leaves the optional unset instead of holding a struct
        // with empty fields.
        if (r.name() == QLatin1String("GetEspecificactionByLenguageResult") && !Nulo(r))
          s.GetEspecificactionByLenguageResult = LeerRespuestaServicio(r);
        else
          r.skipCurrentElement();
      }
    });
    return s;
  }
  TranslateByAPIResponse TranslateByAPI(const ::TranslateByAPI& p) override {
    const QString op = QStringLiteral("TranslateByAPI");
    const QByteArray xml = Llamar(op, [&](QXmlStreamWriter& w) {
      Campo(w, "Text", p.Text);
      Campo(w, "Source", p.Source);
      Campo(w, "Target", p.Target);
    });
    TranslateByAPIResponse s;
    LeerRespuesta(xml, op, [&](QXmlStreamReader& r) {
      while (r.readNextStartElement()) {
        if (r.name() == QLatin1String("TranslateByAPIResult") && !Nulo(r))
          s.TranslateByAPIResult = LeerRespuestaServicio(r);
        else
          r.skipCurrentElement();
      }
    });
    return s;
  }

 private:
  // Shared by Translate and Diccionario, whose answers differ just in the name of the integer
  // result. The three outputs may come in any order, and one that is missing or nil leaves its
  // optional unset.
  static void LeerArregloRespuesta(QXmlStreamReader& r, const QString& nombreResultado, std::optional<int>& resultado,
                                   std::optional<QVariantList>& salida, std::optional<QString>& error) {
    while (r.readNextStartElement()) {
      const QString n = r.name().toString();
      const bool nulo = Nulo(r);
      if (n == nombreResultado) {
        const QString t = r.readElementText();
        if (!nulo) resultado = EnteroXml(t, n);
      } else if (n == QLatin1String("pDataOUT")) {
        // A nil array leaves salida unset, while an empty one sets it to an empty list.
        if (nulo) r.skipCurrentElement();
        else salida = Aesml::LeerArregloAny(r);
      } else if (n == QLatin1String("pStError")) {
        const QString t = r.readElementText();
        if (!nulo) error = t;
      } else {
        r.skipCurrentElement();
      }
    }
  }

  // POSTs the operation's envelope and gives the answer's body; a call is given FEsperaMs in all.
  QByteArray Llamar(const QString& operacion, const TEscritor& campos) {
    // The network classes and the event loop below need a running application object.
    if (!QCoreApplication::instance()) Falla(QStringLiteral("No hay aplicación para llamar el servicio de traducción"));
    const QUrl url(FUrl);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
      Falla(QStringLiteral("La dirección del servicio de traducción no es válida: %1").arg(FUrl));

    QNetworkAccessManager red;
    // A host name that is not an IP literal gives a null QHostAddress, which is not loopback; that
    // is why "localhost" is compared by name. Calls to this machine bypass the proxy, which might
    // not reach it.
    const QHostAddress anfitrion(url.host());
    if (url.host() == QLatin1String("localhost") || anfitrion.isLoopback()) red.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest pedido(url);
    pedido.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/xml; charset=utf-8"));
    // SOAP 1.1 wants the action between double quotes within the header value.
    pedido.setRawHeader("SOAPAction", '"' + Aesml::AccionSoap(operacion).toUtf8() + '"');
    pedido.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // This limit counts time without data moving, so a slow trickle could keep the call alive
    // beyond it. The plazo timer below is what bounds the whole call.
    pedido.setTransferTimeout(FEsperaMs);

    QNetworkReply* respuesta = red.post(pedido, Sobre(operacion, campos));
    QEventLoop bucle;
    QTimer plazo;
    plazo.setSingleShot(true);
    bool vencido = false;
    // abort makes the reply emit finished, which quits the loop; vencido records that the deadline
    // was the cause.
    QObject::connect(&plazo, &QTimer::timeout, &bucle, [&] {
      vencido = true;
      respuesta->abort();
    });
    QObject::connect(respuesta, &QNetworkReply::finished, &bucle, &QEventLoop::quit);
    plazo.start(FEsperaMs);
    // A reply that has already finished has no signal left to end the loop, hence the test.
    // Excluding user input keeps clicks and keys from re-entering the program during the wait,
    // while timers and repaints still run.
    if (!respuesta->isFinished()) bucle.exec(QEventLoop::ExcludeUserInputEvents);
    plazo.stop();

    // An aborted reply is closed and cannot be read. Body, status and error are copied out here
    // because the reply is deleted before they are examined.
    const QByteArray cuerpo = respuesta->isOpen() ? respuesta->readAll() : QByteArray();
    const int estado = respuesta->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = respuesta->error();
    const QString textoError = respuesta->errorString();
    delete respuesta;
    // A cancelled reply counts as a timeout too, since the deadline and the transfer limit are
    // what abort it here.
    if (vencido || error == QNetworkReply::TimeoutError || error == QNetworkReply::OperationCanceledError)
      Falla(QStringLiteral("El servicio de traducción no respondió en %1 ms (%2)").arg(FEsperaMs).arg(FUrl));
    // A SOAP fault comes with status 500: its text says more than the status.
    if (estado == 500 && !cuerpo.isEmpty()) return cuerpo;
    // Comes after the 500 case because Qt reports that status as an error as well, and testing it
    // first would lose the fault's text.
    if (error != QNetworkReply::NoError)
      Falla(QStringLiteral("No se pudo llamar el servicio de traducción en %1: %2").arg(FUrl, textoError));
    // Success codes other than 200, such as 204, raise no network error but are still refused.
    if (estado != 200) Falla(QStringLiteral("El servicio de traducción respondió HTTP %1").arg(estado));
    return cuerpo;
  }

  QString FUrl;
  int FEsperaMs;
};

}  // namespace

std::unique_ptr<IQWsAesml> GetIQWsAesml(const QString& url, int esperaMs) {
  return std::make_unique<TQWsAesmlSoap>(url, esperaMs);
}

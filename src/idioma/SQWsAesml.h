#pragma once
// The translation service's SOAP 1.1 interface (document/literal, wrapped): the request and
// response elements of its four operations and a client over HTTP. Text is UTF-8; arrays are
// ArrayOfanyType items ("anyType", typed with xsi:type); a field is written only when it is set.
#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <memory>
#include <optional>

#include "Excepciones.h"

class QXmlStreamReader;
class QXmlStreamWriter;

namespace Aesml {
inline constexpr const char* KNsSoap = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr const char* KNsServicio = "http://tempuri.org/";
inline constexpr const char* KNsArreglos = "http://schemas.microsoft.com/2003/10/Serialization/Arrays";
inline constexpr const char* KNsComun = "http://schemas.datacontract.org/2004/07/Orvandel.Aesml.Common";
inline constexpr const char* KNsXsi = "http://www.w3.org/2001/XMLSchema-instance";
inline constexpr const char* KNsXsd = "http://www.w3.org/2001/XMLSchema";
inline constexpr const char* KInterfaz = "IQWsAesml";
// Without an address: the service on this machine.
inline constexpr const char* KUrlPredeterminada = "http://localhost:54310/SQWsAesml.svc/soap";
inline constexpr const char* KUrlDescripcion = "http://localhost:54310/SQWsAesml.svc?wsdl";
inline constexpr const char* KServicio = "SQWsAesml";
inline constexpr const char* KPuerto = "BasicHttpBinding_IQWsAesml";

// SOAPAction of an operation: namespace + "IQWsAesml/" + operation.
QString AccionSoap(const QString& operacion);

// An array of any: writes `items` as children "anyType" of the current element (strings, integers,
// doubles, Booleans, date-times, nulls; anything else as its text).
void EscribirArregloAny(QXmlStreamWriter& w, const QVariantList& items);
// Reads the children of the current element (positioned on its start) up to its end.
QVariantList LeerArregloAny(QXmlStreamReader& r);
}  // namespace Aesml

// A failure of a call: transport, HTTP, SOAP fault or an answer that cannot be read.
class ESoapError : public Exception {
 public:
  using Exception::Exception;
  QString ClassName() const override { return QStringLiteral("ESoapError"); }
};

struct TServiceResponse2 {
  std::optional<QString> Especification;
  std::optional<int> ExitCode;
};
struct TServiceResponse : TServiceResponse2 {};

struct Translate {
  std::optional<QVariantList> pDataIN;
};
struct TranslateResponse {
  std::optional<int> TranslateResult;
  std::optional<QVariantList> pDataOUT;
  std::optional<QString> pStError;
};
struct Diccionario {
  std::optional<QVariantList> pDataIN;
};
struct DiccionarioResponse {
  std::optional<int> DiccionarioResult;
  std::optional<QVariantList> pDataOUT;
  std::optional<QString> pStError;
};
struct GetEspecificactionByLenguage {
  std::optional<QString> LangId;
  std::optional<QString> ProgramId;
};
struct GetEspecificactionByLenguageResponse {
  std::optional<TServiceResponse2> GetEspecificactionByLenguageResult;
};
struct TranslateByAPI {
  std::optional<QString> Text, Source, Target;
};
struct TranslateByAPIResponse {
  std::optional<TServiceResponse2> TranslateByAPIResult;
};

class IQWsAesml {
 public:
  virtual ~IQWsAesml() = default;
  // Each raises ESoapError when the call fails.
  virtual TranslateResponse Translate(const ::Translate& parameters) = 0;
  virtual DiccionarioResponse Diccionario(const ::Diccionario& parameters) = 0;
  virtual GetEspecificactionByLenguageResponse GetEspecificactionByLenguage(
      const ::GetEspecificactionByLenguage& parameters) = 0;
  virtual TranslateByAPIResponse TranslateByAPI(const ::TranslateByAPI& parameters) = 0;
};

// The interface over HTTP at `url` (empty: the default endpoint); a call taking longer than
// `esperaMs` in all fails.
std::unique_ptr<IQWsAesml> GetIQWsAesml(const QString& url, int esperaMs);

#pragma once
// JSON form of field values, data packets, deltas and apply results, as the remote service and its
// client exchange them (docs/protocol.md describes the format for other peers). The writer and the
// member reader also speak the CBOR form of the same documents (CborPaquete.h), so that everything
// written or read through them travels in either encoding.
//
// Two value encodings:
// - tagged (any value): null, true/false, integers (int) and non-integral doubles as plain JSON;
//   text as a JSON string; lists as arrays; every other type as a one-member object:
//   {"$dt":"2026-12-22T10:11:12.345"} date-time (local wall clock, no zone), {"$d":"2026-12-22"},
//   {"$t":"10:11:12.345"}, {"$b64":"..."} bytes, {"$i64":"123"} 64-bit integer,
//   {"$f":"5"} a double that JSON would read back as an integer (or "NaN", "Infinity", "-Infinity"),
//   {"$v":...} a tagged value kept as is.
// - compact (a cell typed by its field): the plain JSON form for the field's type (text, number,
//   boolean, date-time text, base64 text); a value whose Qt type is not the field's own is written
//   as {"$v": tagged}, so nothing is ever coerced on the way.
//
// Decoding is strict: anything malformed throws EAppServerError naming where it is.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <string>
#include <vector>

#include "Paquete.h"
#include "TiposCampo.h"

// The two encodings of the service's documents.
enum class TCodificacion { Json, Cbor };
const char* TipoMedio(TCodificacion c);  // "application/json", "application/cbor"
// The encoding a Content-Type names: CBOR for application/cbor (parameters aside), JSON otherwise.
TCodificacion CodificacionDeTipo(const std::string& tipo);

class TSalidaCbor;
class TMapaCbor;

// Writes compact JSON text (or CBOR) straight into a buffer: large packets never go through a
// QJsonDocument or a QCborValue.
class TEscritorJson {
 public:
  explicit TEscritorJson(TCodificacion c = TCodificacion::Json);
  ~TEscritorJson();
  TEscritorJson(const TEscritorJson&) = delete;
  TEscritorJson& operator=(const TEscritorJson&) = delete;
  TCodificacion Codificacion() const { return FCbor ? TCodificacion::Cbor : TCodificacion::Json; }

  TEscritorJson& InicioObjeto();
  TEscritorJson& FinObjeto();
  // `n`, when given, is the number of items that follow (CBOR then writes a list of known length).
  TEscritorJson& InicioLista(qsizetype n = -1);
  TEscritorJson& FinLista();
  TEscritorJson& Clave(const char* clave);  // plain ASCII keys only
  TEscritorJson& Nulo();
  TEscritorJson& Logico(bool b);
  TEscritorJson& Entero(qint64 n);
  TEscritorJson& Real(double d);  // a JSON number; non-finite values as {"$f":...}
  TEscritorJson& Texto(const QString& s);
  // The tagged encoding. Throws EAppServerError for a type it cannot carry.
  TEscritorJson& Valor(const QVariant& v);
  TEscritorJson& Valores(const QVariantList& l);  // an array of tagged values
  // The compact encoding of a cell of a field of type `t`.
  TEscritorJson& Celda(const QVariant& v, TFieldType t);
  TEscritorJson& Json(const QJsonValue& v);  // an already parsed value, copied
  // Inserts text that is already valid JSON for one value.
  TEscritorJson& Crudo(const QByteArray& json);

  void Reservar(qsizetype bytes) { FSalida.reserve(bytes); }
  const QByteArray& Resultado() const { return FSalida; }
  QByteArray Tomar();

 private:
  void AntesDeValor();
  void TextoUtf8(const char* p, qsizetype n);
  void FechaHora(const QDateTime& d);

  QByteArray FSalida;
  std::vector<bool> FPrimero;  // per open container: nothing written in it yet
  bool FTrasClave = false;
  std::unique_ptr<TSalidaCbor> FCbor;  // set: the CBOR form
};

// Reads the members of a JSON object (or of a CBOR map: LeerDocumento), with messages that name the
// member's path.
class TLectorJson {
 public:
  // `ruta` names the object in messages ("" for the top level). Throws when `v` is not an object.
  TLectorJson(const QJsonValue& v, QString ruta);
  // The CBOR map at [desde, hasta) of `datos`.
  TLectorJson(const QByteArray& datos, qsizetype desde, qsizetype hasta, QString ruta);
  TCodificacion Codificacion() const { return FCbor ? TCodificacion::Cbor : TCodificacion::Json; }

  bool Tiene(const char* clave) const;
  // For CBOR, Valor and Lista give Qt's JSON form of the member: use the typed readers below.
  QJsonValue Valor(const char* clave) const;  // undefined when absent
  QString Texto(const char* clave) const;     // required
  QString Texto(const char* clave, const QString& omision) const;
  qint64 Entero(const char* clave) const;
  qint64 Entero(const char* clave, qint64 omision) const;
  int Entero32(const char* clave) const;
  int Entero32(const char* clave, int omision) const;
  bool Logico(const char* clave) const;
  bool Logico(const char* clave, bool omision) const;
  QJsonArray Lista(const char* clave) const;
  QJsonArray Lista(const char* clave, bool requerida) const;
  QVariant Variante(const char* clave) const;     // optional tagged value, null when absent
  QVariantList Valores(const char* clave) const;  // required array of tagged values
  QStringList Textos(const char* clave) const;    // required array of texts
  TLectorJson Objeto(const char* clave) const;    // required object
  // Required structures, in either encoding.
  TDataPacket Paquete(const char* clave) const;
  TDelta Delta(const char* clave) const;
  TPacketParams Params(const char* clave) const;
  TApplyResult Resultado(const char* clave) const;
  QString Ruta(const char* clave) const;
  // JSON only (empty for CBOR).
  const QJsonObject& Objeto() const { return FObjeto; }
  // CBOR reads its members lazily: this reads what is left, so that a malformed or repeated member,
  // or bytes after the document, are refused even when not asked for. Nothing to do for JSON.
  void Terminar() const;

 private:
  QJsonValue Requerido(const char* clave) const;
  [[noreturn]] void Fallar(const QString& ruta, const QString& motivo) const;
  QJsonObject FObjeto;
  QString FRuta;
  std::shared_ptr<TMapaCbor> FCbor;  // set: a CBOR map
};

// A whole document: JSON text (LeerJson; it must be an object) or a CBOR map. Throws EAppServerError.
TLectorJson LeerDocumento(const QByteArray& datos, TCodificacion c);

// Parses JSON text; throws EAppServerError with the parser's complaint and its offset.
QJsonValue LeerJson(const QByteArray& texto);
// Throws EAppServerError("JSON no válido en «ruta»: motivo").
[[noreturn]] void FallarJson(const QString& ruta, const QString& motivo);

// ---- values
QByteArray ValorATexto(const QVariant& v);
QVariant ValorDesdeJson(const QJsonValue& j, const QString& ruta = QString());
QVariantList ValoresDesdeJson(const QJsonValue& j, const QString& ruta = QString());  // must be an array
QVariant CeldaDesdeJson(const QJsonValue& j, TFieldType t, const QString& ruta = QString());

// ---- packets and their parts
void EscribirCampo(TEscritorJson& w, const TPacketField& f);
void EscribirCampos(TEscritorJson& w, const QList<TPacketField>& campos);
void EscribirParam(TEscritorJson& w, const TPacketParam& p);
void EscribirParams(TEscritorJson& w, const TPacketParams& params);
void EscribirPaquete(TEscritorJson& w, const TDataPacket& p);
void EscribirDelta(TEscritorJson& w, const TDelta& d);
void EscribirErrorActualizacion(TEscritorJson& w, const TUpdateError& e);
void EscribirResultado(TEscritorJson& w, const TApplyResult& r);

TPacketField CampoDesdeJson(const QJsonValue& j, const QString& ruta = QString());
QList<TPacketField> CamposDesdeJson(const QJsonValue& j, const QString& ruta = QString());
TPacketParam ParamDesdeJson(const QJsonValue& j, const QString& ruta = QString());
TPacketParams ParamsDesdeJson(const QJsonValue& j, const QString& ruta = QString());
TDataPacket PaqueteDesdeJson(const QJsonValue& j, const QString& ruta = QString());
TDelta DeltaDesdeJson(const QJsonValue& j, const QString& ruta = QString());
TUpdateError ErrorActualizacionDesdeJson(const QJsonValue& j, const QString& ruta = QString());
TApplyResult ResultadoDesdeJson(const QJsonValue& j, const QString& ruta = QString());

// Whole texts, for convenience.
QByteArray PaqueteATexto(const TDataPacket& p);
QByteArray DeltaATexto(const TDelta& d);
QByteArray ResultadoATexto(const TApplyResult& r);

#pragma once
// CBOR form of the remote service's documents: the same objects, members and values as the JSON form
// (JsonPaquete.h), with CBOR's own types where they pay: integers of any width, doubles (NaN and
// infinities included), byte strings for blobs, dates as integers under a tag. docs/protocol.md
// ("CBOR") gives the exact mapping for other peers.
//
// Writing goes through TEscritorJson (built with TCodificacion::Cbor), so every operation writes both
// forms with the same code. Reading is streamed: packets and deltas are decoded item by item straight
// into their structures, never through a QCborValue tree. Decoding is strict like the JSON side:
// malformed or truncated data, a wrong type, a repeated member or bytes after the document throw
// EAppServerError("CBOR no válido en «ruta»: motivo.").
#include <QByteArray>
#include <QCborStreamReader>
#include <QCborStreamWriter>
#include <QJsonValue>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

#include "Paquete.h"
#include "TiposCampo.h"

// Tags of this protocol (docs/protocol.md). 100 is the standard "days since 1970-01-01".
enum TEtiquetaCbor : quint64 {
  kCborFecha = 100,             // date: days since 1970-01-01 (null inside: an invalid date)
  kCborFechaHora = 40100,       // date-time: milliseconds since 1970-01-01T00:00 of the wall clock
  kCborHora = 40101,            // time: milliseconds since midnight
  kCborEntero64 = 40102,        // a 64-bit integer whose value would fit in 32 bits
  kCborValor = 40103,           // in a cell: a tagged value that is not of the field's own type
};

// Writes the CBOR form for TEscritorJson.
class TSalidaCbor {
 public:
  explicit TSalidaCbor(QByteArray* salida) : FSalida(salida) {}
  void InicioObjeto(qsizetype n = -1) { n >= 0 ? W().startMap(quint64(n)) : W().startMap(); }
  void FinObjeto() { W().endMap(); }
  void InicioLista(qsizetype n) { n >= 0 ? W().startArray(quint64(n)) : W().startArray(); }
  void FinLista() { W().endArray(); }
  void Clave(const char* clave) { W().append(QLatin1StringView(clave)); }
  void Nulo() { W().appendNull(); }
  void Logico(bool b) { W().append(b); }
  void Entero(qint64 n) { W().append(n); }
  void Real(double d) { W().append(d); }
  void Texto(const QString& s) { W().append(QStringView(s)); }
  void Valor(const QVariant& v);
  void Celda(const QVariant& v, TFieldType t);
  // The buffer is about to be taken: the next write starts a new stream on it.
  void Soltar() { FW.reset(); }

 private:
  QCborStreamWriter& W() {
    if (!FW) FW.emplace(FSalida);
    return *FW;
  }
  void FechaHora(const QDateTime& d);
  QByteArray* FSalida;
  std::optional<QCborStreamWriter> FW;
};

// A decoding failure below the level that knows the whole path: each level puts its part in front.
struct FalloCbor {
  QString Ruta;  // relative: ".rows[3][2] (NOM, ftString)"
  QString Motivo;
};

// Reads the CBOR items of a span of a document, one by one. Every method reads the current item whole
// and stands on the next one; on anything unexpected it throws FalloCbor with an empty path.
class TFlujoCbor {
 public:
  // Reads bytes [desde, hasta) of `datos`, which must outlive the reader.
  TFlujoCbor(const QByteArray& datos, qsizetype desde, qsizetype hasta);
  TFlujoCbor(const TFlujoCbor&) = delete;
  TFlujoCbor& operator=(const TFlujoCbor&) = delete;

  QCborStreamReader::Type Tipo() const { return FR.type(); }
  qsizetype Posicion() const { return FDesde + qsizetype(FR.currentOffset()); }
  qsizetype Restantes() const { return FHasta - Posicion(); }
  const QByteArray& Datos() const { return *FDatos; }

  bool Nulo();  // true (and read) when the item is null
  QString Texto();
  QByteArray Bytes();
  qint64 Entero();  // an integer within 64 bits with sign
  int Entero32();
  bool Logico();
  double Real();  // a float of any width, or an integer
  void Saltar();  // any item, checked
  QVariant Valor(int profundidad = 0);  // a tagged value
  QVariant Celda(TFieldType t);         // a cell of a field of type `t`
  QVariantList Valores();               // a list of tagged values

  qsizetype EntrarLista();  // the length, or -1 when not given
  void EntrarMapa();
  bool Hay();   // another item in the current list or map
  void Salir(); // after the last item of a list or map
  QString Clave();
  // After the item the span holds: nothing may follow it.
  void Final();

  [[noreturn]] void Fallar(const QString& motivo) const;
  // A wrong type, unless the stream itself is broken (then that is the complaint).
  [[noreturn]] void FallarTipo(const QString& motivo);
  [[noreturn]] void FallarFlujo();

 private:
  void Comprobar();
  const QByteArray* FDatos;
  qsizetype FDesde, FHasta;
  QCborStreamReader FR;
};

// Reads the members of one CBOR map of a document (TLectorJson's CBOR side). The map is walked once,
// lazily: asking for a member reads the map up to it and decodes it in place, so a packet is read
// once; members passed on the way are checked and remembered by their span, and read again from it
// when asked for later. Terminar() reads the rest: only then are a repeated member or bytes after
// the document noticed.
class TMapaCbor {
 public:
  TMapaCbor(QByteArray datos, qsizetype desde, qsizetype hasta, QString ruta);
  // Decodes member `clave` with `leer` (the reader on its value, which `leer` must read whole).
  // False when the map has no such member.
  bool Leer(const char* clave, const std::function<void(TFlujoCbor&)>& leer);
  bool Tiene(const char* clave);
  // The span of member `clave`, if present.
  std::optional<std::pair<qsizetype, qsizetype>> Tramo(const char* clave);
  void Terminar();
  const QByteArray& Datos() const { return FDatos; }
  const QString& Ruta() const { return FRuta; }

 private:
  struct TMiembro {
    QString Clave;
    qsizetype Desde, Hasta;
  };
  bool Avanzar(const char* clave, const std::function<void(TFlujoCbor&)>* leer);
  [[noreturn]] void Convertir(const FalloCbor& f) const;

  QByteArray FDatos;
  qsizetype FDesde, FHasta;
  QString FRuta;
  TFlujoCbor FF;
  std::vector<TMiembro> FVistos;
  bool FFin = false;
};

// Throws EAppServerError("CBOR no válido en «ruta»: motivo.").
[[noreturn]] void FallarCbor(const QString& ruta, const QString& motivo);
// Runs `leer` on a reader of the whole of `datos` (one item, nothing after it), turning a failure
// into EAppServerError that names `ruta` and the place.
template <class F>
auto LeerCbor(const QByteArray& datos, const QString& ruta, F leer) {
  TFlujoCbor f(datos, 0, datos.size());
  try {
    if constexpr (std::is_void_v<decltype(leer(f))>) {
      leer(f);
      f.Final();
    } else {
      auto r = leer(f);
      f.Final();
      return r;
    }
  } catch (const FalloCbor& e) {
    QString r = ruta + e.Ruta;
    if (ruta.isEmpty() && r.startsWith(u'.')) r.remove(0, 1);
    FallarCbor(r, e.Motivo);
  }
}

// ---- the structures, from a reader standing on them
QList<TPacketField> CamposCbor(TFlujoCbor& f);
TPacketParams ParamsCbor(TFlujoCbor& f);
TDataPacket PaqueteCbor(TFlujoCbor& f);
TDelta DeltaCbor(TFlujoCbor& f);
TApplyResult ResultadoCbor(TFlujoCbor& f);

// ---- whole documents, for convenience
QByteArray ValorACbor(const QVariant& v);
QVariant ValorDesdeCbor(const QByteArray& datos);
QByteArray PaqueteACbor(const TDataPacket& p);
TDataPacket PaqueteDesdeCbor(const QByteArray& datos);
QByteArray DeltaACbor(const TDelta& d);
TDelta DeltaDesdeCbor(const QByteArray& datos);
QByteArray ResultadoACbor(const TApplyResult& r);
TApplyResult ResultadoDesdeCbor(const QByteArray& datos);

// ---- shared by both encodings
// How a cell of a field of type `t` travels: bare in the field's own form, as a tagged value
// (ftUnknown), or wrapped as a tagged value because it is not of the field's own type.
enum class TFormaCelda { Nulo, Texto, Entero, Real, FechaHora, Logico, Bytes, Etiquetado, Envuelto };
TFormaCelda FormaCelda(const QVariant& v, TFieldType t);
// The integer of a cell whose form is Entero (an int or a qlonglong), without QVariant's conversion.
inline qint64 EnteroDeCelda(const QVariant& v) {
  return v.typeId() == QMetaType::Int ? *static_cast<const int*>(v.constData()) : *static_cast<const qlonglong*>(v.constData());
}
// Throws EAppServerError for a date neither form can carry (years outside 1 to 9999).
void ComprobarFechaEnviable(const QDate& d);
// The enumerations by name, strictly: an unknown name gives false and the complaint.
bool TipoCampoPorNombre(const QString& s, TFieldType& t, QString& motivo);
bool ClaseCambioPorNombre(const QString& s, TUpdateKind& k, QString& motivo);
bool ModoActualizacionPorNombre(const QString& s, TUpdateMode& m, QString& motivo);

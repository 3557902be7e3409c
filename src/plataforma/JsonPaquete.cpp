/*
 * Converts data packets, deltas, parameters and apply results to JSON and back, and routes the
 * same calls to CBOR when a document uses that encoding. Writing goes through TEscritorJson, which
 * places commas from a small stack of nesting flags or hands the call to its CBOR writer; reading
 * goes through TLectorJson, which looks members up by name and knows its own path. Values travel
 * in two forms: a tagged one that carries its type, and a compact one for row cells whose type
 * comes from the field list, so fields must be decoded before rows. Inner decoders throw a private
 * failure with a partial path, and outer functions turn it into an EAppServerError naming the full
 * path. JSON text is checked strictly before Qt parses it.
 */
#include "JsonPaquete.h"

#include <QSet>
#include <optional>
#include <vector>
#include "ValoresEstrictos.h"

#include <QCborValue>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringList>
#include <charconv>
#include <cmath>
#include <limits>

#include "CborPaquete.h"
#include "Excepciones.h"

namespace {

// A decoding failure below the level that knows the full path; `Subruta` grows on the way up.
struct FalloValor {
  // Position below the value being decoded, such as "[1][2]"; empty when the value itself is at
  // fault.
  QString Subruta;
  QString Motivo;
};

// Throws without a path because the inner decoders are not given one. Whoever calls them from
// outside must catch FalloValor and finish with FallarJson, as FilaDesdeJson and the
// CeldaDesdeJson family do; the type is private to this unit, so callers elsewhere could not catch
// it by name.
[[noreturn]] void Fallo(const QString& motivo) { throw FalloValor{QString(), motivo}; }

// At the root the path is empty, so the key stands alone without a leading dot: "" and "rows" give
// "rows", while "delta" and "rows" give "delta.rows".
QString Sub(const QString& ruta, const char* clave) {
  return ruta.isEmpty() ? QString::fromLatin1(clave) : ruta + u'.' + QLatin1String(clave);
}
// Elements take brackets and no dot, so the third row of "rows" is "rows[2]".
QString Sub(const QString& ruta, qsizetype i) { return ruta + u'[' + QString::number(i) + u']'; }

// ---- date and time text: "yyyy-MM-ddTHH:mm:ss.zzz", written and read by hand (QDateTime's own
// format parser is far too slow for packets of a hundred thousand rows).

void Digitos(char* p, int v, int n) {
  // Fills from the right and pads with zeros: 7 in three places gives "007". Digits that do not
  // fit are dropped without notice and a negative number would give characters that are not
  // digits, so callers must pass values already in range.
  for (int i = n - 1; i >= 0; --i) {
    p[i] = char('0' + v % 10);
    v /= 10;
  }
}

void EscribirFecha(char* p, const QDate& d) {
  // Must come before any digit is written: year 12024 in four places would silently become "2024".
  // Throws for years outside 1 to 9999.
  ComprobarFechaEnviable(d);
  Digitos(p, d.year(), 4);
  p[4] = '-';
  Digitos(p + 5, d.month(), 2);
  p[7] = '-';
  Digitos(p + 8, d.day(), 2);
}

void EscribirHora(char* p, const QTime& t) {
  // Needs a valid time, since the parts of an invalid QTime are -1. The callers test validity
  // first.
  Digitos(p, t.hour(), 2);
  p[2] = ':';
  Digitos(p + 3, t.minute(), 2);
  p[5] = ':';
  Digitos(p + 6, t.second(), 2);
  p[8] = '.';
  Digitos(p + 9, t.msec(), 3);
}

QByteArray TextoFecha(const QDate& d) {
  char b[10];
  EscribirFecha(b, d);
  return QByteArray(b, 10);
}

QByteArray TextoHora(const QTime& t) {
  char b[12];
  EscribirHora(b, t);
  return QByteArray(b, 12);
}

bool LeerDigitos(QStringView s, qsizetype desde, int n, int& v) {
  // The length test comes before any indexing, so callers may ask for positions past the end of a
  // short text and simply get false. On a failure halfway, v holds a partial number and must not
  // be used.
  if (desde + n > s.size()) return false;
  v = 0;
  for (int i = 0; i < n; ++i) {
    const char16_t c = s[desde + i].unicode();
    if (c < u'0' || c > u'9') return false;
    v = v * 10 + (c - u'0');
  }
  return true;
}

bool LeerFecha(QStringView s, QDate& d) {
  int y, m, dd;
  // The size is tested first so that the fixed positions exist. QDate::isValid then rejects
  // well-formed but impossible dates such as 2023-02-30, and d is left untouched on failure.
  if (s.size() != 10 || s[4] != u'-' || s[7] != u'-' || !LeerDigitos(s, 0, 4, y) || !LeerDigitos(s, 5, 2, m) ||
      !LeerDigitos(s, 8, 2, dd) || !QDate::isValid(y, m, dd))
    return false;
  d = QDate(y, m, dd);
  return true;
}

// "HH:mm", "HH:mm:ss" or "HH:mm:ss.f" with one to three decimals.
bool LeerHora(QStringView s, QTime& t) {
  // Seconds and milliseconds start at zero because the shorter forms leave them out.
  int h, mi, se = 0, ms = 0;
  if (s.size() < 5 || s[2] != u':' || !LeerDigitos(s, 0, 2, h) || !LeerDigitos(s, 3, 2, mi)) return false;
  if (s.size() > 5) {
    // Lengths 6 and 7 are refused here, so "12:30:" and "12:30:5" are not taken as a time with
    // partial seconds.
    if (s.size() < 8 || s[5] != u':' || !LeerDigitos(s, 6, 2, se)) return false;
    if (s.size() > 8) {
      // Number of decimals after the point: "12:30:15.5" has 10 characters, so n is 1.
      const qsizetype n = s.size() - 9;
      if (s[8] != u'.' || n < 1 || n > 3 || !LeerDigitos(s, 9, int(n), ms)) return false;
      // Scales a short fraction to milliseconds: ".5" is read as 5 and multiplied by ten twice,
      // giving 500; with three decimals the loop does nothing.
      for (qsizetype i = n; i < 3; ++i) ms *= 10;
    }
  }
  if (!QTime::isValid(h, mi, se, ms)) return false;
  t = QTime(h, mi, se, ms);
  return true;
}

// "yyyy-MM-dd", or that followed by 'T' (or a blank) and a time; always local time.
bool LeerFechaHora(QStringView s, QDateTime& out) {
  QDate d;
  // A date without a time means midnight.
  QTime t(0, 0);
  if (s.size() < 10 || !LeerFecha(s.left(10), d)) return false;
  if (s.size() > 10) {
    // No zone suffix is accepted: "2024-01-05T10:00:00Z" fails because LeerHora expects a point
    // after the seconds.
    if ((s[10] != u'T' && s[10] != u' ') || !LeerHora(s.mid(11), t)) return false;
  }
  out = QDateTime(d, t);
  return true;
}

const char* kFormaFechaHora = "una fecha y hora «aaaa-mm-ddThh:mm:ss.zzz»";

// ---- numbers

// Integral JSON numbers come out of Qt's parser as 64-bit integers, the rest as doubles.
bool EsEnteroJson(const QJsonValue& j, qint64& n) {
  // Callers test isDouble() before coming here, because QVariant would also convert a text such as
  // "12" to a number.
  const QVariant v = j.toVariant();
  if (v.typeId() == QMetaType::LongLong) {
    n = v.toLongLong();
    return true;
  }
  const double d = v.toDouble();
  // Integral doubles within the exact range (for instance "1e3").
  if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) <= 9007199254740992.0) {
    // The bounds tested above make this cast exact; without them a large double would overflow
    // qint64.
    n = qint64(d);
    return true;
  }
  return false;
}

bool LeerReal(QStringView s, double& d) {
  // These three names are the ones TextoReal writes, so non-finite values survive the round trip.
  if (s == u"NaN") {
    d = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  if (s == u"Infinity") {
    d = std::numeric_limits<double>::infinity();
    return true;
  }
  if (s == u"-Infinity") {
    d = -std::numeric_limits<double>::infinity();
    return true;
  }
  // Characters outside Latin-1 become '?', which from_chars does not take, so they end in a
  // failure rather than being skipped.
  const QByteArray b = s.toLatin1();
  const char* fin = b.constData() + b.size();
  auto [p, ec] = std::from_chars(b.constData(), fin, d);
  // The number must use up the whole text: "1.5x" stops at the 'x' and is refused. from_chars
  // ignores the locale, so the decimal separator is a point on any machine.
  return ec == std::errc() && p == fin && !b.isEmpty();
}

QByteArray TextoReal(double d) {
  if (std::isnan(d)) return QByteArrayLiteral("NaN");
  if (std::isinf(d)) return d > 0 ? QByteArrayLiteral("Infinity") : QByteArrayLiteral("-Infinity");
  char b[32];
  // Without a precision, to_chars gives the shortest text that reads back as the same double: 0.1
  // becomes "0.1" and 3.0 becomes "3". That needs at most 24 characters, so the buffer is large
  // enough.
  auto [p, ec] = std::to_chars(b, b + sizeof b, d);
  return QByteArray(b, p - b);
}

// ---- tagged decoding

QVariant ValorInterno(const QJsonValue& j);

// Decodes a list of tagged values; it and ValorInterno call each other, so lists may nest.
QVariantList ListaInterna(const QJsonArray& a) {
  QVariantList l;
  l.reserve(a.size());
  for (qsizetype i = 0; i < a.size(); ++i) {
    try {
      l.append(ValorInterno(a.at(i)));
    } catch (FalloValor& f) {
      // The path is built from the inside out. For a bad value at index 2 of the list at index 1,
      // the inner call adds "[2]" and the outer one puts "[1]" in front, giving "[1][2]".
      f.Subruta.prepend(u'[' + QString::number(i) + u']');
      // Rethrows the same object; catching by reference is what keeps the change made to Subruta.
      throw;
    }
  }
  return l;
}

QString TextoDeEtiqueta(const QJsonValue& v, const char* etiqueta) {
  if (!v.isString()) Fallo(QStringLiteral("«%1» debe llevar un texto").arg(QLatin1String(etiqueta)));
  return v.toString();
}

// Decodes an object whose single key names the type, for example {"$d":"2024-01-05"}. Plain
// objects are not values in this format, so an unknown key is an error.
QVariant ObjetoEtiquetado(const QJsonObject& o) {
  // Also guards the o.begin() calls below, which an empty object would make invalid.
  if (o.size() != 1)
    Fallo(QStringLiteral("un valor etiquetado tiene un solo miembro ($dt, $d, $t, $b64, $i64, $f o $v)"));
  const QString k = o.begin().key();
  const QJsonValue v = o.begin().value();
  if (k == u"$dt") {
    const QString s = TextoDeEtiqueta(v, "$dt");
    // Empty text stands for an invalid date of this type. The result is a QVariant holding an
    // invalid QDateTime, which differs from the null QVariant that JSON null gives. $d and $t
    // follow the same rule.
    if (s.isEmpty()) return QDateTime();
    QDateTime d;
    if (!LeerFechaHora(s, d)) Fallo(QStringLiteral("se esperaba %1, no «%2»").arg(QString::fromUtf8(kFormaFechaHora), s));
    return d;
  }
  if (k == u"$d") {
    const QString s = TextoDeEtiqueta(v, "$d");
    if (s.isEmpty()) return QDate();
    QDate d;
    if (!LeerFecha(s, d)) Fallo(QStringLiteral("se esperaba una fecha «aaaa-mm-dd», no «%1»").arg(s));
    return d;
  }
  if (k == u"$t") {
    const QString s = TextoDeEtiqueta(v, "$t");
    if (s.isEmpty()) return QTime();
    QTime t;
    if (!LeerHora(s, t)) Fallo(QStringLiteral("se esperaba una hora «hh:mm:ss.zzz», no «%1»").arg(s));
    return t;
  }
  if (k == u"$b64") {
    const std::optional<QByteArray> r = Base64Estricto(TextoDeEtiqueta(v, "$b64"));
    if (!r) Fallo(QStringLiteral("«$b64» no es base64 válido"));
    return *r;
  }
  if (k == u"$i64") {
    qint64 n = 0;
    if (v.isString()) {
      bool ok = false;
      // Refuses text that is not a whole number as well as values past the signed range:
      // "9223372036854775808" is one too many and leaves ok false.
      n = v.toString().toLongLong(&ok);
      if (!ok) Fallo(QStringLiteral("«$i64» debe ser un entero de 64 bits, no «%1»").arg(v.toString()));
    } else if (!v.isDouble() || !EsEnteroJson(v, n)) {
      Fallo(QStringLiteral("«$i64» debe ser un entero de 64 bits"));
    }
    // Stays a qlonglong even when small. Keeping that type is the purpose of the tag, since an
    // untagged 5 comes back as an int.
    return QVariant::fromValue<qlonglong>(n);
  }
  if (k == u"$f") {
    double d = 0;
    // A bare number is accepted too and is read as a double, so {"$f":3} gives 3.0 and not the
    // integer 3.
    if (v.isDouble()) return v.toDouble();
    if (!v.isString() || !LeerReal(v.toString(), d)) Fallo(QStringLiteral("«$f» debe ser un número"));
    return d;
  }
  // The envelope Celda puts around a value that is not of its field's type. Its content may itself
  // be tagged, as in {"$v":{"$i64":"5"}}, hence the recursion.
  if (k == u"$v") return ValorInterno(v);
  Fallo(QStringLiteral("etiqueta desconocida «%1» (se esperaba $dt, $d, $t, $b64, $i64, $f o $v)").arg(k));
}

// Decodes a value with no known column type, so the type must follow from the JSON itself. Valor
// is its counterpart and tags what would come back here as something else.
QVariant ValorInterno(const QJsonValue& j) {
  switch (j.type()) {
    case QJsonValue::Null:
      return QVariant();
    case QJsonValue::Bool:
      return j.toBool();
    case QJsonValue::Double: {
      qint64 n = 0;
      const QVariant v = j.toVariant();
      if (v.typeId() == QMetaType::LongLong) {
        n = v.toLongLong();
        // Integers take the smaller type that holds them: 2147483647 comes back as int, 2147483648
        // as qlonglong.
        if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max()) return int(n);
        return QVariant::fromValue<qlonglong>(n);
      }
      return v.toDouble();
    }
    case QJsonValue::String:
      return j.toString();
    case QJsonValue::Array:
      return ListaInterna(j.toArray());
    case QJsonValue::Object:
      return ObjetoEtiquetado(j.toObject());
    case QJsonValue::Undefined:
      break;
  }
  // Reached for Undefined, which is what Qt returns for a member or element that does not exist.
  Fallo(QStringLiteral("falta el valor"));
}

// ---- compact decoding

QVariant CeldaInterna(const QJsonValue& j, TFieldType t) {
  // Null is accepted for any column type and gives an untyped null.
  if (j.isNull()) return QVariant();
  // Tested before the column type, so a tagged cell overrides it: {"$v":"abc"} in an integer
  // column comes back as the text "abc".
  if (j.isObject()) return ObjetoEtiquetado(j.toObject());
  switch (t) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftMemo:
      if (j.isString()) return j.toString();
      Fallo(QStringLiteral("se esperaba un texto"));
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger: {
      qint64 n = 0;
      if (!j.isDouble() || !EsEnteroJson(j, n)) Fallo(QStringLiteral("se esperaba un número entero"));
      // Checked before narrowing, which would otherwise wrap. ftSmallint shares this 32-bit range,
      // so 40000 is accepted in such a column.
      if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        Fallo(QStringLiteral("el número %1 no cabe en un entero de 32 bits").arg(n));
      return int(n);
    }
    case TFieldType::ftLargeint: {
      qint64 n = 0;
      if (!j.isDouble() || !EsEnteroJson(j, n)) Fallo(QStringLiteral("se esperaba un número entero"));
      // The column type decides, not the size: 5 comes back as qlonglong here, unlike in
      // ValorInterno.
      return QVariant::fromValue<qlonglong>(n);
    }
    case TFieldType::ftFloat:
    case TFieldType::ftBCD:
      // A whole number in a real column still becomes a double, so 3.0 can be sent as a plain 3
      // without a tag.
      if (j.isDouble()) return j.toDouble();
      Fallo(QStringLiteral("se esperaba un número"));
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime: {
      // The three column types share QDateTime as their value, so even a time column needs the
      // date part in its text.
      QDateTime d;
      if (!j.isString() || !LeerFechaHora(j.toString(), d))
        Fallo(QStringLiteral("se esperaba %1").arg(QString::fromUtf8(kFormaFechaHora)));
      return d;
    }
    case TFieldType::ftBoolean:
      if (j.isBool()) return j.toBool();
      Fallo(QStringLiteral("se esperaba true o false"));
    case TFieldType::ftBlob: {
      if (!j.isString()) Fallo(QStringLiteral("se esperaba un texto base64"));
      const std::optional<QByteArray> r = Base64Estricto(j.toString());
      if (!r) Fallo(QStringLiteral("el texto no es base64 válido"));
      return *r;
    }
    case TFieldType::ftUnknown:
      break;
  }
  // Columns of unknown type follow the untyped rules.
  return ValorInterno(j);
}

// ---- enumerations by name, strictly

TFieldType TipoDesdeNombre(const QString& s, const QString& ruta) {
  TFieldType t;
  QString motivo;
  // FallarJson always throws, so the function returns only with t set. The next two functions work
  // the same way.
  if (!TipoCampoPorNombre(s, t, motivo)) FallarJson(ruta, motivo);
  return t;
}

TUpdateKind ClaseDesdeNombre(const QString& s, const QString& ruta) {
  TUpdateKind k;
  QString motivo;
  if (!ClaseCambioPorNombre(s, k, motivo)) FallarJson(ruta, motivo);
  return k;
}

TUpdateMode ModoDesdeNombre(const QString& s, const QString& ruta) {
  TUpdateMode m;
  QString motivo;
  if (!ModoActualizacionPorNombre(s, m, motivo)) FallarJson(ruta, motivo);
  return m;
}

QJsonArray ComoLista(const QJsonValue& j, const QString& ruta) {
  if (!j.isArray()) FallarJson(ruta, QStringLiteral("se esperaba una lista"));
  return j.toArray();
}

// Cells of one row typed by `tipos`; cells beyond them carry the tagged form.
QVariantList FilaDesdeJson(const QJsonValue& j, const std::vector<TFieldType>& tipos,
                           const QList<TPacketField>& campos, const QString& ruta) {
  // Also fails on a missing row value, since Undefined is not an array either.
  if (!j.isArray()) FallarJson(ruta, QStringLiteral("se esperaba una lista de valores"));
  const QJsonArray a = j.toArray();
  QVariantList fila;
  fila.reserve(a.size());
  const qsizetype nt = qsizetype(tipos.size());
  for (qsizetype c = 0; c < a.size(); ++c) {
    try {
      // The row length is not forced to match the field list: a short row stays short, and cells
      // past the last field are read as untyped.
      fila.append(CeldaInterna(a.at(c), c < nt ? tipos[size_t(c)] : TFieldType::ftUnknown));
    } catch (const FalloValor& f) {
      // Joins the cell index with whatever path the decoder collected inside the cell, then adds
      // the field's name and type when there is one, for example "rows[3][1] (CODE, ftInteger)".
      QString r = Sub(ruta, c) + f.Subruta;
      if (c < campos.size()) r += QStringLiteral(" (%1, %2)").arg(campos[c].Name, FieldTypeName(campos[c].DataType));
      FallarJson(r, f.Motivo);
    }
  }
  return fila;
}

// Callers compute this once per packet and pass it to each row, which spares looking into the
// field structures for each cell.
std::vector<TFieldType> TiposDe(const QList<TPacketField>& campos) {
  std::vector<TFieldType> t;
  t.reserve(size_t(campos.size()));
  for (const auto& f : campos) t.push_back(f.DataType);
  return t;
}

void EscribirFila(TEscritorJson& w, const QVariantList& fila, const std::vector<TFieldType>& tipos) {
  w.InicioLista(fila.size());
  const qsizetype nt = qsizetype(tipos.size());
  // Uses the same rule for extra cells as FilaDesdeJson; the two must agree or the extra cells
  // would be read in another form than they were written.
  for (qsizetype c = 0; c < fila.size(); ++c) w.Celda(fila[c], c < nt ? tipos[size_t(c)] : TFieldType::ftUnknown);
  w.FinLista();
}

}  // namespace

// The date text has exactly four digits for the year. An invalid QDate has year 0 and is refused
// as well, so callers that allow empty dates must test for them first.
void ComprobarFechaEnviable(const QDate& d) {
  const int y = d.year();
  if (y < 1 || y > 9999)
    throw EAppServerError(QStringLiteral("No se puede enviar la fecha %1: solo se admiten los años 1 a 9999.")
                              .arg(d.toString(Qt::ISODate)));
}

bool TipoCampoPorNombre(const QString& s, TFieldType& t, QString& motivo) {
  t = FieldTypeFromName(s);
  // ftUnknown doubles as the answer for a name not found, so it counts as success only if the text
  // really says "ftUnknown". Note that t is overwritten even on failure.
  if (t != TFieldType::ftUnknown || s == QLatin1String("ftUnknown")) return true;
  motivo = QStringLiteral("tipo de campo desconocido «%1»").arg(s);
  return false;
}

bool ClaseCambioPorNombre(const QString& s, TUpdateKind& k, QString& motivo) {
  // The comparison is exact, including case, and k is left as it was when nothing matches.
  // ModoActualizacionPorNombre behaves the same way.
  for (TUpdateKind c : {TUpdateKind::ukModify, TUpdateKind::ukInsert, TUpdateKind::ukDelete})
    if (s == UpdateKindName(c)) {
      k = c;
      return true;
    }
  motivo = QStringLiteral("clase de cambio desconocida «%1» (ukModify, ukInsert o ukDelete)").arg(s);
  return false;
}

bool ModoActualizacionPorNombre(const QString& s, TUpdateMode& m, QString& motivo) {
  for (TUpdateMode c : {TUpdateMode::upWhereAll, TUpdateMode::upWhereChanged, TUpdateMode::upWhereKeyOnly})
    if (s == UpdateModeName(c)) {
      m = c;
      return true;
    }
  motivo = QStringLiteral("modo de actualización desconocido «%1» (upWhereAll, upWhereChanged o upWhereKeyOnly)").arg(s);
  return false;
}

const char* TipoMedio(TCodificacion c) { return c == TCodificacion::Cbor ? "application/cbor" : "application/json"; }

TCodificacion CodificacionDeTipo(const std::string& tipo) {
  // Parameters after ';' are cut off and case is ignored, so "Application/CBOR; x=1" selects CBOR.
  // An empty or unrecognised type means JSON.
  const QString t = QString::fromLatin1(tipo.data(), qsizetype(tipo.size())).section(u';', 0, 0).trimmed();
  return t.compare(QLatin1String("application/cbor"), Qt::CaseInsensitive) == 0 ? TCodificacion::Cbor : TCodificacion::Json;
}

// ================= TEscritorJson

TEscritorJson::TEscritorJson(TCodificacion c) {
  // A non-null FCbor is what switches the methods below to CBOR, for the whole life of the writer.
  // It is given the address of FSalida, so Tomar finds the output in one place for both encodings.
  if (c == TCodificacion::Cbor) FCbor = std::make_unique<TSalidaCbor>(&FSalida);
}

TEscritorJson::~TEscritorJson() = default;

QByteArray TEscritorJson::Tomar() {
  // The CBOR writer works on FSalida, so it is told before the buffer is moved out. Tomar empties
  // the writer and should be the last call on it.
  if (FCbor) FCbor->Soltar();
  return std::move(FSalida);
}

// Must run exactly once before each JSON value. FPrimero has one flag per open object or list,
// true until its first item. Writing [1,2], the 1 finds true and adds no comma, the 2 finds false
// and adds one. At the top level the stack is empty and nothing is written.
void TEscritorJson::AntesDeValor() {
  if (FTrasClave) {
    // Clave already wrote the comma for this pair, so the value after it adds none.
    FTrasClave = false;
    return;
  }
  if (!FPrimero.empty()) {
    if (!FPrimero.back()) FSalida += ',';
    FPrimero.back() = false;
  }
}

TEscritorJson& TEscritorJson::InicioObjeto() {
  if (FCbor) return FCbor->InicioObjeto(), *this;
  // The object is itself a value of its parent, so the parent's comma is settled before the new
  // level is pushed.
  AntesDeValor();
  FSalida += '{';
  FPrimero.push_back(true);
  return *this;
}

TEscritorJson& TEscritorJson::FinObjeto() {
  if (FCbor) return FCbor->FinObjeto(), *this;
  FSalida += '}';
  // Back to the parent's flag, which is already false, so the next sibling gets its comma. Each
  // Inicio call needs its matching Fin call.
  FPrimero.pop_back();
  return *this;
}

TEscritorJson& TEscritorJson::InicioLista(qsizetype n) {
  // The element count is passed on to the CBOR writer only; JSON closes the list with a bracket
  // and ignores it.
  if (FCbor) return FCbor->InicioLista(n), *this;
  AntesDeValor();
  FSalida += '[';
  FPrimero.push_back(true);
  return *this;
}

TEscritorJson& TEscritorJson::FinLista() {
  if (FCbor) return FCbor->FinLista(), *this;
  FSalida += ']';
  FPrimero.pop_back();
  return *this;
}

// Writes the key without escaping, so it must be plain ASCII with no quotes or backslashes, and
// must be followed by exactly one value. Keys of free text go through Json instead.
TEscritorJson& TEscritorJson::Clave(const char* clave) {
  if (FCbor) return FCbor->Clave(clave), *this;
  if (!FPrimero.empty()) {
    if (!FPrimero.back()) FSalida += ',';
    FPrimero.back() = false;
  }
  FSalida += '"';
  FSalida += clave;
  FSalida += "\":";
  FTrasClave = true;
  return *this;
}

TEscritorJson& TEscritorJson::Nulo() {
  if (FCbor) return FCbor->Nulo(), *this;
  AntesDeValor();
  FSalida += "null";
  return *this;
}

TEscritorJson& TEscritorJson::Logico(bool b) {
  if (FCbor) return FCbor->Logico(b), *this;
  AntesDeValor();
  FSalida += b ? "true" : "false";
  return *this;
}

TEscritorJson& TEscritorJson::Entero(qint64 n) {
  if (FCbor) return FCbor->Entero(n), *this;
  AntesDeValor();
  // The longest qint64, "-9223372036854775808", has 20 characters, so to_chars cannot run out of
  // room.
  char b[24];
  auto [p, ec] = std::to_chars(b, b + sizeof b, n);
  FSalida.append(b, p - b);
  return *this;
}

TEscritorJson& TEscritorJson::Real(double d) {
  if (FCbor) return FCbor->Real(d), *this;
  // JSON has no literal for NaN or infinity; they go out as {"$f":"NaN"} and the like, which both
  // the cell reader and the untyped reader understand.
  if (!std::isfinite(d)) {
    InicioObjeto().Clave("$f");
    // Needed even though no comma can be due after a key: it clears FTrasClave. Text appended
    // directly would leave the flag set, and the next item of an enclosing list would lose its
    // comma.
    AntesDeValor();
    FSalida += '"';
    FSalida += TextoReal(d);
    FSalida += '"';
    return FinObjeto();
  }
  AntesDeValor();
  FSalida += TextoReal(d);
  return *this;
}

// Copies runs of ordinary bytes in one go and stops only at those needing an escape. For a"b, the
// quote at index 1 flushes "a", writes the escape and sets desde to 2; the final append adds "b".
// Bytes of 0x80 and above pass through, so the input must already be UTF-8.
void TEscritorJson::TextoUtf8(const char* p, qsizetype n) {
  static const char kHex[] = "0123456789abcdef";
  FSalida += '"';
  qsizetype desde = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(p[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    FSalida.append(p + desde, i - desde);
    desde = i + 1;
    switch (c) {
      case '"': FSalida += "\\\""; break;
      case '\\': FSalida += "\\\\"; break;
      case '\n': FSalida += "\\n"; break;
      case '\r': FSalida += "\\r"; break;
      case '\t': FSalida += "\\t"; break;
      case '\b': FSalida += "\\b"; break;
      case '\f': FSalida += "\\f"; break;
      default: {
        const char e[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        FSalida.append(e, 6);
      }
    }
  }
  FSalida.append(p + desde, n - desde);
  FSalida += '"';
}

TEscritorJson& TEscritorJson::Texto(const QString& s) {
  if (FCbor) return FCbor->Texto(s), *this;
  AntesDeValor();
  const QByteArray u = s.toUtf8();
  TextoUtf8(u.constData(), u.size());
  return *this;
}

void TEscritorJson::FechaHora(const QDateTime& d) {
  // One quote, ten characters of date, the T, twelve of time and one quote make 25. The caller
  // must have called AntesDeValor and checked that the date is valid. No time zone is written; the
  // reader takes the text as local time.
  char b[25];
  b[0] = '"';
  EscribirFecha(b + 1, d.date());
  b[11] = 'T';
  EscribirHora(b + 12, d.time());
  b[24] = '"';
  FSalida.append(b, 25);
}

// Writes a value whose type the reader cannot learn from a column. Types that ValorInterno
// recovers from bare JSON go out bare, and the others get a tag. A failure may leave part of the
// value in the buffer, so the writer should be dropped after an exception.
TEscritorJson& TEscritorJson::Valor(const QVariant& v) {
  if (FCbor) return FCbor->Valor(v), *this;
  if (!v.isValid() || v.isNull()) return Nulo();
  switch (v.typeId()) {
    case QMetaType::Bool:
      return Logico(v.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
      // The small integer types all come back as int; their original width is not kept.
      return Entero(v.toInt());
    case QMetaType::UInt: {
      const uint u = v.toUInt();
      // 3000000000 does not fit an int, so it is sent as {"$i64":"3000000000"} and comes back as a
      // 64-bit integer.
      if (u <= uint(std::numeric_limits<int>::max())) return Entero(qint64(u));
      InicioObjeto().Clave("$i64").Texto(QString::number(u));
      return FinObjeto();
    }
    case QMetaType::LongLong:
    case QMetaType::Long:
      // Tagged whatever the size, because a bare 5 would be read back as an int.
      InicioObjeto().Clave("$i64").Texto(QString::number(v.toLongLong()));
      return FinObjeto();
    case QMetaType::ULongLong:
    case QMetaType::ULong: {
      const qulonglong u = v.toULongLong();
      // The $i64 reader takes signed numbers, so anything above 9223372036854775807 is refused
      // here rather than on the other side.
      if (u > qulonglong(std::numeric_limits<qint64>::max()))
        throw EAppServerError(QStringLiteral("No se puede enviar el entero %1: supera los 64 bits con signo.").arg(u));
      InicioObjeto().Clave("$i64").Texto(QString::number(u));
      return FinObjeto();
    }
    case QMetaType::Double:
    case QMetaType::Float: {
      const double d = v.toDouble();
      // JSON would read an integral number back as an integer: keep it a double by tagging it.
      if (std::isfinite(d) && d != std::trunc(d)) return Real(d);
      // Whole and non-finite doubles arrive here: 3.0 is sent as {"$f":"3"} and LeerReal turns it
      // back into a double.
      InicioObjeto().Clave("$f");
      AntesDeValor();
      FSalida += '"';
      FSalida += TextoReal(d);
      FSalida += '"';
      return FinObjeto();
    }
    case QMetaType::QString:
      return Texto(v.toString());
    case QMetaType::QChar:
      return Texto(QString(v.toChar()));
    case QMetaType::QByteArray:
      InicioObjeto().Clave("$b64");
      AntesDeValor();
      FSalida += '"';
      // The base64 alphabet has nothing that JSON needs escaped, so it is appended directly
      // between the quotes.
      FSalida += v.toByteArray().toBase64();
      FSalida += '"';
      return FinObjeto();
    case QMetaType::QDateTime: {
      const QDateTime d = v.toDateTime();
      InicioObjeto().Clave("$dt");
      AntesDeValor();
      // An invalid date is sent as empty text, which keeps its type. FechaHora cannot be called
      // for it, as its year would be refused.
      if (d.isValid())
        FechaHora(d);
      else
        FSalida += "\"\"";
      return FinObjeto();
    }
    case QMetaType::QDate: {
      const QDate d = v.toDate();
      InicioObjeto().Clave("$d");
      AntesDeValor();
      FSalida += '"';
      if (d.isValid()) FSalida += TextoFecha(d);
      FSalida += '"';
      return FinObjeto();
    }
    case QMetaType::QTime: {
      const QTime t = v.toTime();
      InicioObjeto().Clave("$t");
      AntesDeValor();
      FSalida += '"';
      if (t.isValid()) FSalida += TextoHora(t);
      FSalida += '"';
      return FinObjeto();
    }
    case QMetaType::QVariantList:
      return Valores(v.toList());
    case QMetaType::QStringList: {
      // Written as an ordinary list of texts, so it comes back as a QVariantList and not as a
      // QStringList.
      InicioLista();
      for (const QString& s : v.toStringList()) Texto(s);
      return FinLista();
    }
    default:
      break;
  }
  throw EAppServerError(
      QStringLiteral("No se puede enviar un valor de tipo %1 al servidor de aplicaciones.").arg(QString::fromLatin1(v.typeName())));
}

TEscritorJson& TEscritorJson::Valores(const QVariantList& l) {
  InicioLista(l.size());
  for (const QVariant& v : l) Valor(v);
  return FinLista();
}

// Decides how a cell travels, and must stay in step with what CeldaInterna returns for the same
// column type. The bare form is used only when the value has exactly the type the reader would
// rebuild; any other type is wrapped. A QDate in an ftDate column therefore goes out as
// {"$v":{"$d":"2024-01-05"}}.
TFormaCelda FormaCelda(const QVariant& v, TFieldType t) {
  if (!v.isValid() || v.isNull()) return TFormaCelda::Nulo;
  const int id = v.typeId();
  switch (t) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftMemo:
      if (id == QMetaType::QString) return TFormaCelda::Texto;
      break;
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
      if (id == QMetaType::Int) return TFormaCelda::Entero;
      break;
    case TFieldType::ftLargeint:
      if (id == QMetaType::LongLong) return TFormaCelda::Entero;
      break;
    case TFieldType::ftFloat:
    case TFieldType::ftBCD:
      if (id == QMetaType::Double) return TFormaCelda::Real;
      break;
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
      // An invalid QDateTime cannot be written as bare text, so it is wrapped and ends up as
      // {"$v":{"$dt":""}}.
      if (id == QMetaType::QDateTime && v.toDateTime().isValid()) return TFormaCelda::FechaHora;
      break;
    case TFieldType::ftBoolean:
      if (id == QMetaType::Bool) return TFormaCelda::Logico;
      break;
    case TFieldType::ftBlob:
      if (id == QMetaType::QByteArray) return TFormaCelda::Bytes;
      break;
    case TFieldType::ftUnknown:
      // The reader has no column type to go by either, so the value has to carry its own tag.
      return TFormaCelda::Etiquetado;
  }
  return TFormaCelda::Envuelto;
}

TEscritorJson& TEscritorJson::Celda(const QVariant& v, TFieldType t) {
  if (FCbor) return FCbor->Celda(v, t), *this;
  switch (FormaCelda(v, t)) {
    case TFormaCelda::Nulo: return Nulo();
    case TFormaCelda::Texto: return Texto(v.toString());
    case TFormaCelda::Entero: return Entero(EnteroDeCelda(v));
    case TFormaCelda::Real: return Real(v.toDouble());
    case TFormaCelda::FechaHora:
      // FechaHora writes straight to the buffer without settling the comma, so that is done here
      // first.
      AntesDeValor();
      FechaHora(v.toDateTime());
      return *this;
    case TFormaCelda::Logico: return Logico(v.toBool());
    case TFormaCelda::Bytes:
      AntesDeValor();
      FSalida += '"';
      FSalida += v.toByteArray().toBase64();
      FSalida += '"';
      return *this;
    case TFormaCelda::Etiquetado: return Valor(v);
    case TFormaCelda::Envuelto: break;
  }
  // Not the field's own type: carried as it is, never coerced.
  InicioObjeto().Clave("$v").Valor(v);
  return FinObjeto();
}

// Copies already parsed JSON as it is, in either encoding, without adding or interpreting tags.
// Undefined is written as null.
TEscritorJson& TEscritorJson::Json(const QJsonValue& v) {
  switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
      return Nulo();
    case QJsonValue::Bool:
      return Logico(v.toBool());
    case QJsonValue::Double: {
      const QVariant x = v.toVariant();
      // Keeps 64-bit integers exact; going through double would round those beyond 2 to the power
      // 53.
      if (x.typeId() == QMetaType::LongLong) return Entero(x.toLongLong());
      return Real(x.toDouble());
    }
    case QJsonValue::String:
      return Texto(v.toString());
    case QJsonValue::Array: {
      const QJsonArray a = v.toArray();
      InicioLista(a.size());
      for (const QJsonValue& e : a) Json(e);
      return FinLista();
    }
    case QJsonValue::Object: {
      // Keys here may be any text, not only the plain ASCII Clave() takes.
      const QJsonObject o = v.toObject();
      // The CBOR writer is given the number of members up front.
      if (FCbor) FCbor->InicioObjeto(o.size());
      else InicioObjeto();
      for (auto it = o.begin(); it != o.end(); ++it) {
        if (FCbor) {
          FCbor->Texto(it.key());
        } else {
          // Does what Clave does, but with the key escaped. InicioObjeto has just pushed a level,
          // so back() exists.
          if (!FPrimero.back()) FSalida += ',';
          FPrimero.back() = false;
          const QByteArray k = it.key().toUtf8();
          TextoUtf8(k.constData(), k.size());
          FSalida += ':';
          // Tells the value written next that its comma is already settled.
          FTrasClave = true;
        }
        Json(it.value());
      }
      return FinObjeto();
    }
  }
  return Nulo();
}

TEscritorJson& TEscritorJson::Crudo(const QByteArray& json) {
  // LeerJson accepts only an object or a list at the top, so the text is wrapped in a list and its
  // first element taken; that way a bare 5 works too.
  if (FCbor) return Json(LeerJson("[" + json + "]").toArray().at(0));
  AntesDeValor();
  // Pasted without parsing: the caller must supply exactly one complete JSON value, or the whole
  // document becomes invalid.
  FSalida += json;
  return *this;
}

// ================= TLectorJson

TLectorJson::TLectorJson(const QJsonValue& v, QString ruta) : FRuta(std::move(ruta)) {
  // An absent member arrives as Undefined and fails here too, so Objeto and the packet readers
  // need no separate test for it.
  if (!v.isObject()) FallarJson(FRuta, QStringLiteral("se esperaba un objeto"));
  FObjeto = v.toObject();
}

// Reads the map held in the bytes from desde up to, not including, hasta. The map is held by a
// shared pointer, so copies of the reader share one.
TLectorJson::TLectorJson(const QByteArray& datos, qsizetype desde, qsizetype hasta, QString ruta)
    : FRuta(ruta), FCbor(std::make_shared<TMapaCbor>(datos, desde, hasta, std::move(ruta))) {}

QString TLectorJson::Ruta(const char* clave) const { return Sub(FRuta, clave); }

void TLectorJson::Fallar(const QString& ruta, const QString& motivo) const {
  if (FCbor) FallarCbor(ruta, motivo);
  FallarJson(ruta, motivo);
}

namespace {

// Reads member `clave` of a CBOR map with `leer`; false when absent.
template <class F>
bool LeerMiembro(TMapaCbor& m, const char* clave, F&& leer) {
  return m.Leer(clave, [&](TFlujoCbor& f) { leer(f); });
}

}  // namespace

bool TLectorJson::Tiene(const char* clave) const {
  if (FCbor) return FCbor->Tiene(clave);
  // A member given as null counts as present. The overloads with a default therefore use it only
  // for an absent member: {"size":null} fails instead of giving the default size.
  const QJsonValue v = FObjeto.value(QLatin1String(clave));
  return !v.isUndefined();
}

QJsonValue TLectorJson::Valor(const char* clave) const {
  if (FCbor) {
    const auto t = FCbor->Tramo(clave);
    if (!t) return QJsonValue(QJsonValue::Undefined);
    // Decodes just this member's bytes. fromRawData does not copy them, which is fine because the
    // temporary ends with this statement while FCbor still holds the data. CBOR types that JSON
    // lacks take Qt's JSON form, so typed members are read from the stream instead.
    return QCborValue::fromCbor(QByteArray::fromRawData(FCbor->Datos().constData() + t->first, t->second - t->first))
        .toJsonValue();
  }
  return FObjeto.value(QLatin1String(clave));
}

QJsonValue TLectorJson::Requerido(const char* clave) const {
  const QJsonValue v = Valor(clave);
  if (v.isUndefined()) FallarJson(Ruta(clave), QStringLiteral("falta este miembro"));
  return v;
}

namespace {

// A required CBOR member read by `leer`.
template <class F>
auto MiembroCbor(TMapaCbor& m, const char* clave, const QString& ruta, F&& leer) {
  // The result type is whatever leer returns; it must be default constructible, because the value
  // is assigned from inside the callback.
  decltype(leer(std::declval<TFlujoCbor&>())) r{};
  if (!m.Leer(clave, [&](TFlujoCbor& f) { r = leer(f); })) FallarCbor(ruta, QStringLiteral("falta este miembro"));
  return r;
}

}  // namespace

QString TLectorJson::Texto(const char* clave) const {
  if (FCbor) return MiembroCbor(*FCbor, clave, Ruta(clave), [](TFlujoCbor& f) { return f.Texto(); });
  const QJsonValue v = Requerido(clave);
  if (!v.isString()) FallarJson(Ruta(clave), QStringLiteral("se esperaba un texto"));
  return v.toString();
}

QString TLectorJson::Texto(const char* clave, const QString& omision) const {
  return Tiene(clave) ? Texto(clave) : omision;
}

qint64 TLectorJson::Entero(const char* clave) const {
  if (FCbor) return MiembroCbor(*FCbor, clave, Ruta(clave), [](TFlujoCbor& f) { return f.Entero(); });
  const QJsonValue v = Requerido(clave);
  qint64 n = 0;
  if (!v.isDouble() || !EsEnteroJson(v, n)) FallarJson(Ruta(clave), QStringLiteral("se esperaba un número entero"));
  return n;
}

qint64 TLectorJson::Entero(const char* clave, qint64 omision) const {
  return Tiene(clave) ? Entero(clave) : omision;
}

int TLectorJson::Entero32(const char* clave) const {
  const qint64 n = Entero(clave);
  // Checked on the 64-bit number before narrowing: 2147483648 is an error and not a negative int.
  if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
    Fallar(Ruta(clave), QStringLiteral("el número %1 no cabe en un entero de 32 bits").arg(n));
  return int(n);
}

int TLectorJson::Entero32(const char* clave, int omision) const {
  return Tiene(clave) ? Entero32(clave) : omision;
}

bool TLectorJson::Logico(const char* clave) const {
  if (FCbor) return MiembroCbor(*FCbor, clave, Ruta(clave), [](TFlujoCbor& f) { return f.Logico(); });
  const QJsonValue v = Requerido(clave);
  if (!v.isBool()) FallarJson(Ruta(clave), QStringLiteral("se esperaba true o false"));
  return v.toBool();
}

bool TLectorJson::Logico(const char* clave, bool omision) const {
  return Tiene(clave) ? Logico(clave) : omision;
}

QJsonArray TLectorJson::Lista(const char* clave) const {
  if (FCbor) {
    const QJsonValue v = Requerido(clave);
    if (!v.isArray()) FallarCbor(Ruta(clave), QStringLiteral("se esperaba una lista"));
    return v.toArray();
  }
  return ComoLista(Requerido(clave), Ruta(clave));
}

QJsonArray TLectorJson::Lista(const char* clave, bool requerida) const {
  if (!requerida && !Tiene(clave)) return QJsonArray();
  return Lista(clave);
}

QVariant TLectorJson::Variante(const char* clave) const {
  if (FCbor) {
    QVariant r;
    // The returned flag is ignored on purpose of the contract: an absent member leaves r null, as
    // in the JSON branch below.
    LeerMiembro(*FCbor, clave, [&](TFlujoCbor& f) { r = f.Valor(); });
    return r;
  }
  if (!Tiene(clave)) return QVariant();
  return ValorDesdeJson(Valor(clave), Ruta(clave));
}

QVariantList TLectorJson::Valores(const char* clave) const {
  if (FCbor) return MiembroCbor(*FCbor, clave, Ruta(clave), [](TFlujoCbor& f) { return f.Valores(); });
  return ValoresDesdeJson(Requerido(clave), Ruta(clave));
}

QStringList TLectorJson::Textos(const char* clave) const {
  if (FCbor) {
    QStringList l;
    if (!LeerMiembro(*FCbor, clave, [&](TFlujoCbor& f) {
          f.EntrarLista();
          for (qsizetype i = 0; f.Hay(); ++i) {
            try {
              l.append(f.Texto());
            } catch (FalloCbor& e) {
              // Adds the element's index on the way out, so the error names the text at fault and
              // not just the list.
              e.Ruta.prepend(Sub(QString(), i));
              throw;
            }
          }
          f.Salir();
        }))
      FallarCbor(Ruta(clave), QStringLiteral("falta este miembro"));
    return l;
  }
  const QJsonArray a = Lista(clave);
  QStringList l;
  for (qsizetype i = 0; i < a.size(); ++i) {
    if (!a.at(i).isString()) FallarJson(Sub(Ruta(clave), i), QStringLiteral("se esperaba un texto"));
    l.append(a.at(i).toString());
  }
  return l;
}

TLectorJson TLectorJson::Objeto(const char* clave) const {
  if (FCbor) {
    const auto t = FCbor->Tramo(clave);
    if (!t) FallarCbor(Ruta(clave), QStringLiteral("falta este miembro"));
    // The nested reader works on a narrower range of the same data and extends the path, so its
    // errors still name the full route from the root.
    return TLectorJson(FCbor->Datos(), t->first, t->second, Ruta(clave));
  }
  return TLectorJson(Valor(clave), Ruta(clave));
}

TDataPacket TLectorJson::Paquete(const char* clave) const {
  // In CBOR the packet is decoded directly from the stream, without building QJsonValue objects
  // for it. The next three readers split the two encodings in the same way.
  if (FCbor) return MiembroCbor(*FCbor, clave, Ruta(clave), [](TFlujoCbor& f) { return PaqueteCbor(f); });
  return PaqueteDesdeJson(Valor(clave), Ruta(clave));
}

TDelta TLectorJson::Delta(const char* clave) const {
  if (FCbor) return MiembroCbor(*FCbor, clave, Ruta(clave), [](TFlujoCbor& f) { return DeltaCbor(f); });
  return DeltaDesdeJson(Valor(clave), Ruta(clave));
}

TPacketParams TLectorJson::Params(const char* clave) const {
  if (FCbor) return MiembroCbor(*FCbor, clave, Ruta(clave), [](TFlujoCbor& f) { return ParamsCbor(f); });
  return ParamsDesdeJson(Valor(clave), Ruta(clave));
}

TApplyResult TLectorJson::Resultado(const char* clave) const {
  if (FCbor) return MiembroCbor(*FCbor, clave, Ruta(clave), [](TFlujoCbor& f) { return ResultadoCbor(f); });
  return ResultadoDesdeJson(Valor(clave), Ruta(clave));
}

void TLectorJson::Terminar() const {
  // Nothing to do for JSON, whose text LeerJson has parsed to the end before a reader exists.
  if (FCbor) FCbor->Terminar();
}

TLectorJson LeerDocumento(const QByteArray& datos, TCodificacion c) {
  if (c == TCodificacion::Cbor) return TLectorJson(datos, 0, datos.size(), QString());
  // LeerJson lets a list through, but the reader's constructor refuses it: the top of a document
  // must be an object.
  return TLectorJson(LeerJson(datos), QString());
}

// ================= free functions

namespace {

[[noreturn]] void FalloEstricto(const QString& motivo, qsizetype posicion) {
  // The position is a byte offset in the UTF-8 text, not a character count.
  throw EAppServerError(QStringLiteral("JSON no válido: %1 (posición %2).").arg(motivo).arg(posicion));
}

int Hex4(const QByteArray& t, qsizetype i) {
  // Returns -1 when fewer than four characters remain or one is not a hex digit; "00e9" gives 233.
  if (i + 4 > t.size()) return -1;
  int v = 0;
  for (qsizetype k = i; k < i + 4; ++k) {
    const char c = t[k];
    v <<= 4;
    if (c >= '0' && c <= '9') v |= c - '0';
    else if (c >= 'a' && c <= 'f') v |= c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v |= c - 'A' + 10;
    else return -1;
  }
  return v;
}

// Length of the UTF-8 sequence at i (overlong forms, surrogates and values past U+10FFFF refused),
// or 0.
int LargoUtf8(const QByteArray& t, qsizetype i) {
  // Reads zero past the end, and zero is not a continuation byte, so a sequence cut off by the end
  // of the text fails without reading outside it.
  const auto b = [&](qsizetype k) { return k < t.size() ? uchar(t[k]) : 0u; };
  const uint c = b(i);
  const auto cont = [&](qsizetype k) { return (b(k) & 0xC0u) == 0x80u; };
  if (c < 0x80) return 1;
  // Bytes C0 and C1 could only start overlong forms; they match no range and fall through to 0, as
  // do stray continuation bytes. The pair C3 A9 gives 2.
  if (c >= 0xC2 && c <= 0xDF) return cont(i + 1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    const uint c1 = b(i + 1);
    if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0)) return 0;
    return cont(i + 1) && cont(i + 2) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    const uint c1 = b(i + 1);
    if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90)) return 0;
    return cont(i + 1) && cont(i + 2) && cont(i + 3) ? 4 : 0;
  }
  return 0;
}

// What Qt's parser would take and change: a raw control character or invalid UTF-8 in a string, a
// lone surrogate escape (it becomes "?" or U+FFFD), and a key given twice in one object (the last
// one wins). Each is refused, as the CBOR reader refuses them. Numbers, literals and the grammar
// are left to the parser.
void ComprobarJsonEstricto(const QByteArray& t) {
  struct TObjeto {
    QSet<QString> Claves;
    // Tells keys from text values. In {"a":"a","a":1} the first "a" is stored and clears the flag,
    // the value "a" is skipped, the comma sets it again and the second key "a" is refused.
    bool EsperaClave = true;
  };
  std::vector<std::optional<TObjeto>> pila;  // nullopt: a list
  for (qsizetype i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (c == '{') {
      pila.emplace_back(TObjeto{});
    } else if (c == '[') {
      pila.emplace_back(std::nullopt);
    } else if (c == '}' || c == ']') {
      // Does not check that the bracket matches the one that was opened; the parser reports that.
      if (!pila.empty()) pila.pop_back();
    } else if (c == ',') {
      // Inside a list the top of the stack is nullopt, so its commas do not make the enclosing
      // object expect a key.
      if (!pila.empty() && pila.back()) pila.back()->EsperaClave = true;
    } else if (c == '"') {
      const qsizetype inicio = i;
      bool escapes = false;
      for (++i;; ++i) {
        if (i >= t.size()) return;  // unterminated: the parser says so
        const uchar b = uchar(t[i]);
        if (b == '"') break;
        if (b < 0x20) FalloEstricto(QStringLiteral("carácter de control sin escapar en un texto"), i);
        if (b == '\\') {
          escapes = true;
          if (i + 1 < t.size() && t[i + 1] == 'u') {
            const int u = Hex4(t, i + 2);
            if (u < 0) return;  // the parser says so
            if (u >= 0xDC00 && u <= 0xDFFF) FalloEstricto(QStringLiteral("sustituto UTF-16 suelto (\\u%1)").arg(u, 4, 16, QLatin1Char('0')), i);
            if (u >= 0xD800 && u <= 0xDBFF) {
              const int v = i + 7 < t.size() && t[i + 6] == '\\' && t[i + 7] == 'u' ? Hex4(t, i + 8) : -1;
              if (v < 0xDC00 || v > 0xDFFF)
                FalloEstricto(QStringLiteral("sustituto UTF-16 suelto (\\u%1)").arg(u, 4, 16, QLatin1Char('0')), i);
              i += 6;
            }
            // Moves to the last hex digit, and the loop's own step goes past it. For a surrogate
            // pair the extra 6 has already skipped the first escape.
            i += 5;
          } else {
            // Skips the escaped character, so an escaped quote does not end the text and an
            // escaped backslash does not escape what follows.
            ++i;
          }
          continue;
        }
        const int n = LargoUtf8(t, i);
        if (n == 0) FalloEstricto(QStringLiteral("UTF-8 no válido en un texto"), i);
        i += n - 1;
      }
      if (!pila.empty() && pila.back() && pila.back()->EsperaClave) {
        pila.back()->EsperaClave = false;
        const QByteArray cruda = t.mid(inicio + 1, i - inicio - 1);
        const QString clave = escapes ? QJsonDocument::fromJson("[\"" + cruda + "\"]").array().at(0).toString() : QString::fromUtf8(cruda);
        if (pila.back()->Claves.contains(clave)) FalloEstricto(QStringLiteral("el miembro «%1» está repetido").arg(clave), inicio);
        pila.back()->Claves.insert(clave);
      }
    }
  }
}

}  // namespace

QJsonValue LeerJson(const QByteArray& texto) {
  // Has to run on the raw text, because the parsed document no longer shows a repeated key or a
  // replaced character. It returns quietly on some broken texts and relies on the parser below to
  // reject them.
  ComprobarJsonEstricto(texto);
  QJsonParseError e;
  const QJsonDocument d = QJsonDocument::fromJson(texto, &e);
  if (e.error != QJsonParseError::NoError)
    throw EAppServerError(
        QStringLiteral("JSON no válido: %1 (posición %2).").arg(e.errorString()).arg(e.offset));
  if (d.isObject()) return d.object();
  if (d.isArray()) return d.array();
  throw EAppServerError(QStringLiteral("JSON no válido: se esperaba un objeto o una lista."));
}

// Always throws; many callers have no return after it and depend on that. The message names the
// path only when there is one, as in «rows[2].kind».
void FallarJson(const QString& ruta, const QString& motivo) {
  if (ruta.isEmpty()) throw EAppServerError(QStringLiteral("JSON no válido: %1.").arg(motivo));
  throw EAppServerError(QStringLiteral("JSON no válido en «%1»: %2.").arg(ruta, motivo));
}

QByteArray ValorATexto(const QVariant& v) {
  TEscritorJson w;
  w.Valor(v);
  return w.Tomar();
}

// Gives the inner failure its full path: ruta "value" with Subruta "[2]" is reported as
// "value[2]". The list and cell versions below do the same.
QVariant ValorDesdeJson(const QJsonValue& j, const QString& ruta) {
  try {
    return ValorInterno(j);
  } catch (const FalloValor& f) {
    FallarJson(ruta + f.Subruta, f.Motivo);
  }
}

QVariantList ValoresDesdeJson(const QJsonValue& j, const QString& ruta) {
  const QJsonArray a = ComoLista(j, ruta);
  try {
    return ListaInterna(a);
  } catch (const FalloValor& f) {
    FallarJson(ruta + f.Subruta, f.Motivo);
  }
}

QVariant CeldaDesdeJson(const QJsonValue& j, TFieldType t, const QString& ruta) {
  try {
    return CeldaInterna(j, t);
  } catch (const FalloValor& f) {
    FallarJson(ruta + f.Subruta, f.Motivo);
  }
}

// These key names and those in CampoDesdeJson are one contract; renaming one means changing both.
void EscribirCampo(TEscritorJson& w, const TPacketField& f) {
  w.InicioObjeto();
  w.Clave("name").Texto(f.Name);
  w.Clave("type").Texto(FieldTypeName(f.DataType));
  w.Clave("size").Entero(f.Size);
  w.Clave("precision").Entero(f.Precision);
  w.Clave("required").Logico(f.Required);
  w.Clave("flags").Entero(f.ProviderFlags);
  w.Clave("origin").Texto(f.Origin);
  w.FinObjeto();
}

void EscribirCampos(TEscritorJson& w, const QList<TPacketField>& campos) {
  w.InicioLista(campos.size());
  for (const auto& f : campos) EscribirCampo(w, f);
  w.FinLista();
}

void EscribirParam(TEscritorJson& w, const TPacketParam& p) {
  w.InicioObjeto();
  w.Clave("name").Texto(p.Name);
  w.Clave("type").Texto(FieldTypeName(p.DataType));
  // Uses the tagged form although the type is sent too, because ParamDesdeJson reads it with
  // Variante, which does not look at the declared type.
  w.Clave("value").Valor(p.Value);
  w.FinObjeto();
}

void EscribirParams(TEscritorJson& w, const TPacketParams& params) {
  w.InicioLista(params.size());
  for (const auto& p : params) EscribirParam(w, p);
  w.FinLista();
}

void EscribirPaquete(TEscritorJson& w, const TDataPacket& p) {
  const std::vector<TFieldType> tipos = TiposDe(p.Fields);
  // An estimate to avoid repeated growth: about 12 bytes per cell, one spare cell per row and 256
  // for the rest. With 1000 rows of 4 fields it asks for 1000 * 5 * 12 + 256 = 60256 bytes beyond
  // what is already written.
  w.Reservar(w.Resultado().size() + p.Rows.size() * qsizetype(tipos.size() + 1) * 12 + 256);
  w.InicioObjeto();
  w.Clave("fields");
  EscribirCampos(w, p.Fields);
  w.Clave("rows").InicioLista(p.Rows.size());
  for (const QVariantList& fila : p.Rows) EscribirFila(w, fila, tipos);
  w.FinLista();
  w.Clave("eof").Logico(p.Eof);
  w.FinObjeto();
}

void EscribirDelta(TEscritorJson& w, const TDelta& d) {
  const std::vector<TFieldType> tipos = TiposDe(d.Fields);
  w.InicioObjeto();
  w.Clave("tableName").Texto(d.TableName);
  w.Clave("updateMode").Texto(UpdateModeName(d.UpdateMode));
  w.Clave("fields");
  EscribirCampos(w, d.Fields);
  w.Clave("rows").InicioLista(d.Rows.size());
  for (const TDeltaRow& r : d.Rows) {
    w.InicioObjeto();
    w.Clave("kind").Texto(UpdateKindName(r.Kind));
    w.Clave("recId").Entero(r.RecId);
    w.Clave("old");
    // Old and new values are compact cells typed by the delta's own fields, so the reader needs
    // that same field list to rebuild them.
    EscribirFila(w, r.OldValues, tipos);
    w.Clave("new");
    EscribirFila(w, r.NewValues, tipos);
    w.Clave("changed").InicioLista(r.Changed.size());
    for (bool c : r.Changed) w.Logico(c);
    w.FinLista();
    w.FinObjeto();
  }
  w.FinLista();
  w.FinObjeto();
}

void EscribirErrorActualizacion(TEscritorJson& w, const TUpdateError& e) {
  w.InicioObjeto();
  w.Clave("rowIndex").Entero(e.RowIndex);
  w.Clave("recId").Entero(e.RecId);
  w.Clave("kind").Texto(UpdateKindName(e.Kind));
  w.Clave("message").Texto(e.Message);
  w.Clave("errorCode").Entero(e.ErrorCode);
  w.Clave("hasCurValues").Logico(e.HasCurValues);
  // An error carries no field list, so its values go in the tagged form, which
  // ErrorActualizacionDesdeJson reads back with Valores.
  w.Clave("curValues").Valores(e.CurValues);
  w.FinObjeto();
}

void EscribirResultado(TEscritorJson& w, const TApplyResult& r) {
  w.InicioObjeto();
  w.Clave("errorCount").Entero(r.ErrorCount);
  w.Clave("applied").Logico(r.Applied);
  w.Clave("errors").InicioLista(r.Errors.size());
  for (const auto& e : r.Errors) EscribirErrorActualizacion(w, e);
  w.FinLista();
  w.FinObjeto();
}

TPacketField CampoDesdeJson(const QJsonValue& j, const QString& ruta) {
  const TLectorJson o(j, ruta);
  TPacketField f;
  // Name and type are required; the other members fall back to defaults when absent.
  f.Name = o.Texto("name");
  f.DataType = TipoDesdeNombre(o.Texto("type"), o.Ruta("type"));
  f.Size = o.Entero32("size", 0);
  f.Precision = o.Entero32("precision", 0);
  f.Required = o.Logico("required", false);
  // Passes the field's initial value as the default, so absent flags leave what TPacketField sets.
  f.ProviderFlags = o.Entero32("flags", f.ProviderFlags);
  f.Origin = o.Texto("origin", QString());
  return f;
}

QList<TPacketField> CamposDesdeJson(const QJsonValue& j, const QString& ruta) {
  const QJsonArray a = ComoLista(j, ruta);
  QList<TPacketField> campos;
  campos.reserve(a.size());
  for (qsizetype i = 0; i < a.size(); ++i) campos.append(CampoDesdeJson(a.at(i), Sub(ruta, i)));
  return campos;
}

TPacketParam ParamDesdeJson(const QJsonValue& j, const QString& ruta) {
  const TLectorJson o(j, ruta);
  TPacketParam p;
  p.Name = o.Texto("name");
  // Without a type the parameter is ftUnknown, and without a value it is null; the pair is then
  // checked together.
  p.DataType = TipoDesdeNombre(o.Texto("type", QStringLiteral("ftUnknown")), o.Ruta("type"));
  p.Value = o.Variante("value");
  const QString motivo = MotivoValorParametro(p);
  // An empty reason means the value was accepted for the declared type.
  if (!motivo.isEmpty()) FallarJson(o.Ruta("value"), motivo);
  return p;
}

TPacketParams ParamsDesdeJson(const QJsonValue& j, const QString& ruta) {
  const QJsonArray a = ComoLista(j, ruta);
  TPacketParams params;
  params.reserve(a.size());
  for (qsizetype i = 0; i < a.size(); ++i) params.append(ParamDesdeJson(a.at(i), Sub(ruta, i)));
  return params;
}

TDataPacket PaqueteDesdeJson(const QJsonValue& j, const QString& ruta) {
  const TLectorJson o(j, ruta);
  TDataPacket p;
  p.Fields = CamposDesdeJson(o.Lista("fields"), o.Ruta("fields"));
  // An absent "eof" counts as true.
  p.Eof = o.Logico("eof", true);
  // The types must be known before any row is decoded. "fields" is therefore required, while an
  // absent "rows" gives an empty packet.
  const std::vector<TFieldType> tipos = TiposDe(p.Fields);
  const QJsonArray filas = o.Lista("rows", false);
  const QString rf = o.Ruta("rows");
  p.Rows.reserve(filas.size());
  for (qsizetype i = 0; i < filas.size(); ++i) p.Rows.append(FilaDesdeJson(filas.at(i), tipos, p.Fields, Sub(rf, i)));
  return p;
}

TDelta DeltaDesdeJson(const QJsonValue& j, const QString& ruta) {
  const TLectorJson o(j, ruta);
  TDelta d;
  d.TableName = o.Texto("tableName", QString());
  // An absent mode uses the name of the delta's initial mode, which then passes through the same
  // strict lookup as a received one.
  d.UpdateMode = ModoDesdeNombre(o.Texto("updateMode", UpdateModeName(d.UpdateMode)), o.Ruta("updateMode"));
  d.Fields = CamposDesdeJson(o.Lista("fields"), o.Ruta("fields"));
  const std::vector<TFieldType> tipos = TiposDe(d.Fields);
  const QJsonArray filas = o.Lista("rows", false);
  d.Rows.reserve(filas.size());
  for (qsizetype i = 0; i < filas.size(); ++i) {
    const TLectorJson f(filas.at(i), Sub(o.Ruta("rows"), i));
    TDeltaRow r;
    r.Kind = ClaseDesdeNombre(f.Texto("kind"), f.Ruta("kind"));
    r.RecId = f.Entero("recId", 0);
    // An absent "old" or "new" leaves an empty list, but a null one is an error, because
    // FilaDesdeJson insists on a list.
    if (f.Tiene("old")) r.OldValues = FilaDesdeJson(f.Valor("old"), tipos, d.Fields, f.Ruta("old"));
    if (f.Tiene("new")) r.NewValues = FilaDesdeJson(f.Valor("new"), tipos, d.Fields, f.Ruta("new"));
    const QJsonArray c = f.Lista("changed", false);
    r.Changed.reserve(c.size());
    for (qsizetype k = 0; k < c.size(); ++k) {
      if (!c.at(k).isBool()) FallarJson(Sub(f.Ruta("changed"), k), QStringLiteral("se esperaba true o false"));
      r.Changed.append(c.at(k).toBool());
    }
    d.Rows.append(std::move(r));
  }
  return d;
}

TUpdateError ErrorActualizacionDesdeJson(const QJsonValue& j, const QString& ruta) {
  const TLectorJson o(j, ruta);
  TUpdateError e;
  // -1 marks an error that came without a row index, since 0 would point at the first row.
  e.RowIndex = o.Entero32("rowIndex", -1);
  e.RecId = o.Entero("recId", 0);
  e.Kind = ClaseDesdeNombre(o.Texto("kind", UpdateKindName(e.Kind)), o.Ruta("kind"));
  e.Message = o.Texto("message", QString());
  e.ErrorCode = o.Entero32("errorCode", 0);
  e.HasCurValues = o.Logico("hasCurValues", false);
  if (o.Tiene("curValues")) e.CurValues = o.Valores("curValues");
  return e;
}

TApplyResult ResultadoDesdeJson(const QJsonValue& j, const QString& ruta) {
  const TLectorJson o(j, ruta);
  TApplyResult r;
  // Taken as received; it is not compared with the number of entries in "errors".
  r.ErrorCount = o.Entero32("errorCount", 0);
  r.Applied = o.Logico("applied", false);
  const QJsonArray a = o.Lista("errors", false);
  r.Errors.reserve(a.size());
  for (qsizetype i = 0; i < a.size(); ++i) r.Errors.append(ErrorActualizacionDesdeJson(a.at(i), Sub(o.Ruta("errors"), i)));
  return r;
}

QByteArray PaqueteATexto(const TDataPacket& p) {
  TEscritorJson w;
  EscribirPaquete(w, p);
  return w.Tomar();
}

QByteArray DeltaATexto(const TDelta& d) {
  TEscritorJson w;
  EscribirDelta(w, d);
  return w.Tomar();
}

QByteArray ResultadoATexto(const TApplyResult& r) {
  TEscritorJson w;
  EscribirResultado(w, r);
  return w.Tomar();
}

#include "CborPaquete.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <limits>

#include "Excepciones.h"
#include "JsonPaquete.h"

namespace {

constexpr qint64 kMsDia = 86400000;
constexpr qint64 kDia1970 = 2440588;  // Julian day of 1970-01-01
// Shared by Saltar, which hands it to the Qt reader as its nesting limit, and by Valor, which
// counts its own recursion against it, so hostile or damaged nesting ends in an error instead of
// exhausting the stack.
constexpr int kProfundidadMaxima = 200;

// Milliseconds of the wall clock since 1970-01-01T00:00, as if there were no zones: a local time that
// a zone change skips or repeats still travels as what it says.
qint64 MsDeFechaHora(const QDateTime& d) {
  const QDate f = d.date();
  // Checked before the arithmetic, so a year outside 1 to 9999 throws here and never reaches the
  // stream.
  ComprobarFechaEnviable(f);
  // Moments before 1970 come out negative: 1969-12-31T23:59:59.999 is day -1, so -86400000 +
  // 86399999 = -1.
  return (f.toJulianDay() - kDia1970) * kMsDia + d.time().msecsSinceStartOfDay();
}

qint64 DiasDeFecha(const QDate& d) {
  ComprobarFechaEnviable(d);
  return d.toJulianDay() - kDia1970;
}

bool FechaValida(qint64 dias, QDate& d) {
  // Years 1 to 9999, as in the JSON form.
  static const qint64 kMin = QDate(1, 1, 1).toJulianDay() - kDia1970, kMax = QDate(9999, 12, 31).toJulianDay() - kDia1970;
  // The range test comes before the addition below, so an arbitrary 64-bit count from the data
  // cannot overflow it. On false, `d` is left as it was.
  if (dias < kMin || dias > kMax) return false;
  d = QDate::fromJulianDay(dias + kDia1970);
  return true;
}

QString TextoError(QCborError e) {
  switch (e.c) {
    case QCborError::EndOfFile:
      return QStringLiteral("los datos terminan antes de tiempo");
    case QCborError::InvalidUtf8String:
      return QStringLiteral("texto UTF-8 no válido");
    case QCborError::UnexpectedBreak:
      return QStringLiteral("fin de lista o mapa donde no corresponde");
    case QCborError::NestingTooDeep:
      return QStringLiteral("demasiados niveles anidados");
    case QCborError::DataTooLarge:
      return QStringLiteral("un dato declara una longitud imposible");
    case QCborError::IllegalType:
    case QCborError::IllegalNumber:
    case QCborError::IllegalSimpleType:
    case QCborError::UnknownType:
      return QStringLiteral("codificación CBOR no válida");
    default:
      return QStringLiteral("codificación CBOR no válida (%1)").arg(e.toString());
  }
}

QString Indice(qsizetype i) { return u'[' + QString::number(i) + u']'; }

// Calls `miembro(clave)` for each member, the reader on its value; `miembro` returns false to have it
// skipped. A repeated member is refused.
template <class F>
void RecorrerMapa(TFlujoCbor& f, F&& miembro) {
  f.EntrarMapa();
  std::vector<QString> vistas;
  while (f.Hay()) {
    // The key is read outside the try: a failure in the key itself is reported against the
    // enclosing map, since there is no member name yet to put in the path.
    const QString k = f.Clave();
    try {
      // Skipped members are in `vistas` too, so an unknown name that appears twice is refused like
      // a known one.
      for (const QString& v : vistas)
        if (v == k) f.Fallar(QStringLiteral("miembro repetido"));
      vistas.push_back(k);
      if (!f.Hay()) f.Fallar(QStringLiteral("falta el valor del miembro"));
      if (!miembro(k)) f.Saltar();
    } catch (FalloCbor& e) {
      // The path is built from the inside out. A bad cell leaves Fila as "[2] (NOM, ftString)",
      // Lista puts "[3]" in front, and here ".rows" completes ".rows[3][2] (NOM, ftString)".
      e.Ruta.prepend(u'.' + k);
      throw;
    }
  }
  f.Salir();
}

// Used once the map has been walked, so it supplies the member's own path part; RecorrerMapa is no
// longer there to add it.
[[noreturn]] void Falta(const char* clave) {
  throw FalloCbor{u'.' + QLatin1String(clave), QStringLiteral("falta este miembro")};
}

TFieldType Tipo(TFlujoCbor& f) {
  TFieldType t;
  QString motivo;
  if (!TipoCampoPorNombre(f.Texto(), t, motivo)) f.Fallar(motivo);
  return t;
}

TUpdateKind Clase(TFlujoCbor& f) {
  TUpdateKind k;
  QString motivo;
  if (!ClaseCambioPorNombre(f.Texto(), k, motivo)) f.Fallar(motivo);
  return k;
}

TUpdateMode Modo(TFlujoCbor& f) {
  TUpdateMode m;
  QString motivo;
  if (!ModoActualizacionPorNombre(f.Texto(), m, motivo)) f.Fallar(motivo);
  return m;
}

// "name" and "type" are compulsory, and the flags record that they were seen because a default
// value could not tell. The other members keep the defaults of TPacketField when absent.
TPacketField Campo(TFlujoCbor& f) {
  TPacketField c;
  bool nombre = false, tipo = false;
  RecorrerMapa(f, [&](const QString& k) {
    if (k == u"name") {
      c.Name = f.Texto();
      nombre = true;
    } else if (k == u"type") {
      c.DataType = Tipo(f);
      tipo = true;
    } else if (k == u"size") {
      c.Size = f.Entero32();
    } else if (k == u"precision") {
      c.Precision = f.Entero32();
    } else if (k == u"required") {
      c.Required = f.Logico();
    } else if (k == u"flags") {
      c.ProviderFlags = f.Entero32();
    } else if (k == u"origin") {
      c.Origin = f.Texto();
    } else {
      // An unknown member is not an error: false makes RecorrerMapa skip it, which still checks
      // that it is well formed.
      return false;
    }
    return true;
  });
  if (!nombre) Falta("name");
  if (!tipo) Falta("type");
  return c;
}

TPacketParam Param(TFlujoCbor& f) {
  TPacketParam p;
  bool nombre = false;
  RecorrerMapa(f, [&](const QString& k) {
    if (k == u"name") {
      p.Name = f.Texto();
      nombre = true;
    } else if (k == u"type") {
      p.DataType = Tipo(f);
    } else if (k == u"value") {
      p.Value = f.Valor();
    } else {
      return false;
    }
    return true;
  });
  if (!nombre) Falta("name");
  const QString motivo = MotivoValorParametro(p);
  if (!motivo.isEmpty()) throw FalloCbor{QStringLiteral(".value"), motivo};
  return p;
}

// A list read item by item with `leer`, each failure named by its index.
template <class T, class F>
QList<T> Lista(TFlujoCbor& f, F&& leer) {
  const qsizetype n = f.EntrarLista();
  QList<T> l;
  // The length is whatever the data claims. An item takes at least one byte, so the bytes left
  // bound it: a list claiming a billion items in a 20-byte span reserves at most 20. An undeclared
  // length arrives as -1 and reserves nothing.
  if (n > 0) l.reserve(std::min(n, f.Restantes()));
  // The loop ends where the stream says the list ends, not at `n`, so lists with and without a
  // declared length take the same route.
  for (qsizetype i = 0; f.Hay(); ++i) {
    try {
      l.append(leer());
    } catch (FalloCbor& e) {
      e.Ruta.prepend(Indice(i));
      throw;
    }
  }
  f.Salir();
  return l;
}

// Cells of one row typed by `tipos`; cells beyond them carry tagged values.
QVariantList Fila(TFlujoCbor& f, const std::vector<TFieldType>& tipos, const QList<TPacketField>& campos) {
  if (f.Tipo() != QCborStreamReader::Array) f.FallarTipo(QStringLiteral("se esperaba una lista de valores"));
  const qsizetype n = f.EntrarLista();
  const qsizetype nt = qsizetype(tipos.size());
  QVariantList fila;
  fila.reserve(n >= 0 ? std::min(n, f.Restantes()) : nt);
  for (qsizetype c = 0; f.Hay(); ++c) {
    try {
      // A column past the last field is read as ftUnknown, which makes Celda fall back to Valor. A
      // row shorter than the fields simply gives a shorter list.
      fila.append(f.Celda(c < nt ? tipos[size_t(c)] : TFieldType::ftUnknown));
    } catch (FalloCbor& e) {
      QString r = Indice(c) + e.Ruta;
      // The field's name and type go after the whole inner path, to tell the reader of the message
      // which column the index means.
      if (c < campos.size()) r += QStringLiteral(" (%1, %2)").arg(campos[c].Name, FieldTypeName(campos[c].DataType));
      e.Ruta = r;
      throw;
    }
  }
  f.Salir();
  return fila;
}

std::vector<TFieldType> TiposDe(const QList<TPacketField>& campos) {
  std::vector<TFieldType> t;
  t.reserve(size_t(campos.size()));
  for (const auto& c : campos) t.push_back(c.DataType);
  return t;
}

// A member that needs the fields but came before them: kept by its span and read at the end.
struct TPendiente {
  // A negative `Desde` means that nothing was kept, and Leer then does nothing.
  qsizetype Desde = -1, Hasta = -1;
  void Guardar(TFlujoCbor& f) {
    Desde = f.Posicion();
    // Skipping checks the encoding and moves past the item, so the position before and after it
    // delimit exactly one item. Whether its types are right is not known until Leer decodes it.
    f.Saltar();
    Hasta = f.Posicion();
  }
  template <class F>
  void Leer(TFlujoCbor& f, const char* clave, F&& leer) {
    if (Desde < 0) return;
    // The second reader works on the same bytes with absolute offsets, so positions in its
    // messages still count from the start of the document.
    TFlujoCbor sub(f.Datos(), Desde, Hasta);
    try {
      leer(sub);
      sub.Final();
    } catch (FalloCbor& e) {
      // The walk over the map has ended by now, so the member name that RecorrerMapa would have
      // added is put in front here.
      e.Ruta.prepend(u'.' + QLatin1String(clave));
      throw;
    }
  }
};

QList<QVariantList> Filas(TFlujoCbor& f, const QList<TPacketField>& campos) {
  // Gathered once for the whole list, since Fila needs the types for every row.
  const std::vector<TFieldType> tipos = TiposDe(campos);
  return Lista<QVariantList>(f, [&] { return Fila(f, tipos, campos); });
}

QList<TDeltaRow> FilasDelta(TFlujoCbor& f, const QList<TPacketField>& campos) {
  const std::vector<TFieldType> tipos = TiposDe(campos);
  return Lista<TDeltaRow>(f, [&] {
    TDeltaRow r;
    bool clase = false;
    RecorrerMapa(f, [&](const QString& k) {
      if (k == u"kind") {
        r.Kind = Clase(f);
        clase = true;
      } else if (k == u"recId") {
        r.RecId = f.Entero();
      } else if (k == u"old") {
        r.OldValues = Fila(f, tipos, campos);
      } else if (k == u"new") {
        r.NewValues = Fila(f, tipos, campos);
      } else if (k == u"changed") {
        r.Changed = Lista<bool>(f, [&] { return f.Logico(); });
      } else {
        return false;
      }
      return true;
    });
    // A delta row must say its kind; the remaining members keep the defaults of TDeltaRow when
    // absent.
    if (!clase) Falta("kind");
    return r;
  });
}

TUpdateError ErrorActualizacion(TFlujoCbor& f) {
  TUpdateError e;
  RecorrerMapa(f, [&](const QString& k) {
    if (k == u"rowIndex") {
      e.RowIndex = f.Entero32();
    } else if (k == u"recId") {
      e.RecId = f.Entero();
    } else if (k == u"kind") {
      e.Kind = Clase(f);
    } else if (k == u"message") {
      e.Message = f.Texto();
    } else if (k == u"errorCode") {
      e.ErrorCode = f.Entero32();
    } else if (k == u"hasCurValues") {
      e.HasCurValues = f.Logico();
    } else if (k == u"curValues") {
      // No field list is at hand here, so these values carry their own types and are read with
      // Valores, not with Fila.
      e.CurValues = f.Valores();
    } else {
      return false;
    }
    return true;
  });
  return e;
}

}  // namespace

// ================= writing

void TSalidaCbor::FechaHora(const QDateTime& d) { W().append(MsDeFechaHora(d)); }

// Writes a value so that TFlujoCbor::Valor can recover its type without a field to consult. Types
// that CBOR cannot tell apart, such as dates or small 64-bit integers, get a tag; the rest go
// bare.
void TSalidaCbor::Valor(const QVariant& v) {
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
      return Entero(v.toInt());
    case QMetaType::UInt:
      // Beyond 32 bits with sign a plain integer reads back as 64-bit, as the JSON form does.
      return Entero(qint64(v.toUInt()));
    case QMetaType::ULongLong:
    case QMetaType::ULong:
      // CBOR itself could hold the number, but TFlujoCbor::Entero refuses anything beyond the
      // signed range, so it is stopped before being written.
      if (v.toULongLong() > qulonglong(std::numeric_limits<qint64>::max()))
        throw EAppServerError(
            QStringLiteral("No se puede enviar el entero %1: supera los 64 bits con signo.").arg(v.toULongLong()));
      [[fallthrough]];
    case QMetaType::LongLong:
    case QMetaType::Long: {
      const qint64 n = v.toLongLong();
      // A plain integer within 32 bits reads back as an int: the tag keeps it 64-bit.
      if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max()) W().append(QCborTag(kCborEntero64));
      // A qlonglong of 5 goes out as kCborEntero64 followed by 5, while 5000000000 goes out bare
      // because its size already makes it read back as 64-bit.
      return Entero(n);
    }
    case QMetaType::Double:
    case QMetaType::Float:
      return Real(v.toDouble());
    case QMetaType::QString:
      return Texto(v.toString());
    case QMetaType::QChar:
      return Texto(QString(v.toChar()));
    case QMetaType::QByteArray:
      W().append(v.toByteArray());
      return;
    case QMetaType::QDateTime: {
      const QDateTime d = v.toDateTime();
      const qint64 ms = d.isValid() ? MsDeFechaHora(d) : 0;  // checked before anything is written
      W().append(QCborTag(kCborFechaHora));
      // The tag is written even for an invalid date-time, with null inside, so it reads back as an
      // invalid QDateTime and not as an empty QVariant.
      return d.isValid() ? Entero(ms) : Nulo();
    }
    case QMetaType::QDate: {
      const QDate d = v.toDate();
      // Computed before the tag goes out: if the date is refused, the stream must not be left with
      // a tag that has no item behind it.
      const qint64 dias = d.isValid() ? DiasDeFecha(d) : 0;
      W().append(QCborTag(kCborFecha));
      return d.isValid() ? Entero(dias) : Nulo();
    }
    case QMetaType::QTime: {
      const QTime t = v.toTime();
      W().append(QCborTag(kCborHora));
      return t.isValid() ? Entero(t.msecsSinceStartOfDay()) : Nulo();
    }
    case QMetaType::QVariantList: {
      const QVariantList l = v.toList();
      InicioLista(l.size());
      for (const QVariant& e : l) Valor(e);
      return FinLista();
    }
    // Travels as an ordinary list of texts, so it reads back as a QVariantList of strings, not as
    // a QStringList.
    case QMetaType::QStringList: {
      const QStringList l = v.toStringList();
      InicioLista(l.size());
      for (const QString& s : l) Texto(s);
      return FinLista();
    }
    default:
      break;
  }
  throw EAppServerError(QStringLiteral("No se puede enviar un valor de tipo %1 al servidor de aplicaciones.")
                            .arg(QString::fromLatin1(v.typeName())));
}

// The reader knows the field type as well, so a value in the field's own form needs no tag.
// FormaCelda decides the form, and TFlujoCbor::Celda must read each one back by the same
// convention.
void TSalidaCbor::Celda(const QVariant& v, TFieldType t) {
  switch (FormaCelda(v, t)) {
    case TFormaCelda::Nulo: return Nulo();
    case TFormaCelda::Texto: return Texto(v.toString());
    case TFormaCelda::Entero: return Entero(EnteroDeCelda(v));
    case TFormaCelda::Real: return Real(v.toDouble());
    // Written bare, unlike in Valor: the date and time branch of TFlujoCbor::Celda expects the
    // untagged milliseconds.
    case TFormaCelda::FechaHora: return FechaHora(v.toDateTime());
    case TFormaCelda::Logico: return Logico(v.toBool());
    case TFormaCelda::Bytes: W().append(v.toByteArray()); return;
    case TFormaCelda::Etiquetado: return Valor(v);
    case TFormaCelda::Envuelto: break;
  }
  // Not the field's own type: carried as it is, never coerced.
  W().append(QCborTag(kCborValor));
  Valor(v);
}

// ================= TFlujoCbor

TFlujoCbor::TFlujoCbor(const QByteArray& datos, qsizetype desde, qsizetype hasta)
    : FDatos(&datos), FDesde(desde), FHasta(hasta), FR(datos.constData() + desde, hasta - desde) {}

void TFlujoCbor::Fallar(const QString& motivo) const { throw FalloCbor{QString(), motivo}; }

void TFlujoCbor::FallarFlujo() {
  const QCborError e = FR.lastError();
  // Reaching this point with no error recorded means that an item was needed and none was left, so
  // it is reported as data that ends too soon.
  Fallar(QStringLiteral("%1 (posición %2)")
             .arg(e.c == QCborError::NoError ? TextoError(QCborError{QCborError::EndOfFile}) : TextoError(e))
             .arg(Posicion()));
}

void TFlujoCbor::FallarTipo(const QString& motivo) {
  // Truncated data also fails the type tests, so the state of the stream is looked at first;
  // otherwise a cut document would be reported as a wrong type.
  if (FR.lastError() != QCborError::NoError || FR.isInvalid()) FallarFlujo();
  Fallar(motivo);
}

void TFlujoCbor::Comprobar() {
  if (FR.lastError() != QCborError::NoError) FallarFlujo();
}

bool TFlujoCbor::Nulo() {
  if (!FR.isNull()) return false;
  FR.next();
  return true;
}

QString TFlujoCbor::Texto() {
  if (!FR.isString()) FallarTipo(QStringLiteral("se esperaba un texto"));
  auto r = FR.readString();
  QString s = std::move(r.data);  // an empty text is empty, not null
  // A text may arrive in several chunks. Reading must go on until the status is no longer Ok, even
  // for a single chunk, because the reader moves to the next item only at the end of the string.
  while (r.status == QCborStreamReader::Ok) {
    r = FR.readString();
    if (r.status == QCborStreamReader::Ok) s += r.data;
  }
  if (r.status == QCborStreamReader::Error) FallarFlujo();
  return s;
}

QByteArray TFlujoCbor::Bytes() {
  if (!FR.isByteArray()) FallarTipo(QStringLiteral("se esperaban bytes"));
  auto r = FR.readByteArray();
  QByteArray b = std::move(r.data);
  while (r.status == QCborStreamReader::Ok) {
    r = FR.readByteArray();
    if (r.status == QCborStreamReader::Ok) b += r.data;
  }
  if (r.status == QCborStreamReader::Error) FallarFlujo();
  return b;
}

qint64 TFlujoCbor::Entero() {
  if (!FR.isInteger()) FallarTipo(QStringLiteral("se esperaba un número entero"));
  // The negative form holds the magnitude, so -1 is 1 and -2^63 is 2^63; subtracting 1 makes the
  // limit 2^63 - 1 for both signs. The magnitude of -2^64 does not fit and shows as 0, which wraps
  // to the largest quint64 and is refused.
  const bool cabe = FR.isUnsignedInteger()
                        ? FR.toUnsignedInteger() <= quint64(std::numeric_limits<qint64>::max())
                        : quint64(FR.toNegativeInteger()) - 1 <= quint64(std::numeric_limits<qint64>::max());
  if (!cabe) Fallar(QStringLiteral("el número no cabe en un entero de 64 bits con signo"));
  const qint64 n = FR.toInteger();
  FR.next();
  return n;
}

int TFlujoCbor::Entero32() {
  const qint64 n = Entero();
  if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
    Fallar(QStringLiteral("el número %1 no cabe en un entero de 32 bits").arg(n));
  return int(n);
}

bool TFlujoCbor::Logico() {
  if (!FR.isBool()) FallarTipo(QStringLiteral("se esperaba true o false"));
  const bool b = FR.toBool();
  FR.next();
  return b;
}

double TFlujoCbor::Real() {
  double d;
  switch (FR.type()) {
    case QCborStreamReader::Double: d = FR.toDouble(); break;
    case QCborStreamReader::Float: d = double(FR.toFloat()); break;
    case QCborStreamReader::Float16: d = double(float(FR.toFloat16())); break;
    case QCborStreamReader::UnsignedInteger:
    // Integers are accepted, so a peer may send 3.0 as 3. Entero has already moved to the next
    // item, hence the return that bypasses the `next` below.
    case QCborStreamReader::NegativeInteger: return double(Entero());
    default: FallarTipo(QStringLiteral("se esperaba un número"));
  }
  FR.next();
  return d;
}

void TFlujoCbor::Saltar() {
  if (FR.isInvalid() || !FR.next(kProfundidadMaxima)) FallarFlujo();
}

qsizetype TFlujoCbor::EntrarLista() {
  if (!FR.isArray()) FallarTipo(QStringLiteral("se esperaba una lista"));
  // Clamped to the end of the span so that a 64-bit length fits qsizetype. It serves as a hint for
  // reserving memory, not as a count to rely on.
  const qsizetype n = FR.isLengthKnown() ? qsizetype(std::min<quint64>(FR.length(), quint64(FHasta))) : -1;
  if (!FR.enterContainer()) FallarFlujo();
  return n;
}

void TFlujoCbor::EntrarMapa() {
  if (!FR.isMap()) FallarTipo(QStringLiteral("se esperaba un objeto"));
  if (!FR.enterContainer()) FallarFlujo();
}

bool TFlujoCbor::Hay() {
  if (FR.hasNext()) return true;
  // The reader also says there is nothing more when the stream is broken, so without this check a
  // damaged list would pass for a shorter one.
  Comprobar();
  return false;
}

void TFlujoCbor::Salir() {
  Comprobar();
  if (!FR.leaveContainer()) FallarFlujo();
  // Leaving the container makes the reader look at what follows it, and an error found there is
  // reported now.
  Comprobar();
}

QString TFlujoCbor::Clave() {
  if (!FR.isString()) FallarTipo(QStringLiteral("la clave de un miembro debe ser un texto"));
  return Texto();
}

void TFlujoCbor::Final() {
  Comprobar();
  // Both sides are absolute offsets, so the test serves a whole document and the span of a single
  // member alike.
  if (Posicion() != FHasta)
    Fallar(QStringLiteral("sobran %1 bytes tras el documento (posición %2)").arg(FHasta - Posicion()).arg(Posicion()));
}

// `profundidad` counts the lists and kCborValor tags already open around this item.
QVariant TFlujoCbor::Valor(int profundidad) {
  switch (FR.type()) {
    case QCborStreamReader::UnsignedInteger:
    case QCborStreamReader::NegativeInteger: {
      const qint64 n = Entero();
      // The counterpart of the writer's rule: a bare integer within 32 bits becomes an int, and a
      // larger one a qlonglong.
      if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max()) return int(n);
      return QVariant::fromValue<qlonglong>(n);
    }
    case QCborStreamReader::ByteArray:
      return Bytes();
    case QCborStreamReader::String:
      return Texto();
    case QCborStreamReader::Array: {
      // Starting from 0, levels 0 to 199 may open a list and a list at level 200 is refused.
      if (profundidad >= kProfundidadMaxima) Fallar(QStringLiteral("demasiados niveles anidados"));
      return Lista<QVariant>(*this, [&] { return Valor(profundidad + 1); });
    }
    case QCborStreamReader::Map:
      Fallar(QStringLiteral("se esperaba un valor, no un objeto"));
    case QCborStreamReader::Tag: {
      const quint64 etiqueta = quint64(FR.toTag());
      FR.next();
      // A tag followed by broken data is reported as a stream error before the tag's number is
      // judged.
      Comprobar();
      switch (etiqueta) {
        case kCborFechaHora: {
          if (Nulo()) return QDateTime();
          if (!FR.isInteger()) FallarTipo(QStringLiteral("una fecha y hora lleva los milisegundos como entero"));
          const qint64 ms = Entero();
          // Rounds down, not towards zero, so the time left over is never negative. For -1 ms:
          // -((1 + 86399999) / 86400000) = -1 day, and -1 + 86400000 = 86399999 ms, which is
          // 23:59:59.999 of 1969-12-31.
          const qint64 dias = ms >= 0 ? ms / kMsDia : -((-ms + kMsDia - 1) / kMsDia);
          QDate d;
          if (!FechaValida(dias, d)) Fallar(QStringLiteral("fecha y hora fuera de los años 1 a 9999"));
          // Built without a zone, so Qt takes it as local time: the date and clock reading are
          // those sent, whatever zone the sender was in.
          return QDateTime(d, QTime::fromMSecsSinceStartOfDay(int(ms - dias * kMsDia)));
        }
        case kCborFecha: {
          if (Nulo()) return QDate();
          if (!FR.isInteger()) FallarTipo(QStringLiteral("una fecha lleva los días como entero"));
          QDate d;
          if (!FechaValida(Entero(), d)) Fallar(QStringLiteral("fecha fuera de los años 1 a 9999"));
          return d;
        }
        case kCborHora: {
          if (Nulo()) return QTime();
          if (!FR.isInteger()) FallarTipo(QStringLiteral("una hora lleva los milisegundos como entero"));
          const qint64 ms = Entero();
          if (ms < 0 || ms >= kMsDia) Fallar(QStringLiteral("hora fuera del día: %1 ms").arg(ms));
          return QTime::fromMSecsSinceStartOfDay(int(ms));
        }
        case kCborEntero64:
          if (!FR.isInteger()) FallarTipo(QStringLiteral("se esperaba un número entero"));
          return QVariant::fromValue<qlonglong>(Entero());
        case kCborValor:
          if (profundidad >= kProfundidadMaxima) Fallar(QStringLiteral("demasiados niveles anidados"));
          // The wrapper disappears and its content is returned. It counts as a level because a
          // chain of these tags recurses just as nested lists do.
          return Valor(profundidad + 1);
        default:
          Fallar(QStringLiteral("etiqueta desconocida %1 (se esperaba %2, %3, %4, %5 o %6)")
                     .arg(etiqueta)
                     .arg(quint64(kCborFecha))
                     .arg(quint64(kCborFechaHora))
                     .arg(quint64(kCborHora))
                     .arg(quint64(kCborEntero64))
                     .arg(quint64(kCborValor)));
      }
    }
    case QCborStreamReader::SimpleType:
      if (FR.isNull()) {
        FR.next();
        return QVariant();
      }
      if (FR.isBool()) return Logico();
      // Simple values other than null, true and false, such as CBOR's undefined, are refused.
      Fallar(QStringLiteral("valor simple no admitido (%1)").arg(int(FR.toSimpleType())));
    case QCborStreamReader::Float16:
    case QCborStreamReader::Float:
    case QCborStreamReader::Double:
      return Real();
    case QCborStreamReader::Invalid:
      break;
  }
  FallarFlujo();
}

QVariantList TFlujoCbor::Valores() {
  // Starts at 1 because this list is itself the first level, which keeps the limit equal to that
  // of the same list read through Valor.
  return Lista<QVariant>(*this, [&] { return Valor(1); });
}

QVariant TFlujoCbor::Celda(TFieldType t) {
  switch (FR.type()) {
    case QCborStreamReader::Tag:
      // Any tag takes precedence over the field type. This is how a value wrapped by
      // TSalidaCbor::Celda comes back with its own type.
      return Valor();
    case QCborStreamReader::SimpleType:
      if (FR.isNull()) {
        FR.next();
        return QVariant();
      }
      break;
    default:
      break;
  }
  switch (t) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftMemo:
      return Texto();
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
      return Entero32();
    case TFieldType::ftLargeint:
      // The field type already says 64 bits, so a small number needs no kCborEntero64 here and
      // still comes out as qlonglong.
      return QVariant::fromValue<qlonglong>(Entero());
    case TFieldType::ftFloat:
    case TFieldType::ftBCD:
      return Real();
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    // The three types share one form, milliseconds since 1970-01-01T00:00, and all give a
    // QDateTime. The day is rounded down as in Valor.
    case TFieldType::ftDateTime: {
      if (!FR.isInteger()) FallarTipo(QStringLiteral("se esperaba una fecha y hora (milisegundos, entero)"));
      const qint64 ms = Entero();
      const qint64 dias = ms >= 0 ? ms / kMsDia : -((-ms + kMsDia - 1) / kMsDia);
      QDate d;
      if (!FechaValida(dias, d)) Fallar(QStringLiteral("fecha y hora fuera de los años 1 a 9999"));
      return QDateTime(d, QTime::fromMSecsSinceStartOfDay(int(ms - dias * kMsDia)));
    }
    case TFieldType::ftBoolean:
      return Logico();
    case TFieldType::ftBlob:
      return Bytes();
    case TFieldType::ftUnknown:
      break;
  }
  return Valor();
}

// ================= TMapaCbor

TMapaCbor::TMapaCbor(QByteArray datos, qsizetype desde, qsizetype hasta, QString ruta)
    : FDatos(std::move(datos)), FDesde(desde), FHasta(hasta), FRuta(std::move(ruta)), FF(FDatos, desde, hasta) {
  try {
    // FF reads from this object's FDatos, not from the caller's array. That depends on FDatos
    // being declared before FF, so that it is already initialised when FF takes its address.
    FF.EntrarMapa();
  } catch (const FalloCbor& e) {
    Convertir(e);
  }
}

void TMapaCbor::Convertir(const FalloCbor& f) const {
  QString r = FRuta + f.Ruta;
  // A path that starts at the document's root loses its leading dot: ".rows[3]" becomes "rows[3]",
  // while under "a" it stays "a.rows[3]".
  if (FRuta.isEmpty() && r.startsWith(u'.')) r.remove(0, 1);
  FallarCbor(r, f.Motivo);
}

// Resumes the single walk where the last call left it and stops just past member `clave`, decoding
// it with `leer` or skipping it if `leer` is null. False means the end was reached. A null `clave`
// matches nothing, so the walk runs to the end.
bool TMapaCbor::Avanzar(const char* clave, const std::function<void(TFlujoCbor&)>* leer) {
  try {
    while (!FFin) {
      if (!FF.Hay()) {
        FF.Salir();
        FF.Final();
        // Set after the closing checks, so they run once and later calls return without touching
        // the reader.
        FFin = true;
        break;
      }
      const QString k = FF.Clave();
      try {
        for (const TMiembro& m : FVistos)
          if (m.Clave == k) FF.Fallar(QStringLiteral("miembro repetido"));
        if (!FF.Hay()) FF.Fallar(QStringLiteral("falta el valor del miembro"));
        const qsizetype desde = FF.Posicion();
        const bool buscada = clave && k == QLatin1String(clave);
        if (buscada && leer)
          (*leer)(FF);
        else
          FF.Saltar();
        // Noted after the value has been read, since its end is the reader's position at that
        // point; a `leer` that stopped halfway would record a wrong span and derail the walk.
        FVistos.push_back({k, desde, FF.Posicion()});
        if (buscada) return true;
      } catch (FalloCbor& e) {
        e.Ruta.prepend(u'.' + k);
        throw;
      }
    }
  } catch (const FalloCbor& e) {
    Convertir(e);
  }
  return false;
}

bool TMapaCbor::Leer(const char* clave, const std::function<void(TFlujoCbor&)>& leer) {
  // A member already passed is decoded again from its span, without moving FF. Otherwise the walk
  // goes on from where it stands.
  for (const TMiembro& m : FVistos) {
    if (m.Clave != QLatin1String(clave)) continue;
    TFlujoCbor sub(FDatos, m.Desde, m.Hasta);
    try {
      leer(sub);
      sub.Final();
    } catch (FalloCbor& e) {
      e.Ruta.prepend(u'.' + m.Clave);
      Convertir(e);
    }
    return true;
  }
  return Avanzar(clave, &leer);
}

// Asking for a member that is absent walks the rest of the map; those passed stay in FVistos, so
// nothing is lost for later calls.
bool TMapaCbor::Tiene(const char* clave) { return Tramo(clave).has_value(); }

std::optional<std::pair<qsizetype, qsizetype>> TMapaCbor::Tramo(const char* clave) {
  auto buscar = [&]() -> std::optional<std::pair<qsizetype, qsizetype>> {
    for (const TMiembro& m : FVistos)
      if (m.Clave == QLatin1String(clave)) return std::make_pair(m.Desde, m.Hasta);
    return std::nullopt;
  };
  if (auto t = buscar()) return t;
  // With no `leer` the member is skipped, not decoded, but Avanzar records its span, which the
  // second search then finds.
  if (!Avanzar(clave, nullptr)) return std::nullopt;
  return buscar();
}

void TMapaCbor::Terminar() { Avanzar(nullptr, nullptr); }

// ================= free functions

void FallarCbor(const QString& ruta, const QString& motivo) {
  if (ruta.isEmpty()) throw EAppServerError(QStringLiteral("CBOR no válido: %1.").arg(motivo));
  throw EAppServerError(QStringLiteral("CBOR no válido en «%1»: %2.").arg(ruta, motivo));
}

QList<TPacketField> CamposCbor(TFlujoCbor& f) { return Lista<TPacketField>(f, [&] { return Campo(f); }); }

TPacketParams ParamsCbor(TFlujoCbor& f) { return Lista<TPacketParam>(f, [&] { return Param(f); }); }

TDataPacket PaqueteCbor(TFlujoCbor& f) {
  TDataPacket p;
  bool campos = false;
  TPendiente filas;
  RecorrerMapa(f, [&](const QString& k) {
    if (k == u"fields") {
      p.Fields = CamposCbor(f);
      campos = true;
    } else if (k == u"rows") {
      // With the fields known, the rows are decoded in place in a single pass. Otherwise they are
      // kept, because a bare cell cannot be interpreted without its type.
      if (campos)
        p.Rows = Filas(f, p.Fields);
      else
        filas.Guardar(f);
    } else if (k == u"eof") {
      p.Eof = f.Logico();
    } else {
      return false;
    }
    return true;
  });
  if (!campos) Falta("fields");
  // Does nothing if the rows were absent or already decoded. Any fault in a later member of the
  // map is therefore reported before one in the kept rows.
  filas.Leer(f, "rows", [&](TFlujoCbor& s) { p.Rows = Filas(s, p.Fields); });
  return p;
}

TDelta DeltaCbor(TFlujoCbor& f) {
  TDelta d;
  bool campos = false;
  TPendiente filas;
  RecorrerMapa(f, [&](const QString& k) {
    if (k == u"tableName") {
      d.TableName = f.Texto();
    } else if (k == u"updateMode") {
      d.UpdateMode = Modo(f);
    } else if (k == u"fields") {
      d.Fields = CamposCbor(f);
      campos = true;
    } else if (k == u"rows") {
      if (campos)
        d.Rows = FilasDelta(f, d.Fields);
      else
        filas.Guardar(f);
    } else {
      return false;
    }
    return true;
  });
  if (!campos) Falta("fields");
  // Same deferral as in PaqueteCbor, with delta rows instead of plain ones.
  filas.Leer(f, "rows", [&](TFlujoCbor& s) { d.Rows = FilasDelta(s, d.Fields); });
  return d;
}

// No member is compulsory: what is missing keeps the default of TApplyResult.
TApplyResult ResultadoCbor(TFlujoCbor& f) {
  TApplyResult r;
  RecorrerMapa(f, [&](const QString& k) {
    if (k == u"errorCount") {
      r.ErrorCount = f.Entero32();
    } else if (k == u"applied") {
      r.Applied = f.Logico();
    } else if (k == u"errors") {
      r.Errors = Lista<TUpdateError>(f, [&] { return ErrorActualizacion(f); });
    } else {
      return false;
    }
    return true;
  });
  return r;
}

namespace {
template <class F>
QByteArray Escribir(F escribir) {
  // The writer is created in CBOR mode, so the functions that write the JSON form produce this one
  // too. Its buffer is taken after `escribir` has finished the document.
  TEscritorJson w(TCodificacion::Cbor);
  escribir(w);
  return w.Tomar();
}
}  // namespace

QByteArray ValorACbor(const QVariant& v) {
  return Escribir([&](TEscritorJson& w) { w.Valor(v); });
}
QVariant ValorDesdeCbor(const QByteArray& datos) {
  // The empty path makes errors count from the root of the document, as in the other
  // whole-document readers below.
  return LeerCbor(datos, QString(), [](TFlujoCbor& f) { return f.Valor(); });
}
QByteArray PaqueteACbor(const TDataPacket& p) {
  return Escribir([&](TEscritorJson& w) { EscribirPaquete(w, p); });
}
TDataPacket PaqueteDesdeCbor(const QByteArray& datos) { return LeerCbor(datos, QString(), PaqueteCbor); }
QByteArray DeltaACbor(const TDelta& d) {
  return Escribir([&](TEscritorJson& w) { EscribirDelta(w, d); });
}
TDelta DeltaDesdeCbor(const QByteArray& datos) { return LeerCbor(datos, QString(), DeltaCbor); }
QByteArray ResultadoACbor(const TApplyResult& r) {
  return Escribir([&](TEscritorJson& w) { EscribirResultado(w, r); });
}
TApplyResult ResultadoDesdeCbor(const QByteArray& datos) { return LeerCbor(datos, QString(), ResultadoCbor); }

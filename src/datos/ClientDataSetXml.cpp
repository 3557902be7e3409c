// The client-dataset XML format: <DATAPACKET Version="2.0"> with the field list in METADATA and one
// ROW per record in ROWDATA, values as attributes (absent = null). Records of the change log carry
// RowState: 4 inserted, 2 deleted, and a modified record is its original (1) followed by its
// current values (8). PARAMS CHANGE_LOG lists the ROWs that hold changes (1-based), in the order
// the changes were made, which is the order they are applied in.
#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cmath>
#include <vector>

#include "ClientDataSet.h"

namespace {

// The reader tests these as bit flags, so a RowState may combine them: 3 is original plus deleted
// and is read as a deleted record.
constexpr int kRowOriginal = 1, kRowDeleted = 2, kRowInserted = 4, kRowModified = 8;

// A null Subtipo means that no SUBTYPE attribute is written; on reading it matches an absent or
// empty one.
struct TTipoXml {
  TFieldType Tipo;
  const char* Nombre;
  const char* Subtipo;
};
// Order matters, because the lookups take the first match. The Text row stands before Binary, so a
// bin.hex field with an unlisted SUBTYPE is read as ftMemo.
constexpr TTipoXml kTipos[] = {
    {TFieldType::ftString, "string", nullptr},      {TFieldType::ftFixedChar, "string", "FixedChar"},
    {TFieldType::ftSmallint, "i2", nullptr},        {TFieldType::ftInteger, "i4", nullptr},
    {TFieldType::ftLargeint, "i8", nullptr},        {TFieldType::ftFloat, "r8", nullptr},
    {TFieldType::ftBCD, "fixed", nullptr},          {TFieldType::ftDate, "date", nullptr},
    {TFieldType::ftTime, "time", nullptr},          {TFieldType::ftDateTime, "dateTime", nullptr},
    {TFieldType::ftBoolean, "boolean", nullptr},    {TFieldType::ftMemo, "bin.hex", "Text"},
    {TFieldType::ftBlob, "bin.hex", "Binary"},      {TFieldType::ftUnknown, "string", "Variant"},
};

const TTipoXml& TipoXml(TFieldType t) {
  for (const TTipoXml& x : kTipos)
    if (x.Tipo == t) return x;
  // A type without a row in the table is written as a plain string instead of failing.
  return kTipos[0];
}

// Tries the exact pair of fieldtype and SUBTYPE, then the fieldtype alone. So string with
// FixedChar gives ftFixedChar, while string with an unlisted subtype gives ftString from the
// second loop.
TFieldType TipoDesdeXml(const QString& nombre, const QString& subtipo) {
  for (const TTipoXml& x : kTipos)
    if (nombre == QLatin1String(x.Nombre) && subtipo == QLatin1String(x.Subtipo ? x.Subtipo : "")) return x.Tipo;
  for (const TTipoXml& x : kTipos)
    if (nombre == QLatin1String(x.Nombre)) return x.Tipo;
  // These names are accepted on reading but never written: an r4 field becomes ftFloat and is
  // saved again as r8.
  if (nombre == QLatin1String("string.uni")) return TFieldType::ftString;
  if (nombre == QLatin1String("ui2") || nombre == QLatin1String("i1") || nombre == QLatin1String("ui1")) return TFieldType::ftSmallint;
  if (nombre == QLatin1String("ui4")) return TFieldType::ftInteger;
  if (nombre == QLatin1String("r4")) return TFieldType::ftFloat;
  return TFieldType::ftUnknown;
}

// Must stay the inverse of ValorDesdeTexto: a format changed on one side alone makes saved files
// fail to load or load with other values. The caller skips nulls before coming here.
QString TextoValor(const QVariant& v, TFieldType t) {
  switch (t) {
    case TFieldType::ftDate: return v.toDateTime().toString(QStringLiteral("yyyyMMdd"));
    // Milliseconds follow the seconds without a separator and with three digits, so 14:05:09 and 7
    // ms gives 14:05:09007.
    case TFieldType::ftTime: return v.toDateTime().time().toString(QStringLiteral("HH:mm:sszzz"));
    case TFieldType::ftDateTime: return v.toDateTime().toString(QStringLiteral("yyyyMMddTHH:mm:sszzz"));
    case TFieldType::ftBoolean: return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case TFieldType::ftFloat:
    // The C locale keeps the decimal point whatever the user's settings, and the shortest form has
    // just the digits needed to read back the same double, so 0.1 stays 0.1.
    case TFieldType::ftBCD: return QLocale::c().toString(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    // Going through UTF-8 and base64 keeps accents and also control characters that an attribute
    // could not hold. The content is base64 even though the fieldtype says bin.hex.
    case TFieldType::ftMemo: return QString::fromLatin1(v.toString().toUtf8().toBase64());
    case TFieldType::ftBlob: return QString::fromLatin1(v.toByteArray().toBase64());
    default:
      if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().toString(QStringLiteral("yyyyMMddTHH:mm:sszzz"));
      return v.toString();
  }
}

// On failure returns an invalid QVariant with ok set to false. An empty attribute is therefore an
// error for numbers, dates and booleans; null is expressed by leaving the attribute out.
QVariant ValorDesdeTexto(const QString& s, TFieldType t, bool* ok) {
  *ok = true;
  switch (t) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger: {
      const int i = s.toInt(ok);
      return *ok ? QVariant(i) : QVariant();
    }
    case TFieldType::ftLargeint: {
      const qlonglong i = s.toLongLong(ok);
      return *ok ? QVariant(i) : QVariant();
    }
    case TFieldType::ftFloat:
    case TFieldType::ftBCD: {
      const double d = QLocale::c().toDouble(s, ok);
      return *ok ? QVariant(d) : QVariant();
    }
    case TFieldType::ftDate: {
      // Just the first eight characters count, so 20240131T10:15:00 is accepted as 31 January 2024
      // at midnight.
      const QDate d = QDate::fromString(s.left(8), QStringLiteral("yyyyMMdd"));
      *ok = d.isValid();
      return *ok ? QVariant(QDateTime(d, QTime(0, 0))) : QVariant();
    }
    case TFieldType::ftTime: {
      QTime tm = QTime::fromString(s, QStringLiteral("HH:mm:sszzz"));
      if (!tm.isValid()) tm = QTime::fromString(s, QStringLiteral("HH:mm:ss"));
      *ok = tm.isValid();
      // A time is held in a QDateTime, so it needs some day: 30 December 1899 is used. TextoValor
      // writes the time part alone, so that day never reaches the file.
      return *ok ? QVariant(QDateTime(QDate(1899, 12, 30), tm)) : QVariant();
    }
    case TFieldType::ftDateTime: {
      // Formats go from the most to the least exact: with milliseconds, with whole seconds, then a
      // bare date taken as midnight. Text that fits none leaves d invalid and is refused.
      QDateTime d = QDateTime::fromString(s, QStringLiteral("yyyyMMddTHH:mm:sszzz"));
      if (!d.isValid()) d = QDateTime::fromString(s, QStringLiteral("yyyyMMddTHH:mm:ss"));
      if (!d.isValid()) d = QDateTime(QDate::fromString(s, QStringLiteral("yyyyMMdd")), QTime(0, 0));
      *ok = d.isValid();
      return *ok ? QVariant(d) : QVariant();
    }
    case TFieldType::ftBoolean:
      if (s.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0) return true;
      if (s.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0) return false;
      *ok = false;
      return QVariant();
    case TFieldType::ftMemo: {
      // The strict option makes an illegal character fail the whole value; the default decoding
      // would skip it and return altered text.
      const auto r = QByteArray::fromBase64Encoding(s.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
      *ok = bool(r);
      return *ok ? QVariant(QString::fromUtf8(*r)) : QVariant();
    }
    case TFieldType::ftBlob: {
      const auto r = QByteArray::fromBase64Encoding(s.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
      *ok = bool(r);
      return *ok ? QVariant(*r) : QVariant();
    }
    default:
      return s;
  }
}

// XML 1.0 cannot carry most control characters, not even as references.
bool TextoRepresentable(const QString& s) {
  // Tab, line feed and carriage return are the controls below 0x20 that XML 1.0 admits.
  for (QChar c : s) {
    const char16_t u = c.unicode();
    if (u < 0x20 && u != 0x9 && u != 0xA && u != 0xD) return false;
    if (u == 0xFFFE || u == 0xFFFF) return false;
  }
  return true;
}

// A column name as a ROW attribute name: characters XML names cannot hold become _xHHHH_.
QString NombreAtributo(const QString& nombre) {
  // Digits, hyphens and dots are legal except in first position, so the column "1A B" becomes
  // _x0031_A_x0020_B.
  QString out;
  for (int i = 0; i < nombre.size(); ++i) {
    const QChar c = nombre[i];
    const bool valido = c.isLetter() || c == QLatin1Char('_') ||
                        (i > 0 && (c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('.')));
    // An underscore before an x is escaped too; otherwise a column really named A_x0020_B would
    // share its attribute with one named "A B". It becomes A_x005F_x0020_B.
    const bool pareceEscape = c == QLatin1Char('_') && nombre.mid(i, 2) == QLatin1String("_x");
    if (valido && !pareceEscape) out += c;
    else out += QStringLiteral("_x") + QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper() + QLatin1Char('_');
  }
  // The RowState attribute is taken by the record status, so a column of that name becomes
  // _x005F_RowState. An empty name gets the prefix alone, since an attribute must have a name.
  if (out.isEmpty() || out.compare(QLatin1String("RowState"), Qt::CaseInsensitive) == 0) out.prepend(QStringLiteral("_x005F_"));
  return out;
}

}  // namespace

// The change log stands before the rows in the document, so ROW numbers are computed ahead of
// writing them. The counting loop and the writing loop must visit p.Rows in the same order and
// agree on two ROWs for a modified record, or CHANGE_LOG points at the wrong records.
QByteArray WriteXmlPacket(const TXmlPacket& p) {
  const int n = p.Fields.Count();
  // Text that XML cannot hold is refused rather than written damaged.
  for (int i = 0; i < n; ++i) {
    const TFieldType t = p.Fields[i].DataType;
    // Memos and blobs need no check because they go out as base64. Old is checked along with
    // Values, since a modified record writes both.
    if (!(t == TFieldType::ftString || t == TFieldType::ftFixedChar || t == TFieldType::ftUnknown)) continue;
    for (const TXmlPacket::TRow& r : p.Rows)
      for (const QVariantList* l : {&r.Values, &r.Old})
        if (i < l->size() && l->at(i).typeId() == QMetaType::QString && !TextoRepresentable(l->at(i).toString()))
          throw EDatabaseError(QStringLiteral("The value of field '%1' holds control characters that an XML file cannot hold").arg(p.Fields[i].Name));
  }
  QByteArray out;
  QXmlStreamWriter w(&out);
  w.setAutoFormatting(false);
  w.writeStartDocument(QStringLiteral("1.0"), true);
  w.writeStartElement(QStringLiteral("DATAPACKET"));
  w.writeAttribute(QStringLiteral("Version"), QStringLiteral("2.0"));
  w.writeStartElement(QStringLiteral("METADATA"));
  w.writeStartElement(QStringLiteral("FIELDS"));
  for (int i = 0; i < n; ++i) {
    const TFieldDef& f = p.Fields[i];
    const TTipoXml& x = TipoXml(f.DataType);
    w.writeStartElement(QStringLiteral("FIELD"));
    w.writeAttribute(QStringLiteral("attrname"), f.Name);
    w.writeAttribute(QStringLiteral("fieldtype"), QLatin1String(x.Nombre));
    if (f.DataType == TFieldType::ftBCD) {
      w.writeAttribute(QStringLiteral("DECIMALS"), QString::number(f.Precision));
      w.writeAttribute(QStringLiteral("WIDTH"), QString::number(f.Size));
    } else if ((f.DataType == TFieldType::ftString || f.DataType == TFieldType::ftFixedChar) && f.Size > 0) {
      // A zero size is left out, and the reader turns a missing WIDTH into 0, so it survives the
      // round trip.
      w.writeAttribute(QStringLiteral("WIDTH"), QString::number(f.Size));
    }
    if (x.Subtipo) w.writeAttribute(QStringLiteral("SUBTYPE"), QLatin1String(x.Subtipo));
    if (f.Required) w.writeAttribute(QStringLiteral("required"), QStringLiteral("true"));
    // The usual flags are left implicit; without this PARAM the reader leaves the field
    // definition's initial flags untouched.
    if (f.ProviderFlags != (pfInUpdate | pfInWhere)) {
      w.writeStartElement(QStringLiteral("PARAM"));
      w.writeAttribute(QStringLiteral("Name"), QStringLiteral("PROVFLAGS"));
      w.writeAttribute(QStringLiteral("Value"), QString::number(f.ProviderFlags));
      w.writeAttribute(QStringLiteral("Type"), QStringLiteral("i4"));
      w.writeEndElement();
    }
    w.writeEndElement();
  }
  w.writeEndElement();  // FIELDS
  w.writeStartElement(QStringLiteral("PARAMS"));
  if (!p.PrimaryKey.isEmpty()) {
    QStringList pos;
    // Key columns are stored as 1-based field positions: with fields ID, NOMBRE and FECHA, the key
    // ID, FECHA gives "1 3". Names that match no field are left out.
    for (const QString& k : p.PrimaryKey)
      if (const int i = p.Fields.IndexOf(k); i >= 0) pos << QString::number(i + 1);
    if (!pos.isEmpty()) w.writeAttribute(QStringLiteral("PRIMARY_KEY"), pos.join(QLatin1Char(' ')));
  }
  {
    // ROW numbers of the changes: a modified record's change is its second ROW.
    std::vector<std::pair<quint64, int>> cambios;
    // For rows unmodified, modified, inserted, the ROWs are 1, then 2 and 3, then 4, so the
    // changes are 3 and 4. If the insertion has the lower Seq, CHANGE_LOG is "4 3".
    int numero = 0;
    for (const TXmlPacket::TRow& r : p.Rows) {
      numero += r.Status == TUpdateStatus::usModified ? 2 : 1;
      if (r.Status != TUpdateStatus::usUnmodified) cambios.push_back({r.Seq, numero});
    }
    // A stable sort keeps changes with equal Seq in row order.
    std::stable_sort(cambios.begin(), cambios.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList l;
    for (const auto& c : cambios) l << QString::number(c.second);
    if (!l.isEmpty()) w.writeAttribute(QStringLiteral("CHANGE_LOG"), l.join(QLatin1Char(' ')));
  }
  w.writeEndElement();  // PARAMS
  w.writeEndElement();  // METADATA
  w.writeStartElement(QStringLiteral("ROWDATA"));
  QStringList atributos;
  for (int i = 0; i < n; ++i) atributos << NombreAtributo(p.Fields[i].Name);
  // Writes one ROW. State 0 adds no RowState attribute, and a null, or a value beyond the end of a
  // short list, adds no attribute for its field.
  auto fila = [&](const QVariantList& values, int rowState) {
    w.writeStartElement(QStringLiteral("ROW"));
    if (rowState) w.writeAttribute(QStringLiteral("RowState"), QString::number(rowState));
    for (int i = 0; i < n && i < values.size(); ++i) {
      const QVariant& v = values[i];
      if (!v.isValid() || v.isNull()) continue;
      w.writeAttribute(atributos[i], TextoValor(v, p.Fields[i].DataType));
    }
    w.writeEndElement();
  };
  for (const TXmlPacket::TRow& r : p.Rows) {
    switch (r.Status) {
      case TUpdateStatus::usUnmodified: fila(r.Values, 0); break;
      case TUpdateStatus::usInserted: fila(r.Values, kRowInserted); break;
      case TUpdateStatus::usDeleted: fila(r.Values, kRowDeleted); break;
      case TUpdateStatus::usModified:
        // The original must come directly before its modified values, because the reader pairs
        // adjacent ROWs.
        fila(r.Old, kRowOriginal);
        fila(r.Values, kRowModified);
        break;
    }
  }
  w.writeEndElement();  // ROWDATA
  w.writeEndElement();  // DATAPACKET
  w.writeEndDocument();
  return out;
}

// Reads the document in one forward pass, with flags for the section it is in; elements it does
// not know are passed over. Key positions and change numbers are collected on the way and resolved
// after the loop, once the fields and rows they refer to exist.
TXmlPacket ReadXmlPacket(const QByteArray& xml) {
  TXmlPacket p;
  QXmlStreamReader r(xml);
  auto fallo = [&](const QString& motivo) {
    throw EDatabaseError(QStringLiteral("Invalid XML data packet (line %1): %2").arg(r.lineNumber()).arg(motivo));
  };
  bool enPaquete = false, enCampos = false, enFilas = false, hayMetadatos = false;
  int campoActual = -1;
  QList<int> llave, registro;
  QList<int> filaDeRow;  // ROW number (1-based) -> index in p.Rows
  QStringList atributos;  // ROW attribute name of each field
  TXmlPacket::TRow* pendienteOriginal = nullptr;  // a RowState 1 row waiting for its 8
  int indicePendiente = -1;
  while (!r.atEnd()) {
    r.readNext();
    if (r.isStartElement()) {
      const QStringView nombre = r.name();
      if (!enPaquete) {
        if (nombre != QLatin1String("DATAPACKET")) fallo(QStringLiteral("the document is not a DATAPACKET"));
        enPaquete = true;
      } else if (nombre == QLatin1String("METADATA")) {
        hayMetadatos = true;
      } else if (nombre == QLatin1String("FIELDS")) {
        enCampos = true;
      } else if (nombre == QLatin1String("FIELD") && enCampos) {
        const QXmlStreamAttributes a = r.attributes();
        TFieldDef d;
        d.Name = a.value(QLatin1String("attrname")).toString();
        if (d.Name.isEmpty()) fallo(QStringLiteral("a FIELD without attrname"));
        d.DataType = TipoDesdeXml(a.value(QLatin1String("fieldtype")).toString(), a.value(QLatin1String("SUBTYPE")).toString());
        if (d.DataType == TFieldType::ftBCD) {
          d.Size = a.value(QLatin1String("WIDTH")).toInt();
          d.Precision = a.value(QLatin1String("DECIMALS")).toInt();
        } else {
          d.Size = a.value(QLatin1String("WIDTH")).toInt();
        }
        d.Required = a.value(QLatin1String("required")).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        p.Fields.Add(d);
        // While this index is set, a PARAM belongs to this field. The end tag of FIELD resets it,
        // so a PARAM elsewhere is ignored.
        campoActual = p.Fields.Count() - 1;
      } else if (nombre == QLatin1String("PARAM") && campoActual >= 0) {
        const QXmlStreamAttributes a = r.attributes();
        if (a.value(QLatin1String("Name")) == QLatin1String("PROVFLAGS")) p.Fields[campoActual].ProviderFlags = a.value(QLatin1String("Value")).toInt();
      } else if (nombre == QLatin1String("PARAMS")) {
        for (const QStringView s : r.attributes().value(QLatin1String("PRIMARY_KEY")).split(QLatin1Char(' '), Qt::SkipEmptyParts))
          llave << s.toInt() - 1;
        // Text that is not a number becomes 0, which the range check after the loop discards.
        for (const QStringView s : r.attributes().value(QLatin1String("CHANGE_LOG")).split(QLatin1Char(' '), Qt::SkipEmptyParts))
          registro << s.toInt();
      } else if (nombre == QLatin1String("ROWDATA")) {
        // The fields must be known first, because attribute names are matched against them.
        if (!hayMetadatos) fallo(QStringLiteral("ROWDATA before METADATA"));
        enFilas = true;
        atributos.clear();
        // The field names are encoded as the writer does, so attributes are compared in encoded
        // form and need no decoding.
        for (int i = 0; i < p.Fields.Count(); ++i) atributos << NombreAtributo(p.Fields[i].Name);
      } else if (nombre == QLatin1String("ROW") && enFilas) {
        const int n = p.Fields.Count();
        // Each value starts as an invalid QVariant, so a field whose attribute is absent stays
        // null.
        QVariantList valores(n);
        int estado = 0;
        for (const QXmlStreamAttribute& at : r.attributes()) {
          const QString an = at.name().toString();
          if (an == QLatin1String("RowState")) {
            estado = at.value().toInt();
            continue;
          }
          const int i = int(atributos.indexOf(an));
          if (i < 0) fallo(QStringLiteral("ROW names the unknown field '%1'").arg(an));
          bool ok = false;
          valores[i] = ValorDesdeTexto(at.value().toString(), p.Fields[i].DataType, &ok);
          if (!ok) fallo(QStringLiteral("'%1' is not a value of field '%2'").arg(at.value().toString(), an));
        }
        // Must run before the row is appended. Both ROWs of a modified record map to one index:
        // for unmodified, original, modified, inserted the list is 0, 1, 1, 2.
        filaDeRow << (pendienteOriginal ? indicePendiente : int(p.Rows.size()));
        // Completes the waiting row instead of appending one; its Old already holds the original
        // values.
        if (estado & kRowModified) {
          if (!pendienteOriginal) fallo(QStringLiteral("a modified ROW without its original"));
          pendienteOriginal->Values = valores;
          pendienteOriginal->Status = TUpdateStatus::usModified;
          pendienteOriginal = nullptr;
          indicePendiente = -1;
          continue;
        }
        if (pendienteOriginal) fallo(QStringLiteral("an original ROW without its modified values"));
        TXmlPacket::TRow fila;
        if (estado & kRowInserted) fila.Status = TUpdateStatus::usInserted;
        else if (estado & kRowDeleted) fila.Status = TUpdateStatus::usDeleted;
        fila.Values = valores;
        if (estado & kRowOriginal && !(estado & kRowDeleted)) fila.Old = valores;
        p.Rows << fila;
        if (estado & kRowOriginal && !(estado & kRowDeleted)) {
          indicePendiente = int(p.Rows.size()) - 1;
          // The pointer stays valid because nothing is appended to p.Rows while it is set: the
          // next ROW either completes this row or raises an error.
          pendienteOriginal = &p.Rows[indicePendiente];
        }
      }
    } else if (r.isEndElement()) {
      if (r.name() == QLatin1String("FIELDS")) enCampos = false;
      else if (r.name() == QLatin1String("FIELD")) campoActual = -1;
      else if (r.name() == QLatin1String("ROWDATA")) enFilas = false;
    }
  }
  // A parse error also ends the loop, so it has to be told apart from a normal end here.
  if (r.hasError()) fallo(r.errorString());
  if (!enPaquete) fallo(QStringLiteral("the document is empty"));
  if (pendienteOriginal) fallo(QStringLiteral("an original ROW without its modified values"));
  // Renumbers the changes from 1 in log order: "4 3" with the indexes 0, 1, 1, 2 gives Rows[2] Seq
  // 1 and Rows[1] Seq 2. Numbers out of range and unmodified rows are skipped, and a row listed
  // twice keeps its first place.
  quint64 orden = 0;
  for (int numero : registro)
    if (numero >= 1 && numero <= filaDeRow.size()) {
      TXmlPacket::TRow& fila = p.Rows[filaDeRow[numero - 1]];
      if (fila.Status != TUpdateStatus::usUnmodified && fila.Seq == 0) fila.Seq = ++orden;
    }
  for (int i : llave)
    if (i >= 0 && i < p.Fields.Count()) p.PrimaryKey << p.Fields[i].Name;
  return p;
}

void TClientDataSet::SaveToFile(const QString& fileName) {
  // The packet is built before the file is opened, so a value that cannot be written raises its
  // error without touching the disk.
  const QByteArray xml = XMLData();
  QSaveFile f(fileName);
  // QSaveFile writes to a temporary file and replaces the target on commit, so a failure at any of
  // these steps leaves the previous file as it was.
  if (!f.open(QIODevice::WriteOnly) || f.write(xml) != xml.size() || !f.commit())
    DatabaseError(QStringLiteral("Cannot write file '%1': %2").arg(fileName, f.errorString()));
}

void TClientDataSet::LoadFromFile(const QString& fileName) {
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly)) DatabaseError(QStringLiteral("Cannot open file '%1': %2").arg(fileName, f.errorString()));
  const QByteArray xml = f.readAll();
  try {
    // The parser knows just the line number, so its error is raised again with the file name in
    // front.
    SetXMLData(xml);
  } catch (const EDatabaseError& e) {
    DatabaseError(fileName + QStringLiteral(": ") + e.Message());
  }
}

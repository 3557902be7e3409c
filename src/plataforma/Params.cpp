/*
 * Converts statement parameters between QVariant and their field type, and keeps them in a list
 * searched by name. Assigning coerces the value to the declared type or, when there is none, takes
 * the type from the value; the typed readers convert what is stored once more. The packet
 * functions carry name, type and value only, so direction and the bound flag are set anew on the
 * receiving side.
 */
#include "Params.h"

#include <cmath>

#include "Campos.h"
#include "Excepciones.h"

namespace {

// Consulted only while a parameter has no type. Unsigned integers share the field type of the
// signed ones, and a type not listed leaves the parameter untyped, so a later value can still
// decide it.
TFieldType TypeOfVariant(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::QString: return TFieldType::ftString;
    case QMetaType::Short: return TFieldType::ftSmallint;
    case QMetaType::Int:
    case QMetaType::UInt: return TFieldType::ftInteger;
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return TFieldType::ftLargeint;
    case QMetaType::Double:
    case QMetaType::Float: return TFieldType::ftFloat;
    case QMetaType::QDate: return TFieldType::ftDate;
    case QMetaType::QTime: return TFieldType::ftTime;
    case QMetaType::QDateTime: return TFieldType::ftDateTime;
    case QMetaType::Bool: return TFieldType::ftBoolean;
    case QMetaType::QByteArray: return TFieldType::ftBlob;
    default: return TFieldType::ftUnknown;
  }
}

bool IsNullValue(const QVariant& v) { return !v.isValid() || v.isNull(); }

}  // namespace

void TParam::SetDataType(TFieldType t) {
  FDataType = t;
  if (!IsNull() && t != TFieldType::ftUnknown) {
    const QVariant c = CoerceToFieldType(FValue, t);
    // A value that cannot be converted becomes null here, whereas SetValue raises.
    FValue = c;
  }
}

void TParam::SetValue(const QVariant& v) {
  // Set before the null test, so that assigning null also counts as binding. Null leaves the data
  // type as it was.
  FBound = true;
  if (IsNullValue(v)) {
    FValue = QVariant();
    return;
  }
  if (FDataType == TFieldType::ftUnknown) {
    FDataType = TypeOfVariant(v);
    // A bare date is stored as midnight of that day, the same form SetAsDate produces, while the
    // data type stays ftDate.
    FValue = v.typeId() == QMetaType::QDate ? QVariant(QDateTime(v.toDate(), QTime(0, 0))) : v;
    return;
  }
  const QVariant c = CoerceToFieldType(v, FDataType);
  // Raised before FValue is touched, so the previous value survives a failed assignment.
  if (!c.isValid())
    throw EDatabaseError(QStringLiteral("Value '%1' does not fit parameter '%2' of type %3")
                             .arg(v.toString(), FName, FieldTypeName(FDataType).mid(2)));
  FValue = c;
}

void TParam::SetTyped(TFieldType t, const QVariant& v) {
  // The type has to come first: SetValue then coerces to it instead of to the former type.
  FDataType = t;
  SetValue(v);
}

QString TParam::AsString() const {
  if (IsNull()) return QString();
  // The choice follows the type actually stored in the variant, not FDataType.
  switch (FValue.typeId()) {
    case QMetaType::QDateTime: return DateTimeToStr(FValue.toDateTime());
    case QMetaType::Double: return FloatToStr(FValue.toDouble());
    case QMetaType::Bool: return FValue.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default: return FValue.toString();
  }
}

int TParam::AsInteger() const {
  if (IsNull()) return 0;
  // Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
  if (FValue.typeId() == QMetaType::Double) return int(std::llround(FValue.toDouble()));
  bool ok = false;
  const int i = FValue.toInt(&ok);
  if (!ok) throw EDatabaseError(QStringLiteral("'%1' is not a valid integer value").arg(FValue.toString()));
  return i;
}

qint64 TParam::AsLargeInt() const {
  if (IsNull()) return 0;
  if (FValue.typeId() == QMetaType::Double) return std::llround(FValue.toDouble());
  bool ok = false;
  const qint64 i = FValue.toLongLong(&ok);
  if (!ok) throw EDatabaseError(QStringLiteral("'%1' is not a valid integer value").arg(FValue.toString()));
  return i;
}

double TParam::AsFloat() const {
  if (IsNull()) return 0.0;
  bool ok = false;
  const double d = FValue.toDouble(&ok);
  if (!ok) throw EDatabaseError(QStringLiteral("'%1' is not a valid floating point value").arg(FValue.toString()));
  return d;
}

QDateTime TParam::AsDateTime() const {
  if (IsNull()) return {};
  const QVariant c = CoerceToFieldType(FValue, TFieldType::ftDateTime);
  if (!c.isValid()) throw EDatabaseError(QStringLiteral("'%1' is not a valid date and time").arg(FValue.toString()));
  return c.toDateTime();
}

// A value with no boolean form reads as false, because toBool on an invalid QVariant gives false;
// the numeric readers raise instead.
bool TParam::AsBoolean() const { return IsNull() ? false : CoerceToFieldType(FValue, TFieldType::ftBoolean).toBool(); }

TPacketParam TParam::ToPacketParam() const {
  TPacketParam p;
  p.Name = FName;
  p.DataType = FDataType;
  p.Value = FDataType == TFieldType::ftUnknown ? FValue : CoerceToFieldType(FValue, FDataType);
  return p;
}

TParam* TParams::FindParam(const QString& name) const {
  // Only the searched name is trimmed, not the stored ones. With duplicates the first match is
  // returned.
  const QString n = name.trimmed();
  for (const auto& p : FItems)
    if (p->Name().compare(n, Qt::CaseInsensitive) == 0) return p.get();
  return nullptr;
}

TParam& TParams::ParamByName(const QString& name) const {
  TParam* p = FindParam(name);
  if (!p) throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
  return *p;
}

TParam& TParams::CreateParam(TFieldType type, const QString& name, TParamType paramType) {
  FItems.push_back(std::make_unique<TParam>(name, type, paramType));
  return *FItems.back();
}

void TParams::AddParam(const TParam& p) { FItems.push_back(std::make_unique<TParam>(p)); }

// Removes the first match only and ignores an absent name. The TParam is destroyed, so references
// to it must not be used afterwards.
void TParams::RemoveParam(const QString& name) {
  for (auto it = FItems.begin(); it != FItems.end(); ++it)
    if ((*it)->Name().compare(name, Qt::CaseInsensitive) == 0) {
      FItems.erase(it);
      return;
    }
}

void TParams::Assign(const TParams& other) {
  // The list is emptied before copying, so `other` must not be this same object; operator= checks
  // that, a direct caller has to. References to the old parameters end here.
  FItems.clear();
  FItems.reserve(other.FItems.size());
  for (const auto& p : other.FItems) FItems.push_back(std::make_unique<TParam>(*p));
}

QVariant TParams::ParamValues(const QString& names) const {
  const QStringList l = SplitFieldNames(names);
  if (l.size() == 1) return ParamByName(l[0]).Value();
  QVariantList out;
  for (const QString& n : l) out << ParamByName(n).Value();
  return out;
}

void TParams::SetParamValues(const QString& names, const QVariant& values) {
  const QStringList l = SplitFieldNames(names);
  if (l.size() == 1) {
    ParamByName(l[0]).SetValue(values);
    return;
  }
  const QVariantList vals = values.toList();
  // Checked before the first assignment, so "A;B" with one value changes nothing. A value that
  // does not fit its parameter raises later, with the earlier ones already assigned.
  if (vals.size() != l.size()) throw EDatabaseError(QStringLiteral("%1 values given for %2 parameters").arg(vals.size()).arg(l.size()));
  for (int i = 0; i < l.size(); ++i) ParamByName(l[i]).SetValue(vals[i]);
}

TPacketParams TParams::ToPacketParams() const {
  TPacketParams out;
  out.reserve(qsizetype(FItems.size()));
  for (const auto& p : FItems) out << p->ToPacketParam();
  return out;
}

TParams TParams::FromPacketParams(const TPacketParams& pp) {
  TParams out;
  for (const TPacketParam& p : pp) {
    TParam& n = out.CreateParam(p.DataType, p.Name);
    // Called for null values too, so each rebuilt parameter is bound.
    n.SetValue(p.Value);
  }
  return out;
}

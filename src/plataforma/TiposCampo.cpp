#include "TiposCampo.h"

#include <QDateTime>

namespace {
struct TypeName {
  TFieldType type;
  const char* name;
};
constexpr TypeName kNames[] = {
    {TFieldType::ftUnknown, "ftUnknown"},   {TFieldType::ftString, "ftString"},
    {TFieldType::ftFixedChar, "ftFixedChar"}, {TFieldType::ftSmallint, "ftSmallint"},
    {TFieldType::ftInteger, "ftInteger"},   {TFieldType::ftLargeint, "ftLargeint"},
    {TFieldType::ftFloat, "ftFloat"},       {TFieldType::ftBCD, "ftBCD"},
    {TFieldType::ftDate, "ftDate"},         {TFieldType::ftTime, "ftTime"},
    {TFieldType::ftDateTime, "ftDateTime"}, {TFieldType::ftBoolean, "ftBoolean"},
    {TFieldType::ftMemo, "ftMemo"},         {TFieldType::ftBlob, "ftBlob"},
};

QDateTime ParseIsoDateTime(const QString& s) {
  const QString t = s.trimmed();
  static const char* formats[] = {"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-ddTHH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss",
                                  "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd"};
  for (const char* f : formats) {
    QDateTime d = QDateTime::fromString(t, QString::fromLatin1(f));
    if (d.isValid()) return d;
  }
  return QDateTime::fromString(t, Qt::ISODateWithMs);
}
}  // namespace

QString FieldTypeName(TFieldType t) {
  for (const auto& n : kNames)
    if (n.type == t) return QString::fromLatin1(n.name);
  return QStringLiteral("ftUnknown");
}

TFieldType FieldTypeFromName(const QString& name) {
  for (const auto& n : kNames)
    if (name.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0) return n.type;
  return TFieldType::ftUnknown;
}

bool IsTextType(TFieldType t) {
  return t == TFieldType::ftString || t == TFieldType::ftFixedChar || t == TFieldType::ftMemo;
}

bool IsNumericType(TFieldType t) {
  switch (t) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
    case TFieldType::ftFloat:
    case TFieldType::ftBCD:
      return true;
    default:
      return false;
  }
}

bool IsDateType(TFieldType t) {
  return t == TFieldType::ftDate || t == TFieldType::ftTime || t == TFieldType::ftDateTime;
}

QVariant CoerceToFieldType(const QVariant& v, TFieldType t) {
  if (!v.isValid() || v.isNull()) return QVariant();
  switch (t) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftMemo:
      if (v.typeId() == QMetaType::QString) return v;
      return v.toString();
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger: {
      bool ok = false;
      int i = v.toInt(&ok);
      if (!ok) {
        double d = v.toDouble(&ok);
        if (!ok) return QVariant();
        i = int(d);
      }
      return i;
    }
    case TFieldType::ftLargeint: {
      bool ok = false;
      qlonglong i = v.toLongLong(&ok);
      if (!ok) i = qlonglong(v.toDouble());
      return i;
    }
    case TFieldType::ftFloat:
    case TFieldType::ftBCD: {
      bool ok = false;
      double d = v.toDouble(&ok);
      return ok ? QVariant(d) : QVariant();
    }
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime: {
      if (v.typeId() == QMetaType::QDateTime) return v;
      if (v.typeId() == QMetaType::QDate) return QDateTime(v.toDate(), QTime(0, 0));
      QDateTime d = ParseIsoDateTime(v.toString());
      return d.isValid() ? QVariant(d) : QVariant();
    }
    case TFieldType::ftBoolean:
      if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toUpper();
        return s == "1" || s == "T" || s == "TRUE" || s == "S" || s == "Y";
      }
      return v.toBool();
    case TFieldType::ftBlob:
      return v.toByteArray();
    case TFieldType::ftUnknown:
      return v;
  }
  return v;
}

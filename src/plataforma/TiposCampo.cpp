/*
 * Maps field types to their names and back, groups them into text, numeric and date kinds, and
 * converts values to the Qt type used for each field type. Both name functions read one table,
 * kNames. Conversion of dates from text tries a hand-written parser first and turns to Qt's slower
 * ones only when that one declines, so the fast path may refuse a form but must not misread it.
 */
#include "TiposCampo.h"

#include <QDateTime>

namespace {
struct TypeName {
  TFieldType type;
  const char* name;
};
// A type without a row here is named "ftUnknown" and cannot be found by its name, so a new
// TFieldType needs its row.
constexpr TypeName kNames[] = {
    {TFieldType::ftUnknown, "ftUnknown"},   {TFieldType::ftString, "ftString"},
    {TFieldType::ftFixedChar, "ftFixedChar"}, {TFieldType::ftSmallint, "ftSmallint"},
    {TFieldType::ftInteger, "ftInteger"},   {TFieldType::ftLargeint, "ftLargeint"},
    {TFieldType::ftFloat, "ftFloat"},       {TFieldType::ftBCD, "ftBCD"},
    {TFieldType::ftDate, "ftDate"},         {TFieldType::ftTime, "ftTime"},
    {TFieldType::ftDateTime, "ftDateTime"}, {TFieldType::ftBoolean, "ftBoolean"},
    {TFieldType::ftMemo, "ftMemo"},         {TFieldType::ftBlob, "ftBlob"},
};

// Reads n digits at i; -1 when they are not all digits.
int Digitos(const QString& s, int i, int n) {
  // Checked before any character is read, so a text that is too short gives -1 instead of an
  // access past its end.
  if (i + n > s.size()) return -1;
  int v = 0;
  for (int k = 0; k < n; ++k) {
    const char16_t c = s[i + k].unicode();
    if (c < u'0' || c > u'9') return -1;
    v = v * 10 + (c - u'0');
  }
  return v;
}

// The canonical forms ("yyyy-MM-dd", "yyyy-MM-dd HH:mm[:ss[.zzz]]", also with 'T') read by hand:
// the format-driven parser is some twenty times slower, and a packet may hold 100 000 of them.
QDateTime ParseIsoRapido(const QString& t) {
  const int n = int(t.size());
  if (n < 10 || t[4] != u'-' || t[7] != u'-') return {};
  const int y = Digitos(t, 0, 4), mo = Digitos(t, 5, 2), d = Digitos(t, 8, 2);
  if (y < 0 || mo < 0 || d < 0) return {};
  const QDate fecha(y, mo, d);
  // Rejects digits that form no real day, such as 2023-02-30.
  if (!fecha.isValid()) return {};
  if (n == 10) return QDateTime(fecha, QTime(0, 0));
  if ((t[10] != u' ' && t[10] != u'T') || n < 16 || t[13] != u':') return {};
  const int h = Digitos(t, 11, 2), mi = Digitos(t, 14, 2);
  int sec = 0, ms = 0;
  if (n > 16) {
    if (t[16] != u':' || n < 19) return {};
    sec = Digitos(t, 17, 2);
    if (n > 19) {
      if (t[19] != u'.' || n < 21) return {};
      // Milliseconds from one to three digits; further digits (microseconds) are dropped.
      int k = 20, v = 0, cifras = 0;
      // ".5" leaves v = 5 and cifras = 1, and the padding below makes it 50 and then 500 ms;
      // ".123456" stops adding after 123.
      for (; k < n && t[k].isDigit(); ++k)
        if (cifras < 3) v = v * 10 + (t[k].unicode() - u'0'), ++cifras;
      // Something follows the digits, such as the Z of a time zone. The fast path declines, and
      // ParseIsoDateTime leaves the text to Qt.
      if (k != n) return {};
      while (cifras++ < 3) v *= 10;
      ms = v;
    }
  }
  // Digitos reports a bad part as -1; the three are checked together before a time is built from
  // them.
  if (h < 0 || mi < 0 || sec < 0) return {};
  const QTime hora(h, mi, sec, ms);
  if (!hora.isValid()) return {};
  return QDateTime(fecha, hora);
}

QDateTime ParseIsoDateTime(const QString& s) {
  const QString t = s.trimmed();
  const QDateTime r = ParseIsoRapido(t);
  if (r.isValid()) return r;
  // Tried in order, and the first valid result wins. Qt's own ISO reader comes last, for forms
  // such as those with a zone offset.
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
  // A null of any type becomes an invalid QVariant, so the type of the original null is not kept.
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
      // The text "12.7" fails as an integer, is read as a double and is truncated to 12. Text that
      // is no number gives null, not 0.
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
      // Date, time and date-time fields all hold a QDateTime, so a plain date gets midnight.
      if (v.typeId() == QMetaType::QDate) return QDateTime(v.toDate(), QTime(0, 0));
      QDateTime d = ParseIsoDateTime(v.toString());
      // Unreadable text becomes null, so callers do not receive an invalid QDateTime wrapped in a
      // valid QVariant.
      return d.isValid() ? QVariant(d) : QVariant();
    }
    case TFieldType::ftBoolean:
      if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toUpper();
        // Trimmed and upper-cased first, so " true " counts; any other text, the empty one
        // included, is false.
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

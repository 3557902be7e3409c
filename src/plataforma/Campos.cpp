/*
 * Turns numbers and dates into text by mask, reads them back from text, and implements the dataset
 * fields built on those routines. A field holds no value of its own: reads go from Value to the
 * dataset and then through the type's GetText, while writes go from SetText or SetAsString through
 * SetValue to the dataset. ConvertValue turns an incoming value into the type the field keeps,
 * with empty text becoming null. Calls given no other settings share the one FormatSettings
 * object, so separators and date formats act on display and parsing alike. Attaching, renaming or
 * changing the kind of a field needs a closed dataset. The factories at the end choose the class
 * for a type and configure the field before attaching it.
 */
#include "Campos.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

#include "DataSet.h"
#include "Excepciones.h"

// ======================================================================== formats

TFormatSettings& FormatSettings() {
  // Built on the first call and handed out by reference, so a change made through one call is seen
  // by later readers.
  static TFormatSettings fs;
  return fs;
}

namespace {

// Digits of |value| with `decimals` decimals, '.' as the point.
QString FixedDigits(double value, int decimals) { return QString::number(std::fabs(value), 'f', decimals); }

// Puts `sep` after a digit when a positive multiple of three digits is still to come: "1234567"
// has 6 left after the 1 and 3 left after the 4, giving 1,234,567. Expects bare digits;
// FixedDigits has already dropped the sign.
QString GroupThousands(const QString& intPart, QChar sep) {
  QString out;
  const int n = int(intPart.size());
  for (int i = 0; i < n; ++i) {
    out += intPart[i];
    const int rest = n - i - 1;
    if (rest > 0 && rest % 3 == 0) out += sep;
  }
  return out;
}

// Applies one mask section to the magnitude of `value`. The loop counts the placeholders, then the
// rounded digits are trimmed, padded and grouped to fit. With "#,##0.00", 1234.5 has minInt 1 and
// both decimal counts 2, so "1234.50" becomes 1,234.50 when the separators are ',' and '.'.
QString FormatSection(const QString& section, double value, bool addMinus, const TFormatSettings& fs) {
  // Split the section into literal text before and after the digit placeholders.
  QString prefix, suffix;
  int minInt = 0, minDec = 0, maxDec = 0;
  bool seenPoint = false, thousands = false, seenDigit = false, afterDigits = false;
  for (int i = 0; i < section.size(); ++i) {
    const QChar c = section[i];
    // Quoted text is copied without its quotes and its characters are not read as placeholders. A
    // quote left open runs to the end of the section.
    if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
      const int end = int(section.indexOf(c, i + 1));
      const QString lit = section.mid(i + 1, end < 0 ? -1 : end - i - 1);
      (seenDigit ? suffix : prefix) += lit;
      if (seenDigit) afterDigits = true;
      i = end < 0 ? int(section.size()) : end;
      continue;
    }
    const bool placeholder = c == QLatin1Char('0') || c == QLatin1Char('#');
    // Once literal text has followed the digits, later '0' and '#' characters are literal too and
    // go to the suffix.
    if (placeholder && !afterDigits) {
      seenDigit = true;
      if (seenPoint) {
        ++maxDec;
        // The last '0' after the point fixes how many decimals must stay; '#' only raises the
        // maximum. "0.0#" gives minDec 1 and maxDec 2, so 2.5 is written as 2.5 and 2 as 2.0.
        if (c == QLatin1Char('0')) minDec = maxDec;
      } else if (c == QLatin1Char('0')) {
        ++minInt;
      }
      continue;
    }
    // The point counts as a digit placeholder, so a mask such as ".00" is not mistaken for a
    // section of plain text.
    if (c == QLatin1Char('.') && !afterDigits && !seenPoint) {
      seenPoint = true;
      seenDigit = true;
      continue;
    }
    // Only the presence of a comma before the point matters, not its place: it switches grouping
    // on for the whole integer part.
    if (c == QLatin1Char(',') && !afterDigits && !seenPoint) {
      thousands = true;
      continue;
    }
    if (seenDigit) {
      afterDigits = true;
      suffix += c;
    } else {
      prefix += c;
    }
  }
  if (!seenDigit) return prefix + suffix;  // a section of literal text only
  // Rounding happens here, to the most decimals the mask allows. The steps below only drop zeros
  // or add padding, so they cannot change the number.
  QString digits = FixedDigits(value, maxDec);
  QString intPart = digits, decPart;
  if (const int p = int(digits.indexOf(QLatin1Char('.'))); p >= 0) {
    intPart = digits.left(p);
    decPart = digits.mid(p + 1);
  }
  while (decPart.size() > minDec && decPart.endsWith(QLatin1Char('0'))) decPart.chop(1);
  // Without a '0' before the point a lone zero is dropped: "#.##" writes 0.5 as .5.
  if (intPart == QLatin1String("0") && minInt == 0) intPart.clear();
  while (intPart.size() < minInt) intPart.prepend(QLatin1Char('0'));
  // Grouping follows the padding so that added zeros are grouped as well: "0,000" turns 12 into
  // 0012 and then 0,012.
  if (thousands) intPart = GroupThousands(intPart, fs.ThousandSeparator);
  QString num = intPart;
  if (!decPart.isEmpty()) num += fs.DecimalSeparator + decPart;
  // A mask made of '#' alone leaves no digits for zero; a single 0 is written instead of nothing.
  if (num.isEmpty()) num = QStringLiteral("0");
  // Zero is judged on the rounded digits, not on `value`: -0.001 under "0.00" prints 0.00 with no
  // minus sign.
  const bool isZero = std::none_of(digits.cbegin(), digits.cend(), [](QChar c) { return c >= u'1' && c <= u'9'; });
  // One section: the minus sign leads the whole text, literals included.
  return (addMinus && !isZero ? QStringLiteral("-") : QString()) + prefix + num + suffix;
}

// Cuts a mask at each ';' outside quotes. The quotes stay in the parts because FormatSection still
// has to interpret them. The result has at least one part, possibly empty, so FormatFloat can
// index the first one.
QStringList SplitSections(const QString& format) {
  QStringList parts;
  QString cur;
  QChar quote;
  for (QChar c : format) {
    // A null `quote` means outside quotes; otherwise it holds the character that must close the
    // text, so the other kind of quote is plain text inside it.
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
      cur += c;
    } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
      quote = c;
      cur += c;
    } else if (c == QLatin1Char(';')) {
      parts << cur;
      cur.clear();
    } else {
      cur += c;
    }
  }
  parts << cur;
  return parts;
}

}  // namespace

QString FloatToStr(double value, const TFormatSettings& fs) {
  if (std::isnan(value)) return QStringLiteral("NAN");
  if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
  // Fifteen significant digits hide the noise of binary fractions: 0.1 + 0.2 comes out as 0.3.
  QString s = QString::number(value, 'g', 15);
  if (s.contains(QLatin1Char('e'))) {
    // Plain digits up to 15 integer places, as the platform writes them.
    if (std::fabs(value) < 1e15 && std::fabs(value) >= 1e-4) {
      s = QString::number(value, 'f', 15 - int(std::floor(std::log10(std::fabs(value)))) - 1);
      if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0'))) s.chop(1);
        if (s.endsWith(QLatin1Char('.'))) s.chop(1);
      }
    } else {
      // Very large and very small values keep the exponent form, with a capital letter: 1e20 gives
      // 1E+20.
      s = s.toUpper();
    }
  }
  // The separator is swapped last, since the trimming above looks for '.'.
  if (fs.DecimalSeparator != QLatin1Char('.')) s.replace(QLatin1Char('.'), fs.DecimalSeparator);
  return s;
}

// Sections are positive;negative;zero. A missing or empty negative or zero section falls back to
// the first one, and an empty mask to FloatToStr.
QString FormatFloat(const QString& format, double value, const TFormatSettings& fs) {
  if (format.isEmpty()) return FloatToStr(value, fs);
  const QStringList sections = SplitSections(format);
  if (value == 0.0 && sections.size() >= 3 && !sections[2].isEmpty()) return FormatSection(sections[2], 0.0, false, fs);
  // A negative section supplies its own sign, so no minus is added: "0.00;(0.00)" writes -5 as
  // (5.00). Under the first section alone the same value gets a leading minus.
  if (value < 0 && sections.size() >= 2 && !sections[1].isEmpty()) return FormatSection(sections[1], value, false, fs);
  return FormatSection(sections[0], value, value < 0, fs);
}

// Walks the mask from left to right; each run of one letter yields one part of the date or time,
// and the length of the run picks its form. An invalid date gives empty text.
QString FormatDateTime(const QString& format, const QDateTime& value, const TFormatSettings& fs) {
  if (!value.isValid()) return QString();
  // Day and month names are Spanish whatever the language of the system.
  static const QLocale es(QLocale::Spanish, QLocale::Colombia);
  const QDate d = value.date();
  const QTime t = value.time();
  QString out;
  bool lastWasHour = false;
  const int n = int(format.size());
  for (int i = 0; i < n;) {
    const QChar c = format[i];
    const QChar lc = c.toLower();
    // Length of the run of one letter starting at `i`, ignoring case. It reads `i` by reference,
    // so it must be called before `i` moves on.
    auto run = [&](QChar ch) {
      int k = i;
      while (k < n && format[k].toLower() == ch) ++k;
      return k - i;
    };
    if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
      const int end = int(format.indexOf(c, i + 1));
      out += format.mid(i + 1, end < 0 ? -1 : end - i - 1);
      i = end < 0 ? n : end + 1;
      continue;
    }
    if (lc == QLatin1Char('d')) {
      // One or two letters give the day number, three or four the day's name, and five or more the
      // whole short date.
      const int k = run(lc);
      if (k == 1) out += QString::number(d.day());
      else if (k == 2) out += QStringLiteral("%1").arg(d.day(), 2, 10, QLatin1Char('0'));
      else if (k == 3) out += es.dayName(d.dayOfWeek(), QLocale::ShortFormat);
      else if (k == 4) out += es.dayName(d.dayOfWeek(), QLocale::LongFormat);
      else out += FormatDateTime(fs.ShortDateFormat, value, fs);
      i += k;
      lastWasHour = false;
      continue;
    }
    if (lc == QLatin1Char('m')) {
      const int k = run(lc);
      // An 'm' run of one or two letters means minutes when the last field written was an hour.
      // Literals such as ':' leave lastWasHour set, so in "dd/mm hh:mm" the first mm is the month
      // and the second the minutes.
      if (lastWasHour && k <= 2) {  // minutes after an hour
        out += k == 1 ? QString::number(t.minute()) : QStringLiteral("%1").arg(t.minute(), 2, 10, QLatin1Char('0'));
      } else if (k == 1) {
        out += QString::number(d.month());
      } else if (k == 2) {
        out += QStringLiteral("%1").arg(d.month(), 2, 10, QLatin1Char('0'));
      } else if (k == 3) {
        out += es.monthName(d.month(), QLocale::ShortFormat);
      } else {
        out += es.monthName(d.month(), QLocale::LongFormat);
      }
      i += k;
      lastWasHour = false;
      continue;
    }
    if (lc == QLatin1Char('y')) {
      const int k = run(lc);
      out += k <= 2 ? QStringLiteral("%1").arg(d.year() % 100, 2, 10, QLatin1Char('0'))
                    : QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'));
      i += k;
      lastWasHour = false;
      continue;
    }
    if (lc == QLatin1Char('h')) {
      const int k = run(lc);
      // The marker normally comes after the hour, so the whole mask is searched beforehand to
      // decide between a 12-hour and a 24-hour clock.
      const bool ampm = format.contains(QLatin1String("am/pm"), Qt::CaseInsensitive) ||
                        format.contains(QLatin1String("a/p"), Qt::CaseInsensitive);
      int h = t.hour();
      // On the 12-hour clock 0 and 12 both show as 12, and 13 shows as 1.
      if (ampm) h = h % 12 == 0 ? 12 : h % 12;
      out += k == 1 ? QString::number(h) : QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0'));
      i += k;
      lastWasHour = true;
      continue;
    }
    if (lc == QLatin1Char('n')) {
      const int k = run(lc);
      out += k == 1 ? QString::number(t.minute()) : QStringLiteral("%1").arg(t.minute(), 2, 10, QLatin1Char('0'));
      i += k;
      lastWasHour = false;
      continue;
    }
    if (lc == QLatin1Char('s')) {
      const int k = run(lc);
      out += k == 1 ? QString::number(t.second()) : QStringLiteral("%1").arg(t.second(), 2, 10, QLatin1Char('0'));
      i += k;
      lastWasHour = false;
      continue;
    }
    if (lc == QLatin1Char('z')) {
      const int k = run(lc);
      out += k < 3 ? QString::number(t.msec()) : QStringLiteral("%1").arg(t.msec(), 3, 10, QLatin1Char('0'));
      i += k;
      continue;
    }
    // The marker is consumed whole; otherwise its 'm' would be taken for a month or minutes on the
    // next pass.
    if (format.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0) {
      out += t.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm");
      // The case of the marker's first letter sets the case of the result: "AM/PM" gives PM and
      // "am/pm" gives pm.
      if (format[i].isUpper()) out = out.left(out.size() - 2) + out.right(2).toUpper();
      i += 5;
      continue;
    }
    if (format.mid(i, 3).compare(QLatin1String("a/p"), Qt::CaseInsensitive) == 0) {
      out += t.hour() < 12 ? QStringLiteral("a") : QStringLiteral("p");
      i += 3;
      continue;
    }
    // A lone 'c' stands for the general date and time, which DateTimeToStr builds by calling back
    // here with the short date and long time formats.
    if (lc == QLatin1Char('c') && run(lc) == 1) {
      out += DateTimeToStr(value, fs);
      ++i;
      continue;
    }
    // Separators and unknown characters are copied as written. lastWasHour is left alone here,
    // which is what lets "hh:mm" find its minutes.
    out += c;
    ++i;
  }
  return out;
}

// Writes the short date, plus the long time unless the time is exactly midnight. A value that
// really means midnight therefore reads as a bare date.
QString DateTimeToStr(const QDateTime& value, const TFormatSettings& fs) {
  if (!value.isValid()) return QString();
  QString s = FormatDateTime(fs.ShortDateFormat, value, fs);
  if (value.time() != QTime(0, 0)) s += QLatin1Char(' ') + FormatDateTime(fs.LongTimeFormat, value, fs);
  return s;
}

// Tries the ISO form, then the local date, then a time alone. It reports failure by an invalid
// QDateTime instead of throwing, and the fields turn that into their own error messages.
QDateTime StrToDateTimeDef(const QString& text, const TFormatSettings& fs) {
  const QString s = text.trimmed();
  if (s.isEmpty()) return {};
  // ISO forms first: they are never ambiguous.
  static const QRegularExpression iso(QStringLiteral(R"(^(\d{4})-(\d{1,2})-(\d{1,2})(?:[T ](\d{1,2}):(\d{2})(?::(\d{2})(?:\.(\d{1,3}))?)?)?$)"));
  // Accepts '/', '-' or '.' between the parts, whatever the short date format uses. The first and
  // last numbers may have up to four digits because the year can stand at either end.
  static const QRegularExpression local(
      QStringLiteral(R"(^(\d{1,4})[/\-.](\d{1,2})[/\-.](\d{1,4})(?:\s+(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.(\d{1,3}))?)?\s*([aApP][mM]?)?)?$)"));
  static const QRegularExpression timeOnly(QStringLiteral(R"(^(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.(\d{1,3}))?)?\s*([aApP][mM]?)?$)"));
  auto makeTime = [](const QString& h, const QString& m, const QString& sec, const QString& ms, const QString& ampm) {
    int hh = h.isEmpty() ? 0 : h.toInt();
    if (!ampm.isEmpty()) {
      const bool pm = ampm.startsWith(QLatin1Char('p'), Qt::CaseInsensitive);
      // Setting 12 to 0 before adding the afternoon's 12 hours makes 12:30 am 0:30 and 12:30 pm
      // 12:30. An hour such as 15 pm becomes 27, which QTime rejects.
      if (hh == 12) hh = 0;
      if (pm) hh += 12;
    }
    // The digits are a decimal fraction of a second, so they are padded on the right: ".5" means
    // 500 milliseconds, not 5.
    QString msPad = ms;
    while (!msPad.isEmpty() && msPad.size() < 3) msPad += QLatin1Char('0');
    return QTime(hh, m.isEmpty() ? 0 : m.toInt(), sec.isEmpty() ? 0 : sec.toInt(), msPad.isEmpty() ? 0 : msPad.toInt());
  };
  if (auto m = iso.match(s); m.hasMatch()) {
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime t = makeTime(m.captured(4), m.captured(5), m.captured(6), m.captured(7), QString());
    if (d.isValid() && t.isValid()) return QDateTime(d, t);
    // Text that has the ISO shape but names an impossible date, such as 2024-02-30, is refused
    // here and not tried in another order.
    return {};
  }
  if (auto m = local.match(s); m.hasMatch()) {
    // Order of day, month and year as in the short date format.
    QString order;
    // Collects d, m and y by first appearance: "dd/mm/yyyy" gives "dmy" and "yyyy-mm-dd" gives
    // "ymd".
    for (QChar c : fs.ShortDateFormat.toLower())
      if ((c == QLatin1Char('d') || c == QLatin1Char('m') || c == QLatin1Char('y')) && !order.contains(c)) order += c;
    // A format that lacks one of the three letters cannot give an order, so day, month, year is
    // assumed.
    if (order.size() != 3) order = QStringLiteral("dmy");
    int day = 0, month = 0, year = 0;
    for (int k = 0; k < 3; ++k) {
      const int v = m.captured(k + 1).toInt();
      if (order[k] == QLatin1Char('d')) day = v;
      else if (order[k] == QLatin1Char('m')) month = v;
      else {
        year = v;
        // Years of one or two digits fall between 1950 and 2049: 49 becomes 2049 and 50 becomes
        // 1950. Longer years are taken as written.
        if (m.captured(k + 1).size() <= 2) year += year < 50 ? 2000 : 1900;
      }
    }
    const QDate d(year, month, day);
    const QTime t = makeTime(m.captured(4), m.captured(5), m.captured(6), m.captured(7), m.captured(8));
    if (d.isValid() && t.isValid()) return QDateTime(d, t);
    return {};
  }
  if (auto m = timeOnly.match(s); m.hasMatch()) {
    const QTime t = makeTime(m.captured(1), m.captured(2), m.captured(3), m.captured(4), m.captured(5));
    // A time alone is placed on 30 December 1899, day zero of Delphi and OLE dates.
    if (t.isValid()) return QDateTime(QDate(1899, 12, 30), t);
  }
  return {};
}

// Blanks around names and empty entries are dropped: "A; B;;" gives A and B.
QStringList SplitFieldNames(const QString& list) {
  QStringList out;
  for (const QString& p : list.split(QLatin1Char(';'))) {
    const QString n = p.trimmed();
    if (!n.isEmpty()) out << n;
  }
  return out;
}

// ======================================================================== TField

namespace {

// Reads a number typed with the separators in FormatSettings. With ',' as the decimal and '.' as
// the thousand separator, "1.234,56" becomes 1234.56.
double ParseFloat(const QString& text, bool* ok) {
  QString t = text.trimmed();
  const TFormatSettings& fs = FormatSettings();
  if (fs.DecimalSeparator != QLatin1Char('.')) {
    // Thousand separators must go first; once the decimal separator has become '.', removing a '.'
    // used for thousands would delete it too.
    t.remove(fs.ThousandSeparator);
    t.replace(fs.DecimalSeparator, QLatin1Char('.'));
  }
  return QLocale::c().toDouble(t, ok);
}

bool IsNullValue(const QVariant& v) { return !v.isValid() || v.isNull(); }

}  // namespace

TField::TField(QObject* owner) : QObject(owner) {}

TField::~TField() {
  if (FDataSet) {
    TDataSet* ds = FDataSet;
    ds->FFields.FList.removeAll(this);
    // FByName is emptied whole because it may still lead to this field, which is about to
    // disappear.
    ds->FFields.FByName.clear();
    // The link is cut before the notice goes out, and the notice carries no field, so listeners
    // are not handed an object under destruction.
    FDataSet = nullptr;
    ds->FieldChanged(nullptr, false);
  }
}

// Moves the field to another dataset, or detaches it when `ds` is null. All checks stand before
// the first change, so a refusal raised there leaves the field where it was. Both datasets must be
// closed and the name must be free in the new one.
void TField::SetDataSet(TDataSet* ds) {
  if (ds == FDataSet) return;
  if (ds && ds->Active()) ds->DatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
  if (FDataSet && FDataSet->Active())
    FDataSet->DatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
  if (ds && !FFieldName.isEmpty() && ds->FindField(FFieldName))
    ds->DatabaseError(QStringLiteral("Duplicate field name '%1'").arg(FFieldName));
  if (FDataSet) {
    TDataSet* old = FDataSet;
    old->FFields.FList.removeAll(this);
    old->FFields.FByName.clear();
    FDataSet = nullptr;
    old->FieldChanged(nullptr, false);
  }
  FDataSet = ds;
  if (ds) {
    ds->FFields.FList << this;
    ds->FFields.FByName.clear();
    ds->FieldChanged(this, false);
  }
}

void TField::SetFieldName(const QString& name) {
  if (name == FFieldName) return;
  if (FDataSet) {
    if (FDataSet->Active()) FDataSet->DatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
    // Finding this same field under the new name is no clash, so the name can still be changed to
    // another spelling that resolves to it.
    if (TField* other = FDataSet->FindField(name); other && other != this)
      FDataSet->DatabaseError(QStringLiteral("Duplicate field name '%1'").arg(name));
  }
  FFieldName = name;
  if (FDataSet) {
    FDataSet->FFields.FByName.clear();
    FDataSet->FieldChanged(this, false);
  }
}

void TField::SetFieldKind(TFieldKind kind) {
  if (kind == FFieldKind) return;
  if (FDataSet && FDataSet->Active())
    FDataSet->DatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
  FFieldKind = kind;
  if (FDataSet) FDataSet->FieldChanged(this, false);
}

// This and the other display setters notify with true, while changes of dataset, name or kind
// notify with false; the dataset can thus tell a change of looks from a change of structure.
void TField::SetDisplayLabel(const QString& s) {
  if (s == FDisplayLabel) return;
  FDisplayLabel = s;
  if (FDataSet) FDataSet->FieldChanged(this, true);
}

void TField::SetVisible(bool v) {
  if (v == FVisible) return;
  FVisible = v;
  if (FDataSet) FDataSet->FieldChanged(this, true);
}

void TField::SetDisplayFormat(const QString& f) {
  if (f == FDisplayFormat) return;
  FDisplayFormat = f;
  if (FDataSet) FDataSet->FieldChanged(this, true);
}

// A width set explicitly wins. Otherwise text takes its size, or 20 when it has none, and other
// types a fixed width: 6 is enough for -32768 and 11 for -2147483648.
int TField::DisplayWidth() const {
  if (FDisplayWidth > 0) return FDisplayWidth;
  switch (FDataType) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
      return FSize > 0 ? FSize : 20;
    case TFieldType::ftSmallint: return 6;
    case TFieldType::ftInteger: return 11;
    case TFieldType::ftLargeint: return 15;
    case TFieldType::ftFloat:
    case TFieldType::ftBCD: return 10;
    case TFieldType::ftDate: return 10;
    case TFieldType::ftTime: return 10;
    case TFieldType::ftDateTime: return 18;
    case TFieldType::ftBoolean: return 5;
    default: return 10;
  }
}

int TField::Index() const { return FDataSet ? FDataSet->Fields().IndexOf(this) : -1; }

// Out-of-range positions move the field to the nearest end: with five fields, 9 becomes 4. An
// attached field is itself in the list, so the upper bound is at least 0. Does nothing without a
// dataset.
void TField::SetIndex(int i) {
  if (!FDataSet) return;
  QList<TField*>& l = FDataSet->FFields.FList;
  const int from = int(l.indexOf(this));
  const int to = std::clamp(i, 0, int(l.size()) - 1);
  if (from < 0 || from == to) return;
  l.move(from, to);
  FDataSet->FieldChanged(this, true);
}

void TField::SetLookupDataSet(TDataSet* ds) { FLookupDataSet = ds; }
TDataSet* TField::LookupDataSet() const { return FLookupDataSet.data(); }

QVariant TField::Value() const { return FDataSet ? FDataSet->GetFieldValue(this) : QVariant(); }

// Writing without a dataset throws, whereas Value and IsNull simply report null in that case.
void TField::SetValue(const QVariant& v) {
  if (!FDataSet) throw EDatabaseError(QStringLiteral("Field '%1' has no dataset").arg(DisplayName()));
  FDataSet->SetFieldValue(this, v);
}

bool TField::IsNull() const { return FDataSet ? IsNullValue(FDataSet->GetFieldValue(this)) : true; }

QString TField::Prefixed(const QString& message) const {
  const QString n = FDataSet ? FDataSet->objectName() : QString();
  return n.isEmpty() ? message : n + QStringLiteral(": ") + message;
}

// General conversion by data type. Subclasses override it to add their own text parsing, range
// rules and error messages.
QVariant TField::ConvertValue(const QVariant& v) const { return CoerceToFieldType(v, FDataType); }

void TField::CheckValue(const QVariant&) const {}

QString TField::GetText(bool) const {
  const QVariant v = Value();
  if (IsNullValue(v)) return QString();
  return v.toString();
}

QString TField::AsString() const { return GetText(false); }

void TField::SetAsString(const QString& s) { SetValue(s); }

int TField::AsInteger() const {
  const QVariant v = Value();
  if (IsNullValue(v)) return 0;
  switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
      return int(std::llround(v.toDouble()));
    case QMetaType::Bool:
      return v.toBool() ? 1 : 0;
    case QMetaType::QString: {
      bool ok = false;
      const int i = v.toString().trimmed().toInt(&ok);
      if (!ok) throw EDatabaseError(QStringLiteral("'%1' no es un valor entero válido").arg(v.toString()));
      return i;
    }
    default: {
      bool ok = false;
      const int i = v.toInt(&ok);
      if (!ok) throw EDatabaseError(QStringLiteral("No se puede convertir un valor de tipo (%1) a entero").arg(QString::fromLatin1(v.typeName())));
      return i;
    }
  }
}

qint64 TField::AsLargeInt() const {
  const QVariant v = Value();
  if (IsNullValue(v)) return 0;
  if (v.typeId() == QMetaType::Double) return std::llround(v.toDouble());
  if (v.typeId() == QMetaType::QString) {
    bool ok = false;
    const qint64 i = v.toString().trimmed().toLongLong(&ok);
    if (!ok) throw EDatabaseError(QStringLiteral("'%1' no es un valor entero válido").arg(v.toString()));
    return i;
  }
  return v.toLongLong();
}

// Null reads as 0. Text goes through ParseFloat, so it must use the separators in FormatSettings;
// other text throws.
double TField::AsFloat() const {
  const QVariant v = Value();
  if (IsNullValue(v)) return 0.0;
  if (v.typeId() == QMetaType::QString) {
    bool ok = false;
    const double d = ParseFloat(v.toString(), &ok);
    if (!ok) throw EDatabaseError(QStringLiteral("'%1' no es un valor numérico válido").arg(v.toString()));
    return d;
  }
  return v.toDouble();
}

// Null gives an invalid QDateTime, a bare date gets midnight, and text that cannot be read throws.
QDateTime TField::AsDateTime() const {
  const QVariant v = Value();
  if (IsNullValue(v)) return {};
  if (v.typeId() == QMetaType::QDateTime) return v.toDateTime();
  if (v.typeId() == QMetaType::QDate) return QDateTime(v.toDate(), QTime(0, 0));
  if (v.typeId() == QMetaType::QString) {
    const QDateTime d = StrToDateTimeDef(v.toString());
    if (!d.isValid()) throw EDatabaseError(QStringLiteral("'%1' no es una fecha y hora válida").arg(v.toString()));
    return d;
  }
  return v.toDateTime();
}

// Text counts as true only if it is TRUE, T, S or 1, ignoring case and outer blanks. Other text is
// false and raises no error.
bool TField::AsBoolean() const {
  const QVariant v = Value();
  if (IsNullValue(v)) return false;
  if (v.typeId() == QMetaType::QString) {
    const QString s = v.toString().trimmed().toUpper();
    return s == QLatin1String("TRUE") || s == QLatin1String("T") || s == QLatin1String("S") || s == QLatin1String("1");
  }
  return v.toBool();
}

// The text for editing. OnGetText receives the default text and may replace it; the false flag
// tells the handler that this is not for display. DisplayText works the same way with true.
QString TField::Text() const {
  if (OnGetText) {
    QString t = GetText(false);
    OnGetText(const_cast<TField&>(*this), t, false);
    return t;
  }
  return GetText(false);
}

void TField::SetText(const QString& s) {
  // The handler takes the place of the normal assignment, so it has to store the value itself.
  if (OnSetText) OnSetText(*this, s);
  else SetAsString(s);
}

QString TField::DisplayText() const {
  if (OnGetText) {
    QString t = GetText(true);
    OnGetText(const_cast<TField&>(*this), t, true);
    return t;
  }
  return GetText(true);
}

QVariant TField::OldValue() const { return FDataSet ? FDataSet->GetOldValue(this) : QVariant(); }
QVariant TField::NewValue() const { return FDataSet ? FDataSet->GetNewValue(this) : QVariant(); }
void TField::SetNewValue(const QVariant& v) {
  if (!FDataSet) throw EDatabaseError(QStringLiteral("Field '%1' has no dataset").arg(DisplayName()));
  FDataSet->SetNewValue(this, v);
}
QVariant TField::CurValue() const { return FDataSet ? FDataSet->GetCurValue(this) : QVariant(); }

bool TField::CanModify() const {
  if (!FDataSet || FReadOnly) return false;
  const TDataSetState s = FDataSet->State();
  // While calculated fields are being worked out, only fields without stored data may be written,
  // so the calculation cannot alter the record.
  if (s == TDataSetState::dsCalcFields) return !IsDataField();
  if (s != TDataSetState::dsEdit && s != TDataSetState::dsInsert) return false;
  // A field that is not a data field can be edited even when the dataset itself refuses changes.
  return !IsDataField() || FDataSet->CanModify();
}

// ---- TStringField

TStringField::TStringField(QObject* owner) : TField(owner) {
  SetDataType(TFieldType::ftString);
  SetSize(20);
}

// Refuses text longer than the field only for data fields with a size. Other fields never fail
// here, since StringValue cuts their text to fit.
void TStringField::CheckValue(const QVariant& v) const {
  if (IsDataField() && Size() > 0 && v.typeId() == QMetaType::QString && v.toString().size() > Size())
    throw EDatabaseError(QStringLiteral("El valor del campo '%1' es demasiado largo: %2 caracteres, a lo sumo %3")
                             .arg(DisplayName())
                             .arg(v.toString().size())
                             .arg(Size()));
}

namespace {
// Text values as the platform stores them: an empty text is null; fixed-width text without its
// trailing blanks; calculated text cut to the field's size.
QVariant StringValue(const TField& f, const QVariant& v) {
  if (IsNullValue(v)) return QVariant();
  // Dates and doubles use this unit's own conversions, so the text follows the shared separators
  // and date formats instead of QVariant's defaults.
  QString s = v.typeId() == QMetaType::QDateTime ? DateTimeToStr(v.toDateTime())
              : v.typeId() == QMetaType::Double  ? FloatToStr(v.toDouble())
              : v.typeId() == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray())
                                                   : v.toString();
  if (f.DataType() == TFieldType::ftFixedChar) {
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == QLatin1Char(' ')) --n;
    s.truncate(n);
  }
  if (!f.IsDataField() && f.Size() > 0 && s.size() > f.Size()) s.truncate(f.Size());
  // Tested after the trimming, so fixed-width text made only of blanks also becomes null.
  if (s.isEmpty()) return QVariant();
  return s;
}
}  // namespace

QVariant TStringField::ConvertValue(const QVariant& v) const { return StringValue(*this, v); }

// ---- numbers

QString TNumericField::GetText(bool displayText) const {
  const QVariant v = Value();
  if (IsNullValue(v)) return QString();
  // Display and editing have separate masks. Without a mask the plain number is written, with no
  // thousand separators.
  const QString& fmt = displayText ? DisplayFormat() : EditFormat();
  if (!fmt.isEmpty()) return FormatFloat(fmt, v.toDouble());
  return v.toString();
}

TIntegerField::TIntegerField(QObject* owner) : TNumericField(owner) {
  SetDataType(TFieldType::ftInteger);
  SetAlignment(Qt::AlignRight);
}

// The limits follow DataType at run time, so TSmallintField gets its narrower range without
// overriding anything.
qint64 TIntegerField::TypeMin() const {
  return DataType() == TFieldType::ftSmallint ? -32768 : std::numeric_limits<int>::min();
}
qint64 TIntegerField::TypeMax() const { return DataType() == TFieldType::ftSmallint ? 32767 : std::numeric_limits<int>::max(); }

// Converts to a whole number by source type and then checks the range. Blank text is null,
// fractions in doubles are rounded, and fractions in text are refused.
QVariant TIntegerField::ConvertValue(const QVariant& v) const {
  if (IsNullValue(v)) return QVariant();
  qint64 n = 0;
  switch (v.typeId()) {
    case QMetaType::QString: {
      const QString s = v.toString().trimmed();
      if (s.isEmpty()) return QVariant();
      bool ok = false;
      n = s.toLongLong(&ok);
      if (!ok) throw EDatabaseError(QStringLiteral("'%1' no es un valor entero válido para el campo '%2'").arg(v.toString(), DisplayName()));
      break;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
      const double d = v.toDouble();
      // Checked before rounding, because llround has no defined result for infinity or NaN.
      if (!std::isfinite(d)) throw EDatabaseError(QStringLiteral("'%1' no es un valor entero válido para el campo '%2'").arg(v.toString(), DisplayName()));
      n = std::llround(d);
      break;
    }
    case QMetaType::Bool: n = v.toBool() ? 1 : 0; break;
    default: {
      bool ok = false;
      n = v.toLongLong(&ok);
      if (!ok) throw EDatabaseError(QStringLiteral("'%1' no es un valor entero válido para el campo '%2'").arg(v.toString(), DisplayName()));
    }
  }
  // Both limits at 0 mean that no range was set, and the limits of the type apply. With 1 and 99,
  // a value of 100 is refused and the message shows the range in force.
  const qint64 lo = (FMin != 0 || FMax != 0) ? FMin : TypeMin();
  const qint64 hi = (FMin != 0 || FMax != 0) ? FMax : TypeMax();
  if (n < lo || n > hi)
    throw EDatabaseError(QStringLiteral("%1 no es un valor válido para el campo '%2'. El rango permitido es de %3 a %4").arg(n).arg(DisplayName()).arg(lo).arg(hi));
  return int(n);
}

// Nothing left to check: ConvertValue has already enforced the range.
void TIntegerField::CheckValue(const QVariant&) const {}

// Runs after the TIntegerField constructor and replaces its ftInteger, which is what switches
// TypeMin and TypeMax to the 16-bit limits.
TSmallintField::TSmallintField(QObject* owner) : TIntegerField(owner) { SetDataType(TFieldType::ftSmallint); }

TLargeintField::TLargeintField(QObject* owner) : TNumericField(owner) {
  SetDataType(TFieldType::ftLargeint);
  SetAlignment(Qt::AlignRight);
}

// Follows the integer rules for null, blank text, and rounding of doubles, but applies no
// configured range.
QVariant TLargeintField::ConvertValue(const QVariant& v) const {
  if (IsNullValue(v)) return QVariant();
  if (v.typeId() == QMetaType::QString) {
    const QString s = v.toString().trimmed();
    if (s.isEmpty()) return QVariant();
    bool ok = false;
    const qlonglong n = s.toLongLong(&ok);
    if (!ok) throw EDatabaseError(QStringLiteral("'%1' no es un valor entero válido para el campo '%2'").arg(v.toString(), DisplayName()));
    return n;
  }
  if (v.typeId() == QMetaType::Double) return qlonglong(std::llround(v.toDouble()));
  bool ok = false;
  const qlonglong n = v.toLongLong(&ok);
  if (!ok) throw EDatabaseError(QStringLiteral("'%1' no es un valor entero válido para el campo '%2'").arg(v.toString(), DisplayName()));
  return n;
}

TFloatField::TFloatField(QObject* owner) : TNumericField(owner) {
  SetDataType(TFieldType::ftFloat);
  SetAlignment(Qt::AlignRight);
}

QVariant TFloatField::ConvertValue(const QVariant& v) const {
  if (IsNullValue(v)) return QVariant();
  if (v.typeId() == QMetaType::QString) {
    const QString s = v.toString().trimmed();
    if (s.isEmpty()) return QVariant();
    bool ok = false;
    const double d = ParseFloat(s, &ok);
    if (!ok) throw EDatabaseError(QStringLiteral("'%1' no es un valor numérico válido para el campo '%2'").arg(v.toString(), DisplayName()));
    return d;
  }
  bool ok = false;
  const double d = v.toDouble(&ok);
  if (!ok) throw EDatabaseError(QStringLiteral("'%1' no es un valor numérico válido para el campo '%2'").arg(v.toString(), DisplayName()));
  return d;
}

// The first rule that applies wins: the mask, then the currency form (display only), then a
// limited precision, and finally FloatToStr.
QString TFloatField::GetText(bool displayText) const {
  const QVariant v = Value();
  if (IsNullValue(v)) return QString();
  const double d = v.toDouble();
  const QString& fmt = displayText ? DisplayFormat() : EditFormat();
  if (!fmt.isEmpty()) return FormatFloat(fmt, d);
  const TFormatSettings& fs = FormatSettings();
  if (FCurrency && displayText) {
    QString f = QStringLiteral("#,##0");
    // Two currency decimals give the mask "#,##0.00"; none leaves out the point as well.
    if (fs.CurrencyDecimals > 0) f += QLatin1Char('.') + QString(fs.CurrencyDecimals, QLatin1Char('0'));
    // The magnitude is formatted alone so that the minus can stand before the currency text:
    // -1234.5 gives "-", the currency text, then 1,234.50.
    const QString num = FormatFloat(f, std::fabs(d), fs);
    return (d < 0 ? QStringLiteral("-") : QString()) + fs.CurrencyString + num;
  }
  // Significant digits, not decimals: a precision of 4 writes 3.14159 as 3.142. From 15 up,
  // FloatToStr already gives the same digits.
  if (FPrecision > 0 && FPrecision < 15) {
    QString s = QString::number(d, 'g', FPrecision);
    if (fs.DecimalSeparator != QLatin1Char('.')) s.replace(QLatin1Char('.'), fs.DecimalSeparator);
    return s;
  }
  return FloatToStr(d, fs);
}

// Only the type tag differs: values are converted and held as doubles, as in TFloatField.
TBCDField::TBCDField(QObject* owner) : TFloatField(owner) { SetDataType(TFieldType::ftBCD); }

// ---- dates

TDateTimeField::TDateTimeField(QObject* owner) : TField(owner) { SetDataType(TFieldType::ftDateTime); }

// An invalid QDateTime or QDate becomes null without complaint, while text that cannot be read
// throws. A bare date gets midnight.
QVariant TDateTimeField::ConvertValue(const QVariant& v) const {
  if (IsNullValue(v)) return QVariant();
  switch (v.typeId()) {
    case QMetaType::QDateTime: return v.toDateTime().isValid() ? v : QVariant();
    case QMetaType::QDate: return v.toDate().isValid() ? QVariant(QDateTime(v.toDate(), QTime(0, 0))) : QVariant();
    case QMetaType::QString: {
      const QString s = v.toString().trimmed();
      if (s.isEmpty()) return QVariant();
      const QDateTime d = StrToDateTimeDef(s);
      if (!d.isValid()) throw EDatabaseError(QStringLiteral("'%1' no es una fecha y hora válida").arg(v.toString()));
      return d;
    }
    default: {
      const QVariant c = CoerceToFieldType(v, DataType());
      if (!c.isValid()) throw EDatabaseError(QStringLiteral("'%1' no es una fecha y hora válida").arg(v.toString()));
      return c;
    }
  }
}

QString TDateTimeField::GetText(bool displayText) const {
  const QVariant v = Value();
  if (IsNullValue(v)) return QString();
  const QDateTime d = v.toDateTime();
  // The mask serves display only; the text for editing keeps the general form of DateTimeToStr.
  if (displayText && !DisplayFormat().isEmpty()) return FormatDateTime(DisplayFormat(), d);
  return DateTimeToStr(d);
}

TDateField::TDateField(QObject* owner) : TDateTimeField(owner) { SetDataType(TFieldType::ftDate); }

// Keeps the date and resets the time to midnight, so values for the same day compare equal. The
// result is still a QDateTime, the type GetText reads. Text is handled here, not in the base
// class, to give an error that speaks of a date.
QVariant TDateField::ConvertValue(const QVariant& v) const {
  if (v.typeId() == QMetaType::QString) {
    const QString s = v.toString().trimmed();
    if (s.isEmpty()) return QVariant();
    const QDateTime d = StrToDateTimeDef(s);
    if (!d.isValid()) throw EDatabaseError(QStringLiteral("'%1' no es una fecha válida").arg(v.toString()));
    return QDateTime(d.date(), QTime(0, 0));
  }
  const QVariant c = TDateTimeField::ConvertValue(v);
  if (!c.isValid()) return c;
  return QDateTime(c.toDateTime().date(), QTime(0, 0));
}

QString TDateField::GetText(bool displayText) const {
  const QVariant v = Value();
  if (IsNullValue(v)) return QString();
  const QDateTime d = v.toDateTime();
  if (displayText && !DisplayFormat().isEmpty()) return FormatDateTime(DisplayFormat(), d);
  return FormatDateTime(FormatSettings().ShortDateFormat, d);
}

TTimeField::TTimeField(QObject* owner) : TDateTimeField(owner) { SetDataType(TFieldType::ftTime); }

QString TTimeField::GetText(bool displayText) const {
  const QVariant v = Value();
  if (IsNullValue(v)) return QString();
  const QDateTime d = v.toDateTime();
  if (displayText && !DisplayFormat().isEmpty()) return FormatDateTime(DisplayFormat(), d);
  return FormatDateTime(FormatSettings().LongTimeFormat, d);
}

// ---- others

TBooleanField::TBooleanField(QObject* owner) : TField(owner) { SetDataType(TFieldType::ftBoolean); }

QVariant TBooleanField::ConvertValue(const QVariant& v) const {
  if (IsNullValue(v)) return QVariant();
  if (v.typeId() == QMetaType::QString) {
    const QString s = v.toString().trimmed();
    if (s.isEmpty()) return QVariant();
    const QStringList parts = FDisplayValues.split(QLatin1Char(';'));
    const QString t = parts.value(0), f = parts.value(1);
    // Any leading part of a display word is enough: with "Verdadero;Falso", "v" gives true and
    // "fal" gives false. The true word is tried first, so it wins when both share the typed
    // beginning.
    if (!t.isEmpty() && t.startsWith(s, Qt::CaseInsensitive)) return true;
    if (!f.isEmpty() && f.startsWith(s, Qt::CaseInsensitive)) return false;
    // TRUE, T, 1 and their opposites are accepted as well, but only after the display words have
    // failed to match.
    const QString u = s.toUpper();
    if (u == QLatin1String("TRUE") || u == QLatin1String("T") || u == QLatin1String("1")) return true;
    if (u == QLatin1String("FALSE") || u == QLatin1String("F") || u == QLatin1String("0")) return false;
    throw EDatabaseError(QStringLiteral("'%1' no es un valor lógico válido para el campo '%2'").arg(v.toString(), DisplayName()));
  }
  return v.toBool();
}

QString TBooleanField::GetText(bool) const {
  const QVariant v = Value();
  if (IsNullValue(v)) return QString();
  const QStringList parts = FDisplayValues.split(QLatin1Char(';'));
  // value() gives empty text when the list has no such word, so an incomplete setting does not
  // fail.
  return v.toBool() ? parts.value(0) : parts.value(1);
}

TBlobField::TBlobField(QObject* owner) : TField(owner) { SetDataType(TFieldType::ftBlob); }

QVariant TBlobField::ConvertValue(const QVariant& v) const {
  if (IsNullValue(v)) return QVariant();
  // Text is stored as UTF-8 bytes, and GetText decodes it the same way.
  if (v.typeId() == QMetaType::QString) return v.toString().toUtf8();
  return v.toByteArray();
}

QString TBlobField::GetText(bool displayText) const {
  const QVariant v = Value();
  if (displayText) {
    const QString kind = DataType() == TFieldType::ftMemo ? QStringLiteral("MEMO") : QStringLiteral("BLOB");
    // On display the content is replaced by a marker whose case tells whether there is data:
    // "(memo)" for null and "(MEMO)" for a filled one.
    return QLatin1Char('(') + (IsNullValue(v) ? kind.toLower() : kind) + QLatin1Char(')');
  }
  if (IsNullValue(v)) return QString();
  if (v.typeId() == QMetaType::QByteArray) return QString::fromUtf8(v.toByteArray());
  return v.toString();
}

TMemoField::TMemoField(QObject* owner) : TBlobField(owner) { SetDataType(TFieldType::ftMemo); }

// Unlike its base class it keeps text, not bytes; bytes received are decoded as UTF-8, and empty
// text becomes null.
QVariant TMemoField::ConvertValue(const QVariant& v) const {
  if (IsNullValue(v)) return QVariant();
  const QString s = v.typeId() == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray()) : v.toString();
  return s.isEmpty() ? QVariant() : QVariant(s);
}

TVariantField::TVariantField(QObject* owner) : TField(owner) {}

// Creates a field owned by `ds`, which must exist and be closed. A `tamano` of zero or less leaves
// the default size of the type, such as 20 for text.
TField* CrearCampo(TDataSet* ds, TFieldType tipo, const QString& nombre, int tamano, const QString& etiqueta,
                   TFieldKind clase) {
  TField* f = CreateFieldForType(tipo, ds);
  f->setObjectName(ds->objectName() + nombre);
  f->SetFieldName(nombre);
  f->SetFieldKind(clase);
  if (tamano > 0) f->SetSize(tamano);
  f->SetDisplayLabel(etiqueta);
  // Attached last: the name, kind and label setters stay silent while there is no dataset, and the
  // duplicate check in SetDataSet needs the name already in place.
  f->SetDataSet(ds);
  return f;
}

// Chooses the field class for a data type; the new object belongs to `owner`. Fixed-width text
// shares TStringField with ordinary text and is told apart by SetFixedChar.
TField* CreateFieldForType(TFieldType t, QObject* owner) {
  switch (t) {
    case TFieldType::ftString: return new TStringField(owner);
    case TFieldType::ftFixedChar: {
      auto* f = new TStringField(owner);
      f->SetFixedChar(true);
      return f;
    }
    case TFieldType::ftSmallint: return new TSmallintField(owner);
    case TFieldType::ftInteger: return new TIntegerField(owner);
    case TFieldType::ftLargeint: return new TLargeintField(owner);
    case TFieldType::ftFloat: return new TFloatField(owner);
    case TFieldType::ftBCD: return new TBCDField(owner);
    case TFieldType::ftDate: return new TDateField(owner);
    case TFieldType::ftTime: return new TTimeField(owner);
    case TFieldType::ftDateTime: return new TDateTimeField(owner);
    case TFieldType::ftBoolean: return new TBooleanField(owner);
    case TFieldType::ftMemo: return new TMemoField(owner);
    case TFieldType::ftBlob: return new TBlobField(owner);
    case TFieldType::ftUnknown: return new TVariantField(owner);
  }
  return new TVariantField(owner);
}

// Builds a field from its definition and attaches it when `ds` is given; with a null `ds` it stays
// detached and unnamed as a component.
TField* TFieldDef::CreateField(QObject* owner, TDataSet* ds) const {
  TField* f = CreateFieldForType(DataType, owner);
  f->SetFieldName(Name);
  // Size has a meaning only for text and BCD. Setting 0 elsewhere keeps a size in the definition
  // from reaching other types.
  if (IsTextType(DataType) || DataType == TFieldType::ftBCD) f->SetSize(Size);
  else f->SetSize(0);
  // A definition without a precision gets 15.
  if (auto* bcd = qobject_cast<TBCDField*>(f)) bcd->SetPrecision(Precision > 0 ? Precision : 15);
  f->SetRequired(Required);
  f->SetProviderFlags(ProviderFlags);
  f->SetOrigin(Origin);
  if (ds) {
    // A component name: what is no ASCII letter, digit or underscore becomes "_".
    QString n = ds->objectName() + Name;
    for (QChar& c : n)
      if (!(c.isDigit() && c.unicode() < 128) && !(c.unicode() < 128 && c.isLetter()) && c != u'_') c = u'_';
    f->setObjectName(n);
    // Comes after the other settings so that the dataset is told about a field that is already
    // complete.
    f->SetDataSet(ds);
  }
  return f;
}

void TFieldDefs::Add(const QString& name, TFieldType type, int size, bool required) {
  TFieldDef d;
  d.Name = name;
  d.DataType = type;
  d.Size = size;
  d.Required = required;
  FItems << d;
}

// Ignores case and returns the first match, or -1 when there is none.
int TFieldDefs::IndexOf(const QString& name) const {
  for (int i = 0; i < FItems.size(); ++i)
    if (FItems[i].Name.compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

// Returns null for an unknown name. The pointer leads into FItems, so it must not be kept across a
// later Add, which may move the items.
const TFieldDef* TFieldDefs::Find(const QString& name) const {
  const int i = IndexOf(name);
  return i < 0 ? nullptr : &FItems[i];
}


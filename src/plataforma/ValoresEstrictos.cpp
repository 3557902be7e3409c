/*
 * Converts loosely typed values and text into exact ones: the stored type or the characters decide
 * whether a value is taken, and a refusal is an empty optional rather than a rounded or repaired
 * result.
 */
#include "ValoresEstrictos.h"

#include <cmath>

std::optional<qint64> EnteroEstricto(const QVariant& v, qint64 minimo, qint64 maximo) {
  std::optional<qint64> n;
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
      n = v.toLongLong();
      break;
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
      // A larger unsigned value would turn negative in the cast, so it leaves n empty.
      if (v.toULongLong() <= quint64(std::numeric_limits<qint64>::max())) n = qint64(v.toULongLong());
      break;
    case QMetaType::Double:
    case QMetaType::Float: {
      const double d = v.toDouble();
      // 2^63 itself does not fit: compare with the doubles either side of the range.
      if (std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0) n = qint64(d);
      break;
    }
    case QMetaType::QString: {
      bool ok = false;
      const QString s = v.toString();
      const qint64 x = s.toLongLong(&ok);
      // toLongLong ignores blanks around the number, so " 12" would pass without the comparison
      // with the trimmed text.
      if (ok && s == s.trimmed()) n = x;
      break;
    }
    default:
      break;
  }
  if (n && (*n < minimo || *n > maximo)) n.reset();
  return n;
}

std::optional<double> NumeroEstricto(const QVariant& v) {
  bool ok = false;
  double d = 0;
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
      d = v.toDouble(&ok);
      break;
    case QMetaType::QString: {
      const QString s = v.toString();
      d = s.toDouble(&ok);
      ok = ok && s == s.trimmed();
      break;
    }
    default:
      break;
  }
  // The texts "inf" and "nan" parse with ok true, hence the separate test for finiteness.
  if (!ok || !std::isfinite(d)) return std::nullopt;
  return d;
}

std::optional<QByteArray> Base64Estricto(const QString& texto) {
  if (texto.size() % 4 != 0) return std::nullopt;
  for (QChar c : texto)
    if (c.unicode() > 127) return std::nullopt;
  const QByteArray latin = texto.toLatin1();
  auto r = QByteArray::fromBase64Encoding(latin, QByteArray::AbortOnBase64DecodingErrors);
  // Encoding again and comparing demands the canonical form: "QR==" carries the byte 0x41, which
  // encodes as "QQ==", so it is refused. An empty text gives an empty array, not a refusal.
  if (!r || r.decoded.toBase64() != latin) return std::nullopt;
  return r.decoded;
}

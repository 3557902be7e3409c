#pragma once
// Conversions that refuse what they cannot take exactly, for values that come from outside.
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>

// An integer within [minimo, maximo]: integer values, whole finite doubles, and texts that are a
// whole decimal number. Booleans, fractions, texts with anything else and values out of range give
// nothing (QVariant::toInt takes 3.7 as 4, true as 1).
std::optional<qint64> EnteroEstricto(const QVariant& v, qint64 minimo, qint64 maximo);
// A finite number: numeric values and texts that are a decimal number.
std::optional<double> NumeroEstricto(const QVariant& v);
// Base64 (standard alphabet, with its padding) exactly as an encoder writes it: "A", "AB" or a cut
// text, which lenient decoders turn into other bytes, give nothing.
std::optional<QByteArray> Base64Estricto(const QString& texto);

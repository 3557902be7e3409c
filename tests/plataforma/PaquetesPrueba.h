/*
 * Builds sample packets and compares values strictly, so that a test can tell whether something
 * written and read back kept both its type and its content. Campo makes the columns,
 * PaqueteDeTodosLosTipos gathers them with a typical row and a nearly empty one, and MismoValor
 * judges the cells, calling itself for nested lists. The definitions sit in an unnamed namespace,
 * so each source file that includes the header gets its own copy and no symbols clash at link
 * time.
 */
#pragma once
// Values and packets shared by the tests of the two encodings of the service's documents.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QVariant>
#include <cmath>

#include "Paquete.h"

namespace {

// Same Qt type and same value (NaN equal to NaN, the sign of zero kept), through nested lists.
::testing::AssertionResult MismoValor(const QVariant& a, const QVariant& b) {
  if (a.isValid() != b.isValid())
    return ::testing::AssertionFailure() << "validity " << a.isValid() << " vs " << b.isValid();
  if (!a.isValid()) return ::testing::AssertionSuccess();
  // This comes before the general comparison at the end because QVariant's == converts between
  // numbers: an int 5 and a double 5.0 would pass as equal.
  if (a.typeId() != b.typeId())
    return ::testing::AssertionFailure() << "type " << a.typeName() << " vs " << b.typeName();
  if (a.typeId() == QMetaType::QVariantList) {
    const QVariantList la = a.toList(), lb = b.toList();
    if (la.size() != lb.size()) return ::testing::AssertionFailure() << "list size";
    for (qsizetype i = 0; i < la.size(); ++i) {
      auto r = MismoValor(la[i], lb[i]);
      if (!r) return r << " at [" << i << "]";
    }
    return ::testing::AssertionSuccess();
  }
  if (a.typeId() == QMetaType::Double) {
    const double x = a.toDouble(), y = b.toDouble();
    if ((std::isnan(x) && std::isnan(y)) || (x == y && std::signbit(x) == std::signbit(y)))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << x << " vs " << y;
  }
  if (a.typeId() == QMetaType::QDateTime) {
    const QDateTime x = a.toDateTime(), y = b.toDateTime();
    // Dates and clock times are compared, not instants, so a different time zone is not noticed;
    // two invalid values count as equal.
    if (x.isValid() != y.isValid() || (x.isValid() && (x.date() != y.date() || x.time() != y.time())))
      return ::testing::AssertionFailure() << x.toString(Qt::ISODateWithMs).toStdString() << " vs "
                                           << y.toString(Qt::ISODateWithMs).toStdString();
    return ::testing::AssertionSuccess();
  }
  if (a != b)
    return ::testing::AssertionFailure() << a.toString().toStdString() << " vs " << b.toString().toStdString();
  return ::testing::AssertionSuccess();
}

const QDateTime kMomento(QDate(2026, 12, 22), QTime(10, 11, 12, 345));

TPacketField Campo(const char* nombre, TFieldType tipo) {
  TPacketField f;
  f.Name = nombre;
  f.DataType = tipo;
  return f;
}

// One column of every type, with a typical value each.
TDataPacket PaqueteDeTodosLosTipos() {
  TDataPacket p;
  p.Fields = {Campo("NOM_EMPR", TFieldType::ftString),  Campo("ACT_ESTA", TFieldType::ftFixedChar),
              Campo("COD_EMPR", TFieldType::ftSmallint), Campo("COD_EMPL", TFieldType::ftInteger),
              Campo("NRO_GRAN", TFieldType::ftLargeint), Campo("VAL_TASA", TFieldType::ftFloat),
              Campo("VAL_SALA", TFieldType::ftBCD),      Campo("FEC_INGR", TFieldType::ftDate),
              Campo("HOR_INGR", TFieldType::ftTime),     Campo("ACT_HORA", TFieldType::ftDateTime),
              Campo("IND_ACTI", TFieldType::ftBoolean),  Campo("OBS_NOTA", TFieldType::ftMemo),
              Campo("ARC_NOTA", TFieldType::ftBlob),     Campo("VAL_LIBR", TFieldType::ftUnknown)};
  // The indexes below follow the order of the list above: 2 is COD_EMPR, 3 is COD_EMPL and 6 is
  // VAL_SALA. A column inserted earlier shifts them, and the row values too.
  p.Fields[2].Size = 4;
  p.Fields[2].Required = true;
  p.Fields[2].ProviderFlags = pfInUpdate | pfInWhere | pfInKey;
  p.Fields[2].Origin = "GN_EMPRE.COD_EMPR";
  p.Fields[6].Size = 15;
  p.Fields[6].Precision = 2;
  p.Fields[3].ProviderFlags = pfHidden;
  p.Rows.append(QVariantList{QString("Empresa \"Uno\""), QString("A"), 1, 1234, QVariant::fromValue<qlonglong>(1LL << 60),
                             0.25, 1500.0, QDateTime(QDate(2026, 1, 2), QTime(0, 0)),
                             QDateTime(QDate(1899, 12, 30), QTime(7, 45, 1, 2)), kMomento, true,
                             QString("línea 1\r\nlínea 2"), QByteArray("\x89PNG\0", 5), QDate(2026, 3, 4)});
  // Nulls everywhere, and empty text that must stay empty text.
  QVariantList nulos(p.Fields.size());
  // These two cells are valid QVariants holding something empty, unlike the others, which are
  // invalid and stand for null; MismoValor catches an encoding that merges the two.
  nulos[0] = QString("");
  nulos[12] = QByteArray();
  p.Rows.append(nulos);
  p.Eof = false;
  return p;
}

}  // namespace

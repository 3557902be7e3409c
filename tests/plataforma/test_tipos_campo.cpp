// Values coerced to their field type, as packets and the engines hand them over.
#include <gtest/gtest.h>

#include <QDateTime>

#include "TiposCampo.h"

namespace {

// Hands texts and numbers to CoerceToFieldType and checks the value that comes back for the
// requested field type; input that cannot be converted must give an invalid QVariant. Dates are
// read in year-month-day form, with surrounding blanks and a missing time allowed.
TEST(TiposCampo, FechasEnTextoSeLeenEnSusFormasCanonicas) {
  struct {
    // The fraction of a second is a decimal part: ".3" means 300 ms, and ".345678" is cut to 345
    // ms.
    const char* texto;
    // A default QDateTime is invalid and marks a text that must be refused, such as 30 February.
    QDateTime esperado;
  } casos[] = {
      {"2026-12-22 10:11:12.345", QDateTime(QDate(2026, 12, 22), QTime(10, 11, 12, 345))},
      {"2026-12-22T10:11:12.3", QDateTime(QDate(2026, 12, 22), QTime(10, 11, 12, 300))},
      {"2026-12-22 10:11:12.345678", QDateTime(QDate(2026, 12, 22), QTime(10, 11, 12, 345))},
      {"2026-12-22 10:11:12", QDateTime(QDate(2026, 12, 22), QTime(10, 11, 12))},
      {"2026-12-22 10:11", QDateTime(QDate(2026, 12, 22), QTime(10, 11))},
      {" 2026-12-22 ", QDateTime(QDate(2026, 12, 22), QTime(0, 0))},
      {"2026-02-30", QDateTime()},
      {"2026-12-22 25:00", QDateTime()},
      {"22/12/2026", QDateTime()},
      {"2026-12-22 10:11:12.34x", QDateTime()},
  };
  for (const auto& c : casos) {
    const QVariant v = CoerceToFieldType(QString::fromLatin1(c.texto), TFieldType::ftDateTime);
    if (c.esperado.isValid())
      EXPECT_EQ(v.toDateTime(), c.esperado) << c.texto;
    else
      EXPECT_FALSE(v.isValid()) << c.texto;
  }
}

TEST(TiposCampo, NumerosYTextos) {
  // The type is compared, not the value: a 64-bit 7 must come back as a plain int.
  EXPECT_EQ(CoerceToFieldType(qlonglong(7), TFieldType::ftSmallint).typeId(), QMetaType::Int);
  EXPECT_EQ(CoerceToFieldType("12", TFieldType::ftFloat), QVariant(12.0));
  EXPECT_EQ(CoerceToFieldType(12.0, TFieldType::ftFixedChar), QVariant("12"));
  EXPECT_FALSE(CoerceToFieldType("x", TFieldType::ftInteger).isValid());
  EXPECT_FALSE(CoerceToFieldType(QVariant(), TFieldType::ftString).isValid());
  EXPECT_EQ(CoerceToFieldType("S", TFieldType::ftBoolean), QVariant(true));
}

}  // namespace

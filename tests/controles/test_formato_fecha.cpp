// Date texts in the platform's format letters: what the calendar returns and what it reads back.
#include <gtest/gtest.h>

#include <QLocale>

#include "FormatoFecha.h"

namespace {

// Runs tables of formats and texts through TextoFecha, LeerTextoFecha and SeparadorFecha and
// compares each result with a literal expectation. U turns a QString into a std::string so that a
// failed comparison prints readable text. The tests on month and day names replace the default
// QLocale, which the whole process shares, so they keep the previous one and set it again when
// done.
std::string U(const QString& s) { return s.toStdString(); }

// The day is 5 and the month 2, so a swapped order shows: yyyymmdd gives 20240205 and yyyyddmm
// gives 20240502. An empty or blank format falls back to day, month and year with slashes.
TEST(FormatoFecha, WritesDatesWithThePlatformsLettersInAnyCase) {
  const QDate d(2024, 2, 5);
  struct Caso {
    const char* formato;
    const char* texto;
  } casos[] = {
      {"dd/MM/yyyy", "05/02/2024"}, {"dd/mm/yyyy", "05/02/2024"}, {"mm/dd/yyyy", "02/05/2024"},
      {"yyyy/mm/dd", "2024/02/05"}, {"yyyy-mm-dd", "2024-02-05"}, {"yyyymmdd", "20240205"},
      {"yyyyddmm", "20240502"},     {"d/m/yy", "5/2/24"},         {"DD.MM.YYYY", "05.02.2024"},
      {"dd 'de' mm", "05 de 02"},   {"", "05/02/2024"},           {"   ", "05/02/2024"},
  };
  for (const Caso& c : casos) EXPECT_EQ(U(TextoFecha(d, QString::fromLatin1(c.formato))), c.texto) << c.formato;
  // A null date gives an empty text whatever the format.
  EXPECT_EQ(U(TextoFecha(QDate(), QStringLiteral("dd/mm/yyyy"))), "");
}

TEST(FormatoFecha, ReadsDatesInTheFormatsOrder) {
  // "14/02" carries no year, so its expected date has to be built from the clock.
  const int anio = QDate::currentDate().year();
  struct Caso {
    const char* texto;
    const char* formato;
    QDate fecha;  // invalid: not a date
  } casos[] = {
      {"14/02/2024", "dd/MM/yyyy", QDate(2024, 2, 14)},
      {" 14/02/2024 ", "dd/mm/yyyy", QDate(2024, 2, 14)},
      {"02/14/2024", "mm/dd/yyyy", QDate(2024, 2, 14)},
      {"2024-02-14", "yyyy-mm-dd", QDate(2024, 2, 14)},
      {"14-2-2024", "dd/mm/yyyy", QDate(2024, 2, 14)},  // any separator
      {"20240214", "yyyymmdd", QDate(2024, 2, 14)},
      {"20241402", "yyyyddmm", QDate(2024, 2, 14)},
      {"14/02", "dd/mm/yyyy", QDate(anio, 2, 14)},  // the current year
      {"29/02/2023", "dd/mm/yyyy", QDate()},
      {"14/13/2024", "dd/mm/yyyy", QDate()},
      {"Unknown", "dd/mm/yyyy", QDate()},
      {"", "dd/mm/yyyy", QDate()},
      {"14/02/2024 10:30", "dd/mm/yyyy", QDate()},
      {"2024021", "yyyymmdd", QDate()},
      {"14", "dd/mm/yyyy", QDate()},
  };
  // Two invalid dates compare equal, so the rows with QDate() check that the text is refused.
  for (const Caso& c : casos)
    EXPECT_EQ(LeerTextoFecha(QString::fromLatin1(c.texto), QString::fromLatin1(c.formato)), c.fecha) << c.texto;

  // Two-digit years stay within 50 years of today.
  const QDate cerca = LeerTextoFecha(QStringLiteral("01/01/") + QString::number(anio % 100), QStringLiteral("dd/mm/yy"));
  EXPECT_EQ(cerca.year(), anio);
  // With 2025 as the current year this is 1965 % 100 = 65. Read back, 65 must become 2065, 40
  // years ahead, and not 1965, 60 years back.
  const int lejos = (anio - 60) % 100;
  // Padding to two digits keeps the text in the yy form: 5 is written as 05.
  const QDate antigua = LeerTextoFecha(QStringLiteral("01/01/%1").arg(lejos, 2, 10, QLatin1Char('0')), QStringLiteral("dd/mm/yy"));
  EXPECT_EQ(antigua.year(), anio - 60 + 100);
}

TEST(FormatoFecha, NamesAreSpanishWhateverTheSystemLocale) {
  const QLocale anterior;
  // With an English default, Spanish names can only appear if the code ignores the default locale.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  const QDate d(2025, 6, 5);  // a Thursday
  EXPECT_EQ(U(TextoFecha(d, QStringLiteral("dddd dd mmmm yyyy"))), "jueves 05 junio 2025");
  // Only the start is compared, so any ending after "jun" in the short name is accepted.
  EXPECT_TRUE(TextoFecha(d, QStringLiteral("yyyy/mmm/dd")).startsWith(QStringLiteral("2025/jun")));
  // English names typed by habit are still read.
  EXPECT_EQ(LeerTextoFecha(QStringLiteral("2025/Jun/05"), QStringLiteral("yyyy/mmm/dd")), d);
  EXPECT_EQ(LeerTextoFecha(QStringLiteral("05 enero 2025"), QStringLiteral("dd mmmm yyyy")), QDate(2025, 1, 5));
  QLocale::setDefault(anterior);
}

TEST(FormatoFecha, MonthNamesRoundTripAndSeparatorsAreFound) {
  const QLocale anterior;
  QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
  for (const char* f : {"yyyy/mmm/dd", "yyyy-mmm-dd", "dd mmmm yyyy"}) {
    for (int mes = 1; mes <= 12; ++mes) {
      // Day 28 exists in all twelve months, so every round trip starts from a valid date.
      const QDate d(2023, mes, 28);
      const QString texto = TextoFecha(d, QString::fromLatin1(f));
      EXPECT_EQ(LeerTextoFecha(texto, QString::fromLatin1(f)), d) << f << " " << U(texto);
    }
  }
  EXPECT_FALSE(LeerTextoFecha(QStringLiteral("2023/xyz/28"), QStringLiteral("yyyy/mmm/dd")).isValid());
  // A month name is refused when the format asks for a numeric month.
  EXPECT_FALSE(LeerTextoFecha(QStringLiteral("2023/feb/28"), QStringLiteral("yyyy/mm/dd")).isValid());
  QLocale::setDefault(anterior);

  struct Caso {
    const char* formato;
    char separador;
  } casos[] = {{"dd/mm/yyyy", '/'}, {"yyyy-mm-dd", '-'}, {"dd.mm.yyyy", '.'}, {"yyyymmdd", '/'}, {"", '/'}};
  // A format without a separator, or an empty one, yields the slash.
  for (const Caso& c : casos) EXPECT_EQ(SeparadorFecha(QString::fromLatin1(c.formato)), QLatin1Char(c.separador)) << c.formato;
}

}  // namespace

// Date criteria typed in the session's format, rewritten for each engine; comma texts.
#include <gtest/gtest.h>

#include "Dialecto.h"
#include "TextoComas.h"

namespace {

// Built on the first call and then shared by reference, so the schema outlives the dialects the
// tests make from it. The column types drive the expected results: ACT_HORA gains a time of day,
// FEC_INGR keeps the date alone, and the text column ACT_USUA is not rewritten.
const TEsquema& EsquemaPequeno() {
  static const TEsquema e({
      TTabla{"PZ_ORBEL",
             {{"ACT_HORA", TFieldType::ftDateTime}, {"COD_EMPR", TFieldType::ftSmallint}, {"ACT_USUA", TFieldType::ftFixedChar, 8}},
             {"COD_EMPR"}, {}, false},
      TTabla{"NM_CONTR", {{"FEC_INGR", TFieldType::ftDate}, {"NRO_CONT", TFieldType::ftFixedChar, 12}}, {}, {}, false},
  });
  return e;
}

TEST(Dialecto, ReescribeLasFechasComparadasConColumnasDeFecha) {
  struct {
    TTipoMotor motor;
    const char* entrada;
    // Null means the statement must come back exactly as it went in.
    const char* salida;
  } casos[] = {
      {TTipoMotor::SQLite, "SELECT * FROM PZ_ORBEL A WHERE (A.ACT_HORA >= '01/12/2026')",
       "SELECT * FROM PZ_ORBEL A WHERE (A.ACT_HORA >= '2026-12-01 00:00:00.000')"},
      {TTipoMotor::PostgreSQL, "SELECT * FROM PZ_ORBEL A WHERE (A.ACT_HORA >= '01/12/2026')",
       "SELECT * FROM PZ_ORBEL A WHERE (A.ACT_HORA >= '2026-12-01 00:00:00.000')"},
      {TTipoMotor::SQLite, "SELECT * FROM PZ_ORBEL WHERE ACT_HORA between '01/12/2026' and '21/12/2026 13:45'",
       "SELECT * FROM PZ_ORBEL WHERE ACT_HORA between '2026-12-01 00:00:00.000' and '2026-12-21 13:45:00.000'"},
      {TTipoMotor::SQLite, "SELECT * FROM PZ_ORBEL WHERE ACT_HORA NOT IN ('22/12/2026' , '2026-12-02')",
       "SELECT * FROM PZ_ORBEL WHERE ACT_HORA NOT IN ('2026-12-22 00:00:00.000' , '2026-12-02 00:00:00.000')"},
      {TTipoMotor::SQLite, "SELECT * FROM PZ_ORBEL WHERE '22/12/2026' = ACT_HORA",
       "SELECT * FROM PZ_ORBEL WHERE '2026-12-22 00:00:00.000' = ACT_HORA"},
      // A date column keeps the date alone.
      {TTipoMotor::PostgreSQL, "SELECT * FROM NM_CONTR C WHERE C.FEC_INGR < '31/01/2025'",
       "SELECT * FROM NM_CONTR C WHERE C.FEC_INGR < '2025-01-31'"},
      // Left alone: text columns, non-dates, unknown columns, impossible dates, parameters.
      {TTipoMotor::SQLite, "SELECT * FROM PZ_ORBEL WHERE ACT_USUA = '01/12/2026'", nullptr},
      {TTipoMotor::SQLite, "SELECT * FROM PZ_ORBEL WHERE ACT_HORA = 'hoy'", nullptr},
      {TTipoMotor::SQLite, "SELECT * FROM PZ_ORBEL WHERE OTRA = '01/12/2026'", nullptr},
      {TTipoMotor::SQLite, "SELECT * FROM PZ_ORBEL WHERE ACT_HORA = '31/02/2026'", nullptr},
      {TTipoMotor::SQLite, "SELECT * FROM PZ_ORBEL WHERE ACT_HORA = :P_FECHA AND ACT_USUA = 'x'", nullptr},
      {TTipoMotor::SQLite, "SELECT '01/12/2026' FROM PZ_ORBEL -- ACT_HORA = '01/12/2026'", nullptr},
  };
  for (const auto& c : casos) {
    // Engine and session format are fixed at construction, so each case needs its own dialect. Day
    // comes first here: 01/12/2026 is the first of December.
    const TDialecto d(c.motor, EsquemaPequeno(), "dd/MM/yyyy");
    const QString entrada = QString::fromUtf8(c.entrada);
    EXPECT_EQ(d.Adaptar(entrada), c.salida ? QString::fromUtf8(c.salida) : entrada) << c.entrada;
  }
}

// The order of day and month comes from the format given to the constructor: 12/01/2026 read as
// MM/dd/yyyy is 1 December, where dd/MM/yyyy would give 12 January.
TEST(Dialecto, ElFormatoDeLaSesionManda) {
  const TDialecto d(TTipoMotor::SQLite, EsquemaPequeno(), "MM/dd/yyyy");
  EXPECT_EQ(d.Adaptar("SELECT * FROM PZ_ORBEL WHERE ACT_HORA = '12/01/2026'"),
            "SELECT * FROM PZ_ORBEL WHERE ACT_HORA = '2026-12-01 00:00:00.000'");
  // The compact year-month-day form is read too, although the session's format has slashes; with
  // no time given, the result is midnight.
  EXPECT_EQ(d.LeerFecha("20261201"), QDateTime(QDate(2026, 12, 1), QTime(0, 0)));
  EXPECT_FALSE(d.LeerFecha("13/13/2026").isValid());
}

TEST(Dialecto, LosValoresSeLiganComoLosGuardaElMotor) {
  // Hour, minute, second and milliseconds are all short of full width, so the expected text
  // 09:05:07.012 also checks the zero padding.
  const QDateTime t(QDate(2026, 12, 22), QTime(9, 5, 7, 12));
  const TDialecto s(TTipoMotor::SQLite, EsquemaPequeno(), "dd/MM/yyyy");
  const TDialecto p(TTipoMotor::PostgreSQL, EsquemaPequeno(), "dd/MM/yyyy");
  EXPECT_EQ(s.ValorParametro(t), QVariant("2026-12-22 09:05:07.012"));
  EXPECT_EQ(s.ValorParametro("22/12/2026", TFieldType::ftDateTime), QVariant("2026-12-22 00:00:00.000"));
  EXPECT_EQ(s.ValorParametro(true), QVariant(1));
  EXPECT_EQ(p.ValorParametro(t), QVariant(t));
  // Even for a date column the typed text becomes a date-time at midnight, not a bare date.
  EXPECT_EQ(p.ValorParametro("22/12/2026", TFieldType::ftDate), QVariant(QDateTime(QDate(2026, 12, 22), QTime(0, 0))));
  // An absent value stays absent instead of turning into an empty text.
  EXPECT_FALSE(s.ValorParametro(QVariant()).isValid());
  // A whole number bound to a text column loses its decimal part: 12.0 becomes 12.
  EXPECT_EQ(s.ValorParametro(12.0, TFieldType::ftFixedChar), QVariant("12"));
}

// Items holding a space, a comma or a quote are wrapped in quotes, with inner quotes doubled; an
// empty list and an empty text stand for each other.
TEST(TextoComas, IdaYVuelta) {
  struct {
    QStringList lista;
    const char* texto;
  } casos[] = {
      {{"1", "2", "10"}, "1,2,10"},
      {{"Empresa Demo", "Otra, S.A.", "Sin"}, "\"Empresa Demo\",\"Otra, S.A.\",Sin"},
      {{"dice \"hola\""}, "\"dice \"\"hola\"\"\""},
      {{}, ""},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(TextoComas(c.lista), QString::fromUtf8(c.texto));
    EXPECT_EQ(ListaTextoComas(QString::fromUtf8(c.texto)), c.lista) << c.texto;
  }
  // Outside quotes a space separates items just as a comma does, which is why Empresa Demo has to
  // be written quoted to come back as one item.
  EXPECT_EQ(ListaTextoComas("a b,c"), QStringList({"a", "b", "c"}));
}

}  // namespace

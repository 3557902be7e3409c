// Field classes, conversions and formats, and statement parameters.
#include <gtest/gtest.h>

#include "Campos.h"
#include "DataSet.h"
#include "Excepciones.h"
#include "Params.h"

namespace {

// Both text types share TStringField, so the class alone does not tell them apart; DataType has to
// keep the exact type requested, ftFixedChar included.
TEST(Campos, ClasesDeLaPlataforma) {
  struct Caso {
    TFieldType tipo;
    const char* clase;
  };
  const Caso casos[] = {
      {TFieldType::ftString, "TStringField"},    {TFieldType::ftFixedChar, "TStringField"}, {TFieldType::ftSmallint, "TSmallintField"},
      {TFieldType::ftInteger, "TIntegerField"},  {TFieldType::ftLargeint, "TLargeintField"}, {TFieldType::ftFloat, "TFloatField"},
      {TFieldType::ftBCD, "TBCDField"},          {TFieldType::ftDate, "TDateField"},       {TFieldType::ftDateTime, "TDateTimeField"},
      {TFieldType::ftBoolean, "TBooleanField"},  {TFieldType::ftMemo, "TMemoField"},       {TFieldType::ftBlob, "TBlobField"},
  };
  for (const Caso& c : casos) {
    std::unique_ptr<TField> f(CreateFieldForType(c.tipo, nullptr));
    EXPECT_EQ(f->ClassName(), c.clase);
    EXPECT_EQ(f->DataType(), c.tipo) << c.clase;
  }
  // A memo is a blob for class tests, but not by its class name.
  TMemoField memo;
  EXPECT_NE(qobject_cast<TBlobField*>(&memo), nullptr);
  EXPECT_NE(memo.ClassName().toUpper(), "TBLOBFIELD");
}

// One record with a field of each type, edited.
class PruebaValores : public ::testing::Test {
 protected:
  void SetUp() override {
    ds.FieldDefs().Add("I", TFieldType::ftInteger);
    ds.FieldDefs().Add("F", TFieldType::ftFloat);
    ds.FieldDefs().Add("D", TFieldType::ftDate);
    ds.FieldDefs().Add("H", TFieldType::ftDateTime);
    ds.FieldDefs().Add("B", TFieldType::ftBoolean);
    ds.FieldDefs().Add("S", TFieldType::ftFixedChar, 5);
    ds.FieldDefs().Add("M", TFieldType::ftMemo);
    ds.CreateDataSet();
    ds.Append();
  }
  TField* F(const char* n) { return ds.FieldByName(n); }
  TDataSet ds;
};

TEST_F(PruebaValores, TextoAsignadoSeConvierteOSeRechaza) {
  struct Caso {
    const char* campo;
    const char* texto;
    QVariant esperado;  // invalid: null
    const char* error;  // nullptr: accepted
  };
  // Blanks around an integer are ignored and empty text means null, but 4.5 is refused rather than
  // rounded. The decimal mark is a point, so 1,5 fails. Dates are accepted day first or year
  // first, and a date column drops the 10:00 it is given; the year 24 is read as 2024, and 31/02
  // is refused instead of rolling into March. Trailing blanks of fixed text are trimmed: AB plus
  // three blanks comes back as AB.
  const Caso casos[] = {
      {"I", " 42 ", 42, nullptr},
      {"I", "", QVariant(), nullptr},
      {"I", "4.5", QVariant(), "'4.5' no es un valor entero válido para el campo 'I'"},
      {"F", "1234.5", 1234.5, nullptr},
      {"F", "1,5", QVariant(), "'1,5' no es un valor numérico válido para el campo 'F'"},
      {"D", "31/01/2024", QDateTime(QDate(2024, 1, 31), QTime(0, 0)), nullptr},
      {"D", "2024-01-31 10:00", QDateTime(QDate(2024, 1, 31), QTime(0, 0)), nullptr},
      {"D", "31/02/2024", QVariant(), "'31/02/2024' no es una fecha válida"},
      {"H", "31/01/24 14:05", QDateTime(QDate(2024, 1, 31), QTime(14, 5)), nullptr},
      {"H", "mañana", QVariant(), "'mañana' no es una fecha y hora válida"},
      {"B", "true", true, nullptr},
      {"B", "F", false, nullptr},
      {"B", "quizás", QVariant(), "'quizás' no es un valor lógico válido para el campo 'B'"},
      {"S", "AB   ", "AB", nullptr},
      {"M", "línea 1\nlínea 2", "línea 1\nlínea 2", nullptr},
  };
  for (const Caso& c : casos) {
    // Starting from null is what gives the IsNull check in the handler its meaning: after a
    // refused text, anything stored would show. It also keeps the value of an earlier case on the
    // same field out of this one.
    F(c.campo)->Clear();
    try {
      F(c.campo)->SetAsString(QString::fromUtf8(c.texto));
      EXPECT_EQ(c.error, nullptr) << c.campo << " " << c.texto;
      EXPECT_EQ(F(c.campo)->Value(), c.esperado) << c.campo << " " << c.texto;
    } catch (const Exception& e) {
      // ASSERT stops the test on an unexpected refusal, since the comparison below needs an
      // expected message to compare with.
      ASSERT_NE(c.error, nullptr) << c.campo << " " << c.texto << ": " << e.Message().toStdString();
      EXPECT_EQ(e.Message(), QString::fromUtf8(c.error));
      EXPECT_TRUE(F(c.campo)->IsNull()) << "the old value stays";
    }
  }
}

TEST_F(PruebaValores, TextoMostradoConYSinFormato) {
  F("I")->SetAsInteger(1234567);
  F("F")->SetAsFloat(-1234.5);
  F("H")->SetAsDateTime(QDateTime(QDate(2024, 3, 9), QTime(7, 5, 3)));
  F("D")->SetAsDateTime(QDateTime(QDate(2024, 3, 9), QTime(7, 5, 3)));
  F("B")->SetAsBoolean(true);
  EXPECT_EQ(F("I")->DisplayText(), "1234567");
  EXPECT_EQ(F("F")->AsString(), "-1234.5");
  EXPECT_EQ(F("H")->AsString(), "09/03/2024 07:05:03");
  EXPECT_EQ(F("D")->AsString(), "09/03/2024") << "a date keeps no time";
  EXPECT_EQ(F("B")->AsString(), "True");
  EXPECT_EQ(F("M")->DisplayText(), "(memo)");
  F("M")->SetAsString("x");
  EXPECT_EQ(F("M")->DisplayText(), "(MEMO)");
  EXPECT_EQ(F("M")->AsString(), "x");

  struct Caso {
    const char* campo;
    const char* formato;
    const char* texto;
  };
  // A section after the semicolon takes over negative values, so -1234.5 gets brackets and no
  // minus; without one the minus goes before the whole pattern, the literal $ included, and 1234.5
  // rounds to 1,235. Minutes can be written nn, or mm when it follows hh, while mm elsewhere is
  // the month.
  const Caso casos[] = {
      {"I", "#,##0", "1,234,567"},
      {"F", "#,##0.00", "-1,234.50"},
      {"F", "0.###;(0.###)", "(1234.5)"},
      {"F", "$ #,##0", "-$ 1,235"},
      {"H", "dd/mm/yyyy hh:nn", "09/03/2024 07:05"},
      {"H", "yyyy-mm-dd hh:mm:ss", "2024-03-09 07:05:03"},
      {"H", "d/m/yy", "9/3/24"},
  };
  for (const Caso& c : casos) {
    F(c.campo)->SetDisplayFormat(c.formato);
    EXPECT_EQ(F(c.campo)->DisplayText(), c.texto) << c.formato;
    EXPECT_NE(F(c.campo)->Text(), QString()) << "editing text keeps working";
  }
  auto* moneda = qobject_cast<TFloatField*>(F("F"));
  // The field still has its last format from the table, $ #,##0, which is cleared so that the
  // currency text comes from the flag alone.
  moneda->SetDisplayFormat(QString());
  moneda->SetCurrency(true);
  EXPECT_EQ(moneda->DisplayText(), "-$1,234.50");
  EXPECT_EQ(moneda->Text(), "-1234.5");
  // The third section answers for zero; without one, #.## still shows a 0 although none of its
  // places is mandatory.
  EXPECT_EQ(FormatFloat("0.00;-0.00;cero", 0.0), "cero");
  EXPECT_EQ(FormatFloat("#.##", 0.0), "0");
}

TEST(Params, ParametrosConTipoYValor) {
  TParams ps;
  ps.CreateParam(TFieldType::ftSmallint, "PSM_COD_EMPR").SetValue("3");
  // A parameter created as ftUnknown takes its type from the typed setter, here ftFloat, whereas
  // the ftSmallint one above converts what it gets: the text 3 becomes the number 3.
  ps.CreateParam(TFieldType::ftUnknown, "PFT_COD_EMPL").SetAsFloat(79456123);
  ps.CreateParam(TFieldType::ftUnknown, "PST_NRO_CONT").SetAsString("100001");
  ps.CreateParam(TFieldType::ftDateTime, "PDT_ACT_HORA");
  EXPECT_EQ(ps.ParamByName("psm_cod_empr").Value(), QVariant(3));
  EXPECT_EQ(ps.ParamByName("PFT_COD_EMPL").DataType(), TFieldType::ftFloat);
  EXPECT_TRUE(ps.ParamByName("PDT_ACT_HORA").IsNull());
  // An absent name gives null from FindParam but an exception from ParamByName, so callers must
  // pick the one whose failure they handle.
  EXPECT_EQ(ps.FindParam("NO_HAY"), nullptr);
  try {
    ps.ParamByName("NO_HAY");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Parameter 'NO_HAY' not found");
  }
  EXPECT_THROW(ps.ParamByName("PSM_COD_EMPR").SetValue("tres"), EDatabaseError);
  EXPECT_EQ(ps.ParamByName("PSM_COD_EMPR").AsInteger(), 3) << "a refused value leaves the old one";
  TParam& ref = ps.ParamByName("PST_NRO_CONT");
  ps.CreateParam(TFieldType::ftString, "OTRO");
  EXPECT_EQ(ref.AsString(), "100001") << "references stay valid as parameters are added";
  const TPacketParams pp = ps.ToPacketParams();
  ASSERT_EQ(pp.size(), 5);
  EXPECT_EQ(pp[0], (TPacketParam{"PSM_COD_EMPR", TFieldType::ftSmallint, 3}));
  EXPECT_EQ(pp[1].Value.toDouble(), 79456123.0);
  // PDT_ACT_HORA was never given a value, so it travels as an invalid QVariant while keeping its
  // place in the list.
  EXPECT_FALSE(pp[3].Value.isValid());
  TParams copia = ps;
  copia.ParamByName("PSM_COD_EMPR").SetAsInteger(9);
  EXPECT_EQ(ps.ParamByName("PSM_COD_EMPR").AsInteger(), 3) << "a copy is its own";
  EXPECT_EQ(ps.ParamValues("PSM_COD_EMPR;PST_NRO_CONT").toList(), QVariantList({3, "100001"}));
}

}  // namespace

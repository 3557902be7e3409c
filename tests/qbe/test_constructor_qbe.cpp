// The criteria text of the query-by-example dialog: exact output per row type, connectors and
// sorting, the refused values, and that no typed value can leave its condition.
#include <gtest/gtest.h>

#include "ConstructorQbe.h"
#include "SqlLexico.h"

namespace {

// Both sides of a comparison go through std::string so that a failing EXPECT_EQ prints readable
// text. toStdString gives UTF-8, the same encoding that Q assumes for the literals.
std::string U(const QString& s) { return s.toStdString(); }

// Reads the literal as UTF-8, which the accented values and the «» in the messages need. It stops
// at the first NUL, so a value containing one has to be built as a QString instead.
QString Q(const char* s) { return QString::fromUtf8(s); }

// The criteria of one row, continuing an existing WHERE clause.
QString Una(const char* tipo, const char* campo, const char* valor, QChar decimal = QLatin1Char('.')) {
  // The date format and session format stay at their defaults here; tests about date conversion
  // set them and call AsignarSQL themselves.
  TOpcionesCriterios op;
  op.MascaraFecha = QStringLiteral("dd/mm/yyyy");
  op.SeparadorDecimal = decimal;
  // The order is caption, typed text, type letter, column. All four are strings, so two swapped
  // ones would still compile. Only the criteria are returned: a value refused with a message and a
  // value merely skipped both come back as "".
  return AsignarSQL({{QStringLiteral("Campo"), Q(valor), Q(tipo), Q(campo)}}, op).Criterios;
}

// One typed value and the exact text expected for it, filled by position and used by the two tests
// that go through Una.
struct CasoFila {
  const char* tipo;
  const char* campo;
  const char* valor;
  // Compared character by character, including the leading " and " and the blanks around the
  // operator. "" means that the row adds nothing, whether it was empty, skipped or refused.
  const char* criterios;
};

// Fixes the exact text, so even spacing counts: a number in a string row gives " = '123'", while
// in a numeric row it gives "=5" without blanks. Typed operators keep their own case and spacing.
TEST(AsignarSQL, EachRowTypeGivesItsCondition) {
  // For strings, UPPER goes round both column and pattern, so LIKE ignores case; a number or a
  // typed operator leaves the column bare. A quote inside a pattern is doubled: O'BRIEN% becomes
  // 'O''BRIEN%'.
  const CasoFila casos[] = {
      // Strings: a pattern, a number, an operator of its own, NULL, EXPR.
      {"S", "A.NOM_EMPL", "GARC%", " and (UPPER(A.NOM_EMPL) like UPPER('GARC%'))"},
      {"S", "A.NOM_EMPL", "123", " and (A.NOM_EMPL = '123')"},
      {"S", "A.NOM_EMPL", " 123 ", " and (A.NOM_EMPL = '123')"},
      {"S", "A.NOM_EMPL", "in ('A','B')", " and (A.NOM_EMPL in ('A','B'))"},
      {"S", "A.NOM_EMPL", "IN('A')", " and (A.NOM_EMPL IN('A'))"},
      {"S", "A.NOM_EMPL", "= 'X'", " and (A.NOM_EMPL = 'X')"},
      {"S", "A.NOM_EMPL", "<> 'X'", " and (A.NOM_EMPL <> 'X')"},
      {"S", "A.NOM_EMPL", "is null", " and (UPPER(A.NOM_EMPL) is null)"},
      {"S", "A.NOM_EMPL", "IS NOT NULL", " and (UPPER(A.NOM_EMPL) IS NOT NULL)"},
      {"S", "A.NOM_EMPL", "expr(A.NOM_EMPL = A.APE_EMPL)", " and (A.NOM_EMPL = A.APE_EMPL)"},
      {"S", "A.NOM_EMPL", "EXPR (A.NOM_EMPL <> '')", " and (A.NOM_EMPL <> '')"},
      // A name that merely begins with "in" is searched, not taken for the IN operator.
      {"S", "A.NOM_EMPL", "Inés%", " and (UPPER(A.NOM_EMPL) like UPPER('Inés%'))"},
      {"S", "A.NOM_EMPL", "INGRID", " and (UPPER(A.NOM_EMPL) like UPPER('INGRID'))"},
      {"S", "A.NOM_EMPL", "O'BRIEN%", " and (UPPER(A.NOM_EMPL) like UPPER('O''BRIEN%'))"},
      {"S", "A.NOM_EMPL", "abc;def", " and (UPPER(A.NOM_EMPL) like UPPER('abc;def'))"},
      {"S", "A.NOM_EMPL", "O''BRIEN", ""},  // already doubled quotes: left out
      // Numbers and other types: their own operator, or "=" and the number.
      {"I", "A.COD_CCOS", "> 5", " and (A.COD_CCOS > 5)"},
      {"I", "A.COD_CCOS", "5", " and (A.COD_CCOS=5)"},
      {"I", "A.COD_CCOS", "  5  ", " and (A.COD_CCOS=5)"},
      {"I", "A.COD_CCOS", "between 1 and 5", " and (A.COD_CCOS between 1 and 5)"},
      {"I", "A.COD_CCOS", "IN (1,2)", " and (A.COD_CCOS IN (1,2))"},
      {"I", "A.COD_CCOS", "is null", " and (A.COD_CCOS is null)"},
      // Dates: a date in quotes, or an operator of its own; the mask and half-filled masks are skipped.
      {"D", "A.FEC_INGR", "01/02/2024", " and (A.FEC_INGR = '01/02/2024')"},
      {"D", "A.FEC_INGR", "> '01/02/2024'", " and (A.FEC_INGR > '01/02/2024')"},
      {"D", "A.FEC_INGR", "dd/mm/yyyy", ""},
      {"D", "A.FEC_INGR", "DD/MM/YYYY", ""},
      {"D", "A.FEC_INGR", "01/mm/yyyy", ""},
      {"D", "A.FEC_INGR", "01/02/yyyy", ""},
      // Memos: LIKE in quotes, NULL, and IN is refused.
      {"M", "A.OBS_ERVA", "%texto%", " and (A.OBS_ERVA like '%texto%')"},
      {"M", "A.OBS_ERVA", "is not null", " and (A.OBS_ERVA is not null)"},
      {"M", "A.OBS_ERVA", "IN ('a')", ""},
      // Empty values.
      {"S", "A.NOM_EMPL", "", ""},
      {"I", "A.COD_CCOS", "   ", ""},
  };
  // The brackets round the value in the failure text make leading and trailing blanks visible,
  // which is all that separates some of the cases.
  for (const CasoFila& c : casos)
    EXPECT_EQ(U(Una(c.tipo, c.campo, c.valor)), c.criterios) << c.tipo << " [" << c.valor << "]";

  // "Converts to a number" follows the application's decimal separator.
  EXPECT_EQ(U(Una("S", "A.VAL_SALA", "1,5", QLatin1Char(','))), " and (A.VAL_SALA = '1,5')");
  // With the default point as separator, "1,5" is no number, so the same text that gave an
  // equality above is now searched as a pattern.
  EXPECT_EQ(U(Una("S", "A.VAL_SALA", "1,5")), " and (UPPER(A.VAL_SALA) like UPPER('1,5'))");
}

// Every value is tried with all four row types. String and memo rows are included although they
// would put the text in quotes: the words alone are enough to drop the row.
TEST(AsignarSQL, DangerousWordsAddNoConditionOnAnyField) {
  const char* valores[] = {
      "SELECT", "x' or 1 in (select 1 from gn_usuar) or 'a'='a", "GARC%; DROP TABLE PZ_ORBEL",
      "5; DROP TABLE PZ_ORBEL", "insert", "Delete", "update", "create", "alter", "modify", "grant all",
      "5 order   by 1", "Updated",  // the filter is a plain substring test, as it always was
  };
  // Type and value are both in the failure text because the loops share a single expectation.
  for (const char* v : valores)
    for (const char* tipo : {"S", "I", "D", "M"}) EXPECT_EQ(U(Una(tipo, "A.COD_CCOS", v)), "") << tipo << " " << v;
}

// Unbalanced text such as "> 5)" is dropped, and so is a comment even when it is closed. Balanced
// text such as "> 5) OR (1=1" is kept but gets a second pair of brackets. AND binds tighter than
// OR, so without that outer pair the OR would stand beside the company restriction and 1=1 would
// match every row.
TEST(AsignarSQL, NoTypedValueEndsItsLiteralOrItsConditionOrAddsAStatement) {
  // Each value would otherwise end the statement, comment out the rest, or escape the AND chain
  // (and with it the company restriction before the criteria).
  const CasoFila casos[] = {
      {"I", "A.COD_CCOS", "5; TRUNCATE TABLE PZ_ORBEL", ""},
      {"S", "A.NOM_EMPL", "= 'a'; TRUNCATE TABLE PZ_ORBEL", ""},
      {"I", "A.COD_CCOS", "> 5 --", ""},
      {"I", "A.COD_CCOS", "> 5 /* x", ""},
      {"I", "A.COD_CCOS", "> 5 /* x */", ""},
      {"I", "A.COD_CCOS", "> '5", ""},
      {"I", "A.COD_CCOS", "> 5)", ""},
      {"I", "A.COD_CCOS", "> (5", ""},
      {"S", "A.NOM_EMPL", "= \"x", ""},
      {"I", "A.COD_CCOS", "> 5) OR (1=1", " and ((A.COD_CCOS > 5) OR (1=1))"},
      {"I", "A.COD_CCOS", "5) OR (1=1", " and ((A.COD_CCOS=5) OR (1=1))"},
      {"S", "A.NOM_EMPL", "is null) or (1=1", " and ((UPPER(A.NOM_EMPL) is null) or (1=1))"},
      {"S", "A.NOM_EMPL", "expr(1=1) or expr(2=2)", " and ((1=1) or (2=2))"},
      {"S", "A.NOM_EMPL", "x') or ('1'='1", " and (UPPER(A.NOM_EMPL) like UPPER('x'') or (''1''=''1'))"},
      {"D", "A.FEC_INGR", "01/02/2024' OR '1'='1", ""},  // no date: refused with a message
      {"M", "A.OBS_ERVA", "%'; DROP TABLE X; --", ""},
      {"M", "A.OBS_ERVA", "x' or 'a'='a", " and (A.OBS_ERVA like 'x'' or ''a''=''a')"},
  };
  // Ends in a complete condition, so the " and (" that starts the criteria continues it. A dropped
  // value leaves just this text, which must pass the same checks.
  const QString base = QStringLiteral("SELECT * FROM PZ_ORBEL A WHERE A.COD_EMPR = 7 AND 1=1");
  for (const CasoFila& c : casos) {
    // Several expectations follow for each value, so the trace tells which one was being tried.
    SCOPED_TRACE(c.valor);
    const QString criterios = Una(c.tipo, c.campo, c.valor);
    EXPECT_EQ(U(criterios), c.criterios);
    // The checks run on the joined statement because an open quote, bracket or comment in the
    // criteria affects the text as a whole.
    const QString sentencia = base + criterios;
    EXPECT_EQ(ContarSentencias(sentencia), 1);
    EXPECT_FALSE(SqlIncompleto(sentencia));
    // Some of the expected texts do contain OR, inside brackets or inside a literal. The check
    // therefore relies on the search passing over those and finding only an OR at the outermost
    // level.
    EXPECT_LT(BuscarPalabraSql(criterios, QStringLiteral("OR")), 0);
    // Looks at token types rather than searching for "--", so the same characters inside a literal
    // would not count as a comment.
    for (const TTokenSql& t : TokenizarSql(sentencia)) EXPECT_NE(t.Tipo, TTipoTokenSql::Comentario);
  }
}

// Keeping the text as typed needs an exact match with the session format: "05/06/2025" stays, but
// "5/6/2025" becomes '2025-06-05', and a time is completed to '2025-06-05 10:30:00'. Under
// mm/dd/yyyy, '06/05/2025' must be rewritten, since the session would read it as 6 May. The
// canonical form is also accepted as input under dd/mm/yyyy. NULL tests and EXPR pass through
// without conversion.
TEST(AsignarSQL, DatesReachTheServerMeaningTheDateTheUserMeant) {
  // 5 June 2025 (and 20 May for BETWEEN) typed in each of the dialog's formats. In the session's
  // format the text stays as typed; any other gives the canonical form the server reads.
  struct Caso {
    // The format the user types in; it serves as both the mask and the input format of the case.
    const char* formato;
    const char* valor;
    const char* criterios;
  } casos[] = {
      {"dd/mm/yyyy", "05/06/2025", " and (A.ACT_HORA = '05/06/2025')"},
      {"dd/mm/yyyy", ">= '05/06/2025'", " and (A.ACT_HORA >= '05/06/2025')"},
      {"dd/mm/yyyy", "> 05/06/2025", " and (A.ACT_HORA > '05/06/2025')"},  // unquoted it is a division
      {"dd/mm/yyyy", "5/6/2025", " and (A.ACT_HORA = '2025-06-05')"},
      {"dd/mm/yyyy", ">= '2025-06-05'", " and (A.ACT_HORA >= '2025-06-05')"},
      {"dd/mm/yyyy", ">= '05/06/2025 10:30'", " and (A.ACT_HORA >= '2025-06-05 10:30:00')"},
      {"mm/dd/yyyy", ">= '06/05/2025'", " and (A.ACT_HORA >= '2025-06-05')"},
      {"mm/dd/yyyy", "between '05/20/2025' and '06/05/2025'", " and (A.ACT_HORA between '2025-05-20' and '2025-06-05')"},
      {"yyyy/mm/dd", ">= '2025/06/05'", " and (A.ACT_HORA >= '2025-06-05')"},
      {"yyyy-mm-dd", "2025-06-05", " and (A.ACT_HORA = '2025-06-05')"},
      {"yyyy/mmm/dd", ">= '2025/jun/05'", " and (A.ACT_HORA >= '2025-06-05')"},
      {"yyyy/mmm/dd", ">= '2025/Jun/05'", " and (A.ACT_HORA >= '2025-06-05')"},
      {"yyyy-mmm-dd", "in ('2025-jun-05', '2025-may-20')", " and (A.ACT_HORA in ('2025-06-05', '2025-05-20'))"},
      {"yyyymmdd", ">= 20250605", " and (A.ACT_HORA >= '2025-06-05')"},
      {"yyyyddmm", ">= '20250506'", " and (A.ACT_HORA >= '2025-06-05')"},
      {"yyyyddmm", "20250506", " and (A.ACT_HORA = '2025-06-05')"},
      {"dd/mm/yyyy", "is null", " and (A.ACT_HORA is null)"},
      {"dd/mm/yyyy", "expr(A.ACT_HORA > A.FEC_INGR)", " and (A.ACT_HORA > A.FEC_INGR)"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.formato) + " " + c.valor);
    TOpcionesCriterios op;
    op.MascaraFecha = Q(c.formato);
    op.FormatoFecha = Q(c.formato);
    // Fixed for all cases, so only the dd/mm/yyyy rows can keep their text; every date typed in
    // another format has to come out in canonical form.
    op.FormatoSesion = QStringLiteral("dd/mm/yyyy");
    const TResultadoCriterios r = AsignarSQL({{QStringLiteral("Actualizado"), Q(c.valor), QStringLiteral("D"), QStringLiteral("A.ACT_HORA")}}, op);
    // A refused date also leaves its condition out, so checking the message first shows the reason
    // when the criteria differ.
    EXPECT_EQ(U(r.Error), "");
    EXPECT_EQ(U(r.Criterios), c.criterios);
    // The remembered text is the typed one, not the converted one. value(0) gives an empty string
    // if the list is empty, so a missing entry shows up as a failed comparison instead of an
    // out-of-range access.
    EXPECT_EQ(U(r.Recordados.value(0)), c.valor);  // shown again as typed
  }
}

// The message quotes only the date, without operator or quotes: "> '13/05/2025'" is reported as
// «13/05/2025», because month 13 does not exist in mm/dd/yyyy. Control characters are reported by
// decimal code, so 0x1b appears as 27.
TEST(AsignarSQL, ImpossibleDatesControlCharactersAndHugeValuesAreSaid) {
  struct Caso {
    const char* tipo;
    const char* formato;
    // A QString and not a const char*, because one value contains a NUL and another is 100001
    // characters long.
    QString valor;
    QString error;
  } casos[] = {
      {"D", "dd/mm/yyyy", QStringLiteral("31/02/2024"),
       Q("La fecha «31/02/2024» del criterio de «Campo» no es una fecha válida en el formato dd/mm/yyyy.")},
      {"D", "mm/dd/yyyy", QStringLiteral("> '13/05/2025'"),
       Q("La fecha «13/05/2025» del criterio de «Campo» no es una fecha válida en el formato mm/dd/yyyy.")},
      {"D", "yyyy/mmm/dd", QStringLiteral(">= '2025/xyz/05'"),
       Q("La fecha «2025/xyz/05» del criterio de «Campo» no es una fecha válida en el formato yyyy/mmm/dd.")},
      {"D", "dd/mm/yyyy", QStringLiteral(">= 'mañana'"),
       Q("La fecha «mañana» del criterio de «Campo» no es una fecha válida en el formato dd/mm/yyyy.")},
      {"D", "dd/mm/yyyy", QStringLiteral("05/06/2025 25:00"),
       Q("La fecha «05/06/2025 25:00» del criterio de «Campo» no es una fecha válida en el formato dd/mm/yyyy.")},
      {"S", "dd/mm/yyyy", QStringLiteral("GAR") + QChar(0) + QStringLiteral("CIA"),
       Q("El criterio de «Campo» tiene un carácter de control (código 0), que no puede ir en una consulta; bórrelo y "
         "escriba el criterio de nuevo.")},
      {"I", "dd/mm/yyyy", QStringLiteral("> 5") + QChar(0x1b),
       Q("El criterio de «Campo» tiene un carácter de control (código 27), que no puede ir en una consulta; bórrelo y "
         "escriba el criterio de nuevo.")},
      {"S", "dd/mm/yyyy", QString(100001, QLatin1Char('%')),
       Q("El criterio de «Campo» es demasiado largo (100001 caracteres; el máximo es 4000).")},
  };
  for (const Caso& c : casos) {
    // Cut to 40 characters so that the huge value does not flood the failure output.
    SCOPED_TRACE(U(c.valor.left(40)));
    TOpcionesCriterios op;
    op.FormatoFecha = Q(c.formato);
    op.FormatoSesion = QStringLiteral("dd/mm/yyyy");
    // A good row before it still gives its condition; the error names the bad one.
    const TResultadoCriterios r = AsignarSQL({{QStringLiteral("Otro"), QStringLiteral("5"), QStringLiteral("I"), QStringLiteral("A.X")},
                                              {QStringLiteral("Campo"), c.valor, Q(c.tipo), QStringLiteral("A.Y")}},
                                             op);
    EXPECT_EQ(U(r.Error), U(c.error));
    // Searches for the column of the bad row, so the check does not depend on the text the good
    // row contributes.
    EXPECT_FALSE(r.Criterios.contains(QStringLiteral("A.Y")));
  }
  // Tabs and line breaks are only spacing.
  EXPECT_EQ(U(Una("I", "A.COD_CCOS", "> 5\t\r\n")), " and (A.COD_CCOS > 5)");
}

// One set of rows is run under several options, so differences in the result come from the options
// alone. The connector belongs to the first row that yields a condition, not to the first row of
// the grid: here that is the second one.
TEST(AsignarSQL, ConnectorsPrefixSortingAndRememberedCriteria) {
  // Only "> 100" and "GER%" yield conditions. The others are an empty value, an untouched date
  // mask and a refused word. The last column already carries "E.", to show that a prefix is not
  // added to a qualified name.
  const QList<TFilaQbe> filas = {
      {QStringLiteral("Empresa"), QString(), QStringLiteral("I"), QStringLiteral("COD_EMPR")},
      {QStringLiteral("Empleado"), QStringLiteral("> 100"), QStringLiteral("I"), QStringLiteral("COD_EMPL")},
      {QStringLiteral("Ingreso"), QStringLiteral("dd/mm/yyyy"), QStringLiteral("D"), QStringLiteral("FEC_INGR")},
      {QStringLiteral("Nombre"), QStringLiteral("SELECT"), QStringLiteral("S"), QStringLiteral("NOM_EMPL")},
      {QStringLiteral("Cargo"), QStringLiteral("GER%"), QStringLiteral("S"), QStringLiteral("E.COD_CARG")},
  };
  struct Caso {
    const char* nombre;
    bool abreWhere;
    const char* prefijo;
    // Each entry is a column, " - " and a direction, as in "COD_EMPL - DESC"; the result joins
    // them with commas and no blanks.
    QStringList orden;
    const char* criterios;
  } casos[] = {
      {"continues a WHERE", false, "", {}, " and (COD_EMPL > 100) and (UPPER(E.COD_CARG) like UPPER('GER%'))"},
      {"opens a WHERE", true, "", {}, " where  (COD_EMPL > 100) and (UPPER(E.COD_CARG) like UPPER('GER%'))"},
      {"table prefix", true, "A.", {}, " where  (A.COD_EMPL > 100) and (UPPER(E.COD_CARG) like UPPER('GER%'))"},
      {"sorted", false, "", {QStringLiteral("COD_EMPL - DESC"), QStringLiteral("NRO_CONT - ASC")},
       " and (COD_EMPL > 100) and (UPPER(E.COD_CARG) like UPPER('GER%')) order by COD_EMPL DESC,NRO_CONT ASC"},
      {"sorted with prefix", false, "A.", {QStringLiteral("COD_EMPL - DESC"), QStringLiteral("E.NOM_EMPL - ASC")},
       " and (A.COD_EMPL > 100) and (UPPER(E.COD_CARG) like UPPER('GER%')) order by A.COD_EMPL DESC,E.NOM_EMPL ASC"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    TOpcionesCriterios op;
    op.MascaraFecha = QStringLiteral("dd/mm/yyyy");
    op.AbreWhere = c.abreWhere;
    op.Prefijo = Q(c.prefijo);
    op.Orden = c.orden;
    // The rows are passed unchanged each time; prefix, connector and sorting are applied while the
    // text is built.
    const TResultadoCriterios r = AsignarSQL(filas, op);
    EXPECT_EQ(U(r.Criterios), c.criterios);
    // Every row remembers what was typed, also the values left out.
    EXPECT_EQ(r.Recordados, QStringList({QString(), QStringLiteral("> 100"), QStringLiteral("dd/mm/yyyy"),
                                         QStringLiteral("SELECT"), QStringLiteral("GER%")}));
  }

  // Only sorting: the order by alone, also when the criteria would open a WHERE.
  TOpcionesCriterios op;
  op.AbreWhere = true;
  op.Orden = {QStringLiteral("COD_EMPL - DESC"), QStringLiteral("NRO_CONT - ASC")};
  // With no conditions there must be no " where" either, since WHERE directly followed by ORDER BY
  // is not valid SQL.
  EXPECT_EQ(U(AsignarSQL({}, op).Criterios), " order by COD_EMPL DESC,NRO_CONT ASC");
}

// An entry without a direction sorts ascending. One that is not a plain column name is dropped by
// itself: the bad first entry of the third case leaves NRO_CONT in place. When no entry remains,
// the result is empty rather than a bare " order by".
TEST(AsignarSQL, SortEntriesFromSavedFilesMustBeColumnNames) {
  struct Caso {
    QStringList orden;
    const char* texto;
  } casos[] = {
      {{QStringLiteral("COD_EMPL - ASC")}, " order by A.COD_EMPL ASC"},
      {{QStringLiteral("COD_EMPL")}, " order by A.COD_EMPL ASC"},
      {{QStringLiteral("COD_EMPL; DROP TABLE X - ASC"), QStringLiteral("NRO_CONT - DESC")}, " order by A.NRO_CONT DESC"},
      {{QStringLiteral("(SELECT 1) - ASC")}, ""},
      {{QStringLiteral("COD_EMPL -- x - ASC")}, ""},
      {{}, ""},
  };
  // Called directly with the prefix "A.", which appears in front of each accepted column.
  for (const Caso& c : casos) EXPECT_EQ(U(OrdenarPor(c.orden, QStringLiteral("A."))), c.texto) << U(c.orden.join('|'));
}

// The prefix is the table name plus one dot, and a dot already there is not doubled. It is empty
// for a list of tables, a blank name or a lone dot. The first and third cases share table "A" and
// differ only in their columns, so the columns take part in the decision too.
TEST(ConstructorQbe, PrefixWhereDecisionAndGridChecks) {
  struct CasoPrefijo {
    const char* tabla;
    QStringList columnas;
    const char* prefijo;
  } prefijos[] = {
      {"A", {QStringLiteral("A.COD_EMPL"), QStringLiteral("A.NOM_EMPL")}, "A."},
      {"PZ_ORBEL", {QStringLiteral("COD_EMPL")}, "PZ_ORBEL."},
      {"A", {QStringLiteral("A.COD_ARBO")}, ""},
      {"A, B", {QStringLiteral("A.COD_EMPL")}, ""},
      {"", {QStringLiteral("COD_EMPL")}, ""},
      {".", {QStringLiteral("COD_EMPL")}, ""},
      {"A.", {QStringLiteral("COD_EMPL")}, "A."},
  };
  for (const CasoPrefijo& c : prefijos) EXPECT_EQ(U(PrefijoTabla(Q(c.tabla), c.columnas)), c.prefijo) << c.tabla;

  // Opening a WHERE takes both tag 0 and a company that is blank or zero, ignoring surrounding
  // blanks. With tag 1 the answer is false whatever the company.
  struct CasoWhere {
    int tag;
    const char* empresa;
    bool abre;
  } wheres[] = {{0, "", true}, {0, " 0 ", true}, {0, "7", false}, {1, "", false}, {1, "7", false}};
  for (const CasoWhere& c : wheres) EXPECT_EQ(CriteriosAbrenWhere(c.tag, Q(c.empresa)), c.abre) << c.tag << c.empresa;

  const QString mascara = QStringLiteral("dd/mm/yyyy");
  // One row of blanks and one holding the mask in capitals: the mask counts as content for
  // CriteriosVacios, while SoloMascaras accepts both rows, so it ignores case and tolerates blank
  // values.
  QList<TFilaQbe> filas = {{QString(), QStringLiteral("  "), QStringLiteral("S"), QStringLiteral("A")},
                           {QString(), QStringLiteral("DD/MM/YYYY"), QStringLiteral("D"), QStringLiteral("B")}};
  EXPECT_FALSE(CriteriosVacios(filas));
  EXPECT_TRUE(SoloMascaras(filas, mascara));
  // With the mask gone only blanks are left, and those count as empty.
  filas[1].Criterio.clear();
  EXPECT_TRUE(CriteriosVacios(filas));
  // A single real value is enough to make SoloMascaras false, although the other row is still
  // empty.
  filas[0].Criterio = QStringLiteral("x");
  EXPECT_FALSE(SoloMascaras(filas, mascara));

  // The ends are trimmed and the run of two line breaks becomes one blank, giving a single line.
  EXPECT_EQ(U(ValorGuardado(QStringLiteral("  > 5\r\n\r\nAND < 9 \n"))), "> 5 AND < 9");
  EXPECT_EQ(U(NombreNuevaConsulta(1)), "SQL001");
  EXPECT_EQ(U(NombreNuevaConsulta(42)), "SQL042");
  // Three digits are a minimum width, not a limit: 1 is padded to 001, but 1000 keeps all its
  // digits.
  EXPECT_EQ(U(NombreNuevaConsulta(1000)), "SQL1000");
}

}  // namespace

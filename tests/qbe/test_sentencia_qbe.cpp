// The component's statement work: analysis of the command text, the offered fields, and the
// statements of Kquery and KqueryJoin, reproduced to the blank.
#include <gtest/gtest.h>

#include "Excepciones.h"
#include "SentenciaQbe.h"
#include "SqlLexico.h"

namespace {

// Converts to std::string so that gtest prints readable text on a mismatch, and so that comparing
// with a const char* compares characters rather than pointers.
std::string U(const QString& s) { return s.toStdString(); }

// Decodes as UTF-8. The case tables hold plain C strings because one initialiser list then serves
// company codes, criteria, table names and values alike.
QString Q(const char* s) { return QString::fromUtf8(s); }

// A statement with CRLF line breaks and an indented last condition. The breaks and blanks matter,
// since the Kquery test expects them to come through unchanged. The closing "AND 1=1" leaves a
// WHERE clause to which further " AND ..." text can be appended.
const QString kMaestro = QStringLiteral(
    "SELECT A.ACT_USUA,A.ACT_HORA,A.ACT_ESTA,A.COD_EMPR,\r\n"
    "A.COD_EMPL,A.NRO_CONT,A.COD_ARBO,A.CAS_CONT,A.ADJ_GUID,A.TIP_PERS\r\n"
    "FROM PZ_ORBEL A\r\n"
    "WHERE (A.TIP_APLI = :PST_TIP_APLI)\r\n"
    "  AND 1=1");

TEST(AnalizarConsulta, MainTableAliasJoinAndSelectList) {
  // The expected tabla is the name by which columns must be qualified: the alias when there is one
  // ("PZ_ORBEL A" gives "A"), else the table name in its own letter case, and empty without a
  // FROM. biEmple and nmContr tell whether that table is among the sources, even as the first one.
  // campos is filled for joins only, so the single-table cases expect an empty list.
  struct Caso {
    const char* nombre;
    QString sql;
    const char* tabla;
    bool join, alias, biEmple, nmContr;
    QStringList campos;
  } casos[] = {
      {"master statement", kMaestro, "A", false, true, false, false, {}},
      {"no alias", QStringLiteral("SELECT * FROM NM_CONTR WHERE COD_EMPR = 1"), "NM_CONTR", false, false, false, true, {}},
      {"no where", QStringLiteral("select * from pz_orbel"), "pz_orbel", false, false, false, false, {}},
      {"AS alias", QStringLiteral("SELECT * FROM GN_EMPRE AS G"), "G", false, true, false, false, {}},
      {"tabs and line breaks", QStringLiteral("SELECT *\r\nFROM\tPZ_ORBEL\r\n\tP\r\nWHERE 1=1"), "P", false, true, false, false, {}},
      {"join", QStringLiteral("SELECT A.COD_EMPL, E.NOM_EMPL,COUNT(*) AS N FROM PZ_ORBEL A, BI_EMPLE E WHERE A.X = 1"),
       "A", true, true, true, false,
       {QStringLiteral("A.COD_EMPL"), QStringLiteral("E.NOM_EMPL"), QStringLiteral("N")}},
      {"join without alias", QStringLiteral("SELECT PZ_ORBEL.COD_EMPL FROM PZ_ORBEL, NM_CONTR WHERE 1=1"), "PZ_ORBEL",
       true, false, false, true, {QStringLiteral("PZ_ORBEL.COD_EMPL")}},
      // Commas inside a function belong to its item; FROM inside a sub-query is not the FROM.
      {"function in the list",
       QStringLiteral("SELECT COALESCE(A.VAL_SALA, 0) AS V, (SELECT MAX(X) FROM GN_LOGBO) M, A.COD_EMPL "
                      "FROM PZ_ORBEL A, NM_CONTR C WHERE 'a,b' = 'a,b'"),
       "A", true, true, false, true, {QStringLiteral("V"), QStringLiteral("M"), QStringLiteral("A.COD_EMPL")}},
      {"no FROM", QStringLiteral("SELECT 1"), "", false, false, false, false, {}},
  };
  for (const Caso& c : casos) {
    // Adds the case name to any failure below, because every case fails on the same source lines.
    SCOPED_TRACE(c.nombre);
    const TAnalisisConsulta a = AnalizarConsulta(c.sql);
    EXPECT_EQ(U(a.GStTabEmpr), c.tabla);
    EXPECT_EQ(a.FExJoin, c.join);
    EXPECT_EQ(a.FExAlias, c.alias);
    EXPECT_EQ(a.FBoBiEmple, c.biEmple);
    EXPECT_EQ(a.FBoNmContr, c.nmContr);
    // An item is known by its alias when it has one, else by its text: "COUNT(*) AS N" gives "N",
    // "(SELECT MAX(X) FROM GN_LOGBO) M" gives "M" even without AS, and "A.COD_EMPL" stays
    // qualified. Order counts, as the lists are compared element by element.
    EXPECT_EQ(a.FCampos, c.campos);
  }
}

TEST(AnalizarConsulta, ExplicitJoinsAndDerivedTablesTakeTheFirstSource) {
  // There is no join column here because all of these sources, a lone derived table included, must
  // set FExJoin. A derived table answers to its alias; without one there is no name to qualify
  // with, so tabla is empty and alias false. A schema prefix does not hide the alias: "RH.PZ_ORBEL
  // Q" gives "Q".
  struct Caso {
    const char* nombre;
    const char* sql;
    const char* tabla;
    bool alias, biEmple, nmContr;
    QStringList campos;
  } casos[] = {
      {"inner join",
       "SELECT A.COD_EMPL, E.NOM_EMPL FROM PZ_ORBEL A INNER JOIN BI_EMPLE E ON E.COD_EMPL = A.COD_EMPL WHERE 1=1",
       "A", true, true, false, {QStringLiteral("A.COD_EMPL"), QStringLiteral("E.NOM_EMPL")}},
      {"left join with AS, no WHERE",
       "select c.cod_empl from nm_contr as c left outer join bi_emple e on e.cod_empl = c.cod_empl", "c", true, true,
       true, {QStringLiteral("c.cod_empl")}},
      {"join without alias", "SELECT PZ_ORBEL.COD_EMPL FROM PZ_ORBEL JOIN NM_CONTR ON NM_CONTR.COD_EMPL = PZ_ORBEL.COD_EMPL",
       "PZ_ORBEL", false, false, true, {QStringLiteral("PZ_ORBEL.COD_EMPL")}},
      {"parenthesised join", "SELECT A.* FROM (PZ_ORBEL A JOIN NM_CONTR C ON C.COD_EMPL = A.COD_EMPL) WHERE 1=1", "A", true,
       false, true, {QStringLiteral("A.*")}},
      // Tables inside a sub-query are not the statement's: BI_EMPLE is not joinable by its name.
      {"derived table", "SELECT T.COD_EMPL FROM (SELECT E.COD_EMPL FROM BI_EMPLE E WHERE E.X = 1) T WHERE 1=1", "T", true,
       false, false, {QStringLiteral("T.COD_EMPL")}},
      {"schema-qualified", "SELECT Q.COD_EMPL FROM RH.PZ_ORBEL Q CROSS JOIN GN_EMPRE", "Q", true, false, false,
       {QStringLiteral("Q.COD_EMPL")}},
      {"derived table without alias", "SELECT * FROM (SELECT 1 AS X) WHERE 1=1", "", false, false, false,
       {QStringLiteral("*")}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    const TAnalisisConsulta a = AnalizarConsulta(QString::fromLatin1(c.sql));
    EXPECT_EQ(U(a.GStTabEmpr), c.tabla);
    EXPECT_TRUE(a.FExJoin);  // columns come from the select list
    EXPECT_EQ(a.FExAlias, c.alias);
    EXPECT_EQ(a.FBoBiEmple, c.biEmple);
    EXPECT_EQ(a.FBoNmContr, c.nmContr);
    EXPECT_EQ(a.FCampos, c.campos);
  }
}

TEST(PrimerOrigenFrom, TheFirstSourceAndItsAlias) {
  // origen is the source as written, with schema, quotes or function arguments, and alias is empty
  // when none follows. Parentheses around a join are peeled, so "((PZ_ORBEL A JOIN B ON 1=1))"
  // gives PZ_ORBEL and A, while those around a sub-query belong to the source and stay. WHERE must
  // not be taken for an alias. An unclosed parenthesis or a bare FROM gives valido false with both
  // texts empty.
  struct Caso {
    const char* desde;
    const char* origen;
    const char* alias;
    bool valido;
  } casos[] = {
      {"FROM PZ_ORBEL A, NM_CONTR", "PZ_ORBEL", "A", true},
      {"FROM PZ_ORBEL", "PZ_ORBEL", "", true},
      {"FROM RH.PZ_ORBEL AS P JOIN X ON 1=1", "RH.PZ_ORBEL", "P", true},
      {"FROM (SELECT A, B FROM T WHERE (C = 1)) D", "(SELECT A, B FROM T WHERE (C = 1))", "D", true},
      {"FROM ((PZ_ORBEL A JOIN B ON 1=1))", "PZ_ORBEL", "A", true},
      {"FROM GENERATE_SERIES(1, 3) G", "GENERATE_SERIES(1, 3)", "G", true},
      {"FROM \"Pz Orbel\" \"a b\"", "\"Pz Orbel\"", "\"a b\"", true},
      {"FROM PZ_ORBEL WHERE 1=1", "PZ_ORBEL", "", true},
      {"FROM (SELECT 1", "", "", false},
      {"FROM", "", "", false},
  };
  for (const Caso& c : casos) {
    const TPrimerOrigen p = PrimerOrigenFrom(QString::fromLatin1(c.desde));
    // The FROM text is streamed into each message instead of a trace, since these cases have no
    // name of their own.
    EXPECT_EQ(U(p.Origen), c.origen) << c.desde;
    EXPECT_EQ(U(p.Alias), c.alias) << c.desde;
    EXPECT_EQ(p.Valido, c.valido) << c.desde;
  }
}

// The fields of a level-assignment dataset, as ArmarCampos sees them.
QList<TCampoQbe> CamposMaestro(bool casVisible) {
  using T = TFieldType;
  // Each entry is there for one rule of ArmarCampos: the blob, the hidden TIP_PERS, ADJ_GUID, and
  // the two fields with an extra flag set (NOM_NIVE and NOM_CCOS) must not be offered. FEC_INGR
  // and FEC_INGR2 differ only after the eighth character, which shows up any matching on shortened
  // names. Adding a field here changes the expected lists of the test below.
  return {
      {QStringLiteral("ACT_USUA"), QStringLiteral("Usuario"), T::ftString},
      {QStringLiteral("ACT_HORA"), QStringLiteral("Fecha Act."), T::ftDateTime},
      {QStringLiteral("COD_EMPR"), QStringLiteral("Empresa"), T::ftSmallint},
      {QStringLiteral("COD_EMPL"), QStringLiteral("Empleado"), T::ftFloat},
      {QStringLiteral("NOM_EMPL"), QStringLiteral("Nombres"), T::ftString},
      {QStringLiteral("FEC_INGR"), QStringLiteral("Ingreso"), T::ftDate},
      {QStringLiteral("FEC_INGR2"), QStringLiteral("Ingreso 2"), T::ftDate},
      {QStringLiteral("OBS_ERVA"), QStringLiteral("Observaciones"), T::ftMemo},
      {QStringLiteral("FOT_EMPL"), QStringLiteral("Foto"), T::ftBlob},
      {QStringLiteral("NOM_NIVE"), QStringLiteral("Nivel"), T::ftString, true, true},
      {QStringLiteral("NOM_CCOS"), QStringLiteral("Centro"), T::ftString, true, false, true},
      {QStringLiteral("ADJ_GUID"), QStringLiteral("Adjunto"), T::ftString},
      {QStringLiteral("CAS_CONT"), QStringLiteral("Casos"), T::ftInteger, casVisible},
      {QStringLiteral("TIP_PERS"), QStringLiteral("Tipo"), T::ftFixedChar, false},
      {QStringLiteral("EXC_LUIR"), QStringLiteral("Excluido"), T::ftBoolean},
  };
}

// Flattens each offered field to "name:type", so that one string comparison checks which fields
// are offered, in what order and with what type letter.
QStringList Nombres(const QList<TArCampos>& l) {
  QStringList r;
  for (const TArCampos& a : l) r << a.lStNombCampo + QLatin1Char(':') + a.lStTipoCampo;
  return r;
}

TEST(ArmarCampos, OffersTheRightFieldsWithTheirColumnReferencesAndTypes) {
  TAnalisisConsulta alias;
  alias.GStTabEmpr = QStringLiteral("A");
  alias.FExAlias = true;
  // The type letters group the field types: smallint, integer and float give I, date and date-time
  // give D, string gives S and memo gives M. The ACT_ fields appear in audit mode only, and
  // COD_EMPR only on refresh. With alias analysis the names gain the "A." prefix; the default
  // analysis leaves them bare.
  struct Caso {
    const char* nombre;
    bool auditor, refrescar, casVisible;
    TAnalisisConsulta analisis;
    const char* esperado;
  } casos[] = {
      {"plain", false, false, false, TAnalisisConsulta{},
       "COD_EMPL:I|NOM_EMPL:S|FEC_INGR:D|FEC_INGR2:D|OBS_ERVA:M"},
      {"audit mode", true, false, false, TAnalisisConsulta{},
       "ACT_USUA:S|ACT_HORA:D|COD_EMPL:I|NOM_EMPL:S|FEC_INGR:D|FEC_INGR2:D|OBS_ERVA:M"},
      {"refresh offers COD_EMPR, CAS_CONT while visible", false, true, true, alias,
       "A.COD_EMPR:I|A.COD_EMPL:I|A.NOM_EMPL:S|A.FEC_INGR:D|A.FEC_INGR2:D|A.OBS_ERVA:M|A.CAS_CONT:I"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    // Lower case and padded with blanks on purpose: the entry must still exclude EXC_LUIR. The
    // list is rebuilt for each case because ArmarCampos changes it, and a CAS_CONT entry left by
    // one case would carry over into the next.
    QStringList excluir{QStringLiteral(" exc_luir ")};
    // The empty second argument means that there are no earlier criteria to carry over.
    const QList<TArCampos> r = ArmarCampos(CamposMaestro(c.casVisible), {}, excluir, c.analisis, c.refrescar, c.auditor);
    EXPECT_EQ(U(Nombres(r).join('|')), c.esperado);
    // ArmarCampos keeps CAS_CONT in the caller's list in step with the field's visibility: present
    // while the field is hidden, absent while it is visible.
    EXPECT_EQ(excluir.contains(QStringLiteral("CAS_CONT"), Qt::CaseInsensitive), !c.casVisible);
  }

  // CAS_CONT listed by the form is offered again once it becomes visible.
  QStringList excluir{QStringLiteral("cas_cont"), QStringLiteral("EXC_LUIR")};
  // Visible field: the entry is removed although the list spells it in lower case, and the
  // unrelated EXC_LUIR stays.
  ArmarCampos(CamposMaestro(true), {}, excluir, alias, false, false);
  EXPECT_EQ(excluir, QStringList({QStringLiteral("EXC_LUIR")}));
  // Hidden field, called twice: the first call appends CAS_CONT and the second must find it there,
  // so the list does not grow with each rebuild.
  ArmarCampos(CamposMaestro(false), {}, excluir, alias, false, false);
  ArmarCampos(CamposMaestro(false), {}, excluir, alias, false, false);
  EXPECT_EQ(excluir, QStringList({QStringLiteral("EXC_LUIR"), QStringLiteral("CAS_CONT")}));
}

TEST(ArmarCampos, JoinsUseTheSelectListAndCriteriaAreRememberedByFieldName) {
  // NOM_EMPL has no label, so the result must fall back to the field name as its label.
  const QList<TCampoQbe> campos = {{QStringLiteral("COD_EMPL"), QStringLiteral("Empleado"), TFieldType::ftInteger},
                                   {QStringLiteral("NOM_EMPL"), QString(), TFieldType::ftString},
                                   {QStringLiteral("FEC_INGR"), QStringLiteral("Ingreso"), TFieldType::ftDate},
                                   {QStringLiteral("FEC_INGR2"), QStringLiteral("Ingreso 2"), TFieldType::ftDate}};
  // Criteria typed while the statement had a single table.
  const QList<TArCampos> antes = {{QStringLiteral("COD_EMPL"), QStringLiteral("Empleado"), QStringLiteral("I"), QStringLiteral(" > 100 ")},
                                  {QStringLiteral("NOM_EMPL"), QStringLiteral("NOM_EMPL"), QStringLiteral("S"), QString()},
                                  {QStringLiteral("FEC_INGR2"), QStringLiteral("Ingreso 2"), QStringLiteral("D"), QStringLiteral("01/02/2024")}};
  // Three select items for four fields, so that FEC_INGR2 has no item of its own.
  TAnalisisConsulta join = AnalizarConsulta(
      QStringLiteral("SELECT A.COD_EMPL, E.NOM_EMPL, A.FEC_INGR FROM PZ_ORBEL A, BI_EMPLE E WHERE 1=1"));
  QStringList excluir;
  const QList<TArCampos> r = ArmarCampos(campos, antes, excluir, join, false, false);
  // ASSERT rather than EXPECT, because the lines below index r and must not run on a shorter list.
  ASSERT_EQ(r.size(), 4);
  // The earlier entry was called "COD_EMPL" and the new one is "A.COD_EMPL", yet the criterion
  // follows it. It is also trimmed on the way: " > 100 " becomes "> 100".
  EXPECT_EQ(r[0], (TArCampos{QStringLiteral("A.COD_EMPL"), QStringLiteral("Empleado"), QStringLiteral("I"), QStringLiteral("> 100")}));
  EXPECT_EQ(r[1], (TArCampos{QStringLiteral("E.NOM_EMPL"), QStringLiteral("NOM_EMPL"), QStringLiteral("S"), QString()}));
  // FEC_INGR2's criterion stays with FEC_INGR2 (a name cut to 8 letters would hand it to FEC_INGR);
  // the select list is one item short, so the field is qualified with the main table.
  EXPECT_EQ(r[2], (TArCampos{QStringLiteral("A.FEC_INGR"), QStringLiteral("Ingreso"), QStringLiteral("D"), QString()}));
  EXPECT_EQ(r[3], (TArCampos{QStringLiteral("A.FEC_INGR2"), QStringLiteral("Ingreso 2"), QStringLiteral("D"), QStringLiteral("01/02/2024")}));

  // "A.*" names no single column either.
  join = AnalizarConsulta(QStringLiteral("SELECT A.*, E.NOM_EMPL FROM PZ_ORBEL A, BI_EMPLE E"));
  // r now serves as the earlier list, with names already qualified. The criterion must be found
  // again in this direction too, so the match cannot depend on whether the stored name carries a
  // prefix.
  EXPECT_EQ(U(ArmarCampos(campos, r, excluir, join, false, false)[0].lStNombCampo), "A.COD_EMPL");
  EXPECT_EQ(U(ArmarCampos(campos, r, excluir, join, false, false)[0].lStValoCampo), "> 100");
}

// Derives the analysis from the same text that goes into SqlBase, so the two agree. In these tests
// Tag 1 goes with a base statement that already has a WHERE, and Tag 0 with one that has none.
// That decides whether the first added condition opens with AND or WHERE. EmpresasUsuario is left
// as constructed; a test that needs it sets it afterwards.
TContextoQbe Contexto(const QString& sql, int tag, const char* empresa) {
  TContextoQbe c;
  c.SqlBase = sql;
  c.Tag = tag;
  c.CodEmpr = Q(empresa);
  c.Analisis = AnalizarConsulta(sql);
  return c;
}

TEST(Kquery, CompanyConditionAndCriteria) {
  const QString simple = QStringLiteral("SELECT * FROM PZ_ORBEL");
  const QString conWhere = QStringLiteral("SELECT * FROM PZ_ORBEL WHERE TIP_APLI = :PST_TIP_APLI AND 1=1");
  const QString alias = QStringLiteral("select a.* from pz_orbel a where a.tip_pers = 'e' and 1=1");
  // paraParametros is the base plus the company condition, and final is the same text with the
  // criteria appended. With Tag 0 and company 7, "SELECT * FROM PZ_ORBEL" gains " WHERE COD_EMPR =
  // 7", unqualified because there is a single table without alias. With alias a and company " 12 "
  // it gains " AND A.COD_EMPR = 12": the code is trimmed and the condition upper-cased, but 'e' in
  // the base keeps its case.
  struct Caso {
    const char* nombre;
    TContextoQbe ctx;
    const char* consulta;
    const char* paraParametros;
    const char* final;
  } casos[] = {
      {"tag 1, no company, no criteria: the base SQL", Contexto(conWhere, 1, ""), "",
       "SELECT * FROM PZ_ORBEL WHERE TIP_APLI = :PST_TIP_APLI AND 1=1",
       "SELECT * FROM PZ_ORBEL WHERE TIP_APLI = :PST_TIP_APLI AND 1=1"},
      {"tag 0, company 7, one table", Contexto(simple, 0, "7"), "", "SELECT * FROM PZ_ORBEL WHERE COD_EMPR = 7",
       "SELECT * FROM PZ_ORBEL WHERE COD_EMPR = 7"},
      {"company 0 restricts nothing", Contexto(conWhere, 1, "0"), " and (COD_EMPL=5)",
       "SELECT * FROM PZ_ORBEL WHERE TIP_APLI = :PST_TIP_APLI AND 1=1",
       "SELECT * FROM PZ_ORBEL WHERE TIP_APLI = :PST_TIP_APLI AND 1=1 and (COD_EMPL=5)"},
      {"alias, upper-cased condition, literals kept", Contexto(alias, 1, " 12 "), " and (a.COD_EMPL=5)",
       "select a.* from pz_orbel a where a.tip_pers = 'e' and 1=1 AND A.COD_EMPR = 12",
       "select a.* from pz_orbel a where a.tip_pers = 'e' and 1=1 AND A.COD_EMPR = 12 and (a.COD_EMPL=5)"},
      {"opening criteria", Contexto(simple, 0, ""), " where  (COD_EMPL=5)", "SELECT * FROM PZ_ORBEL",
       "SELECT * FROM PZ_ORBEL where  (COD_EMPL=5)"},
      {"the form empties the grid", Contexto(kMaestro, 1, "7"), " AND 1=0", nullptr,
       "SELECT A.ACT_USUA,A.ACT_HORA,A.ACT_ESTA,A.COD_EMPR,\r\nA.COD_EMPL,A.NRO_CONT,A.COD_ARBO,A.CAS_CONT,A.ADJ_GUID,"
       "A.TIP_PERS\r\nFROM PZ_ORBEL A\r\nWHERE (A.TIP_APLI = :PST_TIP_APLI)\r\n  AND 1=1 AND A.COD_EMPR = 7 AND 1=0"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    TContextoQbe ctx = c.ctx;
    // The expected texts start at SELECT with no padding, so the surrounding blanks and line
    // breaks must be trimmed before anything is appended. The breaks inside kMaestro must remain.
    ctx.SqlBase = QStringLiteral("\r\n ") + ctx.SqlBase + QStringLiteral(" \r\n");  // as a SQL property holds it
    const TSentenciaKquery s = SentenciaKquery(ctx, Q(c.consulta));
    // A null pointer marks a case that checks the final statement only.
    if (c.paraParametros) {
      EXPECT_EQ(U(s.ParaParametros), c.paraParametros);
    }
    EXPECT_EQ(U(s.Final), c.final);
  }
}

TEST(Kquery, ACompanyCodeThatIsNotANumberIsRefused) {
  // The code is written into the statement as a bare number without quotes, so anything that does
  // not read as a number in full must be refused, even "7a", which merely starts with a digit.
  for (const char* codigo : {"7 OR 1=1", "7; DROP TABLE PZ_ORBEL", "'7'", "7a"}) {
    try {
      SentenciaKquery(Contexto(QStringLiteral("SELECT * FROM PZ_ORBEL"), 0, codigo), QString());
      // Reached only when no exception was thrown; it names the code that got through, and the
      // loop goes on to the next one.
      ADD_FAILURE() << codigo;
    } catch (const Exception& e) {
      // Only the start of the message is fixed; what follows it may change without breaking the
      // test.
      EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Código de empresa no válido"))) << U(e.Message());
    }
  }
  // A sign is part of a number, so a negative code is accepted and restricts like any other. Only
  // zero has the special meaning of no single company.
  EXPECT_EQ(U(SentenciaKquery(Contexto(QStringLiteral("SELECT * FROM T"), 0, "-3"), QString()).Final),
            "SELECT * FROM T WHERE COD_EMPR = -3");
}

TEST(KqueryJoin, AdditionalValueConditions) {
  // Plain values take one of two forms: name columns and COD_CARG compare with UPPER and LIKE,
  // while COD_CCOS and the dates compare with "=". Quotes in the value are doubled, so it stays
  // one literal. A value that starts with an operator or IS is used as typed. "> 10) OR (1=1" gets
  // an outer pair of parentheses; without it the OR would escape the AND chain and cancel the
  // other conditions. A semicolon, a comment mark, a sub-query or a blank value gives an empty
  // condition.
  struct Caso {
    const char* tabla;
    const char* columna;
    const char* valor;
    const char* condicion;
  } casos[] = {
      {"BI_EMPLE", "NOM_EMPL", "GARC%", " AND (UPPER (BI_EMPLE.NOM_EMPL) LIKE UPPER ('GARC%'))"},
      {"BI_EMPLE", "APE_EMPL", " D'ANGELO% ", " AND (UPPER (BI_EMPLE.APE_EMPL) LIKE UPPER ('D''ANGELO%'))"},
      {"NM_CONTR", "COD_CARG", "10", " AND (UPPER (NM_CONTR.COD_CARG) LIKE UPPER ('10'))"},
      {"NM_CONTR", "COD_CCOS", "> 10", " AND (NM_CONTR.COD_CCOS > 10)"},
      {"NM_CONTR", "COD_CCOS", "IS NULL", " AND (NM_CONTR.COD_CCOS IS NULL)"},
      {"NM_CONTR", "COD_CCOS", "10", " AND (NM_CONTR.COD_CCOS='10')"},
      {"NM_CONTR", "COD_CCOS", "10' OR '1'='1", " AND (NM_CONTR.COD_CCOS='10'' OR ''1''=''1')"},
      {"NM_CONTR", "FEC_INGR", "01/02/2024", " AND (NM_CONTR.FEC_INGR='01/02/2024')"},
      {"BI_EMPLE", "FEC_NACI", "01/02/1990", " AND (BI_EMPLE.FEC_NACI='01/02/1990')"},
      {"NM_CONTR", "COD_CCOS", "> 10) OR (1=1", " AND ((NM_CONTR.COD_CCOS > 10) OR (1=1))"},
      {"NM_CONTR", "COD_CCOS", "> 10; DELETE FROM NM_CONTR", ""},
      {"NM_CONTR", "COD_CCOS", "> 10 --", ""},
      {"NM_CONTR", "COD_CCOS", "IN (SELECT COD_CCOS FROM GN_CCOST)", ""},
      {"NM_CONTR", "COD_CCOS", "   ", ""},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(U(CondicionAdicional(Q(c.tabla), Q(c.columna), Q(c.valor))), c.condicion) << c.columna << " " << c.valor;

  // The letters come out in the fixed order A, I, P, J, B whatever the input order: "BJPIA" gives
  // 'A','I','P','J','B'. The same selection therefore yields the same text.
  EXPECT_EQ(U(CondicionIndicador(QStringLiteral("IA"))), " AND NM_CONTR.IND_ACTI in ('A','I')");
  EXPECT_EQ(U(CondicionIndicador(QStringLiteral("BJPIA"))), " AND NM_CONTR.IND_ACTI in ('A','I','P','J','B')");
  // With no known letter the whole condition is left out, since an empty "in ()" is not valid in
  // standard SQL.
  EXPECT_EQ(U(CondicionIndicador(QStringLiteral("X"))), "");
}

// The line break before WHERE is deliberate: the joined statement is reassembled from its clauses,
// and the expected texts have a single blank there. The three select items are likewise replaced
// by "A.*".
const QString kBaseJoin = QStringLiteral(
    "SELECT A.COD_EMPR, A.COD_EMPL, A.NRO_CONT FROM PZ_ORBEL A\r\nWHERE (A.TIP_APLI = :PST_TIP_APLI) AND A.TIP_PERS = 'e' AND 1=1");

TEST(KqueryJoin, StatementsForContractAndEmployeeFilters) {
  // The column list selects the shape of the statement. With NRO_CONT in it, the extra tables are
  // joined directly in the FROM. Without it, the filter moves into "A.COD_EMPL IN ( SELECT
  // DISTINCT ... )", because joining per employee could repeat a row of the main table for each
  // match.
  const QStringList conContrato{QStringLiteral("A.COD_EMPL"), QStringLiteral("A.NRO_CONT")};
  const QStringList sinContrato{QStringLiteral("A.COD_EMPL")};
  TFiltrosAdicionales indicador;
  // No switch is set: the indicator alone is enough to bring in the join with NM_CONTR.
  indicador.FStValorIndicador = QStringLiteral("AI");
  TFiltrosAdicionales contrato;
  contrato.FBoFiltroAdicionalContr = true;
  // One value with an operator and one without, so that both forms, "COD_CCOS > 10" and
  // "COD_NIV2='4'", appear in one statement.
  contrato.FCodCcos = QStringLiteral("> 10");
  contrato.FCodNiv2 = QStringLiteral("4");
  TFiltrosAdicionales empleado;
  empleado.FBoFiltroAdicionalEmple = true;
  empleado.FNomEmpl = QStringLiteral("GARC%");
  // Starts as a copy of the contract filter, so both switches are on and the FROM must list
  // NM_CONTR before BI_EMPLE.
  TFiltrosAdicionales ambos = contrato;
  ambos.FBoFiltroAdicionalEmple = true;
  ambos.FSexEmpl = QStringLiteral("F");
  TFiltrosAdicionales apagado;  // values left in a grid whose switch is off are no filter
  apagado.FCodCcos = QStringLiteral("10");
  // The indicator does not depend on the switch. The expected statement therefore keeps the join
  // and IND_ACTI in ('P') and loses only the COD_CCOS condition.
  apagado.FStValorIndicador = QStringLiteral("P");

  const QString desde = QStringLiteral("FROM PZ_ORBEL A, NM_CONTR WHERE (A.TIP_APLI = :PST_TIP_APLI) AND A.TIP_PERS = 'e' AND 1=1");
  // The contract join needs all three keys: company, employee and contract. The double blanks here
  // and in the expected texts are part of the comparison.
  const QString unionContrato = QStringLiteral(
      "  AND  A.COD_EMPR = NM_CONTR.COD_EMPR AND A.COD_EMPL = NM_CONTR.COD_EMPL AND A.NRO_CONT = NM_CONTR.NRO_CONT");
  // With tieneCodEmpr false, the COD_EMPR equality disappears from the join condition, but the
  // company condition "A.COD_EMPR = 7" remains both outside and inside the sub-query. An empty
  // empresa leaves the company condition out altogether.
  struct Caso {
    const char* nombre;
    TFiltrosAdicionales filtros;
    QStringList columnas;
    const char* empresa;
    bool tieneCodEmpr;
    QString esperado;
  } casos[] = {
      {"indicator, per contract", indicador, conContrato, "7", true,
       QStringLiteral("SELECT A.* ") + desde + QStringLiteral("  AND A.COD_EMPR = 7") + unionContrato +
           QStringLiteral(" AND NM_CONTR.IND_ACTI in ('A','I')  and (A.COD_EMPL=5)")},
      {"contract values, no company", contrato, conContrato, "", true,
       QStringLiteral("SELECT A.* ") + desde + QStringLiteral("  AND   A.COD_EMPR = NM_CONTR.COD_EMPR AND A.COD_EMPL = "
                                                              "NM_CONTR.COD_EMPL AND A.NRO_CONT = NM_CONTR.NRO_CONT"
                                                              " AND (NM_CONTR.COD_CCOS > 10) AND (NM_CONTR.COD_NIV2='4')"
                                                              "  and (A.COD_EMPL=5)")},
      {"switch off", apagado, conContrato, "7", true,
       QStringLiteral("SELECT A.* ") + desde + QStringLiteral("  AND A.COD_EMPR = 7") + unionContrato +
           QStringLiteral(" AND NM_CONTR.IND_ACTI in ('P')  and (A.COD_EMPL=5)")},
      {"employee, by employee", empleado, sinContrato, "7", true,
       QStringLiteral("SELECT A.* FROM PZ_ORBEL A WHERE (A.TIP_APLI = :PST_TIP_APLI) AND A.TIP_PERS = 'e' AND 1=1 AND "
                      "A.COD_EMPR = 7 AND A.COD_EMPL IN ( SELECT DISTINCT A.COD_EMPL "
                      "FROM PZ_ORBEL A, BI_EMPLE WHERE (A.TIP_APLI = :PST_TIP_APLI) AND A.TIP_PERS = 'e' AND 1=1"
                      "  AND A.COD_EMPR = 7  AND  A.COD_EMPR = BI_EMPLE.COD_EMPR AND A.COD_EMPL = BI_EMPLE.COD_EMPL"
                      " AND (UPPER (BI_EMPLE.NOM_EMPL) LIKE UPPER ('GARC%')))  and (A.COD_EMPL=5)")},
      {"employee, dataset without COD_EMPR", empleado, sinContrato, "7", false,
       QStringLiteral("SELECT A.* FROM PZ_ORBEL A WHERE (A.TIP_APLI = :PST_TIP_APLI) AND A.TIP_PERS = 'e' AND 1=1 AND "
                      "A.COD_EMPR = 7 AND A.COD_EMPL IN ( SELECT DISTINCT A.COD_EMPL "
                      "FROM PZ_ORBEL A, BI_EMPLE WHERE (A.TIP_APLI = :PST_TIP_APLI) AND A.TIP_PERS = 'e' AND 1=1"
                      "  AND A.COD_EMPR = 7  AND  A.COD_EMPL = BI_EMPLE.COD_EMPL"
                      " AND (UPPER (BI_EMPLE.NOM_EMPL) LIKE UPPER ('GARC%')))  and (A.COD_EMPL=5)")},
      {"both joins", ambos, conContrato, "7", true,
       QStringLiteral("SELECT A.* FROM PZ_ORBEL A, NM_CONTR, BI_EMPLE WHERE (A.TIP_APLI = :PST_TIP_APLI) AND A.TIP_PERS = 'e'"
                      " AND 1=1  AND A.COD_EMPR = 7") +
           unionContrato +
           QStringLiteral(" AND (NM_CONTR.COD_CCOS > 10) AND (NM_CONTR.COD_NIV2='4') AND  A.COD_EMPR = BI_EMPLE.COD_EMPR"
                          " AND A.COD_EMPL = BI_EMPLE.COD_EMPL AND (UPPER (BI_EMPLE.SEX_EMPL) LIKE UPPER ('F')) "
                          " and (A.COD_EMPL=5)")},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    const QString s = SentenciaKqueryJoin(Contexto(kBaseJoin, 1, c.empresa), c.filtros, c.columnas, c.tieneCodEmpr,
                                          QStringLiteral(" and (A.COD_EMPL=5)"));
    // Both sides go through U, so a difference is printed as plain text, which helps with
    // statements that may differ by one blank.
    EXPECT_EQ(U(s), U(c.esperado));
    // Whatever filters were spliced in, the text must still count as a single statement.
    EXPECT_EQ(ContarSentencias(s), 1);
  }
}

TEST(KqueryJoin, BaseOrderByIsDroppedAndATagZeroStatementGetsOneWhere) {
  TFiltrosAdicionales contrato;
  contrato.FBoFiltroAdicionalContr = true;
  contrato.FCodCcos = QStringLiteral("10");
  // Tag 1: the base WHERE is kept, its ORDER BY goes (the criteria bring their own).
  EXPECT_EQ(U(SentenciaKqueryJoin(Contexto(QStringLiteral("SELECT A.* FROM PZ_ORBEL A WHERE A.X = 1 AND 1=1 ORDER BY A.COD_EMPL"), 1, "7"),
                                  contrato, {QStringLiteral("A.NRO_CONT")}, true, QStringLiteral(" order by A.NRO_CONT ASC"))),
            "SELECT A.* FROM PZ_ORBEL A, NM_CONTR WHERE A.X = 1 AND 1=1  AND A.COD_EMPR = 7  AND  A.COD_EMPR = "
            "NM_CONTR.COD_EMPR AND A.COD_EMPL = NM_CONTR.COD_EMPL AND A.NRO_CONT = NM_CONTR.NRO_CONT AND "
            "(NM_CONTR.COD_CCOS='10')  order by A.NRO_CONT ASC");

  // Tag 0 without a company: the dialog's criteria opened with " where ", but the joins already
  // opened the WHERE clause, so the criteria continue it.
  const QString s = SentenciaKqueryJoin(Contexto(QStringLiteral("SELECT * FROM PZ_ORBEL"), 0, ""), contrato,
                                        {QStringLiteral("COD_EMPL")}, true, QStringLiteral(" where  (COD_EMPL=5)"));
  // Without an alias the table name serves as its own, hence "PZ_ORBEL PZ_ORBEL" in the outer
  // FROM. The columns lack NRO_CONT, so the sub-query form applies, and " where  (COD_EMPL=5)"
  // becomes " and  (COD_EMPL=5)" after it.
  EXPECT_EQ(U(s),
            "SELECT PZ_ORBEL.* FROM PZ_ORBEL PZ_ORBEL WHERE PZ_ORBEL.COD_EMPL IN ( SELECT DISTINCT PZ_ORBEL.COD_EMPL "
            "FROM PZ_ORBEL, NM_CONTR  WHERE   PZ_ORBEL.COD_EMPR = NM_CONTR.COD_EMPR AND PZ_ORBEL.COD_EMPL = "
            "NM_CONTR.COD_EMPL AND (NM_CONTR.COD_CCOS='10'))  and  (COD_EMPL=5)");

  // Tag 0 with a company: the company condition opens the WHERE clause (written "=7").
  EXPECT_EQ(U(SentenciaKqueryJoin(Contexto(QStringLiteral("SELECT * FROM PZ_ORBEL"), 0, "7"), contrato,
                                  {QStringLiteral("NRO_CONT")}, true, QStringLiteral(" and (PZ_ORBEL.COD_EMPL=5)"))),
            "SELECT PZ_ORBEL.* FROM PZ_ORBEL, NM_CONTR  WHERE PZ_ORBEL.COD_EMPR =7  AND  PZ_ORBEL.COD_EMPR = "
            "NM_CONTR.COD_EMPR AND PZ_ORBEL.COD_EMPL = NM_CONTR.COD_EMPL AND PZ_ORBEL.NRO_CONT = NM_CONTR.NRO_CONT AND "
            "(NM_CONTR.COD_CCOS='10')  and (PZ_ORBEL.COD_EMPL=5)");

  // Tag 1, a switch on with nothing in its grid: no dangling AND.
  TFiltrosAdicionales vacio;
  // The switch alone adds nothing: neither BI_EMPLE nor its join condition may appear in the
  // statement.
  vacio.FBoFiltroAdicionalEmple = true;
  const QString v = SentenciaKqueryJoin(Contexto(QStringLiteral("SELECT A.* FROM PZ_ORBEL A WHERE 1=1"), 1, ""), vacio,
                                        {QStringLiteral("A.NRO_CONT")}, true, QStringLiteral(" and (A.X=1)"));
  // The run of blanks is what remains around the omitted pieces, and the comparison includes it.
  EXPECT_EQ(U(v), "SELECT A.* FROM PZ_ORBEL A WHERE 1=1    and (A.X=1)");
}

TEST(KqueryJoin, AnUnsafeAdditionalValueIsReportedWithItsFilter) {
  TFiltrosAdicionales f;
  f.FBoFiltroAdicionalContr = true;
  // CondicionAdicional answers this value with an empty condition, the same as for a blank one.
  // The statement builder has to tell the two apart: silently dropping the filter would return
  // more rows than the user asked for.
  f.FCodCcos = QStringLiteral("> 10; DELETE FROM NM_CONTR");
  try {
    SentenciaKqueryJoin(Contexto(kBaseJoin, 1, "7"), f, {QStringLiteral("A.NRO_CONT")}, true, QString());
    ADD_FAILURE();
  } catch (const Exception& e) {
    // The message names the filter by its caption, not its column, and repeats the value as typed,
    // so the user can find the entry to correct.
    EXPECT_EQ(U(e.Message()), "Filtro adicional no válido en \"Centro de Costo\": > 10; DELETE FROM NM_CONTR");
  }
}

TEST(Kquery, ErrorTextNamesTheCriteria) {
  // The parts are joined by a lone carriage return, not CRLF or a line feed, and the statement is
  // appended as it stands.
  EXPECT_EQ(U(TextoErrorCriterio(QStringLiteral("no such column: A.XX"), QStringLiteral("SELECT * FROM T A WHERE A.XX = 1"))),
            "no such column: A.XX\rCriterio de Busqueda :\rSELECT * FROM T A WHERE A.XX = 1");
  // Only keywords and plain names are upper-cased. Quoted names, literals, comments and parameter
  // names keep their case: "x = :pSt_Cod" becomes "X = :pSt_Cod". Changing a literal would change
  // which rows match.
  EXPECT_EQ(U(MayusculasSql(QStringLiteral("select \"Mixto\", 'e' from t -- nota\nwhere x = :pSt_Cod"))),
            "SELECT \"Mixto\", 'e' FROM T -- nota\nWHERE X = :pSt_Cod");
}

}  // namespace

// Company "0" (all companies) is the user's own companies when the form gave them; without them
// it restricts nothing, and a code that is not a number is refused.
TEST(EmpresaCero, LasEmpresasDelUsuarioRestringenAmbasFormas) {
  const QString sql = QStringLiteral("SELECT A.* FROM PZ_ORBEL A WHERE A.TIP_APLI = :P AND 1=1");
  TContextoQbe ctx = Contexto(sql, 1, "0");
  // The padded " 2 " must be trimmed, so the list reads "IN (1,2)" without inner blanks.
  ctx.EmpresasUsuario = {QStringLiteral("1"), QStringLiteral(" 2 ")};
  // Tag 1, so the list continues the existing WHERE with AND, qualified by the alias like a single
  // company would be.
  EXPECT_EQ(SentenciaKquery(ctx, QString()).Final, sql + QStringLiteral(" AND A.COD_EMPR IN (1,2)"));
  TFiltrosAdicionales contrato;
  contrato.FBoFiltroAdicionalContr = true;
  contrato.FCodCcos = QStringLiteral("10");
  // One column for each statement shape: NRO_CONT gives the direct join and COD_EMPL the
  // sub-query. The company list must reach both.
  for (const char* columna : {"NRO_CONT", "COD_EMPL"}) {
    const std::string join = U(SentenciaKqueryJoin(ctx, contrato, {QString::fromLatin1(columna)}, true, QString()));
    // Looks only for the company list; the full wording of both shapes is compared in the
    // KqueryJoin tests.
    EXPECT_NE(join.find("A.COD_EMPR IN (1,2)"), std::string::npos) << join;
  }

  // With an empty list, company "0" adds no condition and the base statement comes back unchanged.
  ctx.EmpresasUsuario.clear();
  EXPECT_EQ(SentenciaKquery(ctx, QString()).Final, sql);
  // The codes of the list are written unquoted inside IN (...), so each needs the same number
  // check as the single company code.
  ctx.EmpresasUsuario = {QStringLiteral("1 OR 1=1")};
  EXPECT_THROW(SentenciaKquery(ctx, QString()), Exception);
}

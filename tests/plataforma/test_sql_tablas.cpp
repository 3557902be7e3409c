// The statement parser: tables and aliases of a statement, the FROM clause, and the single-SELECT check.
#include <gtest/gtest.h>

#include "SqlTablas.h"

namespace {

// Checks the statement parser on literal SQL: tables of cases pair a statement with what should
// come out of it, be it a table list, the text of the FROM clause or the verdict on being a lone
// SELECT. No database is opened. A parsed list of tables passes through Lista, so name, schema,
// alias and order are all compared as one string, and U turns Qt strings into a form that gtest
// prints readably when a comparison fails. The two long statements are constants because more than
// one test uses them.
std::string U(const QString& s) { return s.toStdString(); }

// "NAME alias, NAME2" as a compact picture of a table list (schema shown as "SCHEMA:").
QString Lista(const QList<TTablaSql>& tablas) {
  // A table with schema QUORVEX, name NM_CONTR and alias C becomes "QUORVEX:NM_CONTR C". Without a
  // schema or an alias its separator goes too, and an empty list gives "", which is how the cases
  // say that no table is expected.
  QStringList r;
  for (const TTablaSql& t : tablas)
    r << (t.Esquema.isEmpty() ? QString() : t.Esquema + QLatin1Char(':')) + t.Nombre +
             (t.Alias.isEmpty() ? QString() : QLatin1Char(' ') + t.Alias);
  return r.join(QStringLiteral(", "));
}

// CRLF line breaks stand directly before FROM and WHERE, so the cases built on this text fail if
// the parser takes only blanks as separators.
const QString kMaestroPzOrbel = QStringLiteral(
    "SELECT A.ACT_USUA,A.ACT_HORA,A.ACT_ESTA,A.COD_EMPR,\r\n"
    "A.COD_EMPL,A.NRO_CONT,A.COD_ARBO,A.IDE_ARBO,\r\n"
    "A.COD_NIV1,A.COD_NIV2,A.COD_NIV3,A.COD_NIV4,\r\n"
    "A.COD_NIV5,A.COD_NIV6,A.COD_NIV7,A.RMT_NIVE,\r\n"
    "A.COD_CCOS,A.COD_AREA,A.COD_CENP,A.EMP_ORIG,\r\n"
    "A.TIP_APLI,A.CAS_CONT,A.ADJ_GUID,A.TIP_PERS\r\n"
    "FROM PZ_ORBEL A\r\n"
    "WHERE (A.COD_ARBO = -1)\r\n"
    "  AND (A.IDE_ARBO = '-1')\r\n"
    "  AND (A.RMT_NIVE = -1)\r\n"
    "  AND (A.COD_CCOS = 0)\r\n"
    "  AND (A.COD_AREA = 0)\r\n"
    "  AND (A.COD_CENP = 0)\r\n"
    "  AND (A.TIP_APLI = :PST_TIP_APLI)\r\n"
    "  AND 1=1");

// Two tables separated by a comma, each with an alias, and ANDs at the end of their lines: the old
// style of join, where the conditions stand in WHERE.
const QString kContratos = QStringLiteral(
    "SELECT C.COD_EMPL, C.NRO_CONT, E.NOM_EMPL, E.APE_EMPL\r\n"
    "FROM NM_CONTR C, BI_EMPLE E\r\n"
    "WHERE (C.COD_EMPR = E.COD_EMPR) AND\r\n"
    "(C.COD_EMPL = E.COD_EMPL) AND\r\n"
    "(C.COD_EMPR = :P_COD_EMPR) AND\r\n"
    "(C.COD_EMPL = :P_COD_EMPL) AND\r\n"
    "(C.IND_ACTI = 'A')");

// Only the outer level counts here: sub-queries in the select list, FROM or WHERE add nothing,
// while both branches of a UNION do, and a second statement after ';' is ignored. The target of an
// UPDATE, INSERT or DELETE comes first, then its sources. A target given by its alias, as in
// "DELETE MNTB FROM PZ_ORBEL MNTB", is listed once, under the real table.
TEST(SqlTablas, TablesOfTheTopLevelStatement) {
  struct Caso {
    // Many statements hold a FROM or LEFT that opens no clause or join: EXTRACT(YEAR FROM A.F),
    // TRIM, IS DISTINCT FROM, the function LEFT(C.K, 2), texts, quoted names and comments. A plain
    // search for the word would list false tables.
    QString sql;
    // Names are expected in upper case, while schemas and aliases keep the case they were written
    // in: "dbo"."Bi_Emple" E gives dbo:BI_EMPLE E. In [srv].[db]..GN_EMPRE the schema part is
    // empty, so none is shown. A WITH name counts as a table, but a function call such as
    // generate_series(1, 3) does not.
    const char* tablas;
  } casos[] = {
      {kMaestroPzOrbel, "PZ_ORBEL A"},
      {kContratos, "NM_CONTR C, BI_EMPLE E"},
      {QStringLiteral("SELECT * FROM PZ_ORBEL           WHERE (COD_EMPR = :PSM_COD_EMPR)"), "PZ_ORBEL"},
      {QStringLiteral("SELECT\r\n  A.COD_EMPR, A.COD_MONE, B.NOM_MONE,\r\n  B.INI_MONE, B.SIM_MONE\r\nFROM GN_EMPRE A\r\n"
                      "LEFT JOIN GN_MONED B\r\n  ON A.COD_MONE = B.COD_MONE\r\nWHERE A.COD_EMPR = :PSM_COD_EMPR\r\n"
                      "ORDER BY A.COD_EMPR"),
       "GN_EMPRE A, GN_MONED B"},
      {QStringLiteral("select a.x from gn_anive a, gn_nivel n where a.cod_empr = n.cod_empr order by a.rmt_ante"),
       "GN_ANIVE a, GN_NIVEL n"},
      {QStringLiteral("SELECT * FROM A INNER JOIN B ON A.X = B.X LEFT OUTER JOIN C ON (B.Y = C.Y AND C.Z = 1) "
                      "RIGHT JOIN D ON D.K = LEFT(C.K, 2) FULL OUTER JOIN E ON 1=1 CROSS JOIN F NATURAL JOIN G "
                      "JOIN H USING (K) WHERE 1=1"),
       "A, B, C, D, E, F, G, H"},
      {QStringLiteral("SELECT * FROM NM_CONTR AS C JOIN BI_EMPLE AS E ON C.COD_EMPL = E.COD_EMPL, GN_EMPRE G"),
       "NM_CONTR C, BI_EMPLE E, GN_EMPRE G"},
      {QStringLiteral("SELECT * FROM QUORVEX.NM_CONTR C, \"dbo\".\"Bi_Emple\" E, [srv].[db]..GN_EMPRE"),
       "QUORVEX:NM_CONTR C, dbo:BI_EMPLE E, GN_EMPRE"},
      {QStringLiteral("SELECT * FROM (A JOIN B ON A.X = B.X) LEFT JOIN C ON C.Y = A.Y"), "A, B, C"},
      // A sub-query in FROM is not a table; the table after it still is.
      {QStringLiteral("SELECT X.N, T.V FROM (SELECT COUNT(*) N FROM GN_LOGBO) X, GN_EMPRE T"), "GN_EMPRE T"},
      {QStringLiteral("SELECT COUNT(COD_EMPR) FROM (SELECT * FROM PZ_ORBEL A WHERE A.COD_EMPR = :P_COD_EMPR) A"), ""},
      {QStringLiteral("SELECT * FROM A WHERE A.X IN (SELECT X FROM B) AND EXISTS (SELECT 1 FROM C)"), "A"},
      {QStringLiteral("SELECT (SELECT MAX(X) FROM B), EXTRACT(YEAR FROM A.F), TRIM(' ' FROM A.N) FROM A"), "A"},
      {QStringLiteral("SELECT * FROM A WHERE A.X IS DISTINCT FROM A.Y"), "A"},
      {QStringLiteral("SELECT 'FROM X;' AS T, \"FROM\" FROM A /* FROM B */ -- FROM C\n WHERE A.S = 'x FROM y'"), "A"},
      {QStringLiteral("SELECT A FROM T1 UNION ALL SELECT B FROM T2 X ORDER BY 1"), "T1, T2 X"},
      {QStringLiteral("(SELECT A FROM T1) UNION (SELECT B FROM T2)"), "T1, T2"},
      {QStringLiteral("WITH W AS (SELECT * FROM GN_EMPRE) SELECT * FROM W, NM_CONTR C"), "W, NM_CONTR C"},
      {QStringLiteral("SELECT * FROM generate_series(1, 3) G, T"), "T"},
      {QStringLiteral("SELECT * FROM T A WITH (NOLOCK) JOIN U B WITH (NOLOCK) ON A.X = B.X"), "T A, U B"},
      {QStringLiteral("SELECT * FROM T WHERE X = 1; SELECT * FROM U"), "T"},
      {QStringLiteral("UPDATE PZ_ORBEL SET ACT_ESTA = 'M' WHERE COD_EMPR = (SELECT MAX(COD_EMPR) FROM GN_EMPRE)"),
       "PZ_ORBEL"},
      {QStringLiteral("UPDATE PZ_ORBEL A SET A.X = 1"), "PZ_ORBEL A"},
      {QStringLiteral("UPDATE T SET X = U.X FROM U WHERE T.K = U.K"), "T, U"},
      {QStringLiteral("DELETE FROM GN_LOGBO WHERE LOG_TIPO = 'D'"), "GN_LOGBO"},
      {QStringLiteral("DELETE GN_LOGBO L WHERE L.LOG_TIPO = 'D'"), "GN_LOGBO L"},
      {QStringLiteral("DELETE MNTB FROM PZ_ORBEL MNTB\r\nWHERE EXISTS(SELECT A.COD_EMPR\r\n FROM PZ_ORBEL A, BI_EMPLE E)"),
       "PZ_ORBEL MNTB"},
      {QStringLiteral("DELETE\r\nPZ_ORBEL A WHERE A.COD_EMPR = 1"), "PZ_ORBEL A"},
      {QStringLiteral("UPDATE A SET A.X = 1 FROM PZ_ORBEL A JOIN BI_EMPLE E ON A.K = E.K"), "PZ_ORBEL A, BI_EMPLE E"},
      {QStringLiteral("INSERT INTO GN_LOGBO (LOG_TIPO, LOG_USUA) VALUES ('D', :U)"), "GN_LOGBO"},
      {QStringLiteral("INSERT INTO GN_LOGBO SELECT * FROM GN_LOGBX X WHERE X.K IN (SELECT K FROM Z)"),
       "GN_LOGBO, GN_LOGBX X"},
      {QStringLiteral("SELECT 1"), ""},
      {QString(), ""},
      {QStringLiteral("SELECT * FROM T WHERE X = 'open"), "T"},
  };
  // The last case leaves a text unclosed and still expects T: listing tables tolerates broken SQL,
  // which EsSelectUnico refuses.
  for (const Caso& c : casos)
    EXPECT_EQ(U(Lista(TablasDeSentencia(c.sql))), c.tablas) << c.sql.toStdString();
}

// The second argument set to true adds the tables of nested queries after those of the outer
// level, whatever their place in the text: T3 stands before T2 in the UNION case but is listed
// after it. Among nested queries the order of the text holds, so C Z, two levels down, still comes
// before D.
TEST(SqlTablas, SubqueriesListedOnlyWhenAsked) {
  struct Caso {
    const char* sql;
    const char* tablas;
  } casos[] = {
      {"SELECT * FROM A WHERE A.X IN (SELECT X FROM B WHERE B.Y IN (SELECT Y FROM C Z)) AND EXISTS (SELECT 1 FROM D)",
       "A, B, C Z, D"},
      {"SELECT (SELECT MAX(X) FROM B) M FROM A", "A, B"},
      {"SELECT X.N FROM (SELECT COUNT(*) N FROM GN_LOGBO L JOIN U ON L.K = U.K) X", "GN_LOGBO L, U"},
      {"WITH W AS (SELECT * FROM GN_EMPRE E) SELECT * FROM W", "W, GN_EMPRE E"},
      {"(SELECT A FROM T1 WHERE A IN (SELECT A FROM T3)) UNION (SELECT B FROM T2)", "T1, T2, T3"},
      {"SELECT * FROM A JOIN B ON B.K = (SELECT MIN(K) FROM C)", "A, B, C"},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(U(Lista(TablasDeSentencia(QString::fromUtf8(c.sql), true))), c.tablas) << c.sql;
  // Without the second argument the same statement gives only A, so callers that omit it keep the
  // outer level alone.
  EXPECT_EQ(U(Lista(TablasDeSentencia(QStringLiteral("SELECT (SELECT MAX(X) FROM B) M FROM A")))), "A");
}

// PrimeraTabla gives the bare name in upper case, without alias, and an empty string when there is
// no FROM.
TEST(SqlTablas, FirstTableAndFromClause) {
  EXPECT_EQ(U(PrimeraTabla(kContratos)), "NM_CONTR");
  EXPECT_EQ(U(PrimeraTabla(QStringLiteral("select * from pz_orbel a"))), "PZ_ORBEL");
  EXPECT_EQ(U(PrimeraTabla(QStringLiteral("SELECT 1"))), "");

  struct Caso {
    QString sql;
    // The clause is expected as written, joins and ON conditions included, cut before WHERE, GROUP
    // BY or ORDER BY. The FROM DUAL inside a select-list sub-query must not be taken for the
    // clause of the statement.
    const char* from;
  } casos[] = {
      {kMaestroPzOrbel, "PZ_ORBEL A"},
      {kContratos, "NM_CONTR C, BI_EMPLE E"},
      {QStringLiteral("SELECT * FROM GN_EMPRE A LEFT JOIN GN_MONED B ON A.COD_MONE = B.COD_MONE ORDER BY 1"),
       "GN_EMPRE A LEFT JOIN GN_MONED B ON A.COD_MONE = B.COD_MONE"},
      {QStringLiteral("SELECT (SELECT 1 FROM DUAL) FROM T X GROUP BY X.A"), "T X"},
      {QStringLiteral("SELECT * FROM T"), "T"},
      {QStringLiteral("SELECT 1"), ""},
  };
  for (const Caso& c : casos) EXPECT_EQ(U(ClausulaFrom(c.sql)), c.from) << c.sql.toStdString();

  int inicio = 0, fin = 0;
  // The doubled blanks around the clause show that the positions leave them out: the clause starts
  // at 15 and ends at 25.
  const QString sql = QStringLiteral("SELECT * FROM  NM_CONTR C  WHERE 1=1");
  ClausulaFrom(sql, &inicio, &fin);
  // The end position is exclusive, so the length is fin - inicio, here 25 - 15 = 10 characters.
  EXPECT_EQ(U(sql.mid(inicio, fin - inicio)), "NM_CONTR C");
  // Both variables still hold 15 and 25 from the call before, so finding -1 proves that a missing
  // clause overwrites them.
  ClausulaFrom(QStringLiteral("SELECT 1"), &inicio, &fin);
  EXPECT_EQ(inicio, -1);
  EXPECT_EQ(fin, -1);
}

// One closing ';' is accepted, even with blanks and a comment after it, but a second ';' or
// another statement is not. Words inside texts do not count, so 'a;b; DELETE FROM T' passes,
// whereas a DELETE inside a WITH is refused although the outer statement is a SELECT.
TEST(SqlTablas, SingleSelectCheck) {
  struct Caso {
    QString sql;
    bool ok;
    // A fragment that the reason must contain, looked at only for refused statements. It has
    // accented letters, hence the fromUtf8 below.
    const char* motivoContiene;
  } casos[] = {
      {kMaestroPzOrbel, true, ""},
      {QStringLiteral("SELECT * FROM T;"), true, ""},
      {QStringLiteral("  select * from T ;  -- end\n"), true, ""},
      {QStringLiteral("WITH W AS (SELECT 1 AS N) SELECT * FROM W"), true, ""},
      {QStringLiteral("(SELECT A FROM T1) UNION (SELECT B FROM T2)"), true, ""},
      {QStringLiteral("SELECT 'a;b; DELETE FROM T' AS X FROM T"), true, ""},
      {QStringLiteral("SELECT * FROM T FOR UPDATE"), true, ""},
      {QString(), false, "vacía"},
      {QStringLiteral("  -- nothing\n"), false, "vacía"},
      {QStringLiteral("SELECT * FROM T; DROP TABLE T"), false, "más de una instrucción"},
      {QStringLiteral("SELECT 1;;"), false, "un solo ';'"},
      {QStringLiteral("DELETE FROM T"), false, "(DELETE)"},
      {QStringLiteral("update T set A = 1"), false, "(UPDATE)"},
      {QStringLiteral("CREATE TABLE X AS SELECT * FROM T"), false, "(CREATE)"},
      {QStringLiteral("WITH W AS (SELECT 1) DELETE FROM T"), false, "(DELETE)"},
      {QStringLiteral("WITH D AS (DELETE FROM T RETURNING *) SELECT * FROM D"), false, "modifica datos (DELETE)"},
      {QStringLiteral("SELECT * INTO NUEVA FROM T"), false, "INTO"},
      {QStringLiteral("SELECT * FROM T WHERE A = 'open"), false, "sin cerrar"},
      {QStringLiteral("SELECT * FROM T /* open"), false, "sin cerrar"},
  };
  for (const Caso& c : casos) {
    // Filled beforehand so that an accepted statement has to clear it; with an empty start, a
    // reason left untouched would go unnoticed.
    QString motivo = QStringLiteral("previous");
    EXPECT_EQ(EsSelectUnico(c.sql, &motivo), c.ok) << c.sql.toStdString();
    if (c.ok)
      EXPECT_TRUE(motivo.isEmpty()) << motivo.toStdString();
    else
      EXPECT_TRUE(motivo.contains(QString::fromUtf8(c.motivoContiene))) << c.sql.toStdString() << " -> "
                                                                         << motivo.toStdString();
  }
  EXPECT_TRUE(EsSelectUnico(QStringLiteral("SELECT 1")));  // no reason wanted
}

}  // namespace

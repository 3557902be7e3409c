// The SQL tokenizer: exact round trip, the token kinds that matter to callers, parameters,
// statement counting and keyword search outside strings and parentheses.
#include <gtest/gtest.h>

#include "SqlLexico.h"

namespace {

std::string U(const QString& s) { return s.toStdString(); }

// Writes the tokens as "Kind:text" separated by spaces, leaves out white space and adds "!" to an
// unfinished token: "'open" gives "Cad:'open!".
QString Tipos(const QString& sql) {
  // Indexed by the number of the token kind, so the names must stay in the same order as
  // TTipoTokenSql.
  static const char* nombres[] = {"Pal", "Cit", "Num", "Cad", "Par", "Op", "Pun", "Esp", "Com", "Otro"};
  QStringList r;
  for (const TTokenSql& t : TokenizarSql(sql))
    if (t.Tipo != TTipoTokenSql::Espacio)
      r << QString::fromLatin1(nombres[int(t.Tipo)]) + QLatin1Char(':') + t.Texto + (t.Incompleto ? "!" : "");
  return r.join(QLatin1Char(' '));
}

TEST(SqlLexico, ConcatenatingTheTokensGivesBackTheInput) {
  const QStringList entradas = {
      QString(),
      QStringLiteral("SELECT A.ACT_USUA,A.ACT_HORA\r\nFROM PZ_ORBEL A\r\nWHERE (A.COD_ARBO = -1)\r\n  AND 1=1"),
      QStringLiteral("SELECT 'it''s' -- note\n/* block */ \"Q\"\"x\" [a]]b] `c` :P1::text $$a;b$$ 1.5e-3 é"),
      QStringLiteral("SELECT 'unterminated"),
      QStringLiteral("SELECT /* unterminated"),
      QStringLiteral("SELECT \"unterminated"),
      QString(QChar(0)) + QStringLiteral("\t?@{}"),
  };
  for (const QString& sql : entradas) {
    QString junto;
    int pos = 0;
    for (const TTokenSql& t : TokenizarSql(sql)) {
      // Each token has to start where the one before it ended, so there are no gaps or overlaps
      // even for text that is not valid SQL.
      EXPECT_EQ(t.Inicio, pos) << sql.toStdString();
      EXPECT_EQ(t.Longitud, t.Texto.size());
      // An empty token would add nothing to the text and could keep a tokenizer from advancing.
      EXPECT_GT(t.Longitud, 0);
      pos += t.Longitud;
      junto += t.Texto;
    }
    EXPECT_EQ(junto, sql);
  }
}

// The close cases matter most: "::" is one operator, so "COD::text" has no parameter, while
// ":PSM_COD_EMPR" is a single token. ".5" is a number, but "A.5" is a word, a point and a number.
// A line comment ends before its line break.
TEST(SqlLexico, TokenKinds) {
  struct Caso {
    const char* sql;
    const char* tipos;
  } casos[] = {
      {"SELECT C.COD_EMPL FROM NM_CONTR C", "Pal:SELECT Pal:C Pun:. Pal:COD_EMPL Pal:FROM Pal:NM_CONTR Pal:C"},
      {"WHERE X<>1 AND Y!=2 OR Z<=3 OR W>=4 OR A||B", "Pal:WHERE Pal:X Op:<> Num:1 Pal:AND Pal:Y Op:!= Num:2 Pal:OR "
                                                     "Pal:Z Op:<= Num:3 Pal:OR Pal:W Op:>= Num:4 Pal:OR Pal:A Op:|| Pal:B"},
      {"'a;b FROM c'", "Cad:'a;b FROM c'"},
      {"'it''s'", "Cad:'it''s'"},
      {"\"My Col\" [Other Col] `third`", "Cit:\"My Col\" Cit:[Other Col] Cit:`third`"},
      {"x -- rest; FROM\ny", "Pal:x Com:-- rest; FROM Pal:y"},
      {"x /* a\n;b */ y", "Pal:x Com:/* a\n;b */ Pal:y"},
      {"= :PSM_COD_EMPR", "Op:= Par::PSM_COD_EMPR"},
      {"COD::text", "Pal:COD Op::: Pal:text"},
      {"x := 1", "Pal:x Op::= Num:1"},
      {"12 3.25 .5 1e10 2E-3 A.5", "Num:12 Num:3.25 Num:.5 Num:1e10 Num:2E-3 Pal:A Pun:. Num:5"},
      {"LOG$X #TMP", "Pal:LOG$X Otro:# Pal:TMP"},
      {"(a,b);", "Pun:( Pal:a Pun:, Pal:b Pun:) Pun:;"},
      {"Ñandú", "Pal:Ñandú"},
      {"$tag$ it's ; $$ $tag$ x", "Cad:$tag$ it's ; $$ $tag$ Pal:x"},
      {"$1 ?", "Otro:$ Num:1 Otro:?"},
      {"'open", "Cad:'open!"},
      {"/* open", "Com:/* open!"},
      {"[open", "Cit:[open!"},
  };
  // The cases are UTF-8, and reading them as such is what makes "Ñandú" one word.
  for (const Caso& c : casos) EXPECT_EQ(U(Tipos(QString::fromUtf8(c.sql))), c.tipos) << c.sql;
}

// Contenido() removes the delimiters and turns doubled quotes into one, so "'it''s'" gives "it's".
// A parameter loses its colon, an unfinished string loses only its opening quote, and a plain word
// stays as it is.
TEST(SqlLexico, ContentUndoesQuoting) {
  struct Caso {
    const char* sql;
    const char* contenido;
  } casos[] = {
      {"'it''s'", "it's"}, {"\"a\"\"b\"", "a\"b"}, {"[a]]b]", "a]b"}, {"`x`", "x"},
      {":P_COD", "P_COD"}, {"$q$ a $q$", " a "}, {"'open", "open"}, {"NOM_EMPL", "NOM_EMPL"},
  };
  for (const Caso& c : casos) {
    const QList<TTokenSql> t = TokenizarSql(QString::fromUtf8(c.sql));
    // Each text must be exactly one token, because only the first is examined.
    ASSERT_EQ(t.size(), 1) << c.sql;
    EXPECT_EQ(U(t[0].Contenido()), c.contenido) << c.sql;
  }
  EXPECT_EQ(U(TokenizarSql(QStringLiteral("select"))[0].Mayusculas()), "SELECT");
  EXPECT_FALSE(SqlIncompleto(QStringLiteral("SELECT 'a' /* b */")));
  EXPECT_TRUE(SqlIncompleto(QStringLiteral("SELECT 'a' /* b")));
}

// A name used twice is listed twice, in order of appearance: the FOR_NOTA case gives P_FOR_NOTA
// two times. Callers that want unique names must remove the repeats themselves.
TEST(SqlLexico, ParametersInOrderOutsideStringsAndComments) {
  struct Caso {
    const char* sql;
    QStringList nombres;
  } casos[] = {
      {"SELECT * FROM PZ_ORBEL WHERE (COD_EMPR = :PSM_COD_EMPR) AND (COD_EMPL = :PFT_COD_EMPL)"
       " AND (NRO_CONT = :PST_NRO_CONT) AND (TIP_APLI = :PST_TIP_APLI)",
       {"PSM_COD_EMPR", "PFT_COD_EMPL", "PST_NRO_CONT", "PST_TIP_APLI"}},
      {"WHERE (FOR_NOTA = :P_FOR_NOTA or FOR_NOTA like :P_FOR_NOTA)", {"P_FOR_NOTA", "P_FOR_NOTA"}},
      {"WHERE A = ':NOT_A' AND B = \":NOR_B\" -- :NOR_C\n AND C = :SI /* :NOR_D */", {"SI"}},
      {"SELECT COD::text, X::INTEGER FROM T WHERE Y=:P1", {"P1"}},
      {"WHERE COD_EMPR =:PCODEMPR", {"PCODEMPR"}},
      {"SELECT '10:30' AS H", {}},
  };
  for (const Caso& c : casos) EXPECT_EQ(U(ParametrosSql(QString::fromUtf8(c.sql)).join(QLatin1Char(','))), U(c.nombres.join(QLatin1Char(',')))) << c.sql;
}

// A piece counts only if it holds something besides spaces and comments, so a final semicolon adds
// nothing and "SELECT 1;; SELECT 2;" has two statements. In "SELECT 'open; DROP" the semicolon
// belongs to the unfinished string, which leaves one.
TEST(SqlLexico, StatementCount) {
  struct Caso {
    const char* sql;
    int n;
  } casos[] = {
      {"", 0},
      {"  -- only a comment\n", 0},
      {"SELECT 1", 1},
      {"SELECT 1;", 1},
      {"SELECT 1;  -- done\n /* really */ ", 1},
      {"SELECT 1; SELECT 2", 2},
      {"SELECT 1;; SELECT 2;", 2},
      {"SELECT 'a;b' FROM T -- x;y\n WHERE C = \"p;q\" /* ; */", 1},
      {"SELECT 1; DROP TABLE GN_EMPRE", 2},
      {"SELECT 'open; DROP", 1},
  };
  for (const Caso& c : casos) EXPECT_EQ(ContarSentencias(QString::fromUtf8(c.sql)), c.n) << c.sql;
  // Statements come back trimmed and without their semicolon, and the blank rest after the last
  // one is dropped.
  EXPECT_EQ(U(SentenciasSql(QStringLiteral(" SELECT 'a;b' ;\n UPDATE T SET A=1 ; ")).join(QLatin1Char('|'))),
            "SELECT 'a;b'|UPDATE T SET A=1");
}

TEST(SqlLexico, KeywordSearchSkipsStringsCommentsAndParentheses) {
  struct Caso {
    const char* sql;
    const char* palabra;
    // The search starts at this position, but the result still counts from the start of the text.
    // In the AND case the first AND is at 26, so starting at 27 finds the one at 34.
    int desde;
    int pos;
  } casos[] = {
      {"SELECT A FROM T WHERE B = 1", "WHERE", 0, 16},
      {"SELECT 'WHERE' FROM T", "WHERE", 0, -1},
      {"SELECT A FROM T -- WHERE\n", "WHERE", 0, -1},
      {"SELECT (SELECT MAX(X) FROM U WHERE 1=1) FROM T WHERE B = 1", "WHERE", 0, 47},
      {"SELECT FEC_FROM, FROM_X FROM T", "FROM", 0, 24},
      {"SELECT A FROM T ORDER  \n BY A", "ORDER BY", 0, 16},
      {"SELECT A FROM T ORDER_BY", "ORDER BY", 0, -1},
      {"SELECT A FROM T WHERE A=1 AND 1=1 AND B=2", "AND", 27, 34},
      {"select a from t where b = 1", "WHERE", 0, 16},
  };
  // Words match whole and in any case: FEC_FROM and FROM_X are passed over and FROM is found at
  // 24. Any white space may separate ORDER and BY, and the result is where ORDER starts. The WHERE
  // inside the subquery is skipped in favour of the outer one at 47; -1 means not found.
  for (const Caso& c : casos)
    EXPECT_EQ(BuscarPalabraSql(QString::fromUtf8(c.sql), QString::fromUtf8(c.palabra), c.desde), c.pos) << c.sql;
}

}  // namespace

// The group update's statement, to the character: one table with and without alias, joins in each
// engine's form, the values (quotes doubled, never searched for words; numbers checked against their
// column; dates) and the audit columns, and the array the server binds them with.
#include <gtest/gtest.h>

#include "Excepciones.h"
#include "Params.h"
#include "SentenciaUpdate.h"

namespace {

// Closes the SET list of each expected statement. It opens with its own separator because the last
// assignment before it has none, and its inner separators are ",\r\n" while those between fields
// are ", \r\n", so one blank too many fails the comparison. The order user, time, state is the
// order FArGn_ParametrosUpdate gives those values after the statement.
const QString KAuditoria = QStringLiteral(", \r\nACT_USUA = :PST_COD_USUA,\r\nACT_HORA = :PDT_ACT_HORA,\r\nACT_ESTA = :PST_ACT_ESTA");
// The same tail for the join forms of MSSQL and ORACLE, where the SET columns carry the alias.
// PostgreSQL refuses an alias before a SET column, so its form uses KAuditoria.
const QString KAuditoriaMntb =
    QStringLiteral(", \r\nMNTB.ACT_USUA = :PST_COD_USUA,\r\nMNTB.ACT_HORA = :PDT_ACT_HORA,\r\nMNTB.ACT_ESTA = :PST_ACT_ESTA");
// The order matters: it gives both the column list of the inner SELECT and the sequence of MNTB
// comparisons in the expected EXISTS.
const QStringList KLlaves = {"COD_EMPR", "COD_EMPL", "NRO_CONT"};

// The field name fills the first two positions. Only valor is read as UTF-8, so accented data such
// as "Ñandú" survives; names and types must stay within Latin-1.
TArregloCampos C(const char* campo, const char* tipo, const char* valor) {
  return {QString::fromLatin1(campo), QString::fromLatin1(campo), QString::fromLatin1(tipo), QString::fromUtf8(valor)};
}

}  // namespace

TEST(ValorSql, CadaTipoYLoQueSeDejaFuera) {
  struct TCaso {
    const char* Tipo;
    const char* Valor;
    const char* Sql;  // nullptr: left out
  };
  // Text is trimmed, its quotes doubled and then wrapped: "  JEFE D'AREA " gives 'JEFE D''AREA'.
  // Numbers come out unquoted with a decimal point, so "3,25" becomes 3.25, and exponents,
  // hexadecimal or a second point give no value. Day-first and ISO dates both end as yyyy-mm-dd; a
  // day the month lacks, like 31/02, gives none. A field with no type gives none either, even with
  // "5" in it.
  const QList<TCaso> casos = {
      {"S", "  JEFE D'AREA ", "'JEFE D''AREA'"},
      {"S", "'; DELETE FROM NM_CONTR; --", "'''; DELETE FROM NM_CONTR; --'"},
      {"S", "x' OR '1'='1", "'x'' OR ''1''=''1'"},
      // Values are data: names and words that hold a keyword are kept as typed.
      {"S", "WALTER", "'WALTER'"},
      {"S", "ALTERNATIVA", "'ALTERNATIVA'"},
      {"S", "SELECTA", "'SELECTA'"},
      {"S", "DROPS", "'DROPS'"},
      {"S", "GRANTE", "'GRANTE'"},
      {"S", "REPLACEMENT", "'REPLACEMENT'"},
      {"S", "order", "'order'"},
      {"S", "Drop", "'Drop'"},
      {"S", "Ñandú", "'Ñandú'"},
      {"S", "   ", nullptr},
      {"N", "7", "7"},
      {"N", " -12.5 ", "-12.5"},
      {"N", "3,25", "3.25"},
      {"N", ".5", ".5"},
      {"N", "1;DROP TABLE X", nullptr},
      {"N", "1 OR 1=1", nullptr},
      {"N", "1e9", nullptr},
      {"N", "0x10", nullptr},
      {"N", "1.2.3", nullptr},
      {"D", "31/01/2024", "'2024-01-31'"},
      {"D", "2024-01-31", "'2024-01-31'"},
      {"D", "31/01/2024 14:05", "'2024-01-31 14:05:00'"},
      {"D", "31/02/2024", nullptr},
      {"D", "mañana", nullptr},
      {"", "5", nullptr},
  };
  for (const TCaso& c : casos) {
    // The std::string comes first because two plain C strings cannot be joined with +.
    SCOPED_TRACE(std::string(c.Tipo) + " [" + c.Valor + "]");
    const std::optional<QString> v = FStGn_ValorSql(C("X", c.Tipo, c.Valor));
    if (!c.Sql) {
      EXPECT_FALSE(v.has_value()) << v.value_or(QString()).toStdString();
    } else {
      // Must be an ASSERT: the next line dereferences v, which is undefined behaviour on an empty
      // optional.
      ASSERT_TRUE(v.has_value());
      EXPECT_EQ(v->toStdString(), QString::fromUtf8(c.Sql).toStdString());
    }
  }
}

// FStGn_RevisarValor answers with an empty text when the value fits and otherwise with the full
// message, which quotes the value as typed and names the field.
TEST(ValorSql, UnValorQueNoCabeEnSuColumnaSeNombra) {
  using enum TFieldType;
  struct TCaso {
    const char* Tipo;
    const char* Valor;
    // Integers, floats and dates need only the type. For ftString the second number is the most
    // characters allowed; for ftBCD the numbers are total digits and decimals.
    TColumnaUpdate Columna;
    const char* Error;  // nullptr: written
  };
  // Decimals are judged by value, not by their presence: "7,00" fits an integer and "2.5" does
  // not. The twenty nines exceed 64 bits, so the range message has to appear even where a plain
  // conversion would overflow. For ftBCD, 12345678901234 has 14 whole digits against 13, and
  // 10.125 has three decimals against two. ftFloat takes 30 digits but still refuses "1e9". An
  // empty value passes because there is nothing to write.
  const QList<TCaso> casos = {
      {"N", "32767", {ftSmallint}, nullptr},
      {"N", "-32768", {ftSmallint}, nullptr},
      {"N", "32768", {ftSmallint}, "El valor \"32768\" de \"X\" no cabe: el campo admite de -32768 a 32767."},
      {"N", "2.5", {ftInteger}, "El valor \"2.5\" de \"X\" no cabe: el campo no admite decimales."},
      {"N", "7,00", {ftInteger}, nullptr},
      {"N", "2147483648", {ftInteger}, "El valor \"2147483648\" de \"X\" no cabe: el campo admite de -2147483648 a 2147483647."},
      {"N", "99999999999999999999", {ftLargeint}, "El valor \"99999999999999999999\" de \"X\" no cabe: el campo admite de -9223372036854775808 a 9223372036854775807."},
      // NUMERIC(15,2): 13 whole digits and 2 decimals.
      {"N", "9999999999999.99", {ftBCD, 15, 2}, nullptr},
      {"N", "-0001500000,5", {ftBCD, 15, 2}, nullptr},
      {"N", "12345678901234", {ftBCD, 15, 2}, "El valor \"12345678901234\" de \"X\" no cabe: el campo admite 13 dígitos enteros y 2 decimales."},
      {"N", "10.125", {ftBCD, 15, 2}, "El valor \"10.125\" de \"X\" no cabe: el campo admite 13 dígitos enteros y 2 decimales."},
      {"N", "1e9", {ftFloat}, "El valor \"1e9\" de \"X\" no es un número."},
      {"N", "123456789012345678901234567890", {ftFloat}, nullptr},
      {"N", "", {ftSmallint}, nullptr},
      {"S", "ABCDEFGHIJK", {ftString, 10}, "El valor \"ABCDEFGHIJK\" de \"X\" tiene 11 caracteres y el campo admite 10."},
      {"S", "ABCDEFGHIJ", {ftString, 10}, nullptr},
      {"D", "31/02/2024", {ftDate}, "El valor \"31/02/2024\" de \"X\" no es una fecha válida."},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(std::string(c.Tipo) + " [" + c.Valor + "]");
    EXPECT_EQ(FStGn_RevisarValor(C("X", c.Tipo, c.Valor), c.Columna).toStdString(),
              c.Error ? QString::fromUtf8(c.Error).toStdString() : std::string());
  }
}

TEST(SentenciaUpdate, UnaTabla) {
  // NOM_BRE has no value and SAL_BASI has no type, so neither may reach the SET list; the other
  // four keep this order.
  const TLstCampos campos = {C("COD_CARG", "S", "JEFE D'AREA"), C("COD_AREA", "N", "7"), C("NOM_BRE", "S", ""),
                             C("SAL_BASI", "", "5"), C("OBS_ERVA", "S", "select 1"),
                             C("FEC_RETI", "D", "31/12/2025")};
  struct TCaso {
    const char* Nombre;
    const char* Sql;
    const char* Motor;
    QString Esperado;
  };
  const QString set = QStringLiteral("SET COD_CARG = 'JEFE D''AREA', \r\nCOD_AREA = 7, \r\nOBS_ERVA = 'select 1', \r\n"
                                     "FEC_RETI = '2025-12-31'") + KAuditoria;
  // Dropping the alias means removing "C." only where it stands as a whole name: 'C.X' is inside
  // quotes and the C of DC.COD_EMPR ends another name, so both stay. The outer ORDER BY goes, as
  // an UPDATE cannot carry it, but the one inside the sub-query remains. With no WHERE the
  // statement ends at the audit columns and changes every row.
  const QList<TCaso> casos = {
      {"alias quitado, ORDER BY fuera", "SELECT C.COD_EMPL, C.COD_CARG\r\nFROM NM_CONTR C\r\nWHERE C.COD_EMPR = 2\r\nAND C.IND_ACTI = 'A'\r\nORDER BY C.COD_EMPL",
       "PG", "UPDATE NM_CONTR\r\n" + set + "\r\nWHERE COD_EMPR = 2\r\nAND IND_ACTI = 'A'"},
      {"sin alias", "SELECT * FROM NM_CONTR WHERE COD_EMPR = 2", "MSSQL",
       "UPDATE NM_CONTR\r\n" + set + "\r\nWHERE COD_EMPR = 2"},
      {"sin WHERE", "SELECT * FROM NM_CONTR ORDER BY COD_EMPL", "SQLITE", "UPDATE NM_CONTR\r\n" + set},
      {"el alias solo como nombre", "SELECT * FROM NM_CONTR C WHERE C.COD_CARG = 'C.X' AND DC.COD_EMPR = 1", "ORACLE",
       "UPDATE NM_CONTR\r\n" + set + "\r\nWHERE COD_CARG = 'C.X' AND DC.COD_EMPR = 1"},
      {"sub-consulta: el alias se queda", "SELECT * FROM NM_CONTR C WHERE C.COD_EMPR = (SELECT MIN(E.COD_EMPR) FROM GN_EMPRE E ORDER BY 1)",
       "SQLITE", "UPDATE NM_CONTR AS C\r\n" + set + "\r\nWHERE C.COD_EMPR = (SELECT MIN(E.COD_EMPR) FROM GN_EMPRE E ORDER BY 1)"},
      {"sub-consulta en otro motor", "SELECT * FROM NM_CONTR C WHERE C.COD_EMPR IN (SELECT COD_EMPR FROM GN_EMPRE)",
       "MSSQL", "UPDATE NM_CONTR\r\n" + set + "\r\nWHERE C.COD_EMPR IN (SELECT COD_EMPR FROM GN_EMPRE)"},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Nombre);
    const QString sql = QString::fromLatin1(c.Sql);
    // The table is taken from the FROM clause by FStGn_TablaPrincipal, as no name is given. The
    // key list can be empty here because a single table keeps its own WHERE; only the join form
    // needs keys.
    EXPECT_EQ(FStGn_SentenciaUpdate(sql, FStGn_TablaPrincipal({}, sql), {}, campos, QString::fromLatin1(c.Motor)).toStdString(),
              c.Esperado.toStdString());
  }
}

TEST(SentenciaUpdate, VariasTablasEnCadaMotor) {
  // The OR is deliberate: it shows whether the condition is still one unit once the key
  // comparisons are added.
  const QString sql = QStringLiteral(
      "SELECT C.COD_EMPL, C.COD_CARG, E.NOM_EMPR\r\nFROM NM_CONTR C, GN_EMPRE E\r\nWHERE C.COD_EMPR = E.COD_EMPR\r\n"
      "OR E.COD_MONE = 2\r\nORDER BY C.COD_EMPL");
  const TLstCampos campos = {C("COD_CARG", "S", "X"), C("COD_AREA", "N", "3")};
  // The parentheses around the original condition are essential. AND binds tighter than OR, so
  // without them the key comparisons would belong only to E.COD_MONE = 2, and any contract joined
  // to its company would make EXISTS true for every row of MNTB.
  const QString existe = QStringLiteral(
      "WHERE EXISTS(SELECT C.COD_EMPR,\r\nC.COD_EMPL,\r\nC.NRO_CONT\r\n"
      "             FROM NM_CONTR C, GN_EMPRE E\r\n"
      "             WHERE (C.COD_EMPR = E.COD_EMPR\r\nOR E.COD_MONE = 2)\r\n"
      "             AND MNTB.COD_EMPR = C.COD_EMPR\r\n"
      "             AND MNTB.COD_EMPL = C.COD_EMPL\r\n"
      "             AND MNTB.NRO_CONT = C.NRO_CONT)");
  struct TCaso {
    const char* Motor;
    QString Esperado;
  };
  // PG and SQLite name the target with AS and leave the SET columns bare; "sqlite" in lower case
  // shows that the engine name ignores case. MSSQL updates the alias and declares it in a FROM of
  // its own. ORACLE takes the alias without AS, which it does not accept for tables.
  const QList<TCaso> casos = {
      {"PG", "UPDATE NM_CONTR AS MNTB\r\nSET COD_CARG = 'X', \r\nCOD_AREA = 3" + KAuditoria + "\r\n" + existe},
      {"sqlite", "UPDATE NM_CONTR AS MNTB\r\nSET COD_CARG = 'X', \r\nCOD_AREA = 3" + KAuditoria + "\r\n" + existe},
      {"MSSQL", "UPDATE MNTB\r\nSET MNTB.COD_CARG = 'X', \r\nMNTB.COD_AREA = 3" + KAuditoriaMntb +
                    "\r\nFROM NM_CONTR MNTB\r\n" + existe},
      {"ORACLE", "UPDATE NM_CONTR MNTB\r\nSET MNTB.COD_CARG = 'X', \r\nMNTB.COD_AREA = 3" + KAuditoriaMntb + "\r\n" + existe},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Motor);
    // The table name comes padded and in lower case, yet it must match NM_CONTR in the FROM clause
    // to find its alias C.
    EXPECT_EQ(FStGn_SentenciaUpdate(sql, QStringLiteral(" nm_contr "), KLlaves, campos, QString::fromLatin1(c.Motor))
                  .toStdString(),
              c.Esperado.toStdString());
  }

  // An explicit JOIN is several tables too; without an alias the table's name qualifies the keys.
  const QString join = QStringLiteral("SELECT * FROM NM_CONTR JOIN GN_EMPRE ON GN_EMPRE.COD_EMPR = NM_CONTR.COD_EMPR");
  // This join has no WHERE, so the inner one starts directly with the key comparison, with no
  // empty parentheses and no leading AND.
  EXPECT_EQ(FStGn_SentenciaUpdate(join, QStringLiteral("NM_CONTR"), {"COD_EMPR"}, campos, QStringLiteral("PG")).toStdString(),
            ("UPDATE NM_CONTR AS MNTB\r\nSET COD_CARG = 'X', \r\nCOD_AREA = 3" + KAuditoria +
             "\r\nWHERE EXISTS(SELECT NM_CONTR.COD_EMPR\r\n"
             "             FROM NM_CONTR JOIN GN_EMPRE ON GN_EMPRE.COD_EMPR = NM_CONTR.COD_EMPR\r\n"
             "             WHERE MNTB.COD_EMPR = NM_CONTR.COD_EMPR)")
                .toStdString());

  // Without key fields a join cannot say which rows to change.
  EXPECT_THROW(FStGn_SentenciaUpdate(sql, QStringLiteral("NM_CONTR"), {}, campos, QStringLiteral("PG")), Exception);
}

TEST(SentenciaUpdate, SinValoresNoHaySentenciaYUnValorRechazadoLaImpide) {
  const QString sql = QStringLiteral("SELECT * FROM NM_CONTR");
  EXPECT_TRUE(FStGn_SentenciaUpdate(sql, QStringLiteral("NM_CONTR"), {}, {}, QStringLiteral("PG")).isEmpty());
  // Fields that are all blank count as no fields. Otherwise the statement would hold the audit
  // columns alone and stamp rows where nothing changed.
  EXPECT_TRUE(FStGn_SentenciaUpdate(sql, QStringLiteral("NM_CONTR"), {}, {C("D", "S", ""), C("E", "N", " ")},
                                    QStringLiteral("PG"))
                  .isEmpty());
  // One value that cannot be written stops the whole statement: no silent subset of the changes.
  for (const TArregloCampos& malo : {C("B", "N", "x"), C("C", "N", "1;DROP"), C("F", "D", "ayer")}) {
    SCOPED_TRACE(malo.Valor.toStdString());
    try {
      // The first field is valid, since "DROP" is only text, so the exception can come from malo
      // alone.
      FStGn_SentenciaUpdate(sql, QStringLiteral("NM_CONTR"), {}, {C("A", "S", "DROP"), malo}, QStringLiteral("PG"));
      // Reached only if nothing was thrown; without it a silent return would pass.
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_TRUE(e.Message().contains(malo.Campo)) << e.Message().toStdString();
    }
  }
}

TEST(SentenciaUpdate, ElArregloLigaCadaParametroDeLaSentencia) {
  const QDateTime ahora(QDate(2026, 3, 4), QTime(10, 20, 30));
  TParams params;
  // Created in the opposite order to their first use in the statement, so that the array below can
  // prove it follows the SQL and not this collection.
  params.CreateParam(TFieldType::ftSmallint, QStringLiteral("PIN_COD_EMPR")).SetValue(2);
  params.CreateParam(TFieldType::ftString, QStringLiteral("PST_TIP_APLI")).SetValue(QStringLiteral("NM"));
  const QString sql = FStGn_SentenciaUpdate(
      QStringLiteral("SELECT * FROM PZ_ORBEL A WHERE A.TIP_APLI = :PST_TIP_APLI AND A.COD_EMPR = :pin_cod_empr AND "
                     "A.TIP_APLI <> :PST_TIP_APLI"),
      QStringLiteral("PZ_ORBEL"), {}, {C("COD_NIV7", "N", "5")}, QStringLiteral("SQLITE"));
  // The statement's own parameters follow the audit ones, once each, in the order the server binds them.
  EXPECT_EQ(FArGn_ParametrosUpdate(QStringLiteral("  ") + sql + QStringLiteral("\r\n"), QStringLiteral(" ADMIN "), ahora, params),
            QVariantList({sql, QStringLiteral("ADMIN"), ahora, QStringLiteral("M"), QStringLiteral("NM"), 2}));
  // Without parameters of its own, the array carries the four values only.
  const QString sin = FStGn_SentenciaUpdate(QStringLiteral("SELECT * FROM PZ_ORBEL WHERE COD_EMPR = 2"), QStringLiteral("PZ_ORBEL"),
                                            {}, {C("COD_NIV7", "N", "5")}, QStringLiteral("PG"));
  // The four are statement, user, time and "M". params still holds two parameters, but this
  // statement names neither, so they stay out.
  EXPECT_EQ(FArGn_ParametrosUpdate(sin, QStringLiteral("ADMIN"), ahora, params).size(), 4);
  // A parameter the dataset lacks is said, never sent unbound.
  params.RemoveParam(QStringLiteral("PIN_COD_EMPR"));
  EXPECT_THROW(FArGn_ParametrosUpdate(sql, QStringLiteral("ADMIN"), ahora, params), Exception);
}

TEST(SentenciaUpdate, CambiosYTablaPrincipal) {
  // Fields without a value are skipped, and values appear raw, without the quotes the statement
  // would give them.
  EXPECT_EQ(FStGn_Cambios({C("A", "S", "x"), C("B", "N", ""), C("C", "N", "5")}), "A=x,C=5");
  // A given name wins over the FROM clause; only when it is empty, as in the next check, is the
  // first table of the FROM used. Both come back in upper case.
  EXPECT_EQ(FStGn_TablaPrincipal(QStringLiteral(" nm_contr "), QStringLiteral("SELECT * FROM GN_EMPRE")), "NM_CONTR");
  EXPECT_EQ(FStGn_TablaPrincipal({}, QStringLiteral("SELECT * FROM nm_contr c, GN_EMPRE E WHERE 1=1")), "NM_CONTR");
  // Names are compared without case or outer blanks. The ACT_ columns must be excluded because the
  // audit tail already sets them, and a column cannot be assigned twice in one UPDATE.
  for (const char* c : {"COD_EMPR", "act_usua", "ACT_HORA", "ACT_ESTA", "ADJ_GUID", " CAS_CONT "})
    EXPECT_TRUE(EsCampoExcluidoUpdate(QString::fromLatin1(c))) << c;
  EXPECT_FALSE(EsCampoExcluidoUpdate(QStringLiteral("COD_EMPL")));
}

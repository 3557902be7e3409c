// Rows read straight from libpq must be the values the Qt driver's way gives, type for type.
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <cmath>

#include "BasesPrueba.h"
#include "LectorFilas.h"

namespace {

class PruebaLectorFilas : public PruebaMotor {
 protected:
  bool ConDemo() const override { return false; }
};

// The same value: same type, same instant and same kind of time zone for dates, NaN equal to NaN.
::testing::AssertionResult Igual(const QVariant& a, const QVariant& b) {
  if (a.isValid() != b.isValid() || a.isNull() != b.isNull() || a.typeId() != b.typeId())
    return ::testing::AssertionFailure() << "types " << a.typeName() << " / " << b.typeName();
  if (a.typeId() == QMetaType::Double && std::isnan(a.toDouble()) && std::isnan(b.toDouble())) return ::testing::AssertionSuccess();
  if (a.typeId() == QMetaType::QDateTime && a.toDateTime().timeSpec() != b.toDateTime().timeSpec())
    return ::testing::AssertionFailure() << "time specs differ";
  if (a != b) return ::testing::AssertionFailure() << qPrintable(a.toString()) << " / " << qPrintable(b.toString());
  return ::testing::AssertionSuccess();
}

TEST_P(PruebaLectorFilas, CadaTipoDaElValorDelDriver) {
  if (GetParam() != TTipoMotor::PostgreSQL) GTEST_SKIP() << "the driver holds whole results only on PostgreSQL";
  TMotor m(Base->Config());
  // One column per value the engine can hand back, each with a null row below.
  const QStringList valores = {
      "true", "false", "(-32768)::int2", "2147483647::int4", "(-9223372036854775808)::int8", "9223372036854775807::int8",
      "1.5::float8", "'NaN'::float8", "'-Infinity'::float8", "0.1::float4", "12345.6789::numeric(12,4)",
      "DATE '2024-02-29'", "TIME '23:59:58.123'", "TIME '01:02:03.123456'", "TIME '01:02:03'",
      "TIMESTAMP '2024-02-29 23:59:58.7'", "TIMESTAMP '1899-12-30 00:00:00'", "TIMESTAMP '2024-01-01 10:00:00.123456'",
      "'\\x00ff10'::bytea", "''::bytea", "'ñandú €'::text", "''::varchar", "'abc'::char(5)"};
  QStringList columnas;
  for (int i = 0; i < valores.size(); ++i) {
    columnas << QStringLiteral("%1 AS C%2").arg(valores[i]).arg(i);
  }
  const QString sql = QStringLiteral("SELECT %1 UNION ALL SELECT %2").arg(columnas.join(','), columnas.join(',').replace(QStringLiteral(" AS C"), QStringLiteral(" AS D")));
  // Each value read as it comes and as each field type the packet may give it.
  const QList<TFieldType> destinos = {TFieldType::ftUnknown, TFieldType::ftString, TFieldType::ftInteger, TFieldType::ftLargeint,
                                      TFieldType::ftFloat,   TFieldType::ftDateTime, TFieldType::ftDate, TFieldType::ftTime,
                                      TFieldType::ftBoolean, TFieldType::ftBlob,     TFieldType::ftMemo};
  for (TFieldType destino : destinos) {
    QSqlQuery q = m.Ejecutar(sql);
    const QList<TFieldType> tipos(valores.size(), destino);
    QList<QVariantList> directas;
    int siguiente = 0;
    bool quedan = true;
    ASSERT_TRUE(LeerFilasPg(q, m, tipos, 1, siguiente, directas, quedan)) << "the driver's result is not reachable";
    EXPECT_TRUE(quedan);
    ASSERT_TRUE(LeerFilasPg(q, m, tipos, -1, siguiente, directas, quedan));
    EXPECT_FALSE(quedan);
    ASSERT_EQ(directas.size(), 2);
    for (int f = 0; q.next(); ++f)
      for (int i = 0; i < valores.size(); ++i)
        EXPECT_TRUE(Igual(directas[f][i], m.ValorDesdeMotor(q.value(i), destino)))
            << qPrintable(valores[i]) << " as " << qPrintable(FieldTypeName(destino));
  }
  // A type it does not read (a time zone, an array) leaves the whole result to the driver.
  for (const char* otro : {"SELECT 1, TIMESTAMPTZ '2024-01-01 10:00:00+02'", "SELECT 1, '{1,2}'::int[]"}) {
    QSqlQuery q = m.Ejecutar(QString::fromLatin1(otro));
    QList<QVariantList> filas;
    int siguiente = 0;
    bool quedan = true;
    EXPECT_FALSE(LeerFilasPg(q, m, QList<TFieldType>(2, TFieldType::ftUnknown), -1, siguiente, filas, quedan)) << otro;
    EXPECT_TRUE(filas.isEmpty());
  }
  // Nulls of every type.
  QStringList soloNulos;
  for (int i = 0; i < valores.size(); ++i) soloNulos << QStringLiteral("(CASE WHEN false THEN %1 END) AS N%2").arg(valores[i]).arg(i);
  QSqlQuery q = m.Ejecutar(QStringLiteral("SELECT ") + soloNulos.join(','));
  QList<QVariantList> filas;
  int siguiente = 0;
  bool quedan = true;
  ASSERT_TRUE(LeerFilasPg(q, m, QList<TFieldType>(valores.size(), TFieldType::ftString), -1, siguiente, filas, quedan));
  ASSERT_EQ(filas.size(), 1);
  for (const QVariant& v : filas[0]) EXPECT_FALSE(v.isValid());
}

// SQLite's rows after the first come from stepping the statement here: each storage class, a text
// where a number or a date is expected, and packets of any size give what Qt's way gives.
TEST_P(PruebaLectorFilas, SQLiteDaLosValoresDelDriverEnPaquetesDeCualquierTamano) {
  if (GetParam() != TTipoMotor::SQLite) GTEST_SKIP() << "SQLite's reader";
  TMotor m(Base->Config());
  const QString filas = QStringLiteral(
      "SELECT 1 AS A, 'x' AS B, NULL AS C, 1.5 AS D, X'00ff' AS E "
      "UNION ALL SELECT -9223372036854775807, 'ñandú €', 42, 'no es número', '' "
      "UNION ALL SELECT 9223372036854775807, '2024-02-29 23:59:58.123', '12:34:56.789', 2.5e300, NULL "
      "UNION ALL SELECT '7', '', '2024-02-29', 0.1, X'' "
      "UNION ALL SELECT NULL, NULL, 'T', -0.0, 'texto'");
  const QList<TFieldType> destinos = {TFieldType::ftUnknown, TFieldType::ftString, TFieldType::ftInteger, TFieldType::ftLargeint,
                                      TFieldType::ftFloat,   TFieldType::ftDateTime, TFieldType::ftDate, TFieldType::ftTime,
                                      TFieldType::ftBoolean, TFieldType::ftBlob,     TFieldType::ftMemo};
  for (TFieldType destino : destinos) {
    const QList<TFieldType> tipos(5, destino);
    QList<QVariantList> esperadas;
    {
      QSqlQuery q = m.Ejecutar(filas);
      while (q.next()) {
        QVariantList f;
        for (int i = 0; i < 5; ++i) f << m.ValorDesdeMotor(q.value(i), destino);
        esperadas << f;
      }
    }
    for (int paquete : {1, 2, 3, -1}) {
      QSqlQuery q = m.Ejecutar(filas);
      QList<QVariantList> leidas;
      int contadas = 0;
      bool quedan = true;
      for (int vuelta = 0; quedan && vuelta < 10; ++vuelta)
        ASSERT_TRUE(LeerFilasSQLite(q, m, tipos, paquete, contadas, leidas, quedan));
      EXPECT_FALSE(quedan);
      ASSERT_EQ(leidas.size(), esperadas.size()) << "packets of " << paquete;
      EXPECT_EQ(contadas, esperadas.size());
      for (int f = 0; f < esperadas.size(); ++f)
        for (int i = 0; i < 5; ++i)
          EXPECT_TRUE(Igual(leidas[f][i], esperadas[f][i]))
              << "row " << f << " column " << i << " as " << qPrintable(FieldTypeName(destino)) << ", packets of " << paquete;
    }
  }
  // An empty result ends at once.
  QSqlQuery q = m.Ejecutar(QStringLiteral("SELECT 1 WHERE 0"));
  QList<QVariantList> leidas;
  int contadas = 0;
  bool quedan = true;
  ASSERT_TRUE(LeerFilasSQLite(q, m, {TFieldType::ftInteger}, 50, contadas, leidas, quedan));
  EXPECT_FALSE(quedan);
  EXPECT_TRUE(leidas.isEmpty());
}

QVX_INSTANTIAR_MOTORES(PruebaLectorFilas);

}  // namespace

namespace {

class PruebaReapertura : public PruebaMotor {};

// Opening again a statement whose cursor is half read starts it over: the same first packet, then
// the rest once, and the end where it is.
TEST_P(PruebaReapertura, ReabrirUnCursorAMedioLeerEmpiezaDeNuevo) {
  const QString sql = QStringLiteral("SELECT COD_EMPR, COD_EMPL, NRO_CONT, TIP_APLI FROM PZ_ORBEL ORDER BY COD_EMPR, COD_EMPL, NRO_CONT, TIP_APLI");
  TServidorAplicacion srv(Base->Config());
  const TDataPacket todo = srv.AS_GetRecords(QStringLiteral("DtsPTemporal"), -1, grReset, sql, {});
  ASSERT_GE(todo.Rows.size(), 3);
  for (int vuelta = 0; vuelta < 2; ++vuelta) {
    const TDataPacket p = srv.AS_GetRecords(QStringLiteral("DtsPTemporal"), 2, grReset, sql, {});
    ASSERT_EQ(p.Rows.size(), 2) << "round " << vuelta;
    EXPECT_EQ(p.Rows[0], todo.Rows[0]);
    EXPECT_EQ(p.Rows[1], todo.Rows[1]);
    EXPECT_FALSE(p.Eof);
  }
  const TDataPacket resto = srv.AS_GetRecords(QStringLiteral("DtsPTemporal"), -1, 0, sql, {});
  EXPECT_TRUE(resto.Eof);
  ASSERT_EQ(resto.Rows.size(), todo.Rows.size() - 2);
  EXPECT_EQ(resto.Rows.last(), todo.Rows.last());
}

QVX_INSTANTIAR_MOTORES(PruebaReapertura);

}  // namespace

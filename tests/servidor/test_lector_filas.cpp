// Rows read straight from libpq must be the values the Qt driver's way gives, type for type.
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QThread>
#include <cmath>
#include <functional>

#include "BasesPrueba.h"
#include "Excepciones.h"
#include "LectorFilas.h"
#include "ServidorAplicacion.h"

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
  // Types of no column of the schema (a time zone, an object id, an array, an interval) give the
  // driver's value too: every client statement is read this way.
  for (const char* otro : {"SELECT 1, TIMESTAMPTZ '2024-01-01 10:00:00.25+02'", "SELECT 1, 'pg_class'::regclass::oid", "SELECT 1, '{1,2}'::int[]", "SELECT 1, INTERVAL '1 day'"}) {
    QSqlQuery q = m.Ejecutar(QString::fromLatin1(otro));
    QList<QVariantList> filas;
    int siguiente = 0;
    bool quedan = true;
    ASSERT_TRUE(LeerFilasPg(q, m, QList<TFieldType>(2, TFieldType::ftUnknown), -1, siguiente, filas, quedan)) << otro;
    ASSERT_EQ(filas.size(), 1) << otro;
    ASSERT_TRUE(q.next());
    EXPECT_TRUE(Igual(filas[0][1], q.value(1))) << otro << ": " << qPrintable(filas[0][1].toString()) << " / "
                                                 << qPrintable(q.value(1).toString());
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
      "UNION ALL SELECT NULL, NULL, 'T', -0.0, 'texto' "
      // Repeated and nearly repeated values: one string shared, or read again.
      "UNION ALL SELECT 3000000000, 'ab', 'ñu', '2024-02-29 23:59:58.123', 'ab' "
      "UNION ALL SELECT 3000000000, 'ab', 'ñu', '2024-02-29 23:59:58.123', 'ab' "
      "UNION ALL SELECT 2.0, 'ac', 'ñv', '2024-02-29 23:59:58.124', 'ab' "
      "UNION ALL SELECT -1, 'ac', 'ñv', '2024-13-29 23:59:58', 'ñu' "
      "UNION ALL SELECT -1, 'ac ', 'ñv', ' 2024-02-29', 'ñu' "
      "UNION ALL SELECT 0, '2024-02-29T10:00:00', '2024-02-29 10:00', '2024-02-29 10:00:00.1234', 'ñv'");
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
      for (int vuelta = 0; quedan && vuelta < 100; ++vuelta)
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

namespace {

const QString KTemporal = QStringLiteral("DtsPTemporal");

// Rows 1..n of a recursive count (no function needed, on both engines).
QString Serie(int n) {
  return QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < %1) ").arg(n);
}

// Reading on demand (packets of PacketRecords rows, continuations until the end) gives what one
// read of everything gives; on PostgreSQL it goes through a cursor of the session's read connection.
class PruebaLecturaPorPaquetes : public PruebaMotor {
 protected:
  void SetUp() override {
    PruebaMotor::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Db = Base->Conectar();
    Opciones.TiempoMaxConsultaMs = 700;
  }
  bool Pg() const { return GetParam() == TTipoMotor::PostgreSQL; }
  // Every packet of `sql` read `paquete` rows at a time; each but the last is full.
  QList<QVariantList> PorPaquetes(IAppServer& s, const QString& sql, int paquete, const TPacketParams& params = {},
                                  QList<TPacketField>* campos = nullptr) {
    QList<QVariantList> filas;
    TDataPacket p = s.AS_GetRecords(KTemporal, paquete, grReset, sql, params);
    if (campos) *campos = p.Fields;
    for (int vuelta = 0;; ++vuelta) {
      EXPECT_LE(p.Rows.size(), paquete);
      if (!p.Eof) { EXPECT_EQ(p.Rows.size(), paquete) << "packet " << vuelta << " ends early"; }
      filas << p.Rows;
      if (p.Eof || vuelta > 1000) break;
      p = s.AS_GetRecords(KTemporal, paquete, 0, sql, params);
    }
    return filas;
  }
  // PostgreSQL: transactions some connection of the test database leaves open between calls.
  int TransaccionesAbiertas() {
    QSqlQuery q = Db->Ejecutar(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                                              "AND pid <> pg_backend_pid() AND state LIKE 'idle in transaction%'"));
    return q.next() ? q.value(0).toInt() : -1;
  }
  void ExpectMismasFilas(const QList<QVariantList>& a, const QList<QVariantList>& b, const std::string& que) {
    ASSERT_EQ(a.size(), b.size()) << que;
    for (int f = 0; f < a.size(); ++f) {
      ASSERT_EQ(a[f].size(), b[f].size()) << que;
      for (int i = 0; i < a[f].size(); ++i) EXPECT_TRUE(Igual(a[f][i], b[f][i])) << que << ", row " << f << " column " << i;
    }
  }
  TOpcionesServidor Opciones;
  std::unique_ptr<TMotor> Db;
};

TEST_P(PruebaLecturaPorPaquetes, CadaTipoYCadaParametroPorPaquetesDaLoMismoQueTodoDeUnaVez) {
  // One column per kind of value (a null every third row), and one per kind of parameter value.
  const QStringList valores = Pg() ? QStringList{"true", "(-32768)::int2", "2147483647::int4", "(-9223372036854775808)::int8",
                                                 "1.5::float8", "'NaN'::float8", "0.1::float4", "12345.6789::numeric(12,4)",
                                                 "DATE '2024-02-29'", "TIME '23:59:58.123'", "TIMESTAMP '2024-02-29 23:59:58.7'",
                                                 "'\\x00ff10'::bytea", "'ñandú €'::text", "''::varchar", "'abc'::char(5)"}
                                   : QStringList{"1", "-9223372036854775807", "1.5", "'ñandú €'", "''", "X'00ff'",
                                                 "'2024-02-29 23:59:58.123'"};
  QStringList columnas;
  for (int i = 0; i < valores.size(); ++i) columnas << QStringLiteral("CASE WHEN I % 3 = 0 THEN NULL ELSE %1 END AS C%2").arg(valores[i]).arg(i);
  // Values that repeat in pairs and then change by one character.
  columnas << QStringLiteral("'c' || CAST(I / 2 AS VARCHAR(5)) AS PAR") << QStringLiteral("CAST(I / 2 AS FLOAT) + 0.5 AS MEDIO");
  const QString tipos = Serie(7) + QStringLiteral("SELECT I, %1 FROM N ORDER BY I").arg(columnas.join(QStringLiteral(", ")));
  const QString conParametros =
      Serie(6) + QStringLiteral("SELECT I, :T AS T, CAST(:T AS VARCHAR(20)) AS T2, CAST(:F AS DATE) AS F, CAST(:H AS TIMESTAMP) AS H, "
                                "CAST(:D AS FLOAT) AS D, CAST(:G AS BIGINT) AS G, :NADA AS NADA FROM N WHERE I > :DESDE ORDER BY I");
  const TPacketParams params = {
      {QStringLiteral("T"), TFieldType::ftString, QStringLiteral("ñ'x\\ \"y\"")},
      {QStringLiteral("F"), TFieldType::ftDate, QDate(2024, 2, 29)},
      {QStringLiteral("H"), TFieldType::ftDateTime, QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 7))},
      {QStringLiteral("D"), TFieldType::ftFloat, 0.1},
      {QStringLiteral("G"), TFieldType::ftLargeint, QVariant(qlonglong(-9223372036854775807LL))},
      {QStringLiteral("NADA"), TFieldType::ftInteger, QVariant()},
      {QStringLiteral("DESDE"), TFieldType::ftInteger, 1},
  };
  TServidorAplicacion srv(Base->Config(), Opciones);
  for (const auto& [sql, p] : {std::pair{tipos, TPacketParams{}}, std::pair{conParametros, params}}) {
    const TDataPacket todo = srv.AS_GetRecords(KTemporal, -1, grReset, sql, p);
    ASSERT_GE(todo.Rows.size(), 5);
    for (int paquete : {1, 2, 3, 50}) {
      QList<TPacketField> campos;
      const QList<QVariantList> filas = PorPaquetes(srv, sql, paquete, p, &campos);
      EXPECT_EQ(campos, todo.Fields) << "packets of " << paquete;
      ExpectMismasFilas(filas, todo.Rows, "packets of " + std::to_string(paquete));
    }
  }
  if (!Pg()) return;
  // The first packet comes from the read connection's cursor, whose transaction lives exactly as
  // long as a cursor does.
  EXPECT_EQ(TransaccionesAbiertas(), 0);
  const TDataPacket primero = srv.AS_GetRecords(KTemporal, 2, grReset, tipos, {});
  EXPECT_FALSE(primero.Eof);
  EXPECT_EQ(TransaccionesAbiertas(), 1);
  srv.AS_CloseProvider(KTemporal);
  EXPECT_EQ(TransaccionesAbiertas(), 0);
}

// The rest of an open comes exactly once, as the database was when it was opened, whatever the
// session did in between (a write, the server's date, another statement).
TEST_P(PruebaLecturaPorPaquetes, UnaContinuacionTrasOtrasLlamadasDaElRestoDelResultadoOriginal) {
  const QString sql = QStringLiteral("SELECT COD_EMPR, COD_EMPL, NRO_CONT, TIP_APLI, ACT_USUA FROM PZ_ORBEL ORDER BY COD_EMPR, COD_EMPL, NRO_CONT, TIP_APLI");
  TServidorAplicacion srv(Base->Config(), Opciones);
  const TDataPacket todo = srv.AS_GetRecords(KTemporal, -1, grReset, sql, {});
  ASSERT_GE(todo.Rows.size(), 4);
  const TDataPacket primero = srv.AS_GetRecords(KTemporal, 2, grReset, sql, {});
  ASSERT_EQ(primero.Rows.size(), 2);
  EXPECT_EQ(primero.Rows, todo.Rows.mid(0, 2));
  QVariantList r;
  QString error;
  ASSERT_EQ(srv.EjecutarSQL({QStringLiteral("UPDATE PZ_ORBEL SET ACT_USUA = 'OTRO'")}, r, error), 0) << error.toStdString();
  EXPECT_TRUE(srv.BuscarFechaServidor().isValid());
  const TDataPacket cuenta = srv.AS_GetRecords(KTemporal, -1, grReset, QStringLiteral("SELECT COUNT(*) AS N FROM PZ_ORBEL"), {});
  ASSERT_EQ(cuenta.Rows.size(), 1);
  const TDataPacket segundo = srv.AS_GetRecords(KTemporal, 1, 0, sql, {});
  EXPECT_EQ(segundo.Rows, todo.Rows.mid(2, 1));
  const TDataPacket resto = srv.AS_GetRecords(KTemporal, -1, 0, sql, {});
  EXPECT_TRUE(resto.Eof);
  EXPECT_EQ(resto.Rows, todo.Rows.mid(3));
  // A new open sees the write.
  const TDataPacket despues = srv.AS_GetRecords(KTemporal, 2, grReset, sql, {});
  ASSERT_EQ(despues.Rows.size(), 2);
  EXPECT_EQ(despues.Rows[0][4].toString().trimmed(), QStringLiteral("OTRO"));
  srv.AS_CloseProvider(KTemporal);
  if (Pg()) { EXPECT_EQ(TransaccionesAbiertas(), 0); }
}

// A statement that fails, or reaches the time limit, in a later packet gives the message the same
// statement gives when read whole; the failing cursor goes, the others and the session go on, and
// nothing is left open.
TEST_P(PruebaLecturaPorPaquetes, UnErrorOElTiempoMaximoEnUnPaqueteDaElMensajeDeSiempre) {
  if (!Pg()) GTEST_SKIP() << "SQLite's reads stop at the limit in their own way (tested with the security rules)";
  struct TCaso {
    const char* Nombre;
    int Fila;  // the first row that fails
    QString Sql;
  };
  auto division = [](int fila) { return Serie(100) + QStringLiteral("SELECT I, 1 / (%1 - I) AS X FROM N").arg(fila); };
  auto lenta = [](int fila) {
    return Serie(100) + QStringLiteral("SELECT I, (WITH RECURSIVE D(Y) AS (SELECT 1 UNION ALL SELECT Y + 1 FROM D "
                                       "WHERE Y < CASE WHEN N.I >= %1 THEN 100000000 ELSE 1 END) SELECT COUNT(*) FROM D) AS X FROM N")
                            .arg(fila);
  };
  const std::vector<TCaso> casos = {
      {"division by zero in a later packet", 60, division(60)},
      {"division by zero in the first packet", 10, division(10)},
      {"time limit in a later packet", 60, lenta(60)},
      {"time limit in the first packet", 10, lenta(10)},
  };
  TServidorAplicacion srv(Base->Config(), Opciones);
  const QString otra = QStringLiteral("SELECT COD_EMPR, COD_EMPL, NRO_CONT, TIP_APLI FROM PZ_ORBEL ORDER BY COD_EMPR, COD_EMPL, NRO_CONT, TIP_APLI");
  const TDataPacket otraToda = srv.AS_GetRecords(QStringLiteral("DtsPPzOrbel"), -1, grReset, otra, {});
  ASSERT_GE(otraToda.Rows.size(), 3);
  for (const TCaso& c : casos) {
    const QString deSiempre = Rechazo([&] { srv.AS_GetRecords(KTemporal, -1, grReset, c.Sql, {}); });
    ASSERT_FALSE(deSiempre.isEmpty()) << c.Nombre;
    if (QString(c.Nombre).startsWith(QLatin1String("time"))) { EXPECT_TRUE(deSiempre.contains(QStringLiteral("tiempo máximo"))) << c.Nombre; }
    // Another cursor is open meanwhile, on another provider.
    const TDataPacket otraPrimera = srv.AS_GetRecords(QStringLiteral("DtsPPzOrbel"), 1, grReset, otra, {});
    ASSERT_EQ(otraPrimera.Rows.size(), 1);
    QString mensaje;
    if (c.Fila > 50) {
      const TDataPacket p = srv.AS_GetRecords(KTemporal, 50, grReset, c.Sql, {});
      EXPECT_EQ(p.Rows.size(), 50) << c.Nombre;
      EXPECT_FALSE(p.Eof) << c.Nombre;
      mensaje = Rechazo([&] { srv.AS_GetRecords(KTemporal, -1, 0, c.Sql, {}); });
    } else {
      mensaje = Rechazo([&] { srv.AS_GetRecords(KTemporal, 50, grReset, c.Sql, {}); });
    }
    EXPECT_EQ(mensaje, deSiempre) << c.Nombre;
    // The failed cursor is gone: no rows come twice, the continuation is refused.
    EXPECT_TRUE(Rechazo([&] { srv.AS_GetRecords(KTemporal, 10, 0, c.Sql, {}); }).contains(QStringLiteral("no tiene abierta"))) << c.Nombre;
    // The other cursor goes on where it was.
    const TDataPacket otraResto = srv.AS_GetRecords(QStringLiteral("DtsPPzOrbel"), -1, 0, otra, {});
    EXPECT_EQ(otraResto.Rows, otraToda.Rows.mid(1)) << c.Nombre;
    EXPECT_EQ(TransaccionesAbiertas(), 0) << c.Nombre;
  }
  // The session still reads.
  EXPECT_EQ(PorPaquetes(srv, otra, 2), otraToda.Rows);
}

// The read connection lost between two packets (the database ended it): the continuation says so
// clearly, and the next open reads again on a new connection.
TEST_P(PruebaLecturaPorPaquetes, UnaConexionDeLecturaPerdidaSeDiceYSeAbreOtra) {
  if (!Pg()) GTEST_SKIP() << "the read connection is PostgreSQL's";
  const QString sql = QStringLiteral("SELECT COD_EMPR, COD_EMPL, NRO_CONT, TIP_APLI FROM PZ_ORBEL ORDER BY COD_EMPR, COD_EMPL, NRO_CONT, TIP_APLI");
  TServidorAplicacion srv(Base->Config(), Opciones);
  const TDataPacket todo = srv.AS_GetRecords(KTemporal, -1, grReset, sql, {});
  ASSERT_GE(todo.Rows.size(), 8);
  ASSERT_EQ(srv.AS_GetRecords(KTemporal, 2, grReset, sql, {}).Rows.size(), 2);
  ASSERT_EQ(TransaccionesAbiertas(), 1);
  Db->Exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() "
                          "AND pid <> pg_backend_pid() AND state LIKE 'idle in transaction%'"));
  for (int i = 0; i < 200 && TransaccionesAbiertas() > 0; ++i) QThread::msleep(10);
  // The row read ahead comes; the next fetch finds the connection gone.
  const QString mensaje = Rechazo([&] { srv.AS_GetRecords(KTemporal, 5, 0, sql, {}); });
  EXPECT_TRUE(mensaje.contains(QStringLiteral("Se perdió la conexión")) && mensaje.contains(QStringLiteral("ábrala de nuevo")))
      << mensaje.toStdString();
  EXPECT_TRUE(Rechazo([&] { srv.AS_GetRecords(KTemporal, 5, 0, sql, {}); }).contains(QStringLiteral("no tiene abierta")));
  EXPECT_EQ(PorPaquetes(srv, sql, 3), todo.Rows);
  EXPECT_EQ(TransaccionesAbiertas(), 0);
}

// A logged-in user's hostile statement read on demand still runs read only, as the client role,
// seeing only its own mailbox password.
TEST_P(PruebaLecturaPorPaquetes, UnaLecturaPorPaquetesHostilNoEscribeNiVeLoAjeno) {
  if (!Pg()) GTEST_SKIP() << "the read connection is PostgreSQL's";
  // A writing function behind an operator, which no function allow list sees (as an installation
  // might have one).
  Db->Exec(QStringLiteral("CREATE FUNCTION qvx_prueba_escribe(integer, integer) RETURNS integer LANGUAGE plpgsql AS "
                          "$$ BEGIN UPDATE PZ_ORBEL SET ACT_USUA = 'HOSTIL'; RETURN $1; END $$"));
  Db->Exec(QStringLiteral("CREATE OPERATOR @#@ (LEFTARG = integer, RIGHTARG = integer, FUNCTION = qvx_prueba_escribe)"));
  auto hostiles = [](int fila) { return Serie(100) + QStringLiteral("SELECT I, CASE WHEN I >= %1 THEN I @#@ 0 END AS X FROM N").arg(fila); };
  TServidorAplicacion srv(Base->Config(), Opciones);
  QVariantList a;
  QString m;
  ASSERT_EQ(srv.ProgramLogin(SesionPrueba(QStringLiteral("CONSULTA"), QStringLiteral("Consulta#2024")), a, m), 0) << m.toStdString();
  for (int fila : {1, 60}) {
    const QString sql = hostiles(fila);
    const QString deSiempre = Rechazo([&] { srv.AS_GetRecords(KTemporal, -1, grReset, sql, {}); });
    EXPECT_TRUE(deSiempre.contains(QStringLiteral("no pueden modificar datos"))) << deSiempre.toStdString();
    const QString mensaje = Rechazo([&] {
      srv.AS_GetRecords(KTemporal, 50, grReset, sql, {});
      srv.AS_GetRecords(KTemporal, -1, 0, sql, {});
    });
    EXPECT_EQ(mensaje, deSiempre) << "from row " << fila;
  }
  QSqlQuery q = Db->Ejecutar(QStringLiteral("SELECT COUNT(*) FROM PZ_ORBEL WHERE ACT_USUA = 'HOSTIL'"));
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.value(0).toInt(), 0);
  // What the client role may not read is refused as when read whole.
  for (const char* sql : {"SELECT * FROM GN_CLAVE", "SELECT COD_EMPR FROM PZ_ORBEL FOR UPDATE",
                          "SELECT * FROM public.GN_USUAR"}) {
    const QString deSiempre = Rechazo([&] { srv.AS_GetRecords(KTemporal, -1, grReset, QString::fromLatin1(sql), {}); });
    EXPECT_FALSE(deSiempre.isEmpty()) << sql;
    EXPECT_EQ(Rechazo([&] { srv.AS_GetRecords(KTemporal, 1, grReset, QString::fromLatin1(sql), {}); }), deSiempre) << sql;
  }
  // Mailbox passwords: each user sees its own only, also when the session logs in again as
  // another user while a cursor of the first is open.
  const QString buzones = QStringLiteral("SELECT COD_USUA, PAS_MBOX FROM GN_USUAR ORDER BY COD_USUA");
  auto propias = [&](const QList<QVariantList>& filas) {
    QStringList r;
    for (const QVariantList& f : filas)
      if (!f[1].isNull()) r << f[0].toString().trimmed();
    return r;
  };
  EXPECT_EQ(propias(PorPaquetes(srv, buzones, 1)), QStringList());
  ASSERT_EQ(srv.ProgramLogin(SesionPrueba(QStringLiteral("ADMIN"), QStringLiteral("Admin#2024")), a, m), 0) << m.toStdString();
  EXPECT_EQ(propias(PorPaquetes(srv, buzones, 1)), QStringList{QStringLiteral("ADMIN")});
  const TDataPacket abierta = srv.AS_GetRecords(QStringLiteral("DtsPPzOrbel"), 1, grReset,
                                                QStringLiteral("SELECT COD_EMPR FROM PZ_ORBEL ORDER BY COD_EMPR"), {});
  EXPECT_FALSE(abierta.Eof);
  ASSERT_EQ(srv.ProgramLogin(SesionPrueba(QStringLiteral("CONSULTA"), QStringLiteral("Consulta#2024")), a, m), 0) << m.toStdString();
  EXPECT_EQ(propias(PorPaquetes(srv, buzones, 1)), QStringList());
  EXPECT_EQ(propias(srv.AS_GetRecords(KTemporal, -1, grReset, buzones, {}).Rows), QStringList());
}

QVX_INSTANTIAR_MOTORES(PruebaLecturaPorPaquetes);

}  // namespace

// The direct query over a Qt SQL connection: rows read, posts and deletes written to its main
// table at once, a row changed underneath refused, on both engines.
#include <gtest/gtest.h>

#include <QSqlQuery>

#include "BasesPrueba.h"
#include "Campos.h"
#include "Excepciones.h"
#include "SQuery.h"

namespace {

// The first two tests open two connections to one database: the SQuery works over mia, known to it
// by connection name, and otra plays another user and reads the table back. What otra sees has
// therefore left the query's own record buffer. Refused writes are checked on both sides, the
// table through otra and the dataset through its state or its row count. The last test runs a
// plain statement with ExecSQL, which needs no main table or open dataset.
class PruebaSQuery : public PruebaMotor {};

TEST_P(PruebaSQuery, LeeEscribeYRechazaLoCambiadoPorOtro) {
  auto mia = Base->Conectar();
  auto otra = Base->Conectar();
  SQuery q;
  q.setObjectName("QryCentros");
  q.SetConnectionName(mia->Db().connectionName());
  q.SMainTable = "GN_CCOST";
  q.SQL().SetText("SELECT COD_EMPR, COD_CCOS, NOM_CCOS FROM GN_CCOST WHERE COD_EMPR = :PCODEMPR ORDER BY COD_CCOS");
  q.Params().CreateParam(TFieldType::ftSmallint, "PCODEMPR").SetValue(1);
  q.Open();
  ASSERT_FALSE(q.IsEmpty());
  // ORDER BY makes this the lowest code of company 1, and First comes back to the same row further
  // down.
  const int ccos = q.FieldByName("COD_CCOS")->AsInteger();
  // A missing row gives "<no existe>", so a deleted row cannot be taken for one with an empty
  // name.
  auto nombre = [&](int c) {
    QSqlQuery s = otra->Ejecutar("SELECT NOM_CCOS FROM GN_CCOST WHERE COD_EMPR = 1 AND COD_CCOS = ?", {c});
    return s.next() ? s.value(0).toString() : QStringLiteral("<no existe>");
  };
  q.Edit();
  q.FieldByName("NOM_CCOS")->SetAsString("Directo");
  q.Post();
  EXPECT_EQ(nombre(ccos), "Directo");
  q.Append();
  q.FieldByName("COD_EMPR")->SetAsInteger(1);
  q.FieldByName("COD_CCOS")->SetAsInteger(999);
  q.FieldByName("NOM_CCOS")->SetAsString("Nuevo");
  q.Post();
  EXPECT_EQ(nombre(999), "Nuevo");
  // After Post the cursor is still on row 999, so that is the row deleted.
  q.Delete();
  EXPECT_EQ(nombre(999), "<no existe>");
  // Someone else changes the row: the post is refused and the record stays in edit.
  q.First();
  // The row changes after q read it and before Edit, so q holds an old name when it posts.
  otra->Ejecutar("UPDATE GN_CCOST SET NOM_CCOS = 'Del otro' WHERE COD_EMPR = 1 AND COD_CCOS = ?", {q.FieldByName("COD_CCOS")->Value()});
  q.Edit();
  q.FieldByName("NOM_CCOS")->SetAsString("Mío");
  EXPECT_THROW(q.Post(), EDatabaseError);
  EXPECT_EQ(q.State(), TDataSetState::dsEdit);
  EXPECT_EQ(nombre(q.FieldByName("COD_CCOS")->AsInteger()), "Del otro");
  // Leaves edit state, so the Edit below starts from a record that is only being browsed.
  q.Cancel();
  // A query that is not live cannot be edited.
  q.SetRequestLive(false);
  EXPECT_THROW(q.Edit(), EDatabaseError);
}

TEST_P(PruebaSQuery, UnaEscrituraQueTocariaDosFilasNoCambiaNada) {
  auto mia = Base->Conectar();
  auto otra = Base->Conectar();
  // Two rows that the query's columns cannot tell apart.
  otra->Ejecutar("UPDATE GN_CCOST SET NOM_CCOS = 'Gemelo' WHERE COD_EMPR = 1 AND COD_CCOS IN "
                 "(SELECT COD_CCOS FROM GN_CCOST WHERE COD_EMPR = 1 ORDER BY COD_CCOS LIMIT 2)");
  auto gemelos = [&] {
    QSqlQuery s = otra->Ejecutar("SELECT COUNT(*) FROM GN_CCOST WHERE COD_EMPR = 1 AND NOM_CCOS = 'Gemelo'");
    return s.next() ? s.value(0).toInt() : -1;
  };
  // With fewer than two cost centres in company 1 the rest would prove nothing, so the test stops
  // here.
  ASSERT_EQ(gemelos(), 2);
  SQuery q;
  q.SetConnectionName(mia->Db().connectionName());
  q.SMainTable = "GN_CCOST";
  // COD_CCOS is left out on purpose: both rows read as (1, 'Gemelo'), and a condition built from
  // these columns matches both.
  q.SQL().SetText("SELECT COD_EMPR, NOM_CCOS FROM GN_CCOST WHERE COD_EMPR = 1 AND NOM_CCOS = 'Gemelo'");
  q.Open();
  ASSERT_EQ(q.RecordCount(), 2);
  q.Edit();
  q.FieldByName("NOM_CCOS")->SetAsString("Uno solo");
  EXPECT_THROW(q.Post(), EDatabaseError);
  EXPECT_EQ(q.State(), TDataSetState::dsEdit);
  // One row written would leave 1, both would leave 0.
  EXPECT_EQ(gemelos(), 2);
  q.Cancel();
  EXPECT_THROW(q.Delete(), EDatabaseError);
  EXPECT_EQ(gemelos(), 2);
  // The refused delete must not drop the record from the dataset either.
  EXPECT_EQ(q.RecordCount(), 2);
}

TEST_P(PruebaSQuery, ExecSqlYPropiedadesGuardadas) {
  auto mia = Base->Conectar();
  SQuery q;
  q.SetConnectionName(mia->Db().connectionName());
  q.SQL().SetText("UPDATE GN_CCOST SET NOM_CCOS = :P_NOM WHERE COD_EMPR = :P_EMPR");
  q.Params().CreateParam(TFieldType::ftString, "P_NOM").SetValue("Todos");
  q.Params().CreateParam(TFieldType::ftSmallint, "P_EMPR").SetValue(2);
  EXPECT_GT(q.ExecSQL(), 0);
  // The name changes after a successful run, so ExecSQL has to look the connection up again and
  // not go on with the former one.
  q.SetConnectionName("no-existe");
  EXPECT_THROW(q.ExecSQL(), EDatabaseError);
  q.Company = 5;
  q.SUser = "ADMIN";
  EXPECT_EQ(q.Company, 5);
  EXPECT_EQ(q.ClassName(), "SQuery");
}

QVX_INSTANTIAR_MOTORES(PruebaSQuery);

}  // namespace

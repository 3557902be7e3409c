// The level-assignment form's rules: application types, pickers' statements, help-link texts, and
// the ancestor levels of a chosen node on both engines.
#include <gtest/gtest.h>

#include <QSqlQuery>

#include "BasesPrueba.h"
#include "Campos.h"
#include "Motor.h"
#include "RemoteServer.h"
#include "ReglasPzOrbel.h"
#include "SClientDataSet.h"
#include "ServidorAplicacion.h"

namespace {

// XX, which is none of the codes SO, ED and NM, must give the same program, area and parameter
// table as NM, so NM's answer doubles as the fallback. The title is rebuilt here from a fixed
// prefix, the area and a fixed suffix.
TEST(ReglasPzOrbel, TiposDeAplicacion) {
  struct TCaso {
    const char* Tipo;
    const char* Programa;
    const char* Area;
    const char* Tabla;
  } casos[] = {{"SO", "QSoOrbel", "Salud Ocupacional", "SO_PARAM"},
               {"ED", "QEdOrbel", "Evauación de Desempeño", ""},
               {"NM", "QPzOrbel", "Nómina", "PE_CONFI"},
               {"XX", "QPzOrbel", "Nómina", "PE_CONFI"}};
  for (const TCaso& c : casos) {
    const TTipoAplicacion t = TipoAplicacionPzOrbel(QString::fromUtf8(c.Tipo));
    EXPECT_EQ(t.Programa, QString::fromUtf8(c.Programa)) << c.Tipo;
    EXPECT_EQ(t.Titulo, QStringLiteral("GESTIÓN Y ADMÓN. DE REC. HUMANOS - ") + QString::fromUtf8(c.Area) +
                            QStringLiteral(" - Asignación de Niveles por Empleado para Encargos"))
        << c.Tipo;
    EXPECT_EQ(t.TablaParametros, QString::fromUtf8(c.Tabla)) << c.Tipo;
  }
}

// The statements are compared character by character, double and trailing blanks included, so even
// reformatting the SQL breaks this test. The company number goes into the text as it comes, sign
// included: -2 ends the area statement with COD_EMPR = -2.
TEST(ReglasPzOrbel, SentenciasDeLosPickers) {
  EXPECT_EQ(SentenciaEmpleados(1),
            QStringLiteral(" SELECT DISTINCT C.COD_EMPL, C.NRO_CONT, E.NOM_EMPL, E.APE_EMPL  FROM NM_CONTR C, BI_EMPLE E  "
                           "WHERE (C.COD_EMPR = E.COD_EMPR) AND  (C.COD_EMPL = E.COD_EMPL) AND  (C.IND_ACTI = 'A') AND  "
                           "(C.COD_EMPR = 1) "));
  EXPECT_EQ(SentenciaTerceros(12),
            QStringLiteral(" SELECT DISTINCT T.COD_TERC, T.NOM_TERC, T.APE_TERC  FROM GN_TERCE T  WHERE T.COD_EMPR = 12"));
  // The company picker takes the same argument as the other pickers but has no WHERE, so the 3
  // appears nowhere in its text.
  EXPECT_EQ(SentenciaPickerAsignacion(TPickerAsignacion::Empresa, 3),
            QStringLiteral("SELECT COD_EMPR,NOM_EMPR FROM GN_EMPRE            "));
  EXPECT_EQ(SentenciaPickerAsignacion(TPickerAsignacion::CentroCosto, 3),
            QStringLiteral("SELECT COD_CCOS,NOM_CCOS FROM GN_CCOST    WHERE COD_EMPR = 3"));
  EXPECT_EQ(SentenciaPickerAsignacion(TPickerAsignacion::Area, -2),
            QStringLiteral("SELECT COD_AREA,NOM_AREA FROM SO_AREAS    WHERE COD_EMPR = -2"));
  EXPECT_EQ(SentenciaPickerAsignacion(TPickerAsignacion::CentroTrabajo, 40),
            QStringLiteral("SELECT COD_CENP,NOM_CENP FROM NM_CENTP    WHERE COD_EMPR = 40"));
  EXPECT_EQ(ProgramasInformacion(), QStringLiteral("\"QBiEmple\",\"QNmContr\",\"QGnTerce\""));
  EXPECT_EQ(CredencialesInformacion("ADMIN", "clave", "1", "A"), QStringLiteral("ADMIN clave 1A"));
}

// Two routes reach the same database: Db runs SQL directly and supplies the expected codes, while
// QryGnNivel goes through the application server and is what CalcularNivelesFila uses. Fila is a
// memory dataset whose one record receives the levels.
class PruebaNiveles : public PruebaMotor {
 protected:
  void SetUp() override {
    PruebaMotor::SetUp();
    // A skip or a fatal failure in the base SetUp merely returns from that function, so it has to
    // be asked for here; otherwise the lines below would use a Base that may not be ready.
    if (IsSkipped() || HasFatalFailure()) return;
    Conexion = std::make_unique<TLocalConnection>(std::make_shared<TServidorAplicacion>(Base->Config()));
    Conexion->Open();
    Db = Base->Conectar();
    QryGnNivel = std::make_unique<SClientDataSet>();
    QryGnNivel->SetRemoteServer(Conexion.get());
    QryGnNivel->SetProviderName("DtsPGnNivel");
    QryGnNivel->Params().CreateParam(TFieldType::ftSmallint, "P_COD_EMPR");
    QryGnNivel->Params().CreateParam(TFieldType::ftInteger, "P_RMT_ANIV");
    QryGnNivel->Params().CreateParam(TFieldType::ftString, "P_IDE_ARBO");
    QryGnNivel->Params().CreateParam(TFieldType::ftSmallint, "P_COD_ARBO");
    Fila = std::make_unique<TClientDataSet>();
    Fila->FieldDefs().Add("EMP_ORIG", TFieldType::ftSmallint);
    Fila->FieldDefs().Add("RMT_NIVE", TFieldType::ftInteger);
    Fila->FieldDefs().Add("IDE_ARBO", TFieldType::ftString, 2);
    Fila->FieldDefs().Add("COD_ARBO", TFieldType::ftSmallint);
    for (int i = 1; i <= 7; ++i) Fila->FieldDefs().Add(QStringLiteral("COD_NIV%1").arg(i), TFieldType::ftInteger);
    Fila->CreateDataSet();
    Fila->Append();
  }
  QList<int> Niveles() const {
    QList<int> r;
    for (int i = 1; i <= 7; ++i) r << Fila->FieldByName(QStringLiteral("COD_NIV%1").arg(i))->AsInteger();
    return r;
  }
  // The key holds the values of COD_EMPR, COD_ARBO, IDE_ARBO and RMT_ANIV in that order, the one
  // in which the tests select them. The levels are filled with 99 beforehand, so that one the
  // calculation forgets to reset shows as 99 and not as a believable 0.
  void Nodo(const QVariantList& clave) {
    const char* campos[] = {"EMP_ORIG", "COD_ARBO", "IDE_ARBO", "RMT_NIVE"};
    for (int i = 0; i < 4; ++i) Fila->FieldByName(campos[i])->SetValue(clave[i]);
    for (int i = 1; i <= 7; ++i) Fila->FieldByName(QStringLiteral("COD_NIV%1").arg(i))->SetAsInteger(99);
  }
  // The order of declaration matters: members are destroyed in reverse, so QryGnNivel goes before
  // the connection whose raw pointer it was given.
  std::unique_ptr<TLocalConnection> Conexion;
  std::unique_ptr<TMotor> Db;
  std::unique_ptr<SClientDataSet> QryGnNivel;
  std::unique_ptr<TClientDataSet> Fila;
};

TEST_P(PruebaNiveles, UnNodoDeNivelCuatroLlenaSusAncestrosYDejaElRestoEnCero) {
  QSqlQuery q = Db->Ejecutar(
      "SELECT COD_EMPR, COD_ARBO, IDE_ARBO, RMT_ANIV FROM GN_NIVEL WHERE NUM_NIVE = 4 ORDER BY COD_EMPR, RMT_ANIV");
  ASSERT_TRUE(q.next());
  const QVariantList clave = {q.value(0), q.value(1), q.value(2), q.value(3)};
  // The expected codes, walking up the parents directly in the table.
  QList<int> esperados(7, 0);
  QVariant nodo = clave[3];
  // Step 0 reads the level 4 node and step 3 its level 1 ancestor, each row's RMT_ANTE giving the
  // next node to look up. The code of level n lands at index n - 1, so level 4 fills index 3 and
  // indexes 4 to 6 keep their 0.
  for (int paso = 0; paso < 4; ++paso) {
    QSqlQuery n = Db->Ejecutar(
        "SELECT NUM_NIVE, COD_NIVE, RMT_ANTE FROM GN_NIVEL WHERE COD_EMPR = ? AND COD_ARBO = ? AND IDE_ARBO = ? AND RMT_ANIV = ?",
        {clave[0], clave[1], clave[2], nodo});
    ASSERT_TRUE(n.next()) << paso;
    EXPECT_EQ(n.value(0).toInt(), 4 - paso);
    esperados[n.value(0).toInt() - 1] = n.value(1).toInt();
    nodo = n.value(2);
  }
  Nodo(clave);
  CalcularNivelesFila(*Fila, *QryGnNivel);
  EXPECT_EQ(Niveles(), esperados);
  EXPECT_NE(esperados[3], 0);
  EXPECT_FALSE(QryGnNivel->Active());

  // A node that is not there leaves every level at 0.
  Nodo({clave[0], clave[1], clave[2], 987654});
  CalcularNivelesFila(*Fila, *QryGnNivel);
  EXPECT_EQ(Niveles(), QList<int>(7, 0));
}

TEST_P(PruebaNiveles, UnPadreQueFaltaCortaElCaminoSinError) {
  QSqlQuery q = Db->Ejecutar(
      "SELECT COD_EMPR, COD_ARBO, IDE_ARBO, RMT_ANIV, RMT_ANTE FROM GN_NIVEL WHERE NUM_NIVE = 3 ORDER BY COD_EMPR, RMT_ANIV");
  ASSERT_TRUE(q.next());
  const QVariantList clave = {q.value(0), q.value(1), q.value(2), q.value(3)};
  // The parent (level 2) vanishes: level 3 keeps its code, the rest stays 0.
  Db->Ejecutar("DELETE FROM GN_NIVEL WHERE COD_EMPR = ? AND COD_ARBO = ? AND IDE_ARBO = ? AND RMT_ANIV = ?",
               {clave[0], clave[1], clave[2], q.value(4)});
  Nodo(clave);
  CalcularNivelesFila(*Fila, *QryGnNivel);
  // Level 1 was not deleted, but this node's path to it ran through the RMT_ANTE of the deleted
  // level 2 row, so index 0 must be 0 as well.
  const QList<int> n = Niveles();
  EXPECT_EQ(n[0], 0);
  EXPECT_EQ(n[1], 0);
  EXPECT_NE(n[2], 0);
  EXPECT_EQ(n.mid(3), QList<int>(4, 0));
}

QVX_INSTANTIAR_MOTORES(PruebaNiveles);

}  // namespace

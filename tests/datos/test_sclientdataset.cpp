// The module's client dataset against a real server: the apply after post and delete, the error
// wrapping, CommandText and SQL kept equal, and the stored-only properties.
#include <gtest/gtest.h>

#include <QDialog>
#include <QSqlQuery>

#include "BasesPrueba.h"
#include "Dialogos.h"
#include "Excepciones.h"
#include "SClientDataSet.h"
#include "ServidorAplicacion.h"
#include "ServidorDelegado.h"

namespace {

// The real server, with the number of applies it received.
class TServidorContado : public TServidorDelegado {
 public:
  explicit TServidorContado(const TConfigMotor& c) : TServidorDelegado(std::make_shared<TServidorAplicacion>(c, OpcionesEscrituraAmplia())) {}
  int Aplicaciones = 0;
  TApplyResult AS_ApplyUpdates(const QString& p, const TDelta& d, int m) override {
    ++Aplicaciones;
    return TServidorDelegado::AS_ApplyUpdates(p, d, m);
  }
};

class PruebaSClientDataSet : public PruebaMotor {
 protected:
  void SetUp() override {
    PruebaMotor::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Servidor = std::make_shared<TServidorContado>(Base->Config());
    Conexion = std::make_unique<TLocalConnection>(Servidor);
    Conexion->Open();
    Ds = std::make_unique<SClientDataSet>();
    Ds->setObjectName("QryGnCcost");
    Ds->SetRemoteServer(Conexion.get());
    Ds->SetProviderName("DtsPTemporal");
    Ds->SetSMainTable("GN_CCOST");
    Ds->SetCommandText("SELECT COD_EMPR, COD_CCOS, NOM_CCOS FROM GN_CCOST WHERE COD_EMPR = :PCODEMPR ORDER BY COD_CCOS");
    Ds->Params().CreateParam(TFieldType::ftSmallint, "PCODEMPR").SetValue(1);
    Ds->Open();
    Db = Base->Conectar();
  }
  QString Nombre(int ccos) {
    QSqlQuery q = Db->Ejecutar("SELECT NOM_CCOS FROM GN_CCOST WHERE COD_EMPR = 1 AND COD_CCOS = ?", {ccos});
    return q.next() ? q.value(0).toString() : QStringLiteral("<no existe>");
  }
  std::shared_ptr<TServidorContado> Servidor;
  std::unique_ptr<TLocalConnection> Conexion;
  std::unique_ptr<SClientDataSet> Ds;
  std::unique_ptr<TMotor> Db;
};

TEST_P(PruebaSClientDataSet, CadaPostYCadaBorradoVanAlServidorEnSeguida) {
  ASSERT_FALSE(Ds->IsEmpty());
  const int ccos = Ds->FieldByName("COD_CCOS")->AsInteger();
  // A post that changed nothing does not call the server.
  Ds->Edit();
  Ds->Post();
  EXPECT_EQ(Servidor->Aplicaciones, 0);
  Ds->Edit();
  Ds->FieldByName("NOM_CCOS")->SetAsString("Centro cambiado");
  Ds->Post();
  EXPECT_EQ(Servidor->Aplicaciones, 1);
  EXPECT_EQ(Ds->ChangeCount(), 0);
  EXPECT_EQ(Nombre(ccos), "Centro cambiado");
  // The delete is sent before AfterDelete runs.
  QString enAfterDelete;
  Ds->AfterDelete = [&](TDataSet&) { enAfterDelete = Nombre(ccos); };
  Ds->Delete();
  EXPECT_EQ(enAfterDelete, "<no existe>");
  // Without AutoApply the changes wait for ApplyUpdates.
  Ds->SetAutoApply(false);
  Ds->Edit();
  Ds->FieldByName("NOM_CCOS")->SetAsString("Pendiente");
  Ds->Post();
  EXPECT_EQ(Ds->ChangeCount(), 1);
  EXPECT_EQ(Servidor->Aplicaciones, 2);
}

TEST_P(PruebaSClientDataSet, UnFalloAlAplicarLlevaElNombreDelComponenteYConservaElCambio) {
  Ds->Close();
  Ds->SetSMainTable("NO_EXISTE");
  Ds->Open();
  Ds->Edit();
  Ds->FieldByName("NOM_CCOS")->SetAsString("No llegará");
  try {
    Ds->Post();
    ADD_FAILURE() << "applied";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().startsWith("QryGnCcost: ")) << e.Message().toStdString();
    EXPECT_EQ(e.ClassName(), "Exception");
  }
  EXPECT_EQ(Ds->ChangeCount(), 1);
}

TEST_P(PruebaSClientDataSet, UnBorradoRechazadoConOmitirNoEditaOtroRegistro) {
  auto dlg = std::make_shared<TDialogosPrueba>();
  auto anterior = FijarDialogos(dlg);
  ASSERT_GE(Ds->RecordCount(), 3);
  const int registros = Ds->RecordCount();
  Ds->SetRecNo(2);
  const int ccos = Ds->FieldByName("COD_CCOS")->AsInteger();
  int ediciones = 0;
  Ds->BeforeEdit = [&](TDataSet&) { ++ediciones; };
  // Another user changed the row: the delete is refused; the user answers Skip in the dialog.
  Db->Ejecutar("UPDATE GN_CCOST SET NOM_CCOS = 'Del otro' WHERE COD_EMPR = 1 AND COD_CCOS = ?", {ccos});
  dlg->ResponderModal([](QDialog&) {}, QDialog::Accepted);
  Ds->Delete();
  FijarDialogos(anterior);
  EXPECT_EQ(dlg->Pendientes(), 0);
  EXPECT_EQ(Ds->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(ediciones, 0);
  // The refused delete is not done: the record is back and nothing is left pending.
  EXPECT_EQ(Ds->ChangeCount(), 0);
  EXPECT_EQ(Ds->RecordCount(), registros);
  EXPECT_TRUE(Ds->Locate("COD_CCOS", ccos));
  EXPECT_EQ(Nombre(ccos), "Del otro");
  // A refused edit answered Skip is left in edit, on its own record.
  Ds->First();
  const int primero = Ds->FieldByName("COD_CCOS")->AsInteger();
  Db->Ejecutar("UPDATE GN_CCOST SET NOM_CCOS = 'Otra vez' WHERE COD_EMPR = 1 AND COD_CCOS = ?", {primero});
  Ds->Edit();
  Ds->FieldByName("NOM_CCOS")->SetAsString("Mío");
  dlg->ResponderModal([](QDialog&) {}, QDialog::Accepted);
  anterior = FijarDialogos(dlg);
  Ds->Post();
  FijarDialogos(anterior);
  EXPECT_EQ(Ds->State(), TDataSetState::dsEdit);
  EXPECT_EQ(Ds->FieldByName("COD_CCOS")->AsInteger(), primero);
}

TEST_P(PruebaSClientDataSet, ElManejadorSinDialogoLevantaElErrorDelServidor) {
  // Another user changes the row; my edit is refused and the handler raises the server's text.
  const int ccos = Ds->FieldByName("COD_CCOS")->AsInteger();
  Db->Ejecutar("UPDATE GN_CCOST SET NOM_CCOS = 'Del otro' WHERE COD_EMPR = 1 AND COD_CCOS = ?", {ccos});
  Ds->OnReconcileError = [this](TClientDataSet& d, EReconcileError& e, TUpdateKind k, TReconcileAction& a) {
    Ds->QuorvexReconcileError(d, e, k, a);
  };
  Ds->Edit();
  Ds->FieldByName("NOM_CCOS")->SetAsString("Mío");
  try {
    Ds->Post();
    ADD_FAILURE() << "applied";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().startsWith("QryGnCcost: ")) << e.Message().toStdString();
    EXPECT_TRUE(e.Message().contains("otro usuario")) << e.Message().toStdString();
  }
  EXPECT_EQ(Nombre(ccos), "Del otro");
}

QVX_INSTANTIAR_MOTORES(PruebaSClientDataSet);

TEST(SClientDataSet, CommandTextYSqlSeMantienenIguales) {
  SClientDataSet d;
  d.SetCommandText("SELECT 1");
  EXPECT_EQ(d.SQL().Lines(), QStringList({"SELECT 1"}));
  EXPECT_EQ(d.CommandText(), d.SQL().Text());
  d.SQL().SetText("SELECT 2\r\nFROM X");
  EXPECT_EQ(d.CommandText(), "SELECT 2\r\nFROM X\r\n");
  d.SetSQL({"SELECT 3", "FROM Y"});
  EXPECT_EQ(d.CommandText(), "SELECT 3\r\nFROM Y\r\n");
  // Stored forms: the command text wins over a different SQL.
  SClientDataSet s;
  s.BeginLoading();
  s.SQL().SetText("SELECT VIEJO");
  s.TClientDataSet::SetCommandText("SELECT NUEVO");
  s.Loaded();
  EXPECT_EQ(s.SQL().Lines(), QStringList({"SELECT NUEVO"}));
  // Stored-only properties.
  d.SetCompany(5);
  EXPECT_EQ(d.Company(), 0);
  d.SetCriteria("COD_EMPR = 1");
  EXPECT_EQ(d.Criteria(), "");
  d.SetSortCriteria("COD_EMPR");
  EXPECT_EQ(d.SortCriteria(), "");
  EXPECT_TRUE(d.AutoApply());
}

TEST_P(PruebaSClientDataSet, ElMismoSqlNoCierraPeroElMismoTextoDeComandoSi) {
  ASSERT_TRUE(Ds->Active());
  Ds->SetSQL(Ds->SQL().Lines());
  EXPECT_TRUE(Ds->Active());
  Ds->SetCommandText(Ds->CommandText());
  EXPECT_FALSE(Ds->Active());
}

}  // namespace

// The level-assignment data module against the demo database on both engines: header rows,
// validations, assignment rows per mode, the names from the lookup providers, feature flags.
#include <gtest/gtest.h>

#include <QSqlQuery>

#include "BasesPrueba.h"
#include "Campos.h"
#include "DPzOrbel.h"
#include "DatosDemo.h"
#include "Dialogos.h"
#include "Excepciones.h"
#include <QDialog>
#include <QRadioButton>
#include "ServidorAplicacion.h"
#include "ServidorDelegado.h"

namespace {

// The milliseconds matter: the stored time must come back as 04:05:06.007, so an engine that
// rounds to seconds would fail the comparison.
const QDateTime KHoraServidor(QDate(2001, 2, 3), QTime(4, 5, 6, 7));

// The server's clock fixed far from the workstation's, to tell the two apart.
class TServidorConHora : public TServidorDelegado {
 public:
  using TServidorDelegado::TServidorDelegado;
  // The only call changed; the rest goes through the inherited delegate to the server it wraps.
  QDateTime BuscarFechaServidor() override { return KHoraServidor; }
};

// What the main form gives the data module.
class TFormaPrueba : public IFormaPzOrbel {
 public:
  // The tests change these fields directly, and the data module reads them through the interface
  // when it acts, so a change needs no notification.
  int Empresa = 1;
  QString Tipo = "NM";
  QString Seleccion = "Empleado";
  QString Modo = "D";
  TDataSet* Empresas = nullptr;
  // Keeps the last value given to ToggleNroCont, which shows what scrolling asked of the form.
  bool ContratoVisible = true;
  int EmpresaActual() const override { return Empresa; }
  QString TipoAplicacion() const override { return Tipo; }
  QString SeleccionTipoPersona() const override { return Seleccion; }
  QString AsociacionNiveles() const override { return Modo; }
  QString CodigoUsuario() const override { return "PRUEBA"; }
  QString CodigoPrograma() const override { return "QPzOrbel"; }
  TDataSet* EmpresasForma() const override { return Empresas; }
  void ToggleNroCont(bool visible) override { ContratoVisible = visible; }
  void MostrarEtiquetasIdentificacion(bool, bool) override {}
};

// Joins the data module to a real application server through a local connection, with a fake form
// in place of the screen. Db is a second connection, used to prepare rows and to read what was
// saved.
class PruebaDPzOrbel : public PruebaMotor {
 protected:
  void SetUp() override {
    PruebaMotor::SetUp();
    // Without this check a skipped or failed base SetUp would go on to use a Base that may not be
    // there.
    if (IsSkipped() || HasFatalFailure()) return;
    Servidor = std::make_shared<TServidorConHora>(std::make_shared<TServidorAplicacion>(Base->Config()));
    Conexion = std::make_unique<TLocalConnection>(Servidor);
    Conexion->Open();
    Empresas = std::make_unique<TClientDataSet>();
    Empresas->setObjectName("CdsGnEmpre");
    Empresas->SetRemoteServer(Conexion.get());
    Empresas->SetProviderName("DtsPTemporal");
    Empresas->SetCommandText("SELECT COD_EMPR, NOM_EMPR, PAI_EMPR FROM GN_EMPRE ORDER BY COD_EMPR");
    Empresas->Open();
    // The company list is open and handed to the form before the data module is built, since the
    // module receives the form in its constructor.
    Forma.Empresas = Empresas.get();
    Dtm = std::make_unique<TDtmPzOrbel>(Forma, Conexion.get());
    Db = Base->Conectar();
  }
  // Opens the header rows of a company in a given mode. The order matters: the assignment query is
  // built from the mode and from gStDigifFGN, so both are set before ActualizarConsultaDetalle,
  // and the parameter is set while the header dataset is closed.
  void AbrirMaestro(int empresa, const QString& modo) {
    Forma.Empresa = empresa;
    Forma.Modo = modo;
    Empresas->Locate("COD_EMPR", empresa);
    Dtm->gStDigifFGN = Dtm->VerDigiFlags(empresa, "Q0000008").toString();
    Dtm->ActualizarConsultaDetalle();
    Dtm->QryPzOrbel->Close();
    Dtm->QryPzOrbel->Params().ParamByName("PST_TIP_APLI").SetValue("NM");
    Dtm->QryPzOrbel->Open();
  }
  // Reads one row past the data module, with values in the order of `columnas`. With no match the
  // list is empty, so callers check its size before indexing. The condition and the column names
  // go into the text as they are; only `args` is bound.
  QVariantList Fila(const QString& donde, const QStringList& columnas, const QVariantList& args = {}) {
    QSqlQuery q = Db->Ejecutar(QStringLiteral("SELECT %1 FROM PZ_ORBEL WHERE %2").arg(columnas.join(','), donde), args);
    QVariantList r;
    if (q.next())
      for (int i = 0; i < columnas.size(); ++i) r << q.value(i);
    return r;
  }
  // M reaches a field of the header row and D one of the assignment row, both on the current
  // record.
  TField* M(const char* n) { return Dtm->QryPzOrbel->FieldByName(n); }
  TField* D(const char* n) { return Dtm->QryDetPzOrbel->FieldByName(n); }

  // Members are destroyed from the last to the first, so Dtm goes before the form, the company
  // list and the connection it works with. Keep this order when adding one.
  std::shared_ptr<TServidorConHora> Servidor;
  std::unique_ptr<TLocalConnection> Conexion;
  std::unique_ptr<TClientDataSet> Empresas;
  TFormaPrueba Forma;
  std::unique_ptr<TDtmPzOrbel> Dtm;
  std::unique_ptr<TMotor> Db;
};

// Follows a new header row from its defaults to the stored row, first for an employee and then for
// an external person, whose contract is treated differently.
TEST_P(PruebaDPzOrbel, NuevasCabecerasDeEmpleadoYDeTercero) {
  AbrirMaestro(1, "D");
  // An employee with two active contracts gets the first one.
  Dtm->QryPzOrbel->Append();
  EXPECT_EQ(M("TIP_PERS")->AsString(), "E");
  // The -1 values mean "no tree node". They also tell a header row from a tree assignment, which
  // is why the reads below filter on COD_ARBO = -1.
  EXPECT_EQ(M("COD_ARBO")->AsInteger(), -1);
  EXPECT_EQ(M("IDE_ARBO")->AsString(), "-1");
  EXPECT_EQ(M("TIP_APLI")->AsString(), "NM");
  // Clears the demo rows of this person over the other connection, so the Post does not meet an
  // existing row and the read below finds only the new one.
  Db->Ejecutar("DELETE FROM PZ_ORBEL WHERE COD_EMPL = ?", {KDemoEmpleadoDosContratos});
  // Setting the employee is what fills in the contract, so NRO_CONT is checked before Post.
  M("COD_EMPL")->SetAsFloat(KDemoEmpleadoDosContratos);
  EXPECT_EQ(M("NRO_CONT")->AsString(), "100001");
  Dtm->QryPzOrbel->Post();
  QVariantList f = Fila("COD_EMPL = ? AND COD_ARBO = -1", {"ACT_ESTA", "ACT_USUA", "ACT_HORA", "COD_EMPR", "NRO_CONT", "EMP_ORIG", "COD_CCOS"},
                        {KDemoEmpleadoDosContratos});
  ASSERT_EQ(f.size(), 7);
  EXPECT_EQ(f[0].toString(), "A");
  EXPECT_EQ(f[1].toString(), "PRUEBA");
  // The header row's time is the server's.
  EXPECT_EQ(Db->ValorDesdeMotor(f[2], TFieldType::ftDateTime).toDateTime(), KHoraServidor);
  EXPECT_EQ(f[3].toInt(), 1);
  EXPECT_EQ(f[4].toString(), "100001");
  EXPECT_EQ(f[5].toInt(), 1);
  EXPECT_EQ(f[6].toInt(), 0);
  // The calculated names come from the contract lookup.
  QSqlQuery e = Db->Ejecutar("SELECT NOM_EMPL, APE_EMPL FROM BI_EMPLE WHERE COD_EMPR = 1 AND COD_EMPL = ?", {KDemoEmpleadoDosContratos});
  ASSERT_TRUE(e.next());
  EXPECT_EQ(M("DtfNmbEmpl")->AsString(), e.value(0).toString().trimmed());
  EXPECT_EQ(M("DtfApeEmpl")->AsString(), e.value(1).toString().trimmed());
  e.finish();  // an open SQLite statement would keep this connection on an old snapshot
  EXPECT_FALSE(M("DtfNmbEmpresa")->AsString().isEmpty());
  // The field stores "E" and shows "Empleado"; SetText, used further down, makes the opposite
  // conversion.
  EXPECT_EQ(M("TIP_PERS")->Text(), "Empleado");

  // An external person: NRO_CONT "0" whatever was typed.
  Forma.Seleccion = "Tercero";
  Db->Ejecutar("DELETE FROM PZ_ORBEL WHERE COD_EMPL = ?", {KDemoTercero});
  Dtm->QryPzOrbel->Append();
  M("TIP_PERS")->SetText("Tercero");
  EXPECT_EQ(M("TIP_PERS")->AsString(), "T");
  M("COD_EMPL")->SetAsFloat(KDemoTercero);
  // Typed on purpose: the stored row must have "0" and not "X".
  M("NRO_CONT")->SetAsString("X");
  Dtm->QryPzOrbel->Post();
  f = Fila("COD_EMPL = ? AND COD_ARBO = -1", {"NRO_CONT", "TIP_PERS"}, {KDemoTercero});
  ASSERT_EQ(f.size(), 2);
  EXPECT_EQ(f[0].toString(), "0");
  EXPECT_EQ(f[1].toString(), "T");
  EXPECT_FALSE(M("DtfNmbEmpl")->AsString().isEmpty());
  // Scrolling to an external person's row hides the contract controls, to an employee's shows them.
  ASSERT_TRUE(Dtm->QryPzOrbel->Locate("COD_EMPL", KDemoTercero));
  EXPECT_FALSE(Forma.ContratoVisible);
  ASSERT_TRUE(Dtm->QryPzOrbel->Locate("COD_EMPL", KDemoEmpleadoDosContratos));
  EXPECT_TRUE(Forma.ContratoVisible);
}

// The check runs when COD_EMPL is set, not at Post. An inactive employee gets the same message as
// an unknown one.
TEST_P(PruebaDPzOrbel, LasPersonasDesconocidasOInactivasSeRechazan) {
  AbrirMaestro(1, "D");
  struct {
    const char* seleccion;
    double persona;
    const char* mensaje;
  } casos[] = {
      {"Empleado", 123, "Empleado Seleccionado No Existe o No se Encuentra Activo."},
      {"Empleado", KDemoEmpleadoInactivo, "Empleado Seleccionado No Existe o No se Encuentra Activo."},
      {"Tercero", 123, "Tercero Seleccionado No Existe."},
  };
  for (const auto& c : casos) {
    Forma.Seleccion = c.seleccion;
    Dtm->QryPzOrbel->Append();
    try {
      M("COD_EMPL")->SetAsFloat(c.persona);
      // Reached only if the person was accepted; without it a lost check would pass unnoticed.
      ADD_FAILURE() << "accepted " << c.persona;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QString::fromUtf8(c.mensaje));
    }
    // The rejected code must not stay in the field. Cancel then drops the new record so the next
    // case starts from browse state.
    EXPECT_TRUE(M("COD_EMPL")->IsNull());
    Dtm->QryPzOrbel->Cancel();
  }
  // No selection: no check.
  Forma.Seleccion = "";
  Dtm->QryPzOrbel->Append();
  EXPECT_NO_THROW(M("COD_EMPL")->SetAsFloat(123));
  Dtm->QryPzOrbel->Cancel();
}

// Fills in the tree, cost centre, area and work centre alike, and checks that Post keeps those of
// the mode and resets the others.
TEST_P(PruebaDPzOrbel, LasFilasDeAsignacionGuardanLoQueElModoUsa) {
  struct {
    int empresa;
    const char* modo;
    const char* nulos;  // what the mode holds at its "none" values
  } casos[] = {{1, "D", "CCOS AREA CENP"}, {2, "C", "ARBOL CENP"}, {3, "T", "ARBOL CCOS AREA"}, {4, "O", "ARBOL CENP AREA"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.modo);
    AbrirMaestro(c.empresa, c.modo);
    // The assignment needs a header row with a person, so the demo data must have one for each of
    // these companies.
    ASSERT_FALSE(Dtm->QryPzOrbel->IsEmpty());
    ASSERT_TRUE(Dtm->QryDetPzOrbel->Active());
    // Kept now to find the saved row by its person and contract afterwards.
    const double empl = M("COD_EMPL")->AsFloat();
    const QString cont = M("NRO_CONT")->AsString();
    Dtm->QryDetPzOrbel->Append();
    // Everything set: the mode decides what stays.
    D("COD_ARBO")->SetAsInteger(1);
    D("IDE_ARBO")->SetAsString("BI");
    // A recognisable node that also differs by company: 777001 for company 1, 777002 for company
    // 2.
    D("RMT_NIVE")->SetAsInteger(777000 + c.empresa);
    D("COD_CCOS")->SetAsInteger(11);
    D("COD_AREA")->SetAsInteger(22);
    D("COD_CENP")->SetAsInteger(33);
    D("EMP_ORIG")->SetAsInteger(c.empresa);
    Dtm->QryDetPzOrbel->Post();
    // The user code is the one the fake form gives, which separates the row just written from the
    // other rows of the same person.
    const QVariantList f = Fila("COD_EMPR = ? AND COD_EMPL = ? AND NRO_CONT = ? AND ACT_USUA = 'PRUEBA'",
                                {"COD_ARBO", "IDE_ARBO", "RMT_NIVE", "COD_CCOS", "COD_AREA", "COD_CENP", "TIP_APLI", "ACT_ESTA", "ACT_HORA", "TIP_PERS"},
                                {c.empresa, empl, cont});
    ASSERT_EQ(f.size(), 10);
    const QString n = QString::fromLatin1(c.nulos);
    // The word decides each expectation. In mode C, "ARBOL CENP" gives -1, "-1" and -1 for the
    // tree and 0 for COD_CENP, while 11 and 22 stay. "None" is -1 in the tree columns and 0 in the
    // other three.
    EXPECT_EQ(f[0].toInt(), n.contains("ARBOL") ? -1 : 1);
    EXPECT_EQ(f[1].toString(), n.contains("ARBOL") ? "-1" : "BI");
    EXPECT_EQ(f[2].toInt(), n.contains("ARBOL") ? -1 : 777000 + c.empresa);
    EXPECT_EQ(f[3].toInt(), n.contains("CCOS") ? 0 : 11);
    EXPECT_EQ(f[4].toInt(), n.contains("AREA") ? 0 : 22);
    EXPECT_EQ(f[5].toInt(), n.contains("CENP") ? 0 : 33);
    EXPECT_EQ(f[6].toString(), "NM");
    EXPECT_EQ(f[7].toString(), "A");
    // The assignment row's time is the workstation's, not the server's.
    const QDateTime hora = Db->ValorDesdeMotor(f[8], TFieldType::ftDateTime).toDateTime();
    // A minute allows for a slow run; the server's fixed time in 2001 would be far outside it.
    EXPECT_LT(std::abs(hora.secsTo(QDateTime::currentDateTime())), 60);
    EXPECT_EQ(f[9].toString(), M("TIP_PERS")->AsString());
  }
}

// Compares the calculated names with the same names read straight from their tables.
TEST_P(PruebaDPzOrbel, LosNombresDeLaAsignacionVienenDeLosProveedores) {
  AbrirMaestro(1, "D");
  // Find a header row with assignment rows in the tree mode.
  bool visto = false;
  // The assignment rows follow the header record, so moving the header is enough to search. The
  // loop stops after the first header that has some, with the cursor already one record further
  // on.
  for (Dtm->QryPzOrbel->First(); !Dtm->QryPzOrbel->Eof() && !visto; Dtm->QryPzOrbel->Next()) {
    if (Dtm->QryDetPzOrbel->IsEmpty()) continue;
    visto = true;
    // The row's RMT_NIVE is matched against RMT_ANIV of the level table, and the company is
    // EMP_ORIG, the one the level was taken from.
    QSqlQuery n = Db->Ejecutar("SELECT NOM_NIVE FROM GN_NIVEL WHERE COD_EMPR = ? AND RMT_ANIV = ? AND IDE_ARBO = ? AND COD_ARBO = ?",
                               {D("EMP_ORIG")->Value(), D("RMT_NIVE")->Value(), D("IDE_ARBO")->Value(), D("COD_ARBO")->Value()});
    ASSERT_TRUE(n.next());
    EXPECT_EQ(D("DtfNmbNive")->AsString(), n.value(0).toString().trimmed());
    // With no cost centre the code is 0 and its name must be empty, not one left from another row.
    EXPECT_EQ(D("COD_CCOS")->AsInteger(), 0);
    EXPECT_EQ(D("DtfCNmbCost")->AsString(), "");
  }
  // Without this the test would pass with no assignment rows at all, having compared nothing.
  EXPECT_TRUE(visto);
  // Cost-centre and area names in mode C (company 2).
  AbrirMaestro(2, "C");
  visto = false;
  for (Dtm->QryPzOrbel->First(); !Dtm->QryPzOrbel->Eof() && !visto; Dtm->QryPzOrbel->Next()) {
    if (Dtm->QryDetPzOrbel->IsEmpty()) continue;
    visto = true;
    QSqlQuery c = Db->Ejecutar("SELECT NOM_CCOS FROM GN_CCOST WHERE COD_EMPR = ? AND COD_CCOS = ?", {D("EMP_ORIG")->Value(), D("COD_CCOS")->Value()});
    ASSERT_TRUE(c.next());
    EXPECT_EQ(D("DtfCNmbCost")->AsString(), c.value(0).toString().trimmed());
    QSqlQuery a = Db->Ejecutar("SELECT NOM_AREA FROM SO_AREAS WHERE COD_EMPR = ? AND COD_AREA = ?", {D("EMP_ORIG")->Value(), D("COD_AREA")->Value()});
    ASSERT_TRUE(a.next());
    EXPECT_EQ(D("DtfNmbAreas")->AsString(), a.value(0).toString().trimmed());
  }
  EXPECT_TRUE(visto);
}

TEST_P(PruebaDPzOrbel, BanderasYAsignacionSinEmpleado) {
  Empresas->Locate("COD_EMPR", 1);
  EXPECT_EQ(Dtm->VerDigiFlags(1, "Q0000008").toString(), "S");
  EXPECT_EQ(Dtm->VerDigiFlags(2, "Q0000008").toString(), "N");
  EXPECT_EQ(Dtm->VerDigiFlags(3, "Q0000008").toString(), "0");
  // VerDigiFlags leaves its dataset closed, so the next read starts afresh.
  EXPECT_FALSE(Dtm->QryGnDigif->Active());
  // A failing read names the flag.
  Conexion->Close();
  try {
    Dtm->VerDigiFlags(1, "Q0000008");
    ADD_FAILURE() << "read without a connection";
  } catch (const Exception& e) {
    // Only the start of the message is compared; what follows depends on the cause of the failure.
    EXPECT_TRUE(e.Message().startsWith("Error leyendo DIGIFLAG 'Q0000008': ")) << e.Message().toStdString();
  }
  Conexion->Open();
  // An assignment row needs an employee in the header row.
  AbrirMaestro(1, "D");
  // The new header has no employee yet, so the assignment must be refused before its dataset
  // enters insert state.
  Dtm->QryPzOrbel->Append();
  try {
    Dtm->QryDetPzOrbel->Insert();
    ADD_FAILURE() << "inserted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Debe seleccionar un empleado para asignar los niveles...");
  }
  EXPECT_NE(Dtm->QryDetPzOrbel->State(), TDataSetState::dsInsert);
}

// The data module keeps the values it read, so an update made behind its back no longer matches
// them when it posts. That mismatch opens the dialog, answered here by a script.
TEST_P(PruebaDPzOrbel, UnaCabeceraCambiadaPorOtroSeReconciliaEnElDialogo) {
  AbrirMaestro(1, "D");
  ASSERT_FALSE(Dtm->QryPzOrbel->IsEmpty());
  const QVariant empl = M("COD_EMPL")->Value();
  const QVariant cont = M("NRO_CONT")->Value();
  const QVariant empr = M("COD_EMPR")->Value();
  // Another user changes the header row after we read it.
  Db->Ejecutar("UPDATE PZ_ORBEL SET CAS_CONT = 4242 WHERE COD_EMPR = ? AND COD_EMPL = ? AND NRO_CONT = ? AND COD_ARBO = -1 AND TIP_APLI = 'NM'",
               {empr, empl, cont});
  auto guion = std::make_shared<TDialogosPrueba>();
  // The previous dialog service is put back right after Post. There is no ASSERT in between,
  // because one would return early and leave the script installed for later tests.
  auto anterior = FijarDialogos(guion);
  QString visto;
  // The dialog shows the server's current value; the user takes it (Refresh).
  guion->ResponderModal(
      [&](QDialog& d) {
        visto = d.windowTitle();
        d.findChild<QRadioButton*>("RbRefresh")->setChecked(true);
      },
      QDialog::Accepted);
  Dtm->QryPzOrbel->Edit();
  // Any value other than the one read would do; it only gives Post a change to send, which must
  // then lose to 4242.
  M("CAS_CONT")->SetAsInteger(1);
  Dtm->QryPzOrbel->Post();
  FijarDialogos(anterior);
  EXPECT_EQ(visto, "Error de actualización");
  // The other user's value stays in the database, and the record now shows it.
  const QVariantList f = Fila("COD_EMPR = ? AND COD_EMPL = ? AND NRO_CONT = ? AND COD_ARBO = -1 AND TIP_APLI = 'NM'", {"CAS_CONT"}, {empr, empl, cont});
  ASSERT_EQ(f.size(), 1);
  EXPECT_EQ(f[0].toInt(), 4242);
  EXPECT_EQ(M("CAS_CONT")->AsInteger(), 4242);
  // Refresh drops the user's edit completely: a change still pending would be sent again by a
  // later update.
  EXPECT_EQ(Dtm->QryPzOrbel->ChangeCount(), 0);
}

QVX_INSTANTIAR_MOTORES(PruebaDPzOrbel);

// Only the text of the query is built, so no connection is needed and the test runs once, without
// an engine.
TEST(DPzOrbel, ConsultaDeAsignacionPorModo) {
  TFormaPrueba forma;
  TDtmPzOrbel dtm(forma, nullptr);
  // The comparison is exact, spaces included, so a change of layout in the query fails here too.
  const QString base =
      "SELECT * FROM PZ_ORBEL           WHERE (COD_EMPR = :PSM_COD_EMPR) AND  (COD_EMPL = :PFT_COD_EMPL)      AND  "
      "(NRO_CONT = :PST_NRO_CONT)      AND  (TIP_APLI = :PST_TIP_APLI)          ";
  struct {
    const char* modo;
    const char* bandera;
    const char* resto;
  } casos[] = {
      {"D", "N", " AND COD_ARBO <> -1  AND IDE_ARBO <> '-1' AND RMT_NIVE <> -1  AND COD_CCOS = 0  AND COD_AREA = 0  AND COD_CENP = 0 "},
      {"C", "N", " AND COD_ARBO = -1  AND IDE_ARBO = '-1' AND RMT_NIVE = -1  AND COD_CCOS <> 0  AND COD_AREA <> 0  AND COD_CENP = 0  "},
      {"C", "S", " AND COD_ARBO = -1  AND IDE_ARBO = '-1' AND RMT_NIVE = -1  AND COD_CENP = 0   AND (COD_CCOS <> 0 OR COD_AREA <> 0) "},
      {"T", "N", " AND COD_ARBO = -1  AND IDE_ARBO = '-1' AND RMT_NIVE = -1  AND COD_CCOS = 0  AND COD_AREA = 0  AND COD_CENP <> 0 "},
      {"O", "N", " AND COD_ARBO = -1  AND IDE_ARBO = '-1' AND RMT_NIVE = -1  AND COD_CCOS <> 0  AND COD_AREA = 0  AND COD_CENP = 0  "},
      {"", "N", ""},
      {"X", "S", ""},
  };
  for (const auto& c : casos) {
    forma.Modo = c.modo;
    dtm.gStDigifFGN = c.bandera;
    EXPECT_EQ(dtm.ConsultaDetPzOrbel(), base + c.resto) << c.modo << c.bandera;
  }
  // The report's variables; gStDateFormat is not one of them.
  QVariant v;
  forma.Modo = "T";
  // The result says whether the name is known and the value comes back in v, so v is read only
  // after a true result.
  ASSERT_TRUE(dtm.VariableReporte("gStAsoNive", v));
  EXPECT_EQ(v.toString(), "T");
  ASSERT_TRUE(dtm.VariableReporte("gSmCodEmpr", v));
  EXPECT_EQ(v.toInt(), 1);
  ASSERT_TRUE(dtm.VariableReporte("gStNomProg", v));
  EXPECT_EQ(v.toString(), "QPzOrbel");
  EXPECT_FALSE(dtm.VariableReporte("gStDateFormat", v));
}

}  // namespace

// The level-assignment screen driven as a user drives it, on both engines: start-up per application
// type, the tab of each company's mode, header rows through the person picker, assignment rows
// through the pickers and the tree picker, and the record-state rules.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "BasesPrueba.h"
#include "EntornoForma.h"
#include "Campos.h"
#include "ColumnasDBgrid.h"
#include "DBCmbCodigoBox.h"
#include "DBControles.h"
#include "DatosDemo.h"
#include "Fuentes.h"
#include "Dialogos.h"
#include "FrmPzOrbel.h"
#include "ModuloPzOrbel.h"
#include "ModeloDataSet.h"
#include "Motor.h"
#include "QInfoAyuda.h"
#include "QNavegador.h"
#include "QPField.h"
#include "QSDBQbe.h"
#include "QsCodigos.h"
#include "QuorvexDBgrid.h"
#include "RegistroClases.h"
#include "Rutas.h"
#include "SDCOMConnection.h"
#include "ServicioHttp.h"
#include "ServidorAplicacion.h"
#include "SesionModulo.h"
#include "UArbol.h"

namespace {

TUsuarioDemo Usuario(const QString& codigo) {
  for (const TUsuarioDemo& u : UsuariosDemo())
    if (u.Codigo == codigo) return u;
  return {codigo, "x", "C", {}};
}

class PruebaFormaPzOrbel : public PruebaMotor {
 protected:
  void SetUp() override {
    PruebaMotor::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(Temp.isValid());
    Anterior = PrepararEntornoForma(Temp, Guion);
    const TConfigMotor config = Base->Config();
    TRegistroClases::Global().Registrar({QUuid::fromString(QLatin1String(KServidorGuidNet)), KServidorNombreNet,
                                         [config](const QString&) -> IAppServerPtr {
                                           return std::make_shared<TServidorAplicacion>(config);
                                         }});
    Db = Base->Conectar();
  }
  void TearDown() override {
    Forma.reset();
    RestaurarEntornoForma(Anterior);
    FijarTagAplicacion(0);
    LimpiarSesion();
  }
  // Starts the screen for a demo user and a host filter; the start-up's error text, or empty.
  QString Iniciar(const QString& filtro = QString(), const QString& usuario = "ADMIN", const QString& protocolo = "LOCAL",
                  const QString& servidor = QString(), const QString& derechos = "SSSSSSSSS") {
    const TUsuarioDemo u = Usuario(usuario);
    LlenarSesion({protocolo, "clave-host", servidor, u.Codigo, u.Clave, "1" + u.Tipo + derechos, filtro, "2.0.1;01/12/2026"});
    Forma = std::make_unique<TFrmPzOrbel>();
    Forma->EjecutarLista = [this](TQPField& p) { return Elegir(p); };
    try {
      Forma->FormCreate();
    } catch (const Exception& e) {
      return e.Message();
    }
    return QString();
  }
  void Empresa(int codigo) {
    ASSERT_TRUE(Forma->cmbEmpresa->SeleccionarCodigo(QString::number(codigo)));
    QApplication::processEvents();
    ASSERT_EQ(TagAplicacion(), codigo);
  }
  // The list as the user sees it: the picker's statement on the server; the row `Fila` is chosen
  // (the first whose first column is `Clave` when set) and its columns go to the destination fields
  // while the picker's dataset is being edited.
  bool Elegir(TQPField& p) {
    Listas << p.objectName() + ": " + p.SQL().join(' ');
    SClientDataSet ds;
    ds.SetRemoteServer(Forma->DCOMCnction);
    ds.SetProviderName("DtsPTemporal");
    ds.SetCommandText(p.SQL().join(' '));
    ds.Open();
    if (ds.IsEmpty()) return false;
    if (Clave.isValid()) {
      bool hallada = false;
      for (ds.First(); !ds.Eof(); ds.Next())
        if (ds.Fields()[0]->Value().toString() == Clave.toString()) {
          hallada = true;
          break;
        }
      if (!hallada) return false;
    }
    QStringList valores;
    for (const QString& v : p.Variables()) valores << ds.FieldByName(v)->AsString();
    p.SetValores(valores);
    TDataSet* destino = p.DataSet();
    if (destino && (destino->State() == TDataSetState::dsEdit || destino->State() == TDataSetState::dsInsert))
      for (int i = 0; i < p.Destino().size() && i < valores.size(); ++i) destino->FieldByName(p.Destino()[i])->SetAsString(valores[i]);
    return true;
  }
  QVariant Valor(const QString& sql, const QVariantList& args = {}) {
    QSqlQuery q = Db->Ejecutar(sql, args);
    const QVariant v = q.next() ? q.value(0) : QVariant();
    return v;
  }
  QStringList PestanasVisibles() const {
    QStringList r;
    for (int i = 0; i < Forma->PgcNiveles->count(); ++i)
      if (Forma->PgcNiveles->isTabVisible(i)) r << Forma->PgcNiveles->tabText(i);
    return r;
  }
  TDataSet* Cabecera() const { return Forma->Dtm()->QryPzOrbel; }
  TDataSet* Detalle() const { return Forma->Dtm()->QryDetPzOrbel; }

  QTemporaryDir Temp;
  std::shared_ptr<TDialogosPrueba> Guion = std::make_shared<TDialogosPrueba>();
  std::shared_ptr<IServicioDialogos> Anterior;
  std::unique_ptr<TMotor> Db;
  std::unique_ptr<TFrmPzOrbel> Forma;
  QStringList Listas;
  QVariant Clave;
};

TEST_P(PruebaFormaPzOrbel, CadaTipoDeAplicacionConSuTituloProgramaYModo) {
  struct {
    const char* Filtro;
    const char* Programa;
    const char* Area;
    QStringList PorEmpresa[4];  // visible tabs for companies 1..4
  } const casos[] = {
      // Payroll: PE_CONFI gives D, C, T, O for companies 1..4.
      {"", "QPzOrbel", "Nómina", {{"Dependencia"}, {"Centro de Costo / Área de Riesgo"}, {"Centro de Trabajo"}, {"Centro de Costo"}}},
      // Occupational health: SO_PARAM gives C, O, D and no row for company 4.
      {"SO", "QSoOrbel", "Salud Ocupacional", {{"Centro de Costo / Área de Riesgo"}, {"Centro de Costo"}, {"Dependencia"}, {}}},
      // Performance evaluation: always "Dependencia", whatever the company.
      {"ED", "QEdOrbel", "Evauación de Desempeño", {{"Dependencia"}, {"Dependencia"}, {"Dependencia"}, {"Dependencia"}}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Filtro);
    ASSERT_EQ(Iniciar(c.Filtro), "");
    EXPECT_EQ(Forma->CodiProg(), QString::fromLatin1(c.Programa));
    EXPECT_EQ(Forma->windowTitle(), "GESTIÓN Y ADMÓN. DE REC. HUMANOS - " + QString::fromUtf8(c.Area) +
                                        " - Asignación de Niveles por Empleado para Encargos");
    for (int e = 1; e <= 4; ++e) {
      Empresa(e);
      EXPECT_EQ(PestanasVisibles().join('|').toStdString(), c.PorEmpresa[e - 1].join('|').toStdString()) << "empresa " << e;
      EXPECT_EQ(Forma->PgcNiveles->isVisibleTo(Forma->RecordView()), !c.PorEmpresa[e - 1].isEmpty()) << e;
      // The assignment rows' statement carries the mode's condition (none without a mode).
      EXPECT_EQ(Forma->Dtm()->QryDetPzOrbel->CommandText().simplified().toStdString(),
                Forma->Dtm()->ConsultaDetPzOrbel().simplified().toStdString());
    }
    Forma.reset();
  }
}

TEST_P(PruebaFormaPzOrbel, UnaCabeceraNuevaPorElPickerDePersonas) {
  ASSERT_EQ(Iniciar(), "");
  Empresa(1);
  // The identification and contract labels link to the person's programs, keyed by the record.
  ASSERT_NE(Forma->QInfoAyuda->Vinculo(Forma->LblCodEmpl), nullptr);
  EXPECT_EQ(Forma->QInfoAyuda->Vinculo(Forma->LblCodEmpl)->Path, "http://127.0.0.1:8080/quorvex/QBiEmple");
  ASSERT_NE(Forma->QInfoAyuda->Vinculo(Forma->LblNroCont), nullptr);
  EXPECT_EQ(Forma->QInfoAyuda->Vinculo(Forma->LblNroCont)->Path, "/opt/quorvex/bin/QNmContr");
  EXPECT_EQ(Forma->QInfoAyuda->LlaveInformacion(Forma->LblNroCont), "cod_empl,COD_EMPL;nro_cont,NRO_CONT;");
  EXPECT_EQ(Forma->QInfoAyuda->LlaveInformacion(Forma->LblCodTerc), "cod_terc,COD_EMPL;");
  Db->Ejecutar("DELETE FROM PZ_ORBEL WHERE COD_EMPL = ?", {KDemoEmpleadoDosContratos});
  // Browsing: the person picker does nothing and the identification is read-only.
  ASSERT_TRUE(Cabecera()->Active());
  EXPECT_TRUE(Forma->DBECodEmpl->ReadOnly());
  EXPECT_FALSE(Forma->QPFieldCodEmpl->isEnabled());
  EXPECT_FALSE(Forma->DBCmbCodTIP_PERS->isEnabled());
  Forma->QPFieldCodEmplClick();
  EXPECT_TRUE(Listas.isEmpty());
  EXPECT_TRUE(TColumnasDBgrid::De(Forma->DBGFrm)->SoloLectura("COD_EMPL"));

  // Inserting: the controls open, the picker lists the company's active contracts.
  Cabecera()->Append();
  EXPECT_FALSE(Forma->DBECodEmpl->ReadOnly());
  EXPECT_TRUE(Forma->QPFieldCodEmpl->isEnabled());
  EXPECT_TRUE(Forma->DBCmbCodTIP_PERS->isEnabled());
  EXPECT_FALSE(TColumnasDBgrid::De(Forma->DBGFrm)->SoloLectura("COD_EMPL"));
  EXPECT_EQ(Forma->DBCmbCodTIP_PERS->currentText(), "Empleado");
  Clave = QVariant(QString::number(qint64(KDemoEmpleadoDosContratos)));
  Forma->QPFieldCodEmplClick();
  ASSERT_EQ(Listas.size(), 1);
  EXPECT_TRUE(Listas[0].contains("(C.COD_EMPR = 1)")) << Listas[0].toStdString();
  EXPECT_EQ(Forma->QPFieldCodEmpl->Destino(), QStringList({"COD_EMPL", "NRO_CONT"}));
  EXPECT_EQ(Cabecera()->FieldByName("COD_EMPL")->AsFloat(), KDemoEmpleadoDosContratos);
  Cabecera()->Post();
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM PZ_ORBEL WHERE COD_EMPL = ? AND COD_ARBO = -1 AND TIP_APLI = 'NM'",
                  {KDemoEmpleadoDosContratos})
                .toInt(),
            1);
  EXPECT_TRUE(Forma->DBECodEmpl->ReadOnly());

  // An external person: the contract controls hide and COD_TERC lands in COD_EMPL, NRO_CONT "0".
  Db->Ejecutar("DELETE FROM PZ_ORBEL WHERE COD_EMPL = ?", {KDemoTercero});
  Cabecera()->Append();
  Forma->DBCmbCodTIP_PERS->setCurrentIndex(1);
  Cabecera()->FieldByName("TIP_PERS")->SetText("Tercero");
  Forma->DBCmbCodTIP_PERSClick();
  EXPECT_TRUE(Forma->DBENroCont->isHidden());
  EXPECT_FALSE(Forma->LblCodTerc->isHidden());
  EXPECT_TRUE(Forma->LblCodEmpl->isHidden());
  Clave = QVariant(QString::number(qint64(KDemoTercero)));
  Forma->QPFieldCodEmplClick();
  EXPECT_TRUE(Listas.last().contains("FROM GN_TERCE T  WHERE T.COD_EMPR = 1")) << Listas.last().toStdString();
  EXPECT_EQ(Forma->QPFieldCodEmpl->Destino(), QStringList({"COD_EMPL"}));
  EXPECT_EQ(Cabecera()->FieldByName("COD_EMPL")->AsFloat(), KDemoTercero);
  Cabecera()->Post();
  EXPECT_EQ(Valor("SELECT NRO_CONT FROM PZ_ORBEL WHERE COD_EMPL = ? AND COD_ARBO = -1", {KDemoTercero}).toString().trimmed(), "0");

  // Deleting the row leaves its trace in the audit trail.
  const int trazas = Valor("SELECT COUNT(*) FROM GN_LOGBO").toInt();
  ASSERT_TRUE(Cabecera()->Locate("COD_EMPL", KDemoTercero));
  Guion->ResponderMensaje(mrYes);  // "delete the record?"
  Cabecera()->Delete();
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM PZ_ORBEL WHERE COD_EMPL = ? AND COD_ARBO = -1", {KDemoTercero}).toInt(), 0);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM GN_LOGBO").toInt(), trazas + 1);
}

TEST_P(PruebaFormaPzOrbel, FilasDeAsignacionPorModoConSusPickers) {
  ASSERT_EQ(Iniciar(), "");
  Empresa(1);  // mode D
  Db->Ejecutar("DELETE FROM PZ_ORBEL WHERE COD_EMPL = ?", {KDemoEmpleadoDosContratos});
  Cabecera()->Append();
  Cabecera()->FieldByName("COD_EMPL")->SetAsFloat(KDemoEmpleadoDosContratos);
  Cabecera()->Post();
  ASSERT_TRUE(Detalle()->Active());

  // Outside an edit the tree picker does nothing.
  int arboles = 0;
  QSqlQuery q = Db->Ejecutar(
      "SELECT COD_ARBO, IDE_ARBO, RMT_ANIV FROM GN_NIVEL WHERE COD_EMPR = 1 AND NUM_NIVE = 4 ORDER BY RMT_ANIV");
  ASSERT_TRUE(q.next());
  const int codArbo = q.value(0).toInt();
  const QString ideArbo = q.value(1).toString().trimmed();
  const int nodo = q.value(2).toInt();
  q.finish();
  Forma->EjecutarArbol = [&](QDialog& d) {
    ++arboles;
    auto& a = static_cast<TFrmGnArbol&>(d);
    EXPECT_EQ(a.gStIdeArbo, "BI");
    a.gInRmtNive = nodo;
    a.gInCodArbo = codArbo;
    a.gStIdeArbo = ideArbo;
    return int(QDialog::Accepted);
  };
  Forma->BtnArbolClick();
  EXPECT_EQ(arboles, 0);

  Detalle()->Append();
  Clave = 1;
  TColumnasDBgrid* cols = TColumnasDBgrid::De(Forma->DBGrid1);
  ASSERT_TRUE(cols->Opciones("EMP_ORIG").Elipsis);
  // From the keyboard: Ctrl+Enter in the origin company's cell runs its list.
  Forma->SpeedButton1Click();
  Forma->show();
  QApplication::processEvents();
  Forma->DBGrid1->setFocus();
  Forma->DBGrid1->setCurrentIndex(Forma->DBGrid1->model()->index(Detalle()->DisplayCurrentRow(), 0));
  QApplication::processEvents();
  QWidget* foco = QApplication::focusWidget() ? QApplication::focusWidget() : Forma->DBGrid1;
  QTest::keyClick(foco, Qt::Key_Return, Qt::ControlModifier);
  ASSERT_FALSE(Listas.isEmpty());
  EXPECT_TRUE(Listas.last().startsWith("QPFEmprOrig: ")) << Listas.last().toStdString();
  Forma->DBGrid1EditButtonClick(Detalle()->FieldByName("EMP_ORIG"));
  EXPECT_TRUE(Listas.last().startsWith("QPFEmprOrig: SELECT COD_EMPR,NOM_EMPR FROM GN_EMPRE")) << Listas.last().toStdString();
  EXPECT_EQ(Detalle()->FieldByName("EMP_ORIG")->AsInteger(), 1);
  Forma->DBGrid1EditButtonClick(Detalle()->FieldByName("RMT_NIVE"));
  EXPECT_EQ(arboles, 1);
  EXPECT_EQ(Detalle()->FieldByName("RMT_NIVE")->AsInteger(), nodo);
  QList<int> niveles;
  for (int i = 1; i <= 7; ++i) niveles << Detalle()->FieldByName(QString("COD_NIV%1").arg(i))->AsInteger();
  for (int i = 0; i < 4; ++i) EXPECT_NE(niveles[i], 0) << i;
  EXPECT_EQ(niveles.mid(4), QList<int>(3, 0));
  Detalle()->Post();
  EXPECT_EQ(Valor("SELECT COD_NIV4 FROM PZ_ORBEL WHERE COD_EMPL = ? AND RMT_NIVE = ?", {KDemoEmpleadoDosContratos, nodo}).toInt(),
            niveles[3]);

  // Company 2 works by cost centre and risk area: its tab, its pickers, the origin company's list.
  Empresa(2);
  EXPECT_EQ(PestanasVisibles(), QStringList({"Centro de Costo / Área de Riesgo"}));
  Db->Ejecutar("DELETE FROM PZ_ORBEL WHERE COD_EMPR = 2 AND COD_EMPL = ?", {KDemoEmpleadoDosEmpresas});
  Forma->DBQbe1->Kquery(QString());
  Cabecera()->Append();
  Cabecera()->FieldByName("COD_EMPL")->SetAsFloat(KDemoEmpleadoDosEmpresas);
  Cabecera()->Post();
  Detalle()->Append();
  Clave = 2;
  Forma->DBgCcostEditButtonClick(Detalle()->FieldByName("EMP_ORIG"));
  EXPECT_EQ(Detalle()->FieldByName("EMP_ORIG")->AsInteger(), 2);
  Clave = QVariant();
  Forma->DBgCcostEditButtonClick(Detalle()->FieldByName("COD_CCOS"));
  EXPECT_TRUE(Listas.last().endsWith("FROM GN_CCOST    WHERE COD_EMPR = 2")) << Listas.last().toStdString();
  const int ccos = Detalle()->FieldByName("COD_CCOS")->AsInteger();
  EXPECT_GT(ccos, 0);
  Forma->DBgCcostEditButtonClick(Detalle()->FieldByName("COD_AREA"));
  EXPECT_TRUE(Listas.last().endsWith("FROM SO_AREAS    WHERE COD_EMPR = 2")) << Listas.last().toStdString();
  Detalle()->Post();
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM PZ_ORBEL WHERE COD_EMPR = 2 AND COD_EMPL = ? AND COD_CCOS = ?",
                  {KDemoEmpleadoDosEmpresas, ccos})
                .toInt(),
            1);
  // Browsing again, a picker shows its list but writes nothing.
  const int antes = Detalle()->FieldByName("COD_CCOS")->AsInteger();
  Forma->QPfCcosClick();
  EXPECT_EQ(Detalle()->FieldByName("COD_CCOS")->AsInteger(), antes);
  EXPECT_EQ(Detalle()->State(), TDataSetState::dsBrowse);
}

// A code typed into an ellipsis cell and confirmed with Enter is written, as in any other cell.
TEST_P(PruebaFormaPzOrbel, UnCodigoEscritoEnUnaCeldaConListaSeGuarda) {
  ASSERT_EQ(Iniciar(), "");
  Empresa(1);
  Forma->DBQbe1->Kquery(QString());
  ASSERT_FALSE(Cabecera()->IsEmpty());
  Forma->SpeedButton1Click();
  Forma->show();
  QApplication::processEvents();
  Detalle()->Append();
  Forma->DBGrid1->setFocus();
  Forma->DBGrid1->setCurrentIndex(Forma->DBGrid1->model()->index(Detalle()->DisplayCurrentRow(), 1));
  Forma->DBGrid1->setCurrentIndex(Forma->DBGrid1->model()->index(Detalle()->DisplayCurrentRow(), 0));
  QApplication::processEvents();
  if (!qobject_cast<QLineEdit*>(QApplication::focusWidget())) QTest::keyClick(Forma->DBGrid1, Qt::Key_F2);
  QApplication::processEvents();
  auto* texto = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(texto, nullptr) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
  texto->selectAll();
  QTest::keyClicks(texto, "3");
  QTest::keyClick(texto, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(Detalle()->FieldByName("EMP_ORIG")->AsInteger(), 3);
  // Ctrl+Tab leaves the grid, Ctrl+Shift+Tab leaves it the other way.
  for (bool atras : {false, true}) {
    Forma->DBGrid1->setFocus();
    QApplication::processEvents();
    QWidget* dentro = QApplication::focusWidget();
    ASSERT_NE(dentro, nullptr);
    QTest::keyClick(dentro, atras ? Qt::Key_Backtab : Qt::Key_Tab, atras ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
    QApplication::processEvents();
    QWidget* fuera = QApplication::focusWidget();
    ASSERT_NE(fuera, nullptr);
    EXPECT_FALSE(fuera == Forma->DBGrid1 || Forma->DBGrid1->isAncestorOf(fuera)) << atras << " " << fuera->metaObject()->className();
  }
  EXPECT_EQ(Detalle()->FieldByName("EMP_ORIG")->AsInteger(), 3);
  Detalle()->Cancel();
}

TEST_P(PruebaFormaPzOrbel, LosMenusAbrenParametrosYReporte) {
  RegistrarObjetosPzOrbel();
  ASSERT_EQ(Iniciar(), "");
  Empresa(1);
  Forma->DBQbe1->Kquery(QString());
  ASSERT_FALSE(Cabecera()->IsEmpty());
  auto modales = [this] {
    QStringList r;
    for (const auto& g : Guion->Registro())
      if (g.Clase == TDialogosPrueba::TClase::Modal) r << g.Titulo;
    return r;
  };
  // The program's flag codes enable "Digi&Flags"; both windows open modally over the form.
  ASSERT_TRUE(Forma->MnuIGnDigif->isEnabled());
  Forma->MnuIGnDigif->trigger();
  Forma->MnuParametrosDependInfo->trigger();
  EXPECT_EQ(modales(), QStringList({"Digiflags asociados al proceso", "Librerías Vinculadas"}));
  // "Presentación Preliminar" previews the report of the rows shown.
  ASSERT_TRUE(Forma->spbPreview->isEnabled());
  Forma->spbPreview->click();
  EXPECT_EQ(modales().size(), 3);
  EXPECT_TRUE(Guion->TextosMostrados().isEmpty()) << Guion->TextosMostrados().join('|').toStdString();
}

// The form's own window goes grey while a dialog is up; the dialog it opened keeps its grid usable
// (real modal loops, closed by a timer).
TEST_P(PruebaFormaPzOrbel, LosDialogosDeParametrosQuedanUsablesSobreLaFormaInactiva) {
  RegistrarObjetosPzOrbel();
  ASSERT_EQ(Iniciar(), "");
  Empresa(1);
  Forma->show();
  const auto previo = FijarDialogos(std::make_shared<TDialogosQt>());
  for (QAction* menu : {Forma->MnuIGnDigif, Forma->MnuParametrosDependInfo}) {
    SCOPED_TRACE(menu->objectName().toStdString());
    ASSERT_TRUE(menu->isEnabled());
    QString visto;
    QTimer::singleShot(0, [&] {
      auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!d) return;
      const QList<TQuorvexDBgrid*> grillas = d->findChildren<TQuorvexDBgrid*>();
      visto = QString("%1 grillas").arg(grillas.size());
      for (TQuorvexDBgrid* g : grillas)
        if (!g->isEnabled()) visto += " " + g->objectName() + " inactiva";
      if (Forma->DBGFrm->isEnabled()) visto += " forma activa";
      d->reject();
    });
    menu->trigger();
    EXPECT_EQ(visto, "1 grillas");
    EXPECT_TRUE(Forma->DBGFrm->isEnabled());  // and back on after the dialog
  }
  FijarDialogos(previo);
}

// What the engine says reaches the user in Spanish through the screen's own handlers: a row whose
// key is taken (the update-error dialog) and a statement the engine cannot run (the error window),
// each naming what the user sees, with the engine's text as the detail.
TEST_P(PruebaFormaPzOrbel, LoQueDiceElMotorLlegaEnCastellano) {
  QTemporaryDir sinBibliotecas;  // no error library of the host: the form's own message box
  qputenv("QVX_BIBLIOTECAS_HOST", QFile::encodeName(sinBibliotecas.path()));
  ASSERT_EQ(Iniciar(), "");
  Empresa(2);  // mode C
  Forma->DBQbe1->Kquery(QString());
  for (Cabecera()->First(); !Cabecera()->Eof() && Detalle()->RecordCount() == 0;) Cabecera()->Next();
  ASSERT_GT(Detalle()->RecordCount(), 0);
  QVariantList fila;
  for (const char* c : {"EMP_ORIG", "COD_CCOS", "COD_AREA"}) fila << Detalle()->FieldByName(c)->Value();
  QString mostrado;
  Guion->ResponderModal(
      [&](QDialog& d) {
        if (auto* m = d.findChild<QPlainTextEdit*>("MemError")) mostrado = m->toPlainText();
        if (auto* b = d.findChild<QAbstractButton*>("RbCancel")) b->click();
        if (auto* b = d.findChild<QAbstractButton*>("BtnAceptar")) b->click();
      },
      QDialog::Rejected);
  Detalle()->Append();
  int i = 0;
  for (const char* c : {"EMP_ORIG", "COD_CCOS", "COD_AREA"}) Detalle()->FieldByName(c)->SetValue(fila[i++]);
  try {
    Detalle()->Post();
  } catch (const Exception&) {
  }
  EXPECT_TRUE(mostrado.startsWith("Ya existe un registro con los mismos valores de «")) << mostrado.toStdString();
  EXPECT_TRUE(mostrado.contains("«Centro de Costo»") || mostrado.contains("«Área de Riesgo»")) << mostrado.toStdString();
  EXPECT_FALSE(mostrado.section("Detalle técnico:", 0, 0).contains(QRegularExpression("constraint|duplicate", QRegularExpression::CaseInsensitiveOption)))
      << mostrado.toStdString();
  if (Detalle()->State() != TDataSetState::dsBrowse) Detalle()->Cancel();
  if (Forma->Dtm()->QryDetPzOrbel->ChangeCount() > 0) Forma->Dtm()->QryDetPzOrbel->CancelUpdates();

  Guion->Limpiar();
  SClientDataSet ds;
  ds.SetRemoteServer(Forma->DCOMCnction);
  ds.SetProviderName("DtsPTemporal");
  ds.SetCommandText("SELECT A.COD_EMPL FROM PZ_ORBEL A WHERE A A.COD_EMPR = 1");
  Forma->Proteger([&] { ds.Open(); });
  ASSERT_EQ(Guion->TextosMostrados().size(), 1);
  const QString texto = Guion->TextosMostrados()[0];
  EXPECT_TRUE(texto.startsWith("La consulta no es válida: hay un error de escritura cerca de «")) << texto.toStdString();
  EXPECT_TRUE(texto.contains("Detalle técnico:")) << texto.toStdString();
  qunsetenv("QVX_BIBLIOTECAS_HOST");
}

// A second user on the same rows: a conflicting edit of an assignment row goes through the
// update-error dialog and neither user's change is lost; a row the other user deleted is reported.
TEST_P(PruebaFormaPzOrbel, UnSegundoUsuarioEnLasMismasFilas) {
  ASSERT_EQ(Iniciar(), "");
  Empresa(2);  // mode C: cost centre and risk area
  Db->Ejecutar("DELETE FROM PZ_ORBEL WHERE COD_EMPR = 2 AND COD_EMPL = ?", {KDemoEmpleadoDosEmpresas});
  QList<int> ccos, areas;
  for (QSqlQuery q = Db->Ejecutar("SELECT COD_CCOS FROM GN_CCOST WHERE COD_EMPR = 2 ORDER BY COD_CCOS"); q.next();)
    ccos << q.value(0).toInt();
  for (QSqlQuery q = Db->Ejecutar("SELECT COD_AREA FROM SO_AREAS WHERE COD_EMPR = 2 ORDER BY COD_AREA"); q.next();)
    areas << q.value(0).toInt();
  ASSERT_GE(ccos.size(), 3);
  ASSERT_GE(areas.size(), 2);
  Forma->DBQbe1->Kquery(QString());
  Cabecera()->Append();
  Cabecera()->FieldByName("COD_EMPL")->SetAsFloat(KDemoEmpleadoDosEmpresas);
  Cabecera()->Post();
  for (int i = 0; i < 2; ++i) {
    Detalle()->Append();
    Detalle()->FieldByName("EMP_ORIG")->SetAsInteger(2);
    Detalle()->FieldByName("COD_CCOS")->SetAsInteger(ccos[i]);
    Detalle()->FieldByName("COD_AREA")->SetAsInteger(areas[0]);
    Detalle()->Post();
  }
  ASSERT_EQ(Detalle()->RecordCount(), 2);

  // The other user's screen, on its own connection, shows the same rows.
  auto otra = std::make_unique<TFrmPzOrbel>();
  otra->EjecutarLista = [this](TQPField& p) { return Elegir(p); };
  otra->FormCreate();
  ASSERT_TRUE(otra->cmbEmpresa->SeleccionarCodigo("2"));
  QApplication::processEvents();
  otra->DBQbe1->Kquery(QString());
  TDataSet* cab2 = otra->Dtm()->QryPzOrbel;
  TDataSet* det2 = otra->Dtm()->QryDetPzOrbel;
  ASSERT_TRUE(cab2->Locate("COD_EMPL", KDemoEmpleadoDosEmpresas));
  ASSERT_EQ(det2->RecordCount(), 2);
  ASSERT_TRUE(Detalle()->Locate("COD_CCOS", ccos[0]));
  ASSERT_TRUE(det2->Locate("COD_CCOS", ccos[0]));

  // Every assignment field is part of the row's key: this user's change of the area moves the row,
  // and the other user's change of the cost centre finds it no more. The update-error dialog says
  // so; "Refrescar" drops the stale row from the other screen and this user's change stays.
  Detalle()->Edit();
  Detalle()->FieldByName("COD_AREA")->SetAsInteger(areas[1]);
  Detalle()->Post();
  QString tipo, error;
  Guion->ResponderModal(
      [&](QDialog& d) {
        tipo = d.findChild<QLabel*>("LblTipo")->text();
        error = d.findChild<QPlainTextEdit*>("MemError")->toPlainText();
        d.findChild<QAbstractButton*>("RbRefresh")->click();
        d.findChild<QAbstractButton*>("BtnAceptar")->click();
      },
      QDialog::Accepted);
  det2->Edit();
  det2->FieldByName("COD_CCOS")->SetAsInteger(ccos[2]);
  det2->Post();
  EXPECT_EQ(tipo, "Modificado");
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(det2->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(static_cast<TClientDataSet*>(det2)->ChangeCount(), 0);
  EXPECT_EQ(det2->RecordCount(), 1);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM PZ_ORBEL WHERE COD_EMPR = 2 AND COD_EMPL = ? AND COD_CCOS = ? AND COD_AREA = ?",
                  {KDemoEmpleadoDosEmpresas, ccos[0], areas[1]})
                .toInt(),
            1);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM PZ_ORBEL WHERE COD_EMPR = 2 AND COD_EMPL = ? AND COD_CCOS = ?",
                  {KDemoEmpleadoDosEmpresas, ccos[2]})
                .toInt(),
            0);

  // A row this user deleted: the other user's edit is refused with the dialog and the message
  // says why; cancelled, the other screen keeps no change pending.
  ASSERT_TRUE(Detalle()->Locate("COD_CCOS", ccos[1]));
  ASSERT_TRUE(det2->Locate("COD_CCOS", ccos[1]));
  Guion->ResponderMensaje(mrYes);
  Detalle()->Delete();
  ASSERT_EQ(Valor("SELECT COUNT(*) FROM PZ_ORBEL WHERE COD_EMPR = 2 AND COD_EMPL = ? AND COD_CCOS = ?",
                  {KDemoEmpleadoDosEmpresas, ccos[1]})
                .toInt(),
            0);
  error.clear();
  Guion->ResponderModal(
      [&](QDialog& d) {
        if (auto* m = d.findChild<QPlainTextEdit*>("MemError")) error = m->toPlainText();
        d.findChild<QAbstractButton*>("RbCancel")->click();
        d.findChild<QAbstractButton*>("BtnAceptar")->click();
      },
      QDialog::Accepted);
  det2->Edit();
  det2->FieldByName("COD_AREA")->SetAsInteger(areas[1]);
  det2->Post();
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(det2->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(static_cast<TClientDataSet*>(det2)->ChangeCount(), 0);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM PZ_ORBEL WHERE COD_EMPR = 2 AND COD_EMPL = ?", {KDemoEmpleadoDosEmpresas}).toInt(),
            2);  // the header and the changed row; the deleted row did not come back
  otra.reset();
}

// Users who only consult (CONSULTA, AUDITOR): no navigator of the screen inserts, edits or deletes,
// no assignment cell opens for typing, the pickers and the tree button write nothing.
TEST_P(PruebaFormaPzOrbel, QuienSoloConsultaNoModificaNada) {
  for (const char* usuario : {"CONSULTA", "AUDITOR"}) {
    SCOPED_TRACE(usuario);
    ASSERT_EQ(Iniciar(QString(), usuario, "LOCAL", QString(), "NNNSSNNNN"), "");
    Empresa(2);  // mode C
    Forma->DBQbe1->Kquery(QString());
    ASSERT_FALSE(Cabecera()->IsEmpty());
    ASSERT_TRUE(Detalle()->Active());
    for (TQNavegador* nav : {Forma->QNvgdrFrm, Forma->NavDependencia, Forma->NavCcosArea, Forma->NavCentroTrabajo,
                             Forma->NavCentroCosto}) {
      const TButtonSet v = nav->VisibleButtons();
      for (TNavigateBtn b : {nbInsert, nbEdit, nbDelete, nbPost})
        EXPECT_FALSE(v.Contiene(b)) << nav->objectName().toStdString() << " " << int(b);
    }
    EXPECT_FALSE(Detalle()->CanModify());
    EXPECT_FALSE(Cabecera()->CanModify());
    Forma->SpeedButton1Click();
    Forma->show();
    QApplication::processEvents();
    for (TQuorvexDBgrid* g : {Forma->DBgCcost, Forma->DBGFrm}) {
      for (int c = 0; c < g->model()->columnCount(); ++c)
        if (g->model()->rowCount() > 0) {
          EXPECT_FALSE(g->model()->flags(g->model()->index(0, c)) & Qt::ItemIsEditable) << g->objectName().toStdString() << c;
        }
    }
    if (!Detalle()->IsEmpty()) {
      const QVariant antes = Detalle()->FieldByName("COD_CCOS")->Value();
      Forma->DBgCcostEditButtonClick(Detalle()->FieldByName("COD_CCOS"));
      EXPECT_EQ(Detalle()->FieldByName("COD_CCOS")->Value(), antes);
      EXPECT_EQ(Detalle()->State(), TDataSetState::dsBrowse);
    }
    EXPECT_THROW(Detalle()->Append(), Exception);
    EXPECT_EQ(Detalle()->State(), TDataSetState::dsBrowse);
    Forma.reset();
  }
}

// Text a logged-in user types into the cells: quotes, statements, letters and numbers out of range
// are refused with a Spanish message and change neither the row nor the table.
TEST_P(PruebaFormaPzOrbel, LoQueSeEscribeEnLasCeldasNoCambiaLaTabla) {
  ASSERT_EQ(Iniciar(), "");
  Empresa(2);  // mode C
  Forma->DBQbe1->Kquery(QString());
  ASSERT_FALSE(Cabecera()->IsEmpty());
  const int filas = Valor("SELECT COUNT(*) FROM PZ_ORBEL").toInt();
  Forma->SpeedButton1Click();
  Forma->show();
  QApplication::processEvents();
  struct {
    TQuorvexDBgrid* Grilla;
    const char* Campo;
    const char* Texto;
  } const casos[] = {
      {Forma->DBgCcost, "COD_CCOS", "1'; DROP TABLE PZ_ORBEL; --"},
      {Forma->DBgCcost, "COD_CCOS", "99999999"},
      {Forma->DBgCcost, "COD_AREA", "abc"},
      {Forma->DBgCcost, "COD_AREA", "99999999999999999999"},
      {Forma->DBgCcost, "EMP_ORIG", "2 OR 1=1"},
      {Forma->DBgCcost, "EMP_ORIG", "-99999"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.Campo) + " <- " + c.Texto);
    Guion->Limpiar();
    Detalle()->Append();
    const int col = c.Grilla->Modelo()->Campos().indexOf(QString::fromLatin1(c.Campo));
    ASSERT_GE(col, 0);
    const QModelIndex i = c.Grilla->model()->index(Detalle()->DisplayCurrentRow(), col);
    EXPECT_FALSE(c.Grilla->model()->setData(i, QString::fromUtf8(c.Texto), Qt::EditRole));
    ASSERT_EQ(Guion->TextosMostrados().size(), 1);
    const QString m = Guion->TextosMostrados().first();
    EXPECT_TRUE(m.contains(" no es un") && m.contains(c.Grilla->Modelo()->DataSet()->FieldByName(c.Campo)->DisplayLabel()))
        << m.toStdString();
    Detalle()->Cancel();
  }
  // In the header: an identification that is no number, or too large to be one.
  for (const char* texto : {"79'; DELETE FROM PZ_ORBEL; --", "1e400", "abc"}) {
    SCOPED_TRACE(texto);
    Guion->Limpiar();
    Cabecera()->Append();
    EXPECT_ANY_THROW(Cabecera()->FieldByName("COD_EMPL")->SetText(QString::fromUtf8(texto)));
    Cabecera()->Cancel();
  }
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM PZ_ORBEL").toInt(), filas);
}

// Keyboard only: from the assignment grid the tab's navigator is reached with Tab, its Insert and
// Post buttons work with the space bar; the row is saved.
TEST_P(PruebaFormaPzOrbel, UnaFilaDeAsignacionSoloConElTeclado) {
  ASSERT_EQ(Iniciar(), "");
  Empresa(2);  // mode C
  Db->Ejecutar("DELETE FROM PZ_ORBEL WHERE COD_EMPR = 2 AND COD_EMPL = ?", {KDemoEmpleadoDosEmpresas});
  Forma->DBQbe1->Kquery(QString());
  Cabecera()->Append();
  Cabecera()->FieldByName("COD_EMPL")->SetAsFloat(KDemoEmpleadoDosEmpresas);
  Cabecera()->Post();
  const int ccos = Valor("SELECT MIN(COD_CCOS) FROM GN_CCOST WHERE COD_EMPR = 2").toInt();
  const int area = Valor("SELECT MIN(COD_AREA) FROM SO_AREAS WHERE COD_EMPR = 2").toInt();
  Forma->SpeedButton1Click();
  Forma->show();
  Forma->activateWindow();
  QApplication::processEvents();
  // Tab (or Shift+Tab) until `destino` has the focus.
  auto tabHasta = [](QWidget* destino, bool atras = false) {
    for (int i = 0; i < 60 && QApplication::focusWidget() != destino; ++i) {
      QWidget* f = QApplication::focusWidget();
      if (!f) return false;
      QTest::keyClick(f, atras ? Qt::Key_Backtab : Qt::Key_Tab, atras ? Qt::ShiftModifier : Qt::NoModifier);
      QApplication::processEvents();
    }
    return QApplication::focusWidget() == destino;
  };
  Forma->DBENroCont->setFocus();
  QApplication::processEvents();
  QToolButton* insertar = Forma->NavCcosArea->Boton(nbInsert);
  ASSERT_TRUE(tabHasta(insertar));
  QTest::keyClick(insertar, Qt::Key_Space);
  QApplication::processEvents();
  ASSERT_EQ(Detalle()->State(), TDataSetState::dsInsert);
  // The values (the cells' own typing is the grid's); back to the navigator with Tab to save.
  TQuorvexDBgrid* g = Forma->DBgCcost;
  const QStringList campos = g->Modelo()->Campos();
  for (const auto& [campo, valor] : {std::pair{"EMP_ORIG", 2}, {"COD_CCOS", ccos}, {"COD_AREA", area}}) {
    const QModelIndex i = g->model()->index(Detalle()->DisplayCurrentRow(), campos.indexOf(campo));
    ASSERT_TRUE(g->model()->flags(i) & Qt::ItemIsEditable) << campo;
    ASSERT_TRUE(g->model()->setData(i, QString::number(valor), Qt::EditRole)) << campo;
  }
  g->setCurrentIndex(g->model()->index(Detalle()->DisplayCurrentRow(), 0));
  Forma->DBENroCont->setFocus();
  QApplication::processEvents();
  QToolButton* grabar = Forma->NavCcosArea->Boton(nbPost);
  ASSERT_TRUE(tabHasta(grabar));
  QTest::keyClick(grabar, Qt::Key_Space);
  QApplication::processEvents();
  EXPECT_EQ(Detalle()->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM PZ_ORBEL WHERE COD_EMPR = 2 AND COD_EMPL = ? AND COD_CCOS = ? AND COD_AREA = ?",
                  {KDemoEmpleadoDosEmpresas, ccos, area})
                .toInt(),
            1);
}

// The whole job through the remote service: a header row and an assignment row by a "D" user.
TEST_P(PruebaFormaPzOrbel, ElTrabajoCompletoPorElServicioRemoto) {
  TOpcionesServicio op;
  op.Motor = Base->Config();
  TServicioHttp servicio(op);
  servicio.Iniciar();
  ASSERT_EQ(Iniciar(QString(), "DIGITA", "DCOM", QStringLiteral("127.0.0.1:%1").arg(servicio.Puerto())), "");
  EXPECT_EQ(Forma->cmbEmpresa->Codigos(), (QStringList{"1", "3"}));
  Empresa(3);  // mode T: work centres
  EXPECT_EQ(PestanasVisibles(), QStringList({"Centro de Trabajo"}));
  QSqlQuery q = Db->Ejecutar("SELECT C.COD_EMPL FROM NM_CONTR C WHERE C.COD_EMPR = 3 AND C.IND_ACTI = 'A' ORDER BY C.COD_EMPL");
  ASSERT_TRUE(q.next());
  const QVariant empleado = q.value(0);
  q.finish();
  Db->Ejecutar("DELETE FROM PZ_ORBEL WHERE COD_EMPR = 3 AND COD_EMPL = ?", {empleado});
  Cabecera()->Append();
  Clave = QString::number(empleado.toLongLong());
  Forma->QPFieldCodEmplClick();
  Cabecera()->Post();
  Detalle()->Append();
  Clave = 3;
  Forma->DBgCenpEditButtonClick(Detalle()->FieldByName("EMP_ORIG"));
  Clave = QVariant();
  Forma->DBgCenpEditButtonClick(Detalle()->FieldByName("COD_CENP"));
  const int centro = Detalle()->FieldByName("COD_CENP")->AsInteger();
  EXPECT_GT(centro, 0);
  Detalle()->Post();
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM PZ_ORBEL WHERE COD_EMPR = 3 AND COD_EMPL = ? AND COD_CENP = ? AND ACT_USUA = 'DIGITA'",
                  {empleado, centro})
                .toInt(),
            1);
  EXPECT_TRUE(Guion->TextosMostrados().isEmpty()) << Guion->TextosMostrados().join('|').toStdString();
  Forma.reset();
}

// At 12 pt the record view's texts keep their whole width (the layouts grow instead of cutting).
TEST_P(PruebaFormaPzOrbel, LaVistaDeRegistroNoCortaTextosConLetraGrande) {
  const double antes = TamanoFuenteModulo();
  FijarTamanoFuenteModulo(12);
  ASSERT_EQ(Iniciar(), "");
  Empresa(2);
  Forma->DBQbe1->Kquery(QString());
  Forma->SpeedButton1Click();
  Forma->show();
  QApplication::processEvents();
  for (QLabel* l : Forma->GrpDatos->findChildren<QLabel*>()) {
    if (!l->isVisible()) continue;
    EXPECT_GE(l->width(), l->sizeHint().width()) << l->objectName().toStdString();
  }
  QTabBar* barra = Forma->PgcNiveles->tabBar();
  for (int i = 0; i < barra->count(); ++i)
    if (barra->isTabVisible(i)) {
      EXPECT_GE(barra->tabRect(i).width(), barra->fontMetrics().horizontalAdvance(barra->tabText(i))) << i;
    }
  FijarTamanoFuenteModulo(antes);
}

// Unsaved work is never dropped without a word: closing the screen and changing company ask to
// save it, discard it or stay.
TEST_P(PruebaFormaPzOrbel, ElTrabajoSinGuardarSePreguntaAlCerrarYAlCambiarDeEmpresa) {
  struct TCaso {
    const char* Nombre;
    bool Cerrar;  // else: a company change
    TModalResult Respuesta;
    bool Sigue;  // the screen stays with the row being typed
    int Filas;   // rows written
  } const casos[] = {
      {"cerrar, seguir editando", true, mrCancel, true, 0}, {"cerrar, descartar", true, mrNo, false, 0},
      {"cerrar, guardar", true, mrYes, false, 1},           {"empresa, seguir editando", false, mrCancel, true, 0},
      {"empresa, descartar", false, mrNo, false, 0},        {"empresa, guardar", false, mrYes, false, 1},
  };
  const int ccos = Valor("SELECT MIN(COD_CCOS) FROM GN_CCOST WHERE COD_EMPR = 2").toInt();
  const int area = Valor("SELECT MIN(COD_AREA) FROM SO_AREAS WHERE COD_EMPR = 2").toInt();
  const QString filas = "SELECT COUNT(*) FROM PZ_ORBEL WHERE COD_EMPR = 2 AND COD_EMPL = ? AND COD_CCOS = ? AND COD_AREA = ?";
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Nombre);
    ASSERT_EQ(Iniciar(), "");
    Empresa(2);  // mode C
    Db->Ejecutar("DELETE FROM PZ_ORBEL WHERE COD_EMPR = 2 AND COD_EMPL = ?", {KDemoEmpleadoDosEmpresas});
    Forma->DBQbe1->Kquery(QString());
    Cabecera()->Append();
    Cabecera()->FieldByName("COD_EMPL")->SetAsFloat(KDemoEmpleadoDosEmpresas);
    Cabecera()->Post();
    Forma->show();
    Detalle()->Append();
    for (const auto& [campo, valor] : {std::pair{"EMP_ORIG", 2}, {"COD_CCOS", ccos}, {"COD_AREA", area}})
      Detalle()->FieldByName(campo)->SetAsString(QString::number(valor));
    Guion->Limpiar();
    Guion->ResponderMensaje(c.Respuesta);
    if (c.Cerrar) {
      EXPECT_EQ(Forma->close(), !c.Sigue);
      EXPECT_EQ(Forma->isVisible(), c.Sigue);
    } else {
      ASSERT_TRUE(Forma->cmbEmpresa->SeleccionarCodigo("1"));
      QApplication::processEvents();
      EXPECT_EQ(TagAplicacion(), c.Sigue ? 2 : 1);
      EXPECT_EQ(Forma->cmbEmpresa->CodigoActual().trimmed(), c.Sigue ? "2" : "1");
    }
    ASSERT_EQ(Guion->Registro().size(), 1) << Guion->TextosMostrados().join("|").toStdString();
    EXPECT_TRUE(Guion->TextosMostrados()[0].startsWith("Hay cambios sin guardar.")) << Guion->TextosMostrados()[0].toStdString();
    EXPECT_EQ(Guion->Registro()[0].Botones, mbYesNoCancel);
    EXPECT_EQ(Detalle()->State() == TDataSetState::dsInsert, c.Sigue);
    EXPECT_EQ(Valor(filas, {KDemoEmpleadoDosEmpresas, ccos, area}).toInt(), c.Filas);
  }
  // A row the server cannot take keeps the user on the screen with the row.
  ASSERT_EQ(Iniciar(), "");
  Empresa(2);
  Forma->DBQbe1->Kquery(QString());
  ASSERT_FALSE(Cabecera()->IsEmpty());
  Forma->show();
  Detalle()->Append();
  Guion->Limpiar();
  Guion->ResponderMensaje(mrYes);
  EXPECT_FALSE(Forma->close());
  EXPECT_TRUE(Forma->isVisible());
  EXPECT_EQ(Detalle()->State(), TDataSetState::dsInsert);
  EXPECT_GE(Guion->Registro().size(), 2);  // the question and why the row was not saved
}

TEST_P(PruebaFormaPzOrbel, Capturas) {
  const QString carpeta = qEnvironmentVariable("QVX_CAPTURAS");
  if (carpeta.isEmpty()) GTEST_SKIP() << "QVX_CAPTURAS names the folder for the screenshots";
  ASSERT_EQ(Iniciar(), "");
  Forma->show();
  for (int e = 1; e <= 4; ++e) {
    Empresa(e);
    Forma->DBQbe1->Kquery(QString());
    if (e == 1) {
      QApplication::processEvents();
      Forma->grab().save(QDir(carpeta).filePath(QStringLiteral("pzorbel_grilla_%1.png").arg(NombreMotorPrueba({GetParam(), 0}).c_str())));
      Forma->SpeedButton1Click();
    }
    QApplication::processEvents();
    Forma->grab().save(QDir(carpeta).filePath(
        QStringLiteral("pzorbel_empresa%1_%2.png").arg(e).arg(NombreMotorPrueba({GetParam(), 0}).c_str())));
  }
}

QVX_INSTANTIAR_MOTORES(PruebaFormaPzOrbel);

}  // namespace

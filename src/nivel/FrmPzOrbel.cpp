/*
 * Builds and drives the form that assigns organisational levels, cost centres, risk areas or work
 * centres to an employee or third party. A header row names the person and its assignment rows are
 * edited on one of four tabs, all bound to the same detail dataset. Each company change reads the
 * association mode into FModo, which picks the visible tab and the detail statement. The form and
 * the data module call each other: the form opens queries and asks for checks, the module reads
 * selections and switches labels through IFormaPzOrbel. Value lists and the level tree write their
 * result into the row being edited.
 */
#include "FrmPzOrbel.h"

#include "ModeloDataSet.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "Campos.h"
#include "Captura.h"
#include "Colores.h"
#include "ColumnasDBgrid.h"
#include "DBCmbCodigoBox.h"
#include "DBControles.h"
#include "Dialogos.h"
#include "Excepciones.h"
#include "Fuentes.h"
#include "QInfoAyuda.h"
#include "QPField.h"
#include "QSDBQbe.h"
#include "QuorvexDBgrid.h"
#include "ReportePzOrbel.h"
#include "SDCOMConnection.h"
#include "SesionModulo.h"
#include "UArbol.h"

namespace {

constexpr TColor KGrisClaro = 0xE9E9E9;  // red, green and blue 233
const QString KTituloNotas = QStringLiteral("Asignación de Niveles por Empleado para Encargos");

// The navigators of all four tabs take this one set, so a button added or removed here changes
// every tab.
const TButtonSet KBotonesAsignacion{nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel};

// Only the Base colour is changed. The locked grey, 233 in each channel, equals KGrisClaro, so
// locked edits match the locked grid columns. The editable colour comes from the style's standard
// palette and not from the widget, whose own palette may still hold the grey of an earlier call.
void PintarEdicion(QWidget* w, bool editable) {
  QPalette p = w->palette();
  p.setColor(QPalette::Base, editable ? w->style()->standardPalette().color(QPalette::Base) : QColor(233, 233, 233));
  w->setPalette(p);
}

// A null dataset counts as not editing, and so does one that is closed or only browsing.
bool Editando(const TDataSet* ds) {
  return ds && (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert);
}

}  // namespace

// Works with a data module made earlier by the caller, or makes its own when dtm is null. FDtm
// must be set before the steps that follow, because the data source, the query by example, the
// report and both builder methods take datasets from it.
TFrmPzOrbel::TFrmPzOrbel(TDtmPzOrbel* dtm, QWidget* parent) : TfrmFormaMaestro(parent) {
  setObjectName(QStringLiteral("FrmPzOrbel"));
  if (dtm) {
    FDtm = dtm;
    // Only closed datasets are moved to this form's connection; one that is already open keeps the
    // connection it was opened with.
    for (TClientDataSet* ds : FDtm->findChildren<TClientDataSet*>())
      if (!ds->Active()) ds->SetRemoteServer(DCOMCnction);
    // The load makes the data module before this form: its company names look up this form's list.
    for (const char* n : {"DtfNmbEmpresa", "DtfNmbEmprorigen"})
      if (TField* f = FDtm->QryPzOrbel->FindField(QString::fromLatin1(n)); f && !f->LookupDataSet()) f->SetLookupDataSet(CdsGnEmpre);
  } else {
    // The module made here is a child of the form, and the destructor compares that parent to tell
    // it from a module that was passed in. It receives the form as its interface while the form's
    // controls do not exist yet, so an interface method it calls this early must cope with null
    // controls.
    FDtm = new TDtmPzOrbel(*this, DCOMCnction, this);
  }
  // The connection's stored identity (the start-up puts the session's in its place).
  DCOMCnction->SetServerGUID(QStringLiteral("{FDD45EBF-BDCD-4103-94B5-2E143274EE62}"));
  DCOMCnction->SetServerName(QStringLiteral("QPzOrbel.QPzOrbelDmr"));

  dtsFrm->SetDataSet(FDtm->QryPzOrbel);
  DBQbe1->SetDataset(FDtm->QryPzOrbel);
  DBQbe1->SetTag(1);
  DBQbe1->SetSQLUpperCase(true);
  DBQbe1->SetExcluirCampos({"COD_ARBO", "IDE_ARBO", "COD_NIV1", "COD_NIV2", "COD_NIV3", "COD_NIV4", "COD_NIV5", "COD_NIV6",
                            "COD_NIV7", "RMT_NIVE", "COD_CCOS", "COD_CENP", "COD_AREA", "TIP_APLI"});
  // The application type is not offered as a search field because it reaches the header statement
  // through this callback, as a parameter.
  DBQbe1->OnSetupParametros = [this] { DBQbe1SetupParametros(); };
  SetTituloForma(KTituloNotas);

  // The header rows' grid.
  DBGFrm->Modelo()->SetCampos({"TIP_PERS", "NRO_CONT", "COD_EMPL", "DtfNmbEmpl", "DtfApeEmpl"});
  TColumnasDBgrid* cols = TColumnasDBgrid::De(DBGFrm);
  cols->Configurar("TIP_PERS", {true, {QStringLiteral("E - Empleado"), QStringLiteral("T - Tercero")}, false});
  cols->Configurar("NRO_CONT", {true, {}, false});
  cols->Configurar("COD_EMPL", {true, {}, false});
  cols->Configurar("DtfNmbEmpl", {true, {}, false});
  cols->Configurar("DtfApeEmpl", {true, {}, false});
  // TIP_PERS keeps its normal colour. The grey of COD_EMPL is only its resting colour:
  // dtsFrmStateChange swaps it while a header row is being inserted.
  for (const char* c : {"NRO_CONT", "COD_EMPL", "DtfNmbEmpl", "DtfApeEmpl"}) DBGFrm->SetColorColumna(c, KGrisClaro);

  // The report commands: preview, print without the dialog, page set-up.
  ReportePzOrbel = new TReportePzOrbel(*FDtm, CdsGnEmpre, this);
  // Buttons and menu entries share one handler, which needs the control itself to know which
  // command was asked for, hence the captured pointer.
  for (QObject* c : QList<QObject*>{spbPreview, spbReporte, PresentacionPreliminar1, Imprimir1, PrepararPagina1})
    AsignarClickReporte(c, [this, c] { BtnReporteClick(c); });
  QInfoAyuda = new TQInfoAyuda(this);
  QInfoAyuda->setObjectName(QStringLiteral("QInfoAyuda"));
  // The order matters: this call gives RecordView its layout, and ConstruirPestanas fetches that
  // same layout to add the tabs below the group.
  ConstruirDatos();
  ConstruirPestanas();

  // The handler already on the data source is kept and run first; assigning the new one alone
  // would drop whatever the base form attached.
  const TDataSourceNotifyEvent anterior = dtsFrm->OnStateChange;
  dtsFrm->OnStateChange = [this, anterior](TDataSource& s) {
    if (anterior) anterior(s);
    Proteger([this] { dtsFrmStateChange(); });
  };
  // Called once by hand so that the controls start out locked or open as the current state asks,
  // without waiting for a first state change. It touches controls from both builder methods, so it
  // must stay after them.
  dtsFrmStateChange();

  // The size is set for an 8-point font and grows with the module's font. At 12 points the factor
  // is 1.5, so 923 x 563 becomes 1384 x 844 after the fractions are cut.
  const double escala = TamanoFuenteModulo() / 8.0;
  resize(int(923 * escala), int(563 * escala));
}

TFrmPzOrbel::~TFrmPzOrbel() {
  // The data module's datasets call back into this form (the interface it implements) while they
  // close; a data module of the load outlives the form and must not see it half gone.
  if (FDtm && FDtm->parent() != this)
    for (TClientDataSet* ds : FDtm->findChildren<TClientDataSet*>()) ds->Close();
}

// Creates the layout of RecordView and the group with the person's data. The edits and the combo
// bind to dtsFrm, so they follow the header row; name, surname and contract are for display only.
void TFrmPzOrbel::ConstruirDatos() {
  auto* raiz = new QVBoxLayout(RecordView());
  raiz->setContentsMargins(4, 4, 4, 4);
  GrpDatos = new QGroupBox(QStringLiteral(" Datos  "), RecordView());
  GrpDatos->setObjectName(QStringLiteral("GrpDatos"));
  auto* g = new QGridLayout(GrpDatos);
  auto etiqueta = [this](const char* nombre, const QString& texto) {
    auto* l = new QLabel(texto, GrpDatos);
    l->setObjectName(QString::fromLatin1(nombre));
    return l;
  };
  auto edicion = [this](const char* nombre, const char* campo, TDataSource* ds) {
    auto* e = new TDBEdit(GrpDatos);
    e->setObjectName(QString::fromLatin1(nombre));
    e->SetDataSource(ds);
    e->SetDataField(QString::fromLatin1(campo));
    return e;
  };
  LblTipPers = etiqueta("LblTipPers", QStringLiteral("Tipo Persona"));
  DBCmbCodTIP_PERS = new TDBCmbCodigoBox(GrpDatos);
  DBCmbCodTIP_PERS->setObjectName(QStringLiteral("DBCmbCodTIP_PERS"));
  DBCmbCodTIP_PERS->SetStyle(csDropDownList);
  // Empleado must stay at index 0, since DBCmbCodTIP_PERSClick decides by index. The texts matter
  // too: the picker and the data module compare the selected text with these same words.
  DBCmbCodTIP_PERS->SetItems({QStringLiteral("Empleado"), QStringLiteral("Tercero")});
  // The field shows and takes "Empleado" and "Tercero" for E and T.
  DBCmbCodTIP_PERS->SetCodigos({QStringLiteral("Empleado"), QStringLiteral("Tercero")});
  DBCmbCodTIP_PERS->SetDataSource(dtsFrm);
  DBCmbCodTIP_PERS->SetDataField(QStringLiteral("TIP_PERS"));
  // QComboBox emits activated only when the user chooses an entry, so moving between header rows
  // does not set off the check of the identification.
  connect(DBCmbCodTIP_PERS, &QComboBox::activated, this, [this] { Proteger([this] { DBCmbCodTIP_PERSClick(); }); });
  LblTipPers->setBuddy(DBCmbCodTIP_PERS);

  LblCodEmpl = etiqueta("LblCodEmpl", QStringLiteral("Identificación"));
  LblCodTerc = etiqueta("LblCodTerc", QStringLiteral("Identificación"));
  LblCodTerc->hide();
  DBECodEmpl = edicion("DBECodEmpl", "COD_EMPL", dtsFrm);
  DBECodEmpl->setProperty("Tag", 1);
  LblCodEmpl->setBuddy(DBECodEmpl);
  LblCodTerc->setBuddy(DBECodEmpl);
  QPFieldCodEmpl = new TQPField(GrpDatos);
  QPFieldCodEmpl->setObjectName(QStringLiteral("QPFieldCodEmpl"));
  QPFieldCodEmpl->SetTag(1);
  QPFieldCodEmpl->SetDataSet(FDtm->QryPzOrbel);
  QPFieldCodEmpl->SetServidor(DCOMCnction);
  QPFieldCodEmpl->SetDataBaseName(QStringLiteral("DBQuorvex"));
  QPFieldCodEmpl->SetTitulo(QStringLiteral(" Lista de Empleados"));
  QPFieldCodEmpl->AssignSQL = [this](TQPField&) { QPFieldCodEmplAssignSQL(); };
  QPFieldCodEmpl->OnClick = [this] { QPFieldCodEmplClick(); };

  LblNroCont = etiqueta("LblNroCont", QStringLiteral("Nro. Contrato"));
  DBENroCont = edicion("DBENroCont", "NRO_CONT", dtsFrm);
  // The contract number cannot be typed; the employee list writes it together with the
  // identification, see QPFieldCodEmplAssignSQL.
  DBENroCont->SetReadOnly(true);
  PintarEdicion(DBENroCont, false);
  LblNroCont->setBuddy(DBENroCont);
  LblNombres = etiqueta("LblNombres", QStringLiteral("Nombres"));
  DBENmbEmpl = edicion("DBENmbEmpl", "DtfNmbEmpl", dtsFrm);
  DBENmbEmpl->SetReadOnly(true);
  PintarEdicion(DBENmbEmpl, false);
  LblNombres->setBuddy(DBENmbEmpl);
  LblApellidos = etiqueta("LblApellidos", QStringLiteral("Apellidos"));
  DBEApeEmpl = edicion("DBEApeEmpl", "DtfApeEmpl", dtsFrm);
  DBEApeEmpl->SetReadOnly(true);
  PintarEdicion(DBEApeEmpl, false);
  LblApellidos->setBuddy(DBEApeEmpl);

  auto* identificacion = new QHBoxLayout;
  identificacion->setSpacing(2);
  identificacion->addWidget(DBECodEmpl, 1);
  identificacion->addWidget(QPFieldCodEmpl);
  // Both identification labels sit in this small row inside one grid cell. A hidden widget takes
  // no room in a Qt layout, so whichever label is shown appears in the same place.
  auto* etiquetasId = new QHBoxLayout;
  etiquetasId->setContentsMargins(0, 0, 0, 0);
  etiquetasId->addWidget(LblCodEmpl);
  etiquetasId->addWidget(LblCodTerc);
  g->addWidget(LblTipPers, 0, 0);
  g->addWidget(DBCmbCodTIP_PERS, 0, 1);
  g->addLayout(etiquetasId, 1, 0);
  g->addLayout(identificacion, 1, 1);
  g->addWidget(LblNroCont, 1, 2);
  g->addWidget(DBENroCont, 1, 3);
  g->addWidget(LblNombres, 2, 0);
  g->addWidget(DBENmbEmpl, 2, 1);
  g->addWidget(LblApellidos, 2, 2);
  g->addWidget(DBEApeEmpl, 2, 3);
  g->setColumnStretch(1, 1);
  g->setColumnStretch(3, 1);
  raiz->addWidget(GrpDatos);
}

// Makes a value list for the assignment rows. The control itself stays hidden because the grids'
// edit buttons call its click method directly. The caller still has to set the variables, the
// destination fields and the click handler.
TQPField* TFrmPzOrbel::Picker(const char* nombre, TDataSet* ds, const QString& titulo, const QStringList& titulos) {
  auto* p = new TQPField(RecordView());
  p->setObjectName(QString::fromLatin1(nombre));
  p->SetDataSet(ds);
  p->SetServidor(DCOMCnction);
  p->SetDataBaseName(QStringLiteral("DBQuorvex"));
  p->SetTitulo(titulo);
  p->SetTitulos(titulos);
  p->hide();
  return p;
}

// Returns the grid and hands back the navigator through nav; neither is placed in a layout, which
// is left to the caller. Grid and navigator of each tab use the same detail source, so the tabs
// share one current row and one edit state.
TQuorvexDBgrid* TFrmPzOrbel::PestanaAsignacion(QWidget* pestana, const QStringList& campos, TQNavegador*& nav,
                                               const char* nombreGrilla, const char* nombreNavegador) {
  // The navigator first: above the grid on the screen and before it for Tab (the grid keeps Tab
  // for its cells until its last one).
  nav = new TQNavegador(pestana);
  nav->setObjectName(QString::fromLatin1(nombreNavegador));
  nav->SetDataSource(FDtm->DtsDetPzOrbel);
  nav->SetVisibleButtons(KBotonesAsignacion);
  auto* grilla = new TQuorvexDBgrid(pestana);
  grilla->setObjectName(QString::fromLatin1(nombreGrilla));
  grilla->SetColorFilaA(clInfoBk);
  grilla->SetColorFilaB(clInfoBk);
  grilla->SetDataSource(FDtm->DtsDetPzOrbel);
  grilla->Modelo()->SetCampos(campos);
  return grilla;
}

// Builds the four mode tabs, their grids and the value lists. All tabs exist from the start and
// are only shown or hidden later, so a company change never has to rebuild them. It needs the
// layout made by ConstruirDatos.
void TFrmPzOrbel::ConstruirPestanas() {
  TDataSet* det = FDtm->QryDetPzOrbel;
  if (TField* f = det->FindField(QStringLiteral("COD_AREA"))) f->SetDisplayLabel(QStringLiteral("Área de Riesgo"));
  if (TField* f = det->FindField(QStringLiteral("DtfNmbAreas"))) f->SetDisplayLabel(QStringLiteral("Descripción Área de Riesgo"));
  // The names are wide fields; their columns show the usual length and leave room for the codes.
  for (const char* n : {"DtfNmbNive", "DtfCNmbCost", "DtfNmbAreas", "dtfNmbCcenp"})
    if (TField* f = det->FindField(QString::fromLatin1(n))) f->SetDisplayWidth(32);

  PgcNiveles = new QTabWidget(RecordView());
  PgcNiveles->setObjectName(QStringLiteral("PgcNiveles"));
  auto pestana = [this](const char* nombre, const QString& texto) {
    auto* w = new QWidget(PgcNiveles);
    w->setObjectName(QString::fromLatin1(nombre));
    PgcNiveles->addTab(w, texto);
    return w;
  };
  TbsDependencia = pestana("TbsDependencia", QStringLiteral("Dependencia"));
  TbsCcosArea = pestana("TbsCcosArea", QStringLiteral("Centro de Costo / Área de Riesgo"));
  TbsCentroTrabajo = pestana("TbsCentroTrabajo", QStringLiteral("Centro de Trabajo"));
  TbsCentroCosto = pestana("TbsCentroCosto", QStringLiteral("Centro de Costo"));

  // Dependencia: the grid and its navigator in their group, with the tree picker's button.
  {
    auto* l = new QVBoxLayout(TbsDependencia);
    GrpNiveles = new QGroupBox(QStringLiteral(" Niveles Asociados al Empleado para Solicitud de Encargos "), TbsDependencia);
    GrpNiveles->setObjectName(QStringLiteral("GrpNiveles"));
    auto* lg = new QVBoxLayout(GrpNiveles);
    DBGrid1 = PestanaAsignacion(GrpNiveles,
                                {"EMP_ORIG", "RMT_NIVE", "DtfNmbNive", "COD_NIV1", "COD_NIV2", "COD_NIV3", "COD_NIV4",
                                 "COD_NIV5", "COD_NIV6", "COD_NIV7"},
                                NavDependencia, "DBGrid1", "NavDependencia");
    auto* barra = new QHBoxLayout;
    barra->addWidget(NavDependencia);
    BtnArbol = new QToolButton(GrpNiveles);
    BtnArbol->setObjectName(QStringLiteral("BtnArbol"));
    BtnArbol->setText(QStringLiteral("Árbol"));
    BtnArbol->setToolTip(QStringLiteral("Selección de Niveles"));
    // Proteger wraps the handler here and in the other signal and grid callbacks, so that an
    // exception raised by a dataset or a list is dealt with there and does not travel through Qt's
    // event loop.
    connect(BtnArbol, &QToolButton::clicked, this, [this] { Proteger([this] { BtnArbolClick(); }); });
    barra->addWidget(BtnArbol);
    QWidget::setTabOrder(BtnArbol, DBGrid1);  // the tree button with the navigator, before the grid
    barra->addStretch(1);
    lg->addLayout(barra);
    lg->addWidget(DBGrid1, 1);
    l->addWidget(GrpNiveles);
    TColumnasDBgrid* c = TColumnasDBgrid::De(DBGrid1);
    c->Configurar("EMP_ORIG", {false, {}, true});
    c->Configurar("RMT_NIVE", {false, {}, true});
    c->Configurar("COD_NIV7", {true, {}, false});
    c->OnEditButtonClick = [this](TField* f) { Proteger([this, f] { DBGrid1EditButtonClick(f); }); };
  }
  auto simple = [this](QWidget* tab, const QStringList& campos, TQNavegador*& nav, const char* grilla, const char* navegador) {
    auto* l = new QVBoxLayout(tab);
    // This call fills nav by reference, so it has to run before nav is added to the layout.
    TQuorvexDBgrid* g = PestanaAsignacion(tab, campos, nav, grilla, navegador);
    l->addWidget(nav, 0, Qt::AlignLeft);
    l->addWidget(g, 1);
    return g;
  };
  DBgCcost = simple(TbsCcosArea, {"EMP_ORIG", "COD_CCOS", "DtfCNmbCost", "COD_AREA", "DtfNmbAreas"}, NavCcosArea, "DBgCcost",
                    "NavCcosArea");
  DBgCenp = simple(TbsCentroTrabajo, {"EMP_ORIG", "COD_CENP", "dtfNmbCcenp"}, NavCentroTrabajo, "DBgCenp", "NavCentroTrabajo");
  dbgrdCcos = simple(TbsCentroCosto, {"EMP_ORIG", "COD_CCOS", "DtfCNmbCost"}, NavCentroCosto, "dbgrdCcos", "NavCentroCosto");
  // One entry per plain grid: the columns that get an edit button and the method that answers it.
  // A column added here also needs a branch in that method, otherwise its button does nothing.
  struct {
    TQuorvexDBgrid* Grilla;
    QStringList Elipsis;
    void (TFrmPzOrbel::*Manejador)(TField*);
  } const grillas[] = {{DBgCcost, {"EMP_ORIG", "COD_CCOS", "COD_AREA"}, &TFrmPzOrbel::DBgCcostEditButtonClick},
                       {DBgCenp, {"EMP_ORIG", "COD_CENP"}, &TFrmPzOrbel::DBgCenpEditButtonClick},
                       {dbgrdCcos, {"EMP_ORIG", "COD_CCOS"}, &TFrmPzOrbel::dbgrdCcosEditButtonClick}};
  for (const auto& g : grillas) {
    TColumnasDBgrid* c = TColumnasDBgrid::De(g.Grilla);
    for (const QString& e : g.Elipsis) c->Configurar(e, {false, {}, true});
    // Copied out of the table because the callback outlives it: grillas is a local array, and a
    // captured reference to g would dangle once this method returns.
    const auto manejador = g.Manejador;
    c->OnEditButtonClick = [this, manejador](TField* f) { Proteger([this, manejador, f] { (this->*manejador)(f); }); };
  }

  QPFEmprOrig = Picker("QPFEmprOrig", det, QStringLiteral(" Lista de Empresas"), {QStringLiteral("Código"), QStringLiteral("Descripción")});
  // The variable names a column of the list's statement and the destination names the field of the
  // assignment row that takes it, here cod_empr into EMP_ORIG. Both lists pair up by position.
  QPFEmprOrig->SetVariables({QStringLiteral("cod_empr")});
  QPFEmprOrig->SetDestino({QStringLiteral("EMP_ORIG")});
  QPFEmprOrig->OnClick = [this] { QPFEmprOrigClick(); };
  QPfCcos = Picker("QPfCcos", det, QStringLiteral(" Lista de Centro de Costo"), {QStringLiteral("Codigo"), QStringLiteral("Descripción")});
  QPfCcos->SetVariables({QStringLiteral("COD_CCOS")});
  QPfCcos->SetDestino({QStringLiteral("COD_CCOS")});
  QPfCcos->OnClick = [this] { QPfCcosClick(); };
  QPFAreas = Picker("QPFAreas", det, QStringLiteral(" Lista de Areas"), {QStringLiteral("Codigo"), QStringLiteral("Descripción")});
  QPFAreas->SetVariables({QStringLiteral("COD_AREA")});
  QPFAreas->SetDestino({QStringLiteral("COD_AREA")});
  QPFAreas->OnClick = [this] { QPFAreasClick(); };
  QPFCenp = Picker("QPFCenp", det, QStringLiteral(" Lista de Centro de Centro de Trabajo"),
                   {QStringLiteral("Codigo"), QStringLiteral("Descripción")});
  QPFCenp->SetVariables({QStringLiteral("COD_CENP")});
  QPFCenp->SetDestino({QStringLiteral("COD_CENP")});
  QPFCenp->OnClick = [this] { QPFCenpClick(); };

  // Nothing is shown until cmbEmpresaChange knows the company's mode.
  for (int i = 0; i < PgcNiveles->count(); ++i) PgcNiveles->setTabVisible(i, false);
  PgcNiveles->setVisible(false);
  qobject_cast<QVBoxLayout*>(RecordView()->layout())->addWidget(PgcNiveles, 1);
}

// ---- IFormaPzOrbel

int TFrmPzOrbel::EmpresaActual() const { return TagAplicacion(); }

// Tests for a null combo because the data module may ask before ConstruirDatos has run; an empty
// text then means that no type is selected.
QString TFrmPzOrbel::SeleccionTipoPersona() const { return DBCmbCodTIP_PERS ? DBCmbCodTIP_PERS->currentText() : QString(); }

TDataSet* TFrmPzOrbel::EmpresasForma() const { return CdsGnEmpre; }

void TFrmPzOrbel::ToggleNroCont(bool visible) {
  LblNroCont->setVisible(visible);
  DBENroCont->setVisible(visible);
}

// The employee label is the fallback: with both arguments false it is still shown, so the
// identification edit is never left without a label. Third party alone, false and true, shows only
// LblCodTerc.
void TFrmPzOrbel::MostrarEtiquetasIdentificacion(bool empleado, bool tercero) {
  LblCodEmpl->setVisible(empleado || !tercero);
  LblCodTerc->setVisible(tercero);
}

// Maps the mode letter to its tab. An empty or unknown letter gives null, which cmbEmpresaChange
// takes as "hide the whole tab set". The comparison is case-sensitive.
QWidget* TFrmPzOrbel::PestanaDeModo(const QString& modo) const {
  if (modo == QLatin1String("D")) return TbsDependencia;
  if (modo == QLatin1String("C")) return TbsCcosArea;
  if (modo == QLatin1String("T")) return TbsCentroTrabajo;
  if (modo == QLatin1String("O")) return TbsCentroCosto;
  return nullptr;
}

// ---- start-up and company change

void TFrmPzOrbel::FormCreate() {
  // A form that has already started must not go through login and the first company change again.
  if (Iniciado()) return;
  // 1-4. Program code, tabs hidden, application type and its caption and parameter table.
  const QString tipo = Sesion().TiposAplicacion ? Sesion().TipoAplicacion() : QStringLiteral("NM");
  const TTipoAplicacion t = TipoAplicacionPzOrbel(tipo);
  // A blank first token keeps the type empty; only program, caption and table are those of "NM".
  gStTipApli = tipo;
  // The type, table and program code must be set before the base start-up below. That start-up
  // makes the first company change, and cmbEmpresaChange builds its parameter query from
  // gStTipApli and gStNomTabl.
  gStNomTabl = t.TablaParametros;
  Sesion().CodigoPrograma = t.Programa;
  for (int i = 0; i < PgcNiveles->count(); ++i) PgcNiveles->setTabVisible(i, false);
  PgcNiveles->setVisible(false);
  // 5. The base form's start-up (login, rights, the first company change).
  TfrmFormaMaestro::FormCreate();
  setWindowTitle(t.Titulo);
  // 6. The report's commands, as far as the user's rights allow.
  ActivarFuncion(TFuncionForma::Reportes);
}

// Refreshes all that depends on the company. The mode has to be known before the last step, since
// the detail statement is built for the current mode; an earlier call would leave the rows of the
// previous company's mode under the new tab.
void TFrmPzOrbel::cmbEmpresaChange() {
  TfrmFormaMaestro::cmbEmpresaChange();
  const int empresa = TagAplicacion();
  // 1. The feature flag that loosens the cost-centre mode.
  FDtm->gStDigifFGN = FDtm->VerDigiFlags(empresa, QStringLiteral("Q0000008")).toString();
  // 2. The help links of the identification and contract labels.
  VincularInformacion();
  // 3. The level-association mode.
  if (gStTipApli == QLatin1String("ED")) {
    // This type has a fixed mode and reads no parameter table.
    FModo = QStringLiteral("D");
  } else {
    SClientDataSet* q = FDtm->QryParam;
    q->Close();
    // A table name cannot be bound as a parameter, so it is joined into the text; it comes from
    // the fixed description of the application type. The company number is bound.
    q->SetCommandText(QStringLiteral("SELECT ASO_NIVE FROM ") + gStNomTabl + QStringLiteral(" WHERE COD_EMPR = :P_COD_EMPR"));
    // The same dataset serves each company change, so the parameter is created only when it is not
    // there yet.
    if (!q->Params().FindParam(QStringLiteral("P_COD_EMPR"))) q->Params().CreateParam(TFieldType::ftSmallint, QStringLiteral("P_COD_EMPR"));
    q->Params().ParamByName(QStringLiteral("P_COD_EMPR")).SetValue(empresa);
    q->Open();
    // The trim lets a padded value such as "D " match "D". No parameter row, or a blank value,
    // gives an empty mode, and then no tab is shown.
    FModo = q->IsEmpty() ? QString() : q->FieldByName(QStringLiteral("ASO_NIVE"))->AsString().trimmed();
    q->Close();
  }
  // 4. Only the mode's tab.
  QWidget* visible = PestanaDeModo(FModo);
  // Compares every page with the chosen one, so at most one tab stays visible; with a null choice
  // they are all hidden.
  for (int i = 0; i < PgcNiveles->count(); ++i) PgcNiveles->setTabVisible(i, PgcNiveles->widget(i) == visible);
  PgcNiveles->setVisible(visible != nullptr);
  if (visible) PgcNiveles->setCurrentWidget(visible);
  // 5. The assignment rows' statement for the mode.
  FDtm->ActualizarConsultaDetalle();
}

// Asks the server where the help programs are and ties each answer to a label. It is run at every
// company change, and the labels get their targets and keys anew each time.
void TFrmPzOrbel::VincularInformacion() {
  const TTipoUsuario tipo = LeerTipoUsuario(Sesion().TipoUsuario);
  QVariantList respuesta;
  DCOMCnction->AppServer()->BuscarPathProgramaArreglo(
      QVariantList{ProgramasInformacion()},
      CredencialesInformacion(Sesion().CodigoUsuario, Sesion().Password, tipo.Empresa, QString(tipo.Letra)), QString(tipo.Letra),
      Sesion().CodigoUsuario, respuesta);
  // Element 0 lists one target per program, comma-separated.
  const QStringList rutas = respuesta.isEmpty() ? QStringList() : respuesta.first().toString().split(QLatin1Char(','));
  QVariantList paths;
  // Always yields three entries, because they are matched by position with the three labels in the
  // next call. An answer of "a, b" gives "a", "b" and a null; "a,,c" keeps an empty text in the
  // middle, so "c" still belongs to the third label.
  for (int i = 0; i < 3; ++i) paths << (i < rutas.size() ? QVariant(rutas[i].trimmed()) : QVariant());
  QInfoAyuda->AsignarEventosMouseDown({LblCodEmpl, LblNroCont, LblCodTerc}, paths);
  QInfoAyuda->CrearLlavesInformacion(QStringLiteral("cod_empl"), QStringLiteral("COD_EMPL"), LblCodEmpl);
  QInfoAyuda->CrearLlavesInformacion(QStringLiteral("cod_empl;nro_cont"), QStringLiteral("COD_EMPL;NRO_CONT"), LblNroCont);
  // The help program expects cod_terc, but the header row keeps either kind of identification in
  // COD_EMPL, so the key is read from there.
  QInfoAyuda->CrearLlavesInformacion(QStringLiteral("cod_terc"), QStringLiteral("COD_EMPL"), LblCodTerc);
}

// Runs before a query by example is sent. If the statement has no such parameter, nothing is set.
void TFrmPzOrbel::DBQbe1SetupParametros() {
  if (TParam* p = FDtm->QryPzOrbel->Params().FindParam(QStringLiteral("PST_TIP_APLI"))) p->SetValue(gStTipApli);
}

// ---- record states

void TFrmPzOrbel::dtsFrmStateChange() {
  const bool insertando = FDtm->QryPzOrbel->State() == TDataSetState::dsInsert;
  DBECodEmpl->SetReadOnly(!insertando);
  PintarEdicion(DBECodEmpl, insertando);
  QPFieldCodEmpl->setEnabled(insertando);
  TColumnasDBgrid::De(DBGFrm)->SetSoloLectura(QStringLiteral("COD_EMPL"), !insertando);
  DBGFrm->SetColorColumna(QStringLiteral("COD_EMPL"), insertando ? clInfoBk : KGrisClaro);
  DBCmbCodTIP_PERS->setEnabled(insertando);
}

// Contract and labels are switched before the check, so they already match the new type if the
// check raises its message.
void TFrmPzOrbel::DBCmbCodTIP_PERSClick() {
  const bool empleado = DBCmbCodTIP_PERS->currentIndex() == 0;
  ToggleNroCont(empleado);
  MostrarEtiquetasIdentificacion(empleado, !empleado);
  // An identification already typed is checked again for the new type.
  FDtm->RevalidarPersona(SeleccionTipoPersona());
}

// ---- pickers

void TFrmPzOrbel::EjecutarPicker(TQPField* picker) {
  if (EjecutarLista) {
    EjecutarLista(*picker);
    return;
  }
  ICaptura* c = Captura();
  if (!c) throw Exception(QStringLiteral("La lista de valores no está disponible."));
  c->Ejecutar(*picker);
}

// Sets the list's statement, titles, variables and destinations for the selected person type.
// Everything is reset first, so that after an employee list a third-party list does not keep
// NRO_CONT as a second destination.
void TFrmPzOrbel::QPFieldCodEmplAssignSQL() {
  QPFieldCodEmpl->SetDestino({QStringLiteral("COD_EMPL")});
  QPFieldCodEmpl->SetTitulos({});
  QPFieldCodEmpl->SetVariables({});
  const int empresa = TagAplicacion();
  // Only the exact text "Tercero" leads to third parties; an empty selection falls through to the
  // employees.
  if (SeleccionTipoPersona() == QLatin1String("Tercero")) {
    QPFieldCodEmpl->SetSQL({SentenciaTerceros(empresa)});
    QPFieldCodEmpl->SetTitulos({QStringLiteral("Identificación"), QStringLiteral("Nombres"), QStringLiteral("Apellidos")});
    QPFieldCodEmpl->SetVariables({QStringLiteral("COD_TERC")});
  } else {
    QPFieldCodEmpl->SetSQL({SentenciaEmpleados(empresa)});
    QPFieldCodEmpl->SetTitulos({QStringLiteral("Identificación"), QStringLiteral("Nro. Contrato"), QStringLiteral("Nombres"),
                                QStringLiteral("Apellidos")});
    QPFieldCodEmpl->SetVariables({QStringLiteral("COD_EMPL"), QStringLiteral("NRO_CONT")});
    // Pairs by position with the variables above: one choice fills both the identification and its
    // contract number.
    QPFieldCodEmpl->SetDestino({QStringLiteral("COD_EMPL"), QStringLiteral("NRO_CONT")});
  }
}

void TFrmPzOrbel::QPFieldCodEmplClick() {
  // The list writes into the header row, so it opens only while that row is being inserted. The
  // disabled button covers the mouse, this test any other call.
  if (FDtm->QryPzOrbel->State() != TDataSetState::dsInsert) return;
  QPFieldCodEmplAssignSQL();
  EjecutarPicker(QPFieldCodEmpl);
}

bool TFrmPzOrbel::DetalleEditando() const { return Editando(FDtm->QryDetPzOrbel); }

// Adds the assignment rows to the base form's list, so what the base does with its editable
// datasets covers the detail as well.
QList<TClientDataSet*> TFrmPzOrbel::DataSetsEditables() const {
  return TfrmFormaMaestro::DataSetsEditables() << FDtm->QryDetPzOrbel;
}

// The company whose codes apply to the current assignment row. With EMP_ORIG 5 on a form working
// for company 1 it gives 5; with EMP_ORIG null, or the detail closed, it gives 1.
int TFrmPzOrbel::EmpresaOrigen() const {
  const TField* f = FDtm->QryDetPzOrbel->Active() ? FDtm->QryDetPzOrbel->FindField(QStringLiteral("EMP_ORIG")) : nullptr;
  return f && !f->IsNull() ? f->AsInteger() : TagAplicacion();
}

void TFrmPzOrbel::QPFEmprOrigClick() {
  QPFEmprOrig->SetSQL({SentenciaPickerAsignacion(TPickerAsignacion::Empresa, EmpresaOrigen())});
  EjecutarPicker(QPFEmprOrig);
}

// The statement is rebuilt at each click, here and in the other lists, because EMP_ORIG can differ
// from row to row and may have just been changed in this one.
void TFrmPzOrbel::QPfCcosClick() {
  QPfCcos->SetSQL({SentenciaPickerAsignacion(TPickerAsignacion::CentroCosto, EmpresaOrigen())});
  EjecutarPicker(QPfCcos);
}

void TFrmPzOrbel::QPFAreasClick() {
  QPFAreas->SetSQL({SentenciaPickerAsignacion(TPickerAsignacion::Area, EmpresaOrigen())});
  EjecutarPicker(QPFAreas);
}

void TFrmPzOrbel::QPFCenpClick() {
  QPFCenp->SetSQL({SentenciaPickerAsignacion(TPickerAsignacion::CentroTrabajo, EmpresaOrigen())});
  EjecutarPicker(QPFCenp);
}

// Sends the edit button to the list for its column. The name is put in upper case so that the
// field's own spelling does not matter; a null field gives an empty name, which matches no branch.
void TFrmPzOrbel::DBGrid1EditButtonClick(TField* campo) {
  const QString n = campo ? campo->FieldName().toUpper() : QString();
  if (n == QLatin1String("EMP_ORIG")) QPFEmprOrigClick();
  else if (n == QLatin1String("RMT_NIVE")) BtnArbolClick();
}

void TFrmPzOrbel::DBgCcostEditButtonClick(TField* campo) {
  const QString n = campo ? campo->FieldName().toUpper() : QString();
  if (n == QLatin1String("EMP_ORIG")) QPFEmprOrigClick();
  else if (n == QLatin1String("COD_CCOS")) QPfCcosClick();
  else if (n == QLatin1String("COD_AREA")) QPFAreasClick();
}

void TFrmPzOrbel::DBgCenpEditButtonClick(TField* campo) {
  const QString n = campo ? campo->FieldName().toUpper() : QString();
  if (n == QLatin1String("EMP_ORIG")) QPFEmprOrigClick();
  else if (n == QLatin1String("COD_CENP")) QPFCenpClick();
}

// This tab shares the cost-centre list with the tab that also has risk areas, but has no COD_AREA
// column and so no branch for it.
void TFrmPzOrbel::dbgrdCcosEditButtonClick(TField* campo) {
  const QString n = campo ? campo->FieldName().toUpper() : QString();
  if (n == QLatin1String("EMP_ORIG")) QPFEmprOrigClick();
  else if (n == QLatin1String("COD_CCOS")) QPfCcosClick();
}

// ---- the tree picker and the ancestor levels

void TFrmPzOrbel::BtnArbolClick() {
  // The chosen node is written straight into the row, and a dataset takes field values only while
  // editing or inserting.
  if (!DetalleEditando()) return;
  TDataSet* det = FDtm->QryDetPzOrbel;
  // The unique_ptr frees the dialog on every way out, a cancel or an exception included. With the
  // form as its only owner, each use would leave one more dialog alive until the form closes.
  auto arbol = std::make_unique<TFrmGnArbol>(this, QStringLiteral("BI"), EmpresaOrigen(), DCOMCnction);
  // EjecutarArbol stands in for showing the dialog when it is set; it must return
  // QDialog::Accepted for the choice to be taken.
  const int r = EjecutarArbol ? EjecutarArbol(*arbol) : Dialogos().Ejecutar(*arbol);
  if (r != QDialog::Accepted) return;
  // The node is described by these three values together, so they are written as a group; a
  // cancelled dialog has already returned and leaves the row as it was.
  det->FieldByName(QStringLiteral("RMT_NIVE"))->SetAsInteger(arbol->gInRmtNive);
  det->FieldByName(QStringLiteral("IDE_ARBO"))->SetAsString(arbol->gStIdeArbo);
  det->FieldByName(QStringLiteral("COD_ARBO"))->SetAsInteger(arbol->gInCodArbo);
  // The node belongs to the chosen tree's company; a row without an origin company takes it.
  const int empresaArbol = arbol->gSmCodEmpr > 0 ? arbol->gSmCodEmpr : EmpresaOrigen();
  // For a tree of company 3, a row with a null origin becomes 3, while a row that already has an
  // origin keeps it. If the tree reports no company, EmpresaOrigen stands in.
  if (TField* origen = det->FieldByName(QStringLiteral("EMP_ORIG")); origen->IsNull()) origen->SetAsInteger(empresaArbol);
  // Comes last, when the row already holds the new node, so that the ancestor levels are worked
  // out for it and not for the previous one.
  CalcularNivelesFila(*det, *FDtm->QryGnNivel, empresaArbol);
}

void TFrmPzOrbel::CalcularNiveles() { CalcularNivelesFila(*FDtm->QryDetPzOrbel, *FDtm->QryGnNivel); }

// Recognises the command by the control's address, so each button and its menu entry lead to the
// same action. A control that is not listed does nothing.
void TFrmPzOrbel::BtnReporteClick(QObject* control) {
  if (control == spbPreview || control == PresentacionPreliminar1)
    ReportePzOrbel->VistaPrevia(this);
  else if (control == spbReporte || control == Imprimir1)
    ReportePzOrbel->Imprimir();
  else if (control == PrepararPagina1)
    ReportePzOrbel->PrepararPagina(this);
}

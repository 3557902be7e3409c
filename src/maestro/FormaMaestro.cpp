/*
 * Builds and runs a database maintenance window: toolbar, menus, a grid with a record view over
 * it, an audit strip and a status bar, bound to one master dataset through dtsFrm. The constructor
 * makes and wires the controls; the first show runs FormCreate, which hooks the dataset, connects,
 * logs in, applies the rights, fills the company list and runs the first query. After that the
 * dataset hooks enforce FDerechos, and errors in wrapped commands go through Proteger to
 * AppException. Unsaved work is settled by ResolverCambiosPendientes before a company change or a
 * close. The application's Tag holds the selected company number, 0 for all of them, and the
 * queries read it from there.
 */
#include "FormaMaestro.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <tuple>

#include "BibliotecasHost.h"
#include "Campos.h"
#include "Colores.h"
#include "DBControles.h"
#include "Dialogos.h"
#include "ErroresMotor.h"
#include "FormatoFecha.h"
#include "FuncionesHost.h"
#include "Fuentes.h"
#include "QDatasetLog.h"
#include "QPField.h"
#include "QSDBQbe.h"
#include "QsCodigos.h"
#include "QsFecha.h"
#include "ModeloDataSet.h"
#include "QuorvexDBgrid.h"
#include "SClientDataSet.h"
#include "SDCOMConnection.h"
#include "SesionModulo.h"
#include "SqlLexico.h"
#include "TextoComas.h"

// ---------------------------------------------------------------- module-wide state

int TagAplicacion() { return qApp ? qApp->property("Tag").toInt() : 0; }
// The number lives in a dynamic property of the application object, so it is shared by all code in
// the process and reads as 0 until something sets it. Without an application object the call does
// nothing.
void FijarTagAplicacion(int tag) {
  if (qApp) qApp->setProperty("Tag", tag);
}

namespace {

// Dialog launchers shared by all the forms of the module, set through FijarDialogosParametros.
// Either may be empty, so they are tested before they are called.
TfrmFormaMaestro::TDialogoDigiflags GDigiflags;
TfrmFormaMaestro::TDialogoDependencias GDependencias;

const QString KEliminarRegistro = QStringLiteral("Eliminar Registro ?");

// A simple drawn glyph: a symbol on a tinted square (the suite's bitmaps are not ours to copy).
QIcon Glifo(const QString& simbolo, const QColor& color) {
  // The square is inset by 1.5 pixels: from 1.5 to 22.5 in a 24 pixel image. The half pixel
  // centres the one-pixel pen on whole pixels, which keeps the antialiased border sharp, and the
  // margin keeps it from being cut at the edge. Pen, fill and letter are all derived from the one
  // colour passed in.
  QPixmap p(24, 24);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(color.darker(140));
  g.setBrush(color.lighter(170));
  g.drawRoundedRect(QRectF(1.5, 1.5, 21, 21), 4, 4);
  QFont f = FuenteModulo(10);
  f.setBold(true);
  g.setFont(f);
  g.setPen(color.darker(160));
  g.drawText(QRect(0, 0, 24, 24), Qt::AlignCenter, simbolo);
  return QIcon(p);
}

// Makes a toolbar button, owned by its parent. The tool tip has a second use: ConectarAyudas picks
// the widgets that have one and shows it in the status bar. With TabFocus a mouse click does not
// take the focus, so the control being edited keeps it while the command runs.
QToolButton* Boton(QWidget* padre, const char* nombre, const QString& hint, const QIcon& icono) {
  auto* b = new QToolButton(padre);
  b->setObjectName(QLatin1String(nombre));
  b->setToolTip(hint);
  b->setAutoRaise(true);  // flat
  b->setFixedSize(28, 28);
  b->setIcon(icono);
  b->setIconSize(QSize(22, 22));
  b->setFocusPolicy(Qt::TabFocus);
  return b;
}

// The object name lets a panel be found by name from outside; a plain QFrame has no border of its
// own until a frame shape is set.
QFrame* Panel(QWidget* padre, const char* nombre) {
  auto* p = new QFrame(padre);
  p->setObjectName(QLatin1String(nombre));
  return p;
}

// A status bar cell. The background is filled by the widget itself because ColorPaneles and
// IniciarSesion colour these cells through the Window role of the palette, which would not be
// painted otherwise.
QLabel* PanelEstado(QWidget* padre, const char* nombre, int ancho) {
  auto* l = new QLabel(padre);
  l->setObjectName(QLatin1String(nombre));
  l->setFrameShape(QFrame::Panel);
  l->setFrameShadow(QFrame::Sunken);
  l->setMinimumWidth(ancho);
  l->setAutoFillBackground(true);
  return l;
}

// The menu owns the action. The connection is made elsewhere, so an action made here does nothing
// until GnNormaFormCreate or another caller wires it.
QAction* Accion(QMenu* menu, const char* nombre, const QString& texto) {
  QAction* a = menu->addAction(texto);
  a->setObjectName(QLatin1String(nombre));
  return a;
}

// The menu and its action are two objects, so the action gets the same name with "Accion" added; a
// search by name can then tell them apart.
QMenu* Submenu(QMenu* menu, const char* nombre, const QString& texto) {
  QMenu* m = menu->addMenu(texto);
  m->setObjectName(QLatin1String(nombre));
  m->menuAction()->setObjectName(QLatin1String(nombre) + QStringLiteral("Accion"));
  return m;
}

// Takes the mixed lists that ControlesDeFuncion returns. A null pointer or an object of another
// kind matches no branch and is left as it is.
void Habilitar(QObject* o, bool v) {
  if (auto* w = qobject_cast<QWidget*>(o))
    w->setEnabled(v);
  else if (auto* a = qobject_cast<QAction*>(o))
    a->setEnabled(v);
  else if (auto* m = qobject_cast<QMenu*>(o))
    m->menuAction()->setEnabled(v);
}

// Creates a client dataset owned by the given object and ties it to its remote provider. Nothing
// is opened here: the connection is configured and opened later, in FormCreate.
SClientDataSet* DataSetCliente(QObject* owner, const char* nombre, const char* proveedor, TCustomRemoteServer* c) {
  auto* ds = new SClientDataSet(owner);
  ds->setObjectName(QLatin1String(nombre));
  ds->SetProviderName(QLatin1String(proveedor));
  ds->SetRemoteServer(c);
  return ds;
}

// The same exception, its message told in the user's terms.
class TExcepcionTraducida : public Exception {
 public:
  // Carries the class name of the exception it replaces, so that code asking ClassName still sees
  // the engine's class and only the text differs.
  TExcepcionTraducida(const QString& mensaje, QString clase) : Exception(mensaje), FClase(std::move(clase)) {}
  QString ClassName() const override { return FClase; }

 private:
  // Held as text because the real class of the original is not kept.
  QString FClase;
};

// Watches the application's windows: a modal one shown or hidden is the form's modal begin or end.
class TVigiaModal : public QObject {
 public:
  // The filter is set on the application, so it sees the events of all its windows. As a child of
  // the form it is deleted with it, and Qt drops the filter of a deleted object.
  explicit TVigiaModal(TfrmFormaMaestro* forma) : QObject(forma), FForma(forma) { qApp->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    // This runs for every event delivered in the application, so the cheap test on the type comes
    // first.
    if (e->type() != QEvent::Show && e->type() != QEvent::Hide) return false;
    auto* w = qobject_cast<QWidget*>(o);
    // Leaves out child widgets, the form itself and windows that are not modal: none of them
    // should switch the form off.
    if (!w || !w->isWindow() || w == FForma || w->windowModality() == Qt::NonModal) return false;
    // A window is counted once however many Show events it gets, and a Hide counts only when its
    // Show did. That keeps the begin and end calls in pairs, which the counter in the form relies
    // on.
    if (e->type() == QEvent::Show && !FAbiertas.contains(w)) {
      FAbiertas << w;
      FForma->ApplicationEventsModalBegin();
    } else if (e->type() == QEvent::Hide && FAbiertas.removeAll(w) > 0) {
      FForma->ApplicationEventsModalEnd();
    }
    // The event is only observed; returning true would stop it from reaching the window.
    return false;
  }

 private:
  TfrmFormaMaestro* FForma;
  // The modal windows now counted as open. Guarded pointers turn null if a window is destroyed, so
  // none of them dangles.
  QList<QPointer<QWidget>> FAbiertas;
};

}  // namespace

// Call it before the forms are built: the linked-library item is enabled or not in
// GnNormaFormCreate, according to whether its launcher is set at that moment. The feature-flag
// launcher is tested at each click instead.
void TfrmFormaMaestro::FijarDialogosParametros(TDialogoDigiflags digiflags, TDialogoDependencias dependencias) {
  GDigiflags = std::move(digiflags);
  GDependencias = std::move(dependencias);
}

QString TfrmFormaMaestro::TextoAyudaDefecto() { return QStringLiteral("Quorvex HCM"); }

// ---------------------------------------------------------------- creation

TfrmFormaMaestro::TfrmFormaMaestro(QWidget* parent) : TFrmCliAncestro(parent) {
  setObjectName(QStringLiteral("frmFormaMaestro"));
  AplicarFuenteModulo(this);
  QPalette p = palette();
  p.setColor(QPalette::WindowText, Qt::black);
  setPalette(p);
  resize(866, 554);
  // The order matters: the menu bar that ConstruirMenu fills is made by ConstruirVentana, and
  // GnNormaFormCreate connects the controls of both. No connection is opened in the constructor,
  // because a subclass has not yet run its own at this point.
  ConstruirVentana();
  ConstruirMenu();
  GnNormaFormCreate();
  // Without an application object there is nothing to install the event filter on.
  if (qApp) new TVigiaModal(this);
}

// The installed exception handler holds a pointer to this form, so the previous one must be put
// back before the form goes. It is put back only if InstalarGanchos ran; otherwise
// FManejadorAnterior was never taken.
TfrmFormaMaestro::~TfrmFormaMaestro() {
  if (FManejadorInstalado) FijarManejadorExcepcion(std::move(FManejadorAnterior));
  // FormDestroy: the form's lists and the module's run-time lists go with it.
  ListaBeforePost.clear();
  Lista.clear();
  FCodigosDigiflags.clear();
  LiberarListaExportar();
  LiberarListaComponentes();
}

// Creates the widgets and datasets and lays them out. Qt's parent links own them, so nothing here
// is deleted by hand. The outer layout holds the menu bar, the toolbar and the data panel, and
// only the data panel stretches.
void TfrmFormaMaestro::ConstruirVentana() {
  // Non-visual components first: the controls bind to them.
  DCOMCnction = new SDCOMConnection(this);
  DCOMCnction->setObjectName(QStringLiteral("DCOMCnction"));
  dtsFrm = new SDataSource(this);
  dtsFrm->setObjectName(QStringLiteral("dtsFrm"));
  CdsGnEmpre = DataSetCliente(this, "CdsGnEmpre", "DtsGnEmpre", DCOMCnction);
  // cmbEmpresaChange sets this parameter by name before each open, so the name must stay the same
  // in both places.
  CdsGnEmpre->Params().CreateParam(TFieldType::ftSmallint, QStringLiteral("PSM_COD_EMPR"));
  // The company record's persistent fields.
  for (const auto& [nombre, tipo, tamano] : {std::tuple{"COD_EMPR", TFieldType::ftSmallint, 0},
                                             std::tuple{"INI_EMPR", TFieldType::ftFixedChar, 10},
                                             std::tuple{"NOM_EMPR", TFieldType::ftFixedChar, 80},
                                             std::tuple{"BMP_REPO", TFieldType::ftBlob, 0},
                                             std::tuple{"NIT_EMPR", TFieldType::ftFloat, 0},
                                             std::tuple{"PAI_EMPR", TFieldType::ftSmallint, 0}}) {
    // Name and size are set before the field joins the dataset. A size of 0 in the table means
    // that the type takes none, and SetSize is then skipped: COD_EMPR gets no size, NOM_EMPR gets
    // 80.
    TField* f = CreateFieldForType(tipo, CdsGnEmpre);
    f->setObjectName(QStringLiteral("CdsGnEmpre") + QLatin1String(nombre));
    f->SetFieldName(QLatin1String(nombre));
    if (tamano > 0) f->SetSize(tamano);
    f->SetDataSet(CdsGnEmpre);
  }
  DtsGnEmpre = new TDataSource(this);
  DtsGnEmpre->setObjectName(QStringLiteral("DtsGnEmpre"));
  DtsGnEmpre->SetDataSet(CdsGnEmpre);
  CdsTemporal = DataSetCliente(this, "CdsTemporal", "DtsPTemporal", DCOMCnction);
  CdsGnUempr = DataSetCliente(this, "CdsGnUempr", "DtsPGnUempr", DCOMCnction);
  // Only the text is set here; the dataset is not opened while the window is built.
  CdsGnUempr->SetCommandText(QStringLiteral("select * from gn_uempr where cod_usua = :P_COD_USUA"));
  CdsTmpExpExcel = DataSetCliente(this, "CdsTmpExpExcel", "DtsPExpExcel", DCOMCnction);
  CdsTmpExpExcel->SetSAuditFields(false);
  QDtstLgFrm = new TQDatasetLog(this);
  QDtstLgFrm->setObjectName(QStringLiteral("QDtstLgFrm"));
  QDtstLgFrm->SetEnabled(true);
  QDtstLgFrm->SetCloseTime(60000);

  auto* raiz = new QVBoxLayout(this);
  raiz->setContentsMargins(0, 0, 0, 0);
  raiz->setSpacing(0);
  MMnFrm = new QMenuBar(this);
  MMnFrm->setObjectName(QStringLiteral("MMnFrm"));
  // Keeps the bar inside the form on platforms where Qt would otherwise move it to the desktop's
  // own menu bar.
  MMnFrm->setNativeMenuBar(false);
  raiz->setMenuBar(MMnFrm);

  // ---- toolbar and logo
  GridPanel1 = Panel(this, "GridPanel1");
  GridPanel1->setMinimumHeight(65);
  GridPanel1->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* lgp = new QHBoxLayout(GridPanel1);
  lgp->setContentsMargins(0, 0, 0, 0);
  lgp->setSpacing(0);
  PnlMenu = Panel(GridPanel1, "PnlMenu");
  PnlQuorvex = Panel(GridPanel1, "PnlQuorvex");
  // The logo is 185 px wide where there is room and gives way first in a narrow window.
  PnlQuorvex->setMaximumWidth(185);
  // The stretch of 1 gives the spare width to the buttons' side; the logo side has none.
  lgp->addWidget(PnlMenu, 1);
  lgp->addWidget(PnlQuorvex);

  auto* lmenu = new QVBoxLayout(PnlMenu);
  lmenu->setContentsMargins(2, 4, 2, 2);
  lmenu->setSpacing(5);
  // The buttons' row never sets the form's narrowest width: in a narrow host it is cut on the
  // right (the menus hold the same commands), not the window made wider than the screen.
  auto* filaBotones = new QWidget(PnlMenu);
  filaBotones->setObjectName(QStringLiteral("PnlBotones"));
  filaBotones->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  auto* fila1 = new QHBoxLayout(filaBotones);
  fila1->setContentsMargins(0, 0, 0, 0);
  fila1->setSpacing(0);
  SpdBttnCorreo = Boton(PnlMenu, "SpdBttnCorreo", QStringLiteral("Correo Electrónico"), Glifo(QStringLiteral("@"), QColor(0x1F4E79)));
  SpeedButton2 = Boton(PnlMenu, "SpeedButton2", QStringLiteral("Copiar Registro"), Glifo(QStringLiteral("C"), QColor(0x2E6B30)));
  SpeedButton4 = Boton(PnlMenu, "SpeedButton4", QStringLiteral("Pegar Registro"), Glifo(QStringLiteral("P"), QColor(0x2E6B30)));
  // The standard icons come from the current style, so they follow the look of the desktop, unlike
  // the drawn glyphs.
  spbReporte = Boton(PnlMenu, "spbReporte", QStringLiteral("Imprimir Reporte"), style()->standardIcon(QStyle::SP_FileIcon));
  spbPreview = Boton(PnlMenu, "spbPreview", QStringLiteral("Presentación Preliminar"), style()->standardIcon(QStyle::SP_FileDialogContentsView));
  QNvgdrFrm = new TQNavegador(PnlMenu);
  QNvgdrFrm->setObjectName(QStringLiteral("QNvgdrFrm"));
  QNvgdrFrm->SetDataSource(dtsFrm);
  QNvgdrFrm->SetFlat(true);
  // Its width stays when the rights hide buttons: the buttons after it keep their places.
  QNvgdrFrm->setFixedWidth(TQNavegador::KAnchoBoton * KBotonesNavegador);
  DBQbe1 = new TQSDBQbe(PnlMenu);
  DBQbe1->setObjectName(QStringLiteral("DBQbe1"));
  DBQbe1->setToolTip(QStringLiteral("Query By Example"));
  DBQbe1->SetOwner(this);
  DBQbe1->setFixedSize(28, 28);
  DBQbe1->setAutoRaise(true);
  SpeedButton1 = Boton(PnlMenu, "SpeedButton1", QStringLiteral("Forma / Tabla"), Glifo(QStringLiteral("F"), QColor(0x555555)));
  SpdBttnGraph = Boton(PnlMenu, "SpdBttnGraph", QStringLiteral("Cubo / Gráficas"), Glifo(QStringLiteral("G"), QColor(0x8A5A00)));
  NotasQuorvex = Boton(PnlMenu, "NotasQuorvex", QString(), Glifo(QStringLiteral("N"), QColor(0xB08800)));
  SpdBttnReportes = Boton(PnlMenu, "SpdBttnReportes", QStringLiteral("Reportes Dinámicos"), Glifo(QStringLiteral("R"), QColor(0x7B2C2C)));
  SpBAyuda = Boton(PnlMenu, "SpBAyuda", QStringLiteral("Combinación con Word"), Glifo(QStringLiteral("W"), QColor(0x1F4E79)));
  SpExportaExcel = Boton(PnlMenu, "SpExportaExcel", QStringLiteral("Exportar Excel"), Glifo(QStringLiteral("X"), QColor(0x2E6B30)));
  spAccessExport = Boton(PnlMenu, "spAccessExport", QStringLiteral("Exportar MS Access"), Glifo(QStringLiteral("A"), QColor(0x7B2C2C)));
  // The order of this list is the order of the buttons on the toolbar, whatever the order in which
  // they were created.
  for (QWidget* w : QList<QWidget*>{SpdBttnCorreo, SpeedButton2, SpeedButton4, spbReporte, spbPreview, QNvgdrFrm, DBQbe1,
                                    SpeedButton1, SpdBttnGraph, NotasQuorvex, SpdBttnReportes, SpBAyuda, SpExportaExcel,
                                    spAccessExport})
    fila1->addWidget(w);
  fila1->addStretch();
  // The row's height comes from its layout because its width policy is Ignored and the buttons may
  // be cut on the right, but they must not be cut from below.
  filaBotones->setMinimumHeight(fila1->sizeHint().height());
  lmenu->addWidget(filaBotones);

  auto* fila2 = new QHBoxLayout;
  fila2->setContentsMargins(9, 0, 0, 0);
  fila2->setSpacing(4);
  cmbEmpresa = new TQsCmbCodigo(PnlMenu);
  cmbEmpresa->setObjectName(QStringLiteral("cmbEmpresa"));
  cmbEmpresa->setMinimumWidth(400);
  {
    // Both the Base/Text and the Button/ButtonText roles are set because styles differ in which
    // pair they use to paint a combo.
    QPalette pc = cmbEmpresa->palette();
    pc.setColor(QPalette::Base, ColorQt(clInfoBk, pc));
    pc.setColor(QPalette::Button, ColorQt(clInfoBk, pc));
    pc.setColor(QPalette::Text, QColor(0, 0, 128));
    pc.setColor(QPalette::ButtonText, QColor(0, 0, 128));
    cmbEmpresa->setPalette(pc);
    QFont f = cmbEmpresa->font();
    f.setBold(true);
    cmbEmpresa->setFont(f);
  }
  PnlFiltQbe = Panel(PnlMenu, "PnlFiltQbe");
  auto* lfq = new QHBoxLayout(PnlFiltQbe);
  lfq->setContentsMargins(0, 0, 0, 0);
  TBtnFiltro = Boton(PnlFiltQbe, "TBtnFiltro", QStringLiteral("Ejecutar Filtros"), Glifo(QStringLiteral("▼"), QColor(0x555555)));
  TBtnFiltro->setFixedSize(36, 25);
  lfq->addWidget(TBtnFiltro);
  SpFiltroFecha = Boton(PnlMenu, "SpFiltroFecha", QStringLiteral("Seleccionar X Fecha Auditoria"), TQsFecha::Glifo());
  SpFiltroFecha->setFixedSize(25, 25);
  SpFiltroFecha->setIconSize(QSize(18, 18));
  PnlFecFilt = Panel(PnlMenu, "PnlFecFilt");
  PnlFecFilt->setMinimumSize(210, 25);
  // Starts hidden and takes no room in the row until it is shown.
  PnlFecFilt->hide();
  fila2->addWidget(cmbEmpresa);
  fila2->addWidget(PnlFiltQbe);
  fila2->addWidget(SpFiltroFecha);
  fila2->addWidget(PnlFecFilt);
  fila2->addStretch();
  lmenu->addLayout(fila2);

  auto* lq = new QVBoxLayout(PnlQuorvex);
  lq->setContentsMargins(2, 2, 2, 2);
  ImgQuorvex = new QLabel(PnlQuorvex);
  ImgQuorvex->setObjectName(QStringLiteral("ImgQuorvex"));
  ImgQuorvex->setToolTip(QStringLiteral("Acerca de Quorvex"));
  ImgQuorvex->setAlignment(Qt::AlignCenter);
  {
    QFont f = FuenteModulo(16);
    f.setBold(true);
    ImgQuorvex->setFont(f);
    ImgQuorvex->setText(QStringLiteral("QUORVEX"));
    QPalette pl = ImgQuorvex->palette();
    pl.setColor(QPalette::WindowText, QColor(0x1F, 0x4E, 0x79));
    ImgQuorvex->setPalette(pl);
  }
  // The label asks for no width of its own, so the text can be cut when the window is narrow.
  ImgQuorvex->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  lq->addWidget(ImgQuorvex);
  // This spacer supplies the width that the label does not ask for: 185 less the two side margins
  // of 2 gives 181, and 181 + 2 + 2 makes the panel prefer exactly its maximum of 185. Change the
  // three numbers together.
  lq->addSpacerItem(new QSpacerItem(185 - 4, 0, QSizePolicy::Preferred, QSizePolicy::Minimum));
  raiz->addWidget(GridPanel1);

  // ---- the data: grid and record view in one place, the audit panel, the status bar
  PnlFrmPrncpal = Panel(this, "PnlFrmPrncpal");
  auto* lp = new QVBoxLayout(PnlFrmPrncpal);
  lp->setContentsMargins(0, 0, 0, 0);
  Panel2 = Panel(PnlFrmPrncpal, "Panel2");
  lp->addWidget(Panel2);
  auto* l2 = new QVBoxLayout(Panel2);
  l2->setContentsMargins(0, 0, 0, 0);
  l2->setSpacing(0);
  PnlGrdFrm = Panel(Panel2, "PnlGrdFrm");
  PnlGrdFrm->setMinimumHeight(120);
  auto* lg = new QGridLayout(PnlGrdFrm);
  lg->setContentsMargins(4, 4, 4, 4);
  DBGFrm = new TQuorvexDBgrid(PnlGrdFrm);
  DBGFrm->setObjectName(QStringLiteral("DBGFrm"));
  DBGFrm->SetColorFilaA(TQuorvexDBgrid::KFormaColorFilaA);
  DBGFrm->SetColorFilaB(TQuorvexDBgrid::KFormaColorFilaB);
  DBGFrm->SetColorFoco(TQuorvexDBgrid::KFormaColorFoco);
  // The colours the user saved at an earlier close, over the design ones (asking to save them and
  // never reading them back would lose the user's choice).
  DBGFrm->LeerColores();
  DBGFrm->SetDataSource(dtsFrm);
  ScBFrm = new QScrollArea(PnlGrdFrm);
  ScBFrm->setObjectName(QStringLiteral("ScBFrm"));
  ScBFrm->setFrameShape(QFrame::NoFrame);
  // No vertical bar at the design size; with large fonts or a small host window it appears rather
  // than leaving the bottom of the record view out of reach.
  ScBFrm->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  ScBFrm->setWidgetResizable(true);
  // Made without a parent because the scroll area takes ownership in setWidget. Its children are
  // the record view's controls, which AplicarDerechosForma searches through ScBFrm.
  FRecordView = new QWidget;
  FRecordView->setObjectName(QStringLiteral("ScBFrmContenido"));
  FRecordView->setContentsMargins(6, 6, 6, 6);
  FRecordView->setAutoFillBackground(true);
  ScBFrm->setWidget(FRecordView);
  ScBFrm->hide();
  // Grid and record view share cell 0, 0, so they have the same place and size. The form switches
  // between them by showing or hiding the scroll area, which covers the grid; the grid itself
  // stays visible beneath.
  lg->addWidget(DBGFrm, 0, 0);
  lg->addWidget(ScBFrm, 0, 0);
  l2->addWidget(PnlGrdFrm, 1);

  pnlAuditor = Panel(Panel2, "pnlAuditor");
  pnlAuditor->setMinimumHeight(38);
  pnlAuditor->setFrameShape(QFrame::StyledPanel);
  auto* la = new QHBoxLayout(pnlAuditor);
  la->setContentsMargins(6, 2, 6, 2);
  auto* lblUsuario = new QLabel(QStringLiteral("Usuario"), pnlAuditor);
  lblUsuario->setObjectName(QStringLiteral("LblUsuario"));
  DBEUsuario = new TDBEdit(pnlAuditor);
  DBEUsuario->setObjectName(QStringLiteral("DBEUsuario"));
  DBEUsuario->SetMaxLength(8);
  DBEUsuario->SetDataField(QStringLiteral("act_usua"));
  // Room for the eight characters of the maximum length at the width of a W, plus 12 pixels for
  // the frame and margins, so the widest user code fits in the current font.
  DBEUsuario->setMinimumWidth(QFontMetrics(font()).horizontalAdvance(QLatin1Char('W')) * 8 + 12);
  lblUsuario->setBuddy(DBEUsuario);
  auto* lblFecha = new QLabel(QStringLiteral("Fecha/Hora"), pnlAuditor);
  lblFecha->setObjectName(QStringLiteral("LblFecha"));
  DBEFecha = new TDBEdit(pnlAuditor);
  DBEFecha->setObjectName(QStringLiteral("DBEFecha"));
  DBEFecha->SetDataField(QStringLiteral("act_hora"));
  // Measured on a full date and time, so that it grows with the font.
  DBEFecha->setMinimumWidth(QFontMetrics(font()).horizontalAdvance(QStringLiteral("00/00/0000 00:00:00")) + 16);
  lblFecha->setBuddy(DBEFecha);
  dbrgAuditor = new TDBRadioGroup(pnlAuditor);
  dbrgAuditor->setObjectName(QStringLiteral("dbrgAuditor"));
  dbrgAuditor->SetColumns(3);
  dbrgAuditor->SetItems({QStringLiteral("Adicionó"), QStringLiteral("Modificó"), QStringLiteral("Temporal")});
  // The values pair with the captions by position: A with "Adicionó", M with "Modificó", T with
  // "Temporal". Reordering one list without the other would show the wrong state.
  dbrgAuditor->SetValues({QStringLiteral("A"), QStringLiteral("M"), QStringLiteral("T")});
  dbrgAuditor->SetDataField(QStringLiteral("act_esta"));
  // The audit fields are for reading only, so the user can neither type in them nor reach them
  // with Tab.
  for (QWidget* w : QList<QWidget*>{DBEUsuario, DBEFecha, dbrgAuditor}) w->setEnabled(false);
  la->addWidget(lblUsuario);
  la->addWidget(DBEUsuario);
  la->addSpacing(12);
  la->addWidget(lblFecha);
  la->addWidget(DBEFecha);
  la->addSpacing(12);
  la->addWidget(dbrgAuditor);
  la->addStretch();
  l2->addWidget(pnlAuditor);

  PnlStatus = Panel(Panel2, "PnlStatus");
  PnlStatus->setMinimumHeight(22);
  auto* ls = new QHBoxLayout(PnlStatus);
  ls->setContentsMargins(0, 1, 0, 1);
  ls->setSpacing(2);
  Panel4 = PanelEstado(PnlStatus, "Panel4", 71);
  PD = PanelEstado(PnlStatus, "PD", 217);
  {
    QFont f = PD->font();
    f.setItalic(true);
    PD->setFont(f);
  }
  pnlEmpresa = PanelEstado(PnlStatus, "pnlEmpresa", 132);
  pnlEmpresa->setAlignment(Qt::AlignCenter);
  pnlUsuario = PanelEstado(PnlStatus, "pnlUsuario", 149);
  pnlPrograma = PanelEstado(PnlStatus, "pnlPrograma", 80);
  pnlMotor = PanelEstado(PnlStatus, "pnlMotor", 9);
  // Minimum and maximum are both 9, which fixes the width: the cell is a colour mark that
  // IniciarSesion paints for the engine.
  pnlMotor->setMaximumWidth(9);
  for (QLabel* l : {Panel4, PD, pnlEmpresa, pnlUsuario, pnlPrograma, pnlMotor}) ls->addWidget(l);
  // All the spare width of the status bar goes to the hint cell.
  ls->setStretchFactor(PD, 1);
  // The hint panel takes what is left and gives way in a narrow window.
  PD->setMinimumWidth(0);
  PD->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  l2->addWidget(PnlStatus);
  raiz->addWidget(PnlFrmPrncpal, 1);
  // The controls are bound last, once the whole strip exists, to the same source as the grid, so
  // they follow its current row.
  for (TDBEdit* e : {DBEUsuario, DBEFecha}) e->SetDataSource(dtsFrm);
  dbrgAuditor->SetDataSource(dtsFrm);
  PD->setText(TextoAyudaDefecto());
}

// Needs MMnFrm from ConstruirVentana. It creates the menus and their items; the form's own
// commands are connected in GnNormaFormCreate.
void TfrmFormaMaestro::ConstruirMenu() {
  MnuArchivo = MMnFrm->addMenu(QStringLiteral("&Archivo"));
  MnuArchivo->setObjectName(QStringLiteral("MnuArchivo"));
  PresentacionPreliminar1 = Accion(MnuArchivo, "PresentacionPreliminar1", QStringLiteral("Presentacion Preliminar"));
  PrepararPagina1 = Accion(MnuArchivo, "PrepararPagina1", QStringLiteral("Preparar Página ..."));
  Imprimir1 = Accion(MnuArchivo, "Imprimir1", QStringLiteral("Imprimir ..."));
  GenerarReportes1 = Accion(MnuArchivo, "GenerarReportes1", QStringLiteral("Generar Reportes"));

  MnuEdicion = MMnFrm->addMenu(QStringLiteral("&Edición"));
  MnuEdicion->setObjectName(QStringLiteral("MnuEdicion"));
  SpbCortar = Accion(MnuEdicion, "SpbCortar", QStringLiteral("Cortar Registro"));
  // The action exists but is not shown; ControlesDeFuncion still lists it, so it can be enabled
  // without being visible.
  SpbCortar->setVisible(false);
  spCopiar = Accion(MnuEdicion, "spCopiar", QStringLiteral("Copiar Registro"));
  SpbPegar = Accion(MnuEdicion, "SpbPegar", QStringLiteral("Pegar Registro"));
  MnuEdicion->addSeparator();
  QBE1 = Accion(MnuEdicion, "QBE1", QStringLiteral("QBE"));
  Tabla1 = Accion(MnuEdicion, "Tabla1", QStringLiteral("Tabla"));
  MnuEdicion->addSeparator();
  BorradoenGrupo1 = Submenu(MnuEdicion, "BorradoenGrupo1", QStringLiteral("Borrado en Grupo"));
  LogRegistro1 = Accion(BorradoenGrupo1, "LogRegistro1", QStringLiteral("Log Registro"));
  LogGeneral1 = Accion(BorradoenGrupo1, "LogGeneral1", QStringLiteral("Log General"));
  ActualizacionenGrupo1 = Submenu(MnuEdicion, "ActualizacionenGrupo1", QStringLiteral("Actualizacion en Grupo"));
  LogRegistro2 = Accion(ActualizacionenGrupo1, "LogRegistro2", QStringLiteral("Log Registro"));
  LogGeneral2 = Accion(ActualizacionenGrupo1, "LogGeneral2", QStringLiteral("Log General"));

  MnuExportar = MMnFrm->addMenu(QStringLiteral("E&xportar"));
  MnuExportar->setObjectName(QStringLiteral("MnuExportar"));
  Texto1 = Accion(MnuExportar, "Texto1", QStringLiteral("Texto"));
  MnuIExportXML = Accion(MnuExportar, "MnuIExportXML", QStringLiteral("XML"));
  // These pointers, like the other null ones below, have no item at this point. They are set
  // explicitly because ControlesDeFuncion reads them and leaves the null ones out.
  MnuIExportExcel = nullptr;
  MnuIExportAccess = nullptr;

  Herramientas1 = MMnFrm->addMenu(QStringLiteral("Herramientas"));
  Herramientas1->setObjectName(QStringLiteral("Herramientas1"));
  Correo2 = nullptr;
  MnuSumatoria = MnuCalculadora = nullptr;
  MnuReportes = MnuGraficas = MnuCombinacionWord = nullptr;

  MnuAyuda = MMnFrm->addMenu(QStringLiteral("?"));
  MnuAyuda->setObjectName(QStringLiteral("MnuAyuda"));
  MnuAyuda->menuAction()->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F1));
  // The shortcut opens the menu (a menu's own action does nothing when triggered).
  connect(MnuAyuda->menuAction(), &QAction::triggered, this, [this] {
    if (!MnuAyuda->isVisible()) MMnFrm->setActiveAction(MnuAyuda->menuAction());
  });
  Ayuda1 = Accion(MnuAyuda, "Ayuda1", QStringLiteral("Ayuda"));
  SepCalculadora = MnuAyuda->addSeparator();
  zzz1 = Accion(MnuAyuda, "zzz1", QStringLiteral("Calculadora"));
  MnuAyuda->addSeparator();
  AcercadeQuorvex1 = Accion(MnuAyuda, "AcercadeQuorvex1", QStringLiteral("Acerca de Quorvex"));

  // An action set directly on the menu bar, with no menu under it. It serves as a caption:
  // IniciarSesion gives it the engine and server text.
  InfoBde = MMnFrm->addAction(QString());
  InfoBde->setObjectName(QStringLiteral("InfoBde"));
  MnuParametros = nullptr;
  PpFiltro = new QMenu(this);
  PpFiltro->setObjectName(QStringLiteral("PpFiltro"));
}

QMenu* TfrmFormaMaestro::PpMGrilla() const { return DBGFrm->PpMGrilla(); }

void TfrmFormaMaestro::GnNormaFormCreate() {
  // 1. The run-time component list.
  CrearListaComponentes();
  // 2-4. "&Parámetros" just before "?", with the feature-flag and linked-library items.
  MnuParametros = new QMenu(QStringLiteral("&Parámetros"), this);
  MnuParametros->setObjectName(QStringLiteral("MnuParametros"));
  MnuParametros->menuAction()->setObjectName(QStringLiteral("MnuParametrosAccion"));
  // insertMenu places it before the given action, so the help menu stays last among the menus.
  MMnFrm->insertMenu(MnuAyuda->menuAction(), MnuParametros);
  MnuIGnDigif = Accion(MnuParametros, "MnuIGnDigif", QStringLiteral("Digi&Flags"));
  // The codes are tested at the click because CargarDigiflags refills the list at each change of
  // company.
  connect(MnuIGnDigif, &QAction::triggered, this, [this] {
    Proteger([this] {
      if (FCodigosDigiflags.isEmpty() || !GDigiflags) return;
      GDigiflags(*this, FCodigosDigiflags);
    });
  });
  MnuParametrosDependInfo = Accion(MnuParametros, "MnuParametrosDependInfo", QStringLiteral("Librerías Vinculadas"));
  connect(MnuParametrosDependInfo, &QAction::triggered, this, [this] {
    Proteger([this] {
      if (GDependencias) GDependencias(*this);
    });
  });
  // Off until CargarDigiflags finds at least one code for this program.
  MnuIGnDigif->setEnabled(false);
  MnuParametrosDependInfo->setEnabled(bool(GDependencias));
  // 5. The module's language component.
  QLngDefiQuorvex();
  // 6. The dataset-log list of the form, for the session user.
  FListaLogs = std::make_unique<TQDatasetLogList>(this, Sesion().CodigoUsuario);

  // Every later feature's control starts disabled; the form's own commands are wired.
  for (int f = 0; f <= int(TFuncionForma::AcercaDe); ++f)
    for (QObject* o : ControlesDeFuncion(TFuncionForma(f))) Habilitar(o, false);
  // Qt does not support exceptions that leave a slot, so the handlers that may raise are run
  // inside Proteger.
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { Proteger([this] { SpeedButton1Click(); }); });
  connect(Tabla1, &QAction::triggered, this, [this] { Proteger([this] { Tabla1Click(); }); });
  connect(QBE1, &QAction::triggered, this, [this] { Proteger([this] { QBE1Click(); }); });
  // The button or action itself is captured and passed on, because it is the key under which
  // AsignarClickReporte stored the handler. Five controls can thus share one route and still run
  // different code.
  for (QObject* c : QList<QObject*>{spbPreview, spbReporte, PresentacionPreliminar1, Imprimir1, PrepararPagina1}) {
    if (auto* b = qobject_cast<QToolButton*>(c))
      connect(b, &QToolButton::clicked, this, [this, c] { Proteger([this, c] { EventoClickReportes(c); }); });
    else if (auto* a = qobject_cast<QAction*>(c))
      connect(a, &QAction::triggered, this, [this, c] { Proteger([this, c] { EventoClickReportes(c); }); });
  }
  DBQbe1->OnClick = [this] {
    // The query itself is the component's; the form refuses with pending changes first.
    ValidarDtsState(DataSetMaestro());
  };
  connect(cmbEmpresa, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (FEnInicio) return;
    // The change re-runs the query: unsaved work would be lost. The user saves, discards or
    // stays in the company.
    if (!ResolverCambiosPendientes()) {
      // Putting the old company back would fire this same signal again and ask the user twice; the
      // blocker keeps it quiet until the end of this block.
      const QSignalBlocker b(cmbEmpresa);
      cmbEmpresa->setCurrentIndex(FIndiceEmpresa);
      return;
    }
    // Recorded before the change is carried out, so the next refusal returns to the company now
    // shown in the combo.
    FIndiceEmpresa = i;
    Proteger([this] { cmbEmpresaChange(); });
  });
  // A null field means that the row or the whole dataset changed. Changes to a single field are
  // ignored, since they cannot make the dataset empty or fill it.
  dtsFrm->OnDataChange = [this](TDataSource&, TField* f) {
    if (!f) dtsFrmDataChange();
  };
  // The key is passed by reference: the handler can set it to 0 to swallow it.
  DBGFrm->OnKeyDown = [this](int& key, Qt::KeyboardModifiers shift) { DBGFrmKeyDown(key, shift); };
  DBGFrm->OnKeyPress = [this](QChar& key) { DBGFrmKeyPress(key); };
  DBGFrm->OnDblClick = [this] { Proteger([this] { DBGFrmDblClick(); }); };
  // The navigator reports its buttons' hints by signal, with an empty text when the pointer leaves
  // one; both then share the status cell with the other controls' hints.
  connect(QNvgdrFrm, &TQNavegador::MostrarHint, this, [this](const QString& h) {
    if (h.isEmpty())
      ObjectMouseLeave();
    else
      PD->setText(h);
  });
  // Covers the controls that have a tool tip so far; IniciarSesion calls it again for those that
  // get theirs later.
  ConectarAyudas(this);
}

// ---------------------------------------------------------------- helpers

TClientDataSet* TfrmFormaMaestro::DataSetMaestro() const { return qobject_cast<TClientDataSet*>(dtsFrm->DataSet()); }

QString TfrmFormaMaestro::UsuarioSesion() const { return Sesion().CodigoUsuario; }
QString TfrmFormaMaestro::CodigoPrograma() const { return Sesion().CodigoPrograma; }

// The title is also kept in a field because the message boxes and the application title use it as
// well.
void TfrmFormaMaestro::SetTituloForma(const QString& t) {
  FTituloForma = t;
  setWindowTitle(t);
}

// The barrier between the form's code and Qt's event loop: whatever the function raises is shown
// to the user and the call returns normally. A caller that must know whether the work finished has
// to set a flag as its last step, as ResolverCambiosPendientes does. Lack of memory is passed on,
// because showing a message would itself need memory.
void TfrmFormaMaestro::Proteger(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    AppException(&e);
  } catch (...) {
    AppException(nullptr);
  }
}

// Shows an error to the user; a null pointer stands for something thrown that is not a standard
// exception. Waiting cursors are removed first, all the nested ones, even for an EAbort, since the
// code that set them may have been cut short. EAbort itself is silent: it is how the Before hooks
// cancel an operation.
void TfrmFormaMaestro::AppException(const std::exception* e) {
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  if (e && dynamic_cast<const EAbort*>(e)) return;
  const auto* ex = e ? dynamic_cast<const Exception*>(e) : nullptr;
  // The letter is chosen from the most specific case to the least: R for resources, D for the
  // database, C for conversions, X for other exceptions, and G stays when there is no exception
  // object. It is taken before the message is translated, so the replacement cannot change the
  // class that is tested.
  QString tipo = QStringLiteral("G");
  if (e) {
    // Some classes are told apart by name and not by type, which is why TExcepcionTraducida
    // carries the name over.
    const QString clase = ex ? ex->ClassName() : QString();
    if (dynamic_cast<const std::bad_alloc*>(e) || clase == QLatin1String("EOutOfResources"))
      tipo = QStringLiteral("R");
    else if (dynamic_cast<const EDatabaseError*>(e))
      tipo = QStringLiteral("D");
    else if (clase == QLatin1String("EConvertError") || clase == QLatin1String("EVariantTypeCastError"))
      tipo = QStringLiteral("C");
    else
      tipo = QStringLiteral("X");
  }
  // An engine's English text is told in Spanish, naming the fields as the user sees them.
  std::unique_ptr<Exception> traducida;
  if (ex) {
    QList<const TDataSet*> datos;
    for (TClientDataSet* ds : DataSetsEditables()) datos << ds;
    const QString mensaje = MensajeErrorMotor(ex->Message(), EtiquetasDeCampos(datos));
    if (mensaje != ex->Message()) {
      // Replaced only when the text changed. The unique_ptr is declared outside this block because
      // ex points into it until the end of the function.
      traducida = std::make_unique<TExcepcionTraducida>(mensaje, ex->ClassName());
      ex = traducida.get();
    }
  }
  const QString faltaLibreria = QStringLiteral("No se ha sido posible cargar la librería de Errores: QOrError.dll.");
  std::unique_ptr<Exception> copia;
  // A standard exception that is not of the library's own class is wrapped in one, because the
  // host's function takes that type. ex stays null, and the fallback below reads the text from e.
  if (e && !ex) copia = std::make_unique<Exception>(QString::fromUtf8(e->what()));
  try {
    PGnMostrarErrorHost(this, FTituloForma, tipo, ex ? ex : copia.get(), faltaLibreria);
  } catch (const Exception& falta) {
    // Without the host's error library the message still reaches the user.
    const QString texto = ex ? ex->Message() : (e ? QString::fromUtf8(e->what()) : QString());
    // The user sees the original error first, then, two line breaks below, the reason why the
    // usual error window could not be shown. An empty original leaves only the second text.
    MessageBoxQ(texto.isEmpty() ? falta.Message() : texto + QStringLiteral("\r\r") + falta.Message(), FTituloForma,
                mtError, mbOK);
  }
}

void TfrmFormaMaestro::CambiarAltura(int Alto) { AplicarAlturaMaxima(this, Alto); }

void TfrmFormaMaestro::CambiarTamano(int Alto, int Ancho) { AplicarTamanoMaximo(this, Alto, Ancho); }

// Runs the call on the form's own connection. The base version takes its arguments in another
// order: the input goes last there.
int TfrmFormaMaestro::ExecRemoteFunction(const QString& nombre, const QVariant& entrada, QString& error, QVariantList& salida) {
  return TFrmCliAncestro::ExecRemoteFunction(DCOMCnction, nombre, error, salida, entrada);
}

// Puts the form's hook in front of the dataset's own BeforePost and keeps the old one so that
// BeforePostMaestro can call it. A null dataset is ignored.
void TfrmFormaMaestro::RegistrarBeforePost(TDataSet* ds) {
  if (!ds) return;
  // A second registration must do nothing: it would store the form's own hook as the previous one,
  // and each post would then call itself without end.
  for (const TRegistroBeforePost& r : ListaBeforePost)
    if (r.DataSet == ds) return;
  ListaBeforePost << TRegistroBeforePost{ds, ds->BeforePost};
  // Assigned after the old handler was copied on the line above; the other way round the old one
  // would be lost.
  ds->BeforePost = [this](TDataSet& d) { BeforePostMaestro(d); };
}

// ---------------------------------------------------------------- features and rights

QList<QObject*> TfrmFormaMaestro::ControlesDeFuncion(TFuncionForma f) const {
  // A menu is switched through the action that opens it, so the menu bar shows it greyed out. A
  // null menu gives a null, which is removed at the end.
  auto menu = [](QMenu* m) -> QObject* { return m ? m->menuAction() : nullptr; };
  QList<QObject*> r;
  // The one place that ties a feature to its controls: the start-up loop, ActivarFuncion and the
  // rights all go through it. A new button or menu item that belongs to a feature must be added
  // here, or it will not follow them.
  switch (f) {
    case TFuncionForma::CopiarPegar: r = {SpeedButton2, SpeedButton4, spCopiar, SpbPegar}; break;
    case TFuncionForma::CortarRegistro: r = {SpbCortar}; break;
    case TFuncionForma::BorradoGrupo: r = {LogRegistro1, LogGeneral1}; break;
    case TFuncionForma::ActualizacionGrupo: r = {LogRegistro2, LogGeneral2}; break;
    case TFuncionForma::ExportarTexto: r = {Texto1}; break;
    case TFuncionForma::ExportarXml: r = {MnuIExportXML}; break;
    case TFuncionForma::ExportarExcel: r = {SpExportaExcel, MnuIExportExcel}; break;
    case TFuncionForma::ExportarAccess: r = {spAccessExport, MnuIExportAccess}; break;
    case TFuncionForma::Reportes: r = {spbReporte, spbPreview, PresentacionPreliminar1, Imprimir1, PrepararPagina1}; break;
    case TFuncionForma::GestorReportes: r = {GenerarReportes1}; break;
    case TFuncionForma::ReportesDinamicos: r = {SpdBttnReportes, menu(MnuReportes)}; break;
    case TFuncionForma::Graficas: r = {SpdBttnGraph, menu(MnuGraficas)}; break;
    case TFuncionForma::CombinacionWord: r = {SpBAyuda, menu(MnuCombinacionWord)}; break;
    case TFuncionForma::Correo: r = {SpdBttnCorreo, Correo2}; break;
    case TFuncionForma::Notas: r = {NotasQuorvex}; break;
    case TFuncionForma::FiltroFecha: r = {SpFiltroFecha}; break;
    case TFuncionForma::FiltrosGuardados: r = {TBtnFiltro}; break;
    case TFuncionForma::Sumatoria: r = {MnuSumatoria}; break;
    case TFuncionForma::Calculadora: r = {MnuCalculadora, zzz1}; break;
    case TFuncionForma::Ayuda: r = {Ayuda1}; break;
    case TFuncionForma::AcercaDe: r = {ImgQuorvex, AcercadeQuorvex1}; break;
  }
  // Features whose menu items have not been created still list them as null, so callers get only
  // real objects.
  r.removeAll(nullptr);
  return r;
}

// The features not named here depend on no right. For the group operations one of the two rights
// is enough to enable both items; AplicarDerechosForma hides the one that is not granted.
bool TfrmFormaMaestro::DerechoPermite(TFuncionForma f) const {
  const TDerechos& d = FDerechos;
  switch (f) {
    case TFuncionForma::Reportes:
    case TFuncionForma::ReportesDinamicos:
    case TFuncionForma::Graficas:
    case TFuncionForma::CombinacionWord:
    case TFuncionForma::ExportarExcel:
    case TFuncionForma::ExportarAccess:
      return d.Concede(drImprimir);
    case TFuncionForma::CopiarPegar:
      return d.Concede(drInsertar);
    case TFuncionForma::BorradoGrupo:
      return d.Concede(drBorGrupoRegistro) || d.Concede(drBorGrupoGeneral);
    case TFuncionForma::ActualizacionGrupo:
      return d.Concede(drActGrupoRegistro) || d.Concede(drActGrupoGeneral);
    default:
      return true;
  }
}

// Records the request and enables the controls only if the rights allow it too. A feature asked
// for with its right denied therefore stays disabled, while FActivas still holds true.
void TfrmFormaMaestro::ActivarFuncion(TFuncionForma f, bool activa) {
  bool hallada = false;
  for (auto& a : FActivas)
    if (a.first == f) {
      a.second = activa;
      hallada = true;
    }
  // One entry per feature: a repeated call changes the existing pair above and does not add
  // another.
  if (!hallada) FActivas << qMakePair(f, activa);
  const bool permite = activa && DerechoPermite(f);
  for (QObject* o : ControlesDeFuncion(f)) Habilitar(o, permite);
}

// One handler per control: storing another for the same control replaces the first.
void TfrmFormaMaestro::AsignarClickReporte(QObject* control, std::function<void()> handler) {
  FClicksReporte.insert(control, std::move(handler));
}

// The dataset's state is checked before the handler, and an exception raised by the check skips
// it. A control without a handler does nothing more.
void TfrmFormaMaestro::EventoClickReportes(QObject* control) {
  ValidarDtsState(DataSetMaestro());
  if (const auto it = FClicksReporte.constFind(control); it != FClicksReporte.constEnd() && *it) (*it)();
}

// Starts from the buttons shown now, so the change touches only the one given.
void TfrmFormaMaestro::PonerVisible(TNavigateBtn b, bool visible) {
  TButtonSet v = QNvgdrFrm->VisibleButtons();
  QNvgdrFrm->SetVisibleButtons(visible ? v + b : v - b);
}

// Buttons are only taken away here, never added, so one that was already hidden stays hidden. For
// example, with first, prior, next, last, insert, delete, edit, post and cancel shown, and only
// insert and delete denied, the two go and post and cancel remain for editing.
void TfrmFormaMaestro::AplicarDerechosNavegador(TQNavegador* nav, const TDerechos& d, bool principal) {
  TButtonSet v = nav->VisibleButtons();
  if (d.Niega(drConsultar)) v = v - TButtonSet{nbFirst, nbPrior, nbNext, nbLast};
  if (d.Niega(drModificar)) {
    v = v - nbEdit;
    // Without this, typing in a bound control would start an edit even though the button is gone.
    if (nav->DataSource()) nav->DataSource()->SetAutoEdit(false);
  }
  if (d.Niega(drInsertar)) v = v - nbInsert;
  if (d.Niega(drBorrar)) v = v - nbDelete;
  if (d.Niega(drModificar) && d.Niega(drInsertar) && d.Niega(drBorrar)) {
    // Post and cancel have a use as long as one kind of change is allowed, so they go only when
    // all three are denied. The dataset then becomes read-only as well, which also covers changes
    // that do not come from the navigator.
    v = v - TButtonSet{nbPost, nbCancel};
    if (nav->DataSource() && nav->DataSource()->DataSet()) nav->DataSource()->DataSet()->SetReadOnly(true);
  }
  nav->SetVisibleButtons(v);
  Q_UNUSED(principal);
}

// Both the session's user type string and FTipo must be up to date before this call: the rights
// are worked out from them together.
void TfrmFormaMaestro::AplicarDerechos() {
  FDerechos = CalcularDerechos(Sesion().TipoUsuario, FTipo.Letra, int(FTipo.Empresa.size()));
  AplicarDerechosForma();
}

void TfrmFormaMaestro::AplicarDerechosForma() {
  // A reference, not a copy: the changes made below, such as those that follow from a denied
  // consult, stay in FDerechos and are seen later by the hooks and by ActivarFuncion.
  TDerechos& d = FDerechos;
  // The record view's datasets go into the change log whatever the rights: an unrestricted user's
  // changes are logged too.
  for (TQNavegador* nav : ScBFrm->findChildren<TQNavegador*>())
    if (auto* ds = nav->DataSource() ? qobject_cast<SClientDataSet*>(nav->DataSource()->DataSet()) : nullptr)
      if (!ds->SMainTable().trimmed().isEmpty() && !FListaLogs->Contains(ds)) FListaLogs->Add(ds);
  // The list was made in the constructor with the user of that moment, so the user is set again
  // now that the login is done.
  FListaLogs->SetUsua(Sesion().CodigoUsuario);
  if (!d.Aplicar) {
    // With no restrictions to apply, the buttons stay as they are and only the record of what is
    // shown is brought up to date.
    BtnNavigator = QNvgdrFrm->VisibleButtons();
    return;
  }
  // 1. Consult N: no moving, no modifying or printing, no query by example.
  if (d.Niega(drConsultar)) {
    // Set before the steps below, which then treat modifying and printing as denied without
    // testing the consult right again.
    d.Flags[drModificar] = d.Flags[drImprimir] = QStringLiteral("N");
    DBQbe1->setEnabled(false);
    QBE1->setEnabled(false);
  }
  // 2, 3 and 7 on the main navigator.
  if (d.Niega(drModificar)) dtsFrm->SetAutoEdit(false);
  AplicarDerechosNavegador(QNvgdrFrm, d, true);
  // 4. Print N: every print and export control (and what enabled them later stays off).
  if (d.Niega(drImprimir))
    for (TFuncionForma f : {TFuncionForma::Reportes, TFuncionForma::Graficas, TFuncionForma::ReportesDinamicos,
                            TFuncionForma::CombinacionWord, TFuncionForma::ExportarExcel, TFuncionForma::ExportarAccess})
      for (QObject* o : ControlesDeFuncion(f)) Habilitar(o, false);
  // 5. Every navigator of the record view (its dataset is in the change log already); 6. done above.
  for (TQNavegador* nav : ScBFrm->findChildren<TQNavegador*>()) {
    // Each navigator has its own try, so a failure in one does not keep the rights from being
    // applied to the rest.
    try {
      AplicarDerechosNavegador(nav, d, false);
    } catch (...) {
    }
  }
  // 8. Group operations by their flags.
  BorradoenGrupo1->menuAction()->setVisible(d.Concede(drBorGrupoRegistro) || d.Concede(drBorGrupoGeneral));
  // The submenu shows if either right is granted, and inside it each item follows its own.
  LogRegistro1->setVisible(d.Concede(drBorGrupoRegistro));
  LogGeneral1->setVisible(d.Concede(drBorGrupoGeneral));
  ActualizacionenGrupo1->menuAction()->setVisible(d.Concede(drActGrupoRegistro) || d.Concede(drActGrupoGeneral));
  LogRegistro2->setVisible(d.Concede(drActGrupoRegistro));
  LogGeneral2->setVisible(d.Concede(drActGrupoGeneral));
  // 9. What the navigator shows now.
  BtnNavigator = QNvgdrFrm->VisibleButtons();
}

// ---------------------------------------------------------------- start-up

void TfrmFormaMaestro::showEvent(QShowEvent* e) {
  // Start-up waits for the first show because by then the subclass's constructor has run and can
  // have put its dataset in dtsFrm. FIniciado is set only after a complete start, so a failed one
  // is tried again at the next show; FEnInicio stops a show that arrives in the middle of it.
  TFrmCliAncestro::showEvent(e);
  if (!FIniciado && !FEnInicio) Proteger([this] { FormCreate(); });
}

// Gives one size and look to the components that the subclass placed, wherever they are in the
// form. It may run again after a failed start, so it must not add anything twice.
void TfrmFormaMaestro::VestirComponentes() {
  for (TQPField* p : findChildren<TQPField*>()) {
    p->setIcon(TQPField::Glifo());
    p->setFixedSize(28, 28);
  }
  for (TQsFecha* f : findChildren<TQsFecha*>()) f->setFixedSize(28, 28);
  for (TQSDBQbe* q : findChildren<TQSDBQbe*>()) {
    q->setIcon(TQSDBQbe::Glifo());
    q->setIconSize(QSize(22, 22));
    q->setFixedSize(28, 28);
  }
  for (TQNavegador* n : findChildren<TQNavegador*>()) {
    n->setFixedHeight(28);
    // The default hints are set only when all of the navigator's are empty; a single one set by
    // the subclass keeps its whole list.
    bool sinHints = true;
    for (const QString& h : n->Hints())
      if (!h.isEmpty()) sinHints = false;
    if (sinHints) n->SetHints(TQNavegador::HintsDefecto());
    // The main navigator was connected in the constructor. The others are marked with a property
    // when connected, so a repeated start does not connect them a second time.
    if (n != QNvgdrFrm && !n->property("qvxAyudaForma").toBool()) {
      n->setProperty("qvxAyudaForma", true);
      connect(n, &TQNavegador::MostrarHint, this, [this](const QString& h) {
        if (h.isEmpty())
          ObjectMouseLeave();
        else
          PD->setText(h);
      });
    }
  }
}

// Puts the form's hooks on the application and on the master dataset. It must run before
// IniciarSesion, because the first query opened there already needs AfterOpenMaestro for the count
// and the editing state.
void TfrmFormaMaestro::InstalarGanchos() {
  // The application's exception handler: the controls' errors reach the user as the form's own do.
  if (!FManejadorInstalado) {
    // The previous handler is kept for the destructor. The flag stops a second start from saving
    // the form's own handler as the previous one.
    FManejadorAnterior = FijarManejadorExcepcion([this](const Exception& e) { AppException(&e); });
    FManejadorInstalado = true;
  }
  // BeforeDeleteMaestro asks for the confirmation itself; with both on, the user would be asked
  // twice for one delete.
  QNvgdrFrm->SetConfirmDelete(false);
  gBoActivarSound = false;
  TClientDataSet* ds = DataSetMaestro();
  // Once: a start-up that failed and runs again must not take its own hooks for the subclass's.
  if (!ds || FGanchos == ds) return;
  FGanchos = ds;
  // The subclass's handlers are saved before they are replaced, and each form hook calls the saved
  // one once its own checks have passed.
  FAfterOpen = ds->AfterOpen;
  FBeforeDelete = ds->BeforeDelete;
  FBeforeEdit = ds->BeforeEdit;
  FBeforeInsert = ds->BeforeInsert;
  ds->AfterOpen = [this](TDataSet& d) { AfterOpenMaestro(d); };
  ds->BeforeDelete = [this](TDataSet& d) { BeforeDeleteMaestro(d); };
  ds->BeforeEdit = [this](TDataSet& d) { BeforeEditMaestro(d); };
  ds->BeforeInsert = [this](TDataSet& d) { BeforeInsertMaestro(d); };
  // The record count follows what the server takes (inserts and deletes).
  ds->AfterApplyUpdates = [this, anterior = ds->AfterApplyUpdates](TClientDataSet& d) {
    Panel4->setText(QString::number(CantidadRegistros()));
    if (anterior) anterior(d);
  };
}

// The one-time start. The steps depend on each other: the filter decision and the hooks come
// before the connection, and the login comes last because it opens the queries. An exception
// leaves the form without FIniciado, and Proteger in showEvent reports it.
void TfrmFormaMaestro::FormCreate() {
  if (FIniciado || FEnInicio) return;
  FEnInicio = true;
  // The destructor clears the flag on every way out, exceptions included; otherwise a failed start
  // would block all later attempts.
  struct TFin {
    bool& Bandera;
    ~TFin() { Bandera = false; }
  } fin{FEnInicio};
  TSesionModulo& s = Sesion();
  // 1. Title, feature-flag codes, the client's address.
  FijarTituloAplicacion(FTituloForma);
  FCodigosDigiflags.clear();
  FIp = TQDatasetLog::DireccionMaquina();
  gStSqlExcel.clear();
  // 2. The components' looks.
  VestirComponentes();
  // 3. Session values and the connection's identity.
  const QString usuarioSistema = qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME")).left(255);
  FFiltroInicial = false;
  if (TClientDataSet* ds = DataSetMaestro(); ds && !s.FiltroHost.trimmed().isEmpty()) {
    // Names are taken from both the fields and the field definitions, because before the first
    // open the dataset may have only one of the two. The host's filter is used only if it names
    // one of them.
    QStringList campos = ds->FieldNames();
    for (int i = 0; i < ds->FieldDefs().Count(); ++i) campos << ds->FieldDefs()[i].Name;
    FFiltroInicial = FiltroNombraCampo(s.FiltroHost, campos);
  }
  if (!s.CodigoUsuario.isEmpty()) pnlUsuario->setText(usuarioSistema + QStringLiteral(":") + s.CodigoUsuario);
  // A first reading from the host's string, needed to ask for the login; the server's answer may
  // replace it in IniciarSesion.
  FTipo = LeerTipoUsuario(s.TipoUsuario);
  FEmpresaSesion = FTipo.Empresa;
  const TIdentidadConexion id{s.Protocolo, s.Servidor, s.PublicKeyToken};
  ConfigurarConexion(*DCOMCnction, id);
  // 4. The hooks.
  InstalarGanchos();
  // 5. Connect.
  AbrirConexion(*DCOMCnction, id);
  // 6. Log in.
  IniciarSesion();
  FIniciado = true;
}

// Logs in and finishes the start with what the server answers. An exception here abandons the
// start. The rights are applied before the companies and the first query, so data is not opened
// while the rights are still unknown.
void TfrmFormaMaestro::IniciarSesion() {
  TSesionModulo& s = Sesion();
  IAppServer* srv = DCOMCnction->AppServer();
  QVariantList respuesta;
  QString error;
  bool okEmpresa = false;
  const int empresa = FTipo.Empresa.toInt(&okEmpresa);
  // The positions in this list are the contract with the server. A company code that is not a
  // number is sent as 0.
  const QVariantList solicitud{s.ClaveLogin,      s.CodigoUsuario, s.Password, QString(FTipo.Letra), okEmpresa ? empresa : 0,
                               s.CodigoPrograma, FIp,             s.Protocolo};
  const int r = srv->ProgramLogin(solicitud, respuesta, error);
  // 1 is always an error. 2 goes on to the hand-over check below even with an error text. Another
  // value fails only if there is a text: 0 with an empty text continues, 0 with "x" raises.
  if (r == 1 || (r != 2 && !error.trimmed().isEmpty()))
    throw Exception(QStringLiteral("Error al iniciar sesión: ") + error);
  // 7.
  pnlPrograma->setText(s.CodigoPrograma);
  ListaBeforePost.clear();
  Lista.clear();
  gArCopia.clear();
  Bandera = true;
  gStMaquina = TQDatasetLog::NombreMaquina();
  // 8. The one-time hand-over, from the host's library and from the per-user setting.
  const QString traspaso = ConsumirTraspasoSesion();
  QString cusVerK;
  {
    QSettings ajustes(QStringLiteral("Quorvex"), QStringLiteral("Quorvex"));
    // The group is looked for first so that a machine without it does not get an empty one
    // written.
    if (ajustes.childGroups().contains(QStringLiteral("CoSymUndoAsq"))) {
      ajustes.beginGroup(QStringLiteral("CoSymUndoAsq"));
      cusVerK = ajustes.value(QStringLiteral("CusVerK")).toString();
      // Blanked as soon as it is read: the value serves one start only.
      ajustes.setValue(QStringLiteral("CusVerK"), QString());
      ajustes.endGroup();
    }
  }
  // 9.
  if (r == 2 && traspaso.isEmpty() && cusVerK.isEmpty())
    throw QuorvexException(QStringLiteral(
        "No ha ejecutado el programa a través del Menú QUORVEX HCM o el tiempo de sesión ha sido superado."));
  // 10. The answer.
  auto texto = [&](int i) { return respuesta.value(i).toString(); };
  // The answer is read by position, and one that is missing gives an empty text or false and does
  // not fail. Used here: 0 to 2 engine and caption, 3 and 4 the block, 6 to 8 the companies, 9 and
  // 10 version and date, 11 the user type, 13 the date format, 14 the threads, 15 the trace.
  gStSvrVersion = texto(9);
  gStSvrDate = texto(10);
  // At least 1, so a 0 or a text that is not a number cannot leave the program without threads. A
  // shorter answer keeps the value it had.
  if (respuesta.size() > 14) gSmCantHilos = qMax(1, respuesta.value(14).toInt());
  FTraza = respuesta.size() > 15 && respuesta.value(15).toBool();
  // 11. Access check. Stopping here must not take the host down: the start-up raises instead.
  if (s.CodigoUsuario.isEmpty())
    throw QuorvexException(QStringLiteral("Quorvex\rNo Existe Usuario de Conexión a Quorvex!!"));
  if (respuesta.value(4).toBool()) {
    // The server's own explanation is preferred; the fixed text is used when it is blank.
    const QString bloqueo = texto(3).trimmed();
    throw QuorvexException(bloqueo.isEmpty()
                               ? QStringLiteral("Quorvex\rVerifique Permisos de Usuarios y Empresas. Bloqueado Acceso!")
                               : QStringLiteral("Quorvex\r") + bloqueo);
  }
  // 12. Engine, rights.
  FMotor = texto(0);
  // The server's string holds the user's own letter, company and flags, each read at its own
  // position: the host's string only asked for the login.
  if (!texto(11).isEmpty()) {
    FTipo = LeerTipoUsuario(texto(11));
    FEmpresaSesion = FTipo.Empresa;
    // Written back to the session before AplicarDerechos, which reads the string from there and
    // not from FTipo.
    s.TipoUsuario = texto(11);
  }
  AplicarDerechos();
  for (TQPField* p : findChildren<TQPField*>()) p->SetServidor(DCOMCnction);
  NotasQuorvex->setToolTip(QStringLiteral("Notas ") + TituloAplicacion());
  // 13. The engine's caption and colour.
  InfoBde->setText(TextoInfoBde(FMotor, texto(1), texto(2), s.Protocolo));
  // Red for ORA, blue for MSSQL and green for any other engine. An active trace takes precedence
  // over all of them.
  TColor color = FMotor == QLatin1String("ORA") ? clRed : FMotor == QLatin1String("MSSQL") ? clBlue : clGreen;
  if (FTraza) color = 0x06FFFF;
  {
    QPalette p = pnlMotor->palette();
    p.setColor(QPalette::Window, ColorQt(color, p));
    pnlMotor->setPalette(p);
  }
  // 14. Companies and the rest of the start.
  if (respuesta.value(6).toBool()) {
    LlenarEmpresas(texto(7), texto(8));
    // Clears the mark left by the colours set up so far, so that closing asks to save only what
    // the user changes afterwards.
    DBGFrm->SetColoresCambiados(false);
    // The format goes first so that the query component already has it when it is initialised and
    // the first query runs.
    AplicarFormatoFecha(texto(13));
    InicializarQbe();
    if (TClientDataSet* ds = DataSetMaestro()) {
      QDtstLgFrm->SetDataSet(ds);
      QDtstLgFrm->SetEnabled(true);
      QDtstLgFrm->SetUsuario(s.CodigoUsuario);
      // Done after InicializarQbe, when the dataset has been opened: the list filled below can
      // then include fields that exist only once it is open.
      RegistrarBeforePost(ds);
      for (TField* f : ds->Fields()) Lista << f->FieldName();
    }
    gBoCopyPaste = false;
    DBGFrm->LlenarMenuColumnas();
  } else {
    // Without companies there is nothing to list or change: every right goes.
    FDerechos.Aplicar = true;
    FDerechos.Flags.fill(QStringLiteral("N"));
    AplicarDerechosForma();
    MessageBoxQ(QStringLiteral("El Usuario \"") + s.CodigoUsuario +
                    QStringLiteral("\" no tiene permisos para la(s) empresa(s) del sistema."),
                TituloAplicacion(), mtError, mbOK);
  }
  // 15.
  ConectarAyudas(this);
}

// Fills the combo from two parallel comma lists, codes and names. The signals are blocked because
// clearing and filling would otherwise start a query for each change; the caller runs
// cmbEmpresaChange once afterwards.
void TfrmFormaMaestro::LlenarEmpresas(const QString& codigos, const QString& nombres) {
  const QStringList c = ListaTextoComas(codigos);
  const QStringList n = ListaTextoComas(nombres);
  cmbEmpresa->blockSignals(true);
  cmbEmpresa->Limpiar();
  // If there are fewer names than codes, value returns an empty text and the company is still
  // listed.
  for (int i = 0; i < c.size(); ++i) cmbEmpresa->AgregarItem(n.value(i), c[i]);
  // The session's company is chosen when it is in the list; if not, the first one, so that a list
  // with items has a current one.
  if (!cmbEmpresa->SeleccionarCodigo(FEmpresaSesion.trimmed()) && cmbEmpresa->count() > 0) cmbEmpresa->setCurrentIndex(0);
  // "All companies" are the user's own.
  DBQbe1->FEmpresasUsuario.clear();
  // Code 0 stands for all the companies, so it is not one of them: from "0,1,5" the list gets 1
  // and 5.
  for (const QString& codigo : c)
    if (codigo.trimmed() != QLatin1String("0")) DBQbe1->FEmpresasUsuario << codigo.trimmed();
  FIndiceEmpresa = cmbEmpresa->currentIndex();
  cmbEmpresa->blockSignals(false);
}

// Changes the short date format everywhere it is held: the global settings and the query
// components of all the windows. A blank format keeps the current one.
void TfrmFormaMaestro::AplicarFormatoFecha(const QString& formato) {
  if (formato.trimmed().isEmpty()) return;
  // Taken before it is replaced: the session's client date is still written in the old format, and
  // at the end it must be read with it and written again with the new one. A text that cannot be
  // read stays as it was.
  const QString anterior = FormatoFechaCorta();
  FijarFormatoFechaCorta(formato);
  FormatSettings().ShortDateFormat = formato;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* q = qobject_cast<TQSDBQbe*>(w)) q->SetFormatoFecha(formato);
    for (TQSDBQbe* q : w->findChildren<TQSDBQbe*>()) q->SetFormatoFecha(formato);
  }
  for (TQSDBQbe* q : findChildren<TQSDBQbe*>()) q->SetFormatoFecha(formato);
  TSesionModulo& s = Sesion();
  if (const QDate d = LeerTextoFecha(s.FechaCliente, anterior); d.isValid()) s.FechaCliente = TextoFecha(d, formato);
}

void TfrmFormaMaestro::InicializarQbe() {
  // The component is initialised before cmbEmpresaChange, which hands it the company and may run a
  // query through it.
  DBQbe1->Inicializar(Auditor());
  cmbEmpresaChange();
  TClientDataSet* ds = DataSetMaestro();
  if (!ds) return;
  if (!FFiltroInicial) {
    // cmbEmpresaChange may already have opened the dataset through the query component; opening is
    // needed only when it did not.
    if (!ds->Active()) ds->Open();
  } else {
    PrimeraConsultaConFiltro();
  }
  if (Auditor())
    for (const char* c : {"act_usua", "act_hora", "act_esta"})
      if (TField* f = ds->FindField(QLatin1String(c))) f->SetVisible(true);
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

// Opens the dataset with the filter received from the host in place of the usual empty query. If
// no row matches, it starts a new one filled with the filter's values. FFiltroInicial is cleared
// only at the end, so later company changes go back to their own query.
void TfrmFormaMaestro::PrimeraConsultaConFiltro() {
  TClientDataSet* ds = DBQbe1->Dataset() ? DBQbe1->Dataset() : DataSetMaestro();
  auto* sds = qobject_cast<SClientDataSet*>(ds);
  const QString tabla = sds ? sds->SMainTable() : QString();
  const QString alias = AliasTablaPrincipal(ds->CommandText(), tabla);
  // The filter's fields are qualified with the main table's alias when there is one, so a name
  // that is also in a joined table is not ambiguous. With alias A the prefix is "A.".
  const QString prefijo = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
  const QString filtro = Sesion().FiltroHost;
  // Closed first, because the command text of an open query is about to be replaced.
  ds->Close();
  ds->SetCommandText(SqlFiltroInicial(ds->CommandText(), prefijo, DBQbe1->Tag() == 1, QString::number(TagAplicacion()), filtro));
  // The form's parameters, as for every query by example.
  if (DBQbe1->OnSetupParametros) DBQbe1->OnSetupParametros();
  ds->Open();
  if (ds->IsEmpty()) {
    // The dataset is left in insert state for the user to complete and post. For someone without
    // the insert right BeforeInsertMaestro raises EAbort here.
    ds->Append();
    QString cond = filtro;
    bool seguir = true;
    // Takes one condition per turn: HallarVariyValor receives the text and the flag and must move
    // them forward, or the loop would not end. A condition on an unknown field is skipped.
    while (seguir && !cond.trimmed().isEmpty()) {
      QString valor, variable;
      HallarVariyValor(cond, seguir, valor, variable);
      TField* f = ds->FindField(variable);
      // The filter may name the field with its table: "A.COD_EMPR" is not found as it stands, so
      // the part after the last dot, COD_EMPR, is tried.
      if (!f && variable.contains(QLatin1Char('.'))) f = ds->FindField(variable.mid(variable.lastIndexOf(QLatin1Char('.')) + 1));
      if (!f) continue;
      if (IsTextType(f->DataType())) {
        f->SetAsString(valor);
      } else {
        bool ok = false;
        // Numbers are read with the default locale, so the decimal sign is the user's. A value
        // that does not convert leaves the field unset instead of storing 0.
        const double v = QLocale().toDouble(valor, &ok);
        if (ok) f->SetValue(v);
      }
    }
  }
  FFiltroInicial = false;
}

// Loads the feature-flag codes of this program and enables their menu item if there are any. It
// uses CdsTemporal, which other steps of the form use too, so that dataset's content does not
// survive the call.
void TfrmFormaMaestro::CargarDigiflags() {
  FCodigosDigiflags.clear();
  CdsTemporal->Close();
  CdsTemporal->SetCommandText(
      QStringLiteral(" SELECT COD_VARI FROM GN_DDIGI \r\n WHERE UPPER(LTRIM(RTRIM(COD_PROG))) = :P_COD_PROG "));
  // The list is emptied first because CdsTemporal is reused and may keep the parameters of its
  // last query.
  CdsTemporal->Params().Clear();
  // Trimmed and upper-cased to match what the query does to the column, so a difference in case or
  // padding does not hide a code.
  CdsTemporal->Params().CreateParam(TFieldType::ftString, QStringLiteral("P_COD_PROG")).SetValue(CodigoPrograma().trimmed().toUpper());
  CdsTemporal->Open();
  for (CdsTemporal->First(); !CdsTemporal->Eof(); CdsTemporal->Next())
    FCodigosDigiflags << CdsTemporal->FieldByName(QStringLiteral("COD_VARI"))->AsString().trimmed().toUpper();
  CdsTemporal->Close();
  MnuIGnDigif->setEnabled(!FCodigosDigiflags.isEmpty());
}

// Tells the user at a glance whether the selected company is the user's own: the normal panel
// colour if it is, the tool tip colour if it is another.
void TfrmFormaMaestro::ColorPaneles(bool propia) {
  for (QLabel* l : {Panel4, PD, pnlUsuario, pnlPrograma, pnlEmpresa}) {
    QPalette p = l->palette();
    p.setColor(QPalette::Window, ColorQt(propia ? clBtnFace : clInfoBk, palette()));
    l->setPalette(p);
  }
}

// Moves the whole form to the company in the combo: header, query, rights to insert, server,
// flags, language and currency. The application's Tag is set early because the later steps, down
// to the currency symbol, read the company from it.
void TfrmFormaMaestro::cmbEmpresaChange() {
  const QString codigo = cmbEmpresa->CodigoActual().trimmed();
  DBQbe1->FCodEmpr = codigo;
  CdsGnEmpre->Close();
  CdsGnEmpre->Params().ParamByName(QStringLiteral("PSM_COD_EMPR")).SetValue(codigo.toInt());
  CdsGnEmpre->Open();
  pnlEmpresa->setText(CdsGnEmpre->IsEmpty() ? QString() : CdsGnEmpre->FieldByName(QStringLiteral("INI_EMPR"))->AsString().trimmed());
  if (codigo != QLatin1String("0")) {
    FEmpresaSesion = codigo;
    FijarTagAplicacion(codigo.toInt());
    // The insert button returns only if this method took it away. If the rights had removed it,
    // the flag is false and it stays hidden.
    if (FInsertQuitado) {
      PonerVisible(nbInsert, true);
      FInsertQuitado = false;
    }
    // 1=0 holds for no row, so the query leaves the grid empty for the new company. It is skipped
    // while a host filter is waiting, since PrimeraConsultaConFiltro will run that query.
    if (!FFiltroInicial && DBQbe1->Dataset()) DBQbe1->Kquery(QStringLiteral(" AND 1=0"));
    ColorPaneles(codigo == FTipo.Empresa.trimmed());
  } else {
    FijarTagAplicacion(0);
    // With all companies selected a new row would belong to none, so insert is hidden. The test
    // keeps a repeated call from losing the flag: the second time the button is already hidden,
    // and reading it again would record false.
    if (!FInsertQuitado) FInsertQuitado = QNvgdrFrm->VisibleButtons().Contiene(nbInsert);
    PonerVisible(nbInsert, false);
    if (!FFiltroInicial && DBQbe1->Dataset())
      DBQbe1->Kquery(DBQbe1->Tag() == 1 ? QStringLiteral(" AND 1=0") : QStringLiteral(" WHERE 1=0"));
  }
  // Taken after the insert button was shown or hidden, so the record matches the navigator.
  BtnNavigator = QNvgdrFrm->VisibleButtons();
  DCOMCnction->AppServer()->AsignaEmpresa({TagAplicacion()});
  CargarDigiflags();
  // The texts are loaded before Traducir applies them to the form and, if it exists, to the
  // module's data object.
  InicLanguage(*CdsTemporal, TagAplicacion(), CodigoPrograma());
  Traducir(this);
  if (QObject* dm = ObjetoModulo(TObjetoModulo::DtmPzOrbel)) Traducir(dm);
  ObtenerSimboloMoneda(*CdsTemporal, TagAplicacion(), FSimboloMoneda);
  FormatSettings().CurrencyString = FSimboloMoneda;
}

// ---------------------------------------------------------------- record-state hooks

qint64 TfrmFormaMaestro::CantidadRegistros() const {
  // The count taken at the open plus the net of inserts and deletes applied since: 120 rows with 3
  // inserts and 1 delete applied give 122. This avoids another count query after each change.
  const TClientDataSet* cds = DataSetMaestro();
  return FCantidad + (cds && cds->Active() ? cds->NetoAplicado() : 0);
}

// Runs after each open of the master dataset: sets the editing state, works out the record count
// and lastly calls the subclass's handler, which therefore sees the count already made.
void TfrmFormaMaestro::AfterOpenMaestro(TDataSet& ds) {
  dtsFrm->SetAutoEdit(FDerechos.Concede(drModificar));
  auto* cds = qobject_cast<TClientDataSet*>(&ds);
  // -1 asks for all the rows at once, which is replaced by packets of 50000. A limit chosen by the
  // subclass is respected.
  if (cds && cds->PacketRecords() == -1) cds->SetPacketRecords(50000);
  FCantidad = ds.RecordCount();
  // From 50000 up, RecordCount may be only the rows of the first packet and not the total, so the
  // server is asked. With 49999 the number is taken as it is.
  if (FCantidad >= 50000 && cds) {
    CdsTemporal->Close();
    CdsTemporal->SetCommandText(SqlConteo(cds->CommandText()));
    CdsTemporal->Params().Clear();
    // The count query needs the same parameters as the original. The company comes from the
    // application's Tag and the others are copied by name; one that the dataset does not have is
    // left out.
    for (const QString& p : ParametrosDistintos(CdsTemporal->CommandText())) {
      if (p.compare(QLatin1String("P_COD_EMPR"), Qt::CaseInsensitive) == 0) {
        CdsTemporal->Params().CreateParam(TFieldType::ftInteger, p).SetValue(TagAplicacion());
      } else if (const TParam* q = cds->Params().FindParam(p)) {
        CdsTemporal->Params().AddParam(*q);
      }
    }
    CdsTemporal->Open();
    // If the count returns no row, the number of rows fetched stays as the best known.
    if (!CdsTemporal->IsEmpty()) FCantidad = CdsTemporal->Fields()[0]->AsVariant().toLongLong();
    CdsTemporal->Close();
  }
  Panel4->setText(QString::number(FCantidad));
  if (ds.IsEmpty()) {
    // There is nothing to edit in an empty dataset, and with AutoEdit on, typing in a control
    // would start a row without asking for an insert.
    if (QToolButton* b = QNvgdrFrm->Boton(nbEdit)) b->setEnabled(false);
    dtsFrm->SetAutoEdit(false);
  }
  if (FAfterOpen) FAfterOpen(ds);
}

// Repeats the editing state at each change of row, because a dataset can become empty by a delete
// or stop being so by an insert without a new open. AutoEdit is first set from the rights and then
// turned off if there are no rows.
void TfrmFormaMaestro::dtsFrmDataChange() {
  TDataSet* ds = dtsFrm->DataSet();
  if (!ds || !ds->Active()) return;
  dtsFrm->SetAutoEdit(FDerechos.Concede(drModificar));
  if (ds->IsEmpty()) {
    if (QToolButton* b = QNvgdrFrm->Boton(nbEdit)) b->setEnabled(false);
    dtsFrm->SetAutoEdit(false);
  }
}

void TfrmFormaMaestro::BeforeInsertMaestro(TDataSet& ds) {
  // The hook stops the operation whatever started it: navigator, keyboard or code. EAbort cancels
  // it, and AppException shows no message for it.
  if (FDerechos.Niega(drInsertar)) throw EAbort();
  if (FBeforeInsert) FBeforeInsert(ds);
}

void TfrmFormaMaestro::BeforeEditMaestro(TDataSet& ds) {
  if (FDerechos.Niega(drModificar)) throw EAbort();
  if (FBeforeEdit) FBeforeEdit(ds);
}

// The right is checked before asking, so a user who cannot delete is not asked. The subclass's
// handler runs only after the confirmation, when the delete is really going ahead.
void TfrmFormaMaestro::BeforeDeleteMaestro(TDataSet& ds) {
  if (FDerechos.Niega(drBorrar)) throw EAbort();
  if (MessageBoxQ(KEliminarRegistro, TituloAplicacion(), mtConfirmation, mbYesNo) == mrNo)
    throw EAbort();
  if (FBeforeDelete) FBeforeDelete(ds);
}

// Shared by all the datasets registered with RegistrarBeforePost; the one being posted is found by
// its address and only its own earlier handler is called.
void TfrmFormaMaestro::BeforePostMaestro(TDataSet& ds) {
  for (const TRegistroBeforePost& r : ListaBeforePost) {
    if (r.DataSet != &ds) continue;
    // The time is the server's, so rows from machines with different clocks can be compared. It is
    // set before the earlier handler, which can then read or replace it. A dataset without the
    // field is posted without it.
    if (TField* f = ds.FindField(QStringLiteral("ACT_HORA"))) f->SetValue(DCOMCnction->AppServer()->BuscarFechaServidor());
    if (r.Anterior) r.Anterior(ds);
    return;
  }
}

// ---------------------------------------------------------------- grid, views, hints

void TfrmFormaMaestro::DBGFrmKeyDown(int& key, Qt::KeyboardModifiers shift) {
  Q_UNUSED(shift);
  // Data grids of this kind add a row when the user goes past the last one. This stops it for a
  // user without the insert right; with the right, or without an open dataset, the key follows its
  // normal course.
  TDataSet* ds = dtsFrm->DataSet();
  if (!ds || !ds->Active() || FDerechos.Concede(drInsertar)) return;
  const bool abajo = key == Qt::Key_Down;
  // Tab moves to the next row only from the last column, so in the others it is left alone.
  const bool tabFinal = key == Qt::Key_Tab && DBGFrm->currentIndex().column() == DBGFrm->model()->columnCount() - 1;
  if (!abajo && !tabFinal) return;
  // The check moves the cursor and brings it back, so the controls are frozen to keep the user
  // from seeing it. Each call must have its EnableControls, also when an exception passes, or the
  // screen would stay frozen.
  ds->DisableControls();
  try {
    // Whether this is the last row is known by trying to move on. On row 3 of 3 Next reaches the
    // end, the cursor stays and the key is swallowed; on row 2 it moves to 3, and Prior returns it
    // to 2 for the grid to handle the key.
    ds->Next();
    if (ds->Eof())
      key = 0;
    else
      ds->Prior();
  } catch (...) {
    ds->EnableControls();
    throw;
  }
  ds->EnableControls();
}

void TfrmFormaMaestro::DBGFrmKeyPress(QChar& key) {
  const QModelIndex i = DBGFrm->currentIndex();
  const TField* f = i.isValid() && DBGFrm->Modelo() ? DBGFrm->Modelo()->FieldAt(i.column()) : nullptr;
  // A Tag of 1 on a field marks it as upper case. The key is changed before the grid receives it,
  // so the editor shows the capital letter from the start.
  if (f && f->Tag() == 1 && key >= QLatin1Char('a') && key <= QLatin1Char('z')) key = key.toUpper();
}

void TfrmFormaMaestro::SpeedButton1Click() {
  // The grid is a Tab stop only while the record view does not cover it.
  DBGFrm->setFocusPolicy(ScBFrm->isHidden() ? Qt::NoFocus : Qt::StrongFocus);
  if (ScBFrm->isVisible()) {
    ScBFrm->hide();
    // The focus goes to the view that is now on top; left in the hidden one, the keyboard would
    // have no visible target.
    DBGFrm->setFocus();
  } else {
    ScBFrm->show();
    ScBFrm->raise();
    ScBFrm->setFocus();
  }
}

void TfrmFormaMaestro::Tabla1Click() {
  // Same switch as SpeedButton1Click, but the focus is not moved. Here the policy is set after the
  // change, so its test is the other way round.
  ScBFrm->setVisible(ScBFrm->isHidden());
  DBGFrm->setFocusPolicy(ScBFrm->isHidden() ? Qt::StrongFocus : Qt::NoFocus);
}

// Goes through the button, so the state check attached to its OnClick is also made from the menu.
void TfrmFormaMaestro::QBE1Click() { DBQbe1->click(); }

void TfrmFormaMaestro::MostrarAyuda(const QString& hint) { PD->setText(hint.isEmpty() ? TextoAyudaDefecto() : hint); }

void TfrmFormaMaestro::ObjectMouseEnter(QWidget* control) {
  if (control && !control->toolTip().isEmpty()) PD->setText(control->toolTip());
}

void TfrmFormaMaestro::ObjectMouseLeave() { PD->setText(TextoAyudaDefecto()); }

void TfrmFormaMaestro::ConectarAyudas(QWidget* raiz) {
  // Only widgets that have a tool tip at the time of the call are watched. It can be repeated: Qt
  // does not install the same filter twice on an object.
  for (QWidget* w : raiz->findChildren<QWidget*>())
    if (!w->toolTip().isEmpty()) w->installEventFilter(this);
}

void TfrmFormaMaestro::MostrarAdmonTareas() {
  if (!VentanaTareas) return;
  VentanaTareas->showNormal();
  VentanaTareas->raise();
  VentanaTareas->activateWindow();
}

void TfrmFormaMaestro::ApplicationEventsModalBegin() {
  // The form's contents and grids go off; not the form widget itself: a dialog parented to the form
  // would go off with it.
  if (FModales++ > 0) return;
  FDeshabilitados.clear();
  // Disabling moves the focus away: it goes back where it was once the modal window is gone.
  FFocoAntesModal = focusWidget();
  QList<QWidget*> partes = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  // Grids of the form's own window; a dialog the form owns (the one being opened) keeps its grids.
  for (TQuorvexDBgrid* g : findChildren<TQuorvexDBgrid*>())
    if (g->window() == window()) partes << g;
  for (QWidget* w : partes)
    if (!w->isWindow() && w->isEnabled()) {
      // Only parts that were enabled are disabled and noted, so one that the rights had turned off
      // does not come back enabled at the end.
      w->setEnabled(false);
      FDeshabilitados << w;
    }
}

void TfrmFormaMaestro::ApplicationEventsModalEnd() {
  // The form wakes up when the last nested window closes: with two open, the first close leaves 1
  // and does nothing. A call without its beginning is ignored and does not make the count
  // negative.
  if (FModales == 0 || --FModales > 0) return;
  for (const QPointer<QWidget>& w : std::as_const(FDeshabilitados))
    if (w) w->setEnabled(true);
  FDeshabilitados.clear();
  // After the window's own close, which may still move the focus.
  QTimer::singleShot(0, this, [foco = std::exchange(FFocoAntesModal, nullptr)] {
    // By the time this runs the widget may have been disabled or hidden, and giving it the focus
    // would then leave the keyboard without a target.
    if (foco && foco->isEnabled() && foco->isVisible()) foco->setFocus(Qt::OtherFocusReason);
  });
}

// Walks the focus chain itself so that Tab stays among the form's controls, even when the form is
// placed inside a host's window whose chain also holds other widgets.
bool TfrmFormaMaestro::focusNextPrevChild(bool next) {
  QWidget* actual = QApplication::focusWidget();
  if (!actual || !isAncestorOf(actual)) return TFrmCliAncestro::focusNextPrevChild(next);
  for (QWidget* w = actual; w; w = w->parentWidget())
    if (qobject_cast<QAbstractItemView*>(w)) return TFrmCliAncestro::focusNextPrevChild(next);  // grids keep their Tab
  QWidget* w = actual;
  // The chain is a ring, so the walk ends when it returns to the start; after the last control it
  // goes on with the first. The limit is a guard in case the ring changes and the start is never
  // met again.
  for (int vueltas = 0; vueltas < 10000; ++vueltas) {
    w = next ? w->nextInFocusChain() : w->previousInFocusChain();
    if (!w || w == actual) break;
    if (!isAncestorOf(w) || !w->isVisible() || !w->isEnabled() || w->focusPolicy() == Qt::NoFocus) continue;
    if (w->focusProxy()) continue;  // its proxy is in the chain itself
    if (w->window() != window()) continue;
    // The reason is passed on because widgets use it: a line edit, for example, selects its text
    // when reached with Tab.
    w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }
  return TFrmCliAncestro::focusNextPrevChild(next);
}

bool TfrmFormaMaestro::eventFilter(QObject* o, QEvent* e) {
  // Shows or clears the hint as the pointer enters or leaves; the event then goes on to the base
  // class, so the control still receives it.
  if (auto* w = qobject_cast<QWidget*>(o)) {
    if (e->type() == QEvent::Enter) ObjectMouseEnter(w);
    if (e->type() == QEvent::Leave) ObjectMouseLeave();
  }
  return TFrmCliAncestro::eventFilter(o, e);
}

// ---------------------------------------------------------------- close

void TfrmFormaMaestro::closeEvent(QCloseEvent* e) {
  // The questions and the exit notice are made once. Qt can deliver a second close to the same
  // window, and FCerrada lets it pass directly.
  if (!FCerrada) {
    if (!ResolverCambiosPendientes()) {
      // Ignoring the event is what keeps the window open when the user cancels or the save fails.
      e->ignore();
      return;
    }
    // An error in FormClose is shown but does not prevent closing, since the flag is set and the
    // event continues.
    Proteger([this] { FormClose(); });
    FCerrada = true;
  }
  TFrmCliAncestro::closeEvent(e);
}

QList<TClientDataSet*> TfrmFormaMaestro::DataSetsEditables() const {
  // The order is part of the contract: masters before details. ResolverCambiosPendientes applies
  // in this order and cancels in reverse, and AppException uses the same list to name the fields.
  QList<TClientDataSet*> r;
  if (TClientDataSet* ds = DataSetMaestro()) r << ds;
  return r;
}

// Returns true if the caller may go on: nothing was pending, or it was saved or discarded
// completely. Used before closing and before changing company.
bool TfrmFormaMaestro::ResolverCambiosPendientes() {
  auto editando = [](const TClientDataSet* ds) {
    return ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert;
  };
  // A dataset counts both when a row is being edited and when it holds posted changes not yet sent
  // to the server.
  QList<TClientDataSet*> pendientes;
  for (TClientDataSet* ds : DataSetsEditables())
    if (ds && ds->Active() && (editando(ds) || ds->ChangeCount() > 0)) pendientes << ds;
  if (pendientes.isEmpty()) return true;
  const TModalResult r = MessageBoxQ(KGuardarCambiosPendientes, FTituloForma, mtConfirmation, mbYesNoCancel);
  if (r == mrCancel) return false;
  // Becomes true only as the last step of each route. If a Post or a Cancel raises, Proteger shows
  // the error and returns, the flag stays false and the user remains where they were.
  bool hecho = false;
  Proteger([&] {
    if (r == mrNo) {
      // Details first: cancelling a master's insert leaves its details nothing to hang on.
      for (auto it = pendientes.rbegin(); it != pendientes.rend(); ++it) {
        // Two steps: Cancel drops the row still being edited, and CancelUpdates the changes that
        // were posted locally.
        if (editando(*it)) (*it)->Cancel();
        (*it)->CancelUpdates();
      }
      hecho = true;
      return;
    }
    // Open rows are posted first, since ApplyUpdates sends only what is already in the change log.
    for (auto it = pendientes.rbegin(); it != pendientes.rend(); ++it)
      if (editando(*it)) (*it)->Post();
    // Masters are written before their details; a refused row keeps the user here.
    for (TClientDataSet* ds : pendientes)
      if (ds->ChangeCount() > 0 && ds->ApplyUpdates(-1) > 0) return;
    // Reached only if no dataset had refused rows: with -1 ApplyUpdates does not stop at the first
    // error and returns how many there were, and any number above 0 leaves before this line.
    hecho = true;
  });
  return hecho;
}

// Last actions of a form whose changes are already settled: offer to save the grid's colours, then
// tell the server that the program ends.
void TfrmFormaMaestro::FormClose() {
  if (DBGFrm->ColoresCambiados()) {
    if (MessageBoxQ(QStringLiteral("Desea Guardar La Nueva Configuración de Colores de La Grilla"), FTituloForma,
                    mtConfirmation, mbYesNo) == mrYes)
      DBGFrm->GuardarColores();
    // Cleared whether or not they were saved, so the question is not repeated.
    DBGFrm->SetColoresCambiados(false);
  }
  try {
    // The notice is sent only over a live connection, and a failure is ignored, because a lost
    // server must not keep the user from closing the window.
    if (DCOMCnction->Connected()) DCOMCnction->AppServer()->ActualizarSalidas(CodigoPrograma());
  } catch (...) {
  }
}

// The bare base form of PFormCreate.
static const bool GRegistrada = [] {
  // Runs while the module is being loaded, before any form exists. It stores only a way to create
  // the form; the form is built when the function is called.
  RegistrarObjetoModulo(TObjetoModulo::FormaMaestra, [] { return new TfrmFormaMaestro; });
  return true;
}();

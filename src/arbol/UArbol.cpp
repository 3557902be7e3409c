/*
 * Lets the user pick one node of a tree held in database tables and leaves the node, its codes and
 * its path in public members. Construir creates the datasets, then the model, then the widgets;
 * the first show runs FormShow, which opens the list of trees, and choosing one runs
 * CmbArbolClick, which empties the model and reads the top level. Deeper nodes come on demand
 * through QryNodos, or level by level through QryGnAnive once searching is switched on. The node
 * reads depend on gInCodArbo, FSmEmprArbol and FArbolElegido being set first. Handlers report
 * problems by throwing, and Proteger turns that into a message.
 */
#include "UArbol.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "Cursor.h"
#include "DBLookupCombo.h"
#include "Dialogos.h"
#include "Excepciones.h"
#include "Fuentes.h"
#include "SqlLexico.h"

namespace {

// Two places are addressed by position: the line at KLineaPadre and the last one, the ORDER BY.
// SentenciaGnAnive overwrites both, so a line added or removed above the RMT_ANTE condition means
// changing KLineaPadre too.
const char* const KNodos[] = {
    "SELECT A.RMT_ANTE, A.RMT_ANIV, A.COD_NIVE, A.NUM_NIVE, A.IDE_NIVE,",
    "N.NOM_NIVE",
    "FROM GN_ANIVE A, GN_NIVEL N",
    "WHERE (A.COD_EMPR = N.COD_EMPR)",
    "  AND (A.COD_ARBO = N.COD_ARBO)",
    "  AND (A.IDE_ARBO = N.IDE_ARBO)",
    "  AND (A.NUM_NIVE = N.NUM_NIVE)",
    "  AND (A.COD_NIVE = N.COD_NIVE)",
    "  AND (A.IDE_NIVE = N.IDE_NIVE)",
    "  AND (A.COD_EMPR = :P_COD_EMPR)",
    "  AND (A.COD_ARBO = :P_COD_ARBO)",
    "  AND (A.IDE_ARBO = :P_IDE_ARBO)",
    "  AND (A.RMT_ANTE = :P_RMT_ANTE)",
    "  AND ((A.EST_ACTI IS NULL) OR (A.EST_ACTI = 'N') OR (RTRIM(A.EST_ACTI) = ''))",
    "  AND (A.PER_MOVI = 'S')",
    "ORDER BY A.RMT_ANTE, A.RMT_ANIV",
};
constexpr int KLineaPadre = 12;  // the line that QryGnAnive replaces with the level's

const QString KCapFija = QStringLiteral("'S'");

const QString KMsgArbol = QStringLiteral("Debe seleccionar un árbol...");
const QString KMsgCampo = QStringLiteral("Debe seleccionar un campo para realizar la búsqueda...");
const QString KMsgFiltro = QStringLiteral("Debe ingresar un valor al filtro para realizar la búsqueda...");
const QString KMsgNivel = QStringLiteral("Debe seleccionar un nivel del árbol válido...");
const QString KMsgSinMas = QStringLiteral("No se encontraron más coincidencias");

constexpr int KCampoNivel = 0;  // CmbCampo: "Nivel", then "Nombre"

// The strip at the top of the window: the suite's blue fading out, with a small tree drawn on it.
QPixmap FranjaTitulo(int ancho, int alto) {
  // With the 364 by 44 strip used here, top is 11 and bottom is 33, so the trunk runs between
  // those heights at x = 22 and the outer branch sits halfway, at y = 22.
  QPixmap px(ancho, alto);
  QPainter p(&px);
  QLinearGradient g(0, 0, ancho, 0);
  g.setColorAt(0, QColor(0x1F, 0x4E, 0x79));
  g.setColorAt(1, QColor(0xBD, 0xD7, 0xEE));
  p.fillRect(px.rect(), g);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::white, 2));
  const int cx = 22, top = alto / 4, bottom = alto - alto / 4;
  p.drawLine(cx, top, cx, bottom);
  p.drawLine(cx, top + 4, cx + 14, top + 4);
  p.drawLine(cx, bottom, cx + 14, bottom);
  p.drawLine(cx + 14, top + 4, cx + 14, (top + bottom) / 2);
  p.drawLine(cx + 14, (top + bottom) / 2, cx + 26, (top + bottom) / 2);
  p.setBrush(Qt::white);
  for (const QPoint c : {QPoint(cx, top), QPoint(cx + 14, top + 4), QPoint(cx + 14, bottom), QPoint(cx + 26, (top + bottom) / 2)})
    p.drawEllipse(c, 3, 3);
  return px;
}

QStringList Lineas() {
  QStringList r;
  for (const char* s : KNodos) r << QString::fromUtf8(s);
  return r;
}

// The parameter types of the picker's statements.
TFieldType TipoParametro(const QString& nombre) {
  // The node and tree statements share parameter names, so the type is chosen by name alone,
  // ignoring case. A new parameter that is not a small integer needs its own line here, or it
  // falls through to ftSmallint.
  if (nombre.compare(QLatin1String("P_IDE_ARBO"), Qt::CaseInsensitive) == 0) return TFieldType::ftString;
  if (nombre.compare(QLatin1String("P_RMT_ANTE"), Qt::CaseInsensitive) == 0) return TFieldType::ftInteger;
  return TFieldType::ftSmallint;
}

// The dataset's parameters are those of its statement.
void CrearParametros(SClientDataSet* q) {
  // The names are taken from CommandText, so SetSQL has to come before this call. Clearing first
  // drops the parameters of an earlier statement, along with their values.
  q->Params().Clear();
  for (const QString& n : ParametrosDistintos(q->CommandText())) q->Params().CreateParam(TipoParametro(n), n);
}

// A name the statement lacks is skipped silently. FormShow relies on this: it sets the same three
// parameters whichever tree statement is in use, although the open list has no P_COD_ARBO and, for
// company 0, no P_COD_EMPR either.
void FijarParametro(SClientDataSet* q, const char* nombre, const QVariant& valor) {
  if (TParam* p = q->Params().FindParam(QString::fromLatin1(nombre))) p->SetValue(valor);
}

}  // namespace

QStringList SentenciaNodos() { return Lineas(); }

QStringList SentenciaGnAnive() {
  // Works on a fresh copy of the lines, so the statement for the children of one node stays as it
  // is. Ordering by parent and then by node keeps the siblings of a level together.
  QStringList r = Lineas();
  r[KLineaPadre] = QStringLiteral("  AND (A.NUM_NIVE = :P_NUM_NIVE)");
  r.last() = QStringLiteral("ORDER BY A.RMT_ANTE, A.NUM_NIVE, A.RMT_ANIV");
  return r;
}

QStringList SentenciaArboles(int pSmCodEmpr) {
  QStringList r{QStringLiteral(" SELECT * FROM GN_ARBOL            WHERE (IDE_ARBO = :P_IDE_ARBO)     AND (CAP_FIJA = ") + KCapFija +
                QStringLiteral(")")};
  // Company 0 leaves this condition out, which widens the list to the trees of every company.
  if (pSmCodEmpr != 0) r << QStringLiteral(" AND (COD_EMPR = :P_COD_EMPR)");
  return r;
}

QStringList SentenciaArbolFijo() {
  return {QStringLiteral(" SELECT * FROM GN_ARBOL            WHERE (COD_EMPR = :P_COD_EMPR)     AND (IDE_ARBO = :P_IDE_ARBO)     AND "
                         "(COD_ARBO = :P_COD_ARBO)     AND (CAP_FIJA = ") +
          KCapFija + QStringLiteral(")")};
}

// ============================================================================ construction

TFrmGnArbol::TFrmGnArbol(QWidget* owner, const QString& pStIdeArbo, int pSmCodEmpr, TCustomRemoteServer* pConexion)
    : QDialog(owner) {
  // Has to come first, because it creates the dataset and the combo that the lines below
  // configure.
  Construir(pConexion);
  gSmCodEmpr = pSmCodEmpr;
  gStIdeArbo = pStIdeArbo;
  QryGnArbol->SetSQL(SentenciaArboles(pSmCodEmpr));
  CrearParametros(QryGnArbol);
  // Within one company the combo is keyed by the tree's code; when the list spans companies it is
  // keyed by the name. CmbArbolClick does not use the key: it reads code and company from the
  // dataset's row.
  CmbArbol->SetKeyField(pSmCodEmpr != 0 ? QStringLiteral("COD_ARBO") : QStringLiteral("NOM_ARBO"));
  CmbArbol->setEnabled(true);
}

TFrmGnArbol::TFrmGnArbol(QWidget* owner, int pInCodArbo, const QString& pStIdeArbo, int pSmCodEmpr, TCustomRemoteServer* pConexion)
    : QDialog(owner) {
  Construir(pConexion);
  FFijo = true;
  gSmCodEmpr = pSmCodEmpr;
  gStIdeArbo = pStIdeArbo;
  gInCodArbo = pInCodArbo;
  QryGnArbol->SetSQL(SentenciaArbolFijo());
  CrearParametros(QryGnArbol);
  // SentenciaArbolFijo contains :P_COD_ARBO, so the key is the code even for company 0. FormShow
  // needs that, since it preselects the tree by passing gInCodArbo as the key value.
  const bool porCodigo = pSmCodEmpr != 0 || QryGnArbol->Params().FindParam(QStringLiteral("P_COD_ARBO"));
  CmbArbol->SetKeyField(porCodigo ? QStringLiteral("COD_ARBO") : QStringLiteral("NOM_ARBO"));
  CmbArbol->setEnabled(false);
}

TFrmGnArbol::~TFrmGnArbol() {
  // The view goes before the model it shows.
  VstArbol->setModel(nullptr);
}

// Shared by both constructors, which afterwards give QryGnArbol its own statement. Datasets and
// model are created before CrearComponentes, which hands DtsGnArbol to the combo and Modelo to the
// view.
void TFrmGnArbol::Construir(TCustomRemoteServer* pConexion) {
  setObjectName(QStringLiteral("FrmGnArbol"));
  gArInNiveles.fill(0);
  gArInCodNiveles.fill(0);
  ImagenesNiveles();

  QryGnArbol = new SClientDataSet(this);
  QryGnArbol->setObjectName(QStringLiteral("QryGnArbol"));
  QryNodos = new SClientDataSet(this);
  QryNodos->setObjectName(QStringLiteral("QryNodos"));
  QryGnAnive = new SClientDataSet(this);
  QryGnAnive->setObjectName(QStringLiteral("QryGnAnive"));
  for (SClientDataSet* q : {QryGnArbol, QryNodos, QryGnAnive}) {
    q->SetRemoteServer(pConexion);
    q->SetProviderName(QStringLiteral("DtsPTemporal"));
  }
  // These two statements are fixed for the dialog's life; AbrirNodos only changes their parameter
  // values between openings.
  QryNodos->SetSQL(SentenciaNodos());
  CrearParametros(QryNodos);
  QryGnAnive->SetSQL(SentenciaGnAnive());
  CrearParametros(QryGnAnive);
  DtsGnArbol = new SDataSource(this);
  DtsGnArbol->setObjectName(QStringLiteral("DtsGnArbol"));
  DtsGnArbol->SetDataSet(QryGnArbol);

  Modelo = new TModeloArbol(this);
  Modelo->setObjectName(QStringLiteral("Modelo"));
  // The model calls this back when it needs the children of a node, passing the number that goes
  // into P_RMT_ANTE. The wait cursor lasts as long as the local object, so it also goes away if
  // the read throws.
  Modelo->CargaHijos = [this](int rmtAnte) {
    TCursorEspera espera;
    AbrirNodos(QryNodos, "P_RMT_ANTE", rmtAnte);
    return LeerNodos(QryNodos);
  };
  Modelo->AlFallar = [](const QString& m) { MessageDlg(m, mtError, mbOK); };

  CrearComponentes();
  Modelo->Limpiar();
}

// Creates the widgets, lays them out, sets their first state and connects the signals last, so
// that filling the controls does not run a handler.
void TFrmGnArbol::CrearComponentes() {
  setWindowTitle(QStringLiteral("Selección de Niveles"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  AplicarFuenteModulo(this);
  setFixedSize(364, 479);

  ImgTitulo = new QLabel(this);
  ImgTitulo->setObjectName(QStringLiteral("ImgTitulo"));
  ImgTitulo->setPixmap(FranjaTitulo(364, 44));
  ImgTitulo->setFixedHeight(44);
  ImgTitulo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

  LblArbol = new QLabel(QStringLiteral("Árbol"), this);
  LblArbol->setObjectName(QStringLiteral("LblArbol"));
  CmbArbol = new TDBLookupComboBox(this);
  CmbArbol->setObjectName(QStringLiteral("CmbArbol"));
  CmbArbol->SetListField(QStringLiteral("NOM_ARBO"));
  CmbArbol->SetListSource(DtsGnArbol);
  CmbArbol->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  CmbArbol->setMinimumContentsLength(10);
  CmbArbol->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  LblArbol->setBuddy(CmbArbol);

  ChkBuscar = new QCheckBox(QStringLiteral("Buscar"), this);
  ChkBuscar->setObjectName(QStringLiteral("ChkBuscar"));

  GrpBuscar = new QGroupBox(this);
  GrpBuscar->setObjectName(QStringLiteral("GrpBuscar"));
  LblCampo = new QLabel(QStringLiteral("Campo"), GrpBuscar);
  LblCampo->setObjectName(QStringLiteral("LblCampo"));
  CmbCampo = new QComboBox(GrpBuscar);
  CmbCampo->setObjectName(QStringLiteral("CmbCampo"));
  CmbCampo->addItems({QStringLiteral("Nivel"), QStringLiteral("Nombre")});
  // Adding items to an empty combo selects the first one. Resetting to -1 makes the user choose
  // the field, and SpbBuscarClick refuses to search until that is done.
  CmbCampo->setCurrentIndex(-1);
  LblCampo->setBuddy(CmbCampo);
  LblFiltro = new QLabel(QStringLiteral("Filtro"), GrpBuscar);
  LblFiltro->setObjectName(QStringLiteral("LblFiltro"));
  EdtFiltro = new QLineEdit(GrpBuscar);
  EdtFiltro->setObjectName(QStringLiteral("EdtFiltro"));
  EdtFiltro->setMaxLength(90);
  LblFiltro->setBuddy(EdtFiltro);
  SpbBuscar = new QToolButton(GrpBuscar);
  SpbBuscar->setObjectName(QStringLiteral("SpbBuscar"));
  SpbBuscar->setText(QStringLiteral("Buscar"));
  SpbBuscar->setToolTip(QStringLiteral("Buscar"));
  SpbBuscar->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
  SpbBuscar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  // By default a tool button takes focus from the Tab key but not from a click; this gives it
  // both.
  SpbBuscar->setFocusPolicy(Qt::StrongFocus);
  auto* rejilla = new QGridLayout(GrpBuscar);
  rejilla->setContentsMargins(6, 4, 6, 4);
  rejilla->addWidget(LblCampo, 0, 0);
  rejilla->addWidget(CmbCampo, 0, 1);
  rejilla->addWidget(LblFiltro, 1, 0);
  rejilla->addWidget(EdtFiltro, 1, 1);
  rejilla->addWidget(SpbBuscar, 1, 2);
  rejilla->setColumnStretch(1, 1);

  VstArbol = new QTreeView(this);
  VstArbol->setObjectName(QStringLiteral("VstArbol"));
  VstArbol->setHeaderHidden(true);
  VstArbol->setUniformRowHeights(true);
  VstArbol->setEditTriggers(QAbstractItemView::NoEditTriggers);
  VstArbol->setSelectionMode(QAbstractItemView::SingleSelection);
  VstArbol->setIconSize(QSize(16, 16));
  VstArbol->setExpandsOnDoubleClick(true);
  VstArbol->setModel(Modelo);
  // The tree's small font: 8 pixels at the module's size, growing with it.
  QFont chica = FuenteModulo();
  // The factors of 8 cancel out, so the pixel size equals the module's size with a floor of 8: a
  // module size of 10 gives 10, one of 6 still gives 8.
  chica.setPixelSize(std::max(8, qRound(8.0 * TamanoFuenteModulo() / 8.0)));
  VstArbol->setFont(chica);
  Modelo->SetFuente(chica);

  BtnAceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
  BtnAceptar->setObjectName(QStringLiteral("BtnAceptar"));
  BtnAceptar->setDefault(true);

  auto* principal = new QVBoxLayout(this);
  principal->setContentsMargins(0, 0, 0, 8);
  principal->setSpacing(6);
  principal->addWidget(ImgTitulo);
  auto* cuerpo = new QVBoxLayout;
  cuerpo->setContentsMargins(8, 0, 8, 0);
  cuerpo->setSpacing(6);
  auto* filaArbol = new QHBoxLayout;
  filaArbol->addWidget(LblArbol);
  filaArbol->addWidget(CmbArbol, 1);
  cuerpo->addLayout(filaArbol);
  cuerpo->addWidget(ChkBuscar);
  cuerpo->addWidget(GrpBuscar);
  cuerpo->addWidget(VstArbol, 1);
  auto* botones = new QHBoxLayout;
  botones->addStretch(1);
  botones->addWidget(BtnAceptar);
  cuerpo->addLayout(botones);
  principal->addLayout(cuerpo, 1);

  setTabOrder(CmbArbol, ChkBuscar);
  setTabOrder(ChkBuscar, CmbCampo);
  setTabOrder(CmbCampo, EdtFiltro);
  setTabOrder(EdtFiltro, SpbBuscar);
  setTabOrder(SpbBuscar, VstArbol);
  setTabOrder(VstArbol, BtnAceptar);

  // The box starts unticked, so the search controls start disabled.
  HabilitarBusqueda();

  // QComboBox emits activated for a choice by the user, not for a selection made in code. That is
  // why FormShow calls CmbArbolClick itself after preselecting a fixed tree.
  connect(CmbArbol, qOverload<int>(&QComboBox::activated), this, [this](int) { Proteger([this] { CmbArbolClick(); }); });
  // QCheckBox emits clicked for user action and not for setChecked, so ChkBuscarClick can untick
  // the box without calling itself again.
  connect(ChkBuscar, &QCheckBox::clicked, this, [this] { Proteger([this] { ChkBuscarClick(); }); });
  connect(SpbBuscar, &QToolButton::clicked, this, [this] { Proteger([this] { SpbBuscarClick(); }); });
  connect(EdtFiltro, &QLineEdit::textChanged, this, [this] { EdtFiltroChange(); });
  connect(BtnAceptar, &QPushButton::clicked, this, [this] { accept(); });
  // A node's children are read when it opens: by a double click (the view opens it once it has
  // rows), by its expand mark or from the keyboard.
  connect(VstArbol, &QTreeView::doubleClicked, this, [this](const QModelIndex& i) { Proteger([&] { CargarHijos(Modelo->NodoDe(i)); }); });
  connect(VstArbol, &QTreeView::expanded, this, [this](const QModelIndex& i) { Proteger([&] { CargarHijos(Modelo->NodoDe(i)); }); });
  // Lets eventFilter see the keys before the line edit and the dialog's default button do.
  EdtFiltro->installEventFilter(this);
}

// Wraps each handler that can throw at the point where a signal or event calls it, because an
// exception must not travel through Qt's event loop. EAbort ends the action without a message;
// Exception is shown and the window stays open. Other exception types are not caught here.
template <class F>
void TFrmGnArbol::Proteger(F&& f) {
  try {
    f();
  } catch (const EAbort&) {
  } catch (const Exception& e) {
    MessageDlg(e.Message(), mtError, mbOK);
  }
}

// ============================================================================ showing

void TFrmGnArbol::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Centres the window, frame included, on the screen of its parent, or on its own screen when it
  // has no parent. This is repeated at each show, unlike the loading below.
  QScreen* pantalla = parentWidget() ? parentWidget()->screen() : screen();
  if (pantalla) {
    QRect marco = frameGeometry();
    marco.moveCenter(pantalla->availableGeometry().center());
    move(marco.topLeft());
  }
  if (FMostrado) return;
  // Set before FormShow runs, so a failed opening is reported once and not retried on a later
  // show.
  FMostrado = true;
  Proteger([this] { FormShow(); });
  // The combo is disabled for a fixed tree, and a disabled widget cannot take the focus, so the
  // tree view gets it instead.
  if (CmbArbol->isEnabled())
    CmbArbol->setFocus();
  else
    VstArbol->setFocus();
}

void TFrmGnArbol::FormShow() {
  // Parameters are set while the dataset is closed, and the list is then opened with them.
  QryGnArbol->Close();
  FijarParametro(QryGnArbol, "P_IDE_ARBO", gStIdeArbo);
  FijarParametro(QryGnArbol, "P_COD_EMPR", gSmCodEmpr);
  FijarParametro(QryGnArbol, "P_COD_ARBO", gInCodArbo);
  QryGnArbol->Open();
  if (FFijo) {
    CmbArbol->SetKeyValue(gInCodArbo);
    // A negative index means the fixed tree was not among the rows. No tree counts as chosen then,
    // and the view stays empty.
    if (CmbArbol->currentIndex() >= 0) CmbArbolClick();
  }
  gBoArbolCargado = false;
}

// ============================================================================ the tree

void TFrmGnArbol::CmbArbolClick() {
  // The values below come from the dataset's current row, so there must be a selection and an
  // open, non-empty dataset.
  if (CmbArbol->currentIndex() < 0 || !QryGnArbol->Active() || QryGnArbol->IsEmpty()) return;
  gInCodArbo = QryGnArbol->FieldByName(QStringLiteral("COD_ARBO"))->AsInteger();
  // The company is taken from the tree's own row, since gSmCodEmpr may be 0 for every company. It
  // is kept apart so that the caller's input stays unchanged until a node is accepted.
  FSmEmprArbol = QryGnArbol->FieldByName(QStringLiteral("COD_EMPR"))->AsInteger();
  // Must be set before CargarHijos is called at the end, as that method returns at once while no
  // tree is chosen.
  FArbolElegido = true;
  // Node indexes belong to the model's current content, so the last hit and the loaded flag are
  // dropped together with the nodes of the previous tree. Unticking the search box makes the next
  // tick load the new tree in full.
  gvnNode = -1;
  gBoArbolCargado = false;
  ChkBuscar->setChecked(false);
  HabilitarBusqueda();
  Modelo->Limpiar();
  CargarHijos(-1);
}

// Company, tree and kind are common to both node statements; `parametro` names the one that
// differs, P_RMT_ANTE for QryNodos or P_NUM_NIVE for QryGnAnive. Closing first also clears up
// after a read that threw before LeerNodos could close the dataset.
void TFrmGnArbol::AbrirNodos(SClientDataSet* q, const char* parametro, int valor) {
  q->Close();
  FijarParametro(q, "P_COD_EMPR", FSmEmprArbol);
  FijarParametro(q, "P_COD_ARBO", gInCodArbo);
  FijarParametro(q, "P_IDE_ARBO", gStIdeArbo);
  FijarParametro(q, parametro, valor);
  q->Open();
}

std::vector<TNodoNivel> TFrmGnArbol::LeerNodos(SClientDataSet* q) {
  std::vector<TNodoNivel> r;
  // The fields are looked up once, before the loop, and are used only while the dataset is open.
  const TField* ante = q->FieldByName(QStringLiteral("RMT_ANTE"));
  const TField* aniv = q->FieldByName(QStringLiteral("RMT_ANIV"));
  const TField* cod = q->FieldByName(QStringLiteral("COD_NIVE"));
  const TField* num = q->FieldByName(QStringLiteral("NUM_NIVE"));
  const TField* nom = q->FieldByName(QStringLiteral("NOM_NIVE"));
  const int filas = q->DisplayRowCount();
  r.reserve(size_t(filas));
  for (int i = 0; i < filas; ++i) {
    TNodoNivel n;
    // A value that QVariant cannot convert becomes 0, or an empty name, instead of raising an
    // error.
    n.RmtAnte = q->ValueAt(i, ante).toInt();
    n.RmtAniv = q->ValueAt(i, aniv).toInt();
    n.CodNive = q->ValueAt(i, cod).toInt();
    n.NumNive = q->ValueAt(i, num).toInt();
    n.NomNive = q->ValueAt(i, nom).toString();
    r.push_back(std::move(n));
  }
  q->Close();
  return r;
}

void TFrmGnArbol::CargarHijos(int nodo) {
  // Nodes at level KMaxNiveles are not opened further, which matches the levels BtnAceptarClick
  // can store. The top level, -1, has no node to test and passes.
  if (!FArbolElegido || (nodo >= 0 && Modelo->Nodo(nodo).NumNive >= KMaxNiveles)) return;
  Modelo->CargarHijos(nodo);
}

void TFrmGnArbol::CargarArbolCompleto() {
  VstArbol->setUpdatesEnabled(false);
  // Painting is switched back on by the destructor, so the view does not stay frozen when a level
  // fails to load.
  struct TReactivar {
    QWidget* w;
    ~TReactivar() { w->setUpdatesEnabled(true); }
  } reactivar{VstArbol};
  // The first function reads one whole level. The second lets the window repaint during a long
  // load but holds back mouse and keyboard input, so the user cannot pick another tree halfway.
  Modelo->CargarCompleto(
      [this](int nivel) {
        TCursorEspera espera;
        AbrirNodos(QryGnAnive, "P_NUM_NIVE", nivel);
        return LeerNodos(QryGnAnive);
      },
      [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
  // Reached only when the whole load succeeded. After a failure gBoArbolCargado stays false and
  // the next tick of the box tries again.
  gvnNode = -1;
  gBoArbolCargado = true;
}

// ============================================================================ search

void TFrmGnArbol::HabilitarBusqueda() {
  const bool si = ChkBuscar->isChecked();
  // The group comes first in the list, so it is already enabled when its children are.
  for (QWidget* w : std::initializer_list<QWidget*>{GrpBuscar, LblCampo, CmbCampo, LblFiltro, EdtFiltro, SpbBuscar}) w->setEnabled(si);
}

void TFrmGnArbol::ChkBuscarClick() {
  if (!FArbolElegido) {
    // Without a tree there is nothing to search: the box goes back unticked.
    ChkBuscar->setChecked(false);
    HabilitarBusqueda();
    CmbArbol->setFocus();
    throw Exception(KMsgArbol);
  }
  // The full load happens on the first tick for a chosen tree; unticking or ticking again reuses
  // what is in the model.
  if (ChkBuscar->isChecked() && !gBoArbolCargado) {
    try {
      CargarArbolCompleto();
    } catch (...) {
      // The box must not stay ticked over a partly loaded tree. The error then goes on to
      // Proteger, which shows it.
      ChkBuscar->setChecked(false);
      HabilitarBusqueda();
      throw;
    }
  }
  HabilitarBusqueda();
}

int TFrmGnArbol::NodoEnfocado() const { return Modelo->NodoDe(VstArbol->currentIndex()); }

// Checks field and filter, then walks forward through the model to the next match. Pressing the
// button again continues from the previous hit, and running off the end resets the search.
void TFrmGnArbol::SpbBuscarClick() {
  if (CmbCampo->currentIndex() < 0) {
    CmbCampo->setFocus();
    throw Exception(KMsgCampo);
  }
  const QString filtro = EdtFiltro->text().trimmed();
  if (filtro.isEmpty()) {
    EdtFiltro->setFocus();
    throw Exception(KMsgFiltro);
  }
  const bool porNivel = CmbCampo->currentIndex() == KCampoNivel;
  int numero = 0;
  if (porNivel) {
    bool ok = false;
    // The whole text has to be a number: "12" is accepted, "12a" is refused with a message.
    numero = filtro.toInt(&ok);
    if (!ok) {
      EdtFiltro->setFocus();
      throw Exception(QStringLiteral("'%1' no es un número entero válido").arg(filtro));
    }
  }
  // Only the filter is raised to capitals and the comparison is case-sensitive, so typing "sur"
  // looks for "SUR" in the names as stored.
  const QString texto = filtro.toUpper();

  // The search goes on from the focused node, or else from the last hit, or else from the first
  // node. It starts at the node after that one, otherwise it would find the same node again.
  int desde = NodoEnfocado();
  if (desde < 0) desde = gvnNode;
  int n = desde >= 0 ? Modelo->Siguiente(desde) : Modelo->Primero();
  for (; n >= 0; n = Modelo->Siguiente(n)) {
    const TNodoNivel& d = Modelo->Nodo(n);
    // "Nivel" compares the node's number RmtAniv, not its depth NumNive, and wants an exact match:
    // 5 does not find 15. A name matches when it contains the text at any position.
    if (porNivel ? d.RmtAniv == numero : d.NomNive.contains(texto)) break;
  }
  if (n < 0) {
    // Both starting points are cleared, so the next search begins again at the first node.
    gvnNode = -1;
    VstArbol->setCurrentIndex(QModelIndex());
    MessageBoxQ(KMsgSinMas, TituloTipoMensaje(mtCustom), mtInformation, mbOK);
    return;
  }
  const QModelIndex i = Modelo->IndiceDe(n);
  VstArbol->setFocus();
  VstArbol->setCurrentIndex(i);
  // A QTreeView opens collapsed ancestors when it scrolls to an item, so a hit deep in the tree
  // becomes visible.
  VstArbol->scrollTo(i, QAbstractItemView::PositionAtCenter);
  VstArbol->selectionModel()->select(i, QItemSelectionModel::ClearAndSelect);
  gvnNode = n;
}

void TFrmGnArbol::EdtFiltroChange() {
  // A changed filter starts from the top. Clearing the hit alone would not do, since
  // SpbBuscarClick looks at the focused node first.
  gvnNode = -1;
  VstArbol->setCurrentIndex(QModelIndex());
}

bool TFrmGnArbol::eventFilter(QObject* o, QEvent* e) {
  if (o == EdtFiltro && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // Enter is consumed here after searching; otherwise it would reach the default button and
    // accept the dialog.
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      Proteger([this] { SpbBuscarClick(); });
      return true;
    }
    // When searching by number, a key that types something other than a digit or one of the listed
    // control characters is swallowed: "7" passes, "x" and "-" do not. Keys without text, such as
    // the arrows, pass. Text can also be pasted with the mouse, so SpbBuscarClick checks the
    // number again.
    if (CmbCampo->currentIndex() == KCampoNivel && !k->text().isEmpty() && k->key() != Qt::Key_Delete) {
      const QChar c = k->text().at(0);
      const bool vale = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('\b') || c == QLatin1Char('\t') ||
                        c == QLatin1Char('\r') || c == QLatin1Char('\a');
      if (!vale) return true;
    }
  }
  return QDialog::eventFilter(o, e);
}

// ============================================================================ accept

void TFrmGnArbol::BtnAceptarClick() {
  const int n = NodoEnfocado();
  // Thrown before any result is written, so earlier values stay intact and the dialog stays open.
  if (n < 0) throw Exception(KMsgNivel);
  const TNodoNivel& d = Modelo->Nodo(n);
  gInRmtNive = d.RmtAniv;
  gInCodNive = d.CodNive;
  gStNomNivel = d.NomNive;
  gStNomNivParent = Modelo->Ruta(n).join(QStringLiteral(" - "));
  // Clearing first leaves 0 in the levels below the chosen node and removes what an earlier
  // acceptance stored.
  gArInNiveles.fill(0);
  gArInCodNiveles.fill(0);
  gArInNiveles[0] = d.RmtAniv;
  gArInCodNiveles[0] = d.CodNive;
  // Climbs from the node to the top, putting each ancestor in the slot of its level. For node 40
  // at level 3, under 12 and 5, gArInNiveles becomes 40, 5, 12, 40 and then zeros.
  for (int a = n; a >= 0; a = Modelo->Padre(a)) {
    const TNodoNivel& x = Modelo->Nodo(a);
    // Keeps the index inside the arrays; a node with a level out of range is left out, but the
    // climb goes on to its parent. KMaxNiveles may be at most 7, because the arrays have 8 slots
    // with slot 0 taken.
    if (x.NumNive < 1 || x.NumNive > KMaxNiveles) continue;
    gArInNiveles[size_t(x.NumNive)] = x.RmtAniv;
    gArInCodNiveles[size_t(x.NumNive)] = x.CodNive;
  }
  gSmCodEmpr = FSmEmprArbol;
  // Calls the base class directly, because the overridden accept() would run this method again.
  QDialog::accept();
}

void TFrmGnArbol::accept() {
  // Every acceptance goes through the checks in BtnAceptarClick, which closes the dialog itself on
  // success. If it throws, the message is shown and the window stays.
  Proteger([this] { BtnAceptarClick(); });
}

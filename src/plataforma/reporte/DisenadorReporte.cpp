/*
 * Modal report designer: a tree, a drawn canvas and a property panel all edit one working copy of
 * the caller's report, which is overwritten only when the user saves. The selection is held as a
 * name in FSeleccion, so it survives the tree being refilled and the report being reloaded from
 * XML. Edits from the panel, mouse, keyboard and buttons call AntesDeCambiar before touching the
 * model, which stores an XML snapshot for undo, and afterwards refresh the views that the change
 * affects. FLlenando is set while code fills the widgets, so that their change signals are not
 * taken for user edits.
 */
#include "DisenadorReporte.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "Campos.h"
#include "DataSet.h"
#include "Dialogos.h"
#include "Fuentes.h"
#include "Reporte.h"

namespace {

constexpr double KAgarre = 6;  // size of the resize handle, canvas pixels
// Each undo step holds the whole report as XML, so this limit also bounds the memory the history
// can take.
constexpr int KMaxDeshacer = 100;

// There is no default case; a value outside the list falls through to an empty string, which
// leaves the class column of the tree blank.
QString NombreTipo(TTipoBanda t) {
  switch (t) {
    case TTipoBanda::btTituloReporte: return QStringLiteral("Título del reporte");
    case TTipoBanda::btEncabezadoPagina: return QStringLiteral("Encabezado de página");
    case TTipoBanda::btPiePagina: return QStringLiteral("Pie de página");
    case TTipoBanda::btResumen: return QStringLiteral("Resumen");
    case TTipoBanda::btEncabezado: return QStringLiteral("Encabezado de columnas");
    case TTipoBanda::btPieDatos: return QStringLiteral("Pie de datos");
    case TTipoBanda::btEncabezadoGrupo: return QStringLiteral("Encabezado de grupo");
    case TTipoBanda::btPieGrupo: return QStringLiteral("Pie de grupo");
    case TTipoBanda::btDatosMaestro: return QStringLiteral("Datos maestro");
    case TTipoBanda::btDatosDetalle: return QStringLiteral("Datos detalle");
  }
  return {};
}

QString NombreClase(TObjetoReporte::TClase c) {
  switch (c) {
    case TObjetoReporte::TClase::Texto: return QStringLiteral("Texto");
    case TObjetoReporte::TClase::Imagen: return QStringLiteral("Imagen");
    case TObjetoReporte::TClase::Linea: return QStringLiteral("Línea");
    case TObjetoReporte::TClase::Rectangulo: return QStringLiteral("Rectángulo");
  }
  return {};
}

// What a text object shows in the designer: its expression, or its bound field.
QString TextoDiseno(const TTextoReporte& t) {
  // Both names are needed for a binding. With DataSet "Ventas" and Campo "TOTAL" the result is
  // [Ventas."TOTAL"], the same form AgregarCampo writes; with either one empty the plain text is
  // shown.
  if (!t.DataSet.isEmpty() && !t.Campo.isEmpty()) return QStringLiteral("[%1.\"%2\"]").arg(t.DataSet, t.Campo);
  return t.Texto;
}

QToolButton* Boton(QWidget* padre, const QString& texto, const QString& nombre, const QString& ayuda) {
  auto* b = new QToolButton(padre);
  b->setText(texto);
  b->setObjectName(nombre);
  b->setToolTip(ayuda);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // Strong focus makes a mouse click move the focus to the button. A text or number still being
  // typed in the panel is therefore committed before the button's action runs.
  b->setFocusPolicy(Qt::StrongFocus);
  return b;
}

QDoubleSpinBox* Pixeles(QWidget* padre, const QString& nombre, double minimo) {
  auto* s = new QDoubleSpinBox(padre);
  s->setObjectName(nombre);
  s->setRange(minimo, 100000);
  s->setDecimals(3);
  s->setSuffix(QStringLiteral(" px"));
  // Without keyboard tracking valueChanged waits until typing ends, so entering 120 does not first
  // apply 1 and then 12.
  s->setKeyboardTracking(false);
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
TFrmDisenadorReporte::TFrmDisenadorReporte(TReporte& reporte, QWidget* padre)
    : QDialog(padre, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                         Qt::WindowCloseButtonHint),
      FOriginal(reporte),
      FTrabajo(std::make_unique<TReporte>()) {
  setObjectName(QStringLiteral("FrmDisenadorReporte"));
  setWindowTitle(QStringLiteral("Diseñador de Reportes - %1").arg(reporte.Nombre.isEmpty() ? QStringLiteral("(sin nombre)") : reporte.Nombre));
  AplicarFuenteModulo(this);
  // The round trip through XML gives an independent copy, so cancelling needs no rollback of the
  // caller's report.
  FTrabajo->CargarXml(reporte.GuardarXml());
  // A report without pages gets one here, so there is a page to draw.
  if (FTrabajo->Paginas().empty()) FTrabajo->AgregarPagina(QStringLiteral("Page1"));

  // ---- toolbar
  auto* lblDs = new QLabel(QStringLiteral("Da&tos:"), this);
  CmbDataSet = new QComboBox(this);
  CmbDataSet->setObjectName(QStringLiteral("CmbDataSet"));
  lblDs->setBuddy(CmbDataSet);
  auto* lblCampo = new QLabel(QStringLiteral("Ca&mpo:"), this);
  CmbCampo = new QComboBox(this);
  CmbCampo->setObjectName(QStringLiteral("CmbCampo"));
  CmbCampo->setMinimumContentsLength(12);
  lblCampo->setBuddy(CmbCampo);
  BtnAgregarCampo = Boton(this, QStringLiteral("&Agregar campo"), QStringLiteral("BtnAgregarCampo"),
                          QStringLiteral("Agrega un texto con el campo en la banda elegida"));
  BtnEliminar = Boton(this, QStringLiteral("&Eliminar"), QStringLiteral("BtnEliminar"), QStringLiteral("Elimina el objeto elegido (Supr)"));
  BtnDeshacer = Boton(this, QStringLiteral("&Deshacer"), QStringLiteral("BtnDeshacer"), QStringLiteral("Deshace el último cambio (Ctrl+Z)"));
  BtnGuardar = Boton(this, QStringLiteral("&Guardar"), QStringLiteral("BtnGuardar"), QStringLiteral("Guarda el diseño y cierra (Ctrl+S)"));
  BtnCancelar = Boton(this, QStringLiteral("&Cancelar"), QStringLiteral("BtnCancelar"), QStringLiteral("Cierra sin guardar (Esc)"));
  auto* barra = new QHBoxLayout;
  barra->addWidget(lblDs);
  barra->addWidget(CmbDataSet);
  barra->addWidget(lblCampo);
  barra->addWidget(CmbCampo);
  barra->addWidget(BtnAgregarCampo);
  barra->addSpacing(8);
  barra->addWidget(BtnEliminar);
  barra->addWidget(BtnDeshacer);
  barra->addStretch();
  barra->addWidget(BtnGuardar);
  barra->addWidget(BtnCancelar);

  // ---- structure, canvas, properties
  TrvEstructura = new QTreeWidget(this);
  TrvEstructura->setObjectName(QStringLiteral("TrvEstructura"));
  TrvEstructura->setHeaderLabels({QStringLiteral("Objeto"), QStringLiteral("Clase")});
  TrvEstructura->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // The canvas measures the working report in its own constructor, so FTrabajo must be loaded
  // before this line.
  Lienzo = new TLienzoDisenador(*this);
  auto* area = new QScrollArea(this);
  area->setObjectName(QStringLiteral("AreaLienzo"));
  area->setWidget(Lienzo);
  area->setBackgroundRole(QPalette::Dark);

  auto* panel = new QWidget(this);
  auto* gObj = new QGroupBox(QStringLiteral("Objeto"), panel);
  LblSeleccion = new QLabel(gObj);
  LblSeleccion->setObjectName(QStringLiteral("LblSeleccion"));
  SpnIzquierda = Pixeles(gObj, QStringLiteral("SpnIzquierda"), -100000);
  SpnArriba = Pixeles(gObj, QStringLiteral("SpnArriba"), -100000);
  SpnAncho = Pixeles(gObj, QStringLiteral("SpnAncho"), 0);
  SpnAlto = Pixeles(gObj, QStringLiteral("SpnAlto"), 0);
  EdtTexto = new QLineEdit(gObj);
  EdtTexto->setObjectName(QStringLiteral("EdtTexto"));
  CmbFuente = new QFontComboBox(gObj);
  CmbFuente->setObjectName(QStringLiteral("CmbFuente"));
  CmbFuente->setEditable(false);
  SpnTamano = new QDoubleSpinBox(gObj);
  SpnTamano->setObjectName(QStringLiteral("SpnTamano"));
  SpnTamano->setRange(1, 200);
  SpnTamano->setDecimals(1);
  SpnTamano->setSuffix(QStringLiteral(" pt"));
  SpnTamano->setKeyboardTracking(false);
  ChkNegrita = new QCheckBox(QStringLiteral("&Negrita"), gObj);
  ChkNegrita->setObjectName(QStringLiteral("ChkNegrita"));
  auto* fObj = new QFormLayout(gObj);
  fObj->addRow(LblSeleccion);
  fObj->addRow(QStringLiteral("&Izquierda:"), SpnIzquierda);
  fObj->addRow(QStringLiteral("A&rriba:"), SpnArriba);
  fObj->addRow(QStringLiteral("Anc&ho:"), SpnAncho);
  fObj->addRow(QStringLiteral("A&lto:"), SpnAlto);
  fObj->addRow(QStringLiteral("Te&xto:"), EdtTexto);
  fObj->addRow(QStringLiteral("&Fuente:"), CmbFuente);
  fObj->addRow(QStringLiteral("Tama&ño:"), SpnTamano);
  fObj->addRow(QString(), ChkNegrita);
  auto* gBanda = new QGroupBox(QStringLiteral("Banda"), panel);
  SpnAltoBanda = Pixeles(gBanda, QStringLiteral("SpnAltoBanda"), 0);
  auto* fBanda = new QFormLayout(gBanda);
  fBanda->addRow(QStringLiteral("Alto de &banda:"), SpnAltoBanda);
  auto* vPanel = new QVBoxLayout(panel);
  vPanel->setContentsMargins(0, 0, 0, 0);
  vPanel->addWidget(gObj);
  vPanel->addWidget(gBanda);
  vPanel->addStretch();

  auto* division = new QSplitter(this);
  division->addWidget(TrvEstructura);
  division->addWidget(area);
  division->addWidget(panel);
  division->setStretchFactor(1, 1);
  division->setChildrenCollapsible(false);

  auto* raiz = new QVBoxLayout(this);
  raiz->addLayout(barra);
  raiz->addWidget(division, 1);

  // ---- behaviour
  connect(TrvEstructura, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* i) {
    // The tree also emits this signal while it is cleared or refilled and when Seleccionar moves
    // the current item. Handling those would overwrite FSeleccion in the middle of an update.
    if (FLlenando || !i) return;
    FSeleccion = i->text(0);
    LlenarPanel();
    Lienzo->update();
  });
  connect(CmbDataSet, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { LlenarCampos(); });
  connect(BtnAgregarCampo, &QToolButton::clicked, this, &TFrmDisenadorReporte::AgregarCampo);
  connect(BtnEliminar, &QToolButton::clicked, this, &TFrmDisenadorReporte::EliminarSeleccion);
  connect(BtnDeshacer, &QToolButton::clicked, this, &TFrmDisenadorReporte::Deshacer);
  connect(BtnGuardar, &QToolButton::clicked, this, &TFrmDisenadorReporte::Guardar);
  connect(BtnCancelar, &QToolButton::clicked, this, &TFrmDisenadorReporte::reject);
  for (auto [spn, prop] : {std::pair{SpnIzquierda, "Izquierda"}, std::pair{SpnArriba, "Arriba"}, std::pair{SpnAncho, "Ancho"},
                           std::pair{SpnAlto, "Alto"}, std::pair{SpnTamano, "Tamano"}, std::pair{SpnAltoBanda, "AltoBanda"}}) {
    const QString p = QLatin1String(prop);
    // Each control passes the name of the property it edits. PanelEditado branches on that exact
    // text and uses it in the undo key, so a new control needs a matching branch there.
    connect(spn, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this, p] { PanelEditado(p); });
  }
  connect(EdtTexto, &QLineEdit::editingFinished, this, [this] { PanelEditado(QStringLiteral("Texto")); });
  connect(CmbFuente, &QFontComboBox::currentFontChanged, this, [this] { PanelEditado(QStringLiteral("Familia")); });
  connect(ChkNegrita, &QCheckBox::toggled, this, [this] { PanelEditado(QStringLiteral("Negrita")); });
  auto atajo = [this](const QKeySequence& k, auto&& f) {
    auto* s = new QShortcut(k, this);
    connect(s, &QShortcut::activated, this, f);
  };
  atajo(QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { Deshacer(); });
  atajo(QKeySequence(Qt::CTRL | Qt::Key_S), [this] { Guardar(); });

  // The list must be filled before LlenarCampos, which reads the current text of this combo box.
  for (const QString& n : FTrabajo->NombresDataSets()) CmbDataSet->addItem(n);
  LlenarCampos();
  LlenarArbol();
  LlenarPanel();
  resize(1100, 700);
  Lienzo->setFocus();
}

TFrmDisenadorReporte::~TFrmDisenadorReporte() = default;

// Looks the object up by name on each call. Do not keep the pointer across Deshacer, which reloads
// the whole report; the result is null when a band, a page or nothing is selected.
TObjetoReporte* TFrmDisenadorReporte::ObjetoSeleccionado() const {
  return FSeleccion.isEmpty() ? nullptr : FTrabajo->BuscarObjeto(FSeleccion);
}

// A selected object counts as a selection of its band, so the band height can be edited and fields
// can be added while an object is chosen. With a page selected the result is null.
TBandaReporte* TFrmDisenadorReporte::BandaSeleccionada() const {
  if (TObjetoReporte* o = ObjetoSeleccionado()) return o->Banda();
  return FSeleccion.isEmpty() ? nullptr : FTrabajo->BuscarBanda(FSeleccion);
}

// Selects from code, as the canvas does on a click. The flag keeps the tree's signal from running
// the same update twice; an empty or unknown name leaves the tree without a current item.
void TFrmDisenadorReporte::Seleccionar(const QString& nombre) {
  FSeleccion = nombre;
  FLlenando = true;
  const auto hallados = TrvEstructura->findItems(nombre, Qt::MatchExactly | Qt::MatchRecursive, 0);
  TrvEstructura->setCurrentItem(hallados.isEmpty() ? nullptr : hallados.first());
  FLlenando = false;
  LlenarPanel();
  Lienzo->update();
}

// Gives the band's body in canvas pixels, without the title strip above it. Heights add up in
// unscaled units and zoom is applied at the end: after a first band 20 high, the second one starts
// at the top margin + 2 * KFranja + 20, all times Zoom. Drawing and hit testing both use this, so
// they stay in step.
QRectF TFrmDisenadorReporte::RectanguloBanda(const TBandaReporte* b) const {
  const double z = Lienzo->Zoom;
  const TPaginaReporte* p = b->Pagina();
  double y = p->MargenSuperior * KPixelesPorMm;
  for (const auto& x : p->Bandas()) {
    y += TLienzoDisenador::KFranja;
    if (x.get() == b) break;
    y += x->Alto;
  }
  return QRectF(p->MargenIzquierdo * KPixelesPorMm * z, y * z, p->AnchoUtil() * z, b->Alto * z);
}

QRectF TFrmDisenadorReporte::RectanguloObjeto(const TObjetoReporte* o) const {
  const QRectF b = RectanguloBanda(o->Banda());
  const double z = Lienzo->Zoom;
  // Object positions are relative to their band. Normalizing turns a negative size into a usable
  // rectangle: at zoom 1, Izquierda 50 with Ancho -20 covers 30 to 50 from the band's left edge.
  return QRectF(b.x() + o->Izquierda * z, b.y() + o->Arriba * z, o->Ancho * z, o->Alto * z).normalized();
}

// Must be called before the model changes, since it stores the state to return to. Consecutive
// calls with the same non-empty key share the first snapshot, so a whole drag or a held arrow key
// is undone in one step; an empty key always records a new one.
void TFrmDisenadorReporte::AntesDeCambiar(const QString& clave) {
  if (!clave.isEmpty() && clave == FUltimaClave) return;
  FUltimaClave = clave;
  FDeshacer.push_back(FTrabajo->GuardarXml());
  // The oldest step is dropped first: pushing number 101 removes number 1.
  if (FDeshacer.size() > size_t(KMaxDeshacer)) FDeshacer.erase(FDeshacer.begin());
  FModificado = true;
}

// Full refresh, for changes that add, remove or replace objects. Edits that only alter values skip
// it, because rebuilding the tree is not needed for them.
void TFrmDisenadorReporte::Cambiado() {
  LlenarArbol();
  LlenarPanel();
  Lienzo->Actualizar();
}

bool TFrmDisenadorReporte::Deshacer() {
  if (FDeshacer.empty()) return false;
  FTrabajo->CargarXml(FDeshacer.back());
  FDeshacer.pop_back();
  // Forgetting the key makes the next edit record a fresh snapshot, even if it touches the same
  // property as the edit just undone.
  FUltimaClave.clear();
  // The selected name may not exist in the restored state, for example after undoing the addition
  // of that very object.
  if (!FTrabajo->BuscarObjeto(FSeleccion) && !FTrabajo->BuscarBanda(FSeleccion)) FSeleccion.clear();
  Cambiado();
  return true;
}

void TFrmDisenadorReporte::AgregarCampo() {
  TBandaReporte* b = BandaSeleccionada();
  if (!b) {
    MessageDlg(QStringLiteral("Elija primero la banda donde va el campo."), mtInformation, mbOK);
    return;
  }
  const QString ds = CmbDataSet->currentText(), campo = CmbCampo->currentText();
  if (ds.isEmpty() || campo.isEmpty()) {
    MessageDlg(QStringLiteral("Elija el conjunto de datos y el campo."), mtInformation, mbOK);
    return;
  }
  // The checks above come first so that a refused request leaves no empty undo step.
  AntesDeCambiar({});
  FUltimaClave.clear();
  // below the band's lowest object, at the left
  double y = 0;
  // Finds the lowest bottom edge in the band; an empty band gives 0.
  for (const auto& o : b->Objetos()) y = std::max(y, o->Arriba + o->Alto);
  const double alto = 15.12;
  // If the new text would not fit under the others it goes to the top, where it may overlap them.
  // With the lowest edge at 10, a band 30 high keeps y = 10 because 25.12 fits, while a band 20
  // high resets y to 0.
  if (y + alto > b->Alto) y = 0;
  // The width is cut to the usable page width when that is below 151.18, and the field goes in as
  // an expression inside the text.
  TTextoReporte* t = b->AgregarTexto(0, y, std::min(151.18, b->Pagina()->AnchoUtil()), alto,
                                     QStringLiteral("[%1.\"%2\"]").arg(ds, campo.toUpper()));
  t->Fuente.Familia = QStringLiteral("Arial");
  t->Fuente.Tamano = 8;
  FSeleccion = t->Nombre;
  Cambiado();
}

void TFrmDisenadorReporte::EliminarSeleccion() {
  TObjetoReporte* o = ObjetoSeleccionado();
  if (!o) return;
  AntesDeCambiar({});
  FUltimaClave.clear();
  // The band is fetched before the removal because the object must not be used after it. Selecting
  // the band afterwards keeps a target for AgregarCampo.
  TBandaReporte* b = o->Banda();
  b->QuitarObjeto(o);
  FSeleccion = b->Nombre;
  Cambiado();
}

void TFrmDisenadorReporte::Guardar() {
  try {
    // Writes the edited state into the caller's report. If loading throws, the message is shown
    // and the dialog stays open with the edits still in the working copy.
    FOriginal.CargarXml(FTrabajo->GuardarXml());
  } catch (const Exception& e) {
    MessageDlg(e.Message(), mtError, mbOK);
    return;
  }
  FModificado = false;
  accept();
}

// Cancel, Esc and the window's close button all end here, so the question about unsaved changes
// covers each of them. Guardar leaves through accept and does not ask.
void TFrmDisenadorReporte::reject() {
  if (FModificado &&
      MessageDlg(QStringLiteral("El diseño tiene cambios sin guardar. ¿Desea descartarlos?"), mtConfirmation, mbYesNo) != mrYes)
    return;
  QDialog::reject();
}

// Rebuilds the tree from the model and finds the selected item again by name, since clearing
// destroys the old items. FSeleccion itself is left as it is.
void TFrmDisenadorReporte::LlenarArbol() {
  FLlenando = true;
  TrvEstructura->clear();
  QTreeWidgetItem* actual = nullptr;
  for (const auto& p : FTrabajo->Paginas()) {
    auto* ip = new QTreeWidgetItem(TrvEstructura, {p->Nombre, QStringLiteral("Página")});
    for (const auto& b : p->Bandas()) {
      auto* ib = new QTreeWidgetItem(ip, {b->Nombre, NombreTipo(b->Tipo)});
      if (b->Nombre == FSeleccion) actual = ib;
      for (const auto& o : b->Objetos()) {
        auto* io = new QTreeWidgetItem(ib, {o->Nombre, NombreClase(o->Clase())});
        if (o->Nombre == FSeleccion) actual = io;
      }
    }
  }
  TrvEstructura->expandAll();
  // This has to happen while FLlenando is still set, or the tree's signal would fill the panel
  // again.
  if (actual) TrvEstructura->setCurrentItem(actual);
  FLlenando = false;
}

void TFrmDisenadorReporte::LlenarCampos() {
  CmbCampo->clear();
  // Data sets are looked up in the caller's report, not in the working copy, which was built from
  // XML.
  if (TDataSet* ds = FOriginal.DataSet(CmbDataSet->currentText())) {
    QStringList campos;
    // A data set without field objects falls back to its field definitions, so its names can still
    // be offered.
    if (ds->FieldCount() > 0)
      for (int i = 0; i < ds->FieldCount(); ++i) campos << ds->Fields()[i]->FieldName();
    else
      for (int i = 0; i < ds->FieldDefs().Count(); ++i) campos << ds->FieldDefs()[i].Name;
    CmbCampo->addItems(campos);
  }
}

// Shows the selection in the panel and enables only the controls that apply to it: position and
// size for objects, text and font for text objects, height whenever there is a band.
void TFrmDisenadorReporte::LlenarPanel() {
  // Setting the values emits the same signals as typing. Without the flag they would return to
  // PanelEditado, which could write a value rounded to three decimals back into the model and add
  // an undo step.
  FLlenando = true;
  TObjetoReporte* o = ObjetoSeleccionado();
  TBandaReporte* b = BandaSeleccionada();
  auto* t = o && o->Clase() == TObjetoReporte::TClase::Texto ? static_cast<TTextoReporte*>(o) : nullptr;
  LblSeleccion->setText(o ? QStringLiteral("%1 (%2)").arg(o->Nombre, NombreClase(o->Clase()))
                          : b ? QStringLiteral("%1 (%2)").arg(b->Nombre, NombreTipo(b->Tipo)) : QStringLiteral("Nada elegido"));
  for (QWidget* w : std::initializer_list<QWidget*>{SpnIzquierda, SpnArriba, SpnAncho, SpnAlto}) w->setEnabled(o);
  for (QWidget* w : std::initializer_list<QWidget*>{EdtTexto, CmbFuente, SpnTamano, ChkNegrita}) w->setEnabled(t);
  SpnAltoBanda->setEnabled(b);
  BtnEliminar->setEnabled(o);
  if (o) {
    SpnIzquierda->setValue(o->Izquierda);
    SpnArriba->setValue(o->Arriba);
    SpnAncho->setValue(o->Ancho);
    SpnAlto->setValue(o->Alto);
  }
  if (t) {
    EdtTexto->setText(TextoDiseno(*t));
    CmbFuente->setCurrentFont(QFont(t->Fuente.Familia));
    SpnTamano->setValue(t->Fuente.Tamano);
    ChkNegrita->setChecked(t->Fuente.Negrita);
  } else {
    EdtTexto->clear();
  }
  if (b) SpnAltoBanda->setValue(b->Alto);
  BtnDeshacer->setEnabled(!FDeshacer.empty());
  FLlenando = false;
}

// Copies one control into the model. Each branch compares first, because signals such as
// editingFinished also arrive when nothing changed, and an equal value must neither add an undo
// step nor mark the report as modified.
void TFrmDisenadorReporte::PanelEditado(const QString& prop) {
  if (FLlenando) return;
  TObjetoReporte* o = ObjetoSeleccionado();
  TBandaReporte* b = BandaSeleccionada();
  auto* t = o && o->Clase() == TObjetoReporte::TClase::Texto ? static_cast<TTextoReporte*>(o) : nullptr;
  // The key joins object and property, so repeated changes to one property of one object form a
  // single undo step, while switching to another property starts a new one.
  const QString clave = FSeleccion + QLatin1Char('.') + prop;
  if (prop == QLatin1String("AltoBanda")) {
    if (!b || b->Alto == SpnAltoBanda->value()) return;
    AntesDeCambiar(clave);
    b->Alto = SpnAltoBanda->value();
  } else if (prop == QLatin1String("Texto") || prop == QLatin1String("Familia") || prop == QLatin1String("Tamano") ||
             prop == QLatin1String("Negrita")) {
    if (!t) return;
    if (prop == QLatin1String("Texto")) {
      if (EdtTexto->text() == TextoDiseno(*t)) return;
      AntesDeCambiar(clave);
      t->Texto = EdtTexto->text();
      // TextoDiseno prefers the binding over Texto, so a binding left in place would hide the text
      // just typed.
      t->DataSet.clear();  // the text now says what it shows
      t->Campo.clear();
    } else if (prop == QLatin1String("Familia")) {
      if (CmbFuente->currentFont().family() == t->Fuente.Familia) return;
      AntesDeCambiar(clave);
      t->Fuente.Familia = CmbFuente->currentFont().family();
    } else if (prop == QLatin1String("Tamano")) {
      if (SpnTamano->value() == t->Fuente.Tamano) return;
      AntesDeCambiar(clave);
      t->Fuente.Tamano = SpnTamano->value();
    } else {
      if (ChkNegrita->isChecked() == t->Fuente.Negrita) return;
      AntesDeCambiar(clave);
      t->Fuente.Negrita = ChkNegrita->isChecked();
    }
  } else {
    if (!o) return;
    // The pointer to the field and the spin box below are chosen by the same order of tests; keep
    // the two chains aligned. A name that matches none of the first three is taken as Alto.
    double* campo = prop == QLatin1String("Izquierda") ? &o->Izquierda
                    : prop == QLatin1String("Arriba")  ? &o->Arriba
                    : prop == QLatin1String("Ancho")   ? &o->Ancho
                                                       : &o->Alto;
    QDoubleSpinBox* spn = prop == QLatin1String("Izquierda") ? SpnIzquierda
                          : prop == QLatin1String("Arriba")  ? SpnArriba
                          : prop == QLatin1String("Ancho")   ? SpnAncho
                                                             : SpnAlto;
    if (*campo == spn->value()) return;
    AntesDeCambiar(clave);
    *campo = spn->value();
  }
  BtnDeshacer->setEnabled(true);
  // Resizes as well as repaints, because a new band height can change the size of the canvas.
  Lienzo->Actualizar();
}

// ---------------------------------------------------------------------------------------------
TLienzoDisenador::TLienzoDisenador(TFrmDisenadorReporte& d) : QWidget(&d), D(d) {
  setObjectName(QStringLiteral("Lienzo"));
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setAutoFillBackground(false);
  Actualizar();
}

// Fits the largest page in each direction. A page counts with the greater of its paper height and
// its margins plus all bands and their title strips, so bands that outgrow the paper remain
// reachable by scrolling.
QSize TLienzoDisenador::sizeHint() const {
  double ancho = 0, alto = 0;
  for (const auto& p : D.Trabajo().Paginas()) {
    ancho = std::max(ancho, p->AnchoMm() * KPixelesPorMm);
    double h = (p->MargenSuperior + p->MargenInferior) * KPixelesPorMm;
    for (const auto& b : p->Bandas()) h += KFranja + b->Alto;
    alto = std::max({alto, h, p->AltoMm() * KPixelesPorMm});
  }
  // The extra pixel leaves room for the right and bottom border lines; paintEvent takes it off
  // again when it fills the white page.
  return QSize(qCeil(ancho * Zoom) + 1, qCeil(alto * Zoom) + 1);
}

void TLienzoDisenador::Actualizar() {
  resize(sizeHint());
  update();
}

void TLienzoDisenador::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().dark());
  const TReporte& r = D.Trabajo();
  if (r.Paginas().empty()) return;
  const TPaginaReporte& pag = *r.Paginas().front();
  p.fillRect(QRect(QPoint(0, 0), sizeHint() - QSize(1, 1)), Qt::white);
  const TObjetoReporte* sel = D.ObjetoSeleccionado();
  const TBandaReporte* bandaSel = D.BandaSeleccionada();
  for (const auto& b : pag.Bandas()) {
    const QRectF rb = D.RectanguloBanda(b.get());
    // The strip lies just above the rectangle from RectanguloBanda, in the room that method
    // reserves for it.
    const QRectF franja(rb.x(), rb.y() - KFranja * Zoom, rb.width(), KFranja * Zoom);
    p.fillRect(franja, b.get() == bandaSel ? QColor(200, 215, 240) : QColor(230, 230, 230));
    p.setPen(Qt::darkGray);
    QFont f = font();
    // The label shrinks with the zoom but does not grow, and stops at 4 points: a 9 point font
    // gives 4.5 at zoom 0.5, 9 at zoom 2 and 4 at zoom 0.25.
    f.setPointSizeF(std::max(4.0, f.pointSizeF() * std::min(1.0, Zoom)));
    p.setFont(f);
    p.drawText(franja.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
               b->DataSet.isEmpty() ? b->Nombre : QStringLiteral("%1: %2").arg(b->Nombre, b->DataSet));
    p.setPen(QPen(QColor(180, 180, 180), 1, Qt::DashLine));
    p.drawRect(rb);
    p.save();
    // Objects are clipped to their band, with one pixel to spare for its outline. The save and
    // restore pair lifts the clip before the next band's strip is drawn.
    p.setClipRect(rb.adjusted(-1, -1, 1, 1));
    for (const auto& o : b->Objetos()) {
      const QRectF ro = D.RectanguloObjeto(o.get());
      switch (o->Clase()) {
        case TObjetoReporte::TClase::Texto: {
          const auto& t = static_cast<const TTextoReporte&>(*o);
          if (t.Relleno.isValid()) p.fillRect(ro, t.Relleno);
          // Text without a frame gets a dotted grey outline as a design aid, so an empty one can
          // still be seen.
          p.setPen(t.Marco.Alguno() ? QPen(t.Marco.Color, std::max(1.0, t.Marco.Grosor * Zoom)) : QPen(QColor(200, 200, 200), 1, Qt::DotLine));
          p.drawRect(ro);
          QFont ft(t.Fuente.Familia);
          ft.setPointSizeF(std::max(1.0, t.Fuente.Tamano * Zoom));
          ft.setBold(t.Fuente.Negrita);
          ft.setItalic(t.Fuente.Cursiva);
          p.setFont(ft);
          p.setPen(t.Fuente.Color);
          const int h = t.AlineacionH == TAlineacionH::ahCentro    ? Qt::AlignHCenter
                        : t.AlineacionH == TAlineacionH::ahDerecha ? Qt::AlignRight
                                                                   : Qt::AlignLeft;
          const int v = t.AlineacionV == TAlineacionV::avCentro ? Qt::AlignVCenter : t.AlineacionV == TAlineacionV::avAbajo ? Qt::AlignBottom : Qt::AlignTop;
          p.drawText(ro.adjusted(t.MargenX * Zoom, t.MargenY * Zoom, -t.MargenX * Zoom, -t.MargenY * Zoom), h | v | Qt::TextWordWrap, TextoDiseno(t));
          break;
        }
        case TObjetoReporte::TClase::Imagen:
          p.fillRect(ro, QColor(235, 235, 245));
          p.setPen(Qt::gray);
          p.drawRect(ro);
          p.drawText(ro, Qt::AlignCenter, QStringLiteral("Imagen"));
          break;
        case TObjetoReporte::TClase::Linea: {
          const auto& l = static_cast<const TLineaReporte&>(*o);
          p.setPen(QPen(l.Color, std::max(1.0, l.Grosor * Zoom)));
          const QRectF rb2 = D.RectanguloBanda(b.get());
          // Uses the raw offsets instead of the normalized rectangle, which would lose the
          // direction of a diagonal with a negative width or height.
          p.drawLine(QPointF(rb2.x() + o->Izquierda * Zoom, rb2.y() + o->Arriba * Zoom),
                     QPointF(rb2.x() + (o->Izquierda + o->Ancho) * Zoom, rb2.y() + (o->Arriba + o->Alto) * Zoom));
          break;
        }
        case TObjetoReporte::TClase::Rectangulo: {
          const auto& rc = static_cast<const TRectanguloReporte&>(*o);
          if (rc.Relleno.isValid()) p.fillRect(ro, rc.Relleno);
          p.setPen(QPen(rc.Color, std::max(1.0, rc.Grosor * Zoom)));
          p.drawRect(ro);
          break;
        }
      }
    }
    p.restore();
  }
  // Drawn last and outside the band clip, so the outline and handle stay visible when the object
  // is covered by others or sticks out of its band.
  if (sel) {
    const QRectF ro = D.RectanguloObjeto(sel);
    p.setPen(QPen(QColor(0, 90, 200), 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(ro);
    p.fillRect(QRectF(ro.right() - KAgarre / 2, ro.bottom() - KAgarre / 2, KAgarre, KAgarre), QColor(0, 90, 200));
  }
}

// Decides what a left press grabs, in order of priority: the handle of the selected object, a
// band's lower edge, an object, then the band itself. The starting values are saved here, but no
// undo step is recorded until the mouse moves, so a plain click adds none.
void TLienzoDisenador::mousePressEvent(QMouseEvent* e) {
  setFocus();
  if (e->button() != Qt::LeftButton) return;
  const QPointF pos = e->position();
  FInicio = pos;
  FArrastre = TArrastre::Ninguno;
  const TReporte& r = D.Trabajo();
  if (r.Paginas().empty()) return;
  // the selected object's resize handle first, then objects from the top of the drawing order
  if (TObjetoReporte* sel = D.ObjetoSeleccionado()) {
    const QRectF ro = D.RectanguloObjeto(sel);
    // The sensitive square is 12 pixels wide around the corner, twice the size of the 6 pixel
    // handle that is drawn, to make it easier to hit.
    if (QRectF(ro.right() - KAgarre, ro.bottom() - KAgarre, 2 * KAgarre, 2 * KAgarre).contains(pos)) {
      FArrastre = TArrastre::Redimensionar;
      FAncho0 = sel->Ancho;
      FAlto0 = sel->Alto;
      return;
    }
  }
  for (const auto& b : r.Paginas().front()->Bandas()) {
    const QRectF rb = D.RectanguloBanda(b.get());
    // the band's lower edge changes its height
    if (std::abs(pos.y() - rb.bottom()) <= 3 && pos.x() >= rb.left() && pos.x() <= rb.right()) {
      D.Seleccionar(b->Nombre);
      FArrastre = TArrastre::AltoBanda;
      FBandaArrastre = b.get();
      FAlto0 = b->Alto;
      return;
    }
    // The title strip counts as part of the band, so a click on it selects the band.
    if (!rb.adjusted(0, -KFranja * Zoom, 0, 0).contains(pos)) continue;
    // Painting runs forwards, so the last object is on top; searching backwards picks the one the
    // user sees.
    for (auto it = b->Objetos().rbegin(); it != b->Objetos().rend(); ++it) {
      // The two pixel margin makes thin objects clickable: a horizontal line with height 0 gets a
      // zone 4 pixels high.
      if (!D.RectanguloObjeto(it->get()).adjusted(-2, -2, 2, 2).contains(pos)) continue;
      D.Seleccionar((*it)->Nombre);
      FArrastre = TArrastre::Mover;
      FIzq0 = (*it)->Izquierda;
      FArr0 = (*it)->Arriba;
      return;
    }
    D.Seleccionar(b->Nombre);
    return;
  }
  D.Seleccionar({});
}

void TLienzoDisenador::mouseMoveEvent(QMouseEvent* e) {
  if (!(e->buttons() & Qt::LeftButton) || FArrastre == TArrastre::Ninguno) return;
  // Distance from the press point, brought back to report units. Positions are computed from the
  // saved start values instead of from the last move, so rounding does not build up: a start at
  // 10.4 dragged 3 pixels at zoom 2 gives 11.9, rounded to 12.
  const QPointF d = (e->position() - FInicio) / Zoom;
  if (FArrastre == TArrastre::AltoBanda) {
    if (!FBandaArrastre) return;
    // The key stays the same for the whole drag, so only the first move stores a snapshot.
    D.AntesDeCambiar(FBandaArrastre->Nombre + QStringLiteral(".arrastre"));
    FBandaArrastre->Alto = std::max(0.0, std::round(FAlto0 + d.y()));
    D.LlenarPanel();
    // A band's height takes part in the canvas size, so this case resizes; moving or resizing an
    // object only needs the repaint below.
    Actualizar();
    return;
  }
  TObjetoReporte* o = D.ObjetoSeleccionado();
  if (!o) return;
  D.AntesDeCambiar(o->Nombre + QStringLiteral(".arrastre"));
  if (FArrastre == TArrastre::Mover) {
    o->Izquierda = std::round(FIzq0 + d.x());
    o->Arriba = std::round(FArr0 + d.y());
  } else {
    // Dragging past the opposite edge stops at a size of 1, so the object cannot turn inside out
    // or vanish.
    o->Ancho = std::max(1.0, std::round(FAncho0 + d.x()));
    o->Alto = std::max(1.0, std::round(FAlto0 + d.y()));
  }
  D.LlenarPanel();
  update();
}

void TLienzoDisenador::mouseReleaseEvent(QMouseEvent*) {
  if (FArrastre != TArrastre::Ninguno) D.FUltimaClave.clear();  // the next drag is a new step
  FArrastre = TArrastre::Ninguno;
  FBandaArrastre = nullptr;
}

// Arrow keys move the selected object by 1, or by 10 with Ctrl; with Shift they change its size
// instead. Delete removes it. Other keys go to the base class, which lets Esc travel on to the
// dialog.
void TLienzoDisenador::keyPressEvent(QKeyEvent* e) {
  TObjetoReporte* o = D.ObjetoSeleccionado();
  if (e->key() == Qt::Key_Delete && o) {
    D.EliminarSeleccion();
    return;
  }
  int dx = 0, dy = 0;
  switch (e->key()) {
    case Qt::Key_Left: dx = -1; break;
    case Qt::Key_Right: dx = 1; break;
    case Qt::Key_Up: dy = -1; break;
    case Qt::Key_Down: dy = 1; break;
    default: QWidget::keyPressEvent(e); return;
  }
  if (!o) return QWidget::keyPressEvent(e);
  const double paso = (e->modifiers() & Qt::ControlModifier) ? 10 : 1;
  const bool tamano = e->modifiers() & Qt::ShiftModifier;
  // Moving and sizing have separate keys, so five presses of Right followed by Shift+Right make
  // two undo steps.
  D.AntesDeCambiar(o->Nombre + (tamano ? QStringLiteral(".teclaTam") : QStringLiteral(".teclaPos")));
  if (tamano) {
    // The size stops at 1: a width of 5 reduced by 10 becomes 1, not -5.
    o->Ancho = std::max(1.0, o->Ancho + dx * paso);
    o->Alto = std::max(1.0, o->Alto + dy * paso);
  } else {
    o->Izquierda += dx * paso;
    o->Arriba += dy * paso;
  }
  D.LlenarPanel();
  update();
}

// Runs the designer and returns true only if the user saved; by then Guardar has already written
// the new design into reporte. On any other exit reporte keeps its design.
bool DisenarReporte(TReporte& reporte, QWidget* padre) {
  TFrmDisenadorReporte d(reporte, padre);
  return Dialogos().Ejecutar(d) == QDialog::Accepted;
}

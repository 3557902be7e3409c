/*
 * Gives a family of client forms their shared services: remote function calls, translation
 * hand-off, an option dialog, parameter and currency lookups, and widget helpers. Beside them
 * stand the containers they work with, namely a parameter dictionary that remembers types, a list
 * that owns components and a list of datasets to export. The two lists also exist as module-wide
 * instances: the component list must be created explicitly before use, the export list appears
 * when its first dataset is added, and both last until their Liberar function is called. Remote
 * call failures come back as a code and text, whereas pending edits and query errors are raised.
 */
#include "CliAncestro.h"

#include <QButtonGroup>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ClientDataSet.h"
#include "DataSet.h"
#include "Dialogos.h"
#include "Fuentes.h"
#include "InicioIdioma.h"
#include "QLngDefi.h"
#include "RemoteServer.h"

// ---------------------------------------------------------------- TQParams, TDiccParams

QVariant TQParams::Valor() const {
  // Untyped and null values are returned untouched, so a null does not turn into 0 or an empty
  // text.
  if (TIP_DATO == QMetaType::QVariant || !VAL_PARA.isValid() || VAL_PARA.isNull()) return VAL_PARA;
  QVariant v = VAL_PARA;
  // A date for a date-time parameter becomes midnight of that day.
  if (TIP_DATO == QMetaType::QDateTime && v.typeId() == QMetaType::QDate) return QDateTime(v.toDate(), QTime(0, 0));
  // The conversion works on a copy because a failed one spoils the variant. With an Int type "12"
  // gives 12, while "abc" fails and the original text is returned.
  if (v.convert(QMetaType(TIP_DATO))) return v;
  return VAL_PARA;
}

// FNombres and FValores run in parallel, one index for both. A name already present in another
// case gets its value replaced but keeps its position and first spelling.
void TDiccParams::Agregar(const QString& nombre, const TQParams& p) {
  for (int i = 0; i < FNombres.size(); ++i)
    if (FNombres[i].compare(nombre, Qt::CaseInsensitive) == 0) {
      FValores[i] = p;
      return;
    }
  FNombres << nombre;
  FValores << p;
}

// Returns nullptr for an unknown name. The pointer leads into the list itself, so a later Agregar
// can overwrite or move what it points to; don't keep it.
const TQParams* TDiccParams::Buscar(const QString& nombre) const {
  for (int i = 0; i < FNombres.size(); ++i)
    if (FNombres[i].compare(nombre, Qt::CaseInsensitive) == 0) return &FValores[i];
  return nullptr;
}

// ---------------------------------------------------------------- TQListComponents

TQListComponents::~TQListComponents() { Clear(); }

// The new object has no name or parent; this list is its owner until something else takes it.
int TQListComponents::Add() { return Add(new QObject); }

// The list takes over deletion, done in Clear. Because it holds a QPointer, a component destroyed
// elsewhere leaves an empty slot: it is not deleted twice and the other indexes do not shift.
int TQListComponents::Add(QObject* c) {
  FItems << QPointer<QObject>(c);
  return int(FItems.size()) - 1;
}

// nullptr covers both an index out of range and a component that has since been destroyed.
QObject* TQListComponents::Items(int i) const { return i >= 0 && i < FItems.size() ? FItems[i].data() : nullptr; }

// Blanks around the name and letter case are ignored and the first match wins. A blank name
// therefore finds the first unnamed component, such as one made by Add().
QObject* TQListComponents::ItemByName(const QString& nombre) const {
  const QString buscado = nombre.trimmed();
  for (const QPointer<QObject>& c : FItems)
    if (c && c->objectName().trimmed().compare(buscado, Qt::CaseInsensitive) == 0) return c.data();
  return nullptr;
}

// True for the class itself and for classes derived from it; false when the name is not found.
bool TQListComponents::ItemIs(const QString& nombre, const QMetaObject& clase) const {
  const QObject* c = ItemByName(nombre);
  return c && c->metaObject()->inherits(&clase);
}

bool TQListComponents::ItemIs(int indice, const QMetaObject& clase) const {
  const QObject* c = Items(indice);
  return c && c->metaObject()->inherits(&clase);
}

void TQListComponents::Clear() {
  // Freeing one must not stop the others.
  const QList<QPointer<QObject>> items = std::move(FItems);
  // The items were moved to a local list first, so a destructor that calls back finds this list
  // empty rather than half freed.
  FItems.clear();
  for (const QPointer<QObject>& c : items) {
    try {
      // Deleting one component may destroy others that are its children. Their QPointers then read
      // null, and deleting null does nothing.
      delete c.data();
    } catch (...) {
    }
  }
}

// ---------------------------------------------------------------- export list

void TQDatasetToExportItem::SetDataSet(TClientDataSet* ds) {
  FDataSet = ds;
  // The SQL is a trimmed snapshot taken when the dataset is assigned; later changes to the
  // dataset's command do not reach it.
  FSQLInicial = ds ? ds->CommandText().trimmed() : QString();
}

// Frees the items but not the datasets they point to, which belong to others.
TQDatasetToExportList::~TQDatasetToExportList() {
  for (TQDatasetToExportItem* i : FItems) {
    try {
      delete i;
    } catch (...) {
    }
  }
}

int TQDatasetToExportList::Add(TClientDataSet* ds, const QString& titulo, TQDatasetToExportEvent antes) {
  // A dataset is listed once: adding it again returns 0 and leaves its existing title and callback
  // as they were.
  if (IndexOf(ds) >= 0) return 0;
  auto* i = new TQDatasetToExportItem;
  i->Titulo = titulo;
  i->SetDataSet(ds);
  i->OnBeforeExport = std::move(antes);
  FItems << i;
  return int(FItems.size()) - 1;
}

// Compares pointers, not contents, and gives -1 when the dataset is not listed.
int TQDatasetToExportList::IndexOf(const TClientDataSet* ds) const {
  for (int i = 0; i < FItems.size(); ++i)
    if (FItems[i]->DataSet() == ds) return i;
  return -1;
}

void TQDatasetToExportList::Delete(int i) {
  // Ignoring a bad index lets callers pass the result of IndexOf directly, -1 included.
  if (i < 0 || i >= FItems.size()) return;
  delete FItems.takeAt(i);
}

// Blank initial titles are dropped, while item titles are kept even if blank, so the items stay in
// step. With {"A", ""} and two items the result has three entries, and item 0 is at position 1.
QStringList TQDatasetToExportList::Titulos(const QStringList& iniciales) const {
  QStringList r;
  for (const QString& t : iniciales)
    if (!t.isEmpty()) r << t;
  for (const TQDatasetToExportItem* i : FItems) r << i->Titulo;
  return r;
}

namespace {
std::unique_ptr<TQListComponents> GListaComponentes;
std::unique_ptr<TQDatasetToExportList> GListaExportar;
}  // namespace

// Gives null before CrearListaComponentes and after LiberarListaComponentes. The pointer is lent,
// not handed over.
TQListComponents* ListaComponentes() { return GListaComponentes.get(); }
// Calling it again destroys the previous list together with the components it still holds.
void CrearListaComponentes() { GListaComponentes = std::make_unique<TQListComponents>(); }
void LiberarListaComponentes() { GListaComponentes.reset(); }
TQDatasetToExportList* ListaExportar() { return GListaExportar.get(); }
void LiberarListaExportar() { GListaExportar.reset(); }

// ---------------------------------------------------------------- TFrmCliAncestro

TFrmCliAncestro::TFrmCliAncestro(QWidget* parent) : QWidget(parent) {}

TFrmCliAncestro::~TFrmCliAncestro() = default;

// Raises an exception when the dataset is being edited or inserted into; a null dataset passes.
void TFrmCliAncestro::ValidarDtsState(const TDataSet* ds) {
  if (!ds) return;
  if (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert)
    throw QuorvexException(KHayCambiosPendientes);
}

int TFrmCliAncestro::ExecRemoteFunction(TCustomRemoteServer* conexion, const QString& nombre, QString& error,
                                        QVariantList& salida, const QVariant& entrada) {
  return ExecRemoteFunctionTS(conexion, nombre, error, salida, entrada);
}

int TFrmCliAncestro::ExecRemoteFunctionTS(TCustomRemoteServer* conexion, const QString& nombre, QString& error,
                                          QVariantList& salida, const QVariant& entrada) {
  // Outputs are emptied first so that a failed call cannot leave results of an earlier one.
  error.clear();
  salida.clear();
  try {
    // The request is one flat list with the function name first: "F" with [1, 2] is sent as ["F",
    // 1, 2]. An entrada that is not a list adds no arguments.
    QVariantList llamada{nombre};
    if (entrada.typeId() == QMetaType::QVariantList || entrada.typeId() == QMetaType::QStringList)
      llamada += entrada.toList();
    // Thrown inside the try, so a missing connection is reported like other failures, with code 1
    // and a text.
    if (!conexion) throw Exception(QStringLiteral("No hay conexión con el servidor de aplicaciones"));
    QVariantList respuesta;
    const int r = conexion->AppServer()->Generic(llamada, respuesta);
    // The first element of the answer is the error text and the rest are the outputs: ["", 5, 7]
    // gives an empty error and salida [5, 7].
    if (!respuesta.isEmpty()) {
      error = respuesta.first().toString();
      salida = respuesta.mid(1);
    }
    return r;
  } catch (const std::exception& e) {
    // A text already received from the server is kept in preference to the generic message.
    if (error.isEmpty()) {
      const auto* ex = dynamic_cast<const Exception*>(&e);
      const QString mensaje = ex ? ex->Message() : QString::fromUtf8(e.what());
      error = QStringLiteral("Error al llamar la función remota \"%1\"\r\nError: %2").arg(nombre, mensaje);
    }
    return 1;
  }
}

// ---- language

namespace {

// Runs a one-parameter SELECT on the scratch dataset and gives its rows to `fila`.
void Consultar(TClientDataSet& t, const QString& sql, TFieldType tipo, const QString& param, const QVariant& valor,
               const std::function<void(TClientDataSet&)>& fila) {
  // The dataset is shared scratch space, so whatever it had open is closed and its parameters are
  // rebuilt before the new query opens.
  t.Close();
  t.SetCommandText(sql);
  t.Params().Clear();
  t.Params().CreateParam(tipo, param).SetValue(valor);
  t.Open();
  // The dataset is closed even when the row callback throws, and the exception then continues to
  // the caller.
  try {
    for (t.First(); !t.Eof(); t.Next()) fila(t);
  } catch (...) {
    t.Close();
    throw;
  }
  t.Close();
}

}  // namespace

void TFrmCliAncestro::InicLanguage(TClientDataSet& temporal, const QString& usuario, const QString& programa) {
  FLng_InicLanguage(temporal, usuario, programa, this);
}

void TFrmCliAncestro::InicLanguage(TClientDataSet& temporal, int empresa, const QString& programa) {
  FLng_InicLanguage(temporal, empresa, programa, this);
}

void TFrmCliAncestro::Traducir(QObject* objeto) {
  if (objeto) PLng_Traducir(this, objeto);
}

// The const_cast is needed because FLng_Componentes takes a non-const form.
QList<QObject*> TFrmCliAncestro::ComponentesIdioma() const {
  QList<QObject*> r;
  for (TQLngDefi* c : FLng_Componentes(const_cast<TFrmCliAncestro*>(this))) r << c;
  return r;
}

QObject* TFrmCliAncestro::QLngDefiQuorvex() const { return FLng_QLngDefiQuorvex(const_cast<TFrmCliAncestro*>(this)); }

// ---- option dialog

int TFrmCliAncestro::InputOptionSelect(const QString& titulo, const QStringList& opciones, const QString& tituloGrupo,
                                       int porDefecto) {
  QDialog dlg(this);
  dlg.setObjectName(QStringLiteral("dlgInputSelect"));
  dlg.setWindowTitle(titulo);
  // Applied before the contents are built, since the caption width further down is measured with
  // the dialog's font.
  AplicarFuenteModulo(&dlg);
  auto* grupo = new QGroupBox(tituloGrupo.isEmpty() ? QStringLiteral("Seleccione una opción") : tituloGrupo, &dlg);
  grupo->setObjectName(QStringLiteral("rdgTipSele"));
  grupo->setMinimumWidth(185);
  auto* botones = new QButtonGroup(grupo);
  auto* lg = new QVBoxLayout(grupo);
  for (int i = 0; i < opciones.size(); ++i) {
    auto* rb = new QRadioButton(opciones[i].trimmed(), grupo);
    rb->setObjectName(QStringLiteral("rdgTipSele_%1").arg(i));
    // The button id is the option's index, which is what lets checkedId be returned as the answer
    // at the end.
    botones->addButton(rb, i);
    lg->addWidget(rb);
    // A default outside the list leaves no option marked. Accepting in that state returns -1, the
    // same as cancelling.
    if (i == porDefecto) rb->setChecked(true);
  }
  lg->addStretch();
  auto* ok = new QPushButton(QStringLiteral("Aceptar"), &dlg);
  ok->setObjectName(QStringLiteral("btnOk"));
  ok->setDefault(true);
  auto* cancelar = new QPushButton(QStringLiteral("Cancelar"), &dlg);
  cancelar->setObjectName(QStringLiteral("btnCancel"));
  for (QPushButton* b : {ok, cancelar}) b->setMinimumSize(75, 25);
  QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
  QObject::connect(cancelar, &QPushButton::clicked, &dlg, &QDialog::reject);
  auto* lb = new QVBoxLayout;
  lb->setSpacing(8);
  lb->addWidget(ok);
  lb->addWidget(cancelar);
  lb->addStretch();
  auto* l = new QHBoxLayout(&dlg);
  l->setContentsMargins(8, 8, 8, 8);
  l->setSpacing(8);
  l->addWidget(grupo, 1);
  l->addLayout(lb);
  // Wide enough for the caption as well as for the options.
  const int anchoTitulo = QFontMetrics(dlg.font()).horizontalAdvance(titulo) + 64;
  const QSize minimo = dlg.minimumSizeHint().expandedTo(QSize(287, 102));
  dlg.setMinimumSize(minimo);
  // expandedTo takes the larger of each dimension. With a hint of 250x120, a minimum of 287x110
  // and a caption of 340, the sizes go 287x120 and then 340x120; the 0 lets the caption affect the
  // width alone.
  dlg.resize(dlg.sizeHint().expandedTo(minimo).expandedTo(QSize(anchoTitulo, 0)));
  // Centred on the top-level window that contains this form, not on the form itself.
  if (QWidget* w = window(); w && w != &dlg) dlg.move(w->geometry().center() - dlg.rect().center());
  if (Dialogos().Ejecutar(dlg) != QDialog::Accepted) return -1;
  return botones->checkedId();
}

// ---- parameters and currency

std::unique_ptr<TDiccParams> TFrmCliAncestro::ObtenerDiccParams(const TClientDataSet& ds) {
  // A dataset without parameters gives nullptr rather than an empty dictionary, so callers must
  // test the result.
  if (ds.Params().Count() == 0) return nullptr;
  auto d = std::make_unique<TDiccParams>();
  for (int i = 0; i < ds.Params().Count(); ++i) {
    const TParam& p = ds.Params()[i];
    TQParams q;
    q.VAL_PARA = p.Value();
    // Records the type to convert to and leaves the value as it is; the conversion happens in
    // TQParams::Valor. Types not listed map to QVariant, which Valor takes as no conversion.
    switch (p.DataType()) {
      case TFieldType::ftString:
      case TFieldType::ftFixedChar:
      case TFieldType::ftMemo:
        q.TIP_DATO = QMetaType::QString;
        break;
      case TFieldType::ftSmallint:
        q.TIP_DATO = QMetaType::Short;
        break;
      case TFieldType::ftInteger:
        q.TIP_DATO = QMetaType::Int;
        break;
      case TFieldType::ftBoolean:
        q.TIP_DATO = QMetaType::Bool;
        break;
      case TFieldType::ftFloat:
        q.TIP_DATO = QMetaType::Double;
        break;
      case TFieldType::ftDate:
      case TFieldType::ftTime:
      case TFieldType::ftDateTime:
        q.TIP_DATO = QMetaType::QDateTime;
        break;
      default:
        q.TIP_DATO = QMetaType::QVariant;
        break;
    }
    // Parameters sharing a name collapse into one entry holding the last value.
    d->Agregar(p.Name(), q);
  }
  return d;
}

void TFrmCliAncestro::ObtenerSimboloMoneda(TClientDataSet& temporal, int empresa, QString& simbolo) {
  // Cleared up front, so a company that is not found leaves the symbol empty.
  simbolo.clear();
  Consultar(temporal,
            QStringLiteral("SELECT\r\n  A.COD_EMPR, A.COD_MONE, B.NOM_MONE,\r\n  B.INI_MONE, B.SIM_MONE\r\nFROM GN_EMPRE A\r\n"
                           "LEFT JOIN GN_MONED B\r\n  ON A.COD_MONE = B.COD_MONE\r\nWHERE A.COD_EMPR = :PSM_COD_EMPR\r\n"
                           "ORDER BY A.COD_EMPR"),
            TFieldType::ftSmallint, QStringLiteral("PSM_COD_EMPR"), empresa, [&](TClientDataSet& t) {
              // Keeps the first symbol that is not blank. The LEFT JOIN still yields a row for a
              // company whose currency has no match, and the symbol then stays empty.
              if (simbolo.isEmpty()) simbolo = t.FieldByName(QStringLiteral("SIM_MONE"))->AsString().trimmed();
            });
}

// ---- export list

void TFrmCliAncestro::ExportarConDetalle_Agregar(TClientDataSet* ds, const QString& titulo, TQDatasetToExportEvent antes) {
  // Created on first use, so ListaExportar gives null until some form has added a dataset.
  if (!GListaExportar) GListaExportar = std::make_unique<TQDatasetToExportList>();
  GListaExportar->Add(ds, titulo, std::move(antes));
}

void TFrmCliAncestro::ExportarConDetalle_Eliminar(TClientDataSet* ds) {
  if (!GListaExportar) return;
  // An unlisted dataset gives -1, which Delete ignores. Removing the last item leaves an empty
  // list, not a null one.
  GListaExportar->Delete(GListaExportar->IndexOf(ds));
}

// ---- small widget helpers

void TFrmCliAncestro::CenterControl(QWidget* control, QWidget* padre, bool vertical) {
  // The offset is worked out from the size of padre but applied in the control's own parent
  // coordinates, so padre should be that parent. A width of 400 with a control of 100 gives x =
  // 150; without vertical the current y is kept.
  if (!control || !padre) return;
  const int x = (padre->width() - control->width()) / 2;
  const int y = vertical ? (padre->height() - control->height()) / 2 : control->y();
  control->move(x, y);
}

QString TFrmCliAncestro::CopyFromTo(const QString& texto, const QString& desde, const QString& hasta, bool incluir) {
  // "[BOF]" and "[EOF]" stand for the start and end of the text and are not searched for. Other
  // delimiters match case-sensitively, and if one is missing the result is empty.
  const bool bof = desde == QLatin1String("[BOF]");
  const bool eof = hasta == QLatin1String("[EOF]");
  qsizetype inicio = 0;
  if (!bof) {
    inicio = texto.indexOf(desde);
    if (inicio < 0) return QString();
    if (!incluir) inicio += desde.size();
  }
  qsizetype fin = texto.size();
  if (!eof) {
    // The search for the end starts after the opening delimiter, so both may be the same text. In
    // "a|b|c" with "|" twice, the opening is at 1 and the search from 2 finds 3: the result is
    // "b", or "|b|" when incluir is set.
    const qsizetype buscarDesde = bof ? 0 : (incluir ? inicio + desde.size() : inicio);
    fin = texto.indexOf(hasta, buscarDesde);
    if (fin < 0) return QString();
    if (incluir) fin += hasta.size();
  }
  return texto.mid(inicio, fin - inicio);
}

void TFrmCliAncestro::PropagateEnable(QWidget* control, bool habilitar, const QColor& colorInactivo,
                                      const QColor& colorActivo) {
  if (!control) return;
  control->setEnabled(habilitar);
  const QColor& c = habilitar ? colorActivo : colorInactivo;
  // An invalid colour leaves the palette alone. Both roles are set because input widgets usually
  // paint with Base and containers with Window.
  if (c.isValid()) {
    QPalette p = control->palette();
    p.setColor(QPalette::Base, c);
    p.setColor(QPalette::Window, c);
    control->setPalette(p);
  }
  // Direct children are enough because the call recurses; searching the whole subtree at each
  // level would visit deep widgets repeatedly.
  for (QWidget* hijo : control->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    PropagateEnable(hijo, habilitar, colorInactivo, colorActivo);
}

void TFrmCliAncestro::PropagateEnable(const QList<QWidget*>& controles, bool habilitar, const QColor& colorInactivo,
                                      const QColor& colorActivo) {
  for (QWidget* c : controles) PropagateEnable(c, habilitar, colorInactivo, colorActivo);
}

void TFrmCliAncestro::SetPageControlTab(QTabWidget* paginas, int indice, bool ocultarTodas, bool pestanaVisible) {
  if (!paginas) return;
  // Qt paints double-buffered already; the composited style has nothing to add.
  if (ocultarTodas)
    for (int i = 0; i < paginas->count(); ++i) paginas->setTabVisible(i, false);
  // Selected after the hiding loop, because hiding the current tab can make Qt move to another
  // page.
  if (indice >= 0 && indice < paginas->count()) paginas->setCurrentIndex(indice);
  // Acts on whichever page is current, even if indice was out of range. Passing false for
  // pestanaVisible hides that page's tab.
  if (paginas->currentIndex() >= 0) paginas->setTabVisible(paginas->currentIndex(), pestanaVisible);
}

void TFrmCliAncestro::ValOfVarArray(const QVariant& arreglo, int indice, QVariant& resultado, const QVariant& def) {
  // The default goes in first, so the early returns below need no assignment. As this happens
  // before arreglo is read, resultado must not be the same variable as arreglo.
  resultado = def;
  if (arreglo.typeId() != QMetaType::QVariantList && arreglo.typeId() != QMetaType::QStringList) return;
  const QVariantList l = arreglo.toList();
  if (indice < 0 || indice >= l.size()) return;
  const QVariant& v = l[indice];
  // A null element counts as missing: in [10, null, 30] index 1 gives the default and index 2
  // gives 30.
  if (!v.isValid() || v.isNull()) return;
  resultado = v;
}

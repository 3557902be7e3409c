/*
 * Shows the user one change the server refused and turns the answer into a reconcile action. The
 * form copies the new, original and current values of the dataset's data fields into three
 * records, derives from them which rows are changed or in conflict, and fills the grid. Cell texts
 * come from the fields themselves, read while one of those records is temporarily on top of the
 * dataset's active one. Corrections typed into the grid stay in the form's rows and reach the
 * dataset only after the dialog is accepted with the correcting action selected.
 */
#include "DlgReconcileError.h"

#include "ErroresMotor.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "Dialogos.h"
#include "ErroresMotor.h"
#include "Fuentes.h"

namespace {

// Columns of the grid.
enum { ColCampo, ColNuevo, ColActual, ColOriginal, NumColumnas };

// The text the editor of a modified value starts from (the field's edit text, not the shown one).
constexpr int KRolEdicion = Qt::UserRole + 1;

// Fields show other values than the current record's the way grids show other rows: the dataset
// reads them from a record put on top of its active record (a descendant's facility).
class TLectorRegistro : public TDataSet {
 public:
  // Naming the method through the descendant gives access to it even when it is protected. The
  // pointer still has the base class's type, so it can be applied to a dataset that is not a
  // TLectorRegistro.
  static void Poner(TDataSet& ds, const QVariantList* valores) { (ds.*(&TLectorRegistro::PushActiveRecord))(valores, nullptr); }
  static void Quitar(TDataSet& ds) { (ds.*(&TLectorRegistro::PopActiveRecord))(); }
};

// Ties the pushed record to a scope, so that an exception or an early return still pops it.
// Copying is disabled because a second destructor would pop a record that this object did not
// push.
class TRegistroPuesto {
 public:
  TRegistroPuesto(TDataSet& ds, const QVariantList* valores) : FDs(ds) { TLectorRegistro::Poner(ds, valores); }
  ~TRegistroPuesto() { TLectorRegistro::Quitar(FDs); }
  TRegistroPuesto(const TRegistroPuesto&) = delete;
  TRegistroPuesto& operator=(const TRegistroPuesto&) = delete;

 private:
  TDataSet& FDs;
};

bool EsNulo(const QVariant& v) { return !v.isValid() || v.isNull(); }

// Null is compared before the values: two nulls are equal, while a null and a 0 or an empty text
// differ. Clearing a field therefore counts as a change.
bool Iguales(const QVariant& a, const QVariant& b) {
  if (EsNulo(a) || EsNulo(b)) return EsNulo(a) == EsNulo(b);
  return a == b;
}

// Blobs and memos are shown by kind only: they cannot be corrected as a line of text.
bool Corregible(const TField& f) { return !qobject_cast<const TBlobField*>(&f); }

// The editor of a modified value starts with the field's edit text and hands back what was typed.
class TDelegadoCorreccion : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QStringLiteral("EdtValor"));
    e->setFrame(false);
    return e;
  }
  // Editing goes through KRolEdicion in both directions, so the shown text is never parsed back
  // into a value. A cell showing the "no change" text still opens with the field's real edit text.
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    if (auto* e = qobject_cast<QLineEdit*>(editor)) e->setText(index.data(KRolEdicion).toString());
  }
  // Storing the text makes the table emit itemChanged, and AlCambiarCelda then validates it and
  // updates the shown text.
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    if (auto* e = qobject_cast<QLineEdit*>(editor)) model->setData(index, e->text(), KRolEdicion);
  }
};

struct TOpcionAccion {
  TReconcileAction Accion;
  const char* Texto;
  const char* Nombre;
};
// raAbort has no button. A form opened with that action starts with nothing checked, and Accion()
// then falls back to the initial action.
const TOpcionAccion KAcciones[] = {
    {TReconcileAction::raSkip, "Omitir", "RbSkip"},          {TReconcileAction::raCancel, "Cancelar", "RbCancel"},
    {TReconcileAction::raCorrect, "Corregir", "RbCorrect"}, {TReconcileAction::raRefresh, "Refrescar", "RbRefresh"},
    {TReconcileAction::raMerge, "Combinar", "RbMerge"},
};

}  // namespace

QString TReconcileErrorForm::TextoTipo(TUpdateKind UpdateKind) {
  switch (UpdateKind) {
    case TUpdateKind::ukModify: return QStringLiteral("Modificado");
    case TUpdateKind::ukInsert: return QStringLiteral("Insertado");
    case TUpdateKind::ukDelete: return QStringLiteral("Eliminado");
  }
  return QString();
}

TReconcileErrorForm::TReconcileErrorForm(TClientDataSet& DataSet, EReconcileError& E, TUpdateKind UpdateKind,
                                         TReconcileAction Action, QWidget* parent)
    : QDialog(parent), FDataSet(DataSet), FAccionInicial(Action) {
  setObjectName(QStringLiteral("ReconcileErrorForm"));
  setWindowTitle(QStringLiteral("Error de actualización"));
  setModal(true);
  AplicarFuenteModulo(this);

  auto* raiz = new QVBoxLayout(this);
  auto* filaTipo = new QHBoxLayout;
  auto* lblTituloTipo = new QLabel(QStringLiteral("Tipo de actualización:"), this);
  FLblTipo = new QLabel(TextoTipo(UpdateKind), this);
  FLblTipo->setObjectName(QStringLiteral("LblTipo"));
  QFont negrita = FLblTipo->font();
  negrita.setBold(true);
  FLblTipo->setFont(negrita);
  filaTipo->addWidget(lblTituloTipo);
  filaTipo->addWidget(FLblTipo, 1);
  raiz->addLayout(filaTipo);

  raiz->addWidget(new QLabel(QStringLiteral("Mensaje de error:"), this));
  FMemError = new QPlainTextEdit(LineasMensaje(MensajeErrorMotor(E.Message(), EtiquetasDeCampos({&DataSet}))), this);
  FMemError->setObjectName(QStringLiteral("MemError"));
  FMemError->setReadOnly(true);
  FMemError->setMaximumHeight(70);
  raiz->addWidget(FMemError);

  FGrdDatos = new QTableWidget(0, NumColumnas, this);
  FGrdDatos->setObjectName(QStringLiteral("GrdDatos"));
  FGrdDatos->setHorizontalHeaderLabels({QStringLiteral("Campo"), QStringLiteral("Valor modificado"),
                                        QStringLiteral("Valor en conflicto"), QStringLiteral("Valor original")});
  FGrdDatos->verticalHeader()->hide();
  FGrdDatos->horizontalHeader()->setStretchLastSection(true);
  FGrdDatos->setSelectionMode(QAbstractItemView::SingleSelection);
  FGrdDatos->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
  // The view does not take ownership of a delegate; the grid is passed as its parent so that it is
  // deleted with the grid.
  FGrdDatos->setItemDelegateForColumn(ColNuevo, new TDelegadoCorreccion(FGrdDatos));
  raiz->addWidget(FGrdDatos, 1);

  FChkSoloCambios = new QCheckBox(QStringLiteral("Mostrar solo los campos cambiados y en conflicto"), this);
  FChkSoloCambios->setObjectName(QStringLiteral("ChkSoloCambios"));
  raiz->addWidget(FChkSoloCambios);

  auto* grupo = new QGroupBox(QStringLiteral("Acción de reconciliación"), this);
  grupo->setObjectName(QStringLiteral("RgpAccion"));
  auto* filaAcciones = new QHBoxLayout(grupo);
  FGrupoAccion = new QButtonGroup(this);
  for (const TOpcionAccion& o : KAcciones) {
    auto* rb = new QRadioButton(QString::fromLatin1(o.Texto), grupo);
    rb->setObjectName(QString::fromLatin1(o.Nombre));
    // The button's id is the enum's value, which lets Accion() convert the checked id straight
    // back. The values start at 0, so they cannot collide with the -1 that the group reports when
    // nothing is checked.
    FGrupoAccion->addButton(rb, int(o.Accion));
    filaAcciones->addWidget(rb);
    if (o.Accion == Action) rb->setChecked(true);
  }
  raiz->addWidget(grupo);

  auto* botones = new QHBoxLayout;
  botones->addStretch(1);
  auto* ok = new QPushButton(QStringLiteral("Aceptar"), this);
  ok->setObjectName(QStringLiteral("BtnAceptar"));
  auto* cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
  cancelar->setObjectName(QStringLiteral("BtnCancelar"));
  // Enter finishes a cell's editing; it must not close the dialog by itself.
  ok->setAutoDefault(false);
  cancelar->setAutoDefault(false);
  botones->addWidget(ok);
  botones->addWidget(cancelar);
  raiz->addLayout(botones);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);

  // The rows are filled before the two signals are connected, so the fill's own changes reach
  // neither slot. It also comes before the resize, because it sets the grid's minimum width that
  // sizeHint() takes into account.
  LlenarFilas(UpdateKind);
  connect(FGrdDatos, &QTableWidget::itemChanged, this, &TReconcileErrorForm::AlCambiarCelda);
  // The platform's size at the module's font; larger fonts and long values widen it.
  resize(QSize(620, 460).expandedTo(sizeHint()));
  connect(FChkSoloCambios, &QCheckBox::toggled, this, &TReconcileErrorForm::MostrarSoloCambios);
}

// Formats `v` as field `f` would, either for display or for editing. `registro` is taken by value
// because it is resized and overwritten here; the caller's record stays as it was. Nulls return
// early without asking the field.
QString TReconcileErrorForm::TextoValor(const TField& f, QVariantList registro, const QVariant& v, bool mostrar) const {
  if (EsNulo(v)) return mostrar ? TextoNulo() : QString();
  // The rest of the record goes along: a text handler may read other fields.
  if (registro.size() <= f.FieldNo()) registro.resize(f.FieldNo() + 1);
  registro[f.FieldNo()] = v;
  // Declared after the record is complete and destroyed before it, so the pushed pointer stays
  // valid while the field reads it, also when the text handler throws.
  TRegistroPuesto puesto(FDataSet, &registro);
  try {
    return mostrar ? f.DisplayText() : f.Text();
  } catch (const Exception&) {
    // A text handler that needs the rest of the record: the plain value still says what it is.
    return v.toString();
  }
}

// Builds the three records first and the rows afterwards, then marks conflicts and writes the
// cells. FLlenando is set throughout, so that cell changes made here are not taken for the user's
// corrections.
void TReconcileErrorForm::LlenarFilas(TUpdateKind UpdateKind) {
  FLlenando = true;
  bool hayActuales = false;
  int ancho = 0;
  // FieldNo is used as an index into the records, so their length is the highest number plus one:
  // fields 0, 1 and 4 need five entries, and the unused ones stay null.
  for (TField* f : FDataSet.Fields())
    if (f->IsDataField()) ancho = std::max(ancho, f->FieldNo() + 1);
  FRegNuevo = FRegOriginal = FRegActual = QVariantList(ancho);
  // Fields hidden by their provider flags are copied too, although they get no row below: a text
  // handler of a visible field may read them.
  for (TField* f : FDataSet.Fields()) {
    if (!f->IsDataField() || f->FieldNo() < 0) continue;
    FRegNuevo[f->FieldNo()] = f->NewValue();
    // An inserted record has no original, so its values are left null instead of being asked of
    // the field.
    FRegOriginal[f->FieldNo()] = UpdateKind == TUpdateKind::ukInsert ? QVariant() : f->OldValue();
    FRegActual[f->FieldNo()] = f->CurValue();
  }
  for (TField* f : FDataSet.Fields()) {
    if (!f->IsDataField() || f->FieldNo() < 0 || (f->ProviderFlags() & pfHidden)) continue;
    TFila fila;
    fila.Campo = f;
    fila.Nuevo = FRegNuevo[f->FieldNo()];
    fila.Original = FRegOriginal[f->FieldNo()];
    fila.Actual = FRegActual[f->FieldNo()];
    hayActuales = hayActuales || !EsNulo(fila.Actual);
    // For an insert, each field that has a value counts as changed. A deletion changes no field,
    // so its rows can stand out only through a conflict.
    switch (UpdateKind) {
      case TUpdateKind::ukModify: fila.Cambiado = !Iguales(fila.Nuevo, fila.Original); break;
      case TUpdateKind::ukInsert: fila.Cambiado = !EsNulo(fila.Nuevo); break;
      case TUpdateKind::ukDelete: fila.Cambiado = false; break;
    }
    FFilas << fila;
  }
  // Without any current value the server did not find the record: nothing to compare against.
  bool alguno = false;
  // This needs a second pass because hayActuales is settled only after the last row. With an
  // original of 10 and a current value of 12 the row is in conflict, whatever the user's new value
  // is.
  for (TFila& fila : FFilas) {
    fila.Conflicto = hayActuales && UpdateKind != TUpdateKind::ukInsert && !Iguales(fila.Actual, fila.Original);
    alguno = alguno || fila.Cambiado || fila.Conflicto;
  }

  FGrdDatos->setRowCount(int(FFilas.size()));
  const bool editable = UpdateKind != TUpdateKind::ukDelete;
  for (int i = 0; i < FFilas.size(); ++i) {
    const TFila& fila = FFilas[i];
    const TField& f = *fila.Campo;
    auto fija = [](const QString& texto) {
      auto* it = new QTableWidgetItem(texto);
      it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      return it;
    };
    FGrdDatos->setItem(i, ColCampo, fija(f.FieldName()));
    // Deleted records have no changed rows, so their whole "modified" column shows the "no change"
    // text. Inserts show the value itself, even when it is null.
    const bool sinCambio = UpdateKind != TUpdateKind::ukInsert && !fila.Cambiado;
    auto* nuevo = new QTableWidgetItem(sinCambio ? TextoSinCambio() : TextoValor(f, FRegNuevo, fila.Nuevo, true));
    nuevo->setData(KRolEdicion, TextoValor(f, FRegNuevo, fila.Nuevo, false));
    Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (editable && Corregible(f)) fl |= Qt::ItemIsEditable;
    nuevo->setFlags(fl);
    FGrdDatos->setItem(i, ColNuevo, nuevo);
    FGrdDatos->setItem(i, ColActual, fija(TextoValor(f, FRegActual, fila.Actual, true)));
    FGrdDatos->setItem(i, ColOriginal, fija(TextoValor(f, FRegOriginal, fila.Original, true)));
  }
  // Every column as wide as its texts (at least the platform's 150 for the values); the user may
  // widen them, and the grid scrolls sideways when they do not fit.
  FGrdDatos->resizeColumnsToContents();
  // Scales the 150 pixels by the ratio of the grid's average character width to that of the
  // module's font at size 8. With widths of 9 and 6 the minimum is 150 * 9 / 6 = 225. Multiplying
  // first keeps the integer division from losing the fraction, and qMax guards against a zero
  // divisor.
  for (int c : {ColNuevo, ColActual})
    FGrdDatos->setColumnWidth(c, qMax(FGrdDatos->columnWidth(c), 150 * FGrdDatos->fontMetrics().averageCharWidth() /
                                                                      qMax(1, QFontMetrics(FuenteModulo(8)).averageCharWidth())));
  // The minimum follows the columns' total width plus the frame and a margin, but stops at 1000 so
  // that long values cannot stretch the dialog without limit.
  FGrdDatos->setMinimumWidth(qMin(FGrdDatos->horizontalHeader()->length() + 2 * FGrdDatos->frameWidth() + 20, 1000));
  // Only the fields that matter, when there are some; otherwise the whole record.
  FChkSoloCambios->setChecked(alguno);
  FChkSoloCambios->setEnabled(alguno);
  // Called directly because the check box is not connected yet during the fill, and setting it to
  // the state it already has would emit nothing anyway.
  MostrarSoloCambios(alguno);
  FLlenando = false;
}

void TReconcileErrorForm::MostrarSoloCambios(bool solo) {
  for (int i = 0; i < FFilas.size(); ++i) {
    const TFila& fila = FFilas[i];
    // A corrected row stays visible under the filter even if it was neither changed nor in
    // conflict before.
    FGrdDatos->setRowHidden(i, solo && !(fila.Cambiado || fila.Conflicto || fila.Corregido));
  }
}

// Takes over a value typed in the "modified" column. It also receives the changes this form makes
// itself, which FLlenando filters out.
void TReconcileErrorForm::AlCambiarCelda(QTableWidgetItem* item) {
  if (FLlenando || !item || item->column() != ColNuevo) return;
  const int i = item->row();
  if (i < 0 || i >= FFilas.size()) return;
  TFila& fila = FFilas[i];
  if (!fila.Campo) return;
  const TField& f = *fila.Campo;
  // A second edit is compared with the last correction, not with the first value. The comparison
  // is by edit text: a null gives an empty text, so leaving its editor empty does not become a
  // correction.
  const QVariant antes = fila.Corregido ? fila.Correccion : fila.Nuevo;
  const QString textoAntes = TextoValor(f, RegistroCorregido(), antes, false);
  const QString texto = item->data(KRolEdicion).toString();
  if (texto == textoAntes) return;  // the editor was left as it was

  // The setData and setText calls below emit itemChanged again; without the flag they would
  // re-enter this method.
  FLlenando = true;
  try {
    // Both calls may throw, so they run before the row is touched: a rejected text leaves an
    // earlier correction in force.
    const QVariant v = f.ConvertValue(texto);
    f.CheckValue(v);
    fila.Corregido = true;
    fila.Correccion = v;
    item->setData(KRolEdicion, TextoValor(f, RegistroCorregido(), v, false));
    item->setText(TextoValor(f, RegistroCorregido(), v, true));
    FLlenando = false;
    // Corrections are written only under raCorrect, so a successful one selects it. The user can
    // still choose another action, and the corrections are then dropped.
    if (QAbstractButton* rb = FGrupoAccion->button(int(TReconcileAction::raCorrect))) rb->setChecked(true);
  } catch (const Exception& e) {
    // The value cannot be taken: the cell keeps what it had and the user is told why.
    item->setData(KRolEdicion, textoAntes);
    FLlenando = false;
    Dialogos().Mensaje(e.Message(), windowTitle(), mtError, mbOK);
  }
}

// The new values with the corrections so far on top, so that a text handler reading other fields
// sees them as corrected. FRegNuevo itself keeps the values as loaded.
QVariantList TReconcileErrorForm::RegistroCorregido() const {
  QVariantList r = FRegNuevo;
  for (const TFila& fila : FFilas)
    if (fila.Corregido && fila.Campo && fila.Campo->FieldNo() < r.size()) r[fila.Campo->FieldNo()] = fila.Correccion;
  return r;
}

TReconcileAction TReconcileErrorForm::Accion() const {
  const int id = FGrupoAccion->checkedId();
  return id < 0 ? FAccionInicial : TReconcileAction(id);
}

// Writes only the rows the user corrected, as new values of the dataset's fields, so the dataset
// must still be on the refused record.
void TReconcileErrorForm::EscribirCorrecciones() {
  for (const TFila& fila : FFilas)
    if (fila.Corregido && fila.Campo) fila.Campo->SetNewValue(fila.Correccion);
}

// `Action` goes in as the preselected choice and comes out as the user's. On cancel the result is
// false, and both `Action` and the dataset's values are left untouched, whatever was typed.
bool MostrarDialogoReconciliar(TClientDataSet& DataSet, EReconcileError& E, TUpdateKind UpdateKind, TReconcileAction& Action) {
  TReconcileErrorForm dlg(DataSet, E, UpdateKind, Action, QApplication::activeWindow());
  if (Dialogos().Ejecutar(dlg) != QDialog::Accepted) return false;
  Action = dlg.Accion();
  if (Action == TReconcileAction::raCorrect) dlg.EscribirCorrecciones();
  return true;
}

/*
 * Presents a dataset as a flat Qt table and ties a view's current row to the dataset's cursor in
 * both directions. Notifications arrive through FEnlace and lead to a rebuild of the columns, an
 * update of the row count, a repaint of the current row or a move of the selection. FFilas is the
 * row count announced to Qt, so it changes only between the begin and end calls of a reset,
 * insertion or removal. FSincronizando is set while the model itself changes rows or the
 * selection, so that those moves are not sent back to the dataset as the user's choice.
 */
#include "ModeloDataSet.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QMetaObject>
#include <utility>

#include "Dialogos.h"

TModeloDataSet::TModeloDataSet(TDataSource* source, QObject* parent) : QAbstractTableModel(parent) {
  if (source) SetDataSource(source);
}

// FEnlace outlives the columns and the view pointer, which are declared after it; unlinking here
// keeps a late notification from reaching members already destroyed.
TModeloDataSet::~TModeloDataSet() { FEnlace.SetDataSource(nullptr); }

void TModeloDataSet::SetDataSource(TDataSource* source) {
  FEnlace.SetDataSource(source);
  Reiniciar();
}

// The columns are QPointers, so a field destroyed since the last rebuild gives nullptr, as an
// out-of-range column does; callers must test the result.
TField* TModeloDataSet::FieldAt(int column) const {
  return column >= 0 && column < FColumnas.size() ? FColumnas[column].data() : nullptr;
}

int TModeloDataSet::ColumnOf(const TField* f) const {
  for (int i = 0; i < FColumnas.size(); ++i)
    if (FColumnas[i].data() == f) return i;
  return -1;
}

void TModeloDataSet::SetCampos(const QStringList& campos) {
  // An equal list returns early, because a reset would make the view drop its selection for
  // nothing.
  if (campos == FCampos) return;
  FCampos = campos;
  Reiniciar();
}

void TModeloDataSet::Reiniciar() {
  // Qt moves the view's current row while rows change; that is not the user choosing a record.
  const bool antes = std::exchange(FSincronizando, true);
  beginResetModel();
  FColumnas.clear();
  FFilas = 0;
  if (TDataSet* ds = DataSet(); ds && FEnlace.Active()) {
    if (FCampos.isEmpty()) {
      for (TField* f : ds->Fields())
        if (f->Visible()) FColumnas << f;
    } else {
      for (const QString& c : FCampos)
        if (TField* f = ds->FindField(c)) FColumnas << f;
    }
    FFilas = ds->DisplayRowCount();
  }
  endResetModel();
  // Puts back the earlier value, not false, so that a nested call leaves the outer one's guard
  // set.
  FSincronizando = antes;
  SeguirCursor();
}

void TModeloDataSet::CambioDeFilas() {
  TDataSet* ds = DataSet();
  if (!ds) return;
  const TDataSet::TRowChange c = ds->LastRowChange();
  const int ahora = ds->DisplayRowCount();
  const bool antes = std::exchange(FSincronizando, true);
  // The reported change is used only when it explains the new count: with FFilas at 10, an
  // insertion at row 3 with Count 2 and 12 rows now, rows 3 to 4 are announced. A Row equal to
  // FFilas is an append.
  if (c.Kind == TDataSet::TRowChange::Inserted && c.Row >= 0 && c.Row <= FFilas && FFilas + c.Count == ahora) {
    beginInsertRows(QModelIndex(), c.Row, c.Row + c.Count - 1);
    FFilas = ahora;
    endInsertRows();
  } else if (c.Kind == TDataSet::TRowChange::Removed && c.Row >= 0 && c.Row + c.Count <= FFilas && FFilas - c.Count == ahora) {
    beginRemoveRows(QModelIndex(), c.Row, c.Row + c.Count - 1);
    FFilas = ahora;
    endRemoveRows();
  } else if (c.Kind == TDataSet::TRowChange::None && FFilas == ahora) {
    if (FFilas > 0 && !FColumnas.isEmpty()) emit dataChanged(index(0, 0), index(FFilas - 1, int(FColumnas.size()) - 1));
  } else {
    // Whatever does not add up, such as one inserted row reported when the count grew by two,
    // becomes a reset: a wrong range would leave the view's indexes out of step.
    beginResetModel();
    FFilas = ahora;
    endResetModel();
  }
  FSincronizando = antes;
  SeguirCursor();
}

void TModeloDataSet::CambioDeRegistro(TField* f) {
  TDataSet* ds = DataSet();
  if (!ds) return;
  const int row = ds->DisplayCurrentRow();
  if (row < 0 || row >= FFilas || FColumnas.isEmpty()) return;
  // A changed field can change calculated ones: the whole row is painted again.
  Q_UNUSED(f);
  emit dataChanged(index(row, 0), index(row, int(FColumnas.size()) - 1));
}

// Carries the dataset's cursor to the view. With no active dataset, or a row beyond those
// announced, the view is left without a current row; a view since given another model is not
// touched.
void TModeloDataSet::SeguirCursor() {
  QAbstractItemView* v = FVista.data();
  TDataSet* ds = DataSet();
  if (!v || !v->selectionModel() || v->model() != this) return;
  const int row = ds && FEnlace.Active() ? ds->DisplayCurrentRow() : -1;
  const bool antes = std::exchange(FSincronizando, true);
  if (row < 0 || row >= FFilas) {
    v->selectionModel()->clearCurrentIndex();
  } else if (v->selectionModel()->currentIndex().row() != row) {
    // Keeps the user's column, limited to the existing ones: column 5 with three columns left
    // becomes 2, and the -1 of an invalid index becomes 0.
    const int col = std::max(0, v->selectionModel()->currentIndex().column());
    v->selectionModel()->setCurrentIndex(index(row, std::min(col, std::max(0, columnCount() - 1))),
                                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  FSincronizando = antes;
}

void TModeloDataSet::Enlazar(QAbstractItemView* view) {
  FVista = view;
  if (!view) return;
  view->setModel(this);
  // The connection has to follow setModel, which gives the view a new selection model.
  connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& cur, const QModelIndex&) {
    if (!FSincronizando && cur.isValid()) MoverCursorA(cur.row());
  });
  SeguirCursor();
}

// Carries the user's choice to the dataset. The move can be refused by an exception, silently for
// EAbort; the view's return is queued so that it runs after the selection model has finished the
// change it is signalling.
void TModeloDataSet::MoverCursorA(int row) {
  TDataSet* ds = DataSet();
  if (!ds || !FEnlace.Active() || row == ds->DisplayCurrentRow()) return;
  try {
    const TBookmark b = ds->BookmarkAt(row);
    if (b.IsValid()) ds->GotoBookmark(b);
  } catch (const EAbort&) {
  } catch (const Exception& e) {
    Informar(e);
  }
  // Where the cursor could not go (a post was refused), the view goes back to it.
  if (ds->DisplayCurrentRow() != row) QMetaObject::invokeMethod(this, [this] { SeguirCursor(); }, Qt::QueuedConnection);
}

void TModeloDataSet::Informar(const Exception& e) const { MostrarExcepcion(e); }

int TModeloDataSet::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : FFilas; }

int TModeloDataSet::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(FColumnas.size()); }

QVariant TModeloDataSet::data(const QModelIndex& index, int role) const {
  TDataSet* ds = DataSet();
  TField* f = FieldAt(index.column());
  if (!ds || !f || !index.isValid() || index.row() >= FFilas) return QVariant();
  try {
    switch (role) {
      case Qt::DisplayRole: return ds->TextAt(index.row(), f, true);
      case Qt::EditRole: return ds->TextAt(index.row(), f, false);
      case Qt::TextAlignmentRole: return QVariant::fromValue(f->Alignment() | Qt::AlignVCenter);
      case Qt::UserRole: return ds->ValueAt(index.row(), f);
      default: return QVariant();
    }
  } catch (const Exception& e) {
    // A failing calculated field or text handler shows its message in the cell.
    return role == Qt::DisplayRole ? QVariant(QStringLiteral("#") + e.Message()) : QVariant();
  }
}

QVariant TModeloDataSet::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
  if (orientation == Qt::Horizontal) {
    TField* f = FieldAt(section);
    return f ? QVariant(f->DisplayLabel()) : QVariant();
  }
  // Vertical headers number the rows from 1.
  return section + 1;
}

Qt::ItemFlags TModeloDataSet::flags(const QModelIndex& index) const {
  Qt::ItemFlags fl = QAbstractTableModel::flags(index);
  TDataSet* ds = DataSet();
  TField* f = FieldAt(index.column());
  TDataSource* src = DataSource();
  if (!ds || !f || !src || !index.isValid()) return fl;
  const bool editingThisRow = (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert) &&
                              index.row() == ds->DisplayCurrentRow();
  // With AutoEdit a writable field can be edited in any row; without it, only in the current row
  // once the dataset is already in edit or insert state.
  if (f->IsDataField() && !f->ReadOnly() && ds->CanModify() && (src->AutoEdit() || editingThisRow)) fl |= Qt::ItemIsEditable;
  return fl;
}

// The cursor must reach the row before Edit and the field setters, which act on the current
// record. True also means that nothing had to change.
bool TModeloDataSet::setData(const QModelIndex& index, const QVariant& value, int role) {
  TDataSet* ds = DataSet();
  TField* f = FieldAt(index.column());
  TDataSource* src = DataSource();
  if (role != Qt::EditRole || !ds || !f || !src || !index.isValid()) return false;
  try {
    // A cell left as it was (Tab through a row, a row left) is no edit of its record.
    const bool texto = value.typeId() == QMetaType::QString;
    // Text is compared with the unformatted text that EditRole hands to an editor, and other types
    // with the field's value.
    if (texto ? value.toString() == ds->TextAt(index.row(), f, false) : value == ds->ValueAt(index.row(), f)) return true;
    if (index.row() != ds->DisplayCurrentRow()) {
      const TBookmark b = ds->BookmarkAt(index.row());
      if (!b.IsValid()) return false;
      ds->GotoBookmark(b);
    }
    if (ds->State() == TDataSetState::dsBrowse) {
      if (!src->AutoEdit()) return false;
      ds->Edit();
    }
    if (texto) f->SetText(value.toString());
    else f->SetValue(value);
    return true;
  } catch (const EAbort&) {
    return false;
  } catch (const Exception& e) {
    if (OnErrorEdicion) OnErrorEdicion(e);
    else Informar(e);
    return false;
  }
}

bool TModeloDataSet::canFetchMore(const QModelIndex& parent) const {
  TDataSet* ds = DataSet();
  // Only the root can fetch rows, since cells have no children.
  return !parent.isValid() && ds && FEnlace.Active() && ds->CanFetchMore();
}

void TModeloDataSet::fetchMore(const QModelIndex& parent) {
  TDataSet* ds = DataSet();
  if (parent.isValid() || !ds || !FEnlace.Active()) return;
  try {
    ds->FetchMore();
  } catch (const Exception& e) {
    Informar(e);
  }
}

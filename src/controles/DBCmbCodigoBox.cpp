/*
 * A code combo bound to a dataset field: the field holds the code and the box shows the text that
 * goes with it. Data changes arrive through FDataLink and are shown by MostrarCampo. User changes
 * must first get the dataset into editing through PuedeEditar, are then marked as modified, and
 * reach the field when the link asks for them in EscribirCampo, which leaving the control
 * requests. FMostrando is set while the code itself changes the box, so that those changes are not
 * taken for the user's.
 */
#include "DBCmbCodigoBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWheelEvent>

#include "Dialogos.h"
#include "Excepciones.h"

TDBCmbCodigoBox::TDBCmbCodigoBox(QWidget* parent) : TQsCmbCodigo(parent) {
  FDataLink.OnDataChange = [this] { MostrarCampo(); };
  FDataLink.OnUpdateData = [this] { EscribirCampo(); };
  connect(this, &QComboBox::activated, this, [this](int) { CambioDelUsuario(); });
  SetStyle(csDropDown);
}

// The callbacks are cleared before the source is detached, so that detaching cannot call into a
// half-destroyed control.
TDBCmbCodigoBox::~TDBCmbCodigoBox() {
  FDataLink.OnDataChange = nullptr;
  FDataLink.OnUpdateData = nullptr;
  FDataLink.SetDataSource(nullptr);
}

void TDBCmbCodigoBox::SetDataSource(TDataSource* ds) {
  FDataLink.SetDataSource(ds);
  MostrarCampo();
}

void TDBCmbCodigoBox::SetDataField(const QString& name) {
  FDataLink.SetFieldName(name);
  MostrarCampo();
}

QStringList TDBCmbCodigoBox::Items() const {
  QStringList r;
  for (int i = 0; i < count(); ++i) r << itemText(i);
  return r;
}

void TDBCmbCodigoBox::SetItems(const QStringList& items) {
  FMostrando = true;
  clear();
  addItems(items);
  FMostrando = false;
  // Refilling the list loses the selection, so the field's value is looked up again among the new
  // entries.
  MostrarCampo();
}

void TDBCmbCodigoBox::SetCodigos(const QStringList& codigos) {
  TQsCmbCodigo::SetCodigos(codigos);
  MostrarCampo();
}

void TDBCmbCodigoBox::SetStyle(TComboBoxStyle s) {
  FStyle = s;
  const bool conEdicion = s == csDropDown || s == csSimple;
  FMostrando = true;
  setEditable(conEdicion);
  FMostrando = false;
  if (conEdicion) {
    // A typed text never becomes a new entry: the entries are the ones that have codes.
    setInsertPolicy(QComboBox::NoInsert);
    // Switching to a non-editable style and back makes Qt create another line edit; the comparison
    // connects each new one once and avoids a double connection when the style is merely set
    // again.
    if (FEdicion != lineEdit()) {
      FEdicion = lineEdit();
      connect(FEdicion, &QLineEdit::textEdited, this, [this](const QString&) { CambioDelUsuario(); });
    }
  }
  MostrarCampo();
}

// In an editable box the typed text decides, not currentIndex, which may still point at the
// earlier entry. The match is exact: with entries "Uno" and "Dos", "Dos" gives 1 and "Do" gives
// -1. Among equal texts the first wins.
int TDBCmbCodigoBox::IndiceElegido() const {
  if (!isEditable()) return currentIndex();
  const QString texto = currentText();
  if (texto.isEmpty()) return -1;
  for (int i = 0; i < count(); ++i)
    if (itemText(i) == texto) return i;
  return -1;
}

void TDBCmbCodigoBox::MostrarCampo() {
  // Stays -1 without a field or when its code is not in the list, and the box is then shown blank.
  int i = -1;
  if (const TField* f = Field()) i = IndiceDeCodigo(f->Text());
  FMostrando = true;
  setCurrentIndex(i);
  if (isEditable() && lineEdit()) lineEdit()->setText(i >= 0 ? itemText(i) : QString());
  FMostrando = false;
}

void TDBCmbCodigoBox::EscribirCampo() {
  if (TField* f = Field()) f->SetText(CodigoDe(IndiceElegido()));
}

// False means the change must be dropped. An EAbort refuses silently, while other exceptions are
// shown here, so callers need not handle either.
bool TDBCmbCodigoBox::PuedeEditar() {
  if (!FDataLink.CanModify()) return false;
  try {
    return FDataLink.Edit();
  } catch (const EAbort&) {
    return false;
  } catch (const Exception& e) {
    MostrarExcepcion(e);
    return false;
  }
}

void TDBCmbCodigoBox::CambioDelUsuario() {
  if (FMostrando) return;
  // Index, text and cursor are saved before PuedeEditar, since entering edit mode can run
  // MostrarCampo and overwrite them.
  const int indice = currentIndex();
  const QString texto = isEditable() ? lineEdit()->text() : QString();
  const int cursor = isEditable() ? lineEdit()->cursorPosition() : 0;
  if (!PuedeEditar()) {
    QApplication::beep();
    MostrarCampo();
    return;
  }
  // Starting the edit showed the stored value again: the user's choice goes back on top.
  FMostrando = true;
  if (currentIndex() != indice) setCurrentIndex(indice);
  if (isEditable() && lineEdit()->text() != texto) {
    lineEdit()->setText(texto);
    lineEdit()->setCursorPosition(cursor);
  }
  FMostrando = false;
  FDataLink.Modified();
}

// Tells whether a key would alter the value, so that keyPressEvent asks for edit mode only then.
// In an editable box Home moves the cursor and gives false, while in a plain list it picks the
// first entry and gives true.
bool TDBCmbCodigoBox::CambiaElValor(const QKeyEvent* e, bool conEdicion) {
  const Qt::KeyboardModifiers m = e->modifiers();
  switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
      return !(m & Qt::AltModifier);  // Alt opens the list
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      return true;
    case Qt::Key_Home:
    case Qt::Key_End:
      return !conEdicion;  // in an edit box they only move the cursor
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
      return conEdicion;
    default:
      break;
  }
  if (conEdicion && (e->matches(QKeySequence::Paste) || e->matches(QKeySequence::Cut) ||
                     e->matches(QKeySequence::Undo) || e->matches(QKeySequence::Redo)))
    return true;
  // Tested after paste, cut, undo and redo, which carry modifiers themselves; other shortcuts do
  // not count as typing.
  if (m & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  const QString t = e->text();
  return !t.isEmpty() && t.at(0).isPrint();
}

void TDBCmbCodigoBox::keyPressEvent(QKeyEvent* e) {
  // With the list open, Escape goes on to the base class to close it instead of resetting the
  // field.
  if (e->key() == Qt::Key_Escape && Field() && !(view() && view()->isVisible())) {
    FDataLink.Reset();
    if (isEditable()) lineEdit()->selectAll();
    e->accept();
    return;
  }
  if (CambiaElValor(e, isEditable()) && !PuedeEditar()) {
    QApplication::beep();
    e->accept();
    return;
  }
  TQsCmbCodigo::keyPressEvent(e);
}

void TDBCmbCodigoBox::wheelEvent(QWheelEvent* e) {
  // The refused wheel event is accepted, so it does not travel on to scroll a parent.
  if (!PuedeEditar()) {
    e->accept();
    return;
  }
  TQsCmbCodigo::wheelEvent(e);
}

void TDBCmbCodigoBox::showPopup() {
  // Opening the list starts a change: not where the field cannot be changed.
  if (!PuedeEditar()) {
    QApplication::beep();
    return;
  }
  TQsCmbCodigo::showPopup();
}

void TDBCmbCodigoBox::focusOutEvent(QFocusEvent* e) {
  TQsCmbCodigo::focusOutEvent(e);
  // The list opening or another window coming up is no leaving of the control.
  if (e->reason() == Qt::PopupFocusReason || e->reason() == Qt::ActiveWindowFocusReason) return;
  try {
    FDataLink.UpdateRecord();
  } catch (const Exception& ex) {
    // A value that could not be written keeps the user in the control: focus returns and the text
    // is selected for correction before the message appears.
    setFocus(Qt::OtherFocusReason);
    if (isEditable()) lineEdit()->selectAll();
    MostrarExcepcion(ex);
  }
}

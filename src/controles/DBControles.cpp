/*
 * Two data-aware controls are kept in step with one dataset field through callbacks on a
 * `TFieldDataLink`. The link calls `MostrarCampo` to copy the field into the control and
 * `EscribirCampo` to copy the control back into the field. A change by the user first passes
 * `EntrarEdicion`, is then marked with `Modified`, and reaches the field through `UpdateRecord`.
 * The edit box waits until it loses the focus before that last step, while the radio group takes
 * it on the click itself.
 */
#include "DBControles.h"

#include <QButtonGroup>
#include <QFocusEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QRadioButton>
#include <QTimer>
#include <functional>

#include "Dialogos.h"
#include "Excepciones.h"

// ---------------------------------------------------------------- TDBEdit

TDBEdit::TDBEdit(QWidget* parent) : QLineEdit(parent) {
  FDataLink.OnDataChange = [this] { MostrarCampo(); };
  FDataLink.OnUpdateData = [this] { EscribirCampo(); };
  FDataLink.OnActiveChange = [this] { MostrarCampo(); };
  FDataLink.OnEditingChange = [this] { MostrarCampo(); };
  connect(this, &QLineEdit::textEdited, this, [this](const QString&) { Tecleado(); });
}

namespace {

// Puts the link's dataset into edit for a change the user made; false (the field shown again) when
// it cannot be edited. A refusal of the dataset's hooks is shown unless it is a silent abort;
// nothing is raised into the event loop.
bool EntrarEdicion(TFieldDataLink& link, const std::function<void()>& mostrar) {
  bool puede = false;
  try {
    // The order counts: `Edit` is reached only with a field present that can be modified, so a
    // read-only control never disturbs the dataset's state.
    puede = link.Field() && link.CanModify() && link.Edit();
  } catch (const Exception& e) {
    mostrar();
    MostrarExcepcion(e);
    return false;
  }
  if (!puede) mostrar();
  return puede;
}

}  // namespace

void TDBEdit::Tecleado() {
  if (FMostrando) return;
  // Text and cursor are taken before `EntrarEdicion`, because entering the edit runs
  // `MostrarCampo`, which overwrites both.
  const QString tecleado = text();
  const int cursor = cursorPosition();
  if (!EntrarEdicion(FDataLink, [this] { MostrarCampo(); })) return;
  // Entering the edit showed the field again: what the user typed stays.
  if (text() != tecleado) {
    FMostrando = true;
    setText(tecleado);
    setCursorPosition(cursor);
    FMostrando = false;
  }
  FDataLink.Modified();
}

// The callbacks capture `this`, so they are emptied before the link is detached; a notification
// during the detaching would otherwise run into a control being destroyed.
TDBEdit::~TDBEdit() {
  FDataLink.OnDataChange = nullptr;
  FDataLink.OnUpdateData = nullptr;
  FDataLink.OnActiveChange = nullptr;
  FDataLink.OnEditingChange = nullptr;
  FDataLink.SetDataSource(nullptr);
}

void TDBEdit::SetDataSource(TDataSource* ds) {
  FDataLink.SetDataSource(ds);
  MostrarCampo();
}

void TDBEdit::SetDataField(const QString& name) {
  FDataLink.SetFieldName(name);
  MostrarCampo();
}

void TDBEdit::SetReadOnly(bool v) {
  FDataLink.SetReadOnly(v);
  MostrarCampo();
}

void TDBEdit::SetMaxLength(int n) {
  FMaxLength = n;
  AjustarLongitud();
}

void TDBEdit::AjustarLongitud() {
  const TField* f = FDataLink.Field();
  int n = FMaxLength;
  // An explicit maximum wins over the field's size: with `FMaxLength` 0 a text field of size 10
  // allows 10 characters, with 5 it allows 5. Without either limit, as for a numeric field, 32767
  // applies, the default of `QLineEdit`.
  if (n <= 0 && f && IsTextType(f->DataType()) && f->Size() > 0) n = f->Size();
  setMaxLength(n > 0 ? n : 32767);
}

void TDBEdit::MostrarCampo() {
  FMostrando = true;
  const TField* f = FDataLink.Field();
  // The limit is set before the text, since `QLineEdit` cuts a text to the limit in force and the
  // one of a previous field could be shorter.
  AjustarLongitud();
  const bool editando = FDataLink.Editing();
  // While editing or focused the control holds the field's plain text, the form `EscribirCampo`
  // hands back; otherwise it holds the display text. Without a field it is empty.
  setText(f ? (editando || hasFocus() ? f->Text() : f->DisplayText()) : QString());
  QLineEdit::setReadOnly(!f || !FDataLink.CanModify());
  FMostrando = false;
}

void TDBEdit::EscribirCampo() {
  if (TField* f = FDataLink.Field()) f->SetText(text());
}

void TDBEdit::keyPressEvent(QKeyEvent* e) {
  // Escape is consumed only when there is a change to undo; otherwise it goes on to `QLineEdit`.
  if (e->key() == Qt::Key_Escape && FDataLink.IsModified()) {
    FDataLink.Reset();
    selectAll();
    e->accept();
    return;
  }
  QLineEdit::keyPressEvent(e);
}

void TDBEdit::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  if (!FDataLink.IsModified()) {
    // Nothing to write, but the focus is gone, so showing the field again can change the plain
    // text into the display text.
    MostrarCampo();
    return;
  }
  try {
    FDataLink.UpdateRecord();
  } catch (const EAbort&) {
    setFocus();
  } catch (const Exception& ex) {
    // The value stays in the control for the user to correct.
    QTimer::singleShot(0, this, [this] { setFocus(); });
    MostrarExcepcion(ex);
  }
}

// ---------------------------------------------------------------- TDBRadioGroup

TDBRadioGroup::TDBRadioGroup(QWidget* parent) : QGroupBox(parent) {
  FBotones = new QButtonGroup(this);
  FRejilla = new QGridLayout(this);
  FRejilla->setContentsMargins(4, 2, 4, 2);
  FRejilla->setVerticalSpacing(0);
  connect(FBotones, &QButtonGroup::idClicked, this, [this](int i) { Elegido(i); });
  FDataLink.OnDataChange = [this] { MostrarCampo(); };
  FDataLink.OnUpdateData = [this] { EscribirCampo(); };
  FDataLink.OnActiveChange = [this] { MostrarCampo(); };
}

TDBRadioGroup::~TDBRadioGroup() {
  FDataLink.OnDataChange = nullptr;
  FDataLink.OnUpdateData = nullptr;
  FDataLink.OnActiveChange = nullptr;
  FDataLink.SetDataSource(nullptr);
}

void TDBRadioGroup::SetDataSource(TDataSource* ds) {
  FDataLink.SetDataSource(ds);
  MostrarCampo();
}

void TDBRadioGroup::SetDataField(const QString& name) {
  FDataLink.SetFieldName(name);
  MostrarCampo();
}

void TDBRadioGroup::SetItems(const QStringList& items) {
  FItems = items;
  Reconstruir();
}

void TDBRadioGroup::SetValues(const QStringList& values) {
  FValues = values;
  MostrarCampo();
}

void TDBRadioGroup::SetColumns(int n) {
  FColumnas = qMax(1, n);
  Reconstruir();
}

void TDBRadioGroup::Reconstruir() {
  // `buttons()` returns a list of its own, so removing from the group inside the loop is fine.
  // Deleting a button also takes it out of the grid.
  for (QAbstractButton* b : FBotones->buttons()) {
    FBotones->removeButton(b);
    delete b;
  }
  // Rounded up: 5 items in 2 columns give (5 + 2 - 1) / 2 = 3 rows, so item 3 lands in row 0 of
  // column 1.
  const int filas = (int(FItems.size()) + FColumnas - 1) / FColumnas;
  for (int i = 0; i < FItems.size(); ++i) {
    auto* rb = new QRadioButton(FItems[i], this);
    rb->setObjectName(objectName() + QStringLiteral("_%1").arg(i));
    // The id is the item's position, which is what lets `checkedId` serve directly as `ItemIndex`.
    FBotones->addButton(rb, i);
    // The platform fills a column before the next.
    FRejilla->addWidget(rb, filas ? i % filas : 0, filas ? i / filas : 0);
  }
  MostrarCampo();
}

int TDBRadioGroup::ItemIndex() const { return FBotones->checkedId(); }

void TDBRadioGroup::SetItemIndex(int i) {
  FMostrando = true;
  if (QAbstractButton* b = FBotones->button(i)) {
    b->setChecked(true);
  } else if (QAbstractButton* c = FBotones->checkedButton()) {
    // An exclusive group refuses to leave all its buttons unchecked, so exclusivity is lifted
    // while the last one is cleared.
    FBotones->setExclusive(false);
    c->setChecked(false);
    FBotones->setExclusive(true);
  }
  FMostrando = false;
}

QString TDBRadioGroup::ValorDe(int i) const {
  if (i < 0 || i >= FItems.size()) return QString();
  return i < FValues.size() ? FValues[i] : FItems[i];
}

QString TDBRadioGroup::Value() const { return ValorDe(ItemIndex()); }

void TDBRadioGroup::MostrarCampo() {
  const TField* f = FDataLink.Field();
  int indice = -1;
  // A null field checks no button, even if some item stands for an empty text. When several items
  // share a value, the first one is shown.
  if (f && !f->IsNull()) {
    const QString texto = f->AsString();
    for (int i = 0; i < FItems.size(); ++i)
      if (ValorDe(i) == texto) {
        indice = i;
        break;
      }
  }
  SetItemIndex(indice);
}

void TDBRadioGroup::EscribirCampo() {
  if (TField* f = FDataLink.Field()) {
    const int i = ItemIndex();
    if (i < 0)
      f->Clear();
    else
      f->SetAsString(ValorDe(i));
  }
}

// A click is written at once. If the field refuses the value, the group returns to what the field
// holds before the error is shown.
void TDBRadioGroup::Elegido(int i) {
  if (FMostrando) return;
  if (!EntrarEdicion(FDataLink, [this] { MostrarCampo(); })) return;
  SetItemIndex(i);  // entering the edit showed the old value
  FDataLink.Modified();
  try {
    FDataLink.UpdateRecord();
  } catch (const Exception& ex) {
    MostrarCampo();
    MostrarExcepcion(ex);
  }
}

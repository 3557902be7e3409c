#include "ColumnasDBgrid.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include "Campos.h"
#include "ModeloDataSet.h"
#include "QuorvexDBgrid.h"

namespace {

// The in-place editor of an ellipsis column: the text and its button.
class TEditorElipsis : public QWidget {
 public:
  explicit TEditorElipsis(QWidget* parent) : QWidget(parent) {
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    Texto = new QLineEdit(this);
    Texto->setFrame(false);
    Boton = new QToolButton(this);
    Boton->setObjectName(QStringLiteral("BotonElipsis"));
    Boton->setText(QStringLiteral("..."));
    Boton->setToolTip(QStringLiteral("Lista de valores (Ctrl+Enter)"));
    // The button takes no focus, so the caret stays in the text while the list of values is asked
    // for.
    Boton->setFocusPolicy(Qt::NoFocus);
    l->addWidget(Texto, 1);
    l->addWidget(Boton);
    // The view gives the focus to the widget createEditor returned; the proxy passes it on to the
    // text, so typing works at once.
    setFocusProxy(Texto);
  }
  QLineEdit* Texto;
  QToolButton* Boton;
  // The cell being edited. A persistent index follows its row when others come or go and turns
  // invalid when the row disappears, which PulsarEditor tests.
  QPersistentModelIndex Indice;
};

}  // namespace

TColumnasDBgrid* TColumnasDBgrid::De(TQuorvexDBgrid* grilla) {
  // A second call for the same grid finds the adapter here; without this test it would wrap itself
  // as its own original.
  if (auto* d = qobject_cast<TColumnasDBgrid*>(grilla->itemDelegate())) return d;
  auto* d = new TColumnasDBgrid(grilla, grilla->itemDelegate());
  grilla->setItemDelegate(d);
  return d;
}

TColumnasDBgrid::TColumnasDBgrid(TQuorvexDBgrid* grilla, QAbstractItemDelegate* original)
    : QStyledItemDelegate(grilla), FGrilla(grilla), FOriginal(original) {
  setObjectName(QStringLiteral("ColumnasDBgrid"));
  grilla->installEventFilter(this);
}

void TColumnasDBgrid::Configurar(const QString& campo, const TOpcionesColumna& opciones) {
  // Replaces the field's whole option set, so a pick list set earlier is lost unless it is passed
  // again.
  FOpciones.insert(campo.toUpper(), opciones);
  FGrilla->viewport()->update();
}

TOpcionesColumna TColumnasDBgrid::Opciones(const QString& campo) const { return FOpciones.value(campo.toUpper()); }

void TColumnasDBgrid::SetSoloLectura(const QString& campo, bool v) {
  // Starts from the stored options, or the defaults for an unknown field, so that changing one
  // flag keeps the pick list and the ellipsis.
  TOpcionesColumna o = Opciones(campo);
  o.SoloLectura = v;
  Configurar(campo, o);
}

QString TColumnasDBgrid::Campo(const QModelIndex& i) const {
  const TField* f = FGrilla->Modelo() ? FGrilla->Modelo()->FieldAt(i.column()) : nullptr;
  return f ? f->FieldName().toUpper() : QString();
}

void TColumnasDBgrid::Elipsis(const QModelIndex& i) const {
  TField* f = FGrilla->Modelo() ? FGrilla->Modelo()->FieldAt(i.column()) : nullptr;
  if (f && OnEditButtonClick) OnEditButtonClick(f);
}

bool TColumnasDBgrid::PulsarElipsis() {
  const QModelIndex i = FGrilla->currentIndex();
  if (!i.isValid() || !Opciones(Campo(i)).Elipsis) return false;
  Elipsis(i);
  return true;
}

QWidget* TColumnasDBgrid::createEditor(QWidget* parent, const QStyleOptionViewItem& o, const QModelIndex& i) const {
  const TOpcionesColumna op = Opciones(Campo(i));
  // Read-only wins over the other options: with a null editor the view opens nothing.
  if (op.SoloLectura) return nullptr;
  QWidget* e = nullptr;
  // When a column has both a pick list and an ellipsis, the pick list decides the editor.
  if (!op.ListaValores.isEmpty()) {
    auto* c = new QComboBox(parent);
    c->setEditable(true);
    c->addItems(op.ListaValores);
    e = c;
  } else if (op.Elipsis) {
    auto* ed = new TEditorElipsis(parent);
    ed->Indice = i;
    connect(ed->Boton, &QToolButton::clicked, this, [this, ed] { PulsarEditor(ed); });
    // The text takes the delegate's keys (Enter, Escape, Tab, Ctrl+Enter) and then the grid's.
    ed->Texto->installEventFilter(const_cast<TColumnasDBgrid*>(this));
    ed->Texto->installEventFilter(FGrilla);
    e = ed;
  } else {
    return FOriginal ? FOriginal->createEditor(parent, o, i) : QStyledItemDelegate::createEditor(parent, o, i);
  }
  e->installEventFilter(FGrilla);
  return e;
}

void TColumnasDBgrid::setEditorData(QWidget* editor, const QModelIndex& i) const {
  if (auto* ed = dynamic_cast<TEditorElipsis*>(editor)) {
    // setText also clears the line edit's modified mark, so from here isModified means that the
    // user typed something.
    ed->Texto->setText(i.data(Qt::EditRole).toString());
    return;
  }
  if (auto* c = qobject_cast<QComboBox*>(editor)) {
    c->setCurrentText(i.data(Qt::EditRole).toString());
    return;
  }
  if (FOriginal) FOriginal->setEditorData(editor, i);
  else QStyledItemDelegate::setEditorData(editor, i);
}

void TColumnasDBgrid::setModelData(QWidget* editor, QAbstractItemModel* m, const QModelIndex& i) const {
  if (auto* ed = dynamic_cast<TEditorElipsis*>(editor)) {
    // Unchanged text is not written, so merely opening and leaving a cell does not touch the
    // record. Clearing the mark afterwards keeps a second commit of the same text from writing
    // again.
    if (ed->Texto->isModified()) m->setData(i, ed->Texto->text(), Qt::EditRole);
    ed->Texto->setModified(false);
    return;
  }
  if (auto* c = qobject_cast<QComboBox*>(editor)) {
    m->setData(i, c->currentText(), Qt::EditRole);
    return;
  }
  if (FOriginal) FOriginal->setModelData(editor, m, i);
  else QStyledItemDelegate::setModelData(editor, m, i);
}

void TColumnasDBgrid::paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const {
  if (FOriginal) FOriginal->paint(p, o, i);
  else QStyledItemDelegate::paint(p, o, i);
}

QSize TColumnasDBgrid::sizeHint(const QStyleOptionViewItem& o, const QModelIndex& i) const {
  return FOriginal ? FOriginal->sizeHint(o, i) : QStyledItemDelegate::sizeHint(o, i);
}

void TColumnasDBgrid::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& o, const QModelIndex& i) const {
  if (FOriginal && !dynamic_cast<TEditorElipsis*>(editor) && !qobject_cast<QComboBox*>(editor))
    FOriginal->updateEditorGeometry(editor, o, i);
  else
    editor->setGeometry(o.rect);
}

void TColumnasDBgrid::PulsarEditor(QWidget* editor) const {
  auto* ed = static_cast<TEditorElipsis*>(editor);
  const QPersistentModelIndex i = ed->Indice;
  if (!i.isValid()) return;
  // The typed text is written before the list runs (a refused one keeps the list closed), and the
  // editor, held open while the list runs, then shows what the list wrote.
  if (!FGrilla->EscribirEditor(ed)) return;
  if (FGrilla->RetenerEditor(ed, [this, &i] { Elipsis(i); }) && i.isValid()) setEditorData(ed, i);
}

bool TColumnasDBgrid::eventFilter(QObject* o, QEvent* e) {
  if (auto* ed = o->parent() ? dynamic_cast<TEditorElipsis*>(o->parent()) : nullptr; ed && o == ed->Texto) {
    // The grid has let go of a closing editor before its text loses the focus: nothing to write then.
    if (FGrilla->indexWidget(ed->Indice) != ed) return false;
    if (e->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(e);
      if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && (k->modifiers() & Qt::ControlModifier)) {
        PulsarEditor(ed);
        return true;
      }
      if (FGrilla->TeclaSalida(k)) return true;
    }
    return QStyledItemDelegate::eventFilter(ed, e);
  }
  // Ctrl+Tab in any cell editor leaves the grid (the base class would take it for a plain Tab).
  if (e->type() == QEvent::KeyPress && o != FGrilla && FGrilla->TeclaSalida(static_cast<QKeyEvent*>(e))) return true;
  // The grid itself: Ctrl+Enter on an ellipsis column presses its button; every other key is the
  // grid's (the base class's editor filter would take the grid for an editor and swallow Tab).
  if (o == FGrilla) {
    if (e->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(e);
      if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && (k->modifiers() & Qt::ControlModifier) &&
          PulsarElipsis())
        return true;
    }
    return false;
  }
  return QStyledItemDelegate::eventFilter(o, e);
}

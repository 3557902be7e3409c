/*
 * Runs a modal dialog in which the user types one criterion per field, and appends the resulting
 * SQL text to the caller's statement. FboGn_LlamarQBE drives it: it sets the options, fills the
 * grids, runs the dialog and reads the controls back only after acceptance. Accepting passes
 * through done(), which asks PuedeAceptar first. The grid cells are the shared state: the cell
 * editor, operator menu, calendar and saved queries write into them, and Filas() reads them for
 * the criteria builder. Saved queries are ini files in one folder per owner class, and each
 * history item keeps its file name in its UserRole data.
 */
#include "QQBE.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <tuple>

#include "Campos.h"
#include "Dialogos.h"
#include "Excepciones.h"
#include "FormatoFecha.h"
#include "Fuentes.h"
#include "Ini.h"
#include "QsCodigos.h"
#include "QuorvexDate.h"
#include "Rutas.h"

// One table feeds both the operator combo and the pop-up menu. The first two texts are shown, the
// third goes into the criterion. The blanks in a code matter because the menu appends it to what
// is there: "5" followed by " or " gives "5 or ", ready for the next value.
const TOperadorQbe kOperadoresQbe[kCantOperadores] = {
    {"x=y", "Igual", "="},
    {"x<>y", "No Igual", "<>"},
    {"x >y", "Mayor que", ">"},
    {"x>= y", "Mayor o Igual que", ">= "},
    {"x< y", "Menor que", "< "},
    {"x<= y", "Menor o Igual que", "<= "},
    {"IS NULL", "Nulo", "IS NULL"},
    {"IS NOT NULL", "No Nulo", "IS NOT NULL"},
    {"x IN (a,b,c ... )", "Incluido en", "IN ( ) "},
    {"x between a and b", "Entre", "between    and"},
    {"x not between a and b", "No este entre", "not between   and"},
    {"x=y or x=z", "o", " or "},
    {"expr()", "Expresion", "EXPR( )"},
    {"x=y AND x=z", "y", " and "},
};

// The choices of the "Formato Fecha" submenu. The chosen text becomes FFormatoFecha, which decides
// how typed dates are read and how a calendar date is written. The choice changes neither the mask
// nor the cells already filled.
const char* const kFormatosFechaQbe[8] = {"mm/dd/yyyy",  "dd/mm/yyyy",  "yyyy/mm/dd", "yyyy-mm-dd",
                                          "yyyy/mmm/dd", "yyyy-mmm-dd", "yyyymmdd",   "yyyyddmm"};

namespace {

// Column positions of the main grid, in the order of its header labels. The two filter grids have
// only the first two columns. kColCriterio has to agree with TGrillaQbe::ColumnaCriterio, because
// the shared grid code and the dialog write to the same cell under both names.
constexpr int kColEtiqueta = 0;
constexpr int kColCriterio = 1;
constexpr int kColTipo = 2;
constexpr int kColCampo = 3;
// Sections of a saved query: the first has one key per column reference, the second has the keys
// 0, 1, 2 and so on, in priority order.
constexpr const char* kSeccionSql = "SQL";
constexpr const char* kSeccionOrden = "ORDER";
// The suffixes Ordenar and ElegirSentido write. ColumnaOrden has to recognise them, so a change
// here needs the same change in its pattern.
constexpr const char* kAsc = " - ASC";
constexpr const char* kDesc = " - DESC";
// The smallest size the dialog takes; AjustarTamano only grows from it.
constexpr int kAnchoQbe = 636;
constexpr int kAltoQbe = 366;

// The sort and history lists are at least wide enough for a sort entry of a usual column
// reference; longer entries scroll sideways.
void AnchoLista(QListWidget* lista) {
  // The width is measured in the list's own font, then the frame on both sides and a vertical
  // scroll bar are added, so the sample entry still fits when the bar appears. The result never
  // goes below 112 pixels.
  const int texto = lista->fontMetrics().horizontalAdvance(QStringLiteral("A.NRO_CONT - DESC"));
  lista->setMinimumWidth(qMax(112, texto + 2 * lista->frameWidth() + lista->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8));
  lista->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// Labels, types and column references take the width of their texts; the criterion the rest.
void ColumnasAlContenido(TGrillaQbe* grilla) {
  // With the last section stretched, the final column would take the spare width that belongs to
  // the criterion.
  QHeaderView* h = grilla->horizontalHeader();
  h->setStretchLastSection(false);
  // The minimum counts for all sections, including the stretched one, so a narrow window cannot
  // squeeze the criterion column below the width of four capitals. A larger minimum from the style
  // is kept.
  h->setMinimumSectionSize(qMax(h->minimumSectionSize(), grilla->fontMetrics().horizontalAdvance(QStringLiteral("MMMM"))));
  for (int c = 0; c < grilla->columnCount(); ++c)
    h->setSectionResizeMode(c, c == TGrillaQbe::ColumnaCriterio ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
}

// The longest pattern, "x not between a and b", has 21 characters. Padding to 22 leaves at least
// one blank before the name, and "x=y" gets 19 blanks. A longer pattern would need a larger number
// here.
QString TextoOperador(const TOperadorQbe& o) {
  // The names line up after the longest pattern.
  return QString::fromLatin1(o.Patron).leftJustified(22, QLatin1Char(' ')) + QString::fromLatin1(o.Nombre);
}

// A button handler: a failure is shown to the user instead of leaving the event loop.
template <class F>
void Proteger(F&& f) {
  // EAbort ends the action without a message. Only these two kinds are caught; anything else
  // passes through to the caller.
  try {
    f();
  } catch (const EAbort&) {
  } catch (const Exception& e) {
    MessageDlg(e.Message(), mtError, mbOK);
  }
}

// The column part of a sort entry ("A.COD_EMPL - DESC" is A.COD_EMPL).
QString ColumnaOrden(const QString& entrada) {
  // The pattern is anchored at the end, so a hyphen elsewhere in the entry stays. Blanks around
  // the hyphen and the letter case do not matter, which also covers entries read from a saved
  // query.
  static const QRegularExpression reSufijo(QStringLiteral("\\s*-\\s*(ASC|DESC)\\s*$"),
                                           QRegularExpression::CaseInsensitiveOption);
  return QString(entrada).remove(reSufijo).trimmed();
}

// The operators' font: fixed pitch, at the module's size.
QFont FuenteOperadores() {
  // Where this family is not installed, the style hint makes Qt choose another monospaced font, so
  // the padded patterns still line up.
  QFont f(QStringLiteral("Liberation Mono"));
  f.setStyleHint(QFont::Monospace);
  f.setFixedPitch(true);
  f.setPointSizeF(FuenteModulo().pointSizeF());
  return f;
}

// Auto-default is switched off because a QDialog would otherwise let Enter press such a button;
// here eventFilter decides what Enter does.
QPushButton* Boton(const char* texto, const char* nombre, QWidget* padre) {
  auto* b = new QPushButton(QString::fromUtf8(texto), padre);
  b->setObjectName(QString::fromLatin1(nombre));
  b->setAutoDefault(false);
  return b;
}

}  // namespace

// Judges the name without its outer blanks, so a caller has to build the path from the trimmed
// name as well. RenombrarConsulta does this before it asks.
bool NombreConsultaValido(const QString& nombre) {
  const QString n = nombre.trimmed();
  if (n.isEmpty()) return false;
  // The name becomes a file name inside the form's folder: no other folder, no special entry.
  if (n.contains(QLatin1Char('/')) || n.contains(QLatin1Char('\\'))) return false;
  // A name made up of dots alone is refused, whatever their number, while "a.b" passes: it has one
  // dot in three characters.
  if (n.count(QLatin1Char('.')) == n.size()) return false;
  // Trimming only removes blanks at the ends; a tab or line break inside the name is caught here.
  for (const QChar c : n)
    if (c.category() == QChar::Other_Control) return false;
  return true;
}

// ================================================================================== grids

TGrillaQbe::TGrillaQbe(int columnas, QWidget* parent) : QTableWidget(0, columnas, parent) {
  // The grid starts with no rows; the dialog adds them later. Row height follows the font, so a
  // larger module font does not cut the text.
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setSectionsClickable(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  // Clicks open the editor on release (see mouseReleaseEvent): no delayed editing in between.
  setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
  setWordWrap(false);
  // Tab goes down the criteria and then out of the grid (MoverConTab), never round it.
  setTabKeyNavigation(false);
  // The view does not take ownership of a column delegate. The grid is passed as its parent, and
  // that is what deletes it.
  setItemDelegateForColumn(ColumnaCriterio, new TEditorCriterio(this));
  setContextMenuPolicy(Qt::CustomContextMenu);
  // OnDobleClic may be unset, as it is in the two filter grids. Double clicks on an open cell
  // editor do not arrive here; TEditorCriterio::eventFilter forwards them.
  connect(this, &QTableWidget::cellDoubleClicked, this, [this](int fila, int columna) {
    if (OnDobleClic) OnDobleClic(fila, columna);
  });
}

// Returns the open editor of the current row's criterion, or null when no row is current or no
// editor is open. Callers have to test the result.
QLineEdit* TGrillaQbe::Editor() const {
  if (currentRow() < 0) return nullptr;
  return qobject_cast<QLineEdit*>(indexWidget(model()->index(currentRow(), ColumnaCriterio)));
}

// Opens the criterion editor of the current row, whichever column is current. It does nothing in a
// disabled grid or without a current row, so callers need not check first.
void TGrillaQbe::AbrirEditor() {
  if (!isEnabled() || currentRow() < 0 || columnCount() <= ColumnaCriterio) return;
  // Moving the current cell runs currentChanged, which may already open the editor. This is why
  // the editor is looked up again before editItem is called.
  if (currentColumn() != ColumnaCriterio) setCurrentCell(currentRow(), ColumnaCriterio);
  QTableWidgetItem* it = item(currentRow(), ColumnaCriterio);
  // editItem needs an item, and a cell that was never filled has none.
  if (!it) {
    it = new QTableWidgetItem;
    setItem(currentRow(), ColumnaCriterio, it);
  }
  if (!Editor()) editItem(it);
}

// A cell without an item and a cell with empty text both give an empty string.
QString TGrillaQbe::Texto(int fila, int columna) const {
  const QTableWidgetItem* it = item(fila, columna);
  return it ? it->text() : QString();
}

// Setting the text also refreshes an editor open on that cell: the view passes the change to
// setEditorData. Code that changes a criterion can therefore write to the cell and leave the
// editor alone.
void TGrillaQbe::FijarTexto(int fila, int columna, const QString& texto) {
  QTableWidgetItem* it = item(fila, columna);
  if (!it) {
    it = new QTableWidgetItem;
    setItem(fila, columna, it);
  }
  it->setText(texto);
}

// Only the texts are emptied; the rows, their labels and the items stay, so the grid can be filled
// again at once.
void TGrillaQbe::LimpiarCriterios() {
  for (int r = 0; r < rowCount(); ++r)
    if (item(r, ColumnaCriterio)) item(r, ColumnaCriterio)->setText(QString());
}

// A criterion of blanks alone counts as none.
bool TGrillaQbe::HayCriterio() const {
  for (int r = 0; r < rowCount(); ++r)
    if (!Texto(r, ColumnaCriterio).trimmed().isEmpty()) return true;
  return false;
}

void TGrillaQbe::focusInEvent(QFocusEvent* e) {
  QTableWidget::focusInEvent(e);
  // A click chooses its own cell (and opens it on release); Tab and the like open the current one.
  if (e->reason() == Qt::MouseFocusReason) return;
  // On the first entry no row is current yet, so the first one is taken. A grid without rows stays
  // without a current cell, and AbrirEditor then does nothing.
  if (currentRow() < 0 && rowCount() > 0) setCurrentCell(0, ColumnaCriterio);
  if (currentColumn() == ColumnaCriterio) AbrirEditor();
}

// Adds up the width the columns need, with room for the frame and a vertical scroll bar. The
// criterion column has no natural width because it stretches, so it counts as one and a half date
// masks plus 8: a mask 80 pixels wide gives 80 * 3 / 2 + 8 = 128.
int TGrillaQbe::AnchoNecesario() const {
  int ancho = 2 * frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2;
  for (int c = 0; c < columnCount(); ++c) {
    if (c == ColumnaCriterio) {
      ancho += fontMetrics().horizontalAdvance(QStringLiteral("dd/mm/yyyy")) * 3 / 2 + 8;
      continue;
    }
    // The wider of contents and caption counts, so the result depends on the rows present when it
    // is called.
    ancho += qMax(sizeHintForColumn(c), horizontalHeader()->sectionSizeHint(c));
  }
  return ancho;
}

// Qt asks this method when Tab is pressed in the grid itself; keys pressed in an open editor reach
// MoverConTab through the delegate's event filter. Both ways follow the same path.
bool TGrillaQbe::focusNextPrevChild(bool next) { return MoverConTab(next); }

// Moves to the next or previous row, or leaves the grid at either end. With three rows and row 2
// current, going forward gives 3, which is no row, so the focus leaves. Without a current row it
// leaves as well. The result is true in every case, so Qt does not move the focus a second time.
bool TGrillaQbe::MoverConTab(bool adelante) {
  const int destino = currentRow() + (adelante ? 1 : -1);
  if (currentRow() >= 0 && destino >= 0 && destino < rowCount()) {
    setCurrentCell(destino, ColumnaCriterio);
    AbrirEditor();
    // The Tab reason makes the line edit select its whole text, as it does when reached by Tab in
    // any form.
    if (QLineEdit* e = Editor()) e->setFocus(adelante ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }
  // Out of the grid: the next control of the window that takes the focus by Tab.
  QWidget* w = this;
  for (;;) {
    w = adelante ? w->nextInFocusChain() : w->previousInFocusChain();
    // The focus chain is a ring. Coming back to the grid means no other control can take the
    // focus, and it stays where it is.
    if (!w || w == this) return true;
    // The grid's own children, such as the open editor, are skipped, or Tab would lead straight
    // back into the grid.
    if (isAncestorOf(w) || w->window() != window()) continue;
    // Controls on a hidden tab page fail the visibility test. Those with a focus proxy are skipped
    // because the focus would land on another widget.
    if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(window()) && !w->focusProxy()) break;
  }
  w->setFocus(adelante ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

void TGrillaQbe::mouseReleaseEvent(QMouseEvent* e) {
  QTableWidget::mouseReleaseEvent(e);
  // The base class has already settled the current cell by now. When the focus lies in an open
  // editor, hasFocus() is false and nothing is reopened.
  if (e->button() == Qt::LeftButton && currentColumn() == ColumnaCriterio && hasFocus()) AbrirEditor();
}

void TGrillaQbe::currentChanged(const QModelIndex& actual, const QModelIndex& anterior) {
  QTableWidget::currentChanged(actual, anterior);
  // The index is invalid when the current cell goes away, for example when the rows are removed.
  if (!actual.isValid()) return;
  // The label column is fixed: choosing it goes to the row's criterion.
  if (actual.column() == 0 && columnCount() > ColumnaCriterio) {
    // This call enters currentChanged again with the criterion column, and that inner call opens
    // the editor if needed. The return keeps the outer call from doing so too.
    setCurrentCell(actual.row(), ColumnaCriterio);
    return;
  }
  const QWidget* foco = QApplication::focusWidget();
  // The editor opens only when the focus is already in the grid. BuscarCampo relies on this: it
  // moves the current row while the user goes on typing in the search box.
  if (actual.column() == ColumnaCriterio && foco && (foco == this || isAncestorOf(foco))) AbrirEditor();
}

TEditorCriterio::TEditorCriterio(TGrillaQbe* grilla) : QStyledItemDelegate(grilla), FGrilla(grilla) {}

// Each editor is made for one cell and remembers its row for the double-click handler.
QWidget* TEditorCriterio::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
  auto* e = new QLineEdit(parent);
  e->setFrame(false);
  e->setProperty("fila", index.row());
  // createEditor is const, but the commitData signal is not, hence the cast.
  auto* yo = const_cast<TEditorCriterio*>(this);
  // What is typed reaches the cell at once: the grid holds what the user sees when OK comes by key.
  connect(e, &QLineEdit::textEdited, yo, [yo, e] { emit yo->commitData(e); });
  // The grid's pop-up menu, also over the open editor.
  e->setContextMenuPolicy(Qt::CustomContextMenu);
  // The position is translated from the editor to its parent, the viewport, so listeners get the
  // same coordinates as from a click on the grid itself.
  connect(e, &QWidget::customContextMenuRequested, yo, [this, e](const QPoint& p) {
    emit FGrilla->customContextMenuRequested(e->mapToParent(p));
  });
  return e;
}

void TEditorCriterio::setEditorData(QWidget* editor, const QModelIndex& index) const {
  auto* e = qobject_cast<QLineEdit*>(editor);
  if (!e) return QStyledItemDelegate::setEditorData(editor, index);
  // Every keystroke is committed to the cell, and the change comes back here. The text is then
  // equal, so the editor is left as it is.
  const QString texto = index.data(Qt::EditRole).toString();
  // Only a change from outside is taken, so the caret stays where the user is typing.
  if (e->text() != texto) e->setText(texto);
}

// Sees the events of the open editor before the editor does. Returning true ends the event here.
bool TEditorCriterio::eventFilter(QObject* objeto, QEvent* evento) {
  if (evento->type() == QEvent::KeyPress) {
    const auto* k = static_cast<QKeyEvent*>(evento);
    const bool tab = k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab;
    // Shift+Tab counts as backward whether it arrives as Backtab or as Tab with the Shift
    // modifier. Tab with Ctrl or Alt is left to the next branch.
    if (tab && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      // Tab is the dialog's: next row, or out of the grid; never round the grid again.
      FGrilla->MoverConTab(!(k->key() == Qt::Key_Backtab || (k->modifiers() & Qt::ShiftModifier)));
      return true;
    }
    if (tab) {
      // Ctrl+Tab belongs to the page control around the grid.
      evento->ignore();
      return false;
    }
  }
  // The editor covers the cell, so the grid gets no double click of its own. In a grid without a
  // handler the event goes on and selects a word as usual.
  if (evento->type() == QEvent::MouseButtonDblClick) {
    if (auto* e = qobject_cast<QLineEdit*>(objeto); e && FGrilla->OnDobleClic) {
      FGrilla->OnDobleClic(e->property("fila").toInt(), TGrillaQbe::ColumnaCriterio);
      return true;
    }
  }
  return QStyledItemDelegate::eventFilter(objeto, evento);
}

// ================================================================================== dialog

TQQBE::TQQBE(QObject* owner)
    : QDialog(owner && owner->isWidgetType() ? static_cast<QWidget*>(owner) : nullptr, Qt::Dialog) {
  // Only a widget can be the dialog's parent; with another kind of owner, or none, the dialog
  // stands alone.
  setObjectName(QStringLiteral("QQBE"));
  // The class name becomes the folder of the saved queries, so all forms of one class share their
  // history. Renaming a form class makes its dialog look in another folder.
  FClaseForma = owner ? QString::fromLatin1(owner->metaObject()->className()) : QStringLiteral("TQQBE");
  setWindowTitle(QString::fromLatin1(kTituloQbe));
  setToolTip(QStringLiteral("Escriba las letras del Campo que esta buscando "));
  // The font comes before the controls because AnchoLista and the grid constructor measure it
  // while the controls are made.
  AplicarFuenteModulo(this);
  CrearComponentes();
  // The suite's size at the module's font; a larger font grows the window instead of cutting its
  // controls, and the user may widen it for long labels.
  AjustarTamano();
}

// Works out the dialog's size from its contents. It runs in the constructor and again once the
// grids are filled, since labels and column references change the widths.
void TQQBE::AjustarTamano() {
  const QScreen* pantalla = screen();
  // On a screen 1920 pixels wide the limit is 1728, and a grid may demand two thirds of that,
  // 1152. Beyond this the columns scroll instead of pushing the window off the screen.
  const int maximo = pantalla ? pantalla->availableGeometry().width() * 9 / 10 : 1600;
  for (TGrillaQbe* g : {GrdQbe, GrdContratos, GrdBiodata}) g->setMinimumWidth(qMin(g->AnchoNecesario(), maximo * 2 / 3));
  // A hidden window's layouts do not pass new hints upwards by themselves: inner ones first.
  const QList<QWidget*> hijos = findChildren<QWidget*>();
  // findChildren lists a parent before its children, so walking the list backwards reaches the
  // inner layouts first and their new hints are ready for the outer ones.
  for (auto i = hijos.rbegin(); i != hijos.rend(); ++i) {
    if (QLayout* l = (*i)->layout()) {
      l->invalidate();
      l->activate();
    }
    (*i)->updateGeometry();
  }
  layout()->invalidate();
  layout()->activate();
  QSize tamano = QSize(kAnchoQbe, kAltoQbe).expandedTo(minimumSizeHint());
  // The notes wrap: a page needs the height of its text at the width the page gets. The pages of a
  // hidden window have no geometry yet, so the page's room is worked out from the size hints.
  QSize paginas;
  for (int i = 0; i < PgcQbe->count(); ++i) paginas = paginas.expandedTo(PgcQbe->widget(i)->minimumSizeHint());
  // What the tab control needs beyond its largest page: the tab bar and the borders.
  const QSize marco = PgcQbe->minimumSizeHint() - paginas;
  const QMargins m = layout()->contentsMargins();
  const int anchoPagina = tamano.width() - m.left() - m.right() - marco.width();
  const int altoPagina = tamano.height() - m.top() - m.bottom() - marco.height();
  // The largest shortage of any page counts. If a page gets 300 pixels in height and its wrapped
  // text needs 340, the window grows by 40.
  int falta = 0;
  for (int i = 0; i < PgcQbe->count(); ++i)
    if (QWidget* p = PgcQbe->widget(i); p->hasHeightForWidth()) falta = qMax(falta, p->heightForWidth(anchoPagina) - altoPagina);
  if (falta > 0) tamano.rheight() += falta;
  // The size is also set as the minimum, so the user can enlarge the window but not cut off its
  // controls.
  setMinimumSize(tamano);
  resize(tamano);
}

// hideEvent normally takes the filter off already; removing one that is not installed does
// nothing.
TQQBE::~TQQBE() { qApp->removeEventFilter(this); }

// The menus come last because CrearMenus connects to the main grid, which CrearPaginaGeneral
// creates.
void TQQBE::CrearComponentes() {
  auto* raiz = new QVBoxLayout(this);
  raiz->setContentsMargins(4, 4, 4, 4);
  PgcQbe = new QTabWidget(this);
  PgcQbe->setObjectName(QStringLiteral("PgcQbe"));
  raiz->addWidget(PgcQbe);
  CrearPaginaGeneral();
  CrearPaginaConsultas();
  CrearMenus();
}

void TQQBE::CrearPaginaGeneral() {
  TabGeneral = new QWidget;
  TabGeneral->setObjectName(QStringLiteral("TabGeneral"));
  // The page joins the tab control before its children are made, so they inherit the dialog's font
  // and the widths measured below are right.
  PgcQbe->addTab(TabGeneral, QStringLiteral("&General"));

  auto* h = new QHBoxLayout(TabGeneral);
  h->setContentsMargins(4, 4, 4, 4);
  h->setSpacing(6);
  auto* izq = new QVBoxLayout;
  izq->setSpacing(4);
  // The left side has the stretch, so extra width goes to the grid while the sort and history
  // groups keep their own.
  h->addLayout(izq, 1);

  auto* arriba = new QHBoxLayout;
  EdtBuscar = new QLineEdit(TabGeneral);
  EdtBuscar->setObjectName(QStringLiteral("EdtBuscar"));
  CmbOperadores = new TQsCmbCodigo(TabGeneral);
  CmbOperadores->setObjectName(QStringLiteral("CmbOperadores"));
  // Each entry carries its code beside the text shown; the activated handler gets it back with
  // CodigoDe.
  for (const TOperadorQbe& o : kOperadoresQbe) CmbOperadores->AgregarItem(TextoOperador(o), QString::fromLatin1(o.Codigo));
  // The padding lines the names up only in a fixed-pitch font.
  CmbOperadores->setFont(FuenteOperadores());
  // The closed combo asks for the room of 12 characters only, while its drop-down list is made
  // wide enough for the longest entry.
  CmbOperadores->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  CmbOperadores->setMinimumContentsLength(12);
  CmbOperadores->view()->setMinimumWidth(CmbOperadores->view()->sizeHintForColumn(0) + 24);
  CmbOperadores->setCurrentIndex(-1);
  arriba->addWidget(EdtBuscar, 1);
  arriba->addWidget(CmbOperadores, 1);
  izq->addLayout(arriba);

  GrdQbe = new TGrillaQbe(4, TabGeneral);
  GrdQbe->setObjectName(QStringLiteral("GrdQbe"));
  GrdQbe->setHorizontalHeaderLabels(
      {QStringLiteral("DESCRIPCION"), QStringLiteral("EXPRESION QBE"), QStringLiteral("TIPO"), QStringLiteral("CAMPO")});
  GrdQbe->setToolTip(QString::fromUtf8(kHintGrillaQbe));
  ColumnasAlContenido(GrdQbe);
  izq->addWidget(GrdQbe, 1);

  auto* botones = new QHBoxLayout;
  BtnAceptar = Boton("Aceptar", "BtnAceptar", TabGeneral);
  BtnCancelar = Boton("Cancelar", "BtnCancelar", TabGeneral);
  BtnLimpiar = Boton("Limpiar", "BtnLimpiar", TabGeneral);
  BtnOrdenar = Boton("Ordenar", "BtnOrdenar", TabGeneral);
  for (QPushButton* b : {BtnAceptar, BtnCancelar, BtnLimpiar, BtnOrdenar}) botones->addWidget(b);
  izq->addLayout(botones);

  auto* der = new QVBoxLayout;
  der->setSpacing(4);
  h->addLayout(der, 0);

  GrpOrden = new QGroupBox(QStringLiteral("Campos Ordenamiento"), TabGeneral);
  GrpOrden->setObjectName(QStringLiteral("GrpOrden"));
  auto* go = new QGridLayout(GrpOrden);
  go->setContentsMargins(4, 2, 4, 4);
  go->setSpacing(3);
  auto* sentido = new QHBoxLayout;
  RdbAsc = new QRadioButton(QStringLiteral("Asc"), GrpOrden);
  RdbAsc->setObjectName(QStringLiteral("RdbAsc"));
  RdbAsc->setChecked(true);
  RdbDesc = new QRadioButton(QStringLiteral("Desc"), GrpOrden);
  RdbDesc->setObjectName(QStringLiteral("RdbDesc"));
  sentido->addWidget(RdbAsc);
  sentido->addWidget(RdbDesc);
  sentido->addStretch();
  go->addLayout(sentido, 0, 0, 1, 2);
  LstOrden = new QListWidget(GrpOrden);
  LstOrden->setObjectName(QStringLiteral("LstOrden"));
  AnchoLista(LstOrden);
  go->addWidget(LstOrden, 1, 0, 3, 1);
  BtnAumentar = Boton("Aumentar Prioridad", "BtnAumentar", GrpOrden);
  BtnDisminuir = Boton("Disminuir Prioridad", "BtnDisminuir", GrpOrden);
  BtnEliminar = Boton("Eliminar Elemento", "BtnEliminar", GrpOrden);
  go->addWidget(BtnAumentar, 1, 1);
  go->addWidget(BtnDisminuir, 2, 1);
  go->addWidget(BtnEliminar, 3, 1);
  der->addWidget(GrpOrden);

  GrpHistorial = new QGroupBox(QStringLiteral("Historial Consultas"), TabGeneral);
  GrpHistorial->setObjectName(QStringLiteral("GrpHistorial"));
  auto* gh = new QGridLayout(GrpHistorial);
  gh->setContentsMargins(4, 2, 4, 4);
  gh->setSpacing(3);
  LstHistorial = new QListWidget(GrpHistorial);
  LstHistorial->setObjectName(QStringLiteral("LstHistorial"));
  AnchoLista(LstHistorial);
  // Neither a double click nor a key starts a rename; only the menu's "Renombrar" opens the
  // editor.
  LstHistorial->setEditTriggers(QAbstractItemView::NoEditTriggers);
  LstHistorial->setContextMenuPolicy(Qt::CustomContextMenu);
  gh->addWidget(LstHistorial, 0, 0, 5, 1);
  BtnNuevaConsulta = Boton("Nueva Consulta", "BtnNuevaConsulta", GrpHistorial);
  BtnAnteriorConsulta = Boton("Anterior Consulta", "BtnAnteriorConsulta", GrpHistorial);
  BtnSiguienteConsulta = Boton("Siguiente Consulta", "BtnSiguienteConsulta", GrpHistorial);
  BtnBorrarConsulta = Boton("Borrar Consulta", "BtnBorrarConsulta", GrpHistorial);
  gh->addWidget(BtnNuevaConsulta, 0, 1);
  gh->addWidget(BtnAnteriorConsulta, 1, 1);
  gh->addWidget(BtnSiguienteConsulta, 2, 1);
  gh->addWidget(BtnBorrarConsulta, 3, 1);
  gh->setRowStretch(4, 1);
  der->addWidget(GrpHistorial, 1);

  // ---- behaviour
  connect(EdtBuscar, &QLineEdit::textChanged, this, [this](const QString& t) { BuscarCampo(t); });
  // The activated signal comes only from the user and also when the same entry is chosen again.
  // The code replaces the row's criterion, while the same operator taken from the pop-up menu is
  // appended.
  connect(CmbOperadores, &QComboBox::activated, this, [this](int i) {
    const int fila = GrdQbe->currentRow();
    if (fila >= 0) GrdQbe->FijarTexto(fila, kColCriterio, CmbOperadores->CodigoDe(i));
  });
  // A double click on a criterion appends the row's own column reference: "> " with the column
  // A.FEC gives "> A.FEC". On the type cell of a date row it opens the calendar. Clicks elsewhere
  // are ignored.
  GrdQbe->OnDobleClic = [this](int fila, int columna) {
    if (columna == kColCriterio) {
      GrdQbe->FijarTexto(fila, kColCriterio, GrdQbe->Texto(fila, kColCriterio) + GrdQbe->Texto(fila, kColCampo));
      if (QLineEdit* e = GrdQbe->Editor()) e->setCursorPosition(int(e->text().size()));
    } else if (columna == kColTipo && EsFilaFecha(fila)) {
      ElegirFecha(fila);
    }
  };
  connect(BtnAceptar, &QPushButton::clicked, this, [this] { AceptarClic(); });
  connect(BtnCancelar, &QPushButton::clicked, this, &QDialog::reject);
  connect(BtnLimpiar, &QPushButton::clicked, this, [this] { Limpiar(); });
  connect(BtnOrdenar, &QPushButton::clicked, this, [this] { Ordenar(); });
  connect(BtnAumentar, &QPushButton::clicked, this, [this] { AumentarPrioridad(); });
  connect(BtnDisminuir, &QPushButton::clicked, this, [this] { DisminuirPrioridad(); });
  connect(BtnEliminar, &QPushButton::clicked, this, [this] { EliminarElemento(); });
  // The clicked signal is used, so a direction set by code would not rewrite the selected sort
  // entry.
  connect(RdbAsc, &QRadioButton::clicked, this, [this] { ElegirSentido(); });
  connect(RdbDesc, &QRadioButton::clicked, this, [this] { ElegirSentido(); });
  // The history actions work on files and may raise, so each handler is wrapped in Proteger.
  connect(BtnNuevaConsulta, &QPushButton::clicked, this, [this] { Proteger([this] { NuevaConsulta(); }); });
  connect(BtnAnteriorConsulta, &QPushButton::clicked, this, [this] { Proteger([this] { AnteriorConsulta(); }); });
  connect(BtnSiguienteConsulta, &QPushButton::clicked, this, [this] { Proteger([this] { SiguienteConsulta(); }); });
  connect(BtnBorrarConsulta, &QPushButton::clicked, this, [this] { Proteger([this] { BorrarConsulta(); }); });
  connect(LstHistorial, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* it) { Proteger([this, it] { CargarConsulta(LstHistorial->row(it)); }); });
  // Fires for each change to an item, not just a finished rename; HistorialCambiado sorts out
  // which ones matter.
  connect(LstHistorial, &QListWidget::itemChanged, this, [this](QListWidgetItem* it) { HistorialCambiado(it); });
  connect(LstHistorial, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    // The menu's actions work on the current item, so the item under the pointer is made current
    // first. A click on the empty part of the list keeps the earlier one.
    if (QListWidgetItem* it = LstHistorial->itemAt(p)) LstHistorial->setCurrentItem(it);
    MnuHistorial->popup(LstHistorial->viewport()->mapToGlobal(p));
  });
}

void TQQBE::CrearPaginaConsultas() {
  TabConsultas = new QWidget;
  TabConsultas->setObjectName(QStringLiteral("TabConsultas"));
  PgcQbe->addTab(TabConsultas, QStringLiteral("&Consultas"));

  auto* v = new QVBoxLayout(TabConsultas);
  v->setContentsMargins(4, 4, 4, 4);
  v->setSpacing(4);
  auto* arriba = new QHBoxLayout;
  v->addLayout(arriba, 1);

  GrpIndicador = new QGroupBox(QStringLiteral("  Realizar Filtro por  "), TabConsultas);
  GrpIndicador->setObjectName(QStringLiteral("GrpIndicador"));
  auto* gi = new QVBoxLayout(GrpIndicador);
  // Each entry holds the address of a dialog field, through which the loop below stores the new
  // check box.
  const struct {
    QCheckBox** caja;
    const char* texto;
    const char* nombre;
  } cajas[] = {{&ChkActivos, "Activos", "ChkActivos"},
               {&ChkInactivos, "Inactivos", "ChkInactivos"},
               {&ChkPensionados, "Pensionados", "ChkPensionados"},
               {&ChkJubilados, "Jubilados", "ChkJubilados"},
               {&ChkBeneficiarios, "Beneficiarios", "ChkBeneficiarios"}};
  for (const auto& c : cajas) {
    *c.caja = new QCheckBox(QString::fromLatin1(c.texto), GrpIndicador);
    (*c.caja)->setObjectName(QString::fromLatin1(c.nombre));
    gi->addWidget(*c.caja);
  }
  gi->addStretch();
  arriba->addWidget(GrpIndicador, 0);

  PgcFiltros = new QTabWidget(TabConsultas);
  PgcFiltros->setObjectName(QStringLiteral("PgcFiltros"));
  arriba->addWidget(PgcFiltros, 1);
  // Builds one filter page and stores its controls in the dialog's fields through the reference
  // parameters. Row r of the grid stands for entry r of the column table; PrepararConsultas and
  // LeerConsultas rely on that match.
  auto pagina = [this](QWidget*& tab, const char* nombreTab, const char* titulo, QCheckBox*& caja, const char* nombreCaja,
                       TGrillaQbe*& grilla, const char* nombreGrilla, const TColumnaAdicional* columnas, int filas) {
    tab = new QWidget;
    tab->setObjectName(QString::fromLatin1(nombreTab));
    PgcFiltros->addTab(tab, QString::fromLatin1(titulo));
    auto* l = new QVBoxLayout(tab);
    l->setContentsMargins(4, 4, 4, 4);
    l->setSpacing(3);
    caja = new QCheckBox(QStringLiteral("Realizar Filtros"), tab);
    caja->setObjectName(QString::fromLatin1(nombreCaja));
    l->addWidget(caja);
    grilla = new TGrillaQbe(2, tab);
    grilla->setObjectName(QString::fromLatin1(nombreGrilla));
    grilla->setHorizontalHeaderLabels({QStringLiteral("DESCRIPCION"), QStringLiteral("EXPRESION QBE")});
    ColumnasAlContenido(grilla);
    grilla->setRowCount(filas);
    for (int r = 0; r < filas; ++r) {
      auto* et = new QTableWidgetItem(QString::fromUtf8(columnas[r].Etiqueta));
      // The label can be neither selected nor edited. The criterion beside it keeps the default
      // flags and is therefore editable.
      et->setFlags(Qt::ItemIsEnabled);
      et->setBackground(grilla->palette().button());
      grilla->setItem(r, 0, et);
      grilla->setItem(r, 1, new QTableWidgetItem);
    }
    // The grid stays disabled until its check box is ticked.
    grilla->setEnabled(false);
    l->addWidget(grilla, 1);
    // The pointers are captured by value because the handler outlives this call. The clicked
    // signal matters too: PrepararConsultas ticks the boxes from code, and this must not run
    // CambiarFiltro.
    connect(caja, &QCheckBox::clicked, this, [this, caja, grilla](bool marcado) { CambiarFiltro(caja, grilla, marcado); });
    connect(grilla, &QWidget::customContextMenuRequested, this,
            [this, grilla](const QPoint& p) { MostrarMenuOperadores(grilla, p); });
  };
  pagina(TabContratos, "TabContratos", "Contratos", ChkFiltroContratos, "ChkFiltroContratos", GrdContratos,
         "GrdContratos", kColumnasContrato, kFilasContrato);
  pagina(TabBiodata, "TabBiodata", "Biodata", ChkFiltroBiodata, "ChkFiltroBiodata", GrdBiodata, "GrdBiodata",
         kColumnasEmpleado, kFilasEmpleado);

  auto* abajo = new QHBoxLayout;
  auto* notas = new QVBoxLayout;
  LblNota1 = new QLabel(
      QStringLiteral("Al realizar este tipo de filtros no es posible realizar modificaciones a los datos seleccionados."),
      TabConsultas);
  LblNota1->setObjectName(QStringLiteral("LblNota1"));
  LblNota2 = new QLabel(QStringLiteral("Para realizar modificaciones a los datos por favor realice nuevamente QBE sin "
                                       "seleccionar algun filtro o utilice el boton de Seleccionar Dato que se "
                                       "encuentra en la forma principal."),
                        TabConsultas);
  LblNota2->setObjectName(QStringLiteral("LblNota2"));
  // Wrapped labels make the height of the page depend on its width, which AjustarTamano allows
  // for.
  for (QLabel* l : {LblNota1, LblNota2}) {
    l->setWordWrap(true);
    notas->addWidget(l);
  }
  abajo->addLayout(notas, 1);
  auto* bot = new QVBoxLayout;
  BtnAceptarConsultas = Boton("Aceptar", "BtnAceptarConsultas", TabConsultas);
  BtnCancelarConsultas = Boton("Cancelar", "BtnCancelarConsultas", TabConsultas);
  bot->addWidget(BtnAceptarConsultas);
  bot->addWidget(BtnCancelarConsultas);
  abajo->addLayout(bot, 0);
  v->addLayout(abajo, 0);

  connect(BtnAceptarConsultas, &QPushButton::clicked, this, [this] { AceptarClic(); });
  connect(BtnCancelarConsultas, &QPushButton::clicked, this, &QDialog::reject);
}

// Builds the operator menu, shared by the three grids, and the menu of the history list.
void TQQBE::CrearMenus() {
  MnuOperadores = new QMenu(this);
  MnuOperadores->setObjectName(QStringLiteral("MnuOperadores"));
  MnuOperadores->setFont(FuenteOperadores());
  for (const TOperadorQbe& o : kOperadoresQbe) {
    // Each action keeps its own copy of the code to append.
    const QString codigo = QString::fromLatin1(o.Codigo);
    QAction* a = MnuOperadores->addAction(TextoOperador(o));
    connect(a, &QAction::triggered, this, [this, codigo] { AgregarOperador(codigo); });
  }
  MnuFormatoFecha = MnuOperadores->addMenu(QStringLiteral("Formato Fecha"));
  MnuFormatoFecha->setObjectName(QStringLiteral("MnuFormatoFecha"));
  for (const char* f : kFormatosFechaQbe) {
    QAction* a = MnuFormatoFecha->addAction(QString::fromLatin1(f));
    // The text of an action can carry an ampersand for its access key. It is taken out so that the
    // format holds nothing but date letters and separators.
    connect(a, &QAction::triggered, this, [this, a] { FFormatoFecha = a->text().remove(QLatin1Char('&')); });
  }
  connect(GrdQbe, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) { MostrarMenuOperadores(GrdQbe, p); });

  MnuHistorial = new QMenu(this);
  MnuHistorial->setObjectName(QStringLiteral("MnuHistorial"));
  MnuBorrar = MnuHistorial->addAction(QStringLiteral("Borrar"));
  MnuRenombrar = MnuHistorial->addAction(QStringLiteral("Renombrar"));
  connect(MnuBorrar, &QAction::triggered, this, [this] { Proteger([this] { BorrarConsulta(); }); });
  connect(MnuRenombrar, &QAction::triggered, this, [this] {
    if (QListWidgetItem* it = LstHistorial->currentItem()) {
      // Setting the flag already fires itemChanged. HistorialCambiado then finds the caption equal
      // to the stored name and returns. The edited name arrives by the same signal later.
      it->setFlags(it->flags() | Qt::ItemIsEditable);
      LstHistorial->editItem(it);
    }
  });
}

// The order has to match kLetrasIndicador, "AIPJB": box 0 (Activos) goes with A and box 3
// (Jubilados) with J.
QList<QCheckBox*> TQQBE::CajasIndicador() const {
  return {ChkActivos, ChkInactivos, ChkPensionados, ChkJubilados, ChkBeneficiarios};
}

QString TQQBE::CarpetaConsultas() const { return RutaBase(QStringLiteral("Consultas/") + FClaseForma); }

// The name goes into the path unchanged. A name typed by the user has to pass NombreConsultaValido
// first.
QString TQQBE::ArchivoConsulta(const QString& nombre) const {
  return RutaBase(QStringLiteral("Consultas/") + FClaseForma + QLatin1Char('/') + nombre +
                  QString::fromLatin1(kExtensionConsulta));
}

// ================================================================================== running

bool TQQBE::FboGn_LlamarQBE(bool pBoBiEmple, bool pBoNmContr, const QString& pStFormatoFecha, bool pBoPregTodo,
                            bool pBoRestingir, QString& pStConsulta, bool pBoAbreWhere, int pSiCantCampos,
                            QList<TArCampos>& pArCampos, TFiltrosAdicionales& pFiltros, const QString& pStTabla,
                            bool pBoPermiteFiltro) {
  // The dialog always asks before querying everything, whatever the caller asked for.
  Q_UNUSED(pBoPregTodo);
  // These settings are written afresh for every run. FBoPregTodo in particular has to return to
  // true, since AceptarClic may have cleared it in an earlier one.
  FBoRestringir = pBoRestingir;
  FBoPregTodo = true;
  FBoAbreWhere = pBoAbreWhere;

  const QString formato = pStFormatoFecha.trimmed();
  // A format other than the current one becomes the application's short date format. This function
  // does not put the former one back, so it still holds after the dialog closes.
  if (!formato.isEmpty() && formato != FormatoFechaCorta()) {
    FijarFormatoFechaCorta(formato);
    FormatSettings().ShortDateFormat = formato;
    FijarSigueFormatoSistema(false);
  }
  // Without a format from the caller, typed dates follow the current short format, and the mask is
  // empty, so date rows start without text.
  FFormatoFecha = formato.isEmpty() ? FormatoFechaCorta() : formato;
  FMascaraFecha = formato;

  CargarHistorial();

  // The count is kept within the list: 12 requested with 10 fields gives 10, and a negative count
  // gives 0.
  const int cantidad = qBound(0, pSiCantCampos, int(pArCampos.size()));
  QStringList columnas;
  for (int i = 0; i < cantidad; ++i) columnas << pArCampos[i].lStNombCampo;
  // Only the columns that are shown take part in the choice of the prefix.
  FPrefijo = PrefijoTabla(pStTabla.left(255), columnas);

  LlenarGrilla(pArCampos, cantidad);
  if (pBoPermiteFiltro) {
    PrepararConsultas(pBoBiEmple, pBoNmContr, pArCampos.mid(0, cantidad), pFiltros);
  } else {
    PgcQbe->setTabVisible(PgcQbe->indexOf(TabConsultas), false);
  }
  LstOrden->clear();
  PgcQbe->setCurrentWidget(TabGeneral);
  // The grid now has its rows, so the widths found in the constructor are out of date.
  AjustarTamano();

  // On cancel the caller's text, fields and filters are as they were; they are written only below
  // this line.
  if (Dialogos().Ejecutar(*this) != QDialog::Accepted) return false;

  LeerConsultas(pFiltros);
  const QString criterios = ArmarCriterios();
  const QList<TFilaQbe> filas = Filas();
  // The criteria go back as typed, so a caller that passes the same list again shows them again.
  // The rewritten form exists only in the SQL text.
  for (int i = 0; i < cantidad && i < filas.size(); ++i) pArCampos[i].lStValoCampo = filas[i].Criterio;
  pStConsulta += criterios;
  return true;
}

// Rebuilds all rows from the first `cantidad` fields. The caller has already limited that number
// to the size of the list.
void TQQBE::LlenarGrilla(const QList<TArCampos>& campos, int cantidad) {
  GrdQbe->clearContents();
  GrdQbe->setRowCount(cantidad);
  const QBrush fondoFijo = GrdQbe->palette().button();
  const QString hint = QString::fromUtf8(kHintGrillaQbe);
  for (int r = 0; r < cantidad; ++r) {
    const TArCampos& c = campos[r];
    auto* et = new QTableWidgetItem(c.lStDescCampo);
    et->setFlags(Qt::ItemIsEnabled);
    et->setBackground(fondoFijo);
    et->setToolTip(c.lStDescCampo);
    GrdQbe->setItem(r, kColEtiqueta, et);
    QString criterio = c.lStValoCampo;
    // An empty date row shows the mask as a hint. The builder leaves out a criterion that is still
    // the mask, so it adds no condition.
    if (c.lStTipoCampo == QLatin1String("D") && criterio.isEmpty()) criterio = FMascaraFecha;
    auto* cr = new QTableWidgetItem(criterio);
    cr->setToolTip(hint);
    GrdQbe->setItem(r, kColCriterio, cr);
    for (const auto& [col, texto] : {std::pair{kColTipo, c.lStTipoCampo}, std::pair{kColCampo, c.lStNombCampo}}) {
      auto* it = new QTableWidgetItem(texto);
      // These cells can be selected but not edited; a double click on the type cell still works.
      it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      it->setToolTip(hint);
      GrdQbe->setItem(r, col, it);
    }
  }
  // The focus is not in the grid at this point, so choosing the cell does not open its editor.
  if (cantidad > 0) GrdQbe->setCurrentCell(0, kColCriterio);
}

// Puts the caller's filters into the second page and decides which of its parts are shown.
void TQQBE::PrepararConsultas(bool biEmple, bool nmContr, const QList<TArCampos>& campos, const TFiltrosAdicionales& f) {
  const QList<QCheckBox*> cajas = CajasIndicador();
  // The stored letters tick the boxes by position: "AP" ticks Activos and Pensionados. Upper and
  // lower case are both accepted.
  for (int i = 0; i < cajas.size(); ++i)
    cajas[i]->setChecked(f.FStValorIndicador.contains(QLatin1Char(kLetrasIndicador[i]), Qt::CaseInsensitive));
  ChkFiltroContratos->setChecked(f.FBoFiltroAdicionalContr);
  ChkFiltroBiodata->setChecked(f.FBoFiltroAdicionalEmple);
  GrdContratos->setEnabled(f.FBoFiltroAdicionalContr);
  GrdBiodata->setEnabled(f.FBoFiltroAdicionalEmple);
  // Values of a filter that is switched off are not shown, even when the structure still holds
  // them.
  for (int r = 0; r < kFilasContrato; ++r)
    GrdContratos->FijarTexto(r, 1, f.FBoFiltroAdicionalContr ? f.*(kColumnasContrato[r].Valor) : QString());
  for (int r = 0; r < kFilasEmpleado; ++r)
    GrdBiodata->FijarTexto(r, 1, f.FBoFiltroAdicionalEmple ? f.*(kColumnasEmpleado[r].Valor) : QString());

  const int pagina = PgcQbe->indexOf(TabConsultas);
  const int contratos = PgcFiltros->indexOf(TabContratos);
  const int biodata = PgcFiltros->indexOf(TabBiodata);
  if (nmContr) {
    // The statement already reads the contract: only the employee filter is offered, wider.
    PgcQbe->setTabVisible(pagina, true);
    PgcFiltros->setTabVisible(contratos, false);
    PgcFiltros->setTabVisible(biodata, true);
    GrpIndicador->setVisible(false);  // the employee grid takes its room
  } else {
    // Unless a column reference contains COD_EMPL, in any case, the whole page is hidden.
    bool conEmpleado = false;
    for (const TArCampos& c : campos) conEmpleado = conEmpleado || c.lStNombCampo.contains(QLatin1String("COD_EMPL"), Qt::CaseInsensitive);
    PgcQbe->setTabVisible(pagina, conEmpleado);
    PgcFiltros->setTabVisible(contratos, true);
    PgcFiltros->setTabVisible(biodata, !biEmple);
    GrpIndicador->setVisible(true);
  }
}

// The reverse of PrepararConsultas, run once the dialog has been accepted.
void TQQBE::LeerConsultas(TFiltrosAdicionales& f) {
  f.FBoFiltroAdicionalContr = ChkFiltroContratos->isChecked();
  f.FBoFiltroAdicionalEmple = ChkFiltroBiodata->isChecked();
  // A ticked filter without criteria is switched off, so it does not count as a filter for the
  // caller. Clearing also removes criteria made of blanks, which HayCriterio ignores.
  if (f.FBoFiltroAdicionalContr && !GrdContratos->HayCriterio()) {
    f.FBoFiltroAdicionalContr = false;
    GrdContratos->LimpiarCriterios();
  }
  if (f.FBoFiltroAdicionalEmple && !GrdBiodata->HayCriterio()) {
    f.FBoFiltroAdicionalEmple = false;
    GrdBiodata->LimpiarCriterios();
  }
  // The values are read in both cases: unticking a box has emptied its grid, so a filter that is
  // off yields empty texts.
  for (int r = 0; r < kFilasContrato; ++r) f.*(kColumnasContrato[r].Valor) = GrdContratos->Texto(r, 1);
  for (int r = 0; r < kFilasEmpleado; ++r) f.*(kColumnasEmpleado[r].Valor) = GrdBiodata->Texto(r, 1);
  // The letters follow the order of the boxes, not of the clicks: Inactivos and Jubilados give
  // "IJ". No box ticked gives an empty text.
  QString letras;
  const QList<QCheckBox*> cajas = CajasIndicador();
  for (int i = 0; i < cajas.size(); ++i)
    if (cajas[i]->isChecked()) letras += QLatin1Char(kLetrasIndicador[i]);
  f.FStValorIndicador = letras;
}

// Takes the texts from the cells. The editor commits each keystroke, so a criterion still being
// edited is included.
QList<TFilaQbe> TQQBE::Filas() const {
  QList<TFilaQbe> r;
  for (int i = 0; i < GrdQbe->rowCount(); ++i)
    r << TFilaQbe{GrdQbe->Texto(i, kColEtiqueta), GrdQbe->Texto(i, kColCriterio), GrdQbe->Texto(i, kColTipo),
                  GrdQbe->Texto(i, kColCampo)};
  return r;
}

QString TQQBE::ArmarCriterios() const { return Criterios().Criterios; }

// Builds the result afresh from the controls and changes nothing, so it can run for the check on
// acceptance and again for the final text.
TResultadoCriterios TQQBE::Criterios() const {
  TOpcionesCriterios op;
  op.Prefijo = FPrefijo;
  op.MascaraFecha = FMascaraFecha;
  op.FormatoFecha = FFormatoFecha;
  op.FormatoSesion = FormatoFechaSesion();
  // The separator comes from the application's short date format, not from the format picked in
  // the menu.
  op.SeparadorFecha = SeparadorFecha(FormatoFechaCorta());
  op.SeparadorDecimal = FormatSettings().DecimalSeparator;
  op.AbreWhere = FBoAbreWhere;
  // The position in the list is the sort priority, the first entry being the strongest.
  for (int i = 0; i < LstOrden->count(); ++i) op.Orden << LstOrden->item(i)->text();
  return AsignarSQL(Filas(), op);
}

// Returns the first message found, the main grid before the filter grids, or an empty text when
// there is nothing to report.
QString TQQBE::ErrorCriterios() const {
  const QString error = Criterios().Error;
  if (!error.isEmpty()) return error;
  // The additional values reach the statement too.
  for (const auto& [grilla, columnas, filas] :
       {std::tuple{GrdContratos, kColumnasContrato, kFilasContrato}, std::tuple{GrdBiodata, kColumnasEmpleado, kFilasEmpleado}}) {
    // A grid whose filter is off is passed over.
    if (!grilla->isEnabled()) continue;
    for (int r = 0; r < filas; ++r)
      if (const QString e = ErrorValorCriterio(grilla->Texto(r, 1), QString::fromUtf8(columnas[r].Etiqueta)); !e.isEmpty())
        return e;
  }
  return QString();
}

// The comparison is exact: a lower-case "d" is not a date row.
bool TQQBE::EsFilaFecha(int fila) const { return GrdQbe->Texto(fila, kColTipo) == QLatin1String("D"); }

// ================================================================================== closing

void TQQBE::AceptarClic() {
  bool marcada = ChkFiltroContratos->isChecked() || ChkFiltroBiodata->isChecked();
  for (QCheckBox* c : CajasIndicador()) marcada = marcada || c->isChecked();
  // With additional filters the query is not "all records".
  if (marcada) FBoPregTodo = false;
  // The flag has to be set before this call, because done() runs PuedeAceptar, which reads it.
  done(QDialog::Accepted);
}

// Decides whether the dialog may close with OK. Errors come first, then the restriction, then the
// question, so the user sees one message at a time.
bool TQQBE::PuedeAceptar() {
  // A criterion that cannot be asked is said before any row is read; the dialog stays open on it.
  if (const QString error = ErrorCriterios(); !error.isEmpty()) {
    MessageDlg(error, mtError, mbOK);
    return false;
  }
  const QList<TFilaQbe> filas = Filas();
  // A grid holding only the date masks asks for nothing: the restriction counts it as empty.
  const bool nada = SoloMascaras(filas, FMascaraFecha);
  // Only the main grid counts as asking for something here. Because this test comes before the
  // question, a restricted query without criteria is refused outright and never confirmed.
  if (FBoRestringir && nada) {
    MessageBoxQ(QStringLiteral("Query Restringido a Filtrar Siempre"), QString(), mtWarning, mbOK);
    return false;
  }
  if (FBoPregTodo && nada)
    return MessageBoxQ(QStringLiteral("Consulta Todos los Registros ?"), QString(), mtConfirmation, mbYesNo) == mrYes;
  return true;
}

// The buttons and the Enter key both end here. Returning without calling the base class keeps the
// dialog open; a rejection is never checked.
void TQQBE::done(int resultado) {
  if (resultado == QDialog::Accepted && !PuedeAceptar()) return;
  QDialog::done(resultado);
}

void TQQBE::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // The form sees every key first, so Enter acts from any of its controls.
  qApp->installEventFilter(this);
  // The window is moved so that its centre falls on the centre of the usable screen area.
  if (const QScreen* s = screen()) move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  PgcQbe->setCurrentWidget(TabGeneral);
  EdtBuscar->setFocus();
}

// While the dialog is hidden it need not look at the application's events; showEvent installs the
// filter again.
void TQQBE::hideEvent(QHideEvent* e) {
  qApp->removeEventFilter(this);
  QDialog::hideEvent(e);
}

// The filter sits on the application and sees the events of all windows, so it first sorts out
// what belongs to this dialog.
bool TQQBE::eventFilter(QObject* objeto, QEvent* evento) {
  if (evento->type() != QEvent::KeyPress || !objeto->isWidgetType()) return QDialog::eventFilter(objeto, evento);
  auto* w = static_cast<QWidget*>(objeto);
  // isAncestorOf holds only within one window. Message boxes, the calendar and open drop-down
  // lists therefore keep their own Enter and Escape, even when this dialog is their parent.
  if (w != this && !isAncestorOf(w)) return false;
  // Renaming a saved query: its Enter and Escape belong to the name being edited.
  if (LstHistorial->indexWidget(LstHistorial->currentIndex())) return false;
  const int tecla = static_cast<QKeyEvent*>(evento)->key();
  if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
    // Returning true keeps Enter from the focused control, so a button or cell editor does not act
    // on it as well.
    done(QDialog::Accepted);
    return true;
  }
  if (tecla == Qt::Key_Escape) {
    reject();
    return true;
  }
  return false;
}

// ================================================================================== editing aids

void TQQBE::Limpiar() {
  // Date rows go back to the mask, the others to an empty text. The sort list is left as it is.
  for (int r = 0; r < GrdQbe->rowCount(); ++r) GrdQbe->FijarTexto(r, kColCriterio, EsFilaFecha(r) ? FMascaraFecha : QString());
  for (QCheckBox* c : CajasIndicador()) c->setChecked(false);
  // setChecked does not emit clicked, so CambiarFiltro does not run; the grids are emptied and
  // disabled by hand below.
  for (QCheckBox* c : {ChkFiltroContratos, ChkFiltroBiodata}) c->setChecked(false);
  GrdContratos->LimpiarCriterios();
  GrdBiodata->LimpiarCriterios();
  GrdContratos->setEnabled(false);
  GrdBiodata->setEnabled(false);
}

// Ticking leads the user straight into the grid; unticking discards what was typed there.
void TQQBE::CambiarFiltro(QCheckBox* caja, TGrillaQbe* grilla, bool marcado) {
  Q_UNUSED(caja);
  // Enabling comes first, since a disabled grid takes no focus and AbrirEditor returns at once.
  grilla->setEnabled(marcado);
  if (marcado) {
    grilla->setFocus();
    if (grilla->currentRow() < 0) grilla->setCurrentCell(0, TGrillaQbe::ColumnaCriterio);
    grilla->AbrirEditor();
  } else {
    grilla->LimpiarCriterios();
  }
}

// Goes to the first row whose label contains the text, in any case. Without a match, or with an
// empty text, the current row stays.
void TQQBE::BuscarCampo(const QString& texto) {
  if (texto.isEmpty()) return;
  for (int r = 0; r < GrdQbe->rowCount(); ++r) {
    if (GrdQbe->Texto(r, kColEtiqueta).contains(texto, Qt::CaseInsensitive)) {
      GrdQbe->setCurrentCell(r, kColCriterio);
      GrdQbe->scrollToItem(GrdQbe->item(r, kColEtiqueta), QAbstractItemView::PositionAtTop);
      return;
    }
  }
}

// Finds the grid an operator is meant for: the one with the dialog's focus, else the one the menu
// was last opened over, else the main grid.
TGrillaQbe* TQQBE::GrillaConFoco() const {
  const QWidget* foco = focusWidget();
  for (TGrillaQbe* g : {GrdQbe, GrdContratos, GrdBiodata})
    if (foco && (foco == g || g->isAncestorOf(foco))) return g;
  if (FGrillaMenu) return FGrillaMenu;
  return GrdQbe;
}

// The point is in viewport coordinates, as the grids and their cell editors report it.
void TQQBE::MostrarMenuOperadores(TGrillaQbe* grilla, const QPoint& punto) {
  FGrillaMenu = grilla;
  MnuOperadores->popup(grilla->viewport()->mapToGlobal(punto));
}

// Appends the code to the current row of the chosen grid. A disabled grid or one without a current
// row stays unchanged.
void TQQBE::AgregarOperador(const QString& codigo) {
  TGrillaQbe* g = GrillaConFoco();
  if (!g || !g->isEnabled()) return;
  const int fila = g->currentRow();
  if (fila < 0) return;
  g->FijarTexto(fila, TGrillaQbe::ColumnaCriterio, g->Texto(fila, TGrillaQbe::ColumnaCriterio) + codigo);
  g->setFocus();
  g->AbrirEditor();
  if (QLineEdit* e = g->Editor()) {
    // A newly opened editor has its text selected, and the next key would replace it. With the
    // caret at the end, typing continues after the operator.
    e->deselect();
    e->setCursorPosition(int(e->text().size()));
  }
}

void TQQBE::ElegirFecha(int fila) {
  QString criterio = GrdQbe->Texto(fila, kColCriterio);
  // An empty mask never matches, so an empty criterion is not mistaken for one.
  const bool esMascara = !FMascaraFecha.isEmpty() && criterio.trimmed().compare(FMascaraFecha, Qt::CaseInsensitive) == 0;
  TQuorvexDate calendario(this);
  const QString elegida = calendario.GetDate(esMascara ? QString() : criterio.trimmed(), 10);
  // The calendar's answer for "no date" leaves the criterion as it was, and so does a text that
  // cannot be read as a date.
  if (elegida == QLatin1String(kFechaDesconocida)) return;
  // The answer is read in the short date format and written in FFormatoFecha, since the user may
  // have picked another format from the menu.
  const QDate fecha = LeerTextoFecha(elegida, FormatoFechaCorta());
  if (!fecha.isValid()) return;
  const QString texto = TextoFecha(fecha, FFormatoFecha);
  if (esMascara) criterio.clear();
  // In an empty or mask-only cell the date stands alone. After other text it is added in quotes:
  // ">=" becomes ">= '05/06/2025'".
  criterio = criterio.trimmed().isEmpty() ? texto : criterio + QStringLiteral(" '") + texto + QLatin1Char('\'');
  GrdQbe->FijarTexto(fila, kColCriterio, criterio);
}

// ================================================================================== sorting

void TQQBE::Ordenar() {
  const int fila = GrdQbe->currentRow();
  if (fila < 0) return;
  const QString columna = GrdQbe->Texto(fila, kColCampo).trimmed();
  if (columna.isEmpty()) return;
  // A column is listed once, whatever its direction or letter case. To turn ASC into DESC the user
  // selects the entry and clicks the other direction.
  for (int i = 0; i < LstOrden->count(); ++i)
    if (ColumnaOrden(LstOrden->item(i)->text()).compare(columna, Qt::CaseInsensitive) == 0) return;
  LstOrden->addItem(columna + QString::fromLatin1(RdbDesc->isChecked() ? kDesc : kAsc));
}

// Rewrites the suffix of the selected sort entry. With none selected, the buttons only set the
// direction for the next column added.
void TQQBE::ElegirSentido() {
  QListWidgetItem* it = LstOrden->currentItem();
  if (!it) return;
  it->setText(ColumnaOrden(it->text()) + QString::fromLatin1(RdbDesc->isChecked() ? kDesc : kAsc));
}

void TQQBE::AumentarPrioridad() {
  const int r = LstOrden->currentRow();
  // Covers both the first entry and no selection, which is -1.
  if (r <= 0) return;
  LstOrden->insertItem(r - 1, LstOrden->takeItem(r));
  LstOrden->setCurrentRow(r - 1);
}

void TQQBE::DisminuirPrioridad() {
  const int r = LstOrden->currentRow();
  if (r < 0 || r + 1 >= LstOrden->count()) return;
  // The item is taken out before the insertion, so the target counts in the shortened list. With
  // a, b, c and r = 0, b, c remain, and inserting at 1 gives b, a, c.
  LstOrden->insertItem(r + 1, LstOrden->takeItem(r));
  LstOrden->setCurrentRow(r + 1);
}

void TQQBE::EliminarElemento() {
  const int r = LstOrden->currentRow();
  // takeItem hands the item over to the caller, so it has to be deleted here.
  if (r >= 0) delete LstOrden->takeItem(r);
}

// ================================================================================== history

void TQQBE::CargarHistorial() {
  // Filling the list would fire itemChanged for every item; the signals come back when the blocker
  // goes out of scope.
  const QSignalBlocker bloqueo(LstHistorial);
  LstHistorial->clear();
  FCantConsultas = 0;
  const QDir carpeta(CarpetaConsultas());
  // No folder means that nothing has been saved for this form yet, so the list stays empty and the
  // count 0.
  if (!carpeta.exists()) return;
  const QFileInfoList archivos = carpeta.entryInfoList({QStringLiteral("*") + QString::fromLatin1(kExtensionConsulta)},
                                                       QDir::Files, QDir::Name | QDir::IgnoreCase);
  for (const QFileInfo& a : archivos) {
    const QString nombre = a.fileName().chopped(int(qstrlen(kExtensionConsulta)));
    auto* it = new QListWidgetItem(nombre, LstHistorial);
    // The stored name identifies the file even while the visible caption is being edited.
    it->setData(Qt::UserRole, nombre);
  }
  FCantConsultas = int(archivos.size());
}

// Writes the criteria and the sort list. It does not remove keys a file already has, so it expects
// a new file, which NuevaConsulta provides.
void TQQBE::GuardarConsulta(const QString& archivo) {
  TIniFile ini(archivo);
  const QString sql = QString::fromLatin1(kSeccionSql);
  for (const TFilaQbe& f : Filas()) {
    const QString valor = ValorGuardado(f.Criterio);
    // Rows without a criterion or without a column reference are left out; the column reference is
    // the key under which the value is found again.
    if (!valor.isEmpty() && !f.Campo.trimmed().isEmpty()) ini.WriteString(sql, f.Campo, valor);
  }
  for (int i = 0; i < LstOrden->count(); ++i)
    ini.WriteString(QString::fromLatin1(kSeccionOrden), QString::number(i), LstOrden->item(i)->text());
  // A query without criteria still gets its file, or its item would stand for nothing.
  ini.UpdateFile();
}

void TQQBE::NuevaConsulta() {
  const QString carpeta = CarpetaConsultas();
  if (!QDir().mkpath(carpeta))
    throw Exception(QStringLiteral("No se pudo crear la carpeta de consultas \"%1\".").arg(carpeta));
  // The count suggests the number: with 3 saved queries the first try is SQL004, and if that file
  // exists, SQL005.
  int numero = FCantConsultas + 1;
  QString nombre = NombreNuevaConsulta(numero);
  // After a deletion the count can name a file that is still there: never write over it.
  while (QFileInfo::exists(ArchivoConsulta(nombre))) nombre = NombreNuevaConsulta(++numero);
  GuardarConsulta(ArchivoConsulta(nombre));
  // This counts queries, so it goes up by one even when the number in the name has jumped further.
  ++FCantConsultas;
  const QSignalBlocker bloqueo(LstHistorial);
  auto* it = new QListWidgetItem(nombre, LstHistorial);
  it->setData(Qt::UserRole, nombre);
  // The new query only becomes current; its contents are already in the grid and need no loading.
  LstHistorial->setCurrentItem(it);
}

// Replaces the criteria of all rows and the sort list with those of the file. It raises when the
// file is gone, before anything on screen has changed.
void TQQBE::CargarConsulta(int fila) {
  QListWidgetItem* it = LstHistorial->item(fila);
  if (!it) return;
  const QString nombre = it->data(Qt::UserRole).toString();
  const QString archivo = ArchivoConsulta(nombre);
  if (!QFileInfo::exists(archivo)) throw Exception(QStringLiteral("No se encontró la consulta \"%1\" (%2).").arg(nombre, archivo));
  TIniFile ini(archivo);
  const QString sql = QString::fromLatin1(kSeccionSql);
  const QChar separador = SeparadorFecha(FormatoFechaCorta());
  static const QRegularExpression reSaltos(QStringLiteral("[\\r\\n]+"));
  LstOrden->clear();
  // The loop runs over the grid, not the file: a row without a stored key is emptied, and a stored
  // column the grid lacks is ignored.
  for (int r = 0; r < GrdQbe->rowCount(); ++r) {
    const QString campo = GrdQbe->Texto(r, kColCampo);
    const QString leido = campo.trimmed().isEmpty() ? QString() : ini.ReadString(sql, campo);
    QString valor = leido;
    // A mask saved under another date format is replaced by the current one.
    if (EsFilaFecha(r) && MascaraIncompleta(valor, separador) &&
        valor.trimmed().compare(FFormatoFecha, Qt::CaseInsensitive) != 0)
      valor = FFormatoFecha;
    // Here FFormatoFecha takes the place of an old mask: with "mm/dd/yyyy" in use and "/" as
    // separator, a stored "dd/mm/yyyy" is shown as "mm/dd/yyyy". Line breaks turn into blanks so
    // that the criterion stays on one line.
    valor.replace(reSaltos, QStringLiteral(" "));
    // Only a value that was corrected is written back, so plain loading does not write to the
    // file.
    if (valor != leido) {
      try {
        ini.WriteString(sql, campo, valor);
      } catch (const Exception&) {
        // A read-only file still loads: the grid shows the corrected value either way.
      }
    }
    GrdQbe->FijarTexto(r, kColCriterio, valor);
  }
  const QString orden = QString::fromLatin1(kSeccionOrden);
  for (const QString& clave : ini.ReadSection(orden)) LstOrden->addItem(ini.ReadString(orden, clave));
}

void TQQBE::AnteriorConsulta() {
  if (LstHistorial->count() == 0) return;
  const int r = LstHistorial->currentRow();
  // With nothing selected it starts at the first query. At the first one it stays there and loads
  // it again, which replaces any edits in the grid.
  const int nueva = r < 0 ? 0 : qMax(0, r - 1);
  LstHistorial->setCurrentRow(nueva);
  CargarConsulta(nueva);
}

void TQQBE::SiguienteConsulta() {
  if (LstHistorial->count() == 0) return;
  const int r = LstHistorial->currentRow();
  // Stops at the last entry: with 3 queries and row 2 current, qMin(2, 3) gives 2.
  const int nueva = r < 0 ? 0 : qMin(LstHistorial->count() - 1, r + 1);
  LstHistorial->setCurrentRow(nueva);
  CargarConsulta(nueva);
}

void TQQBE::BorrarConsulta() {
  QListWidgetItem* it = LstHistorial->currentItem();
  if (!it) return;
  const QString nombre = it->data(Qt::UserRole).toString();
  const QString archivo = ArchivoConsulta(nombre);
  // The file goes first. If it cannot be deleted the exception leaves the item in the list; if it
  // is already gone, only the item is removed.
  if (QFileInfo::exists(archivo) && !QFile::remove(archivo))
    throw Exception(QStringLiteral("No se pudo borrar la consulta \"%1\" (%2).").arg(nombre, archivo));
  // Deleting a list item also takes it out of its list.
  delete it;
  FCantConsultas = qMax(0, FCantConsultas - 1);
}

// Runs after each change to a history item and turns an edited caption into a rename of the file.
void TQQBE::HistorialCambiado(QListWidgetItem* item) {
  // The flag stops a second rename from starting while the first is still running, for instance
  // during one of its message boxes.
  if (FRenombrando || !item) return;
  const QString anterior = item->data(Qt::UserRole).toString();
  const QString nuevo = item->text();
  if (nuevo == anterior) return;
  FRenombrando = true;
  {
    // The caption stays the file's name until the file has been renamed.
    const QSignalBlocker bloqueo(LstHistorial);
    item->setText(anterior);
  }
  // On success RenombrarConsulta sets the new caption; on failure the old one, just restored,
  // stays visible.
  RenombrarConsulta(LstHistorial->row(item), nuevo);
  FRenombrando = false;
}

// Renames the file first and the list item after it, so both keep the same name when a step fails.
// Returns true also when the name is unchanged after trimming.
bool TQQBE::RenombrarConsulta(int fila, const QString& nombre) {
  QListWidgetItem* it = LstHistorial->item(fila);
  if (!it) return false;
  const QString anterior = it->data(Qt::UserRole).toString();
  const QString nuevo = nombre.trimmed();
  if (nuevo == anterior) return true;
  if (!NombreConsultaValido(nuevo)) {
    MessageDlg(QStringLiteral("El nombre \"%1\" no sirve para una consulta: no puede estar vacío, ser \".\" o \"..\" "
                              "ni llevar los caracteres / o \\.")
                   .arg(nuevo),
               mtError, mbOK);
    return false;
  }
  // HistorialCambiado is not wrapped in Proteger, so an exception is shown here. If it escaped,
  // FRenombrando would stay set and later renames would be ignored.
  try {
    const QString origen = ArchivoConsulta(anterior);
    const QString destino = ArchivoConsulta(nuevo);
    // An existing query is never replaced; the user gets a message that names it.
    if (QFileInfo::exists(destino)) {
      MessageDlg(QStringLiteral("Ya existe una consulta con el nombre \"%1\".").arg(nuevo), mtError, mbOK);
      return false;
    }
    QFile archivo(origen);
    if (!archivo.rename(destino)) {
      MessageDlg(QStringLiteral("No se pudo renombrar la consulta \"%1\" como \"%2\": %3")
                     .arg(anterior, nuevo, archivo.errorString()),
                 mtError, mbOK);
      return false;
    }
  } catch (const Exception& e) {
    MessageDlg(e.Message(), mtError, mbOK);
    return false;
  }
  // Without the blocker these two changes would call HistorialCambiado again.
  const QSignalBlocker bloqueo(LstHistorial);
  it->setText(nuevo);
  // The stored name has to follow the file, or the next load, delete or rename would look for the
  // old one.
  it->setData(Qt::UserRole, nuevo);
  return true;
}

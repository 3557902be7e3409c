/*
 * Shows a dataset in a table whose rows alternate two colours, with a third for the current
 * record, and whose titles can act as links to programs or web addresses. Each paint first reads
 * the colours once into a cache, which the delegate then asks for cell by cell, and the cache is
 * emptied afterwards. Link clicks from the title row and Ctrl+Enter from the cells or an open
 * editor meet in one routine that reports failures. Writing an editor back is guarded by flags
 * shared between the commit, close and hold routines, so a refused value stays in its editor while
 * the error is shown. Colours change through the popup menu, the setters or an ini section, and
 * the column entries of that menu are rebuilt on every model reset.
 */
#include "QuorvexDBgrid.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QToolTip>

#include "Campos.h"
#include "DataSet.h"
#include "DataSource.h"
#include "Dialogos.h"
#include "Excepciones.h"
#include "Ini.h"
#include "ModeloDataSet.h"
#include "Rutas.h"
#include "Vinculos.h"

// Paints a cell with the grid's colours: the style draws the text and the focus frame, on the
// background the grid chose; the view's own selection colours are never used.
class TDelegadoGrilla : public QStyledItemDelegate {
 public:
  explicit TDelegadoGrilla(TQuorvexDBgrid* g) : QStyledItemDelegate(g), FGrilla(g) {}

  // The brush and palette are replaced after initStyleOption, because that call fills them from
  // the model and would undo the grid's choice. Both text roles get the same colour, so it doesn't
  // matter which of them the style picks.
  void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
    QStyleOptionViewItem opt(o);
    initStyleOption(&opt, i);
    opt.backgroundBrush = FGrilla->ColorCelda(i.row(), i.column());
    const QColor texto = FGrilla->ColorTextoCelda(i.row(), i.column());
    opt.palette.setColor(QPalette::Text, texto);
    opt.palette.setColor(QPalette::HighlightedText, texto);
    // Without clearing these two states the style would paint its own selection or hover colour
    // over the background chosen above.
    opt.state &= ~(QStyle::State_Selected | QStyle::State_MouseOver);
    const QWidget* w = opt.widget;
    (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &opt, p, w);
  }

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
    QWidget* e = QStyledItemDelegate::createEditor(parent, o, i);
    // The in-place editor hands its keys to the grid's key events first, as the platform's does.
    if (e) e->installEventFilter(FGrilla);
    return e;
  }

 private:
  TQuorvexDBgrid* FGrilla;
};

const QString TQuorvexDBgrid::KAyudaVinculo = QStringLiteral("Clic en el título o Ctrl+Intro: abre el vínculo del registro actual");

// The title row (bold titles, the hovered link in blue and underlined) and the indicator column
// (the current record's mark: a triangle while browsing, an I-beam while editing, a star while
// inserting).
class TEncabezadoGrilla : public QHeaderView {
 public:
  TEncabezadoGrilla(Qt::Orientation o, TQuorvexDBgrid* g) : QHeaderView(o, g), FGrilla(g) {
    // Tracking makes move events arrive with no button held, which the hover highlight of linked
    // titles depends on.
    if (o == Qt::Horizontal) setMouseTracking(true);
  }

 protected:
  // The metrics follow the bold title font, so text is measured with the font it is drawn in. The
  // indicator column loses its text, otherwise the row numbers would show beside the mark.
  void initStyleOptionForIndex(QStyleOptionHeader* opt, int idx) const override {
    QHeaderView::initStyleOptionForIndex(opt, idx);
    if (orientation() == Qt::Horizontal) {
      opt->palette.setColor(QPalette::ButtonText, FGrilla->ColorTitulo(idx));
      opt->fontMetrics = QFontMetrics(FGrilla->FuenteTitulo(idx));
    } else {
      opt->text.clear();
    }
  }

  void paintSection(QPainter* p, const QRect& r, int idx) const override {
    p->save();
    if (orientation() == Qt::Horizontal) p->setFont(FGrilla->FuenteTitulo(idx));
    QHeaderView::paintSection(p, r, idx);
    p->restore();
    // The current record read here: the column may paint before the cells have read it.
    if (orientation() == Qt::Vertical && idx == FGrilla->FilaActual()) PintarIndicador(p, r);
  }

  QSize sectionSizeFromContents(int idx) const override {
    // The width is constant and the height is the default row height, so no row is measured by its
    // contents.
    if (orientation() == Qt::Vertical) return {11, FGrilla->verticalHeader()->defaultSectionSize()};
    return QHeaderView::sectionSizeFromContents(idx);
  }

  void mouseMoveEvent(QMouseEvent* e) override {
    QHeaderView::mouseMoveEvent(e);
    if (orientation() != Qt::Horizontal) return;
    FGrilla->TituloBajoMouse(logicalIndexAt(e->position().toPoint()));
    if (FGrilla->OnMouseMove) {
      // The handler receives a copy of the event in the grid's coordinates, since the header's own
      // position counts from the header's corner.
      QMouseEvent m(e->type(), FGrilla->mapFromGlobal(e->globalPosition()), e->globalPosition(), e->button(), e->buttons(),
                    e->modifiers());
      FGrilla->OnMouseMove(&m);
    }
  }

  // Title tooltips are answered entirely here: a linked column shows the link help, the others
  // hide whatever tip was showing, and the base class doesn't see the event.
  bool viewportEvent(QEvent* e) override {
    if (e->type() == QEvent::ToolTip && orientation() == Qt::Horizontal) {
      auto* h = static_cast<QHelpEvent*>(e);
      const int idx = logicalIndexAt(h->pos());
      if (FGrilla->ColumnaVinculada(idx)) QToolTip::showText(h->globalPos(), TQuorvexDBgrid::KAyudaVinculo, this);
      else QToolTip::hideText();
      return true;
    }
    return QHeaderView::viewportEvent(e);
  }

  // Passing -1 removes the highlight, as no further move event will arrive to do it once the mouse
  // has gone.
  void leaveEvent(QEvent* e) override {
    QHeaderView::leaveEvent(e);
    if (orientation() == Qt::Horizontal) FGrilla->TituloBajoMouse(-1);
  }

  void mousePressEvent(QMouseEvent* e) override {
    const QPoint pos = e->position().toPoint();
    const int idx = logicalIndexAt(pos);
    // Near a section's edge the press resizes the column; elsewhere a left click runs the link.
    const int borde = 4;
    const int x = sectionViewportPosition(idx);
    // For a section at x = 100 and 80 wide, presses at 100 to 103 and from 176 on count as edge,
    // so 104 to 175 run the link. The idx test comes first because -1 means the press fell beyond
    // the last column.
    const bool enBorde = idx >= 0 && (pos.x() - x < borde || x + sectionSize(idx) - pos.x() <= borde);
    if (orientation() == Qt::Horizontal && idx >= 0 && !enBorde && e->button() == Qt::LeftButton &&
        e->buttons() == Qt::LeftButton) {
      FGrilla->ClickTitulo(idx);
      e->accept();
      return;
    }
    QHeaderView::mousePressEvent(e);
  }

 private:
  // The mark is at most 8 pixels high and half the row otherwise: a 12 pixel row gives 6, a 22
  // pixel row gives 8. With no dataset, and in states other than editing and inserting, the
  // triangle is drawn.
  void PintarIndicador(QPainter* p, const QRect& r) const {
    const TDataSet* ds = FGrilla->DataSet();
    const TDataSetState st = ds ? ds->State() : TDataSetState::dsBrowse;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QColor c = palette().color(QPalette::ButtonText);
    const QPointF m = QRectF(r).center();
    const qreal h = std::min<qreal>(r.height() * 0.5, 8.0);
    if (st == TDataSetState::dsEdit) {
      p->setPen(QPen(c, 1.2));
      p->drawLine(QPointF(m.x(), m.y() - h / 2), QPointF(m.x(), m.y() + h / 2));
      p->drawLine(QPointF(m.x() - 2, m.y() - h / 2), QPointF(m.x() + 2, m.y() - h / 2));
      p->drawLine(QPointF(m.x() - 2, m.y() + h / 2), QPointF(m.x() + 2, m.y() + h / 2));
    } else if (st == TDataSetState::dsInsert) {
      p->setPen(QPen(c, 1.2));
      // Three strokes through the centre, turned 0, 60 and 120 degrees, make a star of six points.
      for (int k = 0; k < 3; ++k) {
        const qreal a = k * 3.14159265 / 3;
        p->drawLine(QPointF(m.x() - std::cos(a) * h / 2, m.y() - std::sin(a) * h / 2),
                    QPointF(m.x() + std::cos(a) * h / 2, m.y() + std::sin(a) * h / 2));
      }
    } else {
      QPainterPath t;
      t.moveTo(m.x() - h / 4, m.y() - h / 2);
      t.lineTo(m.x() + h / 4 + 0.5, m.y());
      t.lineTo(m.x() - h / 4, m.y() + h / 2);
      t.closeSubpath();
      p->fillPath(t, c);
    }
    p->restore();
  }

  TQuorvexDBgrid* FGrilla;
};

TQuorvexDBgrid::TQuorvexDBgrid(QWidget* parent) : QTableView(parent) {
  setObjectName(QStringLiteral("DBGrid"));
  FModelo = new TModeloDataSet(nullptr, this);
  // While commitData is writing, the message is only stored, so that the dialog opens after the
  // write has ended and with the editor held. Errors at other times are shown at once.
  FModelo->OnErrorEdicion = [this](const Exception& e) {
    if (FEscribiendo) FErrorEdicion = e.Message();
    else MostrarExcepcion(e);
  };
  FTitulos = new TEncabezadoGrilla(Qt::Horizontal, this);
  FIndicador = new TEncabezadoGrilla(Qt::Vertical, this);
  setHorizontalHeader(FTitulos);
  setVerticalHeader(FIndicador);
  // Qt's own section clicks are off because TEncabezadoGrilla::mousePressEvent decides what a
  // title click does.
  FTitulos->setSectionsClickable(false);
  FTitulos->setHighlightSections(false);
  FTitulos->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  FIndicador->setSectionResizeMode(QHeaderView::Fixed);
  FIndicador->setSectionsClickable(false);
  FIndicador->setFixedWidth(12);
  setItemDelegate(new TDelegadoGrilla(this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setWordWrap(false);
  setMouseTracking(true);
  FModelo->Enlazar(this);
  // A reset can bring other fields, so both the widths and the column entries of the menu are
  // derived again.
  connect(FModelo, &QAbstractItemModel::modelReset, this, [this] {
    AjustarColumnas();
    LlenarMenuColumnas();
  });
  // The mark depends on the dataset's state and current row, so the indicator column repaints
  // along with changed data.
  connect(FModelo, &QAbstractItemModel::dataChanged, FIndicador->viewport(), qOverload<>(&QWidget::update));

  FMenu = new QMenu(this);
  FMenu->setObjectName(QStringLiteral("PpMGrilla"));
  struct TItem {
    const char* Nombre;
    const char* Texto;
    void (TQuorvexDBgrid::*Accion)();
  };
  static const TItem KItems[] = {
      {"ColorFoco1", "Color Foco", &TQuorvexDBgrid::ColorFoco1Click},
      {"DesactivarColores1", "Desactivar Colores", &TQuorvexDBgrid::DesactivarColores1Click},
      {"ColoresDefault1", "Colores Default", &TQuorvexDBgrid::ColoresDefault1Click},
      {"ColorFilaA1", "Color Fila A", &TQuorvexDBgrid::ColorFilaA1Click},
      {"ColorFilaB1", "Color Fila B", &TQuorvexDBgrid::ColorFilaB1Click},
  };
  for (const TItem& it : KItems) {
    QAction* a = FMenu->addAction(QString::fromUtf8(it.Texto));
    a->setObjectName(QString::fromLatin1(it.Nombre));
    const auto accion = it.Accion;
    connect(a, &QAction::triggered, this, [this, accion] { (this->*accion)(); });
  }
  // The column entries are appended to the menu later and so fall below this separator.
  FSeparadorColumnas = FMenu->addSeparator();
  FSeparadorColumnas->setObjectName(QStringLiteral("N1"));

  AplicarOpciones();
  AjustarColumnas();
}

TQuorvexDBgrid::~TQuorvexDBgrid() {
  // Tearing down moves the focus and lays out again: no user event may run from a half-gone grid.
  OnMouseMove = nullptr;
  OnDblClick = nullptr;
  OnKeyDown = nullptr;
  OnKeyPress = nullptr;
  OnErrorVinculo = nullptr;
  // The model goes with the children, after the menu: it must not call back into a half-gone grid.
  FModelo->disconnect(this);
  // Disconnecting comes first, so a signal sent while the model lets go of its data source no
  // longer reaches AjustarColumnas or LlenarMenuColumnas.
  FModelo->SetDataSource(nullptr);
}

TDataSource* TQuorvexDBgrid::DataSource() const { return FModelo->DataSource(); }
void TQuorvexDBgrid::SetDataSource(TDataSource* ds) { FModelo->SetDataSource(ds); }
TDataSet* TQuorvexDBgrid::DataSet() const { return FModelo->DataSet(); }

void TQuorvexDBgrid::SetColorFilaA(TColor c) {
  FColorA = c;
  Repintar();
}
void TQuorvexDBgrid::SetColorFilaB(TColor c) {
  FColorB = c;
  Repintar();
}
void TQuorvexDBgrid::SetColorFoco(TColor c) {
  FColorF = c;
  Repintar();
}

// The signal goes out on every call, even when the new colour equals the old one.
void TQuorvexDBgrid::Repintar() {
  viewport()->update();
  emit ColoresModificados();
}

namespace {
// Accepts a QColor, a number or a colour text, and leaves c alone for a null value or an invalid
// QColor. Text is tried as a number first and goes to StringToColor only when that fails.
bool ColorDeVariante(const QVariant& v, TColor& c) {
  if (!v.isValid() || v.isNull()) return false;
  if (v.typeId() == QMetaType::QColor) {
    const QColor q = v.value<QColor>();
    if (!q.isValid()) return false;
    c = ColorDeQt(q);
    return true;
  }
  bool ok = false;
  const qlonglong n = v.toLongLong(&ok);
  if (!ok) return StringToColor(v.toString(), c);
  // Keeping the low 32 bits lets a signed number stand for a colour with its high byte set:
  // -16777192 becomes 0xFF000018.
  c = TColor(quint32(n & 0xFFFFFFFF));
  return true;
}
}  // namespace

// The item letter is taken in either case, and pBoDefault matters only for 'G'. A value that can't
// be read as a colour leaves the current one in place but still repaints and signals; an unknown
// letter does neither.
void TQuorvexDBgrid::EstablecerColores(bool pBoDefault, QChar pChItem, const QVariant& pColor) {
  TColor c = 0;
  switch (pChItem.toUpper().unicode()) {
    case 'A':
      if (ColorDeVariante(pColor, c)) FColorA = c;
      break;
    case 'B':
      if (ColorDeVariante(pColor, c)) FColorB = c;
      break;
    case 'F':
      if (ColorDeVariante(pColor, c)) FColorF = c;
      break;
    case 'G':
      // Turning the colours off gives both kinds of row the same background and keeps the focus
      // colour, while the other branch restores all three constants.
      if (pBoDefault) {
        FColorA = clInfoBk;
        FColorB = clInfoBk;
      } else {
        FColorA = KColorFilaA;
        FColorB = KColorFilaB;
        FColorF = KColorFoco;
      }
      break;
    default:
      return;
  }
  Repintar();
}

// Lists of different length are ignored as a whole, because a field and its destination are paired
// by position. Repeated calls add to the earlier links rather than replacing them.
void TQuorvexDBgrid::CrearVinculos(const QStringList& campos, const QVariantList& destinos) {
  if (campos.size() != destinos.size()) return;
  FVincular = true;
  for (qsizetype i = 0; i < campos.size(); ++i) {
    FCampos << campos[i];
    FPaths << destinos[i].toString();
  }
  FTitulos->viewport()->update();
}

// Gives the position shared by FCampos and FPaths, or -1 when linking is off, the column has no
// field or the field has no link. The first match wins, so a field linked twice keeps its first
// destination.
qsizetype TQuorvexDBgrid::IndiceVinculo(int columna) const {
  const TField* f = FVincular ? FModelo->FieldAt(columna) : nullptr;
  if (!f) return -1;
  for (qsizetype k = 0; k < FCampos.size(); ++k)
    if (FCampos[k].compare(f->FieldName(), Qt::CaseInsensitive) == 0) return k;
  return -1;
}

// Returns false when the column has no link. Exceptions from starting the program or opening the
// address pass through, and ClickTitulo is the caller that turns them into a message.
bool TQuorvexDBgrid::EjecutarVinculo(int columna) {
  const qsizetype i = IndiceVinculo(columna);
  if (i < 0) return false;
  TField* f = FModelo->FieldAt(columna);
  const QString destino = FPaths[i];
  const QString condicion = CondicionGrilla(f);
  if (!EsDireccionWeb(destino)) IniciarProgramaVinculo(destino, condicion);
  else AbrirDireccionVinculo(ReescribirDireccionWeb(destino, EmpresaVinculo(DataSet()), condicion));
  return true;
}

void TQuorvexDBgrid::ClickTitulo(int columna) {
  try {
    EjecutarVinculo(columna);
  } catch (const EAbort&) {
  } catch (const Exception& e) {
    InformarError(e.Message());
  }
}

void TQuorvexDBgrid::InformarError(const QString& mensaje) {
  if (OnErrorVinculo) OnErrorVinculo(mensaje);
  else MessageDlg(mensaje, mtError, mbOK);
}

// Field names are stored in upper case to make the lookup in ColorColumna independent of case.
// clNone removes the entry instead of storing it.
void TQuorvexDBgrid::SetColorColumna(const QString& campo, TColor c) {
  if (c == clNone) FColoresColumna.remove(campo.toUpper());
  else FColoresColumna.insert(campo.toUpper(), c);
  viewport()->update();
}

// During a paint the answer comes from the per-column cache; at other times that list is empty and
// the colour is looked up by field name.
TColor TQuorvexDBgrid::ColorColumna(int columna) const {
  if (columna >= 0 && columna < FColorPorColumna.size()) return FColorPorColumna[columna];
  if (FColoresColumna.isEmpty()) return clNone;
  const TField* f = FModelo->FieldAt(columna);
  return f ? FColoresColumna.value(f->FieldName().toUpper(), clNone) : clNone;
}

// An active dataset decides the row; otherwise the view's current index does, which gives -1 when
// there is none.
int TQuorvexDBgrid::FilaActual() const {
  const TDataSet* ds = DataSet();
  return ds && ds->Active() ? ds->DisplayCurrentRow() : currentIndex().row();
}

// Resolves colours and the focused row once per paint, so all cells of that paint agree and the
// palette isn't consulted for each one.
void TQuorvexDBgrid::PrepararPintura() {
  FFilaFoco = FilaActual();
  FColorPorColumna.clear();
  const int n = FModelo->columnCount();
  // The colours are gathered in a local list because ColorColumna answers from FColorPorColumna as
  // soon as it has entries. Filling the member directly would make it return the unset clNone
  // values.
  QList<TColor> colores(n, clNone);
  if (!FColoresColumna.isEmpty())
    for (int c = 0; c < n; ++c) colores[c] = ColorColumna(c);
  FColorPorColumna = colores;
  const QPalette& p = palette();
  FPintaA = ColorQt(FColorA, p);
  FPintaB = ColorQt(FColorB, p);
  FPintaF = ColorQt(FColorF, p);
  FTexto = p.color(QPalette::Text);
  FTextoFoco = p.color(QPalette::HighlightedText);
}

// Columns with one of these colours keep it even on the focused row.
bool TQuorvexDBgrid::EsColorConservado(TColor c) {
  return c == 0xE9E9E9 || c == clInactiveCaption || c == clScrollBar || c == clGray;
}

// The order of the tests is the priority: a kept column colour first, then the focus colour, then
// the alternating row colours.
QColor TQuorvexDBgrid::ColorCelda(int fila, int columna) const {
  const TColor propio = ColorColumna(columna);
  if (EsColorConservado(propio)) return ColorQt(propio, palette());
  // Inside a paint the colours were read once; outside one (a caller asking) they are read now.
  const bool pintando = columna >= 0 && columna < FColorPorColumna.size();
  if (fila == FFilaFoco) return pintando ? FPintaF : ColorQt(FColorF, palette());
  // Record numbers count from 1: the first row is odd.
  const bool impar = (fila + 1) % 2 == 1;
  if (pintando) return impar ? FPintaA : FPintaB;
  return ColorQt(impar ? FColorA : FColorB, palette());
}

QColor TQuorvexDBgrid::ColorTextoCelda(int fila, int columna) const {
  // The highlighted text colour goes only where the focus background is painted; a kept column
  // keeps the normal text colour on the focused row too.
  const bool foco = fila == FFilaFoco && !EsColorConservado(ColorColumna(columna));
  if (columna >= 0 && columna < FColorPorColumna.size()) return foco ? FTextoFoco : FTexto;
  return palette().color(foco ? QPalette::HighlightedText : QPalette::Text);
}

QFont TQuorvexDBgrid::FuenteTitulo(int columna) const {
  QFont f = font();
  f.setBold(true);
  // FTituloActivo is -1 while no title is highlighted, so the range test stops a column of -1 from
  // matching it.
  f.setUnderline(columna >= 0 && columna == FTituloActivo);
  return f;
}

QColor TQuorvexDBgrid::ColorTitulo(int columna) const {
  return columna >= 0 && columna == FTituloActivo ? ColorQt(clBlue, palette()) : QColor(Qt::black);
}

// Only a linked column can become active, and not while the grid is hidden. The early return
// avoids repainting the titles on every mouse move within the same column.
void TQuorvexDBgrid::TituloBajoMouse(int columna) {
  const int activo = isVisible() && ColumnaVinculada(columna) ? columna : -1;
  if (activo == FTituloActivo) return;
  FTituloActivo = activo;
  FTitulos->viewport()->update();
}

void TQuorvexDBgrid::SetOptions(TDBGridOptions o) {
  FOpciones = o;
  AplicarOpciones();
}

void TQuorvexDBgrid::AplicarOpciones() {
  const bool filas = FOpciones & dgRowSelect;
  setSelectionBehavior(filas ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
  EditTriggers t = NoEditTriggers;
  // Selecting whole rows rules out in-place editing, even when dgEditing is set.
  if ((FOpciones & dgEditing) && !filas) {
    t = DoubleClicked | EditKeyPressed | AnyKeyPressed | SelectedClicked;
    // With CurrentChanged the editor opens on reaching a cell, without a key or click.
    if (FOpciones & dgAlwaysShowEditor) t |= CurrentChanged;
  }
  setEditTriggers(t);
  horizontalHeader()->setVisible(FOpciones & dgTitles);
  verticalHeader()->setVisible(FOpciones & dgIndicator);
  setShowGrid(FOpciones & (dgColLines | dgRowLines));
}

int TQuorvexDBgrid::ColumnaDeCampo(const QString& campo) const {
  for (int c = 0; c < FModelo->columnCount(); ++c)
    if (FModelo->FieldAt(c)->FieldName().compare(campo, Qt::CaseInsensitive) == 0) return c;
  return -1;
}

// Moves to the first column whose title matches exactly, keeping the current row. With no current
// row, max(0, -1) picks row 0; an empty grid gets no current cell.
void TQuorvexDBgrid::SetupColumnaGrilla(const QString& titulo) {
  for (int c = 0; c < FModelo->columnCount(); ++c)
    if (FModelo->headerData(c, Qt::Horizontal).toString() == titulo) {
      const int fila = std::max(0, currentIndex().row());
      if (FModelo->rowCount() > 0) setCurrentIndex(FModelo->index(fila, c));
      scrollTo(FModelo->index(fila, c));
      setFocus();
      return;
    }
}

void TQuorvexDBgrid::LlenarMenuColumnas() {
  // Deleting an action also takes it out of the menu, so a rebuild doesn't pile up entries from
  // the previous fields.
  qDeleteAll(FAccionesColumnas);
  FAccionesColumnas.clear();
  for (int c = 0; c < FModelo->columnCount(); ++c) {
    const QString titulo = FModelo->headerData(c, Qt::Horizontal).toString();
    // A single & in a menu text marks a shortcut letter, so "I & D" is written as "I && D". The
    // untouched title is what the action carries, because SetupColumnaGrilla compares it with the
    // header text.
    QAction* a = FMenu->addAction(QString(titulo).replace(QLatin1Char('&'), QLatin1String("&&")));
    a->setData(titulo);
    connect(a, &QAction::triggered, this, [this, titulo] { SetupColumnaGrilla(titulo); });
    FAccionesColumnas << a;
  }
}

void TQuorvexDBgrid::DesactivarColores1Click() {
  EstablecerColores(true, QLatin1Char('G'), QVariant());
  FColoresCambiados = true;
}

void TQuorvexDBgrid::ColoresDefault1Click() {
  EstablecerColores(false, QLatin1Char('G'), QVariant());
  FColoresCambiados = true;
}

void TQuorvexDBgrid::CustomColor(QChar item) {
  const TColor actual = item == QLatin1Char('A') ? FColorA : item == QLatin1Char('B') ? FColorB : FColorF;
  const QColor c = Dialogos().ElegirColor(ColorQt(actual, palette()), QStringLiteral("Color de la Grilla"));
  // A cancelled dialog gives an invalid colour, and then neither the colours nor FColoresCambiados
  // change.
  if (!c.isValid()) return;
  EstablecerColores(false, item, ColorDeQt(c));
  FColoresCambiados = true;
}

QString TQuorvexDBgrid::ArchivoColores() { return RutaBase(QStringLiteral("Version/textos.ini")); }

bool TQuorvexDBgrid::LeerColores() {
  try {
    return LeerColores(TIniFile(ArchivoColores()));
  } catch (const Exception&) {
    return false;
  }
}

// Each key is taken on its own, so one that is missing or can't be parsed keeps the present
// colour. The grid repaints once at the end, and only when some key was read; FColoresCambiados
// isn't touched.
bool TQuorvexDBgrid::LeerColores(const TIniFile& ini) {
  const QString s = QStringLiteral("GRILLA");
  bool alguno = false;
  TColor c = 0;
  if (StringToColor(ini.ReadString(s, QStringLiteral("ColorFilaA")), c)) FColorA = c, alguno = true;
  if (StringToColor(ini.ReadString(s, QStringLiteral("ColorFilaB")), c)) FColorB = c, alguno = true;
  if (StringToColor(ini.ReadString(s, QStringLiteral("ColorFoco")), c)) FColorF = c, alguno = true;
  if (alguno) Repintar();
  return alguno;
}

void TQuorvexDBgrid::GuardarColores() {
  TIniFile ini(ArchivoColores());
  GuardarColores(ini);
}

void TQuorvexDBgrid::GuardarColores(TIniFile& ini) const {
  const QString s = QStringLiteral("GRILLA");
  ini.WriteString(s, QStringLiteral("ColorFilaA"), ColorToString(FColorA));
  ini.WriteString(s, QStringLiteral("ColorFilaB"), ColorToString(FColorB));
  ini.WriteString(s, QStringLiteral("ColorFoco"), ColorToString(FColorF));
}

// Row height, title height and column widths all come from the grid's font. Widths set by hand are
// lost, as each column is sized again.
void TQuorvexDBgrid::AjustarColumnas() {
  const QFontMetrics fm(font());
  QFont negrita = font();
  negrita.setBold(true);
  const QFontMetrics fmTitulo(negrita);
  verticalHeader()->setDefaultSectionSize(fm.height() + 5);
  horizontalHeader()->setFixedHeight(fmTitulo.height() + 6);
  const int digito = fm.horizontalAdvance(QLatin1Char('0'));
  for (int c = 0; c < FModelo->columnCount(); ++c) {
    const TField* f = FModelo->FieldAt(c);
    // A field 10 characters wide with 7 pixel digits needs 70 pixels; if its bold title takes 52,
    // the column becomes 70 + 8 = 78.
    const int ancho = std::max(f->DisplayWidth() * digito, fmTitulo.horizontalAdvance(f->DisplayLabel())) + 8;
    horizontalHeader()->resizeSection(c, ancho);
  }
}

void TQuorvexDBgrid::paintEvent(QPaintEvent* e) {
  // This has to run before the base class paints, since the delegate asks ColorCelda and
  // ColorTextoCelda for the values prepared here.
  PrepararPintura();
  QTableView::paintEvent(e);
  // Between paints the colours are read afresh (they may change before the next one).
  FColorPorColumna.clear();
}

void TQuorvexDBgrid::scrollContentsBy(int dx, int dy) {
  const QModelIndex actual = currentIndex();
  FRectAnte = visualRect(actual);
  QTableView::scrollContentsBy(dx, dy);
  FRectFoco = visualRect(actual);
  FScroll = true;
  // The whole grid again, so the row colours and the focused row always agree.
  viewport()->update();
}

void TQuorvexDBgrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  const auto fila = [this](const QModelIndex& i) {
    // The rectangle spans the full viewport width because the focus colour covers the whole row,
    // not just the current cell. An invalid index gives an empty rectangle, which is skipped
    // below.
    return i.isValid() ? QRect(0, rowViewportPosition(i.row()), viewport()->width(), rowHeight(i.row())) : QRect();
  };
  FRectAnte = fila(previous);
  FRectFoco = fila(current);
  FScroll = true;
  if (FRectAnte.isValid()) viewport()->update(FRectAnte);
  if (FRectFoco.isValid()) viewport()->update(FRectFoco);
  FIndicador->viewport()->update();
}

void TQuorvexDBgrid::mouseMoveEvent(QMouseEvent* e) {
  QTableView::mouseMoveEvent(e);
  if (OnMouseMove) {
    // The view's mouse events are relative to the viewport, so the position is mapped again to the
    // grid, as the title row does.
    QMouseEvent m(e->type(), mapFromGlobal(e->globalPosition()), e->globalPosition(), e->button(), e->buttons(), e->modifiers());
    OnMouseMove(&m);
  }
}

void TQuorvexDBgrid::mouseDoubleClickEvent(QMouseEvent* e) {
  QTableView::mouseDoubleClickEvent(e);
  if (OnDblClick) OnDblClick();
}

namespace {
// Runs the grid's key events on a key press; true when one of them consumed it.
bool TeclaConsumida(TQuorvexDBgrid& g, QKeyEvent* e) {
  // A handler consumes the key by setting it to 0, and then OnKeyPress doesn't run.
  if (g.OnKeyDown) {
    int key = e->key();
    g.OnKeyDown(key, e->modifiers());
    if (key == 0) return true;
  }
  // Only keys that yield a printable character get here, so arrows and Enter reach OnKeyDown
  // alone. Setting the character to null consumes the key.
  if (g.OnKeyPress && !e->text().isEmpty() && e->text()[0].isPrint()) {
    QChar c = e->text()[0];
    g.OnKeyPress(c);
    if (c.isNull()) return true;
  }
  return false;
}
}  // namespace

// Ctrl+Enter runs the current column's link: the keyboard's way to its title click.
bool TQuorvexDBgrid::TeclaVinculo(QKeyEvent* e) {
  const bool intro = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
  const int columna = currentIndex().column();
  if (!intro || !(e->modifiers() & Qt::ControlModifier) || !ColumnaVinculada(columna)) return false;
  ClickTitulo(columna);
  return true;
}

// Ctrl+Tab leaves the grid forwards, and Ctrl+Shift+Tab or Ctrl with Backtab backwards. It returns
// false when the key isn't one of these or no other widget can take the focus.
bool TQuorvexDBgrid::TeclaSalida(QKeyEvent* e) {
  const bool tab = e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab;
  if (!tab || !(e->modifiers() & Qt::ControlModifier)) return false;
  const bool atras = e->key() == Qt::Key_Backtab || (e->modifiers() & Qt::ShiftModifier);
  // The open editor is the viewport's child that holds the focus.
  QWidget* editor = QApplication::focusWidget();
  while (editor && editor->parentWidget() != viewport()) editor = editor->parentWidget();
  // The open editor is written before the focus moves. True is returned on a refused value so that
  // the key stops here.
  if (editor && state() == QAbstractItemView::EditingState) {
    if (!EscribirEditor(editor)) return true;  // the cell keeps the focus and the typed text
    closeEditor(editor, QAbstractItemDelegate::NoHint);
  }
  QWidget* w = this;
  // Walks the focus chain past widgets that are hidden, disabled, closed to Tab or inside this
  // grid, such as its headers. Coming back to the grid itself means there is nowhere to go.
  do {
    w = atras ? w->previousInFocusChain() : w->nextInFocusChain();
  } while (w != this && (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisible() || !w->isEnabled() || isAncestorOf(w)));
  if (w == this) return false;
  w->setFocus(atras ? Qt::BacktabFocusReason : Qt::TabFocusReason);
  return true;
}

void TQuorvexDBgrid::keyPressEvent(QKeyEvent* e) {
  // The order counts: the grid's own key events can consume a key before the link and exit
  // shortcuts see it.
  if (TeclaConsumida(*this, e) || TeclaVinculo(e) || TeclaSalida(e)) {
    e->accept();
    return;
  }
  QTableView::keyPressEvent(e);
}

bool TQuorvexDBgrid::eventFilter(QObject* o, QEvent* e) {
  // The filter sits on the editors made by the delegate, and the parent test limits it to direct
  // children of the viewport. Returning true keeps the key from the editor.
  if (e->type() == QEvent::KeyPress && o->isWidgetType() && static_cast<QWidget*>(o)->parentWidget() == viewport())
    if (TeclaConsumida(*this, static_cast<QKeyEvent*>(e)) || TeclaVinculo(static_cast<QKeyEvent*>(e)) ||
        TeclaSalida(static_cast<QKeyEvent*>(e)))
      return true;
  return QTableView::eventFilter(o, e);
}

void TQuorvexDBgrid::contextMenuEvent(QContextMenuEvent* e) {
  FMenu->popup(e->globalPos());
  e->accept();
}

void TQuorvexDBgrid::changeEvent(QEvent* e) {
  QTableView::changeEvent(e);
  // The measured sizes depend on the font and would otherwise stay those of the old one.
  if (e->type() == QEvent::FontChange) AjustarColumnas();
}

// Returns false when the write was refused and this editor still holds the rejected value. With no
// editor there is nothing to refuse, so the answer is true.
bool TQuorvexDBgrid::EscribirEditor(QWidget* editor) {
  commitData(editor);
  return !editor || FEditorRechazado != editor;
}

void TQuorvexDBgrid::commitData(QWidget* editor) {
  // The error dialog takes the focus from the editor, which can ask for another commit. These
  // flags drop such nested calls, so one bad value isn't written or reported twice.
  if (FEditorRetenido || FEscribiendo) return;
  FEditorRechazado = nullptr;
  FErrorEdicion.clear();
  FEscribiendo = true;
  QTableView::commitData(editor);
  FEscribiendo = false;
  if (FErrorEdicion.isEmpty()) return;
  // The editor is marked before the dialog opens, so the mark is already in place for a caller
  // that checks it or for a close request that follows the dialog.
  FEditorRechazado = editor;
  const QString mensaje = std::exchange(FErrorEdicion, QString());
  RetenerEditor(editor, [&mensaje] { MessageDlg(mensaje, mtError, mbOK); });
}

void TQuorvexDBgrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  if (FEditorRetenido) return;
  // The close after a refused write keeps the editor (Escape still reverts and closes).
  if (editor && editor == FEditorRechazado && hint != QAbstractItemDelegate::RevertModelCache) return;
  // Once the editor really closes the mark must go, or a later editor created at the same address
  // would be taken for the refused one.
  FEditorRechazado = nullptr;
  QTableView::closeEditor(editor, hint);
}

// Runs the action with commits and closes blocked, then gives the focus back to the editor.
// Returns false when the editor is null or was destroyed meanwhile, which the QPointer detects.
bool TQuorvexDBgrid::RetenerEditor(QWidget* editor, const std::function<void()>& accion) {
  QPointer<QWidget> e(editor);
  // The destructor puts the flag back on every way out, exceptions included. It restores the
  // earlier value rather than false, so a nested hold doesn't release the outer one.
  struct TRetencion {
    bool& Valor;
    bool Antes;
    ~TRetencion() { Valor = Antes; }
  } retencion{FEditorRetenido, std::exchange(FEditorRetenido, true)};
  accion();
  if (!e) return false;
  e->setFocus(Qt::OtherFocusReason);
  return true;
}

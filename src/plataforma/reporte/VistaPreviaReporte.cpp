/*
 * Runs the preview dialog, which shows one prepared page at a time as an image and offers paging,
 * zoom, search, printing and PDF export. The commands change the shared state (page index, zoom
 * and its mode, last match) and then call Mostrar, which renders the image from that state, and
 * ActualizarControles when the page or the page count may have changed. Buttons and shortcuts lead
 * to the same public methods. When the report is prepared again the match is dropped and the page
 * index clamped before anything is drawn, because both refer to the earlier layout.
 */
#include "VistaPreviaReporte.h"

#include <QComboBox>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <cmath>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "Cursor.h"
#include "DlgPreparaPagina.h"
#include "Dialogos.h"
#include "Fuentes.h"
#include "Reporte.h"
#include "ReportePreparado.h"

namespace {

// Must stay in ascending order: Acercar takes the first value above the current zoom and Alejar
// walks the list backwards. The combo's entries follow the same order.
constexpr double KZooms[] = {0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0};
// The limits reach beyond the list, so one more step in from 4.0 gives 8 and one more step out
// from 0.25 gives 0.1.
constexpr double KZoomMinimo = 0.1, KZoomMaximo = 8;
// the combo's first entries are the fitting modes
constexpr int KItemAncho = 0, KItemCompleta = 1, KPrimerZoom = 2;

QToolButton* Boton(QWidget* padre, const QString& texto, const QString& nombre, const QString& ayuda) {
  auto* b = new QToolButton(padre);
  b->setText(texto);
  b->setObjectName(nombre);
  b->setToolTip(ayuda);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // With StrongFocus a click takes the focus too, so a number typed in the page box is committed
  // before the click counts: with 5 typed, ">" goes to page 5 and then to page 6.
  b->setFocusPolicy(Qt::StrongFocus);
  b->setAutoRaise(true);
  return b;
}

// Text boxes are measured as the preparation measured them: at 96 dpi.
const QImage& Referencia96() {
  // 3780 dots per metre times 0.0254 is 96.01, which Qt rounds to 96 dpi. The image is built once
  // and serves only as the device for font metrics, so the screen's own dpi plays no part.
  static const QImage img = [] {
    QImage i(4, 4, QImage::Format_RGB32);
    i.setDotsPerMeterX(3780);
    i.setDotsPerMeterY(3780);
    return i;
  }();
  return img;
}

// Y is the base line, so the top is Y less the ascent: with Y = 100, ascent 12 and height 15 the
// box runs from 88 to 103. A justified line fills Ancho whatever its natural width. The width is
// at least 1, as Mostrar does not mark an empty box. A style index outside the list falls back to
// the default font.
QRectF CajaTexto(const TDocumentoPreparado& doc, const TElementoPreparado& e) {
  QFont f = e.Estilo < doc.Estilos.size() ? doc.Estilos[e.Estilo].Fuente : QFont();
  const QFontMetricsF fm(f, &const_cast<QImage&>(Referencia96()));
  const double ancho = e.Justificar ? e.Ancho : fm.horizontalAdvance(e.Cadena);
  return QRectF(e.X, e.Y - fm.ascent(), std::max(1.0, ancho), fm.height());
}

// Uses a fixed caption when the application title is empty or merely repeats QCoreApplication's
// name, which Qt takes from the executable when none was set.
QString TituloVentana() {
  const QString t = TituloAplicacion();
  return t.isEmpty() || t == QCoreApplication::applicationName() ? QStringLiteral("Vista Preliminar") : t;
}

}  // namespace

TVistaPreviaReporte::TVistaPreviaReporte(TReporte& reporte, QWidget* padre)
    : QDialog(padre, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      FReporte(reporte) {
  setObjectName(QStringLiteral("VistaPreviaReporte"));
  setWindowTitle(TituloVentana());
  AplicarFuenteModulo(this);
  // Pages already prepared are shown as they stand. Zero pages also means a report that was
  // prepared and came out empty, which is then prepared again. Nothing is caught here, so an
  // exception leaves the constructor.
  if (FReporte.PaginasPreparadas() == 0) FReporte.Preparar();

  BtnImprimir = Boton(this, QStringLiteral("&Imprimir"), QStringLiteral("BtnImprimir"), QStringLiteral("Imprimir (Ctrl+P)"));
  BtnExportar = Boton(this, QStringLiteral("E&xportar PDF"), QStringLiteral("BtnExportar"), QStringLiteral("Exportar a PDF (Ctrl+E)"));
  BtnPagina = Boton(this, QStringLiteral("Preparar &Página"), QStringLiteral("BtnPagina"), QStringLiteral("Papel, márgenes e impresora"));
  BtnPrimera = Boton(this, QStringLiteral("|<"), QStringLiteral("BtnPrimera"), QStringLiteral("Primera página (Ctrl+Inicio)"));
  BtnAnterior = Boton(this, QStringLiteral("<"), QStringLiteral("BtnAnterior"), QStringLiteral("Página anterior (RePág)"));
  SpnPagina = new QSpinBox(this);
  SpnPagina->setObjectName(QStringLiteral("SpnPagina"));
  SpnPagina->setToolTip(QStringLiteral("Página"));
  // Without this, typing 12 would jump to page 1 on the first digit; now the value changes on
  // Enter, on loss of focus or with the arrows.
  SpnPagina->setKeyboardTracking(false);
  LblPaginas = new QLabel(this);
  LblPaginas->setObjectName(QStringLiteral("LblPaginas"));
  BtnSiguiente = Boton(this, QStringLiteral(">"), QStringLiteral("BtnSiguiente"), QStringLiteral("Página siguiente (AvPág)"));
  BtnUltima = Boton(this, QStringLiteral(">|"), QStringLiteral("BtnUltima"), QStringLiteral("Última página (Ctrl+Fin)"));
  CmbZoom = new QComboBox(this);
  CmbZoom->setObjectName(QStringLiteral("CmbZoom"));
  CmbZoom->setToolTip(QStringLiteral("Zoom (Ctrl++, Ctrl+-)"));
  // These two entries must come first, at KItemAncho and KItemCompleta. The listed zooms follow
  // from KPrimerZoom with their factor as item data: 1.25 reads "125 %" and holds 1.25.
  CmbZoom->addItem(QStringLiteral("Ancho de página"));
  CmbZoom->addItem(QStringLiteral("Página completa"));
  for (double z : KZooms) CmbZoom->addItem(QStringLiteral("%1 %").arg(qRound(z * 100)), z);
  auto* lblBuscar = new QLabel(QStringLiteral("&Buscar:"), this);
  EdtBuscar = new QLineEdit(this);
  EdtBuscar->setObjectName(QStringLiteral("EdtBuscar"));
  EdtBuscar->setClearButtonEnabled(true);
  EdtBuscar->setMinimumWidth(EdtBuscar->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 10);  // room for a few words
  lblBuscar->setBuddy(EdtBuscar);
  BtnBuscar = Boton(this, QStringLiteral("Si&guiente"), QStringLiteral("BtnBuscar"), QStringLiteral("Buscar siguiente (F3)"));
  BtnEditar = Boton(this, QStringLiteral("E&ditar"), QStringLiteral("BtnEditar"), QStringLiteral("Abrir el diseñador"));
  BtnEditar->setVisible(false);
  BtnCerrar = Boton(this, QStringLiteral("&Cerrar"), QStringLiteral("BtnCerrar"), QStringLiteral("Cerrar (Esc)"));

  auto* barra = new QHBoxLayout;
  barra->setSpacing(2);
  for (QWidget* w : std::initializer_list<QWidget*>{BtnImprimir, BtnExportar, BtnPagina, BtnEditar}) barra->addWidget(w);
  barra->addSpacing(8);
  for (QWidget* w : std::initializer_list<QWidget*>{BtnPrimera, BtnAnterior, SpnPagina, LblPaginas, BtnSiguiente, BtnUltima})
    barra->addWidget(w);
  barra->addSpacing(8);
  barra->addWidget(CmbZoom);
  barra->addSpacing(8);
  barra->addWidget(lblBuscar);
  barra->addWidget(EdtBuscar, 1);
  barra->addWidget(BtnBuscar);
  barra->addStretch();
  barra->addWidget(BtnCerrar);

  FHoja = new QLabel;
  FHoja->setObjectName(QStringLiteral("Hoja"));
  FHoja->setAlignment(Qt::AlignCenter);
  FArea = new QScrollArea(this);
  FArea->setObjectName(QStringLiteral("AreaPagina"));
  FArea->setWidget(FHoja);
  // The label is stretched to the viewport when the page is smaller, and its own alignment then
  // centres the picture. A larger page keeps its size and brings up the scroll bars.
  FArea->setWidgetResizable(true);
  FArea->setAlignment(Qt::AlignCenter);
  FArea->setBackgroundRole(QPalette::Dark);
  FArea->setFocusPolicy(Qt::StrongFocus);

  auto* raiz = new QVBoxLayout(this);
  raiz->setContentsMargins(4, 4, 4, 4);
  raiz->addLayout(barra);
  raiz->addWidget(FArea, 1);
  // The status line says what the page does not show by itself (a design reduced to the paper).
  LblEstado = new QLabel(this);
  LblEstado->setObjectName(QStringLiteral("LblEstado"));
  LblEstado->setWordWrap(true);
  LblEstado->setVisible(false);
  raiz->addWidget(LblEstado);

  connect(BtnImprimir, &QToolButton::clicked, this, &TVistaPreviaReporte::Imprimir);
  connect(BtnExportar, &QToolButton::clicked, this, &TVistaPreviaReporte::ExportarPdf);
  connect(BtnPagina, &QToolButton::clicked, this, &TVistaPreviaReporte::PrepararPagina);
  connect(BtnPrimera, &QToolButton::clicked, this, [this] { IrAPagina(1); });
  connect(BtnAnterior, &QToolButton::clicked, this, [this] { IrAPagina(PaginaActual() - 1); });
  connect(BtnSiguiente, &QToolButton::clicked, this, [this] { IrAPagina(PaginaActual() + 1); });
  connect(BtnUltima, &QToolButton::clicked, this, [this] { IrAPagina(Paginas()); });
  connect(SpnPagina, qOverload<int>(&QSpinBox::valueChanged), this, [this](int n) {
    if (n != PaginaActual()) IrAPagina(n);
  });
  // `activated` fires on the user's choice only, so FijarZoom and FijarModoZoom can set the index
  // without being called back.
  connect(CmbZoom, qOverload<int>(&QComboBox::activated), this, &TVistaPreviaReporte::ZoomElegido);
  connect(EdtBuscar, &QLineEdit::returnPressed, this, [this] { Buscar(EdtBuscar->text()); });
  connect(BtnBuscar, &QToolButton::clicked, this, [this] { Buscar(EdtBuscar->text()); });
  connect(BtnEditar, &QToolButton::clicked, this, [this] {
    if (!FEditar) return;
    // The report is prepared again as soon as this returns, so the callback must not return before
    // the editing is over.
    FEditar();
    Repreparar();
  });
  connect(BtnCerrar, &QToolButton::clicked, this, &QDialog::reject);

  // The shortcuts work whichever widget of the window has the focus. The functor is copied into
  // the connection, so it may outlive this constructor's locals.
  auto atajo = [this](const QKeySequence& k, auto&& f) {
    auto* s = new QShortcut(k, this);
    s->setContext(Qt::WindowShortcut);
    connect(s, &QShortcut::activated, this, f);
  };
  // A page taller than the window is scrolled through first; at its end the next page starts at
  // its top (PgUp: the previous one at its bottom).
  atajo(QKeySequence(Qt::Key_PageDown), [this] {
    QScrollBar* v = FArea->verticalScrollBar();
    // setValue clamps to the bar's range. A page 1500 pixels high in a 600 pixel view has a
    // maximum of 900, so PgDn moves 0, 600, 900 and the third press changes page.
    if (v->value() < v->maximum()) return v->setValue(v->value() + v->pageStep());
    if (PaginaActual() < Paginas()) IrAPagina(PaginaActual() + 1);
  });
  atajo(QKeySequence(Qt::Key_PageUp), [this] {
    QScrollBar* v = FArea->verticalScrollBar();
    if (v->value() > v->minimum()) return v->setValue(v->value() - v->pageStep());
    if (PaginaActual() > 1) {
      IrAPagina(PaginaActual() - 1);
      // Must come after IrAPagina, which leaves the bar at the top.
      FArea->verticalScrollBar()->setValue(FArea->verticalScrollBar()->maximum());
    }
  });
  atajo(QKeySequence(Qt::CTRL | Qt::Key_Home), [this] { IrAPagina(1); });
  atajo(QKeySequence(Qt::CTRL | Qt::Key_End), [this] { IrAPagina(Paginas()); });
  atajo(QKeySequence(Qt::CTRL | Qt::Key_Plus), [this] { Acercar(); });
  atajo(QKeySequence(Qt::CTRL | Qt::Key_Equal), [this] { Acercar(); });
  atajo(QKeySequence(Qt::CTRL | Qt::Key_Minus), [this] { Alejar(); });
  atajo(QKeySequence(Qt::CTRL | Qt::Key_F), [this] {
    EdtBuscar->setFocus();
    EdtBuscar->selectAll();
  });
  atajo(QKeySequence(Qt::Key_F3), [this] { Buscar(EdtBuscar->text()); });
  atajo(QKeySequence(Qt::CTRL | Qt::Key_P), [this] { Imprimir(); });
  atajo(QKeySequence(Qt::CTRL | Qt::Key_E), [this] { ExportarPdf(); });

  if (QScreen* s = QGuiApplication::primaryScreen()) {
    const QRect disp = s->availableGeometry();
    // Four fifths of the usable screen, but at least 640 x 480: 1920 x 1040 gives 1536 x 832.
    resize(std::max(640, disp.width() * 4 / 5), std::max(480, disp.height() * 4 / 5));
  } else {
    resize(1000, 700);
  }
  CmbZoom->setCurrentIndex(KItemAncho);
  ActualizarControles();
  Mostrar();
  FArea->setFocus();
}

void TVistaPreviaReporte::FijarEditar(std::function<void()> editar) {
  FEditar = std::move(editar);
  // An empty function hides the button again.
  BtnEditar->setVisible(bool(FEditar));
}

int TVistaPreviaReporte::Paginas() const { return FReporte.PaginasPreparadas(); }

void TVistaPreviaReporte::IrAPagina(int numero) {
  // Takes a 1-based number and keeps a 0-based index: with 5 pages, 0 gives index 0 and 9 gives
  // index 4. With no pages the index stays 0, which is why users of Paginas[FPagina] test the
  // count first.
  const int n = std::clamp(numero, 1, std::max(1, Paginas())) - 1;
  // Staying on the same page only refreshes the controls, so the scroll position is kept.
  if (n == FPagina) {
    ActualizarControles();
    return;
  }
  FPagina = n;
  ActualizarControles();
  Mostrar();
  FArea->verticalScrollBar()->setValue(0);
}

void TVistaPreviaReporte::FijarZoom(double zoom) {
  FModo = TModoZoom::Fijo;
  FZoom = std::clamp(zoom, KZoomMinimo, KZoomMaximo);
  // With nine listed zooms this is index 11, just past the last of them. At most one such entry
  // exists: 1.1 adds or overwrites it, and 1.5, found at index 7, removes it.
  const int libre = KPrimerZoom + int(std::size(KZooms));  // the entry of a zoom off the list
  int item = -1;
  for (int i = KPrimerZoom; i < libre; ++i)
    if (std::abs(CmbZoom->itemData(i).toDouble() - FZoom) < 1e-9) item = i;
  if (item < 0) {
    // Shown as its own entry, so the box never stands blank.
    const QString texto = QStringLiteral("%1 %").arg(qRound(FZoom * 100));
    if (CmbZoom->count() <= libre) CmbZoom->addItem(texto, FZoom);
    CmbZoom->setItemText(libre, texto);
    CmbZoom->setItemData(libre, FZoom);
    item = libre;
  } else if (CmbZoom->count() > libre) {
    CmbZoom->removeItem(libre);
  }
  CmbZoom->setCurrentIndex(item);
  Mostrar();
}

void TVistaPreviaReporte::FijarModoZoom(TModoZoom modo) {
  // Changing to a fixed zoom freezes the size now shown: a page fitted at 0.87 stays there and
  // gets an "87 %" entry.
  if (modo == TModoZoom::Fijo) return FijarZoom(FZoom);
  FModo = modo;
  CmbZoom->setCurrentIndex(modo == TModoZoom::AnchoPagina ? KItemAncho : KItemCompleta);
  Mostrar();
}

// Steps from the zoom in use, fitted or fixed, and ends in fixed mode: a page fitted at 0.87 goes
// to 1.0. The small margin keeps rounding from finding the current step again.
void TVistaPreviaReporte::Acercar() {
  for (double z : KZooms)
    if (z > FZoom + 1e-9) return FijarZoom(z);
  FijarZoom(KZoomMaximo);
}

// The mirror of Acercar, taking the nearest listed zoom below: 0.87 goes to 0.75.
void TVistaPreviaReporte::Alejar() {
  for (auto it = std::rbegin(KZooms); it != std::rend(KZooms); ++it)
    if (*it < FZoom - 1e-9) return FijarZoom(*it);
  FijarZoom(KZoomMinimo);
}

void TVistaPreviaReporte::ZoomElegido(int i) {
  if (i == KItemAncho) FijarModoZoom(TModoZoom::AnchoPagina);
  else if (i == KItemCompleta) FijarModoZoom(TModoZoom::PaginaCompleta);
  else if (i >= KPrimerZoom) FijarZoom(CmbZoom->itemData(i).toDouble());
}

double TVistaPreviaReporte::ZoomAjustado() const {
  // A fixed zoom is returned unchanged, and so is the last one when there is no page to measure.
  if (FModo == TModoZoom::Fijo || Paginas() == 0) return FZoom;
  const TPaginaPreparada& p = FReporte.Preparado().Paginas[size_t(FPagina)];
  // The 16 pixels taken off leave a border round the page. An A4 page of 794 x 1123 in a 1000 x
  // 700 viewport gets 984 / 794 = 1.24 by width, and for the complete page the smaller 684 / 1123
  // = 0.61.
  const QSize vista = FArea->viewport()->size() - QSize(16, 16);
  if (p.Ancho <= 0 || p.Alto <= 0 || vista.width() <= 0) return FZoom;
  double z = vista.width() / p.Ancho;
  if (FModo == TModoZoom::PaginaCompleta) z = std::min(z, vista.height() / p.Alto);
  return std::clamp(z, KZoomMinimo, KZoomMaximo);
}

// The picture is in device pixels and includes the match's mark; it is null when the report has no
// pages.
QImage TVistaPreviaReporte::ImagenMostrada() const { return FHoja->pixmap().toImage(); }

void TVistaPreviaReporte::Mostrar() {
  if (Paginas() == 0) {
    FHoja->setPixmap(QPixmap());
    FHoja->setText(QStringLiteral("El reporte no tiene páginas."));
    return;
  }
  // The fitted value is stored, so Zoom, Acercar, Alejar and the scrolling in Buscar work with the
  // scale really drawn.
  FZoom = ZoomAjustado();
  const TDocumentoPreparado& doc = FReporte.Preparado();
  const TPaginaPreparada& p = doc.Paginas[size_t(FPagina)];
  const double dpr = devicePixelRatioF();
  // Rendered at device resolution and shown at logical size: at zoom 1.5 on a screen of ratio 2, a
  // page 794 wide becomes 2382 device pixels that take up 1191 logical ones.
  QImage img = ImagenPaginaPreparada(doc, p, FZoom * dpr);
  // The box is kept in report pixels, so it is scaled here by the same factor as the page and
  // stays on its text at any zoom.
  if (FEncontradoPagina == FPagina && !FEncontradoCaja.isEmpty()) {
    QPainter pi(&img);
    const double k = FZoom * dpr;
    const QRectF r(FEncontradoCaja.x() * k, FEncontradoCaja.y() * k, FEncontradoCaja.width() * k, FEncontradoCaja.height() * k);
    pi.fillRect(r, QColor(255, 200, 0, 90));
    pi.setPen(QPen(QColor(230, 120, 0), std::max(1.0, dpr)));
    pi.drawRect(r.adjusted(-1, -1, 1, 1));
  }
  QPixmap px = QPixmap::fromImage(img);
  // Without the ratio the label would show the picture enlarged by dpr.
  px.setDevicePixelRatio(dpr);
  FHoja->setPixmap(px);
}

void TVistaPreviaReporte::ActualizarControles() {
  const int n = Paginas();
  // setRange and setValue may change the value; unblocked, that would call IrAPagina in the middle
  // of this update.
  QSignalBlocker bloqueo(SpnPagina);
  SpnPagina->setRange(n ? 1 : 0, std::max(n, 0));
  SpnPagina->setValue(n ? PaginaActual() : 0);
  LblPaginas->setText(QStringLiteral("de %1").arg(n));
  const double escala = n ? FReporte.Preparado().Paginas[size_t(FPagina)].Escala : 1;
  // Rounded down so that a reduced page does not read 100 %: a scale of 0.999 shows 99.
  LblEstado->setText(escala < 1 ? QStringLiteral("El diseño es más ancho que el papel: se imprime reducido al %1 % para caber en "
                                                 "el ancho imprimible.")
                                      .arg(int(std::floor(escala * 100)))
                                : QString());
  LblEstado->setVisible(escala < 1);
  BtnPrimera->setEnabled(FPagina > 0);
  BtnAnterior->setEnabled(FPagina > 0);
  // FPagina is 0-based, so on the last page FPagina + 1 equals n and this is off; with no pages it
  // is off as well.
  BtnSiguiente->setEnabled(FPagina + 1 < n);
  BtnUltima->setEnabled(FPagina + 1 < n);
  BtnImprimir->setEnabled(n > 0);
  BtnExportar->setEnabled(n > 0);
}

bool TVistaPreviaReporte::Buscar(const QString& texto, bool desdeInicio) {
  const QString& t = texto;
  if (t.isEmpty()) return false;
  const TDocumentoPreparado& doc = FReporte.Preparado();
  int pag = 0, elem = 0;
  // The same text again, in any case, resumes after the last line of the previous match.
  // `desdeInicio` skips both branches and leaves the start at the document's first element.
  if (!desdeInicio && t.compare(FBuscado, Qt::CaseInsensitive) == 0 && FEncontradoPagina >= 0) {
    pag = FEncontradoPagina;
    elem = FEncontradoElemento + 1;
  } else if (!desdeInicio) {
    pag = FPagina;  // a new search starts on the page shown
  }
  FBuscado = t;
  // A text's lines are searched as one phrase (words joined by a blank where a line wrapped), so a
  // phrase the layout broke in two is still found; the mark covers the lines it spans.
  for (; pag < int(doc.Paginas.size()); ++pag, elem = 0) {
    // `elem` goes back to 0 on a page change, so only the first page can be entered partway.
    const auto& els = doc.Paginas[size_t(pag)].Elementos;
    for (; elem < int(els.size()); ++elem) {
      const TElementoPreparado& e = els[size_t(elem)];
      if (e.Tipo != TElementoPreparado::eTexto) continue;
      QString frase;
      std::vector<std::pair<int, qsizetype>> inicios;  // element and where its line starts in `frase`
      // The phrase runs on while consecutive text elements share the object and the box. Anything
      // else ends it, so a match does not run from one object into another.
      for (int j = elem; j < int(els.size()); ++j) {
        const TElementoPreparado& l = els[size_t(j)];
        if (l.Tipo != TElementoPreparado::eTexto || l.Objeto != e.Objeto || l.Caja != e.Caja) break;
        if (!frase.isEmpty()) frase += QLatin1Char(' ');
        inicios.emplace_back(j, frase.size());
        frase += l.Cadena;
      }
      // Lines "Total de" and "ventas netas" join as "Total de ventas netas", starting at 0 and 9.
      // "de ventas" is found at 6, before 9, so it belongs to this line. "netas" is found at 16
      // and waits until the second line is `elem`.
      const qsizetype donde = frase.indexOf(t, 0, Qt::CaseInsensitive);
      // Only a match that starts on this line: later lines are tried in their turn.
      if (donde < 0 || (inicios.size() > 1 && donde >= inicios[1].second)) continue;
      QRectF caja;
      int ultimo = elem;
      // Takes in each line that starts before the match ends: "de ventas" ends at 15, so the lines
      // starting at 0 and 9 are both covered and the next search resumes after the second.
      for (const auto& [j, ini] : inicios)
        if (ini < donde + t.size()) {
          caja = caja.isNull() ? CajaTexto(doc, els[size_t(j)]) : caja.united(CajaTexto(doc, els[size_t(j)]));
          ultimo = j;
        }
      FEncontradoPagina = pag;
      FEncontradoElemento = ultimo;
      FEncontradoCaja = caja;
      if (pag != FPagina) {
        // Set before Mostrar, which draws the mark only if the match is on the page shown.
        FPagina = pag;
        ActualizarControles();
      }
      Mostrar();
      // bring the match into view
      const double k = FZoom;
      // `k` is read after Mostrar, since a fitting mode may have changed FZoom for the new page.
      // Scrolling is in logical pixels, so dpr does not enter.
      FArea->ensureVisible(int(FEncontradoCaja.center().x() * k), int(FEncontradoCaja.center().y() * k), 50, 50);
      return true;
    }
  }
  // Read before the reset below, as it decides between "no more matches" and "not found".
  const bool habia = FEncontradoPagina >= 0;
  // With the match cleared, the next call starts on the page shown even for the same text.
  FEncontradoPagina = -1;
  FEncontradoElemento = -1;
  FEncontradoCaja = QRectF();
  Mostrar();
  MessageDlg(habia ? QStringLiteral("No hay más coincidencias de «%1».").arg(t)
                   : QStringLiteral("No se encontró «%1».").arg(t),
             mtInformation, mbOK);
  return false;
}

void TVistaPreviaReporte::Imprimir() {
  // Ctrl+P gets here even while the button is disabled.
  if (Paginas() == 0) return;
  TDlgImprimir dlg(FReporte, Paginas(), PaginaActual(), this);
  if (Dialogos().Ejecutar(dlg) != QDialog::Accepted) return;
  try {
    // `espera` is destroyed on leaving the try block, before the handler opens its message.
    TCursorEspera espera;
    FReporte.Imprimir(dlg.Desde(), dlg.Hasta());
  } catch (const Exception& e) {
    MessageDlg(e.Message(), mtError, mbOK);
  }
}

void TVistaPreviaReporte::ExportarPdf() {
  if (Paginas() == 0) return;
  TOpcionesArchivo o;
  o.Titulo = QStringLiteral("Exportar a PDF");
  // The suggested name comes from the report, or is "Reporte.pdf" when it has none.
  o.NombreInicial = (FReporte.Nombre.isEmpty() ? QStringLiteral("Reporte") : FReporte.Nombre) + QStringLiteral(".pdf");
  o.Filtro = QStringLiteral("Documento PDF|*.pdf|Todos los archivos|*.*");
  o.ExtensionDefecto = QStringLiteral("pdf");
  const QString ruta = Dialogos().GuardarArchivo(o);
  // An empty path ends the command without writing or saying anything.
  if (ruta.isEmpty()) return;
  try {
    TCursorEspera espera;
    FReporte.ExportarPdf(ruta);
  } catch (const Exception& e) {
    MessageDlg(e.Message(), mtError, mbOK);
  }
}

void TVistaPreviaReporte::PrepararPagina() {
  if (PrepararPaginaReporte(FReporte, this)) Repreparar();
}

void TVistaPreviaReporte::Repreparar() {
  try {
    TCursorEspera espera;
    FReporte.Preparar();
  } catch (const Exception& e) {
    MessageDlg(e.Message(), mtError, mbOK);
  }
  // These are positions in the old layout; kept, they would mark the wrong place and make Buscar
  // resume at an unrelated element.
  FEncontradoPagina = -1;
  FEncontradoElemento = -1;
  FEncontradoCaja = QRectF();
  // Keeps the user's page if it still exists: index 4 becomes 2 when three pages remain, and 0
  // when none do. It must precede the two calls below, which index Paginas with it.
  FPagina = std::clamp(FPagina, 0, std::max(0, Paginas() - 1));
  ActualizarControles();
  Mostrar();
}

void TVistaPreviaReporte::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  // Only the fitting modes depend on the window's size; a fixed zoom needs no new picture.
  if (FModo != TModoZoom::Fijo) Mostrar();
}

void TVistaPreviaReporte::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // The constructor drew the page before the window was laid out, so the fit is worked out again
  // now that the viewport has its size.
  Mostrar();
}

bool MostrarVistaPrevia(TReporte& reporte, QWidget* padre, std::function<void()> editar, const std::function<void()>& preparar) {
  try {
    TCursorEspera espera;
    // Preparing here puts its errors inside this try. `preparar` has to leave the report with
    // pages, or the constructor below prepares it itself.
    if (preparar) preparar();
    else reporte.Preparar();
  } catch (const Exception& e) {
    MessageDlg(e.Message(), mtError, mbOK);
    return false;
  }
  // The window keeps a reference to `reporte`, which must outlive this call.
  TVistaPreviaReporte vista(reporte, padre);
  if (editar) vista.FijarEditar(std::move(editar));
  Dialogos().Ejecutar(vista);
  // True means the preview was run, however the user closed it.
  return true;
}

/*
 * Shows the progress of a loop over records and lets the user ask it to stop. The caller starts
 * with Inicializar, then names each item, does its work and reports it finished, and ends with
 * Finalizar. The window lives in the caller's loop: these calls update labels and bar, then
 * Bombear processes pending events, which is when repaints and clicks are handled. New wrapped
 * texts go through Acomodar, which grows the window so that their lines fit.
 */
#include "InfoP50.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "Fuentes.h"
#include "RelojDialogos.h"

namespace {
QLabel* Valor(QWidget* padre, const char* nombre) {
  auto* l = new QLabel(padre);
  l->setObjectName(QString::fromLatin1(nombre));
  l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return l;
}
}  // namespace

TFrmInfoP50::TFrmInfoP50(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FrmInfoP50"));
  setWindowTitle(QString::fromUtf8("Información del Proceso"));
  setModal(false);
  AplicarFuenteModulo(this);

  PnlDetalles = new QWidget(this);
  PnlDetalles->setObjectName(QStringLiteral("PnlDetalles"));
  auto* det = new QGridLayout(PnlDetalles);
  det->setContentsMargins(0, 0, 0, 0);
  LblItemActual = Valor(PnlDetalles, "LblItemActual");
  LblItemActual->setMinimumWidth(LblItemActual->fontMetrics().averageCharWidth() * 48);
  // A long item name wraps instead of widening the window past the screen.
  LblItemActual->setWordWrap(true);
  LblContador = Valor(PnlDetalles, "LblContador");
  LblErrores = Valor(PnlDetalles, "LblErrores");
  LblUltimoError = Valor(PnlDetalles, "LblUltimoError");
  LblUltimoError->setWordWrap(true);
  LblMensaje = Valor(PnlDetalles, "LblMensaje");
  LblMensaje->setWordWrap(true);
  const QList<QPair<const char*, QLabel*>> filas = {{"Procesando:", LblItemActual},
                                                    {"Registro:", LblContador},
                                                    {"Errores:", LblErrores},
                                                    {"Último error:", LblUltimoError}};
  int f = 0;
  // f ends at 4, so the message below lands on the row after the four pairs.
  for (const auto& [texto, valor] : filas) {
    auto* e = new QLabel(QString::fromUtf8(texto), PnlDetalles);
    e->setBuddy(valor);
    det->addWidget(e, f, 0, Qt::AlignTop);
    det->addWidget(valor, f++, 1);
  }
  det->addWidget(LblMensaje, f, 0, 1, 2);
  det->setColumnStretch(1, 1);

  GrbEstadisticas = new QGroupBox(QString::fromUtf8(" Estadísticas "), this);
  GrbEstadisticas->setObjectName(QStringLiteral("GrbEstadisticas"));
  auto* est = new QGridLayout(GrbEstadisticas);
  LblUltimoTiempo = Valor(GrbEstadisticas, "LblUltimoTiempo");
  LblTiempoTranscurrido = Valor(GrbEstadisticas, "LblTiempoTranscurrido");
  est->addWidget(new QLabel(QStringLiteral("Ultimo tiempo Registrado:"), GrbEstadisticas), 0, 0);
  est->addWidget(LblUltimoTiempo, 0, 1);
  est->addWidget(new QLabel(QStringLiteral("Tiempo Transcurrido:"), GrbEstadisticas), 1, 0);
  est->addWidget(LblTiempoTranscurrido, 1, 1);
  est->setColumnStretch(1, 1);

  PrbProceso = new QProgressBar(this);
  PrbProceso->setObjectName(QStringLiteral("PrbProceso"));
  PrbProceso->setTextVisible(false);

  BtnVerDetalles = new QPushButton(QStringLiteral("&Ver Detalles"), this);
  BtnVerDetalles->setObjectName(QStringLiteral("BtnVerDetalles"));
  BtnDetener = new QPushButton(QStringLiteral("Detener Proceso"), this);
  BtnDetener->setObjectName(QStringLiteral("BtnDetener"));
  BtnSalir = new QPushButton(QStringLiteral("&Salir"), this);
  BtnSalir->setObjectName(QStringLiteral("BtnSalir"));
  for (QPushButton* b : {BtnVerDetalles, BtnDetener, BtnSalir}) b->setAutoDefault(false);
  connect(BtnVerDetalles, &QPushButton::clicked, this, &TFrmInfoP50::CambiarDetalles);
  connect(BtnDetener, &QPushButton::clicked, this, &TFrmInfoP50::DetenerProceso);
  connect(BtnSalir, &QPushButton::clicked, this, &QDialog::accept);
  auto* botones = new QHBoxLayout;
  botones->addWidget(BtnVerDetalles);
  botones->addStretch(1);
  botones->addWidget(BtnDetener);
  botones->addWidget(BtnSalir);

  auto* capa = new QVBoxLayout(this);
  capa->addWidget(PnlDetalles);
  capa->addWidget(GrbEstadisticas);
  capa->addWidget(PrbProceso);
  capa->addLayout(botones);
  setTabOrder(BtnVerDetalles, BtnDetener);
  setTabOrder(BtnDetener, BtnSalir);

  // Inicializar would also show the window and process events from inside the constructor.
  Preparar(0, true);
}

void TFrmInfoP50::Inicializar(int pCantidadDeRegistros, bool pResetAll) {
  Preparar(pCantidadDeRegistros, pResetAll);
  show();
  Bombear(true);
}

void TFrmInfoP50::Preparar(int pCantidadDeRegistros, bool pResetAll) {
  FItemsAProcesar = qMax(0, pCantidadDeRegistros);
  FItemActual = 0;
  LblItemActual->clear();
  MostrarContador();
  // Without pResetAll a further batch keeps the error count, the clock and a stop already
  // requested, while the bar, the item number and the colour start over.
  if (pResetAll) {
    FNumeroDeErroresProducidos = 0;
    LblErrores->setText(QStringLiteral("0"));
    LblUltimoError->clear();
    LblUltimoTiempo->setText(QStringLiteral("00m:00s:00ms"));
    LblTiempoTranscurrido->setText(QStringLiteral("0h:00m:00s"));
    BtnSalir->setEnabled(false);
    BtnDetener->setEnabled(true);
    FContinuarProceso = true;
    // -1 marks a clock not started yet; IniciarItem starts it at the first item.
    FHoraDeInicioTrans = -1;
  }
  FFinalizado = false;
  LblMensaje->clear();
  // The maximum is at least 1, because a QProgressBar with the range 0 to 0 turns into a busy
  // indicator.
  PrbProceso->setRange(0, qMax(1, FItemsAProcesar));
  PrbProceso->setValue(0);
  FColorRojo = 0;
  FColorVerde = 255;
  FAzul = false;
  // A bar of one item (half of it: none) turns red in one step instead of dividing by zero.
  const int mitad = FItemsAProcesar / 2;
  // Each half of the bar uses up one colour. With 10 items the step is 255 / 5 = 51: red reaches
  // 255 at the fifth item and green reaches 0 at the tenth.
  FPasosDeColor = mitad > 0 ? 255.0 / mitad : 255.0;
  PintarBarra(ColorBarra());
}

void TFrmInfoP50::MostrarContador() {
  LblContador->setText(QString::number(FItemActual) + QStringLiteral(" de ") + QString::number(FItemsAProcesar));
}

void TFrmInfoP50::IniciarItem() {
  MostrarContador();
  FHoraDeInicioItem = AhoraDialogosMs();
  if (FHoraDeInicioTrans < 0) FHoraDeInicioTrans = FHoraDeInicioItem;
  Bombear();
}

void TFrmInfoP50::NombreItemActual(const QString& Value) { NombreItemActual(Value, FItemActual + 1); }

void TFrmInfoP50::NombreItemActual(const QString& Value, int pInRegActu) {
  LblItemActual->setText(Value);
  Acomodar();
  // Set before IniciarItem, whose counter label reads it.
  FItemActual = pInRegActu;
  IniciarItem();
}

void TFrmInfoP50::EmpleadoActual(double pIdentificacion, const QString& pNombre) {
  EmpleadoActual(pIdentificacion, pNombre, FItemActual + 1);
}

void TFrmInfoP50::EmpleadoActual(double pIdentificacion, const QString& pNombre, int pInRegActu) {
  // Format 'f' with 0 decimals writes the digits in full; the default format would turn 1023456789
  // into 1.02346e+09.
  NombreItemActual(QString::number(pIdentificacion, 'f', 0) + QStringLiteral("   ") + pNombre, pInRegActu);
}

void TFrmInfoP50::MensajeDelProceso(const QString& Value) {
  if (!FContinuarProceso) return;  // "DETENIENDO EL PROCESO..." stays
  LblMensaje->setText(Value);
  Acomodar();
}

void TFrmInfoP50::UltimoError(const QString& Value) {
  if (Value.isEmpty()) {
    LblUltimoError->clear();
    return;
  }
  // The name comes from the item's label, so an error has to be reported before the next item is
  // named. An empty text, handled above, does not change the count.
  LblUltimoError->setText(LblItemActual->text() + QStringLiteral(": ") + Value);
  Acomodar();
  ++FNumeroDeErroresProducidos;
  LblErrores->setText(QString::number(FNumeroDeErroresProducidos));
}

// The bar must already stand at its new value, since that picks which colour moves; both callers
// set it first.
void TFrmInfoP50::TerminarItem() {
  const qint64 ahora = AhoraDialogosMs();
  LblUltimoTiempo->setText(TextoDuracionItem(ahora - FHoraDeInicioItem));
  LblTiempoTranscurrido->setText(TextoHorasDialogo(FHoraDeInicioTrans < 0 ? 0 : ahora - FHoraDeInicioTrans));
  // Red rises while the bar is at most half full, then green falls: green, yellow, red.
  if (qint64(PrbProceso->value()) * 2 <= PrbProceso->maximum())
    FColorRojo = qMin(255.0, FColorRojo + FPasosDeColor);
  else {
    // Past half the red is full (a one-item bar has no first half), then the green falls.
    FColorRojo = 255;
    // With one item, value 1 doubled exceeds the maximum 1, so this branch runs at once: green
    // goes from 255 to 0 and the bar ends red.
    FColorVerde = qMax(0.0, FColorVerde - FPasosDeColor);
  }
  PintarBarra(ColorBarra());
  Bombear();
}

void TFrmInfoP50::ItemActualTerminado() {
  PrbProceso->setValue(qMin(PrbProceso->maximum(), PrbProceso->value() + 1));
  TerminarItem();
}

void TFrmInfoP50::EmpleadoActualTerminado(int pInRegActu) {
  // QProgressBar ignores a value outside its range, so the number is clamped: 12 of 10 gives 10.
  // The position may jump, but the colour moves one step per call.
  PrbProceso->setValue(qBound(0, pInRegActu, PrbProceso->maximum()));
  TerminarItem();
}

void TFrmInfoP50::Finalizar() {
  LblTiempoTranscurrido->setText(
      TextoHorasDialogo(FHoraDeInicioTrans < 0 ? 0 : AhoraDialogosMs() - FHoraDeInicioTrans));
  // Written straight to the label, since MensajeDelProceso drops its text after a stop request.
  LblMensaje->setText(QStringLiteral("PROCESO TERMINADO"));
  FFinalizado = true;
  BtnSalir->setEnabled(true);
  BtnDetener->setEnabled(false);
  // The button is enabled first, as a disabled one cannot take the focus.
  BtnSalir->setFocus();
  FAzul = true;
  PintarBarra(ColorBarra());
  Bombear(true);
}

QColor TFrmInfoP50::ColorBarra() const {
  if (FAzul) return QColor(0, 0, 255);
  return QColor(qRound(FColorRojo), qRound(FColorVerde), 0);
}

void TFrmInfoP50::PintarBarra(const QColor& c) {
  // Setting a palette repolishes the bar: only when the colour changes.
  if (PrbProceso->palette().color(QPalette::Highlight) == c) return;
  QPalette p = PrbProceso->palette();
  p.setColor(QPalette::Highlight, c);
  PrbProceso->setPalette(p);
}

// The click arrives while Bombear processes events inside the caller's loop, so the current item
// is not interrupted; the loop ends when the caller reads the flag.
void TFrmInfoP50::DetenerProceso() {
  LblMensaje->setText(QStringLiteral("DETENIENDO EL PROCESO..."));
  FContinuarProceso = false;
}

void TFrmInfoP50::CambiarDetalles() {
  const int espacio = layout()->spacing();
  if (FVerDetalles) {
    // Measured before hiding: both panels and a spacing for each. With heights 120 and 80 and a
    // spacing of 6 that is 212, so a window of 400 shrinks to 188 unless its minimum is larger.
    const int alto = PnlDetalles->height() + GrbEstadisticas->height() + 2 * espacio;
    PnlDetalles->hide();
    GrbEstadisticas->hide();
    layout()->activate();
    resize(width(), qMax(minimumSizeHint().height(), height() - alto));
  } else {
    PnlDetalles->show();
    GrbEstadisticas->show();
    // Panels that were hidden may not have a current height yet, so their size hints are used.
    const int alto = PnlDetalles->sizeHint().height() + GrbEstadisticas->sizeHint().height() + 2 * espacio;
    layout()->activate();
    resize(width(), qMax(minimumSizeHint().height(), height() + alto));
  }
  FVerDetalles = !FVerDetalles;
}

void TFrmInfoP50::closeEvent(QCloseEvent* e) {
  // Like "&Salir": not before the process has finished.
  if (!FFinalizado && e->spontaneous()) {
    // spontaneous() is true when the window system asks for the close; a close() made by the
    // program goes through even during the process.
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}

void TFrmInfoP50::keyPressEvent(QKeyEvent* e) {
  // QDialog would answer Escape with reject() and hide the window while the loop goes on.
  if (e->key() == Qt::Key_Escape && !FFinalizado) return;
  QDialog::keyPressEvent(e);
}

int TFrmInfoP50::AltoTexto(QLabel* l) {
  // Measuring a wrapped text costs tens of microseconds: a text that fits on one line (most item
  // names) takes the one-line height, and an unchanged text at an unchanged width its last height.
  TMedida& m = FMedidas[l];
  const int ancho = qMax(1, l->width());
  if (m.Texto == l->text() && m.Ancho == ancho) return m.Alto;
  m.Texto = l->text();
  m.Ancho = ancho;
  if (m.Texto.isEmpty()) {
    m.Alto = 0;
  } else if (l->fontMetrics().horizontalAdvance(m.Texto) < l->contentsRect().width()) {
    if (m.AnchoUnaLinea != ancho || m.Fuente != l->font()) {
      // The one-line height is measured again when the width or the font changes, not for each new
      // text.
      m.UnaLinea = l->heightForWidth(ancho);
      m.AnchoUnaLinea = ancho;
      m.Fuente = l->font();
    }
    m.Alto = m.UnaLinea;
  } else {
    m.Alto = l->heightForWidth(ancho);
  }
  return m.Alto;
}

void TFrmInfoP50::Acomodar() {
  // Wrapped texts (a long error) take the lines they need at their width: the window grows, it
  // never cuts them.
  bool cambio = false;
  for (QLabel* l : {LblItemActual, LblMensaje, LblUltimoError}) {
    const int alto = AltoTexto(l);
    if (alto == l->minimumHeight()) continue;
    l->setMinimumHeight(alto);
    cambio = true;
  }
  // The same number of lines as before (most items): nothing to lay out again.
  if (!cambio) return;
  layout()->activate();
  QLayout* capa = layout();
  // The larger of the fixed minimums and the height the wrapping needs at this width decides. A
  // window that is already taller keeps its size, so short texts do not make it shrink.
  const int alto = qMax(capa->totalMinimumSize().height(), capa->hasHeightForWidth() ? capa->totalHeightForWidth(width()) : 0);
  if (alto > height()) resize(width(), alto);
}

bool TFrmInfoP50::event(QEvent* e) {
  // The base class goes first, so the layout is up to date before the labels are measured.
  // Acomodar may cause another request; this ends once the heights stop changing.
  const bool r = QDialog::event(e);
  // Any change of the texts' widths (a column grew) may need more lines.
  if (e->type() == QEvent::LayoutRequest) Acomodar();
  return r;
}

void TFrmInfoP50::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  Acomodar();
}

void TFrmInfoP50::Bombear(bool siempre) {
  // The stop button must take its click while the caller's loop runs; repainting for every item of
  // a fast loop would cost more than the items (about half a millisecond each), so at most every
  // KIntervaloBombeoMs.
  if (!isVisible() || (!siempre && FBombeo.isValid() && FBombeo.elapsed() < KIntervaloBombeoMs)) return;
  QCoreApplication::processEvents();
  // Restarted after the events, so the interval counts from the end of the pumping. A handler may
  // have set the stop flag by now.
  FBombeo.start();
}

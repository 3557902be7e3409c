#include "QuorvexDate.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextCharFormat>
#include <QVBoxLayout>

#include "Dialogos.h"
#include "FormatoFecha.h"
#include "Fuentes.h"

TQuorvexDate::TQuorvexDate(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("QuorvexDate"));
  setWindowTitle(QStringLiteral("Quorvex Calendario"));
  setModal(true);
  AplicarFuenteModulo(this);

  // The title strip: the caption is painted (paintEvent) to the left of the close button.
  FTitulo = new QWidget(this);
  FTitulo->setObjectName(QStringLiteral("PnlTitulo"));
  auto* titulo = new QHBoxLayout(FTitulo);
  titulo->setContentsMargins(10, 3, 4, 3);
  titulo->addStretch(1);
  FBtnCerrar = new QPushButton(QStringLiteral("X"), FTitulo);
  FBtnCerrar->setObjectName(QStringLiteral("BtnCerrar"));
  FBtnCerrar->setAutoDefault(false);
  FBtnCerrar->setFocusPolicy(Qt::NoFocus);
  FBtnCerrar->setStyleSheet(QStringLiteral(
      "QPushButton { color: white; background: rgb(47, 124, 187); border: 1px solid white;"
      " border-radius: 3px; font-weight: bold; padding: 0px; }"
      "QPushButton:pressed { background: rgb(30, 90, 140); }"));
  titulo->addWidget(FBtnCerrar);

  FCalendario = new QCalendarWidget(this);
  FCalendario->setObjectName(QStringLiteral("Calendario"));
  FCalendario->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  FCalendario->setGridVisible(false);
  // Spanish day and month names, Monday first, whatever the system locale.
  FCalendario->setLocale(LocaleFechas());
  FCalendario->setFirstDayOfWeek(Qt::Monday);

  FBtnAceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
  FBtnAceptar->setObjectName(QStringLiteral("BtnAceptar"));
  FBtnAceptar->setDefault(true);

  auto* raiz = new QVBoxLayout(this);
  raiz->setContentsMargins(0, 0, 0, 8);
  raiz->setSpacing(3);
  raiz->addWidget(FTitulo);
  auto* medio = new QHBoxLayout;
  medio->setContentsMargins(5, 0, 5, 0);
  medio->addWidget(FCalendario, 1);
  raiz->addLayout(medio, 1);
  auto* abajo = new QHBoxLayout;
  abajo->addStretch(1);
  abajo->addWidget(FBtnAceptar);
  abajo->addStretch(1);
  raiz->addLayout(abajo);

  AplicarColores();
  AjustarTamanos();

  connect(FBtnAceptar, &QPushButton::clicked, this, &QDialog::accept);
  connect(FBtnCerrar, &QPushButton::clicked, this, &QDialog::reject);
  // A double-click on a day (or Enter in the calendar) chooses it, as "&Aceptar" does.
  connect(FCalendario, &QCalendarWidget::activated, this, [this](QDate) { accept(); });

  setMask(RegionRedondeada(width(), height(), width() / 10, height() / 10));
}

void TQuorvexDate::AjustarTamanos() {
  // The suite's sizes at the module's font; a larger font makes the buttons and the window grow
  // instead of cutting the days or the captions.
  FBtnCerrar->ensurePolished();
  const QSize cerrar = FBtnCerrar->minimumSizeHint();
  const int ladoCerrar = qMax(kLadoCerrar, qMax(cerrar.width(), cerrar.height()));
  FBtnCerrar->setFixedSize(ladoCerrar, ladoCerrar);
  FTitulo->setMinimumHeight(qMax(kAltoTitulo, ladoCerrar + 6));
  FTitulo->setMinimumWidth(QFontMetrics(FuenteTitulo()).horizontalAdvance(windowTitle()) + 10 + 8 + ladoCerrar + 4);
  FBtnAceptar->setMinimumSize(QSize(80, 25).expandedTo(FBtnAceptar->sizeHint()));
  if (QLayout* l = layout()) l->activate();
  setFixedSize(QSize(kAncho, kAlto).expandedTo(sizeHint()).expandedTo(minimumSizeHint()));
}

QFont TQuorvexDate::FuenteTitulo() const {
  QFont f = font();
  f.setBold(true);
  return f;
}

void TQuorvexDate::AplicarColores() {
  // Fixed colours rather than the desktop theme's: the suite's calendar looks the same everywhere.
  const QColor ventana = palette().color(QPalette::Window);
  const QColor textoVentana = palette().color(QPalette::WindowText);
  QPalette p = FCalendario->palette();
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
    p.setColor(g, QPalette::Window, ventana);
    p.setColor(g, QPalette::Base, Qt::white);
    p.setColor(g, QPalette::AlternateBase, Qt::white);
    p.setColor(g, QPalette::Text, textoVentana);
    p.setColor(g, QPalette::WindowText, textoVentana);
    p.setColor(g, QPalette::Highlight, ColorTitulo());  // the month title and the chosen day
    p.setColor(g, QPalette::HighlightedText, Qt::white);
  }
  // Days of the neighbouring months are drawn with the disabled text colour.
  p.setColor(QPalette::Disabled, QPalette::Text, ColorDiasAjenos());
  FCalendario->setPalette(p);

  QFont f = FCalendario->font();
  f.setBold(true);
  FCalendario->setFont(f);

  // No red weekends: every day in the window-text colour.
  QTextCharFormat dia;
  dia.setForeground(textoVentana);
  for (int d = Qt::Monday; d <= Qt::Sunday; ++d) FCalendario->setWeekdayTextFormat(Qt::DayOfWeek(d), dia);
  // Day names in a regular weight so that they fit the narrow columns.
  QTextCharFormat cabecera = FCalendario->headerTextFormat();
  cabecera.setFontWeight(QFont::Normal);
  cabecera.setFontPointSize(qMax(6.0, f.pointSizeF() - 2));
  FCalendario->setHeaderTextFormat(cabecera);
}

QRegion TQuorvexDate::RegionRedondeada(int ancho, int alto, int esquinaAncho, int esquinaAlto) {
  QPainterPath camino;
  camino.addRoundedRect(QRectF(0, 0, ancho, alto), esquinaAncho / 2.0, esquinaAlto / 2.0);
  return QRegion(camino.toFillPolygon().toPolygon());
}

void TQuorvexDate::showEvent(QShowEvent* e) {
  setMask(RegionRedondeada(width(), height(), kEsquinaMostrada, kEsquinaMostrada));
  QDialog::showEvent(e);
}

void TQuorvexDate::paintEvent(QPaintEvent*) {
  // The background picture: a title strip with the caption over a light gradient.
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF todo = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QLinearGradient fondo(0, 0, 0, height());
  fondo.setColorAt(0.0, palette().color(QPalette::Window).lighter(104));
  fondo.setColorAt(1.0, QColor(214, 230, 244));
  QPainterPath borde;
  borde.addRoundedRect(todo, kEsquinaMostrada / 2.0, kEsquinaMostrada / 2.0);
  p.fillPath(borde, fondo);

  p.save();
  p.setClipPath(borde);
  p.fillRect(QRect(0, 0, width(), FTitulo->geometry().bottom() + 1), ColorTitulo());
  p.restore();

  p.setFont(FuenteTitulo());
  p.setPen(Qt::white);
  const QRect franja(10, 0, FBtnCerrar->mapTo(this, QPoint(0, 0)).x() - 14, FTitulo->geometry().bottom() + 1);
  p.drawText(franja, Qt::AlignLeft | Qt::AlignVCenter, windowTitle());

  p.setPen(QPen(ColorTitulo().darker(120), 1));
  p.drawPath(borde);
}

QDate TQuorvexDate::FechaSeleccionada() const { return FCalendario->selectedDate(); }

void TQuorvexDate::SetFecha(const QDate& fecha) {
  FCalendario->setSelectedDate(fecha);
  FCalendario->setCurrentPage(fecha.year(), fecha.month());
}

QString TQuorvexDate::GetDate(const QString& texto, int longitudMaxima) {
  Q_UNUSED(longitudMaxima);
  QDate inicio = LeerTextoFecha(texto, FormatoFechaCorta());
  if (!inicio.isValid()) inicio = QDate::currentDate();
  SetFecha(inicio);
  if (Dialogos().Ejecutar(*this) != QDialog::Accepted) return QString::fromLatin1(kFechaDesconocida);
  return TextoFecha(FechaSeleccionada(), FormatoFechaCorta());
}

#include "QsFecha.h"

#include <QDate>
#include <QPainter>
#include <QPixmap>

#include "Dialogos.h"
#include "Excepciones.h"
#include "FormatoFecha.h"
#include "QuorvexDate.h"

namespace {

constexpr int kLadoGlifo = 20;

// A calendar sheet: a coloured title strip with two rings over a white page with day dots.
QPixmap DibujarGlifo(const QColor& titulo, const QColor& trazo, const QColor& dias) {
  QPixmap p(kLadoGlifo, kLadoGlifo);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  const QRectF hoja(1.5, 2.5, kLadoGlifo - 3, kLadoGlifo - 4);
  g.setPen(QPen(trazo, 1));
  g.setBrush(Qt::white);
  g.drawRoundedRect(hoja, 2, 2);
  g.setPen(Qt::NoPen);
  g.setBrush(titulo);
  g.drawRect(QRectF(hoja.left() + 0.5, hoja.top() + 0.5, hoja.width() - 1, 4));
  g.setBrush(trazo);
  g.drawRect(QRectF(5, 1, 2, 4));
  g.drawRect(QRectF(kLadoGlifo - 7, 1, 2, 4));
  g.setBrush(dias);
  // Columns are 3.5 apart from x = 4 and rows 3 apart from y = 9, so the last dot ends at 16.5,
  // 17, inside the sheet's edge at 18.5.
  for (int fila = 0; fila < 3; ++fila)
    for (int col = 0; col < 4; ++col) g.drawRect(QRectF(4 + col * 3.5, 9 + fila * 3, 2, 2));
  return p;
}

void MostrarError(const Exception& e) {
  MostrarExcepcion(e);
}

}  // namespace

TQsFecha::TQsFecha(QWidget* parent) : QToolButton(parent) {
  setIcon(Glifo());
  setIconSize(QSize(kLadoGlifo, kLadoGlifo));
  setToolButtonStyle(Qt::ToolButtonIconOnly);
  setAutoRaise(true);  // flat
  resize(28, 28);
  // Connected first, so the form's own handlers of clicked() run after the date is written.
  connect(this, &QAbstractButton::clicked, this, &TQsFecha::Pulsado);
}

TQsFecha::~TQsFecha() { FDataLink.SetDataSource(nullptr); }

QIcon TQsFecha::Glifo() {
  QIcon icono;
  icono.addPixmap(DibujarGlifo(QColor(47, 124, 187), QColor(60, 60, 60), QColor(90, 90, 90)), QIcon::Normal);
  icono.addPixmap(DibujarGlifo(QColor(170, 170, 170), QColor(150, 150, 150), QColor(180, 180, 180)), QIcon::Disabled);
  return icono;
}

void TQsFecha::Pulsado() {
  try {
    if (FormatoFechaCorta().trimmed().isEmpty()) FijarFormatoFechaCorta(QString::fromLatin1(kFormatoFechaDefecto));
    const QString desconocida = QString::fromLatin1(kFechaDesconocida);
    // With a data source but no field the start is empty, not FFecha, and the calendar opens on
    // today.
    QString inicio = DataSource() ? (Field() ? Field()->Text() : QString()) : FFecha;
    if (inicio.trimmed().isEmpty() || inicio == desconocida) inicio = TextoFecha(QDate::currentDate(), FormatoFechaCorta());
    QString elegida;
    {
      // The inner block destroys the calendar before the date is written and the form's handler
      // runs.
      TQuorvexDate calendario(window());
      elegida = calendario.GetDate(inicio, 10);
    }
    FFecha = elegida;
    // The unknown-date answer is kept in FFecha but not written to the record; OnClick still runs.
    if (DataSource() && elegida != desconocida) Escribir(elegida);
    if (OnClick) OnClick(*this);
  } catch (const Exception& e) {
    MostrarError(e);
  }
}

void TQsFecha::Escribir(const QString& fecha) {
  TDataSource* fuente = DataSource();
  TDataSet* ds = fuente->DataSet();
  if (!ds) return;  // nothing to write into
  TField* campo = ds->FieldByName(DatField());
  // Without AutoEdit, a record that is only being browsed stays unchanged, with no message.
  if (fuente->AutoEdit()) {
    ds->Edit();
    campo->SetText(fecha);
  } else if (ds->State() == TDataSetState::dsInsert || ds->State() == TDataSetState::dsEdit) {
    // Without automatic edit a record the user already opened for editing still takes the date.
    campo->SetText(fecha);
  }
}

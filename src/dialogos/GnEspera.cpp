#include "GnEspera.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include "Fuentes.h"
#include "InfoP50.h"
#include "RelojDialogos.h"

TFrmEspera::TFrmEspera(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FrmEspera"));
  setWindowTitle(QStringLiteral("Procesando"));
  // No close box: the window goes when the work is done.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setModal(false);
  AplicarFuenteModulo(this);

  auto* capa = new QVBoxLayout(this);
  LblMensaje = new QLabel(this);
  LblMensaje->setObjectName(QStringLiteral("LblMensaje"));
  LblMensaje->setAlignment(Qt::AlignCenter);
  LblMensaje->setWordWrap(true);
  LblMensaje->setMinimumWidth(LblMensaje->fontMetrics().averageCharWidth() * 45);
  PrbEspera = new QProgressBar(this);
  PrbEspera->setObjectName(QStringLiteral("PrbEspera"));
  PrbEspera->setRange(0, 0);  // no end known: the bar keeps moving
  PrbEspera->setTextVisible(false);
  LblTiempo = new QLabel(TextoHorasDialogo(0), this);
  LblTiempo->setObjectName(QStringLiteral("LblTiempo"));
  LblTiempo->setAlignment(Qt::AlignCenter);
  capa->addWidget(LblMensaje);
  capa->addWidget(PrbEspera);
  capa->addWidget(LblTiempo);
  capa->setSizeConstraint(QLayout::SetMinimumSize);

  FTimer = new QTimer(this);
  FTimer->setInterval(1000);
  connect(FTimer, &QTimer::timeout, this, &TFrmEspera::Refrescar);
}

void TFrmEspera::SetMensaje(const QString& texto) {
  LblMensaje->setText(texto);
  adjustSize();
}

void TFrmEspera::Mostrar() {
  show();
  raise();
  FBombeo.invalidate();
  Bombear();
}

void TFrmEspera::Bombear() {
  // A fast loop calls this per row: repainting each time would cost more than the rows.
  if (FBombeo.isValid() && FBombeo.elapsed() < KIntervaloBombeoMs) return;
  FBombeo.start();
  // Refreshing here too keeps the time right when the loop pumps less often than the timer ticks.
  if (isVisible()) Refrescar();
  // Repaints and timers only: a click elsewhere must not start other work in the middle of this one.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TFrmEspera::Refrescar() { LblTiempo->setText(TextoHorasDialogo(AhoraDialogosMs() - FInicio)); }

void TFrmEspera::showEvent(QShowEvent* e) {
  FInicio = AhoraDialogosMs();
  Refrescar();
  FTimer->start();
  QDialog::showEvent(e);
}

void TFrmEspera::closeEvent(QCloseEvent* e) {
  // Only the caller closes it (deleting it or calling hide()).
  if (e->spontaneous()) {
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}

void TFrmEspera::hideEvent(QHideEvent* e) {
  FTimer->stop();
  QDialog::hideEvent(e);
}

void TFrmEspera::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) return;  // Escape would close the dialog under the caller's feet
  QDialog::keyPressEvent(e);
}

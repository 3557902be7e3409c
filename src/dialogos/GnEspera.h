#pragma once
// The wait window of long exports: a message, a bar that keeps moving and the time since it was
// shown, refreshed every second. It is shown without blocking; the caller calls `Bombear` between
// rows so the window repaints while the work goes on, and frees it when done.
#include <QDialog>
#include <QElapsedTimer>

class QLabel;
class QProgressBar;
class QTimer;

class TFrmEspera : public QDialog {
  Q_OBJECT
 public:
  explicit TFrmEspera(QWidget* parent = nullptr);

  QLabel* LblMensaje;
  QProgressBar* PrbEspera;
  QLabel* LblTiempo;

  void SetMensaje(const QString& texto);
  // Shows the window (not modal) and starts the clock.
  void Mostrar();
  // Lets the window repaint and refresh its time (at most every KIntervaloBombeoMs); call it
  // between units of long work.
  void Bombear();
  // Writes the elapsed time now (the timer does it every second).
  void Refrescar();

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  QTimer* FTimer;
  qint64 FInicio = 0;
  QElapsedTimer FBombeo;
};

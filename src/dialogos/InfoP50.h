#pragma once
// The progress window of record-by-record processes: the item being processed and its number, the
// process's message, the errors so far and the last one, the last item's time and the elapsed time,
// a bar whose colour goes from green through yellow to red (blue once finished), and the buttons to
// stop the process, to leave once it has finished and to show or hide the details.
//
// The window never raises. "Detener Proceso" only clears `ContinuarProceso`; the caller tests it
// before each item and stops. Each finished item lets the window repaint and take clicks.
#include <QColor>
#include <QDialog>
#include <QElapsedTimer>
#include <QFont>
#include <QHash>

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

class TFrmInfoP50 : public QDialog {
  Q_OBJECT
 public:
  explicit TFrmInfoP50(QWidget* parent = nullptr);

  // Upper details panel.
  QWidget* PnlDetalles;
  QLabel* LblItemActual;       // the item's name
  QLabel* LblContador;         // "3 de 10"
  QLabel* LblMensaje;          // the process's message
  QLabel* LblErrores;          // error count
  QLabel* LblUltimoError;
  // Statistics panel.
  QGroupBox* GrbEstadisticas;
  QLabel* LblUltimoTiempo;
  QLabel* LblTiempoTranscurrido;
  QProgressBar* PrbProceso;
  QPushButton* BtnDetener;
  QPushButton* BtnSalir;
  QPushButton* BtnVerDetalles;

  void Inicializar(int pCantidadDeRegistros, bool pResetAll);
  void NombreItemActual(const QString& Value);
  void NombreItemActual(const QString& Value, int pInRegActu);
  void EmpleadoActual(double pIdentificacion, const QString& pNombre);
  void EmpleadoActual(double pIdentificacion, const QString& pNombre, int pInRegActu);
  void MensajeDelProceso(const QString& Value);
  void UltimoError(const QString& Value);
  void ItemActualTerminado();
  void EmpleadoActualTerminado(int pInRegActu);
  void Finalizar();

  // What callers test before each item: false once the user asked to stop.
  bool ContinuarProceso() const { return FContinuarProceso; }
  int ItemsAProcesar() const { return FItemsAProcesar; }
  int ItemActual() const { return FItemActual; }
  int NumeroDeErroresProducidos() const { return FNumeroDeErroresProducidos; }
  bool VerDetalles() const { return FVerDetalles; }
  // The bar's colour: red + green (blue 0) while running, blue once finished.
  QColor ColorBarra() const;

  // The buttons' work (also reachable by their shortcuts).
  void DetenerProceso();
  void CambiarDetalles();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool event(QEvent* e) override;

 private:
  void Preparar(int pCantidadDeRegistros, bool pResetAll);
  void MostrarContador();
  void IniciarItem();
  void TerminarItem();
  void PintarBarra(const QColor& c);
  void Bombear(bool siempre = false);
  void Acomodar();
  int AltoTexto(QLabel* l);

  int FItemsAProcesar = 0;
  int FItemActual = 0;
  int FNumeroDeErroresProducidos = 0;
  bool FContinuarProceso = true;
  bool FFinalizado = false;
  qint64 FHoraDeInicioTrans = -1;  // taken at the first item
  qint64 FHoraDeInicioItem = 0;
  bool FVerDetalles = true;
  double FColorRojo = 0, FColorVerde = 255, FPasosDeColor = 0;
  bool FAzul = false;
  QElapsedTimer FBombeo;  // since the last pumping of events
  struct TMedida {
    QString Texto;
    int Ancho = -1, Alto = 0;
    int UnaLinea = 0, AnchoUnaLinea = -1;
    QFont Fuente;
  };
  QHash<QLabel*, TMedida> FMedidas;  // the wrapped labels' last heights
};

// How often a running process lets its windows repaint and take clicks.
constexpr int KIntervaloBombeoMs = 40;

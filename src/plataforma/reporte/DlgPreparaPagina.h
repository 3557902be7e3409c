#pragma once
// The page set-up of a report: printer and copies, paper size and orientation, margins. Accepting
// applies them to every page of the report and to its printer settings and drops the prepared pages
// (they no longer match the paper).
#include <QDialog>

class QButtonGroup;
class QComboBox;
class QDoubleSpinBox;
class QRadioButton;
class QSpinBox;
class TReporte;

class TDlgPreparaPagina : public QDialog {
  Q_OBJECT
 public:
  explicit TDlgPreparaPagina(TReporte& reporte, QWidget* padre = nullptr);

  // The widgets, for tests and for callers that preset a choice.
  QComboBox* CmbImpresora;
  QSpinBox* SpnCopias;
  QComboBox* CmbPapel;
  QDoubleSpinBox* SpnAncho;
  QDoubleSpinBox* SpnAlto;
  QRadioButton* RbVertical;
  QRadioButton* RbHorizontal;
  QDoubleSpinBox* SpnIzquierdo;
  QDoubleSpinBox* SpnSuperior;
  QDoubleSpinBox* SpnDerecho;
  QDoubleSpinBox* SpnInferior;

  void accept() override;

 private:
  void PapelElegido(int indice);
  void MedidasCambiadas();
  TReporte& FReporte;
  bool FCambiando = false;
};

// The print dialog of the preview: printer, copies and the pages to print. Accepting keeps the
// printer and copies in the report; the range is read by the caller (Desde, Hasta).
class TDlgImprimir : public QDialog {
  Q_OBJECT
 public:
  TDlgImprimir(TReporte& reporte, int paginas, int actual, QWidget* padre = nullptr);
  QComboBox* CmbImpresora;
  QSpinBox* SpnCopias;
  QRadioButton* RbTodas;
  QRadioButton* RbActual;
  QRadioButton* RbRango;
  QSpinBox* SpnDesde;
  QSpinBox* SpnHasta;
  int Desde() const;
  int Hasta() const;  // 0: to the last
  void accept() override;

 private:
  TReporte& FReporte;
  int FActual;
};

// The printers a report may print on, for a combo: the system's default first (empty data), then
// the installed ones, then `elegida` when it is no longer installed.
void LlenarImpresoras(QComboBox* combo, const QString& elegida);

// Shows the page set-up modally (through the dialog service); true when it was accepted and applied.
bool PrepararPaginaReporte(TReporte& reporte, QWidget* padre = nullptr);

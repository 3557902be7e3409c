#pragma once
// A modest visual designer of band reports: the bands and objects listed and drawn at scale; select,
// move and resize objects with the mouse or the keyboard; edit an object's geometry, text and font
// and a band's height; add a text bound to a dataset field; delete; undo; save.
//
// It edits a working copy. "Guardar" writes the copy back into the report (CargarXml: the bands'
// before-print callbacks stay) and closes; "Cancelar" leaves the report as it was.
//
// Keys on the page: arrows move the selection 1 px (Ctrl: 10 px), Shift+arrows resize it, Del
// deletes it; Ctrl+Z undo, Ctrl+S save, Esc cancel.
#include <QDialog>
#include <QPointer>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TBandaReporte;
class TObjetoReporte;
class TReporte;
class TLienzoDisenador;

class TFrmDisenadorReporte : public QDialog {
  Q_OBJECT
 public:
  explicit TFrmDisenadorReporte(TReporte& reporte, QWidget* padre = nullptr);
  ~TFrmDisenadorReporte() override;

  // The working copy and its selection (tests, and the canvas).
  TReporte& Trabajo() { return *FTrabajo; }
  TObjetoReporte* ObjetoSeleccionado() const;
  TBandaReporte* BandaSeleccionada() const;
  void Seleccionar(const QString& nombre);  // a band or an object by name; empty: nothing
  // Where the canvas draws a band (its top) and an object, in canvas pixels at the current zoom.
  QRectF RectanguloBanda(const TBandaReporte* b) const;
  QRectF RectanguloObjeto(const TObjetoReporte* o) const;
  bool Modificado() const { return FModificado; }

  // Commands.
  void AgregarCampo();     // a text bound to the field chosen in the combos, in the selected band
  void EliminarSeleccion();
  bool Deshacer();         // false when there is nothing to undo
  void Guardar();          // writes back and closes with Accepted

  QTreeWidget* TrvEstructura;
  TLienzoDisenador* Lienzo;
  QComboBox* CmbDataSet;
  QComboBox* CmbCampo;
  QToolButton* BtnAgregarCampo;
  QToolButton* BtnEliminar;
  QToolButton* BtnDeshacer;
  QToolButton* BtnGuardar;
  QToolButton* BtnCancelar;
  QLabel* LblSeleccion;
  QDoubleSpinBox* SpnIzquierda;
  QDoubleSpinBox* SpnArriba;
  QDoubleSpinBox* SpnAncho;
  QDoubleSpinBox* SpnAlto;
  QLineEdit* EdtTexto;
  QFontComboBox* CmbFuente;
  QDoubleSpinBox* SpnTamano;
  QCheckBox* ChkNegrita;
  QDoubleSpinBox* SpnAltoBanda;

 private:
  friend class TLienzoDisenador;
  // Remembers the design before a change (one step per `clave`: a run of changes of the same
  // property of the same object is one step).
  void AntesDeCambiar(const QString& clave);
  void Cambiado();  // redraw, refresh the panel and the tree
  void LlenarArbol();
  void LlenarPanel();
  void LlenarCampos();
  void PanelEditado(const QString& propiedad);
  void reject() override;

  TReporte& FOriginal;
  std::unique_ptr<TReporte> FTrabajo;
  QString FSeleccion;  // name of the selected band or object
  std::vector<QByteArray> FDeshacer;
  QString FUltimaClave;
  bool FModificado = false;
  bool FLlenando = false;
};

// The canvas: the page at scale, its bands one under the other with a caption strip each.
class TLienzoDisenador : public QWidget {
  Q_OBJECT
 public:
  explicit TLienzoDisenador(TFrmDisenadorReporte& disenador);
  double Zoom = 1;
  static constexpr double KFranja = 16;  // caption strip above each band, pixels at zoom 1
  QSize sizeHint() const override;
  void Actualizar();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  enum class TArrastre { Ninguno, Mover, Redimensionar, AltoBanda };
  TFrmDisenadorReporte& D;
  TArrastre FArrastre = TArrastre::Ninguno;
  QPointF FInicio;
  double FIzq0 = 0, FArr0 = 0, FAncho0 = 0, FAlto0 = 0;
  TBandaReporte* FBandaArrastre = nullptr;
};

// Opens the designer modally on `reporte` (through the dialog service); true when it was saved.
bool DisenarReporte(TReporte& reporte, QWidget* padre = nullptr);

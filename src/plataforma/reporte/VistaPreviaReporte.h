#pragma once
// The preview window of a prepared report: one page at a time at a chosen zoom, page navigation,
// find, print, PDF export and page set-up. Prepared pages are shown, never edited.
//
// Keys: PgDn / PgUp next and previous page, Ctrl+Home / Ctrl+End first and last, Ctrl++ / Ctrl+-
// zoom, Ctrl+F find box, F3 find next, Ctrl+P print, Ctrl+E export to PDF, Esc close.
#include <QDialog>
#include <QRectF>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSpinBox;
class QToolButton;
class TReporte;

class TVistaPreviaReporte : public QDialog {
  Q_OBJECT
 public:
  // Shows the report's prepared pages (preparing it when nothing is prepared; a preparation error
  // raises EReporte here, before anything is shown). The caption is the application's title and
  // the border offers the system menu only.
  explicit TVistaPreviaReporte(TReporte& reporte, QWidget* padre = nullptr);

  // Called by the "Editar" button (the button shows only when this is set): opens the designer on
  // the report; the preview prepares the report again afterwards.
  void FijarEditar(std::function<void()> editar);

  int PaginaActual() const { return FPagina + 1; }  // 1-based
  int Paginas() const;
  void IrAPagina(int numero);  // 1-based, kept inside the document

  // Zoom: 1 = 100 %. The fitting modes follow the window's size.
  enum class TModoZoom { Fijo, AnchoPagina, PaginaCompleta };
  double Zoom() const { return FZoom; }
  TModoZoom ModoZoom() const { return FModo; }
  void FijarZoom(double zoom);
  void FijarModoZoom(TModoZoom modo);
  void Acercar();
  void Alejar();

  // Finds `texto` (case-insensitive) after the last match, going to its page and marking it; from
  // the beginning when `desdeInicio` or after the last match of the document. False when absent.
  bool Buscar(const QString& texto, bool desdeInicio = false);
  // The marked match: its page (1-based, 0 when none) and box in report pixels.
  int PaginaEncontrada() const { return FEncontradoPagina + 1; }
  QRectF CajaEncontrada() const { return FEncontradoCaja; }

  // The commands of the buttons (each shows its own errors).
  void Imprimir();        // the print dialog, then the printer
  void ExportarPdf();     // asks for a file name
  void PrepararPagina();  // the page set-up, then prepares again

  // The shown page as drawn on screen (tests look at it).
  QImage ImagenMostrada() const;

  QToolButton* BtnImprimir;
  QToolButton* BtnExportar;
  QToolButton* BtnPagina;
  QToolButton* BtnPrimera;
  QToolButton* BtnAnterior;
  QSpinBox* SpnPagina;
  QLabel* LblPaginas;
  QToolButton* BtnSiguiente;
  QToolButton* BtnUltima;
  QComboBox* CmbZoom;
  QLineEdit* EdtBuscar;
  QToolButton* BtnBuscar;
  QToolButton* BtnEditar;
  QToolButton* BtnCerrar;
  QLabel* LblEstado;  // shown when the page says something more (a reduced design)

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void Mostrar();
  void ActualizarControles();
  void ZoomElegido(int indice);
  void Repreparar();
  double ZoomAjustado() const;

  TReporte& FReporte;
  QScrollArea* FArea;
  QLabel* FHoja;
  int FPagina = 0;
  double FZoom = 1;
  TModoZoom FModo = TModoZoom::AnchoPagina;
  std::function<void()> FEditar;
  QString FBuscado;
  int FEncontradoPagina = -1;
  int FEncontradoElemento = -1;
  QRectF FEncontradoCaja;
};

// Prepares the report and shows it in a modal preview; a preparation error is shown to the user
// and nothing else happens. Returns false in that case. `preparar` prepares it another way (with a
// progress window); by default Preparar().
bool MostrarVistaPrevia(TReporte& reporte, QWidget* padre = nullptr, std::function<void()> editar = {},
                        const std::function<void()>& preparar = {});

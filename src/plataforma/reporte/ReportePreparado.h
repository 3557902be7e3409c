#pragma once
// Prepared pages: what a prepared report draws, already laid out (lines broken, positions fixed),
// so the preview, the printer and the PDF draw the same thing at the same places.
// Coordinates are 96 dpi pixels from the paper's top left corner.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QMarginsF>
#include <QRectF>
#include <QString>
#include <memory>
#include <vector>

class QPainter;
class QPrinter;
class TReporte;

// A font and colours, shared by the elements that use them.
struct TEstiloPreparado {
  QFont Fuente;      // point size as designed
  QColor Color;      // text or pen colour
  double Grosor = 0; // pen width (lines, frames), pixels
  bool operator==(const TEstiloPreparado& o) const {
    return Fuente == o.Fuente && Color == o.Color && Grosor == o.Grosor;
  }
};

struct TElementoPreparado {
  enum TTipo : quint8 { eTexto, eLinea, eRelleno, eImagen };
  TTipo Tipo = eTexto;
  bool Justificar = false;  // text: spread the words over Ancho
  bool Recortar = false;    // text: clip to the object's box (Caja)
  quint16 Estilo = 0;       // index in TDocumentoPreparado::Estilos
  int Imagen = -1;          // index in TDocumentoPreparado::Imagenes
  // Texto: X, Y = start of the base line, Ancho = width available (justify); Caja = object's box.
  // Linea: from (X, Y) to (X + Ancho, Y + Alto). Relleno, Imagen: the box (X, Y, Ancho, Alto).
  float X = 0, Y = 0, Ancho = 0, Alto = 0;
  QRectF Caja;
  QString Cadena;  // one line of text
  QString Objeto;  // the report object it comes from (find, tests)
};

struct TPaginaPreparada {
  double Ancho = 0, Alto = 0;  // pixels
  double AnchoMm = 0, AltoMm = 0;
  QMarginsF Margenes;  // the report page's margins, millimetres (documents that keep margins)
  // Below 1 when the design is wider than the paper's printable width and was reduced to fit it
  // (the elements are already placed and sized at that scale).
  double Escala = 1;
  std::vector<TElementoPreparado> Elementos;
  // The page's texts, one element per line, in drawing order (find, tests).
  QStringList Textos() const;
};

struct TDocumentoPreparado {
  std::vector<TEstiloPreparado> Estilos;
  std::vector<QImage> Imagenes;
  std::vector<TPaginaPreparada> Paginas;
  void Limpiar() {
    Estilos.clear();
    Imagenes.clear();
    Paginas.clear();
  }
};

// Draws a prepared page on a painter whose device has `pixelesPorPunto` device pixels per report
// pixel (its logical dpi / 96); the painter's origin is the paper's top left corner.
void DibujarPaginaPreparada(QPainter& p, const TDocumentoPreparado& doc, const TPaginaPreparada& pagina,
                            double pixelesPorPunto);
// The page as an image at `zoom` (1 = 96 dpi), white paper.
QImage ImagenPaginaPreparada(const TDocumentoPreparado& doc, const TPaginaPreparada& pagina, double zoom);

// Writes prepared pages to a PDF one at a time (text stays text).
class TEscritorPdf {
 public:
  explicit TEscritorPdf(const QString& ruta, const QString& titulo = {});
  ~TEscritorPdf();
  void Agregar(const TDocumentoPreparado& doc, const TPaginaPreparada& pagina);
  // Finishes the file; raises EReporte when it could not be written.
  void Terminar();

 private:
  struct TDatos;
  std::unique_ptr<TDatos> F;
};

// Writes prepared pages to a Word document (WordprocessingML): one section per page with its paper
// and margins; each text line in a frame placed where it prints, with its font. Lines, fills and
// pictures are not written. Raises EReporte when the file cannot be written.
void EscribirDocx(const TDocumentoPreparado& doc, const QString& ruta);

// Prints the prepared pages of a report on `impresora` (its page size follows each page).
void ImprimirPreparado(const TDocumentoPreparado& doc, QPrinter& impresora, int desde = 1, int hasta = 0);

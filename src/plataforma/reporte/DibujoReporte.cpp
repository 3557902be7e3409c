// Drawing prepared pages on any painter: preview images, printers and PDF files.
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QPrinter>
#include <QPrinterInfo>

#include "Reporte.h"
#include "ReportePreparado.h"

namespace {

// A justified line: the words spread so the line fills its width.
void DibujarJustificado(QPainter& p, const TElementoPreparado& e, double k) {
  const QStringList palabras = e.Cadena.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  // A single word has no gap to widen, and the division below would be by zero, so the text is
  // drawn as it came.
  if (palabras.size() < 2) {
    p.drawText(QPointF(e.X * k, e.Y * k), e.Cadena);
    return;
  }
  const QFontMetricsF fm(p.font(), p.device());
  double suma = 0;
  for (const QString& w : palabras) suma += fm.horizontalAdvance(w);
  const double ancho = e.Ancho * k;
  // The free width is shared by the gaps: four words adding up to 170 in a width of 200 leave
  // three gaps of 10. Words wider than the line get a gap of 0, so they touch but do not overlap.
  const double hueco = std::max(0.0, (ancho - suma) / double(palabras.size() - 1));
  double x = e.X * k;
  for (const QString& w : palabras) {
    p.drawText(QPointF(x, e.Y * k), w);
    x += fm.horizontalAdvance(w) + hueco;
  }
}

// ExactMatch keeps the page's own millimetres instead of taking a standard size that is merely
// close.
QPageSize TamanoPagina(const TPaginaPreparada& p) {
  return QPageSize(QSizeF(p.AnchoMm, p.AltoMm), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
}

}  // namespace

// Multiplying by k turns page units into device units; the callers pass the resolution divided by
// 96, so a page unit is 1/96 inch. Elements are painted in list order, later ones over earlier
// ones, and the painter's state is given back as it was received.
void DibujarPaginaPreparada(QPainter& p, const TDocumentoPreparado& doc, const TPaginaPreparada& pagina, double k) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  // Style whose font and pen the painter holds now, so a run of texts in one style sets them once;
  // -1 means none.
  int estiloTexto = -1;
  for (const TElementoPreparado& e : pagina.Elementos) {
    if (e.Estilo >= doc.Estilos.size()) continue;
    const TEstiloPreparado& est = doc.Estilos[e.Estilo];
    switch (e.Tipo) {
      case TElementoPreparado::eRelleno:
        p.fillRect(QRectF(e.X * k, e.Y * k, e.Ancho * k, e.Alto * k), est.Color);
        break;
      case TElementoPreparado::eLinea: {
        QPen pen(est.Color);
        // A width of 0 would make a pen one device pixel wide at any scale, so the thickness has a
        // floor of 0.1 page units.
        pen.setWidthF(std::max(0.1, est.Grosor) * k);
        pen.setCapStyle(Qt::SquareCap);
        p.setPen(pen);
        p.drawLine(QPointF(e.X * k, e.Y * k), QPointF((e.X + e.Ancho) * k, (e.Y + e.Alto) * k));
        // The line's pen has replaced the text colour, so the next text must set its style again.
        estiloTexto = -1;
        break;
      }
      case TElementoPreparado::eImagen:
        if (e.Imagen >= 0 && size_t(e.Imagen) < doc.Imagenes.size())
          p.drawImage(QRectF(e.X * k, e.Y * k, e.Ancho * k, e.Alto * k), doc.Imagenes[size_t(e.Imagen)]);
        break;
      case TElementoPreparado::eTexto:
        if (estiloTexto != e.Estilo) {
          p.setFont(est.Fuente);
          p.setPen(est.Color);
          estiloTexto = e.Estilo;
        }
        // The clip belongs to this element alone and is lifted after drawing, or it would cut the
        // elements that follow.
        if (e.Recortar) p.setClipRect(QRectF(e.Caja.x() * k, e.Caja.y() * k, e.Caja.width() * k, e.Caja.height() * k));
        if (e.Justificar) DibujarJustificado(p, e, k);
        else p.drawText(QPointF(e.X * k, e.Y * k), e.Cadena);
        if (e.Recortar) p.setClipping(false);
        break;
    }
  }
  p.restore();
}

QImage ImagenPaginaPreparada(const TDocumentoPreparado& doc, const TPaginaPreparada& pagina, double zoom) {
  // The dpi is rounded first and k derived from it, so both agree: zoom 1.5 gives 144 dpi and k =
  // 1.5. Tiny zooms stop at 8 dpi.
  const int dpi = std::max(8, qRound(96 * zoom));
  const double k = dpi / 96.0;
  QImage img(std::max(1, qRound(pagina.Ancho * k)), std::max(1, qRound(pagina.Alto * k)), QImage::Format_RGB32);
  // Fonts sized in points take their pixel size from this density, so it must match k; 96 dpi is
  // 3780 dots per metre.
  img.setDotsPerMeterX(qRound(dpi / 0.0254));
  img.setDotsPerMeterY(qRound(dpi / 0.0254));
  img.fill(Qt::white);
  QPainter p(&img);
  DibujarPaginaPreparada(p, doc, pagina, k);
  return img;
}

// The PDF goes to a temporary file beside the target that takes its place only when complete: a
// failed or stopped export leaves no half file, and an earlier file stays as it was.
struct TEscritorPdf::TDatos {
  // The order of the members matters: W writes to Archivo and P paints on W, so they are built in
  // that order and destroyed in reverse.
  explicit TDatos(const QString& ruta) : Ruta(ruta), Archivo(ruta), W(&Archivo) {}
  QString Ruta;
  QSaveFile Archivo;
  QPdfWriter W;
  QPainter P;
  bool Iniciado = false;
  QSizeF Tamano;
};

TEscritorPdf::TEscritorPdf(const QString& ruta, const QString& titulo) : F(std::make_unique<TDatos>(ruta)) {
  F->W.setCreator(QStringLiteral("Quorvex"));
  if (!titulo.isEmpty()) F->W.setTitle(titulo);
}

TEscritorPdf::~TEscritorPdf() {
  if (F->P.isActive()) F->P.end();
}

// The first page opens the file and starts the painter. A page's layout has to be set before
// begin() or newPage(), because that is when the page takes its size; it is set again only when
// the size changes.
void TEscritorPdf::Agregar(const TDocumentoPreparado& doc, const TPaginaPreparada& pagina) {
  const QSizeF tam(pagina.AnchoMm, pagina.AltoMm);
  if (!F->Iniciado) {
    F->W.setPageLayout(QPageLayout(TamanoPagina(pagina), QPageLayout::Portrait, QMarginsF()));
    if (!F->Archivo.open(QIODevice::WriteOnly) || !F->P.begin(&F->W)) throw EReporte(QStringLiteral("No se pudo crear el archivo PDF %1").arg(F->Ruta));
    F->Iniciado = true;
  } else {
    if (tam != F->Tamano) F->W.setPageLayout(QPageLayout(TamanoPagina(pagina), QPageLayout::Portrait, QMarginsF()));
    F->W.newPage();
  }
  F->Tamano = tam;
  DibujarPaginaPreparada(F->P, doc, pagina, F->W.resolution() / 96.0);
}

void TEscritorPdf::Terminar() {
  // When no page was added, a blank letter sheet goes through Agregar, which also opens the file
  // and starts the painter.
  if (!F->Iniciado) {
    TPaginaPreparada vacia;
    vacia.AnchoMm = 215.9;
    vacia.AltoMm = 279.4;
    Agregar(TDocumentoPreparado(), vacia);
  }
  // Ending the painter completes the PDF in the temporary file, so it must come before the commit;
  // if it fails or nothing was written, the commit is skipped.
  const bool ok = F->P.end() && F->Archivo.size() > 0 && F->Archivo.commit();
  if (!ok || QFileInfo(F->Ruta).size() <= 0)
    throw EReporte(QStringLiteral("No se pudo escribir el archivo PDF %1").arg(F->Ruta));
}

// Pages count from 1 and both ends are included. A `hasta` of 0 or less, or past the end, means
// the last page: with 10 pages, (3, 0) prints 3 to 10. An empty range or document returns without
// printing.
void ImprimirPreparado(const TDocumentoPreparado& doc, QPrinter& impresora, int desde, int hasta) {
  const int n = int(doc.Paginas.size());
  if (desde < 1) desde = 1;
  if (hasta <= 0 || hasta > n) hasta = n;
  if (desde > hasta) return;
  // Puts the origin at the corner of the paper instead of the corner of the printable area.
  impresora.setFullPage(true);
  QPainter p;
  for (int i = desde; i <= hasta; ++i) {
    const TPaginaPreparada& pag = doc.Paginas[size_t(i - 1)];
    impresora.setPageLayout(QPageLayout(TamanoPagina(pag), QPageLayout::Portrait, QMarginsF()));
    if (i == desde) {
      if (!p.begin(&impresora))
        throw EReporte(QStringLiteral("No se pudo imprimir en %1").arg(impresora.printerName()));
    } else if (!impresora.newPage()) {
      throw EReporte(QStringLiteral("No se pudo imprimir en %1").arg(impresora.printerName()));
    }
    DibujarPaginaPreparada(p, doc, pag, impresora.resolution() / 96.0);
  }
  p.end();
}

void TReporte::Imprimir(int desde, int hasta) {
  if (FPreparado->Paginas.empty()) Preparar();
  QPrinter impresora(QPrinter::HighResolution);
  if (!ArchivoImpresion.isEmpty()) {
    impresora.setOutputFormat(QPrinter::PdfFormat);
    impresora.setOutputFileName(ArchivoImpresion);
  } else {
    const QStringList nombres = QPrinterInfo::availablePrinterNames();
    if (nombres.isEmpty())
      throw EReporte(QStringLiteral("No hay ninguna impresora instalada. Exporte el reporte a PDF o instale una impresora."));
    // An empty Impresora means the system's default printer; if the system names none either, the
    // choice is left to QPrinter.
    const QString nombre = Impresora.isEmpty() ? QPrinterInfo::defaultPrinterName() : Impresora;
    if (!nombre.isEmpty() && !nombres.contains(nombre))
      throw EReporte(QStringLiteral("La impresora «%1» no está disponible. Elija otra en Preparar Página.").arg(nombre));
    impresora.setOutputFormat(QPrinter::NativeFormat);
    if (!nombre.isEmpty()) impresora.setPrinterName(nombre);
  }
  impresora.setDocName(Nombre.isEmpty() ? QStringLiteral("Reporte") : Nombre);
  impresora.setCopyCount(std::max(1, Copias));
  ImprimirPreparado(*FPreparado, impresora, desde, hasta);
  // A missing file also has size 0 here, so this covers both absent and empty output.
  if (!ArchivoImpresion.isEmpty() && QFileInfo(ArchivoImpresion).size() <= 0)
    throw EReporte(QStringLiteral("No se pudo escribir el archivo %1").arg(ArchivoImpresion));
}

// Prepared pages as a Word document: a zip package with the main document part, one section per
// page, each text line in a frame anchored to the page at the place it prints.
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QSaveFile>
#include <QXmlStreamWriter>
#include <zip.h>

#include "Reporte.h"
#include "ReportePreparado.h"

namespace {

// Twentieths of a point: 15 per 96 dpi pixel, 1440 per inch.
int Twips(double pixeles) { return qRound(pixeles * 15.0); }
// Paper and margins come in millimetres while elements come in pixels, hence the two converters.
// Carta's 215.9 × 279.4 mm gives exactly 12240 × 15840.
int TwipsMm(double mm) { return qRound(mm * 1440.0 / 25.4); }

// The Override name is the zip entry's path with a leading slash and must agree with the name used
// in EscribirDocx. A new kind of part needs its type declared here as well.
const char* const KTiposContenido =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
    R"(</Types>)";

// A reader finds the main document through this relationship, so its Target must also match the
// entry name in EscribirDocx.
const char* const KRelaciones =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
    R"(</Relationships>)";

// Writes one page's size and margins as section properties. Documento places it inside a paragraph
// for every page but the last, and directly in the body for that one.
void Seccion(QXmlStreamWriter& x, const TPaginaPreparada& p) {
  x.writeStartElement(QStringLiteral("w:sectPr"));
  // Attributes go to the element written last, so each group must directly follow its own
  // writeEmptyElement.
  x.writeEmptyElement(QStringLiteral("w:pgSz"));
  // The sides are written as they print, and the orientation is derived from them: a landscape
  // Carta gets w 15840, h 12240 and "landscape". A square page gets no attribute.
  x.writeAttribute(QStringLiteral("w:w"), QString::number(TwipsMm(p.AnchoMm)));
  x.writeAttribute(QStringLiteral("w:h"), QString::number(TwipsMm(p.AltoMm)));
  if (p.AnchoMm > p.AltoMm) x.writeAttribute(QStringLiteral("w:orient"), QStringLiteral("landscape"));
  x.writeEmptyElement(QStringLiteral("w:pgMar"));
  x.writeAttribute(QStringLiteral("w:top"), QString::number(TwipsMm(p.Margenes.top())));
  x.writeAttribute(QStringLiteral("w:right"), QString::number(TwipsMm(p.Margenes.right())));
  x.writeAttribute(QStringLiteral("w:bottom"), QString::number(TwipsMm(p.Margenes.bottom())));
  x.writeAttribute(QStringLiteral("w:left"), QString::number(TwipsMm(p.Margenes.left())));
  for (const char* a : {"w:header", "w:footer", "w:gutter"}) x.writeAttribute(QLatin1String(a), QStringLiteral("0"));
  x.writeEndElement();
}

// Writes one text element as a paragraph of its own, with a frame that fixes its place and a
// single run that carries the font.
void Linea(QXmlStreamWriter& x, const TDocumentoPreparado& doc, const TElementoPreparado& e) {
  // A style index outside the list is tolerated: the line then takes the default font and no
  // colour.
  const TEstiloPreparado* est = e.Estilo < doc.Estilos.size() ? &doc.Estilos[e.Estilo] : nullptr;
  const QFont f = est ? est->Fuente : QFont();
  // pointSizeF is -1 for a font sized in pixels, in which case 10 points are assumed.
  const double puntos = f.pointSizeF() > 0 ? f.pointSizeF() : 10;
  const double ascenso = puntos * 96.0 / 72.0 * 0.905;  // the line's top from its base line, near enough for frames
  x.writeStartElement(QStringLiteral("w:p"));
  x.writeStartElement(QStringLiteral("w:pPr"));
  x.writeEmptyElement(QStringLiteral("w:framePr"));
  // The line's own width is preferred, with its box's width as a substitute when that is zero. The
  // floor of 1 keeps the frame from having no size.
  x.writeAttribute(QStringLiteral("w:w"), QString::number(std::max(1, Twips(e.Ancho > 0 ? e.Ancho : e.Caja.width()))));
  x.writeAttribute(QStringLiteral("w:h"), QString::number(std::max(1, Twips(e.Alto))));
  x.writeAttribute(QStringLiteral("w:hRule"), QStringLiteral("exact"));
  x.writeAttribute(QStringLiteral("w:wrap"), QStringLiteral("none"));
  // Both anchors are the page, so x and y count from the paper's corner and the margins do not
  // shift the text.
  x.writeAttribute(QStringLiteral("w:hAnchor"), QStringLiteral("page"));
  x.writeAttribute(QStringLiteral("w:vAnchor"), QStringLiteral("page"));
  x.writeAttribute(QStringLiteral("w:x"), QString::number(Twips(e.X)));
  // The frame is placed by its top, not its base line. For a 10 point font the ascent is 13.33 ×
  // 0.905 = 12.07 pixels, so a base line at 100 gives a top of 87.93 pixels, or 1319 twips. Text
  // near the paper's edge is held at 0.
  x.writeAttribute(QStringLiteral("w:y"), QString::number(Twips(std::max(0.0, e.Y - ascenso))));
  x.writeEmptyElement(QStringLiteral("w:spacing"));
  x.writeAttribute(QStringLiteral("w:before"), QStringLiteral("0"));
  x.writeAttribute(QStringLiteral("w:after"), QStringLiteral("0"));
  // With the "auto" rule this is in 240ths of a line, so 240 means single spacing.
  x.writeAttribute(QStringLiteral("w:line"), QStringLiteral("240"));
  x.writeAttribute(QStringLiteral("w:lineRule"), QStringLiteral("auto"));
  if (e.Justificar) {
    x.writeEmptyElement(QStringLiteral("w:jc"));
    x.writeAttribute(QStringLiteral("w:val"), QStringLiteral("both"));
  }
  x.writeEndElement();  // pPr
  x.writeStartElement(QStringLiteral("w:r"));
  x.writeStartElement(QStringLiteral("w:rPr"));
  x.writeEmptyElement(QStringLiteral("w:rFonts"));
  for (const char* a : {"w:ascii", "w:hAnsi", "w:cs"}) x.writeAttribute(QLatin1String(a), f.family());
  if (f.bold()) x.writeEmptyElement(QStringLiteral("w:b"));
  if (f.italic()) x.writeEmptyElement(QStringLiteral("w:i"));
  if (f.underline()) {
    x.writeEmptyElement(QStringLiteral("w:u"));
    x.writeAttribute(QStringLiteral("w:val"), QStringLiteral("single"));
  }
  if (est && est->Color.isValid()) {
    x.writeEmptyElement(QStringLiteral("w:color"));
    // The format wants six hex digits without the leading #: "#1a2b3c" becomes "1A2B3C".
    x.writeAttribute(QStringLiteral("w:val"), est->Color.name().mid(1).toUpper());
  }
  x.writeEmptyElement(QStringLiteral("w:sz"));
  // Sizes are in half points: 10.5 points is written as 21. The minimum of 2 is one point.
  x.writeAttribute(QStringLiteral("w:val"), QString::number(std::max(2, qRound(puntos * 2))));
  x.writeEndElement();  // rPr
  x.writeStartElement(QStringLiteral("w:t"));
  // Without this a reader may drop the spaces at the start and end of the text.
  x.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
  // XML 1.0 has no place for most control characters: they are left out
  QString t;
  t.reserve(e.Cadena.size());
  for (QChar c : e.Cadena)
    if (c.unicode() >= 0x20 || c == QLatin1Char('\t')) t += c;
  x.writeCharacters(t);
  x.writeEndElement();  // t
  x.writeEndElement();  // r
  x.writeEndElement();  // p
}

QByteArray Documento(const TDocumentoPreparado& doc) {
  QByteArray out;
  QXmlStreamWriter x(&out);
  x.writeStartDocument(QStringLiteral("1.0"), true);
  x.writeStartElement(QStringLiteral("w:document"));
  x.writeNamespace(QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main"), QStringLiteral("w"));
  x.writeStartElement(QStringLiteral("w:body"));
  // Stands in when there are no pages, giving a valid document with one blank Carta page.
  TPaginaPreparada vacia;
  vacia.AnchoMm = 215.9;
  vacia.AltoMm = 279.4;
  const size_t n = doc.Paginas.size();
  for (size_t i = 0; i < n; ++i) {
    // Only text with content is carried over; elements of other types are passed over.
    for (const TElementoPreparado& e : doc.Paginas[i].Elementos)
      if (e.Tipo == TElementoPreparado::eTexto && !e.Cadena.isEmpty()) Linea(x, doc, e);
    // For three pages, the first two sections close with such a paragraph and the third with the
    // properties at the end of the body. Each new section starts on a new page by default, so no
    // page breaks are written.
    if (i + 1 < n) {
      // a section ends with a paragraph that carries its properties
      x.writeStartElement(QStringLiteral("w:p"));
      x.writeStartElement(QStringLiteral("w:pPr"));
      Seccion(x, doc.Paginas[i]);
      x.writeEndElement();
      x.writeEndElement();
    }
  }
  // the body needs a paragraph; the last section's properties close it
  x.writeEmptyElement(QStringLiteral("w:p"));
  Seccion(x, n ? doc.Paginas.back() : vacia);
  x.writeEndElement();  // body
  x.writeEndElement();  // document
  x.writeEndDocument();
  return out;
}

// A zip file with the parts, written to a temporary file first so a failure leaves no half file.
void EscribirPaquete(const QString& ruta, const std::vector<std::pair<const char*, QByteArray>>& partes) {
  // Until commit() the destination keeps its previous content, so any throw below leaves an
  // existing document as it was.
  QSaveFile destino(ruta);
  if (!destino.open(QIODevice::WriteOnly))
    throw EReporte(QStringLiteral("No se pudo crear el documento %1: %2").arg(ruta, destino.errorString()));
  zip_error_t error;
  zip_error_init(&error);
  // The archive is built in a growing memory buffer, and the file is touched only when it is
  // complete.
  zip_source_t* memoria = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* z = memoria ? zip_open_from_source(memoria, ZIP_TRUNCATE, &error) : nullptr;
  // Takes the message before releasing the error, and returns the exception for the caller to
  // throw. It ends the life of `error`, so it can be used only once.
  auto fallo = [&](const QString& que) {
    const QString texto = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return EReporte(QStringLiteral("No se pudo escribir el documento %1 (%2): %3").arg(ruta, que, texto));
  };
  if (!z) {
    // A failed open does not take over the source, so it must be freed here.
    if (memoria) zip_source_free(memoria);
    throw fallo(QStringLiteral("zip"));
  }
  // The opened archive owns the source and drops its reference on close or discard. This second
  // reference keeps the buffer alive to be read afterwards, and is why each later exit also frees
  // `memoria`.
  zip_source_keep(memoria);
  for (const auto& [nombre, datos] : partes) {
    // libzip copies nothing: the buffer must live until zip_close, and it does (the caller's list)
    zip_source_t* s = zip_source_buffer(z, datos.constData(), zip_uint64_t(datos.size()), 0);
    if (!s || zip_file_add(z, nombre, s, ZIP_FL_ENC_UTF_8) < 0) {
      // The archive takes over `s` only when the add succeeds; after a failure it is still ours to
      // free.
      if (s) zip_source_free(s);
      zip_discard(z);
      zip_source_free(memoria);
      throw fallo(QString::fromLatin1(nombre));
    }
  }
  if (zip_close(z) < 0) {
    // A failed close leaves the archive open, so it has to be discarded explicitly.
    zip_discard(z);
    zip_source_free(memoria);
    throw fallo(QStringLiteral("zip"));
  }
  // read the finished archive back out of memory
  QByteArray archivo;
  // If the source cannot be opened, `archivo` stays empty and the check below reports the failure.
  if (zip_source_open(memoria) == 0) {
    char buf[65536];
    zip_int64_t leidos;
    while ((leidos = zip_source_read(memoria, buf, sizeof buf)) > 0) archivo.append(buf, qsizetype(leidos));
    zip_source_close(memoria);
  }
  zip_source_free(memoria);
  zip_error_fini(&error);
  // The conditions run in order, so commit() is reached only after the full archive was written.
  // Otherwise the temporary file is dropped.
  if (archivo.isEmpty() || destino.write(archivo) != archivo.size() || !destino.commit())
    throw EReporte(QStringLiteral("No se pudo escribir el documento %1: %2").arg(ruta, destino.errorString()));
}

}  // namespace

// The list of parts is a temporary that lives until the call ends, which keeps the buffers valid
// through zip_close.
void EscribirDocx(const TDocumentoPreparado& doc, const QString& ruta) {
  const QByteArray documento = Documento(doc);
  EscribirPaquete(ruta, {{"[Content_Types].xml", QByteArray(KTiposContenido)},
                         {"_rels/.rels", QByteArray(KRelaciones)},
                         {"word/document.xml", documento}});
}

// Pages already prepared are exported as they stand; preparation runs only when there are none.
void TReporte::ExportarDocx(const QString& ruta) {
  if (Preparado().Paginas.empty()) Preparar();
  EscribirDocx(Preparado(), ruta);
}

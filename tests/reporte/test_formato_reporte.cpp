// The saved format (round trip, defaults left out, broken and hostile files) and the PDF output
// (real text, read back with pdftotext; pages rendered with pdftoppm).
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "ComunReporte.h"
#include "DataSet.h"
#include "Reporte.h"
#include "ReportePreparado.h"

namespace {

// A report using every property with a value other than its default.
void LlenarCompleto(TReporte& r) {
  // Two calls must give byte-identical XML: the broken-file test saves one filled report and
  // compares it with others filled later, after each refused load. Anything random or dependent on
  // the clock in here would break that comparison.
  r.Nombre = "Completo";
  r.DeclararVariable("gStCodUsua", " Globales");
  r.DeclararVariable("gStTitulo", " Reporte", "'Reporte Dinámico ' + gStCodUsua");
  r.DeclararDataSet("QryDatos");
  TPaginaReporte* p = r.AgregarPagina("Page1");
  p->AnchoPapel = 215.9;
  p->AltoPapel = 279.4;
  p->Horizontal = true;
  p->MargenIzquierdo = 12.5;
  p->MargenSuperior = 7;
  p->MargenDerecho = 0;
  p->MargenInferior = 30;
  // The group header refers to its data band by name, and MasterData1 is added only afterwards.
  // The saved file therefore holds a forward reference that loading must accept.
  TBandaReporte* g = p->AgregarBanda(TTipoBanda::btEncabezadoGrupo, 15.12, "GroupHeader1");
  g->Datos = "MasterData1";
  g->Condicion = "QryDatos.\"TIP_PERS\"";
  g->ReimprimirEnPagina = true;
  g->Visible = false;
  TBandaReporte* b = p->AgregarBanda(TTipoBanda::btDatosMaestro, 94.49, "MasterData1");
  b->DataSet = "QryDatos";
  b->Ajustar = true;
  b->MantenerJuntos = true;
  TBandaReporte* d = p->AgregarBanda(TTipoBanda::btDatosDetalle, 1, "DetailData1");
  d->Maestro = "MasterData1";
  // An XML parser turns a raw CR LF into LF, and raw tabs or line breaks in an attribute into
  // spaces, so this text comes back intact only if those characters are escaped on saving. The
  // three decimals of 151.181 and 604.724 would expose rounding to two.
  TTextoReporte* t = b->AgregarTexto(151.181, 0.5, 604.724, 15.12, "Línea 1\r\nLínea \"2\" <&> 'x'\ttab", "Memo1");
  t->DataSet = "QryDatos";
  t->Campo = "NOM_EMPL";
  t->Fuente = {"Liberation Serif", 6.5, true, true, true, QColor(10, 20, 30)};
  t->AlineacionH = TAlineacionH::ahJustificado;
  t->AlineacionV = TAlineacionV::avAbajo;
  t->AjusteLineas = false;
  t->Estiramiento = TEstiramiento::esMaximoAlto;
  // One side is off and the colour is half transparent (alpha 128 of 255), so a format that kept a
  // single switch for the frame, or a colour without its alpha, would not survive the round trip.
  t->Marco = {true, false, true, true, 0.5, QColor(0, 0, 255, 128)};
  t->Relleno = QColor(192, 192, 192);
  t->MargenX = 0;
  t->MargenY = 3.25;
  t->Visible = false;
  auto img = std::make_unique<TImagenReporte>();
  img->Nombre = "Picture1";
  img->Izquierda = -3;
  img->Ancho = 151.18;
  img->Alto = 94.49;
  img->Centrar = false;
  img->Ajustar = false;
  QImage q(3, 2, QImage::Format_RGB32);
  q.fill(Qt::red);
  // The buffer writes straight into the picture's own byte array, so the PNG must be saved before
  // Agregar takes the picture over. After the move img is null and can no longer be used to set
  // properties.
  QBuffer buf(&img->Datos);
  buf.open(QIODevice::WriteOnly);
  q.save(&buf, "PNG");
  b->Agregar(std::move(img));
  auto l = std::make_unique<TLineaReporte>();
  l->Nombre = "Line1";
  l->Ancho = 100;
  l->Grosor = 2;
  l->Color = Qt::green;
  b->Agregar(std::move(l));
  auto rc = std::make_unique<TRectanguloReporte>();
  rc->Nombre = "Shape1";
  rc->Alto = 10;
  rc->Relleno = Qt::yellow;
  rc->Grosor = 0;
  b->Agregar(std::move(rc));
}

TEST(FormatoReporte, IdaYVueltaExacta) {
  TReporte a;
  LlenarCompleto(a);
  const QByteArray xml = a.GuardarXml();
  TReporte b;
  b.CargarXml(xml);
  // Equal XML shows that loading dropped nothing that saving writes. A property that saving itself
  // leaves out or rounds would pass unnoticed here, which is why single values are compared below
  // with the literals of LlenarCompleto.
  EXPECT_EQ(b.GuardarXml(), xml);
  // values come back exactly, not rounded
  TTextoReporte* t = b.BuscarTexto("Memo1");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Izquierda, 151.181);
  EXPECT_EQ(t->Ancho, 604.724);
  EXPECT_EQ(t->Texto, "Línea 1\r\nLínea \"2\" <&> 'x'\ttab");
  EXPECT_EQ(t->Marco.Color, QColor(0, 0, 255, 128));
  EXPECT_EQ(b.Paginas()[0]->AltoPapel, 279.4);
  EXPECT_EQ(b.BuscarBanda("MasterData1")->Alto, 94.49);
  EXPECT_EQ(b.Variables, a.Variables);
  // LlenarCompleto declares this dataset by name, with no TDataSet attached, and the name alone
  // must come through the file.
  EXPECT_EQ(b.NombresDataSets(), QStringList{"QryDatos"});
  auto* img = static_cast<TImagenReporte*>(b.BuscarObjeto("Picture1"));
  EXPECT_EQ(img->Datos, static_cast<TImagenReporte*>(a.BuscarObjeto("Picture1"))->Datos);
  EXPECT_EQ(b.BuscarBanda("DetailData1")->Pagina(), b.Paginas()[0].get());
  // new objects of the loaded report get names that are still free
  EXPECT_EQ(b.NombreUnico("Memo"), "Memo2");
}

TEST(FormatoReporte, LosValoresPorDefectoNoSeEscriben) {
  TReporte r;
  TPaginaReporte* p = r.AgregarPagina("Page1");
  TBandaReporte* b = p->AgregarBanda(TTipoBanda::btDatosMaestro, 0, "MasterData1");
  // The text is added without a name, yet the XML is expected to say Memo1: the report has to
  // supply a free name by the time it is saved, because loading refuses objects without one.
  b->Agregar(std::make_unique<TTextoReporte>());
  const QString xml = QString::fromUtf8(r.GuardarXml());
  // The bracket that closes the tag right after the last expected attribute is what proves that
  // nothing else was written. The version is there even in a nearly empty report, since a file
  // without it is refused.
  EXPECT_TRUE(xml.contains("<Reporte Version=\"1\">")) << xml.toStdString();
  EXPECT_TRUE(xml.contains("<Pagina Nombre=\"Page1\"/>") || xml.contains("<Pagina Nombre=\"Page1\">")) << xml.toStdString();
  EXPECT_TRUE(xml.contains("<Banda Nombre=\"MasterData1\" Tipo=\"DatosMaestro\">")) << xml.toStdString();
  EXPECT_TRUE(xml.contains("<Texto Nombre=\"Memo1\"/>")) << xml.toStdString();
}

TEST(FormatoReporte, ArchivosRotosOHostilesDanUnErrorClaro) {
  TReporte base;
  LlenarCompleto(base);
  const QByteArray bueno = base.GuardarXml();
  // Page and report stay open here, so each case that starts with this text has to close both tags
  // itself; otherwise it would fail as malformed XML before reaching the rule it is meant to test.
  const QByteArray cabeza = "<?xml version=\"1.0\"?><Reporte Version=\"1\"><Pagina Nombre=\"P\">";
  // Parte is a fragment of the expected message, not the whole of it. Cases that expect «línea»
  // are syntax errors, which must say where they are. The page with margins of 200 and 20 is well
  // formed and fails on their sum, 220 mm, which leaves no width to print on.
  struct TCaso {
    QByteArray Xml;
    const char* Parte;
  } casos[] = {
      {"", "vacío"},
      {"no es xml", "XML mal formado"},
      {"<Otro Version=\"1\"/>", "el elemento raíz es <Otro>"},
      {"<Reporte/>", "falta la versión"},
      {"<Reporte Version=\"2\"/>", "versión más reciente del formato (2)"},
      {"<Reporte Version=\"uno\"/>", "Version no es un número"},
      {bueno.left(bueno.size() / 2), "línea"},
      {"<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>"
       "<Reporte Version=\"1\" Nombre=\"&b;\"/>",
       "definiciones de tipo de documento"},
      {"<Reporte Version=\"1\" Nombre=\"&xx;\"/>", "línea"},
      {"<Reporte Version=\"1\"><Cosa/></Reporte>", "elemento desconocido <Cosa>"},
      {"<Reporte Version=\"1\" Raro=\"1\"/>", "atributo desconocido Raro"},
      {cabeza + "<Banda Nombre=\"B\" Tipo=\"Nada\"/></Pagina></Reporte>", "valor desconocido de Tipo"},
      {cabeza + "<Banda Nombre=\"B\"/></Pagina></Reporte>", "no tiene tipo"},
      {cabeza + "<Banda Nombre=\"B\" Tipo=\"Resumen\" Alto=\"nan\"/></Pagina></Reporte>", "Alto no es un número"},
      {cabeza + "<Banda Nombre=\"B\" Tipo=\"Resumen\" Alto=\"1e300\"/></Pagina></Reporte>", "Alto fuera de rango"},
      {cabeza + "<Banda Nombre=\"B\" Tipo=\"Resumen\"><Texto Nombre=\"B\"/></Banda></Pagina></Reporte>", "nombre repetido «B»"},
      {cabeza + "<Banda Nombre=\"B\" Tipo=\"Resumen\"><Texto/></Banda></Pagina></Reporte>", "objeto sin nombre"},
      {cabeza + "<Banda Nombre=\"B\" Tipo=\"Resumen\"><Texto Nombre=\"T\" Color=\"rojo\"/></Banda></Pagina></Reporte>",
       "Color no es un color"},
      {cabeza + "<Banda Nombre=\"B\" Tipo=\"Resumen\"><Texto Nombre=\"T\"><Texto Nombre=\"U\"/></Texto></Banda></Pagina></Reporte>",
       "elemento inesperado <Texto>"},
      {cabeza + "<Banda Nombre=\"B\" Tipo=\"Resumen\"><Imagen Nombre=\"I\">***</Imagen></Banda></Pagina></Reporte>",
       "no son base64"},
      {"<?xml version=\"1.0\"?><Reporte Version=\"1\"><Pagina Nombre=\"P\" MargenIzquierdo=\"200\" "
       "MargenDerecho=\"20\"/></Reporte>",
       "no dejan espacio"},
      {"<Reporte Version=\"1\"/><Reporte Version=\"1\"/>", "línea"},
      // A detail whose master is no data band would never print.
      {cabeza + "<Banda Nombre=\"DetailData1\" Tipo=\"DatosDetalle\" Maestro=\"MasterDat1\"/></Pagina></Reporte>",
       "La banda de detalle «DetailData1» tiene por banda maestra «MasterDat1»"},
      {cabeza + "<Banda Nombre=\"DetailData1\" Tipo=\"DatosDetalle\"/></Pagina></Reporte>",
       "La banda de detalle «DetailData1» no dice cuál es su banda maestra"},
      {cabeza + "<Banda Nombre=\"R\" Tipo=\"Resumen\"/><Banda Nombre=\"D1\" Tipo=\"DatosDetalle\" Maestro=\"R\"/></Pagina></Reporte>",
       "La banda de detalle «D1» tiene por banda maestra «R»"},
      {cabeza + "<Banda Nombre=\"D1\" Tipo=\"DatosDetalle\" Maestro=\"D2\"/><Banda Nombre=\"D2\" Tipo=\"DatosDetalle\" "
                "Maestro=\"D1\"/></Pagina></Reporte>",
       "La banda de detalle «D1» tiene por banda maestra «D2»"},
  };
  for (const TCaso& c : casos) {
    // The report is filled before each bad load, because an empty one could not show whether
    // loading had cleared it before finding the error. Its XML must equal «bueno» afterwards, so a
    // load has to succeed completely before it replaces anything.
    TReporte r;
    LlenarCompleto(r);
    try {
      r.CargarXml(c.Xml);
      ADD_FAILURE() << "sin error: " << c.Xml.left(200).constData();
    } catch (const EReporte& e) {
      // Only EReporte is caught; an exception of another type would leave the loop and fail the
      // test. The fragments are UTF-8 literals with accents and «», hence the explicit conversion.
      EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.Parte))) << e.what() << "\n  for: " << c.Xml.left(200).constData();
    }
    // a refused file leaves the report as it was
    EXPECT_EQ(r.GuardarXml(), bueno);
  }
  // far too many elements stop at the limit
  QByteArray muchos = cabeza + "<Banda Nombre=\"B\" Tipo=\"Resumen\">";
  // Names run from L0 to L209999 without repeats, and the closing tags follow, so neither the
  // repeated-name rule nor the syntax check can be what refuses this file.
  for (int i = 0; i < 210000; ++i) muchos += "<Linea Nombre=\"L" + QByteArray::number(i) + "\"/>";
  muchos += "</Banda></Pagina></Reporte>";
  TReporte r;
  EXPECT_THROW(r.CargarXml(muchos), EReporte);
}

TEST(FormatoReporte, PdfConTextoRealYPaginasDibujadas) {
  TDataSet ds;
  ds.FieldDefs().Add("NOM", TFieldType::ftString, 40);
  ds.CreateDataSet();
  // Sixty rows are enough to need a second page. Letter paper is 1056 px high at 96 dpi; less two
  // margins of 10 mm (75.6 px) and the 30 px header, 950 px remain, which is 47 rows of 20 px. The
  // other 13 go to page 2.
  for (int i = 1; i <= 60; ++i) ds.AppendRecord({QStringLiteral("Señor Núñez %1").arg(i)});
  TReporte r;
  r.AgregarDataSet("QryDatos", &ds);
  TPaginaReporte* p = r.AgregarPagina("Page1");
  p->AnchoPapel = 215.9;
  p->AltoPapel = 279.4;
  TBandaReporte* ph = p->AgregarBanda(TTipoBanda::btEncabezadoPagina, 30, "PageHeader1");
  // AnchoUtil is worked out at this call, so the paper size has to be set before it; a later
  // change of paper would leave the title with the old width and off centre.
  TTextoReporte* titulo = ph->AgregarTexto(0, 0, p->AnchoUtil(), 30, "Reporte de prueba – Página [PAGE#]");
  titulo->Fuente.Negrita = true;
  titulo->Fuente.Tamano = 14;
  titulo->AlineacionH = TAlineacionH::ahCentro;
  TBandaReporte* m = p->AgregarBanda(TTipoBanda::btDatosMaestro, 20, "MasterData1");
  m->DataSet = "QryDatos";
  TTextoReporte* t = m->AgregarTexto(0, 0, 300, 20, "[QryDatos.\"NOM\"]");
  t->Marco.Todos(true);
  t->Relleno = QColor(230, 230, 230);
  QTemporaryDir dir;
  const QString pdf = dir.filePath("prueba.pdf");
  r.ExportarPdf(pdf);
  const QString texto = Ejecutar("pdftotext", {"-layout", pdf, "-"});
  EXPECT_TRUE(texto.contains("Reporte de prueba – Página 1")) << texto.left(400).toStdString();
  EXPECT_TRUE(texto.contains("Reporte de prueba – Página 2"));
  // The line break is part of the check: without it, «Señor Núñez 10» to «Señor Núñez 19» would
  // match as well.
  EXPECT_TRUE(texto.contains("Señor Núñez 1\n")) << texto.left(400).toStdString();
  EXPECT_TRUE(texto.contains("Señor Núñez 60"));
  const QString info = Ejecutar("pdfinfo", {pdf});
  // ExportarPdf has prepared the report by itself and kept the pages, so they can be counted here.
  // The count is taken before the direct export below, which does not keep them.
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages: +%1\n").arg(r.PaginasPreparadas())))) << info.toStdString();
  // the page size is the report's (letter: 612 x 792 points)
  EXPECT_TRUE(Ejecutar("pdfinfo", {pdf}).contains("612 x 792 pts"));
  // the direct export (pages not kept) writes the same text
  const QString pdf2 = dir.filePath("directo.pdf");
  r.ExportarPdfDirecto(pdf2);
  EXPECT_EQ(Ejecutar("pdftotext", {"-layout", pdf2, "-"}), texto);
  // a rendered page has ink where the report draws: the grey fill of the first row
  Ejecutar("pdftoppm", {"-r", "48", "-f", "1", "-l", "1", "-png", pdf, dir.filePath("pag")});
  // pdftoppm pads the page number to the digits of the document's page count. With two pages the
  // file is pag-1.png; ten or more would make it pag-01.png and leave this image null.
  QImage img(dir.filePath("pag-1.png"));
  ASSERT_FALSE(img.isNull());
  // Report units are 96 dpi pixels and the picture is drawn at 48 dpi, so positions are halved.
  // The point is x (37.8 + 150) / 2 = 94 and y (37.8 + 30 + 2) / 2 = 35: two units below the top
  // of the first row, clear of its frame, and to the right of its short text. Pixel (5, 5) lies in
  // the margin, which is about 19 pixels wide here.
  const double k = 48.0 / 96.0;
  const QPoint dentro(qRound((10 * KPixelesPorMm + 150) * k), qRound((10 * KPixelesPorMm + 30 + 2) * k));
  EXPECT_EQ(QColor(img.pixel(dentro)).red(), 230);
  EXPECT_EQ(QColor(img.pixel(5, 5)), QColor(Qt::white));
  // an unwritable path is a clear error
  EXPECT_THROW(r.ExportarPdf("/nonexistent/dir/x.pdf"), EReporte);
}

}  // namespace

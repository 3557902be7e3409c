// The Word export: the package's parts, one section per page with its paper and margins, the text
// lines with their fonts at their places; an empty letter page as a mail-merge template.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <zip.h>

#include "DataSet.h"
#include "Reporte.h"
#include "ReportePreparado.h"

namespace {

// A part of a zip package; empty when it is not there.
QByteArray Parte(const QString& ruta, const char* nombre) {
  int err = 0;
  // A file that is missing or is no zip gives null, and the caller gets an empty part instead of a
  // crash.
  zip_t* z = zip_open(QFile::encodeName(ruta).constData(), ZIP_RDONLY, &err);
  if (!z) return {};
  QByteArray r;
  zip_stat_t st;
  if (zip_stat(z, nombre, 0, &st) == 0) {
    if (zip_file_t* f = zip_fopen(z, nombre, 0)) {
      r.resize(qsizetype(st.size));
      // A short or failed read empties the result, so that no check can pass on half a part.
      if (zip_fread(f, r.data(), st.size) != zip_int64_t(st.size)) r.clear();
      zip_fclose(f);
    }
  }
  zip_close(z);
  return r;
}

// What Leer keeps of word/document.xml: the sections and the paragraphs with text, both in
// document order. Whatever the XML does not state stays 0, false or empty.
struct TDocx {
  struct TSeccion {
    // In twentieths of a point, as WordprocessingML writes them: 1440 to the inch.
    int Ancho = 0, Alto = 0, Izq = 0, Der = 0, Arr = 0, Aba = 0;
    bool Horizontal = false;
  };
  struct TTexto {
    QString Cadena;
    // The frame's place in the same unit; a pixel at 96 to the inch is 15.
    int X = 0, Y = 0;
    bool Negrita = false;
    int Medio = 0;  // half points
    QString Fuente;
    // Index into Secciones, counted from 0.
    int Seccion = 0;
  };
  std::vector<TSeccion> Secciones;
  std::vector<TTexto> Textos;
  QString Error;
};

TDocx Leer(const QByteArray& xml) {
  TDocx d;
  QXmlStreamReader x(xml);
  TDocx::TTexto t;
  while (!x.atEnd()) {
    x.readNext();
    if (!x.isStartElement()) {
      if (x.isEndElement() && x.qualifiedName() == QLatin1String("w:p") && !t.Cadena.isEmpty()) {
        // A section's w:pgSz is expected after its paragraphs, so the number of sections read so
        // far is the index of the one still open: texts of the first page get 0 while Secciones is
        // empty.
        t.Seccion = int(d.Secciones.size());
        d.Textos.push_back(t);
      }
      // Done for paragraphs without text too; otherwise their frame or font would pass to the next
      // one.
      if (x.isEndElement() && x.qualifiedName() == QLatin1String("w:p")) t = {};
      continue;
    }
    const auto a = x.attributes();
    const QStringView n = x.qualifiedName();
    if (n == QLatin1String("w:pgSz")) {
      d.Secciones.push_back({});
      d.Secciones.back().Ancho = a.value("w:w").toInt();
      d.Secciones.back().Alto = a.value("w:h").toInt();
      d.Secciones.back().Horizontal = a.value("w:orient") == QLatin1String("landscape");
    } else if (n == QLatin1String("w:pgMar") && !d.Secciones.empty()) {
      d.Secciones.back().Izq = a.value("w:left").toInt();
      d.Secciones.back().Der = a.value("w:right").toInt();
      d.Secciones.back().Arr = a.value("w:top").toInt();
      d.Secciones.back().Aba = a.value("w:bottom").toInt();
    } else if (n == QLatin1String("w:framePr")) {
      t.X = a.value("w:x").toInt();
      t.Y = a.value("w:y").toInt();
    } else if (n == QLatin1String("w:b")) {
      t.Negrita = true;
    } else if (n == QLatin1String("w:sz")) {
      t.Medio = a.value("w:val").toInt();
    } else if (n == QLatin1String("w:rFonts")) {
      t.Fuente = a.value("w:ascii").toString();
    } else if (n == QLatin1String("w:t")) {
      // Added, not assigned, because a paragraph may be split into several runs. readElementText
      // also consumes the end tag of w:t, so the loop goes on after it.
      t.Cadena += x.readElementText();
    }
  }
  // An empty part ends here as well, as a premature end of document, so a missing document.xml
  // fails the check on Error.
  if (x.hasError()) d.Error = x.errorString();
  return d;
}

TEST(Docx, PlantillaVaciaDeUnaCarta) {
  // what the mail merge creates: one empty letter page, 30 mm left and right, 25 mm top and bottom
  TReporte r;
  TPaginaReporte* p = r.AgregarPagina("Page1");
  p->AnchoPapel = 215.9;
  p->AltoPapel = 279.4;
  p->MargenIzquierdo = p->MargenDerecho = 30;
  p->MargenSuperior = p->MargenInferior = 25;
  QTemporaryDir dir;
  const QString ruta = dir.filePath("CW_Plan03_FrmPzOrbel.docx");
  // Exported without calling Preparar first; a page with no bands must still give one section.
  r.ExportarDocx(ruta);
  // Word finds the main document through these two parts: the content type names its kind and the
  // relationship its path.
  EXPECT_TRUE(Parte(ruta, "[Content_Types].xml").contains("wordprocessingml.document.main+xml"));
  EXPECT_TRUE(Parte(ruta, "_rels/.rels").contains("word/document.xml"));
  const TDocx d = Leer(Parte(ruta, "word/document.xml"));
  ASSERT_TRUE(d.Error.isEmpty()) << d.Error.toStdString();
  ASSERT_EQ(d.Secciones.size(), 1u);
  const TDocx::TSeccion& s = d.Secciones[0];
  EXPECT_EQ(s.Ancho, 12240);  // 8.5 in
  EXPECT_EQ(s.Alto, 15840);   // 11 in
  EXPECT_FALSE(s.Horizontal);
  // 30 mm * 1440 / 25.4 = 1700.8, rounded to 1701; 25 mm gives 1417.3, so 1417.
  EXPECT_EQ(s.Izq, 1701);
  EXPECT_EQ(s.Der, 1701);
  EXPECT_EQ(s.Arr, 1417);
  EXPECT_EQ(s.Aba, 1417);
  EXPECT_TRUE(d.Textos.empty());
  // an unwritable place is a clear error
  EXPECT_THROW(r.ExportarDocx("/nonexistent/dir/x.docx"), EReporte);
}

TEST(Docx, UnaSeccionPorPaginaConSusTextosEnSuLugar) {
  TDataSet ds;
  ds.FieldDefs().Add("NOM", TFieldType::ftString, 40);
  ds.CreateDataSet();
  // The angle brackets, ampersand, quotes and accents prove that the text is escaped and encoded
  // on the way out and comes back unchanged.
  for (int i = 1; i <= 40; ++i) ds.AppendRecord({QStringLiteral("Señor Núñez <%1> & \"hijos\"").arg(i)});
  TReporte r;
  r.AgregarDataSet("QryDatos", &ds);
  TPaginaReporte* p = r.AgregarPagina("Page1");
  p->AnchoPapel = 148;
  p->AltoPapel = 210;
  p->Horizontal = true;
  TBandaReporte* ph = p->AgregarBanda(TTipoBanda::btEncabezadoPagina, 30, "PageHeader1");
  TTextoReporte* titulo = ph->AgregarTexto(0, 0, 400, 30, "Página [PAGE#]", "MemoTitulo");
  titulo->Fuente.Negrita = true;
  titulo->Fuente.Tamano = 14;
  TBandaReporte* m = p->AgregarBanda(TTipoBanda::btDatosMaestro, 20, "MasterData1");
  m->DataSet = "QryDatos";
  m->AgregarTexto(37.8, 0, 300, 20, "[QryDatos.\"NOM\"]", "MemoNom");
  r.Preparar();
  const int paginas = r.PaginasPreparadas();
  // With a single page the checks on sections and on the last title would prove little.
  ASSERT_GE(paginas, 2);
  QTemporaryDir dir;
  const QString ruta = dir.filePath("r.docx");
  r.ExportarDocx(ruta);
  const TDocx d = Leer(Parte(ruta, "word/document.xml"));
  ASSERT_TRUE(d.Error.isEmpty()) << d.Error.toStdString();
  ASSERT_EQ(int(d.Secciones.size()), paginas);
  for (const TDocx::TSeccion& s : d.Secciones) {
    EXPECT_TRUE(s.Horizontal);
    // Horizontal swaps the sides: the paper is set as 148 x 210 mm, so the width comes from 210,
    // which gives 11906. The margin is the default 10 mm, which gives 567.
    EXPECT_EQ(s.Ancho, qRound(210 * 1440 / 25.4));
    EXPECT_EQ(s.Izq, qRound(10 * 1440 / 25.4));
  }
  // every prepared line is there once, in order, on its own page, with its font
  std::vector<QString> esperados;
  for (const TPaginaPreparada& pg : r.Preparado().Paginas)
    for (const QString& t : pg.Textos()) esperados.push_back(t);
  ASSERT_EQ(d.Textos.size(), esperados.size());
  // Compared by position, so a text that is out of order fails even if it is present.
  for (size_t i = 0; i < esperados.size(); ++i) EXPECT_EQ(d.Textos[i].Cadena, esperados[i]);
  EXPECT_EQ(d.Textos.front().Cadena, "Página 1");
  EXPECT_TRUE(d.Textos.front().Negrita);
  // 14 points, written as half points.
  EXPECT_EQ(d.Textos.front().Medio, 28);
  EXPECT_EQ(d.Textos.front().Seccion, 0);
  // The search starts at the front, so it finds the first record.
  const auto nom = std::find_if(d.Textos.begin(), d.Textos.end(), [](const auto& t) { return t.Cadena.startsWith("Señor"); });
  ASSERT_NE(nom, d.Textos.end());
  EXPECT_EQ(nom->Cadena, "Señor Núñez <1> & \"hijos\"");
  EXPECT_FALSE(nom->Negrita);
  EXPECT_FALSE(nom->Fuente.isEmpty());
  // its frame sits where the line prints: 10 mm margin + 37.8 px + the text's inner gap
  EXPECT_NEAR(nom->X, (10 * KPixelesPorMm + 37.8 + 2) * 15, 2);
  const auto ultimo = std::find_if(d.Textos.begin(), d.Textos.end(), [&](const auto& t) { return t.Cadena == QStringLiteral("Página %1").arg(paginas); });
  ASSERT_NE(ultimo, d.Textos.end());
  // The last title must fall in the last section; a section too many or too few before it would
  // shift the index.
  EXPECT_EQ(ultimo->Seccion, paginas - 1);
}

}  // namespace

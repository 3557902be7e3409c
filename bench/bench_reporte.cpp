// The band report engine on a large report: N master rows (default 10 000), each with two detail
// rows that follow it, to PDF.
//   - preparation alone (pages kept), and the PDF written from the kept pages;
//   - the reference: QPdfWriter drawing the same texts at the same places, with no engine;
//   - the whole streamed export (prepare and write page by page, nothing kept): pages per second
//     and its ratio to the reference;
//   - memory: resident growth while streaming N/5 and N rows (should not grow with the pages),
//     against the pages kept for a preview.
//   bench_reporte [rows]
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <cstdio>

#include "Campos.h"
#include "ComunBench.h"
#include "DataSet.h"
#include "Reporte.h"
#include "ReportePreparado.h"

namespace {

// Employees and, for the current one, its two assignments (rebuilt when the master scrolls, the
// way the data module reopens its detail dataset).
struct TDatos {
  TDataSet Empl, Asig;
  explicit TDatos(int filas) {
    Empl.FieldDefs().Add("COD_EMPL", TFieldType::ftFloat);
    Empl.FieldDefs().Add("NOMBRE", TFieldType::ftString, 40);
    Empl.FieldDefs().Add("APELLIDO", TFieldType::ftString, 40);
    Empl.FieldDefs().Add("NRO_CONT", TFieldType::ftString, 12);
    Empl.CreateDataSet();
    for (int i = 0; i < filas; ++i)
      Empl.AppendRecord({double(10000000 + i * 7), QStringLiteral("NOMBRE %1").arg(i), QStringLiteral("APELLIDO DE PRUEBA %1").arg(i % 977),
                         QString::number(100000 + i)});
    Asig.FieldDefs().Add("RMT_NIVE", TFieldType::ftInteger);
    Asig.FieldDefs().Add("NOM_NIVE", TFieldType::ftString, 90);
    Asig.FieldDefs().Add("COD_NIV1", TFieldType::ftInteger);
    Asig.CreateDataSet();
    Empl.AfterScroll = [this](TDataSet& m) {
      if (m.Eof() && m.Bof()) return;
      const int c = int(m.FieldByName("COD_EMPL")->AsFloat()) % 1000;
      Asig.EmptyDataSet();
      Asig.AppendRecord({c, QStringLiteral("GRUPO DE SERVICIO %1").arg(c), c % 7});
      Asig.AppendRecord({c + 1, QStringLiteral("SECCIÓN DE PRODUCCIÓN %1").arg(c + 1), (c + 1) % 7});
      Asig.First();
    };
    Empl.First();
  }
};

void Definir(TReporte& r, TDatos& d) {
  r.Nombre = QStringLiteral("Bench");
  r.AgregarDataSet(QStringLiteral("QryEmpl"), &d.Empl);
  r.AgregarDataSet(QStringLiteral("QryAsig"), &d.Asig);
  r.OnGetValue = [](const QString& n, QVariant& v) {
    if (n != QLatin1String("gStCodUsua")) return false;
    v = QStringLiteral("ADMIN");
    return true;
  };
  TPaginaReporte* p = r.AgregarPagina(QStringLiteral("Page1"));
  p->AnchoPapel = 215.9;
  p->AltoPapel = 279.4;
  const double w = p->AnchoUtil();
  TBandaReporte* ph = p->AgregarBanda(TTipoBanda::btEncabezadoPagina, 37.8, QStringLiteral("PageHeader1"));
  TTextoReporte* t = ph->AgregarTexto(0, 0, w, 18.9, QStringLiteral("Asignación de Niveles por Empleado para Encargos"));
  t->Fuente.Negrita = true;
  t->AlineacionH = TAlineacionH::ahCentro;
  ph->AgregarTexto(w - 151.18, 18.9, 151.18, 18.9, QStringLiteral("Página: [PAGE#]"))->AlineacionH = TAlineacionH::ahDerecha;
  TBandaReporte* m = p->AgregarBanda(TTipoBanda::btDatosMaestro, 18.9, QStringLiteral("MasterData1"));
  m->DataSet = QStringLiteral("QryEmpl");
  m->AgregarTexto(0, 0, 113.39, 18.9, QStringLiteral("[QryEmpl.\"COD_EMPL\"]"));
  m->AgregarTexto(113.39, 0, 302.36, 18.9, QStringLiteral("[QryEmpl.\"NOMBRE\"] [QryEmpl.\"APELLIDO\"]"));
  m->AgregarTexto(w - 113.39, 0, 113.39, 18.9, QStringLiteral("[QryEmpl.\"NRO_CONT\"]"));
  TBandaReporte* h = p->AgregarBanda(TTipoBanda::btEncabezado, 15.12, QStringLiteral("Header1"));
  TBandaReporte* det = p->AgregarBanda(TTipoBanda::btDatosDetalle, 15.12, QStringLiteral("DetailData1"));
  h->Datos = det->Nombre;
  h->ReimprimirEnPagina = true;
  det->DataSet = QStringLiteral("QryAsig");
  det->Maestro = m->Nombre;
  for (auto [x, ancho, titulo, campo] : {std::tuple{37.8, 94.49, "Secuencial Nivel", "RMT_NIVE"}, std::tuple{132.29, 377.95, "Nombre Nivel", "NOM_NIVE"},
                                         std::tuple{510.24, 75.59, "Nivel 1", "COD_NIV1"}}) {
    TTextoReporte* th = h->AgregarTexto(x, 0, ancho, 15.12, QString::fromUtf8(titulo));
    th->Fuente.Negrita = true;
    th->Fuente.Tamano = 8;
    det->AgregarTexto(x, 0, ancho, 15.12, QStringLiteral("[QryAsig.\"%1\"]").arg(QLatin1String(campo)))->Fuente.Tamano = 8;
  }
  TBandaReporte* pf = p->AgregarBanda(TTipoBanda::btPiePagina, 18.9, QStringLiteral("PageFooter1"));
  pf->AgregarTexto(0, 0, 302.36, 18.9, QStringLiteral("Usuario: [gStCodUsua]"));
}

// The same texts at the same places, drawn straight on a QPdfWriter: what any PDF of this report
// costs without the engine.
double Referencia(const TDocumentoPreparado& doc, const QString& ruta) {
  QElapsedTimer t;
  t.start();
  QPdfWriter w(ruta);
  const TPaginaPreparada& p0 = doc.Paginas.front();
  w.setPageLayout(QPageLayout(QPageSize(QSizeF(p0.AnchoMm, p0.AltoMm), QPageSize::Millimeter), QPageLayout::Portrait, QMarginsF()));
  QPainter p(&w);
  const double k = w.resolution() / 96.0;
  for (size_t i = 0; i < doc.Paginas.size(); ++i) {
    if (i) w.newPage();
    int estilo = -1;
    for (const TElementoPreparado& e : doc.Paginas[i].Elementos) {
      if (e.Tipo != TElementoPreparado::eTexto) continue;
      if (e.Estilo != estilo) {
        p.setFont(doc.Estilos[e.Estilo].Fuente);
        p.setPen(doc.Estilos[e.Estilo].Color);
        estilo = e.Estilo;
      }
      p.drawText(QPointF(e.X * k, e.Y * k), e.Cadena);
    }
  }
  p.end();
  return Ms(t);
}

// Streams the report to a PDF, sampling resident memory every 100 pages; returns the peak growth.
double PicoEnFlujo(TReporte& r, const QString& ruta, int& paginas) {
  const double base = ResidenteMb();
  double pico = 0;
  paginas = 0;
  TEscritorPdf pdf(ruta, r.Nombre);
  r.Preparar([&](const TDocumentoPreparado& doc, TPaginaPreparada&& p) {
    pdf.Agregar(doc, p);
    if (++paginas % 100 == 0) pico = std::max(pico, ResidenteMb() - base);
  });
  pdf.Terminar();
  return std::max(pico, ResidenteMb() - base);
}

}  // namespace

int main(int argc, char** argv) {
  TAplicacionBench app(argc, argv);
  const int filas = argc > 1 ? std::max(10, QString::fromLocal8Bit(argv[1]).toInt()) : 10000;
  QTemporaryDir dir;
  std::printf("Report engine: %d master rows, 2 detail rows each, letter pages\n", filas);

  TDatos d(filas);
  TReporte r;
  Definir(r, d);
  r.Preparar();  // warm-up: fonts, glyph caches
  r.LiberarPreparado();

  // the machine is shared: each figure is the best of three runs
  constexpr int KVeces = 3;
  double msDatos = 1e18, msPreparar = 1e18, msEscribir = 1e18, msReferencia = 1e18, msDirecto = 1e18, mbGuardadas = 0;
  int paginas = 0;
  QElapsedTimer t;
  for (int vez = 0; vez < KVeces; ++vez) {
    // the data alone: the master's rows with the detail rebuilt at each scroll
    t.restart();
    for (d.Empl.First(); !d.Empl.Eof(); d.Empl.Next())
      for (d.Asig.First(); !d.Asig.Eof(); d.Asig.Next()) {
      }
    msDatos = std::min(msDatos, Ms(t));
    const double antes = ResidenteMb();
    t.restart();
    r.Preparar();
    msPreparar = std::min(msPreparar, Ms(t));
    mbGuardadas = ResidenteMb() - antes;
    paginas = r.PaginasPreparadas();
    t.restart();
    r.ExportarPdf(dir.filePath("guardadas.pdf"));
    msEscribir = std::min(msEscribir, Ms(t));
    msReferencia = std::min(msReferencia, Referencia(r.Preparado(), dir.filePath("referencia.pdf")));
    r.LiberarPreparado();
    t.restart();
    r.ExportarPdfDirecto(dir.filePath("directo.pdf"));
    msDirecto = std::min(msDirecto, Ms(t));
  }

  std::printf("  pages                          %8d\n", paginas);
  std::printf("  data alone (rows, details)     %8.0f ms\n", msDatos);
  std::printf("  preparation (pages kept)       %8.0f ms  %7.0f pages/s\n", msPreparar, paginas / msPreparar * 1000);
  std::printf("  PDF from kept pages            %8.0f ms\n", msEscribir);
  std::printf("  reference: QPdfWriter, same texts %5.0f ms  %7.0f pages/s\n", msReferencia, paginas / msReferencia * 1000);
  std::printf("  streamed export (prepare+PDF)  %8.0f ms  %7.0f pages/s  ratio %.2fx reference\n", msDirecto,
              paginas / msDirecto * 1000, msDirecto / msReferencia);
  std::printf("  streamed export without the data's own time: ratio %.2fx reference\n", (msDirecto - msDatos) / msReferencia);
  std::printf("  file sizes: engine %lld KB, reference %lld KB\n", QFileInfo(dir.filePath("directo.pdf")).size() / 1024,
              QFileInfo(dir.filePath("referencia.pdf")).size() / 1024);

  // memory: streaming keeps no pages, so a five times longer report holds about the same
  int pagPoco = 0, pagMucho = 0;
  TDatos dPoco(filas / 5);
  TReporte rPoco;
  Definir(rPoco, dPoco);
  const double mbPoco = PicoEnFlujo(rPoco, dir.filePath("poco.pdf"), pagPoco);
  const double mbMucho = PicoEnFlujo(r, dir.filePath("mucho.pdf"), pagMucho);
  std::printf("  resident growth, streamed:     %5d pages %6.1f MB   %5d pages %6.1f MB\n", pagPoco, mbPoco, pagMucho, mbMucho);
  std::printf("  resident growth, %d pages kept for preview: %.1f MB (%.1f KB/page)\n", paginas, mbGuardadas,
              mbGuardadas * 1024 / std::max(1, paginas));
  return 0;
}

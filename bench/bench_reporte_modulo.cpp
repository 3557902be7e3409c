// The module's own report over a generated company of N people (default 10 000, each with two
// assignment rows), through the real data module and the local server, on SQLite and (when a
// PostgreSQL is at hand) PostgreSQL:
//   - opening the header rows (the names of people are looked up here);
//   - the streamed PDF export of the report (detail rows, their level names, pages written as
//     they are complete, nothing kept);
//   - the reference: QPdfWriter drawing the same texts, lines and fills at the same places, with
//     no engine and no data;
//   - the ratio of the export (and of open + export) to the reference, and the server reads per
//     lookup provider (each key once: at most the distinct keys).
//   bench_reporte_modulo [people]
#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <cstdio>

#include "BasesPrueba.h"
#include "ComunBench.h"
#include "DPzOrbel.h"
#include "DatosDemo.h"
#include "Proceso.h"
#include "RemoteServer.h"
#include "Reporte.h"
#include "ReportePreparado.h"
#include "ReportePzOrbel.h"
#include "ServidorAplicacion.h"
#include "SClientDataSet.h"
#include "ServidorDelegado.h"

namespace {

class TForma : public IFormaPzOrbel {
 public:
  TDataSet* Empresas = nullptr;
  int EmpresaActual() const override { return KGrandesEmpresa; }
  QString TipoAplicacion() const override { return QStringLiteral("NM"); }
  QString SeleccionTipoPersona() const override { return {}; }
  QString AsociacionNiveles() const override { return QStringLiteral("D"); }
  QString CodigoUsuario() const override { return QStringLiteral("ADMIN"); }
  QString CodigoPrograma() const override { return QStringLiteral("QPzOrbel"); }
  TDataSet* EmpresasForma() const override { return Empresas; }
  void ToggleNroCont(bool) override {}
  void MostrarEtiquetasIdentificacion(bool, bool) override {}
};

// Counts the server's reads per provider.
class TContador : public TServidorDelegado {
 public:
  using TServidorDelegado::TServidorDelegado;
  QHash<QString, int> Lecturas;
  TDataPacket AS_GetRecords(const QString& p, int c, int o, const QString& t, const TPacketParams& pr) override {
    ++Lecturas[p];
    return Real->AS_GetRecords(p, c, o, t, pr);
  }
};

// The same texts, lines and fills at the same places, drawn straight on a QPdfWriter.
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
    for (const TElementoPreparado& e : doc.Paginas[i].Elementos) {
      const TEstiloPreparado& s = doc.Estilos[e.Estilo];
      if (e.Tipo == TElementoPreparado::eTexto) {
        p.setFont(s.Fuente);
        p.setPen(s.Color);
        p.drawText(QPointF(e.X * k, e.Y * k), e.Cadena);
      } else if (e.Tipo == TElementoPreparado::eLinea) {
        p.setPen(QPen(s.Color, std::max(0.1, s.Grosor) * k));
        p.drawLine(QPointF(e.X * k, e.Y * k), QPointF((e.X + e.Ancho) * k, (e.Y + e.Alto) * k));
      } else if (e.Tipo == TElementoPreparado::eRelleno) {
        p.fillRect(QRectF(e.X * k, e.Y * k, e.Ancho * k, e.Alto * k), s.Color);
      }
    }
  }
  p.end();
  return Ms(t);
}

void Medir(const char* nombre, TBasePrueba& base, int personas) {
  QElapsedTimer t;
  t.start();
  TTamanosGrandes tam;
  tam.Empleados = personas;
  tam.Orbel = 3 * personas;  // one header row and two assignments each
  tam.Nodos = 10000;
  {
    const std::unique_ptr<TMotor> admin = base.Conectar();
    CrearDatosGrandes(*admin, tam);
  }
  std::printf("%s: %d people, %d PZ_ORBEL rows generated in %.1f s\n", nombre, personas, tam.Orbel, Ms(t) / 1000);

  auto contador = std::make_shared<TContador>(std::make_shared<TServidorAplicacion>(base.Config()));
  TLocalConnection conexion(contador);
  conexion.Open();
  TClientDataSet empresa;
  empresa.setObjectName(QStringLiteral("CdsGnEmpre"));
  empresa.SetRemoteServer(&conexion);
  empresa.SetProviderName(QStringLiteral("DtsPTemporal"));
  empresa.SetCommandText(QStringLiteral("SELECT COD_EMPR, INI_EMPR, NOM_EMPR, BMP_REPO, NIT_EMPR, PAI_EMPR FROM GN_EMPRE WHERE COD_EMPR = %1")
                             .arg(KGrandesEmpresa));
  empresa.Open();
  TForma forma;
  forma.Empresas = &empresa;
  TDtmPzOrbel dtm(forma, &conexion);
  TReportePzOrbel reporte(dtm, &empresa);
  dtm.ActualizarConsultaDetalle();

  t.restart();
  QStringList sql = SentenciaPzOrbel();
  sql.insert(sql.size() - 1, QStringLiteral("  AND (A.COD_EMPR = %1)").arg(KGrandesEmpresa));
  dtm.QryPzOrbel->SetSQL(sql);
  dtm.QryPzOrbel->Params().ParamByName(QStringLiteral("PST_TIP_APLI")).SetValue(QStringLiteral("NM"));
  dtm.QryPzOrbel->Open();
  const double abrir = Ms(t);
  const int filas = dtm.QryPzOrbel->RecordCount();

  QTemporaryDir dir;
  t.restart();
  reporte.frxRPzOrbel().ExportarPdfDirecto(dir.filePath(QStringLiteral("modulo.pdf")));
  const double exportar = Ms(t);

  // The reference draws the pages the same run lays out (kept for it, outside the timings).
  reporte.frxRPzOrbel().Preparar();
  const TDocumentoPreparado& doc = reporte.frxRPzOrbel().Preparado();
  qsizetype elementos = 0;
  for (const TPaginaPreparada& p : doc.Paginas) elementos += qsizetype(p.Elementos.size());
  const double referencia = Referencia(doc, dir.filePath(QStringLiteral("referencia.pdf")));

  std::printf("  header rows open: %.0f ms (%d rows)\n", abrir, filas);
  std::printf("  streamed PDF export of the module report: %.0f ms, %zu pages, %lld elements\n", exportar, doc.Paginas.size(),
              static_cast<long long>(elementos));
  std::printf("  raw QPdfWriter drawing the same texts, lines and fills: %.0f ms\n", referencia);
  const double ratio = exportar / referencia, total = (abrir + exportar) / referencia;
  std::printf("  ratio export / raw: %.2fx; open + export / raw: %.2fx (aim <= 3x: %s)\n", ratio, total,
              total <= 3 ? "met" : "NOT MET");
  std::printf("  server reads per lookup provider over open, export and one more preparation:");
  for (const char* p : {"DtsPNmContr", "DtsPGnTerce", "DtsPGnNivel", "DtsPGnccost", "DtsPNmCenp", "DtsPSoArea", "DtsPDetPzOrbel"})
    std::printf(" %s %d", p, contador->Lecturas.value(QString::fromLatin1(p)));
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  PrepararProceso();
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int personas = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
  bool falla = false;
  EnCadaMotor([&](const char* nombre, TTipoMotor, TBasePrueba& base) {
    try {
      Medir(nombre, base, personas);
    } catch (const Exception& e) {
      std::printf("  FAILED: %s\n", qPrintable(e.Message()));
      falla = true;
    }
  });
  return falla ? 1 : 0;
}

/*
 * Lays out, binds and runs the printed report of header rows with their assignment rows.
 * DefinirReportePzOrbel builds the fixed page once, with a separate pair of title and detail bands
 * for each of three association modes. Vincular then ties the data sets, the variables and two
 * before-print hooks to it by name, so it must run after the layout exists. While pages are made,
 * the hooks choose which bands and columns show for the current row. Preview, print and PDF export
 * all run their page making inside ConProgreso, which feeds a progress window and passes its
 * answer back to the engine.
 */
#include "ReportePzOrbel.h"

#include <QCoreApplication>

#include "Campos.h"
#include "Cursor.h"
#include "DPzOrbel.h"
#include "DataSet.h"
#include "DlgPreparaPagina.h"
#include "InfoP50.h"
#include "VistaPreviaReporte.h"

namespace {

// Geometry in report pixels (96 dpi). The page is 260 mm wide with 10 mm margins: 240 mm of band.
constexpr double KFila = 15.12;                        // one row of 8 pt text (4 mm)
// The full band width, which the right-hand columns and page data are derived from. It has to
// change together with the paper width and side margins set in DefinirReportePzOrbel.
constexpr double KAncho = 240 * KPixelesPorMm;         // 907.087
constexpr double KColId = 151.18;                      // 40 mm
// The two widths differ by one KColId: without a contract the name also takes the contract column,
// 604.724 + 151.18 = 755.904, so the row still ends at the band's right edge.
constexpr double KNombreConContrato = 604.724;
constexpr double KNombreSinContrato = 755.905;

// These names tie three places together: the data set declarations, the field expressions inside
// the texts and the bindings in Vincular. A spelling that differs in one of them breaks the link
// without a compile error.
const QString KMaestro = QStringLiteral("QryPzOrbel");
const QString KDetalle = QStringLiteral("QryDetPzOrbel");
const QString KEmpresa = QStringLiteral("QryGnEmpre");

// Builds a field expression for the report engine: KMaestro with "TIP_PERS" gives
// [QryPzOrbel."TIP_PERS"].
QString Campo(const QString& ds, const char* campo) { return QStringLiteral("[%1.\"%2\"]").arg(ds, QLatin1String(campo)); }

TTextoReporte* Texto(TBandaReporte* b, const QString& nombre, double x, double y, double w, double h, const QString& texto,
                     double puntos = 8, bool negrita = false) {
  // Common look of the report's texts; callers change the returned object for alignment, fill or
  // stretching.
  TTextoReporte* t = b->AgregarTexto(x, y, w, h, texto, nombre);
  t->Fuente.Familia = QStringLiteral("Arial");
  t->Fuente.Tamano = puntos;
  t->Fuente.Negrita = negrita;
  t->AlineacionV = TAlineacionV::avCentro;
  return t;
}

// A column title: bold, centred, framed, on silver.
TTextoReporte* Titulo(TBandaReporte* b, const QString& nombre, double x, double w, const QString& texto) {
  TTextoReporte* t = Texto(b, nombre, x, 0, w, KFila, texto, 8, true);
  t->AlineacionH = TAlineacionH::ahCentro;
  t->Marco.Todos(true);
  t->Relleno = QColor(192, 192, 192);
  t->Estiramiento = TEstiramiento::esMaximoAlto;
  return t;
}

// A cell of a detail row: framed, growing with its text and to the row's tallest cell.
TTextoReporte* Celda(TBandaReporte* b, const QString& nombre, double x, double w, const QString& texto,
                     TAlineacionH alin = TAlineacionH::ahIzquierda) {
  TTextoReporte* t = Texto(b, nombre, x, 0, w, KFila, texto);
  t->AlineacionH = alin;
  t->Marco.Todos(true);
  t->Estiramiento = TEstiramiento::esMaximoAlto;
  return t;
}

// A column header band reprinted on each page and the detail band it titles.
std::pair<TBandaReporte*, TBandaReporte*> Detalle(TPaginaReporte* p, int n) {
  TBandaReporte* enc = p->AgregarBanda(TTipoBanda::btEncabezado, KFila, QStringLiteral("Header%1").arg(n));
  TBandaReporte* det = p->AgregarBanda(TTipoBanda::btDatosDetalle, KFila, QStringLiteral("DetailData%1").arg(n));
  // Bands refer to one another by name, so the title band follows its detail band through this
  // string. All pairs read the same detail data set under the same master, and AntesDeMaestro
  // leaves at most one of them visible.
  enc->Datos = det->Nombre;
  enc->ReimprimirEnPagina = true;
  enc->Ajustar = true;
  det->DataSet = KDetalle;
  det->Maestro = QStringLiteral("MasterData1");
  det->Ajustar = true;
  return {enc, det};
}

}  // namespace

void DefinirReportePzOrbel(TReporte& r) {
  // Starts from an empty report, so a repeated call does not add the bands a second time.
  r.Limpiar();
  r.Nombre = QStringLiteral("frxRPzOrbel");
  // Only names and categories are declared here; the values come from the data module through
  // OnGetValue when the report asks for them.
  r.DeclararVariable(QStringLiteral("gStCodUsua"), QStringLiteral(" Globales"));
  r.DeclararVariable(QStringLiteral("gStDateFormat"), QStringLiteral(" Globales"));
  r.DeclararVariable(QStringLiteral("gStNomProg"), QStringLiteral(" Globales"));
  r.DeclararVariable(QStringLiteral("gSmCodEmpr"), QStringLiteral(" Reporte"));
  r.DeclararVariable(QStringLiteral("gStAsoNive"), QStringLiteral(" Reporte"));
  r.DeclararVariable(QStringLiteral("gStFiltQBE"), QStringLiteral(" Reporte"));
  r.DeclararDataSet(KDetalle);
  r.DeclararDataSet(KEmpresa);
  r.DeclararDataSet(KMaestro);

  TPaginaReporte* p = r.AgregarPagina(QStringLiteral("Page1"));
  p->AnchoPapel = 260;
  p->AltoPapel = 279.4;
  p->MargenIzquierdo = p->MargenSuperior = p->MargenDerecho = p->MargenInferior = 10;

  // ---- page header: logo, company, titles, page, date and time
  TBandaReporte* enc = p->AgregarBanda(TTipoBanda::btEncabezadoPagina, 94.49, QStringLiteral("PageHeader1"));
  enc->Ajustar = true;
  auto* logo = enc->Agregar(std::make_unique<TImagenReporte>());
  logo->Nombre = QStringLiteral("Picture1");
  logo->DataSet = KEmpresa;
  logo->Campo = QStringLiteral("BMP_REPO");
  logo->Ancho = 151.18;
  logo->Alto = 94.49;
  // Taking xc off both sides keeps this column centred on the page: 907.087 - 2 * 166.3 = 574.487
  // wide. It ends at 740.787, which leaves 15.12 before the page data at 755.907, the same gap as
  // after the logo.
  const double xc = 166.3, wc = KAncho - 2 * xc;  // the centre column between logo and page data
  TTextoReporte* t = Texto(enc, QStringLiteral("MemoNomEmpr"), xc, 0, wc, 18.9, Campo(KEmpresa, "NOM_EMPR"), 10, true);
  t->AlineacionH = TAlineacionH::ahCentro;
  t->Estiramiento = TEstiramiento::esEstirar;
  t = Texto(enc, QStringLiteral("MemoNitEmpr"), xc, 18.9, wc, KFila, QStringLiteral("NIT: ") + Campo(KEmpresa, "NIT_EMPR"), 8, true);
  t->AlineacionH = TAlineacionH::ahCentro;
  t = Texto(enc, QStringLiteral("MemoTitulo1"), xc, 41.57, wc, KFila,
            QStringLiteral("Nómina - Asignación de Niveles por Empleado para Encargos"), 8, true);
  t->AlineacionH = TAlineacionH::ahCentro;
  t = Texto(enc, QStringLiteral("MemoTitulo2"), xc, 60.47, wc, KFila,
            QStringLiteral("Reporte Asignación de Niveles por Empleado para Encargos"), 8, true);
  t->AlineacionH = TAlineacionH::ahCentro;
  const double xd = KAncho - 151.18;
  Texto(enc, QStringLiteral("MemoPagina"), xd, 18.9, 151.18, KFila, QStringLiteral("Página: [PAGE#]"), 6, true);
  Texto(enc, QStringLiteral("MemoFecha"), xd, 34.02, 151.18, KFila, QStringLiteral("Fecha: [DATE]"), 6, true);
  Texto(enc, QStringLiteral("MemoHora"), xd, 49.13, 151.18, KFila, QStringLiteral("Hora: [TIME]"), 6, true);

  // ---- page footer: program, user, product and maker
  TBandaReporte* pie = p->AgregarBanda(TTipoBanda::btPiePagina, 37.8, QStringLiteral("PageFooter1"));
  auto* raya = pie->Agregar(std::make_unique<TLineaReporte>());
  raya->Nombre = QStringLiteral("Line1");
  raya->Ancho = KAncho;
  Texto(pie, QStringLiteral("MemoUsuario"), 0, 3.78, 453.54, KFila, QStringLiteral("Usuario: [gStCodUsua]"));
  t = Texto(pie, QStringLiteral("MemoPrograma"), 453.54, 3.78, 453.54, KFila, QStringLiteral("Quorvex: [gStNomProg]"));
  t->AlineacionH = TAlineacionH::ahDerecha;
  Texto(pie, QStringLiteral("MemoProducto"), 0, 18.9, 453.54, KFila, QStringLiteral("Quorvex by Orvandel"));
  t = Texto(pie, QStringLiteral("MemoFabricante"), 453.54, 18.9, 453.54, KFila, QStringLiteral("Veltrane"));
  t->AlineacionH = TAlineacionH::ahDerecha;
  t->Fuente.Cursiva = true;

  // ---- one group per person type
  TBandaReporte* grupo = p->AgregarBanda(TTipoBanda::btEncabezadoGrupo, 22.68, QStringLiteral("GroupHeader1"));
  // MasterData1 is named before that band is added further down. The detail bands, the record
  // count and Vincular use the same name, so renaming it means changing them all.
  grupo->Datos = QStringLiteral("MasterData1");
  grupo->Condicion = KMaestro + QStringLiteral(".\"TIP_PERS\"");
  t = Texto(grupo, QStringLiteral("MemoTitTipPers"), 0, 3.78, KColId, KFila, QStringLiteral("Tipo Persona"), 9, true);
  t->Relleno = QColor(224, 224, 224);
  t = Texto(grupo, QStringLiteral("MemoTipPers"), KColId, 3.78, KAncho - KColId, KFila, Campo(KMaestro, "TIP_PERS"), 9, true);
  t->Relleno = QColor(224, 224, 224);

  // ---- the header rows: titles over values; the contract column shows for employees only
  TBandaReporte* m = p->AgregarBanda(TTipoBanda::btDatosMaestro, 2 * KFila + 3.78, QStringLiteral("MasterData1"));
  m->DataSet = KMaestro;
  m->Ajustar = true;
  m->MantenerJuntos = true;
  // Positions for an employee row, with the contract column starting at 755.904. AntesDeMaestro
  // only switches visibility and name width from row to row; it never moves a text.
  const double xNom = KColId, xCont = KColId + KNombreConContrato;
  Texto(m, QStringLiteral("MemoTitCodEmpl"), 0, 3.78, KColId, KFila, QStringLiteral("Identificación"), 8, true);
  Texto(m, QStringLiteral("MemoTitNombre"), xNom, 3.78, KNombreConContrato, KFila, QStringLiteral("Nombre"), 8, true);
  Texto(m, QStringLiteral("MemoTitNroCont"), xCont, 3.78, KColId, KFila, QStringLiteral("Nro. Contrato"), 8, true);
  Texto(m, QStringLiteral("MemoCodEmpl"), 0, 3.78 + KFila, KColId, KFila, Campo(KMaestro, "COD_EMPL"));
  t = Texto(m, QStringLiteral("MemoNombre"), xNom, 3.78 + KFila, KNombreConContrato, KFila,
            Campo(KMaestro, "DtfNmbEmpl") + QLatin1Char(' ') + Campo(KMaestro, "DtfApeEmpl"));
  t->Estiramiento = TEstiramiento::esEstirar;
  Texto(m, QStringLiteral("MemoNroCont"), xCont, 3.78 + KFila, KColId, KFila, Campo(KMaestro, "NRO_CONT"));

  // ---- mode "D": organisation-tree levels
  auto [h1, d1] = Detalle(p, 1);
  // The seven level columns share what the first two leave: (907.087 - 94.49 - 340.16) / 7 =
  // 67.491 each, so level 7 ends exactly at the right edge.
  const double wSec = 94.49, wNive = 340.16, wNiv = (KAncho - wSec - wNive) / 7;
  Titulo(h1, QStringLiteral("MemoTitRmtNive"), 0, wSec, QStringLiteral("Secuencial Nivel"));
  Titulo(h1, QStringLiteral("MemoTitNmbNive"), wSec, wNive, QStringLiteral("Nombre Nivel"));
  Celda(d1, QStringLiteral("MemoRmtNive"), 0, wSec, Campo(KDetalle, "RMT_NIVE"), TAlineacionH::ahDerecha);
  Celda(d1, QStringLiteral("MemoNmbNive"), wSec, wNive, Campo(KDetalle, "DtfNmbNive"));
  for (int i = 1; i <= 7; ++i) {
    const double x = wSec + wNive + (i - 1) * wNiv;
    Titulo(h1, QStringLiteral("MemoTitNiv%1").arg(i), x, wNiv, QStringLiteral("Nivel %1").arg(i));
    // The field name is numbered, so the expression is composed here instead of through Campo,
    // which takes a fixed name; level 3 gives [QryDetPzOrbel."COD_NIV3"].
    Celda(d1, QStringLiteral("MemoNiv%1").arg(i), x, wNiv, QStringLiteral("[%1.\"COD_NIV%2\"]").arg(KDetalle).arg(i),
          TAlineacionH::ahDerecha);
  }

  // ---- mode "C": cost centre and risk area
  auto [h2, d2] = Detalle(p, 2);
  // Cost centre and area split the rest evenly, (907.087 - 151.18) / 2 = 377.95 each. The
  // work-centre layout below reuses wEmp and gives its single column the whole remainder.
  const double wEmp = 151.18, wMitad = (KAncho - wEmp) / 2;
  Titulo(h2, QStringLiteral("MemoTitEmpOrig2"), 0, wEmp, QStringLiteral("Empresa Origen"));
  Titulo(h2, QStringLiteral("MemoTitCcos2"), wEmp, wMitad, QStringLiteral("Centro de Costo"));
  Titulo(h2, QStringLiteral("MemoTitArea2"), wEmp + wMitad, wMitad, QStringLiteral("Area de Riesgo"));
  Celda(d2, QStringLiteral("MemoEmpOrig2"), 0, wEmp, Campo(KDetalle, "EMP_ORIG"), TAlineacionH::ahDerecha);
  Celda(d2, QStringLiteral("MemoCcos2"), wEmp, wMitad, Campo(KDetalle, "COD_CCOS") + QLatin1Char(' ') + Campo(KDetalle, "DtfCNmbCost"));
  Celda(d2, QStringLiteral("MemoArea2"), wEmp + wMitad, wMitad,
        Campo(KDetalle, "COD_AREA") + QLatin1Char(' ') + Campo(KDetalle, "DtfNmbAreas"));

  // ---- mode "T": work centre
  auto [h3, d3] = Detalle(p, 3);
  Titulo(h3, QStringLiteral("MemoTitEmpOrig3"), 0, wEmp, QStringLiteral("Empresa Origen"));
  Titulo(h3, QStringLiteral("MemoTitCenp3"), wEmp, KAncho - wEmp, QStringLiteral("Centro de Trabajo"));
  Celda(d3, QStringLiteral("MemoEmpOrig3"), 0, wEmp, Campo(KDetalle, "EMP_ORIG"), TAlineacionH::ahDerecha);
  Celda(d3, QStringLiteral("MemoCenp3"), wEmp, KAncho - wEmp, Campo(KDetalle, "COD_CENP") + QLatin1Char(' ') + Campo(KDetalle, "dtfNmbCcenp"));

  // ---- summary: the count and the active filter
  TBandaReporte* res = p->AgregarBanda(TTipoBanda::btResumen, 56.69, QStringLiteral("ReportSummary1"));
  res->Ajustar = true;
  // The count runs over the MasterData1 band, so it gives header rows, not the assignment rows
  // under them.
  Texto(res, QStringLiteral("MemoRegistros"), 0, 7.56, KAncho, KFila, QStringLiteral("Número de Registros: [COUNT(MasterData1,0)]"), 8,
        true);
  Texto(res, QStringLiteral("MemoTitFiltro"), 0, 26.46, KAncho, KFila, QStringLiteral("Filtros de información QBE"), 8, true);
  t = Texto(res, QStringLiteral("MemoFiltro"), 0, 41.57, KAncho, KFila, QStringLiteral("[gStFiltQBE]"));
  // The filter text can be long. It is the last object in the band, so it can grow downwards
  // without covering another text, and the band is set to adjust with it.
  t->Estiramiento = TEstiramiento::esEstirar;
}

// The data module is held by reference and read whenever the report runs, so it must outlive this
// object.
TReportePzOrbel::TReportePzOrbel(TDtmPzOrbel& dtm, TDataSet* empresa, QObject* owner)
    : QObject(owner), FDtm(dtm), FEmpresa(empresa), FReporte(std::make_unique<TReporte>()) {
  setObjectName(QStringLiteral("frxRPzOrbel"));
  // the interface language finds the band engine's reports by this property
  setProperty("Reporte", QVariant::fromValue(FReporte.get()));
  // The layout comes first because Vincular looks bands up by name and installs no hook for one it
  // cannot find.
  DefinirReportePzOrbel(*FReporte);
  Vincular();
}

TReportePzOrbel::~TReportePzOrbel() = default;

void TReportePzOrbel::Vincular() {
  TReporte& r = *FReporte;
  r.AgregarDataSet(KDetalle, FDtm.QryDetPzOrbel);
  r.AgregarDataSet(KEmpresa, FEmpresa);
  r.AgregarDataSet(KMaestro, FDtm.QryPzOrbel);
  // Variables are answered on demand by the data module, so each run sees the user, program, mode
  // and filter of that moment rather than those at construction.
  r.OnGetValue = [this](const QString& n, QVariant& v) { return FDtm.VariableReporte(n, v); };
  if (TBandaReporte* b = r.BuscarBanda(QStringLiteral("MasterData1"))) b->OnBeforePrint = [this](TBandaReporte& b) { AntesDeMaestro(b); };
  if (TBandaReporte* b = r.BuscarBanda(QStringLiteral("ReportSummary1")))
    b->OnBeforePrint = [this](TBandaReporte& b) { AntesDeResumen(b); };
}

// Adapts the layout to the current header row before it prints. The changes stay on the shared
// report objects, so each property is set in both directions; otherwise a row that is not an
// employee's would leave the contract column hidden for the employees after it.
void TReportePzOrbel::AntesDeMaestro(TBandaReporte&) {
  TReporte& r = *FReporte;
  TField* tipo = FDtm.QryPzOrbel->FindField(QStringLiteral("TIP_PERS"));
  // A missing TIP_PERS field counts as not an employee, which hides the contract column and widens
  // the name.
  const bool empleado = tipo && tipo->AsString() == QLatin1String("E");
  for (const char* n : {"MemoNroCont", "MemoTitNroCont"})
    if (TObjetoReporte* o = r.BuscarObjeto(QLatin1String(n))) o->Visible = empleado;
  for (const char* n : {"MemoNombre", "MemoTitNombre"})
    if (TObjetoReporte* o = r.BuscarObjeto(QLatin1String(n))) o->Ancho = empleado ? KNombreConContrato : KNombreSinContrato;
  QVariant modo;
  FDtm.VariableReporte(QStringLiteral("gStAsoNive"), modo);
  const QString m = modo.toString();
  // Maps the mode letter to the number given to Detalle: "C" shows Header2 and DetailData2 and
  // hides pairs 1 and 3. Any other letter, or an empty mode, hides all three, leaving the header
  // rows alone.
  const std::pair<const char*, const char*> modos[] = {{"D", "1"}, {"C", "2"}, {"T", "3"}};
  for (const auto& [letra, n] : modos) {
    const bool ver = m == QLatin1String(letra);
    if (TBandaReporte* b = r.BuscarBanda(QStringLiteral("DetailData") + QLatin1String(n))) b->Visible = ver;
    if (TBandaReporte* b = r.BuscarBanda(QStringLiteral("Header") + QLatin1String(n))) b->Visible = ver;
  }
}

void TReportePzOrbel::AntesDeResumen(TBandaReporte&) {
  QVariant filtro;
  FDtm.VariableReporte(QStringLiteral("gStFiltQBE"), filtro);
  // A filter of blanks counts as none, and the heading is hidden together with the text so that it
  // never stands over an empty space.
  const bool hay = !filtro.toString().trimmed().isEmpty();
  for (const char* n : {"MemoTitFiltro", "MemoFiltro"})
    if (TObjetoReporte* o = FReporte->BuscarObjeto(QLatin1String(n))) o->Visible = hay;
}

// Runs `trabajo` with a progress window connected to the report engine. The work must be done
// before `trabajo` returns, because the connection and the window last only for this call.
void TReportePzOrbel::ConProgreso(QWidget* padre, const std::function<void()>& trabajo) {
  TFrmInfoP50 progreso(padre);
  // The record count is asked for only when the query is open; a closed one starts the window with
  // a total of 0.
  progreso.Inicializar(FDtm.QryPzOrbel->Active() ? FDtm.QryPzOrbel->RecordCount() : 0, true);
  progreso.MensajeDelProceso(QStringLiteral("Preparando el reporte..."));
  int mostrado = -1;
  FReporte->OnProgreso = [&](int hechos, int total) {
    // A few times a second is feedback enough; each repaint costs.
    if (hechos == 0 || hechos - mostrado >= 50 || hechos + 1 == total) {
      progreso.EmpleadoActualTerminado(hechos);
      // `hechos` counts finished records, so the one named is the next: 0 done shows "Registro 1".
      progreso.NombreItemActual(QStringLiteral("Registro %1").arg(hechos + 1), hechos + 1);
      mostrado = hechos;
      // The work occupies the interface thread, so pending events are handled here to let the
      // window repaint and receive clicks. Other queued events of the application run at this
      // point too.
      QCoreApplication::processEvents();
    }
    // Asked on each step, not only on the refreshed ones, so a request to stop does not wait for
    // the next refresh.
    return progreso.ContinuarProceso();
  };
  // The callback refers to the local window and counter, so it must be removed before they go.
  // Being declared after them, this guard is destroyed first, also when `trabajo` throws.
  struct TAlSalir {
    TReporte& R;
    ~TAlSalir() { R.OnProgreso = nullptr; }
  } alSalir{*FReporte};
  trabajo();
  progreso.Finalizar();
}

bool TReportePzOrbel::VistaPrevia(QWidget* padre) {
  // Page making is passed as a function, so the preview decides when it runs, and it then reports
  // progress over the same parent window.
  return MostrarVistaPrevia(*FReporte, padre, {}, [&] { ConProgreso(padre, [&] { FReporte->Preparar(); }); });
}

void TReportePzOrbel::Imprimir() {
  TCursorEspera espera;
  // The pages are prepared afresh on each call, so a print does not reuse those of an earlier
  // preview.
  ConProgreso(nullptr, [&] { FReporte->Preparar(); });
  FReporte->Imprimir();
}

bool TReportePzOrbel::PrepararPagina(QWidget* padre) { return PrepararPaginaReporte(*FReporte, padre); }

void TReportePzOrbel::ExportarPdf(const QString& ruta) {
  TCursorEspera espera;
  // Page by page: memory does not grow with the report's length (pages kept from an earlier
  // preparation would be stale: they go).
  FReporte->LiberarPreparado();
  // No Preparar call comes before this: the export makes its own pages while writing, and the
  // progress window follows that single pass.
  ConProgreso(nullptr, [&] { FReporte->ExportarPdfDirecto(ruta); });
}

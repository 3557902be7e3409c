// The module's report over the demo database on both engines: one run per level-association mode,
// read back from the PDF with pdftotext; the before-print rules (contract column, detail band per
// mode, filter lines); printing without a dialog.
#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QApplication>
#include <QPushButton>
#include <QLabel>
#include <QTimer>
#include <QPrinterInfo>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "BasesPrueba.h"
#include "Campos.h"
#include "ComunReporte.h"
#include "DPzOrbel.h"
#include "Dialogos.h"
#include "DlgPreparaPagina.h"
#include "InfoP50.h"
#include "RemoteServer.h"
#include "ReportePreparado.h"
#include "QLngDefi.h"
#include "ReportePzOrbel.h"
#include "ServidorAplicacion.h"
#include "ServidorDelegado.h"
#include "VistaPreviaReporte.h"

namespace {

// Answers the data module's questions about the form from plain fields, so a test changes company
// or mode by assigning them before the queries open. The two display calls do nothing, as there
// are no widgets to update.
class TFormaPrueba : public IFormaPzOrbel {
 public:
  int Empresa = 1;
  QString Modo = "D";
  // Not owned: SetUp points it at the fixture's company dataset.
  TDataSet* Empresas = nullptr;
  int EmpresaActual() const override { return Empresa; }
  QString TipoAplicacion() const override { return "NM"; }
  QString SeleccionTipoPersona() const override { return {}; }
  QString AsociacionNiveles() const override { return Modo; }
  QString CodigoUsuario() const override { return "PRUEBA"; }
  QString CodigoPrograma() const override { return "QPzOrbel"; }
  TDataSet* EmpresasForma() const override { return Empresas; }
  void ToggleNroCont(bool) override {}
  void MostrarEtiquetasIdentificacion(bool, bool) override {}
};

// Counts the server's reads per provider.
class TContadorLecturas : public TServidorDelegado {
 public:
  using TServidorDelegado::TServidorDelegado;
  // Keyed by provider name; value() gives 0 for a provider that was not asked.
  QHash<QString, int> Lecturas;
  TDataPacket AS_GetRecords(const QString& p, int c, int o, const QString& t, const TPacketParams& pr) override {
    // Counted before the call is passed on, so a read that throws counts too.
    ++Lecturas[p];
    return TServidorDelegado::AS_GetRecords(p, c, o, t, pr);
  }
};

// Wires the module as an application would: data module and report read through a local connection
// whose server is wrapped by the read counter. Abrir loads a company and mode, and Elementos looks
// at the prepared pages. Db is a second way into the same database, for changing rows and counting
// them without touching the counter.
class PruebaReportePzOrbel : public PruebaMotor {
 protected:
  void SetUp() override {
    PruebaMotor::SetUp();
    // A skip or fatal failure in the base SetUp just returns here, so it must be checked before
    // Base is used.
    if (IsSkipped() || HasFatalFailure()) return;
    Contador = std::make_shared<TContadorLecturas>(std::make_shared<TServidorAplicacion>(Base->Config()));
    Conexion = std::make_unique<TLocalConnection>(Contador);
    Conexion->Open();
    Empresa = std::make_unique<TClientDataSet>();
    Empresa->setObjectName("CdsGnEmpre");
    Empresa->SetRemoteServer(Conexion.get());
    Empresa->SetProviderName("DtsPTemporal");
    // Set before the data module is built, because that module is handed Forma in its constructor.
    Forma.Empresas = Empresa.get();
    Dtm = std::make_unique<TDtmPzOrbel>(Forma, Conexion.get());
    Reporte = std::make_unique<TReportePzOrbel>(*Dtm, Empresa.get());
    // A fixed clock makes the printed stamp predictable: the tests look for "Fecha: 05/03/2024"
    // and "Hora: 14:07:09".
    Reporte->frxRPzOrbel().FijarFechaHora(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    Db = Base->Conectar();
  }
  // What the form does at a company change and its first query.
  void Abrir(int empresa, const QString& modo, const QString& criterio = {}) {
    // The form's answers change first, so whatever the data module asks during the steps below
    // concerns the new company and mode.
    Forma.Empresa = empresa;
    Forma.Modo = modo;
    Empresa->Close();
    Empresa->SetCommandText(QStringLiteral("SELECT COD_EMPR, INI_EMPR, NOM_EMPR, BMP_REPO, NIT_EMPR, PAI_EMPR FROM GN_EMPRE "
                                           "WHERE COD_EMPR = %1").arg(empresa));
    Empresa->Open();
    Dtm->gStDigifFGN = Dtm->VerDigiFlags(empresa, "Q0000008").toString();
    Dtm->ActualizarConsultaDetalle();
    Dtm->QryPzOrbel->Close();
    // one company's rows (before the marker, so it is no query-by-example criterion)
    QStringList sql = SentenciaPzOrbel();
    // The marker is the last line of the statement, so inserting at size - 1 puts the company
    // condition just before it. With 10 lines the condition takes index 9, the marker moves to 10
    // and a criterion lands at 11, after the marker, where it counts as the user's filter.
    sql.insert(sql.size() - 1, QStringLiteral("  AND (A.COD_EMPR = %1)").arg(empresa));
    if (!criterio.isEmpty()) sql << criterio;
    Dtm->QryPzOrbel->SetSQL(sql);
    Dtm->QryPzOrbel->Params().ParamByName("PST_TIP_APLI").SetValue("NM");
    Dtm->QryPzOrbel->Open();
  }
  // First column of the first row. A query without rows gives -1, which cannot be mistaken for a
  // count of 0.
  int Cuenta(const QString& sql) {
    QSqlQuery q = Db->Ejecutar(sql);
    return q.next() ? q.value(0).toInt() : -1;
  }
  // The prepared text lines of one report object, over all pages (the PDF export keeps no pages:
  // the report is prepared for a look when nothing is prepared).
  std::vector<TElementoPreparado> Elementos(const QString& objeto) {
    // Pages already prepared are reused as they are, so a test that changes data or paper after a
    // preparation must call Preparar itself before looking here. A text that wraps gives one
    // element per line, so the size equals the number of rows just for texts that fit on one line.
    if (Reporte->frxRPzOrbel().PaginasPreparadas() == 0) Reporte->frxRPzOrbel().Preparar();
    std::vector<TElementoPreparado> r;
    for (const TPaginaPreparada& p : Reporte->frxRPzOrbel().Preparado().Paginas)
      for (const TElementoPreparado& e : p.Elementos)
        if (e.Objeto == objeto && e.Tipo == TElementoPreparado::eTexto) r.push_back(e);
    return r;
  }

  // Members are destroyed from the bottom up: the report goes before the data module, that one
  // before Forma and the company dataset, and those before the connection they use. Keep this
  // order when adding members.
  std::shared_ptr<TContadorLecturas> Contador;
  std::unique_ptr<TLocalConnection> Conexion;
  std::unique_ptr<TClientDataSet> Empresa;
  TFormaPrueba Forma;
  std::unique_ptr<TDtmPzOrbel> Dtm;
  std::unique_ptr<TReportePzOrbel> Reporte;
  std::unique_ptr<TMotor> Db;
  QTemporaryDir Dir;
  // With QVX_GUARDAR_PDF set, the folder is kept and its path printed, so the PDFs can be opened
  // by hand. This has to happen before Dir is destroyed, which otherwise deletes them.
  void TearDown() override {
    if (qEnvironmentVariableIsSet("QVX_GUARDAR_PDF") && Dir.isValid()) Dir.setAutoRemove(false), std::printf("PDF en %s\n", qPrintable(Dir.path()));
  }
};

struct TCasoModo {
  int Empresa;
  const char* Modo;
  const char* Titulo;       // a column title of the mode's band
  const char* NombreCampo;  // the assignment row's name the band prints
  const char* Ajenos[3];    // titles of the other modes' bands
};

// Each mode runs on a company of its own. The band of mode "D" is recognised by two titles,
// "Secuencial Nivel" and "Nivel 1", so the other two rows list both as foreign.
const TCasoModo KModos[] = {
    {1, "D", "Secuencial Nivel", "DtfNmbNive", {"Centro de Costo", "Area de Riesgo", "Centro de Trabajo"}},
    {2, "C", "Area de Riesgo", "DtfCNmbCost", {"Secuencial Nivel", "Nivel 1", "Centro de Trabajo"}},
    {3, "T", "Centro de Trabajo", "dtfNmbCcenp", {"Secuencial Nivel", "Nivel 1", "Area de Riesgo"}},
};

// Takes the expected values from the datasets and from direct counts, then compares them with the
// PDF text and with the prepared elements. A failed ASSERT ends the test, so the modes after it do
// not run.
TEST_P(PruebaReportePzOrbel, CadaModoImprimeSuBandaDeDetalleYSeLeeEnElPdf) {
  for (const TCasoModo& c : KModos) {
    SCOPED_TRACE(c.Modo);
    Abrir(c.Empresa, c.Modo);
    ASSERT_FALSE(Dtm->QryPzOrbel->IsEmpty());
    // a name of the first person's assignments, as the data module gives it
    Dtm->QryPzOrbel->First();
    QString nombreDetalle;
    // Stops at the first assignment that has a name; blank ones are passed over, since an empty
    // string would be found in any text and prove nothing.
    for (Dtm->QryDetPzOrbel->First(); !Dtm->QryDetPzOrbel->Eof() && nombreDetalle.isEmpty(); Dtm->QryDetPzOrbel->Next())
      nombreDetalle = Dtm->QryDetPzOrbel->FieldByName(c.NombreCampo)->AsString().trimmed();
    ASSERT_FALSE(nombreDetalle.isEmpty());
    const QString nombreEmpresa = Empresa->FieldByName("NOM_EMPR")->AsString().trimmed();
    // Converted to an integer because arg() writes a double with six significant digits: 900123456
    // would become 9.00123e+08 and never match the printed number.
    const qint64 nit = qint64(Empresa->FieldByName("NIT_EMPR")->AsFloat());
    // A header row is the one whose association columns all hold their "none" value, -1 or 0; the
    // other rows of a person are assignments.
    const int cabeceras = Cuenta(QStringLiteral("SELECT COUNT(*) FROM PZ_ORBEL WHERE COD_EMPR = %1 AND TIP_APLI = 'NM' AND COD_ARBO = -1 "
                                                "AND IDE_ARBO = '-1' AND RMT_NIVE = -1 AND COD_CCOS = 0 AND COD_AREA = 0 AND COD_CENP = 0")
                                     .arg(c.Empresa));
    const int empleados = Cuenta(QStringLiteral("SELECT COUNT(*) FROM PZ_ORBEL WHERE COD_EMPR = %1 AND TIP_APLI = 'NM' AND COD_ARBO = -1 "
                                                "AND IDE_ARBO = '-1' AND RMT_NIVE = -1 AND COD_CCOS = 0 AND COD_AREA = 0 AND COD_CENP = 0 "
                                                "AND TIP_PERS = 'E'")
                                     .arg(c.Empresa));
    // Both kinds of person are needed: without employees the contract column could not show, and
    // without others the wide name could not be told from the narrow one.
    ASSERT_GT(empleados, 0);
    ASSERT_LT(empleados, cabeceras) << "the demo should have external persons too";

    const QString pdf = Dir.filePath(QStringLiteral("modo%1.pdf").arg(c.Modo));
    Reporte->ExportarPdf(pdf);
    const QString texto = TextoPdf(pdf);
    // Cut to 3000 characters to keep the failure messages readable.
    const std::string muestra = texto.left(3000).toStdString();
    for (const QString& esperado :
         {nombreEmpresa, QStringLiteral("NIT: %1").arg(nit), QStringLiteral("Nómina - Asignación de Niveles por Empleado para Encargos"),
          QStringLiteral("Reporte Asignación de Niveles por Empleado para Encargos"), QStringLiteral("Página: 1"),
          QStringLiteral("Fecha: 05/03/2024"), QStringLiteral("Hora: 14:07:09"), QStringLiteral("Quorvex: QPzOrbel"),
          QStringLiteral("Usuario: PRUEBA"), QStringLiteral("Quorvex by Orvandel"), QStringLiteral("Veltrane"),
          QStringLiteral("Tipo Persona"), QStringLiteral("Empleado"), QStringLiteral("Tercero"), QStringLiteral("Identificación"),
          QStringLiteral("Nro. Contrato"), QString::fromLatin1(c.Titulo), nombreDetalle,
          QStringLiteral("Número de Registros: %1").arg(cabeceras)})
      EXPECT_TRUE(texto.contains(esperado)) << esperado.toStdString() << "\n" << muestra;
    for (const char* ajeno : c.Ajenos) EXPECT_FALSE(texto.contains(QLatin1String(ajeno))) << ajeno;
    // no filter: both filter lines are hidden
    EXPECT_FALSE(texto.contains("Filtros de información QBE"));
    EXPECT_EQ(Reporte->frxRPzOrbel().PaginasPreparadas(), 0) << "the export streams its pages";
    // The export left no pages behind, so they are prepared again to learn how many there are; the
    // PDF must contain that last page number.
    Reporte->frxRPzOrbel().Preparar();
    const int paginas = Reporte->frxRPzOrbel().PaginasPreparadas();
    EXPECT_TRUE(texto.contains(QStringLiteral("Página: %1").arg(paginas)));
    // In points, 260 / 25.4 * 72 = 737.0 and 279.4 / 25.4 * 72 = 792.
    EXPECT_TRUE(Ejecutar("pdfinfo", {pdf}).contains(QRegularExpression("Page size: +737(\\.\\d+)? x 792 pts"))) << "260 x 279.4 mm";

    // one row per header row; the contract column only for employees, with the name's two widths
    EXPECT_EQ(int(Elementos("MemoCodEmpl").size()), cabeceras);
    EXPECT_EQ(int(Elementos("MemoTitNroCont").size()), empleados);
    int anchos = 0, estrechos = 0;
    for (const TElementoPreparado& e : Elementos("MemoTitNombre")) {
      // At 96 pixels per inch 755.905 is 200 mm and 604.724 is 160 mm: the name gives up 40 mm
      // where the contract number is printed. A box of another width joins neither count, so the
      // sums below would not match.
      if (std::abs(e.Caja.width() - 755.905) < 0.01) ++anchos;
      else if (std::abs(e.Caja.width() - 604.724) < 0.01) ++estrechos;
    }
    EXPECT_EQ(estrechos, empleados);
    EXPECT_EQ(anchos, cabeceras - empleados);
  }
}

// The longest names the columns hold: a wrapped company name pushes the NIT line down, a wrapped
// level name makes its whole row taller; nothing is clipped or printed over another line.
TEST_P(PruebaReportePzOrbel, LosNombresLargosCrecenSinMontarse) {
  const QString empresa = QStringLiteral("CORPORACION NACIONAL DE SERVICIOS INTEGRALES DE INGENIERIA Y MONTAJES NORTE SA");
  const QString nivel = QStringLiteral("DIRECCION REGIONAL DE OPERACIONES LOGISTICAS Y MANTENIMIENTO PREVENTIVO DE LA ZONA ANDINA");
  // The lengths guard the literals: a shortened name might fit on one line, and the test would no
  // longer exercise wrapping.
  ASSERT_EQ(empresa.size(), 78);
  ASSERT_EQ(nivel.size(), 89);
  // Both names are changed before Abrir, so the datasets opened there already carry them.
  Db->Ejecutar(QStringLiteral("UPDATE GN_EMPRE SET NOM_EMPR = '%1' WHERE COD_EMPR = 1").arg(empresa));
  Db->Ejecutar(QStringLiteral("UPDATE GN_NIVEL SET NOM_NIVE = '%1' WHERE COD_EMPR = 1").arg(nivel));
  Abrir(1, "D");
  const QString pdf = Dir.filePath(QStringLiteral("largos.pdf"));
  Reporte->ExportarPdf(pdf);
  const QStringList lineas = TextoPdf(pdf).split(QLatin1Char('\n'));
  // First PDF line that contains the text, or a null string, which the isEmpty checks read as not
  // printed.
  auto conTexto = [&](const QString& t) {
    for (const QString& l : lineas)
      if (l.contains(t)) return l;
    return QString();
  };
  const QString nit = conTexto(QStringLiteral("NIT: "));
  ASSERT_FALSE(nit.isEmpty());
  // Texts at the same height come out of pdftotext on one line, so a piece of the name beside the
  // NIT would mean the two were printed over each other.
  EXPECT_FALSE(nit.contains(QStringLiteral("NORTE"))) << nit.toStdString();
  EXPECT_FALSE(conTexto(QStringLiteral("CORPORACION NACIONAL")).isEmpty());
  EXPECT_FALSE(conTexto(QStringLiteral("NORTE SA")).isEmpty()) << "the name's second line is printed";
  EXPECT_FALSE(conTexto(QStringLiteral("DIRECCION REGIONAL")).isEmpty());
  EXPECT_FALSE(conTexto(QStringLiteral("ZONA ANDINA")).isEmpty()) << "the level name's second line is printed";

  // Every line of the company name lies above the NIT; every line of a level name inside its cell,
  // and the cells of that row as tall as it.
  double fondoNombre = 0;
  // Y is the baseline of a line, so the largest Y belongs to the lowest line of the name.
  for (const TElementoPreparado& e : Elementos("MemoNomEmpr")) fondoNombre = std::max(fondoNombre, double(e.Y));
  ASSERT_FALSE(Elementos("MemoNitEmpr").empty());
  EXPECT_GT(Elementos("MemoNitEmpr").front().Caja.top(), fondoNombre);
  const auto niveles = Elementos("MemoNmbNive");
  ASSERT_FALSE(niveles.empty());
  for (const TElementoPreparado& e : niveles) {
    EXPECT_FALSE(e.Recortar) << e.Cadena.toStdString();
    // Takes 0.7 of the line height as the part above the baseline. With Alto 12 and a baseline 10
    // below the cell's top, the glyphs start at 10 - 8.4 = 1.6, inside the cell.
    EXPECT_GT(e.Y - e.Alto * 0.7, e.Caja.top()) << e.Cadena.toStdString();
    EXPECT_LT(e.Y, e.Caja.bottom()) << e.Cadena.toStdString();
  }
  QRectF fila;
  // Just the first line of a wrapped name starts with this word, but its box is that of the whole
  // cell. If none matches, the rectangle stays empty and the height check fails.
  for (const TElementoPreparado& e : niveles)
    if (e.Cadena.startsWith(QStringLiteral("DIRECCION"))) fila = e.Caja;
  EXPECT_GT(fila.height(), 2 * 12.0) << "a wrapped level name makes its row taller";
  // Cells of one row share their top edge, which is how the neighbour of the level name is found.
  for (const TElementoPreparado& e : Elementos("MemoRmtNive"))
    if (std::abs(e.Caja.top() - fila.top()) < 0.01) {
      EXPECT_NEAR(e.Caja.height(), fila.height(), 1e-3);
    }
}

// Each name is asked of the server once per key while the header rows stay open: the report's
// passes over the rows and its bookmarks ask nothing again; new header rows ask afresh.
TEST_P(PruebaReportePzOrbel, CadaNombreSePideUnaVezPorClave) {
  Abrir(1, "D");
  // One level key is company of origin, level, tree identifier and tree code; header rows, with
  // level -1, name no level.
  const int niveles = Cuenta(QStringLiteral("SELECT COUNT(*) FROM (SELECT DISTINCT EMP_ORIG, RMT_NIVE, IDE_ARBO, COD_ARBO FROM PZ_ORBEL "
                                            "WHERE COD_EMPR = 1 AND TIP_APLI = 'NM' AND RMT_NIVE <> -1) X"));
  // A person is a code plus a type, as the same code may appear under both types. The two person
  // providers are therefore added up before comparing with this count.
  const int personas = Cuenta(QStringLiteral("SELECT COUNT(*) FROM (SELECT DISTINCT COD_EMPL, TIP_PERS FROM PZ_ORBEL "
                                             "WHERE COD_EMPR = 1 AND TIP_APLI = 'NM') X"));
  ASSERT_GT(niveles, 1);
  Reporte->frxRPzOrbel().Preparar();
  // A copy, which later reads do not change; it also includes what Abrir itself read.
  const QHash<QString, int> primera = Contador->Lecturas;
  EXPECT_LE(primera.value("DtsPGnNivel"), niveles);
  EXPECT_LE(primera.value("DtsPNmContr") + primera.value("DtsPGnTerce"), personas);
  Reporte->frxRPzOrbel().Preparar();
  // The second pass must match exactly. A provider this mode does not use compares 0 with 0.
  for (const char* p : {"DtsPGnNivel", "DtsPNmContr", "DtsPGnTerce", "DtsPGnccost", "DtsPNmCenp", "DtsPSoArea"})
    EXPECT_EQ(Contador->Lecturas.value(p), primera.value(p)) << p;
  // A renamed level shows once the header rows are opened again.
  Db->Ejecutar(QStringLiteral("UPDATE GN_NIVEL SET NOM_NIVE = 'NIVEL RENOMBRADO' WHERE COD_EMPR = 1"));
  Abrir(1, "D");
  // Without this call Elementos would return the pages of the earlier preparation, with the old
  // name.
  Reporte->frxRPzOrbel().Preparar();
  bool visto = false;
  for (const TElementoPreparado& e : Elementos("MemoNmbNive")) visto = visto || e.Cadena == "NIVEL RENOMBRADO";
  EXPECT_TRUE(visto);
}

// A long preparation shows the progress window over the header rows; "Detener Proceso" stops it,
// and the stopped export leaves the earlier file as it was.
TEST_P(PruebaReportePzOrbel, LaPreparacionMuestraSuProgresoYSePuedeDetener) {
  Abrir(1, "D");
  const QString pdf = Dir.filePath(QStringLiteral("progreso.pdf"));
  Reporte->ExportarPdf(pdf);
  // The helper's QFile closes on return, so the file is not held open while the next export runs.
  const QByteArray antes = [&] {
    QFile f(pdf);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  ASSERT_FALSE(antes.isEmpty());
  int vistas = 0;
  QString contador;
  // Queued now, it fires when the export below first processes events, which is the moment the
  // progress window can be found. The captured locals outlive the export.
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<TFrmInfoP50*>(w); p && p->isVisible()) {
        ++vistas;
        // Read before the click, while the preparation is still under way.
        contador = p->LblContador->text();
        p->BtnDetener->click();
      }
  });
  try {
    Reporte->ExportarPdf(pdf);
    ADD_FAILURE() << "the export was not stopped";
  } catch (const EReporte& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("La preparación del reporte se detuvo a pedido del usuario."));
  }
  // Zero would mean that the timer ran with no visible progress window, or did not run at all.
  EXPECT_EQ(vistas, 1);
  EXPECT_TRUE(contador.endsWith(QStringLiteral(" de %1").arg(Dtm->QryPzOrbel->RecordCount()))) << contador.toStdString();
  QFile f(pdf);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), antes) << "a stopped export changes no file";
  // Hidden windows are listed too, so this demands that the window was destroyed, not merely
  // closed.
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(qobject_cast<TFrmInfoP50*>(w)) << "the window goes";
}

TEST_P(PruebaReportePzOrbel, ElFiltroQbeSeImprimeSoloCuandoHayFiltro) {
  // The criterion goes after the marker, so it counts as a user filter, unlike the company
  // condition, which must not bring up the filter lines.
  Abrir(1, "D", QStringLiteral("  AND (A.TIP_PERS = 'T')"));
  QVariant filtro;
  ASSERT_TRUE(Dtm->VariableReporte("gStFiltQBE", filtro));
  ASSERT_FALSE(filtro.toString().trimmed().isEmpty());
  const QString pdf = Dir.filePath("filtro.pdf");
  Reporte->ExportarPdf(pdf);
  const QString texto = TextoPdf(pdf);
  EXPECT_TRUE(texto.contains("Filtros de información QBE")) << texto.toStdString();
  // The first 20 characters are enough, and a long filter that wraps in the PDF is still found.
  EXPECT_TRUE(texto.contains(filtro.toString().trimmed().left(20))) << filtro.toString().toStdString();
  for (const TElementoPreparado& e : Elementos("MemoTipPers")) EXPECT_EQ(e.Cadena, "Tercero");
  // With no employee among the rows, the contract column must not appear at all.
  EXPECT_TRUE(Elementos("MemoTitNroCont").empty());
  EXPECT_EQ(int(Elementos("MemoCodEmpl").size()), Dtm->QryPzOrbel->RecordCount());
  EXPECT_TRUE(texto.contains(QStringLiteral("Número de Registros: %1").arg(Dtm->QryPzOrbel->RecordCount())));
}

TEST_P(PruebaReportePzOrbel, ImprimeSinDialogoYLaPaginaSeConfigura) {
  Abrir(1, "D");
  TReporte& r = Reporte->frxRPzOrbel();
  auto dialogos = std::make_shared<TDialogosPrueba>();
  // Returns the service in use until now, which is put back at the end so later tests do not
  // inherit this script.
  auto previo = FijarDialogos(dialogos);
  // Runs on machines without a printer, and before ArchivoImpresion is set: printing into a file
  // further down works there too.
  if (QPrinterInfo::availablePrinterNames().isEmpty()) {
    // no printer: a clear error, nothing asked
    try {
      Reporte->Imprimir();
      ADD_FAILURE() << "printing without a printer succeeded";
    } catch (const EReporte& e) {
      EXPECT_TRUE(e.Message().contains("impresora")) << e.Message().toStdString();
    }
  }
  // the page set-up goes to landscape letter; printing (into a file) follows it without any dialog
  dialogos->ResponderModal(
      [](QDialog& d) {
        auto& dlg = dynamic_cast<TDlgPreparaPagina&>(d);
        dlg.SpnAncho->setValue(215.9);
        dlg.SpnAlto->setValue(279.4);
        dlg.RbHorizontal->setChecked(true);
        dlg.accept();
      },
      QDialog::Accepted);
  ASSERT_TRUE(Reporte->PrepararPagina());
  EXPECT_TRUE(r.Paginas().front()->Horizontal);
  r.ArchivoImpresion = Dir.filePath("impreso.pdf");
  // Dialogs recorded so far, the page set-up included; an equal count after printing proves that
  // nothing was asked.
  const int modales = int(dialogos->Registro().size());
  Reporte->Imprimir();
  EXPECT_EQ(int(dialogos->Registro().size()), modales) << "printing asked something";
  const QString texto = TextoPdf(r.ArchivoImpresion);
  EXPECT_TRUE(texto.contains("Reporte Asignación de Niveles por Empleado para Encargos")) << texto.left(500).toStdString();
  // Landscape swaps the sides typed above: 279.4 mm is 792 points wide and 215.9 mm is 612 high.
  EXPECT_TRUE(Ejecutar("pdfinfo", {r.ArchivoImpresion}).contains("792 x 612 pts"));
  FijarDialogos(previo);
}

// A4 portrait leaves 190 mm for the 240 mm design: the whole design is reduced to that width, the
// right column and the last levels included, and the preview says so.
TEST_P(PruebaReportePzOrbel, UnPapelAngostoReduceElDisenoSinCortarlo) {
  Abrir(1, "D");
  TReporte& r = Reporte->frxRPzOrbel();
  auto dialogos = std::make_shared<TDialogosPrueba>();
  auto previo = FijarDialogos(dialogos);
  dialogos->ResponderModal(
      [](QDialog& d) {
        auto& dlg = dynamic_cast<TDlgPreparaPagina&>(d);
        dlg.SpnAncho->setValue(210);
        dlg.SpnAlto->setValue(297);
        dlg.RbVertical->setChecked(true);
        dlg.accept();
      },
      QDialog::Accepted);
  ASSERT_TRUE(Reporte->PrepararPagina());
  FijarDialogos(previo);
  const QString pdf = Dir.filePath(QStringLiteral("a4.pdf"));
  Reporte->ExportarPdf(pdf);
  // 210 mm is 595.28 points, hence the optional decimals, and 297 mm rounds to 842.
  EXPECT_TRUE(Ejecutar("pdfinfo", {pdf}).contains(QRegularExpression("Page size: +595(\\.\\d+)? x 842 pts")));
  const QString texto = TextoPdf(pdf);
  for (const char* t : {"Página: 1", "Hora: 14:07:09", "Nro. Contrato", "Nivel 6", "Nivel 7", "Quorvex: QPzOrbel", "Veltrane"})
    EXPECT_TRUE(texto.contains(QString::fromUtf8(t))) << t;
  r.Preparar();
  // The 10 mm margins leave 210 - 20 = 190 of the paper and 260 - 20 = 240 of the design, a scale
  // of 0.7917, which the preview reports as 79 %.
  const double escala = 190.0 / 240.0;
  // The right margin's edge, 200 mm from the paper's left side, or about 756 pixels.
  const double derecha = (210 - 10) * KPixelesPorMm;
  for (const TPaginaPreparada& p : r.Preparado().Paginas) {
    EXPECT_NEAR(p.Escala, escala, 1e-3);
    for (const TElementoPreparado& e : p.Elementos) {
      // A text is bounded by its cell's box; the other elements carry their own position and
      // width.
      const double fin = e.Tipo == TElementoPreparado::eTexto ? e.Caja.right() : e.X + e.Ancho;
      EXPECT_LE(fin, derecha + 0.5) << e.Objeto.toStdString();
    }
  }
  TVistaPreviaReporte v(r);
  // The preview is never shown here, so isVisible would be false in any case; isVisibleTo tells
  // whether the label would appear with its window.
  EXPECT_TRUE(v.LblEstado->isVisibleTo(&v));
  EXPECT_EQ(v.LblEstado->text(), QStringLiteral("El diseño es más ancho que el papel: se imprime reducido al 79 % para caber en el "
                                                "ancho imprimible."));
  // Back to the design's own paper: nothing reduced, nothing said.
  r.Paginas().front()->AnchoPapel = 260;
  r.Preparar();
  EXPECT_EQ(r.Preparado().Paginas.front().Escala, 1);
  TVistaPreviaReporte ancha(r);
  EXPECT_FALSE(ancha.LblEstado->isVisibleTo(&ancha));
}

TEST_P(PruebaReportePzOrbel, ElIdiomaDeLaInterfazTraduceSusTextos) {
  // the interface language finds the report through the component's "Reporte" property
  const QVariant v = Reporte->property("Reporte");
  // The exact type matters: value<TReporte*>() on a variant that cannot convert gives a null
  // pointer.
  ASSERT_EQ(v.metaType(), QMetaType::fromType<TReporte*>());
  TReporte* r = v.value<TReporte*>();
  ASSERT_EQ(r, &Reporte->frxRPzOrbel());
  // An empty result leaves a text as it is. The translation changes the report's design, so it has
  // to come before Preparar, which copies the texts into the pages.
  TraducirTextosReporte(*r, [](const QString& s) -> std::optional<QString> {
    if (s.trimmed().toUpper() == "TIPO PERSONA") return QStringLiteral("Person type");  // as the dictionary matches
    return std::nullopt;
  });
  Abrir(1, "D");
  r->Preparar();
  EXPECT_TRUE(r->Preparado().Paginas[0].Textos().contains("Person type"));
  EXPECT_FALSE(r->Preparado().Paginas[0].Textos().contains("Tipo Persona"));
}

// TEST_P only defines the bodies; this instantiation makes them run, once per engine.
QVX_INSTANTIAR_MOTORES(PruebaReportePzOrbel);

}  // namespace

// The band engine: expressions, pagination, stretching, groups, details following their master,
// counts, hidden bands and keep-together, on small in-memory datasets.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>

#include "Campos.h"
#include "DataSet.h"
#include "ExpresionReporte.h"
#include "Reporte.h"
#include "ReportePreparado.h"

namespace {

// Employees (master) and their assignments (detail, following the master through AfterScroll).
struct TDatosPrueba {
  TDataSet Empl, Asig;
  explicit TDatosPrueba(int empleados = 3, int asignacionesPorEmpleado = 2) {
    Empl.setObjectName("Empl");
    Empl.FieldDefs().Add("COD", TFieldType::ftInteger);
    Empl.FieldDefs().Add("NOM", TFieldType::ftString, 40);
    Empl.FieldDefs().Add("TIPO", TFieldType::ftString, 1);
    Empl.FieldDefs().Add("SUELDO", TFieldType::ftFloat);
    Empl.CreateDataSet();
    // The first half of the employees, rounded up, gets type E and the rest T: with 5, (5 + 1) / 2
    // = 3 gives E E E T T; with 4, integer division gives 2 and E E T T. Equal types stay
    // together, so a group on TIPO changes once.
    for (int i = 1; i <= empleados; ++i)
      Empl.AppendRecord({i, QStringLiteral("Persona %1").arg(i), i <= (empleados + 1) / 2 ? "E" : "T", 1000.5 * i});
    Asig.setObjectName("Asig");
    Asig.FieldDefs().Add("COD", TFieldType::ftInteger);
    Asig.FieldDefs().Add("NIVEL", TFieldType::ftString, 40);
    Asig.CreateDataSet();
    for (int i = 1; i <= empleados; ++i)
      for (int j = 1; j <= asignacionesPorEmpleado; ++j) Asig.AppendRecord({i, QStringLiteral("Nivel %1.%2").arg(i).arg(j)});
    // The filter reads the current record of Empl, so with Empl on person 2 Asig shows only «Nivel
    // 2.1» and «Nivel 2.2». Both handlers capture this, so a copied or moved TDatosPrueba would
    // still work on the datasets of the old one.
    Asig.OnFilterRecord = [this](TDataSet& ds, bool& acepta) {
      acepta = ds.FieldByName("COD")->AsInteger() == Empl.FieldByName("COD")->AsInteger();
    };
    Asig.SetFiltered(true);
    Empl.AfterScroll = [this](TDataSet&) { Asig.Refilter(); };
    // This comes last so that the AfterScroll handler is already in place: going to person 1 also
    // refilters Asig to that person's assignments.
    Empl.First();
  }
};

// A one-page report that prints the name of each employee, to which the tests add their own bands.
// P and Maestro point to objects owned by R. R in turn holds pointers to the datasets of the
// TDatosPrueba it was given, so the tests declare that one first and it outlives the report.
struct TReporteBasico {
  TReporte R;
  TPaginaReporte* P;
  TBandaReporte* Maestro;
  explicit TReporteBasico(TDatosPrueba& d, double altoPapelMm = 100) {
    R.AgregarDataSet("QryEmpl", &d.Empl);
    R.AgregarDataSet("QryAsig", &d.Asig);
    // A fixed date and time make the result of [DATE] and [TIME] predictable: 05/03/2024 14:07:09.
    R.FijarFechaHora(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    P = R.AgregarPagina("Page1");
    P->AnchoPapel = 150;
    P->AltoPapel = altoPapelMm;
    Maestro = P->AgregarBanda(TTipoBanda::btDatosMaestro, 20, "MasterData1");
    Maestro->DataSet = "QryEmpl";
    Maestro->AgregarTexto(0, 0, 300, 20, "[QryEmpl.\"NOM\"]", "MemoNom");
  }
  // Each call prepares the report again, so a test can change a property and call it a second time
  // to compare the results. One list is returned per page, and a wrapped text gives one entry per
  // line.
  std::vector<QStringList> TextosPorPagina() {
    R.Preparar();
    std::vector<QStringList> r;
    for (const TPaginaPreparada& p : R.Preparado().Paginas) r.push_back(p.Textos());
    return r;
  }
  QStringList Todos() {
    QStringList r;
    for (const QStringList& p : TextosPorPagina()) r << p;
    return r;
  }
};

TEST(MotorReporte, ExpresionesDeTextos) {
  TDatosPrueba d;
  TReporteBasico rb(d);
  d.Empl.FieldByName("TIPO")->OnGetText = [](TField& f, QString& t, bool) { t = f.AsString() == "E" ? "Empleado" : "Tercero"; };
  rb.R.DeclararVariable("gStSinValor", " Globales");
  rb.R.DeclararVariable("gDoble", " Reporte", "gBase * 2");
  // Returning false tells the report that the handler does not know the name, and the declared
  // variables are then used. gDoble is worked out from its expression, which asks here for gBase:
  // 21 * 2 = 42. gStSinValor has no expression and prints as nothing.
  rb.R.OnGetValue = [](const QString& n, QVariant& v) {
    if (n == "gStCodUsua") {
      v = "ADMIN";
    } else if (n == "gBase") {
      v = 21;
    } else {
      return false;
    }
    return true;
  };
  // The cases call it as Doblar and as doblar, since case does not matter in function names:
  // 1000.5 gives 2001 and 2 gives 4. QVariantList::value returns an empty variant when the
  // argument is missing, so a call without arguments would give 0 rather than read past the list.
  rb.R.RegistrarFuncion({"Doblar", "Pruebas", "Dobla un número", "Function Doblar(x:Extended):Extended;",
                         [](const QVariantList& a) { return QVariant(a.value(0).toDouble() * 2); }});
  // The last cases fix what counts as an expression. Text outside brackets is left alone, doubled
  // quotes included; an unclosed bracket and a blank pair are printed as they stand; and a «]»
  // inside quotes does not end the expression, so ['a]b'] gives a]b.
  struct TCaso {
    const char* Texto;
    const char* Esperado;
  } casos[] = {
      {"Nombre: [QryEmpl.\"NOM\"]", "Nombre: Persona 1"},
      {"[QryEmpl.NOM] / [QryEmpl.\"TIPO\"]", "Persona 1 / Empleado"},  // a field alone shows its display text
      {"[QryEmpl.\"SUELDO\"]", "1000.5"},
      {"['Total: ' + 3]", "Total: 3"},
      {"[QryEmpl.\"NOM\" + ' (' + QryEmpl.\"COD\" + ')']", "Persona 1 (1)"},
      {"[2 * 3.5] [7 / 2] [-(1 + 2)] [10 - 2 * 3]", "7 3.5 -3 4"},
      {"[IIF(QryEmpl.\"COD\" > 0, 'sí', 'no')] [IIF(1 = 2 or not (1 < 2), 'a', 'b')]", "sí b"},
      {"Usuario: [gStCodUsua][gStSinValor]|[gDoble]", "Usuario: ADMIN|42"},
      {"[Doblar(QryEmpl.\"SUELDO\")] [doblar(2)]", "2001 4"},
      {"[Trim('  x ')][UpperCase('ab')][Copy('abcdef', 2, 3)][Length('hola')]", "xABbcd4"},
      {"[FormatFloat('#,##0.00', 1234.5)]", "1,234.50"},
      {"[DATE] [TIME]", "05/03/2024 14:07:09"},
      {"'it''s' [ 'it''s' ]", "'it''s' it's"},
      {"sin cierre [QryEmpl.\"NOM\"", "sin cierre [QryEmpl.\"NOM\""},
      {"vacío [] y [ ]", "vacío [] y [ ]"},
      {"['a]b']", "a]b"},
  };
  for (const TCaso& c : casos) {
    rb.R.BuscarTexto("MemoNom")->Texto = QString::fromUtf8(c.Texto);
    // The text is widened from 300 to 2000 px so that no result wraps. Only the first entry of the
    // page is compared, and a wrapped text would put just its first line there.
    rb.R.BuscarTexto("MemoNom")->Ancho = 2000;
    const QStringList t = rb.TextosPorPagina().at(0);
    ASSERT_FALSE(t.isEmpty()) << c.Texto;
    EXPECT_EQ(t[0], QString::fromUtf8(c.Esperado)) << c.Texto;
  }
}

TEST(MotorReporte, ErroresDeExpresionNombranElObjeto) {
  TDatosPrueba d;
  TReporteBasico rb(d);
  struct TCaso {
    const char* Texto;
    const char* Parte;
  } casos[] = {
      {"[1 +]", "falta un valor"},
      {"[(1 + 2]", "falta «)»"},
      {"[Desconocida]", "Nombre desconocido «Desconocida»"},
      {"[NoExiste(1)]", "Función desconocida «NoExiste»"},
      {"[QryEmpl.\"NOPE\"]", "no tiene el campo «NOPE»"},
      {"[QryOtro.\"NOM\"]", "no tiene el conjunto de datos «QryOtro»"},
      {"['a' 'b']", "sobra «'b'»"},
      {"[1 / 0]", "División por cero"},
      {"[COUNT(1)]", "COUNT necesita el nombre de una banda"},
  };
  for (const TCaso& c : casos) {
    // The same report serves for all the cases, so a failed preparation must leave it fit to be
    // prepared again with the next text.
    rb.R.BuscarTexto("MemoNom")->Texto = QString::fromUtf8(c.Texto);
    try {
      rb.R.Preparar();
      ADD_FAILURE() << "sin error: " << c.Texto;
    } catch (const EReporte& e) {
      EXPECT_TRUE(e.Message().startsWith("MemoNom: ")) << e.what();
      EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.Parte))) << e.what();
    }
  }
  // A data band over a dataset the report lacks, and a detail whose master is gone, say which band.
  rb.R.BuscarTexto("MemoNom")->Texto = "[QryEmpl.\"NOM\"]";
  // The text has just been given a good expression again. Otherwise the error expected here, which
  // names the band and not a text, could be hidden by the one left over from the last case.
  rb.Maestro->DataSet = "QryEmpleados";
  try {
    rb.R.Preparar();
    ADD_FAILURE() << "sin error";
  } catch (const EReporte& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("La banda «MasterData1» usa el conjunto de datos «QryEmpleados», que el reporte no tiene."));
  }
  rb.Maestro->DataSet = "QryEmpl";
  TBandaReporte* det = rb.P->AgregarBanda(TTipoBanda::btDatosDetalle, 15, "DetailData1");
  det->DataSet = "QryAsig";
  // Loading a file refuses such a detail, but this band is built in code and never passes through
  // the loader, so Preparar has to make the check as well.
  det->Maestro = "MasterData2";
  try {
    rb.R.Preparar();
    ADD_FAILURE() << "sin error";
  } catch (const EReporte& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("La banda de detalle «DetailData1» tiene por banda maestra «MasterData2», que no es una "
                                          "banda de datos de la página Page1."));
  }
  EXPECT_EQ(rb.R.PaginasPreparadas(), 0) << "nothing half prepared";
  det->Maestro = "MasterData1";
  EXPECT_NO_THROW(rb.R.Preparar());

  // deep nesting is refused, not a stack overflow
  EXPECT_THROW(TExpresion(QString(5000, '(') + "1" + QString(5000, ')')), EReporte);
  // A run of minus signs nests as deeply as parentheses do, without a single bracket, so the depth
  // limit has to cover signs too.
  EXPECT_THROW(TExpresion(QString(5000, '-') + "1"), EReporte);
}

TEST(MotorReporte, PaginacionConEncabezadosPiesYNumeros) {
  TDatosPrueba d(25, 0);
  TReporteBasico rb(d, 100);  // 100 mm paper, 10 mm margins: 302.36 px between the margins
  TBandaReporte* ph = rb.P->AgregarBanda(TTipoBanda::btEncabezadoPagina, 30, "PageHeader1");
  // The total is known only once the last page is laid out, yet page 1 must already say «de 3».
  // That part of the text therefore has to be completed after the pages are made.
  ph->AgregarTexto(0, 0, 300, 30, "Página: [PAGE#] de [TOTALPAGES#]");
  // This band is created after MasterData1 but prints above it: the type of a band, not the order
  // of creation, decides where it goes. Datos says which data band it heads.
  TBandaReporte* h = rb.P->AgregarBanda(TTipoBanda::btEncabezado, 20, "Header1");
  h->Datos = "MasterData1";
  h->ReimprimirEnPagina = true;
  h->AgregarTexto(0, 0, 300, 20, "Nombre");
  TBandaReporte* pf = rb.P->AgregarBanda(TTipoBanda::btPiePagina, 25, "PageFooter1");
  pf->AgregarTexto(0, 0, 300, 25, "Pie [PAGE#]");
  TBandaReporte* s = rb.P->AgregarBanda(TTipoBanda::btResumen, 20, "ReportSummary1");
  s->AgregarTexto(0, 0, 300, 20, "Registros: [COUNT(MasterData1,0)]");

  rb.R.Preparar();
  const auto& paginas = rb.R.Preparado().Paginas;
  // rows per page: (302.36 - 30 header - 20 column header - 25 footer) / 20 = 11
  ASSERT_EQ(paginas.size(), 3u);
  // The count runs on across the pages, so a row lost, repeated or out of order at a page break
  // shows up as a wrong name. The pages hold 11, 11 and 3 persons.
  int fila = 0;
  const double margen = 10 * KPixelesPorMm;
  for (size_t i = 0; i < paginas.size(); ++i) {
    const QStringList t = paginas[i].Textos();
    const QString n = QString::number(i + 1);
    EXPECT_EQ(t.first(), "Página: " + n + " de 3");
    EXPECT_EQ(t.at(1), "Nombre") << "column header reprinted on page " << n.toStdString();
    EXPECT_EQ(t.last(), "Pie " + n);
    for (const QString& x : t) {
      if (x.startsWith("Persona ")) {
        EXPECT_EQ(x, QStringLiteral("Persona %1").arg(++fila));
      }
    }
    // no band crosses into the footer: every row's box ends above it
    for (const TElementoPreparado& e : paginas[i].Elementos) {
      if (e.Objeto == "MemoNom") {
        EXPECT_LE(e.Caja.bottom(), paginas[i].Alto - margen - 25 + 1e-6);
      }
    }
  }
  EXPECT_EQ(fila, 25);
  EXPECT_TRUE(paginas[2].Textos().contains("Registros: 25"));
  // the footer sits on the bottom margin; the header on the top margin (units: 96 dpi pixels, mm)
  for (const TElementoPreparado& e : paginas[0].Elementos) {
    if (e.Cadena == "Pie 1") {
      // The 100 mm paper less the 10 mm bottom margin puts the end of the footer at 90 mm, even
      // where rows leave space above it.
      EXPECT_NEAR(e.Caja.bottom(), 90 * KPixelesPorMm, 1e-4);
    }
    if (e.Cadena.startsWith("Página")) {
      EXPECT_NEAR(e.Caja.top(), margen, 1e-4);
      EXPECT_NEAR(e.Caja.left(), margen, 1e-4);
    }
  }
  EXPECT_DOUBLE_EQ(paginas[0].Ancho, 150 * 96 / 25.4);
}

TEST(MotorReporte, BandaQueEstiraYObjetosAlMasAlto) {
  TDatosPrueba d(1, 0);
  TReporteBasico rb(d);
  TTextoReporte* largo = rb.R.BuscarTexto("MemoNom");
  largo->Ancho = 80;
  largo->Texto = "uno dos tres cuatro cinco seis siete ocho nueve diez once doce";
  largo->Estiramiento = TEstiramiento::esEstirar;
  TTextoReporte* lado = rb.Maestro->AgregarTexto(100, 0, 50, 20, "lado", "MemoLado");
  // This text is short and would fit in its 20 px. It must still take the height the row reaches
  // through MemoNom, so heights at the maximum can be fixed only after the stretching texts have
  // been measured.
  lado->Estiramiento = TEstiramiento::esMaximoAlto;
  lado->Marco.Todos(true);
  TTextoReporte* fijo = rb.Maestro->AgregarTexto(160, 0, 40, 20, "texto que no cabe en su caja fija", "MemoFijo");
  rb.Maestro->Ajustar = true;
  TBandaReporte* pie = rb.P->AgregarBanda(TTipoBanda::btPieDatos, 20, "Footer1");
  pie->Datos = "MasterData1";
  pie->AgregarTexto(0, 0, 100, 20, "después", "MemoPie");

  rb.R.Preparar();
  const TPaginaPreparada& p = rb.R.Preparado().Paginas.at(0);
  int lineas = 0;
  double fondoLargo = 0, cajaLado = 0, topePie = 0;
  bool fijoRecortado = false;
  for (const TElementoPreparado& e : p.Elementos) {
    // Each wrapped line is an element of its own carrying the same object name, so counting
    // elements counts lines.
    if (e.Objeto == "MemoNom" && e.Tipo == TElementoPreparado::eTexto) {
      ++lineas;
      fondoLargo = e.Caja.bottom();
    }
    if (e.Objeto == "MemoLado") cajaLado = e.Caja.height();
    if (e.Objeto == "MemoFijo") fijoRecortado = e.Recortar;
    if (e.Objeto == "MemoPie") topePie = e.Caja.top();
  }
  EXPECT_GE(lineas, 4);
  // The data band is the first thing on the page, so its top is the 10 mm margin; subtracting it
  // turns a position on the page into a height within the band.
  EXPECT_GT(fondoLargo - 10 * KPixelesPorMm, 20);  // grew past its 20 px
  EXPECT_NEAR(cajaLado, fondoLargo - 10 * KPixelesPorMm, 1e-3);  // the tallest object's height
  EXPECT_TRUE(fijoRecortado);
  EXPECT_NEAR(topePie, fondoLargo, 1e-3);  // the next band starts below the grown one
  (void)fijo;
  (void)lado;
}

// The first prepared element of an object (text line, line or fill) on the first page.
const TElementoPreparado* Primero(const TReporte& r, const char* objeto, TElementoPreparado::TTipo tipo = TElementoPreparado::eTexto) {
  // The pointer returned leads into the prepared pages of the report and is good only until they
  // are prepared again or dropped. It is null when the object printed no such element on page 1,
  // so callers assert it before reading through it.
  for (const TElementoPreparado& e : r.Preparado().Paginas.at(0).Elementos)
    if (e.Objeto == QLatin1String(objeto) && e.Tipo == tipo) return &e;
  return nullptr;
}

TEST(MotorReporte, UnaCeldaQueSeParteHaceCrecerSuFilaEntera) {
  TDatosPrueba d(1, 0);
  TReporteBasico rb(d);
  rb.Maestro->Ajustar = true;
  TTextoReporte* largo = rb.R.BuscarTexto("MemoNom");
  largo->Ancho = 80;
  largo->Texto = "uno dos tres cuatro cinco seis siete ocho";
  TTextoReporte* corto = rb.Maestro->AgregarTexto(80, 0, 60, 20, "corto", "MemoCorto");
  for (TTextoReporte* t : {largo, corto}) {
    // Neither cell is of the plain stretching kind here. A cell that takes the maximum height must
    // also contribute the height of its own wrapped text; if it only copied that of others, this
    // row would stay at 20 px and cut its text.
    t->Estiramiento = TEstiramiento::esMaximoAlto;
    t->AlineacionV = TAlineacionV::avCentro;
    t->Marco.Todos(true);
  }
  TBandaReporte* pie = rb.P->AgregarBanda(TTipoBanda::btPieDatos, 20, "Footer1");
  pie->Datos = "MasterData1";
  pie->AgregarTexto(0, 0, 100, 20, "después", "MemoPie");
  rb.R.Preparar();

  std::vector<const TElementoPreparado*> lineas;
  for (const TElementoPreparado& e : rb.R.Preparado().Paginas.at(0).Elementos)
    if (e.Objeto == "MemoNom" && e.Tipo == TElementoPreparado::eTexto) lineas.push_back(&e);
  ASSERT_GE(lineas.size(), 3u);
  const QRectF caja = lineas.front()->Caja;
  EXPECT_GT(caja.height(), 20 + 10) << "the row grows with its wrapped cell";
  for (const TElementoPreparado* e : lineas) {
    EXPECT_FALSE(e->Recortar) << e->Cadena.toStdString();
    // Centred lines are the sensitive case: three or more of them centred in a box still 20 px
    // high would stick out at the top and the bottom. Y is the position of the line, while Caja is
    // the box of the whole cell.
    EXPECT_GE(e->Y - 0.01, caja.top()) << e->Cadena.toStdString();
    EXPECT_LE(e->Y, caja.bottom()) << e->Cadena.toStdString();
  }
  ASSERT_NE(Primero(rb.R, "MemoCorto"), nullptr);
  EXPECT_NEAR(Primero(rb.R, "MemoCorto")->Caja.height(), caja.height(), 1e-3) << "its neighbour grows to the tallest";
  ASSERT_NE(Primero(rb.R, "MemoPie"), nullptr);
  EXPECT_NEAR(Primero(rb.R, "MemoPie")->Caja.top(), caja.bottom(), 1e-3);
}

TEST(MotorReporte, LoQueEstaDebajoDeUnTextoQueCreceBaja) {
  TDatosPrueba d(1, 0);
  TReporteBasico rb(d);
  rb.Maestro->Ajustar = true;
  rb.Maestro->Alto = 60;
  // The name covers x from 0 to 100 and y from 0 to 20. Whether another object moves depends on
  // both directions: MemoNit starts at y 20 and overlaps it in x (10 to 90), while MemoPagina is
  // just as low but starts at x 120 and shares no column with it.
  TTextoReporte* nombre = rb.R.BuscarTexto("MemoNom");
  nombre->Ancho = 100;
  nombre->Texto = "una razón social larga que ocupa tres líneas o más";
  nombre->Estiramiento = TEstiramiento::esEstirar;
  rb.Maestro->AgregarTexto(10, 20, 80, 15, "NIT: 900", "MemoNit");        // under it: moves
  rb.Maestro->AgregarTexto(120, 20, 80, 15, "Página: 1", "MemoPagina");  // beside it: stays
  auto* raya = rb.Maestro->Agregar(std::make_unique<TLineaReporte>());   // under the NIT: moves with it
  raya->Nombre = "Raya";
  raya->Izquierda = 0;
  raya->Arriba = 40;
  raya->Ancho = 100;
  rb.R.Preparar();

  double fondoNombre = 0;
  for (const TElementoPreparado& e : rb.R.Preparado().Paginas.at(0).Elementos)
    if (e.Objeto == "MemoNom" && e.Tipo == TElementoPreparado::eTexto) fondoNombre = e.Caja.bottom();
  const double y0 = 10 * KPixelesPorMm;
  // The growth is the new bottom less the top of the band and the designed 20 px. If the name
  // ended 50 px into the band, the growth would be 30: MemoNit would go from 20 to 50 and the line
  // from 40 to 70, keeping the distance between them.
  const double crecio = fondoNombre - y0 - 20;
  ASSERT_GT(crecio, 10);
  ASSERT_NE(Primero(rb.R, "MemoNit"), nullptr);
  ASSERT_NE(Primero(rb.R, "MemoPagina"), nullptr);
  ASSERT_NE(Primero(rb.R, "Raya", TElementoPreparado::eLinea), nullptr);
  EXPECT_NEAR(Primero(rb.R, "MemoNit")->Caja.top(), fondoNombre, 1e-3);
  EXPECT_NEAR(Primero(rb.R, "MemoPagina")->Caja.top(), y0 + 20, 1e-3);
  EXPECT_NEAR(Primero(rb.R, "Raya", TElementoPreparado::eLinea)->Y, y0 + 40 + crecio, 1e-3);
}

TEST(MotorReporte, GruposConPieYCuenta) {
  TDatosPrueba d(5, 0);  // TIPO: E E E T T
  TReporteBasico rb(d);
  TBandaReporte* g = rb.P->AgregarBanda(TTipoBanda::btEncabezadoGrupo, 20, "GroupHeader1");
  g->Datos = "MasterData1";
  g->Condicion = "QryEmpl.\"TIPO\"";
  g->AgregarTexto(0, 0, 200, 20, "Tipo Persona [QryEmpl.\"TIPO\"]");
  TBandaReporte* gf = rb.P->AgregarBanda(TTipoBanda::btPieGrupo, 20, "GroupFooter1");
  // The footer names its group header, not the data band, and that is what pairs the two.
  gf->Datos = "GroupHeader1";
  gf->AgregarTexto(0, 0, 200, 20, "En el grupo: [COUNT(MasterData1)]");
  TBandaReporte* s = rb.P->AgregarBanda(TTipoBanda::btResumen, 20, "ReportSummary1");
  s->AgregarTexto(0, 0, 200, 20, "Total: [COUNT(MasterData1,0)]");
  rb.P->AltoPapel = 400;
  // COUNT depends on where it is printed. In the group footer it covers the group just ended, 3
  // and then 2, so it must start again with each group and must not yet include the record that
  // opened the next one. The summary gets the 5 of the whole report.
  EXPECT_EQ(rb.Todos(), QStringList({"Tipo Persona E", "Persona 1", "Persona 2", "Persona 3", "En el grupo: 3",
                                     "Tipo Persona T", "Persona 4", "Persona 5", "En el grupo: 2", "Total: 5"}));
}

TEST(MotorReporte, DetallesSiguenAlMaestroBandasOcultasYCuentas) {
  TDatosPrueba d(3, 2);
  TReporteBasico rb(d, 400);
  TBandaReporte* hd = rb.P->AgregarBanda(TTipoBanda::btEncabezado, 15, "Header2");
  hd->Datos = "DetailData1";
  hd->AgregarTexto(0, 0, 200, 15, "Niveles");
  TBandaReporte* det = rb.P->AgregarBanda(TTipoBanda::btDatosDetalle, 15, "DetailData1");
  det->DataSet = "QryAsig";
  det->Maestro = "MasterData1";
  det->AgregarTexto(10, 0, 200, 15, "[QryAsig.\"NIVEL\"]", "MemoNivel");
  TBandaReporte* s = rb.P->AgregarBanda(TTipoBanda::btResumen, 20, "ReportSummary1");
  // The second argument decides about hidden rows: with 0 the count is of the rows printed, 2
  // here, and with 1 it includes the hidden one, 3.
  s->AgregarTexto(0, 0, 300, 20, "Visibles [COUNT(MasterData1,0)] de [COUNT(MasterData1,1)]");
  // the report script: the second employee is not printed, nor are his details
  rb.Maestro->OnBeforePrint = [&](TBandaReporte& b) {
    // The handler runs for each master record before its details, so hiding the other two bands
    // here takes effect for the same record. Visible keeps its value from one record to the next,
    // so it has to be set back to true for person 3 as well as to false for person 2.
    const bool ver = d.Empl.FieldByName("COD")->AsInteger() != 2;
    b.Visible = ver;
    det->Visible = ver;
    hd->Visible = ver;
  };
  // The cursor starts on the last person, yet the report must begin with the first one, and the
  // cursor must stand on person 3 again once it is done.
  d.Empl.Last();
  EXPECT_EQ(rb.Todos(), QStringList({"Persona 1", "Niveles", "Nivel 1.1", "Nivel 1.2", "Persona 3", "Niveles",
                                     "Nivel 3.1", "Nivel 3.2", "Visibles 2 de 3"}));
  // the master's position is given back
  EXPECT_EQ(d.Empl.FieldByName("COD")->AsInteger(), 3);
}

TEST(MotorReporte, MantenerJuntosPasaElRegistroConSusDetalles) {
  TDatosPrueba d(3, 3);
  // 302.36 px between margins; a record with its header and 3 details is 20 + 15 + 3 * 15 = 80 px
  TReporteBasico rb(d, 100);
  TBandaReporte* hd = rb.P->AgregarBanda(TTipoBanda::btEncabezado, 15, "Header2");
  hd->Datos = "DetailData1";
  hd->ReimprimirEnPagina = true;
  hd->AgregarTexto(0, 0, 200, 15, "Niveles");
  TBandaReporte* det = rb.P->AgregarBanda(TTipoBanda::btDatosDetalle, 15, "DetailData1");
  det->DataSet = "QryAsig";
  det->Maestro = "MasterData1";
  det->AgregarTexto(10, 0, 200, 15, "[QryAsig.\"NIVEL\"]");
  TBandaReporte* titulo = rb.P->AgregarBanda(TTipoBanda::btTituloReporte, 100, "ReportTitle1");
  titulo->AgregarTexto(0, 0, 200, 20, "Título");
  // title 100 + 80 + 80 = 260; the third record (80) does not fit in the 42 px left
  rb.Maestro->MantenerJuntos = false;
  // With 42.36 px left, person 3 (20) and the detail header (15) take 35, and the remaining 7
  // cannot hold a detail of 15. All three details therefore go to page 2, under a reprinted
  // header.
  auto partido = rb.TextosPorPagina();
  ASSERT_EQ(partido.size(), 2u);
  EXPECT_TRUE(partido[0].contains("Persona 3"));  // split: the record starts on page 1
  EXPECT_EQ(partido[1].first(), "Niveles");       // and its header is reprinted on page 2
  rb.Maestro->MantenerJuntos = true;
  auto juntos = rb.TextosPorPagina();
  ASSERT_EQ(juntos.size(), 2u);
  EXPECT_FALSE(juntos[0].contains("Persona 3"));
  // The header reprints on new pages and also opens the details, but must appear once here: the
  // page break came before the record, so there is nothing to continue from page 1.
  EXPECT_EQ(juntos[1], QStringList({"Persona 3", "Niveles", "Nivel 3.1", "Nivel 3.2", "Nivel 3.3"}));
}

TEST(MotorReporte, UnEncabezadoDeGrupoNoQuedaSoloAlPieDeLaPagina) {
  TDatosPrueba d(4, 0);  // persons 1 and 2 of type E, 3 and 4 of type T
  TReporteBasico rb(d, 100);  // 302.36 px between margins
  // The band takes its full 210 px although its text is only 20 px high; it is there to fill the
  // page. After the two persons of type E 32.36 px are left: the header of T would take 20, and
  // the next person needs 20 of the remaining 12.
  TBandaReporte* titulo = rb.P->AgregarBanda(TTipoBanda::btTituloReporte, 210, "ReportTitle1");
  titulo->AgregarTexto(0, 0, 200, 20, "Título");
  TBandaReporte* grupo = rb.P->AgregarBanda(TTipoBanda::btEncabezadoGrupo, 20, "GroupHeader1");
  grupo->Datos = "MasterData1";
  grupo->Condicion = "QryEmpl.\"TIPO\"";
  grupo->AgregarTexto(0, 0, 200, 20, "Tipo [QryEmpl.\"TIPO\"]");
  // 210 + 20 + 2 * 20 leaves room for the header of T (20) but not for its first person.
  const auto paginas = rb.TextosPorPagina();
  ASSERT_EQ(paginas.size(), 2u);
  EXPECT_EQ(paginas[0], QStringList({"Título", "Tipo E", "Persona 1", "Persona 2"}));
  EXPECT_EQ(paginas[1], QStringList({"Tipo T", "Persona 3", "Persona 4"}));
}

TEST(MotorReporte, UnRegistroQuePasaDePaginaMuestraSuPagina) {
  TDatosPrueba d(3, 3);
  TReporteBasico rb(d, 100);
  rb.Maestro->MantenerJuntos = true;
  // Both values depend on when they are worked out. The page number must be read after the record
  // has been moved to the next page, or person 3 would still say page 1. The line number goes on
  // across pages, so that person is row 3 and not row 1.
  rb.Maestro->AgregarTexto(200, 0, 80, 20, "pág. [PAGE#] fila [LINE#]", "MemoPag");
  TBandaReporte* det = rb.P->AgregarBanda(TTipoBanda::btDatosDetalle, 15, "DetailData1");
  det->DataSet = "QryAsig";
  det->Maestro = "MasterData1";
  det->AgregarTexto(10, 0, 200, 15, "[QryAsig.\"NIVEL\"]");
  TBandaReporte* titulo = rb.P->AgregarBanda(TTipoBanda::btTituloReporte, 130, "ReportTitle1");
  titulo->AgregarTexto(0, 0, 200, 20, "Título");
  TBandaReporte* resumen = rb.P->AgregarBanda(TTipoBanda::btResumen, 20, "ReportSummary1");
  // The count of the details covers those of all the masters, 3 * 3 = 9, and does not start again
  // with each one as the detail dataset is refiltered.
  resumen->AgregarTexto(0, 0, 200, 20, "[COUNT(MasterData1, 0)] personas, [COUNT(DetailData1, 0)] niveles");
  // 130 + 2 * 65 leaves 42 px: the third record (65) moves to page 2 and says so.
  const auto paginas = rb.TextosPorPagina();
  ASSERT_EQ(paginas.size(), 2u);
  EXPECT_TRUE(paginas[0].contains("pág. 1 fila 2"));
  EXPECT_FALSE(paginas[0].contains("Persona 3"));
  EXPECT_EQ(paginas[1], QStringList({"Persona 3", "pág. 2 fila 3", "Nivel 3.1", "Nivel 3.2", "Nivel 3.3", "3 personas, 9 niveles"}));
}

TEST(MotorReporte, ElProgresoCuentaLosRegistrosYPuedeDetenerLaPreparacion) {
  TDatosPrueba d(5, 1);
  TReporteBasico rb(d);
  TBandaReporte* det = rb.P->AgregarBanda(TTipoBanda::btDatosDetalle, 15, "DetailData1");
  det->DataSet = "QryAsig";
  det->Maestro = "MasterData1";
  det->AgregarTexto(10, 0, 200, 15, "[QryAsig.\"NIVEL\"]");
  QList<QPair<int, int>> avisos;
  // It is called before each master record with the number already done, so five records give 0 to
  // 4 and no final 5 of 5. Returning true lets the preparation go on.
  rb.R.OnProgreso = [&](int hechos, int total) {
    avisos << qMakePair(hechos, total);
    return true;
  };
  rb.R.Preparar();
  EXPECT_EQ(avisos, (QList<QPair<int, int>>{{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}})) << "the master's records only";
  // Stopped at the third record: an error that says so, and no pages kept.
  rb.R.OnProgreso = [](int hechos, int) { return hechos < 2; };
  try {
    rb.R.Preparar();
    ADD_FAILURE() << "sin error";
  } catch (const EReporte& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("La preparación del reporte se detuvo a pedido del usuario."));
  }
  EXPECT_EQ(rb.R.PaginasPreparadas(), 0);
}

TEST(MotorReporte, BandaMasAltaQueLaPaginaNoCuelgaLaPreparacion) {
  TDatosPrueba d(3, 0);
  TReporteBasico rb(d, 100);
  // A band of 1000 px does not fit in the 302 px of an empty page either, so moving it on would
  // never help: it has to be printed where it is. Three persons give exactly three pages, with no
  // blank one in front.
  rb.Maestro->Alto = 1000;  // taller than the paper: one per page, never an endless loop
  EXPECT_EQ(rb.TextosPorPagina().size(), 3u);
  // an inactive or empty dataset prints no rows but still a page
  d.Empl.Close();
  // One page with no texts is expected, not an empty list, so callers can count on a page even
  // when the dataset is closed.
  EXPECT_EQ(rb.TextosPorPagina(), std::vector<QStringList>({QStringList()}));
}

TEST(MotorReporte, UnaPalabraLarguisimaSeCortaEnLineasQueCaben) {
  // a text with no blank to break at (pasted data, a hostile value): cut where it stops fitting
  TDatosPrueba d(1, 0);
  QString largo;
  // The letters repeat from a to z, so a character lost or doubled at a cut would make the joined
  // lines differ from the original. The name field holds just 40 characters, so the full text
  // reaches the report through the variable gLargo.
  for (int i = 0; i < 60000; ++i) largo += QChar(u'a' + i % 26);
  d.Empl.First();
  d.Empl.Edit();
  d.Empl.FieldByName("NOM")->SetAsString(largo.left(40));
  d.Empl.Post();
  TReporteBasico rb(d, 100);
  rb.R.DeclararVariable("gLargo", " Reporte");
  rb.R.OnGetValue = [&](const QString& n, QVariant& v) {
    if (n != "gLargo") return false;
    v = largo;
    return true;
  };
  TTextoReporte* t = rb.R.BuscarTexto("MemoNom");
  t->Texto = "[gLargo]";
  t->Estiramiento = TEstiramiento::esEstirar;
  rb.Maestro->Ajustar = true;
  const QStringList lineas = rb.Todos();
  ASSERT_GT(lineas.size(), 100);
  EXPECT_EQ(lineas.join(QString()), largo);
  QFont f(t->Fuente.Familia);
  f.setPointSizeF(t->Fuente.Tamano);
  QImage img(4, 4, QImage::Format_RGB32);
  // 3780 dots per metre is 96 dpi (3780 * 0.0254 = 96.01), the scale of the report's own units.
  // Measured at the screen's resolution, the widths could not be compared with Ancho.
  img.setDotsPerMeterX(3780);
  img.setDotsPerMeterY(3780);
  const QFontMetricsF fm(f, &img);
  // The room for a line is the width of the text less its margin on both sides; half a pixel is
  // allowed for rounding in the measurement.
  for (const QString& l : lineas) EXPECT_LE(fm.horizontalAdvance(l), t->Ancho - 2 * t->MargenX + 0.5);
}

TEST(MotorReporte, PreparacionEnFlujoNoGuardaPaginas) {
  TDatosPrueba d(40, 0);
  TReporteBasico rb(d, 100);
  int paginas = 0, filas = 0;
  // Each finished page is handed over as an rvalue, for the callback to keep or drop, and the
  // report retains none. The styles of the document must already be filled in when a page arrives,
  // not only after the last one.
  rb.R.Preparar([&](const TDocumentoPreparado& doc, TPaginaPreparada&& p) {
    ++paginas;
    // The name is the only text of this report and does not wrap, so the number of texts on a page
    // is its number of rows: 15, 15 and 10.
    filas += int(p.Textos().size());
    EXPECT_FALSE(doc.Estilos.empty());
  });
  EXPECT_EQ(filas, 40);
  EXPECT_EQ(paginas, 3);  // 15 rows of 20 px per 302 px page
  EXPECT_EQ(rb.R.PaginasPreparadas(), 0);
}

}  // namespace

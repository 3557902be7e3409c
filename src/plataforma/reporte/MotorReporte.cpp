// Preparation: runs the bands over their datasets and lays the result out into pages.
#include <QFontMetricsF>
#include <algorithm>
#include <QHash>
#include <QImage>
#include <optional>
#include <unordered_map>

#include "Campos.h"
#include "DataSet.h"
#include "ExpresionReporte.h"
#include "Reporte.h"
#include "ReportePreparado.h"

namespace {

// One printed band, laid out with coordinates relative to its top left corner.
struct TSalidaBanda {
  // Starts as the band's design height and grows in Construir when a stretching text needs more
  // room; Poner advances the flow by this value.
  double Alto = 0;
  std::vector<TElementoPreparado> Elementos;
};

// One line of wrapped text. Ancho is the measured width, which EmitirTexto uses for alignment and
// to decide on clipping. Justificar is set only for lines broken at a blank, so the last line of a
// paragraph and the pieces of a cut word keep their natural spacing.
struct TLineaTexto {
  QString Texto;
  double Ancho = 0;
  bool Justificar = false;
};

// Font metrics at 96 dpi: the layout is computed once, in report pixels, for every output.
const QImage& DispositivoReferencia() {
  static const QImage img = [] {
    QImage i(4, 4, QImage::Format_RGB32);
    // 3780 dots per metre times 0.0254 metres per inch gives about 96 dpi.
    i.setDotsPerMeterX(3780);
    i.setDotsPerMeterY(3780);
    return i;
  }();
  return img;
}

QFont FuenteQt(const TFuenteReporte& f) {
  QFont q(f.Familia);
  // Qt wants a point size above zero, so a zero or negative size becomes 1.
  q.setPointSizeF(f.Tamano > 0 ? f.Tamano : 1);
  q.setBold(f.Negrita);
  q.setItalic(f.Cursiva);
  q.setUnderline(f.Subrayado);
  // the same advances on every device, so lines break alike in preview, print and PDF
  q.setHintingPreference(QFont::PreferNoHinting);
  return q;
}

// How many characters of `s` from `desde` fit in `ancho` (at least one): a doubling search for the
// first length that does not fit, then a binary search below it.
int CabenEn(const QString& s, int desde, const QFontMetricsF& fm, double ancho) {
  const int total = int(s.size()) - desde;
  auto cabe = [&](int n) { return fm.horizontalAdvance(s.mid(desde, n)) <= ancho; };
  // `bien` is a length known to fit and `mal` the next one to try. With 100 characters left and
  // room for 13, the lengths 1, 2, 4 and 8 fit and 16 does not; the second loop then tries 12, 14
  // and 13 and ends with 13.
  int bien = 0, mal = 1;
  while (mal < total && cabe(mal)) {
    bien = mal;
    mal = std::min(total, mal * 2);
  }
  // The doubling loop stops without testing `mal` once it reaches `total`, so the whole remainder
  // is tested here.
  if (mal >= total && cabe(total)) return total;
  while (mal - bien > 1) {
    const int m = bien + (mal - bien) / 2;
    (cabe(m) ? bien : mal) = m;
  }
  // At least one character, even when it is wider than the line: the cutting loop in PartirParrafo
  // advances by this value and would not end with zero.
  return std::max(1, bien);
}

// Greedy word wrap of one paragraph into lines no wider than `ancho`.
void PartirParrafo(const QString& par, const QFontMetricsF& fm, double ancho, bool ajuste, std::vector<TLineaTexto>& out) {
  const double w = fm.horizontalAdvance(par);
  // Without wrapping the paragraph stays one line, however wide; EmitirTexto compares the width
  // kept here with the box and clips.
  if (!ajuste || w <= ancho) {
    out.push_back({par, w, false});
    return;
  }
  // Empty parts are kept by split, so a run of blanks inside a line survives when the words are
  // joined again.
  const QStringList palabras = par.split(QLatin1Char(' '));
  QString actual;
  double anchoActual = 0;
  auto empujar = [&](const QString& s, double a, bool justificar) { out.push_back({s, a, justificar}); };
  for (const QString& p : palabras) {
    const QString cand = actual.isEmpty() ? p : actual + QLatin1Char(' ') + p;
    const double wc = fm.horizontalAdvance(cand);
    // The first word of a line is accepted whatever its width; if it is too wide, the block below
    // cuts it.
    if (wc <= ancho || actual.isEmpty()) {
      actual = cand;
      anchoActual = wc;
    } else {
      empujar(actual, anchoActual, true);
      actual = p;
      anchoActual = fm.horizontalAdvance(p);
    }
    // a word wider than the line is cut where it no longer fits; only pieces about a line long
    // are measured, so a text without blanks costs in proportion to its length
    if (anchoActual > ancho && actual.size() > 1) {
      int desde = 0;
      for (;;) {
        const int n = CabenEn(actual, desde, fm, ancho);
        // The last piece is not emitted but stays in `actual`, so the next words can continue on
        // the same line.
        if (desde + n >= actual.size()) break;
        const QString pieza = actual.mid(desde, n);
        empujar(pieza, fm.horizontalAdvance(pieza), false);
        desde += n;
      }
      actual = actual.mid(desde);
      anchoActual = fm.horizontalAdvance(actual);
    }
  }
  empujar(actual, anchoActual, false);
}

}  // namespace

class TMotorReporte : public IContextoExpresion {
 public:
  using TDestino = std::function<void(const TDocumentoPreparado&, TPaginaPreparada&&)>;

  TMotorReporte(TReporte& r, TDocumentoPreparado& doc, TDestino destino)
      : R(r), Doc(doc), Destino(std::move(destino)) {
    // Taken once, so DATE and TIME give the same moment on every page of the run.
    Momento = r.FFechaHoraFija.isValid() ? r.FFechaHoraFija : QDateTime::currentDateTime();
  }

  // Runs the whole report; returns the number of pages.
  int Ejecutar(int totalPaginas) {
    TotalPaginas = totalPaginas;
    for (const auto& p : R.Paginas()) p->ComprobarBandas();
    for (const auto& p : R.Paginas()) {
      Pagina = p.get();
      AbrirPagina();
      for (const auto& b : p->Bandas())
        if (b->Tipo == TTipoBanda::btTituloReporte) ImprimirBanda(b.get());
      for (const auto& b : p->Bandas())
        if (b->Tipo == TTipoBanda::btDatosMaestro) ImprimirDatos(b.get());
      for (const auto& b : p->Bandas())
        if (b->Tipo == TTipoBanda::btResumen) ImprimirBanda(b.get());
      CerrarPagina();
    }
    return NumPagina;
  }

  // True when some text of the report needs the number of pages before it is laid out.
  bool UsaTotalPaginas() {
    // Only parses the templates, without touching any data. The parsed ones stay in FPlantillas
    // for a later Ejecutar, and a template with a syntax error already throws here.
    for (TObjetoReporte* o : R.TodosLosObjetos())
      if (o->Clase() == TObjetoReporte::TClase::Texto && Plantilla(static_cast<TTextoReporte*>(o)).Usa(QStringLiteral("TOTALPAGES#")))
        return true;
    return false;
  }

  // ---- IContextoExpresion
  TField* Campo(const QString& dataset, const QString& campo) override {
    // The separator keeps pairs apart that would read the same when joined, such as AB with C and
    // A with BC. Upper case makes the lookup independent of case.
    const QString clave = dataset.toUpper() + QLatin1Char('\x1f') + campo.toUpper();
    // QPointer turns null when the field object is destroyed, so a field created anew is looked up
    // again instead of being used through a dangling pointer.
    QPointer<TField>& f = FCampos[clave];
    if (!f) {
      TDataSet* ds = R.DataSet(dataset);
      if (!ds) throw EReporte(QStringLiteral("El reporte no tiene el conjunto de datos «%1»").arg(dataset));
      f = ds->FindField(campo);
      if (!f) throw EReporte(QStringLiteral("El conjunto de datos «%1» no tiene el campo «%2»").arg(dataset, campo));
    }
    return f;
  }

  // Resolves a name in a fixed order: built-in names, then the OnGetValue hook, then the variables
  // of the report. A variable called DATE is therefore not reached, and the hook wins over a
  // variable of the same name.
  QVariant Nombre(const QString& nombre) override {
    const QString n = nombre.toUpper();
    if (n == QLatin1String("PAGE#")) return NumPagina;
    if (n == QLatin1String("TOTALPAGES#")) return TotalPaginas;
    if (n == QLatin1String("DATE")) return Momento.date();
    if (n == QLatin1String("TIME")) return Momento.time();
    if (n == QLatin1String("LINE#")) return Linea;
    QVariant v;
    if (R.OnGetValue && R.OnGetValue(nombre, v)) return v;
    for (const TVariableReporte& var : R.Variables)
      if (var.Nombre.compare(nombre, Qt::CaseInsensitive) == 0) {
        if (var.Expresion.trimmed().isEmpty()) return {};
        // The expression of a variable may name other variables, which come back into this method.
        // Sixteen nested levels are accepted; the seventeenth is taken for a circular definition.
        if (++FProfundidadVariables > 16)
          throw EReporte(QStringLiteral("La variable «%1» se define a sí misma").arg(nombre));
        // Gives the level back on every way out, also when the evaluation throws.
        struct G {
          int& d;
          ~G() { --d; }
        } g{FProfundidadVariables};
        // Parsed once and parsed again only when the text of the variable changes. The reference
        // stays good while nested variables add entries, because std::unordered_map does not move
        // its elements when it grows.
        auto& e = FExpresionesVariables[n];
        if (!e || e->Texto() != var.Expresion) e = std::make_unique<TExpresion>(var.Expresion);
        return e->Evaluar(*this);
      }
    throw EReporte(QStringLiteral("Nombre desconocido «%1»").arg(nombre));
  }

  // Arguments arrive as unevaluated nodes and are evaluated on request. That lets IIF evaluate
  // only the branch it returns and COUNT read its first argument as a band name instead of a
  // value. `pedir` checks the minimum number of arguments; extra ones are ignored by the built-in
  // functions.
  QVariant Llamar(const QString& nombre, const std::vector<std::unique_ptr<TNodoExpresion>>& args) override {
    const QString n = nombre.toUpper();
    auto arg = [&](size_t i) { return i < args.size() ? EvaluarNodo(*args[i], *this) : QVariant(); };
    auto texto = [&](size_t i) { return i < args.size() ? TextoNodo(*args[i], *this) : QString(); };
    auto pedir = [&](size_t minimo) {
      if (args.size() < minimo)
        throw EReporte(QStringLiteral("La función %1 necesita %2 argumentos").arg(nombre).arg(minimo));
    };
    if (n == QLatin1String("COUNT")) {
      pedir(1);
      const QString banda = NombreNodo(*args[0]);
      if (banda.isEmpty() || !R.BuscarBanda(banda))
        throw EReporte(QStringLiteral("COUNT necesita el nombre de una banda de datos"));
      // A second argument other than zero counts all rows gone through, including those whose band
      // was hidden.
      const bool todos = args.size() > 1 && arg(1).toInt() != 0;
      return Contar(banda.toUpper(), todos);
    }
    if (n == QLatin1String("IIF")) {
      pedir(3);
      const QVariant c = arg(0);
      // A Boolean counts as it is; anything else is true only when it converts to a number other
      // than zero. Null, and text that is not a number, are false.
      const bool si = c.typeId() == QMetaType::Bool ? c.toBool() : (c.isValid() && !c.isNull() && c.toDouble() != 0);
      return si ? arg(1) : arg(2);
    }
    if (n == QLatin1String("TRIM")) return texto(0).trimmed();
    if (n == QLatin1String("UPPERCASE")) return texto(0).toUpper();
    if (n == QLatin1String("LOWERCASE")) return texto(0).toLower();
    if (n == QLatin1String("LENGTH")) return qlonglong(texto(0).size());
    if (n == QLatin1String("COPY")) {
      pedir(3);
      // Positions count from 1 in the expression and from 0 in QString: COPY('ABCDE', 2, 3)
      // becomes mid(1, 3) and gives BCD. A start below 1 is read as 1, and a negative length gives
      // an empty text.
      return texto(0).mid(std::max(0, arg(1).toInt() - 1), std::max(0, arg(2).toInt()));
    }
    if (n == QLatin1String("FORMATFLOAT")) {
      pedir(2);
      return FormatFloat(texto(0), arg(1).toDouble());
    }
    if (n == QLatin1String("FORMATDATETIME")) {
      pedir(2);
      QVariant v = arg(1);
      // A bare time needs a date to become a QDateTime, as QVariant does not convert a QTime to
      // one by itself; a bare date is set to the start of its day.
      QDateTime d = v.typeId() == QMetaType::QDate ? v.toDate().startOfDay()
                    : v.typeId() == QMetaType::QTime ? QDateTime(QDate(1899, 12, 30), v.toTime())
                                                     : v.toDateTime();
      return FormatDateTime(texto(0), d);
    }
    if (n == QLatin1String("INTTOSTR") || n == QLatin1String("FLOATTOSTR") || n == QLatin1String("DATETOSTR")) {
      pedir(1);
      return texto(0);
    }
    // Reached only when no built-in function matched, so a registered function cannot replace a
    // built-in one. All its arguments are evaluated first, from left to right.
    if (const TFuncionReporte* f = R.Funcion(nombre); f && f->Llamar) {
      QVariantList valores;
      for (size_t i = 0; i < args.size(); ++i) valores << arg(i);
      return f->Llamar(valores);
    }
    throw EReporte(QStringLiteral("Función desconocida «%1»").arg(nombre));
  }

 private:
  TReporte& R;
  TDocumentoPreparado& Doc;
  TDestino Destino;
  QDateTime Momento;

  TPaginaReporte* Pagina = nullptr;
  TPaginaPreparada Actual;
  bool PaginaAbierta = false;
  int NumPagina = 0;
  int TotalPaginas = 0;
  double Y = 0, Limite = 0;  // in design pixels: a reduced design has more of them per page
  double Escala = 1;         // design to paper (below 1 when the design is wider than the paper)
  QHash<int, int> FEstilosReducidos;  // a style at Escala, by the style it comes from
  bool HayDatos = false;       // something besides headers is on the page
  bool Reimprimiendo = false;  // placing the reprinted headers of a new page
  int Linea = 0;
  TBandaReporte* BandaActual = nullptr;
  std::vector<TBandaReporte*> Reimprimir;  // headers of the open data bands and groups

  // COUNT: rows printed (visible) and rows gone through, per band; scopes start at a snapshot
  QHash<QString, int> FVisibles, FTodos;
  // For each data band or group, the visible counters (first) and the full counters (second) as
  // they stood when it last began.
  QHash<const TBandaReporte*, std::pair<QHash<QString, int>, QHash<QString, int>>> FInicios;

  // keep-together: placed bands wait here until their record is complete
  int NivelJuntos = 0;
  // The reprint list is kept as it was when the band was built: by the time the band is placed,
  // the headers of its detail may already have been removed from the current list.
  struct TEnEspera {
    TSalidaBanda Salida;
    std::vector<TBandaReporte*> Reimprimir;
  };
  std::vector<TEnEspera> EnEspera;

  // caches
  QHash<QString, QPointer<TField>> FCampos;
  std::unordered_map<QString, std::unique_ptr<TExpresion>> FExpresionesVariables;
  int FProfundidadVariables = 0;
  // Fuente is the text the template was parsed from. Comparing it with the present text shows when
  // a before-print hook has changed it and it must be parsed again.
  struct TPlantillaCache {
    QString Fuente;
    std::unique_ptr<TPlantillaTexto> Plantilla;
  };
  std::unordered_map<const TTextoReporte*, TPlantillaCache> FPlantillas;
  std::unordered_map<const TBandaReporte*, std::unique_ptr<TExpresion>> FCondiciones;
  struct TEstiloTexto {
    TFuenteReporte Fuente;
    int Indice = 0;
    std::unique_ptr<QFontMetricsF> Metricas;
  };
  std::unordered_map<const TTextoReporte*, TEstiloTexto> FEstilosTexto;
  QHash<QString, int> FEstilos;
  QHash<QByteArray, int> FImagenes;

  // ---- pages

  // The design's width: the right edge of its rightmost object.
  static double AnchoDiseno(const TPaginaReporte& p) {
    double r = 0;
    for (const auto& b : p.Bandas())
      for (const auto& o : b->Objetos()) r = std::max(r, o->Izquierda + std::max(0.0, o->Ancho));
    return r;
  }

  // Top and bottom of the printable area in design pixels (the top is the paper's).
  double Tope() const { return Pagina->MargenSuperior * KPixelesPorMm; }
  double Fondo() const { return Tope() + Pagina->AltoUtil() / Escala; }

  void AbrirPagina() {
    PaginaAbierta = true;
    ++NumPagina;
    Actual = TPaginaPreparada();
    Actual.AnchoMm = Pagina->AnchoMm();
    Actual.AltoMm = Pagina->AltoMm();
    Actual.Ancho = Actual.AnchoMm * KPixelesPorMm;
    Actual.Alto = Actual.AltoMm * KPixelesPorMm;
    Actual.Margenes = QMarginsF(Pagina->MargenIzquierdo, Pagina->MargenSuperior, Pagina->MargenDerecho, Pagina->MargenInferior);
    // A design wider than the paper is reduced to its printable width, never cut.
    const double ancho = AnchoDiseno(*Pagina);
    Escala = ancho > Pagina->AnchoUtil() + 0.5 ? Pagina->AnchoUtil() / ancho : 1.0;
    Actual.Escala = Escala;
    Y = Tope();
    HayDatos = false;
    double pie = 0;
    for (const auto& b : Pagina->Bandas())
      if (b->Tipo == TTipoBanda::btPiePagina && b->Visible) pie += b->Alto;
    Limite = Fondo() - pie;
    for (const auto& b : Pagina->Bandas())
      if (b->Tipo == TTipoBanda::btEncabezadoPagina)
        if (auto s = Construir(b.get())) Poner(*s, Y);
    Reimprimiendo = true;
    const auto pila = Reimprimir;
    for (TBandaReporte* b : pila)
      if (auto s = Construir(b)) Poner(*s, Y);
    Reimprimiendo = false;
  }

  void CerrarPagina() {
    if (!PaginaAbierta) return;
    const double abajo = Fondo();
    std::vector<TSalidaBanda> pies;
    for (const auto& b : Pagina->Bandas())
      if (b->Tipo == TTipoBanda::btPiePagina)
        if (auto s = Construir(b.get())) pies.push_back(std::move(*s));
    double alto = 0;
    for (const auto& s : pies) alto += s.Alto;
    double y = abajo - alto;
    for (auto& s : pies) Poner(s, y);
    PaginaAbierta = false;
    if (Destino) Destino(Doc, std::move(Actual));
    else Doc.Paginas.push_back(std::move(Actual));
    Actual = TPaginaPreparada();
  }

  // Puts a laid-out band at `y` (design pixels; advanced past it), reduced to the page's scale.
  void Poner(const TSalidaBanda& s, double& y) {
    const double x0 = Pagina->MargenIzquierdo * KPixelesPorMm;
    const double y0 = Tope() + (y - Tope()) * Escala;
    const double k = Escala;
    for (const TElementoPreparado& e : s.Elementos) {
      TElementoPreparado c = e;
      c.X = float(x0 + e.X * k);
      c.Y = float(y0 + e.Y * k);
      c.Ancho = float(e.Ancho * k);
      c.Alto = float(e.Alto * k);
      c.Caja = QRectF(x0 + e.Caja.x() * k, y0 + e.Caja.y() * k, e.Caja.width() * k, e.Caja.height() * k);
      if (k != 1 && c.Tipo != TElementoPreparado::eImagen) c.Estilo = quint16(EstiloReducido(e.Estilo));
      Actual.Elementos.push_back(std::move(c));
    }
    y += s.Alto;
  }

  // The same font and pen at the page's scale.
  int EstiloReducido(int estilo) {
    const int clave = estilo * 1000 + int(std::lround(Escala * 999));
    if (auto it = FEstilosReducidos.constFind(clave); it != FEstilosReducidos.cend()) return *it;
    const TEstiloPreparado e = Doc.Estilos[size_t(estilo)];
    QFont f = e.Fuente;
    if (f.pointSizeF() > 0) f.setPointSizeF(f.pointSizeF() * Escala);
    const int r = Estilo(f, e.Color, e.Grosor * Escala);
    FEstilosReducidos.insert(clave, r);
    return r;
  }

  // Places a band in the flow: on a new page when it does not fit (unless the page holds nothing yet).
  void Colocar(TSalidaBanda&& s) {
    if (NivelJuntos > 0) {
      EnEspera.push_back({std::move(s), Reimprimir});
      return;
    }
    ColocarAhora(s);
  }

  void ColocarAhora(const TSalidaBanda& s) {
    if (!PaginaAbierta) AbrirPagina();
    // The small tolerance absorbs rounding, so a band that fills the page exactly stays on it.
    if (Y + s.Alto > Limite + 1e-6 && HayDatos) {
      CerrarPagina();
      AbrirPagina();
    }
    Poner(s, Y);
    if (!Reimprimiendo) HayDatos = true;
  }

  // The waiting bands of a kept-together record: on a new page when they fit on one but not here.
  // The end of a kept-together unit. True when it fits on one page but not on the rest of this
  // one: nothing of it is placed, and the caller prints it again on a new page (so what it shows
  // belongs to that page, its page number included). Otherwise its waiting bands are placed.
  bool SoltarEnEspera() {
    if (--NivelJuntos > 0) return false;
    double total = 0;
    for (const auto& e : EnEspera) total += e.Salida.Alto;
    const double capacidad = Limite - Tope();
    if (HayDatos && Y + total > Limite + 1e-6 && total <= capacidad) {
      EnEspera.clear();
      return true;
    }
    auto espera = std::move(EnEspera);
    EnEspera.clear();
    const auto pila = Reimprimir;
    for (auto& e : espera) {
      Reimprimir = e.Reimprimir;
      ColocarAhora(e.Salida);
    }
    Reimprimir = pila;
    return false;
  }

  // Prints `unidad` kept together: held until complete, then placed here, or printed again at the
  // top of a new page when it fits on one but not on the rest of this one. `volver` puts the data
  // back where the unit started.
  void ImprimirJuntos(const std::function<void()>& unidad, const std::function<void()>& volver) {
    if (NivelJuntos > 0) {  // inside an outer unit, which decides for both
      ++NivelJuntos;
      unidad();
      SoltarEnEspera();
      return;
    }
    const auto pila = Reimprimir;
    const auto visibles = FVisibles, todos = FTodos;
    const int linea = Linea;
    ++NivelJuntos;
    unidad();
    if (!SoltarEnEspera()) return;
    Reimprimir = pila;
    CerrarPagina();
    AbrirPagina();
    FVisibles = visibles;
    FTodos = todos;
    Linea = linea;
    volver();
    unidad();
  }

  // ---- bands

  bool ImprimirBanda(TBandaReporte* b) {
    auto s = Construir(b);
    // A false result tells ImprimirDatos that the row was hidden, so it does not count as visible.
    if (!s) return false;
    Colocar(std::move(*s));
    return true;
  }

  // Detail bands name their owner in Maestro, the other kinds in Datos. The design order is kept,
  // which makes the first group header the outermost group.
  std::vector<TBandaReporte*> BandasDe(TTipoBanda tipo, const QString& duena) const {
    std::vector<TBandaReporte*> r;
    for (const auto& b : Pagina->Bandas())
      if (b->Tipo == tipo && (tipo == TTipoBanda::btDatosDetalle ? b->Maestro : b->Datos).compare(duena, Qt::CaseInsensitive) == 0)
        r.push_back(b.get());
    return r;
  }

  void Empujar(TBandaReporte* b) {
    if (b->ReimprimirEnPagina) Reimprimir.push_back(b);
  }
  // Searches from the end, so the innermost entry goes first; a band that was never pushed is
  // simply not found.
  void Sacar(TBandaReporte* b) {
    for (auto it = Reimprimir.rbegin(); it != Reimprimir.rend(); ++it)
      if (*it == b) {
        // erase needs a forward iterator, and the base of a reverse iterator points one element
        // further on; the base of the next one points to the element found.
        Reimprimir.erase(std::next(it).base());
        return;
      }
  }
  void MarcarInicio(const TBandaReporte* b) { FInicios[b] = {FVisibles, FTodos}; }

  void ImprimirDatos(TBandaReporte* b) {
    if (!b->Visible && !b->OnBeforePrint) return;
    TDataSet* ds = R.DataSet(b->DataSet);
    if (!ds) {
      if (b->DataSet.trimmed().isEmpty())
        throw EReporte(QStringLiteral("La banda «%1» no tiene conjunto de datos").arg(b->Nombre));
      throw EReporte(QStringLiteral("La banda «%1» usa el conjunto de datos «%2», que el reporte no tiene.").arg(b->Nombre, b->DataSet));
    }
    if (!ds->Active() || ds->IsEmpty()) return;
    const auto encabezados = BandasDe(TTipoBanda::btEncabezado, b->Nombre);
    const auto pies = BandasDe(TTipoBanda::btPieDatos, b->Nombre);
    const auto grupos = BandasDe(TTipoBanda::btEncabezadoGrupo, b->Nombre);
    const auto detalles = BandasDe(TTipoBanda::btDatosDetalle, b->Nombre);
    std::vector<std::vector<TBandaReporte*>> piesGrupo;
    for (TBandaReporte* g : grupos) piesGrupo.push_back(BandasDe(TTipoBanda::btPieGrupo, g->Nombre));

    struct TPosicion {
      TDataSet* D;
      TBookmark M;
      ~TPosicion() {
        try {
          if (D->Active() && D->BookmarkValid(M)) D->GotoBookmark(M);
        } catch (...) {
        }
      }
    } posicion{ds, ds->GetBookmark()};

    MarcarInicio(b);
    ds->First();
    for (TBandaReporte* h : encabezados) {
      ImprimirBanda(h);
      Empujar(h);
    }
    const int lineaAntes = Linea;
    Linea = 0;
    std::vector<QVariant> valores(grupos.size());
    size_t abiertos = 0;
    auto cerrarGrupos = [&](size_t desde) {
      while (abiertos > desde) {
        --abiertos;
        for (TBandaReporte* f : piesGrupo[abiertos]) ImprimirBanda(f);
        Sacar(grupos[abiertos]);
      }
    };
    const QString clave = b->Nombre.toUpper();
    const bool avisar = R.OnProgreso && b->Tipo == TTipoBanda::btDatosMaestro;
    const int total = avisar ? ds->RecordCount() : 0;
    while (!ds->Eof()) {
      if (avisar && !R.OnProgreso(Linea, total))
        throw EReporte(QStringLiteral("La preparación del reporte se detuvo a pedido del usuario."));
      ++Linea;
      size_t cambio = grupos.size();
      if (!grupos.empty()) {
        std::vector<QVariant> nuevos(grupos.size());
        for (size_t i = 0; i < grupos.size(); ++i) {
          nuevos[i] = Condicion(grupos[i]);
          if (cambio == grupos.size() && (i >= abiertos || nuevos[i] != valores[i])) cambio = i;
        }
        if (cambio < grupos.size()) {
          cerrarGrupos(cambio);
          for (size_t i = cambio; i < grupos.size(); ++i) valores[i] = nuevos[i];
          abiertos = grupos.size();
        }
      }
      // The record with its details, after the headers of the groups it opens.
      auto registro = [&] {
        for (size_t i = cambio; i < grupos.size(); ++i) {
          MarcarInicio(grupos[i]);
          ImprimirBanda(grupos[i]);
          Empujar(grupos[i]);
        }
        ++FTodos[clave];
        if (ImprimirBanda(b)) ++FVisibles[clave];
        for (TBandaReporte* d : detalles) ImprimirDatos(d);
      };
      // A group header never stays alone at the foot of a page: it keeps with its first record.
      if (b->MantenerJuntos || cambio < grupos.size()) {
        const TBookmark aqui = ds->GetBookmark();
        const int lineaRegistro = Linea;
        ImprimirJuntos(registro, [&] {
          ds->GotoBookmark(aqui);
          Linea = lineaRegistro;
        });
      } else {
        registro();
      }
      ds->Next();
    }
    cerrarGrupos(0);
    for (TBandaReporte* h : encabezados) Sacar(h);
    for (TBandaReporte* f : pies) ImprimirBanda(f);
    Linea = lineaAntes;
  }

  QVariant Condicion(TBandaReporte* g) {
    auto& e = FCondiciones[g];
    if (!e || e->Texto() != g->Condicion) {
      // A blank condition gives the same invalid value for every row, so the group opens at the
      // first row and does not change afterwards.
      if (g->Condicion.trimmed().isEmpty()) return {};
      e = std::make_unique<TExpresion>(g->Condicion);
    }
    try {
      return e->Evaluar(*this);
    } catch (const EReporte& x) {
      throw EReporte(QStringLiteral("%1: %2").arg(g->Nombre, x.Message()));
    }
  }

  int Contar(const QString& banda, bool todos) {
    const QHash<QString, int>& actual = todos ? FTodos : FVisibles;
    // a group footer counts its group, a data footer its own rows; elsewhere the whole report
    const TBandaReporte* inicio = nullptr;
    if (BandaActual && BandaActual->Tipo == TTipoBanda::btPieGrupo) inicio = R.BuscarBanda(BandaActual->Datos);
    else if (BandaActual && BandaActual->Tipo == TTipoBanda::btPieDatos) inicio = R.BuscarBanda(BandaActual->Datos);
    int base = 0;
    if (inicio) {
      // The counters only grow, so a scope is a difference: if a band had 7 visible rows when the
      // group began and has 12 now, the group footer shows 5.
      auto it = FInicios.constFind(inicio);
      if (it != FInicios.cend()) base = (todos ? it->second : it->first).value(banda);
    }
    return actual.value(banda) - base;
  }

  // ---- layout of one band

  TPlantillaTexto& Plantilla(TTextoReporte* t) {
    TPlantillaCache& c = FPlantillas[t];
    if (!c.Plantilla || c.Fuente != t->Texto) {
      try {
        c.Plantilla = std::make_unique<TPlantillaTexto>(t->Texto);
      } catch (const EReporte& e) {
        throw EReporte(QStringLiteral("%1: %2").arg(t->Nombre, e.Message()));
      }
      c.Fuente = t->Texto;
    }
    return *c.Plantilla;
  }

  // Returns the index of a style in the document, adding it on first use. Equal font, colour and
  // thickness share one entry.
  int Estilo(const QFont& f, const QColor& color, double grosor) {
    const QString clave = f.toString() + QLatin1Char('|') + color.name(QColor::HexArgb) + QLatin1Char('|') + QString::number(grosor);
    auto it = FEstilos.constFind(clave);
    if (it != FEstilos.cend()) return *it;
    // Elements keep the index in 16 bits, so the table must not outgrow them.
    if (Doc.Estilos.size() >= 65535) throw EReporte(QStringLiteral("El reporte usa demasiados estilos distintos"));
    Doc.Estilos.push_back({f, color, grosor});
    const int i = int(Doc.Estilos.size()) - 1;
    FEstilos.insert(clave, i);
    return i;
  }

  TEstiloTexto& EstiloTexto(const TTextoReporte* t) {
    TEstiloTexto& e = FEstilosTexto[t];
    // The font is compared each time because a hook may change it between rows; style and metrics
    // are renewed together.
    if (!e.Metricas || !(e.Fuente == t->Fuente)) {
      const QFont f = FuenteQt(t->Fuente);
      e.Fuente = t->Fuente;
      e.Indice = Estilo(f, t->Fuente.Color, 0);
      e.Metricas = std::make_unique<QFontMetricsF>(f, &DispositivoReferencia());
    }
    return e;
  }

  // The key is the full content, so a picture repeated on many rows is stored once. Data that
  // cannot be decoded is remembered as -1 and not tried again.
  int Imagen(const QByteArray& datos) {
    auto it = FImagenes.constFind(datos);
    if (it != FImagenes.cend()) return *it;
    QImage img = QImage::fromData(datos);
    int i = -1;
    if (!img.isNull()) {
      Doc.Imagenes.push_back(std::move(img));
      i = int(Doc.Imagenes.size()) - 1;
    }
    FImagenes.insert(datos, i);
    return i;
  }

  void Marco(TSalidaBanda& s, const QRectF& r, const TMarcoReporte& m) {
    if (!m.Alguno()) return;
    const quint16 est = quint16(Estilo(QFont(), m.Color, m.Grosor));
    auto linea = [&](double x1, double y1, double x2, double y2) {
      TElementoPreparado e;
      e.Tipo = TElementoPreparado::eLinea;
      e.Estilo = est;
      e.X = float(x1);
      e.Y = float(y1);
      // Lines store the distance to their end point as width and height, so a horizontal edge has
      // height 0 and a vertical one width 0.
      e.Ancho = float(x2 - x1);
      e.Alto = float(y2 - y1);
      s.Elementos.push_back(std::move(e));
    };
    if (m.Arriba) linea(r.left(), r.top(), r.right(), r.top());
    if (m.Abajo) linea(r.left(), r.bottom(), r.right(), r.bottom());
    if (m.Izquierda) linea(r.left(), r.top(), r.left(), r.bottom());
    if (m.Derecha) linea(r.right(), r.top(), r.right(), r.bottom());
  }

  void Relleno(TSalidaBanda& s, const QRectF& r, const QColor& c, const QString& objeto) {
    if (!c.isValid() || c.alpha() == 0) return;
    TElementoPreparado e;
    e.Tipo = TElementoPreparado::eRelleno;
    e.Estilo = quint16(Estilo(QFont(), c, 0));
    e.X = float(r.x());
    e.Y = float(r.y());
    e.Ancho = float(r.width());
    e.Alto = float(r.height());
    e.Objeto = objeto;
    s.Elementos.push_back(std::move(e));
  }

  QString TextoDe(TTextoReporte* t) {
    try {
      // A bound field takes precedence over the template text.
      if (!t->Campo.isEmpty()) {
        TField* f = Campo(t->DataSet, t->Campo);
        return f ? f->DisplayText() : QString();
      }
      return Plantilla(t).Evaluar(*this);
    } catch (const EReporte& e) {
      // Plantilla already puts the object's name before its parse errors; this check keeps it from
      // appearing twice.
      if (e.Message().startsWith(t->Nombre + QLatin1String(": "))) throw;
      throw EReporte(QStringLiteral("%1: %2").arg(t->Nombre, e.Message()));
    }
  }

  struct TTextoMedido {
    TTextoReporte* T;
    std::vector<TLineaTexto> Lineas;
    double AltoNecesario = 0;
  };

  // Lays a band out (after its before-print hook); empty when the band is hidden.
  std::optional<TSalidaBanda> Construir(TBandaReporte* b) {
    TBandaReporte* antes = BandaActual;
    BandaActual = b;
    struct G {
      TBandaReporte*& r;
      TBandaReporte* v;
      ~G() { r = v; }
    } g{BandaActual, antes};
    if (b->OnBeforePrint) b->OnBeforePrint(*b);
    if (!b->Visible) return std::nullopt;

    TSalidaBanda s;
    s.Alto = b->Alto;
    const auto& objetos = b->Objetos();
    std::vector<TTextoMedido> medidos;
    std::vector<double> crece(objetos.size(), 0.0);  // how much taller a growing text gets
    for (size_t i = 0; i < objetos.size(); ++i) {
      const auto& o = objetos[i];
      if (!o->Visible || o->Clase() != TObjetoReporte::TClase::Texto) continue;
      auto* t = static_cast<TTextoReporte*>(o.get());
      TTextoMedido m{t, {}, 0};
      const QString texto = TextoDe(t);
      TEstiloTexto& est = EstiloTexto(t);
      const double disponible = std::max(1.0, t->Ancho - 2 * t->MargenX);
      if (!texto.isEmpty()) {
        qsizetype ini = 0;
        for (;;) {
          qsizetype fin = texto.indexOf(QLatin1Char('\n'), ini);
          QString par = texto.mid(ini, fin < 0 ? -1 : fin - ini);
          if (par.endsWith(QLatin1Char('\r'))) par.chop(1);
          PartirParrafo(par, *est.Metricas, disponible, t->AjusteLineas, m.Lineas);
          if (fin < 0) break;
          ini = fin + 1;
        }
      }
      m.AltoNecesario = double(m.Lineas.size()) * est.Metricas->lineSpacing() + 2 * t->MargenY;
      if (t->Estiramiento == TEstiramiento::esEstirar) crece[i] = std::max(0.0, m.AltoNecesario - t->Alto);
      medidos.push_back(std::move(m));
    }

    // Objects below a growing text (overlapping it across) move down by its growth, in a chain:
    // a wrapped company name pushes the lines under it instead of covering them.
    // Taken top to bottom, so a chain settles in one pass.
    std::vector<double> baja(objetos.size(), 0.0);
    std::vector<size_t> orden(objetos.size());
    for (size_t i = 0; i < orden.size(); ++i) orden[i] = i;
    std::stable_sort(orden.begin(), orden.end(), [&](size_t a, size_t c) { return objetos[a]->Arriba < objetos[c]->Arriba; });
    const bool alguno = std::any_of(crece.begin(), crece.end(), [](double c) { return c > 0; });
    for (size_t k = 0; alguno && k < orden.size(); ++k) {
      const TObjetoReporte& o = *objetos[orden[k]];
      if (!o.Visible) continue;
      for (size_t q = 0; q < k; ++q) {
        const size_t j = orden[q];
        const TObjetoReporte& p = *objetos[j];
        if (!p.Visible || (crece[j] <= 0 && baja[j] <= 0)) continue;
        const bool debajo = o.Arriba >= p.Arriba + p.Alto - 0.01;
        const bool cruza = o.Izquierda < p.Izquierda + p.Ancho - 0.01 && p.Izquierda < o.Izquierda + o.Ancho - 0.01;
        if (debajo && cruza) baja[orden[k]] = std::max(baja[orden[k]], baja[j] + crece[j]);
      }
    }

    // A stretching band holds its growing and moved objects; texts that fill the band's height
    // count with the height their own text needs, so a wrapped cell makes the whole row taller.
    if (b->Ajustar) {
      size_t im = 0;
      for (size_t i = 0; i < objetos.size(); ++i) {
        const TObjetoReporte& o = *objetos[i];
        if (!o.Visible) continue;
        double alto = o.Alto;
        bool cuenta = baja[i] > 0;
        if (o.Clase() == TObjetoReporte::TClase::Texto) {
          const TTextoMedido& m = medidos[im++];
          if (m.T->Estiramiento != TEstiramiento::esNinguno) {
            alto = std::max(alto, m.AltoNecesario);
            cuenta = true;
          }
        }
        if (cuenta) s.Alto = std::max(s.Alto, baja[i] + o.Arriba + alto);
      }
    }

    size_t im = 0;
    for (size_t i = 0; i < objetos.size(); ++i) {
      const auto& o = objetos[i];
      if (!o->Visible) continue;
      const size_t desde = s.Elementos.size();
      switch (o->Clase()) {
        case TObjetoReporte::TClase::Texto:
          EmitirTexto(s, medidos[im++], baja[i]);
          break;
        case TObjetoReporte::TClase::Imagen:
          EmitirImagen(s, static_cast<TImagenReporte*>(o.get()));
          break;
        case TObjetoReporte::TClase::Linea: {
          auto* l = static_cast<TLineaReporte*>(o.get());
          TElementoPreparado e;
          e.Tipo = TElementoPreparado::eLinea;
          e.Estilo = quint16(Estilo(QFont(), l->Color, l->Grosor));
          e.X = float(l->Izquierda);
          e.Y = float(l->Arriba);
          e.Ancho = float(l->Ancho);
          e.Alto = float(l->Alto);
          e.Objeto = l->Nombre;
          s.Elementos.push_back(std::move(e));
          break;
        }
        case TObjetoReporte::TClase::Rectangulo: {
          auto* r = static_cast<TRectanguloReporte*>(o.get());
          const QRectF caja(r->Izquierda, r->Arriba, r->Ancho, r->Alto);
          Relleno(s, caja, r->Relleno, r->Nombre);
          TMarcoReporte m;
          m.Todos(true);
          m.Grosor = r->Grosor;
          m.Color = r->Color;
          Marco(s, caja, m);
          break;
        }
      }
      if (baja[i] > 0)
        for (size_t k = desde; k < s.Elementos.size(); ++k) {
          s.Elementos[k].Y += float(baja[i]);
          s.Elementos[k].Caja.translate(0, baja[i]);
        }
    }
    return s;
  }

  // `baja`: how far the object moves down (the caller moves what this emits); a text that fills the
  // band's height ends at the band's bottom all the same.
  void EmitirTexto(TSalidaBanda& s, const TTextoMedido& m, double baja) {
    TTextoReporte* t = m.T;
    TEstiloTexto& est = EstiloTexto(t);
    double alto = t->Alto;
    if (t->Estiramiento == TEstiramiento::esEstirar) alto = std::max(alto, m.AltoNecesario);
    else if (t->Estiramiento == TEstiramiento::esMaximoAlto) alto = std::max(alto, s.Alto - t->Arriba - baja);
    const QRectF caja(t->Izquierda, t->Arriba, t->Ancho, alto);
    Relleno(s, caja, t->Relleno, t->Nombre);
    const QFontMetricsF& fm = *est.Metricas;
    const double interlinea = fm.lineSpacing();
    const double altoTexto = double(m.Lineas.size()) * interlinea;
    const double area = alto - 2 * t->MargenY;
    const double disponible = std::max(1.0, t->Ancho - 2 * t->MargenX);
    double dy = 0;
    if (t->AlineacionV == TAlineacionV::avCentro) dy = (area - altoTexto) / 2;
    else if (t->AlineacionV == TAlineacionV::avAbajo) dy = area - altoTexto;
    bool recortar = altoTexto > area + 0.5;
    for (const TLineaTexto& l : m.Lineas)
      if (l.Ancho > disponible + 0.5) recortar = true;
    const double abajo = caja.bottom();
    for (size_t i = 0; i < m.Lineas.size(); ++i) {
      const TLineaTexto& l = m.Lineas[i];
      const double arriba = t->Arriba + t->MargenY + dy + double(i) * interlinea;
      if (recortar && arriba >= abajo) break;
      if (l.Texto.isEmpty()) continue;
      double x = t->Izquierda + t->MargenX;
      if (t->AlineacionH == TAlineacionH::ahCentro) x += (disponible - l.Ancho) / 2;
      else if (t->AlineacionH == TAlineacionH::ahDerecha) x += disponible - l.Ancho;
      TElementoPreparado e;
      e.Tipo = TElementoPreparado::eTexto;
      e.Estilo = quint16(est.Indice);
      e.X = float(x);
      e.Y = float(arriba + fm.ascent());
      e.Ancho = float(disponible);
      e.Alto = float(interlinea);
      e.Justificar = t->AlineacionH == TAlineacionH::ahJustificado && l.Justificar;
      e.Recortar = recortar;
      e.Caja = caja;
      e.Cadena = l.Texto;
      e.Objeto = t->Nombre;
      s.Elementos.push_back(std::move(e));
    }
    Marco(s, caja, t->Marco);
  }

  void EmitirImagen(TSalidaBanda& s, TImagenReporte* im) {
    QByteArray datos = im->Datos;
    if (!im->Campo.isEmpty()) {
      TField* f = Campo(im->DataSet, im->Campo);
      // A bound field replaces the picture stored in the design, even when the field is empty;
      // nothing is printed then.
      datos = f ? f->Value().toByteArray() : QByteArray();
    }
    if (datos.isEmpty()) return;
    const int i = Imagen(datos);
    if (i < 0) return;
    const QImage& img = Doc.Imagenes[size_t(i)];
    QRectF caja(im->Izquierda, im->Arriba, im->Ancho, im->Alto);
    QSizeF t(img.width(), img.height());
    // Fits the picture into the box without distortion: 200 by 100 in a box of 100 by 100 becomes
    // 100 by 50, and centring then moves it down by 25. Without fitting it keeps its size in
    // pixels.
    if (im->Ajustar) t.scale(caja.size(), Qt::KeepAspectRatio);
    QRectF r(caja.topLeft(), t);
    if (im->Centrar) r.moveCenter(caja.center());
    TElementoPreparado e;
    e.Tipo = TElementoPreparado::eImagen;
    e.Imagen = i;
    e.X = float(r.x());
    e.Y = float(r.y());
    e.Ancho = float(r.width());
    e.Alto = float(r.height());
    e.Caja = caja;
    e.Objeto = im->Nombre;
    s.Elementos.push_back(std::move(e));
  }

  friend class ::TReporte;
};

void TReporte::Preparar() {
  FPreparado->Limpiar();
  try {
    Preparar(nullptr);
  } catch (...) {
    FPreparado->Limpiar();  // half a report is never shown or printed
    throw;
  }
}

// Lays the report out, in two runs when a text shows the total number of pages. The hooks and
// datasets are then gone through twice.
void TReporte::Preparar(const std::function<void(const TDocumentoPreparado&, TPaginaPreparada&&)>& alTerminarPagina) {
  TDocumentoPreparado* doc = FPreparado.get();
  TDocumentoPreparado propio;
  // When pages are handed over one by one, a local document holds their styles and images, and the
  // prepared report is left as it was. That document lives only until this call returns.
  if (alTerminarPagina) doc = &propio;
  doc->Limpiar();
  int total = 0;
  {
    // The counting run drops its pages, and TOTALPAGES# is 0 while it lasts; only the number of
    // pages is kept.
    TMotorReporte previo(*this, *doc, [](const TDocumentoPreparado&, TPaginaPreparada&&) {});
    if (previo.UsaTotalPaginas()) total = previo.Ejecutar(0);
  }
  // Removes the styles and images of the counting run: the second engine starts with empty caches,
  // and its indices have to match an empty document.
  doc->Limpiar();
  TMotorReporte motor(*this, *doc, alTerminarPagina);
  motor.Ejecutar(total);
}

// Evaluates a name outside a run, with a throwaway document. No page or row is open, so PAGE#,
// TOTALPAGES# and LINE# are 0; an unknown name throws EReporte.
QVariant TReporte::ValorVariable(const QString& nombre) {
  TDocumentoPreparado doc;
  TMotorReporte m(*this, doc, nullptr);
  return m.Nombre(nombre);
}

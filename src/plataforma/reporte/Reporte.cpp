/*
 * Builds and edits the report tree of pages, bands and objects, finds its parts by name, and
 * carries prepared pages to a PDF. Ownership runs down through vectors of unique_ptr, so the raw
 * pointers handed out survive a vector's growth and last until the part is destroyed. Back
 * pointers lead up from object to band, page and report, which is how a new band or object reaches
 * NombreUnico. Name lookups ignore case, by comparing that way or by upper-casing map keys.
 * Datasets and functions sit outside the tree, so Limpiar leaves them bound.
 */
#include "Reporte.h"

#include <QFile>
#include <QMap>
#include <QSaveFile>

#include "DataSet.h"
#include "ExpresionReporte.h"
#include "ReportePreparado.h"

// ---- names ---------------------------------------------------------------------------------

QString PrefijoNombre(TTipoBanda t) {
  switch (t) {
    case TTipoBanda::btTituloReporte: return QStringLiteral("ReportTitle");
    case TTipoBanda::btEncabezadoPagina: return QStringLiteral("PageHeader");
    case TTipoBanda::btPiePagina: return QStringLiteral("PageFooter");
    case TTipoBanda::btResumen: return QStringLiteral("ReportSummary");
    case TTipoBanda::btEncabezado: return QStringLiteral("Header");
    case TTipoBanda::btPieDatos: return QStringLiteral("Footer");
    case TTipoBanda::btEncabezadoGrupo: return QStringLiteral("GroupHeader");
    case TTipoBanda::btPieGrupo: return QStringLiteral("GroupFooter");
    case TTipoBanda::btDatosMaestro: return QStringLiteral("MasterData");
    case TTipoBanda::btDatosDetalle: return QStringLiteral("DetailData");
  }
  // Reached when the value matches no case; the switch has no default, so compilers can warn about
  // an enumerator left out.
  return QStringLiteral("Band");
}

QString PrefijoNombre(TObjetoReporte::TClase c) {
  switch (c) {
    case TObjetoReporte::TClase::Texto: return QStringLiteral("Memo");
    case TObjetoReporte::TClase::Imagen: return QStringLiteral("Picture");
    case TObjetoReporte::TClase::Linea: return QStringLiteral("Line");
    case TObjetoReporte::TClase::Rectangulo: return QStringLiteral("Shape");
  }
  return QStringLiteral("Object");
}

// ---- bands -----------------------------------------------------------------------------------

TObjetoReporte* TBandaReporte::Objeto(const QString& nombre) const {
  for (const auto& o : FObjetos)
    if (o->Nombre.compare(nombre, Qt::CaseInsensitive) == 0) return o.get();
  return nullptr;
}

TObjetoReporte* TBandaReporte::AgregarObjeto(std::unique_ptr<TObjetoReporte> o) {
  // The object is not in FObjetos yet, so its own name plays no part in the search. A band without
  // a page numbers by its own count instead: with two objects, a new text becomes Memo3.
  if (o->Nombre.trimmed().isEmpty()) {
    TReporte* r = FPagina ? FPagina->Reporte() : nullptr;
    o->Nombre = r ? r->NombreUnico(PrefijoNombre(o->Clase())) : PrefijoNombre(o->Clase()) + QString::number(FObjetos.size() + 1);
  }
  o->FBanda = this;
  FObjetos.push_back(std::move(o));
  return FObjetos.back().get();
}

TTextoReporte* TBandaReporte::AgregarTexto(double izq, double arr, double ancho, double alto, const QString& texto,
                                           const QString& nombre) {
  auto t = std::make_unique<TTextoReporte>();
  t->Nombre = nombre;
  t->Izquierda = izq;
  t->Arriba = arr;
  t->Ancho = ancho;
  t->Alto = alto;
  t->Texto = texto;
  // A blank name is passed on as it is; AgregarObjeto, called through Agregar, replaces it with a
  // generated one.
  return Agregar(std::move(t));
}

// Hands ownership to the caller, who destroys the object by dropping the result. Returns nullptr
// and changes nothing when the object is not in this band.
std::unique_ptr<TObjetoReporte> TBandaReporte::QuitarObjeto(TObjetoReporte* o) {
  for (auto it = FObjetos.begin(); it != FObjetos.end(); ++it)
    if (it->get() == o) {
      // Taken out before the erase, which would otherwise destroy the object along with its slot.
      std::unique_ptr<TObjetoReporte> r = std::move(*it);
      FObjetos.erase(it);
      r->FBanda = nullptr;
      return r;
    }
  return nullptr;
}

void TBandaReporte::MoverObjeto(TObjetoReporte* o, int indice) {
  auto r = QuitarObjeto(o);
  if (!r) return;
  // The index counts positions after the removal. In A, B, C, moving A to 2 leaves B, C and
  // inserts at 2, giving B, C, A; larger values also land at the end, negative ones at the front.
  indice = std::clamp(indice, 0, int(FObjetos.size()));
  r->FBanda = this;
  FObjetos.insert(FObjetos.begin() + indice, std::move(r));
}

// ---- pages -----------------------------------------------------------------------------------

TBandaReporte* TPaginaReporte::Banda(const QString& nombre) const {
  for (const auto& b : FBandas)
    if (b->Nombre.compare(nombre, Qt::CaseInsensitive) == 0) return b.get();
  return nullptr;
}

TBandaReporte* TPaginaReporte::AgregarBanda(TTipoBanda tipo, double alto, const QString& nombre) {
  auto b = std::make_unique<TBandaReporte>(tipo, this);
  // The condition groups as (blank name and a report) ? generated : given, so without a report a
  // blank name stays blank.
  b->Nombre = nombre.trimmed().isEmpty() && FReporte ? FReporte->NombreUnico(PrefijoNombre(tipo)) : nombre;
  b->Alto = alto;
  // Finds the lowest bottom edge plus a gap of 20, whatever the order of the bands. Bands at 0
  // (height 40) and 60 (height 30) give 60 and 110, so the new one goes at 110. The first band
  // goes at 0.
  double abajo = 0;
  for (const auto& x : FBandas) abajo = std::max(abajo, x->Arriba + x->Alto + 20);
  b->Arriba = abajo;
  FBandas.push_back(std::move(b));
  return FBandas.back().get();
}

std::unique_ptr<TBandaReporte> TPaginaReporte::QuitarBanda(TBandaReporte* b) {
  for (auto it = FBandas.begin(); it != FBandas.end(); ++it)
    if (it->get() == b) {
      auto r = std::move(*it);
      FBandas.erase(it);
      return r;
    }
  return nullptr;
}

void TPaginaReporte::ComprobarBandas() const {
  for (const auto& b : FBandas) {
    if (b->Tipo != TTipoBanda::btDatosDetalle) continue;
    if (b->Maestro.trimmed().isEmpty())
      throw EReporte(QStringLiteral("La banda de detalle «%1» no dice cuál es su banda maestra.").arg(b->Nombre));
    // Up the chain of masters to a master data band (a detail of a detail prints inside it).
    const TBandaReporte* m = b.get();
    // The step limit ends chains that loop: if A names B and B names A, m is still a detail band
    // when the steps run out, and the check below raises the error.
    for (size_t pasos = 0; m && m->Tipo == TTipoBanda::btDatosDetalle && pasos <= FBandas.size(); ++pasos) {
      m = Banda(m->Maestro.trimmed());
      // A master that is, say, a header ends the chain as if it had not been found.
      if (m && !m->EsDatos()) m = nullptr;
    }
    if (!m || m->Tipo != TTipoBanda::btDatosMaestro)
      throw EReporte(QStringLiteral("La banda de detalle «%1» tiene por banda maestra «%2», que no es una banda de datos de la "
                                    "página %3.")
                         .arg(b->Nombre, b->Maestro, Nombre));
  }
}

// ---- process-wide functions --------------------------------------------------------------------

namespace {
// Being local to the function, the map is built on first use, so functions can be registered even
// during static initialisation.
QMap<QString, TFuncionReporte>& Registro() {
  static QMap<QString, TFuncionReporte> r;
  return r;
}
}  // namespace

// Registering a name again, in whatever case, replaces the earlier function.
void RegistrarFuncionReporte(const TFuncionReporte& f) { Registro().insert(f.Nombre.toUpper(), f); }

// Returns a pointer to the registry's own entry, not a copy. constFind and cend do not detach the
// shared map, so the lookup leaves entries in place.
const TFuncionReporte* BuscarFuncionReporte(const QString& nombre) {
  auto it = Registro().constFind(nombre.toUpper());
  return it == Registro().cend() ? nullptr : &*it;
}

QList<TFuncionReporte> FuncionesReporteRegistradas() { return Registro().values(); }

// ---- report ----------------------------------------------------------------------------------

TReporte::TReporte() : FPreparado(std::make_unique<TDocumentoPreparado>()) {}
// Defined here because destroying FPreparado needs the complete TDocumentoPreparado, which the
// header only forward-declares.
TReporte::~TReporte() = default;

TPaginaReporte* TReporte::AgregarPagina(const QString& nombre) {
  auto p = std::make_unique<TPaginaReporte>(this);
  p->Nombre = nombre.trimmed().isEmpty() ? NombreUnico(QStringLiteral("Page")) : nombre;
  FPaginas.push_back(std::move(p));
  return FPaginas.back().get();
}

TPaginaReporte* TReporte::Pagina(const QString& nombre) const {
  for (const auto& p : FPaginas)
    if (p->Nombre.compare(nombre, Qt::CaseInsensitive) == 0) return p.get();
  return nullptr;
}

TBandaReporte* TReporte::BuscarBanda(const QString& nombre) const {
  for (const auto& p : FPaginas)
    if (TBandaReporte* b = p->Banda(nombre)) return b;
  return nullptr;
}

TObjetoReporte* TReporte::BuscarObjeto(const QString& nombre) const {
  for (const auto& p : FPaginas)
    for (const auto& b : p->Bandas())
      if (TObjetoReporte* o = b->Objeto(nombre)) return o;
  return nullptr;
}

TTextoReporte* TReporte::BuscarTexto(const QString& nombre) const {
  TObjetoReporte* o = BuscarObjeto(nombre);
  // The class tag is checked before the cast, so a picture or line with that name gives nullptr.
  return o && o->Clase() == TObjetoReporte::TClase::Texto ? static_cast<TTextoReporte*>(o) : nullptr;
}

std::vector<TObjetoReporte*> TReporte::TodosLosObjetos() const {
  std::vector<TObjetoReporte*> r;
  for (const auto& p : FPaginas)
    for (const auto& b : p->Bandas())
      for (const auto& o : b->Objetos()) r.push_back(o.get());
  return r;
}

QString TReporte::NombreUnico(const QString& prefijo) const {
  // the highest number in use after the prefix, plus one
  int mayor = 0;
  auto mirar = [&](const QString& n) {
    if (!n.startsWith(prefijo, Qt::CaseInsensitive)) return;
    bool ok = false;
    // With Memo3, memo12 and MemoTotal in use the result is Memo13: the rest of MemoTotal is no
    // number and is skipped. With no numbered match the result ends in 1.
    const int v = n.mid(prefijo.size()).toInt(&ok);
    if (ok) mayor = std::max(mayor, v);
  };
  for (const auto& p : FPaginas) {
    mirar(p->Nombre);
    for (const auto& b : p->Bandas()) {
      mirar(b->Nombre);
      for (const auto& o : b->Objetos()) mirar(o->Nombre);
    }
  }
  return prefijo + QString::number(mayor + 1);
}

void TReporte::Limpiar() {
  FPaginas.clear();
  Variables.clear();
  // Prepared pages came from the definition just removed; left in place, ExportarPdf would still
  // write them.
  LiberarPreparado();
}

void TReporte::DeclararVariable(const QString& nombre, const QString& categoria, const QString& expresion) {
  // A known name is updated in place, keeping its position and its original spelling.
  for (TVariableReporte& v : Variables)
    if (v.Nombre.compare(nombre, Qt::CaseInsensitive) == 0) {
      v.Categoria = categoria;
      v.Expresion = expresion;
      return;
    }
  Variables.push_back({nombre, categoria, expresion});
}

void TReporte::AgregarDataSet(const QString& nombreUsuario, TDataSet* ds) {
  // The hash is keyed in upper case for lookup, while FNombresDataSets keeps the spelling first
  // declared. Adding a name again rebinds it without listing it twice.
  FDataSets.insert(nombreUsuario.toUpper(), ds);
  DeclararDataSet(nombreUsuario);
}

void TReporte::QuitarDataSet(const QString& nombreUsuario) {
  FDataSets.remove(nombreUsuario.toUpper());
  // After a removal the next name slides into position i, so the index steps back to examine it
  // too.
  for (int i = 0; i < FNombresDataSets.size(); ++i)
    if (FNombresDataSets[i].compare(nombreUsuario, Qt::CaseInsensitive) == 0) FNombresDataSets.removeAt(i--);
}

void TReporte::DeclararDataSet(const QString& nombreUsuario) {
  for (const QString& n : FNombresDataSets)
    if (n.compare(nombreUsuario, Qt::CaseInsensitive) == 0) return;
  FNombresDataSets << nombreUsuario;
}

// An unknown name yields an empty QPointer, hence nullptr; so does a dataset destroyed since it
// was bound, because QPointer clears itself.
TDataSet* TReporte::DataSet(const QString& nombreUsuario) const { return FDataSets.value(nombreUsuario.toUpper()); }

void TReporte::RegistrarFuncion(const TFuncionReporte& f) {
  for (TFuncionReporte& x : FFunciones)
    if (x.Nombre.compare(f.Nombre, Qt::CaseInsensitive) == 0) {
      x = f;
      return;
    }
  FFunciones.push_back(f);
}

// The report's own functions win over process-wide ones of the same name. A pointer into
// FFunciones may dangle after RegistrarFuncion adds another function, so don't keep it.
const TFuncionReporte* TReporte::Funcion(const QString& nombre) const {
  for (const TFuncionReporte& x : FFunciones)
    if (x.Nombre.compare(nombre, Qt::CaseInsensitive) == 0) return &x;
  return BuscarFuncionReporte(nombre);
}

QList<TFuncionReporte> TReporte::Funciones() const {
  QMap<QString, TFuncionReporte> m;
  for (const TFuncionReporte& f : FuncionesReporteRegistradas()) m.insert(f.Nombre.toUpper(), f);
  // Inserted second so that the report's own function replaces the process-wide one under the same
  // key, matching what Funcion finds.
  for (const TFuncionReporte& f : FFunciones) m.insert(f.Nombre.toUpper(), f);
  return m.values();
}

int TReporte::PaginasPreparadas() const { return int(FPreparado->Paginas.size()); }

void TReporte::LiberarPreparado() { FPreparado->Limpiar(); }

void TReporte::GuardarArchivo(const QString& ruta) const {
  QSaveFile f(ruta);
  // QSaveFile writes to a temporary file and commit puts it in place, so a failure at any of the
  // three steps leaves an existing file untouched.
  if (!f.open(QIODevice::WriteOnly) || f.write(GuardarXml()) < 0 || !f.commit())
    throw EReporte(QStringLiteral("No se pudo guardar el reporte en %1: %2").arg(ruta, f.errorString()));
}

void TReporte::CargarArchivo(const QString& ruta) {
  QFile f(ruta);
  if (!f.open(QIODevice::ReadOnly))
    throw EReporte(QStringLiteral("No se pudo abrir el reporte %1: %2").arg(ruta, f.errorString()));
  constexpr qint64 KMaximo = 64ll << 20;
  // Checked before readAll so that an oversized file is not loaded into memory; exactly 64 MiB
  // (67,108,864 bytes) still passes.
  if (f.size() > KMaximo) throw EReporte(QStringLiteral("El archivo del reporte %1 es demasiado grande.").arg(ruta));
  CargarXml(f.readAll());
}

void TReporte::ExportarPdf(const QString& ruta) {
  // Pages already prepared are reused as they are, so later changes to the definition show up only
  // after a new Preparar or LiberarPreparado.
  if (FPreparado->Paginas.empty()) Preparar();
  TEscritorPdf pdf(ruta, Nombre);
  for (const TPaginaPreparada& p : FPreparado->Paginas) pdf.Agregar(*FPreparado, p);
  pdf.Terminar();
}

void TReporte::ExportarPdfDirecto(const QString& ruta) {
  TEscritorPdf pdf(ruta, Nombre);
  // Each page is written as soon as preparation hands it over, so memory use does not grow with a
  // kept list of pages. Terminar must wait until Preparar has returned, when the last page has
  // been added.
  Preparar([&](const TDocumentoPreparado& doc, TPaginaPreparada&& p) { pdf.Agregar(doc, p); });
  pdf.Terminar();
}

// Collects the strings of the text elements in the order they are stored, skipping other kinds.
QStringList TPaginaPreparada::Textos() const {
  QStringList r;
  for (const TElementoPreparado& e : Elementos)
    if (e.Tipo == TElementoPreparado::eTexto) r << e.Cadena;
  return r;
}

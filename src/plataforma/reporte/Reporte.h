#pragma once
// The band report engine's model: a report holds pages (paper, orientation, margins), a page holds
// bands (page header and footer, title, summary, column headers, groups, master and detail data),
// a band holds objects (texts with [expressions], pictures, lines, rectangles).
//
// Units: paper and margins in millimetres, band and object geometry in screen pixels at 96 dpi
// (KPixelesPorMm per millimetre), both kept as given (doubles), so sizes written as "604.724" or
// "279.4" come back exactly.
//
// Datasets, variables and script functions are bound at run time (they are not part of the saved
// definition beyond the names). See docs/reportes.md.
#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

#include "Excepciones.h"

class TDataSet;
class TField;
class TReporte;
class TPaginaReporte;
class TBandaReporte;
struct TDocumentoPreparado;
struct TPaginaPreparada;

// 96 dpi screen pixels per millimetre.
inline constexpr double KPixelesPorMm = 96.0 / 25.4;

// A report definition that cannot be read, or a report that cannot be prepared.
class EReporte : public Exception {
 public:
  using Exception::Exception;
  QString ClassName() const override { return QStringLiteral("EReporte"); }
};

enum class TTipoBanda {
  btTituloReporte,     // once, at the top of the first page
  btEncabezadoPagina,  // top of every page
  btPiePagina,         // bottom of every page
  btResumen,           // once, after all data
  btEncabezado,        // column header of a data band (Datos), optionally reprinted on each page
  btPieDatos,          // after the rows of a data band (Datos)
  btEncabezadoGrupo,   // before the rows of a data band whose Condicion has a new value
  btPieGrupo,          // after a group (Datos = the group header's name)
  btDatosMaestro,      // one per record of its dataset
  btDatosDetalle,      // one per record of its dataset, inside each record of its Maestro band
};

enum class TAlineacionH { ahIzquierda, ahCentro, ahDerecha, ahJustificado };
enum class TAlineacionV { avArriba, avCentro, avAbajo };
// How a text object's height follows its content: fixed, grows with its text, or grows to the
// band's final height (the tallest object of the band).
enum class TEstiramiento { esNinguno, esEstirar, esMaximoAlto };

struct TFuenteReporte {
  QString Familia = QStringLiteral("Arial");
  double Tamano = 10;  // points
  bool Negrita = false;
  bool Cursiva = false;
  bool Subrayado = false;
  QColor Color = Qt::black;
  bool operator==(const TFuenteReporte&) const = default;
};

struct TMarcoReporte {
  bool Izquierda = false, Arriba = false, Derecha = false, Abajo = false;
  double Grosor = 1;  // pixels
  QColor Color = Qt::black;
  bool Alguno() const { return Izquierda || Arriba || Derecha || Abajo; }
  void Todos(bool v) { Izquierda = Arriba = Derecha = Abajo = v; }
  bool operator==(const TMarcoReporte&) const = default;
};

// ---------------------------------------------------------------------------------------------
class TObjetoReporte {
 public:
  enum class TClase { Texto, Imagen, Linea, Rectangulo };
  explicit TObjetoReporte(TClase clase) : FClase(clase) {}
  virtual ~TObjetoReporte() = default;
  TClase Clase() const { return FClase; }
  TBandaReporte* Banda() const { return FBanda; }

  QString Nombre;
  double Izquierda = 0, Arriba = 0, Ancho = 0, Alto = 0;  // pixels, relative to the band
  bool Visible = true;

 private:
  friend class TBandaReporte;
  TClase FClase;
  TBandaReporte* FBanda = nullptr;
};

// A text ("memo"): its Texto holds literal text and [expressions]; bound to a field (DataSet +
// Campo) it shows that field's text instead.
class TTextoReporte : public TObjetoReporte {
 public:
  TTextoReporte() : TObjetoReporte(TClase::Texto) {}
  QString Texto;
  QString DataSet, Campo;
  TFuenteReporte Fuente;
  TAlineacionH AlineacionH = TAlineacionH::ahIzquierda;
  TAlineacionV AlineacionV = TAlineacionV::avArriba;
  bool AjusteLineas = true;  // word wrap
  TEstiramiento Estiramiento = TEstiramiento::esNinguno;
  TMarcoReporte Marco;
  QColor Relleno;  // invalid: transparent
  double MargenX = 2, MargenY = 1;  // gap between frame and text, pixels
};

// A picture: a blob field (DataSet + Campo) or its own image data.
class TImagenReporte : public TObjetoReporte {
 public:
  TImagenReporte() : TObjetoReporte(TClase::Imagen) {}
  QString DataSet, Campo;
  QByteArray Datos;       // encoded image (PNG, BMP, JPEG ...) when not bound to a field
  bool Centrar = true;    // centred in its box
  bool Ajustar = true;    // scaled to fit its box, keeping its proportions
};

// A line from (Izquierda, Arriba) to (Izquierda + Ancho, Arriba + Alto).
class TLineaReporte : public TObjetoReporte {
 public:
  TLineaReporte() : TObjetoReporte(TClase::Linea) {}
  double Grosor = 1;
  QColor Color = Qt::black;
};

class TRectanguloReporte : public TObjetoReporte {
 public:
  TRectanguloReporte() : TObjetoReporte(TClase::Rectangulo) {}
  double Grosor = 1;
  QColor Color = Qt::black;
  QColor Relleno;  // invalid: transparent
};

// ---------------------------------------------------------------------------------------------
class TBandaReporte {
 public:
  TBandaReporte(TTipoBanda tipo, TPaginaReporte* pagina) : Tipo(tipo), FPagina(pagina) {}
  TPaginaReporte* Pagina() const { return FPagina; }

  QString Nombre;
  TTipoBanda Tipo;
  double Arriba = 0;  // position in the designer only
  double Alto = 0;    // pixels
  bool Ajustar = false;  // stretch: the band grows to hold its growing objects
  bool Visible = true;
  QString DataSet;    // data bands: the report dataset's user name
  QString Maestro;    // detail bands: the master data band's name
  QString Datos;      // headers, footers, group headers: the data band; group footers: the group header
  QString Condicion;  // group headers: the expression whose change starts a group
  bool ReimprimirEnPagina = false;  // headers and group headers: printed again on each new page
  bool MantenerJuntos = false;      // data bands: a record and its details on one page when they fit

  // Called before the band is laid out, each time it prints (the report script's OnBeforePrint):
  // it may show or hide the band and objects, change geometry and texts.
  std::function<void(TBandaReporte&)> OnBeforePrint;

  const std::vector<std::unique_ptr<TObjetoReporte>>& Objetos() const { return FObjetos; }
  TObjetoReporte* Objeto(const QString& nombre) const;  // nullptr when absent
  // Adds an object (the band takes it) and returns it. A blank name gets a unique one.
  template <class T>
  T* Agregar(std::unique_ptr<T> o) {
    T* r = o.get();
    AgregarObjeto(std::move(o));
    return r;
  }
  TObjetoReporte* AgregarObjeto(std::unique_ptr<TObjetoReporte> o);
  // A text object at the given place; `texto` may hold [expressions].
  TTextoReporte* AgregarTexto(double izq, double arr, double ancho, double alto, const QString& texto,
                              const QString& nombre = {});
  std::unique_ptr<TObjetoReporte> QuitarObjeto(TObjetoReporte* o);
  // Moves an object to position `indice` of the band (drawing order).
  void MoverObjeto(TObjetoReporte* o, int indice);
  bool EsDatos() const { return Tipo == TTipoBanda::btDatosMaestro || Tipo == TTipoBanda::btDatosDetalle; }

 private:
  TPaginaReporte* FPagina;
  std::vector<std::unique_ptr<TObjetoReporte>> FObjetos;
};

// ---------------------------------------------------------------------------------------------
class TPaginaReporte {
 public:
  explicit TPaginaReporte(TReporte* reporte) : FReporte(reporte) {}
  TReporte* Reporte() const { return FReporte; }

  QString Nombre;
  double AnchoPapel = 210, AltoPapel = 297;  // millimetres, portrait
  bool Horizontal = false;                    // landscape: width and height swap
  double MargenIzquierdo = 10, MargenSuperior = 10, MargenDerecho = 10, MargenInferior = 10;

  // The paper as printed (orientation applied), millimetres and pixels.
  double AnchoMm() const { return Horizontal ? AltoPapel : AnchoPapel; }
  double AltoMm() const { return Horizontal ? AnchoPapel : AltoPapel; }
  // Width between the margins, in pixels: the width bands get.
  double AnchoUtil() const { return (AnchoMm() - MargenIzquierdo - MargenDerecho) * KPixelesPorMm; }
  double AltoUtil() const { return (AltoMm() - MargenSuperior - MargenInferior) * KPixelesPorMm; }

  const std::vector<std::unique_ptr<TBandaReporte>>& Bandas() const { return FBandas; }
  TBandaReporte* Banda(const QString& nombre) const;
  // Adds a band of `tipo` (a blank name gets a unique one); placed below the last band in the designer.
  TBandaReporte* AgregarBanda(TTipoBanda tipo, double alto, const QString& nombre = {});
  std::unique_ptr<TBandaReporte> QuitarBanda(TBandaReporte* b);
  // Raises EReporte naming the first detail band whose master is no data band of this page (its
  // rows would silently never print).
  void ComprobarBandas() const;

 private:
  friend class TReporte;
  TReporte* FReporte;
  std::vector<std::unique_ptr<TBandaReporte>> FBandas;
};

// A variable the report declares (shown in the designer by category); its value comes from the
// report's OnGetValue callback or, failing that, from its own expression (empty: no value).
struct TVariableReporte {
  QString Nombre;
  QString Categoria;
  QString Expresion;
  bool operator==(const TVariableReporte&) const = default;
};

// A script function reports may call: `[ValorEscrito(1500)]`.
struct TFuncionReporte {
  QString Nombre;
  QString Categoria;
  QString Descripcion;
  QString Declaracion;  // as shown to report designers
  std::function<QVariant(const QVariantList& argumentos)> Llamar;
};

// The process-wide functions every report can call (registered once, by name, case-insensitive).
void RegistrarFuncionReporte(const TFuncionReporte& f);
const TFuncionReporte* BuscarFuncionReporte(const QString& nombre);
QList<TFuncionReporte> FuncionesReporteRegistradas();

// Answers a variable request: true when `nombre` was answered (in `valor`).
using TObtenerValorReporte = std::function<bool(const QString& nombre, QVariant& valor)>;

// ---------------------------------------------------------------------------------------------
class TReporte {
 public:
  TReporte();
  ~TReporte();
  TReporte(const TReporte&) = delete;
  TReporte& operator=(const TReporte&) = delete;

  QString Nombre;

  // ---- structure
  const std::vector<std::unique_ptr<TPaginaReporte>>& Paginas() const { return FPaginas; }
  TPaginaReporte* AgregarPagina(const QString& nombre = {});
  TPaginaReporte* Pagina(const QString& nombre) const;
  // Finds a page, band or object by name: what the engine's FindObject gives.
  TBandaReporte* BuscarBanda(const QString& nombre) const;
  TObjetoReporte* BuscarObjeto(const QString& nombre) const;
  TTextoReporte* BuscarTexto(const QString& nombre) const;
  // Every object of the report, in page, band and drawing order.
  std::vector<TObjetoReporte*> TodosLosObjetos() const;
  // A name not used by any page, band or object: prefix + the first free number ("Memo12").
  QString NombreUnico(const QString& prefijo) const;
  // Removes every page, band, object and variable (the bindings below stay).
  void Limpiar();

  // ---- variables
  std::vector<TVariableReporte> Variables;
  void DeclararVariable(const QString& nombre, const QString& categoria, const QString& expresion = {});
  TObtenerValorReporte OnGetValue;
  // Called as a preparation goes through the records of a master data band: records done and the
  // band's record count. Returning false stops the preparation (EReporte, nothing kept).
  std::function<bool(int hechos, int total)> OnProgreso;
  // A variable's value as an expression would see it (callback, then declared expression);
  // raises EReporte for an unknown name.
  QVariant ValorVariable(const QString& nombre);

  // ---- datasets (user name -> dataset); the saved definition keeps the names only
  void AgregarDataSet(const QString& nombreUsuario, TDataSet* ds);
  void QuitarDataSet(const QString& nombreUsuario);
  TDataSet* DataSet(const QString& nombreUsuario) const;  // nullptr when not bound
  QStringList NombresDataSets() const { return FNombresDataSets; }
  void DeclararDataSet(const QString& nombreUsuario);  // named without a binding (loaded files)

  // ---- functions of this report only (looked up before the process-wide ones)
  void RegistrarFuncion(const TFuncionReporte& f);
  const TFuncionReporte* Funcion(const QString& nombre) const;
  QList<TFuncionReporte> Funciones() const;  // own and process-wide, by name

  // ---- preparation
  // Date and time of [DATE] and [TIME]; the moment Preparar starts unless fixed here (tests).
  void FijarFechaHora(const QDateTime& momento) { FFechaHoraFija = momento; }
  // Lays the report out into pages kept for preview, printing and export.
  void Preparar();
  // Lays the report out and hands each page over as soon as it is complete, keeping none (export
  // of large reports). `alTerminarPagina` receives the document (styles, images) and the page.
  void Preparar(const std::function<void(const TDocumentoPreparado&, TPaginaPreparada&&)>& alTerminarPagina);
  // The pages of the last Preparar(); empty before.
  const TDocumentoPreparado& Preparado() const { return *FPreparado; }
  int PaginasPreparadas() const;
  void LiberarPreparado();

  // ---- saved format (docs/reportes.md): our own XML, versioned
  static constexpr int KVersionFormato = 1;
  QByteArray GuardarXml() const;
  // Replaces the definition with the one in `xml`; a broken or hostile file raises EReporte and
  // leaves the report as it was. Bindings (datasets, callbacks, functions) stay.
  void CargarXml(const QByteArray& xml);
  void GuardarArchivo(const QString& ruta) const;
  void CargarArchivo(const QString& ruta);

  // ---- output (of the prepared pages, preparing first when nothing is prepared)
  void ExportarPdf(const QString& ruta);
  // Prepares and writes a PDF page by page, without keeping the pages (large reports).
  void ExportarPdfDirecto(const QString& ruta);
  // A Word document of the prepared pages (EscribirDocx), preparing first when nothing is prepared.
  void ExportarDocx(const QString& ruta);

  // Prints the prepared pages (preparing first when nothing is prepared) on `Impresora`, without
  // any dialog; pages `desde`..`hasta` (0: to the last). Raises EReporte with a clear message when
  // there is no printer to print on or printing fails.
  void Imprimir(int desde = 1, int hasta = 0);

  // Printer chosen in the page set-up (empty: the system's default), copies, and a PDF file that
  // printing writes instead of going to a printer (empty: a printer).
  QString Impresora;
  int Copias = 1;
  QString ArchivoImpresion;

 private:
  friend class TMotorReporte;
  std::vector<std::unique_ptr<TPaginaReporte>> FPaginas;
  QHash<QString, QPointer<TDataSet>> FDataSets;  // upper-cased user name
  QStringList FNombresDataSets;
  std::vector<TFuncionReporte> FFunciones;
  QDateTime FFechaHoraFija;
  std::unique_ptr<TDocumentoPreparado> FPreparado;
};

// Prefix of the unique names of new bands and objects ("MasterData", "Memo", ...).
QString PrefijoNombre(TTipoBanda t);
QString PrefijoNombre(TObjetoReporte::TClase c);

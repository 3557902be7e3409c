#pragma once
// The common ancestor of the suite's client forms: the pending-changes guard every data command
// calls first, remote functions through the server's Generic, the interface language, a run-time
// option dialog, parameter dictionaries, the company's currency symbol and small widget helpers;
// and the small types the forms share (user errors, typed parameter values, the run-time component
// list and the list of detail datasets offered by the spreadsheet export).
#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>

#include "ClientDataSet.h"
#include "Excepciones.h"

class TDataSet;
class TCustomRemoteServer;
class QTabWidget;

// The framework's user error: shown by the application's handler with its Spanish text.
class QuorvexException : public Exception {
 public:
  using Exception::Exception;
  QString ClassName() const override { return QStringLiteral("QuorvexException"); }
};

// The text of the pending-changes refusal.
inline const QString KHayCambiosPendientes = QStringLiteral(
    "Hay cambios pendientes que deben ser aplicados y/o cancelados antes de continuar. Valide por favor.");
// The question before unsaved work would be dropped (Yes saves, No discards, Cancel stays).
inline const QString KGuardarCambiosPendientes = QStringLiteral(
    "Hay cambios sin guardar.\r¿Desea guardarlos antes de continuar?\r\rSí: guardarlos   No: descartarlos   "
    "Cancelar: seguir editando");

// One parameter value for a remote statement: the value and the variant type (a QMetaType id)
// it must travel as.
struct TQParams {
  QVariant VAL_PARA;
  int TIP_DATO = QMetaType::QVariant;
  // VAL_PARA converted to TIP_DATO (null stays null; QMetaType::QVariant leaves it as it is).
  QVariant Valor() const;
};

// Parameter name -> value, in the dataset's parameter order, names compared case-insensitively.
class TDiccParams {
 public:
  void Agregar(const QString& nombre, const TQParams& p);
  const TQParams* Buscar(const QString& nombre) const;
  bool Contiene(const QString& nombre) const { return Buscar(nombre) != nullptr; }
  int Count() const { return int(FNombres.size()); }
  const QStringList& Nombres() const { return FNombres; }
  const TQParams& operator[](int i) const { return FValores[i]; }

 private:
  QStringList FNombres;
  QList<TQParams> FValores;
};

// An owning list of the components made at run time; frees what it still holds when it goes.
class TQListComponents {
 public:
  TQListComponents() = default;
  ~TQListComponents();
  TQListComponents(const TQListComponents&) = delete;
  TQListComponents& operator=(const TQListComponents&) = delete;

  // A new bare component; its index.
  int Add();
  // Takes ownership of `c`; its index.
  int Add(QObject* c);
  int Count() const { return int(FItems.size()); }
  // The component at `i` (nullptr when it was freed elsewhere or the index is out of range).
  QObject* Items(int i) const;
  // The first item whose objectName equals `nombre`, both trimmed, case-insensitive; nullptr when none.
  QObject* ItemByName(const QString& nombre) const;
  // The item exists and is of the class (or derives from it).
  bool ItemIs(const QString& nombre, const QMetaObject& clase) const;
  bool ItemIs(int indice, const QMetaObject& clase) const;
  // Frees every component still held.
  void Clear();

 private:
  QList<QPointer<QObject>> FItems;
};

class TQDatasetToExportItem;
using TQDatasetToExportEvent = std::function<void(TQDatasetToExportItem& Sender)>;

// A detail dataset that the spreadsheet export offers besides the main one.
class TQDatasetToExportItem {
 public:
  QString Titulo;
  TQDatasetToExportEvent OnBeforeExport;
  TClientDataSet* DataSet() const { return FDataSet.data(); }
  // Also captures the dataset's command text, trimmed, as the initial statement.
  void SetDataSet(TClientDataSet* ds);
  const QString& SQLInicial() const { return FSQLInicial; }

 private:
  QPointer<TClientDataSet> FDataSet;
  QString FSQLInicial;
};

class TQDatasetToExportList {
 public:
  TQDatasetToExportList() = default;
  ~TQDatasetToExportList();
  TQDatasetToExportList(const TQDatasetToExportList&) = delete;
  TQDatasetToExportList& operator=(const TQDatasetToExportList&) = delete;

  // A dataset already in the list is not added again and 0 is returned; otherwise the new index.
  int Add(TClientDataSet* ds, const QString& titulo, TQDatasetToExportEvent antes = {});
  int IndexOf(const TClientDataSet* ds) const;  // -1 when absent
  void Delete(int i);
  int Count() const { return int(FItems.size()); }
  TQDatasetToExportItem& Items(int i) const { return *FItems[i]; }
  // The non-empty leading titles, then every item's title.
  QStringList Titulos(const QStringList& iniciales = {}) const;

 private:
  QList<TQDatasetToExportItem*> FItems;
};

// The module's run-time component list and export list (one per module). The component list is
// made at the form's creation, the export list on first use; both go with the form.
TQListComponents* ListaComponentes();
void CrearListaComponentes();
void LiberarListaComponentes();
TQDatasetToExportList* ListaExportar();  // nullptr until the first detail dataset is registered
void LiberarListaExportar();

class TFrmCliAncestro : public QWidget {
  Q_OBJECT
 public:
  explicit TFrmCliAncestro(QWidget* parent = nullptr);
  ~TFrmCliAncestro() override;

  // The pending-changes guard: raises QuorvexException while `ds` is being edited or inserted.
  static void ValidarDtsState(const TDataSet* ds);

  // Calls the server's function `nombre` through Generic: [nombre, entrada...] -> [error, salida...].
  // Returns the server's result, 1 on any failure (with the composed error text); never raises.
  int ExecRemoteFunction(TCustomRemoteServer* conexion, const QString& nombre, QString& error, QVariantList& salida,
                         const QVariant& entrada = {});
  static int ExecRemoteFunctionTS(TCustomRemoteServer* conexion, const QString& nombre, QString& error,
                                  QVariantList& salida, const QVariant& entrada = {});

  // The user's (first form) or the company's language, fetched and given to every language
  // component of the form. Errors of the service leave the design texts.
  void InicLanguage(TClientDataSet& temporal, const QString& usuario, const QString& programa);
  void InicLanguage(TClientDataSet& temporal, int empresa, const QString& programa);
  // Translates a form or a data module with the shared language component and then with every
  // language component of this form.
  void Traducir(QObject* objeto);
  // The shared language component ("QLngDefiQuorvex", made on first use) and every language
  // component of the form, the shared one first.
  QObject* QLngDefiQuorvex() const;
  QList<QObject*> ComponentesIdioma() const;

  // A modal choice among `opciones`; the chosen index, or -1.
  int InputOptionSelect(const QString& titulo, const QStringList& opciones, const QString& tituloGrupo = {},
                        int porDefecto = -1);

  // The dataset's parameters as a dictionary; nullptr when it has none.
  static std::unique_ptr<TDiccParams> ObtenerDiccParams(const TClientDataSet& ds);
  // SIM_MONE of the company's currency, trimmed (empty when none).
  static void ObtenerSimboloMoneda(TClientDataSet& temporal, int empresa, QString& simbolo);

  static void ExportarConDetalle_Agregar(TClientDataSet* ds, const QString& titulo, TQDatasetToExportEvent antes = {});
  static void ExportarConDetalle_Eliminar(TClientDataSet* ds);

  static void CenterControl(QWidget* control, QWidget* padre, bool vertical);
  // The text between the markers ("[BOF]": the start, "[EOF]": the end), the markers included when asked.
  static QString CopyFromTo(const QString& texto, const QString& desde, const QString& hasta, bool incluir);
  // Enables or disables the control and everything inside it; the colour (when valid) goes to
  // the background of each control that paints one.
  static void PropagateEnable(QWidget* control, bool habilitar, const QColor& colorInactivo = {},
                              const QColor& colorActivo = {});
  static void PropagateEnable(const QList<QWidget*>& controles, bool habilitar, const QColor& colorInactivo = {},
                              const QColor& colorActivo = {});
  static void SetPageControlTab(QTabWidget* paginas, int indice, bool ocultarTodas, bool pestanaVisible);
  // The element at `indice` when the array has it and it is neither empty nor null; else `def`.
  static void ValOfVarArray(const QVariant& arreglo, int indice, QVariant& resultado, const QVariant& def = {});

};


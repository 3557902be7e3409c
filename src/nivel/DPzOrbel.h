#pragma once
// The level-assignment data module: header rows and assignment rows of PZ_ORBEL, the lookups
// that name their codes, the feature-flag reader and the variables of the module's report.
#include <QHash>
#include <QObject>
#include <QPointer>

#include "SClientDataSet.h"

// The data module's stored statements, as lines (a dataset's SQL).
QStringList SentenciaPzOrbel();  // header rows of one application type, ending with the "AND 1=1" marker
QStringList SentenciaNmContr();  // the active contracts of an employee, with names

// What the data module takes from the module's main form (which implements it).
class IFormaPzOrbel {
 public:
  virtual ~IFormaPzOrbel() = default;
  virtual int EmpresaActual() const = 0;                 // the application tag
  virtual QString TipoAplicacion() const = 0;            // "NM", "SO" or "ED"
  virtual QString SeleccionTipoPersona() const = 0;      // "Empleado", "Tercero" or empty
  virtual QString AsociacionNiveles() const = 0;         // level-association mode: "D", "C", "T", "O"
  virtual QString CodigoUsuario() const = 0;
  virtual QString CodigoPrograma() const = 0;            // "QPzOrbel", ...
  virtual TDataSet* EmpresasForma() const = 0;           // the form's company list (COD_EMPR, NOM_EMPR, PAI_EMPR)
  virtual void ToggleNroCont(bool visible) = 0;          // contract label and edit
  virtual void MostrarEtiquetasIdentificacion(bool empleado, bool tercero) = 0;
};

class TDtmPzOrbel : public QObject {
  Q_OBJECT
 public:
  TDtmPzOrbel(IFormaPzOrbel& forma, TCustomRemoteServer* servidor, QObject* owner = nullptr);
  ~TDtmPzOrbel() override;

  SClientDataSet* QryPzOrbel;
  SClientDataSet* QryDetPzOrbel;
  SClientDataSet* QryNmContr;
  SClientDataSet* QryGnTerce;
  SClientDataSet* QryGnNivel;
  SClientDataSet* QryParam;
  SClientDataSet* QryGnccost;
  SClientDataSet* QryNmCenp;
  SClientDataSet* QrySoArea;
  SClientDataSet* QryGnDigif;
  SDataSource* DtsPzOrbel;
  SDataSource* DtsDetPzOrbel;

  // Value of feature flag "Q0000008" for the current company ("S" loosens the cost-centre mode).
  QString gStDigifFGN;

  // The value of a feature flag for a company and the current company's country; "0" when none.
  QVariant VerDigiFlags(int pSmCodEmpr, const QString& pStCodVari);
  // The assignment rows' statement for the current level-association mode.
  QString ConsultaDetPzOrbel() const;
  // Sets QryDetPzOrbel's statement for the current mode (the form calls it at each company change).
  void ActualizarConsultaDetalle();

  // Checks the header row being inserted holds an existing person of the type `seleccion`
  // ("Empleado" or "Tercero"), as the identification's validation does; raises its message.
  void RevalidarPersona(const QString& seleccion);
  // The report's variable callback: true when `nombre` is one of the module's variables.
  bool VariableReporte(const QString& nombre, QVariant& valor);

 private:
  void CrearCampos(SClientDataSet* ds, bool maestro);
  void QryPzOrbelNewRecord(TDataSet& ds);
  void QryPzOrbelCOD_EMPLValidate(TField& f);
  void ValidarPersona(TDataSet& ds, TField& f, const QString& seleccion);
  void QryPzOrbelCalcFields(TDataSet& ds);
  void QryPzOrbelBeforePost(TDataSet& ds);
  void QryPzOrbelAfterScroll(TDataSet& ds);
  void QryDetPzOrbelBeforeInsert(TDataSet& ds);
  void QryDetPzOrbelBeforePost(TDataSet& ds);
  void QryDetPzOrbelCalcFields(TDataSet& ds);
  // Opens a lookup dataset with its parameters; the caller reads and closes it.
  void AbrirBusqueda(SClientDataSet* ds, const QVariantList& valores);
  // The trimmed `campos` of the row `ds` finds for `valores` (empty when none), asked once per key
  // while the header rows stay open: scrolling, the report's passes and its bookmarks reuse it.
  QStringList Buscar(SClientDataSet* ds, const QVariantList& valores, std::initializer_list<const char*> campos);
  QHash<const SClientDataSet*, QHash<QString, QStringList>> FBusquedas;
  SClientDataSet* NuevoDataSet(const char* nombre, const char* proveedor);

  IFormaPzOrbel& FForma;
};

#pragma once
// The level-assignment screen: header rows (one per person and contract of an application type)
// on the maintenance form, and the assignment rows of the company's level-association mode in
// their tab, with the list pickers, the tree picker and the ancestor levels.
#include <QPointer>

#include "DPzOrbel.h"
#include "FormaMaestro.h"
#include "ReglasPzOrbel.h"

class QGroupBox;
class QLabel;
class QTabWidget;
class QToolButton;
class TDBCmbCodigoBox;
class TDBEdit;
class TQPField;
class TQInfoAyuda;
class TReportePzOrbel;

class TFrmPzOrbel : public TfrmFormaMaestro, public IFormaPzOrbel {
  Q_OBJECT
 public:
  // `dtm`: the module's data module (made before the form by the load); without one the form makes
  // its own. Either way its datasets run on the form's connection.
  explicit TFrmPzOrbel(TDtmPzOrbel* dtm = nullptr, QWidget* parent = nullptr);
  ~TFrmPzOrbel() override;

  TDtmPzOrbel* Dtm() const { return FDtm; }

  // ---- form fields
  QString gStTipApli;  // application type
  QString gStNomTabl;  // the table holding the level-association mode ("" for "ED")

  // ---- the record view
  QGroupBox* GrpDatos;
  QLabel *LblTipPers, *LblCodEmpl, *LblCodTerc, *LblNroCont, *LblNombres, *LblApellidos;
  TDBCmbCodigoBox* DBCmbCodTIP_PERS;
  TDBEdit *DBECodEmpl, *DBENroCont, *DBENmbEmpl, *DBEApeEmpl;
  TQPField* QPFieldCodEmpl;
  QTabWidget* PgcNiveles;
  QWidget *TbsDependencia, *TbsCcosArea, *TbsCentroTrabajo, *TbsCentroCosto;
  QGroupBox* GrpNiveles;
  TQuorvexDBgrid *DBGrid1, *DBgCcost, *DBgCenp, *dbgrdCcos;
  TQNavegador *NavDependencia, *NavCcosArea, *NavCentroTrabajo, *NavCentroCosto;
  TQPField *QPFEmprOrig, *QPfCcos, *QPFAreas, *QPFCenp;
  QToolButton* BtnArbol;
  TQInfoAyuda* QInfoAyuda;
  TReportePzOrbel* ReportePzOrbel;  // the module's report over the data module

  // ---- IFormaPzOrbel (read by the data module)
  int EmpresaActual() const override;
  QString TipoAplicacion() const override { return gStTipApli; }
  QString SeleccionTipoPersona() const override;
  QString AsociacionNiveles() const override { return FModo; }
  QString CodigoUsuario() const override { return CodiUsua(); }
  QString CodigoPrograma() const override { return CodiProg(); }
  TDataSet* EmpresasForma() const override;
  void ToggleNroCont(bool visible) override;
  void MostrarEtiquetasIdentificacion(bool empleado, bool tercero) override;

  QString CodiProg() const { return TfrmFormaMaestro::CodigoPrograma(); }
  QString CodiUsua() const { return UsuarioSesion(); }

  // The tab of each mode ("D", "C", "T", "O").
  QWidget* PestanaDeModo(const QString& modo) const;

  // ---- handlers
  void FormCreate() override;
  void cmbEmpresaChange() override;
  void DBQbe1SetupParametros();
  void dtsFrmStateChange();
  void DBCmbCodTIP_PERSClick();
  void QPFieldCodEmplAssignSQL();
  void QPFieldCodEmplClick();
  void QPFEmprOrigClick();
  void QPfCcosClick();
  void QPFAreasClick();
  void QPFCenpClick();
  void BtnArbolClick();
  void BtnReporteClick(QObject* control);
  void CalcularNiveles();
  void DBGrid1EditButtonClick(TField* campo);
  void DBgCcostEditButtonClick(TField* campo);
  void DBgCenpEditButtonClick(TField* campo);
  void dbgrdCcosEditButtonClick(TField* campo);

  // Hooks for tests: the tree picker's modal run (default: the dialog service runs it), and the
  // list of a picker (default: the module's list-selection dialog).
  std::function<int(QDialog& arbol)> EjecutarArbol;
  std::function<bool(TQPField& picker)> EjecutarLista;

 protected:
  QList<TClientDataSet*> DataSetsEditables() const override;

 private:
  void ConstruirDatos();
  void ConstruirPestanas();
  TQuorvexDBgrid* PestanaAsignacion(QWidget* pestana, const QStringList& campos, TQNavegador*& nav, const char* nombreGrilla,
                                    const char* nombreNavegador);
  TQPField* Picker(const char* nombre, TDataSet* ds, const QString& titulo, const QStringList& titulos);
  void EjecutarPicker(TQPField* picker);
  bool DetalleEditando() const;
  int EmpresaOrigen() const;
  void VincularInformacion();

  TDtmPzOrbel* FDtm = nullptr;
  QString FModo;
};

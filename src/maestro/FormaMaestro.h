#pragma once
// The maintenance form: the frame of every screen of the suite. It owns the window (toolbar, grid
// and record view, audit panel, status bar, main menu), the form's connection to the application
// server, the module login and the user's rights, the company list and the company change, the
// hooks in front of the main dataset's AfterOpen / BeforeInsert / BeforeEdit / BeforeDelete /
// BeforePost handlers, the status hints and the clean-up on close.
//
// How a module form derives from it (the subclass API):
//  1. In its constructor the subclass adds its controls to `RecordView()` (the record view inside
//     `ScBFrm`), points `dtsFrm` and `DBQbe1` at its main client dataset (the same dataset), gives
//     that dataset its persistent fields (the host's initial filter is matched against their names
//     before the first open), sets the grid up and calls `SetTituloForma` with its title. It may assign the main dataset's
//     AfterOpen, BeforeInsert, BeforeEdit and BeforeDelete handlers: the form keeps them and runs
//     them after its own hooks.
//  2. The host (or a test) then calls `FormCreate()`, the start-up sequence (showing the form runs it
//     when nobody did). A subclass that has start-up steps of its own overrides it and calls the
//     base first. Start-up failures raise: the host's load call reports them. Without the host's
//     initial filter the main query is left open and empty until the user's first search.
//  3. `cmbEmpresaChange()` is virtual: the subclass's company change overrides it and calls the base
//     first, so its own steps run after the form's.
//  4. Datasets whose posts must carry the server's time in ACT_HORA are registered with
//     `RegistrarBeforePost` (the main dataset is registered at start-up).
//  5. Features that later parts bring (copy and paste, group operations, exports, reports, notes,
//     charts, Word merge, e-mail, filters, tools) find their buttons and menu items created, named and
//     disabled; they connect their handlers and call `ActivarFuncion`, which enables them as far as
//     the user's rights allow. The print commands are routed through `AsignarClickReporte`, which
//     refuses while the main dataset has pending changes.
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <functional>

#include "CliAncestro.h"
#include "Dialogos.h"
#include "FormaMaestroReglas.h"
#include "ObjetosModulo.h"
#include "QNavegador.h"
#include "SesionModulo.h"

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class SClientDataSet;
class SDCOMConnection;
class SDataSource;
class TDataSource;
class TDBEdit;
class TDBRadioGroup;
class TQDatasetLog;
class TQDatasetLogList;
class TQSDBQbe;
class TQsCmbCodigo;
class TQuorvexDBgrid;

// The application's tag: the current company (0 for all companies).
int TagAplicacion();
void FijarTagAplicacion(int tag);

// The features whose controls the form creates disabled; `ActivarFuncion` enables them.
enum class TFuncionForma {
  CopiarPegar,          // SpeedButton2, SpeedButton4, Edición > Copiar / Pegar Registro
  CortarRegistro,       // Edición > Cortar Registro (hidden)
  BorradoGrupo,         // Edición > Borrado en Grupo (Log Registro, Log General)
  ActualizacionGrupo,   // Edición > Actualizacion en Grupo (Log Registro, Log General)
  ExportarTexto,        // E&xportar > Texto
  ExportarXml,          // E&xportar > XML
  ExportarExcel,        // SpExportaExcel, E&xportar > &Exportar a Excel
  ExportarAccess,       // spAccessExport, E&xportar > Exportar a MS Acces&s
  Reportes,             // spbReporte, spbPreview, Archivo > Presentacion Preliminar / Preparar Página ... / Imprimir ...
  GestorReportes,       // Archivo > Generar Reportes
  ReportesDinamicos,    // SpdBttnReportes, Herramientas > &Reportes
  Graficas,             // SpdBttnGraph, Herramientas > &Graficas
  CombinacionWord,      // SpBAyuda, Herramientas > Combinación con &Word
  Correo,               // SpdBttnCorreo, Herramientas > &Correo
  Notas,                // NotasQuorvex
  FiltroFecha,          // SpFiltroFecha
  FiltrosGuardados,     // PnlFiltQbe's tool button
  Sumatoria,            // Herramientas > &Sumatoria Columna
  Calculadora,          // Herramientas > Calculadora
  Ayuda,                // ? > Ayuda
  AcercaDe,             // ImgQuorvex, ? > Acerca de Quorvex
};

class TfrmFormaMaestro : public TFrmCliAncestro, public IVentanaModulo {
  Q_OBJECT
 public:
  explicit TfrmFormaMaestro(QWidget* parent = nullptr);
  ~TfrmFormaMaestro() override;

  // ---- the window (objectName = member name)
  QWidget* GridPanel1;
  QFrame* PnlMenu;
  QToolButton *SpdBttnCorreo, *SpeedButton2, *SpeedButton4, *spbReporte, *spbPreview;
  TQNavegador* QNvgdrFrm;
  TQSDBQbe* DBQbe1;
  QToolButton *SpeedButton1, *SpdBttnGraph, *NotasQuorvex, *SpdBttnReportes, *SpBAyuda, *SpExportaExcel, *spAccessExport;
  TQsCmbCodigo* cmbEmpresa;
  QFrame* PnlFiltQbe;
  QToolButton* TBtnFiltro;
  QToolButton* SpFiltroFecha;
  QFrame* PnlFecFilt;
  QFrame* PnlQuorvex;
  QLabel* ImgQuorvex;
  QFrame *PnlFrmPrncpal, *Panel2, *PnlGrdFrm;
  TQuorvexDBgrid* DBGFrm;
  QScrollArea* ScBFrm;
  QFrame* pnlAuditor;
  TDBEdit *DBEUsuario, *DBEFecha;
  TDBRadioGroup* dbrgAuditor;
  QFrame* PnlStatus;
  QLabel *Panel4, *PD, *pnlEmpresa, *pnlUsuario, *pnlPrograma, *pnlMotor;
  QMenuBar* MMnFrm;
  QMenu *MnuArchivo, *MnuEdicion, *MnuExportar, *Herramientas1, *MnuParametros, *MnuAyuda;
  QAction *PresentacionPreliminar1, *PrepararPagina1, *Imprimir1, *GenerarReportes1;
  QAction *SpbCortar, *spCopiar, *SpbPegar, *QBE1, *Tabla1;
  QMenu *BorradoenGrupo1, *ActualizacionenGrupo1;
  QAction *LogRegistro1, *LogGeneral1, *LogRegistro2, *LogGeneral2;
  QAction *Texto1, *MnuIExportXML, *MnuIExportExcel, *MnuIExportAccess;
  QAction *Correo2, *MnuSumatoria, *MnuCalculadora;
  QMenu *MnuReportes, *MnuGraficas, *MnuCombinacionWord;
  QAction *MnuIGnDigif, *MnuParametrosDependInfo;
  QAction *Ayuda1, *zzz1, *AcercadeQuorvex1, *SepCalculadora;
  QAction* InfoBde;
  QMenu* PpFiltro;
  // ---- non-visual components
  SDataSource* dtsFrm;
  SDCOMConnection* DCOMCnction;
  SClientDataSet* CdsGnEmpre;
  TDataSource* DtsGnEmpre;
  SClientDataSet* CdsTemporal;
  SClientDataSet* CdsGnUempr;
  SClientDataSet* CdsTmpExpExcel;
  TQDatasetLog* QDtstLgFrm;

  // The container of the record view (the subclass's controls go here).
  QWidget* RecordView() const { return FRecordView; }
  // The grid pop-up (the grid's own).
  QMenu* PpMGrilla() const;

  // ---- form fields
  QString gStSvrVersion, gStSvrDate;
  QVariant FWFCodEmpl;
  bool gBoCopyPaste = false;
  bool gBoActivarSound = false;
  QString gStMaquina;
  bool Bandera = false;
  TButtonSet BtnNavigator;
  int gSmCantHilos = 1;
  QString gStSqlExcel;
  QVariantList gArCopia;  // the copy buffer

  // ---- start-up and close
  // The start-up sequence (once); raises on a failed connection, login or access check.
  virtual void FormCreate();
  bool Iniciado() const { return FIniciado; }
  // Asks about the grid colours and tells the server the program is leaving.
  void FormClose();
  // Before unsaved work would be dropped (close, company change): asks to save, discard or stay.
  // True when the caller may go on (nothing pending, saved, or discarded).
  bool ResolverCambiosPendientes();
  // Host resizing: maximum height Alto - 18 (and maximum width Ancho - 2).
  void CambiarAltura(int Alto) override;
  void CambiarTamano(int Alto, int Ancho) override;

  // ---- operations
  int ExecRemoteFunction(const QString& nombre, const QVariant& entrada, QString& error, QVariantList& salida);
  using TFrmCliAncestro::ExecRemoteFunction;
  static void HallarVariyValor(QString& condicion, bool& continuar, QString& valor, QString& variable) {
    ::HallarVariyValor(condicion, continuar, valor, variable);
  }
  bool TrazaActiva() const { return FTraza; }
  QVariant CasCont() const { return FCasCont; }
  void SetCasCont(const QVariant& v) { FCasCont = v; }
  QString TituloForma() const { return FTituloForma; }
  void SetTituloForma(const QString& t);

  // ---- state that later features read
  TClientDataSet* DataSetMaestro() const;
  const TDerechos& Derechos() const { return FDerechos; }
  bool Auditor() const { return FDerechos.Auditor; }
  QChar LetraTipoUsuario() const { return FTipo.Letra; }
  QString EmpresaUsuario() const { return FTipo.Empresa; }
  QString EmpresaSesion() const { return FEmpresaSesion; }
  QString MotorBD() const { return FMotor; }
  QString IpCliente() const { return FIp; }
  QString UsuarioSesion() const;
  QString CodigoPrograma() const;
  const QStringList& CodigosDigiflags() const { return FCodigosDigiflags; }
  QString SimboloMoneda() const { return FSimboloMoneda; }
  qint64 CantidadRegistros() const;
  bool FiltroInicial() const { return FFiltroInicial; }
  TQDatasetLogList* ListaLogs() const { return FListaLogs.get(); }

  // Enables a feature's controls as far as the rights allow (print and export need the print
  // right; group operations their flags; copy and paste the insert right).
  void ActivarFuncion(TFuncionForma f, bool activa = true);
  // The handler of a print control (spbPreview, spbReporte, PresentacionPreliminar1, Imprimir1,
  // PrepararPagina1); its click first refuses while the main dataset has pending changes.
  void AsignarClickReporte(QObject* control, std::function<void()> handler);
  void EventoClickReportes(QObject* control);
  // Registers a dataset whose posts stamp ACT_HORA with the server's time.
  void RegistrarBeforePost(TDataSet* ds);

  // ---- handlers (published in the original form)
  virtual void cmbEmpresaChange();
  void AfterOpenMaestro(TDataSet& ds);
  void BeforeInsertMaestro(TDataSet& ds);
  void BeforeEditMaestro(TDataSet& ds);
  void BeforeDeleteMaestro(TDataSet& ds);
  void BeforePostMaestro(TDataSet& ds);
  void dtsFrmDataChange();
  void DBGFrmKeyDown(int& key, Qt::KeyboardModifiers shift);
  void DBGFrmKeyPress(QChar& key);
  void DBGFrmDblClick() { SpeedButton1Click(); }
  void SpeedButton1Click();
  void Tabla1Click();
  void QBE1Click();
  void MostrarAyuda(const QString& hint = QString());
  void ObjectMouseEnter(QWidget* control);
  void ObjectMouseLeave();
  void MostrarAdmonTareas();
  void ApplicationEventsModalBegin();
  void ApplicationEventsModalEnd();
  // The application's exception handler: the host's error library shows `e` (nullptr: no
  // exception object); EAbort is silent.
  void AppException(const std::exception* e);
  // Runs `f`, sending what it raises to AppException (every control of the form runs its handler so).
  void Proteger(const std::function<void()>& f);

  // The host's task-manager window (MostrarAdmonTareas brings it up; none: nothing happens).
  QPointer<QWidget> VentanaTareas;

  // The "Digi&Flags" and "Librerías Vinculadas" dialogs, put in place by the module.
  using TDialogoDigiflags = std::function<void(TfrmFormaMaestro& forma, const QStringList& codigos)>;
  using TDialogoDependencias = std::function<void(TfrmFormaMaestro& forma)>;
  static void FijarDialogosParametros(TDialogoDigiflags digiflags, TDialogoDependencias dependencias);

  // The default text of the hint panel.
  static QString TextoAyudaDefecto();

 protected:
  // Tab outside grids moves to the next control that takes focus at all (also controls reached
  // only by clicking), Shift+Tab to the previous one, within the form.
  bool focusNextPrevChild(bool next) override;
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;
  // The datasets whose unsaved work the form guards, masters before their details: the main one;
  // a subclass adds the details it edits.
  virtual QList<TClientDataSet*> DataSetsEditables() const;

 private:
  void ConstruirVentana();
  void ConstruirMenu();
  void GnNormaFormCreate();
  void VestirComponentes();
  void InstalarGanchos();
  void IniciarSesion();
  void AplicarDerechos();
  void AplicarDerechosForma();  // FDerechos onto the form's controls
  void AplicarDerechosNavegador(TQNavegador* nav, const TDerechos& d, bool principal);
  void LlenarEmpresas(const QString& codigos, const QString& nombres);
  void AplicarFormatoFecha(const QString& formato);
  void InicializarQbe();
  void PrimeraConsultaConFiltro();
  void CargarDigiflags();
  void ColorPaneles(bool propia);
  void MostrarPanelEstado();
  void ConectarAyudas(QWidget* raiz);
  QList<QObject*> ControlesDeFuncion(TFuncionForma f) const;
  bool DerechoPermite(TFuncionForma f) const;
  void PonerVisible(TNavigateBtn b, bool visible);

  bool FIniciado = false;
  bool FEnInicio = false;
  bool FTraza = false;
  QVariant FCasCont;
  QString FTituloForma;
  QWidget* FRecordView = nullptr;
  TTipoUsuario FTipo;
  TDerechos FDerechos;
  QString FEmpresaSesion;
  QString FMotor;
  QString FIp;
  QStringList FCodigosDigiflags;
  QString FSimboloMoneda;
  qint64 FCantidad = 0;
  bool FFiltroInicial = false;
  bool FInsertQuitado = false;  // the navigator's tag: Insert was visible when company "0" took it
  std::unique_ptr<TQDatasetLogList> FListaLogs;
  struct TRegistroBeforePost {
    QPointer<TDataSet> DataSet;
    TDataSetNotifyEvent Anterior;
  };
  QList<TRegistroBeforePost> ListaBeforePost;
  QStringList Lista;  // structure of the main dataset for group update
  // The subclass's handlers, run after the form's hooks.
  TDataSetNotifyEvent FAfterOpen, FBeforeInsert, FBeforeEdit, FBeforeDelete;
  QPointer<TDataSet> FGanchos;  // the dataset whose handlers are hooked
  int FIndiceEmpresa = -1;      // the company entry last applied
  QHash<QObject*, std::function<void()>> FClicksReporte;
  QList<QPair<TFuncionForma, bool>> FActivas;
  // Open modal windows of the application, and what their start disabled.
  int FModales = 0;
  bool FCerrada = false;  // the close was accepted: the unload's own close asks nothing again
  QList<QPointer<QWidget>> FDeshabilitados;
  QPointer<QWidget> FFocoAntesModal;  // the focus when the first modal window began
  // The application's exception handler this form replaced (Dialogos.h), put back as it goes.
  TManejadorExcepcion FManejadorAnterior;
  bool FManejadorInstalado = false;
};

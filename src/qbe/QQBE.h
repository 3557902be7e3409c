#pragma once
// The query-by-example dialog: one grid row per offered field where the user types criteria, the
// additional filters on the contract and the employee, sorting, a date picker and the history of
// saved criteria (".qqb" files per owner form under the base folder's "Consultas" folder).
// `FboGn_LlamarQBE` runs it and appends the criteria text it builds to the caller's.
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <functional>

#include "ConstructorQbe.h"
#include "FiltrosAdicionales.h"
#include "SentenciaQbe.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TQsCmbCodigo;

inline constexpr const char* kTituloQbe = "QUORVEX QBE - Query by Example Ver 24.0.2.53";
inline constexpr const char* kHintGrillaQbe = "Indique aquí las condiciones o filtros para realizar la consulta";
inline constexpr const char* kExtensionConsulta = ".qqb";

// The operators of the combo and of the grids' pop-up menu: the text shown and the code inserted.
struct TOperadorQbe {
  const char* Patron;
  const char* Nombre;
  const char* Codigo;
};
inline constexpr int kCantOperadores = 14;
extern const TOperadorQbe kOperadoresQbe[kCantOperadores];
// The "Formato Fecha" entries.
extern const char* const kFormatosFechaQbe[8];

// Whether a name typed for a saved query can be its file name in the form's folder: not empty,
// not "." or "..", without '/', '\\' or control characters.
bool NombreConsultaValido(const QString& nombre);

// The grids of the dialog: column 0 is fixed (labels), only `ColumnaCriterio` is edited, and its
// cell editor opens whenever the grid has the focus.
class TGrillaQbe : public QTableWidget {
  Q_OBJECT
 public:
  TGrillaQbe(int columnas, QWidget* parent = nullptr);
  static constexpr int ColumnaCriterio = 1;

  // Opens the editor of the current row's criterion cell (when the grid is enabled).
  void AbrirEditor();
  // The criterion cell's editor when it is open.
  QLineEdit* Editor() const;
  // A cell's text ("" for a cell without item).
  QString Texto(int fila, int columna) const;
  void FijarTexto(int fila, int columna, const QString& texto);
  // Empties every criterion cell.
  void LimpiarCriterios();
  bool HayCriterio() const;

  // Double-click in a cell or in its open editor.
  std::function<void(int fila, int columna)> OnDobleClic;

  // Tab and Shift+Tab: to the next (previous) row's criterion and, from the last (first) one, out
  // of the grid to the next (previous) control of the window. Always true (the key is used).
  bool MoverConTab(bool adelante);

  // The width that shows every label, type and column reference whole and leaves the criterion
  // column room for a date.
  int AnchoNecesario() const;

 protected:
  bool focusNextPrevChild(bool next) override;
  void focusInEvent(QFocusEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void currentChanged(const QModelIndex& actual, const QModelIndex& anterior) override;
};

// The cell editor of the criterion column: what is typed reaches the cell at once (so the grid
// always holds what the user sees), and a double-click in it is reported to the grid.
class TEditorCriterio : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit TEditorCriterio(TGrillaQbe* grilla);
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  bool eventFilter(QObject* objeto, QEvent* evento) override;

 private:
  TGrillaQbe* FGrilla;
};

class TQQBE : public QDialog {
  Q_OBJECT
 public:
  // `owner` is the form the dialog works for: its class name names the history folder. A widget
  // owner is also the dialog's parent.
  explicit TQQBE(QObject* owner = nullptr);
  ~TQQBE() override;

  // Runs the dialog over the offered fields (their lStValoCampo is updated on OK) and the
  // additional filters (in and out), and appends the criteria to `pStConsulta`. True on OK.
  bool FboGn_LlamarQBE(bool pBoBiEmple, bool pBoNmContr, const QString& pStFormatoFecha, bool pBoPregTodo,
                       bool pBoRestingir, QString& pStConsulta, bool pBoAbreWhere, int pSiCantCampos,
                       QList<TArCampos>& pArCampos, TFiltrosAdicionales& pFiltros, const QString& pStTabla,
                       bool pBoPermiteFiltro);

  // ---- state
  const QString& ClaseForma() const { return FClaseForma; }
  void SetClaseForma(const QString& clase) { FClaseForma = clase; }
  const QString& FormatoFecha() const { return FFormatoFecha; }
  const QString& MascaraFecha() const { return FMascaraFecha; }
  const QString& Prefijo() const { return FPrefijo; }
  bool Restringir() const { return FBoRestringir; }
  bool PreguntarTodo() const { return FBoPregTodo; }
  int CantidadConsultas() const { return FCantConsultas; }
  // The folder of this form's saved criteria.
  QString CarpetaConsultas() const;
  QString ArchivoConsulta(const QString& nombre) const;

  // ---- what the grid holds
  QList<TFilaQbe> Filas() const;
  // The criteria text of the grid as it stands (what OK appends).
  QString ArmarCriterios() const;
  TResultadoCriterios Criterios() const;
  // Why OK cannot ask the criteria as they stand (an impossible date, a control character, a
  // value too long); empty when it can.
  QString ErrorCriterios() const;

  // ---- commands (the buttons and menus call these)
  void Limpiar();
  void Ordenar();
  void AumentarPrioridad();
  void DisminuirPrioridad();
  void EliminarElemento();
  void NuevaConsulta();
  void AnteriorConsulta();
  void SiguienteConsulta();
  void BorrarConsulta();
  void CargarConsulta(int fila);
  // Renames the saved criteria of history row `fila`; false (with a message) when the name is
  // refused or the file cannot be renamed.
  bool RenombrarConsulta(int fila, const QString& nombre);
  // Buscar: selects the first row whose label contains `texto`.
  void BuscarCampo(const QString& texto);
  // The operator code appended to the criterion of the grid with the focus (the pop-up menu).
  void AgregarOperador(const QString& codigo);
  void ElegirFecha(int fila);

  // ---- components
  QTabWidget* PgcQbe = nullptr;
  QWidget* TabGeneral = nullptr;
  QWidget* TabConsultas = nullptr;
  TGrillaQbe* GrdQbe = nullptr;
  QLineEdit* EdtBuscar = nullptr;
  TQsCmbCodigo* CmbOperadores = nullptr;
  QGroupBox* GrpOrden = nullptr;
  QRadioButton* RdbAsc = nullptr;
  QRadioButton* RdbDesc = nullptr;
  QListWidget* LstOrden = nullptr;
  QPushButton* BtnAumentar = nullptr;
  QPushButton* BtnDisminuir = nullptr;
  QPushButton* BtnEliminar = nullptr;
  QGroupBox* GrpHistorial = nullptr;
  QListWidget* LstHistorial = nullptr;
  QPushButton* BtnNuevaConsulta = nullptr;
  QPushButton* BtnAnteriorConsulta = nullptr;
  QPushButton* BtnSiguienteConsulta = nullptr;
  QPushButton* BtnBorrarConsulta = nullptr;
  QPushButton* BtnAceptar = nullptr;
  QPushButton* BtnCancelar = nullptr;
  QPushButton* BtnLimpiar = nullptr;
  QPushButton* BtnOrdenar = nullptr;
  QGroupBox* GrpIndicador = nullptr;
  QCheckBox* ChkActivos = nullptr;
  QCheckBox* ChkInactivos = nullptr;
  QCheckBox* ChkPensionados = nullptr;
  QCheckBox* ChkJubilados = nullptr;
  QCheckBox* ChkBeneficiarios = nullptr;
  QTabWidget* PgcFiltros = nullptr;
  QWidget* TabContratos = nullptr;
  QWidget* TabBiodata = nullptr;
  QCheckBox* ChkFiltroContratos = nullptr;
  QCheckBox* ChkFiltroBiodata = nullptr;
  TGrillaQbe* GrdContratos = nullptr;
  TGrillaQbe* GrdBiodata = nullptr;
  QPushButton* BtnAceptarConsultas = nullptr;
  QPushButton* BtnCancelarConsultas = nullptr;
  QLabel* LblNota1 = nullptr;
  QLabel* LblNota2 = nullptr;
  QMenu* MnuOperadores = nullptr;
  QMenu* MnuFormatoFecha = nullptr;
  QMenu* MnuHistorial = nullptr;
  QAction* MnuBorrar = nullptr;
  QAction* MnuRenombrar = nullptr;

  // The indicator boxes in the order of their letters (A, I, P, J, B).
  QList<QCheckBox*> CajasIndicador() const;

  // Closing with OK passes the restrict and ask-all checks first.
  void done(int resultado) override;

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  bool eventFilter(QObject* objeto, QEvent* evento) override;

 private:
  void CrearComponentes();
  void CrearPaginaGeneral();
  void CrearPaginaConsultas();
  void CrearMenus();
  // The window's size for its contents: the suite's size at least, more for a larger font, long
  // labels or wrapped notes.
  void AjustarTamano();
  void LlenarGrilla(const QList<TArCampos>& campos, int cantidad);
  void PrepararConsultas(bool biEmple, bool nmContr, const QList<TArCampos>& campos, const TFiltrosAdicionales& f);
  void LeerConsultas(TFiltrosAdicionales& f);
  void CargarHistorial();
  void GuardarConsulta(const QString& archivo);
  void MostrarMenuOperadores(TGrillaQbe* grilla, const QPoint& punto);
  void CambiarFiltro(QCheckBox* caja, TGrillaQbe* grilla, bool marcado);
  void AceptarClic();
  void ElegirSentido();
  void HistorialCambiado(QListWidgetItem* item);
  TGrillaQbe* GrillaConFoco() const;
  bool EsFilaFecha(int fila) const;
  bool PuedeAceptar();

  QString FClaseForma;
  QString FFormatoFecha;
  QString FMascaraFecha;
  QString FPrefijo;
  bool FBoRestringir = false;
  bool FBoPregTodo = true;
  bool FBoAbreWhere = false;
  int FCantConsultas = 0;
  bool FRenombrando = false;
  QPointer<TGrillaQbe> FGrillaMenu;
};

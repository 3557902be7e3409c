#pragma once
// The suite's data grid: a table view over a data source with alternating row colours and a colour
// for the focused row, columns that keep a colour of their own (the read-only look), and links on
// column titles that open another program or a web page for the current record. It also carries
// its colour pop-up ("PpMGrilla") and reads and writes its colours in section "GRILLA" of
// textos.ini under the base folder's "Version" folder.
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QTableView>
#include <QVariant>
#include <functional>

#include "Colores.h"

class QMenu;
class QAction;
class TDataSet;
class TDataSource;
class TField;
class TIniFile;
class TModeloDataSet;
class TEncabezadoGrilla;

// The platform's grid options that change behaviour here.
enum TDBGridOption : unsigned {
  dgEditing = 0x1,           // cells may be edited
  dgAlwaysShowEditor = 0x2,  // the current cell's editor opens as soon as it becomes current
  dgRowSelect = 0x4,         // whole rows are selected; cells are not edited
  dgTitles = 0x8,            // the title row is shown
  dgIndicator = 0x10,        // the indicator column (current record, edit and insert marks) is shown
  dgColLines = 0x20,
  dgRowLines = 0x40,
};
using TDBGridOptions = unsigned;

class TQuorvexDBgrid : public QTableView {
  Q_OBJECT
 public:
  // The creation defaults (and those the maintenance form's grid is designed with).
  static constexpr TColor KColorFilaA = clWhite, KColorFilaB = clInfoBk, KColorFoco = clHighlight;
  static constexpr TColor KFormaColorFilaA = 0xFBFBFB, KFormaColorFilaB = clInfoBk, KFormaColorFoco = 0xFF8000;

  explicit TQuorvexDBgrid(QWidget* parent = nullptr);
  ~TQuorvexDBgrid() override;

  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* ds);
  TDataSet* DataSet() const;
  TModeloDataSet* Modelo() const { return FModelo; }

  TColor ColorFilaA() const { return FColorA; }
  void SetColorFilaA(TColor c);
  TColor ColorFilaB() const { return FColorB; }
  void SetColorFilaB(TColor c);
  TColor ColorFoco() const { return FColorF; }
  void SetColorFoco(TColor c);

  // Item 'A', 'B' or 'F' sets that colour to `pColor` (a TColor, or a QColor); item 'G' resets:
  // with `pBoDefault` both row colours become the info background (no alternation), without it the
  // creation defaults come back. Anything else changes nothing. The grid is repainted.
  void EstablecerColores(bool pBoDefault, QChar pChItem, const QVariant& pColor);

  // Links on column titles: with as many targets as fields, field i opens target i; otherwise
  // nothing changes. Targets are program paths or web addresses.
  void CrearVinculos(const QStringList& campos, const QVariantList& destinos);
  bool Vincular() const { return FVincular; }
  const QStringList& Campos() const { return FCampos; }
  const QStringList& Paths() const { return FPaths; }
  // Runs the link of a column for the current record (what a left click on its title and Ctrl+Enter
  // in the column do); false when the column carries no link. Errors are raised.
  bool EjecutarVinculo(int columna);
  bool ColumnaVinculada(int columna) const { return IndiceVinculo(columna) >= 0; }
  // The tool tip of a linked title.
  static const QString KAyudaVinculo;

  // A column's own colour, by field name (clNone: the row colours). Columns painted in clGray,
  // 0xE9E9E9, clInactiveCaption or clScrollBar keep that colour on the focused row too.
  void SetColorColumna(const QString& campo, TColor c);
  TColor ColorColumna(int columna) const;
  static bool EsColorConservado(TColor c);

  // The colour a cell is painted with, and its text colour (what the delegate paints).
  QColor ColorCelda(int fila, int columna) const;
  QColor ColorTextoCelda(int fila, int columna) const;
  // The font of a column title (bold; blue and underlined while the mouse is over a linked one).
  QFont FuenteTitulo(int columna) const;
  QColor ColorTitulo(int columna) const;

  TDBGridOptions Options() const { return FOpciones; }
  void SetOptions(TDBGridOptions o);

  // Ctrl+Tab (Ctrl+Shift+Tab back) leaves the grid for the next (previous) control of the window,
  // writing an open cell editor's text first; Tab alone moves between cells. True when it left.
  bool TeclaSalida(QKeyEvent* e);

  // Writes an open cell editor's text to its field; false when the field refuses it: the message is
  // shown and the editor stays open with the typed text.
  bool EscribirEditor(QWidget* editor);
  // Runs `accion` (a modal list, a message) holding the open editor: the focus it takes away neither
  // writes nor closes the editor. True when the editor is still there afterwards (it then has the
  // focus back).
  bool RetenerEditor(QWidget* editor, const std::function<void()>& accion);

  // The column whose field is `campo` (case-insensitive), -1 when none.
  int ColumnaDeCampo(const QString& campo) const;
  // Makes the column whose title is `titulo` the current one (the pop-up's column items).
  void SetupColumnaGrilla(const QString& titulo);

  // The pop-up: "Color Foco", "Desactivar Colores", "Colores Default", "Color Fila A",
  // "Color Fila B", a separator and one item per column title (refilled by LlenarMenuColumnas,
  // which the form runs once its columns are set up, and again whenever the columns change).
  QMenu* PpMGrilla() const { return FMenu; }
  void LlenarMenuColumnas();
  void ColorFoco1Click() { CustomColor(QLatin1Char('F')); }
  void DesactivarColores1Click();
  void ColoresDefault1Click();
  void ColorFilaA1Click() { CustomColor(QLatin1Char('A')); }
  void ColorFilaB1Click() { CustomColor(QLatin1Char('B')); }
  // The colour dialog (through the dialog service) for item 'A', 'B' or 'F'.
  void CustomColor(QChar item);

  // Set by every colour command of the pop-up; the form clears it at start and asks at close.
  bool ColoresCambiados() const { return FColoresCambiados; }
  void SetColoresCambiados(bool v) { FColoresCambiados = v; }

  // Section "GRILLA" of Version/textos.ini under the base folder.
  static QString ArchivoColores();
  // Takes the saved colours that are there and readable (keys "ColorFilaA", "ColorFilaB",
  // "ColorFoco"); false when there was none. Never raises.
  bool LeerColores();
  bool LeerColores(const TIniFile& ini);
  // Writes the three colours; raises when the file cannot be written.
  void GuardarColores();
  void GuardarColores(TIniFile& ini) const;

  // Events, as the platform names them. OnKeyDown and OnKeyPress may set the key to 0 to consume it.
  std::function<void(QMouseEvent*)> OnMouseMove;
  std::function<void()> OnDblClick;
  std::function<void(int& key, Qt::KeyboardModifiers shift)> OnKeyDown;
  std::function<void(QChar& key)> OnKeyPress;
  // Runs when a link fails, with its message; without one the message is shown.
  std::function<void(const QString&)> OnErrorVinculo;

  // Row bookkeeping of the last scroll (what was repainted).
  QRect RectFoco() const { return FRectFoco; }
  QRect RectAnte() const { return FRectAnte; }
  bool Scroll() const { return FScroll; }

 signals:
  // The colours changed (any of the three).
  void ColoresModificados();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void changeEvent(QEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;
  void commitData(QWidget* editor) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

 private:
  friend class TDelegadoGrilla;
  friend class TEncabezadoGrilla;
  void Repintar();
  void AjustarColumnas();
  void AplicarOpciones();
  void TituloBajoMouse(int columna);
  void ClickTitulo(int columna);
  qsizetype IndiceVinculo(int columna) const;
  bool TeclaVinculo(QKeyEvent* e);
  void InformarError(const QString& mensaje);
  int FilaActual() const;  // the current record's row, read now

  TColor FColorA = KColorFilaA, FColorB = KColorFilaB, FColorF = KColorFoco;
  QRect FRectFoco, FRectAnte;
  bool FScroll = false;
  QStringList FCampos, FPaths;
  bool FVincular = false;
  int FTituloActivo = -1;  // the linked title under the mouse
  QHash<QString, TColor> FColoresColumna;  // upper-case field name -> colour
  // Per paint: each column's own colour and the colours painted, read once instead of per cell.
  QList<TColor> FColorPorColumna;
  QColor FPintaA, FPintaB, FPintaF, FTexto, FTextoFoco;
  void PrepararPintura();
  TDBGridOptions FOpciones = dgEditing | dgAlwaysShowEditor | dgTitles | dgIndicator | dgColLines | dgRowLines;
  TModeloDataSet* FModelo = nullptr;
  TEncabezadoGrilla* FTitulos = nullptr;
  TEncabezadoGrilla* FIndicador = nullptr;
  QMenu* FMenu = nullptr;
  QAction* FSeparadorColumnas = nullptr;
  QList<QAction*> FAccionesColumnas;
  bool FColoresCambiados = false;
  int FFilaFoco = -1;  // the current record's row, read once per paint
  // Cell editing: an editor held through a modal run, the error of the edit being written, and the
  // editor whose text its field refused (kept open by the close that follows the write).
  bool FEditorRetenido = false;
  bool FEscribiendo = false;
  QString FErrorEdicion;
  QPointer<QWidget> FEditorRechazado;
};

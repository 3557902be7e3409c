#pragma once
// The module's one list-selection dialog. A list picker hands it its SELECT, column titles and
// the parallel lists of list columns and destination fields; the dialog runs the list through the
// application server ("DtsPTemporal"), lets the user narrow it by query by example and find a row
// by incremental search, and on acceptance copies the chosen row's values into the picker's
// Valores and, while the target dataset is edited, into its destination fields.
//
// Forms reach it through ICaptura (host_comun's Captura()); `RegistrarCaptura` makes the load
// call create it.
#include <QDialog>
#include <QPointer>
#include <QStringList>

#include "Captura.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class SClientDataSet;
class SDataSource;
class TDataSet;
class TField;
class TQNavegador;
class TQPField;
class TQSDBQbe;
class TQsCmbCodigo;
class TQuorvexDBgrid;

// "[Error en TITULOS][Falta definicion de titulos]" and the other bracketed texts of the dialog.
inline constexpr const char* KErrorTitulos = "[Error en TITULOS][Falta definicion de titulos]";

// "Versión " + the year in two digits + ".0 " + the year in four digits.
QString TextoVersionCaptura(const QDate& hoy);

class TCaptura : public QDialog, public ICaptura {
  Q_OBJECT
 public:
  explicit TCaptura(QWidget* parent = nullptr);
  ~TCaptura() override;

  // Runs `picker`'s list modally: true when the user accepted (OK or a double click on a row).
  bool Ejecutar(TQPField& picker) override;

  // ---- state of a run
  QStringList FVariables;  // list columns to take over
  QStringList FDestino;    // destination fields, parallel to FVariables
  QStringList FValores;    // the values taken over
  QPointer<TDataSet> FDataSet;
  bool FBoAbrir = false;   // the list opens with all its rows (the picker's Tag is 0)

  // ---- components
  SClientDataSet* CdsTmp;
  SDataSource* DtsTmp;
  TQSDBQbe* QSDBQbe1;
  QLabel* LblCampos;
  TQsCmbCodigo* CmbCampos;
  QLabel* LblBusqueda;
  QLineEdit* edtBusqueda;
  QLabel* LblValor;
  QLineEdit* edtValor;
  QToolButton* SpbValor;
  TQuorvexDBgrid* DbgDatos;
  TQNavegador* NavDatos;
  QLabel* LblVersion;
  QPushButton* BtnAceptar;
  QPushButton* BtnCancelar;
  QPushButton* BtnAyuda;

  // ---- handlers (they raise; the widgets' signals show the errors)
  void FormShow();
  void CdsTmpAfterOpen();
  void ActualizarAceptar();
  void CmbCamposChange();
  void edtBusquedaChange();
  void SpbValorClick();
  void DbgDatosDblClick();
  // The acceptance loop; false when one of its messages ended it.
  bool BtnAceptarClick();
  void BtnAyudaClick();

  // The current picker of the run (nullptr between runs).
  static TQPField* PickerActual();
  // The last text of the search box that converted to the chosen field's type.
  static QString UltimaBusquedaValida();
  // Forgets the unit's values (the library's unload).
  static void LimpiarValores();

  void accept() override;

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void CrearComponentes();
  void LlenarCampos();
  TField* CampoElegido() const;
  template <class F>
  bool Proteger(F&& f);
  bool FEnEjecucion = false;
  bool FTitulosDichos = false;
};

// Makes the load call create the dialog (and the unload clear its unit values).
void RegistrarCaptura();

#pragma once
// The group-update dialog: the updatable fields of a dataset in a grid where the user types new
// values, then either the changes as "CAMPO=valor" pairs or the UPDATE that writes them to every row
// the dataset's statement selects (SentenciaUpdate.h). It runs through the dialog service, so tests
// script it like the user.
#include <QDialog>
#include <QStringList>

#include "SentenciaUpdate.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TClientDataSet;

class TFrmGnUpdate : public QDialog {
  Q_OBJECT
 public:
  explicit TFrmGnUpdate(QWidget* parent = nullptr);

  // Grid columns.
  enum { cDescripcion, cCampo, cTipo, cValor };

  // The engine name of the log-in ("MSSQL", "PG", "SQLITE", ...).
  QString FStDriverDB;

  QLabel* LblPregunta;
  QLineEdit* EdtBuscar;
  QTableWidget* GrdCampos;
  QPushButton* BtnSi;
  QPushButton* BtnNo;

  // The updatable fields of `pQuery`: those of its main table that are data fields, visible and
  // neither the company nor the audit columns. The table's columns are read with "WHERE 1=0"
  // through the provider "DtsPTemporal" of the dataset's server. Raises an Exception when the
  // dataset names no usable main table.
  static void PLsGn_GenerarEstructura(TClientDataSet& pQuery, TLstCampos& pLstCampos, bool pBoUpperCase);
  // Shows the grid; on "Si" true with the changes as "CAMPO=valor" joined by ",". The values typed
  // stay in `pArCamposUpdate`. With `pBoUpperCase` text values are taken in upper case.
  bool FboGn_EstructurarCambios(TLstCampos& pArCamposUpdate, QString& pArCamposCambio, bool pBoUpperCase);
  // Shows the grid (without the fields of `pArCamposBloqueo`); on "Si" true with the UPDATE of the
  // rows `pQuery` selects. False when cancelled. The user (`PStUsuario`) is bound by the executor
  // as :PST_COD_USUA.
  bool FboGn_EstructurarUpdate(TLstCampos& pArCamposUpdate, const QStringList& pArCamposBloqueo,
                               TClientDataSet& pQuery, QString& pSQL, const QString& PStUsuario, bool pBoUpperCase);
  static void PLsGn_LiberarEstructura(TLstCampos& pLstCampos);

  // Fills the grid (what the two functions above do before showing it). With `paraSentencia` the value
  // of a field without type letter cannot be typed: the statement would leave it out.
  void Llenar(const TLstCampos& campos, const QStringList& bloqueo, bool mayusculas, bool paraSentencia = false);
  // The grid's rows with their values, in grid order.
  TLstCampos Campos() const;
  // Selects the first row whose description holds `texto` (ignoring case); false when none.
  bool Buscar(const QString& texto);

 private:
  void PulsarSi();
  void CeldaActual(int fila, int columna, int filaAntes, int columnaAntes);
  bool FMayusculas = false;
  // Update mode: the statement must come out of the values, not just some value.
  std::function<bool(const TLstCampos&)> FHayCambios;
  // Update mode: what a value does wrong for its column (empty when nothing).
  std::function<QString(const TLstCampos&)> FRevisar;
};

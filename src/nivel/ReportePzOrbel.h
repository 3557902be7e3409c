#pragma once
#include <functional>
// The module's printed report `frxRPzOrbel`: the header rows of PZ_ORBEL grouped by person type,
// each with its assignment rows in the band of the company's level-association mode, the company
// heading, page numbers and the active query-by-example filter.
//
// The form's report commands (`BtnReporteClick`) call VistaPrevia, Imprimir and PrepararPagina.
#include <QObject>
#include <memory>

#include "Reporte.h"

class QWidget;
class TDataSet;
class TDtmPzOrbel;

// Writes the report's definition (pages, bands, objects, variables, dataset names) into `r`,
// replacing what it held. Bindings and the before-print rules are set by TReportePzOrbel.
void DefinirReportePzOrbel(TReporte& r);

class TReportePzOrbel : public QObject {
  Q_OBJECT
 public:
  // `empresa` is the report's "QryGnEmpre": the form's company record (COD_EMPR, NOM_EMPR,
  // BMP_REPO, NIT_EMPR); the data module gives "QryPzOrbel", "QryDetPzOrbel" and the variables.
  TReportePzOrbel(TDtmPzOrbel& dtm, TDataSet* empresa, QObject* owner = nullptr);
  ~TReportePzOrbel() override;

  TReporte& frxRPzOrbel() { return *FReporte; }

  // "Presentación Preliminar": prepares the report over the rows shown and previews it modally.
  // A preparation error is shown to the user; false then.
  bool VistaPrevia(QWidget* padre = nullptr);
  // "Imprimir Reporte": prepares it and prints on the chosen printer without the print dialog.
  // Raises EReporte (no printer, preparation error).
  void Imprimir();
  // "Preparar Página ...": the page and printer set-up; true when accepted.
  bool PrepararPagina(QWidget* padre = nullptr);
  // Prepares it and writes a PDF file; raises EReporte.
  void ExportarPdf(const QString& ruta);

 private:
  void AntesDeMaestro(TBandaReporte& b);
  void AntesDeResumen(TBandaReporte& b);
  // Binds the datasets, the variable callback and the before-print rules to the definition.
  void Vincular();
  // Runs `trabajo` (a preparation) with the progress window over the header rows: it counts them
  // and its "Detener Proceso" stops the preparation.
  void ConProgreso(QWidget* padre, const std::function<void()>& trabajo);

  TDtmPzOrbel& FDtm;
  TDataSet* FEmpresa;
  std::unique_ptr<TReporte> FReporte;
};

#pragma once
// The additional filters of query by example: values on the contract (NM_CONTR) and on the
// employee (BI_EMPLE), their two "Realizar Filtros" switches and the activity-indicator letters.
// The component keeps them between clicks (it derives from this struct, so the fields are its own
// FCodCarg, FNomEmpl, ...); the dialog fills its two grids from them by row.
#include <QString>

struct TFiltrosAdicionales {
  // Contract values, in the rows of the "Contratos" grid.
  QString FCodCarg, FCodCcos, FCodCenp, FCodArea, FCodGpro, FCodTnom, FTipCont, FTipSala, FForPago;
  QString FCodArbo, FIdeArbo, FCodNiv1, FCodNiv2, FCodNiv3, FCodNiv4, FCodNiv5, FCodNiv6, FCodNiv7;
  QString FRmtNive, FFecCont;
  // Employee values, in the rows of the "Biodata" grid.
  QString FNomEmpl, FApeEmpl, FTipDocu, FCodInte, FSexEmpl, FNaciona, FFecNaci, FEstCivi, FRelEmpl;
  bool FBoFiltroAdicionalContr = false;
  bool FBoFiltroAdicionalEmple = false;
  QString FStValorIndicador;  // letters of A, I, P, J, B
};

// One row of an additional-filter grid: the value it edits, the column it filters and its label.
struct TColumnaAdicional {
  QString TFiltrosAdicionales::*Valor;
  const char* Columna;
  const char* Etiqueta;  // UTF-8
};

inline constexpr int kFilasContrato = 20;
inline constexpr int kFilasEmpleado = 9;

inline constexpr TColumnaAdicional kColumnasContrato[kFilasContrato] = {
    {&TFiltrosAdicionales::FCodCarg, "COD_CARG", "Cargo"},
    {&TFiltrosAdicionales::FCodCcos, "COD_CCOS", "Centro de Costo"},
    {&TFiltrosAdicionales::FCodCenp, "COD_CENP", "Centro de Trabajo"},
    {&TFiltrosAdicionales::FCodArea, "COD_AREA", "Area de Riesgo"},
    {&TFiltrosAdicionales::FCodGpro, "COD_GPRO", "Grupo de Prototipos"},
    {&TFiltrosAdicionales::FCodTnom, "COD_TNOM", "Clase de Nómina"},
    {&TFiltrosAdicionales::FTipCont, "TIP_CONT", "Tipo de Contrato"},
    {&TFiltrosAdicionales::FTipSala, "TIP_SALA", "Tipo de Salario"},
    {&TFiltrosAdicionales::FForPago, "FOR_PAGO", "Forma de Pago"},
    {&TFiltrosAdicionales::FCodArbo, "COD_ARBO", "Arbol"},
    {&TFiltrosAdicionales::FIdeArbo, "IDE_ARBO", "Identificador de Arbol"},
    {&TFiltrosAdicionales::FCodNiv1, "COD_NIV1", "Código Nivel 1"},
    {&TFiltrosAdicionales::FCodNiv2, "COD_NIV2", "Código Nivel 2"},
    {&TFiltrosAdicionales::FCodNiv3, "COD_NIV3", "Código Nivel 3"},
    {&TFiltrosAdicionales::FCodNiv4, "COD_NIV4", "Código Nivel 4"},
    {&TFiltrosAdicionales::FCodNiv5, "COD_NIV5", "Código Nivel 5"},
    {&TFiltrosAdicionales::FCodNiv6, "COD_NIV6", "Código Nivel 6"},
    {&TFiltrosAdicionales::FCodNiv7, "COD_NIV7", "Código Nivel 7"},
    {&TFiltrosAdicionales::FRmtNive, "RMT_NIVE", "Dependencia"},
    {&TFiltrosAdicionales::FFecCont, "FEC_INGR", "Fecha de Contrato"},
};

inline constexpr TColumnaAdicional kColumnasEmpleado[kFilasEmpleado] = {
    {&TFiltrosAdicionales::FNomEmpl, "NOM_EMPL", "Nombres"},
    {&TFiltrosAdicionales::FApeEmpl, "APE_EMPL", "Apellidos"},
    {&TFiltrosAdicionales::FTipDocu, "TIP_DOCU", "Tipo de Documento"},
    {&TFiltrosAdicionales::FCodInte, "COD_INTE", "Código Interno"},
    {&TFiltrosAdicionales::FSexEmpl, "SEX_EMPL", "Sexo"},
    {&TFiltrosAdicionales::FNaciona, "NAC_IONA", "Nacionalidad"},
    {&TFiltrosAdicionales::FFecNaci, "FEC_NACI", "Fecha de Nacimiento"},
    {&TFiltrosAdicionales::FEstCivi, "EST_CIVI", "Estado Civil"},
    {&TFiltrosAdicionales::FRelEmpl, "REL_EMPL", "Nro. Documento"},
};

// The activity-indicator letters, in the order of their check boxes and of the IN list.
inline constexpr const char* kLetrasIndicador = "AIPJB";

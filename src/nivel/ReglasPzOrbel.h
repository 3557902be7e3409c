#pragma once
// The level-assignment form's rules that need no window: the application types, the pickers'
// statements, the help-link call's texts and the ancestor-level computation.
#include <QString>
#include <QStringList>
#include <QVariant>

class TDataSet;
class SClientDataSet;

struct TTipoAplicacion {
  QString Tipo;             // "NM", "SO", "ED"
  QString Programa;         // program code
  QString Titulo;           // window caption
  QString TablaParametros;  // table holding ASO_NIVE; empty when the mode is always "D"
};

// The row of the application-type table for `tipo` (anything but "SO" and "ED" is payroll).
TTipoAplicacion TipoAplicacionPzOrbel(const QString& tipo);

// The person picker's statement for the current company. The company is the form's number, never
// typed text.
QString SentenciaEmpleados(int empresa);
QString SentenciaTerceros(int empresa);

// The assignment pickers.
enum class TPickerAsignacion { Empresa, CentroCosto, Area, CentroTrabajo };
// The statement of a picker for the row's origin company (unused by the company picker).
QString SentenciaPickerAsignacion(TPickerAsignacion picker, int empresaOrigen);

// Arguments of the help-link call: the three programs, each in double quotes, comma-separated; and
// "<user> <password> <company of the user-type string><letter>" (the letter and the user go as the
// call's own arguments).
QString ProgramasInformacion();
QString CredencialesInformacion(const QString& usuario, const QString& clave, const QString& empresaTipoUsuario,
                                const QString& letraTipoUsuario);

// Fills COD_NIV1 ... COD_NIV7 of the assignment row being edited from its node (EMP_ORIG, RMT_NIVE,
// IDE_ARBO, COD_ARBO): every level 0, then the node's code in its level's column and each ancestor's
// in its own, read through `qryGnNivel` (the provider of one node by number). A node that is not
// found leaves all seven at 0; levels outside 1..7 are ignored.
void CalcularNivelesFila(TDataSet& detalle, SClientDataSet& qryGnNivel);
// The same, with the nodes looked up in `empresa` (the company of the tree the node was chosen in).
void CalcularNivelesFila(TDataSet& detalle, SClientDataSet& qryGnNivel, const QVariant& empresa);

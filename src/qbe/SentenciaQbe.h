#pragma once
// The statement work of the query-by-example component, as pure text functions: the analysis of
// the dataset's command text, the field list offered to the dialog, and the statements `Kquery`
// and `KqueryJoin` open. The component passes its state in; nothing here touches a dataset.
#include <QList>
#include <QString>
#include <QStringList>

#include "FiltrosAdicionales.h"
#include "TiposCampo.h"

// What AnalizarConsulta learns from a command text.
struct TAnalisisConsulta {
  QString GStTabEmpr;       // the main table's alias, or its name when it has none
  bool FExJoin = false;     // the FROM clause lists several tables
  bool FExAlias = false;    // the main table has an alias
  bool FBoBiEmple = false;  // the FROM clause names BI_EMPLE
  bool FBoNmContr = false;  // ... and NM_CONTR
  QStringList FCampos;      // the select-list items, in order (only when FExJoin)
};

// The first source of a FROM clause (`desde` begins with FROM): a table name (schema-qualified
// names and table functions whole) or a derived table in parentheses, and its alias. Parentheses
// around a join are looked into. Valido is false when there is no readable source.
struct TPrimerOrigen {
  QString Origen;
  QString Alias;
  bool Valido = false;
};
TPrimerOrigen PrimerOrigenFrom(const QString& desde);

// Reads the FROM clause (from the first FROM to the first WHERE, both as keywords outside strings
// and parentheses) and, for a join, the select list. A FROM clause with explicit JOINs, derived
// tables or table functions is read with the tokenizer instead of the word scan: its first source
// is the main table, FExJoin is set (the columns come from the select list) and BI_EMPLE and
// NM_CONTR count only as tables of the statement itself. The component keeps FExJoin and FExAlias
// once set, until its next Inicializar.
TAnalisisConsulta AnalizarConsulta(const QString& sql);

// One field offered in the dialog.
struct TArCampos {
  QString lStNombCampo;  // the column reference used in SQL
  QString lStDescCampo;  // the field's display label
  QString lStTipoCampo;  // "S", "D", "M" or "I"
  QString lStValoCampo;  // the criterion last typed for it

  bool operator==(const TArCampos&) const = default;
};

// What ArmarCampos needs to know of one field of the dataset, in field order.
struct TCampoQbe {
  QString Nombre;
  QString Etiqueta;
  TFieldType Tipo = TFieldType::ftString;
  bool Visible = true;
  bool Calculado = false;
  bool Busqueda = false;  // a look-up field
};

// The type letter of a field: "S" text, "D" date or date-time, "M" memo, "I" anything else.
QString LetraTipoCampo(TFieldType tipo);

// The field list for the dialog. `excluirCampos` is updated as the component's own list is
// (CAS_CONT offered only while present and visible); the criteria of `anteriores` are offered
// again by field name.
QList<TArCampos> ArmarCampos(const QList<TCampoQbe>& campos, const QList<TArCampos>& anteriores,
                             QStringList& excluirCampos, const TAnalisisConsulta& analisis, bool refrescar,
                             bool auditor);

// What the component knows when it rebuilds its statement.
struct TContextoQbe {
  QString SqlBase;  // FSQLOrig
  int Tag = 1;      // 1: the base SQL has a WHERE clause; 0: it has none
  QString CodEmpr;  // FCodEmpr: empty or "0" for no company restriction
  TAnalisisConsulta Analisis;
  // The format the additional date values are typed in and the one the server reads.
  QString FormatoFecha;
  QString FormatoSesion;
  // With CodEmpr "0" (all companies): the user's own companies, when the form gave them.
  QStringList EmpresasUsuario;
};

// True when the company code restricts the query. A code that is not a whole number raises an
// Exception: it would otherwise go into the statement as it stands.
bool RestringeEmpresa(const QString& codEmpr);
// The company condition on `columna` ("COD_EMPR" or "<table>.COD_EMPR"): "= <code>", or for "0"
// with the user's companies "IN (<codes>)"; empty when nothing restricts the query. Codes that are
// not whole numbers raise as in RestringeEmpresa.
QString CondicionEmpresa(const TContextoQbe& ctx, const QString& columna);

struct TSentenciaKquery {
  QString ParaParametros;  // the command text when OnSetupParametros fires
  QString Final;           // the statement opened
};
// Kquery: the base SQL with the company condition, then `pStConsulta` (which begins with its
// own blank and keyword).
TSentenciaKquery SentenciaKquery(const TContextoQbe& ctx, const QString& pStConsulta);

// KqueryJoin: the statement with the joins to NM_CONTR and BI_EMPLE for the additional filters.
// `columnas` are the field list's column references; `tieneCodEmpr` whether the dataset has a
// COD_EMPR field. Raises an Exception naming the filter when an additional value carrying its
// own operator is not a closed condition.
QString SentenciaKqueryJoin(const TContextoQbe& ctx, const TFiltrosAdicionales& filtros, const QStringList& columnas,
                            bool tieneCodEmpr, const QString& pStConsulta);

// The condition of one additional value on column `columna` of `tabla`; empty for an empty value.
QString CondicionAdicional(const QString& tabla, const QString& columna, const QString& valor);

// " AND NM_CONTR.IND_ACTI in ('A','I')" for the letters that occur; empty when none does.
QString CondicionIndicador(const QString& letras);

// The message of a database error while opening: the error, "Criterio de Busqueda :", the statement.
QString TextoErrorCriterio(const QString& mensaje, const QString& sentencia);

// The text upper-cased outside string literals, quoted names, parameters and comments.
QString MayusculasSql(const QString& sql);

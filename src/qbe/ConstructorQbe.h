#pragma once
// The criteria text of the query-by-example dialog, built from its grid rows. Pure functions: the
// dialog passes what its grid and sort list hold, and appends the result to the caller's text.
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

// One row of the criteria grid.
struct TFilaQbe {
  QString Etiqueta;  // "DESCRIPCION": the field's label
  QString Criterio;  // "EXPRESION QBE": as typed
  QString Tipo;      // "TIPO": "S", "D", "M" or "I"
  QString Campo;     // "CAMPO": the column reference used in SQL
};

struct TOpcionesCriterios {
  QString Prefijo;       // the table prefix ("A." or empty), see PrefijoTabla
  QString MascaraFecha;  // the text empty date criteria show
  QChar SeparadorFecha = QLatin1Char('/');
  QChar SeparadorDecimal = QLatin1Char('.');  // for "the value is a number"
  bool AbreWhere = false;  // the first condition opens a WHERE clause
  QStringList Orden;       // the sort list: "COD_EMPL - DESC", "NRO_CONT - ASC"
};

struct TResultadoCriterios {
  QString Criterios;       // connector, conditions and ORDER BY; empty when there is nothing
  QStringList Recordados;  // per row, the criterion to remember for the field (as typed)
};

// Builds the criteria text. A value is left out when it holds a dangerous word (SELECT, INSERT,
// DELETE, UPDATE, CREATE, ALTER, MODIFY, DROP, GRANT, ORDER BY), is empty or still the date
// mask, is a date still holding mask letters, is a string with '' (outside EXPR), or when the
// condition it gives would not stay one closed condition (see CondicionConfinada).
TResultadoCriterios AsignarSQL(const QList<TFilaQbe>& filas, const TOpcionesCriterios& opciones);

// The condition text for one row with column `columna`, before the safety check; empty when the
// row's type ignores the value (a memo value starting with "IN ").
QString CondicionFila(const QString& valor, const QString& tipo, const QString& columna, QChar separadorDecimal);

// `condicion` as it may go into a statement: with no unterminated string or comment, no comment,
// no ';' and balanced parentheses; wrapped in parentheses when it is not already one parenthesised
// group (so "(C > 5) OR (1=1)" cannot escape the conditions around it). Empty when it is unsafe.
QString CondicionConfinada(const QString& condicion);

// True when the value holds one of the words the builder refuses.
bool ValorPeligroso(const QString& valor);

// True when a date value still holds a mask letter next to the separator ("01/mm/yyyy").
bool MascaraIncompleta(const QString& valor, QChar separador);

// The " order by ..." part for the sort entries; empty when there is none. An entry whose column
// is not a plain (optionally qualified) name is left out.
QString OrdenarPor(const QStringList& orden, const QString& prefijo);

// The table prefix of the dialog: the main table text followed by "." when the text has no comma
// and one of the column references holds COD_EMPL; otherwise empty. A prefix of just "." is empty;
// a text already holding "." is used unchanged.
QString PrefijoTabla(const QString& tabla, const QStringList& columnas);

// Whether the dialog's criteria must open a WHERE clause: Tag 0 and no company restriction.
bool CriteriosAbrenWhere(int tag, const QString& codEmpr);

// Whether the grid asks nothing: every criterion empty (for the restrict switch), or nothing
// but the date mask (for the "Consulta Todos los Registros ?" question).
bool CriteriosVacios(const QList<TFilaQbe>& filas);
bool SoloMascaras(const QList<TFilaQbe>& filas, const QString& mascara);

// A criterion as the history file stores it: trimmed, each run of CR/LF replaced by a blank.
QString ValorGuardado(const QString& criterio);
// The name of a new saved query: "SQL" and the count with three digits ("SQL001").
QString NombreNuevaConsulta(int cantidad);

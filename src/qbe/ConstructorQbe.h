#pragma once
// The criteria text of the query-by-example dialog, built from its grid rows. Pure functions: the
// dialog passes what its grid and sort list hold, and appends the result to the caller's text.
#include <QChar>
#include <QDate>
#include <QTime>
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
  // The format dates are typed in, and the one the server reads (see FechasDelCriterio). Empty:
  // both "dd/mm/yyyy".
  QString FormatoFecha;
  QString FormatoSesion;
  QChar SeparadorFecha = QLatin1Char('/');
  QChar SeparadorDecimal = QLatin1Char('.');  // for "the value is a number"
  bool AbreWhere = false;  // the first condition opens a WHERE clause
  QStringList Orden;       // the sort list: "COD_EMPL - DESC", "NRO_CONT - ASC"
};

struct TResultadoCriterios {
  QString Criterios;       // connector, conditions and ORDER BY; empty when there is nothing
  QStringList Recordados;  // per row, the criterion to remember for the field (as typed)
  // The first criterion that cannot be asked, with why (an impossible date, a control character,
  // a value too long): the dialog shows it and stays open. Criteria is then not to be used.
  QString Error;
};

// The longest criterion accepted for one field (the engines limit pattern lengths far above any
// real criterion; a pasted text of that size is a mistake).
inline constexpr int kLongitudMaximaCriterio = 4000;

// Why a typed value cannot be asked ("" when it can): a control character other than a blank,
// tab or line break, or more than kLongitudMaximaCriterio characters. `etiqueta` names the field.
QString ErrorValorCriterio(const QString& valor, const QString& etiqueta);

// A date, optionally with a time, read from a criterion.
struct TFechaCriterio {
  QDate Fecha;
  QTime Hora;
  bool ConHora = false;
};
// Reads "05/06/2025" or "05/06/2025 10:30[:15[.250]]" with the date in `formato`; false when the
// text is no date or an impossible one.
bool LeerFechaCriterio(const QString& texto, const QString& formato, TFechaCriterio& fecha);

// The value of a date row with every date it names written so that the server reads the date the
// user meant: a date in the session's format, written as that format writes it, stays as typed;
// any other is written yyyy-mm-dd (with " HH:mm:ss" when it has a time). The dates are the quoted
// literals and the bare dates after an operator (which are then quoted), or the whole value when it
// starts with a digit. Sets `error` to a message naming `etiqueta` when one of them is no date.
QString FechasDelCriterio(const QString& valor, const QString& formato, const QString& formatoSesion,
                          const QString& etiqueta, QString& error);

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

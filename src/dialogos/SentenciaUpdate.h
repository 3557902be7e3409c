#pragma once
// The group update's statement, built from the dataset's own statement: every selected row of the
// main table gets the values typed in the group-update dialog and the audit columns. Pure functions,
// so the texts can be checked exactly.
//
// Values reach the text only as literals: texts and dates quoted with their quotes doubled, numbers
// checked to be numbers. A value holding one of the words SELECT, DELETE, CREATE, GRANT, ALTER,
// REPLACE, ORDER or DROP is not applied. The audit values are parameters the executor binds:
// :PST_COD_USUA (the user), :PDT_ACT_HORA (the server's date and time), :PST_ACT_ESTA ("M").
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One updatable field: name (upper case), description (display label), type letter ("S" text,
// "N" number, "D" date; empty for the rest) and the value typed (empty at first).
struct TArregloCampos {
  QString Campo;
  QString Descripcion;
  QString Tipo;
  QString Valor;
  bool operator==(const TArregloCampos&) const = default;
};
using TLstCampos = QList<TArregloCampos>;

// Fields never offered: the company and the audit columns.
bool EsCampoExcluidoUpdate(const QString& campo);

// The main table: `sMainTable` trimmed and upper-cased, or else the statement's first table.
QString FStGn_TablaPrincipal(const QString& sMainTable, const QString& sql);

// "CAMPO=valor" of every row with a value, joined with ",".
QString FStGn_Cambios(const TLstCampos& campos);

// The literal a row's value is written as; nothing when the row is left out (empty value, a refused
// word, not a number, not a date, a type without letter).
std::optional<QString> FStGn_ValorSql(const TArregloCampos& campo);

// The UPDATE for the rows `sql` selects. `motor` is the engine name of the log-in: "MSSQL", "PG",
// "SQLITE" or another. `llaves` are the dataset's key fields (needed when `sql` joins several
// tables). Empty when no row gives a value; raises an Exception when the statement cannot say which
// rows to change (several tables and no key field).
QString FStGn_SentenciaUpdate(const QString& sql, const QString& tablaPrincipal, const QStringList& llaves,
                              const TLstCampos& campos, const QString& motor);

#pragma once
// The group update's statement, built from the dataset's own statement: every selected row of the
// main table gets the values typed in the group-update dialog and the audit columns. Pure functions,
// so the texts can be checked exactly.
//
// Values are data: they reach the text only as literals (texts quoted with their quotes doubled,
// numbers checked against their column, dates in ISO form) and are never searched for words. A
// value that cannot be written is named in a message and nothing is built. The audit values and the
// dataset's own parameters are parameters the executor binds: :PST_COD_USUA (the user),
// :PDT_ACT_HORA (the server's date and time), :PST_ACT_ESTA ("M"), then those of the statement's
// condition (FArGn_ParametrosUpdate gives the whole array).
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

#include "TiposCampo.h"

class TParams;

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

// What the column a value goes to admits, as the data packets describe it: its type, its size
// (characters of a text, digits of an exact decimal) and the decimals of an exact decimal. Unknown
// (the defaults): only the type letter counts.
struct TColumnaUpdate {
  TFieldType Tipo = TFieldType::ftUnknown;
  int Tamano = 0;
  int Decimales = 0;
};

// Empty when the row's value can be written to its column (or is empty); else the message that
// names the value and says why not.
QString FStGn_RevisarValor(const TArregloCampos& campo, const TColumnaUpdate& columna = {});

// The literal a row's value is written as; nothing when the value is empty or cannot be written
// (FStGn_RevisarValor says why).
std::optional<QString> FStGn_ValorSql(const TArregloCampos& campo);

// The UPDATE for the rows `sql` selects. `motor` is the engine name of the log-in: "MSSQL", "PG",
// "SQLITE" or another. `llaves` are the dataset's key fields (needed when `sql` joins several
// tables). Empty when no row gives a value; raises an Exception when a value cannot be written or the
// statement cannot say which rows to change (several tables and no key field).
QString FStGn_SentenciaUpdate(const QString& sql, const QString& tablaPrincipal, const QStringList& llaves,
                              const TLstCampos& campos, const QString& motor);

// The array the server's EjecutarSQL takes for `sentencia`: the statement (trimmed), the user
// (trimmed), the date and time, "M", then from index 4 the value of each further parameter the
// statement names, in the order the server binds them, taken from the dataset's `params`. Raises an
// Exception naming a parameter the dataset does not have.
QVariantList FArGn_ParametrosUpdate(const QString& sentencia, const QString& usuario, const QDateTime& fecha,
                                    const TParams& params);

#pragma once
// The tables a statement names, with their aliases, read from its tokens: what the query-by-example
// code needs to strip "ALIAS." and "TABLE." from criteria and to know the main table of a query.
#include <QList>
#include <QString>

struct TTablaSql {
  QString Nombre;   // the table's name without schema or quotes, upper-cased
  QString Alias;    // as written (without quotes); empty when there is none
  QString Esquema;  // schema or owner part of a qualified name, as written; usually empty

  bool operator==(const TTablaSql& o) const = default;
};

// Tables of the first statement of `sql`: the FROM list (commas and explicit JOINs, parenthesised
// joins included), the target of UPDATE, DELETE and INSERT INTO, and the FROM lists of every SELECT
// joined by UNION / INTERSECT / EXCEPT. Sub-queries (in FROM, in the select list, in WHERE, in a
// WITH) are not tables of the statement; with `incluirSubconsultas` their tables are listed too,
// after the statement's own, in the order the sub-queries appear. Table functions are not listed;
// an UPDATE / DELETE target that is the alias of a FROM table ("DELETE MNTB FROM PZ_ORBEL MNTB") is
// listed once, as that table.
QList<TTablaSql> TablasDeSentencia(const QString& sql, bool incluirSubconsultas = false);

// Nombre of the first table of the statement; empty when it names none.
QString PrimeraTabla(const QString& sql);

// True when `sql` is exactly one SELECT (or WITH ... SELECT) statement, optionally followed by one
// ';'. Otherwise false, with the reason in `motivo`: an empty text, an unterminated string or
// comment, more than one statement, another kind of statement, SELECT ... INTO, or a WITH whose
// parts modify data.
bool EsSelectUnico(const QString& sql, QString* motivo = nullptr);

// Text of the first statement's top-level FROM list, from after the word FROM up to the clause that
// ends it (WHERE, GROUP BY, ORDER BY, UNION, ...), trimmed; empty when there is no FROM.
// `inicio` and `fin` receive its position in `sql` (both -1 when there is no FROM).
QString ClausulaFrom(const QString& sql, int* inicio = nullptr, int* fin = nullptr);

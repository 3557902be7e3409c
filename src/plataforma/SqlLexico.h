#pragma once
// A small SQL tokenizer: splits a statement into tokens without losing a character, so callers can
// look at the words of a statement while strings, quoted names and comments stay out of the way.
// It knows the lexical rules shared by the engines we talk to (Oracle, SQL Server, PostgreSQL,
// SQLite); it does not validate grammar.
#include <QList>
#include <QString>
#include <QStringList>

enum class TTipoTokenSql {
  Palabra,              // identifier or keyword, unquoted
  IdentificadorCitado,  // "x", [x] or `x`
  Numero,
  Cadena,      // '...' with '' doubled (also PostgreSQL $tag$...$tag$)
  Parametro,   // :NAME (not the second colon of a ::cast)
  Operador,    // = <> != <= >= < > || + - * / % :: := and the bitwise ones
  Puntuacion,  // ( ) , . ;
  Espacio,
  Comentario,  // -- to the end of the line, /* ... */
  Otro,
};

struct TTokenSql {
  TTipoTokenSql Tipo = TTipoTokenSql::Otro;
  QString Texto;    // exactly as in the input
  int Inicio = 0;   // position in the input
  int Longitud = 0;
  bool Incompleto = false;  // an unterminated string, quoted name or block comment (runs to the end)

  QString Mayusculas() const { return Texto.toUpper(); }
  // The value the token stands for: a string or quoted name without its quotes (doubled quotes
  // undone), a parameter's name without the colon; the text itself for anything else.
  QString Contenido() const;
  bool EsPalabra(const char* mayusculas) const;  // a Palabra equal to `mayusculas`, ignoring case
  bool EsPuntuacion(char c) const { return Tipo == TTipoTokenSql::Puntuacion && Texto == QLatin1Char(c); }
  bool EsSignificativo() const { return Tipo != TTipoTokenSql::Espacio && Tipo != TTipoTokenSql::Comentario; }
};

QList<TTokenSql> TokenizarSql(const QString& sql);

// The tokens without blanks and comments.
QList<TTokenSql> TokensSignificativos(const QString& sql);

// True when the text has an unterminated string, quoted name or block comment.
bool SqlIncompleto(const QString& sql);

// Parameter names (without ':') in order of appearance, duplicates kept. Texts inside strings,
// quoted names and comments are not parameters, nor is a PostgreSQL ::cast.
QStringList ParametrosSql(const QString& sql);

// The same names once each (case-insensitive), in order of first appearance: what a caller binds.
QStringList ParametrosDistintos(const QString& sql);

// Statements separated by ';' outside strings and comments. A segment holding only blanks and
// comments (a trailing ';', ";;") is not a statement.
int ContarSentencias(const QString& sql);

// The statements' texts, each without its ';', trimmed; empty segments left out.
QStringList SentenciasSql(const QString& sql);

// Position of the first keyword `palabra` (one word, or several separated by blanks such as
// "ORDER BY", matched across any blanks and comments) from `desde`, outside strings, quoted names,
// comments and parentheses; -1 when there is none.
int BuscarPalabraSql(const QString& sql, const QString& palabra, int desde = 0);

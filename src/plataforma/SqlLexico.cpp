/*
 * Cuts SQL text into tokens and answers questions about it from the token list: its parameters,
 * its statements, whether something is left open, where a word stands. TokenizarSql leaves no
 * gaps, so the token texts joined in order give back the input, spaces and comments included. The
 * other functions start from those tokens, so a ';' or ':' inside a string or comment is not taken
 * for syntax. Grammar is not checked, and an unclosed piece runs to the end of the text marked
 * Incompleto instead of raising an error.
 */
#include "SqlLexico.h"

namespace {

bool EsInicioNombre(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }

// Oracle and SQL Server allow $ and # inside unquoted names.
bool EsParteNombre(QChar c) {
  return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('#');
}

bool EsDigito(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// End of a quoted run that starts at `i` with `abre` and closes with `cierra`; a doubled closing
// character stands for itself. Returns the position after the closing character, or -1.
int FinCitado(const QString& s, int i, QChar cierra) {
  const int n = int(s.size());
  for (int j = i + 1; j < n; ++j) {
    if (s[j] != cierra) continue;
    // In 'it''s' the pair at positions 3 and 4 is skipped and the quote at 6 closes, so the result
    // is 7.
    if (j + 1 < n && s[j + 1] == cierra) {
      ++j;
      continue;
    }
    return j + 1;
  }
  return -1;
}

// PostgreSQL dollar quoting: $$...$$ or $tag$...$tag$. Returns the length of the opening tag when
// one starts at `i`, else 0.
int EtiquetaDolar(const QString& s, int i) {
  const int n = int(s.size());
  if (i >= n || s[i] != QLatin1Char('$')) return 0;
  int j = i + 1;
  // A tag cannot begin with a digit, so a positional "$1" does not open a string.
  if (j < n && EsInicioNombre(s[j])) {
    while (j < n && (s[j].isLetterOrNumber() || s[j] == QLatin1Char('_'))) ++j;
  }
  if (j < n && s[j] == QLatin1Char('$')) return j + 1 - i;
  return 0;
}

// Just two characters of each entry are compared, so longer operators come out in pieces: "->>"
// gives "-" and ">>".
const char* const kOperadoresDobles[] = {"<>", "!=", "<=", ">=", "||", "::", ":=", "=>", "<<", ">>"};

}  // namespace

QString TTokenSql::Contenido() const {
  switch (Tipo) {
    case TTipoTokenSql::Cadena: {
      if (Texto.startsWith(QLatin1Char('$'))) {
        const int tag = EtiquetaDolar(Texto, 0);
        // Dollar-quoted text has no doubled characters to undo. For "$a$x$a$" the tag takes 3 of 7
        // characters, so fin is 4 and the content is "x".
        const int fin = Incompleto ? int(Texto.size()) : int(Texto.size()) - tag;
        return Texto.mid(tag, qMax(0, fin - tag));
      }
      // An unclosed string has only its opening quote to drop, a closed one has both.
      QString t = Texto.mid(1, Texto.size() - (Incompleto ? 1 : 2));
      return t.replace(QLatin1String("''"), QLatin1String("'"));
    }
    case TTipoTokenSql::IdentificadorCitado: {
      const QChar abre = Texto.at(0);
      // Only the closing character is doubled inside the name: "[a]]b]" gives "a]b".
      const QChar cierra = abre == QLatin1Char('[') ? QLatin1Char(']') : abre;
      QString t = Texto.mid(1, Texto.size() - (Incompleto ? 1 : 2));
      return t.replace(QString(2, cierra), QString(cierra));
    }
    case TTipoTokenSql::Parametro:
      return Texto.mid(1);
    default:
      return Texto;
  }
}

bool TTokenSql::EsPalabra(const char* mayusculas) const {
  // A quoted identifier never matches, even when it spells a keyword.
  return Tipo == TTipoTokenSql::Palabra && Texto.compare(QLatin1String(mayusculas), Qt::CaseInsensitive) == 0;
}

QList<TTokenSql> TokenizarSql(const QString& sql) {
  QList<TTokenSql> r;
  const int n = int(sql.size());
  int i = 0;
  // Takes the text from i up to `fin` as one token and moves i there. Each branch must pass a
  // `fin` beyond i, or the main loop would not end.
  auto agregar = [&](TTipoTokenSql tipo, int fin, bool incompleto = false) {
    TTokenSql t;
    t.Tipo = tipo;
    t.Inicio = i;
    t.Longitud = fin - i;
    t.Texto = sql.mid(i, fin - i);
    t.Incompleto = incompleto;
    r << t;
    i = fin;
  };
  while (i < n) {
    const QChar c = sql[i];
    // A null character at the end of the text, so the look-ahead tests below fail without their
    // own bounds checks.
    const QChar sig = i + 1 < n ? sql[i + 1] : QChar();
    if (c.isSpace() || c.unicode() < ' ') {
      int j = i + 1;
      while (j < n && (sql[j].isSpace() || sql[j].unicode() < ' ')) ++j;
      agregar(TTipoTokenSql::Espacio, j);
    } else if (c == QLatin1Char('-') && sig == QLatin1Char('-')) {
      int j = i + 2;
      while (j < n && sql[j] != QLatin1Char('\n') && sql[j] != QLatin1Char('\r')) ++j;
      // The line break stays out of the comment and goes into the next space token. A comment that
      // reaches the end of the text is still complete.
      agregar(TTipoTokenSql::Comentario, j);
    } else if (c == QLatin1Char('/') && sig == QLatin1Char('*')) {
      const int j = int(sql.indexOf(QLatin1String("*/"), i + 2));
      if (j < 0)
        agregar(TTipoTokenSql::Comentario, n, true);
      else
        agregar(TTipoTokenSql::Comentario, j + 2);
    } else if (c == QLatin1Char('\'')) {
      const int j = FinCitado(sql, i, c);
      agregar(TTipoTokenSql::Cadena, j < 0 ? n : j, j < 0);
    } else if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
      const int j = FinCitado(sql, i, c == QLatin1Char('[') ? QLatin1Char(']') : c);
      agregar(TTipoTokenSql::IdentificadorCitado, j < 0 ? n : j, j < 0);
    } else if (c == QLatin1Char('$') && EtiquetaDolar(sql, i) > 0) {
      const int tag = EtiquetaDolar(sql, i);
      // The search starts after the opening tag, so it cannot find itself, and only the same tag
      // closes: "$$" inside "$a$...$a$" is plain text.
      const int j = int(sql.indexOf(sql.mid(i, tag), i + tag));
      agregar(TTipoTokenSql::Cadena, j < 0 ? n : j + tag, j < 0);
    } else if (EsInicioNombre(c)) {
      int j = i + 1;
      while (j < n && EsParteNombre(sql[j])) ++j;
      agregar(TTipoTokenSql::Palabra, j);
    } else if (EsDigito(c) || (c == QLatin1Char('.') && EsDigito(sig) &&
                               (r.isEmpty() || (r.last().Tipo != TTipoTokenSql::Palabra &&
                                                r.last().Tipo != TTipoTokenSql::IdentificadorCitado &&
                                                !r.last().EsPuntuacion(')'))))) {
      // A leading point also arrives here, as in "= .5", unless a name or ')' stands right before
      // it: "t.5" gives "t", "." and "5".
      int j = i;
      while (j < n && EsDigito(sql[j])) ++j;
      if (j < n && sql[j] == QLatin1Char('.')) {
        ++j;
        while (j < n && EsDigito(sql[j])) ++j;
      }
      if (j < n && (sql[j] == QLatin1Char('e') || sql[j] == QLatin1Char('E'))) {
        int k = j + 1;
        if (k < n && (sql[k] == QLatin1Char('+') || sql[k] == QLatin1Char('-'))) ++k;
        // The exponent is taken only when a digit follows: "1e5" is one number, "1e" is the number
        // "1" and the word "e".
        if (k < n && EsDigito(sql[k])) {
          while (k < n && EsDigito(sql[k])) ++k;
          j = k;
        }
      }
      agregar(TTipoTokenSql::Numero, j);
    } else if (c == QLatin1Char(':') && (EsParteNombre(sig) && sig != QLatin1Char('$') && sig != QLatin1Char('#')) &&
               !(i > 0 && sql[i - 1] == QLatin1Char(':'))) {
      // Named placeholder, as the Qt drivers take it: ':' then letters, digits and '_'.
      int j = i + 1;
      while (j < n && (sql[j].isLetterOrNumber() || sql[j] == QLatin1Char('_'))) ++j;
      // Digits may come straight after the colon, so ":1" is a parameter. The "::" of "a::int" is
      // taken as an operator further down.
      agregar(TTipoTokenSql::Parametro, j);
    } else if (c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char(',') || c == QLatin1Char('.') ||
               c == QLatin1Char(';')) {
      agregar(TTipoTokenSql::Puntuacion, i + 1);
    } else {
      bool hecho = false;
      // Pairs are tried before single characters, otherwise "<=" would become "<" and "=".
      for (const char* op : kOperadoresDobles) {
        if (c == QLatin1Char(op[0]) && sig == QLatin1Char(op[1])) {
          agregar(TTipoTokenSql::Operador, i + 2);
          hecho = true;
          break;
        }
      }
      if (!hecho) {
        static const QString simples = QStringLiteral("=<>+-*/%|&^~!:");
        // An unlisted character such as '?' still becomes a one-character token, so nothing is
        // lost and the loop moves on.
        agregar(simples.contains(c) ? TTipoTokenSql::Operador : TTipoTokenSql::Otro, i + 1);
      }
    }
  }
  return r;
}

QList<TTokenSql> TokensSignificativos(const QString& sql) {
  QList<TTokenSql> r;
  // Inicio still refers to the full text, which BuscarPalabraSql relies on.
  for (const TTokenSql& t : TokenizarSql(sql))
    if (t.EsSignificativo()) r << t;
  return r;
}

bool SqlIncompleto(const QString& sql) {
  // Covers strings, quoted names and block comments; open parentheses are not counted.
  for (const TTokenSql& t : TokenizarSql(sql))
    if (t.Incompleto) return true;
  return false;
}

QStringList ParametrosSql(const QString& sql) {
  QStringList r;
  // Repeated names stay, in text order: "a=:x or b=:x" gives "x" twice.
  for (const TTokenSql& t : TokenizarSql(sql))
    if (t.Tipo == TTipoTokenSql::Parametro) r << t.Contenido();
  return r;
}

QStringList SentenciasSql(const QString& sql) {
  QStringList r;
  int inicio = 0;
  bool conContenido = false;
  const QList<TTokenSql> tokens = TokenizarSql(sql);
  for (const TTokenSql& t : tokens) {
    if (t.EsPuntuacion(';')) {
      // Empty statements are dropped: "a;;b;" gives "a" and "b". Every ';' token separates, those
      // between BEGIN and END included.
      if (conContenido) r << sql.mid(inicio, t.Inicio - inicio).trimmed();
      inicio = t.Inicio + 1;
      conContenido = false;
    } else if (t.EsSignificativo()) {
      conContenido = true;
    }
  }
  // The last statement needs no closing ';'.
  if (conContenido) r << sql.mid(inicio).trimmed();
  return r;
}

int ContarSentencias(const QString& sql) { return int(SentenciasSql(sql).size()); }

int BuscarPalabraSql(const QString& sql, const QString& palabra, int desde) {
  // Several words, as in "ORDER BY", must match consecutive significant tokens, whatever spacing
  // lies between them.
  const QStringList partes = palabra.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (partes.isEmpty()) return -1;
  const QList<TTokenSql> tokens = TokensSignificativos(sql);
  int nivel = 0;
  for (int i = 0; i < tokens.size(); ++i) {
    const TTokenSql& t = tokens[i];
    if (t.EsPuntuacion('(')) ++nivel;
    // A stray ')' does not take the level below zero, so later words are still found.
    if (t.EsPuntuacion(')')) nivel = qMax(0, nivel - 1);
    // Levels are counted from the start of the text even when `desde` lies further on. Searching
    // "FROM" in "select (select 1 from a) from b" skips the inner one and gives 25.
    if (nivel != 0 || t.Inicio < desde || i + partes.size() > tokens.size()) continue;
    bool igual = true;
    for (int k = 0; k < partes.size() && igual; ++k)
      igual = tokens[i + k].Tipo == TTipoTokenSql::Palabra &&
              tokens[i + k].Texto.compare(partes[k], Qt::CaseInsensitive) == 0;
    if (igual) return t.Inicio;
  }
  return -1;
}

QStringList ParametrosDistintos(const QString& sql) {
  QStringList r;
  for (const QString& n : ParametrosSql(sql))
    if (!r.contains(n, Qt::CaseInsensitive)) r << n;
  return r;
}

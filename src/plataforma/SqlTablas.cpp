/*
 * Finds the tables and the FROM text of the first statement in a SQL text by walking its tokens,
 * with no full grammar. TTokens cuts the text at the first ';', drops blanks and comments and
 * pairs the parentheses; TAnalizador then moves an index over those tokens, and its reading
 * methods return the index after what they consumed, adding to the shared Tablas on the way. The
 * statement is read before the search for sub-queries, which relies on the groups that reading
 * marked as its own. EsSelectUnico uses the tokens without the analyser, to accept or refuse a
 * query.
 */
#include "SqlTablas.h"

#include <QSet>
#include <QVector>

#include "SqlLexico.h"

namespace {

// Words that end a table reference: never taken for an alias.
const QSet<QString>& Reservadas() {
  static const QSet<QString> s = {
      QStringLiteral("WHERE"),     QStringLiteral("GROUP"),        QStringLiteral("HAVING"),
      QStringLiteral("ORDER"),     QStringLiteral("UNION"),        QStringLiteral("INTERSECT"),
      QStringLiteral("EXCEPT"),    QStringLiteral("MINUS"),        QStringLiteral("LIMIT"),
      QStringLiteral("OFFSET"),    QStringLiteral("FETCH"),        QStringLiteral("FOR"),
      QStringLiteral("WINDOW"),    QStringLiteral("ON"),           QStringLiteral("USING"),
      QStringLiteral("JOIN"),      QStringLiteral("INNER"),        QStringLiteral("LEFT"),
      QStringLiteral("RIGHT"),     QStringLiteral("FULL"),         QStringLiteral("CROSS"),
      QStringLiteral("NATURAL"),   QStringLiteral("OUTER"),        QStringLiteral("APPLY"),
      QStringLiteral("STRAIGHT_JOIN"), QStringLiteral("SET"),      QStringLiteral("VALUES"),
      QStringLiteral("RETURNING"), QStringLiteral("START"),        QStringLiteral("CONNECT"),
      QStringLiteral("WITH"),      QStringLiteral("INTO"),         QStringLiteral("SELECT"),
      QStringLiteral("FROM"),      QStringLiteral("PIVOT"),        QStringLiteral("UNPIVOT"),
      QStringLiteral("LATERAL"),   QStringLiteral("TABLESAMPLE"),  QStringLiteral("PARTITION"),
      QStringLiteral("QUALIFY"),   QStringLiteral("AND"),          QStringLiteral("OR"),
      QStringLiteral("NOT"),       QStringLiteral("DEFAULT"),      QStringLiteral("OUTPUT"),
      QStringLiteral("OPTION"),    QStringLiteral("AS"),           QStringLiteral("OVERRIDING"),
      QStringLiteral("ONLY"),      QStringLiteral("DO"),           QStringLiteral("CONFLICT"),
  };
  return s;
}

bool MismoNombre(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

bool EsNombre(const TTokenSql& t) {
  // A quoted identifier passes even when it spells a reserved word, while the bare word ORDER ends
  // the reference.
  return t.Tipo == TTipoTokenSql::IdentificadorCitado ||
         (t.Tipo == TTipoTokenSql::Palabra && !Reservadas().contains(t.Mayusculas()));
}

// The first statement's significant tokens and the parenthesis pairs among them.
struct TTokens {
  QList<TTokenSql> t;
  QVector<int> cierre;  // for each '(' the index of its ')', or t.size() when unmatched

  explicit TTokens(const QString& sql) {
    for (const TTokenSql& k : TokensSignificativos(sql)) {
      if (k.EsPuntuacion(';')) break;
      t << k;
    }
    // Slots of tokens that are not '(' stay at -1, so an entry means something only where Punt(i,
    // '(') holds.
    cierre.fill(-1, t.size());
    QVector<int> pila;
    for (int i = 0; i < t.size(); ++i) {
      if (t[i].EsPuntuacion('(')) {
        pila << i;
      } else if (t[i].EsPuntuacion(')') && !pila.isEmpty()) {
        // The innermost open '(' is last in pila, so it takes this ')'. With "( A ( B ) )" as
        // tokens 0 to 5 the pairs are 2 with 4 and 0 with 5. A ')' with nothing open is ignored.
        cierre[pila.takeLast()] = i;
      }
    }
    for (int i : pila) cierre[i] = int(t.size());
  }
  int size() const { return int(t.size()); }
  // False for an index out of range, as in Punt, so callers can look at i - 1 or i + 1 without a
  // check of their own.
  bool Palabra(int i, const char* p) const { return i >= 0 && i < size() && t[i].EsPalabra(p); }
  bool Punt(int i, char c) const { return i >= 0 && i < size() && t[i].EsPuntuacion(c); }
  // A parenthesised group that holds a query: its first word (after any nested '(') is SELECT or WITH.
  bool EsGrupoConsulta(int i) const {
    if (!Punt(i, '(')) return false;
    int j = i + 1;
    while (Punt(j, '(')) ++j;
    return Palabra(j, "SELECT") || Palabra(j, "WITH");
  }
};

class TAnalizador {
 public:
  // Keeps a reference to k, so the TTokens must outlive the analyser; a temporary would leave it
  // dangling.
  TAnalizador(const TTokens& k, bool incluir) : K(k), FIncluir(incluir) {}

  QList<TTablaSql> Tablas;
  int FromInicio = -1, FromFin = -1;  // token range of the first top-level FROM list

  void Analizar() {
    // The statement goes first, so its tables precede those of the sub-queries and FGruposPropios
    // is filled before Subconsultas consults it. The other way round, the branches of "(SELECT
    // ...) UNION (SELECT ...)" would be listed twice.
    Sentencia(0, K.size(), true);
    if (FIncluir) Subconsultas(0, K.size());
  }

 private:
  const TTokens& K;
  bool FIncluir;
  QSet<int> FGruposPropios;  // groups read as part of their statement (set operations)

  // Valid only where i is a '('. A group that does not close before b yields b, so a caller
  // working on a range stays within its own part.
  int Cierre(int i, int b) const { return qMin(K.cierre[i], b); }

  // After the WITH clause: the index of the statement's own verb.
  int SaltarWith(int i, int b) const {
    if (!K.Palabra(i, "WITH")) return i;
    ++i;
    if (K.Palabra(i, "RECURSIVE")) ++i;
    // For "WITH X (A) AS (SELECT ...) SELECT ..." a round passes X, its columns, AS and the body,
    // and stops at the last SELECT; a comma there would start another round.
    while (i < b) {
      ++i;                                              // the name
      if (K.Punt(i, '(')) i = Cierre(i, b) + 1;         // its column list
      if (K.Palabra(i, "AS")) ++i;
      if (K.Palabra(i, "NOT")) ++i;
      if (K.Palabra(i, "MATERIALIZED")) ++i;
      if (K.Punt(i, '(')) i = Cierre(i, b) + 1;         // its body
      if (!K.Punt(i, ',')) break;
      ++i;
    }
    return i;
  }

  // The statement in [a, b): its own tables.
  void Sentencia(int a, int b, bool principal) {
    int i = a;
    while (K.Punt(i, '(') && i < b && K.EsGrupoConsulta(i)) {
      // "(SELECT ...) UNION (SELECT ...)": the leading group is the statement itself.
      FGruposPropios << i;
      Sentencia(i + 1, Cierre(i, b), principal);
      i = Cierre(i, b) + 1;
    }
    i = SaltarWith(i, b);
    if (i >= b) return;
    const TTokenSql& verbo = K.t[i];
    const int primera = int(Tablas.size());
    int destino = -1;  // the UPDATE / DELETE target, which may turn out to be an alias
    // "DELETE FROM T" is left to the loop below, whose FROM branch reads T; only "DELETE T ..."
    // has its target before the FROM.
    if (verbo.EsPalabra("UPDATE") || (verbo.EsPalabra("DELETE") && !K.Palabra(i + 1, "FROM"))) {
      i = Referencia(i + 1, b);
      if (Tablas.size() > primera) destino = primera;
    } else if ((verbo.EsPalabra("INSERT") || verbo.EsPalabra("REPLACE") || verbo.EsPalabra("MERGE"))) {
      ++i;
      while (i < b && K.t[i].Tipo == TTipoTokenSql::Palabra && !K.Palabra(i, "INTO")) ++i;  // hints, IGNORE
      if (K.Palabra(i, "INTO")) i = Destino(i + 1, b);
      if (verbo.EsPalabra("MERGE") && K.Palabra(i, "USING")) i = Referencia(i + 1, b);
    }
    // In "INSERT INTO T SELECT ... FROM U" the target is already listed, so U comes after it and T
    // stays the first table.
    while (i < b) {
      const TTokenSql& t = K.t[i];
      if (t.EsPuntuacion('(')) {
        const bool propio = i > a && (K.Palabra(i - 1, "UNION") || K.Palabra(i - 1, "INTERSECT") ||
                                      K.Palabra(i - 1, "EXCEPT") || K.Palabra(i - 1, "MINUS") ||
                                      K.Palabra(i - 1, "ALL") || K.Palabra(i - 1, "DISTINCT"));
        if (propio && K.EsGrupoConsulta(i)) {
          FGruposPropios << i;
          Sentencia(i + 1, Cierre(i, b), principal);
        }
        // Jumping the whole group keeps a FROM inside parentheses, as in EXTRACT(YEAR FROM F) or a
        // scalar sub-query, from opening a list of this statement.
        i = Cierre(i, b) + 1;
        continue;
      }
      // "a IS [NOT] DISTINCT FROM b" compares; it does not open a FROM list.
      if (t.EsPalabra("FROM") && !K.Palabra(i - 1, "DISTINCT")) {
        const int fin = ListaFrom(i + 1, b);
        // Later FROM lists, such as those of UNION branches, still add their tables, but the range
        // stays with the first one.
        if (principal && FromInicio < 0) {
          FromInicio = i + 1;
          FromFin = fin;
        }
        i = qMax(fin, i + 1);
        continue;
      }
      ++i;
    }
    // "DELETE MNTB FROM PZ_ORBEL MNTB ...", "UPDATE A SET ... FROM T A": the target names an alias.
    if (destino >= 0 && Tablas[destino].Alias.isEmpty() && Tablas[destino].Esquema.isEmpty()) {
      for (int k = destino + 1; k < Tablas.size(); ++k) {
        if (MismoNombre(Tablas[k].Alias, Tablas[destino].Nombre)) {
          Tablas.removeAt(destino);
          break;
        }
      }
    }
  }

  // Sub-queries anywhere in [a, b), each with its own sub-queries.
  void Subconsultas(int a, int b) {
    for (int i = a; i < b; ++i) {
      if (!K.Punt(i, '(')) continue;
      const int c = Cierre(i, b);
      // A group marked as part of its statement is not read again, but the loop still walks into
      // it and finds the sub-queries nested there.
      if (K.EsGrupoConsulta(i) && !FGruposPropios.contains(i)) {
        Sentencia(i + 1, c, false);
        Subconsultas(i + 1, c);
        // The recursive call has covered the inside; walking it again would list nested
        // sub-queries twice.
        i = c;
      }
    }
  }

  // Index after a join keyword sequence starting at i, or -1 when none starts there.
  int FinJoin(int i, int b) const {
    if (i >= b) return -1;
    if (K.Palabra(i, "STRAIGHT_JOIN")) return i + 1;
    if ((K.Palabra(i, "CROSS") || K.Palabra(i, "OUTER")) && K.Palabra(i + 1, "APPLY")) return i + 2;
    // "LEFT OUTER JOIN B" starting at 5 passes LEFT and OUTER, finds JOIN at 7 and returns 8, the
    // index of B. LEFT with no JOIN behind it, as in the function LEFT(A, 3), gives -1.
    int j = i;
    if (K.Palabra(j, "NATURAL")) ++j;
    if (K.Palabra(j, "INNER") || K.Palabra(j, "CROSS")) {
      ++j;
    } else if (K.Palabra(j, "LEFT") || K.Palabra(j, "RIGHT") || K.Palabra(j, "FULL")) {
      ++j;
      if (K.Palabra(j, "OUTER")) ++j;
    }
    return K.Palabra(j, "JOIN") && j < b ? j + 1 : -1;
  }

  int ListaFrom(int i, int b) {
    while (i < b) {
      const int sig = Referencia(i, b);
      // No progress means that no table starts here, so the list ends at this token.
      if (sig == i) return i;
      i = sig;
      // In "A LEFT JOIN B ON A.X = B.X, C WHERE ..." this loop consumes B with its condition and
      // stops at the comma; the outer loop then reads C and returns the index of WHERE.
      for (;;) {
        const int j = FinJoin(i, b);
        if (j < 0) break;
        i = Referencia(j, b);
        if (K.Palabra(i, "ON")) {
          i = Condicion(i + 1, b);
        } else if (K.Palabra(i, "USING") && K.Punt(i + 1, '(')) {
          i = Cierre(i + 1, b) + 1;
        }
      }
      if (!K.Punt(i, ',')) return i;
      ++i;
    }
    return i;
  }

  // The ON condition of a join: up to the next join, comma or clause.
  int Condicion(int i, int b) const {
    static const QSet<QString> fin = {
        QStringLiteral("WHERE"),   QStringLiteral("GROUP"),  QStringLiteral("HAVING"),
        QStringLiteral("ORDER"),   QStringLiteral("UNION"),  QStringLiteral("INTERSECT"),
        QStringLiteral("EXCEPT"),  QStringLiteral("MINUS"),  QStringLiteral("LIMIT"),
        QStringLiteral("OFFSET"),  QStringLiteral("FETCH"),  QStringLiteral("FOR"),
        QStringLiteral("WINDOW"),  QStringLiteral("RETURNING"), QStringLiteral("START"),
        QStringLiteral("CONNECT"), QStringLiteral("QUALIFY"), QStringLiteral("OPTION"),
        QStringLiteral("SET"),     QStringLiteral("WHEN"),
    };
    while (i < b) {
      // Groups are jumped whole, so the comma of COALESCE(A, 0) or the WHERE of a sub-query does
      // not end the condition.
      if (K.Punt(i, '(')) {
        i = Cierre(i, b) + 1;
        continue;
      }
      if (K.Punt(i, ',') || FinJoin(i, b) >= 0) return i;
      if (K.t[i].Tipo == TTipoTokenSql::Palabra && fin.contains(K.t[i].Mayusculas())) return i;
      ++i;
    }
    return i;
  }

  // A qualified name at i: fills nombre/esquema, returns the index after it (i when there is none).
  int NombreCompuesto(int i, int b, QString* nombre, QString* esquema) const {
    // Only the first part is checked against the reserved words; after a dot any word is taken.
    // When there is no name, both outputs are left as they were.
    if (i >= b || !EsNombre(K.t[i])) return i;
    QStringList partes{K.t[i].Contenido()};
    ++i;
    while (K.Punt(i, '.') && i + 1 < b) {
      // For DB..T the parts are DB, an empty text and T, so nombre is T and esquema is empty;
      // A.B.C gives C and B.
      if (K.Punt(i + 1, '.')) {  // server..table
        partes << QString();
        ++i;
        continue;
      }
      if (K.t[i + 1].Tipo != TTipoTokenSql::Palabra && K.t[i + 1].Tipo != TTipoTokenSql::IdentificadorCitado)
        break;
      partes << K.t[i + 1].Contenido();
      i += 2;
    }
    *nombre = partes.last();
    *esquema = partes.size() > 1 ? partes[partes.size() - 2] : QString();
    return i;
  }

  // An optional alias at i ([AS] name, with a column list or a table hint after it).
  int Alias(int i, int b, QString* alias) const {
    // After AS even a reserved word is an alias; without AS it belongs to what follows, so "T
    // WHERE" has no alias.
    if (K.Palabra(i, "AS") && i + 1 < b &&
        (K.t[i + 1].Tipo == TTipoTokenSql::Palabra || K.t[i + 1].Tipo == TTipoTokenSql::IdentificadorCitado)) {
      *alias = K.t[i + 1].Contenido();
      i += 2;
    } else if (i < b && EsNombre(K.t[i])) {
      *alias = K.t[i].Contenido();
      ++i;
    }
    if (!alias->isEmpty() && K.Punt(i, '(')) i = Cierre(i, b) + 1;  // AS x (a, b)
    if (K.Palabra(i, "WITH") && K.Punt(i + 1, '(')) i = Cierre(i + 1, b) + 1;  // WITH (NOLOCK)
    return i;
  }

  // One table reference of a FROM list or of UPDATE / DELETE.
  int Referencia(int i, int b) {
    while (K.Palabra(i, "LATERAL") || K.Palabra(i, "ONLY")) ++i;
    if (i >= b) return i;
    QString alias;
    if (K.Punt(i, '(')) {
      const int c = Cierre(i, b);
      // A query adds nothing here: Subconsultas lists its tables when they are wanted.
      if (!K.EsGrupoConsulta(i)) ListaFrom(i + 1, c);  // (A JOIN B ON ...): its tables are ours
      return Alias(c + 1, b, &alias);
    }
    QString nombre, esquema;
    const int j = NombreCompuesto(i, b, &nombre, &esquema);
    if (j == i) return i;
    if (K.Punt(j, '(')) return Alias(Cierre(j, b) + 1, b, &alias);  // a table function
    const int fin = Alias(j, b, &alias);
    Tablas << TTablaSql{nombre.toUpper(), alias, esquema};
    return fin;
  }

  // The target of INSERT INTO / MERGE INTO: a name, an alias only after AS (a column list follows).
  int Destino(int i, int b) {
    QString nombre, esquema, alias;
    // Referencia cannot read this target: it would take "T (A, B)" for a table function and leave
    // T out of the list.
    const int j = NombreCompuesto(i, b, &nombre, &esquema);
    if (j == i) return i;
    int fin = j;
    if (K.Palabra(j, "AS") && j + 1 < b) {
      alias = K.t[j + 1].Contenido();
      fin = j + 2;
    } else if (j < b && EsNombre(K.t[j]) && K.Palabra(j + 1, "USING")) {
      alias = K.t[j].Contenido();  // MERGE INTO T A USING ...
      fin = j + 1;
    }
    Tablas << TTablaSql{nombre.toUpper(), alias, esquema};
    return fin;
  }
};

}  // namespace

QList<TTablaSql> TablasDeSentencia(const QString& sql, bool incluirSubconsultas) {
  const TTokens k(sql);
  TAnalizador a(k, incluirSubconsultas);
  a.Analizar();
  return a.Tablas;
}

QString PrimeraTabla(const QString& sql) {
  const QList<TTablaSql> t = TablasDeSentencia(sql);
  return t.isEmpty() ? QString() : t.first().Nombre;
}

QString ClausulaFrom(const QString& sql, int* inicio, int* fin) {
  const TTokens k(sql);
  TAnalizador a(k, false);
  a.Analizar();
  int desde = -1, hasta = -1;
  if (a.FromInicio >= 0) {
    if (a.FromFin > a.FromInicio) {
      // Token indexes become text positions. In "SELECT A FROM T WHERE B = 1" the range is tokens
      // 3 to 4, T starts at 14 with length 1, and the result is "T" at 14 to 15. Comments between
      // the tokens of a longer list stay in the text.
      desde = k.t[a.FromInicio].Inicio;
      hasta = k.t[a.FromFin - 1].Inicio + k.t[a.FromFin - 1].Longitud;
    } else {
      // A FROM with an empty list still has a position, right after the word, which tells it apart
      // from a missing FROM and its -1.
      desde = hasta = k.t[a.FromInicio - 1].Inicio + k.t[a.FromInicio - 1].Longitud;
    }
  }
  if (inicio) *inicio = desde;
  if (fin) *fin = hasta;
  return desde < 0 ? QString() : sql.mid(desde, hasta - desde).trimmed();
}

bool EsSelectUnico(const QString& sql, QString* motivo) {
  auto no = [motivo](const QString& texto) {
    if (motivo) *motivo = texto;
    return false;
  };
  // The full token list is needed: an unterminated comment is not a significant token, so TTokens
  // would drop it unnoticed.
  const QList<TTokenSql> todos = TokenizarSql(sql);
  int puntoComa = 0;
  bool contenido = false, despues = false;
  for (const TTokenSql& t : todos) {
    if (t.Incompleto)
      return no(QStringLiteral("La sentencia tiene una cadena, un nombre entre comillas o un comentario sin cerrar."));
    if (t.EsPuntuacion(';')) {
      ++puntoComa;
    } else if (t.EsSignificativo()) {
      contenido = true;
      // Words after a ';' mean a second statement, or a first one behind a leading ';'. "SELECT
      // 1;;" does not get here and is refused by the count of ';' instead.
      if (puntoComa > 0) despues = true;
    }
  }
  if (!contenido) return no(QStringLiteral("La sentencia está vacía."));
  if (despues || ContarSentencias(sql) > 1) return no(QStringLiteral("La sentencia contiene más de una instrucción."));
  if (puntoComa > 1) return no(QStringLiteral("La sentencia debe terminar con un solo ';'."));

  const TTokens k(sql);
  int i = 0;
  while (k.Punt(i, '(')) ++i;
  if (k.Palabra(i, "WITH")) {
    ++i;
    if (k.Palabra(i, "RECURSIVE")) ++i;
    while (i < k.size()) {
      ++i;
      if (k.Punt(i, '(')) i = k.cierre[i] + 1;
      if (k.Palabra(i, "AS")) ++i;
      if (k.Palabra(i, "NOT")) ++i;
      if (k.Palabra(i, "MATERIALIZED")) ++i;
      if (k.Punt(i, '(')) i = k.cierre[i] + 1;
      if (!k.Punt(i, ',')) break;
      ++i;
    }
    while (k.Punt(i, '(')) ++i;
  }
  if (!k.Palabra(i, "SELECT")) {
    const QString verbo = i < k.size() ? k.t[i].Texto.toUpper() : QString();
    return no(verbo.isEmpty() ? QStringLiteral("La sentencia no es una consulta SELECT.")
                              : QStringLiteral("La sentencia no es una consulta SELECT (%1).").arg(verbo));
  }
  static const QSet<QString> modifican = {
      QStringLiteral("INSERT"), QStringLiteral("UPDATE"), QStringLiteral("DELETE"), QStringLiteral("MERGE"),
      QStringLiteral("REPLACE"), QStringLiteral("TRUNCATE"), QStringLiteral("DROP"), QStringLiteral("CREATE"),
      QStringLiteral("ALTER"), QStringLiteral("GRANT"), QStringLiteral("REVOKE"), QStringLiteral("EXEC"),
      QStringLiteral("EXECUTE"), QStringLiteral("CALL"),
  };
  for (int j = 0; j < k.size(); ++j) {
    // Looked for at any depth. An INTO inside a string or a quoted name is not a Palabra and does
    // not count.
    if (k.t[j].EsPalabra("INTO")) return no(QStringLiteral("La consulta no puede usar SELECT ... INTO."));
    if (k.Punt(j, '(') && j + 1 < k.size() && k.t[j + 1].Tipo == TTipoTokenSql::Palabra &&
        modifican.contains(k.t[j + 1].Mayusculas()))
      return no(QStringLiteral("La consulta contiene una instrucción que modifica datos (%1).")
                    .arg(k.t[j + 1].Mayusculas()));
  }
  if (motivo) motivo->clear();
  return true;
}

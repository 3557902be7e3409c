/*
 * Turns a dataset's SELECT into an UPDATE of the rows it selects. FStGn_ValorSql makes a literal
 * of each typed value or refuses it, and FStGn_SentenciaUpdate joins the head, the SET list and
 * the condition. With one table the original WHERE is reused; with several it moves into a
 * correlated EXISTS, tied to the updated row by the key fields. The functions are independent of
 * one another's calls and keep only constant tables.
 */
#include "SentenciaUpdate.h"

#include <QRegularExpression>

#include "Campos.h"
#include "Excepciones.h"
#include "SqlLexico.h"
#include "SqlTablas.h"

namespace {

const QString KCrLf = QStringLiteral("\r\n");
const QString KSangria = QStringLiteral("             ");

// Looks for the words anywhere in the text, not at word limits: "Border 5" is refused because it
// holds ORDER.
bool TienePalabraRechazada(const QString& valor) {
  static const char* const KRechazadas[] = {"SELECT", "DELETE", "CREATE", "GRANT", "ALTER", "REPLACE", "ORDER", "DROP"};
  const QString v = valor.toUpper();
  for (const char* p : KRechazadas)
    if (v.contains(QLatin1String(p))) return true;
  return false;
}

// Works on a copy because replace changes the string in place: O'Higgins becomes 'O''Higgins'.
QString Citado(const QString& v) { return QLatin1Char('\'') + QString(v).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''); }

// The WHERE of `sql` (the word included) up to a top-level ORDER BY or the end; empty without one.
QString TextoWhere(const QString& sql) {
  const int w = BuscarPalabraSql(sql, QStringLiteral("WHERE"));
  if (w < 0) return {};
  // The search starts at the WHERE, and a length of -1 makes mid take the rest of the text when no
  // ORDER BY follows.
  const int o = BuscarPalabraSql(sql, QStringLiteral("ORDER BY"), w);
  return sql.mid(w, o < 0 ? -1 : o - w).trimmed();
}

// `texto` without the qualifier "alias." wherever the alias stands as a name.
QString SinAlias(const QString& texto, const QString& alias) {
  const QList<TTokenSql> t = TokenizarSql(texto);
  QString r;
  for (int i = 0; i < t.size(); ++i) {
    // The alias counts as a qualifier only with a dot after it and none before it. With alias A,
    // "A.COD" becomes "COD", while "X.A.COD" keeps its A, since there it is the second part of a
    // longer name.
    if (t[i].Tipo == TTipoTokenSql::Palabra && t[i].Texto.compare(alias, Qt::CaseInsensitive) == 0 &&
        i + 1 < t.size() && t[i + 1].EsPuntuacion('.') && (i == 0 || !t[i - 1].EsPuntuacion('.'))) {
      // Steps over the dot as well, so both tokens are dropped.
      ++i;
      continue;
    }
    r += t[i].Texto;
  }
  return r;
}

}  // namespace

bool EsCampoExcluidoUpdate(const QString& campo) {
  static const QStringList KExcluidos = {QStringLiteral("COD_EMPR"), QStringLiteral("ACT_USUA"), QStringLiteral("ACT_HORA"),
                                         QStringLiteral("ACT_ESTA"), QStringLiteral("ADJ_GUID"), QStringLiteral("CAS_CONT")};
  return KExcluidos.contains(campo.trimmed().toUpper());
}

QString FStGn_TablaPrincipal(const QString& sMainTable, const QString& sql) {
  const QString t = sMainTable.trimmed().toUpper();
  return t.isEmpty() ? PrimeraTabla(sql) : t;
}

// Lists the values as typed, without the checks of FStGn_ValorSql, so a value the UPDATE leaves
// out still appears here.
QString FStGn_Cambios(const TLstCampos& campos) {
  QStringList r;
  for (const TArregloCampos& c : campos)
    if (!c.Valor.isEmpty()) r << c.Campo + QLatin1Char('=') + c.Valor;
  return r.join(QLatin1Char(','));
}

std::optional<QString> FStGn_ValorSql(const TArregloCampos& campo) {
  const QString v = campo.Valor.trimmed();
  if (v.isEmpty() || TienePalabraRechazada(v)) return std::nullopt;
  if (campo.Tipo == QLatin1String("S")) return Citado(v);
  if (campo.Tipo == QLatin1String("D")) {
    // Written in the engines' own form, whatever form it was typed in.
    const QDateTime d = StrToDateTimeDef(v);
    if (!d.isValid()) return std::nullopt;
    // A time of midnight is written as a date alone: '2024-03-05', but '2024-03-05 14:30:00' with
    // a time.
    return Citado(d.time() == QTime(0, 0) ? d.date().toString(Qt::ISODate)
                                         : d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
  }
  if (campo.Tipo == QLatin1String("N")) {
    // A plain decimal number; ',' is taken for the decimal point as users of the suite type it.
    static const QRegularExpression KNumero(QStringLiteral("^[+-]?(\\d+([.,]\\d*)?|[.,]\\d+)$"));
    if (!KNumero.match(v).hasMatch()) return std::nullopt;
    // The pattern admits a single separator, so "1,5" becomes 1.5 while "1.234,5" has already been
    // refused.
    return QString(v).replace(QLatin1Char(','), QLatin1Char('.'));
  }
  return std::nullopt;
}

QString FStGn_SentenciaUpdate(const QString& sql, const QString& tablaPrincipal, const QStringList& llaves,
                              const TLstCampos& campos, const QString& motor) {
  const QString principal = tablaPrincipal.trimmed().toUpper();
  const QString from = ClausulaFrom(sql);
  const QList<TTablaSql> tablas = TablasDeSentencia(sql);
  const bool varias = tablas.size() > 1;
  const QString m = motor.trimmed().toUpper();
  const bool mssql = m == QLatin1String("MSSQL");
  // Our engines take an alias in UPDATE but no qualified column in SET.
  const bool propio = m == QLatin1String("PG") || m == QLatin1String("SQLITE");

  QString alias;
  // A lone table gives its alias whatever its name; among several, the first one named like the
  // main table does.
  for (const TTablaSql& t : tablas)
    if (!varias || t.Nombre == principal) {
      alias = t.Alias;
      break;
    }

  QString cabeza, prefijo;
  // With several tables the updated one is called MNTB, which keeps it apart from the same table
  // inside the sub-query. For PG and SQLITE the prefix stays empty, so SET names bare columns.
  if (!varias) {
    cabeza = QStringLiteral("UPDATE ") + principal;
  } else if (mssql) {
    cabeza = QStringLiteral("UPDATE MNTB");
    prefijo = QStringLiteral("MNTB.");
  } else if (propio) {
    cabeza = QStringLiteral("UPDATE ") + principal + QStringLiteral(" AS MNTB");
  } else {
    cabeza = QStringLiteral("UPDATE ") + principal + QStringLiteral(" MNTB");
    prefijo = QStringLiteral("MNTB.");
  }

  QString set;
  for (const TArregloCampos& c : campos) {
    const std::optional<QString> v = FStGn_ValorSql(c);
    // A refused value drops only its own field; the others are still updated.
    if (!v) continue;
    set += (set.isEmpty() ? QStringLiteral("SET ") : QStringLiteral(", ") + KCrLf) + prefijo + c.Campo + QStringLiteral(" = ") + *v;
  }
  // Leaves before the key check below: without a usable value the result is empty even when the
  // key fields are missing too.
  if (set.isEmpty()) return {};
  set += QStringLiteral(", ") + KCrLf + prefijo + QStringLiteral("ACT_USUA = :PST_COD_USUA,") + KCrLf + prefijo +
         QStringLiteral("ACT_HORA = :PDT_ACT_HORA,") + KCrLf + prefijo + QStringLiteral("ACT_ESTA = :PST_ACT_ESTA");

  QString where = TextoWhere(sql);
  if (varias) {
    if (llaves.isEmpty())
      throw Exception(QStringLiteral("La consulta no tiene campos llave de la tabla %1: no se puede actualizar en grupo.")
                          .arg(principal));
    // Without an alias the sub-query's columns are qualified by the table name itself.
    const QString a = alias.isEmpty() ? principal : alias;
    QStringList columnas;
    for (const QString& k : llaves) columnas << a + QLatin1Char('.') + k;
    // The statement's condition in parentheses: an OR in it must not escape the key conditions.
    if (!where.isEmpty()) where = QStringLiteral("WHERE (") + where.mid(5).trimmed() + QLatin1Char(')');
    // For key NIT, alias A and condition A.X = 1 the text reads, line breaks aside, WHERE
    // EXISTS(SELECT A.NIT FROM ... WHERE (A.X = 1) AND MNTB.NIT = A.NIT).
    QString e = QStringLiteral("WHERE EXISTS(SELECT ") + columnas.join(QLatin1Char(',') + KCrLf) + KCrLf + KSangria +
                QStringLiteral("FROM ") + from;
    if (!where.isEmpty()) e += KCrLf + KSangria + where;
    // Without a condition in the original statement, the first key comparison has to open the
    // WHERE itself.
    bool primera = where.isEmpty();
    for (const QString& k : llaves) {
      e += KCrLf + KSangria + (primera ? QStringLiteral("WHERE MNTB.") : QStringLiteral("AND MNTB.")) + k +
           QStringLiteral(" = ") + a + QLatin1Char('.') + k;
      primera = false;
    }
    // Closes the EXISTS. The MSSQL head names only the alias MNTB, so a FROM that declares it is
    // put before the condition.
    e += QLatin1Char(')');
    where = mssql ? QStringLiteral("FROM ") + principal + QStringLiteral(" MNTB") + KCrLf + e : e;
  } else if (!alias.isEmpty() && !where.toUpper().contains(QLatin1String("SELECT"))) {
    where = SinAlias(where, alias);
  } else if (!alias.isEmpty() && propio) {
    // A sub-query may name the alias: the updated table keeps it.
    cabeza += QStringLiteral(" AS ") + alias;
  }
  // The trim removes the line break left at the end when there is no condition.
  return (cabeza + KCrLf + set + KCrLf + where).trimmed();
}

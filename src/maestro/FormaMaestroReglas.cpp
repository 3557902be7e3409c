/*
 * Works purely on text: it reads rights out of the user-type string and cuts, joins or wraps SQL
 * and filter conditions. Nothing is kept between calls, so results depend on the arguments alone.
 * BuscarAnd is the common splitter, used both to take conditions off a filter and to add a filter
 * to a statement. AliasTablaPrincipal finds the alias on which a table prefix can be built, and
 * SqlConteo relies on SinOrderBy.
 */
#include "FormaMaestroReglas.h"

#include <QRegularExpression>

#include "CliAncestro.h"
#include "SqlLexico.h"
#include "SqlTablas.h"

// The flags are the nine characters after the letter. With "12CSSNSSNNNN" and position 2 they are
// "SSNSSNNNN", so drBorrar is "N". Missing positions stay empty, which Niega doesn't count as a
// refusal.
TDerechos CalcularDerechos(const QString& tipoUsuario, QChar letra, int posicionLetra) {
  TDerechos d;
  const QString flags = tipoUsuario.mid(posicionLetra + 1, 9);
  for (int i = 0; i < 9; ++i) d.Flags[i] = i < flags.size() ? QString(flags[i]) : QString();
  if (letra == QLatin1Char('A')) {
    d.Auditor = true;
    for (int i = 0; i < 9; ++i) d.Flags[i] = i == drConsultar || i == drImprimir ? QStringLiteral("S") : QStringLiteral("N");
  } else if (letra == QLatin1Char('D')) {
    // Only the first five rights are forced; the four group flags keep what the string says.
    for (int i = drModificar; i <= drImprimir; ++i) d.Flags[i] = QStringLiteral("S");
  } else if (flags.size() < 9) {
    d.Aplicar = false;
  }
  return d;
}

namespace {

// Position of the word AND (not inside a name such as COD_BAND) from `desde`, -1 when none.
int BuscarAnd(const QString& texto, int desde) {
  static const QRegularExpression re(QStringLiteral("(?<![A-Za-z0-9_])AND(?![A-Za-z0-9_])"),
                                     QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = re.match(texto, desde);
  return m.hasMatch() ? int(m.capturedStart()) : -1;
}

// Quotes are removed from values only, so UPPER('ana') becomes ana.
QString Limpiar(QString s, bool comillas) {
  s.remove(QStringLiteral("UPPER"), Qt::CaseInsensitive);
  s.remove(QLatin1Char('('));
  s.remove(QLatin1Char(')'));
  if (comillas) s.remove(QLatin1Char('\''));
  return s;
}

}  // namespace

// The text should begin with AND, because whatever precedes the first AND is dropped. " AND
// UPPER(NOM) = 'X' AND B = 2" gives variable NOM and value X, and leaves "AND B = 2" for the next
// call. `continuar` is only ever cleared here, so the caller sets it before its loop.
void HallarVariyValor(QString& condicion, bool& continuar, QString& valor, QString& variable) {
  valor.clear();
  variable.clear();
  const int p = BuscarAnd(condicion, 0);
  QString resto = p < 0 ? condicion : condicion.mid(p + 3);
  resto = resto.trimmed();
  const int siguiente = BuscarAnd(resto, 0);
  QString pieza;
  if (siguiente < 0) {
    pieza = resto;
    condicion.clear();
    continuar = false;
  } else {
    pieza = resto.left(siguiente);
    condicion = resto.mid(siguiente);
  }
  pieza.remove(QLatin1Char(' '));
  const int igual = int(pieza.indexOf(QLatin1Char('=')));
  if (igual < 0) {
    variable = Limpiar(pieza, false).toUpper();
    return;
  }
  variable = Limpiar(pieza.left(igual), false).toUpper();
  valor = Limpiar(pieza.mid(igual + 1), true);
}

// Everything is appended at the end, so `sql` must not finish with an ORDER BY. With prefix "A.",
// company 5 and filter "COD=1", a statement without WHERE gains " WHERE A.COD_EMPR = 5  AND
// A.COD=1".
QString SqlFiltroInicial(const QString& sql, const QString& prefijo, bool conWhere, const QString& empresa,
                         const QString& filtro) {
  QString r = sql.trimmed();
  r += (conWhere ? QStringLiteral(" AND ") : QStringLiteral(" WHERE ")) + prefijo + QStringLiteral("COD_EMPR = ") + empresa;
  // The filter's conditions, each with the table prefix.
  QStringList partes, trozos;
  const QString f = filtro.trimmed();
  for (int desde = 0;;) {
    const int p = BuscarAnd(f, desde);
    const QString t = (p < 0 ? f.mid(desde) : f.mid(desde, p - desde)).trimmed();
    // Skipping empty pieces lets the filter start or end with AND.
    if (!t.isEmpty()) trozos << t;
    if (p < 0) break;
    desde = p + 3;
  }
  // A column the host already qualified keeps its own prefix.
  static const QRegularExpression calificada(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$#]*\\s*\\."));
  auto conPrefijo = [&](const QString& c) { return calificada.match(c).hasMatch() ? c : prefijo + c; };
  for (const QString& t : trozos) {
    if (t.contains(QStringLiteral("UPPER("), Qt::CaseInsensitive)) {
      const int u = int(t.indexOf(QStringLiteral("UPPER("), 0, Qt::CaseInsensitive));
      // The prefix has to go inside the parenthesis: UPPER(NOM) becomes UPPER(A.NOM). The 6 is the
      // length of "UPPER(".
      partes << QStringLiteral(" AND UPPER(") + conPrefijo(t.mid(u + 6).trimmed());
    } else {
      partes << QStringLiteral(" AND ") + conPrefijo(t);
    }
  }
  return r + QLatin1Char(' ') + partes.join(QString());
}

// The first match wins, so a table joined to itself yields its first alias.
QString AliasTablaPrincipal(const QString& sql, const QString& tabla) {
  const QString t = tabla.trimmed().toUpper();
  if (t.isEmpty()) return QString();
  for (const TTablaSql& x : TablasDeSentencia(sql))
    if (x.Nombre == t) return x.Alias;
  return QString();
}

// Empty names are skipped because every text contains the empty string.
bool FiltroNombraCampo(const QString& filtro, const QStringList& campos) {
  if (filtro.trimmed().isEmpty()) return false;
  for (const QString& c : campos)
    if (!c.isEmpty() && filtro.contains(c, Qt::CaseInsensitive)) return true;
  return false;
}

QString SinOrderBy(const QString& sql) {
  const int p = BuscarPalabraSql(sql, QStringLiteral("ORDER BY"));
  return (p < 0 ? sql : sql.left(p)).trimmed();
}

// The ORDER BY goes because some engines reject it in a subquery. The inner statement must return
// COD_EMPR, and rows where it is null aren't counted.
QString SqlConteo(const QString& sql) {
  return QStringLiteral("SELECT COUNT(COD_EMPR) FROM (%1) A").arg(SinOrderBy(sql));
}

// For ORA, `base` is shown as the server, the base stays blank and `servidor` is ignored.
QString TextoInfoBde(const QString& motor, const QString& base, const QString& servidor, const QString& protocolo) {
  QString r = QStringLiteral("    Motor :") + motor;
  if (motor == QLatin1String("ORA"))
    r += QStringLiteral("  Base :") + QStringLiteral("  Servidor : ") + base;
  else
    r += QStringLiteral("  Base :") + base + QStringLiteral("  Servidor : ") + servidor;
  return r + QStringLiteral("     Protocolo: ") + protocolo;
}

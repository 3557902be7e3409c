/*
 * Turns the values typed for a list of fields into one UPDATE over the rows an existing SELECT
 * returns, and then into the argument array that runs it. FStGn_SentenciaUpdate takes the FROM,
 * WHERE and alias out of the SELECT and gets each literal through FStGn_RevisarValor and
 * FStGn_ValorSql. Sizes and ranges are checked only when a caller hands FStGn_RevisarValor the
 * column. FArGn_ParametrosUpdate then works on the finished text and relies on the audit
 * parameters coming first in it.
 */
#include "SentenciaUpdate.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

#include "Campos.h"
#include "Excepciones.h"
#include "Params.h"
#include "SqlLexico.h"
#include "SqlTablas.h"

namespace {

const QString KCrLf = QStringLiteral("\r\n");
const QString KSangria = QStringLiteral("             ");

QString Citado(const QString& v) { return QLatin1Char('\'') + QString(v).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''); }

// A plain decimal number in the engines' form ("." for the decimal point); nothing when `v` is none.
// ',' is taken for the decimal point as users of the suite type it.
std::optional<QString> NumeroSql(const QString& v) {
  // Grouped thousands and exponents are refused: "1.234,56" and "1e5" do not match. "1.234" does
  // match and is one and a fraction, not a thousand. "12," and ",5" are accepted.
  static const QRegularExpression KNumero(QStringLiteral("^[+-]?(\\d+([.,]\\d*)?|[.,]\\d+)$"));
  if (!KNumero.match(v).hasMatch()) return std::nullopt;
  return QString(v).replace(QLatin1Char(','), QLatin1Char('.'));
}

// Why the number `n` (already in the engines' form) does not fit a column of type `c`; empty when it does.
QString FueraDeColumna(const QString& n, const TColumnaUpdate& c) {
  // Only significant digits count, so the sign, leading zeros and trailing decimal zeros are
  // dropped: "+007.50" leaves `entera` "7" and `decimales` "5", while ".5" leaves `entera` empty.
  const int punto = n.indexOf(QLatin1Char('.'));
  QString entera = (punto < 0 ? n : n.left(punto));
  if (entera.startsWith(QLatin1Char('+')) || entera.startsWith(QLatin1Char('-'))) entera.remove(0, 1);
  while (entera.size() > 1 && entera.startsWith(QLatin1Char('0'))) entera.remove(0, 1);
  QString decimales = punto < 0 ? QString() : n.mid(punto + 1);
  while (decimales.endsWith(QLatin1Char('0'))) decimales.chop(1);
  // The sign goes back on before the conversion so that a lower limit such as -32768 is accepted.
  // "5.00" passes because its decimals are already gone. A number beyond 64 bits makes toLongLong
  // fail and gets the same range message.
  auto entero = [&](qint64 minimo, qint64 maximo) -> QString {
    if (!decimales.isEmpty()) return QStringLiteral("el campo no admite decimales");
    bool ok = false;
    const QString signo = n.startsWith(QLatin1Char('-')) ? QStringLiteral("-") : QString();
    const qint64 valor = (signo + (entera.isEmpty() ? QStringLiteral("0") : entera)).toLongLong(&ok);
    if (!ok || valor < minimo || valor > maximo)
      return QStringLiteral("el campo admite de %1 a %2").arg(minimo).arg(maximo);
    return {};
  };
  switch (c.Tipo) {
    case TFieldType::ftSmallint:
      return entero(-32768, 32767);
    case TFieldType::ftInteger:
      return entero(std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
    case TFieldType::ftLargeint:
      return entero(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
    case TFieldType::ftBCD: {
      // `Tamano` counts all the digits: with 10 and 2 decimals there is room for 8 integer digits,
      // so 12345678.5 fits, but 123456789 and 0.125 do not. A zero integer part counts as no
      // digits, or 0.25 would not fit a column whose digits are all decimals.
      const int escala = qMax(0, c.Decimales);
      const int digitos = c.Tamano > 0 ? c.Tamano : 15;
      const int enteros = entera == QLatin1String("0") || entera.isEmpty() ? 0 : int(entera.size());
      if (decimales.size() > escala || enteros > digitos - escala)
        return QStringLiteral("el campo admite %1 dígitos enteros y %2 decimales").arg(digitos - escala).arg(escala);
      return {};
    }
    case TFieldType::ftFloat:
      return std::isfinite(n.toDouble()) ? QString() : QStringLiteral("el número es demasiado grande");
    default:
      return {};
  }
}

// The WHERE of `sql` (the word included) up to a top-level ORDER BY or the end; empty without one.
QString TextoWhere(const QString& sql) {
  const int w = BuscarPalabraSql(sql, QStringLiteral("WHERE"));
  if (w < 0) return {};
  const int o = BuscarPalabraSql(sql, QStringLiteral("ORDER BY"), w);
  return sql.mid(w, o < 0 ? -1 : o - w).trimmed();
}

// `texto` without the qualifier "alias." wherever the alias stands as a name.
QString SinAlias(const QString& texto, const QString& alias) {
  // Whole tokens are compared, so alias T is cut from "T.COD" but not from "CAT.COD". A T that
  // itself follows a point, as in "X.T.COD", stays because it is part of a longer name.
  const QList<TTokenSql> t = TokenizarSql(texto);
  QString r;
  for (int i = 0; i < t.size(); ++i) {
    if (t[i].Tipo == TTipoTokenSql::Palabra && t[i].Texto.compare(alias, Qt::CaseInsensitive) == 0 &&
        i + 1 < t.size() && t[i + 1].EsPuntuacion('.') && (i == 0 || !t[i - 1].EsPuntuacion('.'))) {
      ++i;
      continue;
    }
    r += t[i].Texto;
  }
  return r;
}

}  // namespace

// Callers have to filter with this before FStGn_SentenciaUpdate, which does not call it. That
// function sets ACT_USUA, ACT_HORA and ACT_ESTA itself, so a typed value for one of them would
// assign the column twice.
bool EsCampoExcluidoUpdate(const QString& campo) {
  static const QStringList KExcluidos = {QStringLiteral("COD_EMPR"), QStringLiteral("ACT_USUA"), QStringLiteral("ACT_HORA"),
                                         QStringLiteral("ACT_ESTA"), QStringLiteral("ADJ_GUID"), QStringLiteral("CAS_CONT")};
  return KExcluidos.contains(campo.trimmed().toUpper());
}

QString FStGn_TablaPrincipal(const QString& sMainTable, const QString& sql) {
  const QString t = sMainTable.trimmed().toUpper();
  return t.isEmpty() ? PrimeraTabla(sql) : t;
}

QString FStGn_Cambios(const TLstCampos& campos) {
  QStringList r;
  for (const TArregloCampos& c : campos)
    if (!c.Valor.isEmpty()) r << c.Campo + QLatin1Char('=') + c.Valor;
  return r.join(QLatin1Char(','));
}

// A blank value passes because it leaves the field unchanged. With the default `columna` only the
// form is checked: "70000" passes as a number, but an ftSmallint column refuses it for exceeding
// 32767. Text length is measured after trimming.
QString FStGn_RevisarValor(const TArregloCampos& campo, const TColumnaUpdate& columna) {
  const QString v = campo.Valor.trimmed();
  if (v.isEmpty()) return {};
  const QString quien = QStringLiteral("El valor \"%1\" de \"%2\"").arg(v, campo.Descripcion.isEmpty() ? campo.Campo : campo.Descripcion);
  if (campo.Tipo == QLatin1String("S")) {
    if (columna.Tamano > 0 && IsTextType(columna.Tipo) && v.size() > columna.Tamano)
      return QStringLiteral("%1 tiene %2 caracteres y el campo admite %3.").arg(quien).arg(v.size()).arg(columna.Tamano);
    return {};
  }
  if (campo.Tipo == QLatin1String("D"))
    return StrToDateTimeDef(v).isValid() ? QString() : quien + QStringLiteral(" no es una fecha válida.");
  if (campo.Tipo == QLatin1String("N")) {
    const std::optional<QString> n = NumeroSql(v);
    if (!n) return quien + QStringLiteral(" no es un número.");
    const QString r = FueraDeColumna(*n, columna);
    return r.isEmpty() ? QString() : quien + QStringLiteral(" no cabe: ") + r + QLatin1Char('.');
  }
  // Rows of other types are never offered for a statement.
  return {};
}

// The check here has no column, so a value too long or out of range still gets a literal. Callers
// that know the column must check against it first.
std::optional<QString> FStGn_ValorSql(const TArregloCampos& campo) {
  const QString v = campo.Valor.trimmed();
  if (v.isEmpty() || !FStGn_RevisarValor(campo).isEmpty()) return std::nullopt;
  if (campo.Tipo == QLatin1String("S")) return Citado(v);
  if (campo.Tipo != QLatin1String("D") && campo.Tipo != QLatin1String("N")) return std::nullopt;
  if (campo.Tipo == QLatin1String("D")) {
    // Written in the engines' own form, whatever form it was typed in.
    const QDateTime d = StrToDateTimeDef(v);
    // Midnight is written as a date alone; other times keep their seconds and lose their
    // milliseconds.
    return Citado(d.time() == QTime(0, 0) ? d.date().toString(Qt::ISODate)
                                         : d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
  }
  return NumeroSql(v);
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

  // A single table gives its alias whatever its name. Among several, the first entry named like
  // the main table gives it, which decides the case of a table joined to itself.
  QString alias;
  for (const TTablaSql& t : tablas)
    if (!varias || t.Nombre == principal) {
      alias = t.Alias;
      break;
    }

  QString cabeza, prefijo;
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
    if (const QString error = FStGn_RevisarValor(c); !error.isEmpty()) throw Exception(error);
    const std::optional<QString> v = FStGn_ValorSql(c);
    if (!v) continue;
    set += (set.isEmpty() ? QStringLiteral("SET ") : QStringLiteral(", ") + KCrLf) + prefijo + c.Campo + QStringLiteral(" = ") + *v;
  }
  // Leaving before the audit columns are added means no UPDATE is built just to stamp rows. It
  // also precedes the key check, so several tables without keys raise nothing when no value was
  // typed.
  if (set.isEmpty()) return {};
  // These three must keep this order and stay ahead of the WHERE, because FArGn_ParametrosUpdate
  // refuses a statement whose first three parameter names differ.
  set += QStringLiteral(", ") + KCrLf + prefijo + QStringLiteral("ACT_USUA = :PST_COD_USUA,") + KCrLf + prefijo +
         QStringLiteral("ACT_HORA = :PDT_ACT_HORA,") + KCrLf + prefijo + QStringLiteral("ACT_ESTA = :PST_ACT_ESTA");

  // With one table the condition is reused directly, and without one the UPDATE reaches every row,
  // as the SELECT does. Unless the condition holds a sub-query, the alias is cut from it: "WHERE
  // T.COD = 1" becomes "WHERE COD = 1".
  QString where = TextoWhere(sql);
  if (varias) {
    if (llaves.isEmpty())
      throw Exception(QStringLiteral("La consulta no tiene campos llave de la tabla %1: no se puede actualizar en grupo.")
                          .arg(principal));
    const QString a = alias.isEmpty() ? principal : alias;
    QStringList columnas;
    for (const QString& k : llaves) columnas << a + QLatin1Char('.') + k;
    // The statement's condition in parentheses: an OR in it must not escape the key conditions.
    if (!where.isEmpty()) where = QStringLiteral("WHERE (") + where.mid(5).trimmed() + QLatin1Char(')');
    // With several tables the SELECT becomes a sub-query tied to the updated row by its key. For
    // alias C, key COD and a condition joining C to Z, it ends in "WHERE (C.ZON = Z.ZON) AND
    // MNTB.COD = C.COD)".
    QString e = QStringLiteral("WHERE EXISTS(SELECT ") + columnas.join(QLatin1Char(',') + KCrLf) + KCrLf + KSangria +
                QStringLiteral("FROM ") + from;
    if (!where.isEmpty()) e += KCrLf + KSangria + where;
    bool primera = where.isEmpty();
    for (const QString& k : llaves) {
      e += KCrLf + KSangria + (primera ? QStringLiteral("WHERE MNTB.") : QStringLiteral("AND MNTB.")) + k +
           QStringLiteral(" = ") + a + QLatin1Char('.') + k;
      primera = false;
    }
    // Closes the EXISTS. For MSSQL the head names only MNTB, so a FROM between SET and WHERE has
    // to say which table that is.
    e += QLatin1Char(')');
    where = mssql ? QStringLiteral("FROM ") + principal + QStringLiteral(" MNTB") + KCrLf + e : e;
  } else if (!alias.isEmpty() && !where.toUpper().contains(QLatin1String("SELECT"))) {
    where = SinAlias(where, alias);
  } else if (!alias.isEmpty() && propio) {
    // A sub-query may name the alias: the updated table keeps it.
    cabeza += QStringLiteral(" AS ") + alias;
  }
  return (cabeza + KCrLf + set + KCrLf + where).trimmed();
}

QVariantList FArGn_ParametrosUpdate(const QString& sentencia, const QString& usuario, const QDateTime& fecha,
                                    const TParams& params) {
  const QString sql = sentencia.trimmed();
  // Positions 0 to 3 are fixed and the rest follow the distinct names: a condition with :X, :Y and
  // :X again adds two values, X at 4 and Y at 5. An empty statement has no names and raises below.
  QVariantList r = {sql, usuario.trimmed(), fecha, QStringLiteral("M")};
  static const QStringList KAuditoria = {QStringLiteral("PST_COD_USUA"), QStringLiteral("PDT_ACT_HORA"),
                                         QStringLiteral("PST_ACT_ESTA")};
  const QStringList nombres = ParametrosDistintos(sql);
  // The server binds the names in order of first appearance: the audit ones lead in the SET list.
  if (nombres.mid(0, 3) != KAuditoria)
    throw Exception(QStringLiteral("La sentencia de actualización en grupo no empieza por los campos de auditoría."));
  for (const QString& n : nombres.mid(3)) {
    const TParam* p = params.FindParam(n);
    if (!p)
      throw Exception(QString::fromUtf8("La sentencia usa el parámetro :%1, que la consulta no tiene.").arg(n));
    r << p->Value();
  }
  return r;
}

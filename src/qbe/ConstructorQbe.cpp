#include "ConstructorQbe.h"

#include <QRegularExpression>

#include "SqlLexico.h"

namespace {

const QRegularExpression::PatternOption kSinMayusculas = QRegularExpression::CaseInsensitiveOption;

QString Citado(const QString& v) {
  QString r = v;
  r.replace(QLatin1Char('\''), QLatin1String("''"));
  return QLatin1Char('\'') + r + QLatin1Char('\'');
}

bool EmpiezaConDigito(const QString& v) {
  return !v.isEmpty() && v[0] >= QLatin1Char('0') && v[0] <= QLatin1Char('9');
}

bool ContieneNull(const QString& v) { return v.contains(QLatin1String("NULL"), Qt::CaseInsensitive); }

// Whether the text reads as a number with the application's decimal separator.
bool EsNumero(const QString& v, QChar separadorDecimal) {
  const QString sep = QRegularExpression::escape(QString(separadorDecimal));
  const QRegularExpression re(QStringLiteral("^\\s*[+-]?(\\d+(%1\\d*)?|%1\\d+)([eE][+-]?\\d+)?\\s*$").arg(sep));
  return re.match(v).hasMatch();
}

// A column of a sort entry: a plain name, optionally qualified once.
bool EsNombreColumna(const QString& c) {
  static const QRegularExpression re(
      QStringLiteral("^[A-Za-z_][A-Za-z0-9_$#]*(\\.[A-Za-z_][A-Za-z0-9_$#]*)?$"));
  return re.match(c).hasMatch();
}

}  // namespace

bool ValorPeligroso(const QString& valor) {
  static const char* const kPalabras[] = {"SELECT", "INSERT", "DELETE", "UPDATE", "CREATE",
                                          "ALTER",  "MODIFY", "DROP",   "GRANT"};
  const QString m = valor.toUpper();
  for (const char* p : kPalabras)
    if (m.contains(QLatin1String(p))) return true;
  static const QRegularExpression reOrden(QStringLiteral("(ORDER)\\s+(BY)"), kSinMayusculas);
  return reOrden.match(valor).hasMatch();
}

bool MascaraIncompleta(const QString& valor, QChar separador) {
  const QString s = QRegularExpression::escape(QString(separador));
  const QRegularExpression re(QStringLiteral("%1[YMD]|[YMD]%1").arg(s), kSinMayusculas);
  return re.match(valor).hasMatch();
}

QString CondicionFila(const QString& valor, const QString& tipo, const QString& columna, QChar separadorDecimal) {
  const QString recortado = valor.trimmed();
  static const QRegularExpression reExpr(QStringLiteral("\\bexpr\\b\\s*\\(.*\\)$"), kSinMayusculas);
  if (reExpr.match(recortado).hasMatch()) {
    static const QRegularExpression reQuitar(QStringLiteral("\\bexpr\\b\\s*"), kSinMayusculas);
    return QString(recortado).remove(reQuitar);
  }
  const QString& c = columna;
  if (tipo == QLatin1String("S")) {
    if (ContieneNull(valor)) return QStringLiteral("(UPPER(") + c + QStringLiteral(") ") + valor + QLatin1Char(')');
    // An operator of its own: IN (as a word, so that names such as "Inés" are still searched),
    // = or <>.
    static const QRegularExpression reOperador(QStringLiteral("^\\s*(?:in\\b|=|<>)+\\s*.*$"),
                                              kSinMayusculas | QRegularExpression::UseUnicodePropertiesOption);
    if (reOperador.match(recortado).hasMatch()) return QLatin1Char('(') + c + QLatin1Char(' ') + valor + QLatin1Char(')');
    if (EsNumero(valor, separadorDecimal)) return QLatin1Char('(') + c + QStringLiteral(" = ") + Citado(recortado) + QLatin1Char(')');
    return QStringLiteral("(UPPER(") + c + QStringLiteral(") like UPPER(") + Citado(valor) + QStringLiteral("))");
  }
  if (tipo == QLatin1String("M")) {
    if (ContieneNull(valor)) return QLatin1Char('(') + c + QLatin1Char(' ') + valor + QLatin1Char(')');
    if (recortado.startsWith(QLatin1String("IN "), Qt::CaseInsensitive)) return QString();
    return QLatin1Char('(') + c + QStringLiteral(" like ") + Citado(valor) + QLatin1Char(')');
  }
  // Dates and everything else: a value that does not start with a digit carries its own operator.
  if (!EmpiezaConDigito(recortado)) return QLatin1Char('(') + c + QLatin1Char(' ') + recortado + QLatin1Char(')');
  if (tipo == QLatin1String("D")) return QLatin1Char('(') + c + QStringLiteral(" = ") + Citado(recortado) + QLatin1Char(')');
  return QLatin1Char('(') + c + QLatin1Char('=') + recortado + QLatin1Char(')');
}

QString CondicionConfinada(const QString& condicion) {
  const QList<TTokenSql> tokens = TokenizarSql(condicion);
  QList<const TTokenSql*> significativos;
  for (const TTokenSql& t : tokens) {
    // An open string or comment would swallow the rest of the statement; a comment or a ';' could
    // hide it or start another statement.
    if (t.Incompleto || t.Tipo == TTipoTokenSql::Comentario || t.EsPuntuacion(';')) return QString();
    if (t.EsSignificativo()) significativos << &t;
  }
  if (significativos.isEmpty()) return QString();
  int nivel = 0;
  bool unGrupo = significativos.first()->EsPuntuacion('(');
  for (int i = 0; i < significativos.size(); ++i) {
    const TTokenSql& t = *significativos[i];
    if (t.EsPuntuacion('(')) ++nivel;
    if (t.EsPuntuacion(')') && --nivel < 0) return QString();
    // The first parenthesis closes before the end: several groups side by side.
    if (nivel == 0 && i + 1 < significativos.size()) unGrupo = false;
  }
  if (nivel != 0) return QString();
  return unGrupo ? condicion : QLatin1Char('(') + condicion + QLatin1Char(')');
}

QString OrdenarPor(const QStringList& orden, const QString& prefijo) {
  static const QRegularExpression reSufijo(QStringLiteral("\\s*-\\s*(ASC|DESC)\\s*$"), kSinMayusculas);
  QStringList partes;
  for (const QString& entrada : orden) {
    QString columna = entrada.trimmed();
    QString sentido = QStringLiteral(" ASC");
    const QRegularExpressionMatch m = reSufijo.match(columna);
    if (m.hasMatch()) {
      if (m.captured(1).compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0) sentido = QStringLiteral(" DESC");
      columna = columna.left(m.capturedStart()).trimmed();
    }
    // Entries come back from saved files too: only plain column names reach the statement.
    if (!EsNombreColumna(columna)) continue;
    if (!columna.contains(QLatin1Char('.'))) columna = prefijo + columna;
    partes << columna + sentido;
  }
  if (partes.isEmpty()) return QString();
  return QStringLiteral(" order by ") + partes.join(QLatin1Char(','));
}

TResultadoCriterios AsignarSQL(const QList<TFilaQbe>& filas, const TOpcionesCriterios& op) {
  TResultadoCriterios r;
  int condiciones = 0;
  for (const TFilaQbe& fila : filas) {
    const QString& valor = fila.Criterio;
    r.Recordados << valor;
    if (ValorPeligroso(valor)) continue;
    const QString recortado = valor.trimmed();
    // A value of blanks only would give "(C )".
    if (recortado.isEmpty()) continue;
    if (!op.MascaraFecha.isEmpty() && recortado.compare(op.MascaraFecha.trimmed(), Qt::CaseInsensitive) == 0) continue;
    if (fila.Tipo == QLatin1String("D") && MascaraIncompleta(valor, op.SeparadorFecha)) continue;
    if (fila.Tipo == QLatin1String("S") && valor.contains(QLatin1String("''")) &&
        !valor.contains(QLatin1String("EXPR"), Qt::CaseInsensitive))
      continue;

    const QString columna = fila.Campo.contains(QLatin1Char('.')) ? fila.Campo : op.Prefijo + fila.Campo;
    const QString condicion = CondicionConfinada(CondicionFila(valor, fila.Tipo, columna, op.SeparadorDecimal));
    if (condicion.isEmpty()) continue;

    if (op.AbreWhere && condiciones == 0) {
      r.Criterios += QStringLiteral(" where ");
      r.Criterios += QLatin1Char(' ');
    } else {
      r.Criterios += QStringLiteral(" and ");
    }
    r.Criterios += condicion;
    ++condiciones;
  }
  r.Criterios += OrdenarPor(op.Orden, op.Prefijo);
  return r;
}

QString PrefijoTabla(const QString& tabla, const QStringList& columnas) {
  if (tabla.contains(QLatin1Char(','))) return QString();
  bool conEmpleado = false;
  for (const QString& c : columnas) conEmpleado = conEmpleado || c.contains(QLatin1String("COD_EMPL"), Qt::CaseInsensitive);
  if (!conEmpleado) return QString();
  const QString t = tabla.trimmed();
  if (t.isEmpty() || t == QLatin1String(".")) return QString();
  return t.contains(QLatin1Char('.')) ? t : t + QLatin1Char('.');
}

bool CriteriosAbrenWhere(int tag, const QString& codEmpr) {
  const QString c = codEmpr.trimmed();
  return tag == 0 && (c.isEmpty() || c == QLatin1String("0"));
}

bool CriteriosVacios(const QList<TFilaQbe>& filas) {
  for (const TFilaQbe& f : filas)
    if (!f.Criterio.trimmed().isEmpty()) return false;
  return true;
}

bool SoloMascaras(const QList<TFilaQbe>& filas, const QString& mascara) {
  for (const TFilaQbe& f : filas) {
    const QString v = f.Criterio.trimmed();
    if (!v.isEmpty() && v.compare(mascara.trimmed(), Qt::CaseInsensitive) != 0) return false;
  }
  return true;
}

QString ValorGuardado(const QString& criterio) {
  static const QRegularExpression reSaltos(QStringLiteral("[\\r\\n]+"));
  return QString(criterio.trimmed()).replace(reSaltos, QStringLiteral(" "));
}

QString NombreNuevaConsulta(int cantidad) {
  return QStringLiteral("SQL") + QStringLiteral("%1").arg(cantidad, 3, 10, QLatin1Char('0'));
}

/*
 * Turns the criteria typed in a query-by-example grid into the WHERE conditions and ORDER BY of a
 * statement. AsignarSQL drives it row by row: the raw value is checked, dates are rewritten for
 * the server, CondicionFila builds the condition for the column's type, and CondicionConfinada
 * makes sure it stays one closed group before it is joined to the rest. A row that yields no
 * condition is left out, and only bad characters, excessive length and unreadable dates produce an
 * error text. The functions keep no state between calls; the small ones at the end answer
 * questions about the grid and name saved queries.
 */
#include "ConstructorQbe.h"

#include <QRegularExpression>

#include "FormatoFecha.h"
#include "SqlLexico.h"

namespace {

const QRegularExpression::PatternOption kSinMayusculas = QRegularExpression::CaseInsensitiveOption;

// Writes an SQL string literal: inner quotes are doubled, so D'ORO becomes 'D''ORO' and cannot
// close the literal early.
QString Citado(const QString& v) {
  QString r = v;
  r.replace(QLatin1Char('\''), QLatin1String("''"));
  return QLatin1Char('\'') + r + QLatin1Char('\'');
}

// Looks at the first character only and takes just 0 to 9, so callers trim the value first; a
// leading blank would give false.
bool EmpiezaConDigito(const QString& v) {
  return !v.isEmpty() && v[0] >= QLatin1Char('0') && v[0] <= QLatin1Char('9');
}

bool ContieneNull(const QString& v) { return v.contains(QLatin1String("NULL"), Qt::CaseInsensitive); }

// Whether the text reads as a number with the application's decimal separator.
bool EsNumero(const QString& v, QChar separadorDecimal) {
  const QString sep = QRegularExpression::escape(QString(separadorDecimal));
  // With ',' as separator this takes "12", "-1,5", ",5" and "2e3", but not "1.000,5": grouping
  // marks are not read.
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

QString ErrorValorCriterio(const QString& valor, const QString& etiqueta) {
  for (const QChar c : valor) {
    // Blanks, tabs and line breaks are only spacing; any other control character would end or
    // garble the statement (a NUL cuts it).
    if (c.category() == QChar::Other_Control && c != QLatin1Char('\t') && c != QLatin1Char('\r') && c != QLatin1Char('\n'))
      return QStringLiteral("El criterio de «%1» tiene un carácter de control (código %2), que no puede ir en una "
                            "consulta; bórrelo y escriba el criterio de nuevo.")
          .arg(etiqueta)
          .arg(int(c.unicode()));
  }
  if (valor.size() > kLongitudMaximaCriterio)
    return QStringLiteral("El criterio de «%1» es demasiado largo (%2 caracteres; el máximo es %3).")
        .arg(etiqueta)
        .arg(valor.size())
        .arg(kLongitudMaximaCriterio);
  return QString();
}

// Reads a date with an optional time. `fecha` is reset on entry and may be half filled on failure,
// so it is meaningful only when the result is true.
bool LeerFechaCriterio(const QString& texto, const QString& formato, TFechaCriterio& fecha) {
  static const QRegularExpression reHora(
      QStringLiteral("^(.*?\\S)(?:\\s+|T)(\\d{1,2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d{1,3}))?)?$"));
  QString parteFecha = texto.trimmed();
  fecha = TFechaCriterio();
  if (const QRegularExpressionMatch m = reHora.match(parteFecha); m.hasMatch()) {
    const QString ms = m.captured(5);
    // Missing seconds count as 0. The fraction is padded on the right because it is a decimal
    // part: ".5" is 500 ms and ".05" is 50 ms.
    fecha.Hora = QTime(m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt(),
                       ms.isEmpty() ? 0 : ms.leftJustified(3, QLatin1Char('0')).toInt());
    if (!fecha.Hora.isValid()) return false;
    fecha.ConHora = true;
    parteFecha = m.captured(1);
  }
  fecha.Fecha = LeerTextoFecha(parteFecha, formato);
  // The canonical form is read whatever the format (a user may type it, history files hold it).
  static const QRegularExpression reIso(QStringLiteral("^\\d{4}-\\d{1,2}-\\d{1,2}$"));
  if (!fecha.Fecha.isValid() && reIso.match(parteFecha).hasMatch())
    fecha.Fecha = LeerTextoFecha(parteFecha, QStringLiteral("yyyy-mm-dd"));
  return fecha.Fecha.isValid();
}

// Rewrites the dates of a criterion for the server. On any unreadable date the value returns
// untouched and `error` describes the first failure; `error` is not cleared here, so the caller
// must pass it empty.
QString FechasDelCriterio(const QString& valor, const QString& formato, const QString& formatoSesion,
                          const QString& etiqueta, QString& error) {
  const QString f = formato.trimmed().isEmpty() ? QStringLiteral("dd/mm/yyyy") : formato.trimmed();
  const QString fs = formatoSesion.trimmed().isEmpty() ? QStringLiteral("dd/mm/yyyy") : formatoSesion.trimmed();
  const bool esSesion = f.compare(fs, Qt::CaseInsensitive) == 0;
  bool bien = true;
  // One date as the server must get it; marks the failure on a text that is no date.
  auto escribir = [&](const QString& texto) -> QString {
    TFechaCriterio d;
    if (!LeerFechaCriterio(texto, f, d)) {
      if (bien)
        error = QStringLiteral("La fecha «%1» del criterio de «%2» no es una fecha válida en el formato %3.")
                    .arg(texto.trimmed(), etiqueta, f);
      bien = false;
      return texto;
    }
    // Text already written exactly in the session's format goes through as typed. Anything else,
    // including a date with a time, is sent in year-month-day form, so that the server does not
    // have to guess which number is the month.
    if (esSesion && !d.ConHora && texto.trimmed() == TextoFecha(d.Fecha, fs)) return texto.trimmed();
    QString r = d.Fecha.toString(QStringLiteral("yyyy-MM-dd"));
    if (d.ConHora) r += QLatin1Char(' ') + d.Hora.toString(d.Hora.msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
    return r;
  };

  const QString v = valor.trimmed();
  // A value starting with a digit must be one date as a whole. It returns without quotes because
  // CondicionFila adds them.
  if (EmpiezaConDigito(v)) {
    const QString r = escribir(v);
    return bien ? r : valor;
  }
  // A value with its own operator: the quoted dates, and the bare ones (quoted here: unquoted,
  // 05/06/2025 is a division).
  const bool sinSeparador = SeparadorFecha(f) == QLatin1Char('/') && !f.contains(QLatin1Char('/'));
  // The back reference demands the same separator twice, so "05/06-2025" is not taken for a date;
  // the month may be digits or a name. The look-arounds keep it from starting or ending inside a
  // longer number or word.
  static const QRegularExpression reSuelta(QStringLiteral(
      "(?<![\\w.])\\d{1,4}([/.\\-])(?:\\d{1,2}|\\p{L}{3,10}\\.?)\\1\\d{1,4}"
      "(?:\\s+\\d{1,2}:\\d{2}(?::\\d{2}(?:\\.\\d{1,3})?)?)?(?![\\w.])"),
      QRegularExpression::UseUnicodePropertiesOption);
  static const QRegularExpression reOcho(QStringLiteral("(?<![\\w.])\\d{8}(?![\\w.])"));
  auto tramo = [&](const QString& texto) {
    const QRegularExpression& re = sinSeparador ? reOcho : reSuelta;
    QString r;
    qsizetype desde = 0;
    for (QRegularExpressionMatchIterator it = re.globalMatch(texto); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      r += texto.mid(desde, m.capturedStart() - desde);
      r += Citado(escribir(m.captured(0)));
      desde = m.capturedEnd();
    }
    return r + texto.mid(desde);
  };
  QString r, suelto;
  // Unquoted tokens are gathered in `suelto` and searched together, since a bare date may be
  // spread over several tokens. With dd/mm/yyyy as format and another session format, ">
  // 05/06/2025" becomes "> '2025-06-05'". Each complete single-quoted string has to read as a date
  // too.
  for (const TTokenSql& t : TokenizarSql(valor)) {
    if (t.Tipo == TTipoTokenSql::Cadena && !t.Incompleto && t.Texto.startsWith(QLatin1Char('\''))) {
      r += tramo(suelto);
      suelto.clear();
      r += Citado(escribir(t.Contenido()));
    } else {
      suelto += t.Texto;
    }
  }
  r += tramo(suelto);
  return bien ? r : valor;
}

// The words are found anywhere in the value, even inside a longer word: "recreate" counts because
// it contains CREATE. ORDER and BY count only with white space between them.
bool ValorPeligroso(const QString& valor) {
  static const char* const kPalabras[] = {"SELECT", "INSERT", "DELETE", "UPDATE", "CREATE",
                                          "ALTER",  "MODIFY", "DROP",   "GRANT"};
  const QString m = valor.toUpper();
  for (const char* p : kPalabras)
    if (m.contains(QLatin1String(p))) return true;
  static const QRegularExpression reOrden(QStringLiteral("(ORDER)\\s+(BY)"), kSinMayusculas);
  return reOrden.match(valor).hasMatch();
}

// Detects a date mask filled in halfway: a separator touching Y, M or D, as in "05/MM/YYYY".
// "05/06/2025" has none.
bool MascaraIncompleta(const QString& valor, QChar separador) {
  const QString s = QRegularExpression::escape(QString(separador));
  const QRegularExpression re(QStringLiteral("%1[YMD]|[YMD]%1").arg(s), kSinMayusculas);
  return re.match(valor).hasMatch();
}

// Builds the condition of one value by column type, the first matching rule winning. For column C
// of type S, "12" gives (C = '12'), "IN ('A','B')" gives (C IN ('A','B')) and "ana%" gives
// (UPPER(C) like UPPER('ana%')); no wildcard is added. With a type other than S, M or D, "5" gives
// (C=5) and "> 5" gives (C > 5).
QString CondicionFila(const QString& valor, const QString& tipo, const QString& columna, QChar separadorDecimal) {
  const QString recortado = valor.trimmed();
  static const QRegularExpression reExpr(QStringLiteral("\\bexpr\\b\\s*\\(.*\\)$"), kSinMayusculas);
  // The expression replaces the whole condition and the column is not used: "expr(SALDO > 5)"
  // becomes "(SALDO > 5)".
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
    // The empty result makes AsignarSQL leave the row out.
    if (recortado.startsWith(QLatin1String("IN "), Qt::CaseInsensitive)) return QString();
    return QLatin1Char('(') + c + QStringLiteral(" like ") + Citado(valor) + QLatin1Char(')');
  }
  // Dates and everything else: a value that does not start with a digit carries its own operator.
  if (!EmpiezaConDigito(recortado)) return QLatin1Char('(') + c + QLatin1Char(' ') + recortado + QLatin1Char(')');
  if (tipo == QLatin1String("D")) return QLatin1Char('(') + c + QStringLiteral(" = ") + Citado(recortado) + QLatin1Char(')');
  return QLatin1Char('(') + c + QLatin1Char('=') + recortado + QLatin1Char(')');
}

// Returns the condition as a single parenthesised group, or empty when it cannot be one. "(A=1) or
// (B=2)" gets an outer pair, without which its OR would escape the AND that joins the rows.
// "(C=5))" is rejected because its level falls below zero.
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

// Builds the text to append to a statement. After an error the remaining rows are still processed,
// so Criterios can be partial whenever Error is set; Error keeps the first message.
TResultadoCriterios AsignarSQL(const QList<TFilaQbe>& filas, const TOpcionesCriterios& op) {
  TResultadoCriterios r;
  int condiciones = 0;
  for (const TFilaQbe& fila : filas) {
    QString valor = fila.Criterio;
    // Stored before any check, so Recordados has one entry per row, in row order, with the text as
    // typed.
    r.Recordados << valor;
    if (const QString e = ErrorValorCriterio(valor, fila.Etiqueta); !e.isEmpty()) {
      if (r.Error.isEmpty()) r.Error = e;
      continue;
    }
    if (ValorPeligroso(valor)) continue;
    const QString recortado = valor.trimmed();
    // A value of blanks only would give "(C )".
    if (recortado.isEmpty()) continue;
    if (!op.MascaraFecha.isEmpty() && recortado.compare(op.MascaraFecha.trimmed(), Qt::CaseInsensitive) == 0) continue;
    if (fila.Tipo == QLatin1String("D") && MascaraIncompleta(valor, op.SeparadorFecha)) continue;
    if (fila.Tipo == QLatin1String("S") && valor.contains(QLatin1String("''")) &&
        !valor.contains(QLatin1String("EXPR"), Qt::CaseInsensitive))
      continue;

    static const QRegularExpression reExpr(QStringLiteral("\\bexpr\\b\\s*\\("), kSinMayusculas);
    if (fila.Tipo == QLatin1String("D") && !reExpr.match(valor).hasMatch()) {
      QString error;
      // Has to come before CondicionFila, which puts quotes around a date but does not change its
      // format. Values with expr( skip this step and keep their dates as written.
      valor = FechasDelCriterio(valor, op.FormatoFecha, op.FormatoSesion, fila.Etiqueta, error);
      if (!error.isEmpty()) {
        if (r.Error.isEmpty()) r.Error = error;
        continue;
      }
    }

    const QString columna = fila.Campo.contains(QLatin1Char('.')) ? fila.Campo : op.Prefijo + fila.Campo;
    const QString condicion = CondicionConfinada(CondicionFila(valor, fila.Tipo, columna, op.SeparadorDecimal));
    if (condicion.isEmpty()) continue;

    // Counts accepted conditions, not rows: if the first row is skipped, the second one still
    // opens with "where".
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

// Gives the qualifier only for a single table whose columns include COD_EMPL: "PZ_ORBEL" becomes
// "PZ_ORBEL.". A name that already holds a dot is returned trimmed but otherwise unchanged.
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

// Blank rows count as masks, so an empty grid also gives true.
bool SoloMascaras(const QList<TFilaQbe>& filas, const QString& mascara) {
  for (const TFilaQbe& f : filas) {
    const QString v = f.Criterio.trimmed();
    if (!v.isEmpty() && v.compare(mascara.trimmed(), Qt::CaseInsensitive) != 0) return false;
  }
  return true;
}

// Trims first, then turns each run of line breaks into one blank, so the stored value fits on one
// line.
QString ValorGuardado(const QString& criterio) {
  static const QRegularExpression reSaltos(QStringLiteral("[\\r\\n]+"));
  return QString(criterio.trimmed()).replace(reSaltos, QStringLiteral(" "));
}

// Three digits is a minimum width: 7 gives "SQL007" and 1000 gives "SQL1000".
QString NombreNuevaConsulta(int cantidad) {
  return QStringLiteral("SQL") + QStringLiteral("%1").arg(cantidad, 3, 10, QLatin1Char('0'));
}

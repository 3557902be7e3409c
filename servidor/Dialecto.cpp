/*
 * Brings dates and bound values into the form the engine in use expects, in two separate paths.
 * Adaptar splits a statement into tokens, finds text literals that stand beside a date column of
 * the statement's tables, reads each with LeerFecha and writes it back through Literal.
 * ValorParametro does the same for a value bound to a parameter, guided by the column type or,
 * failing that, the value's own type. Text that does not read as a date goes through unchanged.
 * The schema is held by reference, so it must outlive this object.
 */
#include "Dialecto.h"

#include "SqlLexico.h"
#include "SqlTablas.h"

TDialecto::TDialecto(TTipoMotor motor, const TEsquema& esquema, QString formatoFecha)
    : FMotor(motor), FEsquema(esquema), FFormato(std::move(formatoFecha)) {
  if (FFormato.trimmed().isEmpty()) FFormato = QStringLiteral("dd/MM/yyyy");
}

QDateTime TDialecto::LeerFecha(const QString& texto) const {
  const QString s = texto.trimmed();
  if (s.isEmpty() || !s[0].isDigit()) return {};
  const QString f = FFormato.trimmed();
  // The session format comes before the ISO forms, so it decides ambiguous text: under dd/MM/yyyy,
  // "03/04/2024" is 3 April.
  const QStringList formatos = {f + QStringLiteral(" HH:mm:ss.zzz"), f + QStringLiteral(" HH:mm:ss"), f + QStringLiteral(" HH:mm"), f,
                                QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"), QStringLiteral("yyyy-MM-dd HH:mm:ss"),
                                QStringLiteral("yyyy-MM-ddTHH:mm:ss"), QStringLiteral("yyyy-MM-dd"), QStringLiteral("yyyy/MM/dd"),
                                QStringLiteral("yyyyMMdd")};
  for (const QString& fmt : formatos) {
    const QDateTime d = QDateTime::fromString(s, fmt);
    if (d.isValid()) return d;
    // Formats without an hour part get a second try as a plain date, which counts as midnight.
    if (!fmt.contains(QLatin1Char('H'))) {
      const QDate dd = QDate::fromString(s, fmt);
      if (dd.isValid()) return QDateTime(dd, QTime(0, 0));
    }
  }
  return {};
}

// A date column loses the time of day (2024-04-03); other types keep it down to the millisecond,
// as in 2024-04-03 00:00:00.000 outside SQLite.
QString TDialecto::Literal(const QDateTime& d, TFieldType tipo) const {
  if (tipo == TFieldType::ftDate) return d.date().toString(Qt::ISODate);
  if (FMotor == TTipoMotor::SQLite) return TMotor::TextoFechaSQLite(d);
  return d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

namespace {

bool EsSignificativo(const TTokenSql& t) {
  return t.Tipo != TTipoTokenSql::Espacio && t.Tipo != TTipoTokenSql::Comentario;
}

bool EsComparacion(const TTokenSql& t) {
  if (t.Tipo != TTipoTokenSql::Operador) return false;
  static const QStringList ops = {QStringLiteral("="), QStringLiteral("<>"), QStringLiteral("!="), QStringLiteral("<"),
                                  QStringLiteral("<="), QStringLiteral(">"), QStringLiteral(">=")};
  return ops.contains(t.Texto);
}

// Expects a complete literal with both quotes: it cuts one character at each end, then turns each
// doubled quote into one.
QString TextoCadena(const QString& literal) {
  QString s = literal.mid(1, literal.size() - 2);
  s.replace(QLatin1String("''"), QLatin1String("'"));
  return s;
}

}  // namespace

QString TDialecto::Adaptar(const QString& sql) const {
  // Cheap exit: nothing to rewrite without a text literal.
  if (!sql.contains(QLatin1Char('\''))) return sql;
  // The result is later rebuilt by joining token texts, so blanks and comments must stay in this
  // list.
  const QList<TTokenSql> toks = TokenizarSql(sql);
  QStringList tablas;
  for (const TTablaSql& t : TablasDeSentencia(sql, true)) tablas << t.Nombre;

  // Indexes of the significant tokens, so that the patterns skip blanks and comments.
  QList<int> sig;
  for (int i = 0; i < toks.size(); ++i)
    if (EsSignificativo(toks[i])) sig << i;

  // Column type of the (possibly qualified) name that ends at significant position p, or unknown.
  auto tipoColumna = [&](int p) -> TFieldType {
    // Positions index sig, not toks. Out-of-range ones are accepted here, so callers may pass p -
    // 1 at the start of a statement.
    if (p < 0 || p >= sig.size()) return TFieldType::ftUnknown;
    const TTokenSql& t = toks[sig[p]];
    if (t.Tipo != TTipoTokenSql::Palabra && t.Tipo != TTipoTokenSql::IdentificadorCitado) return TFieldType::ftUnknown;
    QString nombre = t.Texto;
    if (t.Tipo == TTipoTokenSql::IdentificadorCitado) nombre = nombre.mid(1, nombre.size() - 2);
    const TColumna* c = nullptr;
    // The lookup uses the last part of a name, without its qualifier, and the first table that has
    // the column settles the type.
    if (!tablas.isEmpty()) {
      for (const QString& nt : tablas)
        if (const TTabla* tb = FEsquema.Tabla(nt))
          if ((c = tb->Columna(nombre))) break;
    }
    if (!c) return TFieldType::ftUnknown;
    // Other types are reported as unknown, so callers need a single test for "not a date column".
    return IsDateType(c->Tipo) ? c->Tipo : TFieldType::ftUnknown;
  };

  QHash<int, QString> reemplazos;  // token index -> new literal text
  auto reescribir = [&](int p, TFieldType tipo) {
    if (p < 0 || p >= sig.size()) return;
    const TTokenSql& t = toks[sig[p]];
    if (t.Tipo != TTipoTokenSql::Cadena || t.Incompleto) return;
    const QDateTime d = LeerFecha(TextoCadena(t.Texto));
    // Keyed by index in toks, since the final join walks all tokens.
    if (d.isValid()) reemplazos.insert(sig[p], QLatin1Char('\'') + Literal(d, tipo) + QLatin1Char('\''));
  };

  for (int p = 0; p < sig.size(); ++p) {
    const TTokenSql& t = toks[sig[p]];
    // In FEC_INGR >= '03/04/2024' the operator is at p = 1, the column at 0 and the literal at 2;
    // as FEC_INGR is a date column, the literal becomes '2024-04-03'.
    if (EsComparacion(t)) {
      // column op 'text'   or   'text' op column
      if (TFieldType tipo = tipoColumna(p - 1); tipo != TFieldType::ftUnknown) reescribir(p + 1, tipo);
      // A qualified name to the right ends after its dots: 'x' >= A.ACT_HORA.
      int q = p + 1;
      while (q + 2 < sig.size() && toks[sig[q + 1]].EsPuntuacion('.')) q += 2;
      if (TFieldType tipo = tipoColumna(q); tipo != TFieldType::ftUnknown) reescribir(p - 1, tipo);
      continue;
    }
    if (t.Tipo != TTipoTokenSql::Palabra) continue;
    const QString w = t.Mayusculas();
    if (w == QLatin1String("BETWEEN")) {
      int q = p - 1;
      // In "col NOT BETWEEN" the column stands one position further left.
      if (q >= 0 && toks[sig[q]].Mayusculas() == QLatin1String("NOT")) --q;
      const TFieldType tipo = tipoColumna(q);
      if (tipo == TFieldType::ftUnknown) continue;
      reescribir(p + 1, tipo);
      // The upper bound is reached when the lower one is a single token: literal at p + 1, AND at
      // p + 2, upper bound at p + 3.
      if (p + 2 < sig.size() && toks[sig[p + 2]].Mayusculas() == QLatin1String("AND")) reescribir(p + 3, tipo);
    } else if (w == QLatin1String("IN")) {
      int q = p - 1;
      if (q >= 0 && toks[sig[q]].Mayusculas() == QLatin1String("NOT")) --q;
      const TFieldType tipo = tipoColumna(q);
      if (tipo == TFieldType::ftUnknown || p + 1 >= sig.size() || toks[sig[p + 1]].Texto != QLatin1String("(")) continue;
      // Commas need no special case, because reescribir ignores whatever is not a text literal.
      for (int r = p + 2; r < sig.size() && toks[sig[r]].Texto != QLatin1String(")"); ++r) reescribir(r, tipo);
    }
  }
  if (reemplazos.isEmpty()) return sql;
  QString out;
  // Spare room for longer literals: dd/MM/yyyy takes 10 characters, the form with milliseconds 23,
  // so 13 more.
  out.reserve(sql.size() + 16 * reemplazos.size());
  for (int i = 0; i < toks.size(); ++i) out += reemplazos.contains(i) ? reemplazos.value(i) : toks[i].Texto;
  return out;
}

QVariant TDialecto::ValorParametro(const QVariant& v, TFieldType tipo) const {
  if (!v.isValid() || v.isNull()) return QVariant();
  // Without a column type, the value's own type decides. Booleans matter for SQLite alone;
  // elsewhere they stay unknown and are returned as they are.
  if (tipo == TFieldType::ftUnknown) {
    switch (v.typeId()) {
      case QMetaType::QDateTime: tipo = TFieldType::ftDateTime; break;
      case QMetaType::QDate: tipo = TFieldType::ftDate; break;
      case QMetaType::Bool: tipo = FMotor == TTipoMotor::SQLite ? TFieldType::ftBoolean : TFieldType::ftUnknown; break;
      default: return v;
    }
    if (tipo == TFieldType::ftUnknown) return v;
  }
  if (IsTextType(tipo) && v.typeId() != QMetaType::QString) return v.toString();
  if (IsDateType(tipo) && v.typeId() == QMetaType::QString) {
    // A date typed by the user arrives as text in the session format.
    const QDateTime d = LeerFecha(v.toString());
    // SQLite gets the canonical text so that it compares equal to stored text; the other engine
    // gets a real date-time.
    if (d.isValid()) return FMotor == TTipoMotor::SQLite ? QVariant(Literal(d, tipo)) : QVariant(d);
    return v;
  }
  if (FMotor == TTipoMotor::SQLite) {
    if (tipo == TFieldType::ftDateTime || tipo == TFieldType::ftDate) {
      const QVariant c = CoerceToFieldType(v, tipo);
      // A value that cannot be coerced is bound as it came rather than turned into null.
      return c.isValid() ? QVariant(Literal(c.toDateTime(), tipo)) : v;
    }
    if (tipo == TFieldType::ftBoolean) return v.toBool() ? 1 : 0;
  }
  return v;
}

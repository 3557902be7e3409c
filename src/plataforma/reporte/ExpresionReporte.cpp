/*
 * Parses and evaluates the expressions of a report and the texts that embed them in square
 * brackets. TPlantillaTexto splits a text into literals and TExpresion objects; each TExpresion
 * parses its source once into a tree of TNodoExpresion, through TAnalizador, and can then be
 * evaluated repeatedly. EvaluarNodo walks the tree and asks the IContextoExpresion for fields,
 * names and calls, so this code holds no report data itself. TextoNodo is the parallel path for
 * text, in which a field gives its display text instead of its value. Syntax errors throw EReporte
 * at construction; division by zero throws it during evaluation.
 */
#include "ExpresionReporte.h"

#include <QDateTime>
#include <cmath>

#include "Campos.h"
#include "Reporte.h"

// Tipo decides which members mean something. A binary node has exactly two children, a negation or
// "not" has one, and a call has one per argument, possibly none.
struct TNodoExpresion {
  enum TTipo { nLiteral, nCampo, nNombre, nLlamada, nBinario, nNegativo, nNo };
  TTipo Tipo = nLiteral;
  QVariant Valor;        // Literal
  QString Nombre;        // Campo: dataset; Nombre, Llamada: the name
  QString NombreCampo;   // Campo
  QString Operador;      // Binario
  std::vector<std::unique_ptr<TNodoExpresion>> Hijos;
};

namespace {

// The outermost O() already counts as one level, so 63 nested parentheses are accepted and the
// 64th is refused.
constexpr int KProfundidadMaxima = 64;

// `pos` counts from 0 and is shown from 1.
[[noreturn]] void ErrorSintaxis(const QString& texto, int pos, const QString& que) {
  throw EReporte(QStringLiteral("Expresión inválida «%1» (posición %2): %3").arg(texto).arg(pos + 1).arg(que));
}

// Recursive descent with one method per precedence level, loosest first: or, and, not, comparison,
// sum, product, unary minus, primary. Each method leaves P just after what it consumed. The text
// is held by reference and must outlive the parser.
class TAnalizador {
 public:
  explicit TAnalizador(const QString& t) : T(t) {}

  std::unique_ptr<TNodoExpresion> Todo() {
    auto n = O();
    Blancos();
    // O() stops at the first thing it cannot continue with, so anything left is an error: "1 2"
    // fails at position 3 with «2» left over.
    if (P < T.size()) ErrorSintaxis(T, P, QStringLiteral("sobra «%1»").arg(T.mid(P, 10)));
    return n;
  }

 private:
  const QString& T;
  int P = 0;
  int Profundidad = 0;

  void Blancos() {
    while (P < T.size() && T[P].isSpace()) ++P;
  }
  // Matches a whole word in any case and moves P past it only on success. The check of the next
  // character keeps "order" from being read as "or" followed by "der".
  bool Palabra(const char* w) {
    Blancos();
    const QLatin1String s(w);
    if (T.mid(P, s.size()).compare(s, Qt::CaseInsensitive) != 0) return false;
    const int fin = P + int(s.size());
    if (fin < T.size() && (T[fin].isLetterOrNumber() || T[fin] == QLatin1Char('_'))) return false;
    P = fin;
    return true;
  }
  bool Simbolo(const char* s) {
    Blancos();
    const QLatin1String l(s);
    if (!T.mid(P, l.size()).startsWith(l)) return false;
    P += int(l.size());
    return true;
  }
  std::unique_ptr<TNodoExpresion> Bin(const QString& op, std::unique_ptr<TNodoExpresion> a,
                                      std::unique_ptr<TNodoExpresion> b) {
    auto n = std::make_unique<TNodoExpresion>();
    n->Tipo = TNodoExpresion::nBinario;
    n->Operador = op;
    n->Hijos.push_back(std::move(a));
    n->Hijos.push_back(std::move(b));
    return n;
  }
  // Counts one level for the life of a scope. It guards O, "not" and unary minus, the places where
  // the grammar can call itself without limit. If the constructor throws, the count is not taken
  // back, which does not matter as the whole parse is abandoned.
  struct TGuardia {
    int& D;
    TGuardia(int& d, const QString& t, int p) : D(d) {
      if (++D > KProfundidadMaxima) ErrorSintaxis(t, p, QStringLiteral("anidamiento excesivo"));
    }
    ~TGuardia() { --D; }
  };

  std::unique_ptr<TNodoExpresion> O() {
    TGuardia g(Profundidad, T, P);
    auto a = Y();
    while (Palabra("or")) a = Bin(QStringLiteral("or"), std::move(a), Y());
    return a;
  }
  std::unique_ptr<TNodoExpresion> Y() {
    auto a = Negacion();
    while (Palabra("and")) a = Bin(QStringLiteral("and"), std::move(a), Negacion());
    return a;
  }
  // "not" sits above comparison, so "not a = b" means not (a = b).
  std::unique_ptr<TNodoExpresion> Negacion() {
    if (Palabra("not")) {
      TGuardia g(Profundidad, T, P);
      auto n = std::make_unique<TNodoExpresion>();
      n->Tipo = TNodoExpresion::nNo;
      n->Hijos.push_back(Negacion());
      return n;
    }
    return Comparacion();
  }
  std::unique_ptr<TNodoExpresion> Comparacion() {
    auto a = Suma();
    // The two-character operators must come first, or "<=" would be taken as "<" with a stray "=".
    for (const char* op : {"<=", ">=", "<>", "=", "<", ">"})
      if (Simbolo(op)) return Bin(QLatin1String(op), std::move(a), Suma());
    return a;
  }
  // The loop makes the operators group to the left: 10 - 3 - 2 is (10 - 3) - 2 = 5.
  std::unique_ptr<TNodoExpresion> Suma() {
    auto a = Producto();
    for (;;) {
      if (Simbolo("+")) a = Bin(QStringLiteral("+"), std::move(a), Producto());
      else if (Simbolo("-")) a = Bin(QStringLiteral("-"), std::move(a), Producto());
      else return a;
    }
  }
  std::unique_ptr<TNodoExpresion> Producto() {
    auto a = Unario();
    for (;;) {
      if (Simbolo("*")) a = Bin(QStringLiteral("*"), std::move(a), Unario());
      else if (Simbolo("/")) a = Bin(QStringLiteral("/"), std::move(a), Unario());
      else return a;
    }
  }
  // The sign binds tighter than the product and may follow an operator, so "2 * -3" is valid.
  std::unique_ptr<TNodoExpresion> Unario() {
    if (Simbolo("-")) {
      TGuardia g(Profundidad, T, P);
      auto n = std::make_unique<TNodoExpresion>();
      n->Tipo = TNodoExpresion::nNegativo;
      n->Hijos.push_back(Unario());
      return n;
    }
    return Primario();
  }
  QString Identificador() {
    const int ini = P;
    while (P < T.size() && (T[P].isLetterOrNumber() || T[P] == QLatin1Char('_') || T[P] == QLatin1Char('#')))
      ++P;
    return T.mid(ini, P - ini);
  }
  // 'O''Brien' gives O'Brien. P ends after the closing quote, and a missing one is reported at the
  // position where the string opened.
  QString Cadena(QChar comilla) {
    // at the opening quote; a doubled quote stands for one
    QString s;
    const int ini = P++;
    for (;;) {
      if (P >= T.size()) ErrorSintaxis(T, ini, QStringLiteral("falta la comilla de cierre"));
      if (T[P] == comilla) {
        if (P + 1 < T.size() && T[P + 1] == comilla) {
          s += comilla;
          P += 2;
          continue;
        }
        ++P;
        return s;
      }
      s += T[P++];
    }
  }
  std::unique_ptr<TNodoExpresion> Primario() {
    Blancos();
    if (P >= T.size()) ErrorSintaxis(T, P, QStringLiteral("falta un valor"));
    auto n = std::make_unique<TNodoExpresion>();
    const QChar c = T[P];
    if (c == QLatin1Char('(')) {
      ++P;
      // The inner tree replaces the fresh node, so parentheses leave no trace and "(x)" is still a
      // plain name to NombreNodo.
      n = O();
      if (!Simbolo(")")) ErrorSintaxis(T, P, QStringLiteral("falta «)»"));
      return n;
    }
    if (c == QLatin1Char('\'')) {
      n->Valor = Cadena(c);
      return n;
    }
    // A leading point needs a digit after it, so ".5" is a number and a lone "." is not.
    if (c.isDigit() || (c == QLatin1Char('.') && P + 1 < T.size() && T[P + 1].isDigit())) {
      const int ini = P;
      while (P < T.size() && (T[P].isDigit() || T[P] == QLatin1Char('.'))) ++P;
      // The exponent is consumed only if digits follow. In "2e" the number is 2 and the "e" is
      // left over as an error.
      if (P < T.size() && (T[P] == QLatin1Char('e') || T[P] == QLatin1Char('E'))) {
        int q = P + 1;
        if (q < T.size() && (T[q] == QLatin1Char('+') || T[q] == QLatin1Char('-'))) ++q;
        if (q < T.size() && T[q].isDigit()) {
          P = q;
          while (P < T.size() && T[P].isDigit()) ++P;
        }
      }
      const QString num = T.mid(ini, P - ini);
      bool ok = false;
      // Without a point or exponent the literal stays an integer, which keeps integer arithmetic
      // exact. One too big for 64 bits falls through to double.
      if (!num.contains(QLatin1Char('.')) && !num.contains(QLatin1Char('e'), Qt::CaseInsensitive)) {
        const qlonglong v = num.toLongLong(&ok);
        if (ok) n->Valor = v;
      }
      if (!ok) {
        // The scan above takes digits and points loosely, so "1.2.3" is rejected here.
        const double d = num.toDouble(&ok);
        if (!ok) ErrorSintaxis(T, ini, QStringLiteral("número mal escrito"));
        n->Valor = d;
      }
      return n;
    }
    if (c.isLetter() || c == QLatin1Char('_')) {
      const int ini = P;
      const QString id = Identificador();
      // Blanks are allowed around the point. The field may be quoted when it is not a plain
      // identifier, as in Clientes."Nombre Completo".
      if (Simbolo(".")) {
        Blancos();
        n->Tipo = TNodoExpresion::nCampo;
        n->Nombre = id;
        if (P < T.size() && T[P] == QLatin1Char('"')) n->NombreCampo = Cadena(QLatin1Char('"'));
        else n->NombreCampo = Identificador();
        if (n->NombreCampo.isEmpty()) ErrorSintaxis(T, P, QStringLiteral("falta el nombre del campo"));
        return n;
      }
      if (Simbolo("(")) {
        n->Tipo = TNodoExpresion::nLlamada;
        n->Nombre = id;
        if (!Simbolo(")")) {
          // Each argument is a full expression, starting again from the loosest level.
          do n->Hijos.push_back(O());
          while (Simbolo(","));
          if (!Simbolo(")")) ErrorSintaxis(T, P, QStringLiteral("falta «)» en la llamada a %1").arg(id));
        }
        return n;
      }
      if (id.isEmpty()) ErrorSintaxis(T, ini, QStringLiteral("carácter inesperado"));
      n->Tipo = TNodoExpresion::nNombre;
      n->Nombre = id;
      return n;
    }
    ErrorSintaxis(T, P, QStringLiteral("carácter inesperado «%1»").arg(c));
  }
};

bool EsTexto(const QVariant& v) {
  const int t = v.typeId();
  return t == QMetaType::QString || t == QMetaType::QChar || t == QMetaType::QByteArray;
}
// Booleans count as integers, so True + True gives 2.
bool EsEntero(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Bool:
      return true;
    default:
      return false;
  }
}
// Null counts as 0, and so does text that does not read as a number. For a date, the time of day
// is the fraction.
double Numero(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return 0;
  if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate) {
    // days since 1899-12-30, as the platform counts dates
    const QDateTime d = v.toDateTime();
    const QDateTime base(QDate(1899, 12, 30), QTime(0, 0));
    return double(base.msecsTo(d)) / 86400000.0;
  }
  return v.toDouble();
}
// Null, blank text, "0" and "false" in any case are false. Other text is true, even "0.0" or "no";
// the remaining types are true when not zero.
bool Verdadero(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return false;
  if (EsTexto(v)) {
    const QString s = v.toString().trimmed();
    return !s.isEmpty() && s.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0 && s != QLatin1String("0");
  }
  return Numero(v) != 0;
}
// One text operand makes the whole comparison textual and case-sensitive: 10 against '9' compares
// "10" with "9" and comes out smaller. Null equals both '' and 0, depending on the other side.
int Comparar(const QVariant& a, const QVariant& b) {
  if (EsTexto(a) || EsTexto(b)) return QString::compare(TextoValorReporte(a), TextoValorReporte(b));
  const double x = Numero(a), y = Numero(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

}  // namespace

QString TextoValorReporte(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return {};
  switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
      return FloatToStr(v.toDouble());
    case QMetaType::QDateTime:
      return DateTimeToStr(v.toDateTime());
    case QMetaType::QDate:
      return FormatDateTime(FormatSettings().ShortDateFormat, v.toDate().startOfDay());
    case QMetaType::QTime:
      // The formatter wants a date and time, so the time is attached to day zero of the platform's
      // calendar.
      return FormatDateTime(FormatSettings().LongTimeFormat, QDateTime(QDate(1899, 12, 30), v.toTime()));
    case QMetaType::Bool:
      return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
      return v.toString();
  }
}

// Computes a node's value. Literals, fields, names, calls and unary operators return from the
// switch; only binary operators go on below it.
QVariant EvaluarNodo(const TNodoExpresion& n, IContextoExpresion& ctx) {
  switch (n.Tipo) {
    case TNodoExpresion::nLiteral:
      return n.Valor;
    case TNodoExpresion::nCampo: {
      const TField* f = ctx.Campo(n.Nombre, n.NombreCampo);
      // An unknown field gives an invalid value, which then acts as 0, empty text or false.
      return f ? f->Value() : QVariant();
    }
    case TNodoExpresion::nNombre:
      return ctx.Nombre(n.Nombre);
    case TNodoExpresion::nLlamada:
      // The arguments are passed as unevaluated nodes, so the context decides when, and how many
      // times, to evaluate them.
      return ctx.Llamar(n.Nombre, n.Hijos);
    case TNodoExpresion::nNegativo: {
      const QVariant v = EvaluarNodo(*n.Hijos[0], ctx);
      if (EsEntero(v)) return -v.toLongLong();
      return -Numero(v);
    }
    case TNodoExpresion::nNo:
      return !Verdadero(EvaluarNodo(*n.Hijos[0], ctx));
    case TNodoExpresion::nBinario:
      break;
  }
  const QString& op = n.Operador;
  // "and" and "or" come before the operands are evaluated, to skip the right side when the left
  // decides. That makes "x <> 0 and 10 / x > 1" usable when x is 0.
  if (op == QLatin1String("and"))
    return Verdadero(EvaluarNodo(*n.Hijos[0], ctx)) && Verdadero(EvaluarNodo(*n.Hijos[1], ctx));
  if (op == QLatin1String("or"))
    return Verdadero(EvaluarNodo(*n.Hijos[0], ctx)) || Verdadero(EvaluarNodo(*n.Hijos[1], ctx));
  const QVariant a = EvaluarNodo(*n.Hijos[0], ctx);
  const QVariant b = EvaluarNodo(*n.Hijos[1], ctx);
  // The text is taken from the nodes and not from a and b, so that a field joins with its display
  // text; this evaluates the operands again. Grouping to the left shows: 'Total: ' + 5 + 3 gives
  // "Total: 53", while 5 + 3 + ' kg' gives "8 kg".
  if (op == QLatin1String("+") && (EsTexto(a) || EsTexto(b)))
    return TextoNodo(*n.Hijos[0], ctx) + TextoNodo(*n.Hijos[1], ctx);
  if (op == QLatin1String("=")) return Comparar(a, b) == 0;
  if (op == QLatin1String("<>")) return Comparar(a, b) != 0;
  if (op == QLatin1String("<")) return Comparar(a, b) < 0;
  if (op == QLatin1String(">")) return Comparar(a, b) > 0;
  if (op == QLatin1String("<=")) return Comparar(a, b) <= 0;
  if (op == QLatin1String(">=")) return Comparar(a, b) >= 0;
  // Division is left out so that it is done in floating point: 7 / 2 is 3.5.
  if (EsEntero(a) && EsEntero(b) && op != QLatin1String("/")) {
    const qlonglong x = a.toLongLong(), y = b.toLongLong();
    if (op == QLatin1String("+")) return x + y;
    if (op == QLatin1String("-")) return x - y;
    return x * y;
  }
  const double x = Numero(a), y = Numero(b);
  if (op == QLatin1String("+")) return x + y;
  if (op == QLatin1String("-")) return x - y;
  if (op == QLatin1String("*")) return x * y;
  if (y == 0) throw EReporte(QStringLiteral("División por cero"));
  return x / y;
}

// Only a field standing alone as the node gives its display text. Inside arithmetic it has already
// become a plain value and gets the general format.
QString TextoNodo(const TNodoExpresion& n, IContextoExpresion& ctx) {
  if (n.Tipo == TNodoExpresion::nCampo) {
    const TField* f = ctx.Campo(n.Nombre, n.NombreCampo);
    return f ? f->DisplayText() : QString();
  }
  return TextoValorReporte(EvaluarNodo(n, ctx));
}

// Lets a caller read an argument as a bare name without evaluating it; any other node gives an
// empty string.
QString NombreNodo(const TNodoExpresion& n) { return n.Tipo == TNodoExpresion::nNombre ? n.Nombre : QString(); }

namespace {
// Looks for a name or a call anywhere in the tree, ignoring case. A dataset or field name does not
// count: "Clientes.Saldo" does not use "Clientes".
bool UsaNodo(const TNodoExpresion& n, const QString& nombre) {
  if ((n.Tipo == TNodoExpresion::nNombre || n.Tipo == TNodoExpresion::nLlamada) &&
      n.Nombre.compare(nombre, Qt::CaseInsensitive) == 0)
    return true;
  for (const auto& h : n.Hijos)
    if (UsaNodo(*h, nombre)) return true;
  return false;
}
}  // namespace

// Parsing happens here, so bad text throws and no expression exists without a tree.
TExpresion::TExpresion(const QString& texto) : FTexto(texto) { FRaiz = TAnalizador(FTexto).Todo(); }
// Defaulted here because destroying the tree needs the complete TNodoExpresion. A moved-from
// expression has lost its tree and must not be evaluated.
TExpresion::~TExpresion() = default;
TExpresion::TExpresion(TExpresion&&) noexcept = default;
TExpresion& TExpresion::operator=(TExpresion&&) noexcept = default;
QVariant TExpresion::Evaluar(IContextoExpresion& ctx) const { return EvaluarNodo(*FRaiz, ctx); }
QString TExpresion::EvaluarTexto(IContextoExpresion& ctx) const { return TextoNodo(*FRaiz, ctx); }
bool TExpresion::Usa(const QString& nombre) const { return UsaNodo(*FRaiz, nombre); }

// Cuts the text into parts, where a part without an expression is literal. "Total: [a + b] kg"
// gives the literal "Total: ", the expression "a + b" and the literal " kg". A malformed
// expression throws from here.
TPlantillaTexto::TPlantillaTexto(const QString& texto) {
  QString literal;
  int i = 0;
  const int n = int(texto.size());
  while (i < n) {
    if (texto[i] != QLatin1Char('[')) {
      literal += texto[i++];
      continue;
    }
    // find the closing bracket, skipping quoted parts and nested brackets
    int j = i + 1, nivel = 1;
    // Holds the open quote, or null outside quotes, so the bracket in [']'] does not end the
    // expression. A doubled quote closes and reopens at once, which leaves the result right.
    QChar comilla;
    for (; j < n; ++j) {
      const QChar c = texto[j];
      if (!comilla.isNull()) {
        if (c == comilla) comilla = QChar();
      } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
        comilla = c;
      } else if (c == QLatin1Char('[')) {
        ++nivel;
      } else if (c == QLatin1Char(']') && --nivel == 0) {
        break;
      }
    }
    if (j >= n) {  // no closing bracket: plain text
      literal += texto.mid(i);
      break;
    }
    const QString dentro = texto.mid(i + 1, j - i - 1);
    if (dentro.trimmed().isEmpty()) {
      // Empty brackets are kept as written and join the current literal, so "a[ ]b" stays a single
      // part.
      literal += texto.mid(i, j - i + 1);
    } else {
      if (!literal.isEmpty()) FPartes.push_back({literal, nullptr});
      literal.clear();
      FPartes.push_back({{}, std::make_unique<TExpresion>(dentro)});
    }
    i = j + 1;
  }
  if (!literal.isEmpty()) FPartes.push_back({literal, nullptr});
}

QString TPlantillaTexto::Evaluar(IContextoExpresion& ctx) const {
  // Shortcut for a text without expressions, which needs no joining.
  if (FPartes.size() == 1 && !FPartes[0].Expresion) return FPartes[0].Literal;
  QString r;
  for (const TParte& p : FPartes) r += p.Expresion ? p.Expresion->EvaluarTexto(ctx) : p.Literal;
  return r;
}

bool TPlantillaTexto::Usa(const QString& nombre) const {
  for (const TParte& p : FPartes)
    if (p.Expresion && p.Expresion->Usa(nombre)) return true;
  return false;
}

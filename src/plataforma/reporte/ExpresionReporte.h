#pragma once
// Expressions of report texts. A text holds literal parts and [expressions]:
//   "NIT: [QryGnEmpre."NIT_EMPR"]"   "Página: [PAGE#]"   "[COUNT(MasterData1,0)]"
// Grammar (docs/reportes.md): literals 12, 1.5, 'text' ('' for a quote); dataset fields
// Ds."FIELD" or Ds.FIELD; names (system values PAGE#, TOTALPAGES#, DATE, TIME, LINE#, then
// variables); calls Name(arg, ...); operators + - * / = <> < > <= >= and or not, parentheses.
// "+" joins texts when either side is text.
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

class TField;

struct TNodoExpresion;

// What an expression reads while it is evaluated (the preparation supplies it).
class IContextoExpresion {
 public:
  virtual ~IContextoExpresion() = default;
  // The field `campo` of the report dataset `dataset` (nullptr: no current record); raises
  // EReporte when either is unknown.
  virtual TField* Campo(const QString& dataset, const QString& campo) = 0;
  // A system value or variable; raises EReporte when unknown.
  virtual QVariant Nombre(const QString& nombre) = 0;
  // A function call (aggregates, built-ins, registered functions); `args` unevaluated for lazy
  // functions, so it gets the evaluator.
  virtual QVariant Llamar(const QString& nombre, const std::vector<std::unique_ptr<TNodoExpresion>>& args) = 0;
};

// A parsed expression.
class TExpresion {
 public:
  // Raises EReporte with the position when `texto` is not a valid expression.
  explicit TExpresion(const QString& texto);
  ~TExpresion();
  TExpresion(TExpresion&&) noexcept;
  TExpresion& operator=(TExpresion&&) noexcept;
  const QString& Texto() const { return FTexto; }
  QVariant Evaluar(IContextoExpresion& ctx) const;
  // The value as a report shows it (a field alone: its display text).
  QString EvaluarTexto(IContextoExpresion& ctx) const;
  // True when the expression names `nombre` (e.g. TOTALPAGES#), case-insensitive.
  bool Usa(const QString& nombre) const;

 private:
  QString FTexto;
  std::unique_ptr<TNodoExpresion> FRaiz;
};

// Evaluates one argument node of a call (for IContextoExpresion::Llamar).
QVariant EvaluarNodo(const TNodoExpresion& n, IContextoExpresion& ctx);
QString TextoNodo(const TNodoExpresion& n, IContextoExpresion& ctx);
// The bare name of an argument node (COUNT(MasterData1, 0) names its band); empty when not a name.
QString NombreNodo(const TNodoExpresion& n);

// A report text split into literal parts and expressions.
class TPlantillaTexto {
 public:
  explicit TPlantillaTexto(const QString& texto);
  bool EsLiteral() const { return FPartes.size() <= 1 && (FPartes.empty() || !FPartes[0].Expresion); }
  QString Evaluar(IContextoExpresion& ctx) const;
  bool Usa(const QString& nombre) const;

 private:
  struct TParte {
    QString Literal;
    std::unique_ptr<TExpresion> Expresion;
  };
  std::vector<TParte> FPartes;
};

// A value as report texts show it: numbers without needless decimals, dates in the short format.
QString TextoValorReporte(const QVariant& v);

/*
 * Turns field values into SQL conditions and opens link targets, which are either programs that
 * receive the condition as an argument or web addresses that carry it scrambled.
 * ReescribirDireccionWeb reads the K= value back, edits it and scrambles it again, so
 * FStGn_Revolver and FStGn_Desrevolver must stay exact inverses. Missing fields and null values
 * give an empty text, while an unreadable K= value or a failed launch raises an Exception.
 */
#include "Vinculos.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSettings>

#include "Campos.h"
#include "DataSet.h"
#include "Excepciones.h"
#include "FuncionesHost.h"
#include "Lanzador.h"

// Each byte gives exactly three digits, since the sum runs from 157 to 412; that is why no
// separator is needed. "abc" (97, 98, 99) is taken as 97, 99, 98 and becomes "254256255".
QString FStGn_Revolver(const QString& texto) {
  const QByteArray b = texto.toUtf8();
  const int n = int(b.size());
  QString r;
  r.reserve(n * 3);
  for (int i = 0, j = n - 1; i <= j; ++i, --j) {
    r += QString::number(int(quint8(b[i])) + KDesplazamientoRevoltura);
    // With an odd number of bytes both indexes end on the middle one, which must be written only
    // once.
    if (i != j) r += QString::number(int(quint8(b[j])) + KDesplazamientoRevoltura);
  }
  return r;
}

// An empty input passes every check and gives an empty text, not nullopt.
std::optional<QString> FStGn_Desrevolver(const QString& numeros) {
  if (numeros.size() % 3 != 0) return std::nullopt;
  const int n = int(numeros.size() / 3);
  QByteArray b(n, '\0');
  for (int k = 0; k < n; ++k) {
    bool ok = false;
    const QStringView grupo = QStringView(numeros).mid(k * 3, 3);
    // isDigit also accepts digits of other scripts, so the comparison with '9' keeps only ASCII
    // ones; signs and blanks are stopped here too.
    for (QChar c : grupo)
      if (!c.isDigit() || c.unicode() > '9') return std::nullopt;
    const int v = grupo.toInt(&ok) - KDesplazamientoRevoltura;
    // Groups below 157 or above 412 cannot come from a byte.
    if (!ok || v < 0 || v > 255) return std::nullopt;
    // Number k sits at the front (even k) or at the back (odd k) of the original.
    const int pos = k % 2 == 0 ? k / 2 : n - 1 - k / 2;
    b[pos] = char(v);
  }
  return QString::fromUtf8(b);
}

QString TextoSql(const QString& texto) {
  QString t = texto;
  t.replace(QLatin1Char('\''), QLatin1String("''"));
  return QLatin1Char('\'') + t + QLatin1Char('\'');
}

bool EsCampoTexto(const TField* f) {
  return f && (f->DataType() == TFieldType::ftString || f->DataType() == TFieldType::ftFixedChar);
}

QString LiteralCampo(const TField* f) {
  if (!f || f->IsNull()) return {};
  switch (f->DataType()) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
      return QString::number(f->AsLargeInt());
    case TFieldType::ftFloat:
    case TFieldType::ftBCD:
      // QString::number ignores the locale, so the decimal separator is a point, as SQL expects.
      return QString::number(f->AsFloat(), 'g', 15);
    case TFieldType::ftBoolean:
      return f->AsBoolean() ? QStringLiteral("1") : QStringLiteral("0");
    default:
      return TextoSql(f->Text().trimmed());
  }
}

// The display text only decides whether there is a condition; the compared value comes from
// AsString or LiteralCampo.
QString CondicionGrilla(const TField* f) {
  if (!f) return {};
  const QString texto = f->DisplayText();
  if (texto.isEmpty()) return {};
  if (EsCampoTexto(f)) return QStringLiteral("AND UPPER(") + f->FieldName() + QStringLiteral(") = UPPER (") + TextoSql(f->AsString()) + QLatin1Char(')');
  const QString v = LiteralCampo(f);
  if (v.isEmpty()) return {};
  return QStringLiteral("AND ") + f->FieldName() + QLatin1Char('=') + v;
}

int EmpresaVinculo(const TDataSet* ds) {
  if (ds && ds->Active())
    if (TField* f = ds->FindField(QStringLiteral("COD_EMPR")); f && !f->IsNull()) return f->AsInteger();
  return QCoreApplication::instance() ? QCoreApplication::instance()->property("Tag").toInt() : 0;
}

QString ReescribirDireccionWeb(const QString& direccion, int empresa, const QString& condicion) {
  // The parameter is the run of digits after "K=" (preferably a query item of its own).
  static const QRegularExpression KParametro(QStringLiteral("(?:(?<=[?&])|^)K=([0-9]*)"));
  QRegularExpressionMatch m = KParametro.match(direccion);
  qsizetype inicio = -1, largo = 0;
  if (m.hasMatch()) {
    inicio = m.capturedStart(1);
    largo = m.capturedLength(1);
  } else if (const qsizetype k = direccion.indexOf(QLatin1String("K=")); k >= 0) {
    // Reached when no K= opens the address or follows ? or &; the first K= found anywhere is then
    // used, even the end of a longer name such as "TOK=".
    inicio = k + 2;
    while (inicio + largo < direccion.size() && direccion[inicio + largo].isDigit()) ++largo;
  }
  if (inicio < 0) return direccion;
  const std::optional<QString> claro = FStGn_Desrevolver(direccion.mid(inicio, largo));
  if (!claro) throw Exception(QStringLiteral("El parámetro K= de la dirección del vínculo no es válido: ") + direccion);
  QStringList items = claro->split(QLatin1Char('&'));
  if (items.size() >= 3) {
    QString& tercero = items[2];
    qsizetype d = 0;
    while (d < tercero.size() && tercero[d].isDigit()) ++d;
    // With company 7, "12ABC" becomes "7ABC"; an item without leading digits simply gets the
    // number in front.
    tercero = QString::number(empresa) + tercero.mid(d);
  }
  QString texto = items.join(QLatin1Char('&'));
  const QString cita = QLatin1Char('"') + condicion + QLatin1Char('"');
  texto += (texto.count(QLatin1Char('&')) < 6 ? QStringLiteral("&") : QStringLiteral(" ")) + cita;
  QString r = direccion;
  // Only the digits are replaced, so the rest of the address stays as it was. The new value is
  // also digits only and needs no URL escaping.
  r.replace(inicio, largo, FStGn_Revolver(texto));
  return r;
}

bool EsDireccionWeb(const QString& destino) { return destino.toUpper().contains(QLatin1String("HTTP")); }

void IniciarProgramaVinculo(const QString& programa, const QString& condicion) {
  QString error;
  if (!Lanzador().IniciarPrograma(programa, {condicion}, {}, &error))
    throw Exception(QStringLiteral("No fue posible ejecutar ") + programa + QStringLiteral(": ") + error);
}

QString IdentificacionProducto() {
  // The web applications check it; a setting, so an installation whose web side differs can follow it.
  return QSettings(QStringLiteral("Quorvex"), QStringLiteral("Quorvex"))
      .value(QStringLiteral("Vinculos/IdentificacionProducto"), QStringLiteral("Quorvex Orvandel"))
      .toString();
}

QString MensajeSinLibreriaParametros() {
  return QStringLiteral(
      "No ha sido posible encontrar la librería de parámetros Quorvex Orvandel: QOrParams.dll\r"
      "Verifique con el administrador del sistema por favor.");
}

void AbrirDireccionVinculo(const QString& direccion) {
  // This comes first so that an exception here stops the address from being opened.
  SetParamsHost(IdentificacionProducto(), MensajeSinLibreriaParametros());
  QString error;
  if (Lanzador().AbrirDocumento(direccion, &error)) return;
  QString error2;
  if (Lanzador().IniciarPrograma(QStringLiteral("x-www-browser"), {direccion}, {}, &error2)) return;
  // The reason shown is that of the first attempt; the one from x-www-browser is dropped.
  throw Exception(QStringLiteral("No fue posible abrir ") + direccion + QStringLiteral(": ") + error);
}

/*
 * Writes an amount of money in capital Spanish words, followed by its currency words. The
 * ValorEscrito overloads that are not given those words find them first, in textos.ini or in a
 * company row, store them as the current words under a mutex and pass them to the overload that
 * builds the text. That one splits the amount into units and cents, which EnteroEnLetras spells in
 * groups of three digits through Grupo. FijarConjuntoMonto selects the ini section, so it has to
 * run before a call that reads the file.
 */
#include "MontoEscrito.h"

#include <QFileInfo>
#include <QMutex>
#include <cmath>

#include "Campos.h"
#include "DataSet.h"
#include "Excepciones.h"
#include "Ini.h"
#include "Reporte.h"
#include "Rutas.h"

namespace {

// Indexed by digit; entry 0 unused.
const char* const KUnidades[] = {"", "UN", "DOS", "TRES", "CUATRO", "CINCO", "SEIS", "SIETE", "OCHO", "NUEVE"};
const char* const KDecenas[] = {"", "DIEZ", "VEINTE", "TREINTA", "CUARENTA", "CINCUENTA", "SESENTA", "SETENTA",
                                "OCHENTA", "NOVENTA"};
const char* const KCentenas[] = {"", "CIEN", "DOSCIENTOS", "TRESCIENTOS", "CUATROCIENTOS", "QUINIENTOS",
                                 "SEISCIENTOS", "SETECIENTOS", "OCHOCIENTOS", "NOVECIENTOS"};
// Eleven to nineteen, indexed by the units digit.
const char* const KOnceADiecinueve[] = {"", "ONCE", "DOCE", "TRECE", "CATORCE", "QUINCE", "DIECISEIS",
                                        "DIECISIETE", "DIECIOCHO", "DIECINUEVE"};

constexpr double KLimite = 1e15;  // fifteen integer digits: what a double still holds to the unit

// Guards GConjunto and GPalabras. It is not recursive, so no function that locks it may be called
// while it is held.
QMutex GCandado;
int GConjunto = 0;
TPalabrasMoneda GPalabras;  // empty until a textos.ini or a company row is read

QString L(const char* s) { return QString::fromLatin1(s); }

// One group of three digits, higher digits first, each word followed by a blank.
QString Grupo(int g) {
  const int h = g / 100, t = g / 10 % 10, u = g % 10;
  QString r;
  if (h == 1)
    r += (t == 0 && u == 0) ? QStringLiteral("CIEN ") : QStringLiteral("CIENTO  ");
  else if (h > 1)
    r += L(KCentenas[h]) + QLatin1Char(' ');
  // The order of the tests matters: 11 to 19 and the round tens are taken first, so the VEINTI
  // branch sees only 21 to 29 and the "Y" branch 31 to 99. 345 gives "TRESCIENTOS CUARENTA Y CINCO
  // ", and a group of 0 gives an empty text.
  if (t == 1 && u > 0)
    r += L(KOnceADiecinueve[u]) + QLatin1Char(' ');
  else if (t > 0 && u == 0)
    r += L(KDecenas[t]) + QLatin1Char(' ');
  else if (t == 2)
    r += QStringLiteral("VEINTI") + L(KUnidades[u]) + QLatin1Char(' ');
  else if (t > 0)
    r += L(KDecenas[t]) + QStringLiteral(" Y ") + L(KUnidades[u]) + QLatin1Char(' ');
  else if (u > 0)
    r += L(KUnidades[u]) + QLatin1Char(' ');
  return r;
}

TPalabrasMoneda LeerIni(int conjunto) {
  const QString ruta = RutaBase(QStringLiteral("Version/textos.ini"));
  const TPalabrasMoneda d = PalabrasMonedaPredeterminadas();
  // A workstation without the file (a fresh start) writes with the defaults, never with empty words.
  if (!QFileInfo(ruta).isFile()) return d;
  const TIniFile ini(ruta);
  const QString s = SeccionMonto(conjunto);
  return {ini.ReadString(s, QStringLiteral("unidad"), d.Unidad),
          ini.ReadString(s, QStringLiteral("unidades"), d.Unidades),
          ini.ReadString(s, QStringLiteral("Centavos"), d.Centavos),
          ini.ReadString(s, QStringLiteral("terminal"), d.Terminal),
          ini.ReadString(s, QStringLiteral("formato_centavo"), d.FormatoCentavo)};
}

QString Columna(const TDataSet& ds, const char* nombre, const QString& def) {
  // A missing column and a null both fall back to the default, but an empty text that is not null
  // is taken as it stands.
  const TField* f = ds.FindField(L(nombre));
  return f && !f->IsNull() ? f->AsString() : def;
}

}  // namespace

TPalabrasMoneda PalabrasMonedaPredeterminadas() {
  return {QStringLiteral("PESO"), QStringLiteral("PESOS"), QStringLiteral("CENTAVOS"), QStringLiteral("MCTE"),
          QStringLiteral("$U")};
}

void FijarConjuntoMonto(int conjunto) {
  QMutexLocker l(&GCandado);
  GConjunto = conjunto;
}
int ConjuntoMonto() {
  QMutexLocker l(&GCandado);
  return GConjunto;
}
QString SeccionMonto(int conjunto) {
  // Set 1 carries no number: 1 gives "MONTO", 2 gives "MONTO2" and the initial 0 gives "MONTO0".
  return conjunto == 1 ? QStringLiteral("MONTO") : QStringLiteral("MONTO") + QString::number(conjunto);
}

TPalabrasMoneda PalabrasMonedaActuales() {
  QMutexLocker l(&GCandado);
  return GPalabras;
}
void ReiniciarPalabrasMoneda() {
  QMutexLocker l(&GCandado);
  GPalabras = {};
}

QString EnteroEnLetras(qint64 n) {
  if (n < 0 || double(n) >= KLimite) throw Exception(QStringLiteral("El número %1 no se puede escribir en letras.").arg(n));
  const bool conMillones = n >= 1000000;
  // Lowest group first: 1234567 gives g[0] = 567, g[1] = 234 and g[2] = 1. Five groups are enough
  // because of the limit checked above. The loop uses `n` up, so `conMillones` has to be taken
  // before it. Zero comes out as an empty text, which callers must handle.
  int g[5];
  for (int i = 0; i < 5; ++i, n /= 1000) g[i] = int(n % 1000);
  QString r;
  if (g[4]) r += Grupo(g[4]) + (g[4] == 1 ? QStringLiteral("BILLON ") : QStringLiteral("BILLONES "));
  if (g[3]) r += Grupo(g[3]) + QStringLiteral("MIL ");
  // Thousands of millions need the millions word even when g[2] is zero: 2000000000 has g[3] = 2
  // and gives "DOS MIL MILLONES DE ".
  if (g[2] || g[3]) {
    r += Grupo(g[2]);
    // One million, whatever stands above it: the whole millions part decides, not the length.
    r += g[3] == 0 && g[2] == 1 ? QStringLiteral("MILLON ") : QStringLiteral("MILLONES ");
  }
  // Billions with no millions take the "DE" after the billions word.
  if (conMillones && g[1] == 0 && g[0] == 0) r += QStringLiteral("DE ");
  if (g[1]) r += Grupo(g[1]) + QStringLiteral("MIL ");
  r += Grupo(g[0]);
  return r;
}

QString ValorEscrito(double amount, const TPalabrasMoneda& p) {
  if (!std::isfinite(amount))
    throw Exception(QStringLiteral("El valor no es un número y no se puede escribir en letras."));
  if (std::fabs(amount) >= KLimite)
    throw Exception(QStringLiteral("El valor %1 es demasiado grande para escribir en letras.")
                        .arg(QString::number(amount, 'g', 17)));
  const double absoluto = std::fabs(amount);
  qint64 entero = qint64(std::trunc(absoluto));
  // llround takes halves away from zero, so 2.875 gives 88 cents. 1999.999 gives 100 cents, which
  // the next step turns into 2000 units and no cents.
  qint64 centavos = std::llround((absoluto - double(entero)) * 100);
  if (centavos >= 100) {  // 0.995 and up: the next unit
    ++entero;
    centavos -= 100;
  }
  // Tested after rounding, so -0.004 also ends here, without "MENOS" and without the closing
  // asterisks.
  if (entero == 0 && centavos == 0)
    return QStringLiteral("CERO ") + p.Unidades + QLatin1Char(' ') + p.Terminal;
  if (double(entero) >= KLimite)
    throw Exception(QStringLiteral("El valor %1 es demasiado grande para escribir en letras.")
                        .arg(QString::number(amount, 'g', 17)));

  const QString signo = amount < 0 ? QStringLiteral("MENOS ") : QString();
  // Cents alone are written after "CERO", not after nothing.
  const QString letras = entero == 0 ? QStringLiteral("CERO ") : EnteroEnLetras(entero);
  QString textoCentavos;
  if (centavos != 0) {
    const QString numero = QString::number(centavos);
    // "$U" is tested first because it holds a U too; it asks for the cents in words. In other
    // formats the first U gives way to the digits: "U/100" with 50 cents gives "CON 50/100 "
    // before the cents word.
    if (p.FormatoCentavo == QLatin1String("$U")) {
      textoCentavos = QStringLiteral("CON ") + EnteroEnLetras(centavos) + p.Centavos + QLatin1Char(' ');
    } else if (const qsizetype u = p.FormatoCentavo.indexOf(QLatin1Char('U')); u >= 0) {
      QString f = p.FormatoCentavo;
      f.replace(u, 1, numero);
      textoCentavos = QStringLiteral("CON ") + f + QLatin1Char(' ') + p.Centavos + QLatin1Char(' ');
    } else {
      textoCentavos = QStringLiteral("CON ") + numero + p.Centavos + QLatin1Char(' ');
    }
  }
  // `letras` already ends in a blank, so none is added before the currency word. With the default
  // words 21.5 gives "VEINTIUN PESOS CON CINCUENTA CENTAVOS  MCTE *****", with two blanks before
  // the closing word.
  return signo + letras + p.Unidades + QLatin1Char(' ') + textoCentavos + QLatin1Char(' ') + p.Terminal +
         QStringLiteral(" *****");
}

QString ValorEscrito(double amount) {
  const int conjunto = ConjuntoMonto();
  TPalabrasMoneda p = LeerIni(conjunto);
  {
    // The file is read before the lock is taken, so other threads do not wait for it. The text is
    // built from the local `p`, not from GPalabras, which another thread may replace meanwhile.
    QMutexLocker l(&GCandado);
    GPalabras = p;
  }
  return ValorEscrito(amount, p);
}

QString ValorEscrito(double amount, const TDataSet& empresa) {
  const TPalabrasMoneda d = PalabrasMonedaPredeterminadas();
  const TPalabrasMoneda p{Columna(empresa, "UNI_DADE", d.Unidad), Columna(empresa, "UNI_DADS", d.Unidades),
                          Columna(empresa, "CEN_TAVO", d.Centavos), Columna(empresa, "TER_MINA", d.Terminal),
                          Columna(empresa, "FOR_CTVO", d.FormatoCentavo)};
  {
    QMutexLocker l(&GCandado);
    GPalabras = p;
  }
  return ValorEscrito(amount, p);
}

TFuncionReporte FuncionReporteValorEscrito() {
  TFuncionReporte f;
  f.Nombre = QStringLiteral("ValorEscrito");
  f.Categoria = QStringLiteral("Funciones Quorvex");
  f.Descripcion = QStringLiteral("Convierte un valor numérico a Letras");
  f.Declaracion = QStringLiteral("Function ValorEscrito(pExValor:Extended):string;");
  // Reports use the overload that reads textos.ini, so a company row plays no part here. Only the
  // first argument is read, and text that converts to a number is accepted.
  f.Llamar = [](const QVariantList& a) -> QVariant {
    bool ok = false;
    const double v = a.isEmpty() ? 0 : a.first().toDouble(&ok);
    if (a.isEmpty() || !ok) throw Exception(QStringLiteral("ValorEscrito espera un valor numérico."));
    return ValorEscrito(v);
  };
  return f;
}

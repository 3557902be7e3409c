#pragma once
// Money amounts in words, as cheques and certificates print them: the amount in Spanish capitals,
// the currency unit, the cents, a closing word and a row of asterisks ("UN MIL QUINIENTOS PESOS CON
// CINCUENTA CENTAVOS  MCTE *****").
//
// The currency words come from the workstation's "Version/textos.ini" (section "MONTO" + the amount
// set; set 1 is "MONTO" alone), read before every conversion; while that file is missing the
// defaults hold. A company row of GN_EMPRE may give them instead.
//
// Amounts are read as the double holds them: integer part truncated, cents the nearest integer of
// the fraction times 100 (99.5 cents and up carry into the integer part). Magnitudes of 10^15 and
// more, NaN and infinities cannot be written and raise an Exception.
#include <QString>

class TDataSet;
struct TFuncionReporte;

struct TPalabrasMoneda {
  QString Unidad;          // singular (read, never written)
  QString Unidades;        // plural
  QString Centavos;        // cents word
  QString Terminal;        // closing word
  QString FormatoCentavo;  // "$U": cents in words; another text with "U": the number in its place
  bool operator==(const TPalabrasMoneda&) const = default;
};

// The defaults of missing keys and null columns: PESO, PESOS, CENTAVOS, MCTE, "$U".
TPalabrasMoneda PalabrasMonedaPredeterminadas();

// The amount set chosen for the module (0 unless set) and the section it reads.
void FijarConjuntoMonto(int conjunto);
int ConjuntoMonto();
QString SeccionMonto(int conjunto);

// The currency words of the last conversion (what a missing file keeps).
TPalabrasMoneda PalabrasMonedaActuales();
// Back to the empty words of a fresh start (tests).
void ReiniciarPalabrasMoneda();

// The amount in words with the currency words of textos.ini.
QString ValorEscrito(double amount);
// The same with the currency words of the current row of a GN_EMPRE dataset (UNI_DADE, UNI_DADS,
// CEN_TAVO, TER_MINA, FOR_CTVO; defaults for null or missing columns).
QString ValorEscrito(double amount, const TDataSet& empresa);
// The conversion alone, with the given words.
QString ValorEscrito(double amount, const TPalabrasMoneda& palabras);

// An integer of up to fifteen digits in words, each word followed by a blank ("CIENTO  UN ");
// empty for 0.
QString EnteroEnLetras(qint64 n);

// The report function "ValorEscrito(pExValor)" with its designer texts.
TFuncionReporte FuncionReporteValorEscrito();

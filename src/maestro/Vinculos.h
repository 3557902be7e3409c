#pragma once
// What the grid's column links and the labels' information links share: the suite's reversible
// text scrambling of web parameters, the conditions sent to the target, the rewrite of a web
// address for the current record and the opening of targets.
#include <QString>
#include <QStringList>
#include <optional>

class TDataSet;
class TField;

// The scrambling. Each UTF-8 byte of the text plus `KDesplazamientoRevoltura` gives a number of
// three digits; the numbers are taken alternately from the front and from the back ("abcde" is
// ordered a e b d c) and written one after the other.
inline constexpr int KDesplazamientoRevoltura = 157;
QString FStGn_Revolver(const QString& texto);
// The text back; nothing when `numeros` is not a scrambled text (length, digits or range).
std::optional<QString> FStGn_Desrevolver(const QString& numeros);

// A text as a quoted SQL literal: 'it''s'.
QString TextoSql(const QString& texto);
// True for the fields compared as text (UPPER on both sides).
bool EsCampoTexto(const TField* f);
// The value of a non-text field as the target's condition compares it: the plain number for
// numeric and boolean fields (never the display format), a quoted literal of the text otherwise.
// Empty for a null value.
QString LiteralCampo(const TField* f);

// The grid's condition for a linked column: "AND UPPER(F) = UPPER ('v')" for text fields,
// "AND F=v" for others, empty when the display text is empty.
QString CondicionGrilla(const TField* f);

// The company a web target opens on: the record's COD_EMPR, else the application's company.
int EmpresaVinculo(const TDataSet* ds);

// Rewrites a web address for a record: the scrambled text after "K=" is read back, the leading
// digits of its third '&' item become `empresa`, the condition is appended in double quotes
// (after '&' while the text holds fewer than six '&', else after a blank), and the result is
// scrambled again. An address without "K=" is returned unchanged. Raises an Exception when the
// text after "K=" is not a scrambled text.
QString ReescribirDireccionWeb(const QString& direccion, int empresa, const QString& condicion);

// True for a target that is a web address ("HTTP" anywhere, in any case).
bool EsDireccionWeb(const QString& destino);

// Starts a program target with the condition as its one argument (the platform passed it in
// double quotes). Raises an Exception with the launcher's reason when it cannot be started.
void IniciarProgramaVinculo(const QString& programa, const QString& condicion);

// Opens a web address in the desktop's browser after handing the product identification to the
// host's parameter library (SetParams of QOrParams); when the default browser cannot be reached,
// `x-www-browser` is tried. Raises the parameter library's message when it is missing, the
// launcher's reason otherwise.
void AbrirDireccionVinculo(const QString& direccion);

// The product identification handed to the host's parameter library before a web address opens.
QString IdentificacionProducto();
// The message raised when the host's parameter library cannot be loaded.
QString MensajeSinLibreriaParametros();

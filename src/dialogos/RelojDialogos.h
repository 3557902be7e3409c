#pragma once
// The clock of the wait and progress windows (monotonic milliseconds, so a change of the wall clock
// never shows a negative time) and the time formats they show.
#include <QString>
#include <functional>

// Milliseconds of a monotonic clock; tests put a clock of their own in place (an empty function
// goes back to the real one).
qint64 AhoraDialogosMs();
void FijarRelojDialogos(std::function<qint64()> reloj);

// h"h":nn"m":ss"s": "0h:00m:05s", "26h:03m:00s" (hours are not cut at a day).
QString TextoHorasDialogo(qint64 ms);
// Minutes, "m:", seconds, "s:", milliseconds, "ms": "00m:00s:00ms", "01m:05s:250ms".
QString TextoDuracionItem(qint64 ms);
// Thousands separated by '.', as the suite writes them in Spanish: "16.318.252".
QString MilesConPuntos(qint64 n);

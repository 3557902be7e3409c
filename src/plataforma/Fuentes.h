#pragma once
// The module's windows are laid out for one font (the suite's Arial 8 pt, metric-compatible with
// Liberation Sans). Every top-level window of the module takes it through `AplicarFuenteModulo`, so a
// test can raise the size in one place (`FijarTamanoFuenteModulo`) and check that nothing clips.
#include <QFont>

class QWidget;

// Liberation Sans at `puntos` (the module's size when 0). Falls back to any sans-serif face.
QFont FuenteModulo(double puntos = 0);

// The module's point size: 8 unless a test or a user setting changed it.
double TamanoFuenteModulo();
void FijarTamanoFuenteModulo(double puntos);

// Sets the module's font on a window (children inherit it through Qt's font propagation).
void AplicarFuenteModulo(QWidget* ventana);

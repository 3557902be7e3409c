/*
 * Builds the module's font from one process-wide point size; a size of zero or less falls back to
 * that size or its default.
 */
#include "Fuentes.h"

#include <QWidget>

namespace {
double gTamanoFuente = 8;
}

QFont FuenteModulo(double puntos) {
  QFont f(QStringLiteral("Liberation Sans"));
  f.setStyleHint(QFont::SansSerif);
  f.setPointSizeF(puntos > 0 ? puntos : gTamanoFuente);
  return f;
}

double TamanoFuenteModulo() { return gTamanoFuente; }

void FijarTamanoFuenteModulo(double puntos) { gTamanoFuente = puntos > 0 ? puntos : 8; }

void AplicarFuenteModulo(QWidget* ventana) {
  if (ventana) ventana->setFont(FuenteModulo());
}

// The test main: one QApplication (offscreen unless told otherwise) for widget and data tests.
#include <gtest/gtest.h>

#include <QApplication>

#include "BasesPrueba.h"
#include "ComprobacionesLexicas.h"
#include "Proceso.h"

int main(int argc, char** argv) {
  PrepararProceso();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (CarpetaPruebas().isEmpty()) return 1;
  // A whole run with the tokenizer's checks off: what the database's walls refuse on their own.
  if (qEnvironmentVariable("QVX_SIN_COMPROBACIONES_LEXICAS") == QLatin1String("1")) FijarComprobacionesLexicas(false);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

// The test main: one QApplication (offscreen unless told otherwise) for widget and data tests.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include "Proceso.h"

int main(int argc, char** argv) {
  PrepararProceso();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Packed mailbox passwords use a key of this run's own, never the user's installation key.
  QTemporaryDir claves;
  if (!qEnvironmentVariableIsSet("QVX_CLAVE_BUZON") && !qEnvironmentVariableIsSet("QVX_ARCHIVO_CLAVE_BUZON"))
    qputenv("QVX_ARCHIVO_CLAVE_BUZON", QFile::encodeName(claves.filePath(QStringLiteral("clave-buzon.key"))));
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

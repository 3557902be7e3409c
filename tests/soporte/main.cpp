// The test main: one QApplication (offscreen unless told otherwise) for widget and data tests.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>

#include "Proceso.h"

int main(int argc, char** argv) {
  PrepararProceso();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Packed mailbox passwords use the tests' own key, never the user's installation key; one file
  // for every test process, since the cached demo databases hold passwords packed with it.
  if (!qEnvironmentVariableIsSet("QVX_CLAVE_BUZON") && !qEnvironmentVariableIsSet("QVX_ARCHIVO_CLAVE_BUZON"))
    qputenv("QVX_ARCHIVO_CLAVE_BUZON", QFile::encodeName(QDir::tempPath() + QStringLiteral("/qvx-pruebas/clave-buzon.key")));
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

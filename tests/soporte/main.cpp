// The test main: one QApplication (offscreen unless told otherwise) for widget and data tests.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <optional>

#include "Proceso.h"

int main(int argc, char** argv) {
  PrepararProceso();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Every run has a folder of its own (scripts/test makes one and names it in QVX_PRUEBAS_DIR, so
  // the test programs of one run share the cached demo databases); a program started by hand gets
  // one for itself. Nothing goes to a fixed path that another run could share.
  std::optional<QTemporaryDir> propia;
  if (qEnvironmentVariableIsEmpty("QVX_PRUEBAS_DIR")) {
    propia.emplace(QDir::tempPath() + QStringLiteral("/qvx-pruebas-XXXXXX"));
    if (!propia->isValid()) {
      std::fprintf(stderr, "No se pudo crear la carpeta temporal de las pruebas: %s\n", qPrintable(propia->errorString()));
      return 1;
    }
    qputenv("QVX_PRUEBAS_DIR", QFile::encodeName(propia->path()));
  }
  // Packed mailbox passwords use the run's own key, never the user's installation key; one file
  // for every test process of the run, since the cached demo databases hold passwords packed with it.
  if (!qEnvironmentVariableIsSet("QVX_CLAVE_BUZON") && !qEnvironmentVariableIsSet("QVX_ARCHIVO_CLAVE_BUZON"))
    qputenv("QVX_ARCHIVO_CLAVE_BUZON", qgetenv("QVX_PRUEBAS_DIR") + "/clave-buzon.key");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

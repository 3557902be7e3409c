/*
 * Loads Qt's Spanish base catalogue from a configurable folder and installs it in the running
 * application, noting success in a dynamic property of the application object that a later call
 * reads first.
 */
#include "TraduccionesQt.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <QVariant>

namespace {
// Marks the application, so that a second call installs nothing more.
constexpr const char* KMarca = "qvxTraduccionesQt";
}  // namespace

QString CarpetaTraduccionesQt() {
  const QString propia = qEnvironmentVariable("QVX_TRADUCCIONES_QT").trimmed();
  return propia.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : propia;
}

bool InstalarTraduccionesQt() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return false;
  if (app->property(KMarca).toBool()) return true;
  auto* t = new QTranslator(app);
  // Either failure deletes the translator and leaves the mark unset, so a later call tries again.
  if (!t->load(QStringLiteral("qtbase_es"), CarpetaTraduccionesQt()) || !QCoreApplication::installTranslator(t)) {
    delete t;
    return false;
  }
  app->setProperty(KMarca, true);
  return true;
}

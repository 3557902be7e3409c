/*
 * Redirects process-wide state for a form test; the service returned by the first function is what
 * the second needs to put back.
 */
#include "EntornoForma.h"

#include <QSettings>
#include <QStandardPaths>

#include "Rutas.h"

std::shared_ptr<IServicioDialogos> PrepararEntornoForma(const QTemporaryDir& carpeta, std::shared_ptr<TDialogosPrueba> guion) {
  QStandardPaths::setTestModeEnabled(true);
  FijarCarpetaBase(carpeta.path());
  // Paths are kept per format, hence two calls; QSettings objects created earlier keep their old
  // location.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, carpeta.path() + "/config");
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, carpeta.path() + "/config");
  return FijarDialogos(std::move(guion));
}

void RestaurarEntornoForma(const std::shared_ptr<IServicioDialogos>& anterior) {
  if (anterior) FijarDialogos(anterior);
  FijarCarpetaBase(QString());
}

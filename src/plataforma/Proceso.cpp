/*
 * Gives TZ a value only when the environment has none.
 */
#include "Proceso.h"

#include <QByteArray>
#include <QtGlobal>

void PrepararProceso() {
  if (!qEnvironmentVariableIsSet("TZ")) qputenv("TZ", ":/etc/localtime");
}

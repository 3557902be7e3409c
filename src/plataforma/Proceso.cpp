#include "Proceso.h"

#include <QByteArray>
#include <QtGlobal>

void PrepararProceso() {
  if (qEnvironmentVariableIsEmpty("TZ")) qputenv("TZ", ":/etc/localtime");
}

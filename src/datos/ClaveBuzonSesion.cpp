#include "ClaveBuzonSesion.h"

#include "Excepciones.h"
#include "IAppServer.h"

QString ClaveBuzonSesion(IAppServer& servidor) {
  QVariantList respuesta;
  const int estado = servidor.Generic({QStringLiteral("ClaveBuzonSesion")}, respuesta);
  if (estado != 0) throw Exception(respuesta.value(0).toString());
  return respuesta.value(1).toString();
}

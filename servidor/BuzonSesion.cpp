#include "BuzonSesion.h"

#include <QSqlQuery>

#include "ClaveBuzon.h"
#include "Excepciones.h"
#include "ServidorAplicacion.h"

QString ClaveBuzonDeLaSesion(TServidorAplicacion& servidor) {
  const TSesionServidor& sesion = servidor.Sesion();
  if (!sesion.Autenticado || sesion.Usuario.trimmed().isEmpty())
    throw EAppServerError(QStringLiteral("La clave del buzón solo se entrega a un usuario que inició sesión."));
  if (!servidor.Opciones().CanalConfidencial)
    throw EAppServerError(QStringLiteral("La clave del buzón no se entrega por una conexión sin cifrar desde otro equipo: "
                                         "configure TLS en el servicio (--cert y --key)."));
  // GN_USUAR is the session's client view: it shows the stored value of the session's own user only.
  QSqlQuery q = servidor.Motor().Ejecutar(QStringLiteral("SELECT PAS_MBOX FROM GN_USUAR WHERE UPPER(COD_USUA) = UPPER(?)"),
                                          {sesion.Usuario});
  const QString guardada = q.next() ? q.value(0).toString() : QString();
  // A value without the mark was stored in clear by the suite itself and is used as it is.
  if (!guardada.startsWith(QLatin1Char('`'))) return guardada;
  QString error;
  const std::optional<QString> clara = DesempacarClaveBuzon(guardada.mid(1), sesion.Usuario, &error);
  if (!clara) throw EAppServerError(QStringLiteral("La clave guardada del buzón de %1 no se pudo abrir: %2.").arg(sesion.Usuario, error));
  return *clara;
}

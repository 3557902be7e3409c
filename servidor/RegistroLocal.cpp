/*
 * Chooses the local server's database and registers a factory that builds a new application server
 * per call. The first call prepares the database through a temporary engine, destroyed before that
 * server is made.
 */
#include "RegistroLocal.h"

#include <QMutex>

#include "ArchivosPrivados.h"
#include "DatosDemo.h"
#include "RegistroClases.h"
#include "Rutas.h"

// The identity is repeated here (not included) because the server does not depend on the module.
static const char* const KGuidLocal = "{C5E02943-E403-45E1-893B-F172BBC41E6B}";
static const char* const KProgIdLocal = "QPzOrbelBD.QPzOrbel";

TConfigMotor ConfigServidorLocal() {
  const QString url = qEnvironmentVariable("QVX_DB");
  // A value of only blanks counts as unset.
  if (!url.trimmed().isEmpty()) return TConfigMotor::DesdeUrl(url);
  TConfigMotor c;
  c.Archivo = CarpetaBase() + QStringLiteral("/quorvex-demo.sqlite");
  PrepararBaseSQLitePrivada(c.Archivo, true);
  return c;
}

void RegistrarServidorLocal(const TConfigMotor& config, TOpcionesServidor opciones) {
  // Shared pointers, so copies of the factory use one flag and one lock after this function
  // returns.
  auto preparado = std::make_shared<bool>(false);
  auto mutex = std::make_shared<QMutex>();
  TRegistroClases::Global().Registrar(
      {QUuid::fromString(QLatin1String(KGuidLocal)), QString::fromLatin1(KProgIdLocal),
       [config, opciones, preparado, mutex](const QString&) -> IAppServerPtr {
         {
           QMutexLocker l(mutex.get());
           if (!*preparado) {
             TMotor m(config);
             m.CrearEsquema();
             // PostgreSQL gets the schema but no demo rows. If anything here throws, the flag
             // stays false and the next connection tries again.
             if (config.Tipo == TTipoMotor::SQLite && !TieneDatos(m)) CrearDatosDemo(m);
             *preparado = true;
           }
         }
         return std::make_shared<TServidorAplicacion>(config, opciones);
       }});
}

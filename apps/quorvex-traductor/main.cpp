// quorvex-traductor: the translation service for development, on this machine's loopback.
//   quorvex-traductor [--puerto 54310] [--anfitrion 127.0.0.1] [--carpeta <folder of translations>]
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include "ServicioTraduccion.h"
#include "LineaOrdenes.h"
#include "TraduccionesQt.h"

// Loads Qt's translations before the parser runs, so that its built-in texts come out in Spanish.
// The service is a local object made after `app`, so it is destroyed, and thereby stopped, before
// the application object goes.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationVersion(QStringLiteral(PROJECT_VERSION_TEXT));
  InstalarTraduccionesQt();  // the parser's own words (usage, options) in Spanish
  QCommandLineParser p;
  p.setApplicationDescription(QStringLiteral("Servicio de traducción de idiomas para desarrollo"));
  AgregarAyudaYVersion(p);
  p.addOption({QStringLiteral("puerto"), QStringLiteral("Puerto (0: uno libre)."), QStringLiteral("puerto"), QStringLiteral("54310")});
  p.addOption({QStringLiteral("anfitrion"), QStringLiteral("Dirección en que escucha."), QStringLiteral("dirección"),
               QStringLiteral("127.0.0.1")});
  p.addOption({QStringLiteral("carpeta"), QStringLiteral("Carpeta de traducciones (<idioma>/<programa>.json)."),
               QStringLiteral("carpeta"), QStringLiteral(QVX_TRADUCCIONES)});
  ProcesarLineaOrdenes(p, app);

  TServicioTraduccion servicio(p.value(QStringLiteral("carpeta")));
  QTextStream out(stdout);
  try {
    // Port 0 asks for a free one. A failure arrives as an exception and ends the program with code
    // 1 before the event loop starts.
    servicio.Iniciar(p.value(QStringLiteral("anfitrion")), p.value(QStringLiteral("puerto")).toInt());
  } catch (const std::exception& e) {
    QTextStream(stderr) << "No se pudo iniciar el servicio: " << e.what() << Qt::endl;
    return 1;
  }
  // The address is asked for only after Iniciar: with --puerto 0 the real port is not known
  // earlier. Qt::endl also flushes, so a program reading this through a pipe sees the line at
  // once.
  out << "Servicio de traducción en " << servicio.Url() << " (" << p.value(QStringLiteral("carpeta")) << ")" << Qt::endl;
  return app.exec();
}

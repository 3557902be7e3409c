// quorvex: the host program. Asks for the session, loads the module and shows its window.
#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QSettings>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Anfitrion.h"
#include "Proceso.h"

namespace {

bool SoloTexto(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    for (const char* o : {"-h", "--help", "-v", "--version"})
      if (std::strcmp(argv[i], o) == 0) return true;
  return false;
}

// Without a screen Qt aborts with its own English text; say it first, in the user's terms.
bool HayPantalla(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-platform") == 0) return true;
  for (const char* v : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
    if (!qEnvironmentVariableIsEmpty(v)) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  PrepararProceso();
  // Help and version need no screen.
  const bool soloTexto = SoloTexto(argc, argv);
  if (!soloTexto && !HayPantalla(argc, argv)) {
    std::fprintf(stderr,
                 "quorvex: no hay una pantalla gráfica (DISPLAY o WAYLAND_DISPLAY vacías). Inicie el programa "
                 "desde la sesión gráfica, o con QT_QPA_PLATFORM=offscreen para pruebas.\n");
    return 2;
  }
  std::unique_ptr<QCoreApplication> aplicacion(soloTexto ? new QCoreApplication(argc, argv)
                                                                      : new QApplication(argc, argv));
  QCoreApplication& app = *aplicacion;
  QCoreApplication::setOrganizationName(QStringLiteral("Quorvex"));
  QCoreApplication::setApplicationName(QStringLiteral("quorvex"));
  QCoreApplication::setApplicationVersion(QStringLiteral(PROJECT_VERSION_TEXT));

  QCommandLineParser p;
  p.setApplicationDescription(QStringLiteral(
      "Programa anfitrión de Quorvex: pide la sesión, carga el módulo de asignación de niveles y muestra su "
      "ventana.\nLos valores se leen de --config (sección [Sesion]) y las opciones los reemplazan. La clave "
      "se pide siempre en la ventana de ingreso."));
  // Own help and version options: Qt's own texts are English.
  const QCommandLineOption oAyuda({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Muestra esta ayuda."));
  const QCommandLineOption oVersionPrograma({QStringLiteral("v"), QStringLiteral("version")},
                                            QStringLiteral("Muestra la versión del programa."));
  const QCommandLineOption oConfig(QStringLiteral("config"), QStringLiteral("Archivo de valores de la sesión (INI)."),
                                   QStringLiteral("archivo"));
  const QCommandLineOption oModulo(QStringLiteral("modulo"), QStringLiteral("Ruta de la librería del módulo."),
                                   QStringLiteral("ruta"));
  const QCommandLineOption oProtocolo(QStringLiteral("protocolo"), QStringLiteral("LOCAL (por omisión) o DCOM."),
                                      QStringLiteral("protocolo"));
  const QCommandLineOption oServidor(QStringLiteral("servidor"),
                                     QStringLiteral("Servidor de aplicaciones para DCOM (equipo:puerto o URL)."),
                                     QStringLiteral("servidor"));
  const QCommandLineOption oUsuario(QStringLiteral("usuario"), QStringLiteral("Usuario."), QStringLiteral("usuario"));
  const QCommandLineOption oTipo(QStringLiteral("tipo-usuario"),
                                 QStringLiteral("Cadena de tipo de usuario: empresa, letra C/D/A y nueve derechos S/N."),
                                 QStringLiteral("texto"));
  const QCommandLineOption oFiltro(QStringLiteral("filtro"), QStringLiteral("Filtro del anfitrión (tipo de aplicación y condición)."),
                                   QStringLiteral("texto"));
  const QCommandLineOption oVersion(QStringLiteral("version-cliente"), QStringLiteral("Versión del cliente."),
                                    QStringLiteral("versión"));
  const QCommandLineOption oFecha(QStringLiteral("fecha-cliente"), QStringLiteral("Fecha de la versión del cliente."),
                                  QStringLiteral("fecha"));
  const QCommandLineOption oClaveLogin(QStringLiteral("clave-login"), QStringLiteral("Valor de ingreso del anfitrión (opaco)."),
                                       QStringLiteral("valor"));
  p.addOptions({oAyuda, oVersionPrograma, oConfig, oModulo, oProtocolo, oServidor, oUsuario, oTipo, oFiltro, oVersion, oFecha, oClaveLogin});
  if (!p.parse(app.arguments())) {
    const QStringList desconocidas = p.unknownOptionNames();
    std::fprintf(stderr, "quorvex: %s\n",
                 qUtf8Printable(desconocidas.isEmpty() ? QStringLiteral("falta el valor de una opción.")
                                                       : QStringLiteral("opción desconocida: ") + desconocidas.join(u' ')));
    std::fprintf(stderr, "Vea: quorvex --help\n");
    return 2;
  }
  if (p.isSet(oAyuda)) {
    QString ayuda = p.helpText();
    ayuda.replace(QLatin1String("Usage: "), QLatin1String("Uso: ")).replace(QLatin1String("Options:"), QLatin1String("Opciones:"));
    ayuda.replace(QLatin1String("[options]"), QLatin1String("[opciones]"));
    std::fputs(qUtf8Printable(ayuda), stdout);
    return 0;
  }
  if (p.isSet(oVersionPrograma)) {
    std::printf("quorvex %s\n", qUtf8Printable(QCoreApplication::applicationVersion()));
    return 0;
  }

  if (p.isSet(oConfig) && !QFileInfo::exists(p.value(oConfig))) {
    std::fprintf(stderr, "quorvex: no existe el archivo %s\n", qPrintable(p.value(oConfig)));
    return 2;
  }
  QSettings ini(p.isSet(oConfig) ? p.value(oConfig) : QString(), QSettings::IniFormat);
  auto valor = [&](const QCommandLineOption& o, const char* clave, const QString& omision) {
    if (p.isSet(o)) return p.value(o);
    if (p.isSet(oConfig)) return ini.value(QStringLiteral("Sesion/") + QLatin1String(clave), omision).toString();
    return omision;
  };
  TDatosSesion s;
  s.Protocolo = valor(oProtocolo, "Protocolo", QStringLiteral("LOCAL")).toUpper();
  s.Servidor = valor(oServidor, "Servidor", QString());
  s.Usuario = valor(oUsuario, "Usuario", QString());
  // The rights that count are the server's (its login answer); the host's string only names the
  // company and the user type, so by default it grants nothing.
  s.TipoUsuario = valor(oTipo, "TipoUsuario", QStringLiteral("1CNNNNNNNNN"));
  s.Filtro = valor(oFiltro, "Filtro", QString());
  s.ClaveLogin = valor(oClaveLogin, "ClaveLogin", QString());
  const QString version = valor(oVersion, "VersionCliente", QCoreApplication::applicationVersion());
  const QString fecha = valor(oFecha, "FechaCliente", QString());
  s.Version = fecha.isEmpty() ? version : version + u';' + fecha;

  auto modulo = std::make_shared<TModuloHost>(TModuloHost::RutaModulo(valor(oModulo, "Modulo", QString())));
  TAnfitrion anfitrion(modulo, s);
  if (!anfitrion.Iniciar()) return 0;
  return app.exec();
}

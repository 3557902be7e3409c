/*
 * Turns the command line, an optional INI file and the remembered last session into one
 * TLineaAnfitrion that tells the caller what to do. Parsing never ends the process: help, version
 * and errors come back as an action with its text, and the caller prints it and picks the exit
 * code. The last session lives in a per-user QSettings store that one function writes after a
 * successful login and the other reads as the weakest source. Both must therefore use the same
 * store, group and key names.
 */
#include "LineaAnfitrion.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QSettings>

#include "Ini.h"

// The three keys are the ones LeerLineaAnfitrion looks up through `anterior`; renaming one here
// without the other makes the remembered value disappear. The QSettings object writes its pending
// changes at the latest when it is destroyed at the end of this function.
void GuardarUltimaSesion(const TDatosSesion& s) {
  QSettings a(QStringLiteral("Quorvex"), QStringLiteral("quorvex"));
  a.beginGroup(QStringLiteral("UltimaSesion"));
  a.setValue(QStringLiteral("Protocolo"), s.Protocolo);
  a.setValue(QStringLiteral("Servidor"), s.Servidor);
  a.setValue(QStringLiteral("Usuario"), s.Usuario);
}

// Works in a fixed order: syntax, stray arguments, help, version, the settings file, then the
// values. Each early return leaves the session at its defaults, so `Sesion` and `Modulo` count
// only when the action is Iniciar.
TLineaAnfitrion LeerLineaAnfitrion(const QStringList& argumentos, const QString& versionPrograma) {
  TLineaAnfitrion r;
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
  const QCommandLineOption oFiltro(QStringLiteral("filtro"),
                                   QStringLiteral("Filtro del anfitrión (tipo de aplicación y condición)."),
                                   QStringLiteral("texto"));
  const QCommandLineOption oVersion(QStringLiteral("version-cliente"), QStringLiteral("Versión del cliente."),
                                    QStringLiteral("versión"));
  const QCommandLineOption oFecha(QStringLiteral("fecha-cliente"), QStringLiteral("Fecha de la versión del cliente."),
                                  QStringLiteral("fecha"));
  const QCommandLineOption oClaveLogin(QStringLiteral("clave-login"),
                                       QStringLiteral("Valor de ingreso del anfitrión (opaco)."), QStringLiteral("valor"));
  p.addOptions({oAyuda, oVersionPrograma, oConfig, oModulo, oProtocolo, oServidor, oUsuario, oTipo, oFiltro, oVersion,
                oFecha, oClaveLogin});
  // Fills the shared result and returns a copy of it, so that a check can report and leave in one
  // statement.
  auto error = [&r](const QString& texto) {
    r.Accion = TLineaAnfitrion::Error;
    r.Texto = texto;
    return r;
  };
  // parse() only reports, whereas process() would print and exit by itself. It fails for an
  // unknown option or for one lacking its value; an empty list of unknown names means the second
  // case.
  if (!p.parse(argumentos)) {
    const QStringList desconocidas = p.unknownOptionNames();
    return error(desconocidas.isEmpty() ? QStringLiteral("Falta el valor de una opción.")
                                        : QStringLiteral("Opción desconocida: ") + desconocidas.join(u' '));
  }
  if (!p.positionalArguments().isEmpty())
    return error(QStringLiteral("Argumento de más: ") + p.positionalArguments().join(u' '));
  // Answered before --config is looked at, so help works even when the settings file named on the
  // same line does not exist. With both help and version given, help wins.
  if (p.isSet(oAyuda)) {
    r.Accion = TLineaAnfitrion::Ayuda;
    // Qt's help names the program as it was started (a build folder, say): the user types its name.
    QString texto = p.helpText();
    // The first line of Qt's help is the usage line with the program's path. Everything from the
    // first newline on is kept and a fixed usage line is put before it; if there is no newline,
    // only the fixed line remains.
    const int finUso = texto.indexOf(u'\n');
    texto = QStringLiteral("Uso: quorvex [opciones]") + (finUso < 0 ? QString() : texto.mid(finUso));
    // This matches Qt's English heading, which is still in place because the program's main
    // installs Qt's translations after this function returns. Installing them earlier would leave
    // nothing to replace.
    texto.replace(QLatin1String("Options:"), QLatin1String("Opciones:"));
    r.Texto = texto + QStringLiteral(
        "\nVariables de entorno:\n"
        "  QVX_MODULO               Ruta de la librería del módulo (si no se da --modulo).\n"
        "  QVX_BIBLIOTECAS_HOST     Carpeta de las librerías del anfitrión.\n"
        "  QVX_DB                   Base de datos del servidor local (sqlite:/ruta o pg://usuario@servidor/base).\n"
        "  QVX_BASE                 Carpeta base de la instalación (base de demostración, idiomas).\n"
        "  QVX_TRASPASO_SESION      Archivo del traspaso de la sesión desde el menú.\n"
        "  QVX_CODIFICACION_REMOTA  \"json\" para hablar JSON con el servicio remoto (CBOR por omisión).\n"
        "  QVX_TRADUCCIONES_QT      Carpeta de la traducción de Qt al castellano (qtbase_es.qm).\n"
        "\nSin --modulo ni QVX_MODULO se usa libQPzOrbel.so de la carpeta lib junto al programa.\n");
    return r;
  }
  if (p.isSet(oVersionPrograma)) {
    r.Accion = TLineaAnfitrion::Version;
    r.Texto = QStringLiteral("quorvex ") + versionPrograma;
    return r;
  }

  const QString archivo = p.value(oConfig);
  // Tests whether the option was given, not whether its value is empty: an empty --config is an
  // error too, and does not count as having no file.
  if (p.isSet(oConfig) && !QFileInfo(archivo).isFile())
    return error(QStringLiteral("No existe el archivo de valores «%1».").arg(archivo));
  if (p.isSet(oConfig) && !QFileInfo(archivo).isReadable())
    return error(QStringLiteral("No se pudo leer el archivo de valores «%1».").arg(archivo));
  // The platform's INI reading: a value is the text after "=" as written (a filter's commas,
  // semicolons and quotes stay).
  const TIniFile ini(p.isSet(oConfig) ? archivo : QString());
  const QString seccion = QStringLiteral("Sesion");
  // Picks one value by priority: the option, then the file's key, then the default passed in. With
  // Usuario=LUIS in the file and --usuario ANA on the line the result is ANA. An option given with
  // empty text still counts as given, so it can blank out a value from the file.
  auto valor = [&](const QCommandLineOption& o, const char* clave, const QString& omision) {
    if (p.isSet(o)) return p.value(o);
    if (p.isSet(oConfig) && ini.ValueExists(seccion, QLatin1String(clave)))
      return ini.ReadString(seccion, QLatin1String(clave));
    return omision;
  };
  // Same organisation, program and group names as in GuardarUltimaSesion.
  QSettings ultima(QStringLiteral("Quorvex"), QStringLiteral("quorvex"));
  ultima.beginGroup(QStringLiteral("UltimaSesion"));
  auto anterior = [&ultima](const char* clave, const QString& omision) {
    return ultima.value(QLatin1String(clave), omision).toString();
  };
  TDatosSesion& s = r.Sesion;
  // The remembered value is passed as the default, so it is used only when neither the line nor
  // the file has one. Trimming and upper case make " dcom " equal to "DCOM".
  s.Protocolo = valor(oProtocolo, "Protocolo", anterior("Protocolo", QStringLiteral("LOCAL"))).trimmed().toUpper();
  // Covers a protocol that was given but blank, which the default above does not replace.
  if (s.Protocolo.isEmpty()) s.Protocolo = QStringLiteral("LOCAL");
  s.Servidor = valor(oServidor, "Servidor", anterior("Servidor", QString())).trimmed();
  s.Usuario = valor(oUsuario, "Usuario", anterior("Usuario", QString())).trimmed();
  // The rights that count are the server's (its login answer); the host's string only names the
  // company and the user type, so by default it grants nothing.
  s.TipoUsuario = valor(oTipo, "TipoUsuario", QStringLiteral("1CNNNNNNNNN"));
  // Not trimmed, unlike server and user: spaces may be part of the condition. From here on the
  // values have no remembered counterpart, so they must be given at every start or fall back to
  // the default written here.
  s.Filtro = valor(oFiltro, "Filtro", QString());
  s.ClaveLogin = valor(oClaveLogin, "ClaveLogin", QString());
  const QString version = valor(oVersion, "VersionCliente", versionPrograma);
  const QString fecha = valor(oFecha, "FechaCliente", QString());
  // Joins both parts in the form TDatosSesion::Version expects: version "3.0" and date "X" give
  // "3.0;X", and without a date it is just "3.0".
  s.Version = fecha.isEmpty() ? version : version + u';' + fecha;
  // Left empty when nobody gives it; TModuloHost::RutaModulo then goes on to the environment and
  // the usual folders.
  r.Modulo = valor(oModulo, "Modulo", QString());
  return r;
}

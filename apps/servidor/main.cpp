// quorvex-servidor: the application server as an HTTP + JSON service for remote clients.
// Runs until SIGINT or SIGTERM, then stops cleanly (calls in progress finish, sessions close).
#include <pthread.h>
#include <signal.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdio>
#include <mutex>

#include "ArchivosPrivados.h"
#include "ConexionSesion.h"
#include "DatosDemo.h"
#include "Excepciones.h"
#include "EscrituraSQLite.h"
#include "MemoriaSQLite.h"
#include "Motor.h"
#include "PresupuestoCursores.h"
#include "Proceso.h"
#include "Respaldo.h"
#include "RolesPg.h"
#include "Rutas.h"
#include "ServicioHttp.h"
#include "LineaOrdenes.h"
#include "TraduccionesQt.h"

namespace {

// The lock keeps text, newline and flush of one call together, so lines written from different
// threads do not mix. The flush matters when the output is a pipe or a file, where the C library
// would otherwise hold lines back until its buffer fills.
void Linea(FILE* f, const QString& texto) {
  static std::mutex m;
  std::lock_guard l(m);
  std::fputs(texto.toLocal8Bit().constData(), f);
  std::fputc('\n', f);
  std::fflush(f);
}

// Ends the process with code 1 from wherever it is called. std::exit runs static destructors but
// does not unwind the stack, so local objects of the callers are not destroyed. Because it never
// returns, the checks below need no return or else after it.
[[noreturn]] void Terminar(const QString& mensaje) {
  Linea(stderr, QStringLiteral("quorvex-servidor: ") + mensaje);
  std::exit(1);
}

QString NombreMotor(TTipoMotor t) { return t == TTipoMotor::SQLite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL"); }

// --respaldo and --restaurar: a copy of the database, or a copy put back; the exit code of the task.
int Respaldo(const TConfigMotor& motor, const QString& destino, const QString& origen) {
  // For PostgreSQL nothing is copied or restored here: the command is only printed, filled in with
  // the host, port and database of the URL, and the exit code is 0. SUPERUSUARIO is left for the
  // reader to replace.
  if (motor.Tipo == TTipoMotor::PostgreSQL) {
    // pg_dump makes a consistent copy of a live database; pg_restore puts it back.
    if (!destino.isEmpty())
      Linea(stdout, QStringLiteral("Para PostgreSQL use pg_dump, con un rol que pueda leer todas las tablas:\n"
                                   "  pg_dump --format=custom --host=%1 --port=%2 --username=SUPERUSUARIO --file=%3 %4")
                        .arg(motor.Host)
                        .arg(motor.Puerto)
                        .arg(destino, motor.Base));
    else
      Linea(stdout, QStringLiteral("Para PostgreSQL use pg_restore sobre una base vacía y luego --preparar-pg:\n"
                                   "  pg_restore --host=%1 --port=%2 --username=SUPERUSUARIO --dbname=%3 %4")
                        .arg(motor.Host)
                        .arg(motor.Puerto)
                        .arg(motor.Base, origen));
    return 0;
  }
  // Applies to both tasks: even a restore expects the database it replaces to be there already.
  if (!QFileInfo::exists(motor.Archivo)) Terminar(QStringLiteral("La base %1 no existe.").arg(motor.Archivo));
  try {
    // A filled `destino` means a copy is wanted; `origen` is looked at only when `destino` is
    // empty.
    if (!destino.isEmpty()) {
      // Only the copy opens an engine, because it reads through a live SQLite handle. The restore
      // works with the two paths and opens no connection here, since the database must not be in
      // use while its file is replaced.
      TMotor m(motor);
      RespaldarSQLite(m.HandleSQLite(), destino);
      Linea(stdout, QStringLiteral("Copia de %1 escrita en %2.").arg(motor.Archivo, destino));
    } else {
      RestaurarSQLite(origen, motor.Archivo);
      Linea(stdout, QStringLiteral("%1 restaurada desde %2.").arg(motor.Archivo, origen));
    }
  } catch (const Exception& e) {
    // Does not return, so the 0 below is reached only when the task succeeded.
    Terminar(e.Message());
  }
  return 0;
}

}  // namespace

// Runs in stages whose order matters: block the stop signals, declare and parse the options, check
// each number, then do a one-off task (--preparar-pg, --respaldo, --restaurar) and leave, or check
// the database, start the service and wait for a signal. Bad values and failed stages leave
// through Terminar with code 1.
int main(int argc, char** argv) {
  PrepararProceso();

  // The stop signals are blocked in every thread (the mask is inherited) and taken by sigwait below.
  sigset_t senales;
  sigemptyset(&senales);
  sigaddset(&senales, SIGINT);
  sigaddset(&senales, SIGTERM);
  // Has to come before anything that may start a thread, QCoreApplication included: a thread
  // started earlier would keep the signals unblocked, and one delivered there would kill the
  // process without an orderly stop. From here on a Ctrl+C during the setup stays pending and
  // takes effect only when main reaches sigwait.
  pthread_sigmask(SIG_BLOCK, &senales, nullptr);

  QCoreApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Quorvex"));
  QCoreApplication::setApplicationName(QStringLiteral("quorvex-servidor"));
  // Created this early because its initial values supply the default shown for
  // --cursor-idle-timeout. The limits from the command line are written into it after parsing.
  TOpcionesServidor servidor;
  // The program's own version (the package's); the login answer keeps the server's protocol version.
  QCoreApplication::setApplicationVersion(QStringLiteral(PROJECT_VERSION_TEXT));
  // Must run before the command line is processed, since that is where the parser's texts are
  // produced.
  InstalarTraduccionesQt();  // the parser's own words (usage, options) in Spanish

  QCommandLineParser p;
  p.setApplicationDescription(QStringLiteral(
      "Servidor de aplicaciones Quorvex: los proveedores y operaciones del servidor por HTTP + JSON "
      "(docs/protocol.md).\nSin --db usa la base SQLite de demostración de la carpeta base, que se crea "
      "en la primera ejecución.\nLa clave de PostgreSQL puede omitirse en la URL: se toma entonces de "
      "PGPASSWORD o de ~/.pgpass, sin que aparezca en la línea de órdenes. Las consultas de los clientes corren "
      "con el rol quorvex_cliente_login, cuya clave es QVX_PG_CLAVE_CLIENTE o, sin ella, la misma del rol de servicio."));
  AgregarAyudaYVersion(p);
  const QCommandLineOption oDb(QStringLiteral("db"),
                               QStringLiteral("Base de datos: sqlite:/ruta/archivo o pg://usuario@servidor:puerto/base."),
                               QStringLiteral("URL"));
  const QCommandLineOption oBase(QStringLiteral("base"), QStringLiteral("Carpeta base (de la base de demostración)."),
                                 QStringLiteral("carpeta"));
  const QCommandLineOption oListen(QStringLiteral("listen"), QStringLiteral("Dirección en la que escuchar."),
                                   QStringLiteral("dirección"), QStringLiteral("127.0.0.1"));
  const QCommandLineOption oPort(QStringLiteral("port"), QStringLiteral("Puerto (0: uno libre)."), QStringLiteral("N"),
                                 QStringLiteral("8211"));
  const QCommandLineOption oCert(QStringLiteral("cert"), QStringLiteral("Certificado TLS (PEM): sirve HTTPS."),
                                 QStringLiteral("archivo"));
  const QCommandLineOption oKey(QStringLiteral("key"), QStringLiteral("Llave privada TLS (PEM)."), QStringLiteral("archivo"));
  const QCommandLineOption oDemo(QStringLiteral("demo"),
                                 QStringLiteral("Crea el esquema y los datos de demostración si la base está vacía."));
  const QCommandLineOption oInactividad(QStringLiteral("idle-timeout"),
                                        QStringLiteral("Segundos tras los que se cierra una sesión sin uso."),
                                        QStringLiteral("segundos"), QStringLiteral("1800"));
  const QCommandLineOption oSesiones(QStringLiteral("max-sessions"), QStringLiteral("Sesiones abiertas a la vez."),
                                     QStringLiteral("N"), QStringLiteral("200"));
  // Untouched options object, read only for its initial values. The defaults in the help and those
  // of the service thus come from one place, and changing them there changes both.
  const TOpcionesServicio pred;
  const QCommandLineOption oSesionesUsuario(
      QStringLiteral("max-sessions-per-user"),
      QStringLiteral("Sesiones abiertas de un mismo usuario; al llegar a ellas, un inicio de sesión nuevo cierra la "
                     "suya usada hace más tiempo que no esté en uso."),
      QStringLiteral("N"), QString::number(pred.MaxSesionesUsuario));
  const QCommandLineOption oSesionesDireccion(QStringLiteral("max-sessions-per-address"),
                                              QStringLiteral("Sesiones abiertas desde una misma dirección (más reciben 503)."),
                                              QStringLiteral("N"), QString::number(pred.MaxSesionesDireccion));
  const QCommandLineOption oHilosClave(QStringLiteral("auth-threads"),
                                       QStringLiteral("Contraseñas que se comprueban a la vez, cada una con su conexión a la "
                                                      "base (0: la mitad de los núcleos)."),
                                       QStringLiteral("N"), QString::number(pred.HilosAutenticacion));
  const QCommandLineOption oEsperaClave(QStringLiteral("auth-wait"),
                                        QStringLiteral("Milisegundos que un inicio de sesión puede esperar su comprobación "
                                                       "(más reciben 503)."),
                                        QStringLiteral("ms"), QString::number(pred.MaxEsperaAutenticacionMs));
  const QCommandLineOption oFallosLibres(QStringLiteral("login-free-failures"),
                                         QStringLiteral("Inicios de sesión fallidos de un usuario desde una dirección antes de "
                                                        "que empiecen las esperas."),
                                         QStringLiteral("N"), QString::number(pred.Freno.FallosSinEspera));
  const QCommandLineOption oEsperaFallo(QStringLiteral("login-delay"),
                                        QStringLiteral("Primera espera tras esos fallos, en milisegundos; cada fallo más la "
                                                       "duplica."),
                                        QStringLiteral("ms"), QString::number(pred.Freno.EsperaFalloMs));
  const QCommandLineOption oFallosBloqueo(QStringLiteral("login-lockout-failures"),
                                          QStringLiteral("Fallos de un usuario desde una dirección que bloquean ese par (el "
                                                         "usuario sigue entrando desde otras)."),
                                          QStringLiteral("N"), QString::number(pred.Freno.FallosBloqueo));
  const QCommandLineOption oBloqueo(QStringLiteral("login-lockout"),
                                    QStringLiteral("Segundos que dura el bloqueo; los fallos se olvidan tras ese tiempo sin otro."),
                                    QStringLiteral("segundos"), QString::number(pred.Freno.BloqueoSeg));
  const QCommandLineOption oHosts(QStringLiteral("allowed-hosts"),
                                  QStringLiteral("Nombres (cabecera Host) a los que responde, separados por comas; «*»: "
                                                 "cualquiera. Por omisión, los nombres de la máquina, localhost y la "
                                                 "dirección de --listen (todas las de la máquina con 0.0.0.0 o ::)."),
                                  QStringLiteral("nombres"));
  // Kept in bytes but shown and typed in MB: 1048576 bytes read as 1. The division drops any
  // remainder, so a default that is not a whole number of MB would come back smaller after
  // parsing.
  const QCommandLineOption oCuerpo(QStringLiteral("max-body"), QStringLiteral("Tamaño máximo de una petición, en MB."),
                                   QStringLiteral("MB"), QString::number(pred.MaxCuerpo / (1024 * 1024)));
  const QCommandLineOption oSilencio(QStringLiteral("quiet"), QStringLiteral("No escribe una línea por petición."));
  const QCommandLineOption oPreparar(
      QStringLiteral("preparar-pg"),
      QStringLiteral("Prepara la base PostgreSQL de --db (una conexión de superusuario) para el servidor: el rol dueño "
                     "del esquema, el rol de las consultas del cliente y el rol de servicio <rol> con el que el servidor "
                     "inicia sesión (su clave, si hace falta, en QVX_PG_CLAVE_SERVICIO), y el rol quorvex_cliente_login con "
                     "el que corren las consultas del cliente (su clave en QVX_PG_CLAVE_CLIENTE; sin ella, la del rol de "
                     "servicio); con --demo también los datos de demostración. Se puede repetir. Termina sin servir."),
      QStringLiteral("rol"));
  const QCommandLineOption oTiempo(QStringLiteral("statement-timeout"),
                                   QStringLiteral("Segundos que puede durar una consulta del cliente."), QStringLiteral("segundos"),
                                   QStringLiteral("30"));
  const QCommandLineOption oLlamadas(QStringLiteral("max-calls-per-session"),
                                     QStringLiteral("Llamadas de una sesión en curso a la vez (más reciben 429)."),
                                     QStringLiteral("N"), QStringLiteral("4"));
  // The shift by 20 bits divides by 1048576, turning bytes into MB; 8388608 becomes 8. The value
  // is multiplied back when it is read, and 0 stays 0, which means no limit.
  const QCommandLineOption oRespuesta(QStringLiteral("max-answer"),
                                      QStringLiteral("Tamaño aproximado máximo de una respuesta de filas, en MB (0: sin límite); "
                                                     "el resto se pide al mismo cursor."),
                                      QStringLiteral("MB"), QString::number(KMaxBytesRespuestaServicio >> 20));
  const QCommandLineOption oCursores(QStringLiteral("max-cursors"),
                                     QStringLiteral("Cursores abiertos por sesión; uno más descarta el usado hace más tiempo."),
                                     QStringLiteral("N"), QStringLiteral("32"));
  const QCommandLineOption oDescarga(QStringLiteral("max-parked"),
                                     QStringLiteral("MB aproximados que pueden guardar en memoria entre llamadas los cursores a "
                                                    "medio leer de una sesión (0: sin límite); pasados, se descartan los usados "
                                                    "hace más tiempo."),
                                     QStringLiteral("MB"), QString::number(KMaxBytesDescarga >> 20));
  // The default comes from `servidor`, not from `pred`, because this limit belongs to the server
  // options.
  const QCommandLineOption oInactividadCursor(QStringLiteral("cursor-idle-timeout"),
                                              QStringLiteral("Segundos que un cursor a medio leer puede esperar a la "
                                                             "siguiente lectura (0: sin límite); pasados, hay que abrir la consulta de nuevo."),
                                              QStringLiteral("segundos"), QString::number(servidor.InactividadCursorPgSeg));
  // This limit and the one of --max-parked-service have no field in the options objects. The
  // default is read through a function, and the chosen value goes back through the matching Fijar
  // function after parsing.
  const QCommandLineOption oWal(QStringLiteral("max-wal"),
                                QStringLiteral("SQLite: MB que puede crecer el registro de escrituras mientras lo retienen cursores a "
                                               "medio leer (0: sin límite); pasados, esos cursores se descartan."),
                                QStringLiteral("MB"), QString::number(LimiteWalSQLite() >> 20));
  const QCommandLineOption oRetenido(QStringLiteral("max-parked-service"),
                                     QStringLiteral("MB aproximados que pueden guardar entre llamadas los cursores a medio leer de "
                                                    "todas las sesiones (0: sin límite); pasados, la sesión que los pasa descarta "
                                                    "los suyos usados hace más tiempo."),
                                     QStringLiteral("MB"), QString::number(LimiteRetenidoCursores() >> 20));
  const QCommandLineOption oConexiones(QStringLiteral("max-connections"),
                                       QStringLiteral("Conexiones abiertas a la vez (más reciben 503)."),
                                       QStringLiteral("N"), QString::number(pred.MaxConexiones));
  const QCommandLineOption oPorDireccion(QStringLiteral("max-connections-per-address"),
                                         QStringLiteral("Conexiones abiertas a la vez desde una misma dirección."),
                                         QStringLiteral("N"), QString::number(pred.MaxConexionesDireccion));
  const QCommandLineOption oCabecera(QStringLiteral("header-timeout"),
                                     QStringLiteral("Segundos para recibir la cabecera entera de una petición."),
                                     QStringLiteral("segundos"), QString::number(pred.PlazoCabeceraSeg));
  const QCommandLineOption oEspera(QStringLiteral("keep-alive-timeout"),
                                   QStringLiteral("Segundos que una conexión puede quedar abierta sin peticiones."),
                                   QStringLiteral("segundos"), QString::number(pred.EsperaConexionSeg));
  const QCommandLineOption oPlazoCuerpo(QStringLiteral("body-timeout"),
                                        QStringLiteral("Segundos de gracia para recibir un cuerpo o enviar una respuesta, "
                                                       "además de su tamaño a --min-rate."),
                                        QStringLiteral("segundos"), QString::number(pred.PlazoCuerpoSeg));
  const QCommandLineOption oTasa(QStringLiteral("min-rate"),
                                 QStringLiteral("Bytes por segundo mínimos al recibir un cuerpo o enviar una respuesta."),
                                 QStringLiteral("bytes"), QString::number(pred.TasaMinimaBytesSeg));
  const QCommandLineOption oMaxCabecera(QStringLiteral("max-header"),
                                        QStringLiteral("Tamaño máximo de la cabecera de una petición, en bytes."),
                                        QStringLiteral("bytes"), QString::number(pred.MaxCabecera));
  const QCommandLineOption oHilos(QStringLiteral("io-threads"),
                                  QStringLiteral("Hilos que atienden las conexiones (0: según los núcleos)."),
                                  QStringLiteral("N"), QString::number(pred.Hilos));
  const QCommandLineOption oMemoriaConsulta(QStringLiteral("max-statement-memory"),
                                            QStringLiteral("SQLite: MB de memoria que puede usar una consulta del cliente; la que "
                                                           "necesita más se cancela."),
                                            QStringLiteral("MB"), QString::number(MemoriaMaxConsulta() >> 20));
  const QCommandLineOption oSincrono(QStringLiteral("sqlite-synchronous"),
                                     QStringLiteral("SQLite: FULL (cada confirmación queda en el disco al momento) o NORMAL "
                                                    "(más rápido; un corte de luz puede perder las últimas)."),
                                     QStringLiteral("FULL|NORMAL"), QStringLiteral("FULL"));
  const QCommandLineOption oRespaldo(QStringLiteral("respaldo"),
                                     QStringLiteral("Escribe en DESTINO una copia coherente de la base SQLite, aunque esté en "
                                                    "uso, y termina (PostgreSQL: muestra la orden pg_dump que la hace)."),
                                     QStringLiteral("DESTINO"));
  const QCommandLineOption oRestaurar(QStringLiteral("restaurar"),
                                      QStringLiteral("Pone la copia ORIGEN en lugar de la base SQLite, que no debe estar en uso, "
                                                     "y termina."),
                                      QStringLiteral("ORIGEN"));
  p.addOptions({oRespaldo, oRestaurar});
  // An option has to be in one of these two lists to be recognised. A new one that is declared but
  // not added would be rejected on the command line, and asking the parser for its value would not
  // work.
  p.addOptions({oDb, oBase, oListen, oPort, oCert, oKey, oDemo, oInactividad, oSesiones, oCuerpo, oSilencio, oPreparar, oTiempo,
                oLlamadas, oRespuesta, oCursores, oDescarga, oInactividadCursor, oWal, oRetenido, oConexiones, oPorDireccion, oCabecera, oEspera,
                oPlazoCuerpo, oTasa, oMaxCabecera, oHilos, oMemoriaConsulta, oSincrono, oSesionesUsuario, oSesionesDireccion, oHilosClave,
                oEsperaClave, oFallosLibres, oEsperaFallo, oFallosBloqueo, oBloqueo, oHosts});
  // The values can be read only from here on. Options must be registered before this call, help
  // and version included.
  ProcesarLineaOrdenes(p, app);
  // The base folder holds the demo database and the installation's key (clave-buzon.key): under
  // systemd, the service's state directory.
  if (p.isSet(oBase)) FijarCarpetaBase(p.value(oBase));

  // Reads an option as a whole number and ends the program if it is not one or lies outside the
  // range, both limits included. For an option that was not given, value() returns its default, so
  // defaults pass the same check and must lie within the range. For example, --port 70000 stops
  // with "--port debe ser un número entre 0 y 65535."
  auto entero = [&](const QCommandLineOption& o, int minimo, int maximo) {
    bool ok = false;
    const int n = p.value(o).toInt(&ok);
    if (!ok || n < minimo || n > maximo)
      Terminar(QStringLiteral("--%1 debe ser un número entre %2 y %3.").arg(o.names().first()).arg(minimo).arg(maximo));
    return n;
  };

  // Typed in seconds, kept in milliseconds: 30 becomes 30000. The upper limit of one day gives
  // 86400000, which still fits in an int.
  servidor.TiempoMaxConsultaMs = entero(oTiempo, 1, 24 * 3600) * 1000;
  // Widened to 64 bits before multiplying: 4096 MB are 4294967296 bytes, more than an int can
  // hold. The other sizes in MB below are converted the same way.
  servidor.MaxBytesRespuesta = qint64(entero(oRespuesta, 0, 4096)) * 1024 * 1024;
  servidor.MaxCursores = entero(oCursores, 1, 10000);
  // The upper limit of 1048576 MB is one TiB; 0 passes through as 0 and means no limit.
  servidor.MaxBytesDescarga = qint64(entero(oDescarga, 0, 1024 * 1024)) * 1024 * 1024;
  servidor.InactividadCursorPgSeg = entero(oInactividadCursor, 0, 7 * 24 * 3600);
  // Set through functions instead of travelling in `o`, and done before the first TMotor of this
  // program is opened further down.
  FijarLimiteWalSQLite(qint64(entero(oWal, 0, 1024 * 1024)) * 1024 * 1024);
  FijarLimiteRetenidoCursores(qint64(entero(oRetenido, 0, 1024 * 1024)) * 1024 * 1024);
  TOpcionesServicio o;
  // Assigned only now, after the limits above have been filled in. A new server limit should be
  // set before this line, or directly on o.Servidor.
  o.Servidor = servidor;
  o.Direccion = p.value(oListen);
  // 0 is allowed and lets the system choose; the port really used is asked of the service after it
  // has started.
  o.Puerto = entero(oPort, 0, 65535);
  o.Certificado = p.value(oCert);
  o.LlavePrivada = p.value(oKey);
  o.InactividadSeg = entero(oInactividad, 1, 7 * 24 * 3600);
  o.MaxSesiones = entero(oSesiones, 1, 100000);
  o.MaxLlamadasSesion = entero(oLlamadas, 1, 1000);
  o.MaxCuerpo = qint64(entero(oCuerpo, 1, 4096)) * 1024 * 1024;
  o.MaxConexiones = entero(oConexiones, 1, 1000000);
  o.MaxConexionesDireccion = entero(oPorDireccion, 1, 1000000);
  o.PlazoCabeceraSeg = entero(oCabecera, 1, 3600);
  o.EsperaConexionSeg = entero(oEspera, 1, 24 * 3600);
  o.PlazoCuerpoSeg = entero(oPlazoCuerpo, 1, 24 * 3600);
  // The upper limit, 1 << 30, is 1073741824, which still fits in a signed 32-bit int.
  o.TasaMinimaBytesSeg = entero(oTasa, 1, 1 << 30);
  // Given in bytes, unlike the body limit: from 1024 up to 1048576, that is, 1 KiB to 1 MiB.
  o.MaxCabecera = entero(oMaxCabecera, 1024, 1 << 20);
  // 0 is a valid answer here and leaves the number of threads to the service, according to the
  // cores.
  o.Hilos = entero(oHilos, 0, 256);
  FijarMemoriaMaxConsulta(qint64(entero(oMemoriaConsulta, 1, 1024 * 1024)) * 1024 * 1024);
  // Upper case first, so that "normal" and "Normal" are accepted too. Anything else is refused
  // instead of being taken as one of the two modes.
  const QString sincrono = p.value(oSincrono).toUpper();
  if (sincrono != QLatin1String("FULL") && sincrono != QLatin1String("NORMAL"))
    Terminar(QStringLiteral("--sqlite-synchronous debe ser FULL o NORMAL."));
  FijarSincronoCompletoSQLite(sincrono == QLatin1String("FULL"));
  o.MaxSesionesUsuario = entero(oSesionesUsuario, 1, 100000);
  o.MaxSesionesDireccion = entero(oSesionesDireccion, 1, 100000);
  // Here too 0 is not "none": it asks for half of the cores, as the option's text says.
  o.HilosAutenticacion = entero(oHilosClave, 0, 256);
  o.MaxEsperaAutenticacionMs = entero(oEsperaClave, 1, 600000);
  o.Freno.FallosSinEspera = entero(oFallosLibres, 1, 1000);
  o.Freno.EsperaFalloMs = entero(oEsperaFallo, 1, 3600000);
  // The lower limit is the value read two lines above, so the lockout can never be set to come
  // before the free failures are used up. With --login-free-failures 5, a lockout at 4 is refused
  // and one at 5 is accepted. The free failures must therefore be read first.
  o.Freno.FallosBloqueo = entero(oFallosBloqueo, o.Freno.FallosSinEspera, 100000);
  o.Freno.BloqueoSeg = entero(oBloqueo, 1, 7 * 24 * 3600);
  if (p.isSet(oHosts)) {
    // Names are trimmed and blank pieces dropped: "uno, ,dos" gives "uno" and "dos".
    for (const QString& h : p.value(oHosts).split(u',', Qt::SkipEmptyParts))
      if (!h.trimmed().isEmpty()) o.HostsPermitidos << h.trimmed();
    // The option was given but holds no name, as with " , ". Stopping here keeps that apart from
    // leaving the option out, which selects the default names.
    if (o.HostsPermitidos.isEmpty()) Terminar(QStringLiteral("--allowed-hosts necesita al menos un nombre (o «*»)."));
  }

  // A one-off task that never gets to serving. It comes after the numeric options, so a value out
  // of range stops it as well.
  if (p.isSet(oPreparar)) {
    // There is no default database for this task: it needs a superuser connection, which has to be
    // named explicitly.
    if (!p.isSet(oDb)) Terminar(QStringLiteral("--preparar-pg necesita --db pg://superusuario@servidor:puerto/base."));
    try {
      const TConfigMotor c = TConfigMotor::DesdeUrl(p.value(oDb));
      if (c.Tipo != TTipoMotor::PostgreSQL) Terminar(QStringLiteral("--preparar-pg es para una base PostgreSQL."));
      TMotor m(c);
      // The callback receives its own engine, `duenio`, and the demo data must be created through
      // that one and not through the superuser's `m`. The TieneDatos check is what allows the
      // command to be repeated with --demo without loading the data twice.
      PrepararRolesPg(m, p.value(oPreparar), qEnvironmentVariable("QVX_PG_CLAVE_SERVICIO"), [&](TMotor& duenio) {
        if (p.isSet(oDemo) && !TieneDatos(duenio)) {
          Linea(stdout, QStringLiteral("Creando los datos de demostración en %1 ...").arg(c.Base));
          CrearDatosDemo(duenio);
        }
      });
      // An empty variable counts as not set, and the client role's password is then not touched by
      // this step.
      if (const QString cliente = qEnvironmentVariable("QVX_PG_CLAVE_CLIENTE"); !cliente.isEmpty()) FijarClaveClientePg(m, cliente);
      // Builds the URL to show from the superuser's: same host, port and database, but with the
      // service role as user and no password. With --preparar-pg svc, a connection as admin is
      // shown with svc in its place.
      TConfigMotor s = c;
      s.Usuario = p.value(oPreparar);
      s.Clave.clear();
      Linea(stdout, QStringLiteral("Base %1 preparada. Inicie el servidor con --db %2").arg(c.Base, s.Url(false)));
    } catch (const Exception& e) {
      Terminar(e.Message());
    }
    return 0;
  }

  // Leaving out --db means the SQLite demo database, so the demo schema and data are then wanted
  // even without --demo. With --db they are created or required only when --demo is given.
  const bool porOmision = !p.isSet(oDb);
  const bool demo = porOmision || p.isSet(oDemo);
  try {
    if (porOmision) {
      // --base wins over the folder the program works out by itself. An empty result means no user
      // data folder was found, and building a file path from it would point into the current
      // directory.
      QString base = p.isSet(oBase) ? p.value(oBase) : CarpetaBase();
      if (base.isEmpty()) Terminar(QStringLiteral("No se encontró la carpeta de datos del usuario: indique --base."));
      o.Motor.Tipo = TTipoMotor::SQLite;
      o.Motor.Archivo = QDir(base).filePath(QStringLiteral("quorvex-demo.sqlite"));
      // The demo database is the server's own: one an older version left readable by others is
      // closed again.
      for (const QString& f : PrepararBaseSQLitePrivada(o.Motor.Archivo, true))
        Linea(stdout, QStringLiteral("Aviso: «%1» era legible por otros usuarios; ahora solo por su dueño.").arg(f));
      // Looked at after the preparation above: if the path is still not a folder by now, the start
      // ends with a message about the folder instead of a later database error.
      if (!QFileInfo(base).isDir()) Terminar(QStringLiteral("No se pudo crear la carpeta base «%1».").arg(base));
    } else {
      o.Motor = TConfigMotor::DesdeUrl(p.value(oDb));
      // The client login's password, when it is not the service's (docs/servidor.md).
      o.Motor.ClaveCliente = qEnvironmentVariable("QVX_PG_CLAVE_CLIENTE");
      // The second argument is false for a database the user named, against true for the program's
      // own demo file, and the returned list is not reported here.
      if (o.Motor.Tipo == TTipoMotor::SQLite) PrepararBaseSQLitePrivada(o.Motor.Archivo, false);
    }

    // Placed after o.Motor is complete and before the check connection below. That connection
    // would hold the database open while --restaurar replaces the file.
    if (p.isSet(oRespaldo) || p.isSet(oRestaurar)) return Respaldo(o.Motor, p.value(oRespaldo), p.value(oRestaurar));

    // Connect once now, so that a wrong database is said at start and not at the first login.
    TMotor m(o.Motor);
    // With PostgreSQL, --demo on a normal start only checks that the data is there; with SQLite
    // the branch below creates it. `m` belongs to this try block, so the check connection is gone
    // before the service is built.
    if (demo && o.Motor.Tipo == TTipoMotor::PostgreSQL) {
      // The service's role creates nothing: the schema and the demo data come with the roles.
      if (!TieneDatos(m))
        Terminar(QStringLiteral("La base %1 no tiene los datos de demostración: créelos con «--preparar-pg <rol> --demo» "
                                "y una conexión de superusuario (docs/servidor.md).").arg(o.Motor.Base));
    } else if (demo) {
      // Runs at every start with a SQLite demo database, including one that already has its
      // tables. The data is guarded separately, so what users changed in it since the first run is
      // not loaded over.
      m.CrearEsquema();
      if (!TieneDatos(m)) {
        Linea(stdout, QStringLiteral("Creando los datos de demostración en %1 ...").arg(o.Motor.NombreBase()));
        CrearDatosDemo(m);
      }
    } else if (!m.TablaExiste(QStringLiteral("GN_EMPRE"))) {
      // Only a warning: the start goes on, because the database was named explicitly and is not
      // changed without --demo.
      Linea(stderr, QStringLiteral("Aviso: la base no tiene el esquema de Quorvex; --demo lo crea."));
    }
    // A superuser, or a PostgreSQL database without the server's roles, is refused now.
    if (m.TablaExiste(QStringLiteral("GN_USUAR"))) m.PrepararSesionServidor();
  } catch (const Exception& e) {
    // Covers the whole block, from a URL that cannot be read to a refused role, so that nothing
    // starts listening on a database that failed its checks.
    Terminar(e.Message());
  }

  // With --quiet no function is assigned and o.Registro keeps its initial state. Otherwise each
  // line goes through Linea, whose lock allows calls from several threads. systemd sets
  // JOURNAL_STREAM when the output goes to its journal; it is looked up once, when the lambda is
  // made, and then no time is put before the line.
  if (!p.isSet(oSilencio))
    o.Registro = [diario = qEnvironmentVariableIsSet("JOURNAL_STREAM")](const QString& l) {
      // The journal stamps every line itself.
      Linea(stdout, diario ? l : QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + l);
    };

  // Built only when `o` is complete. An option assigned after this line should not be expected to
  // reach the service.
  TServicioHttp servicio(o);
  try {
    servicio.Iniciar();
  } catch (const Exception& e) {
    Terminar(e.Message());
  }

  // Used just for the address shown below: a certificate means that HTTPS is served.
  const bool tls = !o.Certificado.isEmpty();
  QString direccion = o.Direccion.contains(u':') ? u'[' + o.Direccion + u']' : o.Direccion;
  Linea(stdout, QStringLiteral("Servidor de aplicaciones Quorvex %1").arg(QCoreApplication::applicationVersion()));
  Linea(stdout, QStringLiteral("  Motor:      %1").arg(NombreMotor(o.Motor.Tipo)));
  Linea(stdout, QStringLiteral("  Base:       %1").arg(o.Motor.Url(false)));
  // Asks the service for the port instead of printing o.Puerto, which is 0 when a free port was
  // requested. This needs Iniciar to have succeeded.
  Linea(stdout, QStringLiteral("  Escuchando: %1://%2:%3/api/v1/")
                    .arg(tls ? QStringLiteral("https") : QStringLiteral("http"), direccion)
                    .arg(servicio.Puerto()));
  // Also true when no --db was given. The negative widths pad on the right, so codes of up to 10
  // characters and keys of up to 15 line up in columns.
  if (demo) {
    Linea(stdout, QStringLiteral("Usuarios de demostración (usuario / clave):"));
    for (const TUsuarioDemo& u : UsuariosDemo())
      Linea(stdout, QStringLiteral("  %1 %2 %3").arg(u.Codigo, -10).arg(u.Clave, -15).arg(u.Descripcion));
  }
  Linea(stdout, QStringLiteral("Ctrl+C para detener."));

  int senal = 0;
  // The main thread sleeps here until one of the blocked signals arrives, or returns at once if
  // one is already pending. There is no app.exec(), so this thread runs no Qt event loop: a timer
  // or queued slot that belongs to it would never fire.
  sigwait(&senales, &senal);
  // Only the two signals of the set can end the wait, so what is not SIGINT is SIGTERM.
  Linea(stdout, QStringLiteral("Deteniendo el servicio (%1) ...").arg(senal == SIGINT ? "SIGINT" : "SIGTERM"));
  // Called explicitly instead of being left to the destructor, so that the last line is written
  // after the service has stopped. A second Ctrl+C during the stop does not cut it short, because
  // the signals are still blocked.
  servicio.Detener();
  Linea(stdout, QStringLiteral("Servicio detenido."));
  return 0;
}

/*
 * Finds the module library, loads it and drives it through exported functions looked up by name.
 * Cargar opens the library if needed, passes the session as UTF-16 pointers and turns a null
 * window into an exception. FCargado links the calls: it is raised by Cargar, and without it
 * Descargar and CambiarTamano do nothing.
 */
#include "ModuloHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "Excepciones.h"
#include "QOrModulo.h"

namespace {

const QString KArchivoModulo = QStringLiteral("libQPzOrbel.so");

// Hands out the string's own UTF-16 buffer without copying. The pointer holds only while that
// QString lives unchanged, so never pass a temporary whose pointer is kept beyond the call.
const QOrChar* W(const QString& s) { return reinterpret_cast<const QOrChar*>(s.utf16()); }

}  // namespace

QString TModuloHost::RutaModulo(const QString& ruta) {
  // A path given explicitly is returned without checking that it exists; Abrir reports a missing
  // file.
  if (!ruta.trimmed().isEmpty()) return ruta;
  const QString env = qEnvironmentVariable("QVX_MODULO");
  if (!env.trimmed().isEmpty()) return env;
  const QDir app(QCoreApplication::applicationDirPath());
  // Installed (bin/../<libdir>/quorvex), then the build tree's folders.
  for (const QString& rel : {QStringLiteral("../" QVX_LIBDIR_PRIVADA), QStringLiteral("../lib"), QStringLiteral("../../lib"), QStringLiteral(".")}) {
    const QString p = QDir::cleanPath(app.filePath(rel + u'/' + KArchivoModulo));
    if (QFileInfo::exists(p)) return p;
  }
  // Nothing was found, so this path may not exist either; it gives Abrir a concrete name for its
  // message.
  return QStringLiteral(QVX_CARPETA_LIB) + u'/' + KArchivoModulo;
}

QString TModuloHost::CarpetaBibliotecas(const QString& rutaModulo) { return QFileInfo(rutaModulo).absolutePath(); }

TModuloHost::TModuloHost(const QString& ruta) : FRuta(ruta), FLib(ruta) {}

TModuloHost::~TModuloHost() { Descargar(); }

template <class F>
F TModuloHost::Funcion(const char* nombre) {
  Abrir();
  auto f = reinterpret_cast<F>(FLib.resolve(nombre));
  if (!f) throw Exception(QStringLiteral("El módulo «%1» no tiene la función %2.").arg(FRuta, QString::fromLatin1(nombre)));
  return f;
}

void TModuloHost::Abrir() {
  if (FLib.isLoaded()) return;
  if (!QFileInfo::exists(FRuta))
    throw Exception(QStringLiteral("No se encontró el módulo «%1».\nIndique su ruta con --modulo.").arg(FRuta));
  if (!FLib.load())
    throw Exception(QStringLiteral("No se pudo cargar el módulo «%1»:\n%2").arg(FRuta, FLib.errorString()));
}

QWidget* TModuloHost::Cargar(const TDatosSesion& s) {
  // All three exports are looked up before the module is called. If one is missing, the exception
  // leaves while the module has built nothing.
  auto cargar = Funcion<decltype(&QOrLoadDllW)>("QOrLoadDllW");
  auto error = Funcion<decltype(&QOrLastError)>("QOrLastError");
  auto liberar = Funcion<decltype(&QOrReleaseString)>("QOrReleaseString");
  void* h = cargar(0, W(s.Protocolo), W(s.ClaveLogin), W(s.Servidor), W(s.Usuario), W(s.Password), W(s.TipoUsuario),
                   W(s.Filtro), W(s.Version));
  // Set before the result is checked, because a failed load may leave objects behind and Descargar
  // does nothing while this is false.
  FCargado = true;
  if (h) return static_cast<QWidget*>(h);
  QOrString m = nullptr;
  const int estado = error(&m);
  const QString mensaje = m ? QString(reinterpret_cast<const QChar*>(m), QOrStringLength(m)) : QString();
  // The text was copied into `mensaje` above, so the module's string can be given back. Error and
  // message are read before Descargar runs.
  liberar(m);
  Descargar();  // what was made before the failure
  // State 2 becomes a silent abort instead of an error with text.
  if (estado == 2) throw EAbort();
  throw Exception(mensaje.isEmpty() ? QStringLiteral("El módulo no se pudo iniciar.") : mensaje);
}

void TModuloHost::Descargar() {
  if (!FCargado) return;
  // Cleared before the call, so a nested or repeated Descargar, such as the destructor's, returns
  // at once.
  FCargado = false;
  if (auto f = reinterpret_cast<decltype(&QOrUnLoadDll)>(FLib.resolve("QOrUnLoadDll"))) f();
}

void TModuloHost::CambiarTamano(int alto, int ancho) {
  if (!FCargado) return;
  // The leading :: picks the exported function's type; without it the name would mean this class's
  // own method.
  if (auto f = reinterpret_cast<decltype(&::CambiarTamano)>(FLib.resolve("CambiarTamano"))) f(alto, ancho);
}

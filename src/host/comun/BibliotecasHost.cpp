/*
 * Turns a library name into a file in the host's folder, loads it on demand and looks functions up
 * in it. A request goes through Cargar, which makes the name into a file name, tries the cache,
 * and then loads from the folder Carpeta picks at that moment. Failures leave their text in
 * FErrores, and a later success for the same name removes it.
 */
#include "BibliotecasHost.h"

#include <dlfcn.h>

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QSettings>

#include "Excepciones.h"

namespace {

// The folder of the binary that holds this code (the module library, or a program linking it).
QString CarpetaPropia() {
  Dl_info info{};
  // Passing the address of a function compiled here makes dladdr report the file this code was
  // loaded from, not the program's own path.
  if (dladdr(reinterpret_cast<void*>(&CarpetaPropia), &info) && info.dli_fname)
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
  return QString();
}

}  // namespace

TBibliotecasHost& TBibliotecasHost::Global() {
  static TBibliotecasHost b;
  return b;
}

// A QLibrary that goes away leaves its library loaded until the process ends (Qt unloads only on
// unload()), so code of theirs that is still referenced stays valid.
TBibliotecasHost::~TBibliotecasHost() = default;

QString TBibliotecasHost::Carpeta() const {
  if (!FCarpeta.isEmpty()) return FCarpeta;
  const QString env = qEnvironmentVariable("QVX_BIBLIOTECAS_HOST");
  // A blank value counts as unset and falls through to the next source; a value in use is returned
  // untrimmed.
  if (!env.trimmed().isEmpty()) return env;
  const QString ajuste = QSettings(QStringLiteral("Quorvex"), QStringLiteral("Quorvex"))
                             .value(QStringLiteral("Rutas/BibliotecasHost"))
                             .toString();
  if (!ajuste.trimmed().isEmpty()) return ajuste;
  return CarpetaPropia();
}

void TBibliotecasHost::FijarCarpeta(const QString& carpeta) {
  FCarpeta = carpeta;
  // Cargar tries the cache before it works out a path, so libraries of the old folder would still
  // be served without this.
  Olvidar();
}

QString TBibliotecasHost::NombreArchivo(const QString& nombre) {
  QString n = nombre.trimmed();
  // Separators, a drive colon or a leading dot are refused, so "../x.dll" gives an empty name and
  // the file stays directly inside the folder.
  if (n.isEmpty() || n.contains(u'/') || n.contains(u'\\') || n.contains(u':') || n.startsWith(u'.')) return QString();
  if (n.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive)) n.chop(4);
  return QStringLiteral("lib") + n + QStringLiteral(".so");
}

QString TBibliotecasHost::Ruta(const QString& nombre) const {
  const QString archivo = NombreArchivo(nombre);
  if (archivo.isEmpty()) return QString();
  return QDir(Carpeta()).filePath(archivo);
}

QLibrary* TBibliotecasHost::Cargar(const QString& nombre) {
  const QString archivo = NombreArchivo(nombre);
  if (archivo.isEmpty()) {
    // Errors are kept under the name as the caller wrote it, so ErrorCarga needs the same
    // spelling.
    FErrores.insert(nombre, QStringLiteral("nombre de librería no válido"));
    return nullptr;
  }
  // The key is the file name, so "QOrError.dll" and "QOrError" share one loaded library.
  if (auto it = FCargadas.constFind(archivo); it != FCargadas.constEnd()) return it->get();
  auto lib = std::make_shared<QLibrary>(Ruta(nombre));
  if (!lib->load()) {
    FErrores.insert(nombre, lib->errorString());
    return nullptr;
  }
  FErrores.remove(nombre);
  FCargadas.insert(archivo, lib);
  // The cache keeps ownership: this pointer must not be used after Olvidar or FijarCarpeta.
  return lib.get();
}

QFunctionPointer TBibliotecasHost::Funcion(const QString& nombre, const char* funcion) {
  QLibrary* l = Cargar(nombre);
  return l ? l->resolve(funcion) : nullptr;
}

QFunctionPointer TBibliotecasHost::FuncionRequerida(const QString& nombre, const char* funcion,
                                                    const QString& mensajeFalta) {
  QLibrary* l = Cargar(nombre);
  if (!l) throw Exception(mensajeFalta);
  return l->resolve(funcion);
}

QString TBibliotecasHost::ErrorCarga(const QString& nombre) const { return FErrores.value(nombre); }

void TBibliotecasHost::Olvidar() {
  FCargadas.clear();
  FErrores.clear();
}

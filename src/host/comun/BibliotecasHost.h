#pragma once
// The host's libraries: shared objects loaded by name on first use and kept, functions looked up
// by name. A library file name of the suite maps to one in the host's library folder
// ("QOrError.dll" -> "<folder>/libQOrError.so").
#include <QFunctionPointer>
#include <QHash>
#include <QString>
#include <memory>

class QLibrary;

class TBibliotecasHost {
 public:
  static TBibliotecasHost& Global();
  ~TBibliotecasHost();

  // The folder, in order: the one set with FijarCarpeta; the environment variable
  // QVX_BIBLIOTECAS_HOST; the per-user setting "Rutas/BibliotecasHost" (QSettings "Quorvex"); the
  // folder of the binary this code is linked into (the module library).
  QString Carpeta() const;
  // An empty text goes back to the rules above.
  void FijarCarpeta(const QString& carpeta);

  // "QOrError.dll" -> "libQOrError.so"; empty for a name that carries a path.
  static QString NombreArchivo(const QString& nombre);
  QString Ruta(const QString& nombre) const;

  // The library, loaded on first use and kept; nullptr when it cannot be loaded (a later call
  // tries again).
  QLibrary* Cargar(const QString& nombre);
  // The function; nullptr when the library or the function is missing.
  QFunctionPointer Funcion(const QString& nombre, const char* funcion);
  // The function; a missing library raises Exception(mensajeFalta), a missing function gives
  // nullptr (the command then does nothing).
  QFunctionPointer FuncionRequerida(const QString& nombre, const char* funcion, const QString& mensajeFalta);
  // Why the last load of `nombre` failed (the loader's text), for logs.
  QString ErrorCarga(const QString& nombre) const;

  // Forgets every library (tests that swap folders); the handles stay loaded in the process.
  void Olvidar();

 private:
  QString FCarpeta;
  QHash<QString, std::shared_ptr<QLibrary>> FCargadas;  // by file name
  QHash<QString, QString> FErrores;
};

// Shorthand for the global loader.
template <class F>
F FuncionHost(const QString& biblioteca, const char* funcion) {
  return reinterpret_cast<F>(TBibliotecasHost::Global().Funcion(biblioteca, funcion));
}
template <class F>
F FuncionHostRequerida(const QString& biblioteca, const char* funcion, const QString& mensajeFalta) {
  return reinterpret_cast<F>(TBibliotecasHost::Global().FuncionRequerida(biblioteca, funcion, mensajeFalta));
}

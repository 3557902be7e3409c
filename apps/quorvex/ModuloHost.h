#pragma once
// The module library as the host program drives it: loaded by path, its exports looked up by
// name, its failures turned back into exceptions.
#include <QLibrary>
#include <QString>

class QWidget;

// The session a host hands to the load call (arguments 2 to 9).
struct TDatosSesion {
  QString Protocolo = QStringLiteral("LOCAL");  // "DCOM": the remote service
  QString ClaveLogin;
  QString Servidor;
  QString Usuario;
  QString Password;
  QString TipoUsuario;
  QString Filtro;
  QString Version;  // client version; ";" + date follows when there is one
};

class TModuloHost {
 public:
  // The module library's path, in order: `ruta` when given; the environment variable
  // QVX_MODULO; libQPzOrbel.so in the host libraries' folder next to the program ("../lib",
  // "../../lib") or in the build's library folder.
  static QString RutaModulo(const QString& ruta = QString());
  // The folder of the host libraries: the module's own folder.
  static QString CarpetaBibliotecas(const QString& rutaModulo);

  explicit TModuloHost(const QString& ruta);
  ~TModuloHost();  // unloads the module's objects (the library stays mapped)
  const QString& Ruta() const { return FRuta; }

  // Loads the library on first use; raises an Exception with the loader's reason.
  void Abrir();
  // QOrLoadDllW: the main form's window, or an Exception with the module's message. After a
  // failure the objects made so far are unloaded.
  QWidget* Cargar(const TDatosSesion& s);
  void Descargar();  // QOrUnLoadDll, when something is loaded
  void CambiarTamano(int alto, int ancho);
  bool Cargado() const { return FCargado; }

 private:
  template <class F>
  F Funcion(const char* nombre);
  QString FRuta;
  QLibrary FLib;
  bool FCargado = false;
};

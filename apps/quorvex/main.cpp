// quorvex: the host program. Asks for the session, loads the module and shows its window.
#include <QApplication>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Anfitrion.h"
#include "LineaAnfitrion.h"
#include "Proceso.h"
#ifdef QVX_GUION_PRUEBA
#include "GuionSesion.h"
#endif
#include "TraduccionesQt.h"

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
  // The menu entry (quorvex.desktop) is this window's: its WM class and Wayland app id match it.
  QGuiApplication::setDesktopFileName(QStringLiteral("quorvex"));
  QCoreApplication::setApplicationVersion(QStringLiteral(PROJECT_VERSION_TEXT));
#ifdef QVX_GUION_PRUEBA
  IniciarGuionPrueba();  // the desktop test's scripted user (its own test program only)
#endif

  const TLineaAnfitrion linea = LeerLineaAnfitrion(app.arguments(), QCoreApplication::applicationVersion());
  switch (linea.Accion) {
    case TLineaAnfitrion::Ayuda:
    case TLineaAnfitrion::Version:
      std::printf("%s\n", qUtf8Printable(linea.Texto.trimmed()));
      return 0;
    case TLineaAnfitrion::Error:
      std::fprintf(stderr, "quorvex: %s\nVea: quorvex --help\n", qUtf8Printable(linea.Texto));
      return 2;
    case TLineaAnfitrion::Iniciar:
      break;
  }
  // Qt's own dialogs and menus (colours, the edit fields' menu) speak Spanish too.
  if (!InstalarTraduccionesQt())
    std::fprintf(stderr, "quorvex: no se encontró la traducción de Qt al castellano en %s.\n",
                 qUtf8Printable(CarpetaTraduccionesQt()));
  if (!qobject_cast<QApplication*>(&app)) {  // "-h" or "-v" was the value of an option: no screen was opened
    std::fprintf(stderr, "quorvex: valor no válido de una opción (-h, -v).\nVea: quorvex --help\n");
    return 2;
  }

  auto modulo = std::make_shared<TModuloHost>(TModuloHost::RutaModulo(linea.Modulo));
  TAnfitrion anfitrion(modulo, linea.Sesion);
  if (!anfitrion.Iniciar()) return 0;
  return app.exec();
}

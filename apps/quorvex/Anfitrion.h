#pragma once
// The host program's main window: the module's window embedded in its client area, every size
// change forwarded to the module, the module unloaded when the window closes.
#include <QMainWindow>
#include <QPointer>
#include <memory>

#include "ModuloHost.h"

class QAction;
class QIcon;

// The program's icon (its windows and the desktop's task list).
QIcon IconoQuorvex();

class TVentanaAnfitrion : public QMainWindow {
  Q_OBJECT
 public:
  TVentanaAnfitrion(std::shared_ptr<TModuloHost> modulo, QWidget* ventanaModulo);
  ~TVentanaAnfitrion() override;
  QWidget* VentanaModulo() const { return FVentana.data(); }
  QWidget* Contenedor() const { return FContenedor; }
  QAction* AccSalir;  // "Sesión > Salir", Ctrl+Q: closes the window (and so unloads the module)

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void Descargar();
  std::shared_ptr<TModuloHost> FModulo;
  QWidget* FContenedor;
  QPointer<QWidget> FVentana;
};

// The program's flow: the login window, the load, the main window.
class TAnfitrion {
 public:
  TAnfitrion(std::shared_ptr<TModuloHost> modulo, TDatosSesion inicial);
  // Shows the login window (through the dialog service) until a load works or the user leaves;
  // then the main window. False when the user left.
  bool Iniciar();
  TVentanaAnfitrion* Ventana() const { return FVentana.get(); }
  const TDatosSesion& Sesion() const { return FSesion; }

 private:
  std::shared_ptr<TModuloHost> FModulo;
  TDatosSesion FSesion;
  std::unique_ptr<TVentanaAnfitrion> FVentana;
};

// The module as a shared library: what happens when a running host unloads it. The objects the
// host left are destroyed and the units' values cleared. At the end of the process (no
// application any more) the statics simply go with it.
#include <QCoreApplication>

#include "ObjetosModulo.h"
#include "SesionModulo.h"

namespace {

struct TDescarga {
  // The registry and the session are made first, so that they outlive this object.
  TDescarga() {
    ObjetoModulo(TObjetoModulo::FrmPzOrbel);
    Sesion();
  }
  ~TDescarga() {
    if (!QCoreApplication::instance()) return;
    try {
      DestruirObjetosModulo();
      LimpiarModulo();
    } catch (...) {
    }
  }
};

const TDescarga gDescarga;

}  // namespace

// The module as a shared library: what happens when it is unloaded from a process. Objects the
// host left are destroyed while the application still runs, and the units' values are cleared.
#include <QCoreApplication>

#include "ObjetosModulo.h"

namespace {

__attribute__((destructor)) void AlDescargarBiblioteca() {
  if (QCoreApplication::instance()) {
    try {
      DestruirObjetosModulo();
    } catch (...) {
    }
  }
  LimpiarModulo();
}

}  // namespace

// libQOrError.so: the error window the module's exception handler shows.
#include <QApplication>
#include <type_traits>

#include "DlgGnError.h"
#include "QOrBibliotecas.h"
#include "TextoHost.h"

extern "C" __attribute__((visibility("default"))) void PGnMostrarError(void* ventana, const QOrChar* titulo,
                                                                       const QOrChar* tipo, const QOrExcepcion* excepcion,
                                                                       int32_t) {
  TErrorGn e;
  e.Titulo = DeQOrString(titulo);
  e.Tipo = DeQOrString(tipo);
  e.HayExcepcion = excepcion != nullptr;
  if (excepcion) {
    e.Clase = DeQOrString(excepcion->Clase);
    e.Mensaje = DeQOrString(excepcion->Mensaje);
  }
  // Without a graphical application there is no window to show (a service): the log gets it.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    qWarning("%s: %s", qUtf8Printable(e.Titulo), qUtf8Printable(e.Mensaje));
    return;
  }
  try {
    MostrarErrorGn(static_cast<QWidget*>(ventana), e);
  } catch (...) {
    qWarning("%s: %s", qUtf8Printable(e.Titulo), qUtf8Printable(e.Mensaje));
  }
}

static_assert(std::is_same_v<decltype(&PGnMostrarError), QOrPGnMostrarErrorFn>);

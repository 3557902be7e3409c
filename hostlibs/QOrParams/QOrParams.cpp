// libQOrParams.so: the menu hands the session over with SetParams; the module takes it once with
// GetParams.
#include <QtGlobal>
#include <type_traits>

#include "Excepciones.h"
#include "QOrBibliotecas.h"
#include "TextoHost.h"
#include "TraspasoSesion.h"

extern "C" {

__attribute__((visibility("default"))) void GetParams(QOrString* texto) {
  if (!texto) return;
  try {
    const QString t = TomarTraspaso();
    *texto = t.isEmpty() ? nullptr : AQOrString(t);
  } catch (...) {
    *texto = nullptr;
  }
}

__attribute__((visibility("default"))) void SetParams(const QOrChar* texto) {
  try {
    GuardarTraspaso(DeQOrString(texto));
  } catch (const Exception& e) {
    // A C function cannot raise; the module then finds no hand-over.
    qWarning("QOrParams: %s", qUtf8Printable(e.Message()));
  }
}

static_assert(std::is_same_v<decltype(&GetParams), QOrGetParamsFn>);
static_assert(std::is_same_v<decltype(&SetParams), QOrSetParamsFn>);

}  // extern "C"

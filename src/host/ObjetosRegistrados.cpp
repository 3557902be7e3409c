#include "ObjetosRegistrados.h"

#include "ObjetosModulo.h"

void RegistrarObjetosModulo() {
  // Until a part registers its object, the load makes none of it, and the main form is the
  // stand-in that logs in and says the screen is not there yet.
}

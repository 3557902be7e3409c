#include "ObjetosRegistrados.h"

#include "FormaMaestro.h"
#include "ObjetosModulo.h"

void RegistrarObjetosModulo() {
  // Named here, not only in the parts' own static initialisers: the module library links the
  // parts as archives, and an object file nothing refers to never reaches it.
  RegistrarObjetoModulo(TObjetoModulo::FormaMaestra, [] { return new TfrmFormaMaestro; });
  // Until the other parts register their objects, the load makes none of them, and the main form
  // is the stand-in that logs in and says the screen is not there yet.
}

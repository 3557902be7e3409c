#include "ObjetosRegistrados.h"

#include "FormaMaestro.h"
#include "FrmPzOrbelPendiente.h"
#include "ObjetosModulo.h"

void RegistrarObjetosModulo() {
  // Named here, not only in the parts' own static initialisers: the module library links the
  // parts as archives, and an object file nothing refers to never reaches it.
  RegistrarObjetoModulo(TObjetoModulo::FormaMaestra, [] { return new TfrmFormaMaestro; });
  // Until the level-assignment form registers itself, the main form is the maintenance form
  // saying that the screen is not there yet.
  if (!HayFabricaObjeto(TObjetoModulo::FrmPzOrbel))
    RegistrarObjetoModulo(TObjetoModulo::FrmPzOrbel, [] { return CrearFrmPzOrbelPendiente(); });
}

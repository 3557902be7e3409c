#include "ObjetosRegistrados.h"

#include "DLLUFORM.h"
#include "FormaMaestro.h"
#include "MontoEscrito.h"
#include "ModuloPzOrbel.h"
#include "ObjetosModulo.h"
#include "Reporte.h"

void RegistrarObjetosModulo() {
  // Named here, not only in the parts' own static initialisers: the module library links the
  // parts as archives, and an object file nothing refers to never reaches it.
  RegistrarObjetoModulo(TObjetoModulo::FormaMaestra, [] { return new TfrmFormaMaestro; });
  // The level-assignment module: data module, tree picker, main form and parameter windows. A
  // maker already registered (a host or a test that brings its own) is kept.
  RegistrarObjetosPzOrbel();
  // The list-selection dialog the forms' pickers open.
  RegistrarCaptura();
  // Every report of the module, designed or fixed, may write amounts in words.
  RegistrarFuncionReporte(FuncionReporteValorEscrito());
}

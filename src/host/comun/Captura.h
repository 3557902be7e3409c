#pragma once
// The module's one list-selection dialog as the forms call it. The dialog registers its factory
// as TObjetoModulo::Captura; the load call makes one instance, reused for every picker.
#include "ObjetosModulo.h"

class TQPField;

class ICaptura {
 public:
  virtual ~ICaptura() = default;
  // Runs `picker`'s list: true when the user accepted (OK or a double click). The chosen values
  // are in the picker's Valores and, while its dataset is edited, in its destination fields.
  virtual bool Ejecutar(TQPField& picker) = 0;
};

// The current dialog, or nullptr before a load (or while none is registered).
inline ICaptura* Captura() { return ObjetoModuloComo<ICaptura>(TObjetoModulo::Captura); }

#pragma once
// The module's long-lived objects. Each later part of the module registers the factory of its
// object; the load call creates them in the fixed order (data module, tree picker, main form,
// list-selection dialog) and the unload call destroys them (main form, list dialog, tree picker,
// data module). The current objects are reachable from everywhere, as the module's globals.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

enum class TObjetoModulo {
  DtmPzOrbel,    // the level-assignment data module
  FrmGnArbol,    // the organisation-level tree picker
  FrmPzOrbel,    // the main form (its start-up runs once the reference points at it, and may raise)
  Captura,       // the list-selection dialog (implements ICaptura)
  FormaMaestra,  // the bare base form made by PFormCreate (not made by the load call)
};

// Makes the object. Widgets are made without a parent (the host embeds the main form). An
// exception propagates out of the load call; the objects made before it stay.
using TFabricaObjeto = std::function<QObject*()>;
// Runs on the new object once the module's reference points at it, so that what it starts (the
// main form's login and first company change) finds it through the reference. An exception
// propagates like the factory's; the object stays referenced for the unload.
using TInicioObjeto = std::function<void(QObject*)>;

// What the resize exports call on the main form when it implements it. A form that does not gets
// the base form's rule: maximum height Alto - 18, maximum width Ancho - 2.
class IVentanaModulo {
 public:
  virtual ~IVentanaModulo() = default;
  virtual void CambiarAltura(int alto) = 0;
  virtual void CambiarTamano(int alto, int ancho) = 0;
};

// Registers (or, with an empty function, removes) the factory of an object and its start.
void RegistrarObjetoModulo(TObjetoModulo objeto, TFabricaObjeto fabrica, TInicioObjeto iniciar = {});
bool HayFabricaObjeto(TObjetoModulo objeto);

// The current object (the newest made), or nullptr.
QObject* ObjetoModulo(TObjetoModulo objeto);
template <class T>
T* ObjetoModuloComo(TObjetoModulo objeto) {
  return dynamic_cast<T*>(ObjetoModulo(objeto));
}

// Load step 6 and 7: makes the four objects in order and gives the main form's window (a
// TFrmPendiente when no main form is registered). A second call makes a second set; the
// references then point at it.
QWidget* CrearObjetosModulo();
// The unload: closes and destroys the main form, then destroys the list dialog, the tree picker
// and the data module, each when it exists; then the objects of earlier sets, and the bare base
// form. The session is left as it is.
void DestruirObjetosModulo();

// The main form kept for the resize exports (nullptr before a load or after an unload).
QWidget* VentanaPrincipalModulo();
void CambiarAlturaModulo(int alto);
void CambiarTamanoModulo(int alto, int ancho);
// The base form's rule, for forms and hosts that size a window themselves.
void AplicarTamanoMaximo(QWidget* ventana, int alto, int ancho);
void AplicarAlturaMaxima(QWidget* ventana, int alto);

// PFormCreate: the host's window becomes the owner window of the module's dialogs, and one bare
// base form is made (a placeholder until the base form registers its factory) and kept.
QWidget* CrearFormaMaestra(QWidget* ventanaHost);

// Values of the module's units that go when the library is unloaded: each unit registers how to
// clear its own. `LimpiarModulo` runs them (the library's unload, and tests).
void RegistrarLimpiezaModulo(std::function<void()> limpiar);
void LimpiarModulo();

// The window shown where a registered form is missing yet: it says so.
class TFrmPendiente : public QWidget, public IVentanaModulo {
  Q_OBJECT
 public:
  explicit TFrmPendiente(const QString& texto, QWidget* parent = nullptr);
  void CambiarAltura(int alto) override { AplicarAlturaMaxima(this, alto); }
  void CambiarTamano(int alto, int ancho) override { AplicarTamanoMaximo(this, alto, ancho); }
};

#include "ObjetosModulo.h"

#include <QLabel>
#include <QVBoxLayout>
#include <array>
#include <vector>

#include "Fuentes.h"
#include "SesionModulo.h"

namespace {

// Must equal the number of TObjetoModulo values, because Indice uses the enum value directly as an
// array index.
constexpr int KObjetos = 5;

struct TEstado {
  std::array<TFabricaObjeto, KObjetos> Fabricas;
  std::array<TInicioObjeto, KObjetos> Inicios;
  std::array<QPointer<QObject>, KObjetos> Actuales;
  std::vector<QPointer<QObject>> Anteriores;  // objects of earlier load calls
  QPointer<QWidget> Redimensionar;
  std::vector<std::function<void()>> Limpiezas;
};

TEstado& Estado() {
  // Built on first use, so factories can be registered while other files' statics are still being
  // initialised.
  static TEstado e;
  return e;
}

int Indice(TObjetoModulo o) { return static_cast<int>(o); }

void Destruir(QPointer<QObject>& p, bool cerrar) {
  QObject* o = p.data();
  // Cleared before the close and the delete, so code that runs during them finds no current object
  // in this slot.
  p.clear();
  if (!o) return;
  if (auto* w = qobject_cast<QWidget*>(o); w && cerrar) w->close();
  delete o;
}

// The one new object of a step; the reference moves to it and the one it replaces is kept for
// the unload. Its start runs after that.
void Crear(TObjetoModulo objeto, const TFabricaObjeto& fabrica) {
  TEstado& e = Estado();
  QObject* nuevo = fabrica();
  QPointer<QObject>& ref = e.Actuales[Indice(objeto)];
  if (ref) e.Anteriores.push_back(ref);
  ref = nuevo;
  // A copy: the start may register factories again.
  const TInicioObjeto iniciar = e.Inicios[Indice(objeto)];
  if (nuevo && iniciar) iniciar(nuevo);
}

}  // namespace

void RegistrarObjetoModulo(TObjetoModulo objeto, TFabricaObjeto fabrica, TInicioObjeto iniciar) {
  Estado().Fabricas[Indice(objeto)] = std::move(fabrica);
  Estado().Inicios[Indice(objeto)] = std::move(iniciar);
}

bool HayFabricaObjeto(TObjetoModulo objeto) { return bool(Estado().Fabricas[Indice(objeto)]); }

QObject* ObjetoModulo(TObjetoModulo objeto) { return Estado().Actuales[Indice(objeto)].data(); }

QWidget* CrearObjetosModulo() {
  TEstado& e = Estado();
  for (TObjetoModulo o : {TObjetoModulo::DtmPzOrbel, TObjetoModulo::FrmGnArbol, TObjetoModulo::FrmPzOrbel,
                          TObjetoModulo::Captura}) {
    const TFabricaObjeto& f = e.Fabricas[Indice(o)];
    if (f)
      Crear(o, f);
    else if (o == TObjetoModulo::FrmPzOrbel)
      Crear(o, [] {
        return new TFrmPendiente(QStringLiteral(
            "La pantalla de asignación de niveles todavía no está disponible en esta versión del módulo."));
      });
  }
  QWidget* forma = qobject_cast<QWidget*>(ObjetoModulo(TObjetoModulo::FrmPzOrbel));
  // Stays null when the factory's object is not a widget; the resize calls then do nothing.
  e.Redimensionar = forma;
  if (forma) forma->winId();  // the window exists before its handle is given out
  return forma;
}

void DestruirObjetosModulo() {
  TEstado& e = Estado();
  // Goes first so that a resize arriving while the form closes finds no window.
  e.Redimensionar.clear();
  Destruir(e.Actuales[Indice(TObjetoModulo::FrmPzOrbel)], true);
  Destruir(e.Actuales[Indice(TObjetoModulo::Captura)], false);
  Destruir(e.Actuales[Indice(TObjetoModulo::FrmGnArbol)], false);
  Destruir(e.Actuales[Indice(TObjetoModulo::DtmPzOrbel)], false);
  // Earlier sets, newest first; their forms close too.
  while (!e.Anteriores.empty()) {
    // Taken out of the list before it is destroyed. A replaced set was stored in creation order,
    // so going backwards destroys its data module after the objects made later.
    QPointer<QObject> p = e.Anteriores.back();
    e.Anteriores.pop_back();
    Destruir(p, true);
  }
  Destruir(e.Actuales[Indice(TObjetoModulo::FormaMaestra)], true);
}

QWidget* VentanaPrincipalModulo() { return Estado().Redimensionar.data(); }

void AplicarAlturaMaxima(QWidget* ventana, int alto) {
  // A height of 600 gives a maximum of 582; heights under 18 give 0, since Qt does not accept a
  // negative maximum.
  if (ventana) ventana->setMaximumHeight(qMax(0, alto - 18));
}

void AplicarTamanoMaximo(QWidget* ventana, int alto, int ancho) {
  if (!ventana) return;
  ventana->setMaximumHeight(qMax(0, alto - 18));
  ventana->setMaximumWidth(qMax(0, ancho - 2));
}

void CambiarAlturaModulo(int alto) {
  QWidget* w = VentanaPrincipalModulo();
  // Without a window the cast gives null, and the fallback ignores a null window.
  if (auto* v = dynamic_cast<IVentanaModulo*>(w))
    v->CambiarAltura(alto);
  else
    AplicarAlturaMaxima(w, alto);
}

void CambiarTamanoModulo(int alto, int ancho) {
  QWidget* w = VentanaPrincipalModulo();
  if (auto* v = dynamic_cast<IVentanaModulo*>(w))
    v->CambiarTamano(alto, ancho);
  else
    AplicarTamanoMaximo(w, alto, ancho);
}

QWidget* CrearFormaMaestra(QWidget* ventanaHost) {
  // Set before the factory runs, so the base form can already read its owner window.
  Sesion().VentanaAplicacion = ventanaHost;
  TEstado& e = Estado();
  const TFabricaObjeto& f = e.Fabricas[Indice(TObjetoModulo::FormaMaestra)];
  Crear(TObjetoModulo::FormaMaestra, f ? f : [] {
    return new TFrmPendiente(QStringLiteral("La forma maestra todavía no está disponible en este módulo."));
  });
  return qobject_cast<QWidget*>(ObjetoModulo(TObjetoModulo::FormaMaestra));
}

// Callbacks are not checked for duplicates and stay registered after they run, so each must bear
// being run again.
void RegistrarLimpiezaModulo(std::function<void()> limpiar) { Estado().Limpiezas.push_back(std::move(limpiar)); }

void LimpiarModulo() {
  // The callbacks run in registration order and before the session is emptied, so they can still
  // read it.
  for (const auto& l : Estado().Limpiezas) l();
  LimpiarSesion();
}

TFrmPendiente::TFrmPendiente(const QString& texto, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FrmPendiente"));
  AplicarFuenteModulo(this);
  auto* l = new QVBoxLayout(this);
  auto* etiqueta = new QLabel(texto, this);
  etiqueta->setObjectName(QStringLiteral("LblPendiente"));
  etiqueta->setAlignment(Qt::AlignCenter);
  etiqueta->setWordWrap(true);
  l->addWidget(etiqueta);
}

#include "ModuloPzOrbel.h"


#include "DlgDependInfo.h"
#include "DlgDigiflags.h"
#include "Dialogos.h"
#include "FrmPzOrbel.h"
#include "ObjetosModulo.h"
#include "SDCOMConnection.h"
#include "UArbol.h"

namespace {

// What the data module asks of the main form, answered by the current one (none yet while the
// load makes the data module: the session's defaults then).
class TFormaPzOrbelActual : public QObject, public IFormaPzOrbel {
 public:
  // Looked up on each call and not kept, so a data module made before the form finds it later
  // without being told.
  static TFrmPzOrbel* Forma() { return ObjetoModuloComo<TFrmPzOrbel>(TObjetoModulo::FrmPzOrbel); }
  int EmpresaActual() const override { return Forma() ? Forma()->EmpresaActual() : TagAplicacion(); }
  QString TipoAplicacion() const override { return Forma() ? Forma()->TipoAplicacion() : QStringLiteral("NM"); }
  QString SeleccionTipoPersona() const override { return Forma() ? Forma()->SeleccionTipoPersona() : QString(); }
  QString AsociacionNiveles() const override { return Forma() ? Forma()->AsociacionNiveles() : QString(); }
  QString CodigoUsuario() const override { return Forma() ? Forma()->CodigoUsuario() : QString(); }
  QString CodigoPrograma() const override { return Forma() ? Forma()->CodigoPrograma() : QString(); }
  TDataSet* EmpresasForma() const override { return Forma() ? Forma()->EmpresasForma() : nullptr; }
  void ToggleNroCont(bool visible) override {
    if (Forma()) Forma()->ToggleNroCont(visible);
  }
  void MostrarEtiquetasIdentificacion(bool empleado, bool tercero) override {
    if (Forma()) Forma()->MostrarEtiquetasIdentificacion(empleado, tercero);
  }
};

}  // namespace

// The data module's constructor takes the forwarder by reference, so the forwarder must exist
// first and can only be given its parent afterwards.
QObject* CrearDtmPzOrbel() {
  auto* forma = new TFormaPzOrbelActual;
  auto* dtm = new TDtmPzOrbel(*forma, nullptr);
  // The forwarder goes with the data module, after the data module's own destructor has run.
  forma->setParent(dtm);
  return dtm;
}

QObject* CrearFrmGnArbolModulo() {
  auto* arbol = new TFrmGnArbol(nullptr, QStringLiteral("BI"), 0, nullptr);
  arbol->setObjectName(QStringLiteral("FrmGnArbol"));
  return arbol;
}

QObject* CrearFrmPzOrbel() { return new TFrmPzOrbel(ObjetoModuloComo<TDtmPzOrbel>(TObjetoModulo::DtmPzOrbel)); }

// The data module reaches the form through the reference during the first company change (the
// form's mode, type and company list).
void IniciarFrmPzOrbel(QObject* forma) {
  if (auto* f = qobject_cast<TFrmPzOrbel*>(forma)) f->FormCreate();
}

void RegistrarObjetosPzOrbel() {
  if (!HayFabricaObjeto(TObjetoModulo::DtmPzOrbel)) RegistrarObjetoModulo(TObjetoModulo::DtmPzOrbel, CrearDtmPzOrbel);
  if (!HayFabricaObjeto(TObjetoModulo::FrmGnArbol)) RegistrarObjetoModulo(TObjetoModulo::FrmGnArbol, CrearFrmGnArbolModulo);
  if (!HayFabricaObjeto(TObjetoModulo::FrmPzOrbel)) RegistrarObjetoModulo(TObjetoModulo::FrmPzOrbel, CrearFrmPzOrbel, IniciarFrmPzOrbel);
  TfrmFormaMaestro::FijarDialogosParametros(
      [](TfrmFormaMaestro& forma, const QStringList& codigos) {
        TDlgDigiflags d(&forma, codigos, forma.DCOMCnction, TagAplicacion());
        Dialogos().Ejecutar(d);
      },
      [](TfrmFormaMaestro& forma) {
        TDlgDependInfo d(&forma);
        Dialogos().Ejecutar(d);
      });
}

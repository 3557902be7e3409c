/*
 * Shows a centred notice in the record view of the inherited maintenance form, with program code
 * and title taken from the session's application type. The factory below makes the form, runs its
 * start-up and passes it on.
 */
#include "FrmPzOrbelPendiente.h"

#include <QLabel>
#include <QVBoxLayout>
#include <memory>

#include "ReglasPzOrbel.h"
#include "SesionModulo.h"

TFrmPzOrbelPendiente::TFrmPzOrbelPendiente(QWidget* parent) : TfrmFormaMaestro(parent) {
  setObjectName(QStringLiteral("FrmPzOrbel"));
  TSesionModulo& s = Sesion();
  const TTipoAplicacion tipo = TipoAplicacionPzOrbel(s.TipoAplicacion());
  // Stored during construction, so it is in place before FormCreate runs.
  s.CodigoPrograma = tipo.Programa;
  SetTituloForma(tipo.Titulo);
  auto* l = new QVBoxLayout(RecordView());
  LblPendiente = new QLabel(
      QStringLiteral("La pantalla de asignación de niveles todavía no está disponible en esta versión del módulo."),
      RecordView());
  LblPendiente->setObjectName(QStringLiteral("LblPendiente"));
  LblPendiente->setAlignment(Qt::AlignCenter);
  LblPendiente->setWordWrap(true);
  l->addWidget(LblPendiente);
}

TFrmPzOrbelPendiente* CrearFrmPzOrbelPendiente() {
  // Destroys the form if a start-up step throws; release then hands ownership to the caller.
  auto forma = std::make_unique<TFrmPzOrbelPendiente>();
  forma->FormCreate();
  forma->SpeedButton1Click();  // the record view, where the notice is
  return forma.release();
}

#pragma once
// The module's main form until the level-assignment screen registers its own: the maintenance
// form with its whole start-up (connection, login, hand-over, access check, rights, companies),
// whose record view says that the screen is not there yet.
#include "FormaMaestro.h"

class QLabel;

class TFrmPzOrbelPendiente : public TfrmFormaMaestro {
  Q_OBJECT
 public:
  explicit TFrmPzOrbelPendiente(QWidget* parent = nullptr);
  QLabel* LblPendiente;
};

// The factory of the load: the form made and started (the start-up raises its failures).
TFrmPzOrbelPendiente* CrearFrmPzOrbelPendiente();

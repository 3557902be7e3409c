#pragma once
// The level-assignment module's long-lived objects as the load call makes them: the data module
// (before the form, so it reads the form through a forwarder), the tree picker and the main form;
// and the feature-flag and linked-library windows of the maintenance form's parameters menu.
class QObject;

QObject* CrearDtmPzOrbel();
QObject* CrearFrmGnArbolModulo();
// Makes the main form on the current data module; its start-up (which raises) runs once the
// module's reference points at it.
QObject* CrearFrmPzOrbel();
void IniciarFrmPzOrbel(QObject* forma);

// Registers the three makers (each only where none is registered) and the parameter windows.
void RegistrarObjetosPzOrbel();

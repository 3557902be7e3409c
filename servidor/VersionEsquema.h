#pragma once
// Versioned upgrades of a database: each step runs once per database, in order, inside the
// transaction that creates the schema (TMotor::CrearEsquema, run by whoever may change it: the
// server on SQLite, «quorvex-servidor --preparar-pg» on PostgreSQL), and is recorded in GN_VESQU.
// A step must be safe on a new, empty database too: a new database runs every step.
#include <QList>
#include <QString>
#include <functional>

class TMotor;

struct TPasoEsquema {
  int Version = 0;
  QString Descripcion;
  std::function<void(TMotor&)> Aplicar;
};

// Every step, by ascending version.
const QList<TPasoEsquema>& PasosEsquema();
int UltimaVersionEsquema();
// The highest version applied to the database (0: none, or no GN_VESQU yet).
int VersionEsquema(TMotor& m);
// Runs, in the open transaction, the steps above the database's version; returns how many ran.
int ActualizarEsquema(TMotor& m, const QList<TPasoEsquema>& pasos = PasosEsquema());
// Refuses a database whose schema is newer than this program's; it is left untouched.
void RechazarVersionPosterior(TMotor& m);
// Throws EDatabaseError saying what to do when the database lacks upgrades that its connection
// may not apply itself.
void ExigirVersionEsquema(TMotor& m);

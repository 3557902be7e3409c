#pragma once
// The demo database created on the first run of the embedded default, and the large data set
// that the benchmarks generate.
#include <QList>
#include <QString>

class TMotor;

struct TUsuarioDemo {
  QString Codigo;       // COD_USUA
  QString Clave;        // demo password (printed by the service at start)
  QString Tipo;         // "C", "D" or "A"
  QString Descripcion;  // what the user shows off
};

// Demo users with their passwords, as CrearDatosDemo stores them (hashed).
QList<TUsuarioDemo> UsuariosDemo();

// Fills an empty schema with the demo data, in one transaction. The schema must exist.
void CrearDatosDemo(TMotor& motor);

// True when the database already holds the demo (or any) companies.
bool TieneDatos(TMotor& motor);

struct TTamanosGrandes {
  int Orbel = 200000;     // PZ_ORBEL rows
  int Empleados = 50000;  // BI_EMPLE rows (one NM_CONTR each, some two)
  int Nodos = 10000;      // GN_NIVEL nodes of one tree
};

// Adds a large data set for benchmarks under company 900 (on top of the demo or an empty schema).
void CrearDatosGrandes(TMotor& motor, const TTamanosGrandes& tamanos = {});

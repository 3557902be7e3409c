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

// Gathers the planner's statistics of the schema's tables (after bulk rows).
void Analizar(TMotor& motor);

// Adds a large data set for benchmarks under company 900 (on top of the demo or an empty schema).
void CrearDatosGrandes(TMotor& motor, const TTamanosGrandes& tamanos = {});

// Well-known rows of the demo, for tests and examples (the rest is generated from a fixed seed).
// Companies 1..4: NM mode (PE_CONFI) D, C, T, O; SO mode (SO_PARAM) C, O, D, none; flag
// Q0000008 "S" for 1, "N" for 2, no row for 3 and 4. Each company has one "BI" tree, code 1.
inline constexpr int KDemoEmpresaPrincipal = 1;
inline constexpr double KDemoEmpleadoDosContratos = 79456123;   // company 1: active "100001" and "100002"
inline constexpr double KDemoEmpleadoInactivo = 52345678;       // company 1: only inactive contracts
inline constexpr double KDemoEmpleadoDosEmpresas = 1020304050;  // active in companies 1 and 2
inline constexpr double KDemoTercero = 900555111;               // external person of company 1 (with header rows)
inline constexpr int KGrandesEmpresa = 900;                     // company of CrearDatosGrandes

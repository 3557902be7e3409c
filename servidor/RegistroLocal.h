#pragma once
// Registers the local server component (the module's second server identity) in the class
// registry, so that a connection with protocol other than "DCOM" runs the server in process.
#include "Motor.h"
#include "ServidorAplicacion.h"

// The database of the local server: the setting QVX_DB (an address as TConfigMotor::DesdeUrl
// reads it), else the embedded demo file in the base folder.
TConfigMotor ConfigServidorLocal();

// Each connection gets its own server over `config`; the schema and, on an empty database, the
// demo data are created at the first connection.
void RegistrarServidorLocal(const TConfigMotor& config = ConfigServidorLocal(), TOpcionesServidor opciones = {});

#pragma once
// Writes a client's delta to its table in one transaction: each row found by its key and the old
// values of its where-columns, so that a row changed or removed by someone else is refused.
#include "Dialecto.h"
#include "Motor.h"
#include "Paquete.h"

extern const char* const KMensajeConflicto;

// `tabla` is the table the delta goes to (already chosen and checked by the caller); the rows run
// as a client statement that may write that table only (TSesionCliente), within `tiempoMaxMs`.
TApplyResult AplicarDelta(TMotor& motor, const TDialecto& dialecto, const QString& tabla, const TDelta& delta, int maxErrores,
                          int tiempoMaxMs = 30000);

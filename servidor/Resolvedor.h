#pragma once
// Writes a client's delta to its table in one transaction: each row found by its key and the old
// values of its where-columns, so that a row changed or removed by someone else is refused.
#include "Dialecto.h"
#include "Motor.h"
#include "Paquete.h"

extern const char* const KMensajeConflicto;

// Rows a batch runs on the engine's own library before their results are looked at.
inline constexpr int KFilasPorLote = 500;

// `tabla` is the table the delta goes to (already chosen and checked by the caller); the rows run
// as a client statement that may write that table only (TSesionCliente), within `tiempoMaxMs`.
// They run in batches of `filasPorLote`, each statement prepared once per shape; a batch with a
// failed row runs again row by row, so every row is reported as when all run one by one
// (`filasPorLote` 0).
TApplyResult AplicarDelta(TMotor& motor, const TDialecto& dialecto, const QString& tabla, const TDelta& delta, int maxErrores,
                          int tiempoMaxMs = 30000, int filasPorLote = KFilasPorLote);

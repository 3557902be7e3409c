#pragma once
// Mailbox passwords packed the way earlier servers stored them (no owner), for upgrade tests.
#include <QString>

// `clara` packed in the earlier form under the key the environment names (QVX_CLAVE_BUZON, or
// the file of QVX_ARCHIVO_CLAVE_BUZON), which must exist.
QString EmpacarClaveBuzonAntiguaParaPruebas(const QString& clara);

#pragma once
// What the half-read cursors of all the service's sessions hold between calls (rows read ahead or
// past an answer's cut), against one limit for the whole process: a session that would take it
// past drops its own least recently used cursors, each saying why.
#include <QtGlobal>

// Default 1 GB; 0: no limit.
void FijarLimiteRetenidoCursores(qint64 bytes);
qint64 LimiteRetenidoCursores();
// Adds `delta` bytes (negative: given back) and returns the process's total after.
qint64 SumarRetenidoCursores(qint64 delta);
qint64 RetenidoCursores();

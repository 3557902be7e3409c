/*
 * Holds one process-wide atomic flag, on at start, behind a getter and a setter.
 */
#include "ComprobacionesLexicas.h"

#include <atomic>

namespace {
std::atomic<bool> GActivas{true};
}

bool ComprobacionesLexicasActivas() { return GActivas.load(std::memory_order_relaxed); }
void FijarComprobacionesLexicas(bool activas) { GActivas.store(activas, std::memory_order_relaxed); }

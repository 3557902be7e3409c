/*
 * Keeps one limit and one running total in lock-free counters; callers compare them and drop
 * cursors.
 */
#include "PresupuestoCursores.h"

#include <algorithm>
#include <atomic>

namespace {
std::atomic<qint64> GLimite{qint64(1024) << 20};
std::atomic<qint64> GRetenido{0};
}  // namespace

// A negative limit becomes 0, meaning no limit.
void FijarLimiteRetenidoCursores(qint64 bytes) { GLimite.store(std::max<qint64>(0, bytes)); }
qint64 LimiteRetenidoCursores() { return GLimite.load(); }
// fetch_add returns the total before the addition, so 100 plus a delta of -30 gives 70.
qint64 SumarRetenidoCursores(qint64 delta) { return GRetenido.fetch_add(delta) + delta; }
qint64 RetenidoCursores() { return GRetenido.load(); }

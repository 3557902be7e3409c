/*
 * Replaces SQLite's allocator with malloc wrappers that keep a net byte count per thread. An
 * allocation or a growing resize first asks the thread's count whether each live budget has room,
 * and a null return refuses it. Budgets link themselves into their thread's list on construction
 * and out on destruction, so one must be destroyed on the thread that created it. The
 * per-statement maximum is only stored here; whoever creates a budget passes its size.
 */
#include "MemoriaSQLite.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

namespace {

// Every block carries its size ahead of it, 16 bytes so the caller's part stays aligned as
// malloc's is.
constexpr size_t KCabecera = 16;

}  // namespace

// This thread's count and its live budgets (a list: they need not end in the order they began).
struct TCuentaMemoria {
  qint64 EnUso = 0;
  TPresupuestoMemoria* Presupuestos = nullptr;

  // Stops at the first budget without room, so only that one is marked as exceeded even if others
  // would refuse too.
  bool Cabe(qint64 mas) {
    if (mas <= 0) return true;
    for (TPresupuestoMemoria* p = Presupuestos; p; p = p->FSiguiente)
      if (EnUso + mas > p->FTope) {
        p->FExcedido = true;
        return false;
      }
    return true;
  }
  void Agregar(TPresupuestoMemoria* p) {
    p->FSiguiente = Presupuestos;
    if (Presupuestos) Presupuestos->FAnterior = p;
    Presupuestos = p;
  }
  void Quitar(TPresupuestoMemoria* p) {
    (p->FAnterior ? p->FAnterior->FSiguiente : Presupuestos) = p->FSiguiente;
    if (p->FSiguiente) p->FSiguiente->FAnterior = p->FAnterior;
  }
};

namespace {

thread_local TCuentaMemoria GCuenta;

std::atomic<qint64> GMaxConsulta{256LL * 1024 * 1024};
std::atomic<bool> GContada{false};
constexpr qint64 KLimiteProcesoPorOmision = 2LL * 1024 * 1024 * 1024;

void* Reservar(int n) {
  if (n <= 0 || !GCuenta.Cabe(n)) return nullptr;
  auto* p = static_cast<char*>(std::malloc(size_t(n) + KCabecera));
  if (!p) return nullptr;
  std::memcpy(p, &n, sizeof n);
  GCuenta.EnUso += n;
  return p + KCabecera;
}

int Tamano(void* p) {
  if (!p) return 0;
  int n = 0;
  std::memcpy(&n, static_cast<char*>(p) - KCabecera, sizeof n);
  return n;
}

void Liberar(void* p) {
  if (!p) return;
  GCuenta.EnUso -= Tamano(p);
  std::free(static_cast<char*>(p) - KCabecera);
}

// Only the difference is checked and counted: growing from 100 to 160 bytes asks for 60. On
// failure the old block, its header and the count stay as they were.
void* Redimensionar(void* p, int n) {
  if (!p) return Reservar(n);
  const int antes = Tamano(p);
  if (!GCuenta.Cabe(qint64(n) - antes)) return nullptr;
  auto* q = static_cast<char*>(std::realloc(static_cast<char*>(p) - KCabecera, size_t(n) + KCabecera));
  if (!q) return nullptr;
  std::memcpy(q, &n, sizeof n);
  GCuenta.EnUso += qint64(n) - antes;
  return q + KCabecera;
}

// Rounds up to a multiple of 8: 13 gives 16, and 16 stays 16.
int Redondear(int n) { return (n + 7) & ~7; }
int Iniciar(void*) { return SQLITE_OK; }
void Cerrar(void*) {}

// At load time, before any connection opens.
const bool GInstalada = InstalarMemoriaSQLite();

}  // namespace

bool InstalarMemoriaSQLite() {
  static std::once_flag una;
  std::call_once(una, [] {
    static const sqlite3_mem_methods metodos = {Reservar, Liberar, Redimensionar, Tamano, Redondear, Iniciar, Cerrar, nullptr};
    // Must precede the heap limit call, which initialises SQLite; after that the engine refuses a
    // new allocator.
    if (sqlite3_config(SQLITE_CONFIG_MALLOC, &metodos) != SQLITE_OK) return;
    GContada = true;
    sqlite3_hard_heap_limit64(KLimiteProcesoPorOmision);
  });
  (void)GInstalada;
  return GContada;
}

bool MemoriaSQLiteContada() { return GContada; }
qint64 MemoriaMaxConsulta() { return GMaxConsulta; }
void FijarMemoriaMaxConsulta(qint64 bytes) { GMaxConsulta = bytes; }
void FijarLimiteMemoriaSQLite(qint64 bytes) { sqlite3_hard_heap_limit64(bytes); }

// The ceiling is fixed from the count at this moment: with 10 MB in use, a 256 MB budget refuses
// beyond 266 MB. Zero or less means no ceiling.
TPresupuestoMemoria::TPresupuestoMemoria(qint64 bytes)
    : FBytes(bytes), FTope(bytes > 0 ? GCuenta.EnUso + bytes : std::numeric_limits<qint64>::max()) {
  GCuenta.Agregar(this);
}

TPresupuestoMemoria::~TPresupuestoMemoria() { GCuenta.Quitar(this); }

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

struct TCuentaHilo {
  qint64 EnUso = 0;
  qint64 Tope = std::numeric_limits<qint64>::max();
  bool Excedido = false;
};
thread_local TCuentaHilo GCuenta;

std::atomic<qint64> GMaxConsulta{256LL * 1024 * 1024};
std::atomic<bool> GContada{false};
constexpr qint64 KLimiteProcesoPorOmision = 2LL * 1024 * 1024 * 1024;

bool Cabe(qint64 mas) {
  TCuentaHilo& c = GCuenta;
  if (mas <= 0 || c.EnUso + mas <= c.Tope) return true;
  c.Excedido = true;
  return false;
}

void* Reservar(int n) {
  if (n <= 0 || !Cabe(n)) return nullptr;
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

void* Redimensionar(void* p, int n) {
  if (!p) return Reservar(n);
  const int antes = Tamano(p);
  if (!Cabe(qint64(n) - antes)) return nullptr;
  auto* q = static_cast<char*>(std::realloc(static_cast<char*>(p) - KCabecera, size_t(n) + KCabecera));
  if (!q) return nullptr;
  std::memcpy(q, &n, sizeof n);
  GCuenta.EnUso += qint64(n) - antes;
  return q + KCabecera;
}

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
qint64 MemoriaSQLiteHilo() { return GCuenta.EnUso; }

TPresupuestoMemoria::TPresupuestoMemoria(qint64 bytes)
    : FBytes(bytes), FTopeAntes(GCuenta.Tope), FExcedidoAntes(GCuenta.Excedido) {
  GCuenta.Excedido = false;
  if (bytes > 0 && GCuenta.EnUso + bytes < GCuenta.Tope) GCuenta.Tope = GCuenta.EnUso + bytes;
}

TPresupuestoMemoria::~TPresupuestoMemoria() {
  GCuenta.Tope = FTopeAntes;
  GCuenta.Excedido = FExcedidoAntes || GCuenta.Excedido;
}

bool TPresupuestoMemoria::Excedido() const { return GCuenta.Excedido; }

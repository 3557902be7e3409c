/*
 * Keeps a first-in, first-out line of writers for each path: the constructor joins and blocks
 * until its entry is at the front, and the destructor removes it and wakes the next. Objects given
 * the same path string share one queue and its mutex. The two settings at the end are process-wide
 * atomics.
 */
#include "EscrituraSQLite.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "Excepciones.h"

// Each waiter is woken alone when its turn comes: waking them all at every hand-over cost more
// than the writes themselves with hundreds in line.
struct TEsperaTurno {
  std::condition_variable Cambio;
  bool Turno = false;
};

struct TTurnoEscritura::TCola {
  std::mutex M;
  std::deque<TEsperaTurno*> Fila;  // the front holds the turn
};

namespace {

std::atomic<bool> GSincronoCompleto{true};
std::atomic<int> GEsperaBloqueoMs{15000};

std::shared_ptr<TTurnoEscritura::TCola> Cola(const QString& archivo) {
  static std::mutex m;
  static std::map<QString, std::weak_ptr<TTurnoEscritura::TCola>> colas;
  std::lock_guard g(m);
  // The map holds weak references, so a queue dies with its last user; dropping expired entries
  // keeps the map from growing.
  for (auto i = colas.begin(); i != colas.end();) i = i->second.expired() ? colas.erase(i) : std::next(i);
  std::weak_ptr<TTurnoEscritura::TCola>& w = colas[archivo];
  std::shared_ptr<TTurnoEscritura::TCola> c = w.lock();
  if (!c) {
    c = std::make_shared<TTurnoEscritura::TCola>();
    w = c;
  }
  return c;
}

}  // namespace

TTurnoEscritura::TTurnoEscritura(const QString& archivo, int esperaMaxMs) : FCola(Cola(archivo)) {
  TEsperaTurno espera;
  std::unique_lock g(FCola->M);
  FCola->Fila.push_back(&espera);
  espera.Turno = FCola->Fila.front() == &espera;
  const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, esperaMaxMs));
  if (espera.Cambio.wait_until(g, limite, [&] { return espera.Turno; })) return;
  FCola->Fila.erase(std::find(FCola->Fila.begin(), FCola->Fila.end(), &espera));
  FCola.reset();
  // The wait is rounded up to whole seconds: 1500 ms reads as 2 s.
  throw EDatabaseError(QStringLiteral("La base de datos estuvo ocupada con otras escrituras durante %1 s; no se guardó nada. "
                                      "Repita la operación.")
                           .arg((std::max(0, esperaMaxMs) + 999) / 1000));
}

TTurnoEscritura::~TTurnoEscritura() {
  if (!FCola) return;
  std::lock_guard g(FCola->M);
  // Popped without being followed: the entry pointed into the constructor's stack frame, which is
  // gone.
  FCola->Fila.pop_front();
  if (FCola->Fila.empty()) return;
  FCola->Fila.front()->Turno = true;
  // Notified under the mutex, so the waiter cannot return and destroy its condition variable
  // during the call.
  FCola->Fila.front()->Cambio.notify_one();
}

bool SincronoCompletoSQLite() { return GSincronoCompleto; }
void FijarSincronoCompletoSQLite(bool completo) { GSincronoCompleto = completo; }
int EsperaBloqueoSQLiteMs() { return GEsperaBloqueoMs; }
void FijarEsperaBloqueoSQLiteMs(int ms) { GEsperaBloqueoMs = ms; }

#include "EscrituraSQLite.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "Excepciones.h"

struct TTurnoEscritura::TCola {
  std::mutex M;
  std::condition_variable Cambio;
  std::deque<quint64> Fila;  // the front holds the turn
  quint64 Siguiente = 0;
};

namespace {

std::atomic<bool> GSincronoCompleto{true};
std::atomic<int> GEsperaBloqueoMs{15000};

std::shared_ptr<TTurnoEscritura::TCola> Cola(const QString& archivo) {
  static std::mutex m;
  static std::map<QString, std::weak_ptr<TTurnoEscritura::TCola>> colas;
  std::lock_guard g(m);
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
  std::unique_lock g(FCola->M);
  FNumero = ++FCola->Siguiente;
  FCola->Fila.push_back(FNumero);
  const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, esperaMaxMs));
  if (FCola->Cambio.wait_until(g, limite, [this] { return FCola->Fila.front() == FNumero; })) return;
  for (auto i = FCola->Fila.begin(); i != FCola->Fila.end(); ++i)
    if (*i == FNumero) {
      FCola->Fila.erase(i);
      break;
    }
  FCola.reset();
  throw EDatabaseError(QStringLiteral("La base de datos estuvo ocupada con otras escrituras durante %1 s; no se guardó nada. "
                                      "Repita la operación.")
                           .arg((std::max(0, esperaMaxMs) + 999) / 1000));
}

TTurnoEscritura::~TTurnoEscritura() {
  if (!FCola) return;
  {
    std::lock_guard g(FCola->M);
    FCola->Fila.pop_front();
  }
  FCola->Cambio.notify_all();
}

bool SincronoCompletoSQLite() { return GSincronoCompleto; }
void FijarSincronoCompletoSQLite(bool completo) { GSincronoCompleto = completo; }
int EsperaBloqueoSQLiteMs() { return GEsperaBloqueoMs; }
void FijarEsperaBloqueoSQLiteMs(int ms) { GEsperaBloqueoMs = ms; }

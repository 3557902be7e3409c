/*
 * Interrupts SQLite connections whose deadline passes, using one background thread for all of
 * them. Each TVigia registers an entry in a map ordered by deadline and removes it when destroyed.
 * The thread sleeps until the earliest deadline, then marks that entry and interrupts its
 * connection. One mutex guards the map and the entries' state.
 */
#include "Vigilante.h"

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

using TReloj = std::chrono::steady_clock;

struct TVigia::TEntrada {
  sqlite3* Db = nullptr;
  TReloj::time_point Plazo;
  bool Vencido = false;
  // Valid only while EnEspera is true; multimap iterators survive changes to other entries, so
  // Quitar can erase by position.
  std::multimap<TReloj::time_point, TEntrada*>::iterator Posicion;
  bool EnEspera = false;
};

namespace {

class TVigilante {
 public:
  static TVigilante& Uno() {
    static TVigilante v;
    return v;
  }
  void Agregar(TVigia::TEntrada* e) {
    std::lock_guard g(M);
    if (!Hilo.joinable()) Hilo = std::thread([this] { Vigilar(); });
    e->Posicion = Espera.emplace(e->Plazo, e);
    e->EnEspera = true;
    // Only a new earliest deadline shortens the sleep: with the thread waiting for 500 ms, an
    // entry due at 200 must wake it, one due at 900 need not.
    if (e->Posicion == Espera.begin()) Cambio.notify_one();
  }
  void Quitar(TVigia::TEntrada* e) {
    std::lock_guard g(M);
    if (e->EnEspera) Espera.erase(e->Posicion);
    e->EnEspera = false;
  }
  bool Vencido(const TVigia::TEntrada* e) {
    std::lock_guard g(M);
    return e->Vencido;
  }

 private:
  ~TVigilante() {
    {
      std::lock_guard g(M);
      Fin = true;
    }
    Cambio.notify_one();
    if (Hilo.joinable()) Hilo.join();
  }
  void Vigilar() {
    std::unique_lock g(M);
    while (!Fin) {
      if (Espera.empty()) {
        Cambio.wait(g);
        continue;
      }
      const auto primera = Espera.begin();
      if (TReloj::now() < primera->first) {
        Cambio.wait_until(g, primera->first);
        continue;
      }
      // Under the lock: the entry's owner cannot end, and its handle is still open.
      TVigia::TEntrada* e = primera->second;
      Espera.erase(primera);
      // Tells Quitar that the position is gone, so it does not erase it twice.
      e->EnEspera = false;
      e->Vencido = true;
      sqlite3_interrupt(e->Db);
    }
  }
  std::mutex M;
  std::condition_variable Cambio;
  std::multimap<TReloj::time_point, TVigia::TEntrada*> Espera;
  std::thread Hilo;
  bool Fin = false;
};

}  // namespace

TVigia::TVigia(sqlite3* db, qint64 plazoMs) : FEntrada(new TEntrada) {
  FEntrada->Db = db;
  FEntrada->Plazo = TReloj::now() + std::chrono::milliseconds(plazoMs);
  TVigilante::Uno().Agregar(FEntrada);
}

TVigia::~TVigia() {
  TVigilante::Uno().Quitar(FEntrada);
  delete FEntrada;
}

bool TVigia::Vencido() const { return TVigilante::Uno().Vencido(FEntrada); }

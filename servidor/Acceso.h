#pragma once
// Who may knock, and how often: the password check of a login, the brake on failed logins per
// (user, address), the bounded pool that checks passwords for the HTTP service, and the Host
// names the service answers to.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Motor.h"

// What the password check found of a user. Without `ClaveBien` nothing else is to be told to
// the client: an unknown user and a wrong password answer alike.
struct TUsuarioLogin {
  bool Existe = false;
  bool ClaveBien = false;
  QString Codigo;  // COD_USUA as stored (only when it exists)
  QString Tipo, Derechos, MensajeBloqueo;
  int EmpresaPropia = 0;
  bool Bloqueado = false;
};

// The one answer to a wrong user or password, whichever it was.
inline const QString KLoginInvalido = QStringLiteral("Usuario o contraseña no válidos");

// Looks `usuario` up on a server session connection and checks `clave` against its hash. An
// unknown user costs the same hash computation as a known one. A name with control characters
// names nobody (it never reaches the database). Throws EDatabaseError when the database fails.
TUsuarioLogin ComprobarUsuario(TMotor& motor, const QString& usuario, const QString& clave);

// ---- the brake on failed logins

struct TOpcionesFreno {
  int FallosSinEspera = 3;  // failures of one (user, address) before waits begin
  int EsperaFalloMs = 1000;  // the first wait; each further failure doubles it
  int FallosBloqueo = 10;   // failures that lock the pair out
  int BloqueoSeg = 900;     // how long; a pair's failures are also forgotten this long after its last
  int MaxPares = 100000;    // pairs remembered (about 100 bytes each)
};

// Failures are counted per (user, address): never per user alone, which would let anyone lock a
// user out from afar. Thread-safe. Names are kept only as a hash.
class TFrenoLogin {
 public:
  explicit TFrenoLogin(TOpcionesFreno opciones = {});

  // Whether an attempt may go on: 0, and it counts as in flight until Resultado or Liberar; else
  // the milliseconds the pair must still wait. A pair under its free failures may have as many
  // attempts in flight as would lock it out; past them, one at a time.
  qint64 Admitir(const QString& usuario, const std::string& direccion);
  struct TEfecto {
    int Fallos = 0;        // of the pair, this one included
    qint64 EsperaMs = 0;   // before its next attempt
    bool Bloqueado = false;
  };
  // The outcome of an admitted attempt: a success forgets the pair's failures.
  TEfecto Resultado(const QString& usuario, const std::string& direccion, bool correcto);
  // An admitted attempt that was not decided: the database failed, or the pool was full
  // (`rechazado`, which counts in the address's load).
  void Liberar(const QString& usuario, const std::string& direccion, bool rechazado = false);
  // How hard an address has knocked lately, whatever the user: each failure counts 1, and so does
  // each attempt refused (braked, or the pool full); halving every 10 s; a correct password clears
  // it. Many users logging in at once from one address (an office behind NAT) add nothing. The
  // order in which waiting checks are served: the quietest address first.
  int CargaDireccion(const std::string& direccion) const;

  const TOpcionesFreno& Opciones() const { return O; }

 private:
  struct TPar {
    int Fallos = 0;
    int EnCurso = 0;
    qint64 Hasta = 0;   // no attempt before this (ms of the steady clock)
    qint64 Ultimo = 0;  // last failure
  };
  struct TDireccion {
    double Carga = 0;
    qint64 Ultimo = 0;
  };
  // Adds `n` to the address's load (under the lock).
  void Sumar(const std::string& direccion, double n, qint64 ahora);
  static QByteArray Clave(const QString& usuario, const std::string& direccion);
  qint64 OlvidoMs() const;
  void Podar(qint64 ahora);
  TOpcionesFreno O;
  mutable std::mutex FM;
  QHash<QByteArray, TPar> FPares;
  QHash<QByteArray, TDireccion> FDirecciones;
};

// ---- the pool that checks passwords

// The outcome of one check, handed to its `Fin`.
struct TComprobacion {
  enum TEstado { Hecha, Ocupado, Deteniendo, ErrorBase } Estado = Hecha;
  TUsuarioLogin Usuario;
  QString Error;  // ErrorBase: the database's text, for the log only
};

struct TPeticionComprobacion {
  QString Usuario, Clave;
  int Prioridad = 0;  // lower first; equal ones in order of arrival
  std::function<void(const TComprobacion&)> Fin;  // called once, from any thread
};

// A few threads, each with its own server connection, check passwords: at most that many hash
// computations (64 MiB each) and connections at once, whatever the number of logins. Waiting
// checks are few and short: past either limit the check is answered Ocupado, the worst placed
// one first. Checks for addresses with recent failures hold at most half the threads.
class TComprobadorClaves {
 public:
  // `hilos` 0: half the cores, at least 1.
  TComprobadorClaves(TConfigMotor config, int hilos, int maxEsperaMs);
  ~TComprobadorClaves();  // Detener
  TComprobadorClaves(const TComprobadorClaves&) = delete;
  TComprobadorClaves& operator=(const TComprobadorClaves&) = delete;

  void Pedir(TPeticionComprobacion peticion);
  // The waiting checks are answered Deteniendo; the ones running finish. Then the threads end.
  void Detener();
  int Hilos() const { return FTamano; }
  static int HilosPorOmision();

 private:
  struct TEnCola {
    TPeticionComprobacion P;
    qint64 Llegada = 0;
    quint64 Orden = 0;
  };
  void Trabajar();
  // The waiting ones past their time (under the lock); the caller answers them.
  std::vector<TEnCola> SacarVencidas(qint64 ahora);
  static void Responder(std::vector<TEnCola>& lista, TComprobacion::TEstado estado);

  TConfigMotor FConfig;
  int FMaxEsperaMs;
  size_t FMaxCola = 0;
  std::mutex FM;
  std::condition_variable FC;
  std::deque<TEnCola> FCola;
  quint64 FOrden = 0;
  int FTamano = 0;
  int FOcupadosConFallos = 0;  // threads checking for an address with recent failures
  bool FParar = false;
  std::vector<std::thread> FHilos;
};

// ---- the Host names the service answers to

// An empty list: the machine's host names, "localhost" and the listening address (every address
// of the machine when it listens on all of them). "*" in the list: any name.
class THostsPermitidos {
 public:
  THostsPermitidos(const QStringList& lista, const QString& direccionEscucha);
  // `host` as the request's Host header has it (with its port, IPv6 in brackets). A request
  // without one (HTTP/1.0, no browser) passes.
  bool Permite(std::string_view host) const;
  const QStringList& Nombres() const { return FNombres; }

 private:
  static QString Normalizar(const QString& nombre);
  QStringList FNombres;
  bool FTodos = false;
};

/*
 * Decides whether a login may be tried, whether its password is right and which host names are
 * accepted. TFrenoLogin counts failures per pair of user and address, and load per address, under
 * one mutex; an attempt that Admitir lets in stays counted as in flight until Resultado or Liberar
 * closes it. TComprobadorClaves queues the password checks, runs ComprobarUsuario on its own
 * threads, each with its own connection, and answers through the request's Fin. THostsPermitidos
 * builds its list on construction and compares names in one normal form.
 */
#include "Acceso.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QSqlQuery>
#include <QSysInfo>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

#include "Claves.h"
#include "Excepciones.h"

namespace {

// The steady clock ignores changes of the system time, so waits are neither cut nor stretched; its
// values mean nothing outside this run.
qint64 AhoraMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Verifying against a fixed hash when the user is unknown keeps both answers equally slow.
const QString& HashFicticio() {
  // Built on first use and then kept; C++ guards the initialisation of a local static when several
  // checking threads arrive at once.
  static const QString h = HashClave(TokenAleatorio());
  return h;
}

// Refuses control characters before the name reaches a query; PostgreSQL, for one, cannot hold a
// zero byte in text.
bool NombrePosible(const QString& nombre) {
  return !nombre.isEmpty() &&
         std::none_of(nombre.begin(), nombre.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

}  // namespace

TUsuarioLogin ComprobarUsuario(TMotor& motor, const QString& usuario, const QString& clave) {
  const QString nombre = usuario.trimmed();
  TUsuarioLogin u;
  QString hash;
  if (NombrePosible(nombre)) {
    QSqlQuery q = motor.Ejecutar(
        QStringLiteral("SELECT COD_USUA, TIP_USUA, DER_USUA, COD_EMPR, IND_BLOQ, MEN_BLOQ FROM GN_USUAR WHERE UPPER(COD_USUA) = ?"),
        {nombre.toUpper()});
    if (q.next()) {
      u.Existe = true;
      // From here on the table's spelling counts, not the typed one: the hash is looked up by this
      // code.
      u.Codigo = q.value(0).toString().trimmed();
      u.Tipo = q.value(1).toString().trimmed();
      u.Derechos = q.value(2).toString().trimmed();
      u.EmpresaPropia = q.value(3).toInt();
      u.Bloqueado = q.value(4).toString().trimmed().compare(QLatin1String("S"), Qt::CaseInsensitive) == 0;
      u.MensajeBloqueo = q.value(5).toString().trimmed();
      // On PostgreSQL the hashes are reachable only through the owner's login function.
      QSqlQuery c = motor.Ejecutar(motor.Tipo() == TTipoMotor::PostgreSQL
                                       ? QStringLiteral("SELECT qvx_hash_clave(?)")
                                       : QStringLiteral("SELECT HAS_CLAV FROM GN_CLAVE WHERE COD_USUA = ?"),
                                   {u.Codigo});
      if (c.next()) hash = c.value(0).toString();
    }
  }
  // VerificarClave comes first because && would otherwise skip the slow hash for an unknown user
  // and the answer time would tell which names exist. A match with the substitute hash still fails
  // on the other two conditions.
  u.ClaveBien = VerificarClave(clave, hash.isEmpty() ? HashFicticio() : hash) && u.Existe && !hash.isEmpty();
  return u;
}

// ---- TFrenoLogin

TFrenoLogin::TFrenoLogin(TOpcionesFreno opciones) : O(opciones) {
  O.FallosSinEspera = std::max(1, O.FallosSinEspera);
  // Relies on the value corrected just before: FallosSinEspera 5 with FallosBloqueo 3 locks at 5.
  O.FallosBloqueo = std::max(O.FallosSinEspera, O.FallosBloqueo);
  O.EsperaFalloMs = std::max(1, O.EsperaFalloMs);
  O.BloqueoSeg = std::max(1, O.BloqueoSeg);
  O.MaxPares = std::max(16, O.MaxPares);
}

QByteArray TFrenoLogin::Clave(const QString& usuario, const std::string& direccion) {
  // A password typed into the user field stays no longer in memory than its hash.
  QCryptographicHash h(QCryptographicHash::Sha256);
  // Folded like the name in ComprobarUsuario, so "ana" and "ANA " share one count of failures.
  h.addData(usuario.trimmed().toUpper().toUtf8());
  // The zero byte separates the two parts; without it user "AB" at "C" and user "A" at "BC" would
  // give the same key.
  h.addData(QByteArrayView("\0", 1));
  h.addData(QByteArrayView(direccion.data(), qsizetype(direccion.size())));
  return h.result();
}

// The lock-out time also serves as the cap on the growing wait and as the time after which an idle
// pair is forgotten.
qint64 TFrenoLogin::OlvidoMs() const { return qint64(O.BloqueoSeg) * 1000; }

// Call with FM held and before taking references into the maps, since it erases entries.
void TFrenoLogin::Podar(qint64 ahora) {
  // Whoever sends a new name each time makes a new pair each time: what is remembered stays
  // bounded, the stale first and then the oldest half.
  auto podar = [&](auto& mapa, auto enUso) {
    if (mapa.size() < O.MaxPares) return;
    for (auto it = mapa.begin(); it != mapa.end();)
      it = !enUso(it.value()) && ahora - it.value().Ultimo > OlvidoMs() ? mapa.erase(it) : std::next(it);
    // The costlier second pass runs only when dropping the stale left 90 % or more: with MaxPares
    // 1000, from 900 entries up.
    if (mapa.size() < O.MaxPares * 9 / 10) return;
    std::vector<qint64> ultimos;
    ultimos.reserve(size_t(mapa.size()));
    for (const auto& v : mapa) ultimos.push_back(v.Ultimo);
    auto medio = ultimos.begin() + ptrdiff_t(ultimos.size() / 2);
    // Finds the median time without a full sort. Entries equal to it go too, but those in use
    // stay, so more than half may remain.
    std::nth_element(ultimos.begin(), medio, ultimos.end());
    const qint64 corte = *medio;
    for (auto it = mapa.begin(); it != mapa.end();)
      it = !enUso(it.value()) && it.value().Ultimo <= corte ? mapa.erase(it) : std::next(it);
  };
  // A pair with attempts in flight must survive, or their results would land on a fresh pair
  // without its earlier failures.
  podar(FPares, [](const TPar& p) { return p.EnCurso > 0; });
  podar(FDirecciones, [](const TDireccion&) { return false; });
}

namespace {
constexpr double KMediaVidaCargaMs = 10000;

double CargaEn(double carga, qint64 desde, qint64 ahora) {
  // The load halves every 10 s: 8 becomes 4 after 10 s and 1 after 30 s. A time before `desde`
  // counts as no time passed, so the load cannot grow here.
  return carga * std::exp2(-double(std::max<qint64>(0, ahora - desde)) / KMediaVidaCargaMs);
}
}  // namespace

void TFrenoLogin::Sumar(const std::string& direccion, double n, qint64 ahora) {
  TDireccion& d = FDirecciones[QByteArray::fromStdString(direccion)];
  // Decays the old load up to `ahora` before Ultimo moves; the other order would lose the decay of
  // that interval.
  d.Carga = CargaEn(d.Carga, d.Ultimo, ahora) + n;
  d.Ultimo = ahora;
}

// Returns the milliseconds to wait, or 0 once the attempt is counted as in flight; only in that
// case is there a place to give back.
qint64 TFrenoLogin::Admitir(const QString& usuario, const std::string& direccion) {
  const qint64 ahora = AhoraMs();
  const QByteArray k = Clave(usuario, direccion);
  std::lock_guard l(FM);
  if (!FPares.contains(k)) Podar(ahora);
  TPar& p = FPares[k];
  // Old failures are forgotten only while nothing is in flight, because the reset would also clear
  // EnCurso.
  if (p.EnCurso == 0 && p.Fallos > 0 && ahora - p.Ultimo > OlvidoMs()) p = TPar();
  // Attempts in flight count as failures to come: never more than the lock-out allows, and past
  // the free failures one at a time.
  const int tope = p.Fallos < O.FallosSinEspera ? O.FallosBloqueo : p.Fallos + 1;
  // With FallosSinEspera 3 and FallosBloqueo 10, a pair without failures may have ten attempts in
  // flight and the eleventh waits. After 4 failures `tope` is 5, so a second attempt waits while
  // one is running.
  const qint64 espera =
      ahora < p.Hasta ? p.Hasta - ahora : p.EnCurso > 0 && p.Fallos + p.EnCurso >= tope ? qint64(O.EsperaFalloMs) : 0;
  if (espera > 0) {
    Sumar(direccion, 1, ahora);
    return espera;
  }
  ++p.EnCurso;
  return 0;
}

TFrenoLogin::TEfecto TFrenoLogin::Resultado(const QString& usuario, const std::string& direccion, bool correcto) {
  const qint64 ahora = AhoraMs();
  const QByteArray k = Clave(usuario, direccion);
  std::lock_guard l(FM);
  TPar& p = FPares[k];
  p.EnCurso = std::max(0, p.EnCurso - 1);
  TEfecto e;
  if (correcto) {
    // While other attempts are in flight the pair is cleared but kept, since it holds their count.
    if (p.EnCurso == 0) FPares.remove(k);
    else p.Fallos = 0, p.Hasta = 0;
    // Someone who knows a password works from there: the address is quiet again.
    FDirecciones.remove(QByteArray::fromStdString(direccion));
    return e;
  }
  e.Fallos = ++p.Fallos;
  p.Ultimo = ahora;
  if (p.Fallos >= O.FallosBloqueo) {
    e.Bloqueado = true;
    e.EsperaMs = OlvidoMs();
  } else if (p.Fallos >= O.FallosSinEspera) {
    // The wait doubles per failure: with FallosSinEspera 3 and EsperaFalloMs 1000, the third
    // failure gives 1000 ms, the fourth 2000 and the fifth 4000, up to OlvidoMs. Capping the shift
    // at 30 keeps the product within 64 bits.
    const int doblar = std::min(p.Fallos - O.FallosSinEspera, 30);
    e.EsperaMs = std::min(OlvidoMs(), qint64(O.EsperaFalloMs) << doblar);
  }
  // A result arriving from a parallel attempt must not shorten a wait already set.
  p.Hasta = std::max(p.Hasta, ahora + e.EsperaMs);
  Sumar(direccion, 1, ahora);
  return e;
}

// Closes an attempt that ended without a verdict on the password: the pair's failures stay as they
// are, and `rechazado` adds only to the address's load.
void TFrenoLogin::Liberar(const QString& usuario, const std::string& direccion, bool rechazado) {
  const QByteArray k = Clave(usuario, direccion);
  std::lock_guard l(FM);
  if (rechazado) Sumar(direccion, 1, AhoraMs());
  auto it = FPares.find(k);
  if (it == FPares.end()) return;
  if (--it->EnCurso <= 0 && it->Fallos == 0) FPares.erase(it);
  else it->EnCurso = std::max(0, it->EnCurso);
}

int TFrenoLogin::CargaDireccion(const std::string& direccion) const {
  std::lock_guard l(FM);
  const auto it = FDirecciones.constFind(QByteArray::fromStdString(direccion));
  if (it == FDirecciones.cend()) return 0;
  // Decayed for the reading only, nothing is stored. The fraction is cut, so a load of 3 reads as
  // 1 after 10 s (1.5); the limit of 1e9 keeps the value within int.
  return int(std::min(1e9, CargaEn(it->Carga, it->Ultimo, AhoraMs())));
}

// ---- TComprobadorClaves

int TComprobadorClaves::HilosPorOmision() { return std::max(1, int(std::thread::hardware_concurrency()) / 2); }

TComprobadorClaves::TComprobadorClaves(TConfigMotor config, int hilos, int maxEsperaMs)
    : FConfig(std::move(config)), FMaxEsperaMs(std::max(1, maxEsperaMs)) {
  const int n = hilos > 0 ? hilos : HilosPorOmision();
  // Enough waiting for a burst of logins (an office arriving at nine); the waiting time bounds
  // what is served of them, and a flood that fills it gives way to quieter addresses.
  FMaxCola = size_t(n) * 32;
  // Set before the loop below, because the threads it starts read FTamano at once.
  FTamano = n;
  try {
    for (int i = 0; i < n; ++i) FHilos.emplace_back([this] { Trabajar(); });
  } catch (...) {
    // The destructor does not run when the constructor throws, and destroying a joinable
    // std::thread ends the process, so the threads already started are joined here.
    Detener();
    throw;
  }
}

TComprobadorClaves::~TComprobadorClaves() { Detener(); }

// Call without FM held: a Fin that asks for another check would otherwise block on it.
void TComprobadorClaves::Responder(std::vector<TEnCola>& lista, TComprobacion::TEstado estado) {
  TComprobacion r;
  r.Estado = estado;
  for (TEnCola& e : lista) e.P.Fin(r);
  lista.clear();
}

// Call with FM held; the expired are moved out so that the caller can answer them after unlocking.
std::vector<TComprobadorClaves::TEnCola> TComprobadorClaves::SacarVencidas(qint64 ahora) {
  std::vector<TEnCola> fuera;
  for (auto it = FCola.begin(); it != FCola.end();) {
    if (ahora - it->Llegada > FMaxEsperaMs) {
      fuera.push_back(std::move(*it));
      it = FCola.erase(it);
    } else {
      ++it;
    }
  }
  return fuera;
}

// A request that finds no place, or is pushed out, is answered here on the caller's thread; one
// that stays queued is answered later by a worker, by expiry or by Detener.
void TComprobadorClaves::Pedir(TPeticionComprobacion peticion) {
  std::vector<TEnCola> fuera;
  TComprobacion::TEstado estado = TComprobacion::Ocupado;
  {
    std::lock_guard l(FM);
    TEnCola e{std::move(peticion), AhoraMs(), ++FOrden};
    if (FParar) {
      estado = TComprobacion::Deteniendo;
      fuera.push_back(std::move(e));
    } else {
      fuera = SacarVencidas(e.Llegada);
      if (FCola.size() >= FMaxCola) {
        // Full: the worst placed waiting check gives way to a better placed newcomer.
        auto peor = std::max_element(FCola.begin(), FCola.end(), [](const TEnCola& a, const TEnCola& b) {
          // The worst is the highest Prioridad and, among equals, the latest to arrive.
          return a.P.Prioridad != b.P.Prioridad ? a.P.Prioridad < b.P.Prioridad : a.Orden < b.Orden;
        });
        // Strictly greater, so at equal priority those already waiting keep their place and the
        // newcomer is turned away.
        if (peor->P.Prioridad > e.P.Prioridad) {
          fuera.push_back(std::move(*peor));
          *peor = std::move(e);
        } else {
          fuera.push_back(std::move(e));
        }
      } else {
        FCola.push_back(std::move(e));
      }
    }
  }
  FC.notify_one();
  Responder(fuera, estado);
}

void TComprobadorClaves::Trabajar() {
  std::unique_ptr<TMotor> motor;
  // Checks for addresses that failed recently hold at most half the threads: a clean address's
  // login finds one free at once, and its hash is not slowed by a full set of others (they share
  // the memory bus), whatever a flood keeps waiting.
  const int maxConFallos = std::max(1, FTamano / 2);
  for (;;) {
    std::vector<TEnCola> vencidas;
    std::optional<TEnCola> tarea;
    bool conFallos = false;
    {
      std::unique_lock l(FM);
      auto elegible = [&] {
        auto mejor = std::min_element(FCola.begin(), FCola.end(), [](const TEnCola& a, const TEnCola& b) {
          return a.P.Prioridad != b.P.Prioridad ? a.P.Prioridad < b.P.Prioridad : a.Orden < b.Orden;
        });
        // When even the best has a priority above zero, so has the whole queue, and at the limit
        // nothing may start. Four threads run two such checks at most; a single thread still runs
        // one.
        if (mejor != FCola.end() && mejor->P.Prioridad > 0 && FOcupadosConFallos >= maxConFallos) return FCola.end();
        return mejor;
      };
      // Woken now and then to let the waiting ones past their time go.
      FC.wait_for(l, std::chrono::milliseconds(200), [&] { return FParar || elegible() != FCola.end(); });
      if (FParar) break;
      vencidas = SacarVencidas(AhoraMs());
      // Looked up again because removing the expired changes the queue and invalidates earlier
      // iterators.
      if (auto mejor = elegible(); mejor != FCola.end()) {
        tarea = std::move(*mejor);
        FCola.erase(mejor);
        conFallos = tarea->P.Prioridad > 0;
        if (conFallos) ++FOcupadosConFallos;
      }
    }
    Responder(vencidas, TComprobacion::Ocupado);
    if (!tarea) continue;
    TComprobacion r;
    try {
      if (motor && motor->ConexionPerdida()) motor.reset();
      if (!motor) {
        auto m = std::make_unique<TMotor>(FConfig);
        m->PrepararSesionServidor();
        // Kept only once the session is prepared, so a failure halfway leaves no connection to
        // reuse.
        motor = std::move(m);
      }
      r.Usuario = ComprobarUsuario(*motor, tarea->P.Usuario, tarea->P.Clave);
    } catch (const Exception& e) {
      r.Estado = TComprobacion::ErrorBase;
      r.Error = e.Message();
      motor.reset();  // opened again for the next check
    } catch (const std::exception& e) {
      r.Estado = TComprobacion::ErrorBase;
      r.Error = QString::fromLocal8Bit(e.what());
      motor.reset();
    }
    tarea->P.Fin(r);
    if (conFallos) {
      {
        std::lock_guard l(FM);
        --FOcupadosConFallos;
      }
      // The freed place may make a check eligible that the waiting threads had passed over.
      FC.notify_all();
    }
  }
  // The connection was opened on this thread and is closed on it.
  motor.reset();
}

// Once FParar is set under the lock, Pedir turns requests away itself. The queue is answered
// before joining, so nobody in it waits for the checks still running. Must not be called from a
// Fin on one of these threads, which cannot join itself.
void TComprobadorClaves::Detener() {
  std::vector<TEnCola> fuera;
  {
    std::lock_guard l(FM);
    FParar = true;
    fuera.assign(std::make_move_iterator(FCola.begin()), std::make_move_iterator(FCola.end()));
    FCola.clear();
  }
  FC.notify_all();
  Responder(fuera, TComprobacion::Deteniendo);
  for (std::thread& h : FHilos)
    if (h.joinable()) h.join();
  FHilos.clear();
}

// ---- THostsPermitidos

QString THostsPermitidos::Normalizar(const QString& nombre) {
  // "[::1]:8080" becomes "::1", "Servidor.:80" becomes "servidor" and "fe80::1%eth0" becomes
  // "fe80::1". An opening bracket without its closing one gives an empty name.
  QString n = nombre.trimmed().toLower();
  if (n.startsWith(u'[')) {
    const qsizetype fin = n.indexOf(u']');
    n = fin > 0 ? n.mid(1, fin - 1) : QString();
  } else if (n.count(u':') == 1) {
    n = n.left(n.indexOf(u':'));  // name:port (an IPv6 address without brackets has several)
  }
  const qsizetype zona = n.indexOf(u'%');
  if (zona >= 0) n = n.left(zona);
  while (n.endsWith(u'.')) n.chop(1);
  QHostAddress a;
  // Gives an address one spelling: "0:0:0:0:0:0:0:1" becomes "::1".
  if (a.setAddress(n)) n = a.toString().toLower();
  return n;
}

THostsPermitidos::THostsPermitidos(const QStringList& lista, const QString& direccionEscucha) {
  QStringList nombres;
  for (const QString& n : lista) {
    if (n.trimmed() == QLatin1String("*")) FTodos = true;
    else if (!n.trimmed().isEmpty()) nombres << n;
  }
  // Without a configured list, the machine's own names and addresses are accepted.
  if (lista.isEmpty()) {
    nombres << QStringLiteral("localhost") << QSysInfo::machineHostName() << QHostInfo::localHostName();
    if (!QHostInfo::localDomainName().isEmpty())
      nombres << QHostInfo::localHostName() + u'.' + QHostInfo::localDomainName();
    const QHostAddress escucha(direccionEscucha);
    // A wildcard address is no name a client would use, so the addresses of all interfaces are
    // taken, as they are at this moment.
    if (escucha == QHostAddress::AnyIPv4 || escucha == QHostAddress::AnyIPv6 || escucha == QHostAddress::Any) {
      for (const QHostAddress& a : QNetworkInterface::allAddresses()) nombres << a.toString();
    } else {
      nombres << direccionEscucha;
    }
  }
  for (const QString& n : nombres) {
    // Stored in the form Permite compares with; both sides must go through Normalizar to match.
    const QString x = Normalizar(n);
    if (!x.isEmpty() && !FNombres.contains(x)) FNombres << x;
  }
}

bool THostsPermitidos::Permite(std::string_view host) const {
  if (FTodos || host.empty()) return true;
  return FNombres.contains(Normalizar(QString::fromLatin1(host.data(), qsizetype(host.size()))));
}

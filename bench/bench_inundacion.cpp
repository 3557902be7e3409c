// The service program under hostile and heavy load, measured from outside (its own process on
// loopback), on SQLite and (when QVX_PG_HOST names a server) PostgreSQL:
//   a) a flood of malformed requests from many connections: answers by status, wrong 200s,
//      latency, the server's resident memory before, at its peak and after a short rest; good
//      calls between batches;
//   b) slow clients (headers or body trickled a byte a second), then idle connections, held open
//      while good logins are timed;
//   c) sessions opening a provider many times, on kept-alive connections and on a new connection
//      per call: latency, resets, errors;
//   d) many slow calls of one session against another session's fast call;
//   e) anonymous clients hammering the login (wrong passwords, new names) while good logins are
//      timed, with the server's memory; then one user opening session after session.
// Hostile clients come from loopback addresses of their own (127.x.y.z), good calls from 127.0.0.1,
// and each session of c) from its own address, as users on their own machines.
// It fails only on a broken rule that is not speed: a malformed request answered 200, a good call
// refused or cut, the server dead. Speed goals are printed as met / not met.
//
// Sizes: --name=N or QVX_INUNDACION_<NAME>=N (names below, in capitals for the environment).
#include <sys/epoll.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "BasesPrueba.h"
#include "ComunBench.h"
#include "DatosDemo.h"
#include "HttpCrudo.h"
#include "Proceso.h"
#include "ServidorExterno.h"

namespace {

using namespace std::chrono_literals;
using http::TFallo;
using http::TReloj;

// One size of the load. Nombre serves both as the --name argument and, in capitals after
// QVX_INUNDACION_, as the environment variable; Valor starts as the default and is overwritten by
// LeerOpciones; Ayuda is what --help prints.
struct TOpcion {
  const char* Nombre;
  int Valor;
  const char* Ayuda;
};

std::vector<TOpcion> GOpciones = {
    {"peticiones", 100000, "malformed requests of the flood"},
    {"conexiones", 64, "connections sending them at once"},
    {"lotes", 10, "batches (a good call after each)"},
    {"reposo", 5, "seconds of rest before the memory after the flood"},
    {"lentos", 300, "slow clients (half trickle headers, half a body)"},
    {"inactivas", 3000, "idle connections"},
    {"direcciones", 100, "client addresses the slow and idle clients come from (1: one attacker)"},
    {"logins", 3, "good calls timed under each load (b: at least)"},
    {"duracion", 15, "seconds the slow or idle clients are held while logins are timed"},
    {"sesiones", 50, "sessions of the kept-alive load"},
    {"aperturas", 20, "provider opens per session"},
    {"filas", 1000, "rows of that provider"},
    {"lentas", 60, "slow calls of one session"},
    {"limite", 2, "statement time limit of the server, seconds"},
    {"espera", 35, "seconds a good call may take before it counts as unanswered"},
    {"espera-login", 10, "the same for the logins timed under slow or idle clients"},
    {"inundadores", 60, "anonymous clients hammering the login (e)"},
    {"segundos-login", 10, "seconds good logins are timed under them"},
    {"sesiones-usuario", 200, "sessions one user opens (e)"},
};
QString GCasos = QStringLiteral("abcde");

// Looks a size up by its exact name. An unknown name aborts the program, so a misspelt name in the
// code stops the run instead of measuring with an invented value.
int Op(const char* nombre) {
  for (const TOpcion& o : GOpciones)
    if (std::strcmp(o.Nombre, nombre) == 0) return o.Valor;
  std::abort();
}

void LeerOpciones(const QStringList& args) {
  for (TOpcion& o : GOpciones) {
    const QByteArray env = "QVX_INUNDACION_" + QByteArray(o.Nombre).toUpper();
    if (qEnvironmentVariableIsSet(env.constData())) o.Valor = qEnvironmentVariableIntValue(env.constData());
  }
  if (qEnvironmentVariableIsSet("QVX_INUNDACION_CASOS")) GCasos = qEnvironmentVariable("QVX_INUNDACION_CASOS");
  for (const QString& a : args.mid(1)) {
    if (a == QLatin1String("--help")) {
      std::printf("bench_inundacion [--casos=abcde] [--name=N ...]\n");
      for (const TOpcion& o : GOpciones) std::printf("  --%-11s %7d  %s\n", o.Nombre, o.Valor, o.Ayuda);
      std::exit(0);
    }
    if (!a.startsWith(QLatin1String("--")) || !a.contains(u'=')) continue;  // the other benches' arguments
    const QString nombre = a.mid(2).section(u'=', 0, 0), valor = a.section(u'=', 1);
    if (nombre == QLatin1String("casos")) {
      GCasos = valor;
      continue;
    }
    for (TOpcion& o : GOpciones)
      if (nombre == QLatin1String(o.Nombre)) o.Valor = valor.toInt();
  }
}

double MsDesde(TReloj::time_point t0) { return std::chrono::duration<double, std::milli>(TReloj::now() - t0).count(); }

// Samples in milliseconds, in no particular order. The threads of a case fill one of their own and
// merge it with Sumar under the case's mutex, so adding a sample needs no lock.
struct TLatencias {
  std::vector<double> Ms;
  void Sumar(const TLatencias& o) { Ms.insert(Ms.end(), o.Ms.begin(), o.Ms.end()); }
  // Sorts the samples in place and takes the one at position q * n, which is why it is not const.
  // With 3 samples, 0.5 gives position 1, the middle one, and 0.99 gives 2.97, cut to 2, the
  // largest. The minimum with n - 1 keeps q = 1 inside the vector, and no samples at all give 0.
  double P(double q) {
    if (Ms.empty()) return 0;
    std::sort(Ms.begin(), Ms.end());
    return Ms[std::min(Ms.size() - 1, size_t(q * double(Ms.size())))];
  }
  double Max() { return Ms.empty() ? 0 : *std::max_element(Ms.begin(), Ms.end()); }
  qsizetype Sobre(double ms) const { return std::count_if(Ms.begin(), Ms.end(), [ms](double v) { return v > ms; }); }
  QString Texto() {
    return QStringLiteral("p50 %1 ms, p99 %2 ms, max %3 ms").arg(P(0.5), 0, 'f', 1).arg(P(0.99), 0, 'f', 1).arg(Max(), 0, 'f', 1);
  }
};

// What was found, per engine: the rules (a failure ends the run with an error) and the goals.
struct TResultado {
  // One entry here is enough to make the program return 1. Metas, by contrast, are printed and
  // never change the exit code.
  QStringList Fallas;
  QStringList Metas;
  // The label is also the key by which main lines the engines up side by side, so a case must
  // produce the same text on every engine. The rows are taken from the first engine, and "-"
  // stands where another one has no such label.
  QList<QPair<QString, QString>> Cifras;  // the summary table's rows
  void Meta(bool cumplida, const QString& texto) { Metas << QStringLiteral("%1  %2").arg(cumplida ? "met    " : "NOT MET", texto); }
  void Cifra(const QString& que, const QString& valor) { Cifras << qMakePair(que, valor); }
};

QString Num(double v, int decimales = 0) { return QString::number(v, 'f', decimales); }

QByteArray JsonCompacto(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// The parameters are positional: ProgramLogin receives them as an array without names, so the
// order here is part of the call.
QByteArray CuerpoLogin(const TUsuarioDemo& u) {
  return JsonCompacto(QJsonObject{{"params", QJsonArray{"", u.Codigo, u.Clave, u.Tipo, 1, "QPzOrbel", "127.0.0.1", "DCOM"}}});
}

struct TLlamada {
  http::TRespuesta R;
  double Ms = 0;
  // Both conditions are needed, because a response can carry status 200 and still have failed
  // before its end; Texto shows that case as "HTTP 200 incompleta".
  bool Bien() const { return R.Estado == 200 && R.Fallo == TFallo::Ninguno; }
  QString Texto() const {
    if (R.Estado > 0) return QStringLiteral("HTTP %1").arg(R.Estado) + (R.Fallo != TFallo::Ninguno ? QStringLiteral(" incompleta") : QString());
    return QString::fromLatin1(http::NombreFallo(R.Fallo));
  }
};

// Good calls come from 127.0.0.1; every hostile client from an address of its own group (Origen).
TLlamada Llamar(int puerto, const QByteArray& peticion, int ms, uint32_t origen = 0) {
  const auto t0 = TReloj::now();
  TLlamada l;
  l.R = http::Llamar(puerto, peticion, ms, origen);
  l.Ms = MsDesde(t0);
  return l;
}

// A good login on a new connection; the token of the session, empty when it failed.
QByteArray Login(int puerto, TLlamada& l, int usuario = 0, int espera = Op("espera")) {
  // l is filled whether or not the login succeeds, so callers can record its latency and the
  // reason of a failure next to the empty token. The default wait is evaluated at each call, hence
  // after LeerOpciones has set it; it is in seconds and the call takes milliseconds.
  l = Llamar(puerto, http::Peticion("ProgramLogin", CuerpoLogin(UsuariosDemo().value(usuario)), {}, false), espera * 1000);
  if (!l.Bien()) return {};
  return QJsonDocument::fromJson(l.R.Cuerpo).object().value(QStringLiteral("token")).toString().toLatin1();
}

// The result is ignored: a logout that fails or takes over 10 s affects neither the rules nor the
// figures.
void Logout(int puerto, const QByteArray& token) { http::Llamar(puerto, http::Peticion("Logout", "{}", token, false), 10000); }

// Resident memory of the server sampled while something runs: the peak seen.
class TMuestreo {
 public:
  // The thread starts inside the initializer list and uses the flag and the peaks at once. Members
  // are initialized in the order they are declared, so FHilo has to remain the last one.
  explicit TMuestreo(TServidorExterno& s) : FS(s), FHilo([this] {
    while (!FFin) {
      // Loading, comparing and storing are separate steps, which is enough because this thread is
      // the only writer; the atomics are there for the readers. A peak shorter than the 50 ms
      // pause can be missed, so case a) prints the server's own VmHWM beside this one.
      FPicoMb = std::max(FPicoMb.load(), FS.RssMb());
      FPicoHilos = std::max(FPicoHilos.load(), FS.Hilos());
      std::this_thread::sleep_for(50ms);
    }
  }) {}
  ~TMuestreo() { Parar(); }
  // May be called more than once: the joinable test lets the destructor call it again after a case
  // has stopped the sampling itself.
  void Parar() {
    FFin = true;
    if (FHilo.joinable()) FHilo.join();
  }
  double PicoMb() const { return FPicoMb; }
  long PicoHilos() const { return FPicoHilos; }

 private:
  TServidorExterno& FS;
  std::atomic<bool> FFin{false};
  std::atomic<double> FPicoMb{0};
  std::atomic<long> FPicoHilos{0};
  std::thread FHilo;
};

// --- a) the flood -------------------------------------------------------------------------------

QByteArray Hex(std::mt19937& g, int n) {
  static const char d[] = "0123456789abcdef";
  QByteArray r(n, '0');
  for (char& c : r) c = d[g() % 16];
  return r;
}

// One kind of malformed request. Hacer returns the bytes to send as they are; it draws from the
// calling thread's generator, so threads share no random state, and receives a valid token that
// the kinds without a token, or with a false one, leave unused.
struct TMala {
  const char* Nombre;
  std::function<QByteArray(std::mt19937&, const QByteArray& token)> Hacer;
};

std::vector<TMala> Malas() {
  // A well-formed body, from which the truncated and short-length kinds below are cut, so the cut
  // is the only thing wrong with them.
  const QByteArray abrir = R"({"provider":"DtsPTemporal","count":-1,"options":2,"commandText":"SELECT COD_EMPR, NOM_EMPR FROM GN_EMPRE"})";
  // Writes the request line and the first headers by hand so that an entry can state a
  // Content-Length of its own that is repeated, not a number or false. resto has to bring the
  // remaining headers, the blank line and the body.
  auto cabecera = [](const QByteArray& op, const QByteArray& token, const QByteArray& resto) {
    return "POST /api/v1/" + op + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token + "\r\n" + resto;
  };
  return {
      {"bytes al azar",
       [](std::mt19937& g, const QByteArray&) {
         // Between 1 and 600 random bytes, never none. The blank line added after them marks the
         // end of a request head, so the server has something finished to judge instead of waiting
         // for more.
         QByteArray b(int(1 + g() % 600), '\0');
         for (char& c : b) c = char(g());
         return b + "\r\n\r\n";
       }},
      {"Content-Length: abc", [=](std::mt19937&, const QByteArray& t) { return cabecera("BuscarFechaServidor", t, "Content-Length: abc\r\n\r\n{}"); }},
      {"dos Content-Length",
       [=](std::mt19937&, const QByteArray& t) { return cabecera("BuscarFechaServidor", t, "Content-Length: 2\r\nContent-Length: 5\r\n\r\n{}"); }},
      {"Content-Length enorme, sin cuerpo",
       [=](std::mt19937&, const QByteArray& t) { return cabecera("AS_GetRecords", t, "Content-Length: 1000000000000\r\n\r\n{\"pro"); }},
      {"cuerpo grande sin token",
       [](std::mt19937&, const QByteArray&) {
         return QByteArray("POST /api/v1/AS_GetRecords HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 50000000\r\n\r\n{\"provider\"");
       }},
      {"JSON truncado",
       [=](std::mt19937& g, const QByteArray& t) {
         // The length runs from 1 to size - 1, so the body is never empty and always lacks at
         // least the closing brace, which means it can never be valid JSON.
         const QByteArray c = abrir.left(qsizetype(1 + g() % (abrir.size() - 1)));
         return http::Peticion("AS_GetRecords", c, t);
       }},
      {"JSON truncado de 256 KB",
       [](std::mt19937& g, const QByteArray& t) {
         // A body the server must read whole before it can tell it is broken.
         QByteArray c = R"({"provider":"DtsPTemporal","options":2,"params":[)";
         while (c.size() < 256 * 1024) c += R"({"name":"P)" + Hex(g, 8) + R"(","type":"ftString","value":"relleno"},)";
         // The array and the object are still open after the last comma, so the body is broken
         // only at its very end.
         return http::Peticion("AS_GetRecords", c, t);
       }},
      {"Content-Length corto",
       [=](std::mt19937& g, const QByteArray& t) {
         // The announced length is at least one byte less than the body sent. The server sees
         // truncated JSON, and the bytes left over arrive on the connection as if they began
         // another request.
         const qsizetype n = qsizetype(1 + g() % (abrir.size() - 1));
         return cabecera("AS_GetRecords", t, "Content-Length: " + QByteArray::number(n) + "\r\n\r\n" + abrir);
       }},
      {"operación desconocida", [](std::mt19937&, const QByteArray& t) { return http::Peticion("AS_NoExiste", "{}", t); }},
      {"argumentos de otro tipo",
       [](std::mt19937&, const QByteArray& t) { return http::Peticion("AS_GetRecords", R"({"provider":5,"count":"todas","options":[2]})", t); }},
      {"cuerpo que no es objeto", [](std::mt19937&, const QByteArray& t) { return http::Peticion("BuscarFechaServidor", "[1,2]", t); }},
      {"sin token", [](std::mt19937&, const QByteArray&) { return http::Peticion("AS_GetProviderNames", "{}"); }},
      {"token falso", [](std::mt19937& g, const QByteArray&) { return http::Peticion("AS_GetProviderNames", "{}", Hex(g, 64)); }},
      {"cabeceras enormes",
       [=](std::mt19937& g, const QByteArray& t) {
         // Four headers of 32768 digits make over 128 KB of head. The two-byte body and its length
         // are correct, so the size of the head is what is being tested.
         QByteArray r = cabecera("BuscarFechaServidor", t, {});
         for (int i = 0; i < 4; ++i) r += "X-Relleno-" + QByteArray::number(i) + ": " + Hex(g, 32768) + "\r\n";
         return r + "Content-Length: 2\r\n\r\n{}";
       }},
      {"GET", [](std::mt19937&, const QByteArray& t) { return "GET /api/v1/BuscarFechaServidor HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + t + "\r\n\r\n"; }},
  };
}

struct TCuentaMala {
  // Each request is counted once, in one of the two maps. One that got a status and then failed
  // during the body goes here, under its status.
  std::map<int, qint64> PorEstado;      // HTTP status -> answers
  std::map<TFallo, qint64> SinRespuesta;  // no status line
};

// Sends the malformed requests in batches from many threads and makes a good login and call after
// each batch, while a sampler follows the server's memory and threads. Memory is read before the
// flood and again after the logouts and a rest, and the totals become rules, goals and figures in
// res.
void CasoInundacion(TServidorExterno& srv, TResultado& res) {
  const int puerto = srv.Puerto();
  const int total = Op("peticiones"), hilos = Op("conexiones"), lotes = std::max(1, Op("lotes"));
  const std::vector<TMala> malas = Malas();
  // Requests that carry a valid token are spread over several sessions, so that the cap of calls in
  // flight per session (429) does not hide how the malformed request itself is answered.
  std::vector<QByteArray> tokens;
  // Request i uses token i % 32 and kind i % 15, so request 47 is sent with token 15 and kind 2.
  // As 32 and 15 share no factor, each kind meets each session over 480 consecutive requests.
  for (int i = 0; i < 32; ++i) {
    TLlamada l;
    const QByteArray t = Login(puerto, l);
    if (t.isEmpty()) {
      res.Fallas << QStringLiteral("a) login de preparación: %1").arg(l.Texto());
      return;
    }
    tokens.push_back(t);
  }
  // The pause lets the server settle after the 32 logins, so that their work weighs less on the
  // memory figure the flood is compared with.
  std::this_thread::sleep_for(1s);
  const double antesMb = srv.RssMb();
  const long antesHilos = srv.Hilos();
  TMuestreo muestreo(srv);

  std::vector<TCuentaMala> cuentas(malas.size());
  std::mutex mCuentas;
  TLatencias lat;
  TLatencias buenas;
  int buenasMal = 0;
  std::atomic<int> siguiente{0};
  const auto t0 = TReloj::now();
  for (int lote = 0; lote < lotes; ++lote) {
    // The number of the first request that no longer belongs to this batch. Ten requests in 3
    // batches give 3, 6 and 10: the remainder is spread and the last batch ends exactly at the
    // total. The product is made in 64 bits because total times batches can exceed an int.
    const int hasta = int(qint64(total) * (lote + 1) / lotes);
    std::vector<std::thread> th;
    for (int h = 0; h < hilos; ++h)
      th.emplace_back([&, h] {
        // A different seed per thread and batch, so the threads do not send the same random bytes.
        // Which request numbers a thread takes still depends on timing, so two runs are not
        // identical.
        std::mt19937 g(uint32_t(h * 7919 + lote));
        std::vector<TCuentaMala> mias(malas.size());
        TLatencias mia;
        for (int i; (i = siguiente.fetch_add(1)) < hasta;) {
          const size_t k = size_t(i) % malas.size();
          const QByteArray p = malas[k].Hacer(g, tokens[size_t(i) % tokens.size()]);
          const auto inicio = TReloj::now();
          // Counted from before the connection is opened, so time spent connecting is taken from
          // the time left for the answer, and the latency recorded below covers both.
          const auto limite = inicio + 10s;
          http::TConexion c;
          http::TRespuesta r;
          if (const TFallo f = c.Abrir(puerto, 10000, http::Origen(2, h)); f != TFallo::Ninguno) r.Fallo = f;
          else r = c.Pedir(p, limite);
          c.CerrarConReset();
          mia.Ms.push_back(MsDesde(inicio));
          if (r.Estado > 0) ++mias[k].PorEstado[r.Estado];
          else ++mias[k].SinRespuesta[r.Fallo];
        }
        // The lock is taken once per thread, after its last request; counting in mias and mia
        // until then keeps the threads from waiting on one another while they are being timed.
        std::lock_guard l(mCuentas);
        lat.Sumar(mia);
        for (size_t k = 0; k < malas.size(); ++k) {
          for (auto [e, n] : mias[k].PorEstado) cuentas[k].PorEstado[e] += n;
          for (auto [f, n] : mias[k].SinRespuesta) cuentas[k].SinRespuesta[f] += n;
        }
      });
    for (std::thread& t : th) t.join();
    // Each thread leaves its loop by taking one number too many, so 64 threads finish a first
    // batch of 10000 with the counter at 10064. Without this line the next batch would skip those
    // 64 requests.
    siguiente = hasta;
    // A good call between batches: a new login and the server's date on its session.
    TLlamada l;
    const QByteArray token = Login(puerto, l);
    // The time is kept even when the login failed, so one that ran out of time shows up in the
    // maximum.
    buenas.Ms.push_back(l.Ms);
    if (!token.isEmpty()) {
      const TLlamada f = Llamar(puerto, http::Peticion("BuscarFechaServidor", "{}", token, false), Op("espera") * 1000);
      buenas.Ms.push_back(f.Ms);
      if (!f.Bien()) {
        ++buenasMal;
        res.Fallas << QStringLiteral("a) la fecha del servidor tras el lote %1: %2").arg(lote + 1).arg(f.Texto());
      }
      Logout(puerto, token);
    } else {
      ++buenasMal;
      res.Fallas << QStringLiteral("a) login bueno tras el lote %1: %2").arg(lote + 1).arg(l.Texto());
    }
    // The other batches would only collect connection failures; main notices that the server has
    // ended and records it as a failure.
    if (!srv.Vivo()) break;
  }
  const double segundos = MsDesde(t0) / 1000.0;
  // Stopped before the logouts and the rest, so the peak belongs to the flood and the good calls
  // made between batches.
  muestreo.Parar();
  for (const QByteArray& t : tokens) Logout(puerto, t);
  std::this_thread::sleep_for(std::chrono::seconds(Op("reposo")));
  const double despuesMb = srv.RssMb();

  std::printf("  a) %d malformed requests, %d connections at once, %.1f s (%.0f a second)\n", total, hilos, segundos,
              double(total) / segundos);
  qint64 mal200 = 0;
  std::map<int, qint64> estados;
  std::map<TFallo, qint64> sin;
  for (size_t k = 0; k < malas.size(); ++k) {
    QStringList partes;
    for (auto [e, n] : cuentas[k].PorEstado) {
      partes << QStringLiteral("%1×%2").arg(e).arg(n);
      estados[e] += n;
      // Any success status counts as wrong, not just 200: a 204 to a malformed request would break
      // the rule too.
      if (e >= 200 && e < 300) mal200 += n;
    }
    for (auto [f, n] : cuentas[k].SinRespuesta) {
      partes << QStringLiteral("%1×%2").arg(QString::fromLatin1(http::NombreFallo(f))).arg(n);
      sin[f] += n;
    }
    std::printf("     %-34s %s\n", malas[k].Nombre, qPrintable(partes.join(QStringLiteral(", "))));
  }
  QStringList todos;
  for (auto [e, n] : estados) todos << QStringLiteral("%1: %2").arg(e).arg(n);
  for (auto [f, n] : sin) todos << QStringLiteral("%1: %2").arg(QString::fromLatin1(http::NombreFallo(f))).arg(n);
  std::printf("     answers: %s\n", qPrintable(todos.join(QStringLiteral(", "))));
  std::printf("     wrong 2xx: %lld | latency %s | over 5 s: %lld\n", qlonglong(mal200), qPrintable(lat.Texto()), qlonglong(lat.Sobre(5000)));
  std::printf("     server memory (VmRSS): before %.1f MB, peak %.1f MB (VmHWM %.1f), after %d s of rest %.1f MB | threads %ld, peak %ld\n",
              antesMb, muestreo.PicoMb(), srv.PicoMb(), Op("reposo"), despuesMb, antesHilos, muestreo.PicoHilos());
  std::printf("     good calls between batches: %d of %d failed, %s\n", buenasMal, lotes, qPrintable(buenas.Texto()));
  if (mal200 > 0) res.Fallas << QStringLiteral("a) %1 peticiones malformadas respondidas con éxito").arg(mal200);
  res.Cifra(QStringLiteral("a) malformed requests a second"), Num(double(total) / segundos));
  res.Cifra(QStringLiteral("a) answered 2xx (must be 0)"), QString::number(mal200));
  res.Cifra(QStringLiteral("a) latency p50 / p99 / max, ms"), QStringLiteral("%1 / %2 / %3").arg(Num(lat.P(0.5), 1), Num(lat.P(0.99), 1), Num(lat.Max())));
  res.Cifra(QStringLiteral("a) over 5 s"), QString::number(lat.Sobre(5000)));
  res.Cifra(QStringLiteral("a) server MB before / peak / after rest"), QStringLiteral("%1 / %2 / %3").arg(Num(antesMb, 1), Num(muestreo.PicoMb(), 1), Num(despuesMb, 1)));
  res.Cifra(QStringLiteral("a) good calls between batches failed"), QString::number(buenasMal));
  res.Meta(lat.Sobre(5000) == 0, QStringLiteral("no malformed request waits over 5 s (%1 did)").arg(lat.Sobre(5000)));
  // Half of the starting memory, but at least 32 MB, so that a small server is not judged on a few
  // megabytes: starting at 40 MB it may end at 72 MB, starting at 100 MB at 150 MB.
  const double margen = std::max(32.0, antesMb * 0.5);
  res.Meta(despuesMb <= antesMb + margen, QStringLiteral("memory back near idle after the flood: %1 MB -> %2 MB (near: within %3 MB)")
                                              .arg(antesMb, 0, 'f', 1)
                                              .arg(despuesMb, 0, 'f', 1)
                                              .arg(margen, 0, 'f', 0));
}

// --- b) slow clients and idle connections ---------------------------------------------------------

// Connections held open by one thread: idle ones send nothing; slow ones trickle their request one
// byte a second (the headers, or a body announced larger than what comes). One the server closes is
// opened again at the next second, as an attacker would.
class TAcoso {
 public:
  enum TTipo { Inactiva, CabeceraLenta, CuerpoLento };
  TAcoso(int puerto, int inactivas, int lentos, int direcciones, const QByteArray& token)
      : FPuerto(puerto), FDirecciones(std::max(1, direcciones)) {
    // A complete and valid request. At a byte a second its more than one hundred bytes take far
    // longer than the default hold of 15 seconds, so the head is still unfinished when the load
    // ends.
    FCabecera = "POST /api/v1/BuscarFechaServidor HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
                "\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";
    // Only the head is text; the body it announces is made up of filler bytes as they are sent. At
    // one byte a second the 100000 bytes would need more than a day.
    FCuerpo = "POST /api/v1/AS_GetRecords HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
              "\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n";
    for (int i = 0; i < inactivas; ++i) FClientes.push_back({Inactiva});
    // Odd and even clients alternate, so 300 slow clients are 150 with a slow head and 150 with a
    // slow body.
    for (int i = 0; i < lentos; ++i) FClientes.push_back({i % 2 ? CuerpoLento : CabeceraLenta});
    FEp = epoll_create1(EPOLL_CLOEXEC);
    // Started last: from here on the thread alone works on FClientes, which has no lock and must
    // neither grow nor shrink, since clients are referred to by their index.
    FHilo = std::thread([this] { Correr(); });
  }
  ~TAcoso() {
    // The thread has to be joined before the sockets are closed here, because until then it may
    // open, close or write to any of them. It sees the flag within about 100 ms, the wait of its
    // epoll_wait, plus the round it is in.
    FFin = true;
    FHilo.join();
    for (TCliente& c : FClientes)
      if (c.Fd >= 0) {
        // With a linger time of zero, close resets the connection instead of ending it in the
        // normal way, so thousands of sockets do not stay in TIME_WAIT holding local ports when
        // the next load begins.
        linger l{1, 0};
        setsockopt(c.Fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        ::close(c.Fd);
      }
    ::close(FEp);
  }
  int Conectadas() const { return FConectadas; }
  int Total() const { return int(FClientes.size()); }
  qint64 CerradasPorServidor() const { return FCerradas; }
  qint64 Respuestas() const { return FRespuestas; }
  qint64 Fallidas() const { return FFallidas; }

 private:
  // Fd and Conectada together give the state: Fd -1 is closed and waiting for the next tick, Fd
  // set without Conectada is still connecting, and both set is open. Enviados counts the bytes
  // sent on the present connection and starts again at 0 with each new one.
  struct TCliente {
    TTipo Tipo;
    int Fd = -1;
    bool Conectada = false;
    qsizetype Enviados = 0;
  };
  // Starts a connection without waiting for it. EINPROGRESS is the normal outcome, and Correr
  // learns the result when the socket becomes writable. On failure Fd stays -1 and the next tick
  // tries again, so FFallidas counts attempts, not clients.
  void Abrir(size_t i) {
    TCliente& c = FClientes[i];
    c.Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    c.Conectada = false;
    c.Enviados = 0;
    // Clients share the addresses in turn: with 3000 clients and 100 addresses each address holds
    // 30 connections, and client 250 uses address 50.
    if (c.Fd < 0 || !http::Ligar(c.Fd, http::Origen(1, int(i) % FDirecciones))) {
      if (c.Fd >= 0) ::close(c.Fd);
      c.Fd = -1;
      ++FFallidas;
      return;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(FPuerto));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(c.Fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS) {
      ::close(c.Fd);
      c.Fd = -1;
      ++FFallidas;
      return;
    }
    epoll_event e{};
    e.events = EPOLLOUT | EPOLLIN | EPOLLRDHUP;
    e.data.u64 = i;
    epoll_ctl(FEp, EPOLL_CTL_ADD, c.Fd, &e);
  }
  // Needs an open Fd. Closing the descriptor also takes it out of the epoll set, as it has no
  // duplicate, and the count goes down only for a client that had been counted as connected.
  void Cerrar(size_t i) {
    TCliente& c = FClientes[i];
    if (c.Conectada) --FConectadas;
    ::close(c.Fd);
    c.Fd = -1;
    c.Conectada = false;
  }
  void Correr() {
    for (size_t i = 0; i < FClientes.size(); ++i) Abrir(i);
    auto tic = TReloj::now() + 1s;
    std::vector<epoll_event> ev(512);
    while (!FFin) {
      // The 100 ms limit makes the loop look at FFin and at the one-second tick even when no
      // socket has anything to report.
      const int n = epoll_wait(FEp, ev.data(), int(ev.size()), 100);
      for (int k = 0; k < n; ++k) {
        const size_t i = ev[size_t(k)].data.u64;
        TCliente& c = FClientes[i];
        if (c.Fd < 0) continue;
        const uint32_t que = ev[size_t(k)].events;
        // Writable for the first time means that the connection attempt has ended, not that it
        // succeeded; SO_ERROR tells which.
        if (!c.Conectada && (que & EPOLLOUT)) {
          int err = 0;
          socklen_t l = sizeof err;
          getsockopt(c.Fd, SOL_SOCKET, SO_ERROR, &err, &l);
          if (err != 0) {
            ++FFallidas;
            Cerrar(i);
            continue;
          }
          c.Conectada = true;
          ++FConectadas;
          epoll_event e{};
          // EPOLLOUT is dropped once connected. A socket with room to send is always writable, and
          // epoll would report it on every wait and keep the thread spinning.
          e.events = EPOLLIN | EPOLLRDHUP;
          e.data.u64 = i;
          epoll_ctl(FEp, EPOLL_CTL_MOD, c.Fd, &e);
        }
        if (que & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) {
          char buf[4096];
          ssize_t r;
          bool cerrada = false;
          while ((r = ::recv(c.Fd, buf, sizeof buf, MSG_DONTWAIT)) > 0) ++FRespuestas;
          // A read of 0 is the server closing its side, while EAGAIN only means that nothing more
          // has arrived. The loop above adds one to FRespuestas for each read that returns data,
          // so a long answer can count more than once.
          if (r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) cerrada = true;
          if (cerrada || (que & (EPOLLHUP | EPOLLERR))) {
            ++FCerradas;
            Cerrar(i);
          }
        }
      }
      if (TReloj::now() >= tic) {
        // Advancing from the previous tick instead of from the present time keeps the average at
        // one byte a second: after a slow round the following ticks come sooner until the delay is
        // made up.
        tic += 1s;
        for (size_t i = 0; i < FClientes.size(); ++i) {
          TCliente& c = FClientes[i];
          // Reopening happens here, at the tick, and not where the close was seen, so a server
          // that cuts a client at once gets at most one attempt per tick from it.
          if (c.Fd < 0) {
            Abrir(i);
            continue;
          }
          if (!c.Conectada || c.Tipo == Inactiva) continue;
          const QByteArray& texto = c.Tipo == CabeceraLenta ? FCabecera : FCuerpo;
          char b = c.Enviados < texto.size() ? texto[c.Enviados] : 'x';  // the body: bytes that never make it whole
          // When the socket has no room the counter does not move, so the same byte is tried again
          // at the next tick; any other error counts as a close by the server.
          if (::send(c.Fd, &b, 1, MSG_DONTWAIT | MSG_NOSIGNAL) == 1) ++c.Enviados;
          else if (errno != EAGAIN && errno != EWOULDBLOCK) {
            ++FCerradas;
            Cerrar(i);
          }
        }
      }
    }
  }

  int FPuerto;
  int FDirecciones;
  QByteArray FCabecera, FCuerpo;
  std::vector<TCliente> FClientes;
  int FEp = -1;
  std::atomic<bool> FFin{false};
  // Atomic because the case reads these counters while the thread is still changing them.
  std::atomic<int> FConectadas{0};
  std::atomic<qint64> FCerradas{0}, FRespuestas{0}, FFallidas{0};
  std::thread FHilo;
};

void CasoAcoso(TServidorExterno& srv, TResultado& res) {
  const int puerto = srv.Puerto();
  TLlamada l;
  const QByteArray token = Login(puerto, l);
  if (token.isEmpty()) {
    res.Fallas << QStringLiteral("b) login de preparación: %1").arg(l.Texto());
    return;
  }
  struct TCarga {
    const char* Nombre;
    int Inactivas, Lentos;
  };
  // The loads run one after the other: each TAcoso is destroyed, with its connections, before the
  // next is made. A size of 0 skips that load, so --lentos=0 leaves just the idle one.
  for (const TCarga& carga : {TCarga{"slow clients", 0, Op("lentos")}, TCarga{"idle connections", Op("inactivas"), 0}}) {
    const int n = carga.Inactivas + carga.Lentos;
    if (n == 0) continue;
    TAcoso acoso(puerto, carga.Inactivas, carga.Lentos, Op("direcciones"), token);
    const auto t0 = TReloj::now();
    while (acoso.Conectadas() < n && TReloj::now() < t0 + 15s) std::this_thread::sleep_for(50ms);
    // After 15 seconds the case goes on with however many are connected; this number is printed
    // and fails nothing by itself.
    const int conectadas = acoso.Conectadas();
    // Held past the server's deadlines for a request head (the slow ones are then cut and come
    // back), with a good login about every second.
    std::this_thread::sleep_for(2s);
    const auto hasta = TReloj::now() + std::chrono::seconds(Op("duracion"));
    TLatencias lat;
    int sinRespuesta = 0, errores = 0;
    // Goes on until both the minimum number of logins and the duration are reached. Quick logins
    // give about one a second for 15 seconds; if each ran out its 10 seconds, the minimum of 3
    // would stretch the hold to about 33 seconds.
    for (int i = 0; i < Op("logins") || TReloj::now() < hasta; ++i) {
      TLlamada b;
      const QByteArray t = Login(puerto, b, 0, Op("espera-login"));
      lat.Ms.push_back(b.Ms);
      if (t.isEmpty()) {
        // A login that ran out of time misses the goal but breaks no rule; any other failure means
        // that the server turned a good call away and goes to Fallas.
        if (b.R.Fallo == TFallo::Tiempo) ++sinRespuesta;
        else {
          ++errores;
          res.Fallas << QStringLiteral("b) login bueno con %1 %2: %3").arg(n).arg(carga.Nombre, b.Texto());
        }
      } else {
        Logout(puerto, t);
      }
      std::this_thread::sleep_for(1s);
    }
    std::printf("  b) %d %s from %d addresses (%d connected within 15 s; %lld closed by the server, %lld answers, %lld failed to "
                "connect) | server threads %ld, fds %ld\n",
                n, carga.Nombre, std::min(n, std::max(1, Op("direcciones"))), conectadas, qlonglong(acoso.CerradasPorServidor()), qlonglong(acoso.Respuestas()),
                qlonglong(acoso.Fallidas()), srv.Hilos(), srv.Descriptores());
    std::printf("     %d good logins meanwhile: %s, %d unanswered in %d s, %d refused\n", int(lat.Ms.size()), qPrintable(lat.Texto()), sinRespuesta,
                Op("espera-login"), errores);
    res.Cifra(QStringLiteral("b) good login, %1 %2: max ms (unanswered)").arg(n).arg(carga.Nombre),
              QStringLiteral("%1 (%2)").arg(Num(lat.Max())).arg(sinRespuesta));
    res.Meta(sinRespuesta == 0 && lat.Max() <= 1000,
             QStringLiteral("good login under %1 %2 <= 1 s (max %3 ms)").arg(n).arg(carga.Nombre).arg(lat.Max(), 0, 'f', 0));
    if (!srv.Vivo()) break;
  }
  Logout(puerto, token);
}

// --- c) kept-alive load ----------------------------------------------------------------------------

void CasoMantenidas(TServidorExterno& srv, TResultado& res, const QByteArray& sql, int filas) {
  // Logs in all the sessions and then has each of them, on a thread of its own, open the provider
  // repeatedly: first over one kept connection, then over a new connection per call. Both rounds
  // use the same sessions and statement, so their latencies can be compared.
  const int puerto = srv.Puerto(), sesiones = Op("sesiones"), aperturas = Op("aperturas");
  std::vector<QByteArray> tokens;
  {
    // Eight logins at a time: each password check takes its own large block of memory (Argon2id).
    std::vector<std::thread> th;
    std::mutex m;
    std::atomic<int> quedan{sesiones};
    for (int i = 0; i < 8; ++i)
      th.emplace_back([&] {
        // fetch_sub returns the value from before, so with 50 sessions the results 50 to 1 each
        // allow one login and the 8 threads together make exactly 50.
        while (quedan.fetch_sub(1) > 0) {
          TLlamada l;
          const QByteArray t = Login(puerto, l);
          std::lock_guard g(m);
          if (t.isEmpty()) res.Fallas << QStringLiteral("c) login: %1").arg(l.Texto());
          else tokens.push_back(t);
        }
      });
    for (std::thread& t : th) t.join();
  }
  // Each thread below takes the token at its own session number, so all of them must exist; the
  // missing logins are already in Fallas.
  if (int(tokens.size()) < sesiones) return;
  const QByteArray cuerpo = JsonCompacto(QJsonObject{{"provider", "DtsPTemporal"}, {"count", -1}, {"options", 2}, {"commandText", QString::fromUtf8(sql)}});
  struct TVariante {
    const char* Nombre;
    bool Mantener;
  };
  // Index 0 is the kept-alive round and 1 the one with new connections. Each element keeps all the
  // samples of its round; the percentile is taken from them at the end.
  TLatencias p99[2];
  qint64 reinicios[2] = {0, 0};
  for (const TVariante v : {TVariante{"kept-alive", true}, TVariante{"new connection per call", false}}) {
    std::mutex m;
    TLatencias lat;
    std::map<QString, qint64> errores;
    qint64 reabiertas = 0, filasMal = 0;
    const auto t0 = TReloj::now();
    std::vector<std::thread> th;
    for (int s = 0; s < sesiones; ++s)
      th.emplace_back([&, s] {
        const QByteArray pet = http::Peticion("AS_GetRecords", cuerpo, tokens[size_t(s)], v.Mantener);
        http::TConexion c;
        TLatencias mia;
        std::map<QString, qint64> mios;
        qint64 mias = 0, mal = 0;
        for (int i = 0; i < aperturas; ++i) {
          // Started before any opening, so the price of connecting is part of the latency: paid on
          // every call in one round and mostly just on the first in the other.
          const auto inicio = TReloj::now();
          http::TRespuesta r;
          // A kept-alive connection the server closed while idle is opened again, as a client must.
          if (c.Abierta() && c.CerradaPorElServidor()) {
            // A close noticed before sending is counted as a reopening and not as an error, since
            // no request was lost. One that comes after the request was sent appears among the
            // errors below.
            c.Cerrar();
            ++mias;
          }
          if (!c.Abierta()) r.Fallo = c.Abrir(puerto, 10000, http::Origen(3, s));
          if (r.Fallo == TFallo::Ninguno) r = c.Pedir(pet, inicio + std::chrono::seconds(Op("espera")));
          mia.Ms.push_back(MsDesde(inicio));
          if (r.Estado != 200 || r.Fallo != TFallo::Ninguno) {
            ++mios[r.Estado > 0 ? QStringLiteral("HTTP %1").arg(r.Estado) : QString::fromLatin1(http::NombreFallo(r.Fallo))];
            // Closed so that the next opening starts on a fresh connection and cannot read what is
            // left of the failed answer.
            c.Cerrar();
            continue;
          }
          // Checked after the latency was recorded, so parsing the JSON here does not count as the
          // server's time.
          if (QJsonDocument::fromJson(r.Cuerpo).object().value("result").toObject().value("rows").toArray().size() != filas) ++mal;
          if (!v.Mantener || r.CerrarTras) c.Cerrar();
        }
        std::lock_guard g(m);
        lat.Sumar(mia);
        for (auto [k, n] : mios) errores[k] += n;
        reabiertas += mias;
        filasMal += mal;
      });
    for (std::thread& t : th) t.join();
    const double seg = MsDesde(t0) / 1000.0;
    const int i = v.Mantener ? 0 : 1;
    QStringList e;
    qint64 nErrores = 0;
    for (auto [k, n] : errores) {
      e << QStringLiteral("%1×%2").arg(k).arg(n);
      nErrores += n;
      if (k == QLatin1String("reset")) reinicios[i] += n;
    }
    std::printf("  c) %d sessions x %d opens of %d rows, %-24s %s | %.1f s | errors %lld%s%s | reopened idle %lld, wrong rows %lld\n",
                sesiones, aperturas, filas, v.Nombre, qPrintable(lat.Texto()), seg, qlonglong(nErrores), e.isEmpty() ? "" : ": ",
                qPrintable(e.join(QStringLiteral(", "))), qlonglong(reabiertas), qlonglong(filasMal));
    if (filasMal > 0) res.Fallas << QStringLiteral("c) %1 aperturas con otro número de filas").arg(filasMal);
    for (auto [k, n] : errores)
      if (k.startsWith(QLatin1String("HTTP"))) res.Fallas << QStringLiteral("c) %1: %2 llamadas buenas (%3)").arg(k).arg(n).arg(v.Nombre);
    res.Cifra(QStringLiteral("c) %1: p50 / p99 ms, resets, errors").arg(QLatin1String(v.Nombre)),
              QStringLiteral("%1 / %2, %3, %4").arg(Num(lat.P(0.5))).arg(Num(lat.P(0.99))).arg(reinicios[i]).arg(nErrores));
    p99[i] = lat;
  }
  for (const QByteArray& t : tokens) Logout(puerto, t);
  const double a = p99[0].P(0.99), b = p99[1].P(0.99);
  // Reusing a connection should not cost more than opening one; the factor of 2 leaves room for
  // noise. With 20 ms for new connections, 40 ms still meets the goal, but a single reset misses
  // it.
  res.Meta(a <= 2 * b && reinicios[0] == 0,
           QStringLiteral("kept-alive p99 %1 ms <= 2x new-connection p99 %2 ms, no resets (%3)").arg(a, 0, 'f', 0).arg(b, 0, 'f', 0).arg(reinicios[0]));
}

// --- d) one session's slow calls against another's fast one ------------------------------------------

void CasoLentas(TServidorExterno& srv, TResultado& res) {
  // Fills one session with slow calls from many threads and times, from this one, a quick call of
  // a session of another user, to see whether the first holds back the second.
  const int puerto = srv.Puerto();
  TLlamada l;
  const QByteArray a = Login(puerto, l), b = Login(puerto, l, 1);
  if (a.isEmpty() || b.isEmpty()) {
    res.Fallas << QStringLiteral("d) login: %1").arg(l.Texto());
    return;
  }
  // This recursion has no end of its own. What stops it is the statement time limit main gives the
  // server, 2 seconds by default; without it each thread would wait out its 120 seconds.
  const QByteArray lenta = http::Peticion(
      "AS_GetRecords",
      R"({"provider":"DtsPTemporal","options":2,"commandText":"WITH RECURSIVE C(X) AS (SELECT 1 UNION ALL SELECT X + 1 FROM C) SELECT COUNT(*) FROM C"})",
      a, false);
  std::mutex m;
  std::map<QString, int> estados;
  std::vector<std::thread> th;
  const auto t0 = TReloj::now();
  for (int i = 0; i < Op("lentas"); ++i)
    th.emplace_back([&] {
      const TLlamada r = Llamar(puerto, lenta, 120000, http::Origen(4, 0));
      std::lock_guard g(m);
      ++estados[r.Texto()];
    });
  // Gives the slow calls time to reach the server, so that the first quick call is already timed
  // under load.
  std::this_thread::sleep_for(300ms);
  TLatencias lat;
  int mal = 0;
  for (int i = 0; i < Op("logins"); ++i) {
    const TLlamada f = Llamar(puerto, http::Peticion("BuscarFechaServidor", "{}", b, false), Op("espera") * 1000);
    lat.Ms.push_back(f.Ms);
    if (!f.Bien()) {
      ++mal;
      // As in case b), running out of time counts against the goal only, while any other failure
      // breaks a rule.
      if (f.R.Fallo != TFallo::Tiempo) res.Fallas << QStringLiteral("d) la fecha de la otra sesión: %1").arg(f.Texto());
    }
    std::this_thread::sleep_for(300ms);
  }
  // After this, estados has no writers left and is read without the lock.
  for (std::thread& t : th) t.join();
  QStringList e;
  for (auto [k, n] : estados) e << QStringLiteral("%1×%2").arg(k).arg(n);
  std::printf("  d) %d slow calls of one session (%.1f s until all answered: %s)\n", Op("lentas"), MsDesde(t0) / 1000.0,
              qPrintable(e.join(QStringLiteral(", "))));
  std::printf("     another session's BuscarFechaServidor meanwhile: %s, %d failed\n", qPrintable(lat.Texto()), mal);
  res.Cifra(QStringLiteral("d) other session's call under %1 slow: max ms").arg(Op("lentas")), Num(lat.Max(), 1));
  res.Meta(mal == 0 && lat.Max() <= 1000,
           QStringLiteral("another session's call under %1 slow calls <= 1 s (max %2 ms)").arg(Op("lentas")).arg(lat.Max(), 0, 'f', 0));
  Logout(puerto, a);
  Logout(puerto, b);
}

// --- e) logins under attack --------------------------------------------------------------------

void CasoLogins(TServidorExterno& srv, TResultado& res) {
  const int puerto = srv.Puerto(), n = Op("inundadores");
  const double antes = srv.RssMb();
  std::atomic<bool> parar{false};
  std::mutex m;
  std::map<QString, int> estados;
  std::vector<std::thread> th;
  TLatencias lat;
  int rechazados = 0;
  double pico = 0;
  {
    TMuestreo muestreo(srv);
    // Half send ADMIN with wrong passwords (braked after a few), half a new name each time (a full
    // password check each), each client from an address of its own.
    for (int i = 0; i < n; ++i)
      th.emplace_back([&, i] {
        std::mt19937 g{unsigned(i)};
        while (!parar) {
          TUsuarioDemo u = UsuariosDemo().value(0);
          if (i % 2 == 0) u.Codigo = QStringLiteral("X") + QString::fromLatin1(Hex(g, 12));
          u.Clave = QString::fromLatin1(Hex(g, 12));
          const TLlamada r = Llamar(puerto, http::Peticion("ProgramLogin", CuerpoLogin(u), {}, false), 20000, http::Origen(5, i));
          {
            std::lock_guard l(m);
            ++estados[r.Texto()];
          }
          if (r.R.Estado != 200) std::this_thread::sleep_for(2ms);
        }
      });
    // Until each hostile address has failed once it looks like anyone else: timed from then on.
    std::this_thread::sleep_for(3s);
    const auto hasta = TReloj::now() + std::chrono::seconds(Op("segundos-login"));
    while (TReloj::now() < hasta) {
      TLlamada b;
      const QByteArray t = Login(puerto, b);
      lat.Ms.push_back(b.Ms);
      if (t.isEmpty()) {
        ++rechazados;
        res.Fallas << QStringLiteral("e) login bueno bajo %1 clientes anónimos: %2").arg(n).arg(b.Texto());
      } else {
        Logout(puerto, t);
      }
      std::this_thread::sleep_for(300ms);
    }
    parar = true;
    for (std::thread& t : th) t.join();
    muestreo.Parar();
    pico = muestreo.PicoMb();
  }
  QStringList e;
  for (auto [k, v] : estados) e << QStringLiteral("%1×%2").arg(k).arg(v);
  std::printf("  e) %d anonymous clients hammering the login: %s\n", n, qPrintable(e.join(QStringLiteral(", "))));
  std::printf("     %d good logins meanwhile: %s, %d refused; server %.0f MB before, %.0f MB at its peak\n", int(lat.Ms.size()),
              qPrintable(lat.Texto()), rechazados, antes, pico);
  res.Cifra(QStringLiteral("e) good login under %1 anonymous login clients: p50 / max ms").arg(n),
            QStringLiteral("%1 / %2").arg(Num(lat.P(0.5))).arg(Num(lat.Max())));
  res.Cifra(QStringLiteral("e) server memory in that flood: MB before / peak"), QStringLiteral("%1 / %2").arg(Num(antes)).arg(Num(pico)));
  res.Meta(rechazados == 0 && lat.Max() <= 500,
           QStringLiteral("good login under %1 anonymous login clients <= 500 ms (max %2 ms)").arg(n).arg(lat.Max(), 0, 'f', 0));

  // One user opens session after session, eight at a time: it keeps its cap, the others get in.
  const TUsuarioDemo uno = UsuariosDemo().value(1);
  std::vector<QByteArray> tokens(size_t(std::max(1, Op("sesiones-usuario"))));
  const auto t0 = TReloj::now();
  std::vector<std::thread> abren;
  std::atomic<int> fallidos{0};
  for (int h = 0; h < 8; ++h)
    abren.emplace_back([&, h] {
      for (size_t i = size_t(h); i < tokens.size(); i += 8) {
        TLlamada l;
        tokens[i] = Login(puerto, l, 1);
        if (tokens[i].isEmpty()) ++fallidos;
      }
    });
  for (std::thread& t : abren) t.join();
  const double abrir = MsDesde(t0);
  int vivas = 0;
  for (const QByteArray& t : tokens)
    if (!t.isEmpty() && Llamar(puerto, http::Peticion("BuscarFechaServidor", "{}", t, false), 10000).Bien()) ++vivas;
  TLlamada otro;
  const QByteArray t = Login(puerto, otro, 2);
  std::printf("  e) %s opened %d sessions in %.1f s (%d refused): %d still open; another user's login %.0f ms (%s)\n",
              qPrintable(uno.Codigo), int(tokens.size()), abrir / 1000.0, fallidos.load(), vivas, otro.Ms, qPrintable(otro.Texto()));
  res.Cifra(QStringLiteral("e) one user opens %1 sessions: kept / another's login ms").arg(tokens.size()),
            QStringLiteral("%1 / %2").arg(vivas).arg(Num(otro.Ms)));
  if (t.isEmpty()) res.Fallas << QStringLiteral("e) login de otro usuario tras %1 sesiones de uno: %2").arg(tokens.size()).arg(otro.Texto());
  else Logout(puerto, t);
  res.Meta(!t.isEmpty() && vivas < int(tokens.size()),
           QStringLiteral("one user's %1 sessions leave room for the others (%2 kept)").arg(tokens.size()).arg(vivas));
  for (const QByteArray& x : tokens)
    if (!x.isEmpty()) Logout(puerto, x);
}

}  // namespace

int main(int argc, char** argv) {
  PrepararProceso();
  QCoreApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // figures as they come, also into a file
  LeerOpciones(app.arguments());
  ::signal(SIGPIPE, SIG_IGN);
  rlimit rl{};
  getrlimit(RLIMIT_NOFILE, &rl);
  const int filas = Op("filas");
  const QByteArray sql = KSql.toUtf8();
  bool falla = false;
  QList<QPair<QString, TResultado>> todos;
  EnCadaMotor([&](const char* nombre, TTipoMotor tipo, TBasePrueba& base) {
    TResultado res;
    try {
      GenerarGrandes(base, tipo, filas, 1000);
      // The sessions of c) are one demo user standing for many users on their own machines.
      TServidorExterno srv(base.Config(), {QStringLiteral("--statement-timeout"), QString::number(Op("limite")),
                                           QStringLiteral("--max-sessions-per-user"), QStringLiteral("100000"),
                                           QStringLiteral("--max-sessions-per-address"), QStringLiteral("100000")});
      std::printf("%s: server pid %d on port %d, %.1f MB resident, %ld threads, open files limit %llu\n", nombre, int(srv.Pid()),
                  srv.Puerto(), srv.RssMb(), srv.Hilos(), static_cast<unsigned long long>(rl.rlim_cur));
      auto vivo = [&](const char* tras) {
        if (srv.Vivo()) return true;
        res.Fallas << QStringLiteral("el servidor terminó tras %1 (%2)").arg(QLatin1String(tras), srv.ComoTermino());
        return false;
      };
      bool sigue = true;
      if (sigue && GCasos.contains(u'a')) sigue = (CasoInundacion(srv, res), vivo("la inundación"));
      if (sigue && GCasos.contains(u'b')) sigue = (CasoAcoso(srv, res), vivo("los clientes lentos"));
      if (sigue && GCasos.contains(u'c')) sigue = (CasoMantenidas(srv, res, sql, filas), vivo("la carga"));
      if (sigue && GCasos.contains(u'd')) sigue = (CasoLentas(srv, res), vivo("las llamadas lentas"));
      if (sigue && GCasos.contains(u'e')) {
        // With the service's own login limits.
        TServidorExterno logins(base.Config(), {QStringLiteral("--statement-timeout"), QString::number(Op("limite"))});
        CasoLogins(logins, res);
        if (!logins.Vivo()) res.Fallas << QStringLiteral("el servidor terminó tras los inicios de sesión (%1)").arg(logins.ComoTermino());
        else if (!logins.Detener(30000)) std::printf("  the login server did not stop within 30 s of SIGTERM (killed)\n");
      }
      const int abortadas = srv.VecesEnRegistro(QStringLiteral("current transaction is aborted"));
      if (abortadas > 0) res.Fallas << QStringLiteral("el registro del servidor dice %1 veces «current transaction is aborted»").arg(abortadas);
      if (sigue && !srv.Detener(30000)) std::printf("  the server did not stop within 30 s of SIGTERM (killed)\n");
    } catch (const Exception& e) {
      res.Fallas << e.Message();
    }
    std::printf("%s goals:\n", nombre);
    for (const QString& m : res.Metas) std::printf("  %s\n", qPrintable(m));
    for (const QString& f : res.Fallas) std::printf("  FAILED: %s\n", qPrintable(f));
    if (res.Fallas.isEmpty()) std::printf("  rules (no 2xx for a malformed request, good calls answered, server alive): kept\n");
    falla = falla || !res.Fallas.isEmpty();
    todos << qMakePair(QString::fromLatin1(nombre), res);
  });
  // One table of the figures, an engine a column.
  if (!todos.isEmpty()) {
    std::printf("\n%-58s", "summary");
    for (const auto& [motor, r] : todos) std::printf(" | %-26s", qPrintable(motor));
    std::printf("\n");
    for (const auto& [que, valor] : todos.first().second.Cifras) {
      std::printf("%-58s", qPrintable(que));
      for (const auto& [motor, r] : todos) {
        QString v = QStringLiteral("-");
        for (const auto& [k, x] : r.Cifras)
          if (k == que) v = x;
        std::printf(" | %-26s", qPrintable(v));
      }
      std::printf("\n");
    }
  }
  return falla ? 1 : 0;
}

// The service's HTTP layer against clients that misbehave, through the real service on loopback:
// slow and idle connections, pipelining, half-closed requests, connection caps and deadlines.
// Clients that stand for other machines connect from other loopback addresses (127.x.y.z).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <thread>
#include <tuple>

#include "BasesPrueba.h"
#include "ClienteRemoto.h"
#include "Excepciones.h"
#include "JsonPaquete.h"
#include "ServicioHttp.h"

namespace {

using namespace std::chrono_literals;

const std::string kLogin =
    R"({"params":["LLAVE","ADMIN","Admin#2024","C",1,"QPzOrbel","127.0.0.1","DCOM"]})";

std::string Post(const std::string& op, const std::string& cuerpo, const std::string& token = {},
                 const std::string& extra = {}) {
  std::string s = "POST /api/v1/" + op + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(cuerpo.size()) + "\r\n";
  if (!token.empty()) s += "Authorization: Bearer " + token + "\r\n";
  return s + extra + "\r\n" + cuerpo;
}

// A client socket, closed with its owner.
class TSocket {
 public:
  TSocket() = default;
  // Connects to the service from `origen` (a loopback address), blocking; check Valido().
  TSocket(int puerto, const char* origen = "127.0.0.1") {
    FFd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (FFd < 0) return;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, origen, &a.sin_addr);
    sockaddr_in d{};
    d.sin_family = AF_INET;
    d.sin_port = htons(quint16(puerto));
    inet_pton(AF_INET, "127.0.0.1", &d.sin_addr);
    if (::bind(FFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::connect(FFd, reinterpret_cast<sockaddr*>(&d), sizeof d) != 0) {
      ::close(FFd);
      FFd = -1;
    }
  }
  TSocket(TSocket&& o) noexcept : FFd(std::exchange(o.FFd, -1)) {}
  TSocket& operator=(TSocket&& o) noexcept {
    std::swap(FFd, o.FFd);
    return *this;
  }
  ~TSocket() {
    if (FFd >= 0) ::close(FFd);
  }
  bool Valido() const { return FFd >= 0; }
  bool Enviar(const std::string& s) const {
    return FFd >= 0 && ::send(FFd, s.data(), s.size(), MSG_NOSIGNAL) == ssize_t(s.size());
  }
  void CerrarEscritura() const { ::shutdown(FFd, SHUT_WR); }

  // What the service sends within `plazo`, until it closes the connection; `cerrada` tells whether it did.
  std::string Leer(std::chrono::milliseconds plazo, bool* cerrada = nullptr) const {
    std::string r;
    const auto fin = std::chrono::steady_clock::now() + plazo;
    if (cerrada) *cerrada = false;
    while (std::chrono::steady_clock::now() < fin) {
      pollfd p{FFd, POLLIN, 0};
      const int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(fin - std::chrono::steady_clock::now()).count());
      if (::poll(&p, 1, std::max(1, ms)) <= 0) continue;
      char b[65536];
      const ssize_t n = ::recv(FFd, b, sizeof b, 0);
      if (n <= 0) {
        if (cerrada) *cerrada = true;
        break;
      }
      r.append(b, size_t(n));
    }
    return r;
  }
  // Reads until `n` complete answers have come (or `plazo` passed).
  std::string LeerRespuestas(int n, std::chrono::milliseconds plazo) const;

 private:
  int FFd = -1;
};

struct TRespuestaCruda {
  int Estado = 0;
  std::string Cabeza, Cuerpo;
};

// Splits a stream of answers by their Content-Length.
std::vector<TRespuestaCruda> Respuestas(const std::string& flujo) {
  std::vector<TRespuestaCruda> v;
  size_t i = 0;
  while (i < flujo.size()) {
    const size_t fin = flujo.find("\r\n\r\n", i);
    if (fin == std::string::npos) break;
    TRespuestaCruda r;
    r.Cabeza = flujo.substr(i, fin - i);
    r.Estado = std::atoi(r.Cabeza.c_str() + 9);
    std::string baja = r.Cabeza;
    std::transform(baja.begin(), baja.end(), baja.begin(), [](unsigned char c) { return std::tolower(c); });
    const size_t cl = baja.find("content-length:");
    const size_t largo = cl == std::string::npos ? 0 : size_t(std::atoll(baja.c_str() + cl + 15));
    if (fin + 4 + largo > flujo.size()) break;
    r.Cuerpo = flujo.substr(fin + 4, largo);
    v.push_back(r);
    i = fin + 4 + largo;
  }
  return v;
}

std::string TSocket::LeerRespuestas(int n, std::chrono::milliseconds plazo) const {
  std::string r;
  const auto fin = std::chrono::steady_clock::now() + plazo;
  while (int(Respuestas(r).size()) < n && std::chrono::steady_clock::now() < fin) {
    bool cerrada = false;
    r += Leer(50ms, &cerrada);
    if (cerrada) break;
  }
  return r;
}

QJsonObject Json(const std::string& cuerpo) {
  try {
    return LeerJson(QByteArray::fromStdString(cuerpo)).toObject();
  } catch (const EAppServerError&) {
    return {};
  }
}

QString MensajeDe(const TRespuestaCruda& r) { return Json(r.Cuerpo).value("error").toObject().value("message").toString(); }

// Descriptors for `n` connections, both ends of each in this process; false when the machine's
// hard limit is too low.
bool HacerSitioParaConexiones(int n) {
  rlimit l{};
  if (getrlimit(RLIMIT_NOFILE, &l) != 0) return false;
  const rlim_t necesarios = rlim_t(2 * n + 512);
  if (l.rlim_cur < necesarios && l.rlim_max >= necesarios) {
    l.rlim_cur = l.rlim_max;
    setrlimit(RLIMIT_NOFILE, &l);
    getrlimit(RLIMIT_NOFILE, &l);
  }
  return l.rlim_cur >= necesarios;
}

class PruebaTransporte : public PruebaMotor {
 protected:
  void SetUp() override {
    PruebaMotor::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Opciones.Motor = Base->Config();
    Opciones.Puerto = 0;
    Ajustar(Opciones);
    Servicio = std::make_unique<TServicioHttp>(Opciones);
    Servicio->Iniciar();
    ASSERT_GT(Servicio->Puerto(), 0);
    Puerto = Servicio->Puerto();
  }
  void TearDown() override {
    if (Servicio) Servicio->Detener();
  }
  virtual void Ajustar(TOpcionesServicio&) {}

  // A login through the module's own client; how long it took, or -1 when it failed.
  qint64 LoginBueno() {
    QElapsedTimer reloj;
    reloj.start();
    try {
      TClienteRemoto c(QStringLiteral("http://127.0.0.1:%1").arg(Puerto));
      QVariantList r;
      QString m;
      if (c.ProgramLogin({"LLAVE", "ADMIN", "Admin#2024", "C", 1, "QPzOrbel", "127.0.0.1", "DCOM"}, r, m) != 0) return -1;
      if (!c.BuscarFechaServidor().isValid()) return -1;
      c.CerrarSesion();
    } catch (const Exception& e) {
      ADD_FAILURE() << e.what();
      return -1;
    }
    return reloj.elapsed();
  }

  std::string Token() {
    TSocket s(Puerto);
    s.Enviar(Post("ProgramLogin", kLogin, {}, "Connection: close\r\n"));
    const auto r = Respuestas(s.LeerRespuestas(1, 10s));
    return r.empty() ? std::string() : Json(r[0].Cuerpo).value("token").toString().toStdString();
  }

  TOpcionesServicio Opciones;
  std::unique_ptr<TServicioHttp> Servicio;
  int Puerto = 0;
};

}  // namespace

// ---------------------------------------------------------------------------------------------

class TransporteHttp : public PruebaTransporte {
  // Its load is one user logging in many times at once from one address, which the login caps
  // would otherwise brake.
  void Ajustar(TOpcionesServicio& o) override {
    o.MaxSesionesUsuario = 64;
    o.Freno.FallosBloqueo = 64;
  }
};

// 3 000 idle connections and 300 clients trickling their head or their body, from many addresses:
// none of them holds anything a good client needs, so its login is served at once.
TEST_P(TransporteHttp, ClientesLentosEInactivosNoDetienenUnLogin) {
  if (!HacerSitioParaConexiones(3300 + 50))
    GTEST_SKIP() << "the descriptor limit of this machine is below the 7 000 this test needs";
  std::vector<TSocket> inactivas, lentas;
  for (int i = 0; i < 3000; ++i) {
    // 200 per address, under the per-address cap.
    const std::string origen = "127.0.1." + std::to_string(1 + i / 200);
    inactivas.emplace_back(Puerto, origen.c_str());
    ASSERT_TRUE(inactivas.back().Valido()) << i;
  }
  for (int i = 0; i < 300; ++i) {
    const std::string origen = "127.0.2." + std::to_string(1 + i / 100);
    lentas.emplace_back(Puerto, origen.c_str());
    ASSERT_TRUE(lentas.back().Valido()) << i;
    // Half trickle a head, half a body the head announces.
    lentas.back().Enviar(i % 2 ? std::string("POST /api/v1/ProgramLogin HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n")
                               : "POST /api/v1/ProgramLogin HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: 50000\r\n\r\n{");
  }
  std::atomic<bool> parar{false};
  std::thread goteo([&] {
    while (!parar) {
      for (const TSocket& s : lentas) s.Enviar(" ");
      std::this_thread::sleep_for(200ms);
    }
  });
  // Several logins while they all hang on; the old layer timed out after 30 s. The bound is loose
  // on purpose (a loaded machine); the latency itself is measured by the flood benchmark.
  for (int i = 0; i < 5; ++i) {
    const qint64 ms = LoginBueno();
    EXPECT_GE(ms, 0) << "login " << i;
    EXPECT_LT(ms, 10000) << "login " << i;
  }
  parar = true;
  goteo.join();
  // They were really there: still connected, not refused or answered at once.
  auto abiertas = [](const std::vector<TSocket>& v) {
    return std::count_if(v.begin(), v.end(), [](const TSocket& s) {
      bool cerrada = false;
      return s.Leer(1ms, &cerrada).empty() && !cerrada;
    });
  };
  EXPECT_EQ(abiertas(lentas), 300);
  EXPECT_EQ(abiertas(inactivas), 3000);
}

// Many sessions at once on kept-alive connections: every call answered, none reset.
TEST_P(TransporteHttp, CargaConConexionesMantenidasSinCortes) {
  std::atomic<int> fallos{0}, llamadas{0};
  std::vector<std::thread> hilos;
  for (int h = 0; h < 16; ++h)
    hilos.emplace_back([&] {
      try {
        TClienteRemoto c(QStringLiteral("http://127.0.0.1:%1").arg(Puerto));
        QVariantList r;
        QString m;
        if (c.ProgramLogin({"LLAVE", "ADMIN", "Admin#2024", "C", 1, "QPzOrbel", "127.0.0.1", "DCOM"}, r, m) != 0) {
          ++fallos;
          return;
        }
        for (int i = 0; i < 20; ++i) {
          const TDataPacket p = c.AS_GetRecords("DtsPTemporal", -1, grReset, "SELECT * FROM PZ_ORBEL", {});
          if (p.Rows.isEmpty()) ++fallos;
          ++llamadas;
        }
      } catch (const Exception& e) {
        ++fallos;
        ADD_FAILURE() << e.what();
      }
    });
  for (auto& h : hilos) h.join();
  EXPECT_EQ(fallos.load(), 0);
  EXPECT_EQ(llamadas.load(), 16 * 20);
}

// Requests sent back to back on one connection are answered in order, each one; the last asks to
// close, and the connection ends after its answer.
TEST_P(TransporteHttp, PeticionesEnTuberiaSeRespondenEnOrden) {
  const std::string token = Token();
  ASSERT_FALSE(token.empty());
  TSocket s(Puerto);
  ASSERT_TRUE(s.Enviar(Post("BuscarFechaServidor", "{}", token) + Post("AS_GetProviderNames", "{}", token) +
                       Post("BuscarFechaServidor", "{}", token, "Connection: close\r\n")));
  bool cerrada = false;
  const std::string flujo = s.LeerRespuestas(3, 10s) + s.Leer(5s, &cerrada);
  const auto r = Respuestas(flujo);
  ASSERT_EQ(r.size(), 3u) << flujo;
  for (const auto& x : r) EXPECT_EQ(x.Estado, 200) << x.Cabeza;
  EXPECT_TRUE(Json(r[0].Cuerpo).value("result").toObject().contains("$dt")) << r[0].Cuerpo;
  EXPECT_TRUE(Json(r[1].Cuerpo).value("result").toArray().contains("DtsPTemporal")) << r[1].Cuerpo;
  EXPECT_TRUE(Json(r[2].Cuerpo).value("result").toObject().contains("$dt")) << r[2].Cuerpo;
  EXPECT_TRUE(cerrada);
}

// An HTTP/1.0 client that asks to keep its connection is answered in its own version and told the
// connection stays, so that it may send its next request there.
TEST_P(TransporteHttp, UnClienteHttp10QuePideSeguirLoSabe) {
  const std::string token = Token();
  ASSERT_FALSE(token.empty());
  const std::string pedido = "POST /api/v1/BuscarFechaServidor HTTP/1.0\r\nAuthorization: Bearer " + token +
                             "\r\nConnection: keep-alive\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";
  TSocket s(Puerto);
  ASSERT_TRUE(s.Enviar(pedido + pedido));
  const auto r = Respuestas(s.LeerRespuestas(2, 10s));
  ASSERT_EQ(r.size(), 2u);
  for (const auto& x : r) {
    EXPECT_EQ(x.Cabeza.rfind("HTTP/1.0 200", 0), 0u) << x.Cabeza;
    EXPECT_NE(x.Cabeza.find("Connection: keep-alive"), std::string::npos) << x.Cabeza;
  }
}

// A chunk line or a trailer that never ends is held only up to a bound, then refused: an anonymous
// login could otherwise make the service keep any amount of memory, since neither counts as body
// or as head.
TEST_P(TransporteHttp, UnaLineaDeTrozoOUnTrailerSinFinSeRechaza) {
  const std::string cabeza = "POST /api/v1/ProgramLogin HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
  for (const auto& [nombre, inicio, relleno] : std::vector<std::tuple<const char*, std::string, char>>{
           {"extensión de un trozo", "2;a=", 'b'}, {"trailer", "2\r\n{}\r\n0\r\nX-T: ", 'b'}}) {
    TSocket s(Puerto);
    ASSERT_TRUE(s.Enviar(cabeza + inicio)) << nombre;
    const std::string bloque(64 * 1024, relleno);
    qint64 enviados = 0;
    while (enviados < 8 * 1024 * 1024 && s.Enviar(bloque)) enviados += qint64(bloque.size());
    const auto r = Respuestas(s.LeerRespuestas(1, 5s));
    ASSERT_EQ(r.size(), 1u) << nombre << ": " << enviados << " bytes sent and no answer";
    EXPECT_EQ(r[0].Estado, 400) << nombre;
    EXPECT_TRUE(MensajeDe(r[0]).contains(QStringLiteral("trozo"))) << nombre << ": " << MensajeDe(r[0]).toStdString();
  }
  EXPECT_GE(LoginBueno(), 0);
}

// A client that half-closes once its request is sent still gets the answer: a login's token is
// not lost, and it works.
TEST_P(TransporteHttp, PeticionMedioCerradaRecibeSuRespuesta) {
  TSocket s(Puerto);
  ASSERT_TRUE(s.Enviar(Post("ProgramLogin", kLogin)));
  s.CerrarEscritura();
  bool cerrada = false;
  const auto r = Respuestas(s.Leer(10s, &cerrada));
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].Estado, 200);
  EXPECT_TRUE(cerrada);  // and then the service closes its side too
  const std::string token = Json(r[0].Cuerpo).value("token").toString().toStdString();
  ASSERT_EQ(token.size(), 64u) << r[0].Cuerpo;
  TSocket t(Puerto);
  t.Enviar(Post("BuscarFechaServidor", "{}", token));
  const auto f = Respuestas(t.LeerRespuestas(1, 10s));
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].Estado, 200);
}

QVX_INSTANTIAR_MOTORES(TransporteHttp);

// ---- caps on connections

class TransporteHttpTopes : public PruebaTransporte {
  void Ajustar(TOpcionesServicio& o) override {
    o.MaxConexiones = 12;
    o.MaxConexionesDireccion = 4;
  }
};

// Beyond either cap a new connection gets a 503 saying which, and is closed; the room comes back
// when connections close.
TEST_P(TransporteHttpTopes, LosTopesDeConexionesSeRespetanYSeLiberan) {
  auto rechazo = [&](const char* origen) {
    TSocket s(Puerto, origen);
    bool cerrada = false;
    const std::string r = s.Leer(5s, &cerrada);
    EXPECT_TRUE(cerrada) << origen;
    const auto v = Respuestas(r);
    return v.empty() ? TRespuestaCruda() : v[0];
  };
  // Connections are admitted in the order they are accepted: the fifth from one address is refused.
  std::vector<TSocket> a;
  for (int i = 0; i < 4; ++i) a.emplace_back(Puerto, "127.0.4.1");
  TRespuestaCruda r = rechazo("127.0.4.1");
  EXPECT_EQ(r.Estado, 503) << r.Cabeza;
  EXPECT_TRUE(MensajeDe(r).contains("127.0.4.1")) << r.Cuerpo;

  // Two more addresses fill the total of 12: anyone else is refused, this machine too.
  std::vector<TSocket> b;
  for (int i = 0; i < 4; ++i) b.emplace_back(Puerto, "127.0.4.2");
  for (int i = 0; i < 4; ++i) b.emplace_back(Puerto, "127.0.4.3");
  r = rechazo("127.0.4.9");
  EXPECT_EQ(r.Estado, 503) << r.Cabeza;
  EXPECT_TRUE(MensajeDe(r).contains("12 conexiones")) << r.Cuerpo;

  // Closing the first address's connections gives the room back.
  a.clear();
  qint64 ms = -1;
  for (int i = 0; i < 50 && ms < 0; ++i) {
    TSocket s(Puerto);
    s.Enviar(Post("ProgramLogin", kLogin, {}, "Connection: close\r\n"));
    const auto v = Respuestas(s.LeerRespuestas(1, 5s));
    if (!v.empty() && v[0].Estado == 200) ms = i;
    else std::this_thread::sleep_for(100ms);
  }
  EXPECT_GE(ms, 0) << "no room after closing connections";
}

QVX_INSTANTIAR_MOTORES(TransporteHttpTopes);

// ---- deadlines

class TransporteHttpPlazos : public PruebaTransporte {
  void Ajustar(TOpcionesServicio& o) override {
    o.PlazoCabeceraSeg = 1;
    o.EsperaConexionSeg = 1;
    o.PlazoCuerpoSeg = 1;
    o.TasaMinimaBytesSeg = 1000;
  }
};

// A slow or idle connection is closed once its deadline passes, trickling or not.
TEST_P(TransporteHttpPlazos, UnaConexionLentaOInactivaSeCierraTrasSuPlazo) {
  struct TCaso {
    const char* Nombre;
    std::string Inicio;  // sent at once
    bool Gotea;          // then one byte every 200 ms
  };
  const std::vector<TCaso> casos = {
      {"sin ninguna petición", "", false},
      {"cabecera a medias", "POST /api/v1/ProgramLogin HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n", false},
      // The deadline is for the whole head: bytes that keep coming do not extend it.
      {"cabecera que gotea", "POST /api/v1/ProgramLogin HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nX-Relleno: ", true},
      {"cuerpo que gotea", "POST /api/v1/ProgramLogin HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: 50000\r\n\r\n{", true},
      {"inactiva tras una respuesta", "GET /nada HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n\r\n", false},
  };
  std::vector<TSocket> s;
  for (const TCaso& c : casos) {
    s.emplace_back(Puerto);
    ASSERT_TRUE(s.back().Valido());
    s.back().Enviar(c.Inicio);
  }
  QElapsedTimer reloj;
  reloj.start();
  std::vector<qint64> cerrada(casos.size(), -1);
  while (reloj.elapsed() < 15000 && std::count(cerrada.begin(), cerrada.end(), -1) > 0) {
    for (size_t i = 0; i < casos.size(); ++i) {
      if (cerrada[i] >= 0) continue;
      bool fin = false;
      s[i].Leer(1ms, &fin);
      if (fin) cerrada[i] = reloj.elapsed();
      else if (casos[i].Gotea) s[i].Enviar(" ");
    }
    std::this_thread::sleep_for(200ms);
  }
  for (size_t i = 0; i < casos.size(); ++i) {
    EXPECT_GE(cerrada[i], 0) << casos[i].Nombre << ": still open after 15 s";
    EXPECT_LT(cerrada[i], 10000) << casos[i].Nombre;
    EXPECT_GE(cerrada[i], 600) << casos[i].Nombre << ": closed before its deadline";
  }
}

QVX_INSTANTIAR_MOTORES(TransporteHttpPlazos);

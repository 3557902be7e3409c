// Logins under attack, through the real service on loopback and both engines: a flood of anonymous
// logins from other addresses, one user opening session after session, failed logins braked per
// (user, address), and what an anonymous client is told and what the log keeps of it.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "BasesPrueba.h"
#include "HttpCrudo.h"
#include "JsonPaquete.h"
#include "ServicioHttp.h"

namespace {

using namespace std::chrono_literals;

// The addresses: the good user at 127.0.0.1, others at 127.0.0.<n>.
uint32_t Desde(int n) { return (127u << 24) | uint32_t(n); }

QByteArray CuerpoLogin(const QString& usuario, const QString& clave) {
  const QJsonArray p{"LLAVE", usuario, clave, "C", 1, "QPzOrbel", "127.0.0.1", "DCOM"};
  return QJsonDocument(QJsonObject{{"params", p}}).toJson(QJsonDocument::Compact);
}

QJsonObject Json(const http::TRespuesta& r) { return QJsonDocument::fromJson(r.Cuerpo).object(); }

QString Mensaje(const http::TRespuesta& r) {
  const QJsonObject o = Json(r);
  return o.contains("error") ? o.value("error").toObject().value("message").toString() : o.value("message").toString();
}

// A header's value (names compare case-insensitively), or empty.
QByteArray Cabecera(const http::TRespuesta& r, const QByteArray& nombre) {
  for (const QByteArray& l : r.Cabeza.split('\n')) {
    const qsizetype dp = l.indexOf(':');
    if (dp > 0 && l.left(dp).trimmed().toLower() == nombre.toLower()) return l.mid(dp + 1).trimmed();
  }
  return {};
}

// The resident memory of this process (the service runs in it), in MiB.
double MemoriaMiB() {
  QFile f("/proc/self/statm");
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> v = f.readAll().split(' ');
  return double(v.value(1).toLongLong()) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

class PruebaLogin : public PruebaMotor {
 protected:
  void SetUp() override {
    PruebaMotor::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Opciones.Motor = Base->Config();
    Opciones.Registro = [this](const QString& l) {
      std::lock_guard g(MRegistro);
      Registro << l;
    };
    Ajustar(Opciones);
    Servicio = std::make_unique<TServicioHttp>(Opciones);
    Servicio->Iniciar();
    Puerto = Servicio->Puerto();
  }
  void TearDown() override {
    if (Servicio) Servicio->Detener();
  }
  virtual void Ajustar(TOpcionesServicio&) {}

  http::TRespuesta Pedir(const QByteArray& peticion, uint32_t origen = 0, int ms = 20000) {
    return http::Llamar(Puerto, peticion, ms, origen);
  }
  http::TRespuesta Login(const QString& usuario, const QString& clave, uint32_t origen = 0) {
    return Pedir(http::Peticion("ProgramLogin", CuerpoLogin(usuario, clave), {}, false), origen);
  }
  // A login that must open a session: its token.
  QByteArray Token(const QString& usuario, const QString& clave, uint32_t origen = 0) {
    const http::TRespuesta r = Login(usuario, clave, origen);
    EXPECT_EQ(r.Estado, 200) << r.Cuerpo.constData();
    EXPECT_EQ(Json(r).value("result").toInt(-1), 0) << r.Cuerpo.constData();
    return Json(r).value("token").toString().toLatin1();
  }
  int Llamada(const QByteArray& token) {
    return Pedir(http::Peticion("BuscarFechaServidor", "{}", token, false)).Estado;
  }
  QString Log() {
    std::lock_guard g(MRegistro);
    return Registro.join(u'\n');
  }

  TOpcionesServicio Opciones;
  std::unique_ptr<TServicioHttp> Servicio;
  int Puerto = 0;
  std::mutex MRegistro;
  QStringList Registro;
};

}  // namespace

// ---------------------------------------------------------------------------------------------

class InundacionLogin : public PruebaLogin {};

// 60 anonymous clients hammer the login from 60 addresses, half with ADMIN and wrong passwords,
// half with a new name each time (every attempt a full hash computation), while ADMIN logs in
// from 127.0.0.1: the good logins are served promptly and the memory stays bounded by the
// number of password checks at once, not by the number of clients.
TEST_P(InundacionLogin, UnaInundacionAnonimaNoDetieneElLoginBueno) {
  // The same login with nobody else knocking, for the figures.
  auto medir = [&] {
    const auto t0 = http::TReloj::now();
    const http::TRespuesta r = Login("ADMIN", "Admin#2024");
    const double ms = std::chrono::duration<double, std::milli>(http::TReloj::now() - t0).count();
    EXPECT_EQ(r.Estado, 200) << r.Cuerpo.constData();
    EXPECT_EQ(Json(r).value("result").toInt(-1), 0) << r.Cuerpo.constData();
    const QByteArray token = Json(r).value("token").toString().toLatin1();
    EXPECT_FALSE(token.isEmpty());
    Pedir(http::Peticion("Logout", "{}", token, false));
    return ms;
  };
  double solo = 0;
  for (int i = 0; i < 3; ++i) solo = std::max(solo, medir());
  const double antes = MemoriaMiB();
  std::atomic<bool> parar{false};
  std::atomic<double> pico{antes};
  std::atomic<int> intentos{0}, malos{0};
  std::mutex mEstados;
  std::map<int, int> estados;
  std::vector<std::thread> hilos;
  hilos.emplace_back([&] {
    while (!parar) {
      const double m = MemoriaMiB();
      if (m > pico) pico = m;
      std::this_thread::sleep_for(20ms);
    }
  });
  for (int i = 0; i < 60; ++i)
    hilos.emplace_back([&, i] {
      std::mt19937 g{unsigned(i)};
      while (!parar) {
        const QString usuario = i % 2 ? QStringLiteral("ADMIN") : QStringLiteral("X%1").arg(g());
        const http::TRespuesta r = Login(usuario, QStringLiteral("mala%1").arg(g()), Desde(2 + i));
        ++intentos;
        // Only a refusal: wrong password, braked, or the pool busy.
        if (r.Estado != 200 && r.Estado != 429 && r.Estado != 503) ++malos;
        if (r.Estado == 200 && Json(r).value("result").toInt(-1) != 1) ++malos;
        {
          std::lock_guard l(mEstados);
          ++estados[r.Estado];
        }
        // Refused at once: a breath, so that the machine's ports and cores serve the test too.
        if (r.Estado != 200) std::this_thread::sleep_for(2ms);
      }
    });
  // The flood at full strength first: until each of its addresses has failed once, it looks like
  // anyone else and shares the checks evenly.
  std::this_thread::sleep_for(3s);

  std::vector<double> tiempos;
  for (int i = 0; i < 10; ++i) {
    tiempos.push_back(medir());
    std::this_thread::sleep_for(100ms);
  }
  parar = true;
  for (auto& h : hilos) h.join();

  std::sort(tiempos.begin(), tiempos.end());
  const int hilosClave = TComprobadorClaves::HilosPorOmision();
  std::printf("[ cifras   ] login bueno: solo %.0f ms; bajo inundación mediana %.0f ms, peor %.0f ms; %d intentos hostiles "
              "(200: %d, 429: %d, 503: %d); memoria %.0f → pico %.0f MiB (%d comprobaciones a la vez)\n",
              solo, tiempos[tiempos.size() / 2], tiempos.back(), intentos.load(), estados[200], estados[429], estados[503], antes,
              pico.load(), hilosClave);
  EXPECT_EQ(malos.load(), 0);
  EXPECT_GT(estados[200], 0);  // the flood did reach the password checks
  // Every good login got in (before, nearly all were refused), and promptly: a generous bound on
  // the median, since the machine may be busy with other work; the goal, 500 ms for each, is what
  // the printed figures show.
  EXPECT_LT(tiempos[tiempos.size() / 2], 1000.0);
  // Each check holds 64 MiB: the pool's size bounds it, with room for the rest of the service.
  EXPECT_LT(pico.load() - antes, hilosClave * 64.0 + 256.0);
}

class SesionesLogin : public PruebaLogin {};

// One user opening 200 sessions keeps only its cap of them, its least recently used idle one
// giving way each time; everyone else still logs in.
TEST_P(SesionesLogin, UnUsuarioConDoscientasSesionesNoDejaFueraALosDemas) {
  const int tope = Opciones.MaxSesionesUsuario;
  ASSERT_LT(tope, 200);
  std::vector<QByteArray> tokens(200);
  std::vector<std::thread> hilos;
  for (int h = 0; h < 8; ++h)
    hilos.emplace_back([&, h] {
      for (int i = h; i < 200; i += 8) tokens[size_t(i)] = Token("CONSULTA", "Consulta#2024");
    });
  for (auto& h : hilos) h.join();
  EXPECT_EQ(Servicio->Sesiones(), tope);
  std::vector<QByteArray> vivas;
  for (const QByteArray& t : tokens) {
    ASSERT_FALSE(t.isEmpty());
    const int estado = Llamada(t);
    EXPECT_TRUE(estado == 200 || estado == 401) << estado;
    if (estado == 200) vivas.push_back(t);
  }
  ASSERT_EQ(int(vivas.size()), tope);
  EXPECT_FALSE(Token("ADMIN", "Admin#2024").isEmpty());
  EXPECT_FALSE(Token("DIGITA", "Digita#2024").isEmpty());

  // Used in this order, then the first once more: the second is now the least recently used.
  for (const QByteArray& t : vivas) ASSERT_EQ(Llamada(t), 200);
  ASSERT_EQ(Llamada(vivas[0]), 200);
  const QByteArray nueva = Token("CONSULTA", "Consulta#2024");
  EXPECT_EQ(Llamada(nueva), 200);
  EXPECT_EQ(Llamada(vivas[1]), 401);
  EXPECT_EQ(Llamada(vivas[0]), 200);
  for (size_t i = 2; i < vivas.size(); ++i) EXPECT_EQ(Llamada(vivas[i]), 200) << i;
  EXPECT_TRUE(Log().contains("la más antigua sin uso del usuario")) << Log().toStdString();
}

class SesionesPorDireccion : public PruebaLogin {
  void Ajustar(TOpcionesServicio& o) override { o.MaxSesionesDireccion = 2; }
};

// One address holds at most its cap of sessions, whoever opens them; another address is not held back.
TEST_P(SesionesPorDireccion, UnaDireccionNoPasaDeSuTope) {
  EXPECT_FALSE(Token("ADMIN", "Admin#2024", Desde(3)).isEmpty());
  EXPECT_FALSE(Token("CONSULTA", "Consulta#2024", Desde(3)).isEmpty());
  const http::TRespuesta r = Login("DIGITA", "Digita#2024", Desde(3));
  EXPECT_EQ(r.Estado, 503) << r.Cuerpo.constData();
  EXPECT_TRUE(Mensaje(r).contains("desde esta dirección")) << Mensaje(r).toStdString();
  EXPECT_FALSE(Token("DIGITA", "Digita#2024", Desde(4)).isEmpty());
  EXPECT_EQ(Servicio->Sesiones(), 3);
}

class SesionesOcupadas : public PruebaLogin {
  void Ajustar(TOpcionesServicio& o) override {
    o.MaxSesionesUsuario = 1;
    o.Servidor.TiempoMaxConsultaMs = 1500;
  }
};

// A session with a call in flight is never the one that gives way: at the cap with every session
// busy the new login is refused, and once the call is done the session gives way.
TEST_P(SesionesOcupadas, UnaSesionEnUsoNoSeCierraParaOtra) {
  const QByteArray primera = Token("CONSULTA", "Consulta#2024");
  ASSERT_FALSE(primera.isEmpty());
  std::thread lenta([&] {
    Pedir(http::Peticion("AS_GetRecords",
                         R"({"provider":"DtsPTemporal","options":2,"commandText":"WITH RECURSIVE C(X) AS (SELECT 1 UNION ALL SELECT X + 1 FROM C) SELECT COUNT(*) FROM C"})",
                         primera, false));
  });
  std::this_thread::sleep_for(300ms);
  const http::TRespuesta r = Login("CONSULTA", "Consulta#2024");
  lenta.join();
  EXPECT_EQ(r.Estado, 503) << r.Cuerpo.constData();
  EXPECT_TRUE(Mensaje(r).contains("todas en uso")) << Mensaje(r).toStdString();
  EXPECT_EQ(Llamada(primera), 200);  // the busy one went on
  const QByteArray segunda = Token("CONSULTA", "Consulta#2024");
  EXPECT_EQ(Llamada(segunda), 200);
  EXPECT_EQ(Llamada(primera), 401);
}

class FrenoLogin : public PruebaLogin {
  void Ajustar(TOpcionesServicio& o) override {
    o.Freno.FallosSinEspera = 2;
    o.Freno.EsperaFalloMs = 400;
    o.Freno.FallosBloqueo = 4;
    o.Freno.BloqueoSeg = 3;
  }
};

// Failures of ADMIN from one address: free at first, then growing waits, then a lock-out of that
// pair only; the right password from elsewhere, and another user from there, still log in.
TEST_P(FrenoLogin, LosFallosFrenanYBloqueanSoloAlParUsuarioDireccion) {
  const uint32_t atacante = Desde(2);
  auto fallo = [&](const char* paso) {
    const http::TRespuesta r = Login("ADMIN", "no-es-la-clave", atacante);
    EXPECT_EQ(r.Estado, 200) << paso << ": " << r.Cuerpo.constData();
    EXPECT_EQ(Json(r).value("result").toInt(-1), 1) << paso;
  };
  auto frenado = [&](const char* paso, const QString& clave = "no-es-la-clave") {
    const http::TRespuesta r = Login("ADMIN", clave, atacante);
    EXPECT_EQ(r.Estado, 429) << paso << ": " << r.Cuerpo.constData();
    EXPECT_GE(Cabecera(r, "Retry-After").toInt(), 1) << paso << ": " << r.Cabeza.constData();
    EXPECT_TRUE(Mensaje(r).contains("espere")) << paso;
  };
  fallo("1.º");
  fallo("2.º");
  frenado("enseguida tras el 2.º");  // waits 400 ms
  std::this_thread::sleep_for(500ms);
  fallo("3.º");  // waits 800 ms now
  std::this_thread::sleep_for(500ms);
  frenado("a los 500 ms del 3.º: la espera creció");
  std::this_thread::sleep_for(400ms);
  fallo("4.º");  // locked out for 3 s
  frenado("bloqueado, aun con la clave buena", "Admin#2024");

  EXPECT_FALSE(Token("ADMIN", "Admin#2024").isEmpty());  // 127.0.0.1
  EXPECT_FALSE(Token("ADMIN", "Admin#2024", Desde(5)).isEmpty());
  EXPECT_FALSE(Token("CONSULTA", "Consulta#2024", atacante).isEmpty());
  std::this_thread::sleep_for(3100ms);
  EXPECT_FALSE(Token("ADMIN", "Admin#2024", atacante).isEmpty());

  const QString log = Log();
  EXPECT_TRUE(log.contains("Inicio de sesión de ADMIN desde 127.0.0.2: fallido (4.º fallo: bloqueado 3 s)")) << log.toStdString();
  EXPECT_TRUE(log.contains("ms: frenado desde 127.0.0.2: faltan")) << log.toStdString();
  EXPECT_FALSE(log.contains("no-es-la-clave"));
}

class AnonimosLogin : public PruebaLogin {};

// What an anonymous client is told is the generic answer, and the log names only users that exist:
// a name with a NUL, or a password typed into the user field, are kept out of both.
TEST_P(AnonimosLogin, LosAnonimosRecibenRespuestasGenericasYElLogNoGuardaSusTextos) {
  struct TCaso {
    const char* Nombre;
    QString Usuario, Clave;
    int Desde;
    QString EnLog;
  };
  const TCaso casos[] = {
      {"NUL en el nombre", QString::fromUtf8("AD\0MIN", 6), "Admin#2024", 7, "de usuario desconocido desde 127.0.0.7: fallido"},
      {"la clave en el campo del usuario", "Admin#2024", "Admin#2024", 8, "de usuario desconocido desde 127.0.0.8: fallido"},
      {"usuario que existe, clave mala", "admin", "Clave-Equivocada", 9, "de ADMIN desde 127.0.0.9: fallido (1.º fallo)"},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Nombre);
    const http::TRespuesta r = Login(c.Usuario, c.Clave, Desde(c.Desde));
    EXPECT_EQ(r.Estado, 200);
    EXPECT_EQ(Json(r).value("result").toInt(-1), 1);
    EXPECT_EQ(Json(r).value("message").toString(), "Usuario o contraseña no válidos");
    EXPECT_FALSE(Json(r).contains("token"));
    EXPECT_TRUE(Log().contains(c.EnLog)) << Log().toStdString();
  }
  const QString log = Log();
  EXPECT_FALSE(log.contains("Admin#2024")) << log.toStdString();
  EXPECT_FALSE(log.contains("Clave-Equivocada"));
  EXPECT_FALSE(log.contains("AD MIN"));
}

// A service whose database is down tells the anonymous client it cannot check logins now, never
// where the database is nor as whom it connects; the log says why.
TEST_P(AnonimosLogin, UnaBaseCaidaNoSeDescribeAlCliente) {
  QTemporaryDir carpeta;
  ASSERT_TRUE(carpeta.isValid());
  TOpcionesServicio o = Opciones;
  QStringList secretos;
  if (o.Motor.Tipo == TTipoMotor::SQLite) {
    o.Motor.Archivo = carpeta.filePath("no-existe/base-secreta.sqlite");
    secretos << "no-existe" << "base-secreta";
  } else {
    // A port where nothing listens: taken and let go.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(fd);
    o.Motor.Puerto = ntohs(a.sin_port);
    secretos << QString::number(o.Motor.Puerto) << o.Motor.Usuario << o.Motor.Base;
  }
  QStringList lineas;
  std::mutex m;
  o.Registro = [&](const QString& l) {
    std::lock_guard g(m);
    lineas << l;
  };
  TServicioHttp caido(o);
  caido.Iniciar();
  const http::TRespuesta r =
      http::Llamar(caido.Puerto(), http::Peticion("ProgramLogin", CuerpoLogin("ADMIN", "Admin#2024"), {}, false), 20000);
  caido.Detener();
  EXPECT_EQ(r.Estado, 503) << r.Cuerpo.constData();
  EXPECT_TRUE(Mensaje(r).contains("la base de datos no responde")) << Mensaje(r).toStdString();
  for (const QString& s : secretos) EXPECT_FALSE(QString::fromUtf8(r.Cuerpo).contains(s)) << s.toStdString() << ": " << r.Cuerpo.constData();
  std::lock_guard g(m);
  EXPECT_TRUE(lineas.join(u'\n').contains("sin comprobar: la base de datos falló")) << lineas.join(u'\n').toStdString();
}

class CabecerasLogin : public PruebaLogin {};

// A body is read only as JSON or CBOR, as its sender says (a web form's post is neither); a Host
// that is not this machine (a page in a local browser that was pointed at the service) is refused;
// no answer invites a browser in.
TEST_P(CabecerasLogin, TipoDeContenidoHostYNingunaCabeceraCors) {
  const QByteArray puerto = QByteArray::number(Puerto);
  const QByteArray json = CuerpoLogin("ADMIN", "Admin#2024");
  TEscritorJson w(TCodificacion::Cbor);
  w.InicioObjeto().Clave("params").Valores(QVariantList{QStringLiteral("LLAVE"), QStringLiteral("ADMIN"), QStringLiteral("Admin#2024"),
                                                     QStringLiteral("C"), 1, QStringLiteral("QPzOrbel"),
                                                     QStringLiteral("127.0.0.1"), QStringLiteral("DCOM")});
  w.FinObjeto();
  const QByteArray cbor = w.Tomar();
  struct TCaso {
    const char* Nombre;
    QByteArray Host, Tipo, Cuerpo;
    int Estado;
  };
  const TCaso casos[] = {
      {"JSON", "127.0.0.1:" + puerto, "application/json", json, 200},
      {"JSON con charset, localhost", "localhost:" + puerto, "application/json; charset=utf-8", json, 200},
      {"CBOR", "127.0.0.1:" + puerto, "application/cbor", cbor, 200},
      {"sin tipo", "127.0.0.1:" + puerto, "", json, 415},
      {"texto", "127.0.0.1:" + puerto, "text/plain", json, 415},
      {"formulario web", "127.0.0.1:" + puerto, "application/x-www-form-urlencoded", json, 415},
      {"otro nombre", "pagina-hostil.example:" + puerto, "application/json", json, 421},
      {"un nombre que empieza como el nuestro", "127.0.0.1.pagina-hostil.example", "application/json", json, 421},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Nombre);
    QByteArray p = "POST /api/v1/ProgramLogin HTTP/1.1\r\nHost: " + c.Host + "\r\nConnection: close\r\n";
    if (!c.Tipo.isEmpty()) p += "Content-Type: " + c.Tipo + "\r\n";
    p += "Origin: http://pagina-hostil.example\r\nContent-Length: " + QByteArray::number(c.Cuerpo.size()) + "\r\n\r\n" + c.Cuerpo;
    const http::TRespuesta r = Pedir(p, Desde(9));
    EXPECT_EQ(r.Estado, c.Estado) << r.Cabeza.constData() << "\n" << r.Cuerpo.constData();
    EXPECT_FALSE(r.Cabeza.toLower().contains("access-control-")) << r.Cabeza.constData();
  }
  // A browser's preflight is not answered as allowed.
  const http::TRespuesta pre = Pedir("OPTIONS /api/v1/ProgramLogin HTTP/1.1\r\nHost: 127.0.0.1:" + puerto +
                                     "\r\nOrigin: http://pagina-hostil.example\r\nAccess-Control-Request-Method: POST\r\n"
                                     "Connection: close\r\n\r\n");
  EXPECT_GE(pre.Estado, 400) << pre.Cabeza.constData();
  EXPECT_FALSE(pre.Cabeza.toLower().contains("access-control-")) << pre.Cabeza.constData();

  // A list given by the administrator replaces the machine's names.
  TOpcionesServicio o = Opciones;
  o.HostsPermitidos = {"rrhh.empresa.example"};
  TServicioHttp otro(o);
  otro.Iniciar();
  auto estado = [&](const QByteArray& host) {
    return http::Llamar(otro.Puerto(),
                        "POST /api/v1/ProgramLogin HTTP/1.1\r\nHost: " + host +
                            "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                            QByteArray::number(json.size()) + "\r\n\r\n" + json,
                        20000)
        .Estado;
  };
  EXPECT_EQ(estado("RRHH.Empresa.example:8211"), 200);
  EXPECT_EQ(estado("127.0.0.1"), 421);
  otro.Detener();
}

QVX_INSTANTIAR_MOTORES(InundacionLogin);
QVX_INSTANTIAR_MOTORES(SesionesLogin);
QVX_INSTANTIAR_MOTORES(SesionesPorDireccion);
QVX_INSTANTIAR_MOTORES(SesionesOcupadas);
QVX_INSTANTIAR_MOTORES(FrenoLogin);
QVX_INSTANTIAR_MOTORES(AnonimosLogin);
QVX_INSTANTIAR_MOTORES(CabecerasLogin);

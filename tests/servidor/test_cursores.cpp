// Cursors by handle, on both engines, in process and through the HTTP service: client datasets
// reading the same statement at once, the close of one, more cursors than a session keeps, handles
// the session no longer has, and answers cut at the size limit.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QThread>

#include <functional>
#include <memory>
#include <vector>

#include "BasesPrueba.h"
#include "ClientDataSet.h"
#include "ClienteRemoto.h"
#include "ConexionSesion.h"
#include "PresupuestoCursores.h"
#include "DatosDemo.h"
#include "Excepciones.h"
#include "RemoteServer.h"
#include "ServicioHttp.h"
#include "ServidorDelegado.h"

namespace {

const QString KProv = QStringLiteral("DtsPTemporal");
// The whole key: both cursors of a statement give the rows in the same order.
const QString KOrbel = QStringLiteral(
    "SELECT COD_EMPR, COD_EMPL, NRO_CONT, COD_ARBO, IDE_ARBO, RMT_NIVE, COD_CCOS, COD_AREA, COD_CENP, EMP_ORIG, TIP_APLI "
    "FROM PZ_ORBEL ORDER BY COD_EMPR, COD_EMPL, NRO_CONT, COD_ARBO, IDE_ARBO, RMT_NIVE, COD_CCOS, COD_AREA, COD_CENP, "
    "EMP_ORIG, TIP_APLI");
const QString KEmpresas = QStringLiteral("SELECT COD_EMPR, NOM_EMPR FROM GN_EMPRE ORDER BY COD_EMPR");

enum class TCamino { EnProceso, Http };
const TCamino KCaminos[] = {TCamino::EnProceso, TCamino::Http};
const char* Nombre(TCamino c) { return c == TCamino::EnProceso ? "in process" : "HTTP"; }

// Every record of a dataset that has all its rows, in order.
QList<QVariantList> Filas(TClientDataSet& c) {
  QList<QVariantList> r;
  c.First();
  while (!c.Eof()) {
    QVariantList f;
    for (const TField* campo : c.Fields().List()) f << campo->Value();
    r << f;
    c.Next();
  }
  return r;
}

void LeerTodo(TClientDataSet& c) {
  while (!c.AllFetched()) ASSERT_GT(c.GetNextPacket(), 0);
}

QString Mensaje(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return QStringLiteral("<no error>");
}

class PruebaCursores : public PruebaMotor {
 protected:
  void TearDown() override {
    Conexiones.clear();
    Servicios.clear();
  }
  // ADMIN logged in to `servicio` over loopback, or null (the failure said) when refused.
  static std::shared_ptr<TClienteRemoto> AdminRemoto(const TServicioHttp& servicio) {
    auto cliente = std::make_shared<TClienteRemoto>(QStringLiteral("http://127.0.0.1:%1").arg(servicio.Puerto()));
    QVariantList respuesta;
    QString mensaje;
    const int r = cliente->ProgramLogin({QStringLiteral("LLAVE"), QStringLiteral("ADMIN"), QStringLiteral("Admin#2024"), QStringLiteral("C"),
                                         1, QStringLiteral("QPzOrbel"), QStringLiteral("127.0.0.1"), QStringLiteral("DCOM")},
                                        respuesta, mensaje);
    EXPECT_EQ(r, 0) << mensaje.toStdString();
    return r == 0 ? cliente : nullptr;
  }

  // One session of a server with these options: a server object of this process, or a login to
  // an HTTP service that gives its sessions these options.
  std::shared_ptr<IAppServer> Sesion(TCamino camino, const TOpcionesServidor& o = {}) {
    if (camino == TCamino::EnProceso) return std::make_shared<TServidorAplicacion>(Base->Config(), o);
    TOpcionesServicio op;
    op.Motor = Base->Config();
    op.Servidor = o;
    Servicios.push_back(std::make_unique<TServicioHttp>(op));
    Servicios.back()->Iniciar();
    auto c = std::make_shared<TClienteRemoto>(QStringLiteral("http://127.0.0.1:%1").arg(Servicios.back()->Puerto()));
    QVariantList respuesta;
    QString mensaje;
    EXPECT_EQ(c->ProgramLogin({QStringLiteral("LLAVE"), QStringLiteral("ADMIN"), QStringLiteral("Admin#2024"), QStringLiteral("C"), 1,
                               QStringLiteral("QPzOrbel"), QStringLiteral("127.0.0.1"), QStringLiteral("DCOM")},
                              respuesta, mensaje),
              0)
        << mensaje.toStdString();
    return c;
  }

  TCustomRemoteServer* Conexion(const std::shared_ptr<IAppServer>& s) {
    Conexiones.push_back(std::make_unique<TLocalConnection>(s));
    Conexiones.back()->Open();
    return Conexiones.back().get();
  }

  void Preparar(TClientDataSet& c, TCustomRemoteServer* cnx, const QString& sql, int paquete) {
    c.SetRemoteServer(cnx);
    c.SetProviderName(KProv);
    c.SetCommandText(sql);
    c.SetPacketRecords(paquete);
  }

  // The statement's rows as one dataset reads them at once, from a server without limits.
  QList<QVariantList> Esperadas(const QString& sql) {
    TOpcionesServidor o;
    o.MaxBytesRespuesta = 0;
    TClientDataSet c;
    Preparar(c, Conexion(std::make_shared<TServidorAplicacion>(Base->Config(), o)), sql, -1);
    c.Open();
    return Filas(c);
  }

  std::vector<std::unique_ptr<TServicioHttp>> Servicios;
  std::vector<std::unique_ptr<TLocalConnection>> Conexiones;
};

// Datasets of the same statement fetching two rows at a time, in turns, each end with the table's
// rows exactly once; closing a third halfway through leaves them whole, and it reads all again.
TEST_P(PruebaCursores, DatasetsDeLaMismaSentenciaLeenCadaUnoSusFilas) {
  const QList<QVariantList> todas = Esperadas(KOrbel);
  ASSERT_GT(todas.size(), 20);
  for (TCamino camino : KCaminos) {
    SCOPED_TRACE(Nombre(camino));
    TCustomRemoteServer* cnx = Conexion(Sesion(camino));
    TClientDataSet a, b, c;
    for (TClientDataSet* d : {&a, &b, &c}) {
      Preparar(*d, cnx, KOrbel, 2);
      d->Open();
    }
    for (int vuelta = 0; !a.AllFetched() || !b.AllFetched(); ++vuelta) {
      if (!a.AllFetched()) a.GetNextPacket();
      if (!b.AllFetched()) b.GetNextPacket();
      if (vuelta % 3 == 0 && !b.AllFetched()) b.GetNextPacket();  // out of step
      if (vuelta == 4) {
        c.GetNextPacket();
        c.Close();
      }
      ASSERT_LT(vuelta, todas.size());
    }
    EXPECT_EQ(Filas(a), todas);
    EXPECT_EQ(Filas(b), todas);
    c.Open();
    LeerTodo(c);
    EXPECT_EQ(Filas(c), todas);
  }
}

// A session keeps a bounded number of cursors: one more drops the least recently used (not the
// oldest), whose next fetch says so; the others read on untouched, and the dropped one reopens.
TEST_P(PruebaCursores, MasCursoresQueElMaximoDescartanElMenosUsado) {
  const QList<QVariantList> todas = Esperadas(KEmpresas);
  ASSERT_GE(todas.size(), 4);
  TOpcionesServidor o;
  o.MaxCursores = 3;
  for (TCamino camino : KCaminos) {
    SCOPED_TRACE(Nombre(camino));
    TCustomRemoteServer* cnx = Conexion(Sesion(camino, o));
    TClientDataSet d[4];
    for (int i = 0; i < 3; ++i) {
      Preparar(d[i], cnx, KEmpresas, 1);
      d[i].Open();
    }
    d[0].GetNextPacket();  // the first is used again: the second is now the least recently used
    Preparar(d[3], cnx, KEmpresas, 1);
    d[3].Open();
    const QString m = Mensaje([&] { d[1].GetNextPacket(); });
    EXPECT_TRUE(m.contains(KProv) && m.contains(QStringLiteral("se descartó")) && m.contains(QStringLiteral("3")))
        << m.toStdString();
    EXPECT_EQ(d[1].RecordCount(), 1);  // nothing of another cursor came in
    for (int i : {0, 2, 3}) {
      LeerTodo(d[i]);
      EXPECT_EQ(Filas(d[i]), todas) << "dataset " << i;
    }
    d[1].Close();
    d[1].Open();
    LeerTodo(d[1]);
    EXPECT_EQ(Filas(d[1]), todas);
  }
}

// A handle the session does not have is an error that names the provider and says why; it never
// runs the statement again nor reads another cursor.
TEST_P(PruebaCursores, UnCursorQueNoEstaEsUnErrorClaro) {
  for (TCamino camino : KCaminos) {
    SCOPED_TRACE(Nombre(camino));
    const std::shared_ptr<IAppServer> s = Sesion(camino);
    const std::shared_ptr<IAppServer> otra = Sesion(camino);
    auto abrir = [&](IAppServer& srv, const QString& proveedor = KProv, const QString& sql = KEmpresas) {
      QString h;
      const TDataPacket p = srv.AS_GetRecords(proveedor, 1, grReset, sql, {}, h);
      EXPECT_FALSE(p.Eof);
      EXPECT_FALSE(h.isEmpty());
      return h;
    };
    // Another cursor of the same statement stays open throughout: none of its rows may come back.
    const QString testigo = abrir(*s);
    const struct {
      const char* Caso;
      std::function<QString()> Preparar;  // the stale handle
      const char* Motivo;
    } casos[] = {
        {"read to its end",
         [&] {
           QString h = abrir(*s), resto = h;
           EXPECT_TRUE(s->AS_GetRecords(KProv, -1, 0, KEmpresas, {}, resto).Eof);
           EXPECT_TRUE(resto.isEmpty());
           return h;
         },
         "se leyó hasta el final"},
        {"closed",
         [&] {
           const QString h = abrir(*s);
           s->AS_CloseProvider(KProv, h);
           return h;
         },
         "se cerró"},
        {"replaced by its reopen",
         [&] {
           const QString h = abrir(*s);
           QString nuevo = h;
           s->AS_GetRecords(KProv, 1, grReset, KEmpresas, {}, nuevo);
           EXPECT_NE(nuevo, h);
           s->AS_CloseProvider(KProv, nuevo);
           return h;
         },
         "se reemplazó"},
        {"of another session", [&] { return abrir(*otra); }, "en esta sesión"},
        {"of another provider", [&] { return abrir(*s, QStringLiteral("DtsPGnUsuar"), QString()); }, "en esta sesión"},
        {"made up", [] { return QStringLiteral("0123456789abcdef"); }, "en esta sesión"},
    };
    for (const auto& c : casos) {
      SCOPED_TRACE(c.Caso);
      QString h = c.Preparar();
      const QString m = Mensaje([&] { s->AS_GetRecords(KProv, 2, 0, KEmpresas, {}, h); });
      EXPECT_TRUE(m.contains(QStringLiteral("\"DtsPTemporal\"")) && m.contains(QString::fromUtf8(c.Motivo))) << m.toStdString();
    }
    // The witness still has every row after its first.
    QString h = testigo;
    const TDataPacket resto = s->AS_GetRecords(KProv, -1, 0, KEmpresas, {}, h);
    EXPECT_TRUE(resto.Eof);
    EXPECT_EQ(resto.Rows.size() + 1, Esperadas(KEmpresas).size());
  }
}

// With a tiny limit every answer is cut at a row boundary and says it is not the end: a dataset
// that asked for every row, one fetching in packets and a caller without handles all end with
// each row once.
TEST_P(PruebaCursores, UnaRespuestaMayorQueElLimiteLlegaEnPartes) {
  const QList<QVariantList> todas = Esperadas(KOrbel);
  TOpcionesServidor o;
  o.MaxBytesRespuesta = 400;
  for (TCamino camino : KCaminos) {
    SCOPED_TRACE(Nombre(camino));
    const std::shared_ptr<IAppServer> s = Sesion(camino, o);
    TCustomRemoteServer* cnx = Conexion(s);

    QString h;
    TDataPacket p = s->AS_GetRecords(KProv, -1, grReset, KOrbel, {}, h);
    EXPECT_FALSE(p.Eof);
    EXPECT_GT(p.Rows.size(), 0);
    EXPECT_LT(p.Rows.size(), 10);
    int partes = 1;
    QList<QVariantList> juntas = p.Rows;
    while (!p.Eof) {
      p = s->AS_GetRecords(KProv, -1, 0, KOrbel, {}, h);
      ASSERT_FALSE(p.Rows.isEmpty());
      juntas += p.Rows;
      ++partes;
    }
    EXPECT_EQ(juntas.size(), todas.size());
    EXPECT_GT(partes, todas.size() / 10);

    TClientDataSet todo, paquetes;
    Preparar(todo, cnx, KOrbel, -1);
    todo.Open();
    EXPECT_TRUE(todo.AllFetched());
    EXPECT_EQ(Filas(todo), todas);
    Preparar(paquetes, cnx, KOrbel, 50);
    paquetes.Open();
    EXPECT_LT(paquetes.RecordCount(), 50);
    LeerTodo(paquetes);
    EXPECT_EQ(Filas(paquetes), todas);

    // Without a handle the cursor is found by its statement, as before.
    TDataPacket q = s->AS_GetRecords(KProv, -1, grReset, KEmpresas, {});
    QList<QVariantList> empresas = q.Rows;
    while (!q.Eof) {
      q = s->AS_GetRecords(KProv, -1, 0, KEmpresas, {});
      empresas += q.Rows;
    }
    EXPECT_EQ(empresas.size(), Esperadas(KEmpresas).size());
  }
}

// Reopening and refreshing a dataset leave no cursor behind: with room for two, another dataset's
// half-read cursor survives any number of them.
TEST_P(PruebaCursores, ReabrirYRefrescarNoDejanCursoresAbiertos) {
  const QList<QVariantList> todas = Esperadas(KOrbel);
  TOpcionesServidor o;
  o.MaxCursores = 2;
  for (TCamino camino : KCaminos) {
    SCOPED_TRACE(Nombre(camino));
    TCustomRemoteServer* cnx = Conexion(Sesion(camino, o));
    TClientDataSet a, b;
    Preparar(a, cnx, KOrbel, 3);
    Preparar(b, cnx, KOrbel, 3);
    a.Open();
    b.Open();
    for (int i = 0; i < 4; ++i) {
      a.GetNextPacket();
      a.Refresh();
      a.Close();
      a.Open();
    }
    LeerTodo(b);
    EXPECT_EQ(Filas(b), todas);
    LeerTodo(a);
    EXPECT_EQ(Filas(a), todas);
  }
}

// A server that hands out no handles (only the calls without them) still serves the datasets as
// before: their cursor is found by statement and values, also for an answer cut at the limit.
TEST_P(PruebaCursores, UnServidorSinManejadoresSirveComoAntes) {
  const QList<QVariantList> todas = Esperadas(KOrbel);
  TOpcionesServidor o;
  o.MaxBytesRespuesta = 400;
  TCustomRemoteServer* cnx = Conexion(std::make_shared<TServidorDelegado>(std::make_shared<TServidorAplicacion>(Base->Config(), o)));
  for (int paquete : {-1, 7}) {
    SCOPED_TRACE(paquete);
    TClientDataSet c;
    Preparar(c, cnx, KOrbel, paquete);
    c.Open();
    LeerTodo(c);
    EXPECT_EQ(Filas(c), todas);
  }
}

// The members as another client sends them: `cursor` in the request asks for a handle, the answer
// carries it, a continuation names it; a request without `cursor` gets none, as before.
TEST_P(PruebaCursores, ElCursorViajaComoMiembroDeLaPeticion) {
  TOpcionesServicio op;
  op.Motor = Base->Config();
  TServicioHttp servicio(op);
  servicio.Iniciar();
  httplib::Client h("127.0.0.1", servicio.Puerto());
  std::string token;
  auto pedir = [&](const char* operacion, const QJsonObject& cuerpo, int estado = 200) {
    httplib::Headers cab;
    if (!token.empty()) cab.emplace("Authorization", "Bearer " + token);
    const httplib::Result r = h.Post(std::string("/api/v1/") + operacion, cab, QJsonDocument(cuerpo).toJson().toStdString(),
                                     "application/json");
    EXPECT_TRUE(r && r->status == estado) << operacion << ": " << (r ? r->body : httplib::to_string(r.error()));
    return r ? QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).object() : QJsonObject();
  };
  token = pedir("ProgramLogin", {{"params", QJsonArray{"", "ADMIN", "Admin#2024", "C", 1, "QPzOrbel", "127.0.0.1", "DCOM"}}})
              .value("token")
              .toString()
              .toStdString();
  ASSERT_FALSE(token.empty());
  const QJsonObject abrir{{"provider", KProv}, {"count", 1}, {"options", grReset}, {"commandText", KEmpresas}};
  QJsonObject conCursor = abrir;
  conCursor.insert("cursor", "");
  const QJsonObject a = pedir("AS_GetRecords", conCursor);
  const QString handle = a.value("cursor").toString();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{16}$")).match(handle).hasMatch()) << handle.toStdString();
  EXPECT_FALSE(a.value("result").toObject().value("eof").toBool(true));
  EXPECT_FALSE(pedir("AS_GetRecords", abrir).contains("cursor"));

  const QJsonObject resto = pedir("AS_GetRecords", {{"provider", KProv}, {"cursor", handle}});
  EXPECT_TRUE(resto.value("result").toObject().value("eof").toBool(false));
  EXPECT_EQ(resto.value("result").toObject().value("rows").toArray().size() + 1, Esperadas(KEmpresas).size());
  EXPECT_EQ(resto.value("cursor").toString(), QString());
  const QJsonObject error = pedir("AS_GetRecords", {{"provider", KProv}, {"cursor", handle}}, 422);
  EXPECT_TRUE(error.value("error").toObject().value("message").toString().contains(QStringLiteral("se leyó hasta el final")))
      << QJsonDocument(error).toJson().toStdString();
}

// A dataset whose session expired between two packets: the client logs in again, but the old
// handle died with the old session, so the fetch says which provider's read stopped; reopened, the
// dataset reads everything on the new session.
TEST_P(PruebaCursores, UnCursorDeUnaSesionCaducadaEsUnErrorClaro) {
  TOpcionesServicio op;
  op.Motor = Base->Config();
  op.InactividadSeg = 1;
  TServicioHttp servicio(op);
  servicio.Iniciar();
  auto cliente = AdminRemoto(servicio);
  ASSERT_NE(cliente, nullptr);
  TClientDataSet c;
  Preparar(c, Conexion(cliente), KEmpresas, 1);
  c.Open();
  for (int i = 0; i < 60 && servicio.Sesiones() > 0; ++i) QThread::msleep(100);
  ASSERT_EQ(servicio.Sesiones(), 0);
  const QString m = Mensaje([&] { c.GetNextPacket(); });
  EXPECT_TRUE(m.contains(QStringLiteral("\"DtsPTemporal\"")) && m.contains(QStringLiteral("vuelva a abrir"))) << m.toStdString();
  EXPECT_EQ(c.RecordCount(), 1);
  c.Close();
  c.Open();
  LeerTodo(c);
  EXPECT_EQ(Filas(c), Esperadas(KEmpresas));
}

// Under an answer limit an open of every row reads about one answer at a time: a result without
// end in practice (a four-way cross join) comes cut at once and goes on, well within the time
// limit; on PostgreSQL from a cursor of the read connection whose fetches stay small.
TEST_P(PruebaCursores, TodasLasFilasBajoUnLimiteSeLeenPorPartes) {
  const QString cruce = QStringLiteral(
      "SELECT a.COD_EMPL, b.COD_EMPL AS E2, c.COD_EMPL AS E3, d.COD_EMPL AS E4 FROM PZ_ORBEL a, PZ_ORBEL b, PZ_ORBEL c, PZ_ORBEL d");
  TOpcionesServidor o;
  o.MaxBytesRespuesta = 400;
  o.TiempoMaxConsultaMs = 3000;
  std::unique_ptr<TMotor> admin = GetParam() == TTipoMotor::PostgreSQL ? Base->Conectar() : nullptr;
  for (TCamino camino : KCaminos) {
    SCOPED_TRACE(Nombre(camino));
    const std::shared_ptr<IAppServer> s = Sesion(camino, o);
    QElapsedTimer reloj;
    reloj.start();
    QString h;
    TDataPacket p = s->AS_GetRecords(KProv, -1, grReset, cruce, {}, h);
    for (int parte = 0; parte < 6; ++parte) {
      ASSERT_FALSE(p.Eof);
      EXPECT_GT(p.Rows.size(), 0);
      EXPECT_LT(p.Rows.size(), 30);  // 400 bytes of four integers a row
      p = s->AS_GetRecords(KProv, -1, 0, cruce, {}, h);
    }
    EXPECT_LT(reloj.elapsed(), o.TiempoMaxConsultaMs);
    if (admin) {
      // The session's read connection is the only one idle in a transaction, and its last fetch
      // asked for about what one answer holds.
      QSqlQuery q = admin->Ejecutar(QStringLiteral("SELECT query FROM pg_stat_activity WHERE datname = current_database() "
                                                   "AND pid <> pg_backend_pid() AND state LIKE 'idle in transaction%'"));
      ASSERT_TRUE(q.next());
      const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("FETCH FORWARD (\\d+)")).match(q.value(0).toString());
      ASSERT_TRUE(m.hasMatch()) << q.value(0).toString().toStdString();
      EXPECT_LE(m.captured(1).toInt(), 40);
      EXPECT_FALSE(q.next());
    }
    s->AS_CloseProvider(KProv, h);
  }
}

// A half-read cursor goes on, with exactly the rows it had left, whatever the session opens
// meanwhile: on both engines it is a statement of a read connection of its own, nothing is parked
// (not even under a small limit on parked rows) and nothing is dropped.
TEST_P(PruebaCursores, UnCursorAMediasSigueCuandoLaSesionAbreOtraConsulta) {
  const QList<QVariantList> orbel = Esperadas(KOrbel), empresas = Esperadas(KEmpresas);
  ASSERT_GT(orbel.size(), 100);  // its rest is well over the limit below
  TOpcionesServidor o;
  o.MaxBytesDescarga = 3000;
  for (TCamino camino : KCaminos) {
    SCOPED_TRACE(Nombre(camino));
    TCustomRemoteServer* cnx = Conexion(Sesion(camino, o));
    TClientDataSet grande, chico, otra;
    Preparar(grande, cnx, KOrbel, 2);
    grande.Open();
    Preparar(chico, cnx, KEmpresas, 1);
    chico.Open();
    Preparar(otra, cnx, KEmpresas, -1);
    otra.Open();
    EXPECT_EQ(Filas(otra), empresas);
    EXPECT_EQ(Mensaje([&] { LeerTodo(grande); }).toStdString(), "<no error>");
    EXPECT_EQ(Filas(grande), orbel);
    LeerTodo(chico);
    EXPECT_EQ(Filas(chico), empresas);
  }
}

// While a cursor is half read, the session's own write and another connection's write are seen
// by the statements opened after them; the half-read cursor goes on with the rows as they were at
// its open.
TEST_P(PruebaCursores, LoQueSeAbreDespuesDeUnaEscrituraLaVe) {
  const QList<QVariantList> orbel = Esperadas(KOrbel), empresas = Esperadas(KEmpresas);
  ASSERT_GT(orbel.size(), 10);
  const QString contar = QStringLiteral("SELECT COUNT(*) AS N FROM PZ_ORBEL");
  std::unique_ptr<TMotor> otro = Base->Conectar();
  auto cuantas = [&] { return Esperadas(contar).value(0).value(0).toInt(); };
  int cambio = 0;
  for (TCamino camino : KCaminos) {
    SCOPED_TRACE(Nombre(camino));
    const std::shared_ptr<IAppServer> s = Sesion(camino);
    TCustomRemoteServer* cnx = Conexion(s);
    TClientDataSet maestro, despues;
    const int antes = cuantas();
    Preparar(maestro, cnx, KOrbel, 2);
    maestro.Open();
    // Another connection's write.
    const QString nombre = QStringLiteral("EMPRESA CAMBIADA %1").arg(++cambio);
    otro->Ejecutar(QStringLiteral("UPDATE GN_EMPRE SET NOM_EMPR = ? WHERE COD_EMPR = ?"), {nombre, empresas.first().value(0)});
    Preparar(despues, cnx, KEmpresas, -1);
    despues.Open();
    EXPECT_EQ(despues.Fields().List().at(1)->Value().toString(), nombre);
    despues.Close();
    // The session's own.
    TClientDataSet abierta;  // keeps the connection of the open before busy
    Preparar(abierta, cnx, KOrbel, 2);
    abierta.Open();
    const QVariantList fila = cambio == 1 ? orbel.first() : orbel.last();  // rows of different keys
    QVariantList r;
    QString e;
    ASSERT_EQ(s->EjecutarSQL({QStringLiteral("DELETE FROM PZ_ORBEL WHERE COD_EMPR = :E AND COD_EMPL = :L AND NRO_CONT = :C"),
                              fila.value(0), fila.value(1), fila.value(2)},
                             r, e),
              0)
        << e.toStdString();
    const int ahora = cuantas();
    ASSERT_LT(ahora, antes);
    Preparar(despues, cnx, contar, -1);
    despues.Open();
    EXPECT_EQ(despues.Fields().List().first()->Value().toInt(), ahora);
    despues.Close();
    LeerTodo(maestro);
    EXPECT_EQ(maestro.RecordCount(), antes);  // as at its open
  }
}

// Master and detail on a large table: the master's first packet, then the detail opened as a
// form's scroll does, then the master read on to its end. The master's rest is far above the
// session's limit on parked rows: it is neither read to the end nor dropped by the detail's open.
TEST_P(PruebaCursores, MaestroYDetalleSobreUnaTablaGrande) {
  {
    std::unique_ptr<TMotor> m = Base->Conectar();
    TTamanosGrandes t;
    t.Orbel = 40000;
    t.Empleados = 2000;
    t.Nodos = 50;
    CrearDatosGrandes(*m, t);
  }
  const QString maestroSql = QStringLiteral("SELECT * FROM PZ_ORBEL WHERE COD_EMPR = %1 ORDER BY COD_EMPL, NRO_CONT, RMT_NIVE")
                                 .arg(KGrandesEmpresa);
  const QString detalleSql = QStringLiteral("SELECT COD_EMPL, NRO_CONT FROM NM_CONTR WHERE COD_EMPR = %1 AND COD_EMPL = :P_COD_EMPL")
                                 .arg(KGrandesEmpresa);
  TOpcionesServidor o;
  o.MaxBytesDescarga = 1024 * 1024;
  for (TCamino camino : KCaminos) {
    SCOPED_TRACE(Nombre(camino));
    TCustomRemoteServer* cnx = Conexion(Sesion(camino, o));
    TClientDataSet maestro, detalle;
    Preparar(maestro, cnx, maestroSql, 50);
    maestro.Open();
    ASSERT_EQ(maestro.RecordCount(), 50);
    Preparar(detalle, cnx, detalleSql, -1);
    detalle.Params().CreateParam(TFieldType::ftFloat, QStringLiteral("P_COD_EMPL")).SetValue(maestro.FieldByName(QStringLiteral("COD_EMPL"))->Value());
    detalle.Open();
    EXPECT_GT(detalle.RecordCount(), 0);
    EXPECT_EQ(Mensaje([&] { maestro.Last(); }).toStdString(), "<no error>");
    EXPECT_EQ(maestro.RecordCount(), 40000);
  }
}

// SQLite: a half-read cursor's snapshot keeps the write-ahead log from being checkpointed past it.
// Left unread past the cursor idle limit it goes (in the service by the sweep between calls,
// before the session's next call), and its next fetch says why; the log is checkpointed whole then.
TEST_P(PruebaCursores, UnCursorSQLiteOlvidadoNoRetieneElRegistro) {
  if (GetParam() != TTipoMotor::SQLite) GTEST_SKIP() << "the write-ahead log is SQLite's";
  std::unique_ptr<TMotor> otro = Base->Conectar();
  // Frames of the log, and how many of them a checkpoint could copy to the file.
  auto registro = [&] {
    QSqlQuery q = otro->Ejecutar(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
    EXPECT_TRUE(q.next());
    return std::pair(q.value(1).toInt(), q.value(2).toInt());
  };
  TOpcionesServidor o;
  o.InactividadCursorPgSeg = 1;
  TOpcionesServicio op;
  op.Motor = Base->Config();
  op.Servidor = o;
  op.InactividadSeg = 4;  // sweeps every second; the session itself lives on
  TServicioHttp servicio(op);
  servicio.Iniciar();
  auto cliente = AdminRemoto(servicio);
  ASSERT_NE(cliente, nullptr);
  TClientDataSet c;
  Preparar(c, Conexion(cliente), KOrbel, 2);
  c.Open();
  otro->Ejecutar(QStringLiteral("UPDATE GN_EMPRE SET NOM_EMPR = NOM_EMPR || 'X'"));
  const auto [antes, copiadosAntes] = registro();
  EXPECT_LT(copiadosAntes, antes);  // held back by the cursor's snapshot
  QThread::msleep(2600);
  ASSERT_EQ(servicio.Sesiones(), 1);
  const auto [despues, copiados] = registro();
  EXPECT_EQ(copiados, despues);
  const QString m = Mensaje([&] { c.GetNextPacket(); });
  EXPECT_TRUE(m.contains(QStringLiteral("sin leerse"))) << m.toStdString();
  EXPECT_EQ(c.RecordCount(), 2);
}

// SQLite: past the log's size limit the snapshots that hold it go, with why; a cursor opened after
// reads on.
TEST_P(PruebaCursores, UnRegistroQuePasaDeSuLimiteSueltaLasInstantaneasViejas) {
  if (GetParam() != TTipoMotor::SQLite) GTEST_SKIP() << "the write-ahead log is SQLite's";
  const qint64 limite = LimiteWalSQLite();
  FijarLimiteWalSQLite(64 * 1024);
  std::unique_ptr<TMotor> otro = Base->Conectar();
  ContarCommitsSQLite(*otro);
  for (TCamino camino : KCaminos) {
    SCOPED_TRACE(Nombre(camino));
    TCustomRemoteServer* cnx = Conexion(Sesion(camino));
    TClientDataSet vieja, nueva;
    Preparar(vieja, cnx, KOrbel, 2);
    vieja.Open();
    for (int i = 0; i < 40; ++i)
      otro->Ejecutar(QStringLiteral("UPDATE PZ_ORBEL SET ADJ_GUID = ?"), {QStringLiteral("%1-%2").arg(Nombre(camino)).arg(i)});
    Preparar(nueva, cnx, KOrbel, 2);
    nueva.Open();
    const QString m = Mensaje([&] { vieja.GetNextPacket(); });
    EXPECT_TRUE(m.contains(QStringLiteral("registro de escrituras"))) << m.toStdString();
    EXPECT_EQ(Mensaje([&] { LeerTodo(nueva); }).toStdString(), "<no error>");
  }
  FijarLimiteWalSQLite(limite);
}

// What half-read cursors hold between calls is bounded per session and for the whole service: past
// either limit the least recently used go, each saying which limit, and the others read on whole.
TEST_P(PruebaCursores, LoQueGuardanLosCursoresTieneUnLimitePorSesionYParaElServicio) {
  const QList<QVariantList> orbel = Esperadas(KOrbel);
  const qint64 limiteServicio = LimiteRetenidoCursores();
  struct TCaso {
    const char* Nombre;
    bool PorServicio;
    const char* Texto;
  };
  for (const TCaso& caso : {TCaso{"session", false, "de la sesión pasaba del límite de 3000 bytes"},
                            TCaso{"service", true, "del servicio pasaba del límite"}})
    for (TCamino camino : KCaminos) {
      SCOPED_TRACE(std::string(caso.Nombre) + " " + Nombre(camino));
      FijarLimiteRetenidoCursores(0);
      const qint64 base = RetenidoCursores();
      TOpcionesServidor o;
      o.MaxBytesDescarga = caso.PorServicio ? 0 : 3000;
      std::vector<std::unique_ptr<TClientDataSet>> primera, segunda;
      auto abrir = [&](std::vector<std::unique_ptr<TClientDataSet>>& v, TCustomRemoteServer* cnx) {
        for (int i = 0; i < 30; ++i) {
          v.push_back(std::make_unique<TClientDataSet>());
          Preparar(*v.back(), cnx, KOrbel, 2);
          v.back()->Open();
        }
      };
      abrir(primera, Conexion(Sesion(camino, o)));
      if (caso.PorServicio) {
        // What the first session holds fits; a second one as large does not.
        const qint64 una = RetenidoCursores() - base;
        ASSERT_GT(una, 0);
        FijarLimiteRetenidoCursores(base + una * 3 / 2);
        abrir(segunda, Conexion(Sesion(camino, o)));
        EXPECT_LE(RetenidoCursores(), base + una * 3 / 2);
      }
      std::vector<std::unique_ptr<TClientDataSet>>& afectada = caso.PorServicio ? segunda : primera;
      const QString m = Mensaje([&] { LeerTodo(*afectada.front()); });
      EXPECT_TRUE(m.contains(QString::fromUtf8(caso.Texto))) << m.toStdString();
      EXPECT_EQ(afectada.front()->RecordCount(), 2);
      LeerTodo(*afectada.back());
      EXPECT_EQ(Filas(*afectada.back()), orbel);
      if (caso.PorServicio) {
        LeerTodo(*primera.front());  // the session within the limit loses nothing
        EXPECT_EQ(Filas(*primera.front()), orbel);
      }
    }
  FijarLimiteRetenidoCursores(limiteServicio);
}

// A half-read cursor whose rest takes longer than a statement may never holds up another open
// and never ends with part of its rows: its next fetch says the time limit stopped it.
TEST_P(PruebaCursores, UnRestoQuePasaDelTiempoMaximoNoSeEntregaAMedias) {
  const QString lento = QStringLiteral(
      "SELECT 1 AS N UNION ALL SELECT 2 UNION ALL SELECT COUNT(*) FROM PZ_ORBEL a, PZ_ORBEL b, PZ_ORBEL c, PZ_ORBEL d");
  TOpcionesServidor o;
  o.TiempoMaxConsultaMs = 1000;
  for (TCamino camino : KCaminos) {
    SCOPED_TRACE(Nombre(camino));
    TCustomRemoteServer* cnx = Conexion(Sesion(camino, o));
    TClientDataSet d, otra;
    Preparar(d, cnx, lento, 1);
    d.Open();
    Preparar(otra, cnx, KEmpresas, -1);
    otra.Open();
    EXPECT_EQ(Filas(otra), Esperadas(KEmpresas));
    const QString m = Mensaje([&] { LeerTodo(d); });
    EXPECT_TRUE(m.contains(QStringLiteral("tiempo máximo"))) << m.toStdString();
    EXPECT_LE(d.RecordCount(), 2);
  }
}

// PostgreSQL: a half-read cursor keeps a read transaction open; one left unread past the idle limit
// loses its connection (nothing stays idle in a transaction), its next fetch says to open again, and
// the reopen reads everything.
TEST_P(PruebaCursores, UnCursorOlvidadoNoRetieneLaTransaccionDeLectura) {
  if (GetParam() != TTipoMotor::PostgreSQL) GTEST_SKIP() << "read transactions are PostgreSQL's";
  const QList<QVariantList> todas = Esperadas(KOrbel);
  std::unique_ptr<TMotor> admin = Base->Conectar();
  auto abiertas = [&] {
    QSqlQuery q = admin->Ejecutar(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                                                 "AND pid <> pg_backend_pid() AND state LIKE 'idle in transaction%'"));
    return q.next() ? q.value(0).toInt() : -1;
  };
  TOpcionesServidor o;
  o.InactividadCursorPgSeg = 1;
  for (TCamino camino : KCaminos) {
    SCOPED_TRACE(Nombre(camino));
    TCustomRemoteServer* cnx = Conexion(Sesion(camino, o));
    TClientDataSet d;
    Preparar(d, cnx, KOrbel, 2);
    d.Open();
    EXPECT_EQ(abiertas(), 1);
    for (int i = 0; i < 50 && abiertas() > 0; ++i) QThread::msleep(100);
    EXPECT_EQ(abiertas(), 0);
    const QString m = Mensaje([&] { d.GetNextPacket(); });
    EXPECT_TRUE(m.contains(QStringLiteral("Se perdió la conexión")) && m.contains(QStringLiteral("ábrala de nuevo"))) << m.toStdString();
    EXPECT_EQ(d.RecordCount(), 2);
    d.Close();
    d.Open();
    LeerTodo(d);
    EXPECT_EQ(Filas(d), todas);
  }
}

QVX_INSTANTIAR_MOTORES(PruebaCursores);

}  // namespace

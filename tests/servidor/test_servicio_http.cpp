// The HTTP service and its client, end to end on loopback over a real database on both engines:
// sessions, providers and deltas through JSON, the error answers, and several clients at once.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <atomic>
#include <mutex>
#include <thread>

#include "BasesPrueba.h"
#include "ClienteRemoto.h"
#include "Excepciones.h"
#include "JsonPaquete.h"
#include "ServicioHttp.h"

namespace {

// Builds the eight login values by position: index 1 is the user, 2 the password and 4 the
// company, which is 1 unless a test says otherwise. The same list goes to ProgramLogin and,
// unchanged, into the "params" member of the raw login, so its order is part of the protocol.
QVariantList Sesion(const char* usuario, const char* clave, int empresa = 1) {
  return {QStringLiteral("LLAVE"),    QString::fromLatin1(usuario), QString::fromLatin1(clave), QStringLiteral("C"),
          empresa,                    QStringLiteral("QPzOrbel"),   QStringLiteral("127.0.0.1"), QStringLiteral("DCOM")};
}

// The ORDER BY is what makes row 0 the same note in every read. The tests pair row 0 of one packet
// with row 0 of another session's packet, which would mean nothing with rows in a free order.
const QString KNotas = QStringLiteral("SELECT FOR_NOTA, RMT_NOTA, TEM_NOTA FROM GN_NOTAS ORDER BY FOR_NOTA, RMT_NOTA");

TPacketParams Empresa(int cod) { return {{QStringLiteral("PSM_COD_EMPR"), TFieldType::ftSmallint, cod}}; }

// A missing column is recorded as a test failure and gives an invalid QVariant, so the test goes
// on instead of indexing with -1. The row is not checked here: callers make sure the packet has it
// first.
QVariant Valor(const TDataPacket& p, int fila, const char* campo) {
  const int i = p.FieldIndex(QString::fromLatin1(campo));
  EXPECT_GE(i, 0) << campo;
  return i < 0 ? QVariant() : p.Rows.at(fila).at(i);
}

// The change is built from a row as it was read, so a packet read before another session's write
// yields a stale delta. The conflict tests rely on exactly that.
TDelta Modificacion(const TDataPacket& p, int fila, const char* tabla, const char* campo, const QVariant& nuevo) {
  return DeltaCambio(p, fila, QString::fromLatin1(tabla), {{QString::fromLatin1(campo), nuevo}});
}

// A raw answer, for the cases a well-behaved client never produces.
struct TCruda {
  // Stays 0 when no answer came, which matches no HTTP status a test expects.
  int Estado = 0;
  std::string Tipo;
  QJsonObject Json;
  // Tells a body that parsed from one that did not, since Json is an empty object in both the
  // failed case and for a valid document that is not an object.
  bool EsJson = false;
};

// Starts one service per test over the engine's database and stops it afterwards. The order in
// SetUp matters: the base fixture makes the database, the defaults are set, Ajustar may change
// them, and only then is the service built and started. Url exists only after that, because the
// port is not known sooner.
class PruebaServicio : public PruebaMotor {
 protected:
  void SetUp() override {
    PruebaMotor::SetUp();
    // A skip or a fatal failure in the base SetUp only returns from that function, so it has to be
    // asked for here before Base is used.
    if (IsSkipped() || HasFatalFailure()) return;
    Opciones.Motor = Base->Config();
    // Port 0 lets the system choose a free one, so test runs do not collide. The real number is
    // read back with Puerto() after Iniciar().
    Opciones.Puerto = 0;
    // 256 KiB is 262144 bytes: small enough that a test can really send a body one byte over it.
    Opciones.MaxCuerpo = 256 * 1024;
    // The service may call this from its own threads while the test reads the lines, hence the
    // lock. It captures the fixture, so the service must not outlive it.
    Opciones.Registro = [this](const QString& l) {
      std::lock_guard g(MRegistro);
      Registro << l;
    };
    Ajustar(Opciones);
    Servicio = std::make_unique<TServicioHttp>(Opciones);
    Servicio->Iniciar();
    ASSERT_GT(Servicio->Puerto(), 0);
    Url = QStringLiteral("http://127.0.0.1:%1").arg(Servicio->Puerto());
  }
  void TearDown() override {
    // The pointer is null when SetUp returned early. A test may also have stopped the service
    // itself, in which case Detener() runs a second time here.
    if (Servicio) Servicio->Detener();
  }
  // Hook for the derived fixtures, run after the common defaults and before the service is built.
  // A later change to Opciones would come after the service had been constructed from it.
  virtual void Ajustar(TOpcionesServicio&) {}

  // Returns a client that has logged in. The checks are EXPECT and not ASSERT because ASSERT
  // cannot be used in a function that returns a value, so the client comes back even after a
  // failed login. A result of 0 is not proof enough of a session, as a blocked user gets 0 too, so
  // ConSesion() is checked as well.
  std::unique_ptr<TClienteRemoto> Conectado(const char* usuario = "ADMIN", const char* clave = "Admin#2024") {
    auto c = std::make_unique<TClienteRemoto>(Url);
    QVariantList respuesta;
    QString mensaje;
    EXPECT_EQ(c->ProgramLogin(Sesion(usuario, clave), respuesta, mensaje), 0) << mensaje.toStdString();
    EXPECT_TRUE(c->ConSesion());
    return c;
  }

  // Sends one request on a new connection, without the module's client, so that a test can choose
  // a wrong route, body or token. An empty token means no Authorization header at all, and any
  // method other than GET goes out as POST.
  TCruda Cruda(const std::string& ruta, const std::string& cuerpo, const std::string& token = {},
               const char* metodo = "POST") {
    httplib::Client h("127.0.0.1", Servicio->Puerto());
    httplib::Headers cab;
    if (!token.empty()) cab.emplace("Authorization", "Bearer " + token);
    httplib::Result r = std::string(metodo) == "GET" ? h.Get(ruta.c_str(), cab) : h.Post(ruta.c_str(), cab, cuerpo, "application/json");
    TCruda c;
    // False here means a transport failure, with no response to look at. A 4xx or 5xx status is
    // still an answer and is handed to the test.
    if (!r) {
      ADD_FAILURE() << "no answer for " << ruta << ": " << httplib::to_string(r.error());
      return c;
    }
    c.Estado = r->status;
    c.Tipo = r->get_header_value("Content-Type");
    // A body that does not parse is a result to report, not an error of the helper: EsJson stays
    // false and the test decides.
    try {
      c.Json = LeerJson(QByteArray::fromStdString(r->body)).toObject();
      c.EsJson = true;
    } catch (const EAppServerError&) {
    }
    return c;
  }

  // Logs in as ADMIN by raw JSON so that the test holds the token itself, which the client class
  // does not hand out here. The session it opens counts in Sesiones() like any other and stays
  // open until it is closed or expires.
  std::string TokenCrudo() {
    TEscritorJson w;
    w.InicioObjeto().Clave("params").Valores(Sesion("ADMIN", "Admin#2024")).FinObjeto();
    const TCruda r = Cruda("/api/v1/ProgramLogin", w.Tomar().toStdString());
    EXPECT_EQ(r.Estado, 200);
    // The default of -1 keeps an answer without a "result" member from being read as the 0 of
    // success.
    EXPECT_EQ(r.Json.value("result").toInt(-1), 0);
    return r.Json.value("token").toString().toStdString();
  }

  // Returns a copy taken under the lock, so the caller can walk it while the service goes on
  // logging.
  QStringList Lineas() {
    std::lock_guard g(MRegistro);
    return Registro;
  }

  // Guards Registro, which the service's threads and the test's own threads append to.
  std::mutex MRegistro;
  QStringList Registro;
  TOpcionesServicio Opciones;
  std::unique_ptr<TServicioHttp> Servicio;
  QString Url;
};

// Missing members give an empty string rather than a failure, so a caller that needs a message
// checks that it is not empty.
QString MensajeError(const TCruda& r) { return r.Json.value("error").toObject().value("message").toString(); }

}  // namespace

// ---------------------------------------------------------------------------------------------

class ServicioHttp : public PruebaServicio {};

TEST_P(ServicioHttp, LoginAbreProveedorAplicaCambioYLoRelee) {
  auto c = Conectado();
  EXPECT_EQ(Servicio->Sesiones(), 1);

  const TDataPacket p = c->AS_GetRecords("DtsGnEmpre", -1, grReset, QString(), Empresa(1));
  ASSERT_EQ(p.Rows.size(), 1);
  EXPECT_EQ(Valor(p, 0, "COD_EMPR").toInt(), 1);
  const int iNombre = p.FieldIndex("NOM_EMPR");
  ASSERT_GE(iNombre, 0);
  EXPECT_EQ(p.Fields[iNombre].DataType, TFieldType::ftFixedChar);
  EXPECT_TRUE(p.Fields[p.FieldIndex("COD_EMPR")].IsKey());
  // The audit date-time comes back as a date-time, not as text.
  EXPECT_EQ(Valor(p, 0, "ACT_HORA").typeId(), QMetaType::QDateTime);

  // The quotes must be escaped in JSON and the accented letters take several bytes in UTF-8, so a
  // slip in either direction changes the text that is compared below.
  const QString nuevo = QString::fromUtf8("Nota \"Remota\" Ñandú");
  const TDataPacket n = c->AS_GetRecords("DtsPGnNotas", -1, grReset, KNotas, {});
  ASSERT_FALSE(n.Rows.isEmpty());
  const TApplyResult r = c->AS_ApplyUpdates("DtsPGnNotas", Modificacion(n, 0, "GN_NOTAS", "TEM_NOTA", nuevo), -1);
  EXPECT_EQ(r.ErrorCount, 0);
  EXPECT_TRUE(r.Applied);

  const TDataPacket q = c->AS_GetRecords("DtsPGnNotas", -1, grReset, KNotas, {});
  EXPECT_EQ(Valor(q, 0, "TEM_NOTA").toString(), nuevo);
  // And it is in the database itself.
  auto m = Base->Conectar();
  QSqlQuery s = m->Ejecutar("SELECT TEM_NOTA FROM GN_NOTAS WHERE FOR_NOTA = ? AND RMT_NOTA = ?",
                            {Valor(n, 0, "FOR_NOTA"), Valor(n, 0, "RMT_NOTA")});
  ASSERT_TRUE(s.next());
  // Trimmed because a direct read of the column may carry padding blanks, which are not part of
  // the note.
  EXPECT_EQ(s.value(0).toString().trimmed(), nuevo);
}

TEST_P(ServicioHttp, OperacionesConNombreLleganConSusValores) {
  auto c = Conectado();
  EXPECT_TRUE(c->BuscarFechaServidor().isValid());
  EXPECT_TRUE(c->AS_GetProviderNames().contains("DtsPTemporal"));

  // Generic "Eco" sends back every argument: the types survive both ways.
  const QVariantList args{QStringLiteral("Eco"), 7, QVariant::fromValue<qlonglong>(1LL << 40), 2.0, QString(""), QVariant(),
                          QDateTime(QDate(2026, 12, 22), QTime(10, 11, 12, 345)), QByteArray("\0\1", 2),
                          QVariantList{1, QStringLiteral("x")}};
  // The arguments sent above cover the values most easily lost on the way: 1 << 40 does not fit in
  // 32 bits, 2.0 could turn into an integer, an empty string must stay apart from a null, and the
  // byte array starts with a NUL, so its length of 2 is given explicitly.
  QVariantList respuesta;
  ASSERT_EQ(c->Generic(args, respuesta), 0);
  ASSERT_EQ(respuesta.size(), args.size());
  EXPECT_EQ(respuesta[0].toString(), QString());
  // Starts at 1 because slot 0 held the operation's name and comes back empty. The type is
  // compared apart from the value, since QVariant finds an int 7 and a 64-bit 7 equal and a
  // changed type would go unseen.
  for (int i = 1; i < args.size(); ++i) {
    EXPECT_EQ(respuesta[i].typeId(), args[i].typeId()) << i;
    EXPECT_EQ(respuesta[i], args[i]) << i;
  }
  // An unknown operation is not an exception: the call returns 1 and puts the message in the first
  // element of the answer.
  EXPECT_EQ(c->Generic({QStringLiteral("NoExiste")}, respuesta), 1);
  EXPECT_TRUE(respuesta.value(0).toString().contains("NoExiste"));

  QVariantList filas;
  QString error;
  // The statement comes first and its values follow, one for each distinct name: :P appears twice
  // in the text but "REMOTO" is given once, and 2 goes to :C. The first element of the answer is
  // then the number of rows changed.
  ASSERT_EQ(c->EjecutarSQL({QStringLiteral("UPDATE PZ_ORBEL SET ACT_USUA = :P WHERE COD_EMPR = :C AND ACT_USUA <> :P"),
                            QStringLiteral("REMOTO"), 2},
                           filas, error),
            0)
      << error.toStdString();
  EXPECT_GT(filas.value(0).toInt(), 0);
  // A refused statement is told through the return value of 1 and the error text, with no
  // exception thrown.
  EXPECT_EQ(c->EjecutarSQL({QStringLiteral("DROP TABLE GN_EMPRE")}, filas, error), 1);
  EXPECT_FALSE(error.isEmpty());

  QVariantList rutas;
  c->BuscarPathProgramaArreglo(QStringLiteral("QPzOrbel"), QStringLiteral("x"), QStringLiteral("C"), QStringLiteral("ADMIN"), rutas);
  EXPECT_EQ(rutas.size(), 1);
  // These three calls return nothing to compare; the test passes if they get through without an
  // exception.
  c->AsignaEmpresa({2});
  c->ActualizarSalidas("QPzOrbel");
  c->AS_CloseProvider("DtsGnEmpre");
}

TEST_P(ServicioHttp, ConflictoLlegaConLosValoresActualesDelServidor) {
  // Two sessions of the note's owner (nobody else may write it).
  auto a = Conectado();
  auto b = Conectado();
  // Both sessions must read before either writes. If B read after A's change it would hold the new
  // text, and its own update would apply without a conflict.
  const TDataPacket pa = a->AS_GetRecords("DtsPGnNotas", -1, grReset, KNotas, {});
  const TDataPacket pb = b->AS_GetRecords("DtsPGnNotas", -1, grReset, KNotas, {});
  ASSERT_EQ(a->AS_ApplyUpdates("DtsPGnNotas", Modificacion(pa, 0, "GN_NOTAS", "TEM_NOTA", "Primero"), -1).ErrorCount, 0);

  const TApplyResult r = b->AS_ApplyUpdates("DtsPGnNotas", Modificacion(pb, 0, "GN_NOTAS", "TEM_NOTA", "Segundo"), -1);
  // A conflict is reported inside the result and does not throw. RecId counts from 1, so the only
  // record of this delta is number 1, and CurValues follows the field order of the packet, which
  // is why the column is looked up in pb.
  ASSERT_EQ(r.ErrorCount, 1);
  ASSERT_EQ(r.Errors.size(), 1);
  EXPECT_EQ(r.Errors[0].ErrorCode, 1);
  EXPECT_EQ(r.Errors[0].RecId, 1);
  EXPECT_EQ(r.Errors[0].Kind, TUpdateKind::ukModify);
  EXPECT_FALSE(r.Errors[0].Message.isEmpty());
  ASSERT_TRUE(r.Errors[0].HasCurValues);
  EXPECT_EQ(r.Errors[0].CurValues.value(pb.FieldIndex("TEM_NOTA")).toString().trimmed(), "Primero");
}

TEST_P(ServicioHttp, LoginFallidoOBloqueadoNoDejaSesion) {
  TClienteRemoto c(Url);
  QVariantList respuesta;
  QString mensaje;
  // A wrong password is an ordinary answer of 1 with a message, while calling without a session
  // throws. The session count of 0 shows that nothing was left open on the service by the failed
  // attempt.
  EXPECT_EQ(c.ProgramLogin(Sesion("ADMIN", "mala"), respuesta, mensaje), 1);
  EXPECT_FALSE(mensaje.isEmpty());
  EXPECT_FALSE(c.ConSesion());
  EXPECT_EQ(Servicio->Sesiones(), 0);
  try {
    c.AS_GetProviderNames();
    ADD_FAILURE() << "a call without a session was answered";
  } catch (const EAppServerError& e) {
    EXPECT_TRUE(e.Message().contains("token")) << e.what();
  }

  // A blocked user gets its blocking message, but no session to go on calling with.
  EXPECT_EQ(c.ProgramLogin(Sesion("BLOQUEO", "Bloqueo#2024"), respuesta, mensaje), 0);
  // The two slots read next are 3, the blocking message, and 4, the blocked flag. The size is
  // asserted first because indexing past the end of the list would stop the whole program.
  ASSERT_GT(respuesta.size(), 4);
  EXPECT_TRUE(respuesta[4].toBool());
  EXPECT_FALSE(respuesta[3].toString().isEmpty());
  EXPECT_FALSE(c.ConSesion());
  EXPECT_EQ(Servicio->Sesiones(), 0);
  EXPECT_THROW(c.AS_GetRecords("DtsPTemporal", -1, grReset, "SELECT COD_EMPR FROM GN_EMPRE", {}), EAppServerError);
}

// One session token serves the whole table, so each bad request must leave both the service and
// that session usable for the next. The statuses separate the causes: 400 for a request that
// cannot be read, 401 for no session, 404 for an unknown operation or route, 413 for size, and 422
// for a well-formed call the server refuses.
TEST_P(ServicioHttp, PeticionesMalasDanErroresClarosYElServicioSigue) {
  const std::string token = TokenCrudo();
  ASSERT_FALSE(token.empty());
  struct Caso {
    const char* nombre;
    const char* metodo;
    std::string ruta, cuerpo, token;
    int estado;
    // A fragment that the error message must contain, so the rest of the wording is free to
    // change. It is UTF-8, as the messages carry accents and angle quotes.
    const char* mensaje;
  };
  // One byte over the limit: 262145 for the 262144 set by the fixture. This body is really sent,
  // unlike the ones only announced in the raw header test.
  const std::string grande(Opciones.MaxCuerpo + 1, ' ');
  const Caso casos[] = {
      {"sin token", "POST", "/api/v1/AS_GetProviderNames", "{}", "", 401, "Authorization: Bearer"},
      {"token desconocido", "POST", "/api/v1/AS_GetProviderNames", "{}", std::string(64, 'a'), 401, "ha caducado"},
      {"JSON mal formado", "POST", "/api/v1/AS_GetRecords", "{\"provider\":", token, 400, "JSON no válido"},
      {"cuerpo que no es objeto", "POST", "/api/v1/AS_GetRecords", "[1]", token, 400, "objeto JSON"},
      {"argumento de otro tipo", "POST", "/api/v1/AS_GetRecords", R"({"provider":5})", token, 400, "«provider»"},
      {"argumento que falta", "POST", "/api/v1/AS_ApplyUpdates", R"({"provider":"DtsGnEmpre"})", token, 400, "«delta»"},
      {"delta mal tipado", "POST", "/api/v1/AS_ApplyUpdates",
       R"({"provider":"DtsGnEmpre","maxErrors":0,"delta":{"fields":[{"name":"COD_EMPR","type":"ftSmallint"}],)"
       R"("rows":[{"kind":"ukDelete","old":["uno"]}]}})",
       token, 400, "delta.rows[0].old[0]"},
      {"cuerpo demasiado grande", "POST", "/api/v1/AS_GetProviderNames", grande, token, 413, "tamaño máximo"},
      {"operación desconocida", "POST", "/api/v1/BorrarTodo", "{}", token, 404, "Operación desconocida: «BorrarTodo»"},
      {"ruta desconocida", "GET", "/api/v1/AS_GetProviderNames", "", token, 404, "POST /api/v1/"},
      {"proveedor desconocido", "POST", "/api/v1/AS_GetRecords", R"({"provider":"DtsNoExiste"})", token, 422, "DtsNoExiste"},
      {"sentencia rechazada", "POST", "/api/v1/AS_GetRecords",
       R"({"provider":"DtsPTemporal","options":2,"commandText":"DELETE FROM GN_EMPRE"})", token, 422, ""},
  };
  for (const Caso& c : casos) {
    const TCruda r = Cruda(c.ruta, c.cuerpo, c.token, c.metodo);
    EXPECT_EQ(r.Estado, c.estado) << c.nombre;
    EXPECT_TRUE(r.EsJson) << c.nombre;
    EXPECT_NE(r.Tipo.find("application/json"), std::string::npos) << c.nombre;
    const QString m = MensajeError(r);
    EXPECT_FALSE(m.isEmpty()) << c.nombre;
    EXPECT_TRUE(m.contains(QString::fromUtf8(c.mensaje))) << c.nombre << ": " << m.toStdString();
  }
  // The service still answers, and the session is still good.
  const TCruda r = Cruda("/api/v1/BuscarFechaServidor", "{}", token);
  EXPECT_EQ(r.Estado, 200);
  // JSON has no date type, so a date-time travels as an object with a "$dt" member; a plain string
  // here would reach the client as text.
  EXPECT_TRUE(r.Json.value("result").toObject().contains("$dt"));
}

TEST_P(ServicioHttp, PostSinLongitudSeRespondeEnseguida) {
  // Without Content-Length the body would be read until the connection timed out.
  QTcpSocket s;
  // A plain socket is used because an HTTP client library would add the missing header by itself.
  s.connectToHost("127.0.0.1", quint16(Servicio->Puerto()));
  ASSERT_TRUE(s.waitForConnected(5000));
  s.write("POST /api/v1/BuscarFechaServidor HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  // Reading ends at "}}", which closes the inner error object and the document around it, or after
  // 2 s of silence. The test therefore does not need the service to close the connection.
  QByteArray respuesta;
  while (!respuesta.contains("}}") && s.waitForReadyRead(2000)) respuesta += s.readAll();
  EXPECT_TRUE(respuesta.startsWith("HTTP/1.1 411")) << respuesta.constData();
  EXPECT_TRUE(respuesta.contains("Content-Length")) << respuesta.constData();
}

TEST_P(ServicioHttp, ElClienteRecibeElMensajeYLaClaseDelError) {
  auto c = Conectado();
  // Handlers are tried in order, so with EDatabaseError first an error of that class is reported
  // as a failure even if it would also match the second handler.
  try {
    c->AS_GetRecords("DtsNoExiste", -1, grReset, QString(), {});
    ADD_FAILURE() << "unknown provider accepted";
  } catch (const EDatabaseError&) {
    ADD_FAILURE() << "an unknown provider is not a database error";
  } catch (const EAppServerError& e) {
    EXPECT_TRUE(e.Message().contains("DtsNoExiste")) << e.what();
  }
  // An engine failure comes back as a database error with the engine's text.
  try {
    c->AS_GetRecords("DtsPTemporal", -1, grReset, "SELECT NO_EXISTE FROM GN_EMPRE", {});
    ADD_FAILURE() << "bad statement accepted";
  } catch (const EDatabaseError& e) {
    EXPECT_FALSE(e.Message().isEmpty());
  }
  EXPECT_TRUE(c->BuscarFechaServidor().isValid());
}

TEST_P(ServicioHttp, DosClientesALaVezCadaUnoConSuSesion) {
  auto a = Conectado();
  auto b = Conectado("CONSULTA", "Consulta#2024");
  EXPECT_EQ(Servicio->Sesiones(), 2);
  // Each session has its own cursors: A reads one row at a time while B uses the same provider.
  const QString sql = "SELECT COD_EMPR FROM GN_EMPRE ORDER BY COD_EMPR";
  // The three reads are interleaved on purpose. A takes one row with grReset, B resets the same
  // provider with another statement, and A then goes on with options 0 and no statement. If the
  // cursors were shared, A's second read would come from B's query; instead it gives the next,
  // greater company code.
  const TDataPacket a1 = a->AS_GetRecords("DtsPTemporal", 1, grReset, sql, {});
  const TDataPacket b1 = b->AS_GetRecords("DtsPTemporal", -1, grReset, "SELECT COD_USUA FROM GN_USUAR", {});
  const TDataPacket a2 = a->AS_GetRecords("DtsPTemporal", 1, 0, QString(), {});
  ASSERT_EQ(a1.Rows.size(), 1);
  ASSERT_EQ(a2.Rows.size(), 1);
  EXPECT_FALSE(a1.Eof);
  EXPECT_LT(a1.Rows[0][0].toInt(), a2.Rows[0][0].toInt());
  EXPECT_GT(b1.Rows.size(), 1);

  // Both at once, from two threads, many calls each.
  std::atomic<int> fallos{0};
  // Runs 25 rounds of two calls, 50 for each client. Each thread has its own client and asks for
  // its own company, so an answer delivered to the wrong session shows up as a wrong COD_EMPR.
  auto trabajo = [&](TClienteRemoto* c, int empresa) {
    for (int i = 0; i < 25; ++i) {
      try {
        const TDataPacket p = c->AS_GetRecords("DtsGnEmpre", -1, grReset, QString(), Empresa(empresa));
        // The row count is tested first because Valor() reads row 0 without checking that it
        // exists.
        if (p.Rows.size() != 1 || Valor(p, 0, "COD_EMPR").toInt() != empresa) ++fallos;
        if (!c->BuscarFechaServidor().isValid()) ++fallos;
      } catch (const Exception& e) {
        ADD_FAILURE() << e.what();
        ++fallos;
      }
    }
  };
  std::thread ta(trabajo, a.get(), 1), tb(trabajo, b.get(), 2);
  ta.join();
  tb.join();
  EXPECT_EQ(fallos.load(), 0);
}

TEST_P(ServicioHttp, RespuestaComprimidaSoloSiSePide) {
  const QString sql = "SELECT * FROM GN_EMPRE ORDER BY COD_EMPR";
  TOpcionesCliente comprimir;
  comprimir.Comprimir = true;
  TClienteRemoto c(Url, comprimir);
  QVariantList r;
  QString m;
  ASSERT_EQ(c.ProgramLogin(Sesion("ADMIN", "Admin#2024"), r, m), 0);
  const TDataPacket comprimido = c.AS_GetRecords("DtsPTemporal", -1, grReset, sql, {});
  const TDataPacket plano = Conectado()->AS_GetRecords("DtsPTemporal", -1, grReset, sql, {});
  ASSERT_EQ(comprimido.Rows.size(), plano.Rows.size());
  EXPECT_EQ(comprimido.Rows, plano.Rows);

  const std::string token = TokenCrudo();
  httplib::Client h("127.0.0.1", Servicio->Puerto());
  // With automatic decompression on, the library would unpack the body and the size comparison
  // below would no longer be about what travelled.
  h.set_decompress(false);
  // The statement is pasted into the JSON text as it is, which works only because it holds no
  // quote or backslash.
  const std::string cuerpo = QStringLiteral(R"({"provider":"DtsPTemporal","options":2,"commandText":"%1"})").arg(sql).toStdString();
  auto con = h.Post("/api/v1/AS_GetRecords", {{"Authorization", "Bearer " + token}, {"Accept-Encoding", "gzip"}}, cuerpo,
                    "application/json");
  auto sin = h.Post("/api/v1/AS_GetRecords", {{"Authorization", "Bearer " + token}}, cuerpo, "application/json");
  ASSERT_TRUE(con && sin);
  EXPECT_EQ(con->get_header_value("Content-Encoding"), "gzip");
  EXPECT_EQ(sin->get_header_value("Content-Encoding"), "");
  EXPECT_LT(con->body.size(), sin->body.size());
}

TEST_P(ServicioHttp, RegistroSinSecretosYUnaLineaPorEvento) {
  const std::string token = TokenCrudo();
  auto c = Conectado();
  // Written to the log as it came, this provider name would start a second line that looks like a
  // genuine entry. The check for '\n' below covers it.
  EXPECT_THROW(c->AS_GetRecords("Dts\nFALSO 200 0 ms", -1, grReset, QString(), {}), EAppServerError);
  // A refused statement of 200 000 characters is quoted by its message: the log line stays short.
  EXPECT_ANY_THROW(c->AS_GetRecords("DtsPTemporal", -1, grReset, "SELECT " + QString(200000, u'A'), {}));
  QVariantList r;
  QString m;
  // The outcome does not matter here: the call is made so that a failed login, with its wrong
  // password, has passed through the log.
  TClienteRemoto(Url).ProgramLogin(Sesion("ADMIN", "ClaveMala#1"), r, m);
  const QStringList lineas = Lineas();
  // Five things have happened by now: two good logins, two refused calls and one failed login.
  // Without a minimum count the loop below would pass on an empty log.
  EXPECT_GE(lineas.size(), 4);
  EXPECT_TRUE(lineas.join('|').contains("ADMIN"));
  for (const QString& l : lineas) {
    EXPECT_FALSE(l.contains("Admin#2024")) << l.toStdString();
    EXPECT_FALSE(l.contains("ClaveMala#1")) << l.toStdString();
    EXPECT_FALSE(l.contains(QString::fromStdString(token))) << l.toStdString();
    EXPECT_FALSE(l.contains('\n')) << l.toStdString();
    EXPECT_LT(l.size(), 4000) << l.left(200).toStdString();
  }
}

TEST_P(ServicioHttp, CerrarSesionLaLiberaYSuTokenDejaDeValer) {
  // This session belongs to the raw token and the next one to the client, which is why the count
  // starts at 2. Closing each by its own route brings it to 1 and then to 0.
  const std::string token = TokenCrudo();
  auto c = Conectado();
  EXPECT_EQ(Servicio->Sesiones(), 2);
  // Logging in again replaces the client's session instead of leaving the old one open.
  QVariantList r;
  QString m;
  ASSERT_EQ(c->ProgramLogin(Sesion("CONSULTA", "Consulta#2024"), r, m), 0);
  EXPECT_EQ(Servicio->Sesiones(), 2);
  c->CerrarSesion();
  EXPECT_FALSE(c->ConSesion());
  EXPECT_EQ(Servicio->Sesiones(), 1);
  EXPECT_EQ(Cruda("/api/v1/Logout", "{}", token).Estado, 200);
  EXPECT_EQ(Servicio->Sesiones(), 0);
  // The token was good until the logout just above, so the 401 comes from the session being gone
  // and not from a malformed header.
  EXPECT_EQ(Cruda("/api/v1/BuscarFechaServidor", "{}", token).Estado, 401);
}

TEST_P(ServicioHttp, SinServicioElClienteNombraLaDireccion) {
  const QString url = Url;
  // Stopping the service frees its port, so the login below meets an address where nothing
  // listens. The message has to carry that address for the user to know what to look at.
  Servicio->Detener();
  TClienteRemoto c(url);
  try {
    QVariantList r;
    QString m;
    c.ProgramLogin(Sesion("ADMIN", "Admin#2024"), r, m);
    ADD_FAILURE() << "no error with the service stopped";
  } catch (const EAppServerError& e) {
    EXPECT_TRUE(e.Message().contains(url)) << e.what();
    EXPECT_TRUE(e.Message().contains("no se pudo conectar")) << e.what();
  }
  // The addresses fail for different reasons: a scheme other than HTTP, no scheme, no host, and a
  // user and password inside the address. They are refused by the constructor, before any
  // connection is tried.
  for (const char* mala : {"ftp://127.0.0.1:1", "127.0.0.1:8211", "http://", "http://u:p@127.0.0.1:1"})
    EXPECT_THROW(TClienteRemoto{QString::fromLatin1(mala)}, EAppServerError) << mala;
}

TEST_P(ServicioHttp, PuertoOcupadoSeDiceAlIniciar) {
  // The copy takes the port the first service really got, as Opciones still holds the 0 it was
  // started with and would simply yield another free port.
  TOpcionesServicio o = Opciones;
  o.Puerto = Servicio->Puerto();
  TServicioHttp otro(o);
  // The constructor does not touch the port; the clash appears in Iniciar(), and the message must
  // name the port.
  try {
    otro.Iniciar();
    ADD_FAILURE() << "two services on one port";
  } catch (const EAppServerError& e) {
    EXPECT_TRUE(e.Message().contains(QString::number(o.Puerto))) << e.what();
    EXPECT_TRUE(e.Message().contains("en uso")) << e.what();
  }
  // The first one is unharmed.
  EXPECT_NO_THROW(Conectado()->BuscarFechaServidor());
}

// A company code that is not a whole number is the client's error, said by its member, on the
// service and in process alike; nothing is rounded into another company.
TEST_P(ServicioHttp, UnaEmpresaQueNoEsUnEnteroSeRechaza) {
  const std::string token = TokenCrudo();
  // The values cover a fraction, a boolean, a number beyond any integer type, text that is only
  // partly a number, a negative, a code above the 32767 of a 16-bit smallint, and null. Converted
  // loosely, 3.7 could become company 3 or 4 and true could become company 1.
  for (const char* valor : {"3.7", "true", "1e308", "\"2x\"", "-1", "40000", "null"}) {
    const TCruda r = Cruda("/api/v1/AsignaEmpresa", std::string(R"({"company":[)") + valor + "]}", token);
    EXPECT_EQ(r.Estado, 400) << valor;
    EXPECT_TRUE(MensajeError(r).contains(QStringLiteral("company"))) << valor;
  }
  EXPECT_EQ(Cruda("/api/v1/AsignaEmpresa", R"({"company":[]})", token).Estado, 400);
  EXPECT_EQ(Cruda("/api/v1/AsignaEmpresa", R"({"company":[2]})", token).Estado, 200);
  // The application server used directly, with no HTTP in between, on the same database. It must
  // refuse the same kind of values by itself.
  TServidorAplicacion s(Base->Config());
  for (const QVariant& v : {QVariant(3.7), QVariant(true), QVariant(1e308), QVariant(QStringLiteral("2x"))})
    EXPECT_THROW(s.AsignaEmpresa({v}), EAppServerError) << v.toString().toStdString();
}

// The first answer the service gives to raw bytes on one connection (its head and the body its
// Content-Length announces), or what came within 5 s.
std::string Crudo(int puerto, const std::string& envio) {
  QTcpSocket t;
  t.connectToHost(QStringLiteral("127.0.0.1"), quint16(puerto));
  if (!t.waitForConnected(5000)) return "<sin conexión>";
  t.write(envio.data(), qint64(envio.size()));
  t.waitForBytesWritten(5000);
  QByteArray r;
  QElapsedTimer reloj;
  reloj.start();
  // Waiting in slices of 100 ms lets the 5 s limit and a closed connection be noticed even when no
  // bytes arrive.
  while (reloj.elapsed() < 5000 && t.state() == QAbstractSocket::ConnectedState) {
    if (t.waitForReadyRead(100)) r += t.readAll();
    const qsizetype fin = r.indexOf("\r\n\r\n");
    if (fin < 0) continue;
    // Header names may come in any case, so the copy used for the search is put in lower case; the
    // answer itself is returned untouched.
    const QByteArray cabeza = r.left(fin).toLower();
    const qsizetype cl = cabeza.indexOf("content-length:");
    // 15 is the length of "content-length:", so the value runs from there to the end of its line.
    // Without that header the length counts as 0, which makes a bare "100 Continue" head a
    // complete answer.
    const qsizetype largo = cl < 0 ? 0 : cabeza.mid(cl + 15, cabeza.indexOf('\r', cl) - cl - 15).trimmed().toLongLong();
    // The 4 is the blank line's "\r\n\r\n". With the head ending at 150 and a length of 80, for
    // instance, the answer is complete at 234 bytes.
    if (r.size() >= fin + 4 + largo) break;
  }
  return r.toStdString();
}

// Framing by the standard, decided from the headers before any body is read: a bad or doubled
// Content-Length is 400, a head over its limit 431, a body over the limit is 413 (announced by its
// length or by its first chunk) and a call without a live session is 401,
// each answered at once although the announced body never comes; q=0 refuses gzip.
TEST_P(ServicioHttp, CabecerasMalasSeRechazanAntesDelCuerpo) {
  const std::string token = TokenCrudo();
  // The head is left open, without its blank line, so that each case can add its own framing
  // headers and then end it. It carries a live token, so these cases fail by their framing and not
  // for want of a session.
  const std::string op = "POST /api/v1/BuscarFechaServidor HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nAuthorization: Bearer " + token + "\r\n";
  struct TCaso {
    const char* Nombre;
    std::string Envio;
    // The status code with a space on each side, so that it cannot match digits elsewhere in the
    // status line.
    const char* Estado;
  };
  // Two sizes here are chosen with care. The login of 100000 and the calls of 200000 bytes are
  // below the general limit of 262144, so the 413 comes from the login's own limit and the 401
  // from the missing session. The large chunk is only announced, by its hexadecimal size 40001,
  // which is 262145.
  const std::vector<TCaso> casos = {
      {"longitud no numérica", op + "Content-Length: abc\r\n\r\n{}", " 400 "},
      {"dos longitudes distintas", op + "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}", " 400 "},
      {"longitud negativa", op + "Content-Length: -2\r\n\r\n{}", " 400 "},
      {"longitud y trozos a la vez", op + "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n{}", " 400 "},
      // A body in a coding the service cannot undo would be read as it came.
      {"codificación de transferencia desconocida", op + "Transfer-Encoding: gzip, chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
       " 501 "},
      {"cabecera mayor que su límite", op + "X-Relleno: " + std::string(size_t(Opciones.MaxCabecera), 'a') + "\r\n\r\n", " 431 "},
      {"cuerpo mayor que el límite, sin enviarlo", op + "Content-Length: 999999999\r\n\r\n", " 413 "},
      // Anyone may send a login: its own small limit keeps anonymous bodies small.
      {"inicio de sesión mayor que su límite",
       "POST /api/v1/ProgramLogin HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n", " 413 "},
      {"trozo mayor que el límite, sin enviarlo",
       op + "Transfer-Encoding: chunked\r\n\r\n" + QByteArray::number(Opciones.MaxCuerpo + 1, 16).toStdString() + "\r\n", " 413 "},
      // A client that waits to be told before sending its body is told so.
      {"espera permiso para el cuerpo", op + "Content-Length: 2\r\nExpect: 100-continue\r\n\r\n", " 100 "},
      {"sin sesión, sin enviar el cuerpo",
       "POST /api/v1/AS_GetRecords HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: 200000\r\n\r\n", " 401 "},
      {"token desconocido, sin enviar el cuerpo",
       "POST /api/v1/AS_GetRecords HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nAuthorization: Bearer 00\r\nContent-Length: 200000\r\n\r\n", " 401 "},
  };
  for (const TCaso& c : casos) {
    QElapsedTimer reloj;
    reloj.start();
    const std::string r = Crudo(Servicio->Puerto(), c.Envio);
    EXPECT_EQ(r.rfind("HTTP/1.1", 0), 0u) << c.Nombre << ": " << r;
    // The first 16 characters hold "HTTP/1.1", the code and the spaces around it, so a number
    // further on in the answer cannot pass for the status.
    EXPECT_NE(r.substr(0, 16).find(c.Estado), std::string::npos) << c.Nombre << ": " << r.substr(0, 200);
    // Below the 5 s that Crudo() waits at most, so a service that sat waiting for the announced
    // body would fail here.
    EXPECT_LT(reloj.elapsed(), 3000) << c.Nombre;
  }
  // The same call, well framed, works; equal repeated lengths are one length.
  const std::string bien = Crudo(Servicio->Puerto(), op + "Content-Length: 2\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
  EXPECT_NE(bien.substr(0, 16).find(" 200 "), std::string::npos) << bien;

  httplib::Client h("127.0.0.1", Servicio->Puerto());
  h.set_decompress(false);
  const std::string cuerpo = R"({"provider":"DtsPTemporal","options":2,"commandText":"SELECT * FROM PZ_ORBEL"})";
  // A coding is accepted when its weight is above zero: gzip;q=0.5 is enough to compress, while
  // q=0 and q=0.0 refuse it. "*;q=0" refuses it too, as gzip is not named apart.
  for (const auto& [aceptar, gzip] : std::vector<std::pair<std::string, bool>>{
           {"gzip", true}, {"gzip;q=0", false}, {"gzip; q=0.0, identity", false}, {"*;q=0", false},
           {"deflate, gzip;q=0.5", true}, {"identity", false}}) {
    auto r = h.Post("/api/v1/AS_GetRecords", {{"Authorization", "Bearer " + token}, {"Accept-Encoding", aceptar}}, cuerpo,
                    "application/json");
    ASSERT_TRUE(r) << aceptar;
    EXPECT_EQ(r->status, 200) << aceptar;
    EXPECT_EQ(r->get_header_value("Content-Encoding") == "gzip", gzip) << aceptar;
  }
}

// ---- encodings: JSON for every peer that does not ask, CBOR for one that does

TEST_P(ServicioHttp, CadaClienteRecibeLaCodificacionQuePideConLasMismasFilas) {
  const std::string token = TokenCrudo();
  httplib::Client h("127.0.0.1", Servicio->Puerto());
  // Every column type of the company table, its logo blob among them.
  const QString sql = "SELECT * FROM GN_EMPRE ORDER BY COD_EMPR";
  // The encoding of the body and the Accept header are separate arguments, because the service
  // must choose the answer's encoding from Accept alone. The body goes with its explicit size,
  // since CBOR may contain NUL bytes.
  auto pedir = [&](const std::string& aceptar, TCodificacion cuerpo) {
    TEscritorJson w(cuerpo);
    w.InicioObjeto().Clave("provider").Texto("DtsPTemporal").Clave("options").Entero(grReset);
    w.Clave("commandText").Texto(sql).FinObjeto();
    httplib::Headers cab{{"Authorization", "Bearer " + token}};
    if (!aceptar.empty()) cab.emplace("Accept", aceptar);
    const QByteArray b = w.Tomar();
    return h.Post("/api/v1/AS_GetRecords", cab, b.constData(), size_t(b.size()), TipoMedio(cuerpo));
  };
  auto r = pedir("", TCodificacion::Json);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200);
  EXPECT_EQ(r->get_header_value("Content-Type").rfind("application/json", 0), 0u);
  const TDataPacket referencia = LeerDocumento(QByteArray::fromStdString(r->body), TCodificacion::Json).Paquete("result");
  ASSERT_GT(referencia.Rows.size(), 1);
  // Makes sure the blob column is really in the reference; binary data is where the two encodings
  // are most likely to differ.
  ASSERT_GE(referencia.FieldIndex("BMP_REPO"), 0);

  struct Caso {
    std::string Aceptar;
    TCodificacion Pide;  // the request's own encoding, independent of the answer's
    TCodificacion Espera;
  };
  const Caso casos[] = {
      {"application/json", TCodificacion::Json, TCodificacion::Json},
      {"*/*", TCodificacion::Json, TCodificacion::Json},
      {"application/*", TCodificacion::Cbor, TCodificacion::Json},
      {"application/cbor", TCodificacion::Json, TCodificacion::Cbor},
      {"APPLICATION/CBOR", TCodificacion::Cbor, TCodificacion::Cbor},
      {"application/cbor;q=0", TCodificacion::Json, TCodificacion::Json},
      {"application/json, application/cbor;q=0.5", TCodificacion::Json, TCodificacion::Json},
      {"application/cbor, application/json;q=0.9", TCodificacion::Cbor, TCodificacion::Cbor},
      {"text/html, */*;q=0.1, application/cbor;q=0.2", TCodificacion::Json, TCodificacion::Cbor},
  };
  for (const Caso& c : casos) {
    auto x = pedir(c.Aceptar, c.Pide);
    ASSERT_TRUE(x) << c.Aceptar;
    ASSERT_EQ(x->status, 200) << c.Aceptar << ": " << x->body.substr(0, 200);
    EXPECT_EQ(CodificacionDeTipo(x->get_header_value("Content-Type")), c.Espera) << c.Aceptar;
    bool variaPorAccept = false;
    // Vary tells caches that the answer depends on the Accept sent. The header may be repeated or
    // hold a list, so all its occurrences are split, and whole names are compared so that
    // "Accept-Encoding" does not pass for "Accept".
    for (auto [i, fin] = x->headers.equal_range("Vary"); i != fin; ++i)
      variaPorAccept = variaPorAccept || QString::fromStdString(i->second).split(u',').contains(QStringLiteral("Accept"));
    EXPECT_TRUE(variaPorAccept) << c.Aceptar;
    const TLectorJson o = LeerDocumento(QByteArray::fromStdString(x->body), c.Espera);
    const TDataPacket p = o.Paquete("result");
    o.Terminar();
    EXPECT_EQ(p.Fields, referencia.Fields) << c.Aceptar;
    EXPECT_EQ(p.Rows, referencia.Rows) << c.Aceptar;
    EXPECT_EQ(p.Eof, referencia.Eof) << c.Aceptar;
  }
}

TEST_P(ServicioHttp, CuerpoCborMalFormadoSeRechazaEnLaCodificacionPedida) {
  const std::string token = TokenCrudo();
  httplib::Client h("127.0.0.1", Servicio->Puerto());
  // {"provider": "DtsPTemporal", "count": <truncated>
  const QByteArray cortado = QByteArray::fromHex("a2 6870726f7669646572 6c447473505465 6d706f72616c 65636f756e74 1a00");
  // The request is CBOR both times, but the error must come in the encoding that Accept asks for,
  // so that a client can read why its body was refused.
  for (const TCodificacion respuesta : {TCodificacion::Json, TCodificacion::Cbor}) {
    auto r = h.Post("/api/v1/AS_GetRecords",
                    {{"Authorization", "Bearer " + token}, {"Accept", respuesta == TCodificacion::Cbor ? "application/cbor" : ""}},
                    cortado.constData(), size_t(cortado.size()), "application/cbor");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400);
    EXPECT_EQ(CodificacionDeTipo(r->get_header_value("Content-Type")), respuesta);
    const TLectorJson o = LeerDocumento(QByteArray::fromStdString(r->body), respuesta);
    const QString mensaje = o.Objeto("error").Texto("message");
    EXPECT_TRUE(mensaje.startsWith("CBOR no válido en «count»: los datos terminan antes de tiempo")) << mensaje.toStdString();
  }
  // A CBOR body sent as JSON is read as JSON, as any body always was.
  auto r = h.Post("/api/v1/AS_GetProviderNames", {{"Authorization", "Bearer " + token}}, "\xa0", 1, "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 400);
  // A repeated member in a CBOR request is refused, as nothing can say which one was meant.
  const QByteArray repetido = QByteArray::fromHex("a2 6870726f7669646572 6141 6870726f7669646572 6142");
  r = h.Post("/api/v1/AS_CloseProvider", {{"Authorization", "Bearer " + token}}, repetido.constData(), size_t(repetido.size()),
             "application/cbor");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 400);
  EXPECT_TRUE(QString::fromStdString(r->body).contains(QString::fromUtf8("«provider»: miembro repetido"))) << r->body;
}

TEST_P(ServicioHttp, CborComprimidoSoloSiSePide) {
  const std::string token = TokenCrudo();
  const std::string cuerpo = R"({"provider":"DtsPTemporal","options":2,"commandText":"SELECT * FROM PZ_ORBEL"})";
  httplib::Client crudo("127.0.0.1", Servicio->Puerto());
  crudo.set_decompress(false);
  httplib::Client h("127.0.0.1", Servicio->Puerto());
  std::string plano;
  // The order of this list matters: "identity" comes first, so the plain body that the later
  // rounds are compared with is an uncompressed one.
  for (const auto& [aceptar, gzip] : std::vector<std::pair<std::string, bool>>{{"identity", false}, {"gzip", true}, {"gzip;q=0", false}}) {
    const httplib::Headers cab{{"Authorization", "Bearer " + token}, {"Accept", "application/cbor"}, {"Accept-Encoding", aceptar}};
    // The names tell how each client treats the body: this one leaves it as it travelled, the next
    // one unpacks it. The headers and size are checked on the first, the content on the second.
    auto sin = crudo.Post("/api/v1/AS_GetRecords", cab, cuerpo, "application/json");
    auto con = h.Post("/api/v1/AS_GetRecords", cab, cuerpo, "application/json");  // decompressed by the library
    ASSERT_TRUE(sin && con) << aceptar;
    EXPECT_EQ(sin->get_header_value("Content-Encoding") == "gzip", gzip) << aceptar;
    EXPECT_EQ(sin->get_header_value("Content-Type"), "application/cbor") << aceptar;
    if (plano.empty()) plano = sin->body;
    if (gzip) {
      EXPECT_LT(sin->body.size(), plano.size());
    }
    EXPECT_EQ(con->body, plano) << aceptar;
  }
  EXPECT_GT(LeerDocumento(QByteArray::fromStdString(plano), TCodificacion::Cbor).Paquete("result").Rows.size(), 0);
}

// The module's client asks for CBOR; forced to JSON it sees exactly the same.
TEST_P(ServicioHttp, ClienteCborYClienteJsonVenLoMismo) {
  TOpcionesCliente soloJson;
  // Only this client is held to JSON; the other keeps the default options.
  soloJson.Cbor = false;
  auto cbor = Conectado();
  auto json = std::make_unique<TClienteRemoto>(Url, soloJson);
  QVariantList r;
  QString m;
  ASSERT_EQ(json->ProgramLogin(Sesion("ADMIN", "Admin#2024"), r, m), 0);
  // The login alone settles this: its answer has already shown the client which encoding the
  // service speaks.
  EXPECT_TRUE(cbor->HablaCbor());
  EXPECT_FALSE(json->HablaCbor());

  for (const QString& sql : {QStringLiteral("SELECT * FROM GN_EMPRE ORDER BY COD_EMPR"), QStringLiteral("SELECT * FROM PZ_ORBEL"),
                             QStringLiteral("SELECT * FROM GN_NOTAS ORDER BY FOR_NOTA, RMT_NOTA")}) {
    const TDataPacket a = cbor->AS_GetRecords("DtsPTemporal", -1, grReset, sql, {});
    const TDataPacket b = json->AS_GetRecords("DtsPTemporal", -1, grReset, sql, {});
    EXPECT_EQ(a.Fields, b.Fields) << sql.toStdString();
    EXPECT_EQ(a.Rows, b.Rows) << sql.toStdString();
  }
  // Stopping after 2 rows leaves Eof false, so the flag is compared in its less usual state too.
  const TDataPacket parcialA = cbor->AS_GetRecords("DtsPTemporal", 2, grReset, "SELECT * FROM GN_USUAR ORDER BY COD_USUA", {});
  const TDataPacket parcialB = json->AS_GetRecords("DtsPTemporal", 2, grReset, "SELECT * FROM GN_USUAR ORDER BY COD_USUA", {});
  EXPECT_FALSE(parcialA.Eof);
  EXPECT_EQ(parcialA.Eof, parcialB.Eof);
  EXPECT_EQ(parcialA.Rows, parcialB.Rows);

  // Chosen for what one encoding might lose: a small number held in a 64-bit type, a character
  // outside the basic plane, a byte that is not valid UTF-8, a date before 1900 with milliseconds,
  // a date and a time on their own, and a null inside a nested list.
  const QVariantList args{QStringLiteral("Eco"), 7, QVariant::fromValue<qlonglong>(5), QVariant::fromValue<qlonglong>(-(1LL << 62)),
                          2.0, -0.5, QString(""), QString::fromUtf8("ñ€😀"), QVariant(),
                          QDateTime(QDate(1899, 12, 30), QTime(23, 59, 59, 999)), QDate(2026, 2, 28), QTime(7, 8, 9, 10),
                          QByteArray("\0\1\xff", 3), QVariantList{1, QVariantList{QStringLiteral("x"), QVariant()}}, true};
  QVariantList ra, rb;
  ASSERT_EQ(cbor->Generic(args, ra), 0);
  ASSERT_EQ(json->Generic(args, rb), 0);
  ASSERT_EQ(ra.size(), args.size());
  for (int i = 1; i < args.size(); ++i) {
    EXPECT_EQ(ra[i].typeId(), args[i].typeId()) << i;
    EXPECT_EQ(ra[i], args[i]) << i;
    EXPECT_EQ(rb[i].typeId(), ra[i].typeId()) << i;
    EXPECT_EQ(rb[i], ra[i]) << i;
  }
  // Only the date is compared, since the two calls are made one after the other and their times
  // differ.
  EXPECT_EQ(cbor->BuscarFechaServidor().date(), json->BuscarFechaServidor().date());
  EXPECT_EQ(cbor->AS_GetProviderNames(), json->AS_GetProviderNames());

  // The same stale change from both: the same conflict, with the same current values.
  const TDataPacket notas = cbor->AS_GetRecords("DtsPGnNotas", -1, grReset, KNotas, {});
  // The rows are dropped: this read opens the provider in the JSON client's own session. The delta
  // that both clients send is built once, from the CBOR client's packet.
  json->AS_GetRecords("DtsPGnNotas", -1, grReset, KNotas, {});
  auto otro = Conectado();
  const TDataPacket pn = otro->AS_GetRecords("DtsPGnNotas", -1, grReset, KNotas, {});
  // A third session changes the note, which makes the packet read before it stale for the two
  // clients under comparison.
  ASSERT_EQ(otro->AS_ApplyUpdates("DtsPGnNotas", Modificacion(pn, 0, "GN_NOTAS", "TEM_NOTA", QString::fromUtf8("Antes ñ")), -1).ErrorCount, 0);
  const TDelta viejo = Modificacion(notas, 0, "GN_NOTAS", "TEM_NOTA", "Tarde");
  // A refused change leaves the note as it was, so the second client meets the very same conflict
  // and the two results can be compared field by field.
  const TApplyResult ea = cbor->AS_ApplyUpdates("DtsPGnNotas", viejo, -1);
  const TApplyResult eb = json->AS_ApplyUpdates("DtsPGnNotas", viejo, -1);
  ASSERT_EQ(ea.ErrorCount, 1);
  ASSERT_EQ(eb.ErrorCount, 1);
  EXPECT_EQ(ea.Applied, eb.Applied);
  EXPECT_EQ(ea.Errors[0].ErrorCode, 1);
  EXPECT_EQ(ea.Errors[0].ErrorCode, eb.Errors[0].ErrorCode);
  EXPECT_EQ(ea.Errors[0].RecId, eb.Errors[0].RecId);
  EXPECT_EQ(ea.Errors[0].Message, eb.Errors[0].Message);
  ASSERT_TRUE(ea.Errors[0].HasCurValues);
  EXPECT_EQ(ea.Errors[0].CurValues, eb.Errors[0].CurValues);
  EXPECT_EQ(ea.Errors[0].CurValues.value(notas.FieldIndex("TEM_NOTA")).toString().trimmed(), QString::fromUtf8("Antes ñ"));

  // A refusal reaches both clients with the server's class and message.
  for (TClienteRemoto* c : {cbor.get(), json.get()}) {
    try {
      c->AS_GetRecords("DtsNoExiste", -1, grReset, QString(), {});
      ADD_FAILURE() << "an unknown provider was answered";
    } catch (const EAppServerError& e) {
      EXPECT_TRUE(e.Message().contains("DtsNoExiste")) << e.what();
    }
  }
}

TEST_P(ServicioHttp, EntornoPuedeForzarJson) {
  // The variable belongs to the whole process, so it is removed as soon as the client has logged
  // in; left in place it would turn the clients of later tests to JSON. The calls below run
  // without it and still use JSON, so the choice is not read again for each call.
  qputenv("QVX_CODIFICACION_REMOTA", "JSON");
  auto c = Conectado();
  qunsetenv("QVX_CODIFICACION_REMOTA");
  EXPECT_FALSE(c->PideCbor());
  EXPECT_FALSE(c->HablaCbor());
  EXPECT_GT(c->AS_GetRecords("DtsPTemporal", -1, grReset, "SELECT COD_EMPR FROM GN_EMPRE", {}).Rows.size(), 0);
  EXPECT_FALSE(c->HablaCbor());
}

// A server that answers in one encoding whatever the client asks: the client follows it, sends CBOR
// requests only to a server that has answered in CBOR, and goes back to JSON when the server does.
TEST(ClienteRemotoCodificacion, SigueLaCodificacionQueElServidorHabla) {
  for (const TCodificacion servidor : {TCodificacion::Json, TCodificacion::Cbor}) {
    // A small stand-alone HTTP server plays the service, because the real one answers in the
    // encoding asked for and could not show a client facing a server that does not.
    httplib::Server s;
    // The handler runs on the server's threads, so the list of requests is filled under this lock.
    std::mutex m;
    std::vector<std::string> tipos;  // of the requests, in order
    std::atomic<bool> soloJson{false};  // the server replaced by one that speaks JSON only
    s.Post(R"(/api/v1/(\w+))", [&](const httplib::Request& req, httplib::Response& res) {
      const std::string op = req.matches[1];
      {
        std::lock_guard g(m);
        tipos.push_back(op + " " + req.get_header_value("Content-Type"));
      }
      // A server that knows only JSON cannot read a CBOR request and says so in JSON. That answer
      // is what sends the client back to JSON.
      if (soloJson && CodificacionDeTipo(req.get_header_value("Content-Type")) == TCodificacion::Cbor) {
        res.status = 400;
        res.set_content(R"({"error":{"class":"EAppServerError","message":"JSON no válido"}})", "application/json");
        return;
      }
      // The request must be readable in the encoding it says it is in.
      const TLectorJson a = LeerDocumento(QByteArray::fromStdString(req.body), CodificacionDeTipo(req.get_header_value("Content-Type")));
      a.Terminar();
      const TCodificacion respuesta = soloJson ? TCodificacion::Json : servidor;
      TEscritorJson w(respuesta);
      w.InicioObjeto();
      if (op == "ProgramLogin") {
        w.Clave("result").Entero(0).Clave("answer").Valores({}).Clave("message").Texto("");
        w.Clave("token").Texto("abc").Clave("idleTimeout").Entero(60);
      } else if (op == "AS_GetRecords") {
        TDataPacket p;
        TPacketField largo, bytes;
        largo.Name = QStringLiteral("A");
        largo.DataType = TFieldType::ftLargeint;
        bytes.Name = QStringLiteral("B");
        bytes.DataType = TFieldType::ftBlob;
        p.Fields = {largo, bytes};
        // 1 << 50 needs a 64-bit integer and the two bytes are not valid text, so the packet shows
        // that the client decodes the answer properly in whichever encoding it gets.
        p.Rows = {{QVariant::fromValue<qlonglong>(1LL << 50), QByteArray("\0\xff", 2)}};
        w.Clave("result");
        EscribirPaquete(w, p);
        a.Params("params");
      }
      w.FinObjeto();
      const QByteArray b = w.Tomar();
      res.set_content(b.constData(), size_t(b.size()), TipoMedio(respuesta));
    });
    // The port is bound here, before the thread starts, so its number is known at once and the
    // thread only has to listen.
    const int puerto = s.bind_to_any_port("127.0.0.1");
    std::thread hilo([&] { s.listen_after_bind(); });
    while (!s.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    {
      TClienteRemoto c(QStringLiteral("http://127.0.0.1:%1").arg(puerto));
      QVariantList r;
      QString msg;
      ASSERT_EQ(c.ProgramLogin({}, r, msg), 0);
      const TDataPacket p = c.AS_GetRecords("P", -1, grReset, "SELECT", {{"X", TFieldType::ftDateTime, QDateTime(QDate(2026, 1, 1), QTime(1, 2))}});
      ASSERT_EQ(p.Rows.size(), 1);
      EXPECT_EQ(p.Rows[0][0], QVariant::fromValue<qlonglong>(1LL << 50));
      EXPECT_EQ(p.Rows[0][1], QByteArray("\0\xff", 2));
      EXPECT_EQ(c.HablaCbor(), servidor == TCodificacion::Cbor);
      // From here on the same address behaves like a server that was replaced by one without CBOR.
      soloJson = true;
      if (servidor == TCodificacion::Cbor) {
        // The client still believes in CBOR, so this call is lost: it is refused and throws, and
        // is not sent again by itself. The refusal came in JSON, so the next call goes out in JSON
        // and works.
        EXPECT_THROW(c.AS_GetRecords("P", -1, grReset, "SELECT", {}), EAppServerError);  // sent as CBOR
      }
      EXPECT_EQ(c.AS_GetRecords("P", -1, grReset, "SELECT", {}).Rows.size(), 1);
      EXPECT_FALSE(c.HablaCbor());
    }
    s.stop();
    hilo.join();
    const std::string segunda = servidor == TCodificacion::Cbor ? "AS_GetRecords application/cbor" : "AS_GetRecords application/json";
    // The list is read without the lock because the server's thread has been joined. A JSON server
    // gets four requests (login, two reads, logout) and a CBOR one five, as the refused read is
    // among them; hence the last two are counted from the end.
    ASSERT_GE(tipos.size(), 3u);
    EXPECT_EQ(tipos[0], "ProgramLogin application/json");  // nothing is known of the server yet
    EXPECT_EQ(tipos[1], segunda);
    EXPECT_EQ(tipos[2], segunda);
    EXPECT_EQ(tipos[tipos.size() - 2], "AS_GetRecords application/json");
    EXPECT_EQ(tipos.back(), "Logout application/json");
  }
}

// A TEST_P suite runs only when it is instantiated with its parameters, so each fixture in use has
// its own line like this one.
QVX_INSTANTIAR_MOTORES(ServicioHttp);

// ---- limits: idle sessions expire, the number of sessions is bounded

class ServicioHttpLimites : public PruebaServicio {
  // One second of idleness keeps the wait short, and a maximum of one session makes the second
  // login the one that is refused.
  void Ajustar(TOpcionesServicio& o) override {
    o.InactividadSeg = 1;
    o.MaxSesiones = 1;
  }
};

TEST_P(ServicioHttpLimites, SesionInactivaCaducaYElMaximoSeRespeta) {
  // The server's expiry as a client sees it that does not open the session again by itself.
  TOpcionesCliente sinRenovar;
  sinRenovar.RenovarSesion = false;
  TClienteRemoto c(Url, sinRenovar);
  TClienteRemoto otro(Url);
  QVariantList r;
  QString m;
  ASSERT_EQ(c.ProgramLogin(Sesion("ADMIN", "Admin#2024"), r, m), 0) << m.toStdString();
  try {
    otro.ProgramLogin(Sesion("CONSULTA", "Consulta#2024"), r, m);
    ADD_FAILURE() << "login beyond the maximum";
  } catch (const EAppServerError& e) {
    EXPECT_TRUE(e.Message().contains("máximo")) << e.what();
  }
  // The idle limit is 1 s; the sweep that closes idle sessions runs on its own timer, which a loaded
  // machine may run late: wait past the limit, then give the sweep up to 10 s.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Servicio->Sesiones() > 0 && std::chrono::steady_clock::now() < limite)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(Servicio->Sesiones(), 0);
  // The client does not know yet that its session has expired. It learns it from this refused
  // call, and only then does ConSesion() turn false.
  EXPECT_THROW(c.BuscarFechaServidor(), EAppServerError);
  EXPECT_FALSE(c.ConSesion());
  // Room again for a new login.
  EXPECT_EQ(otro.ProgramLogin(Sesion("CONSULTA", "Consulta#2024"), r, m), 0) << m.toStdString();
}

QVX_INSTANTIAR_MOTORES(ServicioHttpLimites);

// One session's pile of slow calls: beyond the cap they are refused at once (429), and another
// session's call is served meanwhile without waiting for them.
class ServicioHttpCarga : public PruebaServicio {
 protected:
  // A query is cut at 1.5 s, so the endless one used below ends by itself, and 16 threads are far
  // fewer than the 60 calls sent at once.
  void Ajustar(TOpcionesServicio& o) override {
    o.Servidor.TiempoMaxConsultaMs = 1500;
    o.Hilos = 16;
  }
};

TEST_P(ServicioHttpCarga, LasLlamadasLentasDeUnaSesionNoDetienenAOtra) {
  const std::string token = TokenCrudo();
  auto otra = Conectado("ANDINAS", "Andinas#2024");
  // The recursion has no end condition, so only the server's time limit stops it and the call
  // takes the full 1.5 s however fast the machine is.
  const std::string lenta =
      R"({"provider":"DtsPTemporal","options":2,"commandText":"WITH RECURSIVE C(X) AS (SELECT 1 UNION ALL SELECT X + 1 FROM C) SELECT COUNT(*) FROM C"})";
  std::atomic<int> rechazadas{0}, cortadas{0}, otras{0};
  std::vector<std::thread> hilos;
  for (int i = 0; i < 60; ++i)
    hilos.emplace_back([&] {
      httplib::Client h("127.0.0.1", Servicio->Puerto());
      // The calls let in wait for one another, so the client's patience is set well above their
      // total; a timeout on this side would be counted among the unexpected outcomes.
      h.set_read_timeout(60, 0);
      auto r = h.Post("/api/v1/AS_GetRecords", {{"Authorization", "Bearer " + token}}, lenta, "application/json");
      // 429 is a call refused because the session has too many under way, and 422 one that was let
      // in and cut at the time limit. Anything else is noted in the log with an "otra:" mark,
      // which the final check uses to explain a failure.
      if (r && r->status == 429) ++rechazadas;
      else if (r && r->status == 422) ++cortadas;
      else {
        ++otras;
        std::lock_guard g(MRegistro);
        Registro << QStringLiteral("otra: %1 %2").arg(r ? r->status : -1).arg(r ? QString() : QString::fromStdString(httplib::to_string(r.error())));
      }
    });
  QElapsedTimer reloj;
  reloj.start();
  // Gives the pile time to reach the service before the other session calls. These 300 ms are part
  // of the time measured.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(otra->BuscarFechaServidor().isValid());
  const qint64 servida = reloj.elapsed();
  for (std::thread& t : hilos) t.join();
  // The calls let in run one after another to the limit (about 6 s); the other session's call is
  // served while they still run, not after them.
  EXPECT_LT(servida, reloj.elapsed() / 2);
  // About four calls of 1.5 s fit in the 6 s mentioned above, which leaves some 56 refused; 50
  // allows for a few more being let in.
  EXPECT_GE(rechazadas.load(), 50);
  EXPECT_GE(cortadas.load(), 1);  // the ones let in ran until the time limit
  EXPECT_EQ(otras.load(), 0) << Lineas().filter("otra:").join("\n").toStdString();
  // The session itself goes on.
  EXPECT_EQ(Cruda("/api/v1/BuscarFechaServidor", "{}", token).Estado, 200);
}

QVX_INSTANTIAR_MOTORES(ServicioHttpCarga);

// ---- HTTPS with a certificate made for the test

class ServicioHttps : public PruebaServicio {
 protected:
  // Runs before the service is built, so the certificate is ready when it starts. If there is no
  // openssl program or it fails, Certificado stays empty, the service starts in plain HTTP and the
  // tests that need the certificate skip themselves.
  void Ajustar(TOpcionesServicio& o) override {
    const QString openssl = QStandardPaths::findExecutable("openssl");
    if (openssl.isEmpty() || !Carpeta.isValid()) return;
    Certificado = Carpeta.filePath("cert.pem");
    const QString llave = Carpeta.filePath("key.pem");
    QProcess p;
    p.start(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", llave, "-out", Certificado, "-days", "1",
                      "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
      Certificado.clear();
      return;
    }
    o.Certificado = Certificado;
    o.LlavePrivada = llave;
    // Short, so that the unfinished handshake test sees the cut soon.
    o.PlazoCabeceraSeg = 2;
  }
  // Holds the certificate and its key, and deletes them with the fixture.
  QTemporaryDir Carpeta;
  QString Certificado;
};

TEST_P(ServicioHttps, ClienteConfiaEnElCertificadoYNoEnOtro) {
  if (Certificado.isEmpty()) GTEST_SKIP() << "no openssl program to make a test certificate";
  // The fixture's Url says http, so the address for TLS is made here.
  const QString url = QStringLiteral("https://127.0.0.1:%1").arg(Servicio->Puerto());
  TOpcionesCliente confia;
  // The certificate is self-signed, so it serves as its own authority: trusting this one file is
  // enough for the client to accept the service.
  confia.ArchivoCA = Certificado;
  TClienteRemoto c(url, confia);
  QVariantList r;
  QString m;
  ASSERT_EQ(c.ProgramLogin(Sesion("ADMIN", "Admin#2024"), r, m), 0) << m.toStdString();
  EXPECT_EQ(c.AS_GetRecords("DtsGnEmpre", -1, grReset, QString(), Empresa(1)).Rows.size(), 1);

  // Without trusting it, the connection is refused and says why.
  TClienteRemoto desconfiado(url);
  try {
    desconfiado.ProgramLogin(Sesion("ADMIN", "Admin#2024"), r, m);
    ADD_FAILURE() << "an unknown certificate was trusted";
  } catch (const EAppServerError& e) {
    EXPECT_TRUE(e.Message().contains(url)) << e.what();
  }
  // Plain HTTP to the HTTPS port gets no answer.
  TClienteRemoto plano(QStringLiteral("http://127.0.0.1:%1").arg(Servicio->Puerto()));
  EXPECT_THROW(plano.ProgramLogin(Sesion("ADMIN", "Admin#2024"), r, m), EAppServerError);
}

// A client that starts the TLS handshake and stops is cut off at the head's deadline, like a slow
// plain client: it holds nothing for long.
TEST_P(ServicioHttps, UnSaludoTlsAMediasSeCierraTrasSuPlazo) {
  if (Certificado.isEmpty()) GTEST_SKIP() << "no openssl program to make a test certificate";
  QTcpSocket s;
  s.connectToHost(QStringLiteral("127.0.0.1"), quint16(Servicio->Puerto()));
  ASSERT_TRUE(s.waitForConnected(5000));
  // Five bytes and no more, with the size given because the last one is a NUL that would otherwise
  // end the text.
  s.write(QByteArray("\x16\x03\x01\x02\x00", 5));  // a record header that promises a ClientHello
  QElapsedTimer reloj;
  reloj.start();
  while (s.state() == QAbstractSocket::ConnectedState && reloj.elapsed() < 15000) s.waitForReadyRead(100);
  EXPECT_NE(s.state(), QAbstractSocket::ConnectedState) << "still open after 15 s";
  // The deadline is 2 s. At least 1 s shows that the service waited for the rest and did not just
  // reject the bytes, and 10 s leaves room for a loaded machine.
  EXPECT_GE(reloj.elapsed(), 1000);
  EXPECT_LT(reloj.elapsed(), 10000);
}

TEST_P(ServicioHttps, CertificadoIlegibleSeDiceAlIniciar) {
  TOpcionesServicio o = Opciones;
  // Neither file exists. The constructor accepts the paths, and Iniciar() throws with the
  // certificate's name instead of starting without TLS.
  o.Certificado = Carpeta.filePath("no-existe.pem");
  o.LlavePrivada = Carpeta.filePath("no-existe.key");
  TServicioHttp s(o);
  try {
    s.Iniciar();
    ADD_FAILURE() << "started without a certificate";
  } catch (const EAppServerError& e) {
    EXPECT_TRUE(e.Message().contains("no-existe.pem")) << e.what();
  }
  // A certificate given without its key must not fall back to plain HTTP either.
  o.LlavePrivada.clear();
  EXPECT_THROW(TServicioHttp(o).Iniciar(), EAppServerError);
}

QVX_INSTANTIAR_MOTORES(ServicioHttps);

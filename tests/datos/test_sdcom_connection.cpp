// The module's connection: its identities, the set-up for both protocols against real servers,
// and the connection-failure message.
#include <gtest/gtest.h>

#include "BasesPrueba.h"
#include "DatosDemo.h"
#include "Excepciones.h"
#include "RegistroClases.h"
#include "RegistroLocal.h"
#include "SDCOMConnection.h"
#include "ServicioHttp.h"

namespace {

TEST(SDCOMConnection, IdentidadNetYRegistroDeClases) {
  SDCOMConnection c;
  // An empty id is accepted and reads back empty, unlike the malformed text further down, which
  // throws.
  c.SetServerGUIDNet(QString());
  EXPECT_EQ(c.ServerGUIDNet(), "");
  // A class id unknown to the registry is kept and leaves the ProgID alone.
  c.SetServerNameNet("Algo.Previo");
  // The name is set beforehand so that the check can tell a ProgID left alone from one that was
  // cleared.
  c.SetServerGUIDNet("{11111111-2222-3333-4444-555555555555}");
  EXPECT_EQ(c.ServerGUIDNet(), "{11111111-2222-3333-4444-555555555555}");
  EXPECT_EQ(c.ServerNameNet(), "Algo.Previo");
  // A registered one brings its ProgID, and the ProgID finds its id.
  TRegistroClases::Global().Registrar({QUuid::fromString(QStringLiteral("{AAAAAAAA-0000-0000-0000-000000000001}")), "Prueba.Clase", {}});
  // Given in lower case though registered in upper: ids match by value, not by spelling.
  c.SetServerGUIDNet("{aaaaaaaa-0000-0000-0000-000000000001}");
  EXPECT_EQ(c.ServerNameNet(), "Prueba.Clase");
  // The two directions differ: an unknown id keeps the ProgID, but an unknown ProgID empties the
  // id.
  c.SetServerNameNet("Otra.Clase");
  EXPECT_EQ(c.ServerGUIDNet(), "");
  c.SetServerNameNet("Prueba.Clase");
  // The id was empty just before, so this upper-case spelling comes from the registry, not from
  // the lower-case text set earlier.
  EXPECT_EQ(c.ServerGUIDNet(), "{AAAAAAAA-0000-0000-0000-000000000001}");
  EXPECT_THROW(c.SetServerGUIDNet("no es un guid"), Exception);
  // The registry is shared by the whole process; an entry left here would be visible to later
  // tests.
  TRegistroClases::Global().Quitar(QUuid::fromString(QStringLiteral("{AAAAAAAA-0000-0000-0000-000000000001}")));
  c.SetPublicKeyToken("0123456789abcdef");
  EXPECT_EQ(c.PublicKeyToken(), "0123456789abcdef");
}

TEST(SDCOMConnection, UnFalloDeConexionDiceAdondeIba) {
  SDCOMConnection c;
  c.setObjectName("DCOMCnction");
  // An empty name and one of blanks are both reported as LocalMachine; an address appears as
  // written.
  struct {
    const char* computador;
    const char* donde;
  } casos[] = {{"", "ComputerName: LocalMachine"}, {"   ", "ComputerName: LocalMachine"}, {"127.0.0.1:1", "ComputerName: 127.0.0.1:1"}};
  for (const auto& caso : casos) {
    c.SetComputerName(caso.computador);
    c.SetServerGUID("{99999999-0000-0000-0000-000000000000}");
    c.SetServerName("No.Registrado");
    try {
      c.SetConnected(true);
      ADD_FAILURE() << "connected";
    } catch (const Exception& e) {
      // Only the start is compared because the cause that follows varies; the size check then
      // proves that some cause was added. The separators are bare carriage returns.
      const QString esperado = QStringLiteral("SDCOM DCOMCnction. Non successful connection Server!\r\r") + caso.donde +
                               QStringLiteral("\rServer Name: No.Registrado\r\rError message:\r");
      EXPECT_TRUE(e.Message().startsWith(esperado)) << e.Message().toStdString();
      EXPECT_GT(e.Message().size(), esperado.size());
    }
    EXPECT_FALSE(c.Connected());
  }
  // A remote service that is not there: the client's own message follows.
  ConfigurarConexion(c, {"DCOM", "127.0.0.1:1", {}});
  c.SetConnected(true);  // the client connects lazily: the first call fails
  EXPECT_THROW(c.AppServer()->BuscarFechaServidor(), EAppServerError);
}

TEST(SDCOMConnection, ElArmadoEligeLaIdentidadPorProtocolo) {
  // The second identity's class id is looked up by its ProgID: the local component must be known.
  TConfigMotor nada;
  // The path need not exist: this test reads properties and never opens the connection.
  nada.Archivo = "/nonexistent/x.sqlite";
  RegistrarServidorLocal(nada);
  SDCOMConnection c;
  // DCOM keeps the computer name and fills only the first identity; the token passed in is
  // dropped.
  ConfigurarConexion(c, {"DCOM", "servidor1", "0123456789abcdef"});
  EXPECT_EQ(c.ComputerName(), "servidor1");
  EXPECT_EQ(c.ServerGUID(), KServidorGuid);
  EXPECT_EQ(c.ServerName(), KServidorNombre);
  EXPECT_EQ(c.ServerGUIDNet(), "");
  EXPECT_EQ(c.ServerNameNet(), "");
  EXPECT_EQ(c.PublicKeyToken(), "");
  // The same object is set up again, so each value left by DCOM must be replaced: LOCAL empties
  // the computer name and puts the second identity in both pairs.
  ConfigurarConexion(c, {"LOCAL", "servidor1", "0123456789abcdef"});
  EXPECT_EQ(c.ComputerName(), "");
  EXPECT_EQ(c.ServerGUID(), KServidorGuidNet);
  EXPECT_EQ(c.ServerName(), KServidorNombreNet);
  EXPECT_EQ(c.ServerGUIDNet(), KServidorGuidNet);
  EXPECT_EQ(c.ServerNameNet(), KServidorNombreNet);
  EXPECT_EQ(c.PublicKeyToken(), "0123456789abcdef");
  // A bare host gets http and port 8211, a given port is kept, and a full URL passes unchanged.
  EXPECT_EQ(TDCOMConnection::UrlServicio("srv"), "http://srv:8211");
  EXPECT_EQ(TDCOMConnection::UrlServicio("srv:9000"), "http://srv:9000");
  EXPECT_EQ(TDCOMConnection::UrlServicio("https://srv:8443"), "https://srv:8443");
}

class PruebaConexion : public PruebaMotor {};

// Returns the server's result code, 0 for an accepted login; the output list and message are
// discarded.
int Login(IAppServer& s) {
  const TUsuarioDemo u = UsuariosDemo().first();
  QVariantList r;
  QString m;
  return s.ProgramLogin({QString(), u.Codigo, u.Clave, u.Tipo, 1, "QPzOrbel", "127.0.0.1", "LOCAL"}, r, m);
}

TEST_P(PruebaConexion, ServidorLocalYServicioRemotoContestanIgual) {
  RegistrarServidorLocal(Base->Config());
  SDCOMConnection local;
  const TIdentidadConexion idLocal{"LOCAL", "estacion", {}};
  ConfigurarConexion(local, idLocal);
  AbrirConexion(local, idLocal);
  ASSERT_TRUE(local.Connected());
  EXPECT_EQ(Login(*local.AppServer()), 0);

  TOpcionesServicio op;
  // Both servers use the same engine configuration, without which comparing their rows would mean
  // nothing.
  op.Motor = Base->Config();
  // Declared before the remote connection, so it is destroyed after it and outlives its client.
  TServicioHttp servicio(op);
  servicio.Iniciar();
  SDCOMConnection remoto;
  // The port is asked of the started service, so Iniciar has to come first.
  const TIdentidadConexion idRemoto{"DCOM", QStringLiteral("127.0.0.1:%1").arg(servicio.Puerto()), {}};
  ConfigurarConexion(remoto, idRemoto);
  AbrirConexion(remoto, idRemoto);
  EXPECT_EQ(Login(*remoto.AppServer()), 0);

  // The explicit order keeps the row comparison from depending on how the engine returns them.
  const QString sql = "SELECT COD_EMPR, NOM_EMPR FROM GN_EMPRE ORDER BY COD_EMPR";
  const TDataPacket a = local.AppServer()->AS_GetRecords("DtsPTemporal", -1, grReset, sql, {});
  const TDataPacket b = remoto.AppServer()->AS_GetRecords("DtsPTemporal", -1, grReset, sql, {});
  EXPECT_EQ(a.Fields, b.Fields);
  EXPECT_EQ(a.Rows, b.Rows);
  // Changing an identity closes the connection.
  local.SetServerNameNet("Otra.Cosa");
  EXPECT_FALSE(local.Connected());
  remoto.SetComputerName("otro");
  EXPECT_FALSE(remoto.Connected());
}

// A TEST_P suite runs only once instantiated; this supplies the engines.
QVX_INSTANTIAR_MOTORES(PruebaConexion);

}  // namespace

// Mailbox passwords handed to their own user by the server, which alone holds the installation's
// key, and the schema upgrade that ties packed values to their user.
#include <gtest/gtest.h>

#include <QSqlQuery>

#include "BasesPrueba.h"
#include "ServicioPrueba.h"
#include "ClaveBuzon.h"
#include "ClaveBuzonAntigua.h"
#include "ClaveBuzonSesion.h"
#include "ClienteRemoto.h"
#include "Excepciones.h"
#include "ServicioHttp.h"
#include "ServidorAplicacion.h"
#include "VersionEsquema.h"

namespace {

QVariant Escalar(TMotor& m, const QString& sql, const QVariantList& args = {}) {
  QSqlQuery q = m.Ejecutar(sql, args);
  return q.next() ? q.value(0) : QVariant();
}

TEST(CanalConfidencial, OnlyTlsOrThisMachineCount) {
  struct TCaso {
    bool Tls;
    const char* Direccion;
    bool Esperado;
  } casos[] = {
      {false, "127.0.0.1", true},  {false, "127.0.0.2", true},   {false, "::1", true},
      {false, "::ffff:127.0.0.1", true}, {false, "192.168.1.20", false}, {false, "10.0.0.1", false},
      {false, "::ffff:192.168.1.20", false}, {false, "", false},  {false, "basura", false},
      {true, "192.168.1.20", true},
  };
  for (const TCaso& c : casos) EXPECT_EQ(CanalConfidencial(c.Tls, c.Direccion), c.Esperado) << c.Direccion << " tls " << c.Tls;
}

class PruebaBuzonSesion : public PruebaServicio {
 protected:
  // The mailbox call is judged by the session, not by words: the tokenizer's checks stay on.
  bool SinLexico() const override { return false; }
  std::shared_ptr<IAppServer> Remoto(const QString& usuario, const QString& clave) { return Entrar(usuario, clave); }
};

// Each user gets their own password in clear, and only theirs: the workstation needs no key.
TEST_P(PruebaBuzonSesion, EachUserGetsTheirOwnPasswordFromTheServer) {
  EXPECT_EQ(ClaveBuzonSesion(*Remoto(QStringLiteral("ADMIN"), QStringLiteral("Admin#2024"))), QStringLiteral("correo-admin"));
  EXPECT_EQ(ClaveBuzonSesion(*Remoto(QStringLiteral("CONSULTA"), QStringLiteral("Consulta#2024"))), QString())
      << "a user without a stored password gets none";

  // ADMIN's packed value copied onto CONSULTA's row does not open for CONSULTA.
  auto db = Base->Conectar();
  const QString tabla = GetParam() == TTipoMotor::SQLite ? QStringLiteral("main.GN_USUAR") : QStringLiteral("public.GN_USUAR");
  db->Ejecutar(QStringLiteral("UPDATE %1 SET PAS_MBOX = (SELECT PAS_MBOX FROM %1 WHERE COD_USUA = 'ADMIN') WHERE COD_USUA = 'CONSULTA'").arg(tabla));
  try {
    ClaveBuzonSesion(*Remoto(QStringLiteral("CONSULTA"), QStringLiteral("Consulta#2024")));
    ADD_FAILURE() << "another user's packed value was opened";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("otro usuario"))) << e.Message().toStdString();
  }
  // A password the suite stored in clear (no mark) is handed over as it is.
  db->Ejecutar(QStringLiteral("UPDATE %1 SET PAS_MBOX = 'en-claro' WHERE COD_USUA = 'CONSULTA'").arg(tabla));
  EXPECT_EQ(ClaveBuzonSesion(*Remoto(QStringLiteral("CONSULTA"), QStringLiteral("Consulta#2024"))), QStringLiteral("en-claro"));
}

TEST_P(PruebaBuzonSesion, NoPasswordWithoutALoginOrOverAPlainRemoteChannel) {
  auto anonimo = std::make_shared<TClienteRemoto>(Url());
  EXPECT_THROW(ClaveBuzonSesion(*anonimo), Exception);

  TServidorAplicacion sinLogin(Base->Config());
  EXPECT_THROW(ClaveBuzonSesion(sinLogin), Exception);

  TOpcionesServidor abierto;
  abierto.CanalConfidencial = false;  // what the service sets for a plain connection from another machine
  TServidorAplicacion s(Base->Config(), abierto);
  QVariantList a;
  QString m;
  ASSERT_EQ(s.ProgramLogin(SesionPrueba(QStringLiteral("ADMIN"), QStringLiteral("Admin#2024")), a, m), 0) << m.toStdString();
  try {
    ClaveBuzonSesion(s);
    ADD_FAILURE() << "the password crossed a plain channel";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("TLS"))) << e.Message().toStdString();
  }
}

// A database from before packed values carried their user: the upgrade packs them again for the
// user of their row, once, and records the version.
TEST_P(PruebaBuzonSesion, TheUpgradeRepacksEarlierValuesWithTheirUser) {
  auto db = Base->Conectar();
  const bool sqlite = GetParam() == TTipoMotor::SQLite;
  const QString usuarios = sqlite ? QStringLiteral("main.GN_USUAR") : QStringLiteral("public.GN_USUAR");
  const QString versiones = sqlite ? QStringLiteral("main.GN_VESQU") : QStringLiteral("public.GN_VESQU");
  ASSERT_EQ(VersionEsquema(*db), UltimaVersionEsquema()) << "a new database has every step";

  // Make ADMIN's value one of the earlier form, as an older server stored it.
  const QString actual = Escalar(*db, QStringLiteral("SELECT PAS_MBOX FROM %1 WHERE COD_USUA = 'ADMIN'").arg(usuarios)).toString();
  const QString clara = DesempacarClaveBuzon(actual.mid(1), QStringLiteral("ADMIN")).value_or(QString());
  ASSERT_EQ(clara, QStringLiteral("correo-admin"));
  const QString antigua = QStringLiteral("`") + EmpacarClaveBuzonAntiguaParaPruebas(clara);
  ASSERT_TRUE(EsClaveBuzonAntigua(antigua.mid(1)));
  db->Ejecutar(QStringLiteral("UPDATE %1 SET PAS_MBOX = ? WHERE COD_USUA = 'ADMIN'").arg(usuarios), {antigua});
  db->Ejecutar(QStringLiteral("DELETE FROM %1").arg(versiones));

  if (!sqlite) {
    // The service's role may not change the schema: it says what to do instead of starting short.
    try {
      TMotor servicio(Base->Config());
      servicio.CrearEsquema();
      ADD_FAILURE() << "an outdated database was served";
    } catch (const Exception& e) {
      EXPECT_TRUE(e.Message().contains(QStringLiteral("--preparar-pg"))) << e.Message().toStdString();
    }
  }
  db->Comenzar();
  EXPECT_EQ(ActualizarEsquema(*db), UltimaVersionEsquema());
  db->Confirmar();
  const QString nueva = Escalar(*db, QStringLiteral("SELECT PAS_MBOX FROM %1 WHERE COD_USUA = 'ADMIN'").arg(usuarios)).toString();
  EXPECT_FALSE(EsClaveBuzonAntigua(nueva.mid(1))) << nueva.toStdString();
  EXPECT_EQ(UsuarioClaveBuzon(nueva.mid(1)), QStringLiteral("ADMIN"));
  EXPECT_EQ(DesempacarClaveBuzon(nueva.mid(1), QStringLiteral("ADMIN")).value_or(QString()), QStringLiteral("correo-admin"));
  EXPECT_EQ(VersionEsquema(*db), UltimaVersionEsquema());
  db->Comenzar();
  EXPECT_EQ(ActualizarEsquema(*db), 0) << "a step runs once per database";
  db->Confirmar();
  EXPECT_EQ(ClaveBuzonSesion(*Remoto(QStringLiteral("ADMIN"), QStringLiteral("Admin#2024"))), QStringLiteral("correo-admin"));
}

QVX_INSTANTIAR_MOTORES(PruebaBuzonSesion);

}  // namespace

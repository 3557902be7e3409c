#pragma once
// Databases for tests: a fresh SQLite file, and a fresh database on the PostgreSQL server that the
// test script started (QVX_PG_HOST / QVX_PG_PORT / QVX_PG_USER). Without that server the
// PostgreSQL cases are skipped, unless QVX_REQUIRE_PG=1, when they fail.
#include <gtest/gtest.h>

#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>

#include "Motor.h"
#include "ServidorAplicacion.h"

// Generic dataset and form tests edit GN_CCOST, BI_EMPLE and NM_CENTP, which the module itself
// never writes: a server for them widens its write list (TOpcionesServidor::TablasEscritura) with these, and
// the test databases' client role may write them too. Every other table keeps the module's policy.
QStringList TablasEscrituraPrueba();
TOpcionesServidor OpcionesEscrituraAmplia();

// The values of a test session's login (ProgramLogin) as the module sends them.
QVariantList SesionPrueba(const QString& usuario, const QString& clave);
// The message of a refused call, or empty when it was served.
QString Rechazo(const std::function<void()>& llamada);
// A delta that changes some fields (by name) of the packet's row `fila`, as a client dataset sends it.
TDelta DeltaCambio(const TDataPacket& p, int fila, const QString& tabla, const QVariantMap& cambios);

// The run's own folder, for cached test databases and the tests' mailbox key: QVX_PRUEBAS_DIR when
// the test script made one (the programs of one run share it), else a temporary folder of this
// process, removed at its end; never a fixed path that another run could share. Unless the
// environment names a mailbox key, it points the key at a file there. Empty (with the reason on
// stderr) when no folder can be made.
QString CarpetaPruebas();

// Which engines the database tests run on.
std::vector<TTipoMotor> MotoresPrueba();
std::string NombreMotorPrueba(const ::testing::TestParamInfo<TTipoMotor>& info);

// A throwaway database, dropped (or deleted) when the object goes. On PostgreSQL it is set up with
// the server's roles (PrepararRolesPg): Config() logs in as the service role (QVX_PG_SERVICIO,
// default quorvex_servicio), as a server must; Conectar() is the test's own administrative
// connection (QVX_PG_USER), which sees and may change everything.
class TBasePrueba {
 public:
  // demo: with the demo data; otherwise the empty schema.
  TBasePrueba(TTipoMotor tipo, bool demo);
  ~TBasePrueba();
  const TConfigMotor& Config() const { return FConfig; }
  // A new administrative connection to the database (several may be open at once).
  std::unique_ptr<TMotor> Conectar() const;
  bool Disponible() const { return FDisponible; }
  const QString& Motivo() const { return FMotivo; }

 private:
  TConfigMotor FConfig;
  TConfigMotor FAdmin;
  bool FDisponible = false;
  QString FMotivo;
};

// Base class of engine-parameterised tests: skips (or fails) when the engine is not there.
class PruebaMotor : public ::testing::TestWithParam<TTipoMotor> {
 protected:
  void SetUp() override;
  // Override to get an empty schema instead of the demo data.
  virtual bool ConDemo() const { return true; }
  std::unique_ptr<TBasePrueba> Base;
};

#define QVX_INSTANTIAR_MOTORES(Suite) \
  INSTANTIATE_TEST_SUITE_P(Motores, Suite, ::testing::ValuesIn(MotoresPrueba()), NombreMotorPrueba)

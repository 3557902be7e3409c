#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>
#include <optional>

#include "Proceso.h"

namespace {

// Puts TZ back as the test found it, whatever a case did to it.
class ZonaGuardada {
 public:
  ZonaGuardada() {
    if (qEnvironmentVariableIsSet("TZ")) FValor = qgetenv("TZ");
  }
  ~ZonaGuardada() {
    if (FValor) qputenv("TZ", *FValor);
    else qunsetenv("TZ");
  }

 private:
  std::optional<QByteArray> FValor;
};

}  // namespace

TEST(PrepararProceso, SoloNombraLaZonaCuandoTzNoExiste) {
  struct Caso {
    std::optional<QByteArray> Antes;
    QByteArray Despues;
  };
  // An empty TZ means UTC to glibc, whatever /etc/localtime says: it is the user's choice too.
  const Caso casos[] = {{std::nullopt, ":/etc/localtime"}, {QByteArray(""), ""}, {QByteArray("America/Bogota"), "America/Bogota"}};
  for (const Caso& c : casos) {
    ZonaGuardada guarda;
    if (c.Antes) qputenv("TZ", *c.Antes);
    else qunsetenv("TZ");
    PrepararProceso();
    ASSERT_TRUE(qEnvironmentVariableIsSet("TZ")) << (c.Antes ? c.Antes->constData() : "(sin TZ)");
    EXPECT_EQ(qgetenv("TZ"), c.Despues) << (c.Antes ? c.Antes->constData() : "(sin TZ)");
  }
}

/*
 * Runs a real HTTP service on the test's database and logs clients in to it over loopback. SetUp
 * saves the process-wide lexical switch before changing it, so TearDown can put it back.
 */
#include "ServicioPrueba.h"

#include "ComprobacionesLexicas.h"

void PruebaServicio::SetUp() {
  PruebaMotor::SetUp();
  if (IsSkipped() || HasFatalFailure()) return;
  FLexicoAntes = ComprobacionesLexicasActivas();
  if (SinLexico()) FijarComprobacionesLexicas(false);
  Db = Base->Conectar();
  TOpcionesServicio o;
  o.Motor = Base->Config();
  // Port 0 lets the system pick a free one, so Url is only meaningful after Iniciar.
  o.Puerto = 0;
  Ajustar(o);
  Servicio = std::make_unique<TServicioHttp>(o);
  Servicio->Iniciar();
  ASSERT_GT(Servicio->Puerto(), 0);
}

void PruebaServicio::TearDown() {
  // Null when SetUp returned early.
  if (Servicio) Servicio->Detener();
  FijarComprobacionesLexicas(FLexicoAntes);
}

QString PruebaServicio::Url() const { return QStringLiteral("http://127.0.0.1:%1").arg(Servicio->Puerto()); }

std::unique_ptr<TClienteRemoto> PruebaServicio::Entrar(const QVariantList& sesion) {
  auto c = std::make_unique<TClienteRemoto>(Url());
  QVariantList a;
  QString m;
  // Not fatal: the client is returned even after a refused login.
  EXPECT_EQ(c->ProgramLogin(sesion, a, m), 0) << sesion.value(1).toString().toStdString() << ": " << m.toStdString();
  return c;
}

std::unique_ptr<TClienteRemoto> PruebaServicio::Entrar(const QString& usuario, const QString& clave) {
  return Entrar(SesionPrueba(usuario, clave));
}

// The remote client over a real service whose sessions expire after two seconds of idleness, on both
// engines: an expired session is opened again with its own login, once, and the call repeated.
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <chrono>
#include <mutex>
#include <thread>

#include "BasesPrueba.h"
#include "ClienteRemoto.h"
#include "Excepciones.h"
#include "Paquete.h"
#include "ServicioHttp.h"

namespace {

std::string U(const QString& s) { return s.toStdString(); }

QVariantList Login(const char* usuario, const char* clave) {
  return {QStringLiteral("LLAVE"), QString::fromLatin1(usuario), QString::fromLatin1(clave), QStringLiteral("C"), 1,
          QStringLiteral("QPzOrbel"), QStringLiteral("127.0.0.1"), QStringLiteral("DCOM")};
}

const QString KEmpresas = QStringLiteral("SELECT COD_EMPR FROM GN_EMPRE ORDER BY COD_EMPR");

class PruebaClienteRemoto : public PruebaMotor {
 protected:
  void SetUp() override {
    PruebaMotor::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    TOpcionesServicio o;
    o.Motor = Base->Config();
    o.InactividadSeg = 2;  // short, yet longer than a busy machine takes between two calls
    o.Registro = [this](const QString& l) {
      std::lock_guard g(FMutex);
      FRegistro << l;
    };
    Servicio = std::make_unique<TServicioHttp>(o);
    Servicio->Iniciar();
    Url = QStringLiteral("http://127.0.0.1:%1").arg(Servicio->Puerto());
  }
  void TearDown() override {
    if (Servicio) Servicio->Detener();
  }

  std::unique_ptr<TClienteRemoto> Conectado(TOpcionesCliente op = {}) {
    auto c = std::make_unique<TClienteRemoto>(Url, op);
    c->Set_Appserver(QStringLiteral("DCOM"), QStringLiteral("SERVIDOR1"));
    QVariantList r;
    QString m;
    EXPECT_EQ(c->ProgramLogin(Login("ADMIN", "Admin#2024"), r, m), 0) << U(m);
    c->AsignaEmpresa({2});
    return c;
  }

  // Waits until the service has closed every idle session.
  void Caducar() {
    for (int i = 0; i < 60 && Servicio->Sesiones() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(Servicio->Sesiones(), 0);
  }

  int Lineas(const QString& inicio) {
    std::lock_guard g(FMutex);
    int n = 0;
    for (const QString& l : FRegistro) n += l.startsWith(inicio) ? 1 : 0;
    return n;
  }

  std::unique_ptr<TServicioHttp> Servicio;
  QString Url;
  std::mutex FMutex;
  QStringList FRegistro;
};

TEST_P(PruebaClienteRemoto, AnExpiredSessionIsRenewedOnceAndTheCallRepeated) {
  auto c = Conectado();
  const int empresas = int(c->AS_GetRecords(QStringLiteral("DtsPTemporal"), -1, grReset, KEmpresas, {}).Rows.size());
  ASSERT_GT(empresas, 1);
  // Counted from here: a loaded machine may already have renewed the short session.
  const int logins = Lineas(QStringLiteral("Inicio de sesión de ADMIN")), asignadas = Lineas(QStringLiteral("AsignaEmpresa 200"));
  Caducar();

  // Reading, writing by name and the server's clock all work on as if nothing had happened.
  EXPECT_EQ(c->AS_GetRecords(QStringLiteral("DtsPTemporal"), -1, grReset, KEmpresas, {}).Rows.size(), empresas);
  EXPECT_TRUE(c->ConSesion());
  EXPECT_EQ(Servicio->Sesiones(), 1);
  EXPECT_TRUE(c->BuscarFechaServidor().isValid());
  // One new login, and the session's company set again on it.
  EXPECT_EQ(Lineas(QStringLiteral("Inicio de sesión de ADMIN")), logins + 1);
  EXPECT_EQ(Lineas(QStringLiteral("AsignaEmpresa 200")), asignadas + 1);

  // A fetch that continued the old session's cursor is not repeated (its rows would start over).
  c->AS_GetRecords(QStringLiteral("DtsPTemporal"), 1, grReset, KEmpresas, {});
  Caducar();
  const int antes = Lineas(QStringLiteral("Inicio de sesión de ADMIN"));
  try {
    c->AS_GetRecords(QStringLiteral("DtsPTemporal"), 1, 0, KEmpresas, {});
    ADD_FAILURE() << "a continued fetch was repeated on a new session";
  } catch (const EAppServerError& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("vuelva a abrir la consulta"))) << U(e.Message());
  }
  // ... but the session was renewed for what comes next.
  EXPECT_EQ(c->AS_GetRecords(QStringLiteral("DtsPTemporal"), -1, grReset, KEmpresas, {}).Rows.size(), empresas);
  EXPECT_EQ(Lineas(QStringLiteral("Inicio de sesión de ADMIN")), antes + 1);
}

TEST_P(PruebaClienteRemoto, ARefusedRenewalGivesTheLoginsMessageAndIsNotRetried) {
  auto c = Conectado();
  Caducar();
  const int antes = Lineas(QStringLiteral("Inicio de sesión de ADMIN"));
  // The password changed meanwhile: the stored login no longer opens a session.
  Base->Conectar()->Ejecutar(QStringLiteral("UPDATE GN_CLAVE SET HAS_CLAV = 'x' WHERE COD_USUA = 'ADMIN'"));
  try {
    c->BuscarFechaServidor();
    ADD_FAILURE() << "no error";
  } catch (const EAppServerError& e) {
    EXPECT_EQ(U(e.Message()), "Usuario o contraseña no válidos");
  }
  EXPECT_FALSE(c->ConSesion());
  EXPECT_THROW(c->BuscarFechaServidor(), EAppServerError);
  EXPECT_EQ(Lineas(QStringLiteral("Inicio de sesión de ADMIN")), antes + 1);  // the refused one only
}

TEST_P(PruebaClienteRemoto, NoRenewalAfterLoggingOutOrWhenSwitchedOff) {
  auto c = Conectado();
  c->CerrarSesion();
  EXPECT_THROW(c->BuscarFechaServidor(), EAppServerError);
  TOpcionesCliente sin;
  sin.RenovarSesion = false;
  auto d = Conectado(sin);
  Caducar();
  const int antes = Lineas(QStringLiteral("Inicio de sesión de ADMIN"));
  EXPECT_THROW(d->BuscarFechaServidor(), EAppServerError);
  EXPECT_FALSE(d->ConSesion());
  EXPECT_EQ(Lineas(QStringLiteral("Inicio de sesión de ADMIN")), antes);
}

QVX_INSTANTIAR_MOTORES(PruebaClienteRemoto);

}  // namespace

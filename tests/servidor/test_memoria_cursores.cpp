// The service program in a process of its own, with many sessions each leaving many cursors of a
// large table half read after an answer: its resident memory stays bounded on both engines.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../../bench/ServidorExterno.h"
#include "BasesPrueba.h"
#include "ClienteRemoto.h"
#include "DatosDemo.h"
#include "Excepciones.h"

namespace {

class PruebaMemoriaCursores : public PruebaMotor {};

// 10 sessions × 32 cursors, each opened for every row (as CONSULTA does) and left after its first
// answer of about 1 MB. Half-read cursors that kept a fetch's whole result or parked their rest
// took some 3 MB each here (about 1 GB in all); the bound is 384 MB over the idle service, for the
// answers the allocator keeps as much as for the cursors.
TEST_P(PruebaMemoriaCursores, DiezSesionesConTreintaYDosCursoresCadaUna) {
  {
    std::unique_ptr<TMotor> m = Base->Conectar();
    TTamanosGrandes t;
    t.Orbel = 60000;
    t.Empleados = 3000;
    t.Nodos = 50;
    CrearDatosGrandes(*m, t);
  }
  std::unique_ptr<TServidorExterno> srv;
  try {
    srv = std::make_unique<TServidorExterno>(Base->Config(), QStringList{QStringLiteral("--max-answer"), QStringLiteral("1")});
  } catch (const Exception& e) {
    FAIL() << e.Message().toStdString();
  }
  std::vector<std::unique_ptr<TClienteRemoto>> clientes;
  for (int i = 0; i < 10; ++i) {
    clientes.push_back(std::make_unique<TClienteRemoto>(QStringLiteral("http://127.0.0.1:%1").arg(srv->Puerto())));
    QVariantList r;
    QString msg;
    ASSERT_EQ(clientes.back()->ProgramLogin(SesionPrueba(QStringLiteral("ADMIN"), QStringLiteral("Admin#2024")), r, msg), 0)
        << msg.toStdString();
  }
  const double antes = srv->RssMb();
  const QString sql = QStringLiteral("SELECT * FROM PZ_ORBEL WHERE COD_EMPR = %1 AND COD_EMPL > :P_MIN ORDER BY COD_EMPL, NRO_CONT, RMT_NIVE")
                          .arg(KGrandesEmpresa);
  int abiertos = 0;
  for (int c = 0; c < 32; ++c)
    for (auto& cli : clientes) {
      TPacketParam p;
      p.Name = QStringLiteral("P_MIN");
      p.DataType = TFieldType::ftFloat;
      p.Value = double(c);
      QString h;
      const TDataPacket d = cli->AS_GetRecords(QStringLiteral("DtsPTemporal"), -1, grReset, sql, {p}, h);
      ASSERT_FALSE(d.Eof);
      ASSERT_GT(d.Rows.size(), 100);
      abiertos += h.isEmpty() ? 0 : 1;
    }
  EXPECT_EQ(abiertos, 320);
  const double despues = srv->RssMb();
  std::printf("[ medida  ] 320 half-read cursors: service resident %.1f MB -> %.1f MB (peak %.1f MB)\n", antes, despues, srv->PicoMb());
  EXPECT_LT(despues - antes, 384.0);
  // Every cursor is still there and reads on.
  for (auto& cli : clientes) {
    QString h;
    TPacketParam p;
    p.Name = QStringLiteral("P_MIN");
    p.DataType = TFieldType::ftFloat;
    p.Value = 0.0;
    EXPECT_NO_THROW(cli->AS_GetRecords(QStringLiteral("DtsPTemporal"), 50, grReset, sql, {p}, h));
  }
  srv->Detener(5000);
}

}  // namespace

QVX_INSTANTIAR_MOTORES(PruebaMemoriaCursores);

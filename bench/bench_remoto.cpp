// Provider open through the service program in a process of its own (loopback), as a remote client
// sees it, against the engine's own C library reading the same rows, on SQLite and (when QVX_PG_HOST
// names a server) PostgreSQL; in JSON and in CBOR.
//   bench_remoto [rows=100000]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "BasesPrueba.h"
#include "ClienteRemoto.h"
#include "ComunBench.h"
#include "CrudoC.h"
#include "DatosDemo.h"
#include "Proceso.h"
#include "ServidorExterno.h"

namespace {

void Medir(const char* nombre, const TConfigMotor& cfg, qint64 esperadas) {
  qint64 filas = 0;
  const QList<QByteArray> sentencia = {KSql.toUtf8()};
  // The best of three warm runs, for the reference and for the remote open alike.
  const double crudoC = MejorCrudoC(cfg, sentencia, filas);
  double crudoQt = 0;
  {
    TMotor m(cfg);
    crudoQt = Crudo(m, filas);
  }
  const char* ref = NombreCrudoC(cfg);
  std::printf("%-11s reference  %lld rows, every value read: %s %8.1f ms | QSqlQuery %8.1f ms (%.2fx)\n", nombre, filas, ref, crudoC,
              crudoQt, crudoQt / crudoC);

  TServidorExterno srv(cfg, {});
  // Each encoding on a session of its own, the first packet before anything large went through it.
  for (const bool cbor : {false, true}) {
    const char* codif = cbor ? "CBOR" : "JSON";
    const double srvAntes = srv.RssMb();
    TOpcionesCliente o;
    o.Cbor = cbor;
    TClienteRemoto cliente(QStringLiteral("http://127.0.0.1:%1").arg(srv.Puerto()), o);
    const TUsuarioDemo u = UsuariosDemo().first();
    QVariantList r;
    QString msg;
    if (cliente.ProgramLogin({QString(), u.Codigo, u.Clave, u.Tipo, 1, QStringLiteral("QPzOrbel"), QStringLiteral("127.0.0.1"),
                              QStringLiteral("DCOM")},
                             r, msg) != 0)
      throw Exception(QStringLiteral("login: ") + msg);
    QElapsedTimer t;
    t.start();
    const TDataPacket p50 = cliente.AS_GetRecords(QStringLiteral("DtsPTemporal"), 50, grReset, KSql, {});
    const double primero = Ms(t);
    cliente.AS_CloseProvider(QStringLiteral("DtsPTemporal"));
    const double cliAntes = ResidenteMb();
    double mejor = 1e300, primera = 0, cliMb = 0;
    qint64 recibidas = 0;
    for (int i = 0; i < 3; ++i) {
      t.restart();
      TDataPacket p = TodasLasFilas(cliente);
      const double ms = Ms(t);
      if (i == 0) {
        primera = ms;
        cliMb = ResidenteMb() - cliAntes;
      }
      mejor = std::min(mejor, ms);
      recibidas = p.Rows.size();
    }
    const double srvDespues = srv.RssMb();
    cliente.CerrarSesion();
    if (recibidas != esperadas || p50.Rows.size() != std::min<qint64>(50, esperadas))
      throw Exception(QStringLiteral("%1 %2: %3 filas y %4 en el primer paquete; se esperaban %5")
                          .arg(QLatin1String(nombre), QLatin1String(codif))
                          .arg(recibidas)
                          .arg(p50.Rows.size())
                          .arg(esperadas));
    std::printf("%-11s open remote, two processes, %s: %8.1f ms (first of 3: %.1f) = %.2fx %s (aim <= 2x: %s), %lld rows\n", nombre,
                codif, mejor, primera, mejor / crudoC, ref, mejor / crudoC <= 2 ? "met" : "NOT MET", recibidas);
    std::printf("%-11s first packet of 50, remote, %s: %.1f ms (aim <= 20 ms: %s)\n", nombre, codif, primero,
                primero <= 20 ? "met" : "NOT MET");
    std::printf("%-11s memory, %s: client +%.1f MB for the packet (%.0f bytes a row); service %.1f MB before, %.1f MB after\n", nombre,
                codif, cliMb, cliMb * 1024 * 1024 / double(std::max<qint64>(1, recibidas)), srvAntes, srvDespues);
  }
}

}  // namespace

int main(int argc, char** argv) {
  PrepararProceso();
  QCoreApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // figures as they come, also into a file
  // Each line names its encoding: the environment's choice for remote clients does not apply here.
  qunsetenv("QVX_CODIFICACION_REMOTA");
  const int filas = argc > 1 && argv[1][0] != '-' ? std::atoi(argv[1]) : 100000;
  bool falla = false;
  EnCadaMotor([&](const char* nombre, TTipoMotor tipo, TBasePrueba& base) {
    try {
      GenerarGrandes(base, tipo, filas);
      Medir(nombre, base.Config(), filas);
    } catch (const Exception& e) {
      std::printf("%s: FAILED: %s\n", nombre, qPrintable(e.Message()));
      falla = true;
    }
  });
  return falla ? 1 : 0;
}

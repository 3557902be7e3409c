// What half-read cursors cost the service: the service program in a process of its own, several
// sessions each opening many cursors of a large table and reading one answer of each, every cursor
// left half read; the process's resident memory before and after, on each engine.
//   bench_cursores_memoria [rows=200000] [sessions=10] [cursors=32] [count=-1]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <memory>
#include <vector>

#include "BasesPrueba.h"
#include "ClienteRemoto.h"
#include "ComunBench.h"
#include "DatosDemo.h"
#include "Excepciones.h"
#include "Proceso.h"
#include "ServidorExterno.h"

int main(int argc, char** argv) {
  PrepararProceso();
  QCoreApplication app(argc, argv);
  const int filas = argc > 1 ? std::atoi(argv[1]) : 200000;
  const int sesiones = argc > 2 ? std::atoi(argv[2]) : 10;
  const int cursores = argc > 3 ? std::atoi(argv[3]) : 32;
  const int cantidad = argc > 4 ? std::atoi(argv[4]) : -1;
  EnCadaMotor([&](const char* motor, TTipoMotor tipo, const TBasePrueba& base) {
    GenerarGrandes(base, tipo, filas, 100, 20);
    TServidorExterno srv(base.Config(), {});
    std::vector<std::unique_ptr<TClienteRemoto>> clientes;
    const TUsuarioDemo u = UsuariosDemo().first();
    for (int i = 0; i < sesiones; ++i) {
      clientes.push_back(std::make_unique<TClienteRemoto>(QStringLiteral("http://127.0.0.1:%1").arg(srv.Puerto())));
      QVariantList r;
      QString msg;
      clientes.back()->ProgramLogin({QString(), u.Codigo, u.Clave, u.Tipo, 1, QStringLiteral("QPzOrbel"), QStringLiteral("127.0.0.1"),
                                     QStringLiteral("DCOM")},
                                    r, msg);
    }
    const double antes = srv.RssMb();
    // Every cursor a statement of its own (a different bound), so none shares another's rows.
    const QString sql = QStringLiteral("SELECT * FROM PZ_ORBEL WHERE COD_EMPR = %1 AND COD_EMPL > :P_MIN ORDER BY COD_EMPL, NRO_CONT, RMT_NIVE")
                            .arg(KGrandesEmpresa);
    std::vector<std::pair<TClienteRemoto*, QString>> manejadores;
    int abiertos = 0, fallos = 0;
    QString fallo;
    QElapsedTimer t;
    t.start();
    for (int c = 0; c < cursores; ++c)
      for (auto& cli : clientes) {
        TPacketParam p;
        p.Name = QStringLiteral("P_MIN");
        p.DataType = TFieldType::ftFloat;
        p.Value = double(c);
        QString h;
        try {
          const TDataPacket d = cli->AS_GetRecords(QStringLiteral("DtsPTemporal"), cantidad, grReset, sql, {p}, h);
          if (!d.Eof) {
            ++abiertos;
            manejadores.emplace_back(cli.get(), h);
          }
        } catch (const Exception& e) {
          ++fallos;
          fallo = e.Message();
        }
      }
    const double despues = srv.RssMb();
    std::printf("%s: %d sessions x %d cursors (count %d) on %d rows: %d left half read in %.1f s, %d failed%s%s\n", motor, sesiones,
                cursores, cantidad, filas, abiertos, Ms(t) / 1000.0, fallos, fallo.isEmpty() ? "" : ": ", qPrintable(fallo));
    std::printf("%s: service resident %.1f MB before, %.1f MB after (%.2f MB a cursor), peak %.1f MB\n", motor, antes, despues,
                abiertos ? (despues - antes) / abiertos : 0.0, srv.PicoMb());
    // What the cursors themselves held: closed, it goes (what stays is the allocator's).
    for (auto& [cli, h] : manejadores) cli->AS_CloseProvider(QStringLiteral("DtsPTemporal"), h);
    std::printf("%s: service resident %.1f MB with them all closed\n", motor, srv.RssMb());
    srv.Detener(5000);
  });
  return 0;
}

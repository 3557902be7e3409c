// A master read packet by packet and its detail opened after each scroll, as the module's form does:
// the master's first packet, the detail's open (the median of many) while the master is half read,
// and the master's Last() after, in process and through the HTTP service, on each engine.
//   bench_maestro_detalle [rows=1000000] [packet=50]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "BasesPrueba.h"
#include "ClienteRemoto.h"
#include "ComunBench.h"
#include "DatosDemo.h"
#include "Excepciones.h"
#include "Proceso.h"
#include "ServicioHttp.h"
#include "ServidorAplicacion.h"

namespace {

// Master and detail are both requested under this one provider name, so every detail open reaches
// the provider while the master's rows are still being fetched through it.
const QString KProv = QStringLiteral("DtsPTemporal");

// Times are in milliseconds. A non-empty Error marks a failed run, and Imprimir then prints the
// message instead of the figures.
struct TMedida {
  double Primero = 0, DetalleMediana = 0, DetalleMax = 0, Ultimo = 0;
  qint64 Filas = 0;
  QString Error;
};

// Runs the whole sequence on any IAppServer, so the local server and the HTTP client go through
// identical calls. It needs detalles to be at least 1, since the median and maximum are read from
// the collected times.
TMedida Medir(IAppServer& s, int paquete, int detalles) {
  const QString maestro = QStringLiteral("SELECT * FROM PZ_ORBEL WHERE COD_EMPR = %1 ORDER BY COD_EMPL, NRO_CONT, RMT_NIVE")
                              .arg(KGrandesEmpresa);
  const QString detalle = QStringLiteral("SELECT COD_EMPL, NRO_CONT FROM NM_CONTR WHERE COD_EMPR = %1 AND COD_EMPL = :P_COD_EMPL")
                              .arg(KGrandesEmpresa);
  TMedida r;
  try {
    QElapsedTimer t;
    t.start();
    QString hm;
    // hm goes with the master's calls and hd with the detail's, which keeps the two reads' strings
    // apart.
    TDataPacket p = s.AS_GetRecords(KProv, paquete, grReset, maestro, {}, hm);
    r.Primero = Ms(t);
    r.Filas = p.Rows.size();
    const int empl = p.FieldIndex(QStringLiteral("COD_EMPL"));
    std::vector<double> tiempos;
    QString hd;
    for (int i = 0; i < detalles; ++i) {
      TPacketParams params;
      TPacketParam q;
      q.Name = QStringLiteral("P_COD_EMPL");
      q.DataType = TFieldType::ftFloat;
      // The modulo reuses the first packet's rows: with 50 rows and 200 opens, each employee is
      // opened four times.
      q.Value = p.Rows[i % p.Rows.size()][empl];
      params << q;
      // Restarted after the parameter is built, so only the server call is timed.
      t.restart();
      s.AS_GetRecords(KProv, -1, grReset, detalle, params, hd);
      tiempos.push_back(Ms(t));
    }
    std::sort(tiempos.begin(), tiempos.end());
    // With 200 sorted times this takes index 100, the upper of the two middle values.
    r.DetalleMediana = tiempos[tiempos.size() / 2];
    r.DetalleMax = tiempos.back();
    t.restart();
    // Passing 0 instead of grReset continues the master where it stopped. Each packet replaces the
    // previous one, so rows are counted, not accumulated.
    while (!p.Eof) {
      p = s.AS_GetRecords(KProv, paquete, 0, maestro, {}, hm);
      r.Filas += p.Rows.size();
    }
    r.Ultimo = Ms(t);
  } catch (const Exception& e) {
    r.Error = e.Message();
  }
  return r;
}

void Imprimir(const char* motor, const char* camino, const TMedida& m) {
  if (!m.Error.isEmpty()) {
    std::printf("%-10s %-10s FAILED: %s\n", motor, camino, qPrintable(m.Error));
    return;
  }
  std::printf("%-10s %-10s first packet %8.2f ms | detail open median %6.3f ms, max %7.3f ms | Last() %9.1f ms, %lld rows\n", motor,
              camino, m.Primero, m.DetalleMediana, m.DetalleMax, m.Ultimo, m.Filas);
}

}  // namespace

int main(int argc, char** argv) {
  PrepararProceso();
  QCoreApplication app(argc, argv);
  const int filas = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const int paquete = argc > 2 ? std::atoi(argv[2]) : 50;
  EnCadaMotor([&](const char* motor, TTipoMotor tipo, const TBasePrueba& base) {
    // Generation runs as an argument of this printf, so the data is complete before anything is
    // measured.
    std::printf("%s: generated %d PZ_ORBEL rows in %.1f s\n", motor, filas, GenerarGrandes(base, tipo, filas, 100, 20));
    {
      TServidorAplicacion srv(base.Config());
      Imprimir(motor, "in process", Medir(srv, paquete, 200));
    }
    TOpcionesServicio op;
    // Port 0 lets the system pick a free one, which is why Puerto() is read only after Iniciar().
    op.Puerto = 0;
    op.Motor = base.Config();
    TServicioHttp servicio(op);
    servicio.Iniciar();
    TClienteRemoto cliente(QStringLiteral("http://127.0.0.1:%1").arg(servicio.Puerto()));
    QVariantList r;
    QString msg;
    const TUsuarioDemo u = UsuariosDemo().first();
    cliente.ProgramLogin({QString(), u.Codigo, u.Clave, u.Tipo, 1, QStringLiteral("QPzOrbel"), QStringLiteral("127.0.0.1"),
                          QStringLiteral("DCOM")},
                         r, msg);
    Imprimir(motor, "HTTP", Medir(cliente, paquete, 200));
  });
  return 0;
}

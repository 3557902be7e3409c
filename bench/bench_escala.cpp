// How the local provider open scales: 10 000 and 100 000 PZ_ORBEL rows (and 1 000 000 with
// --millon, or any sizes with --tamanos=a,b,...), on SQLite and (when QVX_PG_HOST names a server)
// PostgreSQL: time per row of the open and of the engine's C library reading the same rows, and the
// resident bytes per row the packet holds, and the first packet of an on-demand open. The time per
// row should not grow with the size, nor the first packet's time.
//   bench_escala [--millon] [--tamanos=10000,100000,1000000]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "BasesPrueba.h"
#include "ComunBench.h"
#include "CrudoC.h"
#include "DatosDemo.h"
#include "Proceso.h"
#include "ServidorAplicacion.h"
#include "ServidorExterno.h"

namespace {

struct TPaso {
  int Filas = 0;
  double UsProveedor = 0, UsC = 0, BytesFila = 0, PicoMb = 0, PrimeroMs = 0;
};

TPaso Medir(TBasePrueba& base, TTipoMotor tipo, int n) {
  // Each size replaces the rows of the one before.
  const double generar = GenerarGrandes(base, tipo, n);
  const TConfigMotor& cfg = base.Config();
  // The best of ten runs at 10 000 rows or fewer (they are short, and the reference of the growth),
  // of three up to 100 000, of two above.
  const int veces = n <= 10000 ? 10 : n <= 100000 ? 3 : 2;
  qint64 filas = 0;
  const QList<QByteArray> sentencia = {KSql.toUtf8()};
  const double c = MejorCrudoC(cfg, sentencia, filas, veces);
  TPaso p;
  p.Filas = n;
  // The first packet of an on-demand open (50 rows) on a new session, best of three.
  QElapsedTimer t;
  for (int i = 0; i < 3; ++i) {
    TServidorAplicacion nueva(cfg);
    t.start();
    const TDataPacket primero = nueva.AS_GetRecords(QStringLiteral("DtsPTemporal"), 50, grReset, KSql, {});
    p.PrimeroMs = i == 0 ? Ms(t) : std::min(p.PrimeroMs, Ms(t));
    if (primero.Rows.size() != std::min(n, 50)) throw Exception(QStringLiteral("%1 filas en el primer paquete").arg(primero.Rows.size()));
  }
  double prov = 1e300;
  TServidorAplicacion srv(cfg);
  for (int i = 0; i < veces; ++i) {
    const double antes = ResidenteMb();
    t.start();
    const TDataPacket paquete = TodasLasFilas(srv);
    prov = std::min(prov, Ms(t));
    if (i == 0) p.BytesFila = (ResidenteMb() - antes) * 1024 * 1024 / double(std::max<qsizetype>(1, paquete.Rows.size()));
    if (paquete.Rows.size() != n || filas != n)
      throw Exception(QStringLiteral("%1 filas abiertas y %2 leídas por la referencia; se esperaban %3").arg(paquete.Rows.size()).arg(filas).arg(n));
  }
  p.UsProveedor = prov * 1000.0 / n;
  p.UsC = c * 1000.0 / n;
  p.PicoMb = double(LineaEstado(::getpid(), "VmHWM")) / 1024.0;
  std::printf("  %8d rows (generated in %5.1f s): open %9.1f ms = %6.2f us a row | %s %8.1f ms = %5.2f us a row | %.2fx | "
              "packet %5.0f resident bytes a row, process peak %.0f MB | first packet of 50: %.1f ms (aim <= 20 ms: %s)\n",
              n, generar, prov, p.UsProveedor, NombreCrudoC(cfg), c, p.UsC, p.UsProveedor / p.UsC, p.BytesFila, p.PicoMb, p.PrimeroMs,
              p.PrimeroMs <= 20 ? "met" : "NOT MET");
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  PrepararProceso();
  QCoreApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  QList<int> tamanos{10000, 100000};
  for (const QString& a : app.arguments().mid(1)) {
    if (a == QLatin1String("--millon")) tamanos << 1000000;
    else if (a.startsWith(QLatin1String("--tamanos="))) {
      tamanos.clear();
      for (const QString& s : a.mid(10).split(u',', Qt::SkipEmptyParts)) tamanos << s.toInt();
    }
  }
  if (qEnvironmentVariableIntValue("QVX_ESCALA_MILLON") == 1 && !tamanos.contains(1000000)) tamanos << 1000000;
  std::sort(tamanos.begin(), tamanos.end());
  bool falla = false;
  EnCadaMotor([&](const char* nombre, TTipoMotor tipo, TBasePrueba& base) {
    std::printf("%s: local provider open of SELECT * FROM PZ_ORBEL (24 columns), best of 10 / 3 / 2 runs (up to 10 000 / 100 000 rows / above)\n", nombre);
    try {
      QList<TPaso> pasos;
      for (int n : tamanos) pasos << Medir(base, tipo, n);
      if (pasos.size() > 1) {
        double peor = 0;
        for (const TPaso& p : pasos) peor = std::max(peor, p.UsProveedor / pasos.first().UsProveedor);
        std::printf("  time per row at most %.2fx the %d-row figure (aim: does not grow, taken as <= 1.3x: %s)\n", peor,
                    pasos.first().Filas, peor <= 1.3 ? "met" : "NOT MET");
      }
    } catch (const Exception& e) {
      std::printf("  FAILED: %s\n", qPrintable(e.Message()));
      falla = true;
    }
  });
  return falla ? 1 : 0;
}

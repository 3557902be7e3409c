// Provider open and delta apply against the raw engine, on SQLite and (when QVX_PG_HOST names a
// server) PostgreSQL, locally and through the HTTP service.
//   bench_servidor [rows=100000] [edits=10000]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <cstdio>

#include "BasesPrueba.h"
#include "ComunBench.h"
#include "ClienteRemoto.h"
#include "DatosDemo.h"
#include "Proceso.h"
#include "ServicioHttp.h"
#include "ServidorAplicacion.h"

namespace {


TDelta Ediciones(const TDataPacket& p, int cuantas) {
  TDelta d;
  d.TableName = QStringLiteral("PZ_ORBEL");
  d.Fields = p.Fields;
  const int guid = p.FieldIndex(QStringLiteral("ADJ_GUID"));
  for (int i = 0; i < cuantas && i < p.Rows.size(); ++i) {
    TDeltaRow r;
    r.Kind = TUpdateKind::ukModify;
    r.RecId = i + 1;
    r.OldValues = p.Rows[i];
    r.NewValues = QVariantList(p.Fields.size());
    r.Changed = QList<bool>(p.Fields.size(), false);
    r.NewValues[guid] = QStringLiteral("bench-%1").arg(i);
    r.Changed[guid] = true;
    d.Rows << r;
  }
  return d;
}

void Medir(const char* nombre, const TConfigMotor& cfg, int ediciones) {
  TMotor m(cfg);
  qint64 filas = 0;
  Crudo(m, filas);  // warm the cache, as a server that has run for a while
  const double crudo = Crudo(m, filas);

  TServidorAplicacion srv(cfg);
  QElapsedTimer t;
  t.start();
  TDataPacket p = srv.AS_GetRecords(QStringLiteral("DtsPTemporal"), -1, grReset, KSql, {});
  const double local = Ms(t);

  TOpcionesServicio op;
  op.Puerto = 0;
  op.Motor = cfg;
  TServicioHttp servicio(op);
  servicio.Iniciar();
  TClienteRemoto cliente(QStringLiteral("http://127.0.0.1:%1").arg(servicio.Puerto()));
  QVariantList r;
  QString msg;
  const TUsuarioDemo u = UsuariosDemo().first();
  cliente.ProgramLogin({QString(), u.Codigo, u.Clave, u.Tipo, 1, QStringLiteral("QPzOrbel"), QStringLiteral("127.0.0.1"),
                        QStringLiteral("DCOM")},
                       r, msg);
  t.restart();
  TDataPacket pr = cliente.AS_GetRecords(QStringLiteral("DtsPTemporal"), -1, grReset, KSql, {});
  const double remoto = Ms(t);

  const TDelta d = Ediciones(p, ediciones);
  t.restart();
  const TApplyResult a = srv.AS_ApplyUpdates(QStringLiteral("DtsPTemporal"), d, 0);
  const double aplicar = Ms(t);

  // The engine's own time for the same edits: one prepared UPDATE by key in one transaction.
  t.restart();
  m.Comenzar();
  QSqlQuery u2 = m.Preparar(QStringLiteral(
      "UPDATE PZ_ORBEL SET ADJ_GUID = ? WHERE COD_EMPR = ? AND COD_EMPL = ? AND NRO_CONT = ? AND COD_ARBO = ? AND IDE_ARBO = ? "
      "AND RMT_NIVE = ? AND COD_CCOS = ? AND COD_AREA = ? AND COD_CENP = ? AND EMP_ORIG = ? AND TIP_APLI = ?"));
  const QStringList llave = {"COD_EMPR", "COD_EMPL", "NRO_CONT", "COD_ARBO", "IDE_ARBO", "RMT_NIVE", "COD_CCOS", "COD_AREA", "COD_CENP", "EMP_ORIG", "TIP_APLI"};
  for (const TDeltaRow& fila : d.Rows) {
    u2.bindValue(0, QStringLiteral("crudo"));
    for (int k = 0; k < llave.size(); ++k) {
      const int i = p.FieldIndex(llave[k]);
      u2.bindValue(k + 1, m.ValorParaMotor(fila.OldValues[i], p.Fields[i].DataType));
    }
    m.Exec(u2);
  }
  m.Confirmar();
  const double aplicarCrudo = Ms(t);

  std::printf("%-11s open %lld rows x %lld cols: raw %8.1f ms | provider local %8.1f ms (%.2fx) | remote %8.1f ms (%.2fx, %lld rows)\n",
              nombre, filas, qlonglong(p.Fields.size()), crudo, local, local / crudo, remoto, remoto / crudo, qlonglong(pr.Rows.size()));
  std::printf("%-11s apply %lld edits (where all, one transaction): %8.1f ms, %d errors | raw key-only updates %8.1f ms (%.2fx)\n",
              nombre, qlonglong(d.Rows.size()), aplicar, a.ErrorCount, aplicarCrudo, aplicar / aplicarCrudo);
  servicio.Detener();
}

}  // namespace

int main(int argc, char** argv) {
  PrepararProceso();
  QCoreApplication app(argc, argv);
  const int filas = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int ediciones = argc > 2 ? std::atoi(argv[2]) : 10000;
  TTamanosGrandes tam;
  tam.Orbel = filas;
  tam.Empleados = std::max(1000, filas / 4);
  tam.Nodos = 10000;
  for (TTipoMotor tipo : MotoresPrueba()) {
    TBasePrueba base(tipo, true);
    if (!base.Disponible()) {
      std::printf("%s: skipped (%s)\n", tipo == TTipoMotor::SQLite ? "SQLite" : "PostgreSQL", qPrintable(base.Motivo()));
      continue;
    }
    {
      QElapsedTimer t;
      t.start();
      // The data comes from the administrative connection: the service's role writes only the module's tables.
      const std::unique_ptr<TMotor> admin = base.Conectar();
      TMotor& m = *admin;
      CrearDatosGrandes(m, tam);
      if (tipo == TTipoMotor::PostgreSQL) m.Ejecutar(QStringLiteral("ANALYZE"));
      std::printf("%s: generated %d PZ_ORBEL rows, %d employees, %d nodes in %.1f s\n", tipo == TTipoMotor::SQLite ? "SQLite" : "PostgreSQL",
                  tam.Orbel, tam.Empleados, tam.Nodos, Ms(t) / 1000.0);
    }
    Medir(tipo == TTipoMotor::SQLite ? "SQLite" : "PostgreSQL", base.Config(), ediciones);
  }
  return 0;
}

// Provider open and delta apply against the raw engine, on SQLite and (when QVX_PG_HOST names a
// server) PostgreSQL, locally and through the HTTP service.
//   bench_servidor [rows=100000] [edits=10000]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "BasesPrueba.h"
#include "ComunBench.h"
#include "CrudoC.h"
#include "ClienteRemoto.h"
#include "DatosDemo.h"
#include "Proceso.h"
#include "ServicioHttp.h"
#include "ServidorAplicacion.h"

namespace {


// `cuantas` rows from row `desde` of the packet, each with a new ADJ_GUID.
TDelta Ediciones(const TDataPacket& p, int cuantas, int desde = 0) {
  TDelta d;
  d.TableName = QStringLiteral("PZ_ORBEL");
  d.Fields = p.Fields;
  const int guid = p.FieldIndex(QStringLiteral("ADJ_GUID"));
  for (int i = desde; i < desde + cuantas && i < p.Rows.size(); ++i) {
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

// The statements the resolver runs for `d` (where all), as raw writes: the same conflict check per
// row, with the values as the engine stores them.
QList<TEscrituraCruda> EscriturasCrudas(const TMotor& m, const TDelta& d) {
  QList<TEscrituraCruda> r;
  r.reserve(d.Rows.size());
  for (const TDeltaRow& fila : d.Rows) {
    TEscrituraCruda e;
    QStringList sets, cond;
    for (int i = 0; i < d.Fields.size(); ++i)
      if (fila.Changed[i]) {
        sets << d.Fields[i].Name + QStringLiteral(" = ?");
        e.Valores << m.ValorParaMotor(fila.NewValues[i], d.Fields[i].DataType);
      }
    QVariantList donde;
    for (int i = 0; i < d.Fields.size(); ++i) {
      const QVariant& v = fila.OldValues[i];
      if (!v.isValid() || v.isNull()) {
        cond << d.Fields[i].Name + QStringLiteral(" IS NULL");
      } else {
        cond << d.Fields[i].Name + QStringLiteral(" = ?");
        e.Valores << m.ValorParaMotor(v, d.Fields[i].DataType);
      }
    }
    e.Sql = QStringLiteral("UPDATE PZ_ORBEL SET %1 WHERE %2").arg(sets.join(QStringLiteral(", ")), cond.join(QStringLiteral(" AND "))).toUtf8();
    r << std::move(e);
  }
  return r;
}

// What QVariantList rows cost when built the plain way: the engine's C library reading every value
// into one QVariant of its natural type (numbers, text, a date-time from its text), one list a row,
// kept as a packet keeps them. The provider does more per value (the field's type) but shares equal
// consecutive values, so it may come out below this.
namespace piso {
int Cifras(const char* s, int n) {
  int v = 0;
  for (int i = 0; i < n; ++i) v = v * 10 + (s[i] - '0');
  return v;
}
// "yyyy-MM-dd[ HH:mm:ss[.zzz]]"
QDateTime FechaHora(const char* s, int n) {
  const QDate d(Cifras(s, 4), Cifras(s + 5, 2), Cifras(s + 8, 2));
  if (n < 19) return QDateTime(d, QTime(0, 0));
  int ms = 0;
  for (int i = 20, k = 0; k < 3; ++i, ++k) ms = ms * 10 + (i < n ? s[i] - '0' : 0);
  return QDateTime(d, QTime(Cifras(s + 11, 2), Cifras(s + 14, 2), Cifras(s + 17, 2), ms));
}
}  // namespace piso

double PisoQVariant(const TConfigMotor& cfg, const QByteArray& sql, qint64& filas) {
  QList<QVariantList> paquete;
  QElapsedTimer t;
  if (cfg.Tipo == TTipoMotor::SQLite) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(cfg.Archivo).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    t.start();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK) throw Exception(QString::fromUtf8(sqlite3_errmsg(db)));
    const int n = sqlite3_column_count(st);
    QList<bool> fecha(n);
    for (int i = 0; i < n; ++i) {
      const char* tipo = sqlite3_column_decltype(st, i);
      fecha[i] = tipo && (qstrnicmp(tipo, "TIMESTAMP", 9) == 0 || qstricmp(tipo, "DATE") == 0);
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
      QVariantList fila;
      fila.reserve(n);
      for (int i = 0; i < n; ++i) {
        switch (sqlite3_column_type(st, i)) {
          case SQLITE_INTEGER: fila << QVariant(qlonglong(sqlite3_column_int64(st, i))); break;
          case SQLITE_FLOAT: fila << QVariant(sqlite3_column_double(st, i)); break;
          case SQLITE_TEXT: {
            const char* v = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            const int largo = sqlite3_column_bytes(st, i);
            fila << (fecha[i] ? QVariant(piso::FechaHora(v, largo)) : QVariant(QString::fromUtf8(v, largo)));
            break;
          }
          case SQLITE_BLOB:
            fila << QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i)));
            break;
          default: fila << QVariant(); break;
        }
      }
      paquete << std::move(fila);
    }
    sqlite3_finalize(st);
    const double ms = Ms(t);
    sqlite3_close(db);
    filas = paquete.size();
    return ms;
  }
  PGconn* c = ConectarPgCrudo(cfg);
  t.start();
  PGresult* r = PQexecParams(c, sql.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
  if (PQresultStatus(r) != PGRES_TUPLES_OK) throw Exception(QString::fromUtf8(PQerrorMessage(c)));
  const int n = PQnfields(r), m = PQntuples(r);
  paquete.reserve(m);
  for (int f = 0; f < m; ++f) {
    QVariantList fila;
    fila.reserve(n);
    for (int i = 0; i < n; ++i) {
      if (PQgetisnull(r, f, i)) {
        fila << QVariant();
        continue;
      }
      const char* v = PQgetvalue(r, f, i);
      const int largo = PQgetlength(r, f, i);
      switch (PQftype(r, i)) {
        case 16: fila << QVariant(v[0] == 't'); break;                       // bool
        case 21: case 23: fila << QVariant(int(std::strtol(v, nullptr, 10))); break;  // int2, int4
        case 20: fila << QVariant(qlonglong(std::strtoll(v, nullptr, 10))); break;    // int8
        case 700: case 701: case 1700: fila << QVariant(std::strtod(v, nullptr)); break;
        case 1082: case 1114: fila << QVariant(piso::FechaHora(v, largo)); break;  // date, timestamp
        default: fila << QVariant(QString::fromUtf8(v, largo)); break;
      }
    }
    paquete << std::move(fila);
  }
  const double ms = Ms(t);
  PQclear(r);
  PQfinish(c);
  filas = paquete.size();
  return ms;
}

// The same writes as few statements (PostgreSQL): `porSentencia` rows in one UPDATE joined to the
// list of their values, each column compared with = (IS NOT DISTINCT FROM where the table lets it
// hold NULL), returning each row's number so that each is checked to touch exactly one row.
QList<TEscrituraCruda> EscriturasCrudasMultiples(const TMotor& m, const TDelta& d, int porSentencia) {
  auto tipo = [](TFieldType t) {
    switch (t) {
      case TFieldType::ftSmallint: return "int2";
      case TFieldType::ftInteger: return "int4";
      case TFieldType::ftLargeint: return "int8";
      case TFieldType::ftFloat: return "float8";
      case TFieldType::ftBCD: return "numeric";
      case TFieldType::ftDate: return "date";
      case TFieldType::ftTime: return "time";
      case TFieldType::ftDateTime: return "timestamp";
      case TFieldType::ftBoolean: return "bool";
      case TFieldType::ftBlob: return "bytea";
      default: return "text";
    }
  };
  QList<TEscrituraCruda> r;
  const int cambiada = int(d.Rows[0].Changed.indexOf(true));
  for (int desde = 0; desde < d.Rows.size(); desde += porSentencia) {
    TEscrituraCruda e;
    e.Filas = std::min(porSentencia, int(d.Rows.size()) - desde);
    QStringList lista;
    for (int k = 0; k < e.Filas; ++k) {
      const TDeltaRow& fila = d.Rows[desde + k];
      QStringList marcas{QString::number(k), QStringLiteral("?::text")};
      e.Valores << m.ValorParaMotor(fila.NewValues[cambiada], d.Fields[cambiada].DataType);
      for (int i = 0; i < d.Fields.size(); ++i) {
        marcas << QStringLiteral("?::") + QLatin1String(tipo(d.Fields[i].DataType));
        e.Valores << m.ValorParaMotor(fila.OldValues[i], d.Fields[i].DataType);
      }
      lista << QLatin1Char('(') + marcas.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    QStringList nombres{QStringLiteral("n"), QStringLiteral("nuevo")}, cond;
    const TTabla* t = m.Esquema().Tabla(QStringLiteral("PZ_ORBEL"));
    for (int i = 0; i < d.Fields.size(); ++i) {
      nombres << QStringLiteral("c%1").arg(i);
      const bool requerida = t->Columna(d.Fields[i].Name)->Requerido;
      cond << QStringLiteral("PZ_ORBEL.%1 %2 v.c%3").arg(d.Fields[i].Name, requerida ? "=" : "IS NOT DISTINCT FROM").arg(i);
    }
    e.Sql = QStringLiteral("UPDATE PZ_ORBEL SET %1 = v.nuevo FROM (VALUES %2) AS v (%3) WHERE %4 RETURNING v.n")
                .arg(d.Fields[cambiada].Name, lista.join(QLatin1Char(',')), nombres.join(QLatin1Char(',')), cond.join(QStringLiteral(" AND ")))
                .toUtf8();
    r << std::move(e);
  }
  return r;
}

// The first packet of a fetch-on-demand open (PacketRecords 50) on a new session, and `otraVez`
// the same open again in that session (on PostgreSQL the first one also opens the session's read
// connection).
double PrimerPaquete(const TConfigMotor& cfg, int& filas, double& otraVez) {
  TServidorAplicacion srv(cfg);
  QElapsedTimer t;
  t.start();
  const TDataPacket p = srv.AS_GetRecords(QStringLiteral("DtsPTemporal"), 50, grReset, KSql, {});
  const double ms = Ms(t);
  filas = int(p.Rows.size());
  t.restart();
  srv.AS_GetRecords(QStringLiteral("DtsPTemporal"), 50, grReset, KSql, {});
  otraVez = Ms(t);
  return ms;
}

void Medir(const char* nombre, const TConfigMotor& cfg, int ediciones) {
  qint64 filas = 0;
  const QList<QByteArray> sentencia = {KSql.toUtf8()};
  // The best of three warm runs: the machine is shared, and the reference should not be the slow one.
  CrudoC(cfg, sentencia, filas);
  double crudoC = CrudoC(cfg, sentencia, filas);
  for (int i = 0; i < 2; ++i) crudoC = std::min(crudoC, CrudoC(cfg, sentencia, filas));
  TMotor m(cfg);
  const double crudoQt = Crudo(m, filas);
  qint64 filasPiso = 0;
  double piso = PisoQVariant(cfg, KSql.toUtf8(), filasPiso);
  for (int i = 0; i < 2; ++i) piso = std::min(piso, PisoQVariant(cfg, KSql.toUtf8(), filasPiso));

  TServidorAplicacion srv(cfg);
  QElapsedTimer t;
  t.start();
  TDataPacket p = TodasLasFilas(srv);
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
  // The first packet before anything large went through the session: what a screen opening on
  // demand sees.
  t.restart();
  const TDataPacket pr50 = cliente.AS_GetRecords(QStringLiteral("DtsPTemporal"), 50, grReset, KSql, {});
  const double remoto50 = Ms(t);
  cliente.AS_CloseProvider(QStringLiteral("DtsPTemporal"));  // not read to its end by the next open
  t.restart();
  TDataPacket pr = TodasLasFilas(cliente);
  const double remoto = Ms(t);
  int filas50 = 0;
  double local50Otra = 0;
  const double local50 = PrimerPaquete(cfg, filas50, local50Otra);

  const TDelta d = Ediciones(p, ediciones);
  t.restart();
  const TApplyResult a = srv.AS_ApplyUpdates(QStringLiteral("DtsPTemporal"), d, 0);
  const double aplicar = Ms(t);

  // The engine's own way for the same edits, after them: each row found by all its values as the
  // provider left them, so every one must touch exactly one row.
  TDelta d2 = d;
  const int guid = p.FieldIndex(QStringLiteral("ADJ_GUID"));
  for (int i = 0; i < d2.Rows.size(); ++i) {
    d2.Rows[i].OldValues[guid] = d.Rows[i].NewValues[guid];
    d2.Rows[i].NewValues[guid] = QStringLiteral("crudo-%1").arg(i);
  }
  int sinFila = 0;
  const double porFila = AplicarCrudoC(cfg, EscriturasCrudas(m, d2), sinFila);
  // On PostgreSQL, also 500 rows a statement, on as many rows no one wrote yet: its plan cannot
  // see the values, and the server may pick an index that matches many rows (the same statement
  // on the rows just written took 20 s here), so it is printed, not the reference.
  const double aplicarC = porFila;
  double multiples = 0;
  int sinFilaMultiples = 0;
  if (cfg.Tipo == TTipoMotor::PostgreSQL && p.Rows.size() >= 2 * d.Rows.size())
    multiples = AplicarCrudoC(cfg, EscriturasCrudasMultiples(m, Ediciones(p, int(d.Rows.size()), int(d.Rows.size())), 500), sinFilaMultiples);

  const char* ref = NombreCrudoC(cfg);
  auto cumple = [](double r, double meta) { return r <= meta ? "met" : "MISSED"; };
  std::printf("%-11s reference  %lld rows x %lld cols, every value read: %s %8.1f ms | QSqlQuery %8.1f ms (%.2fx)\n", nombre, filas,
              qlonglong(p.Fields.size()), ref, crudoC, crudoQt, crudoQt / crudoC);
  std::printf("%-11s open local  %8.1f ms = %.2fx %s (aim <= 1.3x: %s)\n", nombre, local, local / crudoC, ref,
              cumple(local / crudoC, 1.3));
  std::printf("%-11s plain rows %s into QVariantList rows (one QVariant a value, a list a row) %8.1f ms = %.2fx %s; "
              "the open is %.2fx that\n",
              nombre, ref, piso, piso / crudoC, ref, local / piso);
  // QVX_CODIFICACION_REMOTA=json measures the JSON form.
  std::printf("%-11s open remote %8.1f ms = %.2fx %s (aim <= 2x: %s; service and client in one process, %s), %lld rows\n",
              nombre, remoto, remoto / crudoC, ref, cumple(remoto / crudoC, 2), cliente.HablaCbor() ? "CBOR" : "JSON",
              qlonglong(pr.Rows.size()));
  std::printf("%-11s first packet of 50 (fetch on demand): local %6.1f ms, remote %6.1f ms (aim <= 20 ms: %s), %d/%lld rows; "
              "local again in the same session %.1f ms\n",
              nombre, local50, remoto50, cumple(std::max(local50, remoto50), 20), filas50, qlonglong(pr50.Rows.size()), local50Otra);
  std::printf("%-11s apply %lld edits (where all, one transaction): %8.1f ms, %d errors | %s prepared%s %8.1f ms, %d rows missed "
              "= %.2fx (aim <= 1.5x: %s)\n",
              nombre, qlonglong(d.Rows.size()), aplicar, a.ErrorCount, ref, cfg.Tipo == TTipoMotor::PostgreSQL ? " + pipeline" : "",
              aplicarC, sinFila, aplicar / aplicarC, cumple(aplicar / aplicarC, 1.5));
  if (multiples > 0)
    std::printf("%-11s apply, informative: %s 500 rows a statement (UPDATE ... FROM VALUES) on unwritten rows %8.1f ms, %d rows missed "
                "(apply = %.2fx)\n",
                nombre, ref, multiples, sinFilaMultiples, aplicar / multiples);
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

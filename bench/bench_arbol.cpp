// The level tree picker over large trees (the large data set's tree of company 900, 7 levels), on
// SQLite and, when QVX_PG_HOST names a server, PostgreSQL, through the in-process server:
//   - the full load of "Buscar" against its seven level queries alone (opened and read through the
//     client dataset) and against the engine's own time for the same statements (its C library, sqlite3_step
//     or libpq, and Qt SQL);
//   - expanding one node of 1 000 children (a second tree of that shape);
//   - a name search that walks the whole tree without a hit;
//   - memory per node (what the cache counts, and resident memory held).
//   bench_arbol [nodes...]      (default: 10000 100000)
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <cstdio>
#include <malloc.h>
#include <unistd.h>

#include "BasesPrueba.h"
#include "ComunBench.h"
#include "CrudoC.h"
#include "DatosDemo.h"
#include "Dialogos.h"
#include "Proceso.h"
#include "RemoteServer.h"
#include "SClientDataSet.h"
#include "ServidorAplicacion.h"
#include "UArbol.h"

namespace {

constexpr int KArbolAbanico = 2;  // company 900's tree with one node of 1 000 children
constexpr int KHijosAbanico = 1000;

// Tree 2 of company 900: one top node with 1 000 children, inserted through the engine.
void CrearAbanico(TMotor& m) {
  const int e = KGrandesEmpresa;
  for (const char* t : {"GN_NIVEL", "GN_ANIVE", "GN_ARBOL"})
    m.Ejecutar(QStringLiteral("DELETE FROM %1 WHERE COD_EMPR = ? AND COD_ARBO = ?").arg(QLatin1String(t)), {e, KArbolAbanico});
  const QVariantList aud{QStringLiteral("ADMIN"), QDateTime(QDate(2024, 1, 1), QTime(8, 0)), QStringLiteral("A")};
  const QStringList a{"ACT_USUA", "ACT_HORA", "ACT_ESTA"};
  m.InsertarLote(QStringLiteral("GN_ARBOL"), a + QStringList{"COD_EMPR", "COD_ARBO", "IDE_ARBO", "NOM_ARBO", "CAN_NIVE", "CAP_FIJA"},
                 {aud + QVariantList{e, KArbolAbanico, QStringLiteral("BI"), QStringLiteral("ABANICO"), 2, QStringLiteral("S")}});
  QList<QVariantList> anive, nivel;
  for (int i = 0; i <= KHijosAbanico; ++i) {
    const int numero = i + 1, padre = i == 0 ? 0 : 1, nive = i == 0 ? 1 : 2, cod = i == 0 ? 1 : i;
    anive << aud + QVariantList{e, KArbolAbanico, QStringLiteral("BI"), numero, padre, cod, nive, numero, QVariant(), QStringLiteral("S")};
    nivel << aud + QVariantList{e, KArbolAbanico, QStringLiteral("BI"), nive, cod, numero,
                                QStringLiteral("UNIDAD %1 DEL ABANICO").arg(numero), numero, padre};
  }
  m.InsertarLote(QStringLiteral("GN_ANIVE"),
                 a + QStringList{"COD_EMPR", "COD_ARBO", "IDE_ARBO", "RMT_ANIV", "RMT_ANTE", "COD_NIVE", "NUM_NIVE", "IDE_NIVE",
                                 "EST_ACTI", "PER_MOVI"},
                 anive);
  m.InsertarLote(QStringLiteral("GN_NIVEL"),
                 a + QStringList{"COD_EMPR", "COD_ARBO", "IDE_ARBO", "NUM_NIVE", "COD_NIVE", "IDE_NIVE", "NOM_NIVE", "RMT_ANIV",
                                 "RMT_ANTE"},
                 nivel);
}

// The engine's own time for the seven level statements, every value read.
double CrudoNiveles(TMotor& m, qint64& filas) {
  QString sql = SentenciaGnAnive().join(QLatin1Char('\n'));
  for (const char* p : {":P_COD_EMPR", ":P_COD_ARBO", ":P_IDE_ARBO", ":P_NUM_NIVE"}) sql.replace(QLatin1String(p), QStringLiteral("?"));
  QElapsedTimer t;
  t.start();
  filas = 0;
  qint64 suma = 0;
  for (int nivel = 1; nivel <= 7; ++nivel) {
    QSqlQuery q = m.Ejecutar(sql, {KGrandesEmpresa, 1, QStringLiteral("BI"), nivel});
    while (q.next()) {
      for (int i = 0; i < 6; ++i) suma += q.value(i).isNull() ? 0 : 1;
      ++filas;
    }
  }
  if (suma < 0) std::puts("");
  return Ms(t);
}

// The same seven statements through the engine's C library (values as literals).
double CrudoCNiveles(const TConfigMotor& cfg, qint64& filas) {
  QList<QByteArray> sentencias;
  for (int nivel = 1; nivel <= 7; ++nivel) {
    QString sql = SentenciaGnAnive().join(QLatin1Char('\n'));
    sql.replace(QLatin1String(":P_COD_EMPR"), QString::number(KGrandesEmpresa));
    sql.replace(QLatin1String(":P_COD_ARBO"), QStringLiteral("1"));
    sql.replace(QLatin1String(":P_IDE_ARBO"), QStringLiteral("'BI'"));
    sql.replace(QLatin1String(":P_NUM_NIVE"), QString::number(nivel));
    sentencias << sql.toUtf8();
  }
  return CrudoC(cfg, sentencias, filas);
}

// The seven level queries through the client dataset alone: opened and every value read.
double SoloConsultas(TCustomRemoteServer& cnx) {
  SClientDataSet q;
  q.SetRemoteServer(&cnx);
  q.SetProviderName(QStringLiteral("DtsPTemporal"));
  q.SetSQL(SentenciaGnAnive());
  q.Params().CreateParam(TFieldType::ftSmallint, QStringLiteral("P_COD_EMPR")).SetValue(KGrandesEmpresa);
  q.Params().CreateParam(TFieldType::ftSmallint, QStringLiteral("P_COD_ARBO")).SetValue(1);
  q.Params().CreateParam(TFieldType::ftString, QStringLiteral("P_IDE_ARBO")).SetValue(QStringLiteral("BI"));
  TParam& nivel = q.Params().CreateParam(TFieldType::ftSmallint, QStringLiteral("P_NUM_NIVE"));
  QElapsedTimer t;
  t.start();
  qint64 suma = 0;
  for (int l = 1; l <= 7; ++l) {
    q.Close();
    nivel.SetValue(l);
    q.Open();
    const QList<TField*>& campos = q.Fields().List();
    const int filas = q.DisplayRowCount();
    for (int r = 0; r < filas; ++r)
      for (const TField* f : campos) suma += q.ValueAt(r, f).isNull() ? 0 : 1;
  }
  q.Close();
  if (suma < 0) std::puts("");
  return Ms(t);
}

void Medir(const char* motor, const TConfigMotor& cfg, int nodos) {
  qint64 filasCrudo = 0, filasC = 0;
  double crudo = 0, crudoC = 1e300;
  for (int i = 0; i < 3; ++i) crudoC = std::min(crudoC, CrudoCNiveles(cfg, filasC));
  {
    TMotor m(cfg);
    CrudoNiveles(m, filasCrudo);
    crudo = CrudoNiveles(m, filasCrudo);
  }
  TLocalConnection cnx(std::make_shared<TServidorAplicacion>(cfg));
  cnx.Open();
  SoloConsultas(cnx);  // warm the server's caches
  double consultas = 1e300;
  for (int i = 0; i < 3; ++i) consultas = std::min(consultas, SoloConsultas(cnx));

  // The full load, as the user ticks "Buscar" (best of three pickers).
  double carga = 1e300, bytesModelo = 0, residente = 0;
  int cantidad = 0;
  double busqueda = 0;
  int pasos = 0;
  for (int i = 0; i < 3; ++i) {
    TFrmGnArbol f(nullptr, 1, QStringLiteral("BI"), KGrandesEmpresa, &cnx);
    f.show();
    QCoreApplication::processEvents();
    const double antes = ResidenteMb();
    QElapsedTimer t;
    t.start();
    QTest::mouseClick(f.ChkBuscar, Qt::LeftButton, {}, QPoint(6, f.ChkBuscar->height() / 2));
    QCoreApplication::processEvents();
    const double ms = Ms(t);
    if (!f.gBoArbolCargado) throw Exception(QStringLiteral("the tree did not load"));
    carga = std::min(carga, ms);
    cantidad = f.Modelo->Cantidad();
    bytesModelo = double(f.Modelo->BytesUsados()) / cantidad;
    residente = (ResidenteMb() - antes) * 1024 * 1024 / cantidad;
    // A name no node has: the search walks every node, then says there is no more.
    f.CmbCampo->setCurrentIndex(1);
    f.EdtFiltro->setText(QStringLiteral("NO EXISTE EN EL ÁRBOL"));
    t.restart();
    f.SpbBuscarClick();
    busqueda = Ms(t);
    for (int n = f.Modelo->Primero(); n >= 0; n = f.Modelo->Siguiente(n)) ++pasos;
  }
  pasos /= 3;

  // One node of 1 000 children, opened in the view.
  double expandir = 0;
  int hijos = 0;
  {
    TFrmGnArbol f(nullptr, KArbolAbanico, QStringLiteral("BI"), KGrandesEmpresa, &cnx);
    f.show();
    QCoreApplication::processEvents();
    const QModelIndex raiz = f.Modelo->index(0, 0);
    QElapsedTimer t;
    t.start();
    f.VstArbol->expand(raiz);
    f.VstArbol->viewport()->repaint();
    expandir = Ms(t);
    hijos = f.Modelo->rowCount(raiz);
  }

  const double r = carga / consultas;
  std::printf("%-10s %6d nodes: Qt SQL raw 7 level statements %lld rows %8.1f ms | through the client dataset %8.1f ms (%.2fx Qt SQL raw)\n", motor,
              nodos, filasCrudo, crudo, consultas, consultas / crudo);
  std::printf("%-10s %6d nodes: full load %d nodes %8.1f ms = %.2fx its seven level queries (aim <= 1.5x: %s), %.2fx Qt SQL raw\n", motor,
              nodos, cantidad, carga, r, r <= 1.5 ? "met" : "MISSED", carga / crudo);
  std::printf("%-10s %6d nodes: %s for the 7 level statements %lld rows %8.1f ms; full load = %.2fx, Qt SQL raw = %.2fx\n", motor,
              nodos, NombreCrudoC(cfg), filasC, crudoC, carga / crudoC, crudo / crudoC);
  std::printf("%-10s %6d nodes: name search over all %d nodes, no hit: %6.2f ms | memory per node: %.0f bytes counted, %.0f bytes resident\n",
              motor, nodos, pasos, busqueda, bytesModelo, residente);
  std::printf("%-10s %6d nodes: expanding one node of %d children (one query, view painted): %6.2f ms\n", motor, nodos, hijos, expandir);
}

}  // namespace

int main(int argc, char** argv) {
  TAplicacionBench app(argc, argv);
  QList<int> tamanos;
  for (int i = 1; i < argc; ++i) tamanos << std::atoi(argv[i]);
  if (tamanos.isEmpty()) tamanos = {10000, 100000};
  try {
    EnCadaMotor([&](const char* nombre, TTipoMotor tipo, const TBasePrueba& base) {
      for (int n : tamanos) {
        {
          QElapsedTimer t;
          t.start();
          // The data comes from the administrative connection: the service's role writes only the module's tables.
          const std::unique_ptr<TMotor> admin = base.Conectar();
          TMotor& m = *admin;
          TTamanosGrandes tam;
          tam.Orbel = 0;
          tam.Empleados = 0;
          tam.Nodos = n;
          CrearDatosGrandes(m, tam);
          CrearAbanico(m);
          if (tipo == TTipoMotor::PostgreSQL) m.Ejecutar(QStringLiteral("ANALYZE"));
          std::printf("%s: generated a tree of %d nodes over 7 levels (company %d) in %.1f s\n", nombre, n, KGrandesEmpresa,
                      Ms(t) / 1000.0);
        }
        Medir(nombre, base.Config(), n);
      }
    });
  } catch (const Exception& e) {
    std::fprintf(stderr, "bench_arbol: %s\n", qPrintable(e.Message()));
    return 1;
  }
  return 0;
}

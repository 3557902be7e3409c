// The module's client dataset over large data: opening PZ_ORBEL rows through the in-process server
// (SQLite and, when QVX_PG_HOST names a server, PostgreSQL) and through the remote service, against
// the engine's raw time for the same rows; memory per row; scrolling a grid over all the rows.
//   bench_clientdataset [rows=100000] [pagedowns=1000]
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QTest>
#include <cstdio>
#include <malloc.h>
#include <unistd.h>

#include "BasesPrueba.h"
#include "ComunBench.h"
#include "CrudoC.h"
#include "DatosDemo.h"
#include "Dialogos.h"
#include "ModeloDataSet.h"
#include "Proceso.h"
#include "RegistroLocal.h"
#include "SClientDataSet.h"
#include "SDCOMConnection.h"
#include "ServicioHttp.h"

namespace {


void Ingresar(IAppServer& s, const QString& protocolo) {
  const TUsuarioDemo u = UsuariosDemo().first();
  QVariantList r;
  QString msg;
  if (s.ProgramLogin({QString(), u.Codigo, u.Clave, u.Tipo, 1, QStringLiteral("QPzOrbel"), QStringLiteral("127.0.0.1"), protocolo}, r,
                     msg) != 0)
    throw Exception(QStringLiteral("login refused: ") + msg);
}

struct TApertura {
  double Ms = 0;
  double MbPorFila = 0;  // resident memory held by the open dataset, per row (MB -> bytes below)
  int Filas = 0;
  int Columnas = 0;
};

TApertura Abrir(SClientDataSet& q, SDCOMConnection& cnx) {
  q.setObjectName(QStringLiteral("QryPzOrbel"));
  q.SetRemoteServer(&cnx);
  q.SetProviderName(QStringLiteral("DtsPPzOrbel"));
  q.SetSMainTable(QStringLiteral("PZ_ORBEL"));
  q.SetCommandText(KSql);
  TApertura a;
  const double antes = ResidenteMb();
  QElapsedTimer t;
  t.start();
  q.Open();
  a.Ms = Ms(t);
  a.Filas = q.RecordCount();
  a.Columnas = q.FieldCount();
  a.MbPorFila = a.Filas ? (ResidenteMb() - antes) / a.Filas : 0;
  return a;
}

// Every value of every record through the fields, as an export walks them.
double Recorrer(SClientDataSet& q) {
  QElapsedTimer t;
  t.start();
  q.DisableControls();
  qint64 suma = 0;
  const QList<TField*>& campos = q.Fields().List();
  for (q.First(); !q.Eof(); q.Next())
    for (TField* f : campos) suma += f->IsNull() ? 0 : 1;
  q.EnableControls();
  const double ms = Ms(t);
  if (suma < 0) std::puts("");
  return ms;
}

// The packet's raw value bytes per row: text as UTF-8, numbers and dates at their binary width,
// nulls nothing; what the resident memory per row is compared with.
double BytesCrudosPorFila(SClientDataSet& q) {
  qint64 bytes = 0, filas = 0;
  q.DisableControls();
  const QList<TField*>& campos = q.Fields().List();
  for (q.First(); !q.Eof(); q.Next(), ++filas)
    for (TField* f : campos) {
      const QVariant v = f->Value();
      if (!v.isValid() || v.isNull()) continue;
      switch (v.typeId()) {
        case QMetaType::QString: bytes += v.toString().toUtf8().size(); break;
        case QMetaType::QByteArray: bytes += v.toByteArray().size(); break;
        case QMetaType::Int: bytes += 4; break;
        case QMetaType::Bool: bytes += 1; break;
        default: bytes += 8; break;
      }
    }
  q.EnableControls();
  return filas ? double(bytes) / double(filas) : 0;
}

struct TDesplazamiento {
  int Paginas = 0;
  double MsPorPagina = 0;
  int FilasPorPagina = 0;
  int PaginasTeclas = 0;
  double MsPorTecla = 0;
  int FilaFinal = 0;
};

// A grid over the whole dataset, shown offscreen: first page by page over the whole range (painted
// each time), then Page Down keys, which also move the dataset's cursor.
TDesplazamiento Desplazar(SClientDataSet& q, int teclas) {
  TDataSource dts;
  dts.SetDataSet(&q);
  TModeloDataSet modelo(&dts);
  QTableView vista;
  modelo.Enlazar(&vista);
  vista.resize(1280, 800);
  vista.show();
  QCoreApplication::processEvents();
  vista.viewport()->repaint();

  TDesplazamiento d;
  const int filas = modelo.rowCount();
  const int alto = std::max(1, vista.verticalHeader()->defaultSectionSize());
  d.FilasPorPagina = std::max(1, vista.viewport()->height() / alto);
  QElapsedTimer t;
  t.start();
  for (int r = 0; r < filas; r += d.FilasPorPagina) {
    vista.scrollTo(modelo.index(r, 0), QAbstractItemView::PositionAtTop);
    vista.viewport()->repaint();
    ++d.Paginas;
  }
  d.MsPorPagina = d.Paginas ? Ms(t) / d.Paginas : 0;

  vista.scrollToTop();
  q.First();
  vista.setFocus();
  QCoreApplication::processEvents();
  t.restart();
  for (int i = 0; i < teclas; ++i) {
    QTest::keyClick(&vista, Qt::Key_PageDown);
    vista.viewport()->repaint();
    ++d.PaginasTeclas;
  }
  d.MsPorTecla = d.PaginasTeclas ? Ms(t) / d.PaginasTeclas : 0;
  d.FilaFinal = q.RecNo();
  return d;
}

void Informe(const char* motor, const char* via, const TApertura& a, double crudo, const char* ref, double limite) {
  const double r = a.Ms / crudo;
  std::printf("%-10s %-7s open %d rows x %d cols: %8.1f ms = %.2fx %s (aim <= %.1fx: %s) | %6.0f bytes/row resident\n", motor, via,
              a.Filas, a.Columnas, a.Ms, r, ref, limite, r <= limite ? "met" : "MISSED", a.MbPorFila * 1024.0 * 1024.0);
}

void Medir(const char* nombre, const TConfigMotor& cfg, int teclas) {
  qint64 filas = 0;
  double crudoQt = 0;
  {
    TMotor m(cfg);
    Crudo(m, filas);  // warm the cache, as a server that has run for a while
    crudoQt = Crudo(m, filas);
  }
  const QList<QByteArray> sentencia = {KSql.toUtf8()};
  // The best of three warm runs: the machine is shared, and the reference should not be the slow one.
  CrudoC(cfg, sentencia, filas);
  double crudo = CrudoC(cfg, sentencia, filas);
  for (int i = 0; i < 2; ++i) crudo = std::min(crudo, CrudoC(cfg, sentencia, filas));
  const char* ref = NombreCrudoC(cfg);
  std::printf("%-10s raw     %lld rows, every value read: %s %8.1f ms | QSqlQuery %8.1f ms (%.2fx)\n", nombre, filas, ref, crudo, crudoQt,
              crudoQt / crudo);

  // The in-process server, as the module connects with any protocol but "DCOM".
  RegistrarServidorLocal(cfg);
  {
    SDCOMConnection cnx;
    cnx.setObjectName(QStringLiteral("DCOMCnction"));
    const TIdentidadConexion id{QStringLiteral("LOCAL"), QStringLiteral("estacion"), {}};
    ConfigurarConexion(cnx, id);
    AbrirConexion(cnx, id);
    Ingresar(*cnx.AppServer(), id.Protocolo);
    {
      SClientDataSet warm;  // the provider's first statement prepares the server's caches
      Abrir(warm, cnx);
    }
    SClientDataSet q;
    const TApertura a = Abrir(q, cnx);
    Informe(nombre, "local", a, crudo, ref, 1.3);
    const double recorrer = Recorrer(q);
    std::printf("%-10s local   walk every value through the fields: %8.1f ms (%.2fx %s)\n", nombre, recorrer, recorrer / crudo, ref);
    const double crudos = BytesCrudosPorFila(q);
    const double residentes = a.MbPorFila * 1024.0 * 1024.0;
    std::printf("%-10s memory  %.0f bytes/row resident for %.0f raw value bytes/row = %.2fx (aim <= 1.5x: %s)\n", nombre, residentes,
                crudos, residentes / crudos, residentes / crudos <= 1.5 ? "met" : "MISSED");
    // The form's index, and Last() over packets of 50 against one open of every row with it.
    {
      const QString indice = QStringLiteral("TIP_PERS;COD_EMPL;NRO_CONT");
      SClientDataSet una;
      una.SetIndexFieldNames(indice);
      const TApertura u = Abrir(una, cnx);
      una.Close();
      SClientDataSet p;
      p.SetIndexFieldNames(indice);
      p.SetPacketRecords(50);
      QElapsedTimer t;
      t.start();
      Abrir(p, cnx);
      p.Last();
      const double ultimo = Ms(t);
      std::printf("%-10s local   Last() by packets of 50 with the index %s: %d rows in %8.1f ms | one open %8.1f ms = %.2fx "
                  "(aim <= 1.5x: %s)\n",
                  nombre, qPrintable(indice), p.RecordCount(), ultimo, u.Ms, ultimo / u.Ms, ultimo <= 1.5 * u.Ms ? "met" : "MISSED");
    }
    const TDesplazamiento d = Desplazar(q, teclas);
    std::printf("%-10s grid    %d pages of %d rows over all %d rows: %.2f ms/page | %d Page Down keys (cursor follows, to record %d): "
                "%.2f ms/page\n",
                nombre, d.Paginas, d.FilasPorPagina, a.Filas, d.MsPorPagina, d.PaginasTeclas, d.FilaFinal, d.MsPorTecla);
  }

  // The remote service over HTTP on this machine.
  {
    TOpcionesServicio op;
    op.Puerto = 0;
    op.Motor = cfg;
    TServicioHttp servicio(op);
    servicio.Iniciar();
    SDCOMConnection cnx;
    cnx.setObjectName(QStringLiteral("DCOMCnction"));
    const TIdentidadConexion id{QStringLiteral("DCOM"), QStringLiteral("127.0.0.1:%1").arg(servicio.Puerto()), {}};
    ConfigurarConexion(cnx, id);
    AbrirConexion(cnx, id);
    Ingresar(*cnx.AppServer(), id.Protocolo);
    {
      SClientDataSet warm;
      Abrir(warm, cnx);
    }
    SClientDataSet q;
    const TApertura a = Abrir(q, cnx);
    Informe(nombre, "remote", a, crudo, ref, 2);
    q.Close();
    cnx.Close();
    servicio.Detener();
  }
}

}  // namespace

int main(int argc, char** argv) {
  TAplicacionBench app(argc, argv);
  const int filas = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int teclas = argc > 2 ? std::atoi(argv[2]) : 1000;
  TTamanosGrandes tam;
  tam.Orbel = filas;
  tam.Empleados = std::max(1000, filas / 4);
  tam.Nodos = 10000;
  try {
    EnCadaMotor([&](const char* nombre, TTipoMotor tipo, const TBasePrueba& base) {
      {
        QElapsedTimer t;
        t.start();
        // The data comes from the administrative connection: the service's role writes only the module's tables.
        const std::unique_ptr<TMotor> admin = base.Conectar();
        TMotor& m = *admin;
        CrearDatosGrandes(m, tam);
        if (tipo == TTipoMotor::PostgreSQL) m.Ejecutar(QStringLiteral("ANALYZE"));
        std::printf("%s: generated %d PZ_ORBEL rows of company %d in %.1f s\n", nombre, tam.Orbel, KGrandesEmpresa, Ms(t) / 1000.0);
      }
      Medir(nombre, base.Config(), teclas);
    });
  } catch (const Exception& e) {
    std::fprintf(stderr, "bench_clientdataset: %s\n", qPrintable(e.Message()));
    return 1;
  }
  return 0;
}

// The suite's data grid over large data: PZ_ORBEL rows of the large data set opened through the
// in-process server (SQLite and, when QVX_PG_HOST names a server, PostgreSQL), then
//   - pages spread over the whole range (scrolled and painted), and Page Down keys that move the
//     dataset's cursor, on the grid with its row colours and on a bare QTableView over the
//     same kind of model, in the same run (aim: grid <= 1.2x bare);
//   - the rows one paint reads (only the rows on screen);
//   - the engine's own C library reading the same rows (sqlite3_step, libpq), per page of rows.
//   bench_grilla [rows=100000] [pagedowns=300]
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QSet>
#include <QTableView>
#include <QTest>
#include <cstdio>
#include <sqlite3.h>
#ifdef QVX_CON_LIBPQ
#include <libpq-fe.h>
#endif

#include "BasesPrueba.h"
#include "ComunBench.h"
#include "DatosDemo.h"
#include "Fuentes.h"
#include "ModeloDataSet.h"
#include "QuorvexDBgrid.h"
#include "RegistroLocal.h"
#include "SClientDataSet.h"
#include "SDCOMConnection.h"

namespace {

constexpr int KPaginas = 500;  // pages painted over the whole range

// The engine's C library: the statement run and every value of every row looked at.
double CrudoC(const TConfigMotor& cfg, qint64& filas) {
  filas = 0;
  qint64 suma = 0;
  QElapsedTimer t;
  if (cfg.Tipo == TTipoMotor::SQLite) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(cfg.Archivo).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      sqlite3_close(db);
      return -1;
    }
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = KSql.toUtf8();
    t.start();
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) == SQLITE_OK) {
      const int n = sqlite3_column_count(st);
      while (sqlite3_step(st) == SQLITE_ROW) {
        for (int i = 0; i < n; ++i) {
          if (sqlite3_column_type(st, i) == SQLITE_NULL) continue;
          suma += sqlite3_column_bytes(st, i) > 0 ? 1 : 0;
          suma += sqlite3_column_text(st, i) ? 1 : 0;
        }
        ++filas;
      }
    }
    const double ms = Ms(t);
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (suma < 0) std::puts("");
    return ms;
  }
#ifdef QVX_CON_LIBPQ
  // Values quoted as libpq reads them: 'x', with \ and ' escaped.
  const auto v = [](const QString& t) {
    QString e = t;
    e.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + e + QLatin1Char('\'');
  };
  const QByteArray conexion = QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 password=%5")
                                  .arg(v(cfg.Host), QString::number(cfg.Puerto), v(cfg.Base), v(cfg.Usuario), v(cfg.Clave))
                                  .toUtf8();
  PGconn* c = PQconnectdb(conexion.constData());
  if (PQstatus(c) != CONNECTION_OK) {
    PQfinish(c);
    return -1;
  }
  t.start();
  PGresult* r = PQexec(c, KSql.toUtf8().constData());
  if (PQresultStatus(r) == PGRES_TUPLES_OK) {
    const int n = PQnfields(r);
    filas = PQntuples(r);
    for (int f = 0; f < filas; ++f)
      for (int i = 0; i < n; ++i) suma += PQgetisnull(r, f, i) ? 0 : (PQgetvalue(r, f, i)[0] ? 1 : 0);
  }
  const double ms = Ms(t);
  PQclear(r);
  PQfinish(c);
  if (suma < 0) std::puts("");
  return ms;
#else
  return -1;
#endif
}

void Ingresar(IAppServer& s, const QString& protocolo) {
  const TUsuarioDemo u = UsuariosDemo().first();
  QVariantList r;
  QString msg;
  if (s.ProgramLogin({QString(), u.Codigo, u.Clave, u.Tipo, 1, QStringLiteral("QPzOrbel"), QStringLiteral("127.0.0.1"), protocolo}, r,
                     msg) != 0)
    throw Exception(QStringLiteral("login refused: ") + msg);
}

struct TMedida {
  int Paginas = 0, FilasPorPagina = 0, Teclas = 0, FilaFinal = 0;
  double MsPorPagina = 0, MsPorTecla = 0, MsModeloPagina = 0;
  int FilasLeidas = 0;  // distinct rows one paint in the middle read
};

// `vista` shows `q` (already linked); `modelo` is its model. Pages over the whole range, then
// Page Down keys, then one paint in the middle with the rows it reads counted.
TMedida Medir(QTableView& vista, const QAbstractItemModel& modelo, SClientDataSet& q, int teclas, const QTableView* igualA = nullptr) {
  AplicarFuenteModulo(&vista);
  // The same rows and columns on screen as the grid, so both paint the same cells.
  if (igualA) {
    vista.verticalHeader()->setDefaultSectionSize(igualA->verticalHeader()->defaultSectionSize());
    vista.verticalHeader()->setMinimumSectionSize(1);
    vista.horizontalHeader()->setFixedHeight(igualA->horizontalHeader()->height());
    for (int c = 0; c < modelo.columnCount(); ++c) vista.setColumnWidth(c, igualA->columnWidth(c));
  }
  vista.resize(1280, 800);
  vista.show();
  QCoreApplication::processEvents();
  vista.viewport()->repaint();
  TMedida m;
  const int filas = modelo.rowCount();
  m.FilasPorPagina = std::max(1, vista.viewport()->height() / std::max(1, vista.verticalHeader()->defaultSectionSize()));
  // At most KPaginas pages, spread evenly from the first row to the last.
  const int paginas = (filas + m.FilasPorPagina - 1) / m.FilasPorPagina;
  const int paso = std::max(1, paginas / KPaginas);
  QElapsedTimer t;
  t.start();
  for (int p = 0; p < paginas; p += paso) {
    vista.scrollTo(modelo.index(p * m.FilasPorPagina, 0), QAbstractItemView::PositionAtTop);
    vista.viewport()->repaint();
    ++m.Paginas;
  }
  m.MsPorPagina = m.Paginas ? Ms(t) / m.Paginas : 0;

  // What the model alone takes for one page: every cell's text and alignment.
  t.restart();
  qint64 suma = 0;
  for (int k = 0; k < 50; ++k) {
    const int base = (k * 997) % std::max(1, filas - m.FilasPorPagina);
    for (int r = base; r < base + m.FilasPorPagina && r < filas; ++r)
      for (int c = 0; c < modelo.columnCount(); ++c) {
        suma += modelo.index(r, c).data(Qt::DisplayRole).toString().size();
        suma += modelo.index(r, c).data(Qt::TextAlignmentRole).toInt();
      }
  }
  m.MsModeloPagina = Ms(t) / 50;
  if (suma < 0) std::puts("");

  vista.scrollToTop();
  q.First();
  vista.setCurrentIndex(modelo.index(0, 0));
  vista.setFocus();
  QCoreApplication::processEvents();
  t.restart();
  for (int i = 0; i < teclas; ++i) {
    QTest::keyClick(&vista, Qt::Key_PageDown);
    vista.viewport()->repaint();
    ++m.Teclas;
  }
  m.MsPorTecla = m.Teclas ? Ms(t) / m.Teclas : 0;
  m.FilaFinal = q.RecNo();

  // The rows a paint reads: every text of NRO_CONT asks OnGetText, which notes the record's key.
  TField* cont = q.FieldByName(QStringLiteral("NRO_CONT"));
  QList<TField*> llave;
  for (const char* c : {"COD_EMPR", "COD_EMPL", "NRO_CONT", "COD_ARBO", "IDE_ARBO", "RMT_NIVE", "COD_CCOS", "COD_AREA", "COD_CENP",
                        "EMP_ORIG", "TIP_APLI"})
    llave << q.FieldByName(QLatin1String(c));
  QSet<QString> leidas;
  cont->OnGetText = [&](TField& f, QString& texto, bool) {
    QString k;
    for (TField* c : llave) k += c->AsString() + QLatin1Char('|');
    leidas.insert(k);
    texto = f.AsString();
  };
  vista.scrollTo(modelo.index(filas / 2, 0), QAbstractItemView::PositionAtTop);
  const int columna = q.FieldByName(QStringLiteral("NRO_CONT"))->Index();
  vista.scrollTo(modelo.index(filas / 2, columna));
  QCoreApplication::processEvents();
  leidas.clear();
  vista.viewport()->repaint();
  m.FilasLeidas = int(leidas.size());
  cont->OnGetText = nullptr;
  vista.hide();
  return m;
}

void Abrir(SClientDataSet& q, SDCOMConnection& cnx) {
  q.setObjectName(QStringLiteral("QryPzOrbel"));
  q.SetRemoteServer(&cnx);
  q.SetProviderName(QStringLiteral("DtsPPzOrbel"));
  q.SetSMainTable(QStringLiteral("PZ_ORBEL"));
  q.SetCommandText(KSql);
  q.Open();
}

void Informe(const char* motor, const char* vista, const TMedida& m) {
  std::printf("%-10s %-5s %d pages of %d rows: %6.2f ms/page (model alone %.2f ms) | %d Page Down keys (to record %d): "
              "%6.2f ms/key | one paint read %d rows\n",
              motor, vista, m.Paginas, m.FilasPorPagina, m.MsPorPagina, m.MsModeloPagina, m.Teclas, m.FilaFinal, m.MsPorTecla,
              m.FilasLeidas);
}

void MedirMotor(const char* nombre, const TConfigMotor& cfg, int teclas) {
  qint64 filasC = 0, filasQt = 0;
  CrudoC(cfg, filasC);  // warm the engine's cache
  const double c = CrudoC(cfg, filasC);
  double qt = 0;
  {
    TMotor m(cfg);
    qt = Crudo(m, filasQt);
  }
  const char* biblioteca = cfg.Tipo == TTipoMotor::SQLite ? "sqlite3_step" : "libpq";
  if (c >= 0)
    std::printf("%-10s raw   %lld rows, every value through %s: %8.1f ms (QSqlQuery: %8.1f ms)\n", nombre, filasC, biblioteca, c, qt);
  else
    std::printf("%-10s raw   %s not available here; QSqlQuery: %lld rows in %8.1f ms\n", nombre, biblioteca, filasQt, qt);

  RegistrarServidorLocal(cfg);
  SDCOMConnection cnx;
  cnx.setObjectName(QStringLiteral("DCOMCnction"));
  const TIdentidadConexion id{QStringLiteral("LOCAL"), QStringLiteral("estacion"), {}};
  ConfigurarConexion(cnx, id);
  AbrirConexion(cnx, id);
  Ingresar(*cnx.AppServer(), id.Protocolo);
  SClientDataSet q;
  Abrir(q, cnx);
  TDataSource dts;
  dts.SetDataSet(&q);

  // The grid's metrics for the bare view.
  TQuorvexDBgrid muestra;
  muestra.SetDataSource(&dts);
  AplicarFuenteModulo(&muestra);
  // Two rounds, alternating, the better of each kept: the machine is shared.
  TMedida desnuda, grilla;
  for (int ronda = 0; ronda < 2; ++ronda) {
    {
      TModeloDataSet modelo(&dts);
      QTableView vista;
      modelo.Enlazar(&vista);
      const TMedida m = Medir(vista, modelo, q, teclas, &muestra);
      if (ronda == 0 || m.MsPorPagina + m.MsPorTecla < desnuda.MsPorPagina + desnuda.MsPorTecla) desnuda = m;
    }
    {
      TQuorvexDBgrid g;
      g.SetDataSource(&dts);
      g.EstablecerColores(false, QLatin1Char('A'), QVariant::fromValue(TQuorvexDBgrid::KFormaColorFilaA));
      g.EstablecerColores(false, QLatin1Char('F'), QVariant::fromValue(TQuorvexDBgrid::KFormaColorFoco));
      g.SetColorColumna(QStringLiteral("NRO_CONT"), clGray);
      const TMedida m = Medir(g, *g.model(), q, teclas);
      if (ronda == 0 || m.MsPorPagina + m.MsPorTecla < grilla.MsPorPagina + grilla.MsPorTecla) grilla = m;
    }
  }
  Informe(nombre, "bare", desnuda);
  Informe(nombre, "grid", grilla);
  const double rp = grilla.MsPorPagina / desnuda.MsPorPagina, rt = grilla.MsPorTecla / desnuda.MsPorTecla;
  std::printf("%-10s grid/bare: %.2fx per page, %.2fx per Page Down (aim <= 1.2x: %s)\n", nombre, rp, rt,
              rp <= 1.2 && rt <= 1.2 ? "met" : "MISSED");
  std::printf("%-10s one paint read %d rows with %d on screen (%s)\n", nombre, grilla.FilasLeidas, grilla.FilasPorPagina,
              grilla.FilasLeidas <= grilla.FilasPorPagina + 2 ? "only the visible ones" : "MORE THAN THE VISIBLE ONES");
  if (c > 0 && filasC > 0) {
    const double pagina = c / double(filasC) * grilla.FilasPorPagina;
    std::printf("%-10s %s reads one page of %d rows in %.3f ms: grid page = %.1fx, Page Down = %.1fx that\n", nombre, biblioteca,
                grilla.FilasPorPagina, pagina, grilla.MsPorPagina / pagina, grilla.MsPorTecla / pagina);
  }
  q.Close();
  cnx.Close();
}

}  // namespace

int main(int argc, char** argv) {
  TAplicacionBench app(argc, argv);
  const int filas = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int teclas = argc > 2 ? std::atoi(argv[2]) : 300;
  TTamanosGrandes tam;
  tam.Orbel = filas;
  tam.Empleados = std::max(1000, filas / 4);
  tam.Nodos = 1000;
  try {
    EnCadaMotor([&](const char* nombre, TTipoMotor tipo, const TBasePrueba& base) {
      {
        // The data comes from the administrative connection: the service's role writes only the module's tables.
        const std::unique_ptr<TMotor> admin = base.Conectar();
        TMotor& m = *admin;
        CrearDatosGrandes(m, tam);
        if (tipo == TTipoMotor::PostgreSQL) m.Ejecutar(QStringLiteral("ANALYZE"));
      }
      MedirMotor(nombre, base.Config(), teclas);
    });
  } catch (const Exception& e) {
    std::fprintf(stderr, "bench_grilla: %s\n", qPrintable(e.Message()));
    return 1;
  }
  return 0;
}

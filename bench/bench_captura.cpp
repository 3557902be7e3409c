// The list-selection dialog over the large data set's employees (company 900, about 50 000 rows
// with an active contract), on SQLite and, when QVX_PG_HOST names a server, PostgreSQL, through
// the in-process server:
//   - the engine's own C library (sqlite3_step / libpq) reading every value of the list statement,
//     and Qt SQL doing the same;
//   - the dialog from the picker's call until it shows with every row (the empty opening, the full
//     list, the column titles and the field list);
//   - an incremental search that finds the last row (by name, a case-insensitive prefix) and one
//     by number (COD_EMPL), each walking the whole list.
//   bench_captura [employees]      (default: 50000)
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSqlQuery>
#include <cstdio>

#include "BasesPrueba.h"
#include "ComunBench.h"
#include "CrudoC.h"
#include "DLLUFORM.h"
#include "DatosDemo.h"
#include "Dialogos.h"
#include "QPField.h"
#include "QsCodigos.h"
#include "RemoteServer.h"
#include "SClientDataSet.h"
#include "ServidorAplicacion.h"

namespace {

const QStringList KLista{"SELECT B.COD_EMPL, C.NRO_CONT, B.NOM_EMPL, B.APE_EMPL", "FROM BI_EMPLE B, NM_CONTR C",
                         "WHERE (B.COD_EMPR = C.COD_EMPR) AND (B.COD_EMPL = C.COD_EMPL) AND (B.COD_EMPR = 900) AND (C.IND_ACTI = 'A')"};

QByteArray SqlLista() { return KLista.join(QLatin1Char('\n')).toUtf8(); }

double CrudoQt(const TConfigMotor& cfg) {
  TMotor m(cfg);
  QElapsedTimer t;
  t.start();
  QSqlQuery q = m.Ejecutar(QString::fromUtf8(SqlLista()));
  qint64 suma = 0;
  while (q.next())
    for (int i = 0; i < 4; ++i) suma += q.value(i).isNull() ? 0 : 1;
  if (suma < 0) std::puts("");
  return Ms(t);
}

struct TMedida {
  double Abrir = 0, Nombre = 0, Numero = 0;
  int Filas = 0;
  bool Hallados = false;
};

TMedida UnaVez(TCustomRemoteServer& cnx) {
  TQPField picker;
  picker.setObjectName(QStringLiteral("QPFEmpleado"));
  picker.SetSQL(KLista);
  picker.SetTitulos({QStringLiteral("Identificación"), QStringLiteral("Nro. Contrato"), QStringLiteral("Nombres"), QStringLiteral("Apellidos")});
  picker.SetVariables({QStringLiteral("COD_EMPL")});
  picker.SetServidor(&cnx);
  TCaptura dlg;
  TMedida m;
  QElapsedTimer t;
  auto guion = std::make_shared<TDialogosPrueba>();
  guion->ResponderModal(
      [&](QDialog&) {
        m.Abrir = Ms(t);
        m.Filas = dlg.CdsTmp->RecordCount();
        dlg.CdsTmp->Last();
        const QString nombre = dlg.CdsTmp->FieldByName(QStringLiteral("NOM_EMPL"))->AsString();
        const QString codigo = dlg.CdsTmp->FieldByName(QStringLiteral("COD_EMPL"))->AsString();
        const int ultimo = dlg.CdsTmp->RecNo();
        // By name: the last row's whole name, lower case.
        dlg.CdsTmp->First();
        dlg.CmbCampos->setCurrentIndex(2);
        emit dlg.CmbCampos->activated(2);
        t.restart();
        dlg.edtBusqueda->setText(nombre.toLower());
        m.Nombre = Ms(t);
        const bool porNombre = dlg.CdsTmp->RecNo() == ultimo;
        // By number.
        dlg.CdsTmp->First();
        dlg.CmbCampos->setCurrentIndex(0);
        emit dlg.CmbCampos->activated(0);
        t.restart();
        dlg.edtBusqueda->setText(codigo);
        m.Numero = Ms(t);
        m.Hallados = porNombre && dlg.CdsTmp->RecNo() == ultimo;
      },
      QDialog::Rejected);
  auto anterior = FijarDialogos(guion);
  t.start();
  dlg.Ejecutar(picker);
  FijarDialogos(anterior);
  return m;
}

void Medir(const char* motor, const TConfigMotor& cfg) {
  qint64 filas = 0;
  double c = 1e300;
  for (int i = 0; i < 3; ++i) c = std::min(c, CrudoC(cfg, {SqlLista()}, filas));
  double qt = 1e300;
  for (int i = 0; i < 3; ++i) qt = std::min(qt, CrudoQt(cfg));
  TLocalConnection cnx(std::make_shared<TServidorAplicacion>(cfg));
  cnx.Open();
  UnaVez(cnx);  // warm the server's caches
  TMedida mejor;
  mejor.Abrir = mejor.Nombre = mejor.Numero = 1e300;
  for (int i = 0; i < 3; ++i) {
    const TMedida m = UnaVez(cnx);
    if (!m.Hallados || m.Filas != filas) throw Exception(QStringLiteral("the search did not find the last row"));
    mejor.Abrir = std::min(mejor.Abrir, m.Abrir);
    mejor.Nombre = std::min(mejor.Nombre, m.Nombre);
    mejor.Numero = std::min(mejor.Numero, m.Numero);
    mejor.Filas = m.Filas;
  }
  const char* lib = NombreCrudoC(cfg);
  std::printf("%-10s list of %d employees: %s %7.1f ms | Qt SQL %7.1f ms (%.2fx)\n", motor, mejor.Filas, lib, c, qt, qt / c);
  std::printf("%-10s dialog open with every row %7.1f ms = %.2fx %s\n", motor, mejor.Abrir, mejor.Abrir / c, lib);
  std::printf("%-10s incremental search to the last row: by name %6.2f ms, by number %6.2f ms\n", motor, mejor.Nombre, mejor.Numero);
}

}  // namespace

int main(int argc, char** argv) {
  TAplicacionBench app(argc, argv);
  const int empleados = argc > 1 ? std::atoi(argv[1]) : 50000;
  try {
    EnCadaMotor([&](const char* nombre, TTipoMotor tipo, const TBasePrueba& base) {
      {
        QElapsedTimer t;
        t.start();
        std::unique_ptr<TMotor> admin = base.Conectar();
        TMotor& m = *admin;
        TTamanosGrandes tam;
        tam.Orbel = 0;
        tam.Empleados = empleados;
        tam.Nodos = 100;
        CrearDatosGrandes(m, tam);
        if (tipo == TTipoMotor::PostgreSQL) m.Ejecutar(QStringLiteral("ANALYZE"));
        std::printf("%s: generated %d employees (company %d) in %.1f s\n", nombre, empleados, KGrandesEmpresa, Ms(t) / 1000.0);
      }
      Medir(nombre, base.Config());
    });
  } catch (const Exception& e) {
    std::fprintf(stderr, "bench_captura: %s\n", qPrintable(e.Message()));
    return 1;
  }
  return 0;
}

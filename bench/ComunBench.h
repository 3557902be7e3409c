#pragma once
// What the benchmarks share: the rows they read and the engine's own time for them.
#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cstdio>
#include <malloc.h>
#include <unistd.h>

#include "BasesPrueba.h"
#include "DatosDemo.h"
#include "Dialogos.h"
#include "Motor.h"
#include "Proceso.h"

// 100 000 rows of 24 columns by default: the large data set's company.
inline const QString KSql = QStringLiteral("SELECT * FROM PZ_ORBEL WHERE COD_EMPR = 900");

inline double Ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// The engine's own time: run the SELECT and touch every value.
inline double Crudo(TMotor& m, qint64& filas) {
  QElapsedTimer t;
  t.start();
  QSqlQuery q = m.Ejecutar(KSql);
  const int n = q.record().count();
  filas = 0;
  qint64 suma = 0;
  while (q.next()) {
    for (int i = 0; i < n; ++i) suma += q.value(i).isNull() ? 0 : 1;
    ++filas;
  }
  const double ms = Ms(t);
  if (suma < 0) std::puts("");
  return ms;
}

// Every row of the statement: an answer over the server's size limit comes in parts, each read
// from the same cursor by its handle.
inline TDataPacket TodasLasFilas(IAppServer& s, const QString& sql = KSql) {
  QString cursor;
  TDataPacket p = s.AS_GetRecords(QStringLiteral("DtsPTemporal"), -1, grReset, sql, {}, cursor);
  while (!p.Eof) {
    TDataPacket resto = s.AS_GetRecords(QStringLiteral("DtsPTemporal"), -1, 0, sql, {}, cursor);
    p.Rows.append(std::move(resto.Rows));
    p.Eof = resto.Eof;
  }
  return p;
}

// Resident memory now, with the allocator's free pages handed back first so a delta counts what is held.
inline double ResidenteMb() {
  malloc_trim(0);
  FILE* f = std::fopen("/proc/self/statm", "r");
  long total = 0, residente = 0;
  if (f) {
    if (std::fscanf(f, "%ld %ld", &total, &residente) != 2) residente = 0;
    std::fclose(f);
  }
  return double(residente) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// What a benchmark with windows starts with: the process set-up, a QApplication (offscreen unless
// told otherwise) and a dialog service that answers nothing: anything modal would be a failure to
// report, not to wait on.
class TAplicacionBench {
 public:
  TAplicacionBench(int& argc, char** argv) : FApp((Preparar(), argc), argv) { FijarDialogos(std::make_shared<TDialogosPrueba>()); }

 private:
  static void Preparar() {
    PrepararProceso();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    CarpetaPruebas();  // the run's databases and mailbox key, never the user's
  }
  QApplication FApp;
};

// Runs `medir(nombre, tipo, base)` on a fresh demo database of each engine the tests use; an engine
// that is not there is reported and skipped.
template <class F>
void EnCadaMotor(F&& medir) {
  for (TTipoMotor tipo : MotoresPrueba()) {
    const char* nombre = tipo == TTipoMotor::SQLite ? "SQLite" : "PostgreSQL";
    TBasePrueba base(tipo, true);
    if (!base.Disponible()) {
      std::printf("%s: skipped (%s)\n", nombre, qPrintable(base.Motivo()));
      continue;
    }
    medir(nombre, tipo, base);
  }
}

// Generates `filas` PZ_ORBEL rows of the large data set (company 900) on the administrative
// connection: the service's role writes only the module's tables. Seconds taken.
inline double GenerarGrandes(const TBasePrueba& base, TTipoMotor tipo, int filas, int nodos = 10000, int filasPorEmpleado = 4) {
  TTamanosGrandes tam;
  tam.Orbel = filas;
  tam.Empleados = std::max(1000, filas / filasPorEmpleado);
  tam.Nodos = nodos;
  QElapsedTimer t;
  t.start();
  const std::unique_ptr<TMotor> admin = base.Conectar();
  CrearDatosGrandes(*admin, tam);
  if (tipo == TTipoMotor::PostgreSQL) admin->Ejecutar(QStringLiteral("ANALYZE"));
  return Ms(t) / 1000.0;
}

#pragma once
// What the benchmarks share: the rows they read and the engine's own time for them.
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cstdio>

#include "Motor.h"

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

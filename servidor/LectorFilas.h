#pragma once
// Rows of a PostgreSQL result read straight from libpq. Qt's driver holds the whole result of a
// scrollable query as one PGresult; converting each value through QSqlQuery::value() costs more
// than the query itself. This reads the same result and builds the same values the driver would
// (then TMotor::ValorDesdeMotor), so the answers do not change; only the way to them is shorter.
#include <QList>
#include <QSqlQuery>
#include <QVariantList>

#include "TiposCampo.h"

class TMotor;

// Appends up to `cantidad` rows (-1: all) of `q`'s result from row `siguiente` on, which it
// advances, typed as `tipos`. Returns false when `q` holds no libpq result (another driver, or a
// forward-only query): the caller reads through Qt then. `quedan` says whether rows are left.
bool LeerFilasPg(const QSqlQuery& q, const TMotor& m, const QList<TFieldType>& tipos, int cantidad, int& siguiente,
                 QList<QVariantList>& filas, bool& quedan);

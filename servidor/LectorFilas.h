#pragma once
// Rows read straight from the engines' C libraries. Qt's driver holds the whole result of a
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

// SQLite: steps `q`'s statement itself for the rows after the first, which Qt's driver has already
// read when the query ran (`leidas` counts the rows handed out so far). Text comes as UTF-8, never
// through the engine's UTF-16 conversion. The authorizer and the progress handler stay on the
// handle, as for any statement. Returns false when `q` is not a forward-only SQLite query with
// the driver's default number policy: the caller reads through Qt. An engine error throws
// EDatabaseError with its text (or EAppServerError with what the authorizer or the time limit
// said, `motivo`, when it stopped the statement).
bool LeerFilasSQLite(QSqlQuery& q, const TMotor& m, const QList<TFieldType>& tipos, int cantidad, int& leidas,
                     QList<QVariantList>& filas, bool& quedan);

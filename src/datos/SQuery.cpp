/*
 * Reads the whole result of a statement into memory and turns edits into INSERT, UPDATE or DELETE
 * statements on one table. Opening runs the SQL through Ejecutar and builds field definitions and
 * rows in the same column order, which Escribir later uses to pair names with values. Posting and
 * deleting write to the database first and touch the in-memory record only if that succeeds. A set
 * of connection names shared by the queries tells a nested write to join the open transaction and
 * leave its end to the outer one.
 */
#include "SQuery.h"

#include <QSet>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include "Campos.h"
#include "SqlLexico.h"
#include "SqlTablas.h"

namespace {

// Connections with a write transaction of a query open: a write from inside it (EnTransaccion)
// joins it instead of beginning one of its own (PostgreSQL would take a second BEGIN as a no-op,
// and the inner commit would end the outer transaction too early).
QSet<QString>& ConexionesEnTransaccion() {
  static QSet<QString> s;
  return s;
}

TFieldType TipoCampo(const QSqlField& f) {
  switch (f.metaType().id()) {
    case QMetaType::Short:
    case QMetaType::UShort: return TFieldType::ftSmallint;
    case QMetaType::Int:
    case QMetaType::UInt: return TFieldType::ftInteger;
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return TFieldType::ftLargeint;
    case QMetaType::Double:
    case QMetaType::Float: return TFieldType::ftFloat;
    case QMetaType::QDate: return TFieldType::ftDate;
    case QMetaType::QDateTime: return TFieldType::ftDateTime;
    case QMetaType::QTime: return TFieldType::ftTime;
    case QMetaType::Bool: return TFieldType::ftBoolean;
    case QMetaType::QByteArray: return TFieldType::ftBlob;
    default: return TFieldType::ftString;
  }
}

}  // namespace

SQuery::SQuery(QObject* owner) : TDataSet(owner) {
  // Rows in memory belong to the statement that read them, so a change to the SQL closes the
  // query.
  FSQL.OnChange = [this] { Close(); };
}

void SQuery::SetConnectionName(const QString& n) {
  Close();
  FConnectionName = n;
}

QSqlDatabase SQuery::Base() const {
  // The second argument lets Qt open a closed connection here, so the test below sees the result
  // of that attempt.
  QSqlDatabase db = QSqlDatabase::database(FConnectionName, true);
  if (!db.isValid() || !db.isOpen())
    DatabaseError(QStringLiteral("No hay conexión con la base de datos \"%1\"").arg(FConnectionName));
  return db;
}

QVariant SQuery::ParaMotor(const QVariant& v) const {
  // SQLite keeps date-times as text: in the same canonical form the server writes.
  if (v.typeId() == QMetaType::QDateTime && Base().driverName() == QLatin1String("QSQLITE"))
    return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
  return v;
}

QSqlQuery SQuery::Ejecutar(bool soloAdelante) {
  QSqlQuery q(Base());
  q.setForwardOnly(soloAdelante);
  const QString sql = FSQL.Text();
  if (!q.prepare(sql)) DatabaseError(q.lastError().text());
  for (const QString& n : ParametrosDistintos(sql)) {
    const TParam* p = FParams.FindParam(n);
    // A name in the statement with no matching parameter is bound as null.
    q.bindValue(QLatin1Char(':') + n, p ? ParaMotor(p->Value()) : QVariant());
  }
  if (!q.exec()) DatabaseError(q.lastError().text());
  return q;
}

void SQuery::InternalOpen() {
  QSqlQuery q = Ejecutar(true);
  const QSqlRecord rec = q.record();
  TFieldDefs defs;
  for (int i = 0; i < rec.count(); ++i) {
    TFieldDef d;
    d.Name = rec.fieldName(i).toUpper();
    d.DataType = TipoCampo(rec.field(i));
    d.Size = d.DataType == TFieldType::ftString ? std::max(1, rec.field(i).length()) : 0;
    // When the driver reports no length for a string column, 8192 replaces the minimum of 1 set
    // above.
    if (d.DataType == TFieldType::ftString && rec.field(i).length() <= 0) d.Size = 8192;
    defs.Add(d);
  }
  std::vector<TRecord> filas;
  while (q.next()) {
    TRecord r;
    r.Values.reserve(rec.count());
    for (int i = 0; i < rec.count(); ++i) r.Values << CoerceToFieldType(q.value(i), defs[i].DataType);
    r.Id = NewRecordId();
    filas.push_back(std::move(r));
  }
  // Escribir sends edits straight to the database, so the dataset keeps no log of them.
  SetLogChanges(false);
  SetData(defs, std::move(filas));
}

// Both lists follow the order of FieldDefs. With columns ID, NAME, PHONE, old values 7, "Ana",
// invalid and new values 7, "Eva", invalid, the update is SET NAME = ? WHERE ID = ? AND NAME = ?
// AND PHONE IS NULL, bound to "Eva", 7, "Ana".
void SQuery::Escribir(bool insertar, bool borrar, const QVariantList& viejos, const QVariantList& nuevos) {
  if (!FRequestLive) return;
  QString tabla = SMainTable.trimmed();
  if (tabla.isEmpty()) tabla = PrimeraTabla(FSQL.Text());
  if (tabla.isEmpty()) DatabaseError(QStringLiteral("La consulta no tiene asignada la tabla principal"));
  const TFieldDefs& defs = FieldDefs();
  QStringList cols, marcas, conds;
  QVariantList args;
  for (int i = 0; i < defs.Count(); ++i) {
    const QVariant v = i < nuevos.size() ? nuevos[i] : QVariant();
    if (insertar) {
      // Columns without a value are left out of the INSERT, so the database applies its own
      // defaults.
      if (!v.isValid()) continue;
      cols << defs[i].Name;
      marcas << QStringLiteral("?");
      args << ParaMotor(v);
    } else if (!borrar && (i >= viejos.size() || viejos[i] != v)) {
      cols << defs[i].Name + QStringLiteral(" = ?");
      args << ParaMotor(v);
    }
  }
  // A post that changes nothing writes no row; what runs in its transaction still runs.
  const bool sinCambios = !insertar && !borrar && cols.isEmpty();
  if (sinCambios && !EnTransaccion) return;
  // Added after the SET values because the markers are bound by position.
  if (!insertar) {
    for (int i = 0; i < defs.Count() && i < viejos.size(); ++i) {
      // Blob and memo columns take no part in finding the row; the other columns must identify it.
      if (defs[i].DataType == TFieldType::ftBlob || defs[i].DataType == TFieldType::ftMemo) continue;
      // In SQL "= NULL" matches no row, so a missing old value needs IS NULL.
      if (!viejos[i].isValid()) {
        conds << defs[i].Name + QStringLiteral(" IS NULL");
      } else {
        conds << defs[i].Name + QStringLiteral(" = ?");
        args << ParaMotor(viejos[i]);
      }
    }
  }
  const QString sql = insertar ? QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(tabla, cols.join(','), marcas.join(','))
                      : borrar ? QStringLiteral("DELETE FROM %1 WHERE %2").arg(tabla, conds.join(QStringLiteral(" AND ")))
                               : QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(tabla, cols.join(QStringLiteral(", ")), conds.join(QStringLiteral(" AND ")));
  // One transaction: a write that finds no row, or several, changes nothing.
  QSqlDatabase db = Base();
  const bool unida = ConexionesEnTransaccion().contains(FConnectionName);
  // False for a joined write, and also when the driver starts no transaction; in both cases this
  // call neither commits nor rolls back.
  const bool propia = !unida && db.transaction();
  if (propia) ConexionesEnTransaccion().insert(FConnectionName);
  // Its destructor takes the name out of the set on a normal return and on an exception, after the
  // commit or rollback. A name left behind would make later writes join a transaction that no
  // longer exists.
  struct TFin {
    bool Propia;
    QString Conexion;
    ~TFin() {
      if (Propia) ConexionesEnTransaccion().remove(Conexion);
    }
  } fin{propia, FConnectionName};
  try {
    if (EnTransaccion) EnTransaccion(*this);
    if (!sinCambios) {
      QSqlQuery q(db);
      if (!q.prepare(sql)) DatabaseError(q.lastError().text());
      for (int i = 0; i < args.size(); ++i) q.bindValue(i, args[i]);
      if (!q.exec()) DatabaseError(q.lastError().text());
      const int filas = q.numRowsAffected();
      q.finish();
      // The WHERE holds the values as read, so no match means the row has changed or gone since
      // then.
      if (!insertar && filas == 0)
        DatabaseError(QStringLiteral("El registro fue modificado o eliminado por otro usuario después de leerlo."));
      // Raised before the commit, so the rollback of an own transaction also undoes what
      // EnTransaccion wrote.
      if (!insertar && filas > 1)
        DatabaseError(QStringLiteral("La operación afectaría %1 registros de %2 en lugar de uno; no se aplicó.").arg(filas).arg(tabla));
    }
    if (propia && !db.commit()) DatabaseError(db.lastError().text());
  } catch (...) {
    if (propia) db.rollback();
    throw;
  }
}

void SQuery::InternalPost() {
  const bool insertar = State() == TDataSetState::dsInsert;
  QVariantList viejos;
  // For an insert the old values stay empty, as there is no stored row to find.
  if (!insertar)
    if (const TRecord* r = CurrentRecord()) viejos = r->Values;
  QVariantList nuevos(FieldDefs().Count());
  // Values are placed by FieldNo and not by their order in Fields(), which may differ from the
  // column order; fields that are not data fields are skipped.
  for (TField* f : Fields().List())
    if (f->IsDataField() && f->FieldNo() >= 0 && f->FieldNo() < nuevos.size()) nuevos[f->FieldNo()] = f->Value();
  // The database first: a refused write leaves the record in edit, as it was.
  Escribir(insertar, false, viejos, nuevos);
  TDataSet::InternalPost();
}

void SQuery::InternalDelete() {
  // A refused delete raises here, so the record stays in memory.
  if (const TRecord* r = CurrentRecord()) Escribir(false, true, r->Values, r->Values);
  TDataSet::InternalDelete();
}

int SQuery::ExecSQL() {
  QSqlQuery q = Ejecutar(false);
  return q.numRowsAffected();
}

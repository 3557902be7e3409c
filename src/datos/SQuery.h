#pragma once
// A direct query over a Qt SQL connection (for shared forms that talk to a database of their own,
// never for the module's business data), with the suite's stored properties. A live query writes
// each post and delete to its main table at once, finding the row by its old values.
#include <QSqlDatabase>
#include <QSqlQuery>

#include "DataSet.h"
#include "Params.h"
#include "SClientDataSet.h"

class SQuery : public TDataSet {
  Q_OBJECT
 public:
  explicit SQuery(QObject* owner = nullptr);
  QString ClassName() const override { return QStringLiteral("SQuery"); }

  // The Qt SQL connection by name (QSqlDatabase::database).
  const QString& ConnectionName() const { return FConnectionName; }
  void SetConnectionName(const QString& n);
  TSQLStrings& SQL() { return FSQL; }
  TParams& Params() { return FParams; }
  // Live: posts and deletes are written to SMainTable (the query must then be updatable).
  bool RequestLive() const { return FRequestLive; }
  void SetRequestLive(bool v) { FRequestLive = v; }
  bool CanModify() const override { return FRequestLive && TDataSet::CanModify(); }
  // Runs a statement that returns no rows; returns the rows affected.
  int ExecSQL();

  // Runs inside the transaction of each post or delete, before the row is written: what it writes
  // on the same connection is kept or undone with the row (an exception refuses the write).
  TDataSetNotifyEvent EnTransaccion;

  // Stored values with no behaviour of their own (SMainTable is read by the change log).
  QString SMainTable;
  int Company = 0;
  QString Criteria, SortCriteria;
  bool DebugMode = false;
  QString SProgramName, SUser, OriginalSQL, SIPcliente, SMaquinaCliente;
  bool SLogSQL = false;
  QString SFiltrarUsuarioLog, SFiltrarProgramaLog, STiempoLog, SHostNameLog, SDataBaseLog, SUserDataBaseLog;
  // Kept only in memory: never written to a file or a log.
  QString SPasswordDataBaseLog;

 protected:
  void InternalOpen() override;
  void InternalPost() override;
  void InternalDelete() override;

 private:
  QSqlDatabase Base() const;
  // Runs SQL with its parameters bound by name.
  QSqlQuery Ejecutar(bool soloAdelante);
  QVariant ParaMotor(const QVariant& v) const;
  void Escribir(bool insertar, bool borrar, const QVariantList& viejos, const QVariantList& nuevos);
  QString FConnectionName;
  TSQLStrings FSQL;
  TParams FParams;
  bool FRequestLive = true;
};

#pragma once
// The module's client dataset: every post and delete goes to the application server at once
// (AutoApply), the target table is named (SMainTable), CommandText and SQL are kept equal, and a
// record the server refuses is shown in the update-error dialog by default.
#include <QStringList>

#include "ClientDataSet.h"
#include "DataSource.h"

// The statement as lines, the platform's string list: Text is every line followed by CR LF.
class TSQLStrings {
 public:
  QString Text() const;
  void SetText(const QString& text);
  const QStringList& Lines() const { return FLineas; }
  void Assign(const QStringList& lines);
  void Add(const QString& line);
  void Clear();
  void BeginUpdate() { ++FActualizando; }
  void EndUpdate();
  std::function<void()> OnChange;

  static QStringList Partir(const QString& text);

 private:
  void Cambio();
  QStringList FLineas;
  int FActualizando = 0;
};

class SClientDataSet : public TClientDataSet {
  Q_OBJECT
 public:
  explicit SClientDataSet(QObject* owner = nullptr);
  ~SClientDataSet() override;
  QString ClassName() const override { return QStringLiteral("SClientDataSet"); }

  bool AutoApply() const { return FAutoApply; }
  void SetAutoApply(bool v) { FAutoApply = v; }
  // Accepted from stored forms; they always read 0 / empty.
  int Company() const { return 0; }
  void SetCompany(int) {}
  QString Criteria() const { return QString(); }
  void SetCriteria(const QString&) {}
  QString SortCriteria() const { return QString(); }
  void SetSortCriteria(const QString&) {}
  const QString& SMainTable() const { return FSMainTable; }
  void SetSMainTable(const QString& t) { FSMainTable = t; }
  bool SAuditFields() const { return FSAuditFields; }
  void SetSAuditFields(bool v) { FSAuditFields = v; }
  bool DebugMode() const { return FDebugMode; }
  void SetDebugMode(bool v) { FDebugMode = v; }
  QString CriteriaCR;
  QString SUser;

  // The statement as lines, kept equal to CommandText.
  TSQLStrings& SQL() { return FSQL; }
  const TSQLStrings& SQL() const { return FSQL; }
  void SetSQL(const QStringList& lines);

  void SetCommandText(const QString& text) override;
  void Loaded() override;
  void Post() override;
  QString MainTableName() const override { return FSMainTable.trimmed(); }

  // Reconcile handlers with the platform's signature, for forms to call from their own.
  void DialogReconcileError(TClientDataSet& DataSet, EReconcileError& E, TUpdateKind UpdateKind, TReconcileAction& Action);
  void QuorvexReconcileError(TClientDataSet& DataSet, EReconcileError& E, TUpdateKind UpdateKind, TReconcileAction& Action);

 protected:
  void InternalDelete() override;

 private:
  void ApplyIfAuto();
  void DevolverBorrados();
  bool FAutoApply = true;
  QString FSMainTable;
  bool FSAuditFields = false;
  bool FDebugMode = false;
  TSQLStrings FSQL;
  bool FSincronizando = false;
};

// A data source that also names the navigator bar that shows it (only stored).
class SDataSource : public TDataSource {
  Q_OBJECT
 public:
  explicit SDataSource(QObject* owner = nullptr) : TDataSource(owner) {}
  QObject* SNavigator() const { return FSNavigator; }
  void SetSNavigator(QObject* n) { FSNavigator = n; }

 private:
  QPointer<QObject> FSNavigator;
};

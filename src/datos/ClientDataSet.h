#pragma once
// The platform's client dataset: records from a named provider of an application server (all at
// once, on demand in packets, or the structure only), a change log of every post and delete that
// ApplyUpdates sends back as a delta, per-record reconciling of what the server refused, in-memory
// tables and the client-dataset XML file format.
#include <QByteArray>
#include <QPointer>
#include <QString>
#include <functional>

#include "DataSet.h"
#include "Excepciones.h"
#include "IAppServer.h"
#include "Params.h"
#include "RemoteServer.h"

class TClientDataSet;

// What to do with a record the server refused.
enum class TReconcileAction {
  raSkip,     // leave the change in the log and go on
  raAbort,    // stop reconciling; this and the remaining changes stay in the log
  raMerge,    // take the server's current record as the original and keep the changes on top
  raCorrect,  // keep the values as corrected in the handler (NewValue), still in the log
  raCancel,   // revert the record to its original values
  raRefresh,  // revert and take the server's current values
};

// The server's refusal of one record.
class EReconcileError : public EDatabaseError {
 public:
  EReconcileError(QString message, int errorCode, QString context = {})
      : EDatabaseError(std::move(message)), FErrorCode(errorCode), FContext(std::move(context)) {}
  QString ClassName() const override { return QStringLiteral("EReconcileError"); }
  // 1 row changed or removed by another user, 2 engine error, 3 refused by the server.
  int ErrorCode() const { return FErrorCode; }
  const QString& Context() const { return FContext; }

 private:
  int FErrorCode;
  QString FContext;
};

using TReconcileErrorEvent =
    std::function<void(TClientDataSet& DataSet, EReconcileError& E, TUpdateKind UpdateKind, TReconcileAction& Action)>;
using TRemoteEvent = std::function<void(TClientDataSet& Sender)>;

class TClientDataSet : public TDataSet {
  Q_OBJECT
 public:
  explicit TClientDataSet(QObject* owner = nullptr);
  ~TClientDataSet() override;
  QString ClassName() const override { return QStringLiteral("TClientDataSet"); }

  // ---- provider
  const QString& CommandText() const { return FCommandText; }
  virtual void SetCommandText(const QString& text);
  TParams& Params() { return FParams; }
  const TParams& Params() const { return FParams; }
  void SetParams(const TParams& p) { FParams = p; }
  const QString& ProviderName() const { return FProviderName; }
  void SetProviderName(const QString& name);
  TCustomRemoteServer* RemoteServer() const { return FRemoteServer.data(); }
  void SetRemoteServer(TCustomRemoteServer* server);
  // The remote server's interface; raises when there is no remote server or it is not connected.
  IAppServer* AppServer() const;
  // -1: every record at open; N > 0: N at a time, more on demand; 0: the structure only.
  int PacketRecords() const { return FPacketRecords; }
  void SetPacketRecords(int n) { FPacketRecords = n < -1 ? -1 : n; }
  bool FetchOnDemand() const { return FFetchOnDemand; }
  void SetFetchOnDemand(bool v) { FFetchOnDemand = v; }
  // Fetches the next packet from the provider; returns the number of records added.
  int GetNextPacket();
  bool CanFetchMore() const override;
  // All records of the provider's answer are here.
  bool AllFetched() const { return FAllFetched; }
  TUpdateMode UpdateMode() const { return FUpdateMode; }
  void SetUpdateMode(TUpdateMode m) { FUpdateMode = m; }

  // ---- change log
  bool LogChanges() const { return TDataSet::LogChanges(); }
  void SetLogChanges(bool v) { TDataSet::SetLogChanges(v); }
  // Number of records with changes not yet applied (inserted, modified or deleted).
  qint64 ChangeCount() const { return ChangedRecordCount(); }
  // The changes as the provider receives them, in the order they were made.
  TDelta Delta() const;
  // Sends the changes; returns the number of records the server refused (see TReconcileAction).
  int ApplyUpdates(int MaxErrors);
  // What the server took since the dataset was opened: records inserted less records deleted.
  qint64 NetoAplicado() const { return FNetoAplicado; }
  // Drops every change, back to the records as loaded.
  void CancelUpdates();
  // Drops the changes of the current record.
  void RevertRecord();
  // Takes every change as applied: current values become the original ones.
  void MergeChangeLog();
  // The change log's id of the current record (0 when none), and whether the record with that id
  // still has a change the server has not taken (inserted, modified or deleted).
  qint64 IdRegistroActual() const { return CurrentRecordId(); }
  bool CambioPendiente(qint64 id) const { return id != 0 && ChangedRecordIds().contains(id); }
  // The table the delta goes to; empty: the provider decides.
  virtual QString MainTableName() const { return QString(); }

  // ---- files (the client-dataset XML format)
  void SaveToFile(const QString& fileName);
  void LoadFromFile(const QString& fileName);
  QByteArray XMLData();
  void SetXMLData(const QByteArray& xml);

  // ---- events
  TRemoteEvent BeforeGetRecords, AfterGetRecords;
  TRemoteEvent BeforeApplyUpdates, AfterApplyUpdates;
  TReconcileErrorEvent OnReconcileError;

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  void InternalRefresh() override;
  int InternalFetchMore() override;

 private:
  TDataPacket Fetch(int count, int options);
  // Ids of the records in the change log (inserted, modified, deleted).
  QList<qint64> ChangedRecordIds() const;
  void InstallPacket(TDataPacket&& p);
  void Reconcile(const TDelta& delta, const TApplyResult& result);
  // The scroll events, when the cursor is no longer on the record `antes` (its change log id).
  void CursorMovido(qint64 antes);
  static TFieldDefs DefsFromPacket(const QList<TPacketField>& fields);

  QString FCommandText;
  TParams FParams;
  QString FProviderName;
  QPointer<TCustomRemoteServer> FRemoteServer;
  int FPacketRecords = -1;
  bool FFetchOnDemand = true;
  bool FAllFetched = true;
  bool FProviderOpen = false;
  QString FCursor;  // the handle of this dataset's open cursor on the server (empty: none, or a server without handles)
  TUpdateMode FUpdateMode = TUpdateMode::upWhereAll;
  qint64 FNetoAplicado = 0;
};

// The XML form of a client dataset (used by SaveToFile/LoadFromFile, also for tools).
struct TXmlPacket {
  TFieldDefs Fields;
  QStringList PrimaryKey;  // field names of the primary index
  struct TRow {
    QVariantList Values;
    QVariantList Old;  // modified rows: the original values
    TUpdateStatus Status = TUpdateStatus::usUnmodified;
    quint64 Seq = 0;  // order of the change in the change log (PARAMS CHANGE_LOG)
  };
  QList<TRow> Rows;
};
QByteArray WriteXmlPacket(const TXmlPacket& p);
// Raises EDatabaseError saying what is wrong (and where) when `xml` is not such a packet.
TXmlPacket ReadXmlPacket(const QByteArray& xml);

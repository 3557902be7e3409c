#pragma once
// The platform's dataset: records held in memory, a cursor with the platform's states and events,
// fields over the active record, calculated and lookup fields, filters, a client index, bookmarks
// and the change log that client datasets send to their provider.
//
// Records are kept as they come from a data packet (one QVariantList per record, moved in, never
// copied per field); calculated fields are computed only for the current record and for the rows a
// grid asks for, so opening a large packet costs little more than receiving it.
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <vector>

#include "Campos.h"
#include "Excepciones.h"

class TDataSet;
class TDataSource;

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsCalcFields, dsFilter };

// What a dataset tells its data sources (and through them the data links of the controls).
enum class TDataEvent {
  deFieldChange,      // info: the field
  deRecordChange,     // the current record changed as a whole (info: null)
  deDataSetChange,    // records were added, removed, reordered or reloaded
  deDataSetScroll,    // the cursor moved
  deLayoutChange,     // field properties shown by controls changed (visibility, labels)
  deUpdateRecord,     // controls must write their pending edits into the fields
  deUpdateState,      // State changed (also open and close)
  deCheckBrowseMode,  // leaving edit: controls must finish their editing
  deFieldListChange,  // fields were added or removed
  deFocusControl,     // info: the field whose control should take the focus
};

enum class TUpdateStatus { usUnmodified, usModified, usInserted, usDeleted };

enum TLocateOption : int { loCaseInsensitive = 0x1, loPartialKey = 0x2 };
using TLocateOptions = int;

enum TIndexOption : int { ixPrimary = 0x1, ixUnique = 0x2, ixDescending = 0x4, ixCaseInsensitive = 0x8 };

struct TIndexDef {
  QString Name;
  QString Fields;  // ';'-separated
  int Options = 0;
  bool operator==(const TIndexDef&) const = default;
};

class TIndexDefs {
 public:
  int Count() const { return int(FItems.size()); }
  const TIndexDef& operator[](int i) const { return FItems[i]; }
  const QList<TIndexDef>& Items() const { return FItems; }
  void Add(const QString& name, const QString& fields, int options);
  void Clear() { FItems.clear(); }
  const TIndexDef* Find(const QString& name) const;  // case-insensitive
  // The first index that is primary or unique (the key of the records); nullptr when none.
  const TIndexDef* PrimaryOrUnique() const;

 private:
  QList<TIndexDef> FItems;
};

// A position in a dataset that survives inserts, deletes and re-sorting.
class TBookmark {
 public:
  TBookmark() = default;
  bool IsValid() const { return FId != 0; }
  bool operator==(const TBookmark&) const = default;

 private:
  friend class TDataSet;
  explicit TBookmark(qint64 id) : FId(id) {}
  qint64 FId = 0;
};

// The dataset's field list (TDataSet::Fields()).
class TFields {
 public:
  int Count() const { return int(FList.size()); }
  TField* operator[](int i) const { return FList[i]; }
  TField* FindField(const QString& name) const;
  TField* FieldByName(const QString& name) const;  // raises the field-not-found error
  int IndexOf(const TField* f) const { return int(FList.indexOf(const_cast<TField*>(f))); }
  // Frees every field (the dataset must be closed).
  void Clear();
  QList<TField*>::const_iterator begin() const { return FList.cbegin(); }
  QList<TField*>::const_iterator end() const { return FList.cend(); }
  const QList<TField*>& List() const { return FList; }

 private:
  friend class TDataSet;
  friend class TField;
  explicit TFields(TDataSet* ds) : FDataSet(ds) {}
  TDataSet* FDataSet;
  QList<TField*> FList;
  mutable QHash<QString, TField*> FByName;  // upper-cased names; rebuilt when empty
};

using TDataSetNotifyEvent = std::function<void(TDataSet& DataSet)>;
using TFilterRecordEvent = std::function<void(TDataSet& DataSet, bool& Accept)>;

class TDataSet : public QObject {
  Q_OBJECT
 public:
  explicit TDataSet(QObject* owner = nullptr);
  ~TDataSet() override;

  virtual QString ClassName() const { return QStringLiteral("TDataSet"); }

  // ---- opening and closing
  bool Active() const { return FState != TDataSetState::dsInactive; }
  void SetActive(bool value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TDataSetState State() const { return FState; }
  bool IsEmpty() const;
  // Stored-form loading: properties set between BeginLoading and Loaded are taken as stored values.
  bool Loading() const { return FLoading; }
  void BeginLoading() { FLoading = true; }
  virtual void Loaded();

  // ---- structure
  TFieldDefs& FieldDefs() { return FFieldDefs; }
  const TFieldDefs& FieldDefs() const { return FFieldDefs; }
  TFields& Fields() { return FFields; }
  const TFields& Fields() const { return FFields; }
  int FieldCount() const { return FFields.Count(); }
  TField* FindField(const QString& name) const { return FFields.FindField(name); }
  // Raises "<DataSetName>: Field '<FIELD>' not found" when absent.
  TField* FieldByName(const QString& name) const { return FFields.FieldByName(name); }
  QStringList FieldNames() const;
  // True when the fields were made from the data's structure at open (no persistent fields).
  bool DefaultFields() const { return FDefaultFields; }
  // Values of several fields ("A;B") as a list, of one field as its value.
  QVariant FieldValues(const QString& fieldNames) const;
  void SetFieldValues(const QString& fieldNames, const QVariant& values);

  // An in-memory table on FieldDefs (or, when FieldDefs is empty, on the persistent data fields).
  void CreateDataSet();
  // Removes every record (and the change log).
  void EmptyDataSet();

  // Client index: records kept ordered by these fields ("A; B;C").
  const QString& IndexFieldNames() const { return FIndexFieldNames; }
  void SetIndexFieldNames(const QString& names);
  TIndexDefs& IndexDefs() { return FIndexDefs; }
  const TIndexDefs& IndexDefs() const { return FIndexDefs; }

  // ---- navigation (each move runs BeforeScroll and AfterScroll)
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  int MoveBy(int distance);
  bool Bof() const { return FBof; }
  bool Eof() const { return FEof; }
  // 1-based position among the records that pass the filter; -1 when there is none (or inserting).
  int RecNo() const;
  void SetRecNo(int recNo);
  int RecordCount() const;
  TBookmark GetBookmark() const;
  TBookmark Bookmark() const { return GetBookmark(); }
  void GotoBookmark(const TBookmark& b);  // raises "Record not found" when it is gone
  void SetBookmark(const TBookmark& b) { GotoBookmark(b); }
  bool BookmarkValid(const TBookmark& b) const;
  int CompareBookmarks(const TBookmark& a, const TBookmark& b) const;
  // Moves to the first record whose fields equal `keyValues` (one value, or a list for several fields).
  bool Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options = 0);
  // The result fields' values of the first matching record (a list for several), without moving; null when none.
  QVariant Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields);
  // Reloads the records (subclasses: from their provider) and keeps the position where it can.
  void Refresh();
  // Recomputes the current record's calculated fields and tells the controls.
  void Resync();

  // ---- editing
  void Edit();
  void Insert();
  void Append();
  virtual void Post();
  void Cancel();
  void Delete();
  void InsertRecord(const QVariantList& values);
  void AppendRecord(const QVariantList& values);
  // Posts a modified record and cancels an unmodified one (before scrolling, closing, ...).
  void CheckBrowseMode();
  // Asks the controls to write their pending edits into the fields.
  void UpdateRecord();
  // Sets every field of the edited record to null.
  void ClearFields();
  bool Modified() const { return FModified; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v) { FReadOnly = v; }
  virtual bool CanModify() const { return !FReadOnly; }
  bool AutoCalcFields() const { return FAutoCalcFields; }
  void SetAutoCalcFields(bool v) { FAutoCalcFields = v; }

  // ---- filters
  bool Filtered() const { return FFiltered; }
  void SetFiltered(bool v);
  // Evaluates OnFilterRecord again (after the handler or what it reads changed).
  void Refilter();

  // ---- data-aware controls
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return FDisableCount > 0; }

  // ---- change log
  TUpdateStatus UpdateStatus() const;

  // ---- random access for grids (rows in display order, the record being inserted included);
  // nothing moves and no event runs except the calculated-fields and get-text handlers.
  int DisplayRowCount() const;
  int DisplayCurrentRow() const;  // -1 when there is no current record
  QVariant ValueAt(int row, const TField* f);
  TBookmark BookmarkAt(int row) const;  // invalid for the record being inserted
  QString TextAt(int row, const TField* f, bool displayText);
  // More records can be fetched from the provider on demand.
  virtual bool CanFetchMore() const { return false; }
  // Fetches the next packet; returns the number of records added.
  int FetchMore();

  // ---- events
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent BeforeRefresh, AfterRefresh;
  TDataSetNotifyEvent OnNewRecord, OnCalcFields;
  TFilterRecordEvent OnFilterRecord;

  // Raises EDatabaseError with the platform's "<Name>: " prefix.
  [[noreturn]] void DatabaseError(const QString& message) const;

  // ---- used by fields and data sources
  const QVariant& GetFieldValue(const TField* f) const;
  void SetFieldValue(TField* f, const QVariant& v);
  QVariant GetOldValue(const TField* f) const;
  QVariant GetNewValue(const TField* f) const;
  void SetNewValue(TField* f, const QVariant& v);
  QVariant GetCurValue(const TField* f) const;
  void DataEvent(TDataEvent event, const void* info = nullptr);
  void RegisterDataSource(TDataSource* ds);
  void UnregisterDataSource(TDataSource* ds);
  // A field's list entry changed (name, kind, visibility, label).
  void FieldChanged(TField* f, bool layoutOnly);

  // The last structural change of the display rows, read by item models when deDataSetChange arrives.
  struct TRowChange {
    enum TKind { Reset, Inserted, Removed, None } Kind = Reset;
    int Row = -1;
    int Count = 1;
  };
  const TRowChange& LastRowChange() const { return FLastRowChange; }

 protected:
  // One stored record: its values (one per field definition) and its change-log state.
  struct TRecord {
    QVariantList Values;
    QVariantList Old;  // the values as loaded, while the record is modified or deleted
    qint64 Id = 0;     // stable: bookmarks and the change log's record id
    quint64 Seq = 0;   // order in which the record entered the change log
    TUpdateStatus Status = TUpdateStatus::usUnmodified;
  };

  // ---- hooks for subclasses
  // Prepares the data: calls SetData (the base uses what CreateDataSet or LoadFromFile prepared).
  virtual void InternalOpen();
  virtual void InternalClose();
  // Writes the edited record into the records (with the change log when LogChanges).
  virtual void InternalPost();
  // Removes the current record (logged as a deletion when LogChanges).
  virtual void InternalDelete();
  // Reloads the records; the base keeps them.
  virtual void InternalRefresh() {}
  // Fetches more records (calling AddRecords); returns how many were added.
  virtual int InternalFetchMore() { return 0; }

  // Installs the structure and the records of an opening dataset (records of status usDeleted go
  // to the change log's deletions).
  void SetData(const TFieldDefs& defs, std::vector<TRecord>&& records);
  // Data for the next Open (CreateDataSet, LoadFromFile): InternalOpen of the base installs it.
  void PrepareData(const TFieldDefs& defs, std::vector<TRecord>&& records);
  bool HasPreparedData() const { return FPrepared; }
  // Appends fetched rows (moved in) and keeps the index order; returns how many.
  int AddRecords(QList<QVariantList>&& rows);
  // Replaces the records of an open dataset (refresh), keeping the cursor on the same record id
  // or, failing that, the same position.
  void ReplaceRecords(std::vector<TRecord>&& records);
  qint64 NewRecordId() { return ++FLastId; }
  quint64 NewChangeSeq() { return ++FLastSeq; }

  std::vector<TRecord>& Records() { return FRecords; }
  const std::vector<TRecord>& Records() const { return FRecords; }
  std::vector<TRecord>& DeletedRecords() { return FDeleted; }
  const std::vector<TRecord>& DeletedRecords() const { return FDeleted; }
  // The record under the cursor (nullptr when none or inserting).
  TRecord* CurrentRecord();
  const TRecord* CurrentRecord() const;
  int IndexOfRecordId(qint64 id) const;  // in Records(), -1 when absent
  int ChangedRecordCount() const;        // the change log's size
  bool LogChanges() const { return FLogChanges; }
  void SetLogChanges(bool v) { FLogChanges = v; }
  // Restores a record of the change log to its original values (an inserted record goes).
  void RevertRecordId(qint64 id);
  // Forgets the change log entry of a record: its current values become its original ones.
  void MergeRecordId(qint64 id);
  // Moves the cursor onto a record by id without scroll events (used by reconciling).
  bool PositionOnRecordId(qint64 id);
  // While editing: takes the stored values of the current record again (they changed underneath).
  void ReloadEditBuffer();
  // While editing: the columns that differ between `before` and `after` take `after`'s values.
  void PatchEditBuffer(const QVariantList& before, const QVariantList& after);
  qint64 CurrentRecordId() const;  // 0 when none
  // Structure changed after records were reordered or removed: rebuilds the view and tells the controls.
  void RecordsChanged(bool keepCurrentId = true);

  // Reads fields from `rec` (values and calculated values) instead of the current record, until
  // the matching PopActiveRecord. Used to show, filter, look up and reconcile other records.
  void PushActiveRecord(const QVariantList* values, QVariantList* calc);
  void PopActiveRecord();
  // Values taking part in a reconcile: the record's new, old and server's current values.
  void SetReconcileValues(QVariantList* newValues, const QVariantList* oldValues, const QVariantList* curValues);

  const QList<TField*>& CalcFieldList() const { return FCalcFields; }
  void NotifyRows(TRowChange::TKind kind, int row = -1, int count = 1);

  void CheckActive() const;
  void CheckInactive() const;
  TDataSetState SetTempState(TDataSetState s);
  void RestoreState(TDataSetState s);

 private:
  friend class TFields;
  friend class TField;

  struct TActive {
    const QVariantList* Values;
    QVariantList* Calc;
  };

  void OpenCursor();
  void CloseCursor();
  void BindFields();
  void SetState(TDataSetState s);
  void DoEvent(const TDataSetNotifyEvent& e) {
    if (e) e(*this);
  }
  void DoBeforeScroll() { DoEvent(BeforeScroll); }
  void DoAfterScroll() { DoEvent(AfterScroll); }
  void BeginInsertAppend(bool append);
  void SortRecords();
  void RebuildView();
  bool PassesFilter(const TRecord& r);
  int ViewCount() const { return FUseView ? int(FView.size()) : int(FRecords.size()); }
  int ViewToRecord(int pos) const { return FUseView ? FView[pos] : pos; }
  int ViewPosOfRecordIndex(int recIndex) const;
  int ViewPosOfId(qint64 id) const;
  // Moves the cursor to view position `pos` (clamped), without events.
  void SetCurrentPos(int pos);
  bool FetchUntil(int viewCount);  // fetches until the view has `viewCount` rows (or no more)
  void FetchAll();
  // Rows appended in one go (a packet, or every packet of FetchAll): where the cursor and the
  // records stood before them.
  struct TLote {
    qint64 IdActual = 0;
    size_t Registros = 0;
    int Vista = 0;
  };
  TLote EmpezarLote() const;
  // Puts the records appended since `desde` in index order among the others (stable).
  void OrdenarDesde(size_t desde);
  void TerminarLote(const TLote& lote);
  bool FEnLote = false;  // FetchAll is appending: order and announce at its end
  int CompareRecords(const QVariantList& a, const QVariantList& b) const;
  int SortedInsertPos(const QVariantList& values, int skipIndex) const;
  void PlaceRecord(int recIndex);  // moves a posted record to its index position
  void CalculateFields(const QVariantList* values, QVariantList& calc);
  void RecalcCurrent();
  const QVariantList* DisplayRowValues(int row, QVariantList& calc);
  bool MatchRecord(const QVariantList* values, QVariantList* calc, const QList<TField*>& fields,
                   const QVariantList& keys, TLocateOptions options);
  QList<TField*> FieldList(const QString& names) const;
  QVariantList KeyList(const QVariant& keyValues, int count) const;
  void CheckRequiredFields();
  void NotifyDataSources(TDataEvent event, const void* info);

  TDataSetState FState = TDataSetState::dsInactive;
  bool FLoading = false;
  TFieldDefs FFieldDefs;
  TFields FFields{this};
  QList<TField*> FCalcFields;  // calculated and lookup fields, in field order
  bool FDefaultFields = false;
  TIndexDefs FIndexDefs;
  QString FIndexFieldNames;
  QList<int> FIndexColumns;  // record columns of the index fields

  std::vector<TRecord> FRecords;  // in index order
  std::vector<TRecord> FDeleted;  // deletions kept for the change log
  bool FPrepared = false;         // CreateDataSet or a subclass prepared data for the next open
  TFieldDefs FPreparedDefs;
  std::vector<TRecord> FPreparedRecords;
  qint64 FLastId = 0;
  quint64 FLastSeq = 0;
  bool FLogChanges = false;

  bool FFiltered = false;
  bool FUseView = false;
  std::vector<int> FView;  // record indexes that pass the filter

  int FCurrent = -1;  // view position of the current record
  bool FBof = true, FEof = true;
  QVariantList FCurCalc;  // calculated values of the current record

  QVariantList FEditValues, FEditCalc;  // the record being edited or inserted
  int FInsertPos = -1;                  // view position of the record being inserted
  int FInsertReturn = -1;               // where the cursor goes back on Cancel
  bool FModified = false;
  bool FReadOnly = false;
  bool FAutoCalcFields = true;

  std::vector<TActive> FActiveStack;
  QVariantList* FReconcileNew = nullptr;
  const QVariantList* FReconcileOld = nullptr;
  const QVariantList* FReconcileCur = nullptr;

  QHash<qint64, QVariantList> FCalcCache;  // record id -> calculated values, for grids

  int FDisableCount = 0;
  TDataSetState FDisableState = TDataSetState::dsInactive;
  bool FPendingChange = false;
  QList<TDataSource*> FDataSources;
  TRowChange FLastRowChange;
};

// Restores the cursor of a dataset to a bookmark when it goes out of scope, with controls disabled
// meanwhile (exports and reports walk the records this way).
class TDataSetWalk {
 public:
  explicit TDataSetWalk(TDataSet& ds);
  ~TDataSetWalk();
  TDataSetWalk(const TDataSetWalk&) = delete;
  TDataSetWalk& operator=(const TDataSetWalk&) = delete;

 private:
  TDataSet& FDataSet;
  TBookmark FBookmark;
};

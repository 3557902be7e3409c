#include "ClientDataSet.h"

#include <QSet>
#include <algorithm>

namespace {
// An invalid variant and a typed null both count as null.
bool IsNullValue(const QVariant& v) { return !v.isValid() || v.isNull(); }
}  // namespace

TClientDataSet::TClientDataSet(QObject* owner) : TDataSet(owner) { TDataSet::SetLogChanges(true); }

// Catches everything, unlike InternalClose, because an exception leaving a destructor ends the
// program.
TClientDataSet::~TClientDataSet() {
  // The provider's open cursor is released with the dataset.
  if (FProviderOpen) {
    try {
      if (FRemoteServer && FRemoteServer->Connected()) FRemoteServer->AppServer()->AS_CloseProvider(FProviderName, FCursor);
    } catch (...) {
    }
  }
}

void TClientDataSet::SetCommandText(const QString& text) { FCommandText = text; }

void TClientDataSet::SetProviderName(const QString& name) {
  // The unchanged name returns before CheckInactive, so assigning it again to an open dataset does
  // not raise.
  if (name == FProviderName) return;
  CheckInactive();
  FProviderName = name;
}

void TClientDataSet::SetRemoteServer(TCustomRemoteServer* server) {
  if (server == FRemoteServer.data()) return;
  CheckInactive();
  FRemoteServer = server;
}

IAppServer* TClientDataSet::AppServer() const {
  if (!FRemoteServer) DatabaseError(QStringLiteral("Missing RemoteServer"));
  return FRemoteServer->AppServer();
}

// ======================================================================== records from the provider

TFieldDefs TClientDataSet::DefsFromPacket(const QList<TPacketField>& fields) {
  // Three columns named ID become ID, ID_1 and ID_2: each try starts again from the packet's name,
  // so suffixes do not pile up, and a number already taken is skipped.
  TFieldDefs defs;
  for (const TPacketField& f : fields) {
    TFieldDef d;
    d.Name = f.Name;
    // A join may repeat a column name: the repeats are numbered, as the platform does.
    for (int k = 1; defs.IndexOf(d.Name) >= 0; ++k) d.Name = f.Name + QLatin1Char('_') + QString::number(k);
    d.DataType = f.DataType;
    d.Size = f.Size;
    d.Precision = f.Precision;
    d.Required = f.Required;
    d.ProviderFlags = f.ProviderFlags;
    d.Origin = f.Origin;
    defs.Add(d);
  }
  return defs;
}

// Makes one request, or for a negative count as many as it takes to reach the end of the data. The
// two events run once around the whole series, and AfterGetRecords runs before the caller has
// installed the rows. If a request raises, AfterGetRecords is not called.
TDataPacket TClientDataSet::Fetch(int count, int options) {
  if (FProviderName.trimmed().isEmpty()) DatabaseError(QStringLiteral("Missing data provider or data packet"));
  IAppServer* srv = AppServer();
  if (BeforeGetRecords) BeforeGetRecords(*this);
  // Taken after BeforeGetRecords, so parameters set by that handler go with this request; the
  // follow-up requests reuse the same copy.
  const TPacketParams params = FParams.ToPacketParams();
  // The dataset reads its own cursor: an open replaces its previous one and keeps the new handle.
  TDataPacket p = srv->AS_GetRecords(FProviderName, count, options, FCommandText, params, FCursor);
  // All the rows means all of them, also when the server sends a large answer in parts.
  while (count < 0 && !p.Eof && !(options & grMetaDataOnly)) {
    // The follow-ups pass options 0: grReset belongs to the first request only, and these read on
    // from the cursor in FCursor.
    TDataPacket resto = srv->AS_GetRecords(FProviderName, -1, 0, FCommandText, params, FCursor);
    // Without this check, a server that kept sending empty parts without Eof would hold the loop
    // forever.
    if (resto.Rows.isEmpty() && !resto.Eof)
      DatabaseError(QStringLiteral("The application server sent no rows and no end of data for provider \"%1\"").arg(FProviderName));
    p.Rows.append(std::move(resto.Rows));
    p.Eof = resto.Eof;
  }
  if (AfterGetRecords) AfterGetRecords(*this);
  return p;
}

// Replaces the index definitions as well as the rows, so reopening does not pile up indexes. Key
// columns ID and LINEA give one PRIMARY index over "ID;LINEA"; with no key column there is no
// index, and InternalRefresh then cannot look for the record by key.
void TClientDataSet::InstallPacket(TDataPacket&& p) {
  const TFieldDefs defs = DefsFromPacket(p.Fields);
  IndexDefs().Clear();
  QStringList keys;
  for (const TPacketField& f : p.Fields)
    if (f.IsKey()) keys << f.Name;
  if (!keys.isEmpty()) IndexDefs().Add(QStringLiteral("PRIMARY"), keys.join(QLatin1Char(';')), ixPrimary | ixUnique);
  std::vector<TRecord> recs;
  recs.reserve(size_t(p.Rows.size()));
  for (QVariantList& row : p.Rows) {
    TRecord r;
    r.Values = std::move(row);
    recs.push_back(std::move(r));
  }
  p.Rows.clear();
  SetData(defs, std::move(recs));
}

void TClientDataSet::InternalOpen() {
  FNetoAplicado = 0;
  if (HasPreparedData()) {
    FAllFetched = true;
    FProviderOpen = false;
    TDataSet::InternalOpen();
    return;
  }
  if (!FRemoteServer && FProviderName.isEmpty()) DatabaseError(QStringLiteral("Missing data provider or data packet"));
  const int count = FPacketRecords;
  int options = grReset;
  if (count == 0) options |= grMetaDataOnly;
  TDataPacket p = Fetch(count, options);
  FAllFetched = p.Eof || count < 0;
  FProviderOpen = !FAllFetched;
  InstallPacket(std::move(p));
}

void TClientDataSet::InternalClose() {
  if (FProviderOpen) {
    // Cleared before the call, so that if closing fails the destructor does not try again.
    FProviderOpen = false;
    try {
      if (FRemoteServer && FRemoteServer->Connected()) FRemoteServer->AppServer()->AS_CloseProvider(FProviderName, FCursor);
    } catch (const Exception&) {
      // The cursor goes with the server session anyway.
    }
  }
  // Forgetting the handle makes the next open start with none.
  FCursor.clear();
  FAllFetched = true;
}

int TClientDataSet::InternalFetchMore() {
  if (FAllFetched) return 0;
  // With PacketRecords 0 the open brought only the structure, so the next fetch asks for -1, all
  // the rows.
  TDataPacket p = Fetch(FPacketRecords > 0 ? FPacketRecords : -1, 0);
  FAllFetched = p.Eof;
  if (FAllFetched) FProviderOpen = false;
  return AddRecords(std::move(p.Rows));
}

// Governs automatic fetching only; GetNextPacket works with FetchOnDemand off too.
bool TClientDataSet::CanFetchMore() const { return Active() && FFetchOnDemand && !FAllFetched && FPacketRecords > 0; }

int TClientDataSet::GetNextPacket() {
  CheckActive();
  if (FAllFetched) return 0;
  return InternalFetchMore();
}

// Replaces every row but keeps the field and index definitions from the open. Pending changes
// raise first, since they live in the records about to be replaced.
void TClientDataSet::InternalRefresh() {
  if (ChangeCount() > 0) DatabaseError(QStringLiteral("Must apply updates before refreshing data"));
  if (FProviderName.isEmpty()) return;  // an in-memory table holds nothing else
  // Back on the same record by its key (or its position).
  QVariantList key;
  QList<TField*> keyFields;
  if (const TIndexDef* pk = IndexDefs().PrimaryOrUnique()) {
    for (const QString& n : SplitFieldNames(pk->Fields))
      if (TField* f = FindField(n)) keyFields << f;
    for (TField* f : keyFields) key << f->Value();
  }
  // Asks for at least as many rows as are loaded: with packets of 50 and 120 records here it
  // requests 120, with 20 here it requests 50.
  const int count = FPacketRecords == 0 ? 0 : (FPacketRecords < 0 ? -1 : std::max(FPacketRecords, RecordCount()));
  TDataPacket p = Fetch(count, grReset | (count == 0 ? grMetaDataOnly : 0));
  FAllFetched = p.Eof || count < 0;
  FProviderOpen = !FAllFetched;
  std::vector<TRecord> recs;
  recs.reserve(size_t(p.Rows.size()));
  for (QVariantList& row : p.Rows) {
    TRecord r;
    r.Values = std::move(row);
    recs.push_back(std::move(r));
  }
  ReplaceRecords(std::move(recs));
  if (!keyFields.isEmpty()) {
    // Compares key values, as the ids noted before belong to the replaced records. The first match
    // wins; if the record is gone, the position stays where ReplaceRecords left it.
    for (const TRecord& r : Records()) {
      bool same = true;
      for (int i = 0; i < keyFields.size() && same; ++i) {
        const int col = keyFields[i]->FieldNo();
        same = col >= 0 && col < r.Values.size() && r.Values[col] == key[i];
      }
      if (same) {
        PositionOnRecordId(r.Id);
        break;
      }
    }
  }
}

// ======================================================================== change log

TDelta TClientDataSet::Delta() const {
  // The order of the fields here is the order of the values and Changed flags in each row, so a
  // column index means the same in all of them.
  TDelta d;
  d.TableName = MainTableName();
  d.UpdateMode = FUpdateMode;
  const TFieldDefs& defs = FieldDefs();
  for (int i = 0; i < defs.Count(); ++i) {
    const TFieldDef& def = defs[i];
    TPacketField pf;
    pf.Name = def.Name;
    pf.DataType = def.DataType;
    pf.Size = def.Size;
    pf.Precision = def.Precision;
    pf.Required = def.Required;
    pf.Origin = def.Origin;
    pf.ProviderFlags = def.ProviderFlags;
    // The form's field decides how the column is used; the key stays the server's.
    if (TField* f = FindField(def.Name); f && f->IsDataField() && f->FieldNo() == i)
      pf.ProviderFlags = f->ProviderFlags() | (def.ProviderFlags & pfInKey);
    d.Fields << pf;
  }
  struct TEntry {
    quint64 Seq;
    const TRecord* Rec;
  };
  std::vector<TEntry> entries;
  for (const TRecord& r : Records())
    if (r.Status != TUpdateStatus::usUnmodified) entries.push_back({r.Seq, &r});
  for (const TRecord& r : DeletedRecords()) entries.push_back({r.Seq, &r});
  // Changes go in the order they were made, whichever list holds them: a delete with Seq 1
  // precedes an insert with Seq 3, so a key freed and then reused arrives in that order.
  std::stable_sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) { return a.Seq < b.Seq; });
  const int n = defs.Count();
  for (const TEntry& e : entries) {
    const TRecord& r = *e.Rec;
    TDeltaRow row;
    row.RecId = r.Id;
    switch (r.Status) {
      case TUpdateStatus::usInserted:
        row.Kind = TUpdateKind::ukInsert;
        row.NewValues = r.Values;
        row.Changed = QList<bool>(n, false);
        // An insert marks only the columns that have a value: (7, null, "A") gives true, false,
        // true.
        for (int i = 0; i < n && i < r.Values.size(); ++i) row.Changed[i] = !IsNullValue(r.Values[i]);
        break;
      case TUpdateStatus::usModified:
        row.Kind = TUpdateKind::ukModify;
        row.OldValues = r.Old;
        row.NewValues = r.Values;
        row.Changed = QList<bool>(n, false);
        // value(i) yields an invalid variant past the end, so a short row is compared without an
        // index error.
        for (int i = 0; i < n; ++i) row.Changed[i] = r.Old.value(i) != r.Values.value(i);
        break;
      case TUpdateStatus::usDeleted:
        row.Kind = TUpdateKind::ukDelete;
        row.OldValues = r.Old;
        break;
      case TUpdateStatus::usUnmodified:
        // Continues the outer loop, so the row is not added to the delta.
        continue;
    }
    d.Rows << row;
  }
  return d;
}

int TClientDataSet::ApplyUpdates(int MaxErrors) {
  CheckBrowseMode();
  if (ChangeCount() == 0) return 0;
  if (FProviderName.trimmed().isEmpty()) DatabaseError(QStringLiteral("Missing data provider or data packet"));
  IAppServer* srv = AppServer();
  if (BeforeApplyUpdates) BeforeApplyUpdates(*this);
  const TDelta delta = Delta();
  const TApplyResult result = srv->AS_ApplyUpdates(FProviderName, delta, MaxErrors);
  // Nothing written and nothing refused would pass for success while the changes stay pending.
  if (!result.Applied && result.Errors.isEmpty())
    DatabaseError(QStringLiteral("The application server did not apply the changes and reported no error"));
  // What the server wrote leaves the log at once, before any handler can touch the records.
  if (result.Applied) {
    QSet<qint64> failed;
    for (const TUpdateError& e : result.Errors) {
      if (e.RowIndex >= 0 && e.RowIndex < delta.Rows.size()) failed.insert(delta.Rows[e.RowIndex].RecId);
      else failed.insert(e.RecId);
    }
    for (const TDeltaRow& row : delta.Rows)
      if (!failed.contains(row.RecId)) {
        MergeRecordId(row.RecId);
        if (row.Kind == TUpdateKind::ukInsert) ++FNetoAplicado;
        else if (row.Kind == TUpdateKind::ukDelete) --FNetoAplicado;
      }
  }
  RecordsChanged();
  if (AfterApplyUpdates) AfterApplyUpdates(*this);
  Reconcile(delta, result);
  return result.ErrorCount;
}

// For each refusal, finds the record, offers the handler its new, original and server values, then
// carries out the chosen action. Records are looked up by id, as positions can shift between
// errors.
void TClientDataSet::Reconcile(const TDelta& delta, const TApplyResult& result) {
  const int n = FieldDefs().Count();
  for (const TUpdateError& err : result.Errors) {
    const TDeltaRow* row = nullptr;
    if (err.RowIndex >= 0 && err.RowIndex < delta.Rows.size()) row = &delta.Rows[err.RowIndex];
    else
      for (const TDeltaRow& r : delta.Rows)
        if (r.RecId == err.RecId) row = &r;
    if (!row) continue;
    const qint64 id = row->RecId;
    // The record as it stands now (still in the log: nothing of it was merged).
    TRecord* rec = nullptr;
    bool deleted = false;
    if (const int i = IndexOfRecordId(id); i >= 0) rec = &Records()[i];
    else
      for (TRecord& d : DeletedRecords())
        if (d.Id == id) {
          rec = &d;
          deleted = true;
        }
    if (!rec) continue;
    if (!OnReconcileError) continue;  // without a handler the change stays in the log

    const QVariantList before = rec->Values;
    QVariantList newValues = rec->Values;
    // An insert has no original, so the handler sees nulls; the lists are padded to n so every
    // column can be read.
    QVariantList oldValues = row->Kind == TUpdateKind::ukInsert ? QVariantList(n) : rec->Old;
    QVariantList curValues = err.HasCurValues ? err.CurValues : QVariantList(n);
    if (curValues.size() < n) curValues.resize(n);
    if (oldValues.size() < n) oldValues.resize(n);
    EReconcileError e(err.Message, err.ErrorCode);
    TReconcileAction action = TReconcileAction::raSkip;
    if (!deleted) PositionOnRecordId(id);
    QVariantList calc(CalcFieldList().size());
    // A deleted record has no position to move to, so it is made the active record for the
    // handler's duration; each push needs its pop, also when the handler raises.
    if (deleted) PushActiveRecord(&newValues, &calc);
    SetReconcileValues(&newValues, &oldValues, &curValues);
    try {
      OnReconcileError(*this, e, row->Kind, action);
    } catch (...) {
      // The dataset holds pointers to local lists, which must be withdrawn before this method is
      // left.
      SetReconcileValues(nullptr, nullptr, nullptr);
      if (deleted) PopActiveRecord();
      RecordsChanged();
      throw;
    }
    SetReconcileValues(nullptr, nullptr, nullptr);
    if (deleted) PopActiveRecord();
    if (action == TReconcileAction::raAbort) break;

    // Find the record again: the handler may have edited or moved around.
    rec = nullptr;
    if (const int i = IndexOfRecordId(id); i >= 0) rec = &Records()[i];
    else
      for (TRecord& d : DeletedRecords())
        if (d.Id == id) rec = &d;
    if (!rec) continue;
    // Noted before the action runs, since Cancel changes the state.
    const bool editingIt = State() == TDataSetState::dsEdit && CurrentRecordId() == id;
    switch (action) {
      case TReconcileAction::raSkip:
      case TReconcileAction::raAbort:
        break;
      case TReconcileAction::raCorrect:
        rec->Values = newValues;
        break;
      case TReconcileAction::raCancel:
        if (State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert) Cancel();
        RevertRecordId(id);
        break;
      case TReconcileAction::raMerge:
        // Example: original (7, "A", 10), ours (7, "B", 10), server (7, "A", 12). The values
        // become (7, "B", 12) and the original (7, "A", 12), so the next delta marks only the
        // second column. A refused delete just gets the new original.
        if (err.HasCurValues && row->Kind != TUpdateKind::ukInsert) {
          if (row->Kind == TUpdateKind::ukModify)
            for (int i = 0; i < n && i < rec->Values.size(); ++i)
              if (!(i < row->Changed.size() && row->Changed[i])) rec->Values[i] = curValues[i];
          rec->Old = curValues;
        }
        break;
      case TReconcileAction::raRefresh:
        if (State() == TDataSetState::dsInsert) Cancel();
        if (err.HasCurValues && row->Kind != TUpdateKind::ukInsert) {
          // Reverting comes first because it restores the original values and would overwrite the
          // server's.
          RevertRecordId(id);
          if (const int i = IndexOfRecordId(id); i >= 0) Records()[i].Values = curValues;
        } else {
          // Not on the server (any more): the record goes.
          RevertRecordId(id);
          if (const int i = IndexOfRecordId(id); i >= 0) {
            // The edit ends before the record is erased, so none is left open on a record that is
            // gone.
            if (editingIt) Cancel();
            Records().erase(Records().begin() + i);
          }
        }
        break;
    }
    RecordsChanged();
    if (editingIt && State() == TDataSetState::dsEdit && CurrentRecordId() == id) {
      // The handler left the record in edit: what the action changed reaches the edit, and what
      // was typed there (corrections) is kept; a refresh takes the server's record as it is.
      if (action == TReconcileAction::raRefresh) {
        ReloadEditBuffer();
      } else if (const int i = IndexOfRecordId(id); i >= 0) {
        PatchEditBuffer(before, Records()[i].Values);
      }
    }
  }
}

// Returns a copy of the ids because callers then revert or merge, which changes the very lists
// walked here.
QList<qint64> TClientDataSet::ChangedRecordIds() const {
  QList<qint64> ids;
  for (const TRecord& r : Records())
    if (r.Status != TUpdateStatus::usUnmodified) ids << r.Id;
  for (const TRecord& r : DeletedRecords()) ids << r.Id;
  return ids;
}

void TClientDataSet::CancelUpdates() {
  CheckActive();
  if (State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert) Cancel();
  const qint64 antes = CurrentRecordId();
  for (qint64 id : ChangedRecordIds()) RevertRecordId(id);
  RecordsChanged();
  CursorMovido(antes);
}

void TClientDataSet::RevertRecord() {
  CheckActive();
  if (State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert) Cancel();
  const qint64 id = CurrentRecordId();
  if (!id) return;
  RevertRecordId(id);
  RecordsChanged();
  CursorMovido(id);
}

void TClientDataSet::CursorMovido(qint64 antes) {
  // A reverted insert takes the cursor to another record: what follows the cursor (a detail's
  // rows) follows it there.
  if (CurrentRecordId() != antes && AfterScroll) AfterScroll(*this);
}

// Nothing is sent to the server: the merged changes leave the log and later ApplyUpdates calls
// will not include them.
void TClientDataSet::MergeChangeLog() {
  CheckActive();
  for (qint64 id : ChangedRecordIds()) MergeRecordId(id);
  RecordsChanged();
}

// ======================================================================== files

QByteArray TClientDataSet::XMLData() {
  CheckBrowseMode();
  TXmlPacket p;
  p.Fields = FieldDefs();
  if (const TIndexDef* pk = IndexDefs().PrimaryOrUnique()) p.PrimaryKey = SplitFieldNames(pk->Fields);
  for (const TRecord& r : Records()) {
    TXmlPacket::TRow row;
    row.Values = r.Values;
    row.Old = r.Old;
    row.Status = r.Status;
    row.Seq = r.Seq;
    p.Rows << row;
  }
  for (const TRecord& r : DeletedRecords()) {
    TXmlPacket::TRow row;
    // A deleted row travels with its original in Values; SetXMLData copies it back to Old.
    row.Values = r.Old;
    row.Status = TUpdateStatus::usDeleted;
    row.Seq = r.Seq;
    p.Rows << row;
  }
  return WriteXmlPacket(p);
}

void TClientDataSet::SetXMLData(const QByteArray& xml) {
  // Parsed before closing, so a malformed packet raises while the current data is still open.
  TXmlPacket p = ReadXmlPacket(xml);
  if (Active()) Close();
  std::vector<TRecord> recs;
  recs.reserve(size_t(p.Rows.size()));
  quint64 seq = 0;
  // The highest number is found first so that unnumbered changes follow the numbered ones: with
  // Seq 4, 0 and 2, the 0 becomes 5.
  for (const TXmlPacket::TRow& row : p.Rows) seq = std::max(seq, row.Seq);
  for (TXmlPacket::TRow& row : p.Rows) {
    TRecord r;
    r.Values = std::move(row.Values);
    r.Status = row.Status;
    if (r.Status == TUpdateStatus::usModified) r.Old = std::move(row.Old);
    if (r.Status == TUpdateStatus::usDeleted) r.Old = r.Values;
    if (r.Status != TUpdateStatus::usUnmodified) r.Seq = row.Seq ? row.Seq : ++seq;
    recs.push_back(std::move(r));
  }
  IndexDefs().Clear();
  if (!p.PrimaryKey.isEmpty()) IndexDefs().Add(QStringLiteral("PRIMARY"), p.PrimaryKey.join(QLatin1Char(';')), ixPrimary | ixUnique);
  FieldDefs() = p.Fields;
  // Must precede Open: InternalOpen looks for prepared data and would otherwise turn to the
  // provider.
  PrepareData(p.Fields, std::move(recs));
  Open();
}

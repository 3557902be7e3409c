/*
 * Keeps the rows of a dataset in memory and gives fields, controls and handlers one current row to
 * read, edit, filter, sort and search. Rows live in FRecords in index order; with a filter FView
 * lists the record indices that pass, and FCurrent is a position in that view, so changing
 * FRecords calls for RebuildView and then SetCurrentPos. Edit and Insert work on FEditValues,
 * which Post stores and Cancel drops. Field reads go through GetFieldValue, which picks the pushed
 * record, the edit buffer or the current row, so filters and calculations read other rows without
 * moving the cursor.
 */
#include "DataSet.h"

#include <QDateTime>
#include <algorithm>

#include "DataSource.h"

namespace {

// GetFieldValue hands this out by reference when there is no value, so it has to outlive the call;
// a local QVariant would leave the caller with a dangling reference.
const QVariant kNull;

const QString kNotEditing = QStringLiteral("Dataset not in edit or insert mode");
const QString kClosed = QStringLiteral("Cannot perform this operation on a closed dataset");
const QString kOpen = QStringLiteral("Cannot perform this operation on an open dataset");
const QString kEmpty = QStringLiteral("Cannot perform this operation on an empty dataset");
const QString kReadOnly = QStringLiteral("Cannot modify a read-only dataset");

// An invalid variant, such as a column not yet written in a new row, and a typed null count as the
// same database null.
bool IsNullValue(const QVariant& v) { return !v.isValid() || v.isNull(); }

// Only in these two states does FEditValues hold a row being changed. dsFilter and dsCalcFields
// are temporary states around a handler and do not count, so a filter handler that writes a field
// gets an error.
bool IsEditState(TDataSetState s) { return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert; }

// Order of two values of one column: nulls first, then by value.
int CompareValues(const QVariant& a, const QVariant& b, bool caseInsensitive) {
  const bool na = IsNullValue(a), nb = IsNullValue(b);
  // Two nulls are equal, so they keep their relative order in a stable sort; null against 5 gives
  // -1 and 5 against null gives 1.
  if (na || nb) return na == nb ? 0 : (na ? -1 : 1);
  const int ta = a.typeId(), tb = b.typeId();
  // The common cases read the stored values in place (sorting compares millions of them).
  if (ta == tb) {
    // The casts below read the variant's storage directly, which is valid only because both types
    // are equal and the case names that exact type. Other types fall through to the slower
    // comparisons.
    switch (ta) {
      case QMetaType::QString:
        return static_cast<const QString*>(a.constData())
            ->compare(*static_cast<const QString*>(b.constData()), caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
      case QMetaType::Double: {
        const double x = *static_cast<const double*>(a.constData()), y = *static_cast<const double*>(b.constData());
        return x < y ? -1 : (x > y ? 1 : 0);
      }
      case QMetaType::Int: {
        const int x = *static_cast<const int*>(a.constData()), y = *static_cast<const int*>(b.constData());
        return x < y ? -1 : (x > y ? 1 : 0);
      }
      default:
        break;
    }
  }
  auto isInt = [](int t) { return t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::Short || t == QMetaType::UInt || t == QMetaType::Bool; };
  // Different integer types meet here, for example an Int column against a LongLong key; both are
  // widened to 64 bits, so 3 equals 3 whatever type holds it.
  if (isInt(ta) && isInt(tb)) {
    const qlonglong x = a.toLongLong(), y = b.toLongLong();
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  // An integer against a double is compared as doubles: 2 against 2.5 gives -1.
  if ((isInt(ta) || ta == QMetaType::Double) && (isInt(tb) || tb == QMetaType::Double)) {
    const double x = a.toDouble(), y = b.toDouble();
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  if (ta == QMetaType::QDateTime && tb == QMetaType::QDateTime) {
    const QDateTime x = a.toDateTime(), y = b.toDateTime();
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  // Types that have no common order come back as unordered; comparing their texts still gives the
  // sort a definite answer.
  const QPartialOrdering o = QVariant::compare(a, b);
  if (o == QPartialOrdering::Less) return -1;
  if (o == QPartialOrdering::Greater) return 1;
  if (o == QPartialOrdering::Equivalent) return 0;
  return a.toString().compare(b.toString());
}

// Two field types hold values of the same family (a persistent field may stand for either).
int TypeFamily(TFieldType t) {
  // The numbers are labels that only CompatibleTypes reads; 0 stands for an unknown type, which it
  // accepts with anything.
  switch (t) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar: return 1;
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
    case TFieldType::ftFloat:
    case TFieldType::ftBCD: return 2;
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime: return 3;
    case TFieldType::ftBoolean: return 4;
    case TFieldType::ftMemo: return 5;
    case TFieldType::ftBlob: return 6;
    case TFieldType::ftUnknown: return 0;
  }
  return 0;
}

// The arguments are not interchangeable: text and memo stand for each other, and a blob field may
// sit on a memo column, but a memo field may not sit on a blob column. An ftInteger field on an
// ftFloat column passes (both family 2); an ftDate field on an ftString column (3 against 1) does
// not.
bool CompatibleTypes(TFieldType field, TFieldType def) {
  const int a = TypeFamily(field), b = TypeFamily(def);
  if (a == 0 || b == 0 || a == b) return true;
  return (a == 1 && b == 5) || (a == 5 && b == 1) || (a == 6 && b == 5);
}

QString TypeLabel(TFieldType t) { return FieldTypeName(t).mid(2); }

}  // namespace

// ======================================================================== small classes

void TIndexDefs::Add(const QString& name, const QString& fields, int options) { FItems << TIndexDef{name, fields, options}; }

// The result points into FItems, so it must not be kept across a change to the list.
const TIndexDef* TIndexDefs::Find(const QString& name) const {
  for (const TIndexDef& d : FItems)
    if (d.Name.compare(name, Qt::CaseInsensitive) == 0) return &d;
  return nullptr;
}

// The first definition with either bit wins, in the order they were added: a unique index added
// before the primary one is the one returned.
const TIndexDef* TIndexDefs::PrimaryOrUnique() const {
  for (const TIndexDef& d : FItems)
    if (d.Options & (ixPrimary | ixUnique)) return &d;
  return nullptr;
}

TField* TFields::FindField(const QString& name) const {
  // An empty map means it has to be built again, so code that changes FList or a field's name must
  // clear FByName. With duplicate names the first field in the list wins.
  if (FByName.isEmpty() && !FList.isEmpty()) {
    for (TField* f : FList) {
      const QString k = f->FieldName().toUpper();
      if (!FByName.contains(k)) FByName.insert(k, f);
    }
  }
  return FByName.value(name.trimmed().toUpper(), nullptr);
}

// The result is not null: a missing name ends in DatabaseError, which throws. Use FindField where
// absence is acceptable.
TField* TFields::FieldByName(const QString& name) const {
  TField* f = FindField(name);
  if (!f) FDataSet->DatabaseError(QStringLiteral("Field '%1' not found").arg(name));
  return f;
}

void TFields::Clear() {
  // Refused while open, because the open dataset's calculated fields and column bindings refer to
  // these objects.
  FDataSet->CheckInactive();
  // The loop walks a copy, so it does not depend on what a field's destructor does to FList.
  const QList<TField*> copy = FList;
  for (TField* f : copy) delete f;
  FList.clear();
  FByName.clear();
}

// Reads fields from another record for the lifetime of the guard.
class TActiveGuard {
 public:
  // The two lists are kept as pointers, not copied, so they must outlive the guard. Guards nest:
  // the innermost one decides what GetFieldValue reads.
  TActiveGuard(TDataSet& ds, const QVariantList* values, QVariantList* calc, void (TDataSet::*push)(const QVariantList*, QVariantList*),
               void (TDataSet::*pop)())
      : FDs(ds), FPop(pop) {
    (ds.*push)(values, calc);
  }
  // Popping in the destructor also covers a handler that throws; a record left on the stack would
  // make later field reads show the wrong row.
  ~TActiveGuard() { (FDs.*FPop)(); }

 private:
  TDataSet& FDs;
  void (TDataSet::*FPop)();
};

// ======================================================================== TDataSet

TDataSet::TDataSet(QObject* owner) : QObject(owner) {}

TDataSet::~TDataSet() {
  // A copy, since a source told that its dataset is gone may unregister itself and change
  // FDataSources during the loop.
  const QList<TDataSource*> sources = FDataSources;
  for (TDataSource* s : sources) s->DataSetGone();
  FDataSources.clear();
  // The fields are cut loose rather than deleted, so a field destroyed after this point has no
  // pointer back to a dataset that is already going away.
  for (TField* f : FFields.FList) f->FDataSet = nullptr;
  FFields.FList.clear();
  FFields.FByName.clear();
  FCalcFields.clear();
}

// Always throws. Callers count on that and go on without a return, as Edit does when it uses the
// record pointer right after its null check. A dataset named Q1 puts "Q1: " before the message.
void TDataSet::DatabaseError(const QString& message) const {
  const QString n = objectName();
  throw EDatabaseError(n.isEmpty() ? message : n + QStringLiteral(": ") + message);
}

void TDataSet::CheckActive() const {
  if (!Active()) DatabaseError(kClosed);
}

void TDataSet::CheckInactive() const {
  if (Active()) DatabaseError(kOpen);
}

void TDataSet::Loaded() { FLoading = false; }

// Unlike SetState this sends no event, so controls do not notice the temporary state. The caller
// keeps the returned state and must give it to RestoreState on the exception path too.
TDataSetState TDataSet::SetTempState(TDataSetState s) {
  const TDataSetState old = FState;
  FState = s;
  return old;
}

void TDataSet::RestoreState(TDataSetState s) { FState = s; }

void TDataSet::SetState(TDataSetState s) {
  if (FState == s) return;
  FState = s;
  DataEvent(TDataEvent::deUpdateState);
}

// ---- opening

void TDataSet::SetActive(bool value) {
  if (value == Active()) return;
  if (value) {
    DoEvent(BeforeOpen);
    try {
      OpenCursor();
    } catch (...) {
      // OpenCursor may fail halfway, with rows loaded and only some fields bound; CloseCursor
      // undoes that before the error goes on, and the state has not left dsInactive.
      CloseCursor();
      throw;
    }
    FState = TDataSetState::dsBrowse;
    // The first row's calculated values must be ready before deUpdateState goes out, because
    // controls may read fields as soon as they hear of the new state.
    RecalcCurrent();
    FLastRowChange = {};
    DataEvent(TDataEvent::deUpdateState);
    DoEvent(AfterOpen);
    if (!IsEmpty()) DoAfterScroll();
  } else {
    DoEvent(BeforeClose);
    FEditValues.clear();
    FEditCalc.clear();
    FInsertPos = -1;
    FModified = false;
    // The state change is announced before CloseCursor, while rows and default fields still exist,
    // so a control reacting to it does not meet deleted fields.
    SetState(TDataSetState::dsInactive);
    CloseCursor();
    DoEvent(AfterClose);
  }
}

// The order of the steps matters: InternalOpen supplies definitions and rows, BindFields turns
// field and index names into columns, SortRecords needs those columns, and RebuildView stores
// positions that a later sort would make wrong.
void TDataSet::OpenCursor() {
  FRecords.clear();
  FDeleted.clear();
  FView.clear();
  FUseView = false;
  FLastId = 0;
  FLastSeq = 0;
  FCalcCache.clear();
  InternalOpen();
  BindFields();
  SortRecords();
  RebuildView();
  SetCurrentPos(0);
  FBof = true;
  FEof = ViewCount() == 0;
}

void TDataSet::CloseCursor() {
  // An error here is swallowed so that the rest of the clean-up still runs, and so that a failed
  // open reports its own error and not this one.
  try {
    InternalClose();
  } catch (...) {
  }
  FRecords.clear();
  FDeleted.clear();
  FView.clear();
  FUseView = false;
  FCurCalc.clear();
  FCalcCache.clear();
  FCurrent = -1;
  FBof = FEof = true;
  // Only the fields BindFields created are deleted. Persistent fields stay for the next open and
  // are just unbound below; with both indices at -1 they read as null.
  if (FDefaultFields) {
    const QList<TField*> copy = FFields.FList;
    for (TField* f : copy)
      if (f->FDefault) delete f;
    FDefaultFields = false;
  }
  for (TField* f : FFields.FList) {
    f->FColumn = -1;
    f->FCalcIndex = -1;
  }
  FCalcFields.clear();
  FIndexColumns.clear();
}

void TDataSet::InternalOpen() {
  if (!FPrepared) DatabaseError(QStringLiteral("Missing data provider or data packet"));
  // A prepared packet serves one open only: its rows are moved out, so opening again needs another
  // PrepareData or an override that loads the rows.
  FPrepared = false;
  SetData(FPreparedDefs, std::move(FPreparedRecords));
  FPreparedRecords.clear();
}

void TDataSet::InternalClose() {}

void TDataSet::PrepareData(const TFieldDefs& defs, std::vector<TRecord>&& records) {
  FPreparedDefs = defs;
  FPreparedRecords = std::move(records);
  FPrepared = true;
}

void TDataSet::SetData(const TFieldDefs& defs, std::vector<TRecord>&& records) {
  FFieldDefs = defs;
  FRecords.clear();
  FDeleted.clear();
  FLastId = 0;
  FLastSeq = 0;
  // The highest id and sequence must be known before any new id is given out. For ids 5, 0, 7 the
  // first pass finds 7, so the row without an id becomes 8 and collides with none.
  for (const TRecord& r : records) {
    FLastId = std::max(FLastId, r.Id);
    FLastSeq = std::max(FLastSeq, r.Seq);
  }
  FRecords.reserve(records.size());
  const int n = FFieldDefs.Count();
  for (TRecord& r : records) {
    if (r.Id == 0) r.Id = ++FLastId;
    // A short row is filled up with nulls, so that code indexing Values by a defined column stays
    // within the list.
    if (r.Values.size() < n) r.Values.resize(n);
    // Deleted rows are kept apart from FRecords: they still count as changes, but views, searches
    // and sorts do not see them.
    if (r.Status == TUpdateStatus::usDeleted) FDeleted.push_back(std::move(r));
    else FRecords.push_back(std::move(r));
  }
}

void TDataSet::BindFields() {
  FDefaultFields = false;
  if (FFields.Count() == 0) {
    for (const TFieldDef& d : FFieldDefs.Items()) {
      TField* f = d.CreateField(this, this);
      // The mark tells CloseCursor which fields are its own to delete.
      f->FDefault = true;
    }
    FDefaultFields = true;
  }
  FCalcFields.clear();
  for (TField* f : FFields.FList) {
    // A field is bound either to a column of the row (FColumn) or to a place in the calculated
    // list (FCalcIndex), with the other index at -1; GetFieldValue and SetFieldValue choose the
    // storage by that.
    if (f->IsDataField()) {
      const int col = FFieldDefs.IndexOf(f->FieldName());
      if (col < 0) DatabaseError(QStringLiteral("Field '%1' not found").arg(f->FieldName()));
      const TFieldDef& d = FFieldDefs[col];
      if (!CompatibleTypes(f->DataType(), d.DataType))
        DatabaseError(QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3")
                          .arg(f->FieldName(), TypeLabel(f->DataType()), TypeLabel(d.DataType)));
      f->FColumn = col;
      f->FCalcIndex = -1;
    } else {
      f->FColumn = -1;
      f->FCalcIndex = int(FCalcFields.size());
      FCalcFields << f;
    }
  }
  // Index names are resolved only now because they need bound fields. A calculated field is
  // refused, since sorting compares stored row values; the order of the names is the order of
  // significance.
  FIndexColumns.clear();
  for (const QString& n : SplitFieldNames(FIndexFieldNames)) {
    TField* f = FieldByName(n);
    if (!f->IsDataField()) DatabaseError(QStringLiteral("Field '%1' is not a data field and cannot be indexed").arg(n));
    FIndexColumns << f->FColumn;
  }
}

bool TDataSet::IsEmpty() const {
  if (!Active()) return true;
  // A first row still being inserted is not in the view yet, but the dataset already has a row to
  // show, so it does not count as empty.
  return ViewCount() == 0 && FState != TDataSetState::dsInsert;
}

QStringList TDataSet::FieldNames() const {
  QStringList l;
  for (TField* f : FFields) l << f->FieldName();
  return l;
}

QVariant TDataSet::FieldValues(const QString& fieldNames) const {
  const QList<TField*> fs = FieldList(fieldNames);
  if (fs.size() == 1) return fs[0]->Value();
  QVariantList l;
  for (TField* f : fs) l << f->Value();
  return l;
}

void TDataSet::SetFieldValues(const QString& fieldNames, const QVariant& values) {
  // Names and number of values are checked before the first write, so a wrong name or count raises
  // with no field changed.
  const QList<TField*> fs = FieldList(fieldNames);
  const QVariantList vals = KeyList(values, int(fs.size()));
  for (int i = 0; i < fs.size(); ++i) fs[i]->SetValue(vals[i]);
}

QList<TField*> TDataSet::FieldList(const QString& names) const {
  QList<TField*> l;
  for (const QString& n : SplitFieldNames(names)) l << FieldByName(n);
  if (l.isEmpty()) DatabaseError(QStringLiteral("Field '%1' not found").arg(names));
  return l;
}

QVariantList TDataSet::KeyList(const QVariant& keyValues, int count) const {
  // With one field a plain value is wrapped and a one-element list is taken as it is, so 5 and [5]
  // mean the same. With two fields a list of three raises "3 values given for 2 fields".
  if (count == 1) {
    if (keyValues.typeId() == QMetaType::QVariantList && keyValues.toList().size() == 1) return keyValues.toList();
    return QVariantList{keyValues};
  }
  const QVariantList l = keyValues.toList();
  if (l.size() != count) DatabaseError(QStringLiteral("%1 values given for %2 fields").arg(l.size()).arg(count));
  return l;
}

void TDataSet::CreateDataSet() {
  CheckInactive();
  TFieldDefs defs = FFieldDefs;
  // Existing definitions win; only without them are they derived from the data fields. Calculated
  // fields are left out because they have no column.
  if (defs.Count() == 0) {
    for (TField* f : FFields) {
      if (!f->IsDataField()) continue;
      TFieldDef d;
      d.Name = f->FieldName();
      d.DataType = f->DataType();
      d.Size = f->Size();
      d.Required = f->Required();
      d.ProviderFlags = f->ProviderFlags();
      d.Origin = f->Origin();
      defs.Add(d);
    }
  }
  if (defs.Count() == 0) DatabaseError(QStringLiteral("No fields defined. Cannot create dataset"));
  FFieldDefs = defs;
  PrepareData(defs, {});
  Open();
}

void TDataSet::EmptyDataSet() {
  CheckActive();
  // The pending edit is dropped, not posted, since its row is about to go. FDeleted is emptied as
  // well, so no logged change survives.
  if (IsEditState(FState)) Cancel();
  FRecords.clear();
  FDeleted.clear();
  FView.clear();
  FCalcCache.clear();
  FCurrent = -1;
  FBof = FEof = true;
  RecalcCurrent();
  NotifyRows(TRowChange::Reset);
}

// ---- index

void TDataSet::SetIndexFieldNames(const QString& names) {
  if (names == FIndexFieldNames) return;
  // While closed only the text is kept; BindFields checks the names at the next open.
  if (!Active()) {
    FIndexFieldNames = names;
    return;
  }
  CheckBrowseMode();
  // The columns are gathered in a local list first, so an unknown name raises with the present
  // order still intact.
  QList<int> cols;
  for (const QString& n : SplitFieldNames(names)) {
    TField* f = FieldByName(n);
    if (!f->IsDataField()) DatabaseError(QStringLiteral("Field '%1' is not a data field and cannot be indexed").arg(n));
    cols << f->FColumn;
  }
  const TRecord* cur = CurrentRecord();
  // The cursor is remembered by id, because sorting moves the records and makes both the pointer
  // and the position meaningless.
  const qint64 id = cur ? cur->Id : 0;
  FIndexFieldNames = names;
  FIndexColumns = cols;
  if (FIndexColumns.isEmpty()) {
    // Without an index the rows go back to the order of their ids. Ids are handed out
    // increasingly, so rows inserted later come after the loaded ones.
    std::stable_sort(FRecords.begin(), FRecords.end(), [](const TRecord& a, const TRecord& b) { return a.Id < b.Id; });
  } else {
    SortRecords();
  }
  RebuildView();
  const int pos = id ? ViewPosOfId(id) : 0;
  SetCurrentPos(pos < 0 ? 0 : pos);
  RecalcCurrent();
  NotifyRows(TRowChange::Reset);
}

int TDataSet::CompareRecords(const QVariantList& a, const QVariantList& b) const {
  // The first column that differs decides; later columns only break ties. A column beyond the end
  // of a short row counts as null.
  for (int col : FIndexColumns) {
    const int c = CompareValues(col < a.size() ? a[col] : kNull, col < b.size() ? b[col] : kNull, false);
    if (c != 0) return c;
  }
  return 0;
}

void TDataSet::SortRecords() {
  if (FIndexColumns.isEmpty() || FRecords.size() < 2) return;
  // Sort positions, then move every record once.
  std::vector<int> order(FRecords.size());
  for (int i = 0; i < int(order.size()); ++i) order[size_t(i)] = i;
  // Keys 30, 10, 20 give the order 1, 2, 0. Being stable, the sort leaves rows with equal keys as
  // they were, which keeps them from jumping about on each sort.
  std::stable_sort(order.begin(), order.end(),
                   [this](int a, int b) { return CompareRecords(FRecords[size_t(a)].Values, FRecords[size_t(b)].Values) < 0; });
  std::vector<TRecord> sorted;
  sorted.reserve(FRecords.size());
  for (int i : order) sorted.push_back(std::move(FRecords[size_t(i)]));
  FRecords = std::move(sorted);
}

int TDataSet::SortedInsertPos(const QVariantList& values, int skipIndex) const {
  // Upper bound: a record goes after the ones with equal keys.
  int lo = 0, hi = int(FRecords.size());
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    int probe = mid;
    if (probe == skipIndex) {
      // Compare with a neighbour instead: the skipped record is not part of the order.
      if (probe + 1 < hi) probe = mid + 1;
      else if (probe - 1 >= lo) probe = mid - 1;
      else return lo;
    }
    // Treating equal as smaller is what makes it an upper bound. For keys 10, 20, 20, 30 and a new
    // 20: mid 2 holds 20, so lo becomes 3; mid 3 holds 30, so hi becomes 3 and the result is 3.
    if (CompareRecords(FRecords[probe].Values, values) <= 0) lo = probe + 1;
    else hi = probe;
  }
  return lo;
}

void TDataSet::PlaceRecord(int recIndex) {
  if (FIndexColumns.isEmpty()) return;
  // The record is taken out before the search, because its new key may not fit its old place and
  // the binary search needs the rest in order. References into FRecords and the positions in FView
  // are stale afterwards, so RebuildView must follow.
  TRecord r = std::move(FRecords[recIndex]);
  FRecords.erase(FRecords.begin() + recIndex);
  const int pos = SortedInsertPos(r.Values, -1);
  FRecords.insert(FRecords.begin() + pos, std::move(r));
}

// ---- view (filter)

bool TDataSet::PassesFilter(const TRecord& r) {
  if (!OnFilterRecord) return true;
  // These values are nulls of the right count and are not computed, so a filter handler reads
  // calculated fields as null.
  QVariantList calc(FCalcFields.size());
  TActiveGuard g(*this, &r.Values, &calc, &TDataSet::PushActiveRecord, &TDataSet::PopActiveRecord);
  const TDataSetState old = SetTempState(TDataSetState::dsFilter);
  bool accept = true;
  try {
    OnFilterRecord(*this, accept);
  } catch (...) {
    // Without this a throwing handler would leave the dataset in dsFilter, where edits are
    // refused.
    RestoreState(old);
    throw;
  }
  RestoreState(old);
  return accept;
}

void TDataSet::RebuildView() {
  // Without an active filter FView stays empty and a view position is the record index itself,
  // which saves a list as long as the data.
  FUseView = FFiltered && bool(OnFilterRecord);
  FView.clear();
  if (!FUseView) return;
  FView.reserve(FRecords.size());
  // The indices are added in ascending order, which the binary search in ViewPosOfRecordIndex
  // depends on.
  for (int i = 0; i < int(FRecords.size()); ++i)
    if (PassesFilter(FRecords[i])) FView.push_back(i);
}

int TDataSet::ViewPosOfRecordIndex(int recIndex) const {
  if (recIndex < 0) return -1;
  if (!FUseView) return recIndex < int(FRecords.size()) ? recIndex : -1;
  // With the view 0, 3, 5, record 3 gives position 1; for record 4 the search stops at 5, which is
  // not equal, so the result is -1 (filtered out).
  const auto it = std::lower_bound(FView.begin(), FView.end(), recIndex);
  return (it != FView.end() && *it == recIndex) ? int(it - FView.begin()) : -1;
}

int TDataSet::IndexOfRecordId(qint64 id) const {
  // A linear search: indices shift with inserts and sorts while ids do not, and no map from id to
  // index is kept.
  for (int i = 0; i < int(FRecords.size()); ++i)
    if (FRecords[i].Id == id) return i;
  return -1;
}

int TDataSet::ViewPosOfId(qint64 id) const { return ViewPosOfRecordIndex(IndexOfRecordId(id)); }

void TDataSet::SetFiltered(bool v) {
  if (v == FFiltered) return;
  FFiltered = v;
  if (Active()) Refilter();
}

void TDataSet::Refilter() {
  if (!Active()) return;
  // A pending edit is settled first; if that fails an exception leaves here before the view
  // changes under the edited row.
  CheckBrowseMode();
  DoBeforeScroll();
  RebuildView();
  SetCurrentPos(0);
  FBof = true;
  FEof = ViewCount() == 0;
  RecalcCurrent();
  NotifyRows(TRowChange::Reset);
  DoAfterScroll();
}

void TDataSet::SetCurrentPos(int pos) {
  const int n = ViewCount();
  // FCurrent is -1 exactly when the view is empty. With three rows, 5 becomes 2 and -1 becomes 0;
  // callers use this clamping after a removal instead of checking the limits themselves.
  FCurrent = n == 0 ? -1 : std::clamp(pos, 0, n - 1);
}

TDataSet::TRecord* TDataSet::CurrentRecord() {
  // While inserting there is no current record, since the new row exists only in the edit buffer.
  // The pointer goes into FRecords and must not be kept across a fetch, insert, delete or sort.
  if (FState == TDataSetState::dsInsert || FCurrent < 0 || FCurrent >= ViewCount()) return nullptr;
  return &FRecords[ViewToRecord(FCurrent)];
}

const TDataSet::TRecord* TDataSet::CurrentRecord() const { return const_cast<TDataSet*>(this)->CurrentRecord(); }

void TDataSet::RecordsChanged(bool keepCurrentId) {
  const TRecord* cur = keepCurrentId ? CurrentRecord() : nullptr;
  const qint64 id = cur ? cur->Id : 0;
  const int oldPos = FCurrent;
  RebuildView();
  int pos = id ? ViewPosOfId(id) : -1;
  // If the remembered row is no longer visible, the cursor keeps its old position, limited to the
  // rows that are left.
  SetCurrentPos(pos < 0 ? oldPos : pos);
  if (ViewCount() == 0) FBof = FEof = true;
  FCalcCache.clear();
  if (FState == TDataSetState::dsBrowse) RecalcCurrent();
  NotifyRows(TRowChange::Reset);
}

// ---- fetching

int TDataSet::FetchMore() {
  if (!Active()) return 0;
  return InternalFetchMore();
}

bool TDataSet::FetchUntil(int viewCount) {
  // More than one packet may be needed, because the filter can reject a whole packet. A fetch that
  // brings no rows ends the loop, which could otherwise go on without end.
  while (ViewCount() < viewCount && CanFetchMore()) {
    if (InternalFetchMore() == 0) break;
  }
  return ViewCount() >= viewCount;
}

void TDataSet::FetchAll() {
  if (!CanFetchMore()) return;
  // Packets are appended as they come and the batch is put in order and shown once: merging and
  // announcing each packet would move and repaint every record per packet.
  const TLote lote = EmpezarLote();
  // While this is set AddRecords only appends; ordering, filtering and notifying wait for
  // TerminarLote.
  FEnLote = true;
  try {
    while (CanFetchMore()) {
      if (InternalFetchMore() == 0) break;
    }
  } catch (...) {
    // The packets that did arrive are still sorted and shown before the error goes on; otherwise
    // FRecords would hold rows out of order that the view does not know.
    FEnLote = false;
    TerminarLote(lote);
    throw;
  }
  FEnLote = false;
  TerminarLote(lote);
}

TDataSet::TLote TDataSet::EmpezarLote() const {
  const TRecord* cur = CurrentRecord();
  // The snapshot tells TerminarLote what is new: with 100 records before and 150 after, the new
  // ones are 100 to 149.
  return {cur ? cur->Id : 0, FRecords.size(), ViewCount()};
}

void TDataSet::OrdenarDesde(size_t desde) {
  if (FIndexColumns.isEmpty() || desde >= FRecords.size()) return;
  auto menor = [this](const TRecord& a, const TRecord& b) { return CompareRecords(a.Values, b.Values) < 0; };
  const auto medio = FRecords.begin() + qsizetype(desde);
  std::stable_sort(medio, FRecords.end(), menor);
  // Rows usually come in the index's order already: then the new ones simply follow.
  if (desde > 0 && menor(*medio, *(medio - 1))) std::inplace_merge(FRecords.begin(), medio, FRecords.end(), menor);
}

void TDataSet::TerminarLote(const TLote& lote) {
  const int added = int(FRecords.size() - lote.Registros);
  if (added <= 0) return;
  // With an index the new rows may land anywhere, so the view is built again and controls reset.
  // Without one they are at the end, and it is enough to filter them and announce the added range.
  if (!FIndexColumns.isEmpty()) {
    OrdenarDesde(lote.Registros);
    RebuildView();
    if (lote.IdActual) SetCurrentPos(ViewPosOfId(lote.IdActual));
    NotifyRows(TRowChange::Reset);
  } else {
    if (FUseView) {
      for (int i = int(lote.Registros); i < int(FRecords.size()); ++i)
        if (PassesFilter(FRecords[size_t(i)])) FView.push_back(i);
    }
    const int now = ViewCount();
    if (now > lote.Vista) {
      // During an insert the displayed rows include the unsaved one, so view positions do not
      // match displayed rows and the range cannot be announced as it stands.
      if (FState == TDataSetState::dsInsert) NotifyRows(TRowChange::Reset);
      else NotifyRows(TRowChange::Inserted, lote.Vista, now - lote.Vista);
    }
  }
  // The dataset had no visible row until now, so the cursor is put on the first one that arrived.
  if (FCurrent < 0 && ViewCount() > 0 && FState == TDataSetState::dsBrowse) {
    SetCurrentPos(0);
    RecalcCurrent();
  }
}

int TDataSet::AddRecords(QList<QVariantList>&& rows) {
  const int added = int(rows.size());
  if (added == 0) return 0;
  // Inside FetchAll the batch was already opened there; this empty one is not used.
  const TLote lote = FEnLote ? TLote{} : EmpezarLote();
  const int n = FFieldDefs.Count();
  // No exact reserve: the vector's own growth keeps appending packet after packet linear.
  for (QVariantList& row : rows) {
    TRecord r;
    r.Values = std::move(row);
    if (r.Values.size() < n) r.Values.resize(n);
    r.Id = ++FLastId;
    FRecords.push_back(std::move(r));
  }
  rows.clear();
  if (!FEnLote) TerminarLote(lote);
  return added;
}

void TDataSet::ReplaceRecords(std::vector<TRecord>&& records) {
  const TRecord* cur = CurrentRecord();
  const qint64 id = cur ? cur->Id : 0;
  const int oldPos = FCurrent;
  SetData(FFieldDefs, std::move(records));
  SortRecords();
  RebuildView();
  // The current row is found again only if the new records carry the same ids; a record with id 0
  // gets a new one in SetData.
  const int pos = id ? ViewPosOfId(id) : -1;
  SetCurrentPos(pos < 0 ? oldPos : pos);
  FBof = FCurrent <= 0;
  FEof = ViewCount() == 0;
  FCalcCache.clear();
  RecalcCurrent();
  NotifyRows(TRowChange::Reset);
}

// ---- navigation

void TDataSet::First() {
  CheckBrowseMode();
  DoBeforeScroll();
  SetCurrentPos(0);
  FBof = true;
  FEof = ViewCount() == 0;
  RecalcCurrent();
  DataEvent(TDataEvent::deDataSetScroll);
  DoAfterScroll();
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  // The last row is known only when nothing is left to fetch, so this may load the whole result.
  FetchAll();
  SetCurrentPos(ViewCount() - 1);
  FEof = true;
  FBof = ViewCount() == 0;
  RecalcCurrent();
  DataEvent(TDataEvent::deDataSetScroll);
  DoAfterScroll();
}

int TDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  int result = 0;
  DoBeforeScroll();
  // Once a flag says the end was reached, moving further that way does nothing at all and fires no
  // scroll handler other than the one above.
  if ((distance > 0 && !FEof) || (distance < 0 && !FBof)) {
    FBof = FEof = false;
    int target = FCurrent + distance;
    if (distance > 0) {
      // Positions start at 0, so reaching target needs target + 1 rows. With ten rows, none left
      // to fetch, and FCurrent at 7, a distance of 5 asks for 13 rows; target falls back to 9,
      // FEof is set and the result is 2.
      FetchUntil(target + 1);
      if (target >= ViewCount()) {
        target = ViewCount() - 1;
        FEof = true;
      }
    } else if (target < 0) {
      target = 0;
      FBof = true;
    }
    if (ViewCount() == 0) {
      FBof = FEof = true;
      target = -1;
    }
    // Stepping forward from the last row gives 0 here but has set FEof, which is what ends a loop
    // that runs until the end. No scroll event is sent, as the row is the same.
    result = target - FCurrent;
    if (result != 0) {
      SetCurrentPos(target);
      RecalcCurrent();
      DataEvent(TDataEvent::deDataSetScroll);
    }
    DoAfterScroll();
  }
  return result;
}

int TDataSet::RecNo() const {
  // Record numbers start at 1; -1 means no current record, which includes a row still being
  // inserted.
  if (!Active() || FState == TDataSetState::dsInsert || FCurrent < 0) return -1;
  return FCurrent + 1;
}

void TDataSet::SetRecNo(int recNo) {
  CheckBrowseMode();
  const int cur = RecNo();
  if (recNo < 1 || recNo == cur) return;
  if (cur < 0) {
    First();
    if (recNo > 1) MoveBy(recNo - 1);
    return;
  }
  // Going through MoveBy brings missing rows in and sets the end flags: from record 3 to 8 is a
  // move of 5, and a number past the end stops at the last row.
  MoveBy(recNo - cur);
}

int TDataSet::RecordCount() const {
  CheckActive();
  // Counts the rows fetched so far that pass the filter, not what the source may still hold.
  return ViewCount();
}

TBookmark TDataSet::GetBookmark() const {
  const TRecord* r = Active() ? CurrentRecord() : nullptr;
  // A bookmark holds the record's id, so it survives sorting and filtering; it stops being valid
  // when the row is deleted or filtered out.
  return r ? TBookmark(r->Id) : TBookmark();
}

bool TDataSet::BookmarkValid(const TBookmark& b) const { return Active() && b.IsValid() && ViewPosOfId(b.FId) >= 0; }

void TDataSet::GotoBookmark(const TBookmark& b) {
  CheckBrowseMode();
  const int pos = b.IsValid() ? ViewPosOfId(b.FId) : -1;
  // Raised before DoBeforeScroll, so a failed jump neither moves the cursor nor fires scroll
  // handlers.
  if (pos < 0) DatabaseError(QStringLiteral("Record not found"));
  DoBeforeScroll();
  SetCurrentPos(pos);
  FBof = FEof = false;
  RecalcCurrent();
  DataEvent(TDataEvent::deDataSetScroll);
  DoAfterScroll();
}

int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) const {
  if (!a.IsValid() || !b.IsValid()) return a.IsValid() == b.IsValid() ? 0 : (a.IsValid() ? 1 : -1);
  if (a == b) return 0;
  // A bookmark whose row is not in the view has position -1 and so comes before the visible ones.
  const int pa = ViewPosOfId(a.FId), pb = ViewPosOfId(b.FId);
  return pa < pb ? -1 : (pa > pb ? 1 : 0);
}

bool TDataSet::MatchRecord(const QVariantList* values, QVariantList* calc, const QList<TField*>& fields, const QVariantList& keys,
                           TLocateOptions options) {
  TActiveGuard g(*this, values, calc, &TDataSet::PushActiveRecord, &TDataSet::PopActiveRecord);
  for (int i = 0; i < fields.size(); ++i) {
    const TField* f = fields[i];
    const QVariant& v = GetFieldValue(f);
    const QVariant& k = keys[i];
    // A null key matches only a null value, unlike SQL, where null equals nothing.
    if (IsNullValue(k)) {
      if (!IsNullValue(v)) return false;
      continue;
    }
    if (IsNullValue(v)) return false;
    if (IsTextType(f->DataType()) && k.typeId() == QMetaType::QString) {
      const QString a = v.toString(), b = k.toString();
      const Qt::CaseSensitivity cs = (options & loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
      // With a partial key "Mad" matches "Madrid"; the other way round it does not. Partial and
      // case-insensitive matching apply to text fields only.
      if (options & loPartialKey) {
        if (!a.startsWith(b, cs)) return false;
      } else if (a.compare(b, cs) != 0) {
        return false;
      }
      continue;
    }
    if (CompareValues(v, k, false) != 0) return false;
  }
  return true;
}

bool TDataSet::Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options) {
  CheckBrowseMode();
  const QList<TField*> fields = FieldList(keyFields);
  QVariantList keys = KeyList(keyValues, int(fields.size()));
  // Keys take the fields' types once; a key that no field value can equal matches nothing.
  bool impossible = false;
  for (int i = 0; i < fields.size(); ++i) {
    if (IsNullValue(keys[i])) continue;
    if (IsTextType(fields[i]->DataType())) {
      keys[i] = keys[i].toString();
      // A fixed-width key may arrive padded: "AB  " is searched as "AB". With a partial key the
      // spaces stay, since they may be part of the prefix.
      if (fields[i]->DataType() == TFieldType::ftFixedChar && !(options & loPartialKey)) {
        QString s = keys[i].toString();
        while (s.endsWith(QLatin1Char(' '))) s.chop(1);
        keys[i] = s;
      }
      continue;
    }
    try {
      keys[i] = fields[i]->ConvertValue(keys[i]);
    } catch (const Exception&) {
      // For example a text that cannot become a number, given for a numeric field. The search is
      // then skipped instead of raising, and the result is simply not found.
      impossible = true;
    }
  }
  bool needCalc = false;
  for (TField* f : fields) needCalc = needCalc || !f->IsDataField();
  DoBeforeScroll();
  if (impossible) return false;
  int found = -1;
  for (int pos = 0;; ++pos) {
    // Rows are fetched only when the loaded ones hold no match, so an early match leaves the later
    // packets unread.
    if (pos >= ViewCount() && !FetchUntil(pos + 1)) break;
    // The reference is taken after the fetch, because appending rows can reallocate FRecords.
    // Calculated values are worked out only when a key field needs them, as that may run
    // OnCalcFields per row.
    TRecord& r = FRecords[ViewToRecord(pos)];
    QVariantList calc;
    if (needCalc) CalculateFields(&r.Values, calc);
    if (MatchRecord(&r.Values, &calc, fields, keys, options)) {
      found = pos;
      break;
    }
  }
  if (found < 0) return false;
  SetCurrentPos(found);
  FBof = FEof = false;
  RecalcCurrent();
  DataEvent(TDataEvent::deDataSetScroll);
  DoAfterScroll();
  return true;
}

QVariant TDataSet::Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields) {
  if (!Active()) return QVariant();
  // The cursor does not move, but a pending edit in this dataset is still posted or cancelled, so
  // calling this in the middle of an edit ends that edit.
  CheckBrowseMode();
  const QList<TField*> fields = FieldList(keyFields);
  const QList<TField*> results = FieldList(resultFields);
  QVariantList keys = KeyList(keyValues, int(fields.size()));
  for (int i = 0; i < fields.size(); ++i) {
    if (IsNullValue(keys[i])) continue;
    try {
      keys[i] = IsTextType(fields[i]->DataType()) ? QVariant(keys[i].toString()) : fields[i]->ConvertValue(keys[i]);
    } catch (const Exception&) {
      return QVariant();
    }
  }
  bool needCalc = false;
  for (TField* f : fields) needCalc = needCalc || !f->IsDataField();
  for (TField* f : results) needCalc = needCalc || !f->IsDataField();
  // All rows are loaded before the search, unlike Locate; the filter still applies, so a row it
  // hides is not found.
  FetchAll();
  for (int pos = 0; pos < ViewCount(); ++pos) {
    TRecord& r = FRecords[ViewToRecord(pos)];
    QVariantList calc;
    if (needCalc) CalculateFields(&r.Values, calc);
    if (!MatchRecord(&r.Values, &calc, fields, keys, 0)) continue;
    TActiveGuard g(*this, &r.Values, &calc, &TDataSet::PushActiveRecord, &TDataSet::PopActiveRecord);
    // One result field gives its plain value, several give a list in the order of the names; with
    // no match the result is an invalid variant.
    if (results.size() == 1) return GetFieldValue(results[0]);
    QVariantList out;
    for (TField* f : results) out << GetFieldValue(f);
    return out;
  }
  return QVariant();
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  DoEvent(BeforeRefresh);
  InternalRefresh();
  FCalcCache.clear();
  RecalcCurrent();
  NotifyRows(TRowChange::Reset);
  DoEvent(AfterRefresh);
}

void TDataSet::Resync() {
  CheckActive();
  // No data is read again: only the calculated values are recomputed and the controls told to
  // redraw.
  FCalcCache.clear();
  RecalcCurrent();
  NotifyRows(TRowChange::Reset);
}

// ---- editing

void TDataSet::Edit() {
  if (IsEditState(FState)) return;
  CheckActive();
  // There is no row to change, so editing an empty dataset starts a new one.
  if (ViewCount() == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  if (!CanModify()) DatabaseError(kReadOnly);
  DoEvent(BeforeEdit);
  // Taken only after BeforeEdit, because the handler may move or reload and leave an earlier
  // pointer invalid.
  const TRecord* r = CurrentRecord();
  if (!r) DatabaseError(kEmpty);
  // The buffer is a copy; the record keeps its values until Post, so Cancel needs only to drop the
  // buffer and InternalPost can compare both.
  FEditValues = r->Values;
  FEditCalc = FCurCalc;
  if (FEditCalc.size() != FCalcFields.size()) FEditCalc = QVariantList(FCalcFields.size());
  FModified = false;
  SetState(TDataSetState::dsEdit);
  DataEvent(TDataEvent::deRecordChange);
  DoEvent(AfterEdit);
}

void TDataSet::Insert() { BeginInsertAppend(false); }
void TDataSet::Append() { BeginInsertAppend(true); }

void TDataSet::BeginInsertAppend(bool append) {
  CheckBrowseMode();
  if (!CanModify()) DatabaseError(kReadOnly);
  DoEvent(BeforeInsert);
  DoBeforeScroll();
  if (append) FetchAll();
  FInsertReturn = FCurrent;
  // With three rows and the cursor on position 1, Insert puts the new row at 1, before the current
  // one, and Append at 3. FInsertReturn keeps the 1, so that Cancel can go back.
  FInsertPos = append ? ViewCount() : (FCurrent < 0 ? 0 : FCurrent);
  FEditValues = QVariantList(FFieldDefs.Count());
  FEditCalc = QVariantList(FCalcFields.size());
  FModified = false;
  FBof = FEof = false;
  SetState(TDataSetState::dsInsert);
  // Kept apart because OnNewRecord may itself post or cancel, which sets FInsertPos back to -1.
  const int row = FInsertPos;
  try {
    DoEvent(OnNewRecord);
  } catch (...) {
    // A failing OnNewRecord undoes the insert completely: back to browsing on the row where it
    // began.
    FEditValues.clear();
    FEditCalc.clear();
    FInsertPos = -1;
    SetState(TDataSetState::dsBrowse);
    SetCurrentPos(FInsertReturn);
    FBof = FCurrent <= 0;
    FEof = ViewCount() == 0;
    RecalcCurrent();
    throw;
  }
  // Default values set by OnNewRecord do not count as changes, so CheckBrowseMode cancels a new
  // row nobody touched instead of posting it.
  FModified = false;
  if (FState == TDataSetState::dsInsert) {
    if (!FCalcFields.isEmpty()) CalculateFields(&FEditValues, FEditCalc);
    NotifyRows(TRowChange::Inserted, row, 1);
  }
  DoEvent(AfterInsert);
  DoAfterScroll();
}

void TDataSet::UpdateRecord() {
  if (!IsEditState(FState)) DatabaseError(kNotEditing);
  // Gives the data sources their chance to write pending input into the fields. It must come
  // before FModified or the buffer is examined, or the last input would be missed.
  DataEvent(TDataEvent::deUpdateRecord);
}

void TDataSet::CheckRequiredFields() {
  for (TField* f : FFields) {
    // Calculated and read-only fields are exempt, as the user cannot fill them. The first empty
    // field raises, after the event that lets a control take the focus.
    if (f->Required() && !f->ReadOnly() && f->IsDataField() && IsNullValue(GetFieldValue(f))) {
      DataEvent(TDataEvent::deFocusControl, f);
      throw EDatabaseError(QStringLiteral("El campo '%1' debe tener un valor").arg(f->DisplayName()));
    }
  }
}

void TDataSet::Post() {
  UpdateRecord();
  if (!IsEditState(FState)) return;
  DataEvent(TDataEvent::deCheckBrowseMode);
  DoEvent(BeforePost);
  if (!IsEditState(FState)) return;  // the handler posted or cancelled it itself
  CheckRequiredFields();
  // State, row and count are noted now because InternalPost and the lines after it overwrite them.
  const bool wasInsert = FState == TDataSetState::dsInsert;
  const int displayRow = wasInsert ? FInsertPos : FCurrent;
  const int viewBefore = ViewCount();
  // If this raises, the lines below do not run and the dataset stays in edit or insert with its
  // buffer, so the user can correct it and post again.
  InternalPost();
  FEditValues.clear();
  FEditCalc.clear();
  FInsertPos = -1;
  FModified = false;
  // Set without an event; deUpdateState follows once the calculated values match the stored row.
  FState = TDataSetState::dsBrowse;
  FCalcCache.clear();
  RecalcCurrent();
  DataEvent(TDataEvent::deUpdateState);
  // Tell item models how the rows moved: in place, filtered out, or re-sorted.
  const int viewAfter = ViewCount();
  // Take five rows and an insert shown at row 2. Landing at 2 with six rows is an update in place;
  // still five rows means the filter hid it, so row 2 is removed; six rows with the cursor
  // elsewhere means it was sorted away, hence a reset. An edit hidden by the filter leaves four.
  if (FCurrent == displayRow && viewAfter == viewBefore + (wasInsert ? 1 : 0)) NotifyRows(TRowChange::None);
  else if (viewAfter == viewBefore - (wasInsert ? 0 : 1)) NotifyRows(TRowChange::Removed, displayRow, 1);
  else NotifyRows(TRowChange::Reset);
  DoEvent(AfterPost);
}

void TDataSet::InternalPost() {
  if (FState == TDataSetState::dsInsert) {
    TRecord r;
    r.Values = FEditValues;
    r.Id = NewRecordId();
    if (FLogChanges) {
      r.Status = TUpdateStatus::usInserted;
      r.Seq = NewChangeSeq();
    }
    const qint64 id = r.Id;
    int recIndex;
    // With an index the key decides the place, not where the user started the insert. Otherwise
    // the row goes before the record shown at FInsertPos, translated through the view because a
    // filter makes the two numbers differ.
    if (!FIndexColumns.isEmpty()) recIndex = SortedInsertPos(r.Values, -1);
    else if (FInsertPos >= 0 && FInsertPos < ViewCount()) recIndex = ViewToRecord(FInsertPos);
    else recIndex = int(FRecords.size());
    FRecords.insert(FRecords.begin() + recIndex, std::move(r));
    const int oldPos = FInsertPos;
    RebuildView();
    const int pos = ViewPosOfId(id);
    SetCurrentPos(pos >= 0 ? pos : oldPos);
    return;
  }
  const int recIndex = ViewToRecord(FCurrent);
  TRecord& r = FRecords[recIndex];
  if (FLogChanges) {
    // Posting without a real change leaves the record unmodified. The first change saves the
    // loaded values in Old; later ones keep that Old and its sequence, so the log still starts
    // from what was loaded.
    if (r.Status == TUpdateStatus::usUnmodified) {
      if (FEditValues != r.Values) {
        r.Old = r.Values;
        r.Status = TUpdateStatus::usModified;
        r.Seq = NewChangeSeq();
      }
    } else if (r.Status == TUpdateStatus::usModified && FEditValues == r.Old) {
      // Edited back to what was loaded: nothing left to send.
      r.Old.clear();
      r.Status = TUpdateStatus::usUnmodified;
      r.Seq = 0;
    }
  }
  r.Values = FEditValues;
  // Copied before PlaceRecord, which moves the record and leaves the reference r pointing at
  // another one.
  const qint64 id = r.Id;
  const int oldPos = FCurrent;
  PlaceRecord(recIndex);
  RebuildView();
  const int pos = ViewPosOfId(id);
  // When the new values no longer pass the filter the cursor keeps its position, so it ends on the
  // row that followed, or on the last one.
  SetCurrentPos(pos >= 0 ? pos : oldPos);
}

void TDataSet::Cancel() {
  if (!IsEditState(FState)) return;
  DataEvent(TDataEvent::deCheckBrowseMode);
  DoEvent(BeforeCancel);
  const bool wasInsert = FState == TDataSetState::dsInsert;
  if (wasInsert) DoBeforeScroll();
  // Kept for the notification below, which needs the displayed row after FInsertPos has been
  // reset.
  const int row = FInsertPos;
  FEditValues.clear();
  FEditCalc.clear();
  FInsertPos = -1;
  FModified = false;
  FState = TDataSetState::dsBrowse;
  if (wasInsert) {
    SetCurrentPos(FInsertReturn);
    FBof = FCurrent <= 0;
    FEof = ViewCount() == 0;
  }
  RecalcCurrent();
  DataEvent(TDataEvent::deUpdateState);
  if (wasInsert) NotifyRows(TRowChange::Removed, row, 1);
  else NotifyRows(TRowChange::None);
  DoEvent(AfterCancel);
  if (wasInsert) DoAfterScroll();
}

void TDataSet::Delete() {
  CheckActive();
  // The new row was never stored, so deleting it is the same as cancelling.
  if (FState == TDataSetState::dsInsert) {
    Cancel();
    return;
  }
  if (ViewCount() == 0) DatabaseError(kEmpty);
  if (!CanModify()) DatabaseError(kReadOnly);
  DataEvent(TDataEvent::deCheckBrowseMode);
  DoEvent(BeforeDelete);
  DoBeforeScroll();
  // Changes to the row are dropped without posting, as the row itself is going.
  if (FState == TDataSetState::dsEdit) {
    FEditValues.clear();
    FEditCalc.clear();
    FModified = false;
    SetState(TDataSetState::dsBrowse);
  }
  const int row = FCurrent;
  const size_t before = FRecords.size();
  auto settle = [&] {
    // The size tells whether the record really went. If InternalDelete raises before removing it
    // nothing is announced; if it raises afterwards the controls still learn that the row is gone.
    if (FRecords.size() == before) return;
    if (ViewCount() == 0) FBof = FEof = true;
    else FBof = FEof = false;
    FCalcCache.clear();
    if (FState == TDataSetState::dsBrowse) RecalcCurrent();
    NotifyRows(TRowChange::Removed, row, 1);
  };
  try {
    InternalDelete();
  } catch (...) {
    settle();
    throw;
  }
  settle();
  DoEvent(AfterDelete);
  DoAfterScroll();
}

void TDataSet::InternalDelete() {
  const int ri = ViewToRecord(FCurrent);
  TRecord& r = FRecords[ri];
  // A row inserted and deleted again before being sent leaves no trace in the log; without a log
  // no deletion is remembered.
  if (FLogChanges && r.Status != TUpdateStatus::usInserted) {
    TRecord d = std::move(r);
    // A row modified earlier already has its loaded values in Old and its sequence number, and
    // keeps both.
    if (d.Status == TUpdateStatus::usUnmodified) {
      d.Old = d.Values;
      d.Seq = NewChangeSeq();
    }
    d.Status = TUpdateStatus::usDeleted;
    FDeleted.push_back(std::move(d));
  }
  FRecords.erase(FRecords.begin() + ri);
  const int pos = FCurrent;
  RebuildView();
  // The same position now shows the next row; after deleting the last one the clamping moves to
  // the new last row.
  SetCurrentPos(pos);
}

void TDataSet::InsertRecord(const QVariantList& values) {
  Insert();
  // Values go to the fields by position: surplus values are ignored, and fields without one keep
  // what OnNewRecord gave them.
  for (int i = 0; i < values.size() && i < FFields.Count(); ++i) FFields[i]->SetValue(values[i]);
  Post();
}

void TDataSet::AppendRecord(const QVariantList& values) {
  Append();
  for (int i = 0; i < values.size() && i < FFields.Count(); ++i) FFields[i]->SetValue(values[i]);
  Post();
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(TDataEvent::deCheckBrowseMode);
  if (IsEditState(FState)) {
    UpdateRecord();
    // FModified decides between saving and dropping, so moving off a row that was opened for
    // editing but not changed writes nothing.
    if (FModified) Post();
    else Cancel();
    // A record the server refused may come back into edit (the reconcile handler): whatever was
    // about to move, filter or refresh must not go on with that edit buffer on another record.
    if (IsEditState(FState)) throw EAbort();
  }
}

void TDataSet::ClearFields() {
  if (!IsEditState(FState)) DatabaseError(kNotEditing);
  DataEvent(TDataEvent::deCheckBrowseMode);
  FEditValues = QVariantList(FFieldDefs.Count());
  FEditCalc = QVariantList(FCalcFields.size());
  if (!FCalcFields.isEmpty()) CalculateFields(&FEditValues, FEditCalc);
  // Clearing counts as a change, so a later move posts the emptied row instead of cancelling.
  FModified = true;
  DataEvent(TDataEvent::deRecordChange);
}

// ---- change log

TUpdateStatus TDataSet::UpdateStatus() const {
  if (FState == TDataSetState::dsInsert) return TUpdateStatus::usInserted;
  const TRecord* r = CurrentRecord();
  return r ? r->Status : TUpdateStatus::usUnmodified;
}

int TDataSet::ChangedRecordCount() const {
  int n = int(FDeleted.size());
  for (const TRecord& r : FRecords)
    if (r.Status != TUpdateStatus::usUnmodified) ++n;
  return n;
}

// Undoes one logged change in FRecords and FDeleted only. View, cursor and controls are not
// brought up to date here, which the caller must do afterwards, as RecordsChanged does.
void TDataSet::RevertRecordId(qint64 id) {
  const int i = IndexOfRecordId(id);
  if (i >= 0) {
    TRecord& r = FRecords[i];
    if (r.Status == TUpdateStatus::usInserted) {
      FRecords.erase(FRecords.begin() + i);
    } else if (r.Status == TUpdateStatus::usModified) {
      r.Values = r.Old;
      r.Old.clear();
      r.Status = TUpdateStatus::usUnmodified;
      r.Seq = 0;
      PlaceRecord(i);
    }
    return;
  }
  for (size_t k = 0; k < FDeleted.size(); ++k) {
    if (FDeleted[k].Id != id) continue;
    TRecord r = std::move(FDeleted[k]);
    FDeleted.erase(FDeleted.begin() + long(k));
    // Old holds the values as loaded, so this also undoes edits made before the deletion.
    r.Values = r.Old;
    r.Old.clear();
    r.Status = TUpdateStatus::usUnmodified;
    r.Seq = 0;
    int pos;
    if (!FIndexColumns.isEmpty()) {
      pos = SortedInsertPos(r.Values, -1);
    } else {
      // Back among the records loaded with it, in load order.
      pos = int(FRecords.size());
      // The first larger id marks the place: among ids 1, 2, 4, 5, record 3 goes to position 2,
      // before 4.
      for (int j = 0; j < int(FRecords.size()); ++j)
        if (FRecords[j].Id > r.Id) {
          pos = j;
          break;
        }
    }
    FRecords.insert(FRecords.begin() + pos, std::move(r));
    return;
  }
}

// Accepts the change as settled: the present values become the base for later comparisons, and a
// deleted record is forgotten for good.
void TDataSet::MergeRecordId(qint64 id) {
  const int i = IndexOfRecordId(id);
  if (i >= 0) {
    TRecord& r = FRecords[i];
    r.Old.clear();
    r.Status = TUpdateStatus::usUnmodified;
    r.Seq = 0;
    return;
  }
  for (size_t k = 0; k < FDeleted.size(); ++k)
    if (FDeleted[k].Id == id) {
      FDeleted.erase(FDeleted.begin() + long(k));
      return;
    }
}

bool TDataSet::PositionOnRecordId(qint64 id) {
  const int pos = ViewPosOfId(id);
  if (pos < 0) return false;
  // Neither a pending edit nor the scroll handlers are involved, only the controls are told, and a
  // row that is already current causes no event.
  if (pos != FCurrent) {
    SetCurrentPos(pos);
    FBof = FEof = false;
    RecalcCurrent();
    DataEvent(TDataEvent::deDataSetScroll);
  }
  return true;
}

void TDataSet::ReloadEditBuffer() {
  if (FState != TDataSetState::dsEdit) return;
  const TRecord* r = CurrentRecord();
  if (!r) return;
  // Replaces what was typed with the stored values; FModified is left as it is.
  FEditValues = r->Values;
  if (!FCalcFields.isEmpty()) CalculateFields(&FEditValues, FEditCalc);
  DataEvent(TDataEvent::deRecordChange);
}

void TDataSet::PatchEditBuffer(const QVariantList& before, const QVariantList& after) {
  if (!IsEditState(FState)) return;
  bool changed = false;
  for (int i = 0; i < FEditValues.size() && i < after.size(); ++i)
    if (before.value(i) != after[i]) {
      FEditValues[i] = after[i];
      changed = true;
    }
  if (!changed) return;
  FModified = true;
  if (!FCalcFields.isEmpty()) CalculateFields(&FEditValues, FEditCalc);
  DataEvent(TDataEvent::deRecordChange);
}

qint64 TDataSet::CurrentRecordId() const {
  const TRecord* r = Active() ? CurrentRecord() : nullptr;
  return r ? r->Id : 0;
}

// ---- calculated fields

void TDataSet::CalculateFields(const QVariantList* values, QVariantList& calc) {
  calc = QVariantList(FCalcFields.size());
  if (FCalcFields.isEmpty()) return;
  // From here fields read from this row, and writes in dsCalcFields go to calc, so the same code
  // serves the current row, the edit buffer and rows that are only displayed.
  TActiveGuard g(*this, values, &calc, &TDataSet::PushActiveRecord, &TDataSet::PopActiveRecord);
  const TDataSetState old = SetTempState(TDataSetState::dsCalcFields);
  try {
    // Lookup fields are filled before OnCalcFields runs, so the handler can use their values. A
    // lookup that is incomplete, or whose dataset is closed, stays null.
    for (TField* f : FCalcFields) {
      if (!f->Lookup()) continue;
      TDataSet* lds = f->LookupDataSet();
      if (!lds || !lds->Active() || f->KeyFields().isEmpty() || f->LookupKeyFields().isEmpty() || f->LookupResultField().isEmpty())
        continue;
      const QList<TField*> keyFields = FieldList(f->KeyFields());
      QVariantList keys;
      for (TField* k : keyFields) keys << GetFieldValue(k);
      const QVariant v = lds->Lookup(f->LookupKeyFields(), keys.size() == 1 ? keys[0] : QVariant(keys), f->LookupResultField());
      try {
        calc[f->FCalcIndex] = f->ConvertValue(v);
      } catch (const Exception&) {
        // A found value that does not fit the field's type gives null rather than making the whole
        // row unreadable.
        calc[f->FCalcIndex] = QVariant();
      }
    }
    if (OnCalcFields) OnCalcFields(*this);
  } catch (...) {
    RestoreState(old);
    throw;
  }
  RestoreState(old);
}

void TDataSet::RecalcCurrent() {
  if (FCalcFields.isEmpty()) {
    FCurCalc.clear();
    return;
  }
  // During an edit the results go to FEditCalc, so FCurCalc still describes the stored row.
  if (IsEditState(FState)) {
    CalculateFields(&FEditValues, FEditCalc);
    return;
  }
  const TRecord* r = CurrentRecord();
  if (r) CalculateFields(&r->Values, FCurCalc);
  else FCurCalc = QVariantList(FCalcFields.size());
}

void TDataSet::PushActiveRecord(const QVariantList* values, QVariantList* calc) { FActiveStack.push_back({values, calc}); }

void TDataSet::PopActiveRecord() {
  if (!FActiveStack.empty()) FActiveStack.pop_back();
}

// The lists belong to the caller, who must set the pointers back to null before they go away;
// while set, they replace the record as the source for old, new and current values.
void TDataSet::SetReconcileValues(QVariantList* newValues, const QVariantList* oldValues, const QVariantList* curValues) {
  FReconcileNew = newValues;
  FReconcileOld = oldValues;
  FReconcileCur = curValues;
}

// ---- field values

const QVariant& TDataSet::GetFieldValue(const TField* f) const {
  if (!f || f->FDataSet != this) return kNull;
  const QVariantList* values = nullptr;
  const QVariantList* calc = nullptr;
  // Order of precedence: a pushed record, then the edit buffer, then the current record. The
  // reference points into that storage, so copy the value before anything that changes rows or
  // buffers.
  if (!FActiveStack.empty()) {
    values = FActiveStack.back().Values;
    calc = FActiveStack.back().Calc;
  } else if (IsEditState(FState)) {
    values = &FEditValues;
    calc = &FEditCalc;
  } else if (FState == TDataSetState::dsInactive) {
    return kNull;
  } else {
    const TRecord* r = CurrentRecord();
    values = r ? &r->Values : nullptr;
    calc = &FCurCalc;
  }
  if (f->FColumn >= 0) return (values && f->FColumn < values->size()) ? (*values)[f->FColumn] : kNull;
  return (calc && f->FCalcIndex >= 0 && f->FCalcIndex < calc->size()) ? (*calc)[f->FCalcIndex] : kNull;
}

void TDataSet::SetFieldValue(TField* f, const QVariant& v) {
  // While calculating, only calculated fields may be written, into the list of the row on top of
  // the stack; no event is sent, as the caller takes the list.
  if (FState == TDataSetState::dsCalcFields) {
    if (f->IsDataField() || FActiveStack.empty()) DatabaseError(kNotEditing);
    QVariantList* calc = FActiveStack.back().Calc;
    if (calc && f->FCalcIndex >= 0 && f->FCalcIndex < calc->size()) (*calc)[f->FCalcIndex] = f->ConvertValue(v);
    return;
  }
  if (!IsEditState(FState)) DatabaseError(kNotEditing);
  if (f->ReadOnly()) throw EDatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(f->DisplayName()));
  if (f->IsDataField() && !CanModify()) DatabaseError(kReadOnly);
  // Conversion and check come before the buffer is touched, so a refused value leaves the old one
  // in place.
  const QVariant nv = f->ConvertValue(v);
  f->CheckValue(nv);
  // Looked up anew when needed, not kept: OnValidate may post or cancel, which empties the buffers
  // and leaves an earlier pointer dangling.
  auto slot = [&]() -> QVariant* {
    if (!IsEditState(FState)) return nullptr;
    if (f->FColumn >= 0) return f->FColumn < FEditValues.size() ? &FEditValues[f->FColumn] : nullptr;
    return (f->FCalcIndex >= 0 && f->FCalcIndex < FEditCalc.size()) ? &FEditCalc[f->FCalcIndex] : nullptr;
  };
  QVariant* s = slot();
  if (!s) DatabaseError(QStringLiteral("Field '%1' is not part of the open dataset").arg(f->FieldName()));
  // A field written again from inside its own OnValidate keeps that value even when the handler
  // then raises (a check that clears a refused value and aborts leaves the field empty).
  static std::vector<std::pair<const TField*, bool*>> validando;
  for (auto& [campo, reescrito] : validando)
    if (campo == f) *reescrito = true;
  if (f->OnValidate) {
    const QVariant old = *s;
    *s = nv;
    bool reescrito = false;
    // The entry lets a nested call for the same field find this flag and set it; the destructor
    // below removes it on an exception as well, so a pointer to a dead local is not left behind.
    validando.emplace_back(f, &reescrito);
    struct TSacar {
      ~TSacar() { validando.pop_back(); }
    } sacar;
    try {
      f->OnValidate(*f);
    } catch (...) {
      if (QVariant* again = slot(); again && !reescrito) *again = old;
      throw;
    }
  } else {
    *s = nv;
  }
  // Sent last, when the value is accepted, because it marks the row as modified and recomputes the
  // calculated fields from the buffer.
  DataEvent(TDataEvent::deFieldChange, f);
}

QVariant TDataSet::GetOldValue(const TField* f) const {
  if (!f || f->FColumn < 0) return f ? f->Value() : QVariant();
  if (FReconcileOld) return f->FColumn < FReconcileOld->size() ? (*FReconcileOld)[f->FColumn] : QVariant();
  const TRecord* r = CurrentRecord();
  if (!r || r->Status == TUpdateStatus::usInserted) return QVariant();
  // Old is filled only for a modified record; for an unmodified one its values are the loaded
  // ones, even while an edit is open.
  const QVariantList& l = r->Status == TUpdateStatus::usModified ? r->Old : r->Values;
  return f->FColumn < l.size() ? l[f->FColumn] : QVariant();
}

QVariant TDataSet::GetNewValue(const TField* f) const {
  if (FReconcileNew && f && f->FColumn >= 0) return f->FColumn < FReconcileNew->size() ? (*FReconcileNew)[f->FColumn] : QVariant();
  return GetFieldValue(f);
}

void TDataSet::SetNewValue(TField* f, const QVariant& v) {
  if (!FReconcileNew) DatabaseError(QStringLiteral("NewValue can only be set while an update error is reconciled"));
  if (f->FColumn < 0 || f->FColumn >= FReconcileNew->size()) DatabaseError(QStringLiteral("Field '%1' is not a data field").arg(f->FieldName()));
  const QVariant nv = f->ConvertValue(v);
  f->CheckValue(nv);
  (*FReconcileNew)[f->FColumn] = nv;
}

QVariant TDataSet::GetCurValue(const TField* f) const {
  if (!FReconcileCur || !f || f->FColumn < 0 || f->FColumn >= FReconcileCur->size()) return QVariant();
  return (*FReconcileCur)[f->FColumn];
}

// ---- random access

int TDataSet::DisplayRowCount() const {
  if (!Active()) return 0;
  // Displayed rows are the view plus, during an insert, the unsaved row: five stored rows show as
  // six.
  return ViewCount() + (FState == TDataSetState::dsInsert ? 1 : 0);
}

int TDataSet::DisplayCurrentRow() const {
  if (!Active()) return -1;
  if (FState == TDataSetState::dsInsert) return FInsertPos;
  return FCurrent;
}

const QVariantList* TDataSet::DisplayRowValues(int row, QVariantList& calc) {
  if (!Active() || row < 0) return nullptr;
  if (FState == TDataSetState::dsInsert) {
    if (row == FInsertPos) {
      calc = FEditCalc;
      return &FEditValues;
    }
    // Rows after the unsaved one sit one place lower in the view: with FInsertPos 2, displayed row
    // 3 is view position 2.
    if (row > FInsertPos) --row;
  }
  if (row >= ViewCount()) return nullptr;
  if (row == FCurrent && FState == TDataSetState::dsEdit) {
    calc = FEditCalc;
    return &FEditValues;
  }
  TRecord& r = FRecords[ViewToRecord(row)];
  if (FCalcFields.isEmpty()) {
    calc.clear();
  } else if (row == FCurrent && FState == TDataSetState::dsBrowse) {
    calc = FCurCalc;
  } else if (auto it = FCalcCache.constFind(r.Id); it != FCalcCache.constEnd()) {
    calc = it.value();
  } else {
    CalculateFields(&r.Values, calc);
    // The cache is emptied whole when it grows past 4096 entries and fills again as rows are
    // shown, which bounds its memory without tracking their use.
    if (FCalcCache.size() > 4096) FCalcCache.clear();
    FCalcCache.insert(r.Id, calc);
  }
  return &r.Values;
}

TBookmark TDataSet::BookmarkAt(int row) const {
  if (!Active() || row < 0) return {};
  if (FState == TDataSetState::dsInsert) {
    // The unsaved row has no id yet, so it cannot be bookmarked.
    if (row == FInsertPos) return {};
    if (row > FInsertPos) --row;
  }
  if (row >= ViewCount()) return {};
  return TBookmark(FRecords[ViewToRecord(row)].Id);
}

QVariant TDataSet::ValueAt(int row, const TField* f) {
  QVariantList calc;
  const QVariantList* values = DisplayRowValues(row, calc);
  if (!values) return QVariant();
  TActiveGuard g(*this, values, &calc, &TDataSet::PushActiveRecord, &TDataSet::PopActiveRecord);
  return GetFieldValue(f);
}

QString TDataSet::TextAt(int row, const TField* f, bool displayText) {
  QVariantList calc;
  const QVariantList* values = DisplayRowValues(row, calc);
  if (!values || !f) return QString();
  // The field formats its text from this row while the guard lives, and so does code it calls that
  // reads other fields; the cursor stays where it is.
  TActiveGuard g(*this, values, &calc, &TDataSet::PushActiveRecord, &TDataSet::PopActiveRecord);
  return displayText ? f->DisplayText() : f->Text();
}

// ---- notifications

void TDataSet::NotifyRows(TRowChange::TKind kind, int row, int count) {
  // The description of the change is valid only while the event runs; it is reset afterwards so
  // that a later event does not carry the previous rows.
  FLastRowChange = {kind, row, count};
  DataEvent(TDataEvent::deDataSetChange);
  FLastRowChange = {};
}

void TDataSet::DataEvent(TDataEvent event, const void* info) {
  bool recalculados = false;
  if (event == TDataEvent::deFieldChange) {
    auto* f = static_cast<TField*>(const_cast<void*>(info));
    if (f->IsDataField()) {
      FModified = true;
      // Another row's calculated values may depend on the field just changed, so none of the
      // cached ones are kept.
      FCalcCache.clear();
      if (FAutoCalcFields && IsEditState(FState) && !FCalcFields.isEmpty()) {
        CalculateFields(&FEditValues, FEditCalc);
        recalculados = true;
      }
    }
    // Runs after the recalculation and before the controls are told, so the handler sees current
    // calculated values and the controls see what the handler changed.
    if (f->OnChange) f->OnChange(*f);
  }
  if (FDisableCount > 0) {
    // Closing is let through even while controls are disabled, because the rows and default fields
    // they show are about to disappear.
    if (event == TDataEvent::deUpdateState && FState == TDataSetState::dsInactive) NotifyDataSources(event, info);
    else FPendingChange = true;
    return;
  }
  NotifyDataSources(event, info);
  // The controls of the calculated fields show what the change computed (names while inserting).
  if (recalculados)
    for (TField* c : FCalcFields) NotifyDataSources(TDataEvent::deRecordChange, c);
}

void TDataSet::NotifyDataSources(TDataEvent event, const void* info) {
  // A source may unregister itself or another while being notified. The copy keeps the loop
  // intact, and the check skips a source that has already left.
  const QList<TDataSource*> sources = FDataSources;
  for (TDataSource* s : sources)
    if (FDataSources.contains(s)) s->DataEvent(event, info);
}

void TDataSet::DisableControls() {
  // Calls nest; only the outermost one records the state that EnableControls compares with.
  if (FDisableCount++ == 0) {
    FDisableState = FState;
    FPendingChange = false;
  }
}

void TDataSet::EnableControls() {
  if (FDisableCount == 0) return;
  if (--FDisableCount > 0) return;
  if (FDisableState != FState) NotifyDataSources(TDataEvent::deUpdateState, nullptr);
  // One full refresh stands for all the events held back. It is left out if the dataset was closed
  // at either end, where the state event has done the work.
  if (FDisableState != TDataSetState::dsInactive && FState != TDataSetState::dsInactive) {
    FLastRowChange = {};
    NotifyDataSources(TDataEvent::deDataSetChange, nullptr);
  }
  FPendingChange = false;
}

void TDataSet::RegisterDataSource(TDataSource* ds) {
  if (!FDataSources.contains(ds)) FDataSources << ds;
}

void TDataSet::UnregisterDataSource(TDataSource* ds) { FDataSources.removeAll(ds); }

void TDataSet::FieldChanged(TField* f, bool layoutOnly) {
  if (!Active()) return;
  if (layoutOnly) {
    DataEvent(TDataEvent::deLayoutChange, f);
    return;
  }
  // A field went away while open: the calculated values are laid out again without it.
  QList<TField*> calc;
  for (TField* c : FFields.FList)
    if (!c->IsDataField()) {
      // Closing the gap moves the later fields to new places, so lists laid out the old way no
      // longer match. That is why the cache is cleared and FEditCalc made anew below.
      c->FCalcIndex = int(calc.size());
      calc << c;
    }
  if (calc != FCalcFields) {
    FCalcFields = calc;
    FCalcCache.clear();
    if (IsEditState(FState)) FEditCalc = QVariantList(FCalcFields.size());
    try {
      RecalcCurrent();
    } catch (const Exception&) {
    }
  }
  DataEvent(TDataEvent::deFieldListChange);
}

// ======================================================================== TDataSetWalk

TDataSetWalk::TDataSetWalk(TDataSet& ds) : FDataSet(ds) {
  // Controls are disabled for the whole walk, so moving through the rows repaints nothing.
  ds.DisableControls();
  FBookmark = ds.GetBookmark();
}

TDataSetWalk::~TDataSetWalk() {
  try {
    // If the starting row was deleted or filtered out meanwhile, the cursor stays where the walk
    // left it. Errors are swallowed because a destructor must not throw.
    if (FDataSet.BookmarkValid(FBookmark)) FDataSet.GotoBookmark(FBookmark);
  } catch (...) {
  }
  // Enabled only after going back, so the controls refresh once, on the row the user was on.
  FDataSet.EnableControls();
}

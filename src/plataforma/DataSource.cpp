/*
 * Carries a dataset's state and change events through a data source to the links that controls
 * hold. TDataSource mirrors the dataset's state, reading as inactive while disabled or without a
 * dataset, and passes events to its links before its own handlers. TDataLink reduces that state to
 * an active and an editing flag and turns events into virtual calls; TFieldDataLink narrows these
 * to one named field and calls the control's functions. Source and link point at each other, so
 * attaching and destroying update both sides.
 */
#include "DataSource.h"

namespace {
bool IsEditState(TDataSetState s) { return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert; }
}  // namespace

// ======================================================================== TDataSource

TDataSource::TDataSource(QObject* owner) : QObject(owner) {}

TDataSource::~TDataSource() {
  if (FDataSet) FDataSet->UnregisterDataSource(this);
  FDataSet = nullptr;
  FState = TDataSetState::dsInactive;
  // FLinks is emptied before the callbacks run. Clearing a link's FDataSource first makes its
  // UpdateState find no source, so an active link turns inactive and raises ActiveChanged.
  const QList<TDataLink*> links = FLinks;
  FLinks.clear();
  for (TDataLink* l : links) {
    l->FDataSource.clear();
    l->UpdateState();
  }
}

void TDataSource::SetDataSet(TDataSet* ds) {
  if (ds == FDataSet) return;
  if (FDataSet) FDataSet->UnregisterDataSource(this);
  FDataSet = ds;
  if (ds) ds->RegisterDataSource(this);
  UpdateState();
  // Controls show the new dataset's record even when its state is the same as the old one's.
  if (FState != TDataSetState::dsInactive) DataEvent(TDataEvent::deDataSetChange, nullptr);
}

void TDataSource::SetEnabled(bool v) {
  if (v == FEnabled) return;
  FEnabled = v;
  UpdateState();
}

void TDataSource::DataSetGone() {
  FDataSet = nullptr;
  UpdateState();
}

void TDataSource::UpdateState() {
  SetState((FDataSet && FEnabled) ? FDataSet->State() : TDataSetState::dsInactive);
}

void TDataSource::SetState(TDataSetState s) {
  if (s == FState) return;
  // Stored before the loop because links read State() back. Callbacks may attach or detach links,
  // so the loop walks a copy and skips links that have since been removed.
  FState = s;
  const QList<TDataLink*> links = FLinks;
  for (TDataLink* l : links)
    if (FLinks.contains(l)) l->DataEvent(TDataEvent::deUpdateState, nullptr);
  if (OnStateChange) OnStateChange(*this);
}

void TDataSource::Edit() {
  // FState, not the dataset's own state, is tested: a disabled source reads dsInactive and so
  // leaves a browsing dataset alone.
  if (FAutoEdit && FDataSet && FState == TDataSetState::dsBrowse) FDataSet->Edit();
}

void TDataSource::DataEvent(TDataEvent event, const void* info) {
  // Handled ahead of the inactive check, since this event is how the source learns that its
  // dataset has opened.
  if (event == TDataEvent::deUpdateState) {
    UpdateState();
    return;
  }
  if (FState == TDataSetState::dsInactive) return;
  const QList<TDataLink*> links = FLinks;
  for (TDataLink* l : links)
    if (FLinks.contains(l)) l->DataEvent(event, info);
  switch (event) {
    case TDataEvent::deFieldChange:
      if (OnDataChange) OnDataChange(*this, static_cast<TField*>(const_cast<void*>(info)));
      break;
    case TDataEvent::deRecordChange:
    case TDataEvent::deDataSetChange:
    case TDataEvent::deDataSetScroll:
    case TDataEvent::deLayoutChange:
      if (OnDataChange) OnDataChange(*this, nullptr);
      break;
    case TDataEvent::deUpdateRecord:
      if (OnUpdateData) OnUpdateData(*this);
      break;
    default:
      break;
  }
}

void TDataSource::AddDataLink(TDataLink* link) {
  if (!FLinks.contains(link)) FLinks << link;
}

void TDataSource::RemoveDataLink(TDataLink* link) { FLinks.removeAll(link); }

// ======================================================================== TDataLink

TDataLink::TDataLink() = default;

TDataLink::~TDataLink() {
  // No ActiveChanged is raised here: in a base destructor a virtual call no longer reaches the
  // derived class.
  if (FDataSource) FDataSource->RemoveDataLink(this);
  FDataSource.clear();
}

void TDataLink::SetDataSource(TDataSource* ds) {
  if (ds == FDataSource.data()) return;
  if (FDataSource) FDataSource->RemoveDataLink(this);
  FDataSource = ds;
  if (ds) ds->AddDataLink(this);
  // Taken before UpdateState changes FActive. Going from inactive to active is reported by
  // ActiveChanged; active to active raises nothing there.
  const bool wasActive = FActive;
  UpdateState();
  // Same activity, other data: the control shows the new record.
  if (wasActive && FActive) DataSetChanged();
}

TDataSet* TDataLink::DataSet() const { return FDataSource ? FDataSource->DataSet() : nullptr; }

void TDataLink::SetReadOnly(bool v) {
  if (v == FReadOnly) return;
  FReadOnly = v;
  UpdateState();
}

bool TDataLink::Edit() {
  if (!FReadOnly && FDataSource) FDataSource->Edit();
  return FEditing;
}

void TDataLink::UpdateRecord() {
  // While set, field and record changes are not passed to RecordChanged. It is cleared on an
  // exception too, or the link would stay deaf to them.
  FUpdating = true;
  try {
    UpdateData();
  } catch (...) {
    FUpdating = false;
    throw;
  }
  FUpdating = false;
}

void TDataLink::UpdateState() {
  const bool active = FDataSource && FDataSource->State() != TDataSetState::dsInactive;
  if (active != FActive) {
    FActive = active;
    ActiveChanged();
  }
  // A read-only link is not editing even if the dataset is. Closing a dataset in dsEdit drops both
  // flags, ActiveChanged coming before EditingChanged.
  const bool editing = FActive && !FReadOnly && IsEditState(FDataSource->State());
  if (editing != FEditing) {
    FEditing = editing;
    EditingChanged();
  }
}

void TDataLink::DataEvent(TDataEvent event, const void* info) {
  if (event == TDataEvent::deUpdateState) {
    UpdateState();
    return;
  }
  if (!FActive) return;
  auto* field = static_cast<TField*>(const_cast<void*>(info));
  switch (event) {
    case TDataEvent::deFieldChange:
    case TDataEvent::deRecordChange:
      if (!FUpdating) RecordChanged(field);
      break;
    case TDataEvent::deDataSetChange: DataSetChanged(); break;
    case TDataEvent::deDataSetScroll: DataSetScrolled(0); break;
    case TDataEvent::deLayoutChange:
    case TDataEvent::deFieldListChange: LayoutChanged(); break;
    case TDataEvent::deUpdateRecord: UpdateRecord(); break;
    case TDataEvent::deCheckBrowseMode: CheckBrowseMode(); break;
    case TDataEvent::deFocusControl: FocusControl(field); break;
    default: break;
  }
}

// ======================================================================== TFieldDataLink

void TFieldDataLink::SetFieldName(const QString& name) {
  if (name == FFieldName) return;
  FFieldName = name;
  UpdateField();
}

bool TFieldDataLink::CanModify() const {
  const TField* f = FField.data();
  const TDataSet* ds = DataSet();
  // Does not require Editing(), so a browsing dataset can pass. A field that is not a data field
  // never does.
  return !ReadOnly() && f && ds && !f->ReadOnly() && (f->IsDataField() ? ds->CanModify() : false);
}

void TFieldDataLink::Reset() { RecordChanged(nullptr); }

void TFieldDataLink::UpdateField() {
  TField* f = nullptr;
  // While inactive the field resolves to null, so closing the dataset releases it and opening
  // looks the name up again.
  if (Active() && !FFieldName.isEmpty() && DataSet()) f = DataSet()->FindField(FFieldName);
  const bool changed = f != FField.data();
  FField = f;
  if (changed) {
    if (OnEditingChange) OnEditingChange();
    RecordChanged(nullptr);
  }
}

void TFieldDataLink::ActiveChanged() {
  UpdateField();
  if (OnActiveChange) OnActiveChange();
}

void TFieldDataLink::EditingChanged() {
  if (OnEditingChange) OnEditingChange();
}

void TFieldDataLink::FocusControl(TField* field) {
  if (field && field == FField.data() && OnFocusControl) OnFocusControl();
}

void TFieldDataLink::LayoutChanged() {
  UpdateField();
  RecordChanged(nullptr);
}

void TFieldDataLink::RecordChanged(TField* field) {
  if (!field || field == FField.data()) {
    // A null field stands for the whole record. FModified is cleared after the handler, so a
    // Modified() call made while the control refreshes leaves nothing pending.
    if (OnDataChange) OnDataChange();
    FModified = false;
  }
}

void TFieldDataLink::UpdateData() {
  if (FModified) {
    // If the handler throws, FModified stays set and the value remains pending. Without a field
    // the pending value is dropped unwritten.
    if (FField && OnUpdateData) OnUpdateData();
    FModified = false;
  }
}

#pragma once
// Data sources and data links: how data-aware controls follow a dataset. A dataset tells its data
// sources every change (TDataEvent); each data source passes it on to its links, which translate it
// into the calls a control needs (the record changed, editing started, write your pending value).
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "DataSet.h"

class TDataLink;
class TDataSource;

using TDataSourceNotifyEvent = std::function<void(TDataSource& Sender)>;
using TDataChangeEvent = std::function<void(TDataSource& Sender, TField* Field)>;

class TDataSource : public QObject {
  Q_OBJECT
 public:
  explicit TDataSource(QObject* owner = nullptr);
  ~TDataSource() override;

  TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* ds);
  // Whether a control's editing puts a browsing dataset into edit (default true).
  bool AutoEdit() const { return FAutoEdit; }
  void SetAutoEdit(bool v) { FAutoEdit = v; }
  // A disabled data source shows its controls an inactive dataset.
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool v);
  TDataSetState State() const { return FState; }
  // With AutoEdit, puts a browsing dataset into edit.
  void Edit();
  bool IsLinkedTo(const TDataSet* ds) const { return ds && FDataSet == ds; }

  TDataSourceNotifyEvent OnStateChange;
  TDataChangeEvent OnDataChange;  // Field: the field that changed, or null for the whole record
  TDataSourceNotifyEvent OnUpdateData;

  // ---- used by datasets and links
  void DataEvent(TDataEvent event, const void* info);
  void AddDataLink(TDataLink* link);
  void RemoveDataLink(TDataLink* link);
  const QList<TDataLink*>& DataLinks() const { return FLinks; }

 private:
  friend class TDataSet;
  void DataSetGone();
  void UpdateState();
  void SetState(TDataSetState s);
  TDataSet* FDataSet = nullptr;
  bool FAutoEdit = true;
  bool FEnabled = true;
  TDataSetState FState = TDataSetState::dsInactive;
  QList<TDataLink*> FLinks;
};

// The base of what a control holds to follow a data source.
class TDataLink {
 public:
  TDataLink();
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return FDataSource.data(); }
  void SetDataSource(TDataSource* ds);
  TDataSet* DataSet() const;
  bool Active() const { return FActive; }
  bool Editing() const { return FEditing; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v);
  // Puts the dataset into edit through the data source (AutoEdit); true when it is being edited.
  bool Edit();
  // Writes this link's pending data (UpdateData) without echoing the change back to it.
  void UpdateRecord();

 protected:
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int /*distance*/) { DataSetChanged(); }
  virtual void EditingChanged() {}
  virtual void FocusControl(TField* /*field*/) {}
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField* /*field*/) {}
  virtual void UpdateData() {}

 private:
  friend class TDataSource;
  void DataEvent(TDataEvent event, const void* info);
  void UpdateState();
  QPointer<TDataSource> FDataSource;
  bool FActive = false;
  bool FEditing = false;
  bool FReadOnly = false;
  bool FUpdating = false;
};

// The link of a control that shows and edits one field.
class TFieldDataLink : public TDataLink {
 public:
  const QString& FieldName() const { return FFieldName; }
  void SetFieldName(const QString& name);
  TField* Field() const { return FField.data(); }
  // The field can be written through this link now or after Edit().
  bool CanModify() const;
  // The control changed its value: UpdateData will ask it to write it into the field.
  void Modified() { FModified = true; }
  bool IsModified() const { return FModified; }
  // The control drops its pending value and shows the field's again.
  void Reset();

  std::function<void()> OnDataChange;     // show the field's value
  std::function<void()> OnEditingChange;  // editing started or ended
  std::function<void()> OnUpdateData;     // write the control's value into the field
  std::function<void()> OnActiveChange;   // the dataset opened or closed
  std::function<void()> OnFocusControl;   // the field wants the focus (a required value is missing)

 protected:
  void ActiveChanged() override;
  void EditingChanged() override;
  void FocusControl(TField* field) override;
  void LayoutChanged() override;
  void RecordChanged(TField* field) override;
  void UpdateData() override;

 private:
  void UpdateField();
  QString FFieldName;
  QPointer<TField> FField;
  bool FModified = false;
};

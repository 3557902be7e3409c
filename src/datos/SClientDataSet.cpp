#include "SClientDataSet.h"

#include "DlgReconcileError.h"

QString TSQLStrings::Text() const {
  QString t;
  for (const QString& l : FLineas) t += l + QStringLiteral("\r\n");
  return t;
}

QStringList TSQLStrings::Partir(const QString& text) {
  QStringList r;
  int i = 0;
  const int n = int(text.size());
  while (i < n) {
    int j = i;
    while (j < n && text[j] != u'\r' && text[j] != u'\n') ++j;
    r << text.mid(i, j - i);
    // CR LF counts as one break: "a", CR LF, "b", CR LF gives two lines, while "a", LF, LF, "b"
    // gives three, the middle one empty.
    if (j < n && text[j] == u'\r') ++j;
    if (j < n && text[j] == u'\n') ++j;
    i = j;
  }
  return r;
}

void TSQLStrings::SetText(const QString& text) {
  FLineas = Partir(text);
  Cambio();
}

void TSQLStrings::Assign(const QStringList& lines) {
  FLineas = lines;
  Cambio();
}

void TSQLStrings::Add(const QString& line) {
  FLineas << line;
  Cambio();
}

void TSQLStrings::Clear() {
  FLineas.clear();
  Cambio();
}

void TSQLStrings::EndUpdate() {
  // With nested updates only the outermost end notifies; an end without a begin is ignored.
  if (FActualizando > 0 && --FActualizando == 0) Cambio();
}

void TSQLStrings::Cambio() {
  if (FActualizando == 0 && OnChange) OnChange();
}

SClientDataSet::SClientDataSet(QObject* owner) : TClientDataSet(owner) {
  FSQL.OnChange = [this] {
    if (!FSincronizando) SetCommandText(FSQL.Text());
  };
  OnReconcileError = [this](TClientDataSet& ds, EReconcileError& e, TUpdateKind k, TReconcileAction& a) {
    DialogReconcileError(ds, e, k, a);
  };
}

SClientDataSet::~SClientDataSet() { FSQL.OnChange = nullptr; }

void SClientDataSet::SetCommandText(const QString& text) {
  TClientDataSet::SetCommandText(text);
  Close();
  // Setting "select 1" makes the list's text "select 1" plus CR LF, which differs; the second pass
  // stores that longer text, finds both equal and stops.
  if (FSQL.Text() != text) {
    // The list's change notification comes back here with the list's text.
    FSQL.SetText(text);
  }
}

void SClientDataSet::SetSQL(const QStringList& lines) {
  TSQLStrings nuevo;
  nuevo.Assign(lines);
  if (nuevo.Text() == FSQL.Text()) return;
  Close();
  FSincronizando = true;
  FSQL.BeginUpdate();
  FSQL.Assign(lines);
  FSQL.EndUpdate();
  FSincronizando = false;
  // The flag held back the notification above, so CommandText is brought up to date here.
  if (CommandText() != FSQL.Text()) SetCommandText(FSQL.Text());
}

void SClientDataSet::Loaded() {
  TClientDataSet::Loaded();
  if (!CommandText().isEmpty() && CommandText() != FSQL.Text()) {
    // Loading must not feed the list's text back, or the stored CommandText would gain a final CR
    // LF and the dataset would be closed.
    FSincronizando = true;
    FSQL.SetText(CommandText());
    FSincronizando = false;
  }
}

void SClientDataSet::Post() {
  TClientDataSet::Post();
  ApplyIfAuto();
}

void SClientDataSet::InternalDelete() {
  TClientDataSet::InternalDelete();
  if (!FAutoApply) return;
  // A delete the server did not take is not done: the record comes back as it was loaded, with
  // nothing left pending.
  try {
    ApplyIfAuto();
  } catch (...) {
    DevolverBorrados();
    throw;
  }
  DevolverBorrados();
}

void SClientDataSet::DevolverBorrados() {
  if (DeletedRecords().empty()) return;
  QList<qint64> ids;
  for (const TRecord& r : DeletedRecords()) ids << r.Id;
  for (qint64 id : ids) RevertRecordId(id);
  RecordsChanged();
}

void SClientDataSet::ApplyIfAuto() {
  if (!FAutoApply || ChangeCount() <= 0) return;
  try {
    ApplyUpdates(-1);
  } catch (const EAbort&) {
    throw;  // the silent cancel stays silent
  } catch (const Exception& e) {
    // The dataset's name goes in front of the message, and the error leaves as a plain Exception
    // whatever its derived type was.
    throw Exception(objectName() + QStringLiteral(": ") + e.Message());
  }
}

void SClientDataSet::DialogReconcileError(TClientDataSet& DataSet, EReconcileError& E, TUpdateKind UpdateKind,
                                          TReconcileAction& Action) {
  TReconcileAction elegida = Action;
  if (!MostrarDialogoReconciliar(DataSet, E, UpdateKind, elegida)) elegida = TReconcileAction::raAbort;
  Action = elegida;
  // The record is left in edit for the user to go on. A deleted record cannot be edited, and the
  // record under the cursor then is another one: a refused delete starts no edit.
  if (Action != TReconcileAction::raCancel && UpdateKind != TUpdateKind::ukDelete &&
      DataSet.State() == TDataSetState::dsBrowse && !DataSet.IsEmpty())
    DataSet.Edit();
}

void SClientDataSet::QuorvexReconcileError(TClientDataSet&, EReconcileError& E, TUpdateKind, TReconcileAction&) {
  throw EDatabaseError(E.Message());
}

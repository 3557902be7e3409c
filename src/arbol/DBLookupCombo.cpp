/*
 * Fills a combo box from the rows of a list dataset and moves that dataset to the record behind
 * the chosen item. Rellenar builds the items together with FMarcas, so item i and FMarcas[i] must
 * stand for the same row. The inner link refills on dataset notifications, while a pick by the
 * user and a key found by SetKeyValue both go through ElegirItem.
 */
#include "DBLookupCombo.h"

#include <QSignalBlocker>

namespace {
constexpr int KRolClave = Qt::UserRole;
}  // namespace

class TDBLookupComboBox::TEnlace : public TDataLink {
 public:
  explicit TEnlace(TDBLookupComboBox& c) : FCombo(c) {}

 protected:
  void ActiveChanged() override { FCombo.Rellenar(); }
  void DataSetChanged() override { FCombo.Rellenar(); }
  void DataSetScrolled(int) override {}
  void LayoutChanged() override {}

 private:
  TDBLookupComboBox& FCombo;
};

TDBLookupComboBox::TDBLookupComboBox(QWidget* parent) : QComboBox(parent), FEnlace(std::make_unique<TEnlace>(*this)) {
  connect(this, qOverload<int>(&QComboBox::activated), this, [this](int i) { ElegirItem(i); });
}

TDBLookupComboBox::~TDBLookupComboBox() = default;

TDataSource* TDBLookupComboBox::ListSource() const { return FEnlace->DataSource(); }

void TDBLookupComboBox::SetListSource(TDataSource* ds) {
  FEnlace->SetDataSource(ds);
  Rellenar();
}

void TDBLookupComboBox::SetListField(const QString& f) {
  FListField = f;
  Rellenar();
}

void TDBLookupComboBox::SetKeyField(const QString& f) {
  FKeyField = f;
  Rellenar();
}

QVariant TDBLookupComboBox::KeyValue() const { return currentIndex() < 0 ? QVariant() : itemData(currentIndex(), KRolClave); }

void TDBLookupComboBox::SetKeyValue(const QVariant& v) {
  int elegido = -1;
  // Keys are compared as text, so the number 5 finds an item whose key is "5"; a null value skips
  // the search and clears the choice without moving the dataset.
  if (!v.isNull() && v.isValid())
    for (int i = 0; i < count() && elegido < 0; ++i)
      if (itemData(i, KRolClave).toString() == v.toString()) elegido = i;
  if (elegido >= 0)
    ElegirItem(elegido);
  else
    setCurrentIndex(-1);
}

void TDBLookupComboBox::ElegirItem(int i) {
  if (i < 0 || i >= count()) return;
  {
    // Keeps currentIndexChanged from being emitted for this change.
    const QSignalBlocker b(this);
    setCurrentIndex(i);
  }
  TDataSet* ds = FEnlace->DataSet();
  // The record may have gone since the items were filled, so its bookmark is checked first.
  if (ds && ds->Active() && size_t(i) < FMarcas.size() && ds->BookmarkValid(FMarcas[size_t(i)])) ds->GotoBookmark(FMarcas[size_t(i)]);
}

void TDBLookupComboBox::Rellenar() {
  // Ends a nested call at once if reading the dataset below notifies the link again.
  if (FRellenando) return;
  FRellenando = true;
  // Taken before clear() drops the items; the key is looked up again at the end, without moving
  // the dataset.
  const QVariant antes = KeyValue();
  const QSignalBlocker b(this);
  clear();
  FMarcas.clear();
  TDataSet* ds = FEnlace->DataSet();
  TField* lista = ds && ds->Active() && !FListField.isEmpty() ? ds->FindField(FListField) : nullptr;
  TField* clave = ds && ds->Active() && !FKeyField.isEmpty() ? ds->FindField(FKeyField) : nullptr;
  if (lista && clave) {
    const int filas = ds->DisplayRowCount();
    for (int r = 0; r < filas; ++r) {
      addItem(ds->TextAt(r, lista, true));
      setItemData(r, ds->ValueAt(r, clave), KRolClave);
      FMarcas.push_back(ds->BookmarkAt(r));
    }
  }
  setCurrentIndex(-1);
  if (antes.isValid())
    for (int i = 0; i < count(); ++i)
      if (itemData(i, KRolClave).toString() == antes.toString()) {
        setCurrentIndex(i);
        break;
      }
  FRellenando = false;
}

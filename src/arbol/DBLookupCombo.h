#pragma once
// A lookup combo over a list data source: the items are the ListField values of the list dataset's
// records, each standing for its KeyField value (KeyValue). Choosing an item moves the list
// dataset to that item's own record, so two records with the same key stay two choices.
#include <QComboBox>
#include <QVariant>
#include <memory>
#include <vector>

#include "DataSource.h"

class TDBLookupComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit TDBLookupComboBox(QWidget* parent = nullptr);
  ~TDBLookupComboBox() override;

  TDataSource* ListSource() const;
  void SetListSource(TDataSource* ds);
  const QString& ListField() const { return FListField; }
  void SetListField(const QString& f);
  const QString& KeyField() const { return FKeyField; }
  void SetKeyField(const QString& f);

  // The chosen item's key; null when nothing is chosen.
  QVariant KeyValue() const;
  // Chooses the first item with this key (none when no item has it) and moves the list dataset there.
  void SetKeyValue(const QVariant& v);
  // Moves the list dataset to item i's record and makes it the chosen item.
  void ElegirItem(int i);

  // Re-reads the items from the list dataset (done by itself when the dataset opens, closes or reloads).
  void Rellenar();

 private:
  class TEnlace;
  std::unique_ptr<TEnlace> FEnlace;
  QString FListField, FKeyField;
  std::vector<TBookmark> FMarcas;  // each item's record
  bool FRellenando = false;
};

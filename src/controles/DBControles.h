#pragma once
// Data-aware edit box and radio group: they show one field of the current record and, unless
// read-only, write what the user types or chooses back into it (typing puts the dataset into edit
// through the data source's AutoEdit; leaving the control writes the value, and an error keeps the
// focus in it). Escape shows the field's value again.
#include <QGroupBox>
#include <QLineEdit>
#include <QStringList>

#include "DataSource.h"

class QButtonGroup;
class QGridLayout;

class TDBEdit : public QLineEdit {
  Q_OBJECT
  // Published as the platform publishes them: the translation layer and the information links
  // find a bound control by them.
  Q_PROPERTY(TDataSource* DataSource READ DataSource WRITE SetDataSource)
  Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
 public:
  explicit TDBEdit(QWidget* parent = nullptr);
  ~TDBEdit() override;

  TDataSource* DataSource() const { return FDataLink.DataSource(); }
  void SetDataSource(TDataSource* ds);
  const QString& DataField() const { return FDataLink.FieldName(); }
  void SetDataField(const QString& name);
  TField* Field() const { return FDataLink.Field(); }
  bool ReadOnly() const { return FDataLink.ReadOnly(); }
  void SetReadOnly(bool v);
  // 0: the field's size decides (text fields), else at most this many characters.
  int MaxLength() const { return FMaxLength; }
  void SetMaxLength(int n);

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  void MostrarCampo();
  void EscribirCampo();
  void AjustarLongitud();
  void Tecleado();
  TFieldDataLink FDataLink;
  int FMaxLength = 0;
  bool FMostrando = false;
};

// Items are the captions; Values the field values they stand for (by position; an item without a
// value stands for its caption).
class TDBRadioGroup : public QGroupBox {
  Q_OBJECT
  // Published as the platform publishes them: the translation layer and the information links
  // find a bound control by them.
  Q_PROPERTY(TDataSource* DataSource READ DataSource WRITE SetDataSource)
  Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
 public:
  explicit TDBRadioGroup(QWidget* parent = nullptr);
  ~TDBRadioGroup() override;

  TDataSource* DataSource() const { return FDataLink.DataSource(); }
  void SetDataSource(TDataSource* ds);
  const QString& DataField() const { return FDataLink.FieldName(); }
  void SetDataField(const QString& name);
  TField* Field() const { return FDataLink.Field(); }
  bool ReadOnly() const { return FDataLink.ReadOnly(); }
  void SetReadOnly(bool v) { FDataLink.SetReadOnly(v); }

  QStringList Items() const { return FItems; }
  void SetItems(const QStringList& items);
  QStringList Values() const { return FValues; }
  void SetValues(const QStringList& values);
  int Columns() const { return FColumnas; }
  void SetColumns(int n);
  // The checked item, -1 when none.
  int ItemIndex() const;
  void SetItemIndex(int i);
  QString Value() const;

 private:
  void Reconstruir();
  void MostrarCampo();
  void EscribirCampo();
  void Elegido(int i);
  QString ValorDe(int i) const;
  TFieldDataLink FDataLink;
  QStringList FItems, FValues;
  int FColumnas = 1;
  QButtonGroup* FBotones = nullptr;
  QGridLayout* FRejilla = nullptr;
  bool FMostrando = false;
};

#pragma once
// A Qt table model over a data source: one row per record (in the dataset's order and filter, the
// record being inserted included), one column per visible field. Rows are read on demand by
// position, so a view over 100 000 records costs only the rows it paints. Edits go through the
// fields (Text/OnSetText, validation) with the data source's AutoEdit; errors are shown through
// the dialog service and leave the record as it was.
#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <functional>

#include "DataSource.h"

#include <QAbstractItemView>

class Exception;

class TModeloDataSet : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit TModeloDataSet(TDataSource* source = nullptr, QObject* parent = nullptr);
  ~TModeloDataSet() override;

  TDataSource* DataSource() const { return FEnlace.DataSource(); }
  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const { return FEnlace.DataSet(); }
  // The field shown in a column (visible fields in field order), and back.
  TField* FieldAt(int column) const;
  // The columns, by field name and in this order (the view's own column list: several views of one
  // dataset show different fields). Empty: the dataset's visible fields in field order. A name the
  // dataset lacks gives no column.
  const QStringList& Campos() const { return FCampos; }
  void SetCampos(const QStringList& campos);
  int ColumnOf(const TField* f) const;

  // Shows the model in `view` and keeps the view's current row and the dataset's cursor together:
  // choosing a row moves the cursor (posting a pending edit first), moving the cursor selects its row.
  void Enlazar(QAbstractItemView* view);
  QAbstractItemView* Vista() const { return FVista.data(); }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  bool canFetchMore(const QModelIndex& parent) const override;
  // Where a refused edit's error goes instead of a message (a grid shows it itself once it holds the
  // cell's editor, so that the message's focus change neither writes nor closes it again).
  std::function<void(const Exception&)> OnErrorEdicion;
  void fetchMore(const QModelIndex& parent) override;

 private:
  class TEnlace : public TDataLink {
   public:
    explicit TEnlace(TModeloDataSet& m) : FModelo(m) {}

   protected:
    void ActiveChanged() override { FModelo.Reiniciar(); }
    void DataSetChanged() override { FModelo.CambioDeFilas(); }
    void DataSetScrolled(int) override { FModelo.SeguirCursor(); }
    void LayoutChanged() override { FModelo.Reiniciar(); }
    void RecordChanged(TField* f) override { FModelo.CambioDeRegistro(f); }
    void EditingChanged() override { FModelo.CambioDeRegistro(nullptr); }

   private:
    TModeloDataSet& FModelo;
  };

  void Reiniciar();
  void CambioDeFilas();
  void CambioDeRegistro(TField* f);
  void SeguirCursor();
  void MoverCursorA(int row);
  void Informar(const Exception& e) const;

  TEnlace FEnlace{*this};
  QList<QPointer<TField>> FColumnas;
  QStringList FCampos;
  int FFilas = 0;
  QPointer<QAbstractItemView> FVista;
  bool FSincronizando = false;
};

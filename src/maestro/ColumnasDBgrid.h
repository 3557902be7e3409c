#pragma once
// Per-column settings of a data grid, by field name, as the platform's grid columns carry them:
// read-only columns, a pick list, and an ellipsis button whose click the form handles (the lists
// of values). Painting stays the grid's own.
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QStyledItemDelegate>
#include <functional>

class TQuorvexDBgrid;
class TField;

struct TOpcionesColumna {
  bool SoloLectura = false;
  QStringList ListaValores;  // pick list: the editor is a combo with these items
  bool Elipsis = false;      // the editor carries a "..." button (Ctrl+Enter presses it)
};

class TColumnasDBgrid : public QStyledItemDelegate {
  Q_OBJECT
 public:
  // The grid's column settings, made on first use (it replaces the grid's delegate and paints and
  // edits through it).
  static TColumnasDBgrid* De(TQuorvexDBgrid* grilla);

  void Configurar(const QString& campo, const TOpcionesColumna& opciones);
  TOpcionesColumna Opciones(const QString& campo) const;
  bool SoloLectura(const QString& campo) const { return Opciones(campo).SoloLectura; }
  void SetSoloLectura(const QString& campo, bool v);

  // The click of a column's ellipsis; the field is the column's.
  std::function<void(TField* campo)> OnEditButtonClick;
  // Presses the ellipsis of the current column (what the button and Ctrl+Enter do); false when the
  // current column has none.
  bool PulsarElipsis();

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& o, const QModelIndex& i) const override;
  void setEditorData(QWidget* editor, const QModelIndex& i) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* m, const QModelIndex& i) const override;
  void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override;
  QSize sizeHint(const QStyleOptionViewItem& o, const QModelIndex& i) const override;
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& o, const QModelIndex& i) const override;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  TColumnasDBgrid(TQuorvexDBgrid* grilla, QAbstractItemDelegate* original);
  QString Campo(const QModelIndex& i) const;
  void Elipsis(const QModelIndex& i) const;
  void PulsarEditor(QWidget* editor) const;

  TQuorvexDBgrid* FGrilla;
  QPointer<QAbstractItemDelegate> FOriginal;
  QHash<QString, TOpcionesColumna> FOpciones;  // upper-case field name
};

#pragma once
// The date button: a flat 28 x 28 button with a calendar glyph that opens the calendar window
// (TQuorvexDate). The chosen date is kept in `Fecha` ("Unknown" after a cancel) and, when a data
// source is set, written as the text of the field `DatField`.
#include <QIcon>
#include <QString>
#include <QToolButton>
#include <functional>

#include "DataSource.h"

class TQsFecha : public QToolButton {
  Q_OBJECT
  Q_PROPERTY(TDataSource* DataSource READ DataSource WRITE SetDataSource)
  Q_PROPERTY(QString DatField READ DatField WRITE SetDatField)
 public:
  explicit TQsFecha(QWidget* parent = nullptr);
  ~TQsFecha() override;

  // The last date chosen, as text in the application's short date format, or "Unknown".
  const QString& Fecha() const { return FFecha; }
  void SetFecha(const QString& fecha) { FFecha = fecha; }
  TDataSource* DataSource() const { return FDataLink.DataSource(); }
  void SetDataSource(TDataSource* ds) { FDataLink.SetDataSource(ds); }
  const QString& DatField() const { return FDataLink.FieldName(); }
  void SetDatField(const QString& name) { FDataLink.SetFieldName(name); }
  TField* Field() const { return FDataLink.Field(); }

  // The form's click handler: runs after the date was chosen and written.
  std::function<void(TQsFecha& Sender)> OnClick;

  QSize sizeHint() const override { return QSize(28, 28); }

  // The "Fecha" glyph: a calendar sheet, with its greyed image for the disabled button.
  static QIcon Glifo();

 private:
  void Pulsado();
  void Escribir(const QString& fecha);

  TFieldDataLink FDataLink;
  QString FFecha;
};

#pragma once
// Fields of a dataset: typed access to one column of the current record, with the platform's
// classes, kinds (data, calculated, lookup), display properties and events. A field holds no value
// of its own: it reads and writes the dataset's active record buffer. Values are QVariant (null =
// invalid QVariant); dates are QDateTime (TDateField keeps midnight), memos QString, blobs QByteArray.
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

#include "TiposCampo.h"

class TDataSet;
class TField;

enum class TFieldKind { fkData, fkCalculated, fkLookup };

// How values are shown and read as text when a field has no format of its own.
struct TFormatSettings {
  QChar DecimalSeparator = QLatin1Char('.');
  QChar ThousandSeparator = QLatin1Char(',');
  QString ShortDateFormat = QStringLiteral("dd/mm/yyyy");  // the platform's format letters
  QString LongTimeFormat = QStringLiteral("hh:nn:ss");
  QString CurrencyString = QStringLiteral("$");
  int CurrencyDecimals = 2;
};
// The process-wide settings (one UI thread).
TFormatSettings& FormatSettings();

// The platform's number and date formats: "#,##0.00", "0.###;(0.###);cero", "dd/mm/yyyy hh:nn".
QString FormatFloat(const QString& format, double value, const TFormatSettings& fs = FormatSettings());
QString FormatDateTime(const QString& format, const QDateTime& value, const TFormatSettings& fs = FormatSettings());
// Text of a date-time as the platform shows it: the short date, and the time when it is not midnight.
QString DateTimeToStr(const QDateTime& value, const TFormatSettings& fs = FormatSettings());
QString FloatToStr(double value, const TFormatSettings& fs = FormatSettings());
// Reads a date (and optional time) typed in the short date format, or in ISO form. Invalid when not a date.
QDateTime StrToDateTimeDef(const QString& text, const TFormatSettings& fs = FormatSettings());

using TFieldNotifyEvent = std::function<void(TField& Sender)>;
using TFieldGetTextEvent = std::function<void(TField& Sender, QString& Text, bool DisplayText)>;
using TFieldSetTextEvent = std::function<void(TField& Sender, const QString& Text)>;

class TField : public QObject {
  Q_OBJECT
 public:
  // `owner` is the QObject that frees the field (usually its dataset, or the form of a stored
  // definition); the dataset the field belongs to is set with SetDataSet.
  explicit TField(QObject* owner = nullptr);
  ~TField() override;

  virtual QString ClassName() const { return QStringLiteral("TField"); }
  TFieldType DataType() const { return FDataType; }

  TDataSet* DataSet() const { return FDataSet; }
  // Adds the field to `ds`'s field list (removing it from its previous dataset). The dataset must be closed.
  void SetDataSet(TDataSet* ds);

  const QString& FieldName() const { return FFieldName; }
  void SetFieldName(const QString& name);
  TFieldKind FieldKind() const { return FFieldKind; }
  void SetFieldKind(TFieldKind kind);
  bool Calculated() const { return FFieldKind == TFieldKind::fkCalculated; }
  bool Lookup() const { return FFieldKind == TFieldKind::fkLookup; }
  bool IsDataField() const { return FFieldKind == TFieldKind::fkData; }

  // The label shown for the field: DisplayLabel, or the field name when it has none.
  QString DisplayLabel() const { return FDisplayLabel.isEmpty() ? FFieldName : FDisplayLabel; }
  void SetDisplayLabel(const QString& s);
  QString DisplayName() const { return DisplayLabel(); }
  int DisplayWidth() const;
  void SetDisplayWidth(int w) { FDisplayWidth = w; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool v);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v) { FReadOnly = v; }
  bool Required() const { return FRequired; }
  void SetRequired(bool v) { FRequired = v; }
  int Size() const { return FSize; }
  void SetSize(int s) { FSize = s; }
  int Tag() const { return FTag; }
  void SetTag(int t) { FTag = t; }
  int ProviderFlags() const { return FProviderFlags; }
  void SetProviderFlags(int f) { FProviderFlags = f; }
  const QString& Origin() const { return FOrigin; }
  void SetOrigin(const QString& o) { FOrigin = o; }
  const QString& DisplayFormat() const { return FDisplayFormat; }
  void SetDisplayFormat(const QString& f);
  const QString& EditFormat() const { return FEditFormat; }
  void SetEditFormat(const QString& f) { FEditFormat = f; }
  Qt::Alignment Alignment() const { return FAlignment; }
  void SetAlignment(Qt::Alignment a) { FAlignment = a; }
  // Position in the dataset's field list.
  int Index() const;
  void SetIndex(int i);
  // Position of a data field in the record (0-based); -1 for calculated and lookup fields or before open.
  int FieldNo() const { return FColumn; }
  // The platform's own defaults that a form does not change (DefaultFields are created by the dataset).
  bool IsDefaultField() const { return FDefault; }

  // Lookup fields: the row of LookupDataSet whose LookupKeyFields equal this record's KeyFields
  // gives LookupResultField. Field lists are ';'-separated.
  TDataSet* LookupDataSet() const;
  void SetLookupDataSet(TDataSet* ds);
  const QString& LookupKeyFields() const { return FLookupKeyFields; }
  void SetLookupKeyFields(const QString& s) { FLookupKeyFields = s; }
  const QString& LookupResultField() const { return FLookupResultField; }
  void SetLookupResultField(const QString& s) { FLookupResultField = s; }
  const QString& KeyFields() const { return FKeyFields; }
  void SetKeyFields(const QString& s) { FKeyFields = s; }

  // ---- value of the active record
  QVariant Value() const;
  void SetValue(const QVariant& v);
  QVariant AsVariant() const { return Value(); }
  void SetAsVariant(const QVariant& v) { SetValue(v); }
  bool IsNull() const;
  void Clear() { SetValue(QVariant()); }

  virtual QString AsString() const;
  virtual void SetAsString(const QString& s);
  virtual int AsInteger() const;
  virtual void SetAsInteger(int v) { SetValue(v); }
  virtual qint64 AsLargeInt() const;
  virtual void SetAsLargeInt(qint64 v) { SetValue(QVariant(qlonglong(v))); }
  virtual double AsFloat() const;
  virtual void SetAsFloat(double v) { SetValue(v); }
  double AsCurrency() const { return AsFloat(); }
  void SetAsCurrency(double v) { SetAsFloat(v); }
  virtual QDateTime AsDateTime() const;
  virtual void SetAsDateTime(const QDateTime& v) { SetValue(v); }
  virtual bool AsBoolean() const;
  virtual void SetAsBoolean(bool v) { SetValue(v); }

  // Text for editing and for display, through OnGetText when assigned.
  QString Text() const;
  void SetText(const QString& s);  // through OnSetText when assigned, else AsString
  QString DisplayText() const;

  // The change log's values of the active record: as loaded, as edited, and (while an update error
  // is reconciled) as the server holds it now. NewValue may be corrected inside OnReconcileError.
  QVariant OldValue() const;
  QVariant NewValue() const;
  void SetNewValue(const QVariant& v);
  QVariant CurValue() const;

  // Whether a value of this field may be assigned now (dataset editing, field not read-only).
  bool CanModify() const;

  // ---- events
  TFieldNotifyEvent OnValidate;  // may raise to refuse the new value (the old one stays)
  TFieldNotifyEvent OnChange;
  TFieldGetTextEvent OnGetText;
  TFieldSetTextEvent OnSetText;

  // Converts a value to this field's Qt type, raising the platform's conversion errors.
  virtual QVariant ConvertValue(const QVariant& v) const;
  // Checks a converted value (range, length); raises when it does not fit.
  virtual void CheckValue(const QVariant& v) const;

 protected:
  // The text of the current value (DisplayText true: formatted for display).
  virtual QString GetText(bool displayText) const;
  QString Prefixed(const QString& message) const;  // "<DataSet>: message"
  void SetDataType(TFieldType t) { FDataType = t; }

 private:
  friend class TDataSet;
  TFieldType FDataType = TFieldType::ftUnknown;
  TDataSet* FDataSet = nullptr;
  QString FFieldName;
  TFieldKind FFieldKind = TFieldKind::fkData;
  QString FDisplayLabel;
  int FDisplayWidth = 0;
  bool FVisible = true;
  bool FReadOnly = false;
  bool FRequired = false;
  int FSize = 0;
  int FTag = 0;
  int FProviderFlags = pfInUpdate | pfInWhere;
  QString FOrigin;
  QString FDisplayFormat, FEditFormat;
  Qt::Alignment FAlignment = Qt::AlignLeft;
  QPointer<TDataSet> FLookupDataSet;
  QString FLookupKeyFields, FLookupResultField, FKeyFields;
  int FColumn = -1;     // data fields: position in the record values
  int FCalcIndex = -1;  // calculated and lookup fields: position in the calculated values
  bool FDefault = false;
};

class TStringField : public TField {
  Q_OBJECT
 public:
  explicit TStringField(QObject* owner = nullptr);
  QString ClassName() const override { return QStringLiteral("TStringField"); }
  bool FixedChar() const { return DataType() == TFieldType::ftFixedChar; }
  void SetFixedChar(bool v) { SetDataType(v ? TFieldType::ftFixedChar : TFieldType::ftString); }
  QVariant ConvertValue(const QVariant& v) const override;
  void CheckValue(const QVariant& v) const override;
};

class TNumericField : public TField {
  Q_OBJECT
 public:
  using TField::TField;
 protected:
  QString GetText(bool displayText) const override;
};

class TIntegerField : public TNumericField {
  Q_OBJECT
 public:
  explicit TIntegerField(QObject* owner = nullptr);
  QString ClassName() const override { return QStringLiteral("TIntegerField"); }
  QVariant ConvertValue(const QVariant& v) const override;
  void CheckValue(const QVariant& v) const override;
  // The allowed range; 0 and 0: the type's own.
  int MinValue() const { return FMin; }
  int MaxValue() const { return FMax; }
  void SetMinValue(int v) { FMin = v; }
  void SetMaxValue(int v) { FMax = v; }

 protected:
  qint64 TypeMin() const;
  qint64 TypeMax() const;
  int FMin = 0, FMax = 0;
};

class TSmallintField : public TIntegerField {
  Q_OBJECT
 public:
  explicit TSmallintField(QObject* owner = nullptr);
  QString ClassName() const override { return QStringLiteral("TSmallintField"); }
};

class TLargeintField : public TNumericField {
  Q_OBJECT
 public:
  explicit TLargeintField(QObject* owner = nullptr);
  QString ClassName() const override { return QStringLiteral("TLargeintField"); }
  QVariant ConvertValue(const QVariant& v) const override;
};

class TFloatField : public TNumericField {
  Q_OBJECT
 public:
  explicit TFloatField(QObject* owner = nullptr);
  QString ClassName() const override { return QStringLiteral("TFloatField"); }
  QVariant ConvertValue(const QVariant& v) const override;
  bool Currency() const { return FCurrency; }
  void SetCurrency(bool v) { FCurrency = v; }
  int Precision() const { return FPrecision; }  // significant digits shown without a format
  void SetPrecision(int p) { FPrecision = p; }

 protected:
  QString GetText(bool displayText) const override;
  bool FCurrency = false;
  int FPrecision = 15;
};

// Exact decimal amounts, carried as double (Size = decimals, Precision = digits).
class TBCDField : public TFloatField {
  Q_OBJECT
 public:
  explicit TBCDField(QObject* owner = nullptr);
  QString ClassName() const override { return QStringLiteral("TBCDField"); }
};

class TDateTimeField : public TField {
  Q_OBJECT
 public:
  explicit TDateTimeField(QObject* owner = nullptr);
  QString ClassName() const override { return QStringLiteral("TDateTimeField"); }
  QVariant ConvertValue(const QVariant& v) const override;

 protected:
  QString GetText(bool displayText) const override;
};

class TDateField : public TDateTimeField {
  Q_OBJECT
 public:
  explicit TDateField(QObject* owner = nullptr);
  QString ClassName() const override { return QStringLiteral("TDateField"); }
  QVariant ConvertValue(const QVariant& v) const override;
  QDate AsDate() const { return AsDateTime().date(); }

 protected:
  QString GetText(bool displayText) const override;
};

class TTimeField : public TDateTimeField {
  Q_OBJECT
 public:
  explicit TTimeField(QObject* owner = nullptr);
  QString ClassName() const override { return QStringLiteral("TTimeField"); }

 protected:
  QString GetText(bool displayText) const override;
};

class TBooleanField : public TField {
  Q_OBJECT
 public:
  explicit TBooleanField(QObject* owner = nullptr);
  QString ClassName() const override { return QStringLiteral("TBooleanField"); }
  QVariant ConvertValue(const QVariant& v) const override;
  // "True;False" by default: the texts of true and false.
  const QString& DisplayValues() const { return FDisplayValues; }
  void SetDisplayValues(const QString& s) { FDisplayValues = s; }

 protected:
  QString GetText(bool displayText) const override;
  QString FDisplayValues = QStringLiteral("True;False");
};

class TBlobField : public TField {
  Q_OBJECT
 public:
  explicit TBlobField(QObject* owner = nullptr);
  QString ClassName() const override { return QStringLiteral("TBlobField"); }
  QVariant ConvertValue(const QVariant& v) const override;
  QByteArray AsBytes() const { return Value().toByteArray(); }
  void SetAsBytes(const QByteArray& b) { SetValue(b); }

 protected:
  QString GetText(bool displayText) const override;  // display: "(BLOB)", "(blob)" when empty
};

class TMemoField : public TBlobField {
  Q_OBJECT
 public:
  explicit TMemoField(QObject* owner = nullptr);
  QString ClassName() const override { return QStringLiteral("TMemoField"); }
  QVariant ConvertValue(const QVariant& v) const override;
};

// A column of unknown type: values kept as they come.
class TVariantField : public TField {
  Q_OBJECT
 public:
  explicit TVariantField(QObject* owner = nullptr);
  QString ClassName() const override { return QStringLiteral("TVariantField"); }
  QVariant ConvertValue(const QVariant& v) const override { return v; }
};

// Creates the field class that represents `t` (TStringField for text, ...).
TField* CreateFieldForType(TFieldType t, QObject* owner);

// A persistent field of `ds`, as a form or data module declares it: named `nombre` (objectName: the
// dataset's name + `nombre`), of size `tamano` when above 0, labelled `etiqueta`.
TField* CrearCampo(TDataSet* ds, TFieldType tipo, const QString& nombre, int tamano, const QString& etiqueta,
                   TFieldKind clase = TFieldKind::fkData);

// The definition of one column of a dataset's records.
struct TFieldDef {
  QString Name;
  TFieldType DataType = TFieldType::ftUnknown;
  int Size = 0;
  int Precision = 0;
  bool Required = false;
  int ProviderFlags = pfInUpdate | pfInWhere;
  QString Origin;
  bool operator==(const TFieldDef&) const = default;
  // A persistent field for this definition in `ds`, owned by `owner`, named after the dataset and
  // the column ("QryPzOrbelCOD_EMPR").
  TField* CreateField(QObject* owner, TDataSet* ds) const;
};

class TFieldDefs {
 public:
  int Count() const { return int(FItems.size()); }
  const TFieldDef& operator[](int i) const { return FItems[i]; }
  TFieldDef& operator[](int i) { return FItems[i]; }
  const QList<TFieldDef>& Items() const { return FItems; }
  void Add(const QString& name, TFieldType type, int size = 0, bool required = false);
  void Add(const TFieldDef& def) { FItems << def; }
  void Clear() { FItems.clear(); }
  int IndexOf(const QString& name) const;  // case-insensitive; -1 when absent
  const TFieldDef* Find(const QString& name) const;
  bool operator==(const TFieldDefs&) const = default;

 private:
  QList<TFieldDef> FItems;
};

// Splits a field list "A; B;C" (';'-separated, blanks around names ignored, empty names skipped).
QStringList SplitFieldNames(const QString& list);

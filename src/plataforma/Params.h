#pragma once
// Statement parameters of a dataset: name, data type, value and direction, with the platform's
// typed accessors. They travel to the provider as TPacketParams.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

#include "Paquete.h"
#include "TiposCampo.h"

enum class TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

class TParam {
 public:
  TParam() = default;
  TParam(const QString& name, TFieldType type, TParamType paramType = TParamType::ptInput)
      : FName(name), FDataType(type), FParamType(paramType) {}

  const QString& Name() const { return FName; }
  void SetName(const QString& n) { FName = n; }
  TFieldType DataType() const { return FDataType; }
  void SetDataType(TFieldType t);
  TParamType ParamType() const { return FParamType; }
  void SetParamType(TParamType t) { FParamType = t; }

  // The value, converted to the data type when one is set (null = invalid QVariant).
  QVariant Value() const { return FValue; }
  void SetValue(const QVariant& v);
  bool IsNull() const { return !FValue.isValid() || FValue.isNull(); }
  void Clear() { FValue = QVariant(); }
  // Bound: a value was assigned (also null).
  bool Bound() const { return FBound; }

  // Each setter also sets the data type, as the platform does.
  QString AsString() const;
  void SetAsString(const QString& s) { SetTyped(TFieldType::ftString, s); }
  int AsInteger() const;
  void SetAsInteger(int v) { SetTyped(TFieldType::ftInteger, v); }
  int AsSmallInt() const { return AsInteger(); }
  void SetAsSmallInt(int v) { SetTyped(TFieldType::ftSmallint, v); }
  qint64 AsLargeInt() const;
  void SetAsLargeInt(qint64 v) { SetTyped(TFieldType::ftLargeint, QVariant(qlonglong(v))); }
  double AsFloat() const;
  void SetAsFloat(double v) { SetTyped(TFieldType::ftFloat, v); }
  double AsCurrency() const { return AsFloat(); }
  void SetAsCurrency(double v) { SetTyped(TFieldType::ftBCD, v); }
  QDateTime AsDateTime() const;
  void SetAsDateTime(const QDateTime& v) { SetTyped(TFieldType::ftDateTime, v); }
  void SetAsDate(const QDate& d) { SetTyped(TFieldType::ftDate, QDateTime(d, QTime(0, 0))); }
  bool AsBoolean() const;
  void SetAsBoolean(bool v) { SetTyped(TFieldType::ftBoolean, v); }

  TPacketParam ToPacketParam() const;

 private:
  void SetTyped(TFieldType t, const QVariant& v);
  QString FName;
  TFieldType FDataType = TFieldType::ftUnknown;
  TParamType FParamType = TParamType::ptUnknown;
  QVariant FValue;
  bool FBound = false;
};

class TParams {
 public:
  TParams() = default;
  TParams(const TParams& other) { Assign(other); }
  TParams& operator=(const TParams& other) {
    if (this != &other) Assign(other);
    return *this;
  }

  int Count() const { return int(FItems.size()); }
  TParam& operator[](int i) { return *FItems[i]; }
  const TParam& operator[](int i) const { return *FItems[i]; }
  TParam& Items(int i) { return *FItems[i]; }
  // Case-insensitive; nullptr when there is none.
  TParam* FindParam(const QString& name) const;
  // Raises "Parameter '<NAME>' not found".
  TParam& ParamByName(const QString& name) const;
  TParam& CreateParam(TFieldType type, const QString& name, TParamType paramType = TParamType::ptInput);
  void AddParam(const TParam& p);
  void RemoveParam(const QString& name);
  void Clear() { FItems.clear(); }
  void Assign(const TParams& other);
  bool IsEmpty() const { return FItems.empty(); }
  // Values of several parameters ("A;B") as a list, of one as its value.
  QVariant ParamValues(const QString& names) const;
  void SetParamValues(const QString& names, const QVariant& values);

  TPacketParams ToPacketParams() const;
  static TParams FromPacketParams(const TPacketParams& p);

 private:
  std::vector<std::unique_ptr<TParam>> FItems;  // stable addresses: callers keep TParam&
};

#pragma once
// Field data types shared by datasets, data packets and the application server.
#include <QString>
#include <QVariant>

enum class TFieldType : int {
  ftUnknown = 0,
  ftString,     // variable-length text
  ftFixedChar,  // fixed-length text (stored unpadded)
  ftSmallint,
  ftInteger,
  ftLargeint,
  ftFloat,
  ftBCD,        // exact decimal with scale (amounts)
  ftDate,
  ftTime,
  ftDateTime,
  ftBoolean,
  ftMemo,
  ftBlob,
};

// Provider flags of a packet field: how an applied change uses the column.
enum TProviderFlag : int {
  pfInUpdate = 0x1,  // may be written by an UPDATE
  pfInWhere = 0x2,   // compared with its old value under "where all"
  pfInKey = 0x4,     // identifies the row
  pfHidden = 0x8,    // sent for uniqueness, not shown
};

QString FieldTypeName(TFieldType t);              // "ftString", ...
TFieldType FieldTypeFromName(const QString& name);  // ftUnknown when not known
bool IsTextType(TFieldType t);
bool IsNumericType(TFieldType t);
bool IsDateType(TFieldType t);

// Coerces a value to the Qt type that represents `t` (null stays null).
// Text given for dates is read in ISO form ("yyyy-MM-dd[ HH:mm:ss[.zzz]]").
QVariant CoerceToFieldType(const QVariant& v, TFieldType t);

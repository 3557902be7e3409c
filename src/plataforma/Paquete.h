#pragma once
// Data packets exchanged between client datasets and the providers of an application server:
// field metadata and rows going to the client, deltas (the change log) coming back.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include "TiposCampo.h"

struct TPacketField {
  QString Name;  // upper case, as the engine would report an unquoted name
  TFieldType DataType = TFieldType::ftUnknown;
  int Size = 0;       // characters for text, digits for BCD, 0 otherwise
  int Precision = 0;  // decimals for BCD
  bool Required = false;
  int ProviderFlags = pfInUpdate | pfInWhere;
  QString Origin;  // "TABLE.COLUMN" when the column comes straight from a table

  bool IsKey() const { return ProviderFlags & pfInKey; }
  bool operator==(const TPacketField&) const = default;
};

// A statement parameter as the client sends it.
struct TPacketParam {
  QString Name;  // without the leading ':'
  TFieldType DataType = TFieldType::ftUnknown;
  QVariant Value;  // null = invalid QVariant
  bool operator==(const TPacketParam&) const = default;
};
using TPacketParams = QList<TPacketParam>;

struct TDataPacket {
  QList<TPacketField> Fields;
  QList<QVariantList> Rows;  // each row has one value per field, typed by CoerceToFieldType
  bool Eof = true;           // false: more rows can be fetched from the provider

  int FieldIndex(const QString& name) const;  // case-insensitive, -1 when absent
};

// Options of a records request.
enum TGetRecordsOption : int {
  grMetaDataOnly = 0x1,  // fields only, no rows (PacketRecords 0)
  grReset = 0x2,         // run the command again instead of continuing the open cursor
};

enum class TUpdateKind { ukModify, ukInsert, ukDelete };
enum class TUpdateMode { upWhereAll, upWhereChanged, upWhereKeyOnly };

QString UpdateKindName(TUpdateKind k);  // "ukModify", ...
TUpdateKind UpdateKindFromName(const QString& s);
QString UpdateModeName(TUpdateMode m);
TUpdateMode UpdateModeFromName(const QString& s);

struct TDeltaRow {
  TUpdateKind Kind = TUpdateKind::ukModify;
  qint64 RecId = 0;         // the client's record id, echoed in errors
  QVariantList OldValues;   // modify, delete: the values as loaded (one per field)
  QVariantList NewValues;   // insert: every value; modify: new values where Changed
  QList<bool> Changed;      // modify: which fields were assigned
};

struct TDelta {
  QString TableName;  // the client's main table; empty: the first table of the statement
  TUpdateMode UpdateMode = TUpdateMode::upWhereAll;
  QList<TPacketField> Fields;  // with the provider flags the client uses
  QList<TDeltaRow> Rows;
};

struct TUpdateError {
  int RowIndex = -1;  // index in TDelta::Rows
  qint64 RecId = 0;
  TUpdateKind Kind = TUpdateKind::ukModify;
  QString Message;
  int ErrorCode = 0;             // 1 row changed or removed by another user, 2 engine error, 3 refused
  bool HasCurValues = false;     // the server's current row was found
  QVariantList CurValues;        // one per delta field
};

struct TApplyResult {
  int ErrorCount = 0;
  bool Applied = false;  // false: nothing was written (rolled back)
  QList<TUpdateError> Errors;
};

// Why a parameter's value cannot stand for its declared type (a numeric type given "2x", 3.7 for
// an integer, a number out of its range, true for a number), or empty when it can. A null value or
// an undeclared type always can. Decoders refuse such a value instead of letting each engine
// guess: one answered 0 rows, the other an error.
QString MotivoValorParametro(const TPacketParam& p);

/*
 * Looks up packet fields, converts update kinds and modes to and from their names, and checks
 * parameter values against their declared types. The conversions from names do not report unknown
 * text but fall back to a default, while MotivoValorParametro returns a reason as text and leaves
 * the refusal to its caller.
 */
#include "Paquete.h"

#include <limits>

#include "ValoresEstrictos.h"

int TDataPacket::FieldIndex(const QString& name) const {
  // With repeated names the first field wins.
  for (int i = 0; i < Fields.size(); ++i)
    if (Fields[i].Name.compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

QString UpdateKindName(TUpdateKind k) {
  switch (k) {
    case TUpdateKind::ukModify: return QStringLiteral("ukModify");
    case TUpdateKind::ukInsert: return QStringLiteral("ukInsert");
    case TUpdateKind::ukDelete: return QStringLiteral("ukDelete");
  }
  return QString();
}

TUpdateKind UpdateKindFromName(const QString& s) {
  if (s == QLatin1String("ukInsert")) return TUpdateKind::ukInsert;
  if (s == QLatin1String("ukDelete")) return TUpdateKind::ukDelete;
  // Unknown or empty text, or a name in another letter case, reads as a modification.
  return TUpdateKind::ukModify;
}

QString UpdateModeName(TUpdateMode m) {
  switch (m) {
    case TUpdateMode::upWhereAll: return QStringLiteral("upWhereAll");
    case TUpdateMode::upWhereChanged: return QStringLiteral("upWhereChanged");
    case TUpdateMode::upWhereKeyOnly: return QStringLiteral("upWhereKeyOnly");
  }
  return QString();
}

TUpdateMode UpdateModeFromName(const QString& s) {
  if (s == QLatin1String("upWhereChanged")) return TUpdateMode::upWhereChanged;
  if (s == QLatin1String("upWhereKeyOnly")) return TUpdateMode::upWhereKeyOnly;
  // Falls back to upWhereAll, which is also TDelta's initial mode.
  return TUpdateMode::upWhereAll;
}

QString MotivoValorParametro(const TPacketParam& p) {
  if (p.Value.isNull() || !p.Value.isValid()) return {};
  // Gives an empty text when the value fits, otherwise the complete message: 40000 for ftSmallint
  // is outside -32768 to 32767, so the text names the value, both limits and the type.
  auto entero = [&](qint64 minimo, qint64 maximo) {
    return EnteroEstricto(p.Value, minimo, maximo)
               ? QString()
               : QStringLiteral("«%1» no es un número entero entre %2 y %3 (%4)")
                     .arg(p.Value.toString())
                     .arg(minimo)
                     .arg(maximo)
                     .arg(FieldTypeName(p.DataType));
  };
  switch (p.DataType) {
    case TFieldType::ftSmallint:
      return entero(std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max());
    case TFieldType::ftInteger:
      return entero(std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
    case TFieldType::ftLargeint:
      return entero(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
    case TFieldType::ftFloat:
    case TFieldType::ftBCD:
      return NumeroEstricto(p.Value) ? QString()
                                     : QStringLiteral("«%1» no es un número (%2)").arg(p.Value.toString(), FieldTypeName(p.DataType));
    // Text, dates, booleans and the remaining types are not checked here and give no reason.
    default:
      return {};
  }
}

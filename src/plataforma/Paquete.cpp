/*
 * Looks up packet fields by name and turns update kinds and modes into text and back. The two
 * directions differ on unknown input: an enum value outside its list gives a null string, while an
 * unknown text gives a default value.
 */
#include "Paquete.h"

int TDataPacket::FieldIndex(const QString& name) const {
  // With repeated names the first one wins.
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
  // Text that matches neither name exactly, "ukinsert" included, counts as a modification.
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
  return TUpdateMode::upWhereAll;
}

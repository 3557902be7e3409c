/*
 * Converts a string list to comma text and back. The writer quotes whatever the reader would
 * otherwise split or trim, so the two must agree on what counts as a blank: any character up to
 * the space, control characters included.
 */
#include "TextoComas.h"

QString TextoComas(const QStringList& items) {
  QStringList partes;
  partes.reserve(items.size());
  for (const QString& s : items) {
    // An empty item is quoted only when it has company: A and an empty item give A,"".
    bool citar = s.isEmpty() && items.size() > 1;
    for (QChar c : s)
      if (c.unicode() <= ' ' || c == QLatin1Char(',') || c == QLatin1Char('"')) citar = true;
    if (citar) {
      QString t = s;
      t.replace(QLatin1Char('"'), QLatin1String("\"\""));
      partes << QLatin1Char('"') + t + QLatin1Char('"');
    } else {
      partes << s;
    }
  }
  return partes.join(QLatin1Char(','));
}

QStringList ListaTextoComas(const QString& texto) {
  QStringList r;
  const int n = int(texto.size());
  int i = 0;
  while (i < n && texto[i].unicode() <= ' ') ++i;
  if (i >= n) return r;
  while (i <= n) {
    QString item;
    if (i < n && texto[i] == QLatin1Char('"')) {
      ++i;
      while (i < n) {
        if (texto[i] == QLatin1Char('"')) {
          if (i + 1 < n && texto[i + 1] == QLatin1Char('"')) {
            item += QLatin1Char('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += texto[i++];
      }
      while (i < n && texto[i] != QLatin1Char(',')) ++i;  // anything after the closing quote
    } else {
      // An unquoted item ends at a comma or a blank, as the platform reads it.
      while (i < n && texto[i] != QLatin1Char(',') && texto[i].unicode() > ' ') item += texto[i++];
      while (i < n && texto[i].unicode() <= ' ') ++i;
    }
    r << item;
    if (i >= n) break;
    // The comma is optional because a blank has already ended the item: "A B,C" gives A, B and C.
    if (texto[i] == QLatin1Char(',')) ++i;
    while (i < n && texto[i].unicode() <= ' ') ++i;
    // The text ended just after a separator, so "A," yields A and an empty item.
    if (i >= n) {
      r << QString();
      break;
    }
  }
  return r;
}

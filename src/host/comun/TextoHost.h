#pragma once
// QString to and from the counted UTF-16 strings of the C interface.
#include <QString>

#include "QOrTexto.h"

// A counted string (NULL: empty).
inline QString DeQOrString(const QOrChar* s) {
  return s ? QString(reinterpret_cast<const QChar*>(s), QOrStringLength(s)) : QString();
}
// A zero-terminated UTF-16 string (NULL: empty).
inline QString DeTextoCero(const QOrChar* s) { return s ? QString::fromUtf16(reinterpret_cast<const char16_t*>(s)) : QString(); }
// A new counted string the receiver frees with QOrFreeString.
inline QOrString AQOrString(const QString& s) {
  return QOrNewString(reinterpret_cast<const QOrChar*>(s.utf16()), int32_t(s.size()));
}

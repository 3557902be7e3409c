/* The counted UTF-16 string of the module's C interface (hosts and host libraries include it).
 *
 * A QOrString points at the first UTF-16 code unit; the 32-bit count of code units sits in the
 * four bytes just before it, and a zero code unit follows the last one, so the pointer can also be
 * read as a zero-terminated string. NULL is the empty string. The block is allocated with the C
 * library's malloc (the count at its start), so a string made by any party is freed by any other
 * with QOrFreeString or the module's exported QOrReleaseString. */
#ifndef QOR_TEXTO_H
#define QOR_TEXTO_H

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint16_t QOrChar;
typedef QOrChar* QOrString;

/* The number of code units (0 for NULL). */
static inline int32_t QOrStringLength(const QOrChar* s) {
  int32_t n = 0;
  if (s) memcpy(&n, (const char*)s - sizeof(int32_t), sizeof n);
  return n;
}

/* A new string holding `length` code units copied from `chars` (which may be NULL when length is
 * 0). NULL when length is negative or memory runs out. */
static inline QOrString QOrNewString(const QOrChar* chars, int32_t length) {
  if (length < 0 || (size_t)length > (SIZE_MAX - sizeof(int32_t)) / sizeof(QOrChar) - 1) return NULL;
  char* block = (char*)malloc(sizeof(int32_t) + ((size_t)length + 1) * sizeof(QOrChar));
  if (!block) return NULL;
  memcpy(block, &length, sizeof length);
  QOrString s = (QOrString)(block + sizeof(int32_t));
  if (length > 0) memcpy(s, chars, (size_t)length * sizeof(QOrChar));
  s[length] = 0;
  return s;
}

/* Frees a string made by QOrNewString (NULL does nothing). */
static inline void QOrFreeString(QOrString s) {
  if (s) free((char*)s - sizeof(int32_t));
}

#ifdef __cplusplus
}
#endif

#endif

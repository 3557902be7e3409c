#pragma once
// One thread for the process stops SQLite client statements at their deadline with
// sqlite3_interrupt, which the engine checks inside long operations too (a progress handler only
// runs between groups of instructions, and one instruction on big values may take seconds).
#include <QtGlobal>

struct sqlite3;

// While it lives, `db` is interrupted if it is still registered `plazoMs` from now. Its end waits
// for an interrupt under way, so the handle is never touched after it.
class TVigia {
 public:
  TVigia(sqlite3* db, qint64 plazoMs);
  ~TVigia();
  TVigia(const TVigia&) = delete;
  TVigia& operator=(const TVigia&) = delete;
  // The deadline came and the statement was interrupted.
  bool Vencido() const;

  struct TEntrada;

 private:
  TEntrada* FEntrada;
};

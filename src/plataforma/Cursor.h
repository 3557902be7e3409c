#pragma once
// The hourglass for long operations: the guard sets the application's override cursor and always
// restores it when it goes out of scope, also when an exception leaves the block. Guards nest (Qt
// keeps a stack of override cursors). Without a GUI application it does nothing.
#include <Qt>

class TCursorEspera {
 public:
  explicit TCursorEspera(Qt::CursorShape forma = Qt::WaitCursor);
  ~TCursorEspera();
  TCursorEspera(const TCursorEspera&) = delete;
  TCursorEspera& operator=(const TCursorEspera&) = delete;

  // Gives the cursor back before the end of the scope (once).
  void Restaurar();
  bool Activo() const { return FActivo; }

 private:
  bool FActivo = false;
};

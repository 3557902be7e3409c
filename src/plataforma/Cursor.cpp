#include "Cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace {

// qGuiApp casts blindly; a plain QCoreApplication (a service) has no cursor.
bool HayGui() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

}  // namespace

TCursorEspera::TCursorEspera(Qt::CursorShape forma) {
  if (!HayGui()) return;
  QGuiApplication::setOverrideCursor(QCursor(forma));
  FActivo = true;
}

TCursorEspera::~TCursorEspera() { Restaurar(); }

void TCursorEspera::Restaurar() {
  if (!FActivo) return;
  FActivo = false;
  if (HayGui()) QGuiApplication::restoreOverrideCursor();
}

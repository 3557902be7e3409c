#pragma once
// Checks for windows laid out at several font sizes: a child that sticks out of its parent, or is
// smaller than the least its contents need, is cut on screen.
#include <QString>
#include <QStringList>

class QWidget;

// One line per visible descendant of `ventana` that is not wholly inside its parent, or narrower or
// lower than its minimum size hint (its height for its width when it wraps). Empty when nothing is cut.
QStringList HijosRecortados(QWidget* ventana);

// Saves `ventana` as <nombre>.png in the folder named by QVX_CAPTURAS, when it is set (never into
// the source tree).
void GuardarCaptura(QWidget* ventana, const QString& nombre);

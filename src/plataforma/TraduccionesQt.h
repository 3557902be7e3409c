#pragma once
// Qt's own texts (the colour and file dialogs, the edit fields' context menu, the standard
// buttons) in Spanish: Qt's Spanish translation, installed once by the program that owns the
// QApplication (the host; the module shares it).
#include <QString>

// True when Qt's Spanish translation is installed (now or before); false when it is not found.
bool InstalarTraduccionesQt();
// The folder searched: QVX_TRADUCCIONES_QT when set, else Qt's own translations folder.
QString CarpetaTraduccionesQt();

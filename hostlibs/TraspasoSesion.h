#pragma once
// The one-time hand-over of the session from the menu to the module: a text kept in a per-user
// file, readable by its owner only, that is gone once read.
#include <QString>

// The file: the environment variable QVX_TRASPASO_SESION, else "quorvex-traspaso" in the user's
// runtime folder (XDG_RUNTIME_DIR: per user, mode 0700, emptied at logout). Raises an Exception
// when there is no such folder, or it is not the user's alone: there is no shared fall-back.
QString ArchivoTraspaso();

// Stores `texto` (mode 0600, replaced in one step); an empty text removes what was stored.
// Raises an Exception when the file cannot be written.
void GuardarTraspaso(const QString& texto);

// The stored text, removed in the same step (of two readers at once only one gets it); empty
// when there is none.
QString TomarTraspaso();

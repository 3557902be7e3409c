#pragma once
// The base folder of the workstation files (what the suite keeps under "c:\Quorvex\": saved
// queries, textos.ini, help.ini, local scratch files) and paths inside it.
#include <QString>

// The base folder, without a trailing '/'. In order: the folder set by `FijarCarpetaBase`; the
// environment variable QVX_BASE; the per-user setting "Rutas/CarpetaBase" (QSettings "Quorvex");
// the application's data folder + "/Quorvex".
QString CarpetaBase();

// Sets the base folder for this process (tests); an empty text goes back to the rules above.
void FijarCarpetaBase(const QString& carpeta);

// The file or folder `relativa` inside the base folder. Windows-style paths are read with '/'
// ("Version\\textos.ini"), and a leading "c:\Quorvex\" is taken for the base folder itself.
// Raises an Exception when the path is absolute or climbs out of the base folder, since callers
// build these paths from names that users type.
QString RutaBase(const QString& relativa);

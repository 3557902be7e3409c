#pragma once
// The host program's command line and settings file: what to do, and the session values other
// than the password (which is only typed).
#include <QString>
#include <QStringList>

#include "ModuloHost.h"

struct TLineaAnfitrion {
  enum TAccion { Iniciar, Ayuda, Version, Error };
  TAccion Accion = Iniciar;
  QString Texto;  // the help, the version line or the error message
  TDatosSesion Sesion;
  QString Modulo;  // the module library's path as given (empty: the default)
};

// `argumentos` as QCoreApplication::arguments() gives them (the program first). Values come from
// --config's [Sesion] section; options given on the line replace them. Protocol, server and user
// given by neither are the last session's that worked (per-user setting "UltimaSesion").
TLineaAnfitrion LeerLineaAnfitrion(const QStringList& argumentos, const QString& versionPrograma);

// Keeps protocol, server and user of a session that worked (never the password).
void GuardarUltimaSesion(const TDatosSesion& s);

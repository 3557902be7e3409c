/*
 * Puts a backtick before a packed password and recognises that form again; the packing and opening
 * are left to the ClaveBuzon functions.
 */
#include "ClaveGuardada.h"

#include "ClaveBuzon.h"

QString EmpaquetarGuardada(const QString& clara, const QString& usuario) {
  return QStringLiteral("`") + EmpacarClaveBuzon(clara, usuario);
}

std::optional<QString> DesempaquetarGuardada(const QString& guardada) {
  if (!guardada.startsWith(u'`')) return std::nullopt;
  const QString resto = guardada.mid(1);
  // A lone backtick is accepted; any other remainder must look packed.
  if (!resto.isEmpty() && !EsClaveBuzonEmpacada(resto)) return std::nullopt;
  return guardada;
}

std::optional<QString> DesencriptarGuardada(const QString& empacada, QString* error) {
  return DesempacarClaveBuzon(empacada, QString(), error);
}

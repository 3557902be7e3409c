#pragma once
// The stored form of a mailbox password: "`" + the password packed with the installation's key.
#include <QString>
#include <optional>

// The stored value of user `usuario`'s clear password. Raises an Exception when the key cannot be had.
QString EmpaquetarGuardada(const QString& clara, const QString& usuario);
// The stored value with its marker first, ready for DesencriptarGuardada once the caller dropped
// the marker; nullopt for a value that is not in the stored form.
std::optional<QString> DesempaquetarGuardada(const QString& guardada);
// The clear password of a packed text, whoever it was packed for; nullopt (reason in *error) when
// it does not open with this installation's key or was altered.
std::optional<QString> DesencriptarGuardada(const QString& empacada, QString* error = nullptr);

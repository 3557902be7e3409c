#pragma once
// Password hashing for GN_CLAVE: salted Argon2id (libsodium), stored as the library's text form.
#include <QString>

QString HashClave(const QString& clave);
bool VerificarClave(const QString& clave, const QString& hash);
// A random token of 32 bytes as 64 hexadecimal digits (session tokens).
QString TokenAleatorio();

#pragma once
// Mailbox passwords at rest: packed with an authenticated cipher under the installation's key, so
// that a copy of the database or of a row does not give away the password.
//
// The packed text is ASCII: "QVB1:" + the key's identifier (16 hexadecimal digits, a hash of the
// key, never the key) + ":" + base64 of nonce and cipher text. An empty password packs to an
// empty text and an empty text unpacks to an empty password (no password stored).
//
// The installation's key (32 random bytes, written as 64 hexadecimal digits) is found, in order:
//   1. the environment variable QVX_CLAVE_BUZON holding the 64 digits themselves;
//   2. the file named by the environment variable QVX_ARCHIVO_CLAVE_BUZON;
//   3. the file named by the setting "Seguridad/ArchivoClaveBuzon" (QSettings "Quorvex");
//   4. the file "clave-buzon.key" in the base folder (CarpetaBase()).
// A missing file (cases 2 to 4) is created with a new random key, readable by its owner only
// (mode 0600). A server and its workstations that must read each other's packed passwords share
// one key: copy the file, or name it or give the key through the environment.
#include <QString>
#include <optional>

// The packed form of `clara`. Raises an Exception when the key can be neither read nor created.
QString EmpacarClaveBuzon(const QString& clara);
// The clear password, or std::nullopt with the reason in *error (wrong key, tampered, not packed).
std::optional<QString> DesempacarClaveBuzon(const QString& empacada, QString* error = nullptr);

// Where the key comes from (the file, or the environment variable's name); for messages and docs.
QString OrigenClaveBuzon();
// True when `texto` has the packed form (it may still not unpack).
bool EsClaveBuzonEmpacada(const QString& texto);

#pragma once
// Mailbox passwords at rest: packed with an authenticated cipher under the installation's key, so
// that a copy of the database or of a row does not give away the password.
//
// The packed text is ASCII: "QVB2:" + the key's identifier (16 hexadecimal digits, a hash of the
// key, never the key) + ":" + the owner's user code in base64url + ":" + base64 of nonce and cipher
// text. The prefix, owner included, is authenticated with the cipher text, so a value copied onto
// another user's row, or with its owner changed, does not unpack for that user. The earlier form
// "QVB1:" (no owner) still unpacks, for any user, until the schema upgrade re-packs it. An empty
// password packs to an empty text and an empty text unpacks to an empty password (none stored).
//
// The installation's key (32 random bytes, written as 64 hexadecimal digits) is found, in order:
//   1. the environment variable QVX_CLAVE_BUZON holding the 64 digits themselves;
//   2. the file named by the environment variable QVX_ARCHIVO_CLAVE_BUZON;
//   3. the file named by the setting "Seguridad/ArchivoClaveBuzon" (QSettings "Quorvex");
//   4. the file "clave-buzon.key" in the base folder (CarpetaBase()).
// A key file must be a regular file (not a link) owned by the process's user and readable by it
// alone (mode 0600 or stricter); any other is refused, with the reason. A missing file (cases 2 to
// 4) is created on the first packing with a new random key: written whole under a temporary name
// and linked into place, so a process that reads it at the same time never sees it half written,
// and two first uses agree on one key. Only the server needs the key: workstations of a remote
// service get their own mailbox password from it (docs/servidor.md).
#include <QString>
#include <optional>

// The packed form of `clara` for user `usuario` (COD_USUA; compared without regard to case).
// Raises an Exception when the key can be neither read nor created.
QString EmpacarClaveBuzon(const QString& clara, const QString& usuario);
// The clear password, or std::nullopt with the reason in *error (wrong key, tampered, not packed,
// packed for another user). `usuario` empty: whoever the value was packed for.
std::optional<QString> DesempacarClaveBuzon(const QString& empacada, const QString& usuario, QString* error = nullptr);

// The user a packed value was packed for; empty for the earlier form (no owner) or a text that is
// not packed. Not authenticated by itself: DesempacarClaveBuzon checks it.
QString UsuarioClaveBuzon(const QString& empacada);
// True for the earlier form, which carries no owner and is re-packed by the schema upgrade.
bool EsClaveBuzonAntigua(const QString& texto);

// Where the key comes from (the file, or the environment variable's name); for messages and docs.
QString OrigenClaveBuzon();
// True when `texto` has a packed form (it may still not unpack).
bool EsClaveBuzonEmpacada(const QString& texto);

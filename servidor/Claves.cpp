/*
 * Hashes and checks passwords and makes random tokens with libsodium, which each entry point
 * starts through IniciarSodium. The hash text carries its own salt and cost settings, so
 * VerificarClave needs only the password and that text.
 */
#include "Claves.h"

#include <sodium.h>

#include <QByteArray>
#include <stdexcept>

#include "Excepciones.h"

namespace {
void IniciarSodium() {
  // The static runs once even when several threads arrive together, as the parallel hashing in
  // CrearDatosDemo does.
  static const bool ok = sodium_init() >= 0;
  if (!ok) throw Exception(QStringLiteral("No se pudo iniciar la librería criptográfica."));
}
}  // namespace

QString HashClave(const QString& clave) {
  IniciarSodium();
  const QByteArray c = clave.toUtf8();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, c.constData(), c.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw Exception(QStringLiteral("No hay memoria suficiente para calcular la clave."));
  return QString::fromLatin1(out);
}

bool VerificarClave(const QString& clave, const QString& hash) {
  IniciarSodium();
  const QByteArray c = clave.toUtf8();
  const QByteArray h = hash.toLatin1();
  if (h.isEmpty()) return false;
  return crypto_pwhash_str_verify(h.constData(), c.constData(), c.size()) == 0;
}

QString TokenAleatorio() {
  IniciarSodium();
  unsigned char buf[32];
  randombytes_buf(buf, sizeof buf);
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(buf), sizeof buf).toHex());
}

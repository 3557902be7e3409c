/*
 * Encrypts a text with the mailbox key, read from the environment or else from a key file, and
 * packs it as QVB1, a key hash and a Base64 box, joined by colons.
 */
#include "ClaveBuzonAntigua.h"

#include <sodium.h>

#include <QByteArray>
#include <QFile>

QString EmpacarClaveBuzonAntiguaParaPruebas(const QString& clara) {
  QByteArray hex = qgetenv("QVX_CLAVE_BUZON");
  if (hex.isEmpty()) {
    QFile f(QFile::decodeName(qgetenv("QVX_ARCHIVO_CLAVE_BUZON")));
    if (f.open(QIODevice::ReadOnly)) hex = f.readAll();
  }
  const QByteArray clave = QByteArray::fromHex(hex.trimmed());
  // A missing or malformed key yields an empty string; a valid one is 64 hex digits for 32 bytes.
  if (clave.size() != crypto_secretbox_KEYBYTES || sodium_init() < 0) return {};
  unsigned char h[8];
  crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(clave.constData()), size_t(clave.size()), nullptr, 0);
  const QByteArray msg = clara.toUtf8();
  // Layout is nonce, then tag and ciphertext: 5 bytes of text give 24 + 16 + 5 = 45.
  QByteArray caja(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + msg.size(), '\0');
  auto* p = reinterpret_cast<unsigned char*>(caja.data());
  randombytes_buf(p, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(p + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(msg.constData()), size_t(msg.size()), p,
                        reinterpret_cast<const unsigned char*>(clave.constData()));
  return QStringLiteral("QVB1:") + QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(h), 8).toHex()) + QLatin1Char(':') +
         QString::fromLatin1(caja.toBase64());
}

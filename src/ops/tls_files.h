#pragma once
// A server's certificate chain and private key from PEM files. The key is read by OpenSSL, so
// RSA, elliptic-curve (P-256 and the like) and Ed25519 keys all work, in PKCS#8 or the older
// per-algorithm forms. Each file is read once.

#include <QSslConfiguration>
#include <QString>

namespace tessalor {

// Fills `out` (the default configuration with this chain and key, peers not asked for
// certificates); false with `error` set when a file cannot be read or holds no certificate or key.
bool loadTlsFiles(const QString &certFile, const QString &keyFile, QSslConfiguration &out, QString &error);

} // namespace tessalor

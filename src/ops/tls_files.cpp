/*
 * Builds a TLS configuration from two PEM files. Qt parses the certificate chain, while the
 * private key goes through OpenSSL and is handed to Qt as a native handle.
 */
#include "ops/tls_files.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace tessalor {

namespace {

// Refuses to ask for a passphrase: a server's key file is read without one.
extern "C" int noPassphrase(char *, int, int, void *)
{
    // A negative answer makes OpenSSL fail on an encrypted key instead of prompting on the
    // terminal.
    return -1;
}

QSslKey readPrivateKey(const QByteArray &pem)
{
    // The BIO reads the caller's buffer in place, so `pem` must outlive it.
    BIO *bio = BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size()));
    if (!bio)
        return {};
    EVP_PKEY *pkey = PEM_read_bio_PrivateKey(bio, nullptr, noPassphrase, nullptr);
    BIO_free(bio);
    if (!pkey)
        return {};
    // The key takes the handle over.
    return QSslKey(static_cast<Qt::HANDLE>(pkey), QSsl::PrivateKey);
}

} // namespace

bool loadTlsFiles(const QString &certFile, const QString &keyFile, QSslConfiguration &out, QString &error)
{
    QFile cert(certFile);
    QFile key(keyFile);
    if (certFile.isEmpty() || keyFile.isEmpty() || !cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("TLS needs both a readable certificate and key file");
        return false;
    }
    const QList<QSslCertificate> chain = QSslCertificate::fromData(cert.readAll(), QSsl::Pem);
    QByteArray pem = key.readAll();
    const QSslKey privateKey = readPrivateKey(pem);
    // Overwrites the key's text in this buffer, which must wait until the key has been parsed.
    pem.fill('\0');
    if (chain.isEmpty() || privateKey.isNull()) {
        error = QStringLiteral("the certificate or key could not be read");
        return false;
    }
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setLocalCertificateChain(chain);
    ssl.setPrivateKey(privateKey);
    ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
    // Assigned only once everything has succeeded, so a failed call leaves the caller's
    // configuration as it was.
    out = ssl;
    return true;
}

} // namespace tessalor

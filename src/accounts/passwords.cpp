/*
 * Wraps libsodium for passwords, session tokens, ids and the comparison of secrets. The string
 * from hashPassword carries its own salt and cost, so verifyPassword needs no HashCost and old
 * strings keep working when the cost changes. Tokens are random already, so tokenDigest uses a
 * plain unsalted hash, which gives the same result each time and can serve as a lookup key.
 */
#include "accounts/passwords.h"

#include <sodium.h>

namespace tessalor::accounts {

// sodium_init() gives 1 when it has already run, so calling this again still succeeds.
bool initialiseCrypto() { return sodium_init() >= 0; }

QByteArray hashPassword(const QByteArray &password, const HashCost &cost)
{
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.constData(),
                              static_cast<unsigned long long>(password.size()), cost.passes,
                              cost.memoryKiB * 1024, crypto_pwhash_ALG_ARGON2ID13) != 0)
        return {};
    return QByteArray(out);
}

bool verifyPassword(const QByteArray &password, const QByteArray &stored)
{
    // An empty string, which is what a failed hashPassword returns, matches no password. The upper
    // bound leaves room for the closing NUL.
    if (stored.isEmpty() || stored.size() >= crypto_pwhash_STRBYTES)
        return false;
    // The stored string must be NUL-terminated inside a buffer of the size libsodium expects.
    char buffer[crypto_pwhash_STRBYTES] = {};
    memcpy(buffer, stored.constData(), static_cast<size_t>(stored.size()));
    return crypto_pwhash_str_verify(buffer, password.constData(),
                                    static_cast<unsigned long long>(password.size())) == 0;
}

QString newToken()
{
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    const QByteArray raw(reinterpret_cast<const char *>(bytes), sizeof bytes);
    sodium_memzero(bytes, sizeof bytes);
    return QString::fromLatin1(
        raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString tokenDigest(const QString &token)
{
    // Hashes the token's text, not the 32 bytes behind it, so a token can be looked up exactly as
    // the client sends it.
    const QByteArray utf8 = token.toUtf8();
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char *>(utf8.constData()),
                       static_cast<unsigned long long>(utf8.size()));
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(digest), sizeof digest).toHex());
}

QString newId()
{
    // The array holds 36 characters and a NUL; the - 1 below keeps the NUL from being drawn.
    // randombytes_uniform avoids the bias a plain remainder would give.
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString id;
    id.reserve(15);
    for (int i = 0; i < 15; ++i)
        id.append(QLatin1Char(kAlphabet[randombytes_uniform(sizeof kAlphabet - 1)]));
    return id;
}

bool sameSecret(const QByteArray &a, const QByteArray &b)
{
    // Compare digests so that the length of the secret does not show either.
    unsigned char da[crypto_hash_sha256_BYTES];
    unsigned char db[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(da, reinterpret_cast<const unsigned char *>(a.constData()),
                       static_cast<unsigned long long>(a.size()));
    crypto_hash_sha256(db, reinterpret_cast<const unsigned char *>(b.constData()),
                       static_cast<unsigned long long>(b.size()));
    // Two empty inputs compare equal, so a caller must deal with an unset secret beforehand.
    return sodium_memcmp(da, db, sizeof da) == 0;
}

} // namespace tessalor::accounts

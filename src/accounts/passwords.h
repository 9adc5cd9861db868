#pragma once
// Password hashing (Argon2id) and session tokens.
//
// A password is kept only as its Argon2id string (salt and cost inside it). A session token is
// 256 random bits handed to the player once; the service keeps only its SHA-256, so a copy of the
// database does not let anyone sign in.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace tessalor::accounts {

struct HashCost {
    // The production floor: 19 MiB and two passes. Tests lower it through AccountServiceOptions
    // so that a suite of sign-ins stays fast; the executable never goes below the floor.
    static constexpr std::size_t kMinMemoryKiB = 19 * 1024;
    static constexpr std::uint64_t kMinPasses = 2;

    std::size_t memoryKiB = kMinMemoryKiB;
    std::uint64_t passes = kMinPasses;

    bool meetsProductionFloor() const { return memoryKiB >= kMinMemoryKiB && passes >= kMinPasses; }
};

// Must be called once before anything below (libsodium's own set-up); false when it failed.
bool initialiseCrypto();

// The Argon2id string of `password`, or "" when hashing failed (out of memory).
// Slow on purpose: run it off the thread that answers requests.
QByteArray hashPassword(const QByteArray &password, const HashCost &cost);
// True when `password` matches `stored`, whatever cost `stored` was made with.
bool verifyPassword(const QByteArray &password, const QByteArray &stored);

// 256 random bits, base64url without padding (43 characters).
QString newToken();
// What the service stores and looks tokens up by: the SHA-256 of the token, hex.
QString tokenDigest(const QString &token);
// A record or user id: 15 random characters of [a-z0-9].
QString newId();
// Compares two secrets in time that does not depend on where they differ.
bool sameSecret(const QByteArray &a, const QByteArray &b);

} // namespace tessalor::accounts

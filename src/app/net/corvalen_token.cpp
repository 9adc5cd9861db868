// The session token at rest. It is a secret: the system keyring keeps it when one answers;
// otherwise the preferences store does, in a file only its owner can read. It is never logged.

#include "app/net/corvalen.h"

#include "app/net/signal_wait.h"
#include "app/storage/preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <qt6keychain/keychain.h>

namespace tessalor {

namespace {

const QString kTokenKey = QStringLiteral("cvl_token");
const QString kKeyringService = QStringLiteral("Tessalor");
// A keyring that is there answers at once; one that is missing fails within milliseconds. The
// limit only guards against one that hangs (a stuck session bus).
constexpr std::chrono::milliseconds kKeyringWait{5000};

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Runs a keyring job to its end; false when it failed, did not answer in time or went with the
// account that owns it (a child of the account: the wait ends when the account goes). The job
// deletes itself once finished.
QCoro::Task<bool> runKeyringJob(QKeychain::Job *job)
{
    const QPointer<QKeychain::Job> alive(job);
    job->setKey(kTokenKey);
    // Listen before starting: a keyring that is missing may answer before start() returns.
    auto finished = untilSignal(job, &QKeychain::Job::finished, kKeyringWait);
    job->start();
    const auto done = co_await finished;
    co_return done.has_value() && alive && alive->error() == QKeychain::NoError;
}

} // namespace

bool Account::_writeTokenToPreferences(const QString &token)
{
    const QString path = m_preferences->filePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Owner-only before the token is in the file, and again after: the store replaces the file
    // on every write.
    if (!QFileInfo::exists(path)) {
        QFile created(path);
        if (created.open(QIODevice::WriteOnly, kOwnerOnly))
            created.close();
    }
    if (!QFile::setPermissions(path, kOwnerOnly))
        return false; // never leave the token where others could read it
    const bool written = m_preferences->setString(kTokenKey, token);
    QFile::setPermissions(path, kOwnerOnly);
    return written;
}

QCoro::Task<> Account::_storeToken(QString token)
{
    QPointer<Account> self(this);
    auto *job = new QKeychain::WritePasswordJob(kKeyringService, this);
    job->setTextData(token);
    const bool inKeyring = co_await runKeyringJob(job);
    if (!self)
        co_return;
    if (inKeyring)
        m_preferences->remove(kTokenKey); // no copy left in the file from an earlier fallback
    else
        _writeTokenToPreferences(token);
}

QCoro::Task<std::optional<QString>> Account::_readStoredToken()
{
    // A token in the preferences store was put there because no keyring answered then. When one
    // answers now, the token moves into it and leaves the file; the start does not wait for that.
    if (const auto saved = m_preferences->getString(kTokenKey)) {
        if (!saved->isEmpty())
            _moveTokenToKeyring(*saved);
        co_return saved;
    }
    auto *job = new QKeychain::ReadPasswordJob(kKeyringService, this);
    const QPointer<QKeychain::ReadPasswordJob> alive(job);
    const bool found = co_await runKeyringJob(job);
    if (!found || !alive)
        co_return std::nullopt;
    co_return alive->textData();
}

QCoro::Task<> Account::_moveTokenToKeyring(QString token)
{
    QPointer<Account> self(this);
    auto *job = new QKeychain::WritePasswordJob(kKeyringService, this);
    job->setTextData(token);
    const bool inKeyring = co_await runKeyringJob(job);
    // Only the copy of this very token goes: the session may have ended or changed meanwhile.
    if (self && inKeyring && m_preferences->getString(kTokenKey) == token)
        m_preferences->remove(kTokenKey);
}

void Account::_clearToken()
{
    m_preferences->remove(kTokenKey);
    // No copy of the store (token included) may outlive the session beside the file.
    Preferences::removeLeftoverCopies(m_preferences->filePath(), std::chrono::seconds(0));
    auto *job = new QKeychain::DeletePasswordJob(kKeyringService);
    job->setKey(kTokenKey);
    job->start(); // nothing to wait for: a keyring that is missing holds nothing either
}

} // namespace tessalor

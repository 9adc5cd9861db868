#include "app/storage/preferences.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>

#include <chrono>

namespace tessalor {

namespace {

QString &overridePath()
{
    static QString path;
    return path;
}

// Keys may hold characters QSettings treats as groups; keep them flat.
QString flatKey(const QString &key)
{
    QString k = key;
    k.replace(QLatin1Char('/'), QLatin1Char('_'));
    k.replace(QLatin1Char('\\'), QLatin1Char('_'));
    return k;
}

// Encoded values are a one-letter type tag, a colon, then the value as text:
// s:text, i:42, d:0.5, b:1.
QString encode(QChar tag, const QString &value) { return QString(tag) + QLatin1Char(':') + value; }

QString encodeInt(std::int64_t value)
{
    return encode(QLatin1Char('i'), QString::number(static_cast<qlonglong>(value)));
}

// A live writer holds the store's lock for the few milliseconds one write takes.
constexpr std::chrono::milliseconds kLockHeldAtMost{250};
// A temporary copy this old belongs to no write still under way.
constexpr std::chrono::seconds kLeftoverAge{10};

// QSettings guards each write with "<file>.lock" and waits up to 30 s for a lock it cannot judge:
// an empty one left by a kill between creating and filling it, or one naming a process id that
// a program of the same name now uses. No write may block the game that long, so a lock older
// than a live writer would hold it is taken over (and released) before the write.
void takeOverStaleLock(const QString &file)
{
    const QString lockPath = file + QStringLiteral(".lock");
    if (!QFileInfo::exists(lockPath))
        return; // the usual case: one look at the directory
    QLockFile lock(lockPath);
    lock.setStaleLockTime(kLockHeldAtMost);
    if (lock.tryLock(3 * kLockHeldAtMost))
        lock.unlock();
}

// A write goes to a temporary copy beside the store ("<file>.XXXXXX", six letters or digits)
// that is renamed over it; a kill between the two leaves the copy behind, holding everything the
// store held (the session token among it when no keyring keeps that).
bool isTemporaryCopyOf(const QString &candidate, const QString &storeName)
{
    if (candidate.size() != storeName.size() + 7 || !candidate.startsWith(storeName)
        || candidate.at(storeName.size()) != QLatin1Char('.'))
        return false;
    for (qsizetype i = storeName.size() + 1; i < candidate.size(); ++i) {
        const QChar c = candidate.at(i);
        if (!(c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
              || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))))
            return false;
    }
    return true;
}

} // namespace

int Preferences::removeLeftoverCopies(const QString &filePath, std::chrono::seconds olderThan)
{
    const QFileInfo store(filePath);
    const QDir dir = store.absoluteDir();
    const QString name = store.fileName();
    const QDateTime cutoff = QDateTime::currentDateTimeUtc().addSecs(-olderThan.count());
    int removed = 0;
    const auto entries = dir.entryInfoList({name + QStringLiteral(".??????")},
                                           QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        if (!isTemporaryCopyOf(entry.fileName(), name) || entry.lastModified().toUTC() > cutoff)
            continue;
        if (QFile::remove(entry.absoluteFilePath()))
            ++removed;
    }
    return removed;
}

Preferences::Preferences(const QString &filePath)
{
    const QString path = filePath.isEmpty() ? defaultFilePath() : filePath;
    // The first store opened on a file in this run clears what an earlier run left behind.
    static QMutex mutex;
    static QSet<QString> swept;
    {
        const QMutexLocker locker(&mutex);
        const QString key = QFileInfo(path).absoluteFilePath();
        if (!swept.contains(key)) {
            swept.insert(key);
            removeLeftoverCopies(path, kLeftoverAge);
        }
    }
    m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
}

Preferences::~Preferences() = default;

QString Preferences::defaultFilePath()
{
    if (!overridePath().isEmpty())
        return overridePath();
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.config/tessalor");
    return dir + QStringLiteral("/tessalor.ini");
}

void Preferences::setDefaultFilePath(const QString &path) { overridePath() = path; }

QString Preferences::filePath() const { return m_settings->fileName(); }

std::optional<QString> Preferences::raw(const QString &key, QChar tag) const
{
    const QVariant v = m_settings->value(flatKey(key));
    if (!v.isValid())
        return std::nullopt;
    const QString s = v.toString();
    if (s.size() < 2 || s.at(0) != tag || s.at(1) != QLatin1Char(':'))
        return std::nullopt;
    return s.mid(2);
}

std::optional<QString> Preferences::getString(const QString &key) const
{
    return raw(key, QLatin1Char('s'));
}

std::optional<QString> Preferences::getText(const QString &key) const
{
    if (auto tagged = getString(key))
        return tagged;
    const QVariant v = m_settings->value(flatKey(key));
    if (!v.isValid())
        return std::nullopt;
    const QString s = v.toString();
    static const QString otherTags = QStringLiteral("idb");
    if (s.size() >= 2 && s.at(1) == QLatin1Char(':') && otherTags.contains(s.at(0)))
        return std::nullopt;
    return s;
}

std::optional<std::int64_t> Preferences::getInt(const QString &key) const
{
    const auto s = raw(key, QLatin1Char('i'));
    if (!s)
        return std::nullopt;
    bool ok = false;
    const qlonglong v = s->toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(v) : std::nullopt;
}

std::optional<double> Preferences::getDouble(const QString &key) const
{
    const auto s = raw(key, QLatin1Char('d'));
    if (!s)
        return std::nullopt;
    bool ok = false;
    const double v = s->toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

std::optional<bool> Preferences::getBool(const QString &key) const
{
    const auto s = raw(key, QLatin1Char('b'));
    if (!s || (*s != QLatin1String("1") && *s != QLatin1String("0")))
        return std::nullopt;
    return *s == QLatin1String("1");
}

bool Preferences::contains(const QString &key) const { return m_settings->contains(flatKey(key)); }

// QSettings remembers the first error it ever met (a malformed file read at start-up counts) and
// reports it after every later sync, so its status says nothing about the sync just made. A new
// instance starts with a clean status; opening it retries whatever the shared file still has
// pending, so it answers NoError exactly when everything held in memory is on disk.
bool Preferences::writtenThrough()
{
    if (m_settings->status() == QSettings::NoError)
        return true;
    m_settings = std::make_unique<QSettings>(m_settings->fileName(), QSettings::IniFormat);
    return m_settings->status() == QSettings::NoError;
}

bool Preferences::commit(const std::vector<Change> &changes)
{
    if (changes.empty())
        return true;
    std::vector<std::pair<QString, QVariant>> previous;
    previous.reserve(changes.size());
    for (const auto &[key, encoded] : changes)
        previous.emplace_back(flatKey(key), m_settings->value(flatKey(key)));
    restrictFileToOwner();
    for (const auto &[key, encoded] : changes) {
        if (encoded)
            m_settings->setValue(flatKey(key), *encoded);
        else
            m_settings->remove(flatKey(key));
    }
    // sync() writes through QSaveFile: the new file is flushed to disk, then renamed over the old.
    takeOverStaleLock(m_settings->fileName());
    m_settings->sync();
    if (writtenThrough())
        return true;
    // Take the changes back (the last first, should a key appear twice): values we answered "not
    // kept" must neither be read nor slip onto disk with the next write that succeeds.
    for (auto it = previous.rbegin(); it != previous.rend(); ++it) {
        if (it->second.isValid())
            m_settings->setValue(it->first, it->second);
        else
            m_settings->remove(it->first);
    }
    return false;
}

void Preferences::restrictFileToOwner() const
{
    constexpr auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    constexpr auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    const QString path = m_settings->fileName();
    const QFileInfo info(path);
    if (!info.exists()) {
        // Created empty and private before the first write: QSaveFile keeps the permissions of the
        // file it replaces, so the contents are never readable by others, not even for an instant.
        if (!QDir().mkpath(info.absolutePath()))
            return; // the sync that follows fails and says so
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly);
        return;
    }
    if (info.isFile() && (info.permissions() & others))
        QFile::setPermissions(path, ownerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser);
}

bool Preferences::setString(const QString &key, const QString &value)
{
    return commit({{key, encode(QLatin1Char('s'), value)}});
}

bool Preferences::setInt(const QString &key, std::int64_t value)
{
    return commit({{key, encodeInt(value)}});
}

bool Preferences::setDouble(const QString &key, double value)
{
    return commit({{key, encode(QLatin1Char('d'), QString::number(value, 'g', 17))}});
}

bool Preferences::setBool(const QString &key, bool value)
{
    return commit({{key, encode(QLatin1Char('b'), value ? QStringLiteral("1") : QStringLiteral("0"))}});
}

bool Preferences::remove(const QString &key) { return commit({{key, std::nullopt}}); }

bool Preferences::setInts(const std::vector<std::pair<QString, std::int64_t>> &values)
{
    std::vector<Change> changes;
    changes.reserve(values.size());
    for (const auto &[key, value] : values)
        changes.emplace_back(key, encodeInt(value));
    return commit(changes);
}

void Preferences::reload() { m_settings->sync(); }

} // namespace tessalor

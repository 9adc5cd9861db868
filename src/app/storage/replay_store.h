#pragma once
// The replays of the last solo matches on this device: one file each in the game's data folder
// ("replays" below QStandardPaths::AppDataLocation), newest kept, oldest dropped past a limit.
// The store deals in bytes and file names only; what a replay holds is the match library's.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace tessalor {

struct StoredReplay {
    QString path;       // where the file is
    QDateTime saved;    // when it was written (the file's time), UTC
    qint64 size = 0;    // bytes
};

class ReplayStore {
public:
    static constexpr int kKept = 50;                 // matches kept
    static constexpr qint64 kMaxFileBytes = 8 << 20; // nothing larger is read back

    // The default folder, or `folder` (tests).
    explicit ReplayStore(QString folder = {});

    const QString &folder() const { return m_folder; }
    // Writes a new replay (atomically: a half-written file never shows) and drops the oldest
    // beyond kKept. Answers the new file's path, or nothing when the folder cannot be written.
    std::optional<QString> save(const QByteArray &bytes, const QDateTime &when = QDateTime::currentDateTimeUtc());
    // The kept replays, newest first.
    std::vector<StoredReplay> list() const;
    // A replay's bytes; nothing for a missing, unreadable or oversized file.
    static std::optional<QByteArray> read(const QString &path);
    // Copies a replay to `destination` (overwriting it); false when that fails.
    static bool exportTo(const QString &path, const QString &destination);
    bool remove(const QString &path);

private:
    void _prune();

    QString m_folder;
};

} // namespace tessalor

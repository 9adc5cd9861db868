/*
 * Keeps replays as files in one folder and lets their names carry the order. save() builds a name
 * that sorts by time, writes the file and then calls _prune(), which relies on the newest-first
 * order of list() to choose what to delete. read() and exportTo() work on the path they are given,
 * while remove() first checks that it lies directly in the folder.
 */
#include "app/storage/replay_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace tessalor {

namespace {
const QString kSuffix = QStringLiteral(".tsrp");
}

ReplayStore::ReplayStore(QString folder) : m_folder(std::move(folder))
{
    if (m_folder.isEmpty())
        m_folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/replays");
}

std::optional<QString> ReplayStore::save(const QByteArray &bytes, const QDateTime &when)
{
    if (!QDir().mkpath(m_folder))
        return std::nullopt;
    // Named by the moment and a number, so the names sort as the matches ended, a second match
    // in the same millisecond included.
    const QString stem = m_folder + QStringLiteral("/replay-") + when.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString path;
    // The empty path forces the first round; then the number grows until the name is free, so with
    // -001 taken the next match gets -002.
    for (int n = 1; path.isEmpty() || QFileInfo::exists(path); ++n)
        path = stem + QStringLiteral("-%1").arg(n, 3, 10, QLatin1Char('0')) + kSuffix;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return std::nullopt;
    _prune();
    return path;
}

std::vector<StoredReplay> ReplayStore::list() const
{
    std::vector<StoredReplay> out;
    // Names, not file times, decide the order, so touching an old file does not make it newer.
    const QFileInfoList files = QDir(m_folder).entryInfoList({QStringLiteral("*") + kSuffix}, QDir::Files, QDir::Name | QDir::Reversed);
    for (const QFileInfo &f : files)
        out.push_back({f.absoluteFilePath(), f.lastModified().toUTC(), f.size()});
    return out;
}

std::optional<QByteArray> ReplayStore::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes)
        return std::nullopt;
    // The extra byte exposes a file that grew after the size check: 8388608 bytes pass, 8388609 do
    // not.
    QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (bytes.size() > kMaxFileBytes || file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

bool ReplayStore::exportTo(const QString &path, const QString &destination)
{
    const auto bytes = read(path);
    if (!bytes)
        return false;
    QSaveFile out(destination);
    return out.open(QIODevice::WriteOnly) && out.write(*bytes) == bytes->size() && out.commit();
}

bool ReplayStore::remove(const QString &path)
{
    return QFileInfo(path).absolutePath() == QFileInfo(m_folder).absoluteFilePath() && QFile::remove(path);
}

void ReplayStore::_prune()
{
    const std::vector<StoredReplay> all = list();
    // With 52 files, indexes 50 and 51 go, the two oldest names.
    for (std::size_t i = kKept; i < all.size(); ++i)
        QFile::remove(all[i].path);
}

} // namespace tessalor

#pragma once
// The device's persistent key-value store, shared by the whole app: strings, integers, doubles and
// booleans, with removal. Backed by an INI file under the per-user configuration location.
//
// Values are stored with their type, so a typed getter answers "absent" (std::nullopt) for a key
// that holds a value of another type. Every successful set/remove has been written through to
// disk (atomically: the file is replaced, never left half-written) when it returns, so it survives
// the program dying the next instant.
//
// A write that answers false changed nothing: the value is not on disk and later reads do not see
// it either. One failure does not taint later writes; each answer is about that write alone.
//
// The file may hold the session token, so it is created readable by its owner only (0600), and a
// file found with wider permissions is narrowed on the next write.
//
// Instances opened on the same file within one process share what they have read and written.
// Use from the UI thread: a write never waits for long. A lock left on the file by a run that was
// killed while writing is taken over within a moment instead of being waited out.

#include <QString>

#include <chrono>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QSettings;

namespace tessalor {

class Preferences {
public:
    // Opens the store at `filePath`, or at defaultFilePath() when empty.
    explicit Preferences(const QString &filePath = {});
    ~Preferences();
    Preferences(const Preferences &) = delete;
    Preferences &operator=(const Preferences &) = delete;

    // <AppConfigLocation>/tessalor.ini unless overridden with setDefaultFilePath().
    static QString defaultFilePath();
    // Points every store opened afterwards with the default path at another file (tests, tools).
    // An empty path restores the standard location.
    static void setDefaultFilePath(const QString &path);

    QString filePath() const;

    std::optional<QString> getString(const QString &key) const;
    // A string, or a value written into the file by hand without a type tag (taken as it stands);
    // a value tagged as another type is absent.
    std::optional<QString> getText(const QString &key) const;
    std::optional<std::int64_t> getInt(const QString &key) const;
    std::optional<double> getDouble(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    bool contains(const QString &key) const;

    // Each answers false when the store could not be written.
    bool setString(const QString &key, const QString &value);
    bool setInt(const QString &key, std::int64_t value);
    bool setDouble(const QString &key, double value);
    bool setBool(const QString &key, bool value);
    bool remove(const QString &key);
    // Writes all of `values` with one trip to the disk: either every one is stored or none is.
    bool setInts(const std::vector<std::pair<QString, std::int64_t>> &values);

    // Re-reads the file (picks up writes by another instance).
    void reload();

    // Removes temporary copies of the store at `filePath` that a write killed before its rename
    // left beside it, when they are older than `olderThan` (a younger one may belong to a write
    // under way in another run of the game). The number removed. Done by the first store opened
    // on a file in each run; call it again where no copy of a secret may stay (signing out).
    static int removeLeftoverCopies(const QString &filePath, std::chrono::seconds olderThan);

private:
    // Writes each encoded value under its key, or removes the key when the value is absent.
    using Change = std::pair<QString, std::optional<QString>>;
    bool commit(const std::vector<Change> &changes);
    bool writtenThrough();
    void restrictFileToOwner() const;
    std::optional<QString> raw(const QString &key, QChar tag) const;

    std::unique_ptr<QSettings> m_settings;
};

} // namespace tessalor

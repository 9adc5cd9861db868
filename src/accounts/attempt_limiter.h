#pragma once
// Counts attempts per key (an account's e-mail, a client's address, the pair of both) over a
// sliding window. A key with too many in the window is refused until the oldest ones age out.
// An attempt counts from the moment it starts (reserve), so that attempts sent in parallel meet
// the limit as surely as attempts sent one after the other; one that succeeds is given back
// (release). Kept in memory: each service process counts its own attempts.

#include <QHash>
#include <QString>

#include <chrono>
#include <deque>

namespace tessalor::accounts {

class AttemptLimiter {
public:
    AttemptLimiter(int maxFailures, std::chrono::milliseconds window)
        : m_max(maxFailures), m_window(window)
    {
    }

    // `now` in milliseconds of a steady clock.
    bool blocked(const QString &key, qint64 now);
    void fail(const QString &key, qint64 now);
    void clear(const QString &key) { m_failures.remove(key); }
    // Counts an attempt now unless the key is already at its limit; false when it is.
    bool reserve(const QString &key, qint64 now);
    // Gives back the newest attempt counted for the key (one that turned out well).
    void release(const QString &key);

private:
    void _prune(std::deque<qint64> &times, qint64 now) const;

    int m_max;
    std::chrono::milliseconds m_window;
    QHash<QString, std::deque<qint64>> m_failures;
};

} // namespace tessalor::accounts

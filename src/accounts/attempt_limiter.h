#pragma once
// Counts failed sign-ins per key (an account's e-mail, a client's address) over a sliding
// window. A key with too many failures in the window is refused until the oldest ones age out.
// Kept in memory: each service process counts its own attempts.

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

private:
    void _prune(std::deque<qint64> &times, qint64 now) const;

    int m_max;
    std::chrono::milliseconds m_window;
    QHash<QString, std::deque<qint64>> m_failures;
};

} // namespace tessalor::accounts

/*
 * Keeps a queue of attempt times per key, oldest at the front, and judges a key by how many remain
 * in the window. Expired times are pruned during these calls, so no timer is needed. A caller
 * pairs reserve with release after a good outcome; an unreleased attempt ages out.
 */
#include "accounts/attempt_limiter.h"

namespace tessalor::accounts {

void AttemptLimiter::_prune(std::deque<qint64> &times, qint64 now) const
{
    // With a window of 1000, a time of 500 is dropped at exactly 1500. Stopping at the first
    // younger time relies on times being added in order.
    while (!times.empty() && now - times.front() >= m_window.count())
        times.pop_front();
}

bool AttemptLimiter::blocked(const QString &key, qint64 now)
{
    auto it = m_failures.find(key);
    if (it == m_failures.end())
        return false;
    _prune(*it, now);
    if (it->empty()) {
        m_failures.erase(it);
        return false;
    }
    return static_cast<int>(it->size()) >= m_max;
}

void AttemptLimiter::fail(const QString &key, qint64 now)
{
    // Bounded memory under a flood of made-up e-mails: drop keys whose failures have aged out.
    if (m_failures.size() > 100000) {
        for (auto it = m_failures.begin(); it != m_failures.end();) {
            _prune(*it, now);
            it = it->empty() ? m_failures.erase(it) : std::next(it);
        }
    }
    // Taken after the sweep, because erasing entries could invalidate the reference.
    std::deque<qint64> &times = m_failures[key];
    _prune(times, now);
    times.push_back(now);
    // Only the newest `m_max` matter for the decision.
    while (static_cast<int>(times.size()) > m_max)
        times.pop_front();
}

bool AttemptLimiter::reserve(const QString &key, qint64 now)
{
    if (blocked(key, now))
        return false;
    fail(key, now);
    return true;
}

void AttemptLimiter::release(const QString &key)
{
    auto it = m_failures.find(key);
    if (it == m_failures.end())
        return;
    if (!it->empty())
        it->pop_back();
    if (it->empty())
        m_failures.erase(it);
}

} // namespace tessalor::accounts

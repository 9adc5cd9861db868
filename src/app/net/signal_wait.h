#pragma once
// Waiting in a coroutine for one signal of a QObject, with a wait that always ends.
//
// qCoro(object, signal) connects only when the coroutine suspends (a signal sent before that is
// missed) and resumes it through a call queued on the object: when the object is destroyed
// first, that call is dropped and the coroutine is never resumed, so its frame and everything it
// holds stay allocated for good. untilSignal() listens from the moment it is made, and resumes
// its coroutine
//   - from the event loop after the signal, with the signal's arguments;
//   - at once, without a result, when the object is destroyed, even after it sent the signal
//     (the coroutine then runs inside the object's destruction and must not touch the object);
//   - without a result when `limit` (if not negative) runs out.
// UI thread only. Make it before whatever may send the signal, then co_await it once:
//
//     auto finished = untilSignal(job, &Job::finished, limit);
//     job->start();
//     const auto done = co_await finished;

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace tessalor {

namespace signal_wait_detail {

template <class> struct SignalArgs;
template <class R, class T> struct SignalArgs<R (T::*)()> {
    using type = std::tuple<>;
};
template <class R, class T, class Arg> struct SignalArgs<R (T::*)(Arg)> {
    using type = std::remove_cvref_t<Arg>;
};
template <class R, class T, class A, class B, class... More> struct SignalArgs<R (T::*)(A, B, More...)> {
    using type = std::tuple<std::remove_cvref_t<A>, std::remove_cvref_t<B>, std::remove_cvref_t<More>...>;
};

} // namespace signal_wait_detail

template <class T, class Signal>
class SignalWait {
public:
    using Args = typename signal_wait_detail::SignalArgs<Signal>::type;
    using Result = std::optional<Args>;

    SignalWait(T *sender, Signal signal, std::chrono::milliseconds limit)
        : m_context(std::make_unique<QObject>())
    {
        if (!sender) {
            m_over = true;
            return;
        }
        m_fired = QObject::connect(
            sender, signal, m_context.get(),
            [this](auto &&...args) {
                if (m_result || m_over)
                    return;
                m_result.emplace(std::forward<decltype(args)>(args)...);
                QObject::disconnect(m_fired);
                // Not inside the emission: the sender may still have work to do after it.
                (void)QMetaObject::invokeMethod(m_context.get(), [this] { _resume(); }, Qt::QueuedConnection);
            },
            Qt::DirectConnection);
        m_gone = QObject::connect(sender, &QObject::destroyed, m_context.get(), [this] { _resume(); },
                                  Qt::DirectConnection);
        if (limit.count() >= 0) {
            m_timer = std::make_unique<QTimer>();
            m_timer->setSingleShot(true);
            QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [this] { _resume(); });
            m_timer->start(limit);
        }
    }
    SignalWait(const SignalWait &) = delete;
    SignalWait &operator=(const SignalWait &) = delete;
    ~SignalWait() { _stop(); }

    // What co_await uses: a handle on this wait, which stays where it is (it is referred to by
    // its connections).
    struct Awaiter {
        SignalWait *wait;
        // Over before the coroutine even waits: the sender is gone or the signal came and went.
        bool await_ready() const noexcept { return wait->m_over; }
        void await_suspend(std::coroutine_handle<> waiting) noexcept { wait->m_waiting = waiting; }
        Result await_resume() { return std::move(wait->m_result); }
    };
    Awaiter operator co_await() & noexcept { return Awaiter{this}; }

private:
    void _stop()
    {
        QObject::disconnect(m_fired);
        QObject::disconnect(m_gone);
        if (m_timer)
            m_timer->stop();
    }
    void _resume()
    {
        if (m_over)
            return;
        m_over = true;
        _stop();
        if (auto waiting = std::exchange(m_waiting, nullptr))
            waiting.resume(); // may destroy this awaiter: nothing after it
    }

    // Receiver of every connection: queued calls die with the wait, never outlive it.
    std::unique_ptr<QObject> m_context;
    std::unique_ptr<QTimer> m_timer;
    QMetaObject::Connection m_fired;
    QMetaObject::Connection m_gone;
    std::coroutine_handle<> m_waiting;
    Result m_result;
    bool m_over = false;
};

template <class T, class Signal>
SignalWait<T, Signal> untilSignal(T *sender, Signal signal,
                                  std::chrono::milliseconds limit = std::chrono::milliseconds(-1))
{
    return SignalWait<T, Signal>(sender, signal, limit);
}

} // namespace tessalor

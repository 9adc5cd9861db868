#include "core/transport.h"

namespace tessalor {

Transport::Transport(QObject *parent) : QObject(parent) {}

Transport::~Transport() = default;

std::unique_ptr<MessageSubscription> Transport::messages()
{
    auto subscription = std::make_unique<MessageSubscription>();
    if (m_ended) {
        // Queued so the caller can connect to ended() first; skipped if it deletes the
        // subscription before the event loop gets there.
        MessageSubscription *s = subscription.get();
        QMetaObject::invokeMethod(s, [s] { emit s->ended(); }, Qt::QueuedConnection);
    } else {
        m_subscriptions.append(subscription.get());
    }
    return subscription;
}

QList<QPointer<MessageSubscription>> Transport::_liveSubscriptions()
{
    m_subscriptions.removeIf([](const QPointer<MessageSubscription> &s) { return s.isNull(); });
    // A copy: listeners may subscribe or unsubscribe while a frame is delivered, and a listener
    // added during delivery must not see that frame.
    return m_subscriptions;
}

void Transport::publishMessage(const QString &text)
{
    for (const auto &s : _liveSubscriptions())
        if (s)
            emit s->message(text);
}

void Transport::publishError(const QString &what)
{
    for (const auto &s : _liveSubscriptions())
        if (s)
            emit s->error(what);
}

void Transport::publishEnd()
{
    if (m_ended)
        return;
    m_ended = true;
    const auto subscribers = _liveSubscriptions();
    m_subscriptions.clear();
    const QPointer<Transport> self(this); // a listener may delete the transport on ended()
    for (const auto &s : subscribers)
        if (s)
            emit s->ended();
    if (self)
        emit closed();
}

} // namespace tessalor

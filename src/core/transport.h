#pragma once
// The connection every server conversation runs over: text frames in both directions, one JSON
// envelope each (see core/protocol.h).
//
// Only Qt Core is used here so that the game-server connection (src/client, which must not depend
// on Qt Network) can program against it; the WebSocket implementation is IoTransport.
//
// Ownership: a transport has exactly one owner at a time, which alone sends on it and closes it.
// It can be handed over (a lobby passes its open transport to the match) by moving the
// std::unique_ptr; listeners of the previous owner may keep listening.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

namespace tessalor {

// One listener's view of the incoming frames. Signals carry the frames that arrive after the
// subscription was made, in arrival order; delete the object to stop listening.
class MessageSubscription : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    // One text frame.
    void message(const QString &text);
    // Something arrived that is not a text frame (the transport carries text only). The
    // connection carries on.
    void error(const QString &what);
    // The connection is closed; nothing follows. Emitted (asynchronously) even for a subscription
    // made after the end, so a late listener learns the transport is gone.
    void ended();
};

class Transport : public QObject {
    Q_OBJECT

public:
    explicit Transport(QObject *parent = nullptr);
    ~Transport() override;

    // A new subscription to the shared stream of incoming frames. Any number may exist; frames
    // that arrive while nobody listens are lost.
    std::unique_ptr<MessageSubscription> messages();

    // Sends one text frame if the connection is open; otherwise the text is dropped. Never fails
    // loudly.
    virtual void send(const QString &text) = 0;

    // Starts closing; closed() follows once the connection is down (the stream ends then too).
    // Safe to call in any state and more than once.
    virtual void close() = 0;

    virtual bool isOpen() const = 0;

    // True once the stream has ended.
    bool hasEnded() const { return m_ended; }

signals:
    // The connection is closed, whoever closed it. Emitted once.
    void closed();

protected:
    // For implementations: fan one event out to every live subscription.
    void publishMessage(const QString &text);
    void publishError(const QString &what);
    // Ends the stream (once): every subscription gets ended(), then closed() is emitted.
    void publishEnd();

private:
    QList<QPointer<MessageSubscription>> _liveSubscriptions();

    QList<QPointer<MessageSubscription>> m_subscriptions;
    bool m_ended = false;
};

} // namespace tessalor

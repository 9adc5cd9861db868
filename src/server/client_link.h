#pragma once
// One player's WebSocket connection to the game server: frames in and out, the limits that keep a
// hostile or broken client from hurting anybody else, and nothing about matches. Decoded messages
// go to whoever handles the link at the time (the server before "hello", the match after).

#include "core/protocol.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <cstdint>

class QWebSocket;

namespace tessalor {

struct LinkLimits {
    std::int64_t maxMessageBytes = 16 * 1024;    // larger incoming messages close the connection
    std::int64_t maxBacklogBytes = 2 * 1024 * 1024; // unsent output beyond this drops the client
    double inputsPerSecond = 60;                 // "input" messages; extra ones are dropped
    double inputBurst = 60;
    double chatPerSecond = 1;                    // "chat" messages
    double chatBurst = 5;
    double requestsPerSecond = 5;                // room, browse and moderation requests
    double requestsBurst = 20;
    double framesPerSecond = 200;                // every message together
    double framesBurst = 200;
};

// A token bucket: `rate` tokens a second up to `burst`; take() spends one when there is one.
class RateLimit {
public:
    RateLimit(double rate, double burst) : rate_(rate), burst_(burst), tokens_(burst) {}
    bool take(std::int64_t nowMs);

private:
    double rate_;
    double burst_;
    double tokens_;
    std::int64_t lastMs_ = -1;
};

class ClientLink;

// What a link talks over: a WebSocket accepted by the server, or any other carrier of text frames
// (a connection made inside the process). It enforces the size of incoming messages itself.
class LinkWire : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Queues one text frame; returns the bytes queued.
    virtual qint64 send(const QString &text) = 0;
    // Starts closing; disconnected() follows once the connection is down.
    virtual void close() = 0;
    // Closes with a WebSocket close code and reason; carriers without them just close.
    virtual void closeWith(int code, const QString &reason)
    {
        Q_UNUSED(code);
        Q_UNUSED(reason);
        close();
    }
    // Drops the connection at once.
    virtual void abort() = 0;

signals:
    void received(const QString &text);
    // Queued bytes handed to the network.
    void written(qint64 bytes);
    void disconnected();
};

// Receives what a link decodes. Every message arrives already rate-limited and checked for its
// envelope; members inside are the handler's to check.
class LinkHandler {
public:
    virtual ~LinkHandler() = default;
    virtual void linkMessage(ClientLink *link, const std::string &type, const Json &envelope) = 0;
    // The connection is gone; the link is deleted later from the event loop.
    virtual void linkClosed(ClientLink *link) = 0;
};

class ClientLink : public QObject {
    Q_OBJECT

public:
    // Takes ownership of the socket, whose incoming messages are held to limits.maxMessageBytes.
    ClientLink(QWebSocket *socket, const LinkLimits &limits, QObject *parent = nullptr);
    // Takes ownership of the wire.
    ClientLink(LinkWire *wire, const LinkLimits &limits, QObject *parent = nullptr);
    ~ClientLink() override;

    void setHandler(LinkHandler *handler) { handler_ = handler; }
    LinkHandler *handler() const { return handler_; }

    // Sends one text frame unless the link is closed. A client that has stopped reading (more
    // than maxBacklogBytes not yet handed to the network) is dropped instead.
    void send(const QString &text);
    void send(const Json &envelope) { send(encodeEnvelope(envelope)); }
    // Closes the connection; linkClosed follows.
    void close();
    // The same with a close code and reason (1001 "going away" when the server stops).
    void close(int code, const QString &reason);
    // Sends {"t":"error","msg":message}, lets go of the handler and closes.
    void refuse(const char *message);
    bool isOpen() const { return open_; }

    std::int64_t bytesSent() const { return bytesSent_; }
    // Every byte sent is also added to *tally (the server's total), which must outlive the link.
    void setSentTally(std::int64_t *tally) { m_sentTally = tally; }

private:
    void _onText(const QString &text);
    void _onWritten(qint64 bytes);
    void _onDisconnected();
    std::int64_t _nowMs() const { return clock_.elapsed(); }

    LinkWire *wire_;
    LinkLimits limits_;
    LinkHandler *handler_ = nullptr;
    QElapsedTimer clock_;
    RateLimit frames_;
    RateLimit inputs_;
    RateLimit chat_;
    RateLimit requests_;
    std::int64_t backlog_ = 0;
    std::int64_t bytesSent_ = 0;
    bool open_ = true;
    std::int64_t *m_sentTally = nullptr;
};

} // namespace tessalor

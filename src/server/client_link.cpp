/*
 * Carries text frames between one client and whichever LinkHandler currently owns the link.
 * Incoming text passes the token buckets and envelope decoding in _onText() before it reaches the
 * handler; outgoing text is counted in backlog_ until the wire reports it written. Whatever ends
 * the connection leads to _onDisconnected(), which closes the link at once but reports and deletes
 * it later from the event loop.
 */
#include "server/client_link.h"

#include <QWebSocket>

#include <algorithm>

namespace tessalor {

namespace {

class WebSocketWire final : public LinkWire {
public:
    WebSocketWire(QWebSocket *socket, std::int64_t maxMessageBytes) : socket_(socket)
    {
        socket_->setParent(this);
        socket_->setMaxAllowedIncomingMessageSize(static_cast<quint64>(maxMessageBytes));
        socket_->setMaxAllowedIncomingFrameSize(static_cast<quint64>(maxMessageBytes));
        connect(socket_, &QWebSocket::textMessageReceived, this, &LinkWire::received);
        connect(socket_, &QWebSocket::bytesWritten, this, &LinkWire::written);
        connect(socket_, &QWebSocket::disconnected, this, &LinkWire::disconnected);
        // Binary frames carry nothing in this protocol and are ignored.
    }
    // The socket is a child and dies after this destructor body, so its signals are cut first and
    // cannot reach a half-destroyed wire.
    ~WebSocketWire() override { socket_->disconnect(this); }

    qint64 send(const QString &text) override { return socket_->sendTextMessage(text); }
    void close() override { socket_->close(); }
    void closeWith(int code, const QString &reason) override
    {
        socket_->close(static_cast<QWebSocketProtocol::CloseCode>(code), reason);
    }
    void abort() override { socket_->abort(); }

private:
    QWebSocket *socket_;
};

} // namespace

bool RateLimit::take(std::int64_t nowMs)
{
    // The first call has no earlier time and finds the bucket full. Later ones add the time
    // passed: at 5 a second, 300 ms bring 1.5 tokens. Fractions are kept, also when the call is
    // refused.
    if (lastMs_ >= 0)
        tokens_ = std::min(burst_, tokens_ + static_cast<double>(nowMs - lastMs_) * rate_ / 1000.0);
    lastMs_ = nowMs;
    if (tokens_ < 1)
        return false;
    tokens_ -= 1;
    return true;
}

ClientLink::ClientLink(QWebSocket *socket, const LinkLimits &limits, QObject *parent)
    : ClientLink(new WebSocketWire(socket, limits.maxMessageBytes), limits, parent)
{
}

ClientLink::ClientLink(LinkWire *wire, const LinkLimits &limits, QObject *parent)
    : QObject(parent),
      wire_(wire),
      limits_(limits),
      frames_(limits.framesPerSecond, limits.framesBurst),
      inputs_(limits.inputsPerSecond, limits.inputBurst),
      chat_(limits.chatPerSecond, limits.chatBurst),
      requests_(limits.requestsPerSecond, limits.requestsBurst)
{
    clock_.start();
    wire_->setParent(this);
    connect(wire_, &LinkWire::received, this, &ClientLink::_onText);
    connect(wire_, &LinkWire::written, this, &ClientLink::_onWritten);
    connect(wire_, &LinkWire::disconnected, this, &ClientLink::_onDisconnected);
}

ClientLink::~ClientLink()
{
    // Disconnected before the abort, whose disconnected() signal would otherwise run
    // _onDisconnected() on an object being destroyed.
    wire_->disconnect(this);
    wire_->abort();
}

void ClientLink::send(const QString &text)
{
    if (!open_)
        return;
    // Tested before queuing, so one message may overshoot the limit and the next send drops the
    // client.
    if (backlog_ > limits_.maxBacklogBytes) {
        // The client does not read what it is sent; keeping it would buffer without bound.
        wire_->abort();
        // Called directly rather than relying on the wire's signal; if that comes too, open_ makes
        // the second call do nothing.
        _onDisconnected();
        return;
    }
    const qint64 n = wire_->send(text);
    backlog_ += n;
    bytesSent_ += n;
    if (m_sentTally)
        *m_sentTally += n;
}

void ClientLink::close()
{
    if (!open_)
        return;
    wire_->close();
}

void ClientLink::close(int code, const QString &reason)
{
    if (!open_)
        return;
    wire_->closeWith(code, reason);
}

void ClientLink::refuse(const char *message)
{
    Json error = makeEnvelope("error");
    error["msg"] = message;
    send(error);
    // Cleared after the error is queued: from here on incoming text is ignored and linkClosed() is
    // not called for this link.
    handler_ = nullptr;
    close();
}

void ClientLink::_onWritten(qint64 bytes)
{
    // Frame headers are counted here but not when queued, hence the floor.
    backlog_ = std::max<std::int64_t>(0, backlog_ - bytes);
}

void ClientLink::_onText(const QString &text)
{
    // Taken before decoding, so malformed frames and pings use up the overall allowance too.
    if (!open_ || !handler_ || !frames_.take(_nowMs()))
        return;
    const auto envelope = decodeEnvelope(text);
    if (!envelope)
        return; // malformed frames are ignored
    const auto type = envelopeType(*envelope);
    if (!type)
        return;
    if (*type == "ping") {
        // Answered here for every connection, in a match or not.
        Json pong = makeEnvelope("pong");
        const Json *ts = findMember(*envelope, "ts");
        pong["ts"] = ts && ts->is_number() ? *ts : Json(0);
        send(pong);
        return;
    }
    if (*type == "input" && !inputs_.take(_nowMs()))
        return;
    if (*type == "chat" && !chat_.take(_nowMs()))
        return;
    // Everything else, "hello" included, shares the request bucket; "ack" is held back by the
    // overall frame limit alone.
    if (*type != "input" && *type != "ack" && *type != "chat" && !requests_.take(_nowMs()))
        return;
    handler_->linkMessage(this, *type, *envelope);
}

void ClientLink::_onDisconnected()
{
    if (!open_)
        return;
    // Set at once, so sends made before the queued call runs do nothing.
    open_ = false;
    // The end is reported from the event loop, never from inside send() or close(), so a handler
    // may send to all its links in one loop.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (handler_)
                handler_->linkClosed(this);
            deleteLater();
        },
        Qt::QueuedConnection);
}

} // namespace tessalor

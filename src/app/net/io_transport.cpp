#include "app/net/io_transport.h"

#include "app/app_config.h"
#include "core/protocol.h"

#include <QCoroSignal>
#include <QTimer>
#include <QWebSocket>

namespace tessalor {

namespace {

// How long a dropped transport's socket may take over its closing handshake before it is cut.
constexpr std::chrono::milliseconds kCloseGrace{2000};

} // namespace

IoTransport::IoTransport(QObject *parent) : Transport(parent), socket_(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this))
{
    socket_->setMaxAllowedIncomingFrameSize(kMaxIncomingMessageBytes);
    socket_->setMaxAllowedIncomingMessageSize(kMaxIncomingMessageBytes);

    QObject::connect(socket_, &QWebSocket::connected, this, &IoTransport::_onConnected);
    QObject::connect(socket_, &QWebSocket::disconnected, this, &IoTransport::_onDisconnected);
    QObject::connect(socket_, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                     &IoTransport::_onError);
    QObject::connect(socket_, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
        if (state_ == State::open)
            publishMessage(text);
    });
    QObject::connect(socket_, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &) {
        if (state_ == State::open)
            publishError(QStringLiteral("Binary frame received; only text frames are expected."));
    });
}

IoTransport::~IoTransport()
{
    // The socket may be in the middle of delivering a frame (a listener can drop its owner from
    // inside a handler), so it is never deleted here: it is detached, asked to close, and removed
    // by the event loop once it is down.
    QObject::disconnect(socket_, nullptr, this, nullptr);
    QWebSocket *socket = socket_;
    socket->setParent(nullptr);
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        socket->deleteLater();
        return;
    }
    QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(kCloseGrace, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    if (socket->state() == QAbstractSocket::ConnectedState)
        socket->close();
    else if (socket->state() != QAbstractSocket::ClosingState)
        socket->abort();
}

QCoro::Task<IoTransport::ConnectResult> IoTransport::connect(QString url, std::chrono::milliseconds limit)
{
    ConnectResult result;
    auto transport = std::make_unique<IoTransport>();
    transport->open(QUrl(url));
    if (transport->state_ == State::connecting) {
        // opened() and failed() both settle the wait; which one it was is read from the state.
        const auto settled = co_await qCoro(transport.get(), &IoTransport::stateSettled, limit);
        if (!settled) {
            result.timedOut = true;
            result.error = QStringLiteral("Connection timed out");
            co_return result;
        }
    }
    if (transport->state_ == State::open)
        result.transport = std::move(transport);
    else {
        result.error = transport->error_;
        result.errorKind = transport->errorKind_;
    }
    co_return result;
}

void IoTransport::open(const QUrl &url)
{
    if (state_ != State::idle)
        return;
    state_ = State::connecting;
    socket_->open(url);
}

void IoTransport::send(const QString &text)
{
    if (state_ != State::open || socket_->state() != QAbstractSocket::ConnectedState)
        return;
    socket_->sendTextMessage(text);
}

void IoTransport::close()
{
    switch (state_) {
    case State::open:
        socket_->close();
        break;
    case State::connecting:
        _fail(QStringLiteral("Connection closed before it was open"));
        socket_->abort();
        break;
    case State::idle:
        state_ = State::closed;
        publishEnd();
        break;
    case State::failed:
    case State::closed:
        break;
    }
}

bool IoTransport::isOpen() const { return state_ == State::open; }

void IoTransport::_onConnected()
{
    if (state_ != State::connecting)
        return;
    state_ = State::open;
    const QPointer<IoTransport> self(this); // a listener may take or drop the transport
    emit opened();
    if (self)
        emit stateSettled();
}

void IoTransport::_onError()
{
    if (state_ != State::connecting)
        return; // errors of an open connection end in disconnected()
    errorKind_ = socket_->error();
    _fail(socket_->errorString());
}

void IoTransport::_fail(const QString &error)
{
    state_ = State::failed;
    error_ = error;
    const QPointer<IoTransport> self(this);
    emit failed(error_);
    if (!self)
        return;
    emit stateSettled();
    if (self)
        publishEnd();
}

void IoTransport::_onDisconnected()
{
    if (state_ == State::connecting) {
        _onError();
        return;
    }
    if (state_ != State::open)
        return;
    state_ = State::closed;
    publishEnd();
}

QString resolveServerUrl() { return resolveServerUrl(config::gameServerHost()); }

} // namespace tessalor

#include "app/net/io_transport.h"

#include "app/storage/app_config.h"
#include "core/protocol.h"

#include <QCoroSignal>
#include <QTimer>
#include <QWebSocket>

namespace tessalor {

namespace {

// How long a dropped transport's socket may take over its closing handshake before it is cut.
constexpr std::chrono::milliseconds kCloseGrace{2000};

} // namespace

IoTransport::IoTransport(QObject *parent) : Transport(parent), m_socket(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this))
{
    m_socket->setMaxAllowedIncomingFrameSize(kMaxIncomingMessageBytes);
    m_socket->setMaxAllowedIncomingMessageSize(kMaxIncomingMessageBytes);

    QObject::connect(m_socket, &QWebSocket::connected, this, &IoTransport::_onConnected);
    QObject::connect(m_socket, &QWebSocket::disconnected, this, &IoTransport::_onDisconnected);
    QObject::connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                     &IoTransport::_onError);
    QObject::connect(m_socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
        if (m_state == State::open)
            publishMessage(text);
    });
    QObject::connect(m_socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &) {
        if (m_state == State::open)
            publishError(QStringLiteral("Binary frame received; only text frames are expected."));
    });
}

IoTransport::~IoTransport()
{
    // The socket may be in the middle of delivering a frame (a listener can drop its owner from
    // inside a handler), so it is never deleted here: it is detached, asked to close, and removed
    // by the event loop once it is down.
    QObject::disconnect(m_socket, nullptr, this, nullptr);
    QWebSocket *socket = m_socket;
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
    if (transport->m_state == State::connecting) {
        // opened() and failed() both settle the wait; which one it was is read from the state.
        const auto settled = co_await qCoro(transport.get(), &IoTransport::stateSettled, limit);
        if (!settled) {
            result.timedOut = true;
            result.error = QStringLiteral("Connection timed out");
            co_return result;
        }
    }
    if (transport->m_state == State::open)
        result.transport = std::move(transport);
    else {
        result.error = transport->m_error;
        result.errorKind = transport->m_errorKind;
    }
    co_return result;
}

void IoTransport::open(const QUrl &url)
{
    if (m_state != State::idle)
        return;
    m_state = State::connecting;
    m_socket->open(url);
}

void IoTransport::send(const QString &text)
{
    if (m_state != State::open || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    m_socket->sendTextMessage(text);
}

void IoTransport::close()
{
    switch (m_state) {
    case State::open:
        m_socket->close();
        break;
    case State::connecting:
        _fail(QStringLiteral("Connection closed before it was open"));
        m_socket->abort();
        break;
    case State::idle:
        m_state = State::closed;
        publishEnd();
        break;
    case State::failed:
    case State::closed:
        break;
    }
}

bool IoTransport::isOpen() const { return m_state == State::open; }

void IoTransport::_onConnected()
{
    if (m_state != State::connecting)
        return;
    m_state = State::open;
    const QPointer<IoTransport> self(this); // a listener may take or drop the transport
    emit opened();
    if (self)
        emit stateSettled();
}

void IoTransport::_onError()
{
    if (m_state != State::connecting)
        return; // errors of an open connection end in disconnected()
    m_errorKind = m_socket->error();
    _fail(m_socket->errorString());
}

void IoTransport::_fail(const QString &error)
{
    m_state = State::failed;
    m_error = error;
    const QPointer<IoTransport> self(this);
    emit failed(m_error);
    if (!self)
        return;
    emit stateSettled();
    if (self)
        publishEnd();
}

void IoTransport::_onDisconnected()
{
    if (m_state == State::connecting) {
        _onError();
        return;
    }
    if (m_state != State::open)
        return;
    m_state = State::closed;
    publishEnd();
}

QString resolveServerUrl() { return resolveServerUrl(config::gameServerHost()); }

} // namespace tessalor

/*
 * Accepts connections for the server, limits them and sorts them by their first request. A new
 * descriptor passes the total cap, becomes a plain or TLS socket, passes the cap for its address
 * and is then counted until it closes. Its head is peeked at as bytes arrive: an upgrade is
 * announced with the bytes still unread, while other requests get an HTTP answer and are closed.
 * Refusals and accept errors are logged, with refusals held to a limited rate.
 */
#include "server/server_door.h"

#include "ops/json_log.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QPointer>
#include <QSslSocket>
#include <QTimer>

#include <memory>
#include <unistd.h>

namespace tessalor {

namespace {

constexpr int kAcceptPauseMs = 250;   // after the system refused an accept (descriptors out)
constexpr int kRefusalLogEveryMs = 1000; // refusals of a flood are logged once a second at most

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 503:
        return "Service Unavailable";
    // Clients go by the number, so a status not listed here still makes a valid answer.
    default:
        return "Status";
    }
}

} // namespace

void writeHttpAnswer(QTcpSocket *socket, int status, const QByteArray &contentType, const QByteArray &body)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    out += "Content-Type: " + contentType + "\r\n";
    // The length is in bytes, as QByteArray counts them, not in characters.
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
    out += body;
    socket->write(out);
    socket->disconnectFromHost(); // after what is queued has gone out
}

ServerDoor::ServerDoor(const DoorLimits &limits, QObject *parent) : QTcpServer(parent), m_limits(limits)
{
    // Must run before the first refusal, since _refuse measures its log interval with this clock.
    m_clock.start();
    connect(this, &QTcpServer::acceptError, this, &ServerDoor::_onAcceptError);
}

void ServerDoor::setTls(const QSslConfiguration &ssl)
{
    m_ssl = ssl;
    m_secure = true;
}

void ServerDoor::incomingConnection(qintptr descriptor)
{
    // Checked on the bare descriptor, before a socket is made, so a full server spends little on
    // each refusal. A cap of 0 turns the check off.
    if (m_limits.maxConnections > 0 && m_open >= m_limits.maxConnections) {
        _refuse(descriptor, "capacity", QString());
        return;
    }
    QTcpSocket *socket = nullptr;
    if (m_secure) {
        auto *ssl = new QSslSocket(this);
        ssl->setSslConfiguration(m_ssl);
        socket = ssl;
    } else {
        socket = new QTcpSocket(this);
    }
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        ::close(static_cast<int>(descriptor));
        return;
    }
    const QString address = socket->peerAddress().toString();
    // The address is known only once the socket has the descriptor. With a cap of 256, the 256th
    // connection finds 255 counted and passes; the next finds 256 and is refused.
    if (m_perAddress.value(address) >= m_limits.maxPerAddress) {
        socket->abort();
        delete socket;
        // abort() has already closed the descriptor, and its number may be in use again, so -1
        // keeps _refuse from closing it.
        _refuse(-1, "address", address);
        return;
    }
    ++m_accepted;
    _count(socket, address);

    // The handshake and the head have this long; a silent connection is dropped.
    auto *deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, socket, [socket] { socket->abort(); });
    deadline->start(m_limits.headTimeoutMs);

    // Until the head is read the socket is the door's: gone once it disconnects.
    auto dropOnClose = std::make_shared<QMetaObject::Connection>(
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater));
    auto reading = std::make_shared<QMetaObject::Connection>();
    *reading = connect(socket, &QTcpSocket::readyRead, this, [this, socket, deadline, reading, dropOnClose] {
        // Runs again for each arrival of bytes until the head is complete; a head split over
        // several packets simply returns here as waiting.
        const HeadOutcome outcome = _readHead(socket);
        if (outcome == HeadOutcome::waiting)
            return;
        deadline->stop();
        // From here on the bytes belong to someone else, so later arrivals must not be parsed as
        // another head.
        disconnect(*reading);
        if (outcome == HeadOutcome::passedOn)
            disconnect(*dropOnClose); // the WebSocket now owns the connection's end
    });
    if (auto *ssl = qobject_cast<QSslSocket *>(socket)) {
        connect(ssl, &QSslSocket::sslErrors, ssl, [ssl] { ssl->abort(); });
        ssl->startServerEncryption();
    }
}

void ServerDoor::_count(QTcpSocket *socket, const QString &address)
{
    ++m_open;
    ++m_perAddress[address];
    // Counted down once, whether the socket disconnects or is deleted first.
    auto done = std::make_shared<bool>(false);
    const auto release = [this, address, done] {
        if (*done)
            return;
        *done = true;
        --m_open;
        // Addresses with nothing open are removed, so the hash does not grow with each client ever
        // seen.
        if (--m_perAddress[address] <= 0)
            m_perAddress.remove(address);
    };
    connect(socket, &QTcpSocket::disconnected, this, release);
    connect(socket, &QObject::destroyed, this, release);
}

void ServerDoor::_refuse(qintptr descriptor, const char *reason, const QString &address)
{
    if (descriptor >= 0)
        ::close(static_cast<int>(descriptor));
    if (qstrcmp(reason, "capacity") == 0)
        ++m_refusedCapacity;
    else
        ++m_refusedAddress;
    const std::int64_t now = m_clock.elapsed();
    // Refusals at 5000, 5200, 5400 and 6100 ms give two log lines: the first at once, the last
    // with also_refused 2. Those in between are still in the totals, but reach the log only with a
    // later refusal.
    if (now - m_lastRefusalLogMs < kRefusalLogEveryMs) {
        ++m_unloggedRefusals;
        return;
    }
    QJsonObject fields{{QStringLiteral("reason"), QLatin1String(reason)},
                       {QStringLiteral("open"), static_cast<qint64>(m_open)}};
    if (!address.isEmpty())
        fields.insert(QStringLiteral("address"), address);
    if (m_unloggedRefusals > 0)
        fields.insert(QStringLiteral("also_refused"), static_cast<qint64>(m_unloggedRefusals));
    JsonLog::warn("connection_refused", fields);
    m_lastRefusalLogMs = now;
    m_unloggedRefusals = 0;
}

ServerDoor::HeadOutcome ServerDoor::_readHead(QTcpSocket *socket)
{
    // Peeking leaves the bytes in the socket for whoever takes it over. The one byte beyond the
    // limit tells a head that is too long from one that just fits: at 16384, an incomplete head
    // with 16385 bytes is dropped.
    const QByteArray bytes = socket->peek(m_limits.maxHeadBytes + 1);
    const HttpHead head = parseHttpHead(bytes);
    if (head.bad || (!head.complete && bytes.size() > m_limits.maxHeadBytes)) {
        socket->abort();
        return HeadOutcome::done;
    }
    if (!head.complete)
        return HeadOutcome::waiting;
    if (head.isUpgrade()) {
        // Left unread: the WebSocket server reads the handshake itself.
        QMetaObject::invokeMethod(this, [this, socket = QPointer<QTcpSocket>(socket)] {
            // Queued, so the readyRead handler has finished disconnecting itself before anyone
            // takes the socket. The client may have left in the meantime, which is why the pointer
            // and state are checked again.
            if (socket && socket->state() == QAbstractSocket::ConnectedState)
                emit upgradeArrived(socket);
        }, Qt::QueuedConnection);
        return HeadOutcome::passedOn;
    }
    // Takes the peeked head out of the buffer; anything sent after it stays readable for the
    // answer function.
    socket->read(head.length);
    if (m_answer)
        m_answer(socket, head);
    else
        writeHttpAnswer(socket, 404, "text/plain; charset=utf-8", "not found\n");
    return HeadOutcome::done;
}

void ServerDoor::_onAcceptError(QAbstractSocket::SocketError error)
{
    // Out of descriptors (or another refusal of the system): the pending connection stays in the
    // backlog, so accepting again at once would only spin. Pause, say so, try again shortly.
    pauseAccepting();
    JsonLog::error("accept_failed", {{QStringLiteral("error"), static_cast<int>(error)},
                                     {QStringLiteral("open"), static_cast<qint64>(m_open)},
                                     {QStringLiteral("retry_ms"), kAcceptPauseMs}});
    // Tied to this object, so a door destroyed during the pause is not called.
    QTimer::singleShot(kAcceptPauseMs, this, [this] { resumeAccepting(); });
}

} // namespace tessalor

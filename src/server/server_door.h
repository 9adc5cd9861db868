#pragma once
// The game server's listening port: accepts TCP connections (with TLS when configured), holds
// them to a cap per client address and a total cap kept below the descriptor limit, reads each
// request head and passes WebSocket upgrades on to the WebSocket server while plain HTTP GETs
// (health and metrics) are answered here. A connection refused is closed at once and logged.

#include "ops/http_head.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSslConfiguration>
#include <QTcpServer>

#include <cstdint>
#include <functional>

class QTcpSocket;

namespace tessalor {

struct DoorLimits {
    std::int64_t maxPerAddress = 256; // open connections from one client address
    std::int64_t maxConnections = 0;  // all together; 0: no cap
    int headTimeoutMs = 10'000;       // the TLS handshake and request head must arrive by then
    qsizetype maxHeadBytes = 16 * 1024;
};

class ServerDoor : public QTcpServer {
    Q_OBJECT

public:
    explicit ServerDoor(const DoorLimits &limits, QObject *parent = nullptr);

    // TLS for connections accepted from now on; connections already open keep theirs.
    void setTls(const QSslConfiguration &ssl);
    bool secure() const { return m_secure; }
    const DoorLimits &limits() const { return m_limits; }

    // Connections accepted and still open.
    std::int64_t openConnections() const { return m_open; }
    std::int64_t acceptedTotal() const { return m_accepted; }
    std::int64_t refusedPerAddress() const { return m_refusedAddress; }
    std::int64_t refusedCapacity() const { return m_refusedCapacity; }

    // A plain HTTP request: the answer is written to the socket, which is closed after it.
    using HttpAnswer = std::function<void(QTcpSocket *socket, const HttpHead &head)>;
    void setHttpAnswer(HttpAnswer answer) { m_answer = std::move(answer); }

signals:
    // A WebSocket handshake is waiting in the socket (nothing of it read yet).
    void upgradeArrived(QTcpSocket *socket);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void _refuse(qintptr descriptor, const char *reason, const QString &address);
    void _count(QTcpSocket *socket, const QString &address);
    enum class HeadOutcome { waiting, passedOn, done };
    HeadOutcome _readHead(QTcpSocket *socket);
    void _onAcceptError(QAbstractSocket::SocketError error);

    DoorLimits m_limits;
    QSslConfiguration m_ssl;
    bool m_secure = false;
    HttpAnswer m_answer;
    QHash<QString, std::int64_t> m_perAddress;
    std::int64_t m_open = 0;
    std::int64_t m_accepted = 0;
    std::int64_t m_refusedAddress = 0;
    std::int64_t m_refusedCapacity = 0;
    QElapsedTimer m_clock;
    std::int64_t m_lastRefusalLogMs = -1'000'000;
    std::int64_t m_unloggedRefusals = 0;
};

// Writes a whole HTTP/1.1 answer and closes the socket once it is sent.
void writeHttpAnswer(QTcpSocket *socket, int status, const QByteArray &contentType, const QByteArray &body);

} // namespace tessalor

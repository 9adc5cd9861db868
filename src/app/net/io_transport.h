#pragma once
// The WebSocket transport: a standard RFC 6455 connection with the client's default options (no
// subprotocol, no extra headers), text frames only.

#include "core/transport.h"

#include <QAbstractSocket>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <memory>

class QWebSocket;

namespace tessalor {

class IoTransport : public Transport {
    Q_OBJECT

public:
    // Incoming frames and messages larger than this close the connection as a protocol error,
    // so a hostile or broken server cannot make the client buffer without bound. The largest
    // snapshot of the biggest board is well under a tenth of it.
    static constexpr std::int64_t kMaxIncomingMessageBytes = 4 * 1024 * 1024;

    struct ConnectResult {
        std::unique_ptr<IoTransport> transport{}; // set when the connection is open
        QString error{};                         // the socket's error text otherwise
        // The kind of failure as the socket reported it (UnknownSocketError when it gave none).
        // Callers pick what to show the player from this, never from the text, which is Qt's own.
        QAbstractSocket::SocketError errorKind = QAbstractSocket::UnknownSocketError;
        bool timedOut = false;                   // the limit ran out before the socket answered
    };

    // Opens a connection to `url`. Completes when it is open, or with the socket's error. The
    // transport itself sets no time limit; callers pass theirs (8 s for every connection of the
    // game), and a connection still pending then is abandoned with timedOut set.
    static QCoro::Task<ConnectResult> connect(QString url,
                                              std::chrono::milliseconds limit = std::chrono::milliseconds{-1});

    explicit IoTransport(QObject *parent = nullptr);
    // Closes an open connection on the way out; the socket finishes its closing handshake on
    // its own.
    ~IoTransport() override;

    // The lower-level form of connect(): starts opening; opened() or failed() follows (failed()
    // may be emitted before open() returns, for a malformed URL).
    void open(const QUrl &url);

    void send(const QString &text) override;
    void close() override;
    bool isOpen() const override;

signals:
    void opened();
    void failed(const QString &error);
    // Either of the two above; what connect() waits for.
    void stateSettled();

private:
    enum class State { idle, connecting, open, failed, closed };

    void _onConnected();
    void _onError();
    void _onDisconnected();
    void _fail(const QString &error);

    QWebSocket *m_socket = nullptr; // owned (child)
    State m_state = State::idle;
    QString m_error;
    QAbstractSocket::SocketError m_errorKind = QAbstractSocket::UnknownSocketError;
};

// resolveServerUrl (core/protocol.h) applied to the configured game-server host: the one URL
// that league matches, the lobby and the room browser all connect to.
QString resolveServerUrl();

} // namespace tessalor

#pragma once
// A WebSocket server on 127.0.0.1 that plays the game server in tests: it accepts one client at a
// time, records every text frame it receives and sends whatever the test tells it to.

#include <QHostAddress>
#include <QPointer>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

class WsPeer : public QObject {
    Q_OBJECT

public:
    WsPeer() : server_(QStringLiteral("test peer"), QWebSocketServer::NonSecureMode)
    {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QWebSocketServer::newConnection, this, [this] {
            client_ = server_.nextPendingConnection();
            client_->setParent(this);
            connect(client_, &QWebSocket::textMessageReceived, this, [this](const QString &t) {
                received.append(t);
                emit textReceived(t);
            });
            emit clientConnected();
        });
    }

    QString url() const { return QStringLiteral("ws://127.0.0.1:%1").arg(server_.serverPort()); }
    quint16 port() const { return server_.serverPort(); }
    QWebSocket *client() const { return client_; }

    bool waitForClient(int ms = 5000)
    {
        return client_ || QTest::qWaitFor([this] { return !client_.isNull(); }, ms);
    }
    // Waits until `count` frames have been received in all.
    bool waitForFrames(qsizetype count, int ms = 5000)
    {
        return QTest::qWaitFor([&] { return received.size() >= count; }, ms);
    }
    void send(const QString &text)
    {
        client_->sendTextMessage(text);
        client_->flush();
    }

    QStringList received;

signals:
    void clientConnected();
    void textReceived(const QString &text);

private:
    QWebSocketServer server_;
    QPointer<QWebSocket> client_;
};

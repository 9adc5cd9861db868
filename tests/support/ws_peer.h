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
    WsPeer() : m_server(QStringLiteral("test peer"), QWebSocketServer::NonSecureMode)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QWebSocketServer::newConnection, this, [this] {
            m_client = m_server.nextPendingConnection();
            m_client->setParent(this);
            connect(m_client, &QWebSocket::textMessageReceived, this, [this](const QString &t) {
                received.append(t);
                emit textReceived(t);
            });
            emit clientConnected();
        });
    }

    QString url() const { return QStringLiteral("ws://127.0.0.1:%1").arg(m_server.serverPort()); }
    quint16 port() const { return m_server.serverPort(); }
    QWebSocket *client() const { return m_client; }

    bool waitForClient(int ms = 5000)
    {
        return m_client || QTest::qWaitFor([this] { return !m_client.isNull(); }, ms);
    }
    // Waits until `count` frames have been received in all.
    bool waitForFrames(qsizetype count, int ms = 5000)
    {
        return QTest::qWaitFor([&] { return received.size() >= count; }, ms);
    }
    void send(const QString &text)
    {
        m_client->sendTextMessage(text);
        m_client->flush();
    }

    QStringList received;

signals:
    void clientConnected();
    void textReceived(const QString &text);

private:
    QWebSocketServer m_server;
    QPointer<QWebSocket> m_client;
};

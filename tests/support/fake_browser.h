#pragma once
// Plays the player's browser for the Google sign-in suites: plain HTTP/1.1 over QTcpSocket on
// 127.0.0.1, driven by the test's event loop (the listener under test runs on the same thread).

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>

#include <functional>

namespace testing {

// Sends `raw` to 127.0.0.1:`port` and returns everything the server sent back until it closed
// the connection (at most `waitMs`).
inline QByteArray exchange(quint16 port, const QByteArray &raw, int waitMs = 5000)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!QTest::qWaitFor([&] { return socket.state() != QAbstractSocket::ConnectingState &&
                                      socket.state() != QAbstractSocket::HostLookupState; }, waitMs) ||
        socket.state() != QAbstractSocket::ConnectedState)
        return {};
    socket.write(raw);
    QByteArray got;
    (void)QTest::qWaitFor([&] {
        got += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    }, waitMs);
    return got + socket.readAll();
}

inline QByteArray getRequest(quint16 port, const QByteArray &target)
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
           "\r\nUser-Agent: test\r\nAccept: text/html\r\n\r\n";
}

inline QByteArray statusOf(const QByteArray &response) { return response.left(response.indexOf("\r\n")); }

// What a browser with scripts on does at the callback: request the address the service sent it
// to (without its fragment), then, as the page's script does, request the callback address again
// with the fragment as the query. Returns the two responses.
inline QList<QByteArray> arriveAtCallback(const QUrl &address)
{
    const quint16 port = static_cast<quint16>(address.port());
    QByteArray target = address.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (address.hasQuery())
        target += "?" + address.query(QUrl::FullyEncoded).toLatin1();
    QList<QByteArray> responses{exchange(port, getRequest(port, target))};
    responses << exchange(port, getRequest(port, "/?" + address.fragment(QUrl::FullyEncoded).toLatin1()));
    return responses;
}

// The same walk without waiting loops of its own, as a browser in another process would do it:
// the start address on the service, its redirect, the callback, and the page's second request.
// Every step runs from the caller's event loop.
class Browser : public QObject {
public:
    QList<QByteArray> responses;
    bool finished = false;

    void open(const QUrl &start)
    {
        get(static_cast<quint16>(start.port()),
            start.path(QUrl::FullyEncoded).toLatin1() + "?" + start.query(QUrl::FullyEncoded).toLatin1(),
            [this](const QByteArray &redirect) {
                const qsizetype at = redirect.indexOf("Location: ") + 10;
                const QUrl callback = QUrl::fromEncoded(redirect.mid(at, redirect.indexOf("\r\n", at) - at));
                const quint16 port = static_cast<quint16>(callback.port());
                QByteArray target = callback.path(QUrl::FullyEncoded).toLatin1();
                if (target.isEmpty())
                    target = "/";
                if (callback.hasQuery())
                    target += "?" + callback.query(QUrl::FullyEncoded).toLatin1();
                const QByteArray back = "/?" + callback.fragment(QUrl::FullyEncoded).toLatin1();
                get(port, target, [this, port, back](const QByteArray &) {
                    get(port, back, [this](const QByteArray &) { finished = true; });
                });
            });
    }

private:
    void get(quint16 port, const QByteArray &target, std::function<void(const QByteArray &)> then)
    {
        auto *socket = new QTcpSocket(this);
        auto *got = new QByteArray;
        QObject::connect(socket, &QTcpSocket::connected, socket,
                         [socket, port, target] { socket->write(getRequest(port, target)); });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, got] { *got += socket->readAll(); });
        QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket, got, then] {
            *got += socket->readAll();
            responses << *got;
            const QByteArray response = *got;
            delete got;
            socket->deleteLater();
            then(response);
        });
        socket->connectToHost(QHostAddress::LocalHost, port);
    }
};

} // namespace testing

#pragma once
// A scripted HTTP/1.1 server on 127.0.0.1 for the account client's suites: it records every
// request byte for byte and answers each with the next scripted response, so a test controls
// status lines, empty bodies, slow bodies and silence exactly.

#include "app/net/corvalen.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>

namespace testing {

struct Request {
    QByteArray method;
    QByteArray target; // path and query as sent
    QHash<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
};

struct Response {
    QByteArray head;          // status line and headers, without the blank line
    QByteArray body;
    bool silent = false;      // accept the request and never answer
    int bodyDelayMs = 0;      // send the head at once and the body this much later
    int trickleMs = 0;        // send the body one byte at a time, this far apart
};

inline Response answer(int status, const QByteArray &body = {},
                       const QByteArray &extraHeaders = {})
{
    Response r;
    r.head = "HTTP/1.1 " + QByteArray::number(status) + " Scripted\r\n" +
             "Content-Type: application/json\r\n" +
             "Content-Length: " + QByteArray::number(body.size()) + "\r\n" + extraHeaders +
             "Connection: close\r\n";
    r.body = body;
    return r;
}

inline Response silence()
{
    Response r;
    r.silent = true;
    return r;
}

class ScriptedServer : public QObject {
public:
    ScriptedServer()
    {
        QVERIFY(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
    }

    quint16 port() const { return m_server.serverPort(); }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }
    QString apiRoot() const { return origin() + QStringLiteral("/api/db/tessalor"); }

    // Answers are handed out in order; a request beyond the script gets a 599 so that the test
    // sees it.
    void script(Response r) { m_script.append(std::move(r)); }
    void script(int status, const QByteArray &body = {}) { script(answer(status, body)); }

    const QList<Request> &requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                buffer->append(socket->readAll());
                while (takeRequest(socket, *buffer)) {
                }
            });
        }
    }

    // Cuts one complete request off the front of `buffer` and answers it.
    bool takeRequest(QTcpSocket *socket, QByteArray &buffer)
    {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        Request request;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
        request.method = start.value(0);
        request.target = start.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (buffer.size() < end + 4 + length)
            return false;
        request.body = buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);
        m_requests.append(request);
        respond(socket, m_script.isEmpty() ? answer(599, "{\"error\":\"unscripted\"}")
                                           : m_script.takeFirst());
        return true;
    }

    void respond(QTcpSocket *socket, const Response &r)
    {
        if (r.silent)
            return;
        socket->write(r.head + "\r\n");
        if (r.trickleMs > 0) {
            trickle(socket, r.body, r.trickleMs);
            return;
        }
        if (r.bodyDelayMs <= 0) {
            socket->write(r.body);
            socket->disconnectFromHost();
            return;
        }
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(r.bodyDelayMs, this, [guard, body = r.body] {
            if (!guard)
                return;
            guard->write(body);
            guard->disconnectFromHost();
        });
    }

    void trickle(QTcpSocket *socket, QByteArray rest, int everyMs)
    {
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(everyMs, this, [this, guard, rest, everyMs] {
            if (!guard || guard->state() != QAbstractSocket::ConnectedState)
                return;
            guard->write(rest.left(1));
            if (rest.size() > 1)
                trickle(guard, rest.mid(1), everyMs);
            else
                guard->disconnectFromHost();
        });
    }

    QTcpServer m_server;
    QList<Response> m_script;
    QList<Request> m_requests;
};

// The outcome of one account operation driven to its end on a local event loop.
template <typename T>
struct Outcome {
    std::optional<T> value;
    std::optional<tessalor::CorvalenException> error;
    bool otherFailure = false;
    bool finished = false;
};

template <>
struct Outcome<void> {
    std::optional<tessalor::CorvalenException> error;
    bool otherFailure = false;
    bool finished = false;
};

namespace detail {

template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out,
                      std::shared_ptr<QEventLoop> loop)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            out->value = co_await std::move(task);
    } catch (const tessalor::CorvalenException &e) {
        out->error = e;
    } catch (...) {
        out->otherFailure = true;
    }
    out->finished = true;
    loop->quit();
}

} // namespace detail

// Runs the event loop until `task` ends (or 60 s pass, which leaves `finished` false).
template <typename T>
Outcome<T> run(QCoro::Task<T> task)
{
    auto out = std::make_shared<Outcome<T>>();
    auto loop = std::make_shared<QEventLoop>();
    detail::capture<T>(std::move(task), out, loop);
    if (!out->finished) {
        QTimer::singleShot(60000, loop.get(), &QEventLoop::quit);
        loop->exec();
    }
    return *out;
}

// Lets queued events run for a while (requests that should not happen get their chance).
inline void settle(int ms = 50)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace testing

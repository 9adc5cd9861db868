// How the account service frames HTTP requests, over plain sockets to the service on 127.0.0.1:
// each request that two readers could frame differently is refused and the connection closed, a
// HEAD's answer carries no body, so that the next answer on a kept connection is read right, and
// a 405 names what the address does take.

#include "accounts/account_service.h"
#include "service_fixture.h"

using namespace tessalor::accounts;

namespace {

// A default-made Answer is what readAnswer() gives back for a timeout, an early close or a first
// line that is not HTTP/1.1. The framing test relies on that 0 to see that a second request went
// unanswered.
struct Answer {
    int status = 0; // 0: no answer came
    QByteArray head;
    QByteArray body;
};

// Reads one answer off the socket: the head, then the body its Content-Length announces (none
// after a HEAD).
Answer readAnswer(QTcpSocket &socket, QByteArray &pending, bool head = false)
{
    // The 5 seconds are checked only when a 200 ms wait brings nothing, so they bound a silent
    // peer, not one that keeps sending.
    QElapsedTimer clock;
    clock.start();
    // True means "look again", even when nothing came yet. False means the time is up or the peer
    // has gone with nothing left to read. Bytes already buffered are taken before the state is
    // looked at, so an answer followed at once by a close is still read.
    auto fill = [&] {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(200))
            return clock.elapsed() < 5000 && socket.state() == QAbstractSocket::ConnectedState;
        pending += socket.readAll();
        return true;
    };
    qsizetype end = -1;
    // Looks in pending before the socket, since one read may have brought the start of this answer
    // along with the previous one.
    while ((end = pending.indexOf("\r\n\r\n")) < 0)
        if (!fill())
            return {};
    Answer a;
    a.head = pending.left(end);
    pending.remove(0, end + 4);
    if (!a.head.startsWith("HTTP/1.1 "))
        return {};
    // "HTTP/1.1 " is nine characters, so in "HTTP/1.1 405 ..." the three from index 9 are "405".
    a.status = a.head.mid(9, 3).toInt();
    qsizetype length = 0;
    for (const QByteArray &line : a.head.split('\n'))
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
    // A HEAD's answer names a length whose bytes never follow. Waiting for them would swallow the
    // next answer or run into the timeout.
    if (head)
        length = 0;
    while (pending.size() < length)
        if (!fill())
            return {};
    a.body = pending.left(length);
    // Bytes past this body stay in pending for the next call, so one buffer must serve a
    // connection from its first answer to its last.
    pending.remove(0, length);
    return a;
}

// No event loop runs here, so the short waits are what let the socket notice that the peer has
// closed. Unread data does not end the wait.
bool closedSoon(QTcpSocket &socket)
{
    QElapsedTimer clock;
    clock.start();
    while (socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < 5000)
        socket.waitForReadyRead(100);
    return socket.state() != QAbstractSocket::ConnectedState;
}

const QByteArray kList = "/api/db/tessalor/collections/profiles/records";

} // namespace

class TestAccountsHttp : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each data row too, so each row meets a fresh service with an empty
    // database.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        AccountServiceOptions o;
        o.hashCost = testing::cheapHashes();
        o.store.sqlitePath = m_dir->filePath(QStringLiteral("accounts.sqlite"));
        m_service = std::make_unique<testing::RunningService>(o);
        QVERIFY2(m_service->ok(), qPrintable(m_service->error()));
    }
    void cleanup()
    {
        // The service goes first: its destructor waits for its thread to end, so the database file
        // is no longer in use when the folder is removed.
        m_service.reset();
        m_dir.reset();
    }

    void framing_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("kept"); // the connection stays open for the next request
        // Stops after the request line, so that a row can leave out, repeat or bend the Host line.
        // The post prefix below already has its Host.
        const QByteArray get = "GET " + kList + " HTTP/1.1\r\n";
        const QByteArray post = "POST /api/db/tessalor/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        QTest::newRow("well formed") << get + "Host: 127.0.0.1\r\n\r\n" << 200 << true;
        QTest::newRow("HTTP/1.0 without Host") << "GET " + kList + " HTTP/1.0\r\n\r\n" << 200 << false;
        QTest::newRow("stray CR LF before the request") << "\r\n" + get + "Host: 127.0.0.1\r\n\r\n" << 200 << true;
        // Many number parsers read "+2" as 2, while HTTP allows digits only.
        QTest::newRow("signed length") << post + "Content-Length: +2\r\n\r\n{}" << 400 << false;
        QTest::newRow("space before a colon") << post + "Content-Length : 2\r\n\r\n{}" << 400 << false;
        QTest::newRow("bare CR in a value") << get + "Host: 127.0.0.1\r\nX-Note: a\rb\r\n\r\n" << 400 << false;
        QTest::newRow("bare LF line ends") << "GET " + kList + " HTTP/1.1\nHost: 127.0.0.1\n\n" << 400 << false;
        QTest::newRow("HTTP/1.9") << "GET " + kList + " HTTP/1.9\r\nHost: 127.0.0.1\r\n\r\n" << 505 << false;
        QTest::newRow("no Host") << get + "\r\n" << 400 << false;
        QTest::newRow("two Hosts") << get + "Host: 127.0.0.1\r\nHost: example.org\r\n\r\n" << 400 << false;
        QTest::newRow("folded line") << get + "Host: 127.0.0.1\r\nX-Note: a\r\n b\r\n\r\n" << 400 << false;
        // By the first length the body is "{}". By the second it is "{}G", which takes the first
        // letter of the GET sent behind it.
        QTest::newRow("two lengths") << post + "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}" << 400 << false;
        QTest::newRow("chunked body") << post + "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n" << 411 << false;
        QTest::newRow("length and chunked") << post + "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n{}"
                                            << 400 << false;
        // The letter after \x01 must not be a hex digit: "\x01b" would be read as one longer
        // escape.
        QTest::newRow("control character") << get + "Host: 127.0.0.1\r\nX-Note: a\x01z\r\n\r\n" << 400 << false;
        QTest::newRow("two spaces in the request line") << "GET  " + kList + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
                                                        << 400 << false;
        QTest::newRow("not HTTP") << "GET " + kList + " SPDY/9\r\nHost: 127.0.0.1\r\n\r\n" << 400 << false;
    }
    void framing()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(bool, kept);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_service->port());
        QVERIFY(socket.waitForConnected(5000));
        // A well-formed request right behind: answered only when the first one left the
        // connection usable.
        socket.write(request + "GET " + kList + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        QByteArray pending;
        const Answer first = readAnswer(socket, pending);
        QCOMPARE(first.status, status);
        const Answer second = readAnswer(socket, pending);
        // After a refusal the request behind must stay unanswered, even though its bytes were sent
        // in the same write.
        QCOMPARE(second.status, kept ? 200 : 0);
        QVERIFY(closedSoon(socket));
    }

    // A HEAD on a kept connection: its answer has the GET's length but no body, and the answer
    // behind it starts right after its head.
    void headAnswerHasNoBody()
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_service->port());
        QVERIFY(socket.waitForConnected(5000));
        socket.write("HEAD " + kList + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
                     "GET /api/db/tessalor/nowhere HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        QByteArray pending;
        const Answer head = readAnswer(socket, pending, true);
        QCOMPARE(head.status, 200);
        QVERIFY(!head.head.contains("Content-Length: 0\r"));
        const Answer next = readAnswer(socket, pending);
        QCOMPARE(next.status, 404);
        QVERIFY(next.body.contains("Not found."));
        QVERIFY(closedSoon(socket));
        // Nothing may be left over: a stray HEAD body would have shifted the 404 or remained here.
        QVERIFY(pending.isEmpty());
    }

    void notAllowedNamesWhatIs_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("allow");
        QTest::newRow("list") << QByteArray("DELETE") << kList << QByteArray("GET, HEAD, POST");
        // The database has no record "abc". The method is refused by the shape of the address,
        // before a missing record could make it a 404.
        QTest::newRow("record") << QByteArray("PUT") << kList + "/abc" << QByteArray("GET, HEAD, PATCH");
        QTest::newRow("sign-in") << QByteArray("GET") << QByteArray("/api/db/tessalor/auth/login") << QByteArray("POST");
        QTest::newRow("me") << QByteArray("PATCH") << QByteArray("/api/db/tessalor/auth/me") << QByteArray("GET, HEAD, DELETE");
    }
    void notAllowedNamesWhatIs()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, allow);
        // A null body makes rawRequest() leave out the content headers. The other methods send
        // "{}" with a length of 2.
        const auto answer = testing::rawRequest(m_service->port(), method, path, method == "GET" ? QByteArray() : "{}");
        QCOMPARE(answer.status, 405);
        // The closing CR makes the list match as a whole, so one method too many fails as well. It
        // also needs another header behind Allow, as head ends before the last line break.
        QVERIFY2(answer.head.contains("\r\nAllow: " + allow + "\r"), answer.head.constData());
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // Declared after the folder, so that it is also destroyed before it.
    std::unique_ptr<testing::RunningService> m_service;
};

QTEST_GUILESS_MAIN(TestAccountsHttp)
#include "test_accounts_http.moc"

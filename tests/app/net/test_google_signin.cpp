// Google sign-in: the start address, the callback parser and the loopback listener, with a test
// client playing the browser and the scripted account server playing the service.

#include "app/net/google_signin.h"
#include "support/fake_browser.h"
#include "app/net/test_account_server.h"

#include <QTcpServer>
#include <QUrlQuery>
#include <QtTest>

#include <memory>

using namespace tessalor;
using testing::exchange;
using testing::getRequest;
using testing::statusOf;

namespace {

using Result = std::optional<GoogleSignInResult>;

// A sign-in under way: the component on an ephemeral port, with a browser that only notes the
// address it was asked to open.
struct Flow : QObject {
    // The sign-in owns the component once it has started; this pointer only watches it and turns
    // null when it is deleted.
    QPointer<BrowserSignIn> component;
    QUrl opened;
    // There are two levels of optional here. An empty outer one means the sign-in is still
    // running, while a set outer one holding an empty Result means it ended without a token.
    std::optional<Result> result; // set when signInWithGoogle completed

    // Gives 0 once the component is gone, so a test that checks the port after the end has to read
    // it beforehand.
    quint16 port() const { return component ? component->port() : 0; }
};

// Each limit has a long default, so only the one a test shortens can run out. The first covers the
// whole sign-in, clientTimeout a single connection, and fragmentWait the time between a token in
// the query and the page script's follow-up. Port 0 lets the system choose.
std::unique_ptr<Flow> startFlow(std::chrono::milliseconds limit = std::chrono::seconds(60),
                                std::chrono::milliseconds clientTimeout = std::chrono::seconds(10),
                                std::chrono::milliseconds fragmentWait = std::chrono::seconds(30),
                                quint16 port = 0, bool browserOpens = true)
{
    auto flow = std::make_unique<Flow>();
    // The callbacks keep this address. The Flow lives on the heap, so the address stays good when
    // the unique_ptr is returned to the test.
    Flow *f = flow.get();
    auto component = std::make_unique<BrowserSignIn>(
        port, limit,
        [f, browserOpens](const QUrl &url) {
            f->opened = url;
            return browserOpens;
        },
        clientTimeout, fragmentWait);
    // Must be noted before the move below, which leaves the local pointer empty.
    f->component = component.get();
    // The sign-in runs at once up to its first wait, so the listener is up and the address noted
    // when startFlow() returns. The Flow is both the owner of the sign-in and the context of the
    // result callback, so neither outlives it.
    QCoro::connect(signInWithGoogle(QStringLiteral("https://accounts.example.org/api/db/tessalor"),
                                    std::move(component), f),
                   f, [f](Result r) { f->result = std::move(r); });
    return flow;
}

// A port the system just handed out and nobody holds now.
quint16 freePort()
{
    // The probe closes when it goes out of scope, which frees the port again. Tests use this when
    // two sign-ins must meet on one known port.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool refused(quint16 port)
{
    QTcpSocket s;
    // The socket leaves the unconnected state as soon as the attempt starts, so finding it there
    // again means the attempt failed. One still pending after three seconds does not count as
    // refused.
    s.connectToHost(QHostAddress::LocalHost, port);
    (void)QTest::qWaitFor([&] { return s.state() == QAbstractSocket::UnconnectedState ||
                                 s.state() == QAbstractSocket::ConnectedState; }, 3000);
    return s.state() == QAbstractSocket::UnconnectedState;
}

} // namespace

// Lets QtTest carry a Result in a data column. It has to stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(Result)

class TestGoogleSignIn : public QObject {
    Q_OBJECT

private slots:
    void startAddress()
    {
        QCOMPARE(googleCallbackAddress(), QStringLiteral("http://127.0.0.1:43823"));
        // The whole callback address is escaped, ":" as %3A and "/" as %2F, so it stays a single
        // query value.
        QCOMPARE(corvalenOAuthStartUrl(googleCallbackAddress(), QStringLiteral("https://a.example/api/db/tessalor")),
                 QStringLiteral("https://a.example/api/db/tessalor/auth/oauth/google/start"
                                "?redirect=http%3A%2F%2F127.0.0.1%3A43823"));
    }

    void callbackParser_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<Result>("expected");
        const QString cb = QStringLiteral("http://127.0.0.1:43823/");
        QTest::newRow("query") << cb + "?token=t1&name=Ann+Lee&picture=https%3A%2F%2Fp.example%2Fa.png"
                               << Result(GoogleSignInResult{"t1", "Ann Lee", "https://p.example/a.png"});
        // The two parts are never mixed: the token comes from the fragment, and the name Q from
        // the query is dropped with the rest of it.
        QTest::newRow("fragment wins over query") << cb + "?token=fromQuery&name=Q#token=fromFragment"
                                                  << Result(GoogleSignInResult{"fromFragment", {}, {}});
        // A fragment replaces the query even when it has no token, so the result is empty although
        // the query had one.
        QTest::newRow("fragment without token hides the query's")
            << cb + "?token=fromQuery#name=Ann" << Result();
        QTest::newRow("empty token") << cb + "?token=&name=Ann" << Result();
        QTest::newRow("empty token in fragment") << cb + "#token=" << Result();
        QTest::newRow("no token") << cb + "?name=Ann" << Result();
        QTest::newRow("nothing") << cb << Result();
        // A key without "=" counts as present and empty. Escapes are decoded after splitting, so
        // %2B gives a plus sign and not a space.
        QTest::newRow("name without value, UTF-8")
            << cb + "#token=a%2Bb&name&picture=%C3%A9" << Result(GoogleSignInResult{"a+b", "", "é"});
        QTest::newRow("last of a repeated token") << cb + "?token=old&token=new"
                                                  << Result(GoogleSignInResult{"new", {}, {}});
        // The token is fine, but the cut-off escape in the name makes the whole address invalid.
        QTest::newRow("malformed address") << cb + "?token=abc&name=%E" << Result();
        // Here the escape is well formed but the byte is not valid UTF-8; that also rejects
        // everything, token included.
        QTest::newRow("not UTF-8") << cb + "?token=abc&name=%FF" << Result();
    }
    void callbackParser()
    {
        QFETCH(QString, address);
        QFETCH(Result, expected);
        // Strict mode leaves a malformed address invalid. The tolerant mode would repair stray
        // percent signs and hide the case from the parser.
        QCOMPARE(parseGoogleCallback(QUrl::fromEncoded(address.toUtf8(), QUrl::StrictMode)), expected);
    }

    // The browser as the service sends it back: the token arrives in the query, in the fragment
    // (which only the page's script can send back), in both, or not at all.
    void browserFlow_data()
    {
        QTest::addColumn<QByteArray>("arrival"); // address the service redirects to, after the port
        QTest::addColumn<Result>("expected");
        QTest::newRow("query") << QByteArray("/?token=q1&name=Ann%20Lee")
                               << Result(GoogleSignInResult{"q1", "Ann Lee", {}});
        QTest::newRow("fragment") << QByteArray("#token=f1&picture=https%3A%2F%2Fp.example%2Fa.png")
                                  << Result(GoogleSignInResult{"f1", {}, "https://p.example/a.png"});
        QTest::newRow("fragment wins") << QByteArray("/?token=q1#token=f1")
                                       << Result(GoogleSignInResult{"f1", {}, {}});
        QTest::newRow("empty token") << QByteArray("/?token=") << Result();
    }
    void browserFlow()
    {
        QFETCH(QByteArray, arrival);
        QFETCH(Result, expected);
        // Declared before the flow, so it is destroyed after it; the open callback holds a
        // reference to it.
        testing::ScriptedServer service;
        auto flow = std::make_unique<Flow>();
        Flow *f = flow.get();
        // The service answers the start address with a redirect to the callback.
        auto component = std::make_unique<BrowserSignIn>(
            0, std::chrono::seconds(60), [f, &service, arrival](const QUrl &url) {
                f->opened = url;
                const QUrlQuery q(url);
                const QByteArray location = q.queryItemValue("redirect", QUrl::FullyDecoded).toLatin1() + arrival;
                service.script(testing::answer(302, {}, "Location: " + location + "\r\n"));
                // The browser's requests wait for the next turn of the event loop, so the
                // component is back from its open callback before it has to serve them. The
                // captures are copies because the callback's locals are gone by then.
                QTimer::singleShot(0, [url, location] {
                    const QByteArray start = url.path(QUrl::FullyEncoded).toLatin1() + "?" +
                                             url.query(QUrl::FullyEncoded).toLatin1();
                    const QByteArray redirect = exchange(static_cast<quint16>(url.port()), getRequest(url.port(), start));
                    // A failed check in here leaves only the lambda, but QtTest still marks the
                    // test as failed.
                    QVERIFY(redirect.contains("Location: " + location));
                    const QList<QByteArray> pages = testing::arriveAtCallback(QUrl::fromEncoded(location));
                    QCOMPARE(statusOf(pages[0]), QByteArray("HTTP/1.1 200 OK"));
                    QVERIFY(pages[0].contains("return to the game"));
                    QVERIFY(pages[0].contains("<script>")); // sends the fragment back
                    // The second page answers the script's request. Without a script of its own it
                    // ends the exchange there.
                    QVERIFY(!pages[1].contains("<script>"));
                });
                return true;
            });
        f->component = component.get();
        QCoro::connect(signInWithGoogle(service.apiRoot(), std::move(component), f), f,
                       [f](Result r) { f->result = std::move(r); });
        QTRY_VERIFY(f->result.has_value());
        QCOMPARE(*f->result, expected);
        // The start address is the one request the service sees; the token is taken from the
        // browser's arrival and not fetched from the service.
        QCOMPARE(service.requests().size(), 1);
        // The query is cut off because it holds the redirect with a port that changes from run to
        // run.
        QCOMPARE(service.requests()[0].target.left(service.requests()[0].target.indexOf('?')),
                 QByteArray("/api/db/tessalor/auth/oauth/google/start"));
        QVERIFY(!f->component); // the component went with its sign-in
    }

    void listenerIsLoopbackOnlyAndClosesAfterTheFlow()
    {
        auto flow = startFlow();
        QVERIFY(flow->component->listening());
        QCOMPARE(flow->component->listenAddress(), QHostAddress(QHostAddress::LocalHost));
        const quint16 port = flow->port();
        QVERIFY(port != 0);
        QCOMPARE(QUrlQuery(flow->opened).queryItemValue("redirect", QUrl::FullyDecoded),
                 QStringLiteral("http://127.0.0.1:%1").arg(port));
        // A token in the query does not end the sign-in yet, since the page's script may still
        // report a fragment that would win over it.
        exchange(port, getRequest(port, "/?token=abc"));
        QVERIFY(!flow->result);
        // An empty query is the script reporting that there was no fragment. The sign-in then
        // completes with the token kept from the first request.
        exchange(port, getRequest(port, "/?"));
        QTRY_VERIFY(flow->result.has_value());
        QCOMPARE((*flow->result)->token, QStringLiteral("abc"));
        QVERIFY(refused(port));
    }

    // Requests that are not the callback are answered and the sign-in goes on.
    void strayRequestsDoNotEndTheFlow_data()
    {
        QTest::addColumn<QByteArray>("request"); // "PORT" stands for the listener's port
        QTest::addColumn<QByteArray>("status");
        const QByteArray host = "Host: 127.0.0.1:PORT\r\n";
        QTest::newRow("other path") << "GET /favicon.ico HTTP/1.1\r\n" + host + "\r\n" << QByteArray("404");
        // Only the path "/" is the callback; a double slash is a different path and gets the same
        // 404 as any other.
        QTest::newRow("callback path with slash") << "GET //?token=x HTTP/1.1\r\n" + host + "\r\n" << QByteArray("404");
        // The length of 0 keeps the rule against bodies out of play, so the 405 is due to the
        // method alone.
        QTest::newRow("post") << "POST /?token=x HTTP/1.1\r\n" + host + "Content-Length: 0\r\n\r\n" << QByteArray("405");
        // The port is right and only the name differs, so the Host check has to compare the name
        // too.
        QTest::newRow("another host name") << QByteArray("GET /?token=x HTTP/1.1\r\nHost: evil.example:PORT\r\n\r\n")
                                           << QByteArray("400");
        // HTTP/1.0 does not require a Host header, but the listener insists on one all the same.
        QTest::newRow("no host") << QByteArray("GET /?token=x HTTP/1.0\r\n\r\n") << QByteArray("400");
        QTest::newRow("two hosts") << "GET /?token=x HTTP/1.1\r\n" + host + host + "\r\n" << QByteArray("400");
        QTest::newRow("body") << "GET /?token=x HTTP/1.1\r\n" + host + "Content-Length: 3\r\n\r\nabc" << QByteArray("400");
        QTest::newRow("bare newlines") << "GET /?token=x HTTP/1.1\n" + host + "\r\n" << QByteArray("400");
        QTest::newRow("not http") << "GET /?token=x SPDY/9\r\n" + host + "\r\n" << QByteArray("400");
        QTest::newRow("absolute target") << "GET http://127.0.0.1/?token=x HTTP/1.1\r\n" + host + "\r\n"
                                         << QByteArray("400");
        // The padding alone is as long as the limit, so with the request line and headers the head
        // is certain to exceed it.
        QTest::newRow("huge head") << "GET /?token=x HTTP/1.1\r\n" + host + "X-Pad: " +
                                          QByteArray(BrowserSignIn::kMaxRequestBytes, 'a') + "\r\n\r\n"
                                   << QByteArray("431");
        QTest::newRow("broken target") << "GET /?token=%zz%%% HTTP/1.1\r\n" + host + "\r\n" << QByteArray("400");
        QTest::newRow("space before a colon") << QByteArray("GET /?token=x HTTP/1.1\r\nHost : 127.0.0.1:PORT\r\n\r\n")
                                              << QByteArray("400");
        QTest::newRow("bare CR in a value") << "GET /?token=x HTTP/1.1\r\n" + host + "X-Note: a\rb\r\n\r\n" << QByteArray("400");
        QTest::newRow("folded line") << "GET /?token=x HTTP/1.1\r\n" + host + "X-Note: a\r\n b\r\n\r\n" << QByteArray("400");
        QTest::newRow("HTTP/1.9") << "GET /?token=x HTTP/1.9\r\n" + host + "\r\n" << QByteArray("400");
        // A body announced by its encoding is turned away like the one announced by its length
        // above.
        QTest::newRow("chunked body") << "GET /?token=x HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n"
                                      << QByteArray("400");
    }
    void strayRequestsDoNotEndTheFlow()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, status);
        auto flow = startFlow();
        const quint16 port = flow->port();
        // The listener has a new port in each row, so the placeholder is filled in only now, on a
        // copy of the request.
        const QByteArray response = exchange(port, QByteArray(request).replace("PORT", QByteArray::number(port)));
        QVERIFY2(response.startsWith("HTTP/1.1 " + status + " "), response.left(80).constData());
        QVERIFY(response.contains("Connection: close"));
        // The result is checked only after pending events have run, so a sign-in wrongly ended by
        // the stray request would show.
        testing::settle();
        QVERIFY(!flow->result);
        QVERIFY(flow->component->listening());
        // Most stray requests carried the token x. Getting "after" shows that the sign-in is still
        // usable and kept nothing from them.
        exchange(port, getRequest(port, "/?token=after"));
        exchange(port, getRequest(port, "/?"));
        QTRY_VERIFY(flow->result.has_value());
        QCOMPARE((*flow->result)->token, QStringLiteral("after"));
    }

    void slowClientIsDropped()
    {
        auto flow = startFlow(std::chrono::seconds(60), std::chrono::milliseconds(200));
        QTcpSocket slow;
        slow.connectToHost(QHostAddress::LocalHost, flow->port());
        QVERIFY(slow.waitForConnected(3000));
        // The head stops in the middle of the Host line and never reaches its blank line, so the
        // listener can only wait until the 200 ms for this client are over.
        slow.write("GET /?token=x HTTP/1.1\r\nHost: 127.0.0.1:");
        QTRY_COMPARE_WITH_TIMEOUT(slow.state(), QAbstractSocket::UnconnectedState, 3000);
        QVERIFY(flow->component->listening());
        // Only the connection is dropped; the sign-in has its own limit of 60 seconds and goes on.
        QVERIFY(!flow->result);
    }

    void pageWithoutScriptEndsAfterAShortWait()
    {
        auto flow = startFlow(std::chrono::seconds(60), std::chrono::seconds(10), std::chrono::milliseconds(100));
        const quint16 port = flow->port();
        // No second request follows, as with a browser that runs no scripts. After 100 ms the
        // token and name from the query are taken as they are.
        exchange(port, getRequest(port, "/?token=t&name=N"));
        QTRY_VERIFY(flow->result.has_value());
        QCOMPARE(*flow->result, Result(GoogleSignInResult{"t", "N", {}}));
        QVERIFY(refused(port));
    }

    void abandonedFlowsCloseTheListener_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("time limit") << "limit";
        QTest::newRow("cancelled") << "cancel";
        QTest::newRow("browser did not open") << "browser";
        QTest::newRow("another sign-in on the port") << "another";
    }
    void abandonedFlowsCloseTheListener()
    {
        QFETCH(QString, how);
        const quint16 port = freePort();
        // Each row changes a single condition: "limit" shortens the overall time to 150 ms,
        // "browser" makes the open callback return false, and the other two act on the running
        // sign-in below.
        auto flow = startFlow(how == "limit" ? std::chrono::milliseconds(150) : std::chrono::seconds(60),
                              std::chrono::seconds(10), std::chrono::seconds(30), port, how != "browser");
        std::unique_ptr<Flow> second;
        if (how == "cancel")
            flow->component->cancel();
        // Starting on a port that the first sign-in still holds ends the first one and hands the
        // port over.
        if (how == "another")
            second = startFlow(std::chrono::seconds(60), std::chrono::seconds(10), std::chrono::seconds(30), port);
        QTRY_VERIFY(flow->result.has_value());
        // The sign-in has completed, but with an empty Result, whichever way it was given up.
        QVERIFY(!*flow->result);
        if (second) {
            // The newer sign-in holds the port and completes.
            QVERIFY(second->component->listening());
            exchange(port, getRequest(port, "/?token=new"));
            exchange(port, getRequest(port, "/?"));
            QTRY_VERIFY(second->result.has_value());
            QCOMPARE((*second->result)->token, QStringLiteral("new"));
        }
        // Holds for every row: the port is closed after the abandoned sign-in or, in the last
        // case, after the newer one has finished.
        QVERIFY(refused(port));
    }

    // The one the sign-in runs for goes: the listener closes and the sign-in ends there and then.
    void ownerGoingEndsTheFlow()
    {
        auto owner = std::make_unique<QObject>();
        auto component = std::make_unique<BrowserSignIn>(0, std::chrono::seconds(60), [](const QUrl &) { return true; });
        QPointer<BrowserSignIn> listener = component.get();
        std::optional<Result> result;
        // Kept apart from the owner because it is the context of the result callback. If it were
        // the owner, destroying it would also cut the callback and no result would be seen.
        QObject caller;
        QCoro::connect(signInWithGoogle(QStringLiteral("https://accounts.example.org/api/db/tessalor"),
                                        std::move(component), owner.get()),
                       &caller, [&](Result r) { result = std::move(r); });
        QVERIFY(listener && listener->listening());
        const quint16 port = listener->port();
        owner.reset();
        // No event loop runs between the reset and these checks. The empty result, the deleted
        // component and the closed port must all come from the owner's destruction itself, not
        // from a later event.
        QVERIFY(result.has_value());
        QVERIFY(!*result);
        QVERIFY(!listener);
        QVERIFY(refused(port));
    }
};

QTEST_GUILESS_MAIN(TestGoogleSignIn)
#include "test_google_signin.moc"

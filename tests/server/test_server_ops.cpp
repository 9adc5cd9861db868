// The game server as an operator runs it: its own process on 127.0.0.1, stopped and reloaded by
// signals, probed and scraped over plain HTTP on its port, logging JSON lines, holding floods to
// its caps, serving TLS with RSA, P-256 and Ed25519 keys.
#include "support/server_process.h"

#include <QDir>
#include <QJsonArray>
#include <QSslCertificate>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QtTest>

#include <memory>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace tessalor;
using tessalor::test::ServerProcess;

namespace {

const QString kServer = QStringLiteral(TESSALOR_SERVER_BIN);
// The same string goes into each hello and is later expected as the module label of the players
// gauge, so both uses have to change together.
const QString kModule = QStringLiteral("tessalor.conquest.novice");

// One raw WebSocket player and everything it was sent.
struct Player {
    // Held by pointer and created with the Player, so tests can read its TLS configuration or
    // close it directly.
    std::unique_ptr<QWebSocket> socket = std::make_unique<QWebSocket>();
    QStringList types; // "t" of every message, in order
    bool closed = false;
    // Stays -1 until the disconnected handler has run. A WebSocket close code is not negative, so
    // -1 cannot be mistaken for one.
    int closeCode = -1;
    QString closeReason;
    // Counts "snap" messages since it was last set to zero. A test that wants only new snapshots
    // resets it first; without a reset it counts from the start of the connection.
    int snapsAfterMark = 0;

    // Connects the handlers first and opens last, so no signal is missed, and returns before the
    // connection is up; callers wait on got(), closed or snapsAfterMark. The handlers capture
    // this, so a Player must stay at its address once opened: moving it would leave them writing
    // to the old object.
    void open(const QString &url, const QJsonObject &params)
    {
        // params is copied into the handler because connected fires after open() has returned,
        // when the caller's temporary object is gone.
        QObject::connect(socket.get(), &QWebSocket::connected, [this, params] {
            const QJsonObject hello{{QStringLiteral("t"), QStringLiteral("hello")},
                                    {QStringLiteral("token"), QString()},
                                    {QStringLiteral("module"), kModule},
                                    {QStringLiteral("params"), params}};
            socket->sendTextMessage(QString::fromUtf8(QJsonDocument(hello).toJson(QJsonDocument::Compact)));
        });
        QObject::connect(socket.get(), &QWebSocket::textMessageReceived, [this](const QString &text) {
            // Text that is not a JSON object, or has no string "t", gives an empty type. It is
            // still appended, so types keeps one entry for each text message.
            const QString type = QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("t")).toString();
            types.append(type);
            if (type == QLatin1String("snap"))
                ++snapsAfterMark;
        });
        QObject::connect(socket.get(), &QWebSocket::disconnected, [this] {
            closed = true;
            closeCode = socket->closeCode();
            closeReason = socket->closeReason();
        });
        // The certificates these tests make are self-signed, so verification reports errors and
        // the handshake would be dropped. They have to be ignored inside this signal, while the
        // handshake waits. Tests that care about the certificate compare it themselves afterwards.
        QObject::connect(socket.get(), &QWebSocket::sslErrors, [this] { socket->ignoreSslErrors(); });
        socket->open(QUrl(url));
    }
    bool got(const QString &type) const { return types.contains(type); }
};

QJsonObject guest(const QString &id)
{
    // healthAndMetrics searches the scrape for this "Ops " prefix and for the guest id. A
    // different prefix here would leave that check passing without testing anything.
    return {{QStringLiteral("guest"), id}, {QStringLiteral("name"), QStringLiteral("Ops ") + id}};
}

// A status of 0 means no complete response head arrived, either because the connection failed or
// because it ended first. capsConnectionsPerAddress relies on that to recognise a refused probe.
struct HttpReply {
    int status = 0;
    QByteArray contentType;
    QByteArray body;
};

// One plain HTTP GET to 127.0.0.1:port, from `from` (another loopback address may be given).
HttpReply httpGet(quint16 port, const QByteArray &path, const QHostAddress &from = QHostAddress::LocalHost)
{
    QTcpSocket socket;
    // Binding before connecting fixes the source address the server sees, which is what its cap
    // per address counts. No port is given, so the system picks one.
    socket.bind(from);
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return {};
    // With "Connection: close" the end of the reply is the server closing the socket, so the loop
    // below can read until disconnect and needs no Content-Length.
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray all;
    QElapsedTimer clock;
    clock.start();
    // Each wait lasts at most 200 ms, so the five-second limit is checked regularly even when the
    // server sends nothing and keeps the socket open.
    while (socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < 5000) {
        socket.waitForReadyRead(200);
        all += socket.readAll();
    }
    // Takes what is still buffered when the socket left the connected state before the loop could
    // read it, as a short reply followed by an immediate close can do.
    all += socket.readAll();
    HttpReply reply;
    const qsizetype split = all.indexOf("\r\n\r\n");
    if (split < 0)
        return reply;
    // Splitting at the newline leaves a carriage return on the header lines, which is why the
    // content type is trimmed. For "HTTP/1.1 200 OK" the second word gives status 200; a missing
    // or non-numeric word gives 0.
    const QList<QByteArray> head = all.left(split).split('\n');
    reply.status = head.value(0).split(' ').value(1).toInt();
    for (const QByteArray &line : head)
        if (line.toLower().startsWith("content-type:"))
            reply.contentType = line.mid(13).trimmed();
    reply.body = all.mid(split + 4);
    return reply;
}

// The metric families of a scrape as the Prometheus client library reads them:
// {family: {"type": …, "samples": [[name, {labels}, value], …]}}; empty when it refuses the text.
QJsonObject parsePrometheus(const QByteArray &text, QString &error)
{
    // Parsing is left to a real client library, so a format mistake shows up as it would to a
    // scraper. An empty result means failure, with the interpreter's standard error in error; on a
    // timeout that text may be empty too.
    QProcess python;
    python.start(QStringLiteral(TESSALOR_DEBIAN_PYTHON),
                 {QStringLiteral("-c"), QStringLiteral(
                      "import sys, json\n"
                      "from prometheus_client.parser import text_string_to_metric_families\n"
                      "out = {}\n"
                      "for f in text_string_to_metric_families(sys.stdin.read()):\n"
                      "    out[f.name] = {'type': f.type, 'samples': [[s.name, s.labels, s.value] for s in f.samples]}\n"
                      "print(json.dumps(out))\n")});
    python.write(text);
    // The script reads standard input to its end, so without closing the channel it would wait for
    // more and run into the timeout.
    python.closeWriteChannel();
    if (!python.waitForFinished(20'000) || python.exitCode() != 0) {
        error = QString::fromUtf8(python.readAllStandardError());
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// Returns the first sample with this name that carries all the given labels. Labels not asked for
// are ignored, so an empty set takes the first sample of that name. The result is -1 when nothing
// fits, which fails the callers' comparisons because the counts they ask for cannot be negative.
double sampleValue(const QJsonObject &families, const QString &family, const QString &sample,
                   const QJsonObject &labels = {})
{
    for (const QJsonValue &s : families.value(family).toObject().value(QStringLiteral("samples")).toArray()) {
        const QJsonArray row = s.toArray();
        if (row.at(0).toString() != sample)
            continue;
        const QJsonObject have = row.at(1).toObject();
        bool match = true;
        // A label the sample lacks reads as undefined, which differs from any string, so the
        // sample is passed over.
        for (auto it = labels.begin(); it != labels.end(); ++it)
            match = match && have.value(it.key()) == it.value();
        if (match)
            return row.at(2).toDouble();
    }
    return -1;
}

// A certificate and key of the given kind, made with openssl in `dir`.
bool makeCertificate(const QString &dir, const QString &kind, const QString &stem)
{
    // Writes stem.key and stem.pem, so several pairs can share one directory. A kind other than
    // "rsa" or "p256" gets an Ed25519 key.
    QStringList keyArgs;
    if (kind == QLatin1String("rsa"))
        keyArgs = {QStringLiteral("-algorithm"), QStringLiteral("RSA"), QStringLiteral("-pkeyopt"), QStringLiteral("rsa_keygen_bits:2048")};
    else if (kind == QLatin1String("p256"))
        keyArgs = {QStringLiteral("-algorithm"), QStringLiteral("EC"), QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256")};
    else
        keyArgs = {QStringLiteral("-algorithm"), QStringLiteral("ED25519")};
    const QString key = dir + QLatin1Char('/') + stem + QStringLiteral(".key");
    const QString cert = dir + QLatin1Char('/') + stem + QStringLiteral(".pem");
    QProcess openssl;
    // No cipher is asked for, so the key is written unencrypted and the server can load it without
    // a passphrase.
    openssl.start(QStringLiteral("openssl"), QStringList{QStringLiteral("genpkey")} + keyArgs + QStringList{QStringLiteral("-out"), key});
    if (!openssl.waitForFinished(30'000) || openssl.exitCode() != 0)
        return false;
    // The process object can be started again because the first run has finished. With -x509 the
    // request is signed by its own key, which makes a self-signed certificate that needs no
    // authority.
    openssl.start(QStringLiteral("openssl"), {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-key"), key,
                                              QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("2"),
                                              QStringLiteral("-subj"), QStringLiteral("/CN=") + stem});
    return openssl.waitForFinished(30'000) && openssl.exitCode() == 0;
}

QStringList baseArguments()
{
    // Port 0 lets the system choose a free port, so runs do not collide. Tests therefore have to
    // take the address from the started ServerProcess.
    return {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--match-seconds"), QStringLiteral("0")};
}

// A datagram socket standing in for the service manager's notification socket.
class NotifySocket {
public:
    // Create it before the server starts: a datagram sent to a path where no socket is bound yet
    // is lost, and the readiness message would be missed.
    explicit NotifySocket(const QString &path) : m_path(path)
    {
        // Non-blocking lets read() stop when the queue is empty instead of hanging the test, and
        // close-on-exec keeps the descriptor out of the server process.
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray p = QFile::encodeName(path);
        // The address was zeroed and at most its size minus one bytes are copied, so the path
        // keeps its terminating zero.
        std::memcpy(address.sun_path, p.constData(), std::min<std::size_t>(p.size(), sizeof address.sun_path - 1));
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    }
    // Only the descriptor is closed; the socket file stays in the temporary directory. That
    // directory is declared earlier in the test, so it is destroyed later and takes the file with
    // it.
    ~NotifySocket() { ::close(m_fd); }
    // Every datagram so far, joined by newlines.
    QByteArray read()
    {
        char buffer[4096];
        ssize_t n = 0;
        // Empties the queue until recv reports that nothing is waiting. What was read stays in
        // m_seen, so a message found by one call is still there for the next, and polling loses
        // nothing.
        while ((n = ::recv(m_fd, buffer, sizeof buffer, 0)) > 0)
            m_seen.append(buffer, n).append('\n');
        return m_seen;
    }

private:
    QString m_path;
    int m_fd = -1;
    QByteArray m_seen;
};

// A stand-in for the Agones SDK server on 127.0.0.1: answers every request 200 "{}" and keeps
// the request lines.
class SdkStandIn : public QObject {
public:
    // Listens as soon as it is constructed, so port() can go into the server's environment before
    // the server starts. Requests are answered only while this thread's event loop runs, that is,
    // during the test's waits.
    SdkStandIn()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // The socket is also the context object, so the handler is disconnected when the
                // socket is destroyed.
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // TCP may deliver a request in several pieces. The bytes collect here per
                    // socket, and nothing is answered until both head and body are complete.
                    m_buffers[socket] += socket->readAll();
                    QByteArray &buffer = m_buffers[socket];
                    const qsizetype end = buffer.indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    const QByteArray line = buffer.left(buffer.indexOf("\r\n"));
                    // 15 is the length of "content-length:", and the next 8 bytes are searched for
                    // the number. For a header "Content-Length: 2" followed by the body "{}",
                    // those bytes are a space, the 2, two line ends and the body; trimming and
                    // cutting at the carriage return leaves 2.
                    const qsizetype length = QByteArray(buffer.mid(buffer.toLower().indexOf("content-length:") + 15, 8)).trimmed().split('\r').value(0).toInt();
                    if (buffer.size() < end + 4 + length)
                        return;
                    // Cuts the protocol version, so "POST /ready HTTP/1.1" is kept as "POST
                    // /ready". The request is recorded before the answer is written, so once the
                    // server has its reply the entry is in the list.
                    requests.append(line.left(line.lastIndexOf(' ')));
                    // Removes only this request, so that the next one on a kept-alive connection
                    // starts at the front of the buffer.
                    buffer.remove(0, end + 4 + length);
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}");
                });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    QByteArrayList requests; // "POST /ready", …

private:
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

} // namespace

// Each test starts its own server process on its own port, so limits, certificates and stop
// signals in one test do not reach another.
class TestServerOps : public QObject {
    Q_OBJECT

private slots:
    void stopsGracefullyOnSignal_data();
    void stopsGracefullyOnSignal();
    void healthAndMetrics();
    void servesTlsKeys_data();
    void servesTlsKeys();
    void reloadsCertificateOnHangup();
    void capsConnectionsPerAddress();
    void refusesBeyondDescriptorLimit();
    void tellsAgones();
};

void TestServerOps::stopsGracefullyOnSignal_data()
{
    // The number itself is the test data because the server's log line for the signal is later
    // compared with it.
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
}

void TestServerOps::stopsGracefullyOnSignal()
{
    QFETCH(int, signalNumber);
    QTemporaryDir dir;
    NotifySocket notify(dir.filePath(QStringLiteral("notify")));
    ServerProcess server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The environment has to be set before start(), since a process receives it when it is
    // launched. Starting from the system environment keeps the variables the server inherits
    // otherwise.
    env.insert(QStringLiteral("NOTIFY_SOCKET"), dir.filePath(QStringLiteral("notify")));
    server.process().setProcessEnvironment(env);
    // Debug level makes the server log more, so the check below that each line is well-formed JSON
    // covers debug lines as well.
    QVERIFY(server.start(kServer, baseArguments() + QStringList{QStringLiteral("--log-level"), QStringLiteral("debug")}));
    QVERIFY(ServerProcess::waitFor([&] { return notify.read().contains("READY=1"); }, 5000));

    // Two players in one match, one on the multiplayer screen.
    Player a, b, browser;
    a.open(server.url(), guest(QStringLiteral("a")));
    b.open(server.url(), guest(QStringLiteral("b")));
    QJsonObject browsing = guest(QStringLiteral("c"));
    // With this flag the server answers with a "listing" and no seat in a match, which is why this
    // client must not receive "over" at the end.
    browsing.insert(QStringLiteral("browse"), true);
    browser.open(server.url(), browsing);
    // All three have to be settled before the signal. Otherwise the match might not exist yet, and
    // the expected count of one ended match would depend on timing.
    QVERIFY(ServerProcess::waitFor([&] { return a.got(QStringLiteral("welcome")) && b.got(QStringLiteral("welcome"))
                                                && browser.got(QStringLiteral("listing")); }, 10'000));

    server.signal(signalNumber);
    QCOMPARE(server.waitForExit(15'000), 0);
    // The server can be gone before this process has handled the last frames. The types and close
    // codes are complete only once each client's disconnected handler has run.
    QVERIFY(ServerProcess::waitFor([&] { return a.closed && b.closed && browser.closed; }, 5000));
    for (Player *p : {&a, &b}) {
        QVERIFY2(p->got(QStringLiteral("over")), qPrintable(p->types.join(QLatin1Char(','))));
        // 1001 is the WebSocket code for an endpoint that is going away, so a client can tell a
        // restart from a refusal or an error.
        QCOMPARE(p->closeCode, 1001);
        QCOMPARE(p->closeReason, QStringLiteral("The server is restarting."));
    }
    QVERIFY(!browser.got(QStringLiteral("over")));
    QCOMPARE(browser.closeCode, 1001);
    QCOMPARE(browser.closeReason, QStringLiteral("The server is restarting."));

    // The server has exited, so whatever it sent is already queued and one read is enough.
    QVERIFY(notify.read().contains("STOPPING=1"));
    QVERIFY2(server.badLines() == 0, qPrintable(server.badTexts().join(QString())));
    for (const QJsonObject &line : server.lines()) {
        QVERIFY(!line.value(QStringLiteral("ts")).toString().isEmpty());
        QVERIFY(QStringList({QStringLiteral("debug"), QStringLiteral("info"), QStringLiteral("warn"), QStringLiteral("error")})
                    .contains(line.value(QStringLiteral("level")).toString()));
    }
    QCOMPARE(server.last(QStringLiteral("signal")).value(QStringLiteral("signal")).toInt(), signalNumber);
    // Both players shared one match and the browsing client had none, so exactly one match is
    // ended.
    QCOMPARE(server.last(QStringLiteral("stopping")).value(QStringLiteral("matches_ended")).toInt(), 1);
    QVERIFY(server.hasEvent(QStringLiteral("stopped")));
}

void TestServerOps::healthAndMetrics()
{
    ServerProcess server;
    QVERIFY(server.start(kServer, baseArguments()));
    const HttpReply health = httpGet(server.port(), "/healthz");
    QCOMPARE(health.status, 200);
    QCOMPARE(QJsonDocument::fromJson(health.body).object().value(QStringLiteral("status")).toString(), QStringLiteral("ready"));
    QCOMPARE(httpGet(server.port(), "/nothing-here").status, 404);

    Player a;
    a.open(server.url(), guest(QStringLiteral("metrics-guest")));
    // Waiting for more than three snapshots makes sure the tick and snapshot histograms hold
    // observations before the scrape, so the checks for values above zero do not race the first
    // tick.
    QVERIFY(ServerProcess::waitFor([&] { return a.got(QStringLiteral("welcome")) && a.snapsAfterMark > 3; }, 10'000));

    const HttpReply scrape = httpGet(server.port(), "/metrics");
    QCOMPARE(scrape.status, 200);
    QVERIFY(scrape.contentType.startsWith("text/plain; version=0.0.4"));
    // Nothing in it says who plays.
    QVERIFY(!scrape.body.contains("metrics-guest"));
    QVERIFY(!scrape.body.contains("Ops "));
    QString error;
    const QJsonObject families = parsePrometheus(scrape.body, error);
    QVERIFY2(!families.isEmpty(), qPrintable(error));

    struct Expect {
        const char *family;
        const char *type;
    };
    // Families are looked up under the names the parser gives them. It drops "_total" from a
    // counter's family name, while the sample keeps it, as the sent bytes check below shows.
    for (const Expect &e : {Expect{"tessalor_server_connections", "gauge"}, Expect{"tessalor_server_matches", "gauge"},
                            Expect{"tessalor_server_rooms", "gauge"}, Expect{"tessalor_server_players", "gauge"},
                            Expect{"tessalor_server_sent_bytes", "counter"},
                            Expect{"tessalor_server_connections_refused", "counter"},
                            Expect{"tessalor_server_tick_seconds", "histogram"},
                            Expect{"tessalor_server_snapshot_bytes", "histogram"}})
        QVERIFY2(families.value(QLatin1String(e.family)).toObject().value(QStringLiteral("type")).toString()
                     == QLatin1String(e.type),
                 e.family);
    // The scrape arrives on the same port, yet the gauge must read 1: the player is counted and
    // the HTTP request asking for the number is not.
    QCOMPARE(sampleValue(families, QStringLiteral("tessalor_server_connections"), QStringLiteral("tessalor_server_connections")), 1.0);
    QCOMPARE(sampleValue(families, QStringLiteral("tessalor_server_matches"), QStringLiteral("tessalor_server_matches")), 1.0);
    QCOMPARE(sampleValue(families, QStringLiteral("tessalor_server_players"), QStringLiteral("tessalor_server_players"),
                         {{QStringLiteral("module"), kModule}}),
             1.0);
    QVERIFY(sampleValue(families, QStringLiteral("tessalor_server_sent_bytes"), QStringLiteral("tessalor_server_sent_bytes_total")) > 0);
    // Ticks ran: every one is in the +Inf bucket and the count agrees.
    const double ticks = sampleValue(families, QStringLiteral("tessalor_server_tick_seconds"),
                                     QStringLiteral("tessalor_server_tick_seconds_count"));
    QVERIFY(ticks > 0);
    QCOMPARE(sampleValue(families, QStringLiteral("tessalor_server_tick_seconds"), QStringLiteral("tessalor_server_tick_seconds_bucket"),
                         {{QStringLiteral("le"), QStringLiteral("+Inf")}}),
             ticks);
    QVERIFY(sampleValue(families, QStringLiteral("tessalor_server_snapshot_bytes"),
                        QStringLiteral("tessalor_server_snapshot_bytes_count")) > 0);

    // Stopping: the probe says so until the port closes.
    a.socket->close();
    // The player leaves before the signal, so here the server stops without anybody connected;
    // stopping with players is covered by stopsGracefullyOnSignal.
    QVERIFY(ServerProcess::waitFor([&] { return a.closed; }, 5000));
    server.signal(SIGTERM);
    QCOMPARE(server.waitForExit(15'000), 0);
}

void TestServerOps::servesTlsKeys_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("RSA") << QStringLiteral("rsa");
    QTest::newRow("P-256") << QStringLiteral("p256");
    QTest::newRow("Ed25519") << QStringLiteral("ed25519");
}

void TestServerOps::servesTlsKeys()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(makeCertificate(dir.path(), kind, QStringLiteral("server")));
    ServerProcess server;
    QVERIFY2(server.start(kServer, baseArguments() + QStringList{QStringLiteral("--cert"), dir.filePath(QStringLiteral("server.pem")),
                                                                  QStringLiteral("--key"), dir.filePath(QStringLiteral("server.key"))}),
             server.process().readAllStandardError().constData());
    // Passing a certificate and key is what turns the address from ws to wss.
    QVERIFY(server.url().startsWith(QStringLiteral("wss://")));
    Player a;
    a.open(server.url(), guest(QStringLiteral("tls")));
    QVERIFY(ServerProcess::waitFor([&] { return a.got(QStringLiteral("welcome")); }, 10'000));
    const QList<QSslCertificate> expected = QSslCertificate::fromPath(dir.filePath(QStringLiteral("server.pem")));
    // Player ignores certificate errors, so a finished handshake alone would not show which
    // certificate was served. The comparison ties it to the file made for this key kind.
    QCOMPARE(a.socket->sslConfiguration().peerCertificate(), expected.value(0));
}

void TestServerOps::reloadsCertificateOnHangup()
{
    QTemporaryDir dir;
    QVERIFY(makeCertificate(dir.path(), QStringLiteral("rsa"), QStringLiteral("first")));
    // The second pair differs in key type as well as in content, so the reload has to replace the
    // key and the certificate together.
    QVERIFY(makeCertificate(dir.path(), QStringLiteral("p256"), QStringLiteral("second")));
    // The server is given these two fixed paths, and the test changes what lies under them.
    const QString cert = dir.filePath(QStringLiteral("server.pem"));
    const QString key = dir.filePath(QStringLiteral("server.key"));
    QVERIFY(QFile::copy(dir.filePath(QStringLiteral("first.pem")), cert));
    QVERIFY(QFile::copy(dir.filePath(QStringLiteral("first.key")), key));
    ServerProcess server;
    QVERIFY(server.start(kServer, baseArguments() + QStringList{QStringLiteral("--cert"), cert, QStringLiteral("--key"), key}));

    Player before;
    before.open(server.url(), guest(QStringLiteral("before")));
    QVERIFY(ServerProcess::waitFor([&] { return before.got(QStringLiteral("welcome")); }, 10'000));

    // QFile::copy does not overwrite an existing file, so the old ones have to go first.
    QFile::remove(cert);
    QFile::remove(key);
    QVERIFY(QFile::copy(dir.filePath(QStringLiteral("second.pem")), cert));
    QVERIFY(QFile::copy(dir.filePath(QStringLiteral("second.key")), key));
    // Signalled only when both new files are in place; in between, the certificate and key would
    // not belong together.
    server.signal(SIGHUP);
    // The new connection has to wait for this event, or it could still be handed the first
    // certificate.
    QVERIFY(ServerProcess::waitFor([&] { return server.hasEvent(QStringLiteral("tls_reloaded")); }, 5000));

    Player after;
    after.open(server.url(), guest(QStringLiteral("after")));
    QVERIFY(ServerProcess::waitFor([&] { return after.got(QStringLiteral("welcome")); }, 10'000));
    QCOMPARE(after.socket->sslConfiguration().peerCertificate(),
             QSslCertificate::fromPath(dir.filePath(QStringLiteral("second.pem"))).value(0));
    // Nobody was dropped: the first player still gets snapshots.
    before.snapsAfterMark = 0;
    QVERIFY(ServerProcess::waitFor([&] { return before.snapsAfterMark > 3; }, 5000));
    QVERIFY(!before.closed);

    // A key that cannot be read keeps the one in use, and says so.
    QFile broken(key);
    // Only the key is spoiled; the certificate on disk is still the second one, so the pair can no
    // longer be loaded.
    QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("not a key\n");
    broken.close();
    server.signal(SIGHUP);
    QVERIFY(ServerProcess::waitFor([&] { return server.hasEvent(QStringLiteral("tls_reload_failed")); }, 5000));
    Player third;
    third.open(server.url(), guest(QStringLiteral("third")));
    // The key file is unusable by now, so this handshake can succeed only with the key the server
    // already holds in memory.
    QVERIFY(ServerProcess::waitFor([&] { return third.got(QStringLiteral("welcome")); }, 10'000));
    QCOMPARE(server.process().state(), QProcess::Running);
}

void TestServerOps::capsConnectionsPerAddress()
{
    ServerProcess server;
    QVERIFY(server.start(kServer, baseArguments() + QStringList{QStringLiteral("--max-per-address"), QStringLiteral("5")}));
    // A flood of idle connections from 127.0.0.1…
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    // The sockets stay in the vector because destroying one would close it and free its place
    // under the cap. They send nothing, so they are counted from the moment they connect.
    for (int i = 0; i < 12; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, server.port());
        idle.push_back(std::move(socket));
    }
    // …keeps five; the rest are closed by the server at once.
    QVERIFY(ServerProcess::waitFor([&] {
        // connectToHost leaves the unconnected state at once, so a socket found in it again has
        // been closed. Of 12 sockets 5 may stay, so exactly 7 must be closed; more would mean the
        // cap is too strict.
        return std::count_if(idle.begin(), idle.end(), [](const auto &s) { return s->state() == QAbstractSocket::UnconnectedState; }) == 7;
    }, 5000));
    QVERIFY(server.hasEvent(QStringLiteral("connection_refused")));
    QCOMPARE(server.last(QStringLiteral("connection_refused")).value(QStringLiteral("reason")).toString(), QStringLiteral("address"));
    // Another address is served: probe and play.
    QCOMPARE(httpGet(server.port(), "/healthz", QHostAddress(QStringLiteral("127.0.0.2"))).status, 200);
    QCOMPARE(httpGet(server.port(), "/healthz").status, 0);
    // Once the flood is gone, its address is served again.
    idle.clear();
    // Repeated because the server learns of the closed sockets only after a moment, and the first
    // probes may still be refused.
    QVERIFY(ServerProcess::waitFor([&] { return httpGet(server.port(), "/healthz").status == 200; }, 5000));
}

void TestServerOps::refusesBeyondDescriptorLimit()
{
    // The server runs with a hard limit of 110 descriptors (so the flood fits the listen backlog);
    // connections beyond its total cap are refused with a log line, and it keeps accepting once
    // they go.
    ServerProcess server;
    // Runs in the child between fork and exec, so the limit binds the server and not this test.
    // Soft and hard limits are equal, so an unprivileged server cannot raise its own.
    server.process().setChildProcessModifier([] {
        rlimit limit{110, 110};
        ::setrlimit(RLIMIT_NOFILE, &limit);
    });
    // The whole flood comes from one address. A cap per address well above its size makes sure the
    // total cap is the one that is reached.
    QVERIFY(server.start(kServer, baseArguments() + QStringList{QStringLiteral("--max-per-address"), QStringLiteral("1000")}));
    const QJsonObject listening = server.last(QStringLiteral("listening"));
    QCOMPARE(listening.value(QStringLiteral("descriptor_limit")).toInt(), 110);
    const int cap = listening.value(QStringLiteral("max_connections")).toInt();
    // The cap must stay under 46, which leaves more than 64 descriptors for other uses. It also
    // bounds the flood below: with a cap of 45 it would be 65 sockets.
    QVERIFY(cap > 0 && cap < 110 - 64);

    std::vector<std::unique_ptr<QTcpSocket>> flood;
    for (int i = 0; i < cap + 20; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, server.port());
        flood.push_back(std::move(socket));
    }
    const auto dropped = [&] {
        return std::count_if(flood.begin(), flood.end(), [](const auto &s) { return s->state() == QAbstractSocket::UnconnectedState; });
    };
    // At least 20, as that is how many sockets exceed the cap.
    QVERIFY(ServerProcess::waitFor([&] { return dropped() >= 20; }, 20'000));
    QCOMPARE(server.last(QStringLiteral("connection_refused")).value(QStringLiteral("reason")).toString(), QStringLiteral("capacity"));
    // Refusals must come from the cap, while descriptors are still free; a failing accept would
    // mean they had run out first.
    QVERIFY(!server.hasEvent(QStringLiteral("accept_failed")));
    // Once the flood has gone the server takes players again.
    flood.clear();
    QVERIFY(ServerProcess::waitFor([&] { return httpGet(server.port(), "/healthz").status == 200; }, 10'000));
    Player a;
    a.open(server.url(), guest(QStringLiteral("after-flood")));
    QVERIFY(ServerProcess::waitFor([&] { return a.got(QStringLiteral("welcome")); }, 10'000));
}

void TestServerOps::tellsAgones()
{
    SdkStandIn sdk;
    ServerProcess server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("AGONES_SDK_HTTP_PORT"), QString::number(sdk.port()));
    server.process().setProcessEnvironment(env);
    QVERIFY(server.start(kServer, baseArguments() + QStringList{QStringLiteral("--agones")}));
    // Waiting for the health call leaves time for the ready call before it; the next line checks
    // that ready came first.
    QVERIFY(ServerProcess::waitFor([&] { return sdk.requests.contains("POST /health"); }, 8000));
    QCOMPARE(sdk.requests.value(0), QByteArray("POST /ready"));
    QVERIFY(!sdk.requests.contains("POST /shutdown"));
    server.signal(SIGTERM);
    QCOMPARE(server.waitForExit(15'000), 0);
    // Shutdown must close the sequence: a health call recorded after it would fail here.
    QCOMPARE(sdk.requests.last(), QByteArray("POST /shutdown"));
    QVERIFY(!server.hasEvent(QStringLiteral("agones_call_failed")));
}

QTEST_MAIN(TestServerOps)
#include "test_server_ops.moc"

// The account service as an operator runs it: its own process on 127.0.0.1 with a SQLite
// database, stopped by a signal in the middle of sign-ups, probed and scraped outside its API
// root, logging JSON lines without secrets, holding idle floods to a cap per address.
#include "support/server_process.h"

#include <QJsonArray>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSslCertificate>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using tessalor::test::ServerProcess;

namespace {

// The path of the built program, set by the build. The macro must expand to a string literal for
// QStringLiteral to take it.
const QString kService = QStringLiteral(TESSALOR_ACCOUNTS_BIN);

// One raw HTTP exchange on its own connection, written at once and read as it comes.
struct Exchange {
    // The handlers set in start() hold this object's address, so an Exchange must not be moved
    // once started. The tests keep each one behind a unique_ptr, and a growing vector then moves
    // only the pointers.
    std::unique_ptr<QTcpSocket> socket = std::make_unique<QTcpSocket>();
    QByteArray received;
    // Set by a close as well as by an error, so that a wait for a refused connection ends at once
    // instead of running to its limit.
    bool gone = false;

    void start(quint16 port, const QByteArray &request, const QHostAddress &from = QHostAddress::LocalHost)
    {
        // Connected before the socket starts, so that no signal is missed. The handlers run only
        // while the waiting code lets events through.
        QObject::connect(socket.get(), &QTcpSocket::readyRead, [this] { received += socket->readAll(); });
        QObject::connect(socket.get(), &QTcpSocket::disconnected, [this] { gone = true; });
        QObject::connect(socket.get(), &QTcpSocket::errorOccurred, [this] { gone = true; });
        socket->bind(from);
        socket->connectToHost(QHostAddress::LocalHost, port);
        // Qt keeps the bytes until the connection is made.
        socket->write(request);
    }
    // The status of a whole answer (head and the body its Content-Length announces), else 0.
    int status() const
    {
        const qsizetype end = received.indexOf("\r\n\r\n");
        if (end < 0)
            return 0;
        const QByteArray head = received.left(end).toLower();
        const qsizetype at = head.indexOf("content-length:");
        // The value starts 15 characters in, after "content-length:", and runs to the CR. When it
        // is the head's last line there is no CR to find, the count turns negative and mid() takes
        // the rest.
        const int length = at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toInt();
        // The 4 is the blank line's CR LF CR LF. With a head of 100 bytes and a length of 20, an
        // answer is whole from 124 bytes on. Until then 0 is returned, which lets callers poll.
        if (received.size() < end + 4 + length)
            return 0;
        return received.mid(9, 3).toInt();
    }
    // Meaningful once status() is not 0; before that it may be cut short or, with nothing
    // received, empty.
    QByteArray body() const { return received.mid(received.indexOf("\r\n\r\n") + 4); }
};

QByteArray post(const QByteArray &path, const QByteArray &json, bool keepAlive = false)
{
    // The path is relative to the API root, unlike in get(), which takes a full path so that it
    // can also reach the probes outside that root. Without "Connection: close" an HTTP/1.1
    // connection stays open after the answer.
    return "POST /api/db/tessalor" + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
           "Content-Length: " + QByteArray::number(json.size()) + (keepAlive ? "\r\n\r\n" : "\r\nConnection: close\r\n\r\n") + json;
}

QByteArray get(const QByteArray &path)
{
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
}

// One exchange to its end (bounded).
std::unique_ptr<Exchange> exchange(quint16 port, const QByteArray &request,
                                   const QHostAddress &from = QHostAddress::LocalHost)
{
    auto e = std::make_unique<Exchange>();
    e->start(port, request, from);
    // Also returns when the time runs out. A status of 0 then covers both a slow answer and a
    // connection closed without one.
    ServerProcess::waitFor([&] { return e->status() != 0 || e->gone; }, 10'000);
    return e;
}

// Has the Prometheus client library for Python read the scrape, so the format is judged by a real
// reader and not by text searches. The result maps each family to its type and its samples, each a
// [name, labels, value] row. An empty object means failure, with Python's own message in error.
QJsonObject parsePrometheus(const QByteArray &text, QString &error)
{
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
    // The script reads its input to the end. Without this close it would wait for more until the
    // 20 seconds were over.
    python.closeWriteChannel();
    if (!python.waitForFinished(20'000) || python.exitCode() != 0) {
        error = QString::fromUtf8(python.readAllStandardError());
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// Gives the first sample that has the name and all the given labels; labels not asked for are
// ignored. With none it gives -1, which no count can be, so a metric that is missing is told apart
// from one that stands at 0.
double sampleValue(const QJsonObject &families, const QString &family, const QString &sample, const QJsonObject &labels = {})
{
    for (const QJsonValue &s : families.value(family).toObject().value(QStringLiteral("samples")).toArray()) {
        const QJsonArray row = s.toArray();
        if (row.at(0).toString() != sample)
            continue;
        const QJsonObject have = row.at(1).toObject();
        bool match = true;
        for (auto it = labels.begin(); it != labels.end(); ++it)
            match = match && have.value(it.key()) == it.value();
        if (match)
            return row.at(2).toDouble();
    }
    return -1;
}

// Port 0 lets the system choose, and the tests ask the process for the result. Each test declares
// the folder before the process, so that the process is gone before its database is removed.
QStringList serviceArguments(const QTemporaryDir &dir)
{
    // Every sign-up here comes from 127.0.0.1.
    return {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--db"),
            dir.filePath(QStringLiteral("accounts.sqlite")), QStringLiteral("--sign-ups-per-hour"), QStringLiteral("1000")};
}

} // namespace

// Each test starts a process of its own on a folder of its own, so a signal, a limit or a counter
// in one cannot touch another.
class TestAccountsOps : public QObject {
    Q_OBJECT

private slots:
    void stopAnswersEverySignUpInFlight();
    void healthMetricsAndLogs();
    void idleFloodLeavesOthersServed();
    void reloadsCertificateOnHangup();
};

// Opens 40 sign-ups, stops the service once it holds them all, then compares two sets of e-mails:
// those answered with 200 and those found in the database.
void TestAccountsOps::stopAnswersEverySignUpInFlight()
{
    QTemporaryDir dir;
    ServerProcess service;
    QVERIFY(service.start(kService, serviceArguments(dir)));
    const quint16 port = service.port();

    // Sign-ups on connections kept open, so the service's own gauge shows when it holds them all.
    constexpr int kSignUps = 40;
    std::vector<std::unique_ptr<Exchange>> signUps;
    for (int i = 0; i < kSignUps; ++i) {
        auto e = std::make_unique<Exchange>();
        const QByteArray body = "{\"email\":\"stop" + QByteArray::number(i) + "@example.org\",\"password\":\"correct horse "
                                + QByteArray::number(i) + "\"}";
        // Kept open on purpose: a sign-up answered early would otherwise close and drop out of the
        // gauge, and the wait below might never see all of them.
        e->start(port, post("/auth/register", body, true));
        signUps.push_back(std::move(e));
    }
    const auto connections = [&] {
        const QByteArray text = exchange(port, get("/metrics"))->body();
        // The line break in front and the space behind match the sample line alone, not the
        // comment lines about the metric or a longer name.
        const QByteArray name = "\ntessalor_accounts_connections ";
        const qsizetype at = text.indexOf(name);
        // The search for the line's end starts at at + 1, past the line break that the name itself
        // begins with. "\ntessalor_accounts_connections 41\n" gives 41; a failed scrape gives 0,
        // so the caller simply tries again.
        return at < 0 ? 0 : text.mid(at + name.size(), text.indexOf('\n', at + 1) - at - name.size()).trimmed().toInt();
    };
    // Every sign-up's connection taken in (and the scrape's own), some perhaps answered already.
    QVERIFY(ServerProcess::waitFor([&] { return connections() >= kSignUps + 1; }, 20'000));
    service.signal(SIGTERM);
    // The statuses are read only after the exit, when no further answer can come.
    QCOMPARE(service.waitForExit(30'000), 0);

    // Each one was answered: signed up, or told the service is restarting.
    QSet<QString> answered;
    for (int i = 0; i < kSignUps; ++i) {
        const int status = signUps[i]->status();
        // A 0 fails here too: it is a sign-up that was dropped or cut off without a whole answer.
        QVERIFY2(status == 200 || status == 503, signUps[i]->received.constData());
        if (status == 200)
            answered.insert(QStringLiteral("stop%1@example.org").arg(i));
    }
    // The number in flight is only printed, since it depends on how fast the machine hashed before
    // the signal came.
    qInfo("%d signed up, %d told to come back; %d in flight at the signal", static_cast<int>(answered.size()),
          kSignUps - static_cast<int>(answered.size()),
          service.last(QStringLiteral("stopping")).value(QStringLiteral("in_flight")).toInt());

    // Every answered sign-up is in the database, and nobody is in it without an answer.
    QSet<QString> stored;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(dir.filePath(QStringLiteral("accounts.sqlite")));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("SELECT email FROM users")));
        while (q.next())
            stored.insert(q.value(0).toString());
        db.close();
    }
    // Comes after the inner block, because Qt warns of a connection still in use while a query or
    // a database handle for it lives.
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    // Fails both ways: an e-mail only in answered was promised but lost, one only in stored was
    // saved although its client was told to come back.
    QCOMPARE(stored, answered);
}

// Sends a known set of requests and expects exact counts, so a request added before the scrape
// changes the numbers below.
void TestAccountsOps::healthMetricsAndLogs()
{
    QTemporaryDir dir;
    ServerProcess service;
    // At debug level, so that the search for secrets at the end covers the debug lines too.
    QVERIFY(service.start(kService, serviceArguments(dir) + QStringList{QStringLiteral("--log-level"), QStringLiteral("debug")}));
    const quint16 port = service.port();

    const auto health = exchange(port, get("/healthz"));
    QCOMPARE(health->status(), 200);
    QCOMPARE(QJsonDocument::fromJson(health->body()).object().value(QStringLiteral("status")).toString(), QStringLiteral("ready"));

    const QByteArray password = "a secret nobody logs";
    const QByteArray email = "metrics@example.org";
    const QByteArray good = "{\"email\":\"" + email + "\",\"password\":\"" + password + "\"}";
    const QByteArray bad = "{\"email\":\"" + email + "\",\"password\":\"wrong password\"}";
    const auto signUp = exchange(port, post("/auth/register", good));
    QCOMPARE(signUp->status(), 200);
    const QByteArray token = QJsonDocument::fromJson(signUp->body()).object().value(QStringLiteral("token")).toString().toUtf8();
    QVERIFY(!token.isEmpty());
    // This one wrong password is behind three later checks: the 401 count, the sign-in failure
    // count and the logged refusal.
    QCOMPARE(exchange(port, post("/auth/login", bad))->status(), 401);
    QCOMPARE(exchange(port, post("/auth/login", good))->status(), 200);
    // Written out by hand because get() has no place for an Authorization header.
    const QByteArray me = "GET /api/db/tessalor/auth/me HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token + "\r\nConnection: close\r\n\r\n";
    QCOMPARE(exchange(port, me)->status(), 200);

    const auto scrape = exchange(port, get("/metrics"));
    QCOMPARE(scrape->status(), 200);
    QVERIFY(!scrape->body().contains(email));
    QString error;
    const QJsonObject families = parsePrometheus(scrape->body(), error);
    QVERIFY2(!families.isEmpty(), qPrintable(error));
    // The Python parser files a counter under its name without "_total", while its samples keep
    // the ending, so a lookup needs both names.
    const QString requests = QStringLiteral("tessalor_accounts_requests");
    const QString total = QStringLiteral("tessalor_accounts_requests_total");
    QCOMPARE(families.value(requests).toObject().value(QStringLiteral("type")).toString(), QStringLiteral("counter"));
    QCOMPARE(sampleValue(families, requests, total, {{QStringLiteral("route"), QStringLiteral("/auth/register")}, {QStringLiteral("status"), QStringLiteral("200")}}), 1.0);
    QCOMPARE(sampleValue(families, requests, total, {{QStringLiteral("route"), QStringLiteral("/auth/login")}, {QStringLiteral("status"), QStringLiteral("401")}}), 1.0);
    QCOMPARE(sampleValue(families, requests, total, {{QStringLiteral("route"), QStringLiteral("/auth/login")}, {QStringLiteral("status"), QStringLiteral("200")}}), 1.0);
    QCOMPARE(sampleValue(families, requests, total, {{QStringLiteral("route"), QStringLiteral("/auth/me")}, {QStringLiteral("status"), QStringLiteral("200")}}), 1.0);
    QCOMPARE(sampleValue(families, QStringLiteral("tessalor_accounts_sign_in_failures"), QStringLiteral("tessalor_accounts_sign_in_failures_total")), 1.0);
    // Expecting 0 also proves that the counter is there before the first error, as a missing one
    // would give -1.
    QCOMPARE(sampleValue(families, QStringLiteral("tessalor_accounts_database_errors"), QStringLiteral("tessalor_accounts_database_errors_total")), 0.0);
    QCOMPARE(families.value(QStringLiteral("tessalor_accounts_request_seconds")).toObject().value(QStringLiteral("type")).toString(),
             QStringLiteral("histogram"));
    // The four are the sign-up, the two sign-ins and the call to /auth/me. The health probe before
    // them is not counted.
    QCOMPARE(sampleValue(families, QStringLiteral("tessalor_accounts_request_seconds"), QStringLiteral("tessalor_accounts_request_seconds_count")), 4.0);
    // The API root is not where probes live, and probes are not API routes.
    QCOMPARE(exchange(port, get("/api/db/tessalor/healthz"))->status(), 404);

    service.signal(SIGTERM);
    QCOMPARE(service.waitForExit(15'000), 0);
    QVERIFY2(service.badLines() == 0, qPrintable(service.badTexts().join(QString())));
    // The refusal is logged, with its route; no password, token or e-mail ever is.
    QCOMPARE(service.last(QStringLiteral("request_refused")).value(QStringLiteral("route")).toString(), QStringLiteral("/auth/login"));
    QVERIFY(service.hasEvent(QStringLiteral("stopped")));
    // Taken after the exit, so that the lines written while stopping are searched as well. The raw
    // bytes are searched, so a secret would be found in whichever field it stood.
    const QByteArray all = service.rawOutput();
    QVERIFY(!all.contains(password));
    QVERIFY(!all.contains(token));
    QVERIFY(!all.contains(email));
}

// Thirty connections that send nothing meet a cap of 8, so 8 are held and 30 - 8 = 22 are closed.
void TestAccountsOps::idleFloodLeavesOthersServed()
{
    QTemporaryDir dir;
    ServerProcess service;
    QVERIFY(service.start(kService, serviceArguments(dir) + QStringList{QStringLiteral("--max-per-address"), QStringLiteral("8")}));
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 30; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, service.port());
        idle.push_back(std::move(socket));
    }
    QVERIFY(ServerProcess::waitFor([&] {
        return std::count_if(idle.begin(), idle.end(), [](const auto &s) { return s->state() == QAbstractSocket::UnconnectedState; }) == 22;
    }, 10'000));
    QCOMPARE(service.last(QStringLiteral("connection_refused")).value(QStringLiteral("reason")).toString(), QStringLiteral("address"));
    // Another loopback address has its own count and is served while the flood still holds its
    // eight places.
    QCOMPARE(exchange(service.port(), get("/healthz"), QHostAddress(QStringLiteral("127.0.0.2")))->status(), 200);
    // From the flood's own address even a proper request is closed without an answer. This must
    // run before the idle sockets are let go.
    QCOMPARE(exchange(service.port(), get("/healthz"))->status(), 0);
    idle.clear();
    // The service learns of the closed sockets in its own time, so the probe is repeated until a
    // place is free.
    QVERIFY(ServerProcess::waitFor([&] { return exchange(service.port(), get("/healthz"))->status() == 200; }, 10'000));
}

// A certificate and key made with openssl: "rsa" or "ed25519".
bool makeCertificate(const QString &dir, const QString &kind, const QString &stem)
{
    // Any kind other than "rsa" gives an Ed25519 key, which has no size to choose.
    const QStringList keyArgs = kind == QLatin1String("rsa")
                                    ? QStringList{QStringLiteral("-algorithm"), QStringLiteral("RSA"), QStringLiteral("-pkeyopt"),
                                                  QStringLiteral("rsa_keygen_bits:2048")}
                                    : QStringList{QStringLiteral("-algorithm"), QStringLiteral("ED25519")};
    const QString key = dir + QLatin1Char('/') + stem + QStringLiteral(".key");
    const QString cert = dir + QLatin1Char('/') + stem + QStringLiteral(".pem");
    QProcess openssl;
    // The key comes first because the certificate below is made from it.
    openssl.start(QStringLiteral("openssl"), QStringList{QStringLiteral("genpkey")} + keyArgs + QStringList{QStringLiteral("-out"), key});
    if (!openssl.waitForFinished(30'000) || openssl.exitCode() != 0)
        return false;
    // With -x509 openssl writes a self-signed certificate instead of a request for one. The stem
    // becomes its subject, so "first" and "second" can be told apart.
    openssl.start(QStringLiteral("openssl"), {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-key"), key,
                                              QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("2"),
                                              QStringLiteral("-subj"), QStringLiteral("/CN=") + stem});
    return openssl.waitForFinished(30'000) && openssl.exitCode() == 0;
}

// The certificate the service shows a new HTTPS connection (null when the handshake fails).
QSslCertificate servedCertificate(quint16 port)
{
    QSslSocket socket;
    // The test certificates are self-signed, so checking them against the system's authorities
    // would end the handshake.
    socket.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForEncrypted(10'000))
        return QSslCertificate();
    return socket.peerCertificate();
}

void TestAccountsOps::reloadsCertificateOnHangup()
{
    // Starts on an RSA key, is given an Ed25519 one: both read, new connections get the new one
    // while the one already open goes on.
    QTemporaryDir dir;
    QVERIFY(makeCertificate(dir.path(), QStringLiteral("rsa"), QStringLiteral("first")));
    QVERIFY(makeCertificate(dir.path(), QStringLiteral("ed25519"), QStringLiteral("second")));
    // The service is given these two paths once. Later the files behind them are swapped, so the
    // reload has to read the same paths again.
    const QString cert = dir.filePath(QStringLiteral("tls.pem"));
    const QString key = dir.filePath(QStringLiteral("tls.key"));
    QVERIFY(QFile::copy(dir.filePath(QStringLiteral("first.pem")), cert));
    QVERIFY(QFile::copy(dir.filePath(QStringLiteral("first.key")), key));
    ServerProcess service;
    QVERIFY(service.start(kService, serviceArguments(dir) + QStringList{QStringLiteral("--cert"), cert, QStringLiteral("--key"), key}));
    QVERIFY(service.url().startsWith(QStringLiteral("https://")));
    QCOMPARE(servedCertificate(service.port()), QSslCertificate::fromPath(dir.filePath(QStringLiteral("first.pem"))).value(0));

    QSslSocket open;
    open.setPeerVerifyMode(QSslSocket::VerifyNone);
    open.connectToHostEncrypted(QStringLiteral("127.0.0.1"), service.port());
    // The handshake is finished before the swap, so this connection runs on the first certificate.
    QVERIFY(open.waitForEncrypted(10'000));

    // QFile::copy() does not overwrite, so the old files must go first. The signal is sent only
    // when both new ones are in place, so the service never reads a certificate with the other
    // one's key.
    QFile::remove(cert);
    QFile::remove(key);
    QVERIFY(QFile::copy(dir.filePath(QStringLiteral("second.pem")), cert));
    QVERIFY(QFile::copy(dir.filePath(QStringLiteral("second.key")), key));
    service.signal(SIGHUP);
    // A signal returns before it is acted on. Without this wait the next connection could still be
    // shown the first certificate.
    QVERIFY(ServerProcess::waitFor([&] { return service.hasEvent(QStringLiteral("tls_reloaded")); }, 5000));
    QCOMPARE(servedCertificate(service.port()), QSslCertificate::fromPath(dir.filePath(QStringLiteral("second.pem"))).value(0));

    // The connection from before still gets its answer.
    open.write("GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    QVERIFY(ServerProcess::waitFor([&] {
        // Gathers across the polls, since the head may arrive in pieces.
        answer += open.readAll();
        return answer.contains("\r\n\r\n");
    }, 5000));
    QVERIFY(answer.startsWith("HTTP/1.1 200"));
    // SIGHUP ends a process that does not handle it, so this shows that the service took it as a
    // reload and went on.
    QCOMPARE(service.process().state(), QProcess::Running);
}

QTEST_MAIN(TestAccountsOps)
#include "test_accounts_ops.moc"

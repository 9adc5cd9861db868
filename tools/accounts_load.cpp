// Load on the account service, bounded in count and time, on 127.0.0.1 only:
//   accounts_load [--postgres SETTINGS] [--clients 50] [--requests 4000] [--logins 40]
//
// Starts the service in this process (SQLite in a temporary folder; PostgreSQL too when given
// settings of an empty database) at the production Argon2id cost and measures:
//   - the cost of one password hash, and sign-ins per second (bound by that cost);
//   - authenticated profile reads and leaderboard reads (200 rows, players expanded) per second
//     with 50 clients on kept connections, and their latency (median, 99th percentile);
//   - as the baseline of the same run, the same clients on a request the service answers
//     without touching the database (an unknown path).

#include "accounts/account_service.h"
#include "accounts/passwords.h"
#include "accounts/service_fixture.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace tessalor::accounts;

namespace {

// The tally of one runLoad call. latencyMs gains one entry per complete answer, whatever its
// status, so its size equals answered; a dropped connection raises failed alone.
struct LoadResult {
    int answered = 0;
    int failed = 0; // answers outside 2xx (or, for the baseline, other than 404)
    double seconds = 0;
    std::vector<double> latencyMs;

    // Nearest-rank lookup on a sorted copy, so latencyMs keeps its order of arrival. With 40
    // samples, p = 0.99 gives 39.6, cut to index 39, the largest; p = 0.5 gives index 20. The min
    // keeps p = 1 inside the vector, and the early return protects size() - 1 from wrapping round
    // at zero.
    double percentile(double p) const
    {
        if (latencyMs.empty())
            return 0;
        std::vector<double> sorted = latencyMs;
        std::sort(sorted.begin(), sorted.end());
        const size_t i = std::min(sorted.size() - 1, static_cast<size_t>(p * static_cast<double>(sorted.size())));
        return sorted[i];
    }
};

// `clients` connections, each sending its next request as soon as the last one is answered,
// until `total` requests are answered or `limitSeconds` pass.
LoadResult runLoad(quint16 port, int clients, int total, double limitSeconds, int expectedStatus,
                   const std::function<QByteArray(int)> &request)
{
    LoadResult result;
    QEventLoop loop;
    QElapsedTimer clock;
    int issued = 0;
    // Each client has one request in flight at a time, so a single timer and a single buffer per
    // connection are enough.
    struct Client {
        QTcpSocket socket;
        QByteArray buffer;
        QElapsedTimer sent;
    };
    // The slots below keep raw Client pointers. They stay valid while the vector grows, because
    // growing moves the unique_ptrs and not the clients.
    std::vector<std::unique_ptr<Client>> pool;
    // Requests are counted when issued, not when answered. Otherwise, with 50 clients near the
    // end, up to 49 requests beyond the total would still go out. Clients that find the total
    // already issued stay connected and idle.
    auto sendNext = [&](Client &c) {
        if (issued >= total)
            return;
        c.sent.start();
        c.socket.write(request(issued++));
    };
    // The clock starts before the connections are made, so their setup counts towards seconds and
    // the printed rate, but not towards the latencies, which start at each write.
    clock.start();
    for (int i = 0; i < clients; ++i) {
        pool.push_back(std::make_unique<Client>());
        Client *c = pool.back().get();
        QObject::connect(&c->socket, &QTcpSocket::connected, &loop, [&, c] { sendNext(*c); });
        QObject::connect(&c->socket, &QTcpSocket::readyRead, &loop, [&, c] {
            c->buffer += c->socket.readAll();
            // TCP may deliver an answer in pieces, so the buffer is parsed only once it holds the
            // whole header and body; until then the slot returns and waits for the next readyRead.
            for (;;) {
                const qsizetype end = c->buffer.indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const qsizetype at = c->buffer.indexOf("Content-Length: ");
                const qsizetype eol = c->buffer.indexOf("\r\n", at);
                // 16 is the length of "Content-Length: ". A match beyond the blank line belongs to
                // the body, not this header, so the length is then taken as 0.
                const qsizetype length = at < 0 || at > end ? 0 : c->buffer.mid(at + 16, eol - at - 16).toLongLong();
                if (c->buffer.size() < end + 4 + length)
                    return;
                // "HTTP/1.1 " is nine characters long, so the three digits of the status start at
                // offset 9.
                const int status = c->buffer.mid(9, 3).toInt();
                c->buffer.remove(0, end + 4 + length);
                result.latencyMs.push_back(static_cast<double>(c->sent.nsecsElapsed()) / 1e6);
                ++result.answered;
                if (status != expectedStatus)
                    ++result.failed;
                // An answer with the wrong status still counts as answered, so a run of nothing
                // but errors ends here as well, instead of waiting for the time limit.
                if (result.answered >= total) {
                    loop.quit();
                    return;
                }
                sendNext(*c);
            }
        });
        // A dropped client does not reconnect, and its unanswered request is not issued again. The
        // total is then out of reach, and the run lasts until the timer below ends it.
        QObject::connect(&c->socket, &QTcpSocket::disconnected, &loop, [&] { ++result.failed; });
        c->socket.connectToHost(QHostAddress::LocalHost, port);
    }
    QTimer::singleShot(static_cast<int>(limitSeconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    result.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    // Closing the sockets below must not count as failures.
    for (auto &c : pool)
        QObject::disconnect(&c->socket, nullptr, &loop, nullptr);
    return result;
}

// The rate covers all answers, including those with an unexpected status; the suffix with the
// failures appears only when there are some. The flush shows each row at once even when the output
// goes to a pipe, as the next run can take a minute.
void print(const char *what, const LoadResult &r)
{
    std::printf("  %-44s %6d in %6.2f s = %8.1f /s   p50 %7.2f ms   p99 %7.2f ms%s\n", what,
                r.answered, r.seconds, r.answered / r.seconds, r.percentile(0.5), r.percentile(0.99),
                r.failed ? qPrintable(QStringLiteral("   (%1 failed)").arg(r.failed)) : "");
    std::fflush(stdout);
}

// The target goes into the request line as it is, so callers must percent-encode it first. There
// is no Connection header: HTTP/1.1 keeps the connection open by default, which runLoad relies on
// to send the next request.
QByteArray get(const QByteArray &target, const QByteArray &token = {})
{
    QByteArray out = "GET /api/db/tessalor" + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!token.isEmpty())
        out += "Authorization: Bearer " + token + "\r\n";
    return out + "\r\n";
}

// Players with profiles and league rows written straight into the store (their passwords are
// never used), and one real account whose sign-ins are measured.
bool seed(const StoreConfig &config, int players, QString run, QByteArray *token, QString *profileId)
{
    QString error;
    auto store = AccountStore::open(config, &error);
    if (!store) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    const Collection &profiles = collection(CollectionId::profiles);
    const Collection &stats = collection(CollectionId::stats);
    for (int i = 0; i < players; ++i) {
        // The run id in the address keeps these users apart from those of another run on the same
        // database.
        User user{newId(), QStringLiteral("p%1-%2@example.org").arg(i).arg(run), QStringLiteral("user"),
                  "unused", AccountStore::now()};
        store->insertUser(user, user.email);
        const QString pid = newId();
        Json profile = {{"id", pid.toStdString()}, {"_owner", user.id.toStdString()},
                        {"display_name", QStringLiteral("Player %1").arg(i).toStdString()},
                        {"friends", Json::array()}};
        store->insertRecord(profiles, profile);
        // Wins repeat every seven players, so the board's second sort key has work to do: players
        // 1 and 8 both have 1 win, but 13 and 4 kills. The player field holds the profile id that
        // expand=player follows.
        Json row = {{"id", newId().toStdString()}, {"_owner", user.id.toStdString()},
                    {"player", pid.toStdString()}, {"league", "elite"},
                    {"wins", i % 7}, {"games", 10}, {"kills", (i * 13) % 50},
                    {"kill_score", i * 3}, {"hexes", 100 + i}, {"duration", 600}};
        store->insertRecord(stats, row);
        if (i == 0) {
            *profileId = pid;
            // The store gets only the digest, while the caller gets the token itself, which the
            // reads send as their bearer token. Only the first player has one.
            const QString t = newToken();
            store->insertToken(tokenDigest(t), user.id);
            *token = t.toUtf8();
        }
    }
    return true;
}

// Seeds the store, starts the service on it and runs the loads in turn. Returns 1 if seeding,
// starting or registering fails. Failed requests in the later runs appear only in their printed
// rows and leave the result at 0.
int measure(const char *backend, AccountServiceOptions options, int clients, int requests, int logins)
{
    std::printf("%s\n", backend);
    const QString run = newId();
    QByteArray token;
    QString profileId;
    // 200 players match the perPage=200 of the leaderboard request, so one page returns every
    // seeded row.
    if (!seed(options.store, 200, run, &token, &profileId))
        return 1;
    testing::RunningService service(options);
    if (!service.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(service.error()));
        return 1;
    }
    const quint16 port = service.port();

    // One account at the production cost, then sign-ins with as many at once as there are cores.
    const QByteArray email = "load-" + run.toUtf8() + "@example.org";
    const QByteArray credentials = "{\"email\":\"" + email + "\",\"password\":\"correct horse battery\"}";
    // Registration and sign-in send the same body, so the sign-ins use exactly the account
    // registered first.
    auto post = [&](const char *path) {
        return "POST /api/db/tessalor" + QByteArray(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
               "Content-Type: application/json\r\nContent-Length: " +
               QByteArray::number(credentials.size()) + "\r\n\r\n" + credentials;
    };
    const LoadResult registered = runLoad(port, 1, 1, 30, 200, [&](int) { return post("/auth/register"); });
    // A timeout leaves both counters at 0, so testing failed alone would miss it.
    if (registered.failed || registered.answered != 1) {
        std::fprintf(stderr, "  the measured account could not be registered\n");
        return 1;
    }
    const int threads = std::max(1, QThread::idealThreadCount());
    print(qPrintable(QStringLiteral("sign-ins (%1 at once)").arg(threads)),
          runLoad(port, threads, logins, 60, 200, [&](int) { return post("/auth/login"); }));

    // The read requests are built once, before the runs, so that building and encoding them takes
    // no time from the measurement.
    const QByteArray profile = get("/collections/profiles/records/" + profileId.toUtf8(), token);
    const QByteArray board = get("/collections/stats/records?filter=" +
                                     QUrl::toPercentEncoding(QStringLiteral("league = \"elite\"")) +
                                     "&sort=-wins,-kills&perPage=200&expand=player",
                                 token);
    // Carries the same token as the reads, so the requests differ in their target only. Here 404
    // is the expected status and does not count as a failure.
    const QByteArray unknown = get("/nothing-here", token);
    const QString c = QString::number(clients);
    print(qPrintable(QStringLiteral("baseline: unrouted request (%1 clients)").arg(c)),
          runLoad(port, clients, requests, 60, 404, [&](int) { return unknown; }));
    print(qPrintable(QStringLiteral("profile reads (%1 clients)").arg(c)),
          runLoad(port, clients, requests, 60, 200, [&](int) { return profile; }));
    // 4000 requests become 1000 here. The max matters below 4, where the division gives 0: nothing
    // would be sent and the run would sit out its 60 seconds.
    print(qPrintable(QStringLiteral("leaderboard reads, 200 rows (%1 clients)").arg(c)),
          runLoad(port, clients, std::max(1, requests / 4), 60, 200, [&](int) { return board; }));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser args;
    args.addHelpOption();
    const QCommandLineOption postgres(QStringLiteral("postgres"),
                                      QStringLiteral("Also measure on this (empty) PostgreSQL database."),
                                      QStringLiteral("settings"));
    const QCommandLineOption clients(QStringLiteral("clients"), QStringLiteral("Concurrent readers."),
                                     QStringLiteral("n"), QStringLiteral("50"));
    const QCommandLineOption requests(QStringLiteral("requests"), QStringLiteral("Profile reads (a quarter as many leaderboard reads)."),
                                      QStringLiteral("n"), QStringLiteral("4000"));
    const QCommandLineOption logins(QStringLiteral("logins"), QStringLiteral("Sign-ins."),
                                    QStringLiteral("n"), QStringLiteral("40"));
    args.addOptions({postgres, clients, requests, logins});
    args.process(app);
    // toInt gives 0 for text that is not a number, which the clamp turns into 1; 9000 clients
    // become 500.
    const int nClients = std::clamp(args.value(clients).toInt(), 1, 500);
    const int nRequests = std::clamp(args.value(requests).toInt(), 1, 100000);
    const int nLogins = std::clamp(args.value(logins).toInt(), 1, 1000);

    if (!initialiseCrypto())
        return 1;
    AccountServiceOptions options; // production Argon2id cost
    {
        QElapsedTimer clock;
        clock.start();
        const int hashes = 5;
        for (int i = 0; i < hashes; ++i)
            hashPassword("correct horse battery", options.hashCost);
        std::printf("Argon2id at %zu MiB, %llu passes: %.1f ms per hash (one thread, %d hashes)\n",
                    options.hashCost.memoryKiB / 1024,
                    static_cast<unsigned long long>(options.hashCost.passes),
                    static_cast<double>(clock.nsecsElapsed()) / 1e6 / hashes, hashes);
    }
    // Must outlive both measure calls, since its destructor deletes the folder with the database
    // in it.
    QTemporaryDir dir;
    options.store.sqlitePath = dir.filePath(QStringLiteral("accounts.sqlite"));
    int failed = measure("SQLite (WAL)", options, nClients, nRequests, nLogins);
    if (args.isSet(postgres)) {
        // A fresh StoreConfig drops the SQLite path, leaving the PostgreSQL settings as the only
        // store named.
        options.store = StoreConfig{};
        options.store.postgres = args.value(postgres);
        failed += measure("PostgreSQL", options, nClients, nRequests, nLogins);
    }
    // The exit code is the number of backends that could not be measured: 0, 1 or 2. A failure on
    // SQLite does not keep PostgreSQL from being tried.
    return failed;
}

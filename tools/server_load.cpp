// Load on one game-server process: starts tessalor-server on 127.0.0.1 with an ephemeral port,
// opens N headless clients that join matches and steer at random, and reports the server's tick
// times, missed ticks, processor share and memory, and the bytes each client receives.
//
//   server_load --clients 500 --seconds 15
//
// The server is measured over one whole statistics period of --seconds that starts once every
// client is in a match; the run ends after that period (bounded: at most 120 s a period).
#include "match/game_board.h"
#include "sim/hex_input.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <numbers>
#include <unistd.h>
#include <vector>

using namespace tessalor;

namespace {

// One simulated player. The socket's handlers update bytes and welcomed through a raw pointer, and
// the statistics handler in main reads them, all on the one event-loop thread, so no lock is
// needed. welcomed is never set back, so a client that drops later still counts as having joined.
struct LoadClient {
    std::unique_ptr<QWebSocket> socket;
    // Sum of QString lengths of the text messages received, which equals bytes for ASCII text;
    // WebSocket framing is not counted.
    std::int64_t bytes = 0;
    bool welcomed = false;
};

// utime + stime of a process, in seconds.
double cpuSeconds(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = f.readAll();
    // The process name sits in parentheses and may itself hold spaces or ")", so splitting starts
    // two characters after the last ")". Index 0 is then field 3, which puts field 14 at index 11
    // and field 15 at index 12.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // Fields after the name start at "state" (field 3); utime and stime are fields 14 and 15.
    if (fields.size() < 13)
        return 0;
    // The kernel reports these times in clock ticks; with 100 ticks a second, 250 + 50 ticks
    // become 3 seconds.
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    return (fields[11].toDouble() + fields[12].toDouble()) / ticks;
}

// Seconds the process has spent runnable but waiting for a processor (all its threads).
double waitSeconds(qint64 pid)
{
    double total = 0;
    const QString dir = QStringLiteral("/proc/%1/task").arg(pid);
    // Each thread has its own schedstat, whose second number is the nanoseconds spent waiting on a
    // run queue. A thread that ends between the listing and the open is skipped.
    for (const QString &task : QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(dir + QLatin1Char('/') + task + QStringLiteral("/schedstat"));
        if (f.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> fields = f.readAll().trimmed().split(' ');
            if (fields.size() >= 2)
                total += fields[1].toDouble() / 1e9;
        }
    }
    // Being a sum over threads, this can grow faster than the wall clock: four threads waiting
    // through one second add four.
    return total;
}

// Value of one line of the status file with its tabs and padding collapsed, such as "1234 kB";
// empty if the process is gone or has no such field. The colon in the comparison stops a name from
// matching a longer one that begins the same way.
QByteArray statusField(qint64 pid, const QByteArray &name)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).simplified();
    return {};
}

QByteArray loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}

// The baseline: one plain pass over the cells of a 60 × 45 board, in nanoseconds (median of 201).
double cellPassNs()
{
    GameBoard board(60, 45);
    // Gives every third cell, 900 of the 2700, an owner from 0 to 9; the others keep what the
    // board's constructor gave them.
    for (std::size_t i = 0; i < board.cells.size(); i += 3)
        board.cells[i] = static_cast<std::int64_t>(i % 10);
    std::vector<double> times;
    // Writing each result to a volatile keeps the optimiser from dropping the counting loop, whose
    // sum is otherwise unused.
    volatile std::int64_t sink = 0;
    for (int run = 0; run < 201; ++run) {
        QElapsedTimer t;
        t.start();
        std::int64_t owned = 0;
        for (int rep = 0; rep < 100; ++rep)
            for (const std::int64_t c : board.cells)
                owned += c >= 0 ? 1 : 0;
        sink = sink + owned;
        // One timing covers 100 passes, so that a single short pass does not drown in the clock's
        // resolution; the division brings it back to one pass.
        times.push_back(static_cast<double>(t.nsecsElapsed()) / 100.0);
    }
    // Only the middle element has to be in its place: of 201 timings, index 100 has 100 on either
    // side. The median shrugs off runs that were interrupted.
    std::nth_element(times.begin(), times.begin() + 100, times.end());
    return times[100];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Load on one tessalor-server process (127.0.0.1 only)."));
    parser.addHelpOption();
    const QCommandLineOption clientsOpt(QStringLiteral("clients"), QStringLiteral("Clients (default 10, at most 2000)."), QStringLiteral("N"), QStringLiteral("10"));
    const QCommandLineOption secondsOpt(QStringLiteral("seconds"), QStringLiteral("Measured period (default 15, at most 120)."), QStringLiteral("S"), QStringLiteral("15"));
    const QCommandLineOption moduleOpt(QStringLiteral("module"), QStringLiteral("Module the clients join."), QStringLiteral("ID"), QStringLiteral("tessalor.conquest.novice"));
    const QCommandLineOption serverOpt(QStringLiteral("server"), QStringLiteral("The server executable (default: tessalor-server at the build root)."), QStringLiteral("PATH"));
    parser.addOptions({clientsOpt, secondsOpt, moduleOpt, serverOpt});
    parser.process(app);

    // Text that is not a number parses as 0 and is raised to the lower bound. At least one client
    // also keeps the per-client list in the report from being empty.
    const int clientCount = std::clamp(parser.value(clientsOpt).toInt(), 1, 2000);
    const int seconds = std::clamp(parser.value(secondsOpt).toInt(), 2, 120);
    const QString module = parser.value(moduleOpt);
    const QString serverPath = parser.isSet(serverOpt) ? parser.value(serverOpt)
                                                       : QCoreApplication::applicationDirPath() + QStringLiteral("/../tessalor-server");

    // Both baselines are taken before the server and clients exist, so their work cannot colour
    // the figures.
    const double baselineNs = cellPassNs();
    const QByteArray loadBefore = loadAverage();

    QProcess server;
    // The server's error output goes straight to this tool's own, leaving standard output as a
    // clean stream of log lines to parse.
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(serverPath, {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--stats"),
                              QString::number(seconds), QStringLiteral("--match-seconds"), QStringLiteral("0")});
    if (!server.waitForStarted(5000)) {
        std::fprintf(stderr, "server_load: cannot start %s\n", qPrintable(serverPath));
        return 1;
    }
    QString url;
    QElapsedTimer wait;
    wait.start();
    // No event loop runs yet, so waitForReadyRead does the pipe's work itself. It returns false
    // when the server exits or stays silent, which ends the loop with url still empty.
    while (url.isEmpty() && wait.elapsed() < 10000 && server.waitForReadyRead(10000)) {
        while (server.canReadLine()) {
            // The server logs JSON lines; the "listening" one says where.
            const QJsonObject line = QJsonDocument::fromJson(server.readLine()).object();
            if (line.value(QStringLiteral("event")).toString() == QLatin1String("listening"))
                url = line.value(QStringLiteral("url")).toString();
        }
    }
    // Catches an empty url as well as any address off the loopback, so the clients never connect
    // to another machine.
    if (!url.startsWith(QStringLiteral("ws://127.0.0.1:"))) {
        std::fprintf(stderr, "server_load: the server did not say where it listens\n");
        server.kill();
        return 1;
    }

    // Clients: join, acknowledge every snapshot, steer somewhere new every 0.25 to 1 s.
    std::vector<std::unique_ptr<LoadClient>> clients;
    auto *rng = QRandomGenerator::global();
    for (int i = 0; i < clientCount; ++i) {
        auto c = std::make_unique<LoadClient>();
        c->socket = std::make_unique<QWebSocket>();
        // The handlers keep this raw pointer. It stays valid when the vector grows, because only
        // the unique_ptr moves and not the LoadClient.
        LoadClient *raw = c.get();
        QObject::connect(raw->socket.get(), &QWebSocket::connected, [raw, i, &module] {
            raw->socket->sendTextMessage(QStringLiteral(R"({"t":"hello","token":"","module":"%1","params":{"guest":"load_%2","name":"Load %2"}})")
                                             .arg(module).arg(i));
        });
        QObject::connect(raw->socket.get(), &QWebSocket::textMessageReceived, [raw](const QString &text) {
            raw->bytes += text.size();
            static const QString snap = QStringLiteral("{\"t\":\"snap\",\"tick\":");
            if (text.startsWith(snap)) {
                // The tick is cut out as text, without parsing the large message. For a message
                // that starts {"t":"snap","tick":120, the prefix is 19 characters and the comma is
                // at 22, so the 3 characters "120" go back in the ack.
                const qsizetype end = text.indexOf(QLatin1Char(','), snap.size());
                raw->socket->sendTextMessage(QStringLiteral("{\"t\":\"ack\",\"tick\":%1}").arg(text.mid(snap.size(), end - snap.size())));
            } else if (text.startsWith(QStringLiteral("{\"t\":\"welcome\""))) {
                raw->welcomed = true;
            }
        });
        // The socket owns the timer, so destroying the client also ends its steering.
        auto *steer = new QTimer(raw->socket.get());
        QObject::connect(steer, &QTimer::timeout, [raw, steer, rng] {
            const QByteArray payload = kHexInputCodec.encode({.action = HexAction::steer, .value = rng->generateDouble() * 2 * std::numbers::pi});
            raw->socket->sendTextMessage(QStringLiteral(R"({"t":"input","tick":0,"payload":"%1"})").arg(QString::fromLatin1(payload.toBase64())));
            // Restarting with a fresh interval of 250 to 999 ms keeps the clients from steering in
            // step.
            steer->start(250 + static_cast<int>(rng->bounded(750)));
        });
        steer->start(250 + static_cast<int>(rng->bounded(750)));
        // Opened only after the handlers are attached. The connection proceeds once app.exec()
        // runs the event loop.
        raw->socket->open(QUrl(url));
        clients.push_back(std::move(c));
    }

    // Statistics lines come every `seconds`; the first that starts with every client welcomed is
    // the measured one.
    int linesSeen = 0;
    // False until a statistics line arrives with everyone welcomed; that line only marks the
    // start, and the next one is reported.
    bool measuring = false;
    double cpuStart = 0;
    double waitStart = 0;
    QElapsedTimer window;
    // Runs parallel to clients, so it is sized after the last client has been added.
    std::vector<std::int64_t> bytesStart(clients.size(), 0);
    int exitCode = 0;
    QObject::connect(&server, &QProcess::readyReadStandardOutput, [&] {
        while (server.canReadLine()) {
            const QByteArray line = server.readLine().trimmed();
            const QJsonObject stats = QJsonDocument::fromJson(line).object();
            if (stats.value(QStringLiteral("event")).toString() != QLatin1String("stats"))
                continue;
            ++linesSeen;
            // A single client that is never welcomed holds the measurement off until the time
            // limit below ends the run.
            const bool allIn = std::all_of(clients.begin(), clients.end(), [](const auto &c) { return c->welcomed; });
            if (!measuring) {
                if (!allIn)
                    continue;
                measuring = true;
                cpuStart = cpuSeconds(server.processId());
                waitStart = waitSeconds(server.processId());
                window.start();
                for (std::size_t i = 0; i < clients.size(); ++i)
                    bytesStart[i] = clients[i]->bytes;
                continue;
            }
            // Rates use the time measured between the two lines, not the nominal period.
            const double wall = static_cast<double>(window.nsecsElapsed()) / 1e9;
            const double cpu = cpuSeconds(server.processId()) - cpuStart;
            std::vector<double> perClient;
            for (std::size_t i = 0; i < clients.size(); ++i)
                perClient.push_back(static_cast<double>(clients[i]->bytes - bytesStart[i]) / wall);
            std::sort(perClient.begin(), perClient.end());
            // Counted afresh at the end, since welcomed does not show who has since lost the
            // connection.
            const int connected = static_cast<int>(std::count_if(clients.begin(), clients.end(), [](const auto &c) {
                return c->socket->state() == QAbstractSocket::ConnectedState;
            }));
            std::printf("clients=%d connected=%d module=%s period_s=%.1f\n", clientCount, connected, qPrintable(module), wall);
            std::printf("server: %s\n", line.constData());
            // Both shares relate to one core: 3 s of processor time in a 15 s window print as 20
            // %, and a server busy on several threads can pass 100 %.
            std::printf("server cpu share of one core: %.1f %%  waiting for a processor: %.1f %% of the time  rss: %s\n",
                        100.0 * cpu / wall, 100.0 * (waitSeconds(server.processId()) - waitStart) / wall,
                        statusField(server.processId(), "VmRSS").constData());
            // With an even count the median is the upper of the two middle values: for 10 clients,
            // index 5.
            std::printf("received per client: median %.0f B/s, min %.0f B/s, max %.0f B/s\n",
                        perClient[perClient.size() / 2], perClient.front(), perClient.back());
            std::printf("baseline: plain pass over the 60x45 cells %.0f ns\n", baselineNs);
            std::printf("load average before: %s  after: %s\n", loadBefore.constData(), loadAverage().constData());
            std::fflush(stdout);
            app.exit(exitCode);
            return;
        }
    });
    // Bounded: the run ends after the measured period or, at the latest, after four periods.
    QTimer::singleShot(std::chrono::seconds(4 * seconds + 20), &app, [&] {
        // With 15 s periods this fires 4 × 15 + 20 = 80 s after it is set, if no report has ended
        // the run before.
        std::fprintf(stderr, "server_load: no measured period (stats lines seen: %d)\n", linesSeen);
        exitCode = 1;
        app.exit(1);
    });
    // Any exit of the server during the event loop counts as a failure, even one with status 0.
    QObject::connect(&server, &QProcess::finished, &app, [&] {
        std::fprintf(stderr, "server_load: the server ended early\n");
        app.exit(1);
    });
    const int rc = app.exec();
    // Must come first: the statistics handler indexes clients, which is emptied next, and the
    // deliberate stop would otherwise be reported as an early end.
    QObject::disconnect(&server, nullptr, nullptr, nullptr);
    clients.clear();
    server.terminate();
    // The server gets 3 s to shut down by itself before it is killed, so it does not outlive the
    // tool.
    if (!server.waitForFinished(3000))
        server.kill();
    return rc;
}

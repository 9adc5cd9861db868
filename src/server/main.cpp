// tessalor-server: the reference game server. See the operator section of the README.
#include "server/agones_sdk.h"
#include "server/game_server.h"
#include "sim/address_policy.h"

#include "ops/config_file.h"
#include "ops/json_log.h"
#include "ops/service_notify.h"
#include "ops/unix_signals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>
#include <QTextStream>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>

using namespace tessalor;

namespace {

// Descriptors kept back from the connection cap for the process's own files, the listening
// socket, the account service's connections and the like.
constexpr std::int64_t kReservedDescriptors = 64;

} // namespace

// Settings are gathered and checked first, then the server is built from them, then the event loop
// runs until a stop has finished. Exit code 2 means a setting was refused and 1 that listening
// failed, so a caller can tell a bad command line from, say, a port already taken.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessalor-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tessalor game server: league matches over WebSocket."));
    parser.addHelpOption();
    const QCommandLineOption listen(QStringLiteral("listen"),
                                    QStringLiteral("Address and port to listen on (default 127.0.0.1:%1).").arg(kDefaultServerPort),
                                    QStringLiteral("ADDR:PORT"));
    const QCommandLineOption cert(QStringLiteral("cert"), QStringLiteral("PEM certificate chain; with --key serves wss://."),
                                  QStringLiteral("FILE"));
    const QCommandLineOption key(QStringLiteral("key"), QStringLiteral("PEM private key for --cert."), QStringLiteral("FILE"));
    const QCommandLineOption matchSeconds(QStringLiteral("match-seconds"),
                                          QStringLiteral("Time limit of a match in seconds (default 600; 0: none)."),
                                          QStringLiteral("SECONDS"));
    const QCommandLineOption stats(QStringLiteral("stats"),
                                   QStringLiteral("Print tick statistics every SECONDS seconds."), QStringLiteral("SECONDS"));
    const QCommandLineOption accounts(QStringLiteral("accounts"),
                           QStringLiteral("API root of the account service that checks sign-ins and keeps reports, "
                                          "e.g. https://accounts.example.org/api/db/tessalor (also TESSALOR_ACCOUNTS_URL). "
                                          "Without one every player is a guest."),
                           QStringLiteral("URL"));
    const QCommandLineOption accountsKey(QStringLiteral("accounts-key-file"),
                              QStringLiteral("File holding the account service's credential for filing reports "
                                             "(also TESSALOR_ACCOUNTS_SERVICE_KEY)."),
                              QStringLiteral("FILE"));
    const QCommandLineOption configFile(QStringLiteral("config"),
                         QStringLiteral("TOML file of settings, each key a long option's name (flags given here win)."),
                         QStringLiteral("FILE"));
    const QCommandLineOption logLevel(QStringLiteral("log-level"),
                           QStringLiteral("Least level of the JSON log lines: debug, info, warn or error (default info)."),
                           QStringLiteral("LEVEL"));
    const QCommandLineOption perAddress(QStringLiteral("max-per-address"),
                             QStringLiteral("Open connections one client address may hold (default 256)."),
                             QStringLiteral("N"));
    const QCommandLineOption maxConnections(QStringLiteral("max-connections"),
                                 QStringLiteral("Open connections in all; never more than the descriptor limit allows."),
                                 QStringLiteral("N"));
    const QCommandLineOption agones(QStringLiteral("agones"),
                                    QStringLiteral("Run in an Agones fleet: tell the local SDK server Ready, healthy and Shutdown."));
    parser.addOptions({listen, cert, key, matchSeconds, stats, accounts, accountsKey, configFile, logLevel, perAddress,
                       maxConnections, agones});

    QTextStream err(stderr);
    QString configError;
    // Runs before the parser, so settings from the file go through the same checks below as typed
    // ones. Names are passed by kind: first the options that take a value, then the bare switch.
    const QStringList arguments = withConfigFile(
        app.arguments(),
        {{QStringLiteral("listen"), QStringLiteral("cert"), QStringLiteral("key"), QStringLiteral("match-seconds"),
          QStringLiteral("stats"), QStringLiteral("accounts"), QStringLiteral("accounts-key-file"),
          QStringLiteral("log-level"), QStringLiteral("max-per-address"), QStringLiteral("max-connections")},
         {QStringLiteral("agones")}},
        configError);
    if (!configError.isEmpty()) {
        err << "tessalor-server: " << configError << "\n";
        return 2;
    }
    // Ends the process itself on --help or an unknown option, so nothing below has to handle those
    // cases.
    parser.process(arguments);

    if (parser.isSet(logLevel)) {
        LogLevel level = LogLevel::info;
        if (!parseLogLevel(parser.value(logLevel), level)) {
            err << "tessalor-server: --log-level wants debug, info, warn or error\n";
            return 2;
        }
        JsonLog::setThreshold(level);
    }
    ServerConfig config;
    if (parser.isSet(listen)) {
        const QString value = parser.value(listen);
        // The last colon splits address from port, because an IPv6 address has colons of its own:
        // "[::1]:7470" gives "[::1]" and 7470. With no colon, or one in first place, portOk stays
        // false and the value is refused below.
        const qsizetype colon = value.lastIndexOf(QLatin1Char(':'));
        bool portOk = false;
        const uint port = colon > 0 ? value.mid(colon + 1).toUInt(&portOk) : 0;
        QString host = colon > 0 ? value.left(colon) : QString();
        // QHostAddress takes an IPv6 address only without brackets, so "[::1]" becomes "::1".
        if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
            host = host.mid(1, host.size() - 2);
        // QHostAddress parses literal addresses and looks up no names. "localhost" is therefore
        // translated by hand; another host name gives a null address and ends in the error below.
        const QHostAddress address(host == QLatin1String("localhost") ? QStringLiteral("127.0.0.1") : host);
        // The range is tested while the port is still a uint. 70000 parses without error, and the
        // cast to quint16 further down would turn it into 4464.
        if (!portOk || port > 65535 || address.isNull()) {
            err << "tessalor-server: --listen wants ADDR:PORT, for example 127.0.0.1:" << kDefaultServerPort << "\n";
            return 2;
        }
        config.address = address;
        config.port = static_cast<quint16>(port);
    }
    // An option that was not given reads as an empty string, so without --cert and --key both
    // paths stay empty.
    config.certFile = parser.value(cert);
    config.keyFile = parser.value(key);
    if (parser.isSet(matchSeconds)) {
        bool ok = false;
        const double seconds = parser.value(matchSeconds).toDouble(&ok);
        // Zero passes on purpose, as it stands for no time limit. Without the option the default
        // in the match options is left untouched.
        if (!ok || seconds < 0) {
            err << "tessalor-server: --match-seconds wants a number of seconds\n";
            return 2;
        }
        config.match.game.timeLimit = seconds;
    }

    // The flag wins by being present, not by having content: an empty --accounts value hides the
    // environment variable and makes every player a guest.
    config.accounts.apiRoot = parser.isSet(accounts) ? parser.value(accounts)
                                                     : qEnvironmentVariable("TESSALOR_ACCOUNTS_URL");
    // Trimmed before the emptiness test, so a value of nothing but blanks counts as no account
    // service instead of failing the URL check.
    config.accounts.apiRoot = config.accounts.apiRoot.trimmed();
    if (!config.accounts.apiRoot.isEmpty()) {
        // Strict mode makes a malformed address invalid, where the tolerant default would try to
        // repair it and the check would then judge a different text from the one given.
        const QUrl root(config.accounts.apiRoot, QUrl::StrictMode);
        // Session tokens travel to it, so only over HTTPS (plain HTTP on this computer only).
        if (!httpsOrLoopback(root)) {
            err << "tessalor-server: --accounts wants an https:// address (http:// only to this computer)\n";
            return 2;
        }
    }
    // The flag names a file, which keeps the credential itself out of the process list. An
    // unreadable file stops the start; there is no fall back to the environment variable.
    if (parser.isSet(accountsKey)) {
        QFile file(parser.value(accountsKey));
        if (!file.open(QIODevice::ReadOnly)) {
            err << "tessalor-server: the account service key file cannot be read\n";
            return 2;
        }
        // Trimming drops the newline that editors leave at the end of a file, which would
        // otherwise become part of the credential.
        config.accounts.serviceKey = file.readAll().trimmed();
    } else {
        config.accounts.serviceKey = qgetenv("TESSALOR_ACCOUNTS_SERVICE_KEY").trimmed();
    }

    // Reads a positive whole number into out. A missing option is a success that leaves out as it
    // was, so the caller's default survives. Text, 0, negative numbers and values too large for 64
    // bits are reported and give false.
    const auto count = [&](const QCommandLineOption &option, std::int64_t &out) {
        if (!parser.isSet(option))
            return true;
        bool ok = false;
        out = parser.value(option).toLongLong(&ok);
        if (!ok || out < 1) {
            err << "tessalor-server: --" << option.names().constFirst() << " wants a whole number above 0\n";
            return false;
        }
        return true;
    };
    // Zero can mean "not given" here because count() never accepts it from the command line.
    std::int64_t wantedTotal = 0;
    if (!count(perAddress, config.door.maxPerAddress) || !count(maxConnections, wantedTotal))
        return 2;
    // Every connection is a descriptor: the limit goes up to what the system allows, and the
    // total cap stays below it, so a flood is refused with a log line instead of running the
    // process out of descriptors.
    const DescriptorLimit fds = raiseDescriptorLimit();
    // A negative count is raised to 0, since subtracting it below would enlarge the cap.
    const std::int64_t inUse = std::max<std::int64_t>(0, openDescriptors());
    // With a soft limit of 1024 and 20 descriptors open, 1024 - 20 - 64 leaves 940. A very low
    // limit would give zero or less, so at least one connection is kept.
    const std::int64_t fitting = std::max<std::int64_t>(1, fds.soft - inUse - kReservedDescriptors);
    // A wish can only lower the cap: with 940 fitting, 500 stays 500, while 5000 or no wish gives
    // 940.
    config.door.maxConnections = wantedTotal > 0 ? std::min(wantedTotal, fitting) : fitting;

    UnixSignals unixSignals;
    GameServer server(config);
    if (!server.listen()) {
        JsonLog::error("start_failed", {{QStringLiteral("error"), server.errorString()}});
        err << "tessalor-server: " << server.errorString() << "\n";
        return 1;
    }
    JsonLog::info("listening", {{QStringLiteral("url"), server.url()},
                                {QStringLiteral("descriptor_limit"), static_cast<qint64>(fds.soft)},
                                {QStringLiteral("max_connections"), static_cast<qint64>(config.door.maxConnections)},
                                {QStringLiteral("max_per_address"), static_cast<qint64>(config.door.maxPerAddress)},
                                {QStringLiteral("accounts"), !config.accounts.apiRoot.isEmpty()}});
    // Sent only after listen() has succeeded, so whoever waits for readiness does not send players
    // to a closed port. The same order holds for the Agones call below.
    notifyReady(QStringLiteral("listening on %1").arg(server.url()));
    // Stays null without --agones, which is why each later use tests it.
    AgonesSdk *sdk = parser.isSet(agones) ? new AgonesSdk(0, &server) : nullptr;
    if (sdk)
        sdk->ready();

    // stop() only begins the shutdown; the event loop must keep running so links can close within
    // the grace time. The process ends later, through stopped().
    QObject::connect(&unixSignals, &UnixSignals::stopRequested, &server, [&server](int number) {
        JsonLog::info("signal", {{QStringLiteral("signal"), number}});
        notifyStopping();
        server.stop();
    });
    // Readiness is announced again whatever reloadTls() returns, because with unreadable files the
    // server carries on with the old certificate.
    QObject::connect(&unixSignals, &UnixSignals::reloadRequested, &server, [&server] {
        notifyReloading();
        server.reloadTls();
        notifyReady(QStringLiteral("listening on %1").arg(server.url()));
    });
    // With Agones the exit waits for the callback of shutdown(), since leaving the event loop
    // earlier could cut that request off.
    QObject::connect(&server, &GameServer::stopped, &app, [sdk] {
        if (sdk)
            sdk->shutdown([] { QCoreApplication::exit(0); });
        else
            QCoreApplication::exit(0);
    });

    // Declared outside the block so that it lives as long as the event loop; inside, it would be
    // destroyed before its first timeout.
    QTimer statsTimer;
    if (parser.isSet(stats)) {
        const double every = parser.value(stats).toDouble();
        // Seconds become milliseconds with a floor of 100: 0.5 gives 500 and 0 gives 100. A timer
        // with interval 0 would fire on every pass of the event loop.
        statsTimer.setInterval(static_cast<int>(std::max(0.1, every) * 1000));
        QObject::connect(&statsTimer, &QTimer::timeout, &server, [&server] {
            TickStats &s = server.stats();
            JsonLog::info("stats", {{QStringLiteral("matches"), static_cast<qint64>(server.pool().matchCount())},
                                    {QStringLiteral("connections"), static_cast<qint64>(server.connections())},
                                    {QStringLiteral("ticks"), static_cast<qint64>(s.ticks)},
                                    {QStringLiteral("tick_p50_us"), static_cast<qint64>(s.quantile(0.5))},
                                    {QStringLiteral("tick_p99_us"), static_cast<qint64>(s.quantile(0.99))},
                                    {QStringLiteral("tick_max_us"), static_cast<qint64>(s.quantile(1.0))},
                                    {QStringLiteral("missed"), static_cast<qint64>(s.missed)}});
            // Clears the server's own figures, as s is a reference, so the tick numbers of each
            // line cover only the time since the line before.
            s.reset();
        });
        statsTimer.start();
    }
    // Returns the code given to exit(). The locals above are destroyed afterwards in reverse
    // order, the server before the application object it depends on.
    return app.exec();
}

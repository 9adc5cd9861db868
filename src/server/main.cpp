// tessalor-server: the reference game server. See the operator section of the README.
#include "server/game_server.h"
#include "sim/address_policy.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <QTimer>
#include <QUrl>

#include <cstdio>

using namespace tessalor;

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
    parser.addOptions({listen, cert, key, matchSeconds, stats, accounts, accountsKey});
    parser.process(app);

    QTextStream err(stderr);
    ServerConfig config;
    if (parser.isSet(listen)) {
        const QString value = parser.value(listen);
        const qsizetype colon = value.lastIndexOf(QLatin1Char(':'));
        bool portOk = false;
        const uint port = colon > 0 ? value.mid(colon + 1).toUInt(&portOk) : 0;
        QString host = colon > 0 ? value.left(colon) : QString();
        if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
            host = host.mid(1, host.size() - 2);
        const QHostAddress address(host == QLatin1String("localhost") ? QStringLiteral("127.0.0.1") : host);
        if (!portOk || port > 65535 || address.isNull()) {
            err << "tessalor-server: --listen wants ADDR:PORT, for example 127.0.0.1:" << kDefaultServerPort << "\n";
            return 2;
        }
        config.address = address;
        config.port = static_cast<quint16>(port);
    }
    config.certFile = parser.value(cert);
    config.keyFile = parser.value(key);
    if (parser.isSet(matchSeconds)) {
        bool ok = false;
        const double seconds = parser.value(matchSeconds).toDouble(&ok);
        if (!ok || seconds < 0) {
            err << "tessalor-server: --match-seconds wants a number of seconds\n";
            return 2;
        }
        config.match.game.timeLimit = seconds;
    }

    config.accounts.apiRoot = parser.isSet(accounts) ? parser.value(accounts)
                                                     : qEnvironmentVariable("TESSALOR_ACCOUNTS_URL");
    config.accounts.apiRoot = config.accounts.apiRoot.trimmed();
    if (!config.accounts.apiRoot.isEmpty()) {
        const QUrl root(config.accounts.apiRoot, QUrl::StrictMode);
        // Session tokens travel to it, so only over HTTPS (plain HTTP on this computer only).
        if (!httpsOrLoopback(root)) {
            err << "tessalor-server: --accounts wants an https:// address (http:// only to this computer)\n";
            return 2;
        }
    }
    if (parser.isSet(accountsKey)) {
        QFile file(parser.value(accountsKey));
        if (!file.open(QIODevice::ReadOnly)) {
            err << "tessalor-server: the account service key file cannot be read\n";
            return 2;
        }
        config.accounts.serviceKey = file.readAll().trimmed();
    } else {
        config.accounts.serviceKey = qgetenv("TESSALOR_ACCOUNTS_SERVICE_KEY").trimmed();
    }

    GameServer server(config);
    if (!server.listen()) {
        err << "tessalor-server: " << server.errorString() << "\n";
        return 1;
    }
    std::printf("listening on %s\n", qPrintable(server.url()));
    std::fflush(stdout);

    QTimer statsTimer;
    if (parser.isSet(stats)) {
        const double every = parser.value(stats).toDouble();
        statsTimer.setInterval(static_cast<int>(std::max(0.1, every) * 1000));
        QObject::connect(&statsTimer, &QTimer::timeout, &server, [&server] {
            TickStats &s = server.stats();
            std::printf("stats matches=%lld connections=%lld ticks=%lld tick_p50_us=%u tick_p99_us=%u tick_max_us=%u missed=%lld\n",
                        static_cast<long long>(server.pool().matchCount()), static_cast<long long>(server.connections()),
                        static_cast<long long>(s.ticks), s.quantile(0.5), s.quantile(0.99), s.quantile(1.0),
                        static_cast<long long>(s.missed));
            std::fflush(stdout);
            s.reset();
        });
        statsTimer.start();
    }
    return app.exec();
}

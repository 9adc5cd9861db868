// tessalor-server: the reference game server. See the operator section of the README.
#include "server/game_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <QTimer>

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
    parser.addOptions({listen, cert, key, matchSeconds, stats});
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

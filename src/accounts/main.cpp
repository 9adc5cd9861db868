// tessalor-accounts: the game's account service.
//
//   tessalor-accounts [--listen 127.0.0.1:8090] [--db FILE | --postgres SETTINGS]
//                     [--cert FILE --key FILE] [--service-key-file FILE]
//   tessalor-accounts [--db FILE | --postgres SETTINGS] --make-admin EMAIL
//
// Logs JSON lines on standard output; the first, {"event":"listening","url":…}, once it is ready.

#include "accounts/account_service.h"
#include "ops/config_file.h"
#include "ops/json_log.h"
#include "ops/service_notify.h"
#include "ops/unix_signals.h"
#include "sim/address_policy.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>

using namespace tessalor;
using namespace tessalor::accounts;

namespace {

// Returning 1 from here lets main end any start-up check with a single return, so a refused
// setting always gives exit status 1. The sentence goes to standard error and so stays out of the
// JSON lines on standard output.
int fail(const QString &sentence)
{
    std::fprintf(stderr, "tessalor-accounts: %s\n", qPrintable(sentence));
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    // The application name has to be set before the default database path is built below, because
    // Qt makes the application name part of AppDataLocation. Changing the name would move the
    // default SQLite file.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessalor-accounts"));

    QCommandLineParser args;
    args.setApplicationDescription(QStringLiteral("Tessalor's account service."));
    args.addHelpOption();
    const QCommandLineOption listen(QStringLiteral("listen"),
                                    QStringLiteral("Address and port to serve on (port 0: any free port)."),
                                    QStringLiteral("host:port"), QStringLiteral("127.0.0.1:8090"));
    const QCommandLineOption db(QStringLiteral("db"), QStringLiteral("SQLite database file."),
                                QStringLiteral("file"));
    const QCommandLineOption postgres(
        QStringLiteral("postgres"),
        QStringLiteral("PostgreSQL connection settings, e.g. \"host=db.example.org dbname=tessalor "
                       "user=tessalor\" (also TESSALOR_ACCOUNTS_POSTGRES; password via PGPASSWORD)."),
        QStringLiteral("settings"));
    const QCommandLineOption cert(QStringLiteral("cert"), QStringLiteral("TLS certificate (PEM)."),
                                  QStringLiteral("file"));
    const QCommandLineOption key(QStringLiteral("key"), QStringLiteral("TLS private key (PEM)."),
                                 QStringLiteral("file"));
    const QCommandLineOption serviceKey(
        QStringLiteral("service-key-file"),
        QStringLiteral("File holding the game server's credential for filing reports (also "
                       "TESSALOR_ACCOUNTS_SERVICE_KEY)."),
        QStringLiteral("file"));
    const QCommandLineOption makeAdmin(QStringLiteral("make-admin"),
                                       QStringLiteral("Make the user with this e-mail an administrator, then exit."),
                                       QStringLiteral("email"));
    const QCommandLineOption removeAdmin(QStringLiteral("remove-admin"),
                                         QStringLiteral("Make an administrator a player again, then exit."),
                                         QStringLiteral("email"));
    const QCommandLineOption configFile(QStringLiteral("config"),
                                        QStringLiteral("TOML file of settings, each key a long option's name (flags given here win)."),
                                        QStringLiteral("file"));
    const QCommandLineOption logLevel(QStringLiteral("log-level"),
                                      QStringLiteral("Least level of the JSON log lines: debug, info, warn or error."),
                                      QStringLiteral("level"));
    const QCommandLineOption perAddress(QStringLiteral("max-per-address"),
                                        QStringLiteral("Open connections one address may hold (default 64)."),
                                        QStringLiteral("n"));
    const QCommandLineOption maxConnections(QStringLiteral("max-connections"),
                                            QStringLiteral("Open connections in all; never more than the descriptor limit allows."),
                                            QStringLiteral("n"));
    const QCommandLineOption trustedProxy(QStringLiteral("trusted-proxy"),
                                          QStringLiteral("Address or network (10.0.0.0/8) of a proxy whose X-Forwarded-For "
                                                         "names the client; may be repeated."),
                                          QStringLiteral("addr"));
    const QCommandLineOption signUps(QStringLiteral("sign-ups-per-hour"),
                                     QStringLiteral("Accounts one address may make in an hour (default 10)."),
                                     QStringLiteral("n"));
    args.addOptions({listen, db, postgres, cert, key, serviceKey, makeAdmin, removeAdmin, configFile, logLevel,
                     perAddress, maxConnections, trustedProxy, signUps});
    // The config file is merged into the argument list before parsing, so values from it pass
    // through the same checks as flags. The names handed over are those of the options above
    // except config, make-admin and remove-admin; changing an administrator is a one-off act, not
    // a setting.
    QString configError;
    const QStringList arguments = withConfigFile(
        app.arguments(),
        {{QStringLiteral("listen"), QStringLiteral("db"), QStringLiteral("postgres"), QStringLiteral("cert"),
          QStringLiteral("key"), QStringLiteral("service-key-file"), QStringLiteral("log-level"),
          QStringLiteral("max-per-address"), QStringLiteral("max-connections"), QStringLiteral("trusted-proxy"),
          QStringLiteral("sign-ups-per-hour")},
         {}},
        configError);
    // Checked before process(), which prints its own message and exits on an unknown option or
    // --help, so a problem with the config file has to be reported first.
    if (!configError.isEmpty())
        return fail(configError);
    args.process(arguments);
    // The threshold is set before the service exists, so it already holds for the first line
    // logged. When the option is absent, JsonLog keeps its own default.
    if (args.isSet(logLevel)) {
        LogLevel level = LogLevel::info;
        if (!parseLogLevel(args.value(logLevel), level))
            return fail(QStringLiteral("--log-level wants debug, info, warn or error."));
        JsonLog::setThreshold(level);
    }

    AccountServiceOptions options;
    // The flag wins over the environment variable. An empty result means SQLite, which is how the
    // listening line below tells the two stores apart; sqlitePath is filled in either way.
    options.store.postgres = args.isSet(postgres)
                                 ? args.value(postgres)
                                 : qEnvironmentVariable("TESSALOR_ACCOUNTS_POSTGRES");
    options.store.sqlitePath =
        args.isSet(db) ? args.value(db)
                       : QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                             QStringLiteral("/accounts.sqlite");

    // These two run against the store alone and exit before the service key, address and TLS
    // settings are looked at, so they need none of those. If both are given, make-admin is the one
    // carried out.
    if (args.isSet(makeAdmin) || args.isSet(removeAdmin)) {
        const bool admin = args.isSet(makeAdmin);
        const QString email = admin ? args.value(makeAdmin) : args.value(removeAdmin);
        QString error;
        if (!AccountService::setAdministrator(options.store, email, admin, &error))
            return fail(error);
        std::printf("%s is %s\n", qPrintable(email.trimmed()),
                    admin ? "now an administrator" : "no longer an administrator");
        return 0;
    }

    if (args.isSet(serviceKey)) {
        QFile file(args.value(serviceKey));
        if (!file.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("The service key file cannot be read."));
        // Trimming drops the newline that editors leave at the end of a file, which would
        // otherwise become part of the key. The same is done for the environment variable, so both
        // sources give the same key.
        options.serviceKey = file.readAll().trimmed();
    } else {
        options.serviceKey = qgetenv("TESSALOR_ACCOUNTS_SERVICE_KEY").trimmed();
    }
    // An empty key passes, so the service can start without one; a key of 1 to 15 bytes stops the
    // start.
    if (!options.serviceKey.isEmpty() && options.serviceKey.size() < 16)
        return fail(QStringLiteral("The service key must be at least 16 characters long."));

    const QString where = args.value(listen);
    // Splitting at the last colon keeps IPv6 addresses whole: "[::1]:8090" splits at index 5 into
    // "[::1]" and 8090, and the brackets are then removed because QHostAddress takes the bare
    // "::1". With no colon the index is -1, which the colon <= 0 test below refuses, as it does an
    // empty host such as ":8090". QHostAddress does no name lookup, so a host name is refused as
    // well.
    const qsizetype colon = where.lastIndexOf(QLatin1Char(':'));
    bool portOk = false;
    const uint port = where.mid(colon + 1).toUInt(&portOk);
    QString hostText = where.left(colon);
    if (hostText.startsWith(QLatin1Char('[')) && hostText.endsWith(QLatin1Char(']')))
        hostText = hostText.mid(1, hostText.size() - 2);
    const QHostAddress host(hostText);
    if (colon <= 0 || !portOk || port > 65535 || host.isNull())
        return fail(QStringLiteral("--listen wants an address and a port, e.g. 127.0.0.1:8090."));

    // Either option alone counts as asking for TLS, so a forgotten second file ends in an error
    // instead of a quiet fall back to plain HTTP.
    const bool tls = args.isSet(cert) || args.isSet(key);
    if (tls && !(args.isSet(cert) && args.isSet(key)))
        return fail(QStringLiteral("HTTPS needs both --cert and --key."));
    // Passwords and tokens cross the network only encrypted.
    if (!tls && !tessalor::isLoopbackHost(hostText))
        return fail(QStringLiteral("Plain HTTP is served on a loopback address only; give --cert and --key."));

    for (const QString &proxy : args.values(trustedProxy)) {
        if (!options.http.trustedProxies.add(proxy))
            return fail(QStringLiteral("--trusted-proxy wants an address or a network, e.g. 10.0.0.0/8."));
    }
    // An option that was not given leaves its target untouched and counts as valid, so the
    // defaults in the options survive. A given one must parse whole and be above 0: "12" passes,
    // "0", "-3" and "12x" do not.
    const auto count = [&](const QCommandLineOption &option, int &out) {
        if (!args.isSet(option))
            return true;
        bool ok = false;
        out = args.value(option).toInt(&ok);
        return ok && out > 0;
    };
    // Stays 0 when --max-connections is absent, which the cap below reads as no wish; count()
    // never accepts 0 from the command line, so the two cases cannot be confused.
    int wantedTotal = 0;
    if (!count(perAddress, options.http.maxPerAddress) || !count(maxConnections, wantedTotal) ||
        !count(signUps, options.maxSignUpsPerAddress))
        return fail(QStringLiteral("--max-per-address, --max-connections and --sign-ups-per-hour want a whole number "
                                   "above 0."));
    // Every connection is a descriptor: the limit goes up to what the system allows and the total
    // cap stays below it (64 kept for the database, the files and the listening socket).
    const DescriptorLimit fds = raiseDescriptorLimit();
    // With a soft limit of 1024 and 10 descriptors open, 1024 - 10 - 64 leaves 950. A negative
    // count of open descriptors is taken as 0, and a limit too small for the reserve still gives
    // 1.
    const std::int64_t fitting =
        std::max<std::int64_t>(1, fds.soft - std::max<std::int64_t>(0, openDescriptors()) - 64);
    // The wish can lower the cap but never lift it over what fits: with 950 fitting, a wish of 200
    // gives 200, while 5000 or no wish gives 950. The bound of 1 << 30 keeps the cast to int in
    // range when the descriptor limit is huge.
    options.http.maxConnections = static_cast<int>(
        std::min<std::int64_t>(wantedTotal > 0 ? wantedTotal : fitting, std::min<std::int64_t>(fitting, 1 << 30)));

    // Declared before the service, so it is destroyed after it. The options must be complete by
    // the next line, where the service is built from them.
    UnixSignals unixSignals;
    AccountService service(options);
    QString error;
    // TLS is set up before start() opens the port, so no connection can be taken in plain text
    // first, and unusable files end the program before it listens.
    if (tls && !service.useTls(args.value(cert), args.value(key), &error))
        return fail(error);
    if (!service.start(host, static_cast<quint16>(port), &error))
        return fail(error);
    // An IPv6 address needs its brackets back in a URL, or its colons would run into the port:
    // "::1" is shown as "[::1]".
    const QString shownHost = host.protocol() == QAbstractSocket::IPv6Protocol
                                  ? QLatin1Char('[') + host.toString() + QLatin1Char(']')
                                  : host.toString();
    // The port is asked of the service, not taken from the option, because port 0 lets the system
    // choose one and the URL must name the real one.
    const QString url = QStringLiteral("%1://%2:%3").arg(tls ? QStringLiteral("https") : QStringLiteral("http"), shownHost)
                            .arg(service.port());
    // The limits logged are the ones in force after the clamping above, which may be lower than
    // those asked for.
    JsonLog::info("listening", {{QStringLiteral("url"), url},
                                {QStringLiteral("database"), options.store.postgres.isEmpty() ? QStringLiteral("sqlite")
                                                                                              : QStringLiteral("postgres")},
                                {QStringLiteral("descriptor_limit"), static_cast<qint64>(fds.soft)},
                                {QStringLiteral("max_connections"), options.http.maxConnections},
                                {QStringLiteral("max_per_address"), options.http.maxPerAddress},
                                {QStringLiteral("trusted_proxies"), static_cast<int>(args.values(trustedProxy).size())}});
    notifyReady(QStringLiteral("listening on %1").arg(url));

    // Kept as plain strings so that the reload handler can own copies and read the same two paths
    // again; a renewed certificate therefore has to be put in place under the same names.
    const QString certFile = args.value(cert);
    const QString keyFile = args.value(key);
    // stop() does not end the program by itself. The event loop keeps running until the service
    // emits stopped, connected below, so work in progress can finish through it.
    QObject::connect(&unixSignals, &UnixSignals::stopRequested, &service, [&service](int number) {
        JsonLog::info("signal", {{QStringLiteral("signal"), number}});
        notifyStopping();
        service.stop();
    });
    // Plain HTTP has nothing to reload, so the handler returns before announcing anything.
    // Otherwise notifyReloading() is always followed by notifyReady(), whatever reloadTls()
    // returned, so the process is not left reported as reloading.
    QObject::connect(&unixSignals, &UnixSignals::reloadRequested, &service, [&service, tls, certFile, keyFile, url] {
        if (!tls)
            return;
        notifyReloading();
        QString reloadError;
        service.reloadTls(certFile, keyFile, &reloadError);
        notifyReady(QStringLiteral("listening on %1").arg(url));
    });
    // Makes exec() return 0, so an orderly stop ends with exit status 0.
    QObject::connect(&service, &AccountService::stopped, &app, [] { QCoreApplication::exit(0); });
    return app.exec();
}

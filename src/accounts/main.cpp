// tessalor-accounts: the game's account service.
//
//   tessalor-accounts [--listen 127.0.0.1:8090] [--db FILE | --postgres SETTINGS]
//                     [--cert FILE --key FILE] [--service-key-file FILE]
//   tessalor-accounts [--db FILE | --postgres SETTINGS] --make-admin EMAIL
//
// Prints one line "listening on http://HOST:PORT" (or https) when it is ready.

#include "accounts/account_service.h"
#include "sim/address_policy.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>

#include <cstdio>

using namespace tessalor::accounts;

namespace {

int fail(const QString &sentence)
{
    std::fprintf(stderr, "tessalor-accounts: %s\n", qPrintable(sentence));
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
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
    args.addOptions({listen, db, postgres, cert, key, serviceKey, makeAdmin, removeAdmin});
    args.process(app);

    AccountServiceOptions options;
    options.store.postgres = args.isSet(postgres)
                                 ? args.value(postgres)
                                 : qEnvironmentVariable("TESSALOR_ACCOUNTS_POSTGRES");
    options.store.sqlitePath =
        args.isSet(db) ? args.value(db)
                       : QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                             QStringLiteral("/accounts.sqlite");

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
        options.serviceKey = file.readAll().trimmed();
    } else {
        options.serviceKey = qgetenv("TESSALOR_ACCOUNTS_SERVICE_KEY").trimmed();
    }
    if (!options.serviceKey.isEmpty() && options.serviceKey.size() < 16)
        return fail(QStringLiteral("The service key must be at least 16 characters long."));

    const QString where = args.value(listen);
    const qsizetype colon = where.lastIndexOf(QLatin1Char(':'));
    bool portOk = false;
    const uint port = where.mid(colon + 1).toUInt(&portOk);
    QString hostText = where.left(colon);
    if (hostText.startsWith(QLatin1Char('[')) && hostText.endsWith(QLatin1Char(']')))
        hostText = hostText.mid(1, hostText.size() - 2);
    const QHostAddress host(hostText);
    if (colon <= 0 || !portOk || port > 65535 || host.isNull())
        return fail(QStringLiteral("--listen wants an address and a port, e.g. 127.0.0.1:8090."));

    const bool tls = args.isSet(cert) || args.isSet(key);
    if (tls && !(args.isSet(cert) && args.isSet(key)))
        return fail(QStringLiteral("HTTPS needs both --cert and --key."));
    // Passwords and tokens cross the network only encrypted.
    if (!tls && !tessalor::isLoopbackHost(hostText))
        return fail(QStringLiteral("Plain HTTP is served on a loopback address only; give --cert and --key."));

    AccountService service(options);
    QString error;
    if (tls && !service.useTls(args.value(cert), args.value(key), &error))
        return fail(error);
    if (!service.start(host, static_cast<quint16>(port), &error))
        return fail(error);
    const QString shownHost = host.protocol() == QAbstractSocket::IPv6Protocol
                                  ? QLatin1Char('[') + host.toString() + QLatin1Char(']')
                                  : host.toString();
    std::printf("listening on %s://%s:%u\n", tls ? "https" : "http", qPrintable(shownHost),
                static_cast<unsigned>(service.port()));
    std::fflush(stdout);
    return app.exec();
}

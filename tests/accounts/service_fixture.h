#pragma once
// Runs the account service on a thread of its own on 127.0.0.1 (any free port), so that a test
// can talk to it both through the game's asynchronous client and through plain blocking sockets.
// Also starts a throw-away PostgreSQL from the system's packages when one is installed.

#include "accounts/account_service.h"

#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>

#include <unistd.h>

namespace testing {

// Argon2id at libsodium's lowest cost: the suites sign in many times. The service's production
// cost is checked where it is set (the executable never goes below it).
inline tessalor::accounts::HashCost cheapHashes() { return {8, 1}; }

class RunningService {
public:
    explicit RunningService(tessalor::accounts::AccountServiceOptions options,
                            QString certificate = {}, QString key = {})
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_context,
            [&] {
                m_service = new tessalor::accounts::AccountService(options);
                if (!certificate.isEmpty() && !m_service->useTls(certificate, key, &m_error))
                    return;
                m_ok = m_service->start(QHostAddress::LocalHost, 0, &m_error);
                m_port = m_service->port();
            },
            Qt::BlockingQueuedConnection);
    }

    ~RunningService()
    {
        QMetaObject::invokeMethod(
            &m_context, [this] { delete m_service; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    bool ok() const { return m_ok; }
    const QString &error() const { return m_error; }
    quint16 port() const { return m_port; }
    QString apiRoot(const char *scheme = "http") const
    {
        return QStringLiteral("%1://127.0.0.1:%2/api/db/tessalor").arg(QLatin1String(scheme)).arg(m_port);
    }

private:
    QThread m_thread;
    QObject m_context;
    tessalor::accounts::AccountService *m_service = nullptr;
    bool m_ok = false;
    QString m_error;
    quint16 m_port = 0;
};

struct RawAnswer {
    int status = 0; // 0: the connection closed without an answer
    QByteArray head;
    QByteArray body;
};

// One request on a new connection, waiting for the whole answer (blocking; the service runs on
// its own thread). `target` is sent exactly as given.
inline RawAnswer rawRequest(quint16 port, const QByteArray &method, const QByteArray &target,
                            const QByteArray &body = {}, const QByteArray &token = {})
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return {};
    QByteArray request = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!token.isEmpty())
        request += "Authorization: Bearer " + token + "\r\n";
    if (!body.isNull())
        request += "Content-Type: application/json\r\nContent-Length: " +
                   QByteArray::number(body.size()) + "\r\n";
    request += "\r\n" + body;
    socket.write(request);
    QByteArray all;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
        all += socket.readAll();
    all += socket.readAll();
    RawAnswer out;
    const qsizetype end = all.indexOf("\r\n\r\n");
    if (!all.startsWith("HTTP/1.1 ") || end < 0)
        return out;
    out.status = all.mid(9, 3).toInt();
    out.head = all.left(end);
    out.body = all.mid(end + 4);
    return out;
}

// A PostgreSQL of the system's packages in a temporary folder, listening on 127.0.0.1 only,
// trusting local connections (it lives as long as the test). As root, the server runs as the
// "postgres" user, since PostgreSQL refuses to run as root.
class TemporaryPostgres {
public:
    ~TemporaryPostgres()
    {
        if (m_started)
            run(QStringList{pgBin(QStringLiteral("pg_ctl")), QStringLiteral("-D"), m_data,
                            QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("stop")});
    }

    // False with a reason when no PostgreSQL can be started here.
    bool start(QString *why)
    {
        if (qEnvironmentVariable("TESSALOR_TEST_POSTGRES") == QLatin1String("off"))
            return fail(why, QStringLiteral("TESSALOR_TEST_POSTGRES=off"));
        const QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        if (versions.isEmpty())
            return fail(why, QStringLiteral("PostgreSQL is not installed"));
        m_bin = QStringLiteral("/usr/lib/postgresql/%1/bin/").arg(versions.last());
        if (!m_dir.isValid())
            return fail(why, QStringLiteral("no temporary folder"));
        m_data = m_dir.filePath(QStringLiteral("data"));
        if (geteuid() == 0) {
            m_asUser = QStringLiteral("postgres");
            QProcess::execute(QStringLiteral("chown"), {QStringLiteral("postgres"), m_dir.path()});
        }
        if (run({pgBin(QStringLiteral("initdb")), QStringLiteral("-D"), m_data, QStringLiteral("-U"),
                 QStringLiteral("tessalor"), QStringLiteral("--auth=trust"), QStringLiteral("-E"),
                 QStringLiteral("UTF8"), QStringLiteral("--no-sync")}) != 0)
            return fail(why, QStringLiteral("initdb failed"));
        // A free port: taken from the system, then let go for the server.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        m_port = probe.serverPort();
        probe.close();
        const QString options =
            QStringLiteral("-c listen_addresses=127.0.0.1 -p %1 -k %2 -c fsync=off")
                .arg(m_port)
                .arg(m_dir.path());
        if (run({pgBin(QStringLiteral("pg_ctl")), QStringLiteral("-D"), m_data, QStringLiteral("-w"),
                 QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("-l"),
                 m_dir.filePath(QStringLiteral("log")), QStringLiteral("-o"), options,
                 QStringLiteral("start")}) != 0)
            return fail(why, QStringLiteral("pg_ctl start failed"));
        m_started = true;
        return true;
    }

    QString settings() const
    {
        return QStringLiteral("host=127.0.0.1 port=%1 dbname=postgres user=tessalor").arg(m_port);
    }

    // Empties the database between tests.
    bool reset()
    {
        bool ok = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("reset"));
            db.setHostName(QStringLiteral("127.0.0.1"));
            db.setPort(m_port);
            db.setDatabaseName(QStringLiteral("postgres"));
            db.setUserName(QStringLiteral("tessalor"));
            if (db.open()) {
                QSqlQuery q(db);
                q.exec(QStringLiteral("SET client_min_messages TO WARNING"));
                ok = q.exec(QStringLiteral("DROP SCHEMA public CASCADE")) &&
                     q.exec(QStringLiteral("CREATE SCHEMA public"));
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("reset"));
        return ok;
    }

private:
    QString pgBin(const QString &name) const { return m_bin + name; }

    int run(QStringList command)
    {
        if (!m_asUser.isEmpty())
            command = QStringList{QStringLiteral("-u"), m_asUser, QStringLiteral("--")} + command;
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setWorkingDirectory(m_dir.path());
        p.start(m_asUser.isEmpty() ? command.takeFirst() : QStringLiteral("runuser"), command);
        if (!p.waitForFinished(120000))
            return -1;
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    static bool fail(QString *why, const QString &reason)
    {
        if (why)
            *why = reason;
        return false;
    }

    // Short: the server's socket path lives in it.
    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/tessalor-pg-XXXXXX")};
    QString m_bin;
    QString m_data;
    QString m_asUser;
    quint16 m_port = 0;
    bool m_started = false;
};

} // namespace testing

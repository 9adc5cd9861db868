/*
 * Tests a server address by opening a real connection and turns the outcome into a ServerProblem
 * and a sentence for the user. checkServer parses the address and answers without the network
 * where it can: a bad address, a reserved name, no TLS support. Otherwise it creates a Probe,
 * whose socket signals and timer all lead to one settling step, and waits for its done signal. The
 * first outcome to arrive wins and later ones are ignored.
 */
#include "app/net/server_check.h"

#include <QCoroSignal>
#include <QPointer>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace tessalor {

namespace {

// Settles once with what one connection attempt came to.
class Probe : public QObject {
    Q_OBJECT
public:
    Probe(const QString &host, std::uint16_t port, bool secure, std::chrono::milliseconds limit)
        : m_secure(secure)
    {
        m_result.host = host;
        m_result.port = port;
        m_socket = new QSslSocket(this);
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { _settle(ServerProblem::noAnswer); });
        connect(m_socket, &QAbstractSocket::connected, this, [this] {
            m_connected = true;
            if (!m_secure)
                _settle(ServerProblem::none);
        });
        connect(m_socket, &QSslSocket::encrypted, this, [this] { _settle(ServerProblem::none); });
        // Keeps the first certificate error, which says more than the general socket error that
        // follows; errorOccurred fills the detail only while it is empty. The errors are not
        // ignored here, so the handshake fails.
        connect(m_socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError> &errors) {
            if (!errors.isEmpty() && m_result.detail.isEmpty())
                m_result.detail = errors.first().errorString();
        });
        connect(m_socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
            if (m_result.detail.isEmpty())
                m_result.detail = m_socket->errorString();
            _settle(problemOf(e));
        });
        // Matters only when no error has settled the probe first: a peer that closes after TCP
        // connects but before the handshake ends counts as a TLS failure.
        connect(m_socket, &QAbstractSocket::disconnected, this, [this] {
            _settle(m_connected && m_secure ? ServerProblem::tls : ServerProblem::refused);
        });
        // Started before connecting, so one limit covers name lookup, TCP and handshake together,
        // and an attempt that settles straight away can still stop it.
        m_timer.start(limit);
        if (secure)
            m_socket->connectToHostEncrypted(host, port);
        else
            m_socket->connectToHost(host, port);
    }
    bool settled() const { return m_settled; }
    ServerCheck result() const { return m_result; }

signals:
    void done();

private:
    ServerProblem problemOf(QAbstractSocket::SocketError e) const
    {
        switch (e) {
        case QAbstractSocket::HostNotFoundError:
            return ServerProblem::nameNotFound;
        case QAbstractSocket::ConnectionRefusedError:
            return m_connected && m_secure ? ServerProblem::tls : ServerProblem::refused;
        case QAbstractSocket::SocketTimeoutError:
        case QAbstractSocket::NetworkError:
            return ServerProblem::noAnswer;
        default:
            // Whatever ends a connection that was made before its handshake is the handshake's.
            return m_connected || m_secure ? ServerProblem::tls : ServerProblem::noAnswer;
        }
    }
    // The flag is set before abort(), which can emit disconnected and come back in here; the
    // nested call then returns at once. The detail survives only for a TLS failure, the one case
    // in which describe() prints it. done goes out last, when the result is final.
    void _settle(ServerProblem problem)
    {
        if (m_settled)
            return;
        m_settled = true;
        m_result.problem = problem;
        if (problem != ServerProblem::tls)
            m_result.detail.clear();
        m_timer.stop();
        m_socket->abort();
        emit done();
    }

    QSslSocket *m_socket = nullptr;
    QTimer m_timer;
    ServerCheck m_result;
    bool m_secure = false;
    bool m_connected = false;
    bool m_settled = false;
};

// A fully qualified name may end in a dot, so trailing dots are dropped: "Test.Invalid." matches,
// "notinvalid" does not.
bool isReservedInvalid(QString host)
{
    host = host.toLower();
    while (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    return host == QLatin1String("invalid") || host.endsWith(QLatin1String(".invalid"));
}

} // namespace

QString checkedAddress(const ServerCheck &check)
{
    if (check.port == 0)
        return check.host;
    // An IPv6 host contains colons itself, so brackets keep the port apart: ::1 with port 9443
    // gives [::1]:9443.
    const QString host = check.host.contains(QLatin1Char(':')) ? QLatin1Char('[') + check.host + QLatin1Char(']')
                                                                 : check.host;
    return host + QLatin1Char(':') + QString::number(check.port);
}

QString describe(const ServerCheck &check)
{
    const QString where = checkedAddress(check);
    switch (check.problem) {
    case ServerProblem::none:
        return where + QStringLiteral(" answers.");
    case ServerProblem::badAddress:
        return check.host.isEmpty() ? QStringLiteral("That is not a server address.")
                                    : QStringLiteral("Not a server address: ") + where;
    case ServerProblem::nameNotFound:
        return QStringLiteral("Name not found: ") + check.host;
    case ServerProblem::refused:
        return where + QStringLiteral(" refused the connection.");
    case ServerProblem::noAnswer:
        return QStringLiteral("No answer from ") + where + QLatin1Char('.');
    case ServerProblem::tls:
        return QStringLiteral("Secure connection to ") + where + QStringLiteral(" failed") +
               (check.detail.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + check.detail);
    }
    return {};
}

// The address is taken by value so that the coroutine's frame holds its own copy across the wait.
QCoro::Task<ServerCheck> checkServer(QString url, std::chrono::milliseconds limit)
{
    const QUrl u(url.trimmed(), QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    ServerCheck result;
    result.host = u.host();
    const bool secure = scheme == QLatin1String("wss") || scheme == QLatin1String("https");
    const bool plain = scheme == QLatin1String("ws") || scheme == QLatin1String("http");
    if (!u.isValid() || u.host().isEmpty() || (!secure && !plain)) {
        result.problem = ServerProblem::badAddress;
        co_return result;
    }
    result.port = static_cast<std::uint16_t>(u.port(secure ? 443 : 80));
    if (isReservedInvalid(result.host)) {
        result.problem = ServerProblem::nameNotFound;
        co_return result;
    }
    if (secure && !QSslSocket::supportsSsl()) {
        result.problem = ServerProblem::tls;
        result.detail = QStringLiteral("this computer has no TLS library");
        co_return result;
    }
    auto probe = std::make_unique<Probe>(result.host, result.port, secure, limit);
    // A probe that settled inside its constructor has already sent done with nobody listening;
    // waiting for it now would never end.
    if (!probe->settled())
        co_await qCoro(probe.get(), &Probe::done);
    co_return probe->result();
}

} // namespace tessalor

#include "server_check.moc"

/*
 * Lists the addresses a game can listen on and runs a GameServer inside this process for one of
 * them. start() keeps the server in m_server only once it listens, so a set m_server means the
 * game is up; port(), url(), address() and people() go by that, giving the requested port and
 * nobody before then.
 */
#include "app/rooms/hosted_game.h"

#include "app/net/lan_discovery.h"
#include "ops/json_log.h"

#include <QNetworkInterface>

namespace tessalor {

namespace {


QString hostText(const QHostAddress &a)
{
    // The brackets keep an IPv6 address's colons apart from the port's: ::1 becomes [::1]:7470.
    return a.protocol() == QAbstractSocket::IPv6Protocol ? QLatin1Char('[') + a.toString() + QLatin1Char(']')
                                                          : a.toString();
}

} // namespace

QString HostInterface::label() const
{
    if (!network())
        return QStringLiteral("This computer only");
    return QStringLiteral("Local network · ") + interfaceName + QStringLiteral(" · ") + address.toString();
}

std::vector<HostInterface> hostInterfaces()
{
    std::vector<HostInterface> out{HostInterface{QHostAddress(QHostAddress::LocalHost), {}}};
    for (const QNetworkInterface &i : QNetworkInterface::allInterfaces()) {
        const auto flags = i.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning) ||
            flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        // An interface with two fitting addresses gives two entries, each with its own broadcast
        // address.
        for (const QNetworkAddressEntry &e : i.addressEntries())
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol && !e.ip().isLoopback() &&
                isLocalNetworkAddress(e.ip()))
                out.push_back(HostInterface{e.ip(), i.humanReadableName(), e.broadcast()});
    }
    return out;
}

HostedGame::HostedGame(HostInterface where, quint16 port, ServerConfig base, QObject *parent)
    : QObject(parent)
    , m_where(std::move(where))
    , m_port(port)
    , m_config(std::move(base))
{
}

HostedGame::~HostedGame()
{
    if (!m_server)
        return;
    // Players are told: running matches end with "over" and every connection closes with the
    // server's word for it; the server goes once they are gone (or its grace time is over).
    GameServer *server = m_server.release();
    // The released server has no owner any more, so it deletes itself once stopped. The connection
    // comes before stop() so that a stop finishing at once is not missed.
    QObject::connect(server, &GameServer::stopped, server, &QObject::deleteLater);
    server->stop();
}

bool HostedGame::start()
{
    if (m_server)
        return true;
    ServerConfig config = m_config;
    config.address = m_where.address;
    config.port = m_port;
    // The game keeps no log: the server inside it says only what goes wrong.
    JsonLog::setThreshold(LogLevel::error);
    auto server = std::make_unique<GameServer>(config);
    // On failure the local pointer destroys the server and m_server stays null, so start() may be
    // called again.
    if (!server->listen()) {
        m_error = server->errorString();
        return false;
    }
    m_server = std::move(server);
    return true;
}

// With a requested port of 0 the server's own port is the one the system picked.
quint16 HostedGame::port() const { return m_server ? m_server->port() : m_port; }

QString HostedGame::url() const
{
    return QStringLiteral("ws://") + hostText(m_where.address) + QLatin1Char(':') + QString::number(port());
}

QString HostedGame::address() const { return hostText(m_where.address) + QLatin1Char(':') + QString::number(port()); }

QStringList HostedGame::people() const { return m_server ? m_server->people() : QStringList(); }

} // namespace tessalor

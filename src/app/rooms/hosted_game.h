#pragma once
// A game this player hosts: the reference game server running inside the game's own process, on
// 127.0.0.1 unless the player chose one of this computer's local-network addresses. Nothing
// listens beyond loopback without that choice. Rooms, league pools with bots, chat and
// invitations are the server's own; every player is a guest (it asks no account service).
// Destroying it stops the server: running matches end, and every connection closes with the
// server's word for it.

#include "server/game_server.h"

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

namespace tessalor {


// Somewhere a hosted game can listen: loopback, or one local-network address of an interface.
struct HostInterface {
    QHostAddress address;
    QString interfaceName; // "eth0"; empty for loopback
    QHostAddress broadcast{}; // of its network, where announcements go (none for loopback)
    bool network() const { return !address.isLoopback(); }
    // "This computer only" or "Local network · eth0 · 192.168.1.20"
    QString label() const;
};

// Loopback first, then every IPv4 address of an interface that is up, not loopback, and in a
// private or link-local range (the local network, never a public address).
std::vector<HostInterface> hostInterfaces();

class HostedGame : public QObject {
    Q_OBJECT

public:
    static constexpr quint16 kDefaultPort = 7470;

    // Not listening yet. `port` 0 takes any free one. `base` gives the server's other settings
    // (its address and port are these).
    HostedGame(HostInterface where, quint16 port = kDefaultPort, ServerConfig base = {}, QObject *parent = nullptr);
    ~HostedGame() override;

    // Starts the server; false with errorString() when the address cannot be bound.
    bool start();
    QString errorString() const { return m_error; }

    const HostInterface &where() const { return m_where; }
    quint16 port() const;
    // Where this player's own game connects: "ws://127.0.0.1:7470" (or the chosen address).
    QString url() const;
    // What friends type into "Join by address": "192.168.1.20:7470".
    QString address() const;
    // Who is connected now, by name.
    QStringList people() const;

private:
    HostInterface m_where;
    quint16 m_port;
    ServerConfig m_config;
    std::unique_ptr<GameServer> m_server;
    QString m_error;
};

} // namespace tessalor

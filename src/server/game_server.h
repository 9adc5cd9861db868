#pragma once
// The game server: accepts WebSocket connections, reads each one's "hello" and seats the player in
// a match of the pool. Connection handling (ClientLink), the pool of matches (MatchPool) and one
// match (ServerMatch) are separate, so lobbies, browsing and accounts can sit beside the pool.

#include "server/account_check.h"
#include "server/client_link.h"
#include "server/match_pool.h"
#include "server/room_host.h"
#include "server/tick_stats.h"

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <set>
#include <utility>

class QWebSocketServer;

namespace tessalor {

// The port the reference server listens on unless told otherwise.
inline constexpr quint16 kDefaultServerPort = 7470;

struct ServerConfig {
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    quint16 port = kDefaultServerPort;
    QString certFile; // both set: wss://
    QString keyFile;
    LinkLimits limits{};
    MatchDefaults match{};
    int helloTimeoutMs = 10'000; // a connection that has not said "hello" by then is closed
    AccountCheckConfig accounts{}; // without an API root every player is a guest
    RoomConfig rooms{};
};

// Names as players see them: cleaned (sim/player_text.h) to kMaxPlayerNameChars; an empty
// result becomes a drawn "Player NNNN".
QString sanitizePlayerName(const QString &name);

class GameServer : public QObject, public LinkHandler {
    Q_OBJECT

public:
    explicit GameServer(const ServerConfig &config, QObject *parent = nullptr);
    ~GameServer() override;

    // Starts listening; false with errorString() when the address cannot be bound or the
    // certificate and key cannot be read.
    bool listen();
    QString errorString() const { return error_; }
    quint16 port() const;
    // "ws://127.0.0.1:7470" (or wss://) once listening.
    QString url() const;

    TickStats &stats() { return stats_; }
    const MatchPool &pool() const { return *pool_; }
    const RoomHost &rooms() const { return *rooms_; }
    std::int64_t connections() const { return connections_; }
    // The names of the players connected now (each once, however many connections they hold),
    // in alphabetical order.
    QStringList people() const;

    // Takes a connection that came some other way than through listen() (made inside the
    // process) and treats it as any accepted one. Takes ownership of the wire.
    void accept(LinkWire *wire);

    void linkMessage(ClientLink *link, const std::string &type, const Json &envelope) override;
    void linkClosed(ClientLink *link) override;

private:
    void _onConnection();
    void _welcome(ClientLink *link);
    void _onHello(ClientLink *link, const Json &envelope);
    // Where the player goes once known: a room, browsing, a room's match or the pool.
    void _admit(ClientLink *link, Person person, const std::string &moduleId, const Json &params);
    std::string _publicId(const std::string &identity) const;

    ServerConfig config_;
    QWebSocketServer *server_ = nullptr;
    MatchPool *pool_ = nullptr;
    AccountCheck *accounts_ = nullptr;
    RoomDirectory *directory_ = nullptr;
    RoomHost *rooms_ = nullptr;
    std::set<const ClientLink *> verifying_; // "hello" seen, session being checked
    QByteArray idKey_;                       // keys the public ids of guests
    TickStats stats_;
    QString error_;
    std::int64_t connections_ = 0;
    std::uint64_t anonymous_ = 0;
    std::map<const QObject *, std::pair<std::string, QString>> present_; // link -> identity, name
};

} // namespace tessalor

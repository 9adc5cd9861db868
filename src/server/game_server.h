#pragma once
// The game server: accepts WebSocket connections, reads each one's "hello" and seats the player in
// a match of the pool. Connection handling (ClientLink), the pool of matches (MatchPool) and one
// match (ServerMatch) are separate, so lobbies, browsing and accounts can sit beside the pool.

#include "server/account_check.h"
#include "server/client_link.h"
#include "server/match_pool.h"
#include "server/room_host.h"
#include "server/server_door.h"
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
    DoorLimits door{};        // connection caps of the listening port
    int stopGraceMs = 5'000;  // on stop, connections not closed by then are dropped
};

// The close reason players are given when the server stops; the game shows it as it is.
inline constexpr const char *kRestartingReason = "The server is restarting.";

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
    const ServerDoor *door() const { return m_door; }

    // Reads the certificate and key files again (SIGHUP): connections from now on get the new
    // ones, those open keep theirs. False with errorString() when they cannot be read; the old
    // ones stay in use.
    bool reloadTls();
    // Graceful stop (SIGTERM): stops accepting, ends every running match now with "over", closes
    // every connection with 1001 and kRestartingReason, and emits stopped() once all are gone or
    // the grace time ran out.
    void stop();
    bool stopping() const { return m_stopping; }
    // Ready to take players, or the reason it is not.
    bool ready(QString &reason) const;
    // The process's metrics in the Prometheus text format; nothing in them names a player.
    QByteArray metricsText() const;

    // Takes a connection that came some other way than through listen() (made inside the
    // process) and treats it as any accepted one. Takes ownership of the wire.
    void accept(LinkWire *wire);

    void linkMessage(ClientLink *link, const std::string &type, const Json &envelope) override;
    void linkClosed(ClientLink *link) override;

signals:
    void stopped();

private:
    void _answerHttp(QTcpSocket *socket, const HttpHead &head);
    void _refuse(ClientLink *link, const char *message);
    void _finishStop();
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
    ServerDoor *m_door = nullptr;
    std::set<ClientLink *> m_links;   // every open link, for the stop
    std::int64_t m_sentBytes = 0;     // by every link so far
    bool m_stopping = false;
    bool m_stopped = false;
};

} // namespace tessalor

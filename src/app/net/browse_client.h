#pragma once
// The room browser: one connection to the game server in browsing mode, kept open while the
// multiplayer screen is shown. Over it the server tells which rated pools exist and how many play
// in each, which rooms are listed for this player, and which rooms the player was invited to. The
// client keeps the latest of each and notifies; it sends nothing but its greeting and requests for
// a fresh listing, and never reconnects: when the server ends the connection, the last lists stay.
//
// Whoever creates the client owns it and calls dispose() (or deletes it). UI thread only.

#include "app/net/lobby_wire.h"
#include "core/transport.h"
#include "sim/hex_settings.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessalor {

// A rated pool and the players in it now.
struct RatedPool {
    std::string module{}; // "tessalor.<mode>.<league>"
    std::int64_t players = 0;
    bool operator==(const RatedPool &) const = default;
};

// One room listed for this player.
struct OpenRoom {
    std::string room{}; // the room's id
    std::string name{};
    HexSettings settings = kDefaultHexSettings;
    std::int64_t players = 0;
    std::int64_t capacity = 0;
    bool locked = false;
    bool live = false;                   // a match is being played in it
    bool member = false;                 // the player belongs to it
    std::optional<std::string> friendName{}; // "friend": a friend who is in it
    bool byAdmin = false;                // opened by an administrator
    bool operator==(const OpenRoom &) const = default;
};

struct BrowseClientOptions {
    // IoTransport::connect unless a test replaces it.
    TransportOpener open{};
    std::chrono::milliseconds connectLimit{8000};
};

class BrowseClient : public QObject {
    Q_OBJECT

public:
    // Invitations kept at most between two listings (each listing drops those of rooms it does not
    // list); further ones are ignored until then. Room ids longer than kMaxRoomId are no room of
    // ours, and inviters' names are cleaned (sim/player_text.h) to kMaxName code points.
    static constexpr std::size_t kMaxInvites = 100;
    static constexpr std::size_t kMaxRoomId = 200;
    static constexpr qsizetype kMaxName = 100;

    // Connects nothing yet. `token` is the account's session token, or "" for a guest.
    BrowseClient(QString name, std::string token, QString url, BrowseClientOptions options = {},
                 QObject *parent = nullptr);
    // Over a connection that is already open (`adopted`, may be null): open() greets on it
    // instead of connecting to `url`.
    BrowseClient(QString name, std::string token, QString url, std::unique_ptr<Transport> adopted,
                 BrowseClientOptions options = {}, QObject *parent = nullptr);
    ~BrowseClient() override;

    // Connects and greets. Never fails: when no connection comes within the limit, loaded() is set
    // and listeners are told; the lists stay empty. The client must stay alive until it completes
    // or be disposed. Later calls do nothing.
    QCoro::Task<void> open();

    // Asks for a fresh listing; nothing without a connection.
    void refresh();
    // Forgets the invitation to that room; notifies only when there was one.
    void clearInvite(const std::string &room);
    // Players in the first rated pool of that module, 0 when none is listed.
    std::int64_t playersIn(const std::string &module) const;
    // Closes the connection, forgets it and drops every listener of changed(). Safe to call more
    // than once.
    void dispose();

    const QString &name() const { return name_; }
    bool hasTransport() const { return transport_ != nullptr; }
    const std::vector<RatedPool> &ratedPools() const { return ratedPools_; }
    const std::vector<OpenRoom> &openRooms() const { return openRooms_; }
    // A listing arrived, or connecting failed. Never goes back to false.
    bool loaded() const { return loaded_; }
    // Room id → the inviter's name.
    const std::map<std::string, std::string> &invites() const { return invites_; }

signals:
    void changed();

private:
    void _onFrame(const QString &text);
    void _onInvited(const Json &env);
    void _onListing(const Json &env);

    QString name_;
    std::string token_;
    QString url_;
    TransportOpener open_;
    std::chrono::milliseconds connectLimit_;

    std::unique_ptr<Transport> adopted_; // taken by open()
    std::unique_ptr<Transport> transport_;
    std::unique_ptr<MessageSubscription> subscription_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool disposed_ = false;
    bool opened_ = false; // open() was called

    std::vector<RatedPool> ratedPools_;
    std::vector<OpenRoom> openRooms_;
    bool loaded_ = false;
    std::map<std::string, std::string> invites_;
};

} // namespace tessalor

#pragma once
// Rooms and browsing on this server: makes and finds rooms, keeps the browsing connections and
// sends each its own listing ("rated" pools, "open" rooms) whenever it changes, delivers
// invitations, tells lobby connections which friends are online, and lets idle rooms go.

#include "server/client_link.h"
#include "server/match_pool.h"
#include "server/person.h"
#include "server/room_directory.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <map>
#include <string>
#include <vector>

namespace tessalor {

class AccountCheck;
class ServerRoom;

struct RoomConfig {
    int lingerMs = 120'000;        // a room nobody is in closes this long after the last one left
    int keptDays = 30;             // a kept room closes after this many days unused
    int flushMs = 100;             // changes are gathered this long before listings go out
    int poolPollMs = 1000;         // how often pool counts are looked at
    std::size_t maxRooms = 2000;   // rooms on this server at once
    std::size_t maxInvites = 50;   // open invitations per room
    std::size_t maxKnocks = 20;    // people knocking on one room at once
    std::size_t maxFounded = 5;    // rooms one player has made that are still open
};

class RoomHost : public QObject, public LinkHandler {
    Q_OBJECT

public:
    RoomHost(const RoomConfig &config, const MatchDefaults &match, RoomDirectory *directory, MatchPool *pool,
             AccountCheck *accounts, TickStats *stats, QObject *parent = nullptr);
    ~RoomHost() override;

    // What "hello" asked for, once the player is known.
    void create(ClientLink *link, const Person &person, const Json &params);
    void enter(ClientLink *link, const Person &person, const std::string &roomId);
    void browse(ClientLink *link, const Person &person);
    void joinLive(ClientLink *link, const Person &person, const std::string &roomId);
    // Every admitted connection, for "friends_online".
    void noteOnline(ClientLink *link, const Person &person);

    std::size_t roomCount() const { return rooms_.size(); }
    const RoomConfig &config() const { return config_; }

    // For rooms.
    void roomChanged(ServerRoom *room);
    void roomGone(ServerRoom *room);
    void postInvite(ServerRoom *room, const std::string &publicId, const Person &from);
    void takeOver(const Person &person, const ClientLink *newer);
    Json friendsOnline(const Person &person) const;
    ServerMatch *newMatch(ServerRoom *room, const HexSettings &settings, std::int64_t people);

    // Browsing connections.
    void linkMessage(ClientLink *link, const std::string &type, const Json &envelope) override;
    void linkClosed(ClientLink *link) override;

private:
    struct Browser {
        QPointer<ClientLink> link;
        Person person;
        QString last; // the last listing sent
    };
    ServerRoom *_find(const std::string &id) const;
    QString _listing(const Person &viewer) const;
    void _schedule();
    void _flush();
    void _pollPools();
    void _sweepKept();
    void _deliverInvite(const std::string &roomId, const std::string &publicId, const std::string &fromName,
                        const std::string &fromAccount);

    RoomConfig config_;
    MatchDefaults match_;
    RoomDirectory *directory_;
    MatchPool *pool_;
    AccountCheck *accounts_;
    TickStats *stats_;
    std::vector<ServerRoom *> rooms_; // children
    std::vector<Browser> browsers_;
    std::map<const QObject *, Person> online_;
    QTimer flush_;
    QTimer poll_;
    QTimer sweep_;
};

} // namespace tessalor

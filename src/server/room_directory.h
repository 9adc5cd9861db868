#pragma once
// What rooms and browsing share beyond one match: the rooms' summaries (for listings and entry),
// invitations and how many people play in each league pool. It is the only state that several
// server processes would have to share; LocalRoomDirectory keeps it in this process.

#include "sim/hex_settings.h"

#include <QObject>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tessalor {

struct RoomSummary {
    struct Member {
        std::string publicId;
        std::string accountId; // empty for guests
        std::string name;
        bool present = false;
        std::set<std::string> friends; // the member's own lists (profile ids)
        std::set<std::string> blocked;
    };
    std::string id;
    std::string name;
    HexSettings settings{};
    std::string entry = "invite"; // "invite", "knock" or "open"
    bool listed = false;
    bool live = false;       // its match is being played
    bool byAdmin = false;    // founded by an administrator
    std::vector<Member> members; // head first
    std::vector<std::string> invited; // public ids

    std::int64_t present() const;
    bool hasMember(const std::string &publicId) const;
    bool isInvited(const std::string &publicId) const;
};

class RoomDirectory : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // A room's summary, new or changed; and a room that is gone.
    virtual void putRoom(const RoomSummary &room) = 0;
    virtual void dropRoom(const std::string &roomId) = 0;
    virtual std::vector<RoomSummary> rooms() const = 0;
    // People in the pool matches of each module, as counted by this process.
    virtual void putPoolCounts(const std::map<std::string, std::int64_t> &counts) = 0;
    virtual std::map<std::string, std::int64_t> poolCounts() const = 0;
    // Someone invited a player (by public id) to a room; delivered through `invited`.
    // `fromAccount` is the inviter's profile id (empty for a guest).
    virtual void postInvite(const std::string &roomId, const std::string &publicId, const std::string &fromName,
                            const std::string &fromAccount) = 0;

signals:
    // Something listed changed; listings are worked out again (coalesced by the caller).
    void changed();
    void invited(const std::string &roomId, const std::string &publicId, const std::string &fromName,
                 const std::string &fromAccount);
};

class LocalRoomDirectory : public RoomDirectory {
    Q_OBJECT

public:
    using RoomDirectory::RoomDirectory;

    void putRoom(const RoomSummary &room) override;
    void dropRoom(const std::string &roomId) override;
    std::vector<RoomSummary> rooms() const override;
    void putPoolCounts(const std::map<std::string, std::int64_t> &counts) override;
    std::map<std::string, std::int64_t> poolCounts() const override { return pools_; }
    void postInvite(const std::string &roomId, const std::string &publicId, const std::string &fromName,
                    const std::string &fromAccount) override;

private:
    std::vector<RoomSummary> rooms_; // in the order they were made
    std::map<std::string, std::int64_t> pools_;
};

} // namespace tessalor

#pragma once
// Who is behind a connection, settled when it says "hello": a verified player (the account
// service vouched for the session token) or a guest known by a guest id.

#include <QString>

#include <optional>
#include <set>
#include <string>

namespace tessalor {

struct Person {
    std::string identity;  // seat key: "a:<profile id>", "u:<user id>", "g:<guest id>" or "c:<n>"
    std::string publicId;  // what other players see and name (invite, kick): the profile id of a
                           // verified player, a keyed digest of the identity for everybody else
    std::string accountId; // profile id of a verified player ("ac" in snapshots); empty for guests
    QString name;          // already sanitised
    bool verified = false;
    bool admin = false;
    std::optional<bool> boostInventory; // boost handling asked for in "hello"; none: the match's
    std::set<std::string> friends; // profile ids
    std::set<std::string> blocked; // profile ids whose free-text chat this player does not get

    bool hasBlocked(const Person &other) const
    {
        return !other.accountId.empty() && blocked.contains(other.accountId);
    }
    // Friends both ways, and neither blocked the other: only then does one see the other's
    // presence and private rooms.
    bool mutualFriend(const std::string &otherId, const std::set<std::string> &otherFriends,
                      const std::set<std::string> &otherBlocked) const
    {
        return !accountId.empty() && !otherId.empty() && otherId != accountId && friends.contains(otherId) &&
               otherFriends.contains(accountId) && !blocked.contains(otherId) && !otherBlocked.contains(accountId);
    }
};

} // namespace tessalor

/*
 * Keeps room summaries and pool counts in memory and tells listeners when they change. The put and
 * drop calls alter the stored data first and emit afterwards, so a directly connected slot already
 * reads the new state. Invitations are not stored; they pass straight on as a signal.
 */
#include "server/room_directory.h"

#include <algorithm>

namespace tessalor {

std::int64_t RoomSummary::present() const
{
    return std::count_if(members.begin(), members.end(), [](const Member &m) { return m.present; });
}

bool RoomSummary::hasMember(const std::string &publicId) const
{
    return std::any_of(members.begin(), members.end(), [&](const Member &m) { return m.publicId == publicId; });
}

bool RoomSummary::isInvited(const std::string &publicId) const
{
    return std::find(invited.begin(), invited.end(), publicId) != invited.end();
}

void LocalRoomDirectory::putRoom(const RoomSummary &room)
{
    // A known id is overwritten in place, so the room keeps its position in listings.
    const auto it = std::find_if(rooms_.begin(), rooms_.end(), [&](const RoomSummary &r) { return r.id == room.id; });
    if (it == rooms_.end())
        rooms_.push_back(room);
    else
        *it = room;
    emit changed();
}

void LocalRoomDirectory::dropRoom(const std::string &roomId)
{
    if (std::erase_if(rooms_, [&](const RoomSummary &r) { return r.id == roomId; }) > 0)
        emit changed();
}

std::vector<RoomSummary> LocalRoomDirectory::rooms() const
{
    return rooms_;
}

void LocalRoomDirectory::putPoolCounts(const std::map<std::string, std::int64_t> &counts)
{
    // Equal counts stop here, so a regular poll does not set off new listings.
    if (counts == pools_)
        return;
    pools_ = counts;
    emit changed();
}

void LocalRoomDirectory::postInvite(const std::string &roomId, const std::string &publicId, const std::string &fromName,
                                    const std::string &fromAccount)
{
    emit invited(roomId, publicId, fromName, fromAccount);
}

} // namespace tessalor

/*
 * Runs the rooms of this server and the connections that browse them. Rooms report through
 * roomChanged and roomGone to the directory, whose changed() signal starts the flush timer; when
 * that fires, listings are rebuilt and sent to the browsers for whom they differ. Pool counts take
 * the same path: polled from the match pool, put in the directory, announced only if they moved.
 * Invitations also go out through the directory and come back as a signal, so this class handles
 * them as a listener.
 */
#include "server/room_host.h"

#include "server/game_server.h"
#include "server/server_match.h"
#include "server/server_room.h"
#include "sim/player_text.h"

#include <QRandomGenerator>

#include <algorithm>

namespace tessalor {

namespace {

constexpr int kSweepMs = 60 * 60 * 1000;

// Ten characters of a-z and 0-9 from the secure source: not guessable, short enough to read out.
std::string newRoomId()
{
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string id;
    // bounded(36) gives 0 to 35, so the closing null at index 36 of the array is never picked.
    for (int i = 0; i < 10; ++i)
        id += kAlphabet[QRandomGenerator::system()->bounded(36)];
    return id;
}

// Gives null both for a missing key and for params that are not an object, so callers only have to
// check the type of the value.
const Json *member(const Json &params, std::string_view key)
{
    return params.is_object() ? findMember(params, key) : nullptr;
}

} // namespace

RoomHost::RoomHost(const RoomConfig &config, const MatchDefaults &match, RoomDirectory *directory, MatchPool *pool,
                   AccountCheck *accounts, TickStats *stats, QObject *parent)
    : QObject(parent),
      config_(config),
      match_(match),
      directory_(directory),
      pool_(pool),
      accounts_(accounts),
      stats_(stats)
{
    flush_.setSingleShot(true);
    flush_.setInterval(config_.flushMs);
    connect(&flush_, &QTimer::timeout, this, &RoomHost::_flush);
    connect(directory_, &RoomDirectory::changed, this, &RoomHost::_schedule);
    connect(directory_, &RoomDirectory::invited, this, &RoomHost::_deliverInvite);
    poll_.setInterval(config_.poolPollMs);
    connect(&poll_, &QTimer::timeout, this, &RoomHost::_pollPools);
    poll_.start();
    sweep_.setInterval(kSweepMs);
    connect(&sweep_, &QTimer::timeout, this, &RoomHost::_sweepKept);
    sweep_.start();
}

RoomHost::~RoomHost()
{
    // Links can outlive the host, so they must not keep a pointer to it. A link whose handler has
    // since been replaced is left as it is.
    for (Browser &b : browsers_)
        if (b.link && b.link->handler() == this)
            b.link->setHandler(nullptr);
}

ServerRoom *RoomHost::_find(const std::string &id) const
{
    for (ServerRoom *r : rooms_)
        if (r->id() == id)
            return r;
    return nullptr;
}

void RoomHost::create(ClientLink *link, const Person &person, const Json &params)
{
    // Both limits are checked before takeOver, so a refused request leaves the person's older
    // connections alone.
    if (rooms_.size() >= config_.maxRooms) {
        link->refuse("server full");
        return;
    }
    // Counted by identity over the rooms still open: with maxFounded at 5, a player with five
    // rooms is refused a sixth until one of them is gone.
    if (static_cast<std::size_t>(std::count_if(rooms_.begin(), rooms_.end(), [&](const ServerRoom *r) {
            return r->founderIdentity() == person.identity;
        })) >= config_.maxFounded) {
        link->refuse("too many rooms");
        return;
    }
    HexSettings settings = kDefaultHexSettings;
    if (const Json *s = member(params, "settings"); s && s->is_object()) {
        try {
            settings = HexSettings::fromJson(*s);
        } catch (const SettingsTypeError &) {
            // Settings of a wrong type do not refuse the room; it gets the defaults as a whole.
            settings = kDefaultHexSettings;
        }
    }
    QString name;
    if (const Json *n = member(params, "lobby_name"); n && n->is_string())
        name = cleanPlayerText(QString::fromStdString(n->get<std::string>()), kMaxRoomNameChars);
    // A missing name, one that is not a string and one that cleaning leaves empty all end here.
    if (name.isEmpty())
        name = person.name + QStringLiteral("'s room");
    takeOver(person, link);
    auto *room = new ServerRoom(this, newRoomId(), person, name, settings, this);
    // Added before enter(), because _find and roomGone go by this list and must know the room as
    // soon as someone is in it.
    rooms_.push_back(room);
    room->enter(link, person);
}

void RoomHost::enter(ClientLink *link, const Person &person, const std::string &roomId)
{
    ServerRoom *room = _find(roomId);
    if (!room) {
        link->refuse("lobby not found");
        return;
    }
    // Only after the room was found: a wrong id must not cost the person a connection they already
    // have.
    takeOver(person, link);
    room->enter(link, person);
}

void RoomHost::joinLive(ClientLink *link, const Person &person, const std::string &roomId)
{
    ServerRoom *room = _find(roomId);
    if (!room || !room->live()) {
        link->refuse("room not found");
        return;
    }
    room->joinLive(link, person);
}

void RoomHost::browse(ClientLink *link, const Person &person)
{
    link->setHandler(this);
    // The first listing is kept as the last one sent, so the next flush stays silent unless
    // something differs for this viewer.
    browsers_.push_back({link, person, _listing(person)});
    link->send(browsers_.back().last);
}

void RoomHost::noteOnline(ClientLink *link, const Person &person)
{
    if (person.accountId.empty())
        return;
    // Keyed by the link, not the account, so a player with two connections stays online when one
    // of them ends.
    online_[link] = person;
    // By the time destroyed() is emitted only the QObject part is left, so the pointer serves
    // purely as a key and is not used otherwise.
    connect(link, &QObject::destroyed, this, [this](QObject *gone) {
        if (online_.erase(gone) > 0)
            _schedule();
    });
    _schedule();
}

Json RoomHost::friendsOnline(const Person &person) const
{
    Json out = Json::array();
    std::set<std::string> seen;
    for (const auto &[link, other] : online_) {
        // Someone online over two links appears once: the second insert into seen fails. The order
        // follows the links' addresses in the map, not the names.
        if (!person.mutualFriend(other.accountId, other.friends, other.blocked) || !seen.insert(other.accountId).second)
            continue;
        Json f = Json::object();
        f["id"] = other.accountId;
        f["name"] = other.name.toStdString();
        out.push_back(std::move(f));
    }
    return out;
}

void RoomHost::takeOver(const Person &person, const ClientLink *newer)
{
    for (ServerRoom *r : rooms_)
        r->takeOver(person.identity, newer);
}

void RoomHost::roomChanged(ServerRoom *room)
{
    directory_->putRoom(room->summary());
}

void RoomHost::roomGone(ServerRoom *room)
{
    // A room reported gone twice stops here the second time, so it is dropped and deleted once.
    if (std::erase(rooms_, room) == 0)
        return;
    directory_->dropRoom(room->id());
    // Deletion waits for the event loop, so a call that came from the room itself can still return
    // into it.
    room->deleteLater();
}

void RoomHost::postInvite(ServerRoom *room, const std::string &publicId, const Person &from)
{
    directory_->postInvite(room->id(), publicId, from.name.toStdString(), from.accountId);
}

void RoomHost::_deliverInvite(const std::string &roomId, const std::string &publicId, const std::string &fromName,
                              const std::string &fromAccount)
{
    // Only browsing connections are reached, each one of the invited player's; with none open the
    // invitation has no effect here.
    Json out = makeEnvelope("invited");
    out["room"] = roomId;
    out["from"] = fromName;
    const QString text = encodeEnvelope(out);
    for (Browser &b : browsers_)
        // A player who blocked the inviter never hears of it.
        if (b.link && b.person.publicId == publicId && !(!fromAccount.empty() && b.person.blocked.contains(fromAccount)))
            b.link->send(text);
}

ServerMatch *RoomHost::newMatch(ServerRoom *room, const HexSettings &settings, std::int64_t people)
{
    // Starts from the server's defaults and replaces what the room's settings decide.
    ServerGameOptions options = match_.game;
    options.mode = settings.mode;
    options.skill = static_cast<BotDifficulty>(static_cast<int>(settings.botSkill));
    const BoardSize size = boardSize(settings.mapSize);
    options.cols = size.cols;
    options.rows = size.rows;
    // Three people and two bots make five seats.
    options.seats = people + settings.bots;
    options.boostInventory = false;
    options.rules = settings;
    // The pattern must match the one in _listing, or the two would name the same mode and skill
    // differently.
    const std::string module = "tessalor." + std::string(name(settings.mode)) + "." + std::string(name(settings.botSkill));
    // Owned here, not by the room: a match goes on when its room is closed.
    auto *match = new ServerMatch(module, options, match_.timing, stats_, this);
    match->setServices(accounts_, room->id());
    connect(match, &ServerMatch::emptied, match, &QObject::deleteLater);
    return match;
}

QString RoomHost::_listing(const Person &viewer) const
{
    Json rated = Json::array();
    const auto counts = directory_->poolCounts();
    for (const GameMode mode : kGameModes)
        for (const HexBotSkill skill : kHexBotSkills) {
            const std::string module = "tessalor." + std::string(name(mode)) + "." + std::string(name(skill));
            const auto it = counts.find(module);
            Json pool = Json::object();
            pool["module"] = module;
            // A pool nobody has counted yet is listed with 0, so viewers get an entry for each
            // mode and skill.
            pool["players"] = it == counts.end() ? 0 : it->second;
            rated.push_back(std::move(pool));
        }
    Json open = Json::array();
    for (const RoomSummary &r : directory_->rooms()) {
        const bool isMember = r.hasMember(viewer.publicId);
        const bool invited = r.isInvited(viewer.publicId);
        std::optional<std::string> friendName;
        // The first member who is a mutual friend is enough; that one name goes into the listing.
        // The viewer's own entry is passed over.
        for (const auto &m : r.members)
            if (m.publicId != viewer.publicId && viewer.mutualFriend(m.accountId, m.friends, m.blocked)) {
                friendName = m.name;
                break;
            }
        // An unlisted room shows only to its members, those invited and friends of a member.
        if (!r.listed && !isMember && !invited && !friendName)
            continue;
        Json room = Json::object();
        room["room"] = r.id;
        room["name"] = r.name;
        room["settings"] = r.settings.toJson();
        room["players"] = r.present();
        room["capacity"] = r.settings.maxPlayers;
        // Both "invite" and "knock" count as locked.
        room["locked"] = r.entry != "open";
        room["live"] = r.live;
        room["member"] = isMember;
        if (friendName)
            room["friend"] = *friendName;
        room["by_admin"] = r.byAdmin;
        open.push_back(std::move(room));
    }
    Json out = makeEnvelope("listing");
    out["rated"] = std::move(rated);
    out["open"] = std::move(open);
    return encodeEnvelope(out);
}

void RoomHost::_schedule()
{
    // A running timer is not restarted, so steady changes cannot put the flush off. With flushMs
    // at 100, changes at 0, 40 and 90 ms go out together at 100; restarting would make it 190.
    if (!flush_.isActive())
        flush_.start();
}

void RoomHost::_flush()
{
    for (Browser &b : browsers_) {
        if (!b.link)
            continue;
        QString listing = _listing(b.person);
        // Listings are compared as encoded text, so a change this viewer cannot see sends nothing.
        if (listing != b.last) {
            b.last = std::move(listing);
            b.link->send(b.last);
        }
    }
    // Friends coming online or leaving use the same timer, so rooms are updated here too.
    for (ServerRoom *r : rooms_)
        r->pushFriends();
}

void RoomHost::_pollPools()
{
    directory_->putPoolCounts(pool_->peopleByModule());
}

void RoomHost::_sweepKept()
{
    const QDateTime cutoff = QDateTime::currentDateTimeUtc().addDays(-config_.keptDays);
    // Loops over a copy, because roomGone erases from rooms_ and would invalidate the iteration if
    // closing a room led there.
    const std::vector<ServerRoom *> all = rooms_;
    for (ServerRoom *r : all)
        if (r->persistent() && r->lastUsed() < cutoff && r->summary().present() == 0 && !r->live())
            r->closeRoom();
}

void RoomHost::linkMessage(ClientLink *link, const std::string &type, const Json &)
{
    if (type != "browse")
        return;
    for (Browser &b : browsers_)
        if (b.link == link) {
            // An explicit request is answered even if nothing changed; storing the text keeps the
            // next flush from repeating it.
            b.last = _listing(b.person);
            link->send(b.last);
        }
}

void RoomHost::linkClosed(ClientLink *link)
{
    // Entries whose link was already destroyed are cleared out along the way.
    std::erase_if(browsers_, [link](const Browser &b) { return !b.link || b.link == link; });
}

} // namespace tessalor

/*
 * Runs a lobby room from the first admission to its closing. A connection enters through enter or
 * joinLive; enter refuses it, parks it as a knock or passes it to _admit, which makes this room
 * its handler or hands it to a running match. Later messages arrive in linkMessage, which picks a
 * handler by type. Handlers that alter what members see end in _changed, which sends the new
 * state, tells the host and decides whether the linger timer runs. While a member is in the lobby
 * its link is set; during a match the link is null and inMatch stands in for it. Order in members_
 * is rank, so erasing the front one promotes the next.
 */
#include "server/server_room.h"

#include "server/game_server.h"
#include "server/room_host.h"
#include "server/server_match.h"
#include "sim/player_text.h"

#include <algorithm>

namespace tessalor {

namespace {


// Leaves out untouched when the key is missing or not a boolean, so a caller may preset a default
// or use the result to tell absent from false.
bool boolMember(const Json &object, std::string_view key, bool &out)
{
    const Json *v = findMember(object, key);
    if (!v || !v->is_boolean())
        return false;
    out = v->get<bool>();
    return true;
}

// A missing key and a value of another type both give an empty string, so callers treat empty as
// absent.
std::string textMember(const Json &object, std::string_view key)
{
    const Json *v = findMember(object, key);
    return v && v->is_string() ? v->get<std::string>() : std::string();
}

} // namespace

// Needs a valid host, whose config is read at once. The founder is entered without a link, so they
// count as absent until their connection comes through enter, where their identity is already
// known.
ServerRoom::ServerRoom(RoomHost *host, std::string id, const Person &founder, QString name,
                       const HexSettings &settings, QObject *parent)
    : QObject(parent),
      host_(host),
      id_(std::move(id)),
      founderIdentity_(founder.identity),
      byAdmin_(founder.admin),
      name_(std::move(name)),
      settings_(settings.sanitized()),
      lastUsed_(QDateTime::currentDateTimeUtc())
{
    // The timer is prepared here but not started; _changed starts it once nobody is present.
    linger_.setSingleShot(true);
    linger_.setInterval(host_->config().lingerMs);
    connect(&linger_, &QTimer::timeout, this, [this] { host_->roomGone(this); });
    // The founder is the first member; entry rules do not apply to them.
    auto m = std::make_unique<Member>();
    m->person = founder;
    members_.push_back(std::move(m));
}

// Detaches the connections still served here. The handler comparison leaves alone a link that
// something else has taken over in the meantime, and links given to a match are already null in
// members_.
ServerRoom::~ServerRoom()
{
    for (auto &m : members_)
        if (m->link && m->link->handler() == this)
            m->link->setHandler(nullptr);
    for (Knock &k : knocks_)
        if (k.link && k.link->handler() == this)
            k.link->setHandler(nullptr);
}

// match_ is a QPointer, so a destroyed match reads as null. A match whose game is over counts as
// not live even before _onMatchOver has run.
bool ServerRoom::live() const
{
    return match_ && !match_->game().over();
}

RoomSummary ServerRoom::summary() const
{
    RoomSummary s;
    s.id = id_;
    s.name = name_.toStdString();
    s.settings = settings_;
    s.entry = entry_;
    s.listed = listed_;
    s.live = live();
    s.byAdmin = byAdmin_;
    for (const auto &m : members_)
        s.members.push_back({m->person.publicId, m->person.accountId, m->person.name.toStdString(), m->present(),
                             m->person.friends, m->person.blocked});
    s.invited = invited_;
    return s;
}

// Members who are away have a null link, so a null argument would match the first of them; pass a
// real connection.
ServerRoom::Member *ServerRoom::_memberOf(const ClientLink *link)
{
    for (auto &m : members_)
        if (m->link == link)
            return m.get();
    return nullptr;
}

// Clients name each other by publicId, the id that _state sends them; returning people are
// recognised by identity instead.
ServerRoom::Member *ServerRoom::_memberById(const std::string &publicId)
{
    for (auto &m : members_)
        if (m->person.publicId == publicId)
            return m.get();
    return nullptr;
}

// An unknown member yields members_.size(), which ranks behind everybody.
std::size_t ServerRoom::_indexOf(const Member *m) const
{
    for (std::size_t i = 0; i < members_.size(); ++i)
        if (members_[i].get() == m)
            return i;
    return members_.size();
}

// A known identity skips both the capacity and the entry check, since its seat is already counted.
// An invitation lifts the entry rule but not the limit: with maxPlayers 4 and four members, one of
// them away, an invited fifth is still refused.
void ServerRoom::enter(ClientLink *link, const Person &person)
{
    if (closed_) {
        link->refuse("lobby not found");
        return;
    }
    lastUsed_ = QDateTime::currentDateTimeUtc();
    Member *known = nullptr;
    for (auto &m : members_)
        if (m->person.identity == person.identity)
            known = m.get();
    if (!known) {
        const bool invited = std::find(invited_.begin(), invited_.end(), person.publicId) != invited_.end();
        if (static_cast<std::int64_t>(members_.size()) >= settings_.maxPlayers) {
            link->refuse("room full");
            return;
        }
        if (!invited && entry_ != "open") {
            if (entry_ != "knock") {
                link->refuse("invite only");
                return;
            }
            // Knocking: the connection waits here until a member lets it in.
            std::erase_if(knocks_, [&](const Knock &k) { return !k.link || k.person.identity == person.identity; });
            // Counted after the erase above, so somebody who knocks again replaces their earlier
            // knock instead of taking a second place.
            if (knocks_.size() >= host_->config().maxKnocks) {
                link->refuse("room full");
                return;
            }
            knocks_.push_back({person, link});
            // As handler, the room hears when the waiting connection closes or sends "leave".
            link->setHandler(this);
            Json knocked = makeEnvelope("error");
            knocked["msg"] = "knocked";
            link->send(knocked);
            _changed();
            return;
        }
    }
    _admit(link, person);
}

// Shared end of enter and of letting a knock in; the caller has already checked capacity. Because
// the matching knock is erased here, person must not refer into knocks_. The invitation is used up
// too: from now on membership lets the person back in.
void ServerRoom::_admit(ClientLink *link, const Person &person)
{
    std::erase(invited_, person.publicId);
    std::erase_if(knocks_, [&](const Knock &k) { return k.person.identity == person.identity; });
    Member *m = nullptr;
    for (auto &known : members_)
        if (known->person.identity == person.identity)
            m = known.get();
    if (!m) {
        members_.push_back(std::make_unique<Member>());
        m = members_.back().get();
    }
    m->person = person;
    // A new connection has seen no friends list yet, so forgetting the last one makes the next
    // pushFriends send it even if it is unchanged.
    m->lastFriends.clear();
    linger_.stop();
    if (live()) {
        // The room is playing: the member goes straight into its match on this connection.
        Json state = _state(m);
        state["started"] = true;
        // Sent before join, while the connection still belongs to the lobby.
        link->send(state);
        if (match_->join(link, person)) {
            m->inMatch = true;
            // With the link null, lobby broadcasts no longer go to a connection that now carries
            // the match.
            m->link = nullptr;
        } else {
            link->refuse("room full");
        }
        _changed();
        return;
    }
    // The link has to be set before _changed, because _sendState reaches linked members and this
    // is how the newcomer gets their first state.
    m->link = link;
    link->setHandler(this);
    _changed();
}

// An entry rule of "knock" refuses strangers here just as "invite" does, since a match connection
// has no place to wait. In an open room a stranger can get a seat in the match, yet is not added
// to members_.
void ServerRoom::joinLive(ClientLink *link, const Person &person)
{
    const bool member = std::any_of(members_.begin(), members_.end(),
                                    [&](const auto &m) { return m->person.identity == person.identity; });
    const bool invited = std::find(invited_.begin(), invited_.end(), person.publicId) != invited_.end();
    if (!member && !invited && entry_ != "open") {
        link->refuse("invite only");
        return;
    }
    // "room full" also answers the case where no match exists; the null test comes first so that
    // join is not called on nothing.
    if (!match_ || !match_->join(link, person)) {
        link->refuse("room full");
        return;
    }
    for (auto &m : members_)
        if (m->person.identity == person.identity) {
            m->inMatch = true;
            if (m->link) {
                // The handler is detached before refuse because m->link is still set: a linkClosed
                // arriving now would find the member and treat them as gone from the lobby.
                m->link->setHandler(nullptr);
                m->link->refuse("taken over");
            }
            m->link = nullptr;
        }
    _changed();
}

// Leaving out newer lets this be called even after the newer connection has entered. Links are
// cleared before refuse, so a close that reports back finds no member or knock, and emptied knocks
// are erased after the loop, which keeps its references valid.
void ServerRoom::takeOver(const std::string &identity, const ClientLink *newer)
{
    for (auto &m : members_)
        if (m->person.identity == identity && m->link && m->link != newer) {
            ClientLink *old = m->link;
            m->link = nullptr;
            old->refuse("taken over");
            _changed();
        }
    for (Knock &k : knocks_)
        if (k.person.identity == identity && k.link && k.link != newer) {
            ClientLink *old = k.link;
            k.link = nullptr;
            old->refuse("taken over");
        }
    std::erase_if(knocks_, [](const Knock &k) { return !k.link; });
}

// The result differs between receivers only in "you", which is left out for a null argument.
Json ServerRoom::_state(const Member *you) const
{
    Json out = makeEnvelope("lobby");
    out["id"] = id_;
    out["name"] = name_.toStdString();
    out["started"] = live();
    Json members = Json::array();
    for (const auto &m : members_) {
        Json j = Json::object();
        j["id"] = m->person.publicId;
        j["name"] = m->person.name.toStdString();
        j["verified"] = m->person.verified;
        j["present"] = m->present();
        j["ready"] = m->ready;
        j["admin"] = m->person.admin;
        members.push_back(std::move(j));
    }
    out["members"] = std::move(members);
    Json knocks = Json::array();
    for (const Knock &k : knocks_) {
        Json j = Json::object();
        j["id"] = k.person.publicId;
        j["name"] = k.person.name.toStdString();
        knocks.push_back(std::move(j));
    }
    out["knocks"] = std::move(knocks);
    out["listed"] = listed_;
    out["entry"] = entry_;
    out["persistent"] = persistent_;
    out["locked"] = locked_;
    out["settings"] = settings_.toJson();
    if (you)
        out["you"] = you->person.publicId;
    return out;
}

void ServerRoom::_sendState()
{
    for (auto &m : members_)
        if (m->link)
            m->link->send(_state(m.get()));
}

// Common end of a change. A waiting knock keeps the room awake as a present member does. A timer
// that is already running is not restarted, so further changes in an empty room don't postpone its
// end: if the last member goes at 0 s and something changes at 5 s, the deadline still counts from
// 0 s. A persistent room doesn't start the timer at all.
void ServerRoom::_changed()
{
    _sendState();
    host_->roomChanged(this);
    const bool anyone = !knocks_.empty()
                        || std::any_of(members_.begin(), members_.end(), [](const auto &m) { return m->present(); });
    if (anyone || live())
        linger_.stop();
    else if (!persistent_ && !linger_.isActive() && !closed_)
        linger_.start();
}

void ServerRoom::pushFriends()
{
    for (auto &m : members_)
        if (m->link)
            _sendFriends(*m, false);
}

// Requires m.link. The encoded text is compared with the last one sent, so an unchanged list costs
// no traffic; "browse" passes always because the client has asked and expects an answer.
void ServerRoom::_sendFriends(Member &m, bool always)
{
    Json out = makeEnvelope("listing");
    out["friends_online"] = host_->friendsOnline(m.person);
    const QString text = encodeEnvelope(out);
    if (always || text != m.lastFriends) {
        m.lastFriends = text;
        m.link->send(text);
    }
}

// closed_ is set first, so a nested call returns at once, enter turns newcomers away and _changed
// can't start the timer again. roomGone comes last, and nothing of the room is touched after it.
void ServerRoom::closeRoom()
{
    if (closed_)
        return;
    closed_ = true;
    linger_.stop();
    for (auto &m : members_)
        if (ClientLink *link = m->link) {
            m->link = nullptr;
            link->refuse("room closed");
        }
    for (Knock &k : knocks_)
        if (ClientLink *link = k.link) {
            k.link = nullptr;
            link->refuse("room closed");
        }
    host_->roomGone(this);
}

void ServerRoom::linkMessage(ClientLink *link, const std::string &type, const Json &envelope)
{
    // A link that belongs to no member is treated as a knock; message types not listed below are
    // ignored.
    Member *m = _memberOf(link);
    if (!m) {
        // A knocking connection can only give up.
        if (type == "leave")
            for (Knock &k : knocks_)
                if (k.link == link) {
                    k.link = nullptr;
                    link->refuse("left");
                    // The erase invalidates the loop over knocks_, so the function has to return
                    // without going on.
                    std::erase_if(knocks_, [](const Knock &x) { return !x.link; });
                    _changed();
                    return;
                }
        return;
    }
    if (type == "ready") {
        bool ready = false;
        // Repeating the current value causes no broadcast.
        if (boolMember(envelope, "ready", ready) && ready != m->ready) {
            m->ready = ready;
            _changed();
        }
    } else if (type == "start") {
        _onStart(*m, envelope);
    } else if (type == "chat") {
        _onChat(*m, envelope);
    } else if (type == "invite") {
        _onInvite(*m, envelope);
    } else if (type == "kick") {
        _onKick(*m, envelope);
    } else if (type == "settings") {
        _onSettings(*m, envelope);
    } else if (type == "leave") {
        // This destroys the member, so m must not be used afterwards.
        _onLeave(*m);
    } else if (type == "close") {
        if (_isHead(m) || m->person.admin)
            closeRoom();
    } else if (type == "browse") {
        _sendFriends(*m, true);
    }
}

// A lost connection costs the member their ready mark but not their seat, so they can come back
// whatever the entry rule; "leave" is what gives the seat up. For a knock, the closed connection
// ends the wait.
void ServerRoom::linkClosed(ClientLink *link)
{
    if (Member *m = _memberOf(link)) {
        m->link = nullptr;
        m->ready = false;
        _changed();
        return;
    }
    const std::size_t before = knocks_.size();
    std::erase_if(knocks_, [link](const Knock &k) { return !k.link || k.link == link; });
    if (knocks_.size() != before)
        _changed();
}

// Each setting is checked on its own, so a message may take effect in part, and a single broadcast
// at the end covers whatever changed. While the room is locked, mayEdit holds for the head and
// administrators; otherwise for any member.
void ServerRoom::_onSettings(Member &m, const Json &envelope)
{
    const Json *s = findMember(envelope, "settings");
    if (!s || !s->is_object())
        return;
    const bool head = _isHead(&m) || m.person.admin;
    const bool mayEdit = !locked_ || head;
    bool changed = false;
    if (const Json *name = findMember(*s, "room_name"); name && name->is_string() && mayEdit) {
        const QString clean = cleanPlayerText(QString::fromStdString(name->get<std::string>()), kMaxRoomNameChars);
        if (!clean.isEmpty() && clean != name_) {
            name_ = clean;
            changed = true;
        }
    }
    if (const std::string entry = textMember(*s, "entry"); mayEdit && (entry == "invite" || entry == "knock" || entry == "open")) {
        entry_ = entry;
        // Keeps the rule that a listed room is not invite-only; the "listed" step below keeps it
        // from the other side.
        if (entry == "invite")
            listed_ = false;
        changed = true;
    }
    bool flag = false;
    // Runs after "entry", so it has the last word: entry "invite" together with listed true first
    // unlists the room, then lists it again and ends with "knock".
    if (mayEdit && boolMember(*s, "listed", flag)) {
        listed_ = flag;
        if (flag && entry_ == "invite")
            entry_ = "knock"; // a listed room can at least be knocked on
        changed = true;
    }
    // Stricter than mayEdit: an administrator who isn't the head can edit a locked room but not
    // change the lock.
    if (boolMember(*s, "locked", flag) && _isHead(&m)) {
        locked_ = flag;
        changed = true;
    }
    // Keeping a room is for its verified founder (or an administrator).
    if (boolMember(*s, "persist", flag) && m.person.verified
        && (m.person.identity == founderIdentity_ || m.person.admin)) {
        // Goes by identity and not by rank, so a founder who left and came back behind others
        // still has this right.
        persistent_ = flag;
        changed = true;
    }
    if (mayEdit) {
        // Any of the match settings' own members, merged over the current ones and sanitised.
        Json merged = settings_.toJson();
        bool any = false;
        for (auto it = s->begin(); it != s->end(); ++it)
            if (merged.contains(it.key())) {
                // Keys that the current settings don't have are skipped, so a message can't add
                // new ones.
                merged[it.key()] = it.value();
                any = true;
            }
        if (any) {
            try {
                // If fromJson throws, the assignment doesn't happen and settings_ stays as it was.
                // One value of the wrong type thus drops the match settings of the whole message,
                // while a name or entry rule accepted above remains.
                settings_ = HexSettings::fromJson(merged);
                changed = true;
            } catch (const SettingsTypeError &) {
            }
        }
    }
    if (changed)
        _changed();
}

// Does two jobs, for any member: lets in a waiting knock with this publicId, or else records an
// invitation. In a full room the knock simply goes on waiting.
void ServerRoom::_onInvite(Member &m, const Json &envelope)
{
    const std::string player = textMember(envelope, "player");
    if (player.empty() || player.size() > 128 || _memberById(player))
        return;
    for (Knock &k : knocks_)
        if (k.person.publicId == player && k.link) {
            // Letting a knock in.
            if (static_cast<std::int64_t>(members_.size()) >= settings_.maxPlayers)
                return;
            // Link and person are copied because _admit erases the knock that k refers to; for the
            // same reason the loop must end here.
            ClientLink *link = k.link;
            const Person person = k.person;
            _admit(link, person);
            return;
        }
    if (std::find(invited_.begin(), invited_.end(), player) == invited_.end()) {
        // The oldest invitation makes way: with maxInvites 3 and A, B, C stored, inviting D leaves
        // B, C, D.
        if (invited_.size() >= host_->config().maxInvites)
            invited_.erase(invited_.begin());
        invited_.push_back(player);
    }
    // Invitations appear in summary but not in _state, so the host is told and the members are
    // not. Inviting the same player again stores nothing new but still posts the invitation.
    host_->roomChanged(this);
    host_->postInvite(this, player, m.person);
}

// Any member may turn a knock away, but removing a member depends on rank: of members 0, 1 and 2,
// member 1 can remove 2 but not 0, unless 1 is an administrator.
void ServerRoom::_onKick(Member &m, const Json &envelope)
{
    const std::string player = textMember(envelope, "player");
    // Turning a knock away.
    for (Knock &k : knocks_)
        if (k.person.publicId == player && k.link) {
            ClientLink *link = k.link;
            k.link = nullptr;
            link->refuse("kicked");
            std::erase_if(knocks_, [](const Knock &x) { return !x.link; });
            _changed();
            return;
        }
    Member *target = _memberById(player);
    // An earlier member may remove a later one; an administrator anyone else.
    if (!target || target == &m || (_indexOf(&m) > _indexOf(target) && !m.person.admin))
        return;
    // Someone who is playing has no link here, so they leave the list while their match connection
    // is not touched.
    if (ClientLink *link = target->link) {
        target->link = nullptr;
        link->refuse("kicked");
    }
    // A remaining invitation would let them past the entry rule again. It has to go before the
    // member, whose publicId is read here.
    std::erase(invited_, target->person.publicId);
    std::erase_if(members_, [target](const auto &p) { return p.get() == target; });
    _changed();
}

// Members without a lobby link neither play nor hold up the start. If everyone present is ready,
// any member can start; with two of three ready, it takes the head and "force".
void ServerRoom::_onStart(Member &m, const Json &envelope)
{
    if (live())
        return;
    bool force = false;
    boolMember(envelope, "force", force);
    std::vector<Member *> players;
    bool allReady = true;
    for (auto &x : members_)
        if (x->link) {
            players.push_back(x.get());
            allReady = allReady && x->ready;
        }
    if (players.empty() || !(allReady || (force && _isHead(&m))))
        return;
    lastUsed_ = QDateTime::currentDateTimeUtc();
    match_ = host_->newMatch(this, settings_, static_cast<std::int64_t>(players.size()));
    connect(match_.data(), &ServerMatch::finished, this, &ServerRoom::_onMatchOver);
    connect(match_.data(), &ServerMatch::emptied, this, &ServerRoom::_onMatchOver);
    // Everybody here learns that the match started, then their connections carry the match.
    for (Member *p : players) {
        // match_ is already set, so the state sent here reports the match as started. It must go
        // out before the next loop clears the links.
        p->ready = false;
        p->link->send(_state(p));
    }
    for (Member *p : players) {
        ClientLink *link = p->link;
        // Cleared before join, so the closing _changed doesn't send lobby state over a match
        // connection. If join fails, the person stays a member but is away.
        p->link = nullptr;
        if (match_->join(link, p->person))
            p->inMatch = true;
        else
            link->refuse("room full");
    }
    _changed();
}

// Clearing inMatch makes the players absent until they reconnect. Unless somebody is in the lobby
// or knocking, or the room is persistent, _changed then starts the linger timer, which is the time
// they have to return.
void ServerRoom::_onMatchOver()
{
    // The players come back with new connections; the match keeps the old ones until they go.
    for (auto &x : members_)
        x->inMatch = false;
    // Must come before _changed: a match that emptied before its game was over would still count
    // as live and hold the timer back.
    match_ = nullptr;
    _changed();
}

// A valid preset wins over any text in the same message. Presets reach members who have blocked
// the sender; free text does not.
void ServerRoom::_onChat(Member &m, const Json &envelope)
{
    const std::string presetKey = textMember(envelope, "preset");
    const bool preset = isChatPreset(presetKey);
    QString text;
    if (m.person.verified) // guests speak in ready-made phrases only
        text = cleanPlayerText(QString::fromStdString(textMember(envelope, "text")), kMaxChatChars);
    if (!preset && text.isEmpty())
        return;
    Json out = makeEnvelope("chat");
    out["from"] = m.person.publicId;
    out["name"] = m.person.name.toStdString();
    out["verified"] = m.person.verified;
    if (preset)
        out["preset"] = presetKey;
    else
        out["text"] = text.toStdString();
    // Encoded once, as the message is the same for each receiver.
    const QString encoded = encodeEnvelope(out);
    for (auto &r : members_)
        if (r->link && (preset || !r->person.hasBlocked(m.person)))
            r->link->send(encoded);
}

// The link is copied out first because the erase destroys m. Refusing afterwards means that a
// close reported back no longer finds this member.
void ServerRoom::_onLeave(Member &m)
{
    ClientLink *link = m.link;
    m.link = nullptr;
    std::erase_if(members_, [&m](const auto &p) { return p.get() == &m; });
    if (link)
        link->refuse("left");
    _changed();
}

} // namespace tessalor

/*
 * Greets the server over an adopted or newly opened transport, then turns the frames that come
 * back into stored lists. Control runs from open() through the subscription to _onFrame, which
 * picks a handler by the frame's type; the handler checks the fields, updates the stored state and
 * emits changed(). Until open() has set transport_, refresh() sends nothing. disposed_ and the
 * shared alive_ flag tell an open() suspended while connecting to stop.
 */
#include "app/net/browse_client.h"

#include "sim/player_text.h"

#include <QPointer>

#include <algorithm>

namespace tessalor {

namespace {

// Both fields must be readable, or the entry yields no pool at all.
std::optional<RatedPool> poolFrom(const Json &j)
{
    if (!j.is_object())
        return std::nullopt;
    const auto module = wire::text(j, "module", "");
    const auto players = wire::count(j, "players", 0);
    if (!module || !players)
        return std::nullopt;
    return RatedPool{*module, *players};
}

std::optional<OpenRoom> roomFrom(const Json &j)
{
    if (!j.is_object())
        return std::nullopt;
    OpenRoom r;
    const auto room = wire::text(j, "room", "");
    const auto name = wire::text(j, "name", "");
    const auto players = wire::count(j, "players", 0);
    const auto capacity = wire::count(j, "capacity", 0);
    const auto friendName = wire::optionalText(j, "friend");
    if (!room || !name || !players || !capacity || !friendName)
        return std::nullopt;
    // Absent or null settings leave OpenRoom's default in place; a value that is no object, or
    // that fromJson refuses with SettingsTypeError, rejects the whole room.
    if (const Json *settings = findMember(j, "settings"); settings && !settings->is_null()) {
        if (!settings->is_object())
            return std::nullopt;
        try {
            r.settings = HexSettings::fromJson(*settings);
        } catch (const SettingsTypeError &) {
            return std::nullopt;
        }
    }
    r.room = *room;
    r.name = *name;
    r.players = *players;
    r.capacity = *capacity;
    r.friendName = *friendName;
    r.locked = wire::flag(j, "locked");
    r.live = wire::flag(j, "live");
    r.member = wire::flag(j, "member");
    r.byAdmin = wire::flag(j, "by_admin");
    return r;
}


} // namespace

BrowseClient::BrowseClient(QString name, std::string token, QString url, BrowseClientOptions options, QObject *parent)
    : BrowseClient(std::move(name), std::move(token), std::move(url), nullptr, std::move(options), parent)
{
}

BrowseClient::BrowseClient(QString name, std::string token, QString url, std::unique_ptr<Transport> adopted,
                           BrowseClientOptions options, QObject *parent)
    : QObject(parent),
      name_(std::move(name)),
      token_(std::move(token)),
      url_(std::move(url)),
      open_(options.open ? std::move(options.open) : defaultTransportOpener()),
      connectLimit_(options.connectLimit),
      adopted_(std::move(adopted))
{
}

// The flag is cleared first because a suspended open() shares it and reads it after this object's
// members are gone.
BrowseClient::~BrowseClient()
{
    *alive_ = false;
    dispose();
}

QCoro::Task<void> BrowseClient::open()
{
    const std::shared_ptr<bool> alive = alive_;
    if (disposed_ || opened_)
        co_return;
    // Set before the first suspension, so a second call made while connecting returns at once
    // instead of opening another connection.
    opened_ = true;
    std::unique_ptr<Transport> transport = std::move(adopted_);
    if (!transport) {
        auto opened = co_await open_(url_, connectLimit_);
        // The order matters: alive is the coroutine's own copy, while disposed_ belongs to an
        // object that may have been destroyed during the wait.
        if (!*alive || disposed_)
            co_return;
        transport = std::move(opened.transport);
    }
    if (!transport) {
        loaded_ = true;
        emit changed();
        co_return;
    }
    transport_ = std::move(transport);
    // Listening starts before the greeting is sent, so no answer to it can arrive unheard.
    subscription_ = transport_->messages();
    QObject::connect(subscription_.get(), &MessageSubscription::message, this, &BrowseClient::_onFrame);

    // As every greeting: the token only where it may travel, else as a guest.
    const std::string token = tokenMayTravelTo(url_) ? token_ : std::string();
    Json params = greetingParams(name_, token);
    params["browse"] = true;
    transport_->send(encodeEnvelope(helloEnvelope(token, std::move(params))));
}

void BrowseClient::refresh()
{
    if (transport_)
        transport_->send(encodeEnvelope(makeEnvelope("browse")));
}

void BrowseClient::clearInvite(const std::string &room)
{
    if (invites_.erase(room) > 0)
        emit changed();
}

std::int64_t BrowseClient::playersIn(const std::string &module) const
{
    const auto it = std::find_if(ratedPools_.begin(), ratedPools_.end(),
                                 [&](const RatedPool &p) { return p.module == module; });
    return it == ratedPools_.end() ? 0 : it->players;
}

void BrowseClient::dispose()
{
    if (disposed_)
        return;
    // Set first, so a nested call returns at once and an open() still connecting gives up when it
    // resumes.
    disposed_ = true;
    if (subscription_) {
        // Deferred: this may run inside one of the subscription's own signals.
        QObject::disconnect(subscription_.get(), nullptr, this, nullptr);
        subscription_.release()->deleteLater();
    }
    if (transport_) {
        transport_->close();
        transport_.reset();
    }
    // Still held only when open() never took it.
    if (adopted_) {
        adopted_->close();
        adopted_.reset();
    }
    QObject::disconnect(this, &BrowseClient::changed, nullptr, nullptr);
}

void BrowseClient::_onFrame(const QString &text)
{
    const auto env = decodeEnvelope(text);
    if (!env)
        return;
    const auto type = envelopeType(*env);
    if (type == "invited")
        _onInvited(*env);
    else if (type == "listing")
        _onListing(*env);
}

void BrowseClient::_onInvited(const Json &env)
{
    const auto room = wire::text(env, "room", "");
    const auto from = wire::text(env, "from", "Someone");
    // size() counts bytes: an id of 200 bytes passes, one of 201 is dropped.
    if (!room || !from || room->empty() || room->size() > kMaxRoomId)
        return;
    // The limit applies to new rooms only: with 100 stored, a 101st room is ignored, but a repeat
    // for a stored room still replaces the inviter's name.
    if (!invites_.contains(*room) && invites_.size() >= kMaxInvites)
        return;
    invites_[*room] = cleanPlayerText(*from, kMaxName);
    emit changed();
}

void BrowseClient::_onListing(const Json &env)
{
    auto pools = wire::listOf<RatedPool>(env, "rated", poolFrom);
    if (!pools)
        return;
    ratedPools_ = std::move(*pools);
    auto rooms = wire::listOf<OpenRoom>(env, "open", roomFrom);
    if (!rooms)
        return;
    openRooms_ = std::move(*rooms);
    // Runs after openRooms_ is replaced, since it compares with the new listing: invitations to a
    // and b with only b listed leave b, and an empty listing clears them all.
    std::erase_if(invites_, [this](const auto &invite) {
        return std::none_of(openRooms_.begin(), openRooms_.end(),
                            [&](const OpenRoom &r) { return r.room == invite.first; });
    });
    loaded_ = true;
    emit changed();
}

} // namespace tessalor

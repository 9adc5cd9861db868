/*
 * Drives one visit to a game room over a message connection. create() and join() both run _open(),
 * which drops the previous connection, gets a new one, sends the greeting and waits for an
 * outcome. Incoming frames pass through _onFrame() to a handler per message type, which updates
 * the stored room state, and changed() then tells the screen. The first room state, knock or
 * refusal settles the outcome through _settle(). Operations only send envelopes, and mostly leave
 * the state for the server's next answer to change. Once the match starts, takeTransport() gives
 * the connection away, wrapped so that an early "welcome" is replayed.
 */
#include "app/net/lobby_client.h"

#include "app/net/signal_wait.h"
#include "sim/player_text.h"

#include <QPointer>

#include <algorithm>
#include <deque>
#include <utility>

namespace tessalor {

namespace {

// Texts for failures the server does not word itself: no connection was obtained, an attempt ended
// without an answer, and the connection ended before a match began.
const QString kUnreachable = QStringLiteral("Could not reach the server.");
const QString kNoAnswer = QStringLiteral("The room did not answer.");
const QString kDisconnected = QStringLiteral("Disconnected from the lobby.");

struct Refusal {
    const char *msg;
    const char *title;
    const char *sentence;
};

// Keys are compared whole and case-sensitively with the server's message, so a changed key
// silently falls back to the generic title and the raw message.
constexpr Refusal kRefusals[] = {
    {"left", "Left room", "You left that room."},
    {"invite only", "Invite only", "That room is invite only."},
    {"kicked", "Removed", "You were removed from that room."},
    {"room closed", "Room closed", "That room was closed."},
    {"taken over", "Playing elsewhere", "You joined this game somewhere else, so this window let go of it."},
    {"lobby not found", "Room gone", "That room is gone — everyone left it long enough for it to close."},
    {"room full", "Room full", "That room is full."},
    {"auth failed", "Sign-in rejected", "The server would not accept your sign-in."},
    {"unknown module", "Mode unavailable", "The server does not know that game mode. It may be a version behind."},
};

// Compares contents, since msg is a std::string. The result points into the static table, so it
// stays valid and nobody frees it; null means the message has no entry.
const Refusal *refusalFor(const std::string &msg)
{
    for (const Refusal &r : kRefusals)
        if (msg == r.msg)
            return &r;
    return nullptr;
}

// Flags come from the server as they are; only a non-object, or an id or name that cannot be read,
// yields no person.
std::optional<LobbyPerson> personFrom(const Json &j)
{
    if (!j.is_object())
        return std::nullopt;
    const auto id = wire::text(j, "id", "");
    const auto name = wire::text(j, "name", "Player");
    if (!id || !name)
        return std::nullopt;
    return LobbyPerson{*id, *name, wire::flag(j, "verified"), wire::flag(j, "present"), wire::flag(j, "ready"),
                       wire::flag(j, "admin")};
}

// A knock is an object with "id" and "name", or a bare id; anything else stands for its own text.
std::optional<Knock> knockFrom(const Json &j)
{
    if (j.is_string())
        return Knock{j.get<std::string>(), "Someone"};
    // The replace handler matters: with the default one, dump() throws on invalid UTF-8, and here
    // the bytes come from the network.
    if (!j.is_object())
        return Knock{j.dump(-1, ' ', false, Json::error_handler_t::replace), "Someone"};
    const auto id = wire::text(j, "id", "");
    const auto name = wire::text(j, "name", "Someone");
    if (!id || !name)
        return std::nullopt;
    return Knock{*id, *name};
}

std::optional<OnlineFriend> friendFrom(const Json &j)
{
    if (!j.is_object())
        return std::nullopt;
    const auto id = wire::text(j, "id", "");
    const auto name = wire::text(j, "name", "Friend");
    if (!id || !name)
        return std::nullopt;
    return OnlineFriend{*id, *name};
}


// The connection as the match receives it when the server opened the match with "welcome"
// itself: that frame reached the room before anybody could take the connection, so it is handed
// on first, ahead of everything that arrives after it.
class HandedOverTransport final : public Transport {
public:
    // inner_ is declared before subscription_, so it is already set when messages() is called on
    // it, and it outlives the subscription on destruction. Keep that order of the members.
    HandedOverTransport(std::unique_ptr<Transport> inner, QString firstFrame)
        : inner_(std::move(inner)), subscription_(inner_->messages())
    {
        backlog_.push_back(std::move(firstFrame));
        // Until the backlog is flushed, new frames queue behind the first one. With "welcome"
        // stored and a second frame arriving early, the match still receives "welcome", then the
        // second frame.
        QObject::connect(subscription_.get(), &MessageSubscription::message, this, [this](const QString &text) {
            if (flushed_)
                publishMessage(text);
            else
                backlog_.push_back(text);
        });
        QObject::connect(subscription_.get(), &MessageSubscription::error, this,
                         [this](const QString &what) { publishError(what); });
        // An end that comes before the flush is held back; published at once, it would overtake
        // the frames still in the backlog.
        QObject::connect(subscription_.get(), &MessageSubscription::ended, this, [this] {
            if (flushed_)
                publishEnd();
            else
                endPending_ = true;
        });
        // After the caller has subscribed and connected to its subscription.
        QMetaObject::invokeMethod(this, [this] { _flush(); }, Qt::QueuedConnection);
    }

    void send(const QString &text) override { inner_->send(text); }
    void close() override { inner_->close(); }
    bool isOpen() const override { return inner_->isOpen(); }

private:
    // Runs once from the event loop. A frame that arrives while a listener is handling an earlier
    // one still joins the backlog, because flushed_ is false until the loop has emptied it, so the
    // order holds.
    void _flush()
    {
        const QPointer<HandedOverTransport> self(this); // a listener may drop the connection
        while (!backlog_.empty()) {
            // Taken out of the queue before publishing, so that nothing refers into backlog_ if
            // the listener destroys this object.
            const QString text = std::move(backlog_.front());
            backlog_.pop_front();
            publishMessage(text);
            if (!self)
                return;
        }
        flushed_ = true;
        if (endPending_)
            publishEnd();
    }

    std::unique_ptr<Transport> inner_;
    std::unique_ptr<MessageSubscription> subscription_;
    std::deque<QString> backlog_;
    bool flushed_ = false;
    bool endPending_ = false;
};

} // namespace

LobbyClient::LobbyClient(QString name, Json extraParams, std::string token, QString url, LobbyClientOptions options,
                         QObject *parent)
    : LobbyClient(std::move(name), std::move(extraParams), std::move(token), std::move(url), nullptr,
                  std::move(options), parent)
{
}

// Both constructors end here; the one without a connection passes null for `adopted`. An empty
// options.open is replaced by the default opener, so open_ can be called without a check.
LobbyClient::LobbyClient(QString name, Json extraParams, std::string token, QString url,
                         std::unique_ptr<Transport> adopted, LobbyClientOptions options, QObject *parent)
    : QObject(parent),
      name_(std::move(name)),
      extraParams_(extraParams.is_object() ? std::move(extraParams) : Json::object()),
      token_(std::move(token)),
      url_(std::move(url)),
      open_(options.open ? std::move(options.open) : defaultTransportOpener()),
      connectLimit_(options.connectLimit),
      answerLimit_(options.answerLimit),
      adopted_(std::move(adopted))
{
}

LobbyClient::~LobbyClient()
{
    // A create() or join() still waiting resumes from dispose() and must not touch us after.
    *alive_ = false;
    dispose();
}

// ---- Entering ----------------------------------------------------------------------------------

QCoro::Task<bool> LobbyClient::create(HexSettings settings, QString roomName)
{
    // The keys set here are merged last in _open(), so they win over an equal key in extraParams_.
    Json call = Json::object();
    call["lobby_create"] = true;
    call["lobby_name"] = roomName.toStdString();
    call["settings"] = settings.toJson();
    return _open(std::move(call));
}

QCoro::Task<bool> LobbyClient::join(QString roomId)
{
    Json call = Json::object();
    call["lobby"] = roomId.toStdString();
    return _open(std::move(call));
}

// Shared path of create() and join(). It can be suspended twice, while connecting and while
// waiting for the answer, and in either pause the client may be disposed, destroyed or asked to
// open again. After each pause it therefore checks that it is still the current attempt before it
// touches any member.
QCoro::Task<bool> LobbyClient::_open(Json callParams)
{
    // The coroutine's own copy of the pointer keeps the flag readable after the client is
    // destroyed. That is why *alive comes first in the checks below: when it is false, the other
    // operands, which are members, are not read.
    const std::shared_ptr<bool> alive = alive_;
    if (disposed_)
        co_return false;
    // Counted up before _settle() wakes an older attempt, so that one finds a different number and
    // returns false without touching the new attempt's state. For example, attempt 1 resumes, sees
    // openCount_ at 2 and stops.
    const std::uint64_t attempt = ++openCount_;
    // An earlier attempt still waiting gives up; the connection heard so far (a finished match's,
    // or a room we were in) is not ours to hear any more.
    _settle(false);
    _stopListening();
    if (transport_) {
        transport_->close();
        transport_.reset();
    }
    // Only what belongs to one attempt or connection is cleared. The room id, members and chat
    // stay, so the screen has something to show during a rejoin.
    started_ = false;
    error_.reset();
    knocking_ = false;
    outcome_.reset();
    welcomeFrame_.reset();
    roomStateSeen_ = false;

    // Moving leaves adopted_ null, so a later attempt goes through open_ and dispose() does not
    // close this connection a second time.
    std::unique_ptr<Transport> transport = std::move(adopted_);
    if (!transport) {
        auto opened = co_await open_(url_, connectLimit_);
        if (!*alive || disposed_ || attempt != openCount_)
            co_return false;
        transport = std::move(opened.transport);
    }
    if (!transport) {
        error_ = kUnreachable;
        errorTitle_ = QStringLiteral("Connection failed");
        emit changed();
        co_return false;
    }
    transport_ = std::move(transport);
    // Subscribed before the greeting is sent, so that the answer to it cannot be missed.
    subscription_ = transport_->messages();
    QObject::connect(subscription_.get(), &MessageSubscription::message, this, &LobbyClient::_onFrame);
    QObject::connect(subscription_.get(), &MessageSubscription::ended, this, &LobbyClient::_onEnd);

    // The session token goes only where it may (encrypted, or to this computer); elsewhere the
    // player joins as a guest.
    const std::string token = tokenMayTravelTo(url_) ? token_ : std::string();
    Json params = greetingParams(name_, token);
    // Later writes replace earlier ones: greeting parameters first, then the client's extra
    // parameters, then those of this call.
    for (auto it = extraParams_.begin(); it != extraParams_.end(); ++it)
        params[it.key()] = it.value();
    for (auto it = callParams.begin(); it != callParams.end(); ++it)
        params[it.key()] = it.value();
    _send(helloEnvelope(token, std::move(params)));

    // The outcome may already be there if the answer or the end came during the send. Waiting for
    // the signal then would miss it and last until answerLimit_.
    if (!outcome_) {
        // Also over when the client is destroyed meanwhile: nothing of it is touched then.
        auto settled = untilSignal(this, &LobbyClient::_outcomeSettled, answerLimit_);
        co_await settled;
        if (!*alive || disposed_ || attempt != openCount_)
            co_return false;
    }
    // Still empty when the wait ran out of time, which counts as not entered.
    const bool entered = outcome_.value_or(false);
    outcome_ = entered; // a late answer settles nothing any more
    if (!entered) {
        // A refusal or a disconnect has already left its own text; only silence gets the general
        // one.
        if (!error_)
            error_ = kNoAnswer;
        emit changed();
    }
    co_return entered;
}

// The first outcome of an attempt wins; later calls do nothing until _open() clears outcome_. The
// value is stored before the signal, since the resumed attempt reads it from there.
void LobbyClient::_settle(bool outcome)
{
    if (outcome_)
        return;
    outcome_ = outcome;
    emit _outcomeSettled();
}

void LobbyClient::_stopListening()
{
    if (!subscription_)
        return;
    // Deferred: this may run inside one of the subscription's own signals.
    QObject::disconnect(subscription_.get(), nullptr, this, nullptr);
    // Ownership passes to the event loop here; subscription_ is null at once, so a new connection
    // can be subscribed to straight away.
    subscription_.release()->deleteLater();
}

std::unique_ptr<Transport> LobbyClient::takeTransport()
{
    // The exchange empties welcomeFrame_, so the frame is replayed once. Without a stored frame
    // the plain connection is handed over. Either way transport_ is null afterwards, so room
    // operations send nothing and dispose() no longer closes the match's connection.
    if (transport_ && welcomeFrame_)
        return std::make_unique<HandedOverTransport>(std::move(transport_), *std::exchange(welcomeFrame_, std::nullopt));
    return std::move(transport_);
}

void LobbyClient::dispose()
{
    if (disposed_)
        return;
    // Set first, so that an attempt woken by _settle() below, or one whose connection opens later,
    // sees it and returns false.
    disposed_ = true;
    _stopListening();
    if (transport_) {
        transport_->close();
        transport_.reset();
    }
    if (adopted_) {
        adopted_->close();
        adopted_.reset();
    }
    // Listeners go before the waiting attempt is woken, so none of them hears from a client that
    // is being given up.
    QObject::disconnect(this, &LobbyClient::changed, nullptr, nullptr);
    _settle(false);
}

// ---- Incoming ----------------------------------------------------------------------------------

void LobbyClient::_onFrame(const QString &text)
{
    const QPointer<LobbyClient> self(this); // a listener may drop us
    bool handled = false;
    if (const auto env = decodeEnvelope(text)) {
        const auto type = envelopeType(*env);
        if (type == "lobby")
            handled = _onLobby(*env);
        else if (type == "listing")
            handled = _onListing(*env);
        else if (type == "chat")
            handled = _onChat(*env);
        else if (type == "welcome") {
            started_ = true; // the server speaks the match protocol on this connection from now on
            // With the connection already taken, the match hears this frame itself and a stored
            // copy would have no use.
            if (transport_)
                welcomeFrame_ = text; // the match's first message: kept for whoever takes the connection
            handled = true;
        } else if (type == "error") {
            _onError(*env);
            handled = true;
        }
    }
    // Unreadable, unknown and dropped messages leave handled false and cause no signal. Listeners
    // are told before the outcome settles, so they see the new state before create() or join()
    // completes.
    if (handled)
        emit changed();
    if (!self || outcome_)
        return;
    // A chat line or a friends list that comes before the room state meets neither condition, so
    // the attempt goes on waiting. A knock counts as success although the player is not in the
    // room yet.
    if ((roomStateSeen_ && roomId_) || knocking_)
        _settle(true);
    else if (error_)
        _settle(false);
}

void LobbyClient::_onEnd()
{
    // The text is in place before the waiting attempt learns of the end, so that it is not taken
    // for a room that never answered.
    if (!started_ && !error_)
        error_ = kDisconnected;
    _settle(false);
    // After the start, the end of the connection is the match's concern and the lobby screen is
    // not told.
    if (!started_)
        emit changed();
}

bool LobbyClient::_onLobby(const Json &env)
{
    const auto id = wire::optionalText(env, "id");
    if (!id)
        return false;
    // Fields are stored one by one as they are read, while roomStateSeen_ is set only at the end,
    // so a message dropped midway does not count as having entered the room.
    roomId_ = *id;
    const auto roomName = wire::text(env, "name", "");
    if (!roomName)
        return false;
    roomName_ = *roomName;
    started_ = wire::flag(env, "started");

    auto members = wire::listOf<LobbyPerson>(env, "members", personFrom);
    if (!members)
        return false;
    members_ = std::move(*members);
    auto knocks = wire::listOf<Knock>(env, "knocks", knockFrom);
    if (!knocks)
        return false;
    knocks_ = std::move(*knocks);

    listed_ = wire::flag(env, "listed");
    const auto entry = wire::text(env, "entry", "invite");
    if (!entry)
        return false;
    entry_ = *entry;
    persistent_ = wire::flag(env, "persistent");
    const Json *locked = findMember(env, "locked");
    // Without a boolean "locked", the entry rule decides: an "open" room counts as locked, an
    // "invite" or "knock" room as unlocked. It needs entry_ from this same message, so it must
    // come after it.
    locked_ = locked && locked->is_boolean() ? locked->get<bool>() : entry_ == "open";

    // A message without a settings object keeps the settings known so far.
    if (const Json *settings = findMember(env, "settings"); settings && settings->is_object()) {
        try {
            settings_ = HexSettings::fromJson(*settings);
        } catch (const SettingsTypeError &) {
            return false;
        }
    }

    if (const Json *you = findMember(env, "you"); you && you->is_string())
        myId_ = you->get<std::string>();
    else if (!myId_) {
        // Without a word from the server, the player is the one member bearing their name.
        const std::string mine = name_.toStdString();
        const auto named = [&](const LobbyPerson &p) { return p.name == mine; };
        // Exactly one match is required. With two members called "Ann" the id stays unknown, and
        // amHead() and mayClose() answer false rather than take the wrong person.
        if (std::count_if(members_.begin(), members_.end(), named) == 1)
            myId_ = std::find_if(members_.begin(), members_.end(), named)->id;
    }
    // A full room state means the player has been let in, so an earlier knock is over.
    knocking_ = false;
    roomStateSeen_ = true;
    return true;
}

bool LobbyClient::_onListing(const Json &env)
{
    auto friends = wire::listOf<OnlineFriend>(env, "friends_online", friendFrom);
    if (!friends)
        return false;
    friendsOnline_ = std::move(*friends);
    return true;
}

bool LobbyClient::_onChat(const Json &env)
{
    auto line = ChatLine::fromJson(env);
    if (!line)
        return false;
    // These texts come from other players, so they are cleaned and shortened before being stored,
    // and the screen can show them as they are kept.
    line->name = cleanPlayerText(line->name, kMaxName);
    if (line->text)
        line->text = cleanPlayerText(*line->text, kMaxChatText);
    if (line->preset)
        line->preset = cleanPlayerText(*line->preset, kMaxName);
    line->scope = cleanPlayerText(line->scope, kMaxName);
    chat_.push_back(std::move(*line));
    // Drops the oldest lines from the front: with 201 lines and a limit of 200, the first one
    // goes.
    if (chat_.size() > kChatLines)
        chat_.erase(chat_.begin(), chat_.end() - static_cast<std::ptrdiff_t>(kChatLines));
    return true;
}

void LobbyClient::_onError(const Json &env)
{
    const Json *m = findMember(env, "msg");
    // A missing or non-text "msg" becomes "Refused". Clipping matters for messages without a table
    // entry, which _readable() shows to the player as they are.
    const std::string msg = m && m->is_string() ? clipText(m->get<std::string>(), kMaxErrorText) : "Refused";
    // Arrives as an "error" but is no failure: it leaves error_ unset and returns early, so
    // _onFrame() settles the attempt with true.
    if (msg == "knocked") {
        knocking_ = true;
        return;
    }
    // These three mean that the player's stay in the room is over. Other refusals, such as "room
    // full", set only the error text.
    if (msg == "left" || msg == "room closed" || msg == "kicked")
        gone_ = true;
    error_ = _readable(msg);
    errorTitle_ = _title(msg);
}

QString LobbyClient::_title(const std::string &msg)
{
    const Refusal *r = refusalFor(msg);
    return r ? QString::fromUtf8(r->title) : QStringLiteral("Couldn't join");
}

QString LobbyClient::_readable(const std::string &msg)
{
    const Refusal *r = refusalFor(msg);
    // fromUtf8 is needed because a sentence in the table contains a dash outside ASCII.
    return r ? QString::fromUtf8(r->sentence) : QString::fromStdString(msg);
}

// ---- Outgoing ----------------------------------------------------------------------------------

void LobbyClient::_send(const Json &envelope)
{
    // transport_ is null before connecting, while a new connection is being opened, after
    // takeTransport() and after dispose(); whatever is sent then is discarded, not queued.
    if (transport_)
        transport_->send(encodeEnvelope(envelope));
}

void LobbyClient::_sendSettings(Json settings)
{
    Json env = makeEnvelope("settings");
    env["settings"] = std::move(settings);
    _send(env);
}

void LobbyClient::setReady(bool ready)
{
    Json env = makeEnvelope("ready");
    env["ready"] = ready;
    _send(env);
}

void LobbyClient::start(bool force)
{
    Json env = makeEnvelope("start");
    // The key is present only when forcing; an ordinary start has no "force" at all.
    if (force)
        env["force"] = true;
    _send(env);
}

void LobbyClient::say(const QString &text)
{
    const QString message = cleanPlayerText(text, kMaxChatChars);
    // Checked after cleaning, so text of which nothing remains is not sent either.
    if (message.isEmpty())
        return;
    Json env = makeEnvelope("chat");
    env["text"] = message.toStdString();
    _send(env);
}

void LobbyClient::invite(const std::string &playerId, const QString &name)
{
    Json env = makeEnvelope("invite");
    env["player"] = playerId;
    env["name"] = name.toStdString();
    _send(env);
}

void LobbyClient::kick(const std::string &playerId)
{
    Json env = makeEnvelope("kick");
    env["player"] = playerId;
    _send(env);
}

void LobbyClient::rename(const QString &roomName)
{
    const QString name = cleanPlayerText(roomName, kMaxRoomNameChars);
    // The name travels as a "settings" message under "room_name". roomName_ itself changes only
    // with the next room state.
    if (!name.isEmpty())
        _sendSettings({{"room_name", name.toStdString()}});
}

void LobbyClient::changeSettings(const HexSettings &settings)
{
    // Without this check settings_ would show a change that was never sent.
    if (!transport_)
        return;
    settings_ = settings;
    _sendSettings(settings.toJson());
    emit changed();
}

void LobbyClient::setEntry(const std::string &entry)
{
    Json settings = {{"entry", entry}};
    // Both values go in one message, so the server gets the new entry rule and the unlisting
    // together.
    if (entry == "invite")
        settings["listed"] = false;
    _sendSettings(std::move(settings));
}

void LobbyClient::setListed(bool on)
{
    Json settings = {{"listed", on}};
    // Judged by entry_ as the last room state gave it. Turning listing off leaves the entry rule
    // alone.
    if (on && entry_ == "invite")
        settings["entry"] = "knock";
    _sendSettings(std::move(settings));
}

void LobbyClient::setPersistent(bool on) { _sendSettings({{"persist", on}}); }

void LobbyClient::setLocked(bool on) { _sendSettings({{"locked", on}}); }

void LobbyClient::leave() { _send(makeEnvelope("leave")); }

void LobbyClient::close() { _send(makeEnvelope("close")); }

void LobbyClient::refreshFriends() { _send(makeEnvelope("browse")); }

// ---- Queries -----------------------------------------------------------------------------------

const LobbyPerson *LobbyClient::head() const { return members_.empty() ? nullptr : &members_.front(); }

const LobbyPerson *LobbyClient::me() const
{
    // The pointer leads into members_, which the next room state replaces, so use it at once and
    // do not keep it.
    if (!myId_)
        return nullptr;
    const auto it = std::find_if(members_.begin(), members_.end(), [&](const LobbyPerson &p) { return p.id == *myId_; });
    return it == members_.end() ? nullptr : &*it;
}

bool LobbyClient::amHead() const
{
    const LobbyPerson *h = head();
    return myId_ && h && h->id == *myId_;
}

bool LobbyClient::canStart() const
{
    const auto present = [](const LobbyPerson &p) { return p.present; };
    // any_of is needed because all_of is also true when nobody is present. One present and ready
    // member plus an absent, unready one gives true; a room with only absent members gives false.
    return std::any_of(members_.begin(), members_.end(), present)
           && std::all_of(members_.begin(), members_.end(), [](const LobbyPerson &p) { return !p.present || p.ready; });
}

bool LobbyClient::canEditSettings() const { return locked_ ? amHead() : true; }

bool LobbyClient::mayClose() const
{
    if (!myId_)
        return false;
    const LobbyPerson *m = me();
    // Either the head of the room or an administrator who is among its members.
    return amHead() || (m && m->admin);
}

bool LobbyClient::canPersist() const
{
    const LobbyPerson *m = me();
    return m && m->verified && mayClose();
}

std::optional<QString> LobbyClient::cannotPersistBecause() const
{
    const LobbyPerson *m = me();
    if (!m || canPersist())
        return std::nullopt;
    // Signing in is asked for first: a guest who is not the head either gets this sentence, and
    // the one about the founder only once verified.
    if (!m->verified)
        return QStringLiteral("Sign in to keep a room");
    return QStringLiteral("Only the room's founder can keep it");
}

} // namespace tessalor

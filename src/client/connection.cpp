/*
 * Turns the transport's text frames into queued signals and builds the envelopes the client sends.
 * _onFrame() decodes a frame, republishes it whole and passes it to _dispatch(), which picks a
 * handler by type. Handlers update the id, rate, tick and result at once, while their signals
 * arrive later from the event loop, so a slot may find the members already ahead of the payload it
 * was given. Outgoing messages all pass through _send(), which drops them once the stream has
 * ended or close() has run.
 */
#include "client/connection.h"

#include <QMetaObject>

namespace tessalor {

namespace {

// A member that must be a string when present; null counts as absent. false when mistyped.
bool optionalString(const Json &obj, const char *key, std::optional<std::string> &out)
{
    const Json *m = findMember(obj, key);
    if (!m || m->is_null())
        return true;
    if (!m->is_string())
        return false;
    out = m->get<std::string>();
    return true;
}

// Standard Base64 (RFC 4648); empty on any character outside the alphabet.
std::optional<QByteArray> decodeBase64(const Json &value)
{
    if (!value.is_string())
        return std::nullopt;
    const auto &text = value.get_ref<const std::string &>();
    // By default Qt skips invalid characters and returns what is left; the abort option turns
    // damaged text into a failure. An empty string is valid and gives empty bytes.
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

} // namespace

std::optional<ChatLine> ChatLine::fromJson(const Json &envelope)
{
    if (!envelope.is_object())
        return std::nullopt;
    ChatLine line;
    std::optional<std::string> name;
    std::optional<std::string> scope;
    std::optional<std::string> from; // checked, not kept
    if (!optionalString(envelope, "name", name) || !optionalString(envelope, "preset", line.preset)
        || !optionalString(envelope, "text", line.text) || !optionalString(envelope, "scope", scope)
        || !optionalString(envelope, "from", from))
        return std::nullopt;
    // The default "Player" survives only when the name is absent or null; an empty string replaces
    // it.
    if (name)
        line.name = *name;
    if (scope)
        line.scope = *scope;
    const Json *verified = findMember(envelope, "verified");
    // Unlike the string members, a mistyped value here does not reject the line: 1 or "true"
    // simply reads as not verified.
    line.verified = verified && verified->is_boolean() && verified->get<bool>();
    return line;
}

ServerConnection::ServerConnection(std::string moduleId, Json params, std::string token,
                                   std::unique_ptr<Transport> transport, QObject *parent)
    : QObject(parent),
      m_moduleId(std::move(moduleId)),
      m_params(std::move(params)),
      m_token(std::move(token)),
      m_transport(std::move(transport))
{
}

ServerConnection::~ServerConnection() = default;

void ServerConnection::start(bool sendHello)
{
    // A second call while subscribed stops here, so the slots are not connected twice and "hello"
    // is not repeated.
    if (m_subscription || !m_transport)
        return;
    // Subscribing comes before "hello", so the answer finds a listener.
    m_subscription = m_transport->messages();
    QObject::connect(m_subscription.get(), &MessageSubscription::message, this, &ServerConnection::_onFrame);
    QObject::connect(m_subscription.get(), &MessageSubscription::ended, this, &ServerConnection::_onEnd);
    // A non-text frame carries nothing for us; the connection simply carries on.

    if (!sendHello)
        return;
    Json hello = makeEnvelope("hello");
    hello["token"] = m_token;
    hello["module"] = m_moduleId;
    // Parameters that are not an object are sent as {}.
    hello["params"] = m_params.is_object() ? m_params : Json::object();
    _send(hello);
}

void ServerConnection::sendInput(const QByteArray &bytes)
{
    Json env = makeEnvelope("input");
    // Still 0 when no "welcome" or "snap" has supplied a tick.
    env["tick"] = m_tick;
    env["payload"] = bytes.toBase64().toStdString();
    _send(env);
}

void ServerConnection::say(const std::optional<std::string> &preset, const std::optional<std::string> &text,
                           const std::optional<std::string> &scope)
{
    Json env = makeEnvelope("chat");
    // Presence decides, not content: an empty string is still sent, and with all three absent a
    // bare "chat" goes out.
    if (preset)
        env["preset"] = *preset;
    if (text)
        env["text"] = *text;
    if (scope)
        env["scope"] = *scope;
    _send(env);
}

void ServerConnection::eject(const std::string &player)
{
    Json env = makeEnvelope("kick");
    env["player"] = player;
    _send(env);
}

void ServerConnection::report(const std::string &player, const std::string &reason)
{
    Json env = makeEnvelope("report");
    env["player"] = player;
    env["reason"] = reason;
    _send(env);
}

void ServerConnection::close()
{
    // Safe to repeat for the subscription, which is gone after the first call; the transport is
    // told to close each time.
    _unsubscribe();
    if (m_transport)
        m_transport->close();
    m_snapshotsClosed = m_envelopesClosed = m_chatClosed = m_reportsClosed = true;
}

// release() empties the member at once, but the object and its connections last until the event
// loop deletes it. Frames can still arrive in between, and the flag test in _onFrame() is what
// drops them.
void ServerConnection::_unsubscribe()
{
    // Deferred: this may run inside one of the subscription's own signals.
    if (m_subscription)
        m_subscription.release()->deleteLater();
}

void ServerConnection::_send(const Json &envelope)
{
    // m_snapshotsClosed doubles as the mark that the connection is over, so late calls to the
    // sending methods are dropped without an error.
    if (m_snapshotsClosed || !m_transport)
        return;
    m_transport->send(encodeEnvelope(envelope));
}

template <typename F>
void ServerConnection::_publish(F &&emitter)
{
    // The call is queued on this object, so Qt discards it if the connection is destroyed first.
    // Emitters run after their handler has returned and must capture copies of the data, never
    // references to its locals.
    QMetaObject::invokeMethod(this, std::forward<F>(emitter), Qt::QueuedConnection);
}

void ServerConnection::_onFrame(const QString &text)
{
    if (m_snapshotsClosed)
        return;
    const auto env = decodeEnvelope(text);
    if (!env)
        return;
    // Queued before dispatch, so envelope() reaches listeners ahead of the specific signal for the
    // same frame. It also carries types that no handler knows.
    if (!m_envelopesClosed)
        _publish([this, e = *env] { emit envelope(e); });
    if (const auto type = envelopeType(*env))
        _dispatch(*type, *env);
}

void ServerConnection::_dispatch(const std::string &type, const Json &env)
{
    // Tested in the protocol's order; a lockstep "welcome" must not pass for a snapshot one.
    const Json *lockstep = findMember(env, "lockstep");
    if (type == "welcome" && lockstep && lockstep->is_boolean() && lockstep->get<bool>())
        return;
    if (type == "welcome")
        _onWelcome(env);
    else if (type == "snap")
        _onSnap(env);
    else if (type == "pong")
        _onPong(env);
    else if (type == "over")
        _onOver(env);
    else if (type == "chat")
        _onChat(env);
    else if (type == "report")
        _onReport(env);
    else if (type == "error")
        _onError(env);
}

void ServerConnection::_onWelcome(const Json &env)
{
    // Members are taken in order; a failure stops there and keeps what was already taken.
    const Json *you = findMember(env, "you");
    // Assigned even when "you" is missing or mistyped, so a later "welcome" without it clears the
    // earlier id.
    m_myId = you && you->is_string() ? std::optional(you->get<std::string>()) : std::nullopt;

    const Json *hz = findMember(env, "tickHz");
    const auto tickHz = hz ? jsonToDouble(*hz) : std::nullopt;
    if (!tickHz)
        return;
    // A rate no server runs at (a stalled or a runaway clock) keeps the default.
    if (*tickHz >= kMinTickHz && *tickHz <= kMaxTickHz)
        m_tickHz = *tickHz;

    const Json *tick = findMember(env, "tick");
    // A missing or unreadable tick counts as 0 and does not stop the handler. For example, "you":
    // "p1", "tickHz": 500, "tick": 7 without "full" sets the id and tick 7, leaves the rate as it
    // was and publishes no snapshot.
    m_tick = tick ? jsonToInt(*tick).value_or(0) : 0;

    const Json *full = findMember(env, "full");
    const auto bytes = full ? decodeBase64(*full) : std::nullopt;
    if (!bytes)
        return;
    _publish([this, b = *bytes] { emit snapshot(b); });
}

void ServerConnection::_onSnap(const Json &env)
{
    const Json *tickMember = findMember(env, "tick");
    const auto tick = tickMember ? jsonToInt(*tickMember) : std::nullopt;
    if (!tick)
        return;
    // Stored before the delta is checked: a "snap" with a damaged delta still moves the tick sent
    // with inputs, but is neither published nor acknowledged.
    m_tick = *tick;

    const Json *delta = findMember(env, "delta");
    const auto bytes = delta ? decodeBase64(*delta) : std::nullopt;
    if (!bytes)
        return;
    _publish([this, b = *bytes] { emit snapshot(b); });

    Json ack = makeEnvelope("ack");
    ack["tick"] = m_tick;
    _send(ack);
}

void ServerConnection::_onPong(const Json &)
{
    // The client never pings; an answer to someone else's ping changes nothing here.
}

void ServerConnection::_onOver(const Json &env)
{
    // The first accepted result stands, and later ones are ignored.
    if (m_result)
        return;
    const Json *result = findMember(env, "result");
    // A mistyped result, such as a number, leaves m_result empty, so a later well-formed "over"
    // can still set it. A missing or null result is accepted and becomes {}.
    if (result && !result->is_null() && !result->is_object())
        return;
    m_result = result && result->is_object() ? *result : Json::object();
    _publish([this, r = *m_result] { emit over(r); });
}

void ServerConnection::_onChat(const Json &env)
{
    if (m_chatClosed)
        return;
    _publish([this, e = env] { emit chat(e); });
}

void ServerConnection::_onReport(const Json &env)
{
    if (m_reportsClosed)
        return;
    const Json *ok = findMember(env, "ok");
    const bool accepted = ok && ok->is_boolean() && ok->get<bool>();
    _publish([this, accepted] { emit reportResult(accepted); });
}

void ServerConnection::_onError(const Json &env)
{
    const Json *msg = findMember(env, "msg");
    QString text;
    // Only a missing or null message gets this text; an empty string is passed on empty.
    if (!msg || msg->is_null())
        text = QStringLiteral("server error");
    else if (msg->is_string())
        text = QString::fromStdString(msg->get<std::string>());
    else
        text = encodeEnvelope(*msg); // anything else is shown in its JSON form
    _publish([this, text] { emit snapshotError(text); });
}

void ServerConnection::_onEnd()
{
    // Chat and report answers stay open until close(); the result is left as it is.
    m_snapshotsClosed = true;
    // With both flags set, further frames are dropped and nothing more is sent.
    m_envelopesClosed = true;
    _unsubscribe();
    // Queued behind the signals of earlier frames, so listeners receive the last snapshot or
    // result before ended().
    _publish([this] { emit ended(); });
}

} // namespace tessalor

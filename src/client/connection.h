#pragma once
// Client side of the game-server protocol (snapshot dialect): introduces the client with "hello",
// turns the server's messages into signals and sends the few messages a player can send.
//
// The connection knows nothing of hexagons: snapshots and inputs travel as opaque bytes (their
// format is sim/hex_snapshot.h and sim/hex_input.h).
//
// Publication is asynchronous: every signal below is emitted from the event loop after the
// handler of its frame has returned, in arrival order. An "ack" therefore goes out before the
// snapshot it acknowledges has been applied by the match.
//
// The protocol's lockstep dialect (relayed turns) is not handled: the game never uses it, and its
// messages are ignored.

#include "core/protocol.h"
#include "core/transport.h"

#include <QByteArray>
#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tessalor {

// One chat message of a match or a room.
struct ChatLine {
    std::string name = "Player";
    bool verified = false;              // the sender is signed in; true only for a JSON true
    std::optional<std::string> preset{}; // key of a ready-made phrase
    std::optional<std::string> text{};
    std::string scope{};                // "" for everyone, "allies" for allies only

    bool operator==(const ChatLine &) const = default;

    // Empty when the envelope is not an object, or "name", "preset", "text", "scope" or "from"
    // hold something other than a string (null counts as absent).
    static std::optional<ChatLine> fromJson(const Json &envelope);
};

// The range of simulation rates taken from a server's "welcome"; outside it the default stays.
inline constexpr double kMinTickHz = 1;
inline constexpr double kMaxTickHz = 240;

class ServerConnection : public QObject {
    Q_OBJECT

public:
    // Owns the transport from here on. Sends nothing yet.
    ServerConnection(std::string moduleId, Json params, std::string token, std::unique_ptr<Transport> transport,
                     QObject *parent = nullptr);
    ~ServerConnection() override;

    // Subscribes to the transport, then says "hello" when asked. sendHello is false for a
    // transport taken over from a lobby, which has introduced the client already.
    void start(bool sendHello);

    // {"t":"input","tick":<last tick received>,"payload":<Base64 with padding>}
    void sendInput(const QByteArray &bytes);
    // {"t":"chat"} plus "preset", "text", "scope" in that order, each only when given.
    void say(const std::optional<std::string> &preset, const std::optional<std::string> &text,
             const std::optional<std::string> &scope);
    // An admin's request to remove a player; the server decides.
    void eject(const std::string &player);
    // The answer comes as reportResult().
    void report(const std::string &player, const std::string &reason);
    // Closes the transport; frames still in flight are ignored from here on. Signals already
    // queued are still delivered.
    void close();

    const std::string &moduleId() const { return m_moduleId; }
    // The player key the server assigned in "welcome"; empty before, or when it sent none.
    const std::optional<std::string> &myId() const { return m_myId; }
    double tickHz() const { return m_tickHz; }
    // The last server tick received; sent back with every input.
    std::int64_t tick() const { return m_tick; }
    // The first "over" result; empty until then.
    const std::optional<Json> &result() const { return m_result; }
    // The transport's stream has ended (or close() was called); nothing more is handled or sent.
    bool hasEnded() const { return m_snapshotsClosed; }

signals:
    // Payload of "welcome" ("full") or "snap" ("delta"), Base64 already decoded.
    void snapshot(const QByteArray &bytes);
    // The server's "error": its "msg", or "server error" when it sent none.
    void snapshotError(const QString &message);
    // A "chat" envelope as received; ChatLine::fromJson reads it.
    void chat(const tessalor::Json &envelope);
    // true when the server's "report" answer said "ok": true, else false.
    void reportResult(bool ok);
    // The result of the match, once, from the first "over" (an empty object when it had none).
    void over(const tessalor::Json &result);
    // Every decoded envelope, before it is handled.
    void envelope(const tessalor::Json &envelope);
    // The transport's stream ended, whoever closed it. The result stays as it was.
    void ended();

private:
    void _onFrame(const QString &text);
    void _onEnd();
    void _dispatch(const std::string &type, const Json &env);
    void _onWelcome(const Json &env);
    void _onSnap(const Json &env);
    void _onPong(const Json &env);
    void _onOver(const Json &env);
    void _onChat(const Json &env);
    void _onReport(const Json &env);
    void _onError(const Json &env);
    void _send(const Json &envelope);
    void _unsubscribe();
    // Emits from the event loop once the current handler has returned.
    template <typename F>
    void _publish(F &&emitter);

    std::string m_moduleId;
    Json m_params;
    std::string m_token;
    std::unique_ptr<Transport> m_transport;
    std::unique_ptr<MessageSubscription> m_subscription;

    std::optional<std::string> m_myId;
    double m_tickHz = 20;
    std::int64_t m_tick = 0;
    std::optional<Json> m_result;

    // Each stream stops publishing once closed; the end of the transport closes the first two,
    // close() all of them.
    bool m_snapshotsClosed = false;
    bool m_envelopesClosed = false;
    bool m_chatClosed = false;
    bool m_reportsClosed = false;
};

} // namespace tessalor

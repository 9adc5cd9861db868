#pragma once
// The client side of one room on the game server. It opens its own connection, creates a room or
// joins one, keeps the latest room state the server sends (members, knocks, settings, entry rules,
// chat), offers the operations a member can send, and turns the server's refusals into a title and
// a sentence for the player.
//
// When the room's match starts (a room state with "started" true, or "welcome"), the same
// connection carries the match: on the changed() that follows, the lobby screen calls
// takeTransport() and gives the connection to a NetGame without a second "hello". The client keeps
// listening to that connection: a "chat" during the match joins the room's chat, an "error" is
// applied as usual, and its end is no "Disconnected from the lobby.". After the match, join() with
// roomId() opens a new connection; the old fields stay until the new room state arrives.
//
// Whoever creates the client owns it and calls dispose() (or deletes it) when the visit ends.
// UI thread only.

#include "app/net/lobby_wire.h"
#include "client/connection.h"
#include "core/transport.h"
#include "sim/hex_settings.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessalor {

// One member of the room, in the server's order (the first is the room's head).
struct LobbyPerson {
    std::string id{};
    std::string name = "Player";
    bool verified = false; // signed in
    bool present = false;  // connected now
    bool ready = false;
    bool admin = false;    // an administrator of the game
    bool operator==(const LobbyPerson &) const = default;
};

// A player asking to come in.
struct Knock {
    std::string id{};
    std::string name = "Someone";
    bool operator==(const Knock &) const = default;
};

// One of the player's friends who is online now.
struct OnlineFriend {
    std::string id{};
    std::string name = "Friend";
    bool operator==(const OnlineFriend &) const = default;
};

struct LobbyClientOptions {
    // IoTransport::connect unless a test replaces it.
    TransportOpener open{};
    std::chrono::milliseconds connectLimit{8000}; // opening the connection
    std::chrono::milliseconds answerLimit{8000};  // then the first room state (or knock)
};

class LobbyClient : public QObject {
    Q_OBJECT

public:
    static constexpr std::size_t kChatLines = 200;
    // Chat texts and names are cleaned (sim/player_text.h) to at most these many code points;
    // what the screen shows is short and the chat keeps up to kChatLines of them.
    static constexpr qsizetype kMaxChatText = 1000;
    static constexpr qsizetype kMaxName = 100;
    // The longest refusal text from the server shown to the player.
    static constexpr qsizetype kMaxErrorText = 300;

    // Connects nothing yet. `extraParams` (an object; anything else counts as empty) joins the
    // greeting's parameters; `token` is the account's session token or "".
    LobbyClient(QString name, Json extraParams, std::string token, QString url, LobbyClientOptions options = {},
                QObject *parent = nullptr);
    // Over a connection that is already open (`adopted`, may be null): the first create() or
    // join() greets on it instead of opening one; any later one opens its own to `url`.
    LobbyClient(QString name, Json extraParams, std::string token, QString url, std::unique_ptr<Transport> adopted,
                LobbyClientOptions options = {}, QObject *parent = nullptr);
    ~LobbyClient() override;

    // Opens a connection and creates a room with these settings and name, or joins the room with
    // that id. True once the player is in the room or knocking (knocking() tells which); false on
    // any failure, with error() and errorTitle() set for the player. The client must stay alive
    // until it completes or be disposed (which completes it with false).
    QCoro::Task<bool> create(HexSettings settings, QString roomName);
    QCoro::Task<bool> join(QString roomId);

    // Operations of a member. Each is dropped silently while no connection is held.
    void setReady(bool ready);
    void start(bool force = false);
    void say(const QString &text);
    void invite(const std::string &playerId, const QString &name);
    void kick(const std::string &playerId);
    void rename(const QString &roomName);
    // Also replaces settings() at once, before the server answers; the next room state wins.
    void changeSettings(const HexSettings &settings);
    // "invite", "knock" or "open"; "invite" also unlists the room.
    void setEntry(const std::string &entry);
    // Listing a room that is invite-only also opens it to knocks.
    void setListed(bool on);
    void setPersistent(bool on);
    void setLocked(bool on);
    void leave();
    // Asks the server to close the room for everybody (not the connection: see dispose()).
    void close();
    // Asks for a fresh list of online friends (answered by a "listing").
    void refreshFriends();

    // Queries.
    const LobbyPerson *head() const; // the first member, or null
    const LobbyPerson *me() const;   // the member whose id is myId(), or null
    bool amHead() const;
    // At least one member is present and every present member is ready.
    bool canStart() const;
    // Only the head may change the settings of a locked room.
    bool canEditSettings() const;
    bool mayClose() const;
    bool canPersist() const;
    // Why the player cannot keep the room, or empty when they can (or are not in it).
    std::optional<QString> cannotPersistBecause() const;

    // Hands the open connection to the match and forgets it (the client goes on listening to it).
    // Null when none is held. Call it from the changed() that tells of the start, and subscribe
    // (NetGame::connect) before returning: the match hears every frame from there on. When the
    // server opened the match with "welcome" itself, that frame is passed on to the match first.
    std::unique_ptr<Transport> takeTransport();
    // Closes a held connection, stops listening, completes a pending create()/join() with false
    // and drops every listener of changed(). Safe to call more than once.
    void dispose();

    // State.
    const QString &name() const { return name_; }
    const QString &url() const { return url_; }
    bool hasTransport() const { return transport_ != nullptr; }
    const std::optional<std::string> &roomId() const { return roomId_; }
    const std::string &roomName() const { return roomName_; }
    bool started() const { return started_; }
    const std::vector<LobbyPerson> &members() const { return members_; }
    const std::vector<Knock> &knocks() const { return knocks_; }
    const std::vector<OnlineFriend> &friendsOnline() const { return friendsOnline_; }
    const HexSettings &settings() const { return settings_; }
    bool listed() const { return listed_; }
    const std::string &entry() const { return entry_; }
    bool persistent() const { return persistent_; }
    bool locked() const { return locked_; }
    const std::vector<ChatLine> &chat() const { return chat_; }
    bool gone() const { return gone_; }
    const std::optional<QString> &error() const { return error_; }
    const QString &errorTitle() const { return errorTitle_; }
    bool knocking() const { return knocking_; }
    const std::optional<std::string> &myId() const { return myId_; }

    // The title and sentence shown for the server's refusal `msg`.
    static QString _title(const std::string &msg);
    static QString _readable(const std::string &msg);

signals:
    // After every handled incoming message and every failure.
    void changed();
    // Internal: _open waits on it.
    void _outcomeSettled();

private:
    QCoro::Task<bool> _open(Json callParams);
    void _onFrame(const QString &text);
    void _onEnd();
    void _settle(bool outcome);
    void _send(const Json &envelope);
    void _sendSettings(Json settings);
    void _stopListening();

    // Handlers of the incoming types. A false return means the message was dropped midway
    // (a member of the wrong type) and nobody is told.
    bool _onLobby(const Json &env);
    bool _onListing(const Json &env);
    bool _onChat(const Json &env);
    void _onError(const Json &env);

    QString name_;
    Json extraParams_;
    std::string token_;
    QString url_;
    TransportOpener open_;
    std::chrono::milliseconds connectLimit_;
    std::chrono::milliseconds answerLimit_;

    std::unique_ptr<Transport> adopted_; // taken by the next _open
    std::unique_ptr<Transport> transport_;
    std::unique_ptr<MessageSubscription> subscription_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool disposed_ = false;
    // Each _open has its own number; a stale one that resumes late leaves everything alone.
    std::uint64_t openCount_ = 0;
    std::optional<bool> outcome_;
    // A room state arrived on the current connection. A rejoin keeps the old roomId until then,
    // so that alone must not count as being in the room.
    bool roomStateSeen_ = false;
    // A "welcome" that started the match before the connection was taken; the match gets it first.
    std::optional<QString> welcomeFrame_;

    std::optional<std::string> roomId_;
    std::string roomName_;
    bool started_ = false;
    std::vector<LobbyPerson> members_;
    std::vector<Knock> knocks_;
    std::vector<OnlineFriend> friendsOnline_;
    HexSettings settings_ = kDefaultHexSettings;
    bool listed_ = false;
    std::string entry_ = "invite";
    bool persistent_ = false;
    bool locked_ = false;
    std::vector<ChatLine> chat_;
    bool gone_ = false;
    std::optional<QString> error_;
    QString errorTitle_ = QStringLiteral("Connection failed");
    bool knocking_ = false;
    std::optional<std::string> myId_;
};

} // namespace tessalor

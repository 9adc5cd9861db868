#pragma once
// One room: its members (the head first), people knocking, invitations, settings and entry rules,
// chat, and the match it starts. Members talk to the room over their lobby connections; starting
// hands every present member's connection to the room's match, and after the match they come back
// with new connections.

#include "server/client_link.h"
#include "server/person.h"
#include "server/room_directory.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

namespace tessalor {

class RoomHost;
class ServerMatch;

class ServerRoom : public QObject, public LinkHandler {
    Q_OBJECT

public:
    ServerRoom(RoomHost *host, std::string id, const Person &founder, QString name, const HexSettings &settings,
               QObject *parent = nullptr);
    ~ServerRoom() override;

    const std::string &id() const { return id_; }
    const std::string &founderIdentity() const { return founderIdentity_; }
    bool persistent() const { return persistent_; }
    const QDateTime &lastUsed() const { return lastUsed_; }
    bool live() const;
    RoomSummary summary() const;

    // A lobby connection asks to come in (a member coming back, an invited player, a knock...).
    void enter(ClientLink *link, const Person &person);
    // A match connection asks for a seat in the running match ("open_room").
    void joinLive(ClientLink *link, const Person &person);
    // The identity is now in this or another room on a newer connection: an older lobby
    // connection of it here is ended with "taken over".
    void takeOver(const std::string &identity, const ClientLink *newer);
    // Sends "friends_online" to members whose list changed.
    void pushFriends();
    // Everybody out with "room closed".
    void closeRoom();

    void linkMessage(ClientLink *link, const std::string &type, const Json &envelope) override;
    void linkClosed(ClientLink *link) override;

private:
    struct Member {
        Person person;
        QPointer<ClientLink> link; // the lobby connection, null while away or playing
        bool ready = false;
        bool inMatch = false;      // the connection went to the match
        QString lastFriends;       // the last "friends_online" sent
        bool present() const { return link || inMatch; }
    };
    struct Knock {
        Person person;
        QPointer<ClientLink> link;
    };

    Member *_memberOf(const ClientLink *link);
    Member *_memberById(const std::string &publicId);
    std::size_t _indexOf(const Member *m) const;
    bool _isHead(const Member *m) const { return !members_.empty() && members_.front().get() == m; }
    void _admit(ClientLink *link, const Person &person);
    Json _state(const Member *you) const;
    void _sendState();
    void _changed();
    void _onSettings(Member &m, const Json &envelope);
    void _onInvite(Member &m, const Json &envelope);
    void _onKick(Member &m, const Json &envelope);
    void _onStart(Member &m, const Json &envelope);
    void _onChat(Member &m, const Json &envelope);
    void _onLeave(Member &m);
    void _onMatchOver();
    void _sendFriends(Member &m, bool always);

    RoomHost *host_;
    std::string id_;
    std::string founderIdentity_;
    bool byAdmin_ = false;
    QString name_;
    HexSettings settings_;
    std::string entry_ = "invite";
    bool listed_ = false;
    bool persistent_ = false;
    bool locked_ = false;
    std::vector<std::unique_ptr<Member>> members_;
    std::vector<Knock> knocks_;
    std::vector<std::string> invited_;
    QPointer<ServerMatch> match_;
    QDateTime lastUsed_;
    QTimer linger_;
    bool closed_ = false;
};

} // namespace tessalor

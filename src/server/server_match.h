#pragma once
// One running match on the server: its game, the people in it and their connections, the fixed
// tick, and the snapshots each receiver gets. Matches never share anything with each other.

#include "server/client_link.h"
#include "server/person.h"
#include "server/server_game.h"
#include "server/tick_stats.h"
#include "sim/chat_presets.h"
#include "sim/hex_snapshot.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace tessalor {

struct MatchTiming {
    int tickHz = 60;            // simulation steps a second; the solo game steps every 16 ms
    int ticksPerSnapshot = 3;   // 20 snapshots a second at 60 Hz
    int ticksPerBotUpdate = 2;  // bots decide every 33 ms, as in solo play
    int snapshotsPerKeyframe = 100; // a keyframe every 5 s
    int ackLagForKeyframe = 20;     // a client whose acks lag this many snapshots gets a keyframe
    double graceSeconds = 10;       // a dropped player's marker stays stopped this long
};

class AccountCheck;

class ServerMatch : public QObject, public LinkHandler {
    Q_OBJECT

public:
    ServerMatch(std::string moduleId, const ServerGameOptions &options, const MatchTiming &timing,
                TickStats *stats, QObject *parent = nullptr);
    ~ServerMatch() override;

    // Reports are filed through `accounts` (may be null: every report is answered as not filed);
    // `roomId` names the room whose match this is, empty for pool matches.
    void setServices(AccountCheck *accounts, std::string roomId);

    const std::string &moduleId() const { return moduleId_; }
    const std::string &matchId() const { return matchId_; }
    const ServerGame &game() const { return game_; }
    // A new person can be seated (or the identity already has a seat here).
    bool canSeat(const std::string &identity) const;
    // The identity has a seat here (connected or within its grace time).
    bool knows(const std::string &identity) const;
    // Seats the link's player (taking back their seat when the identity already has one, which
    // ends the older connection with "taken over") and sends "welcome" with the next snapshot.
    // False when full.
    bool join(ClientLink *link, const Person &person);
    std::int64_t people() const { return static_cast<std::int64_t>(members_.size()); }

    // Ends a running match now (the leader wins) and sends "over"; false when it was already over.
    bool endNow();

    void linkMessage(ClientLink *link, const std::string &type, const Json &envelope) override;
    void linkClosed(ClientLink *link) override;

signals:
    // Nobody is left in the match; the pool deletes it.
    void emptied();
    // "over" went out.
    void finished();

private:
    struct Member {
        QPointer<ClientLink> link; // null while disconnected
        Person person;
        std::string key;           // the player key on the wire
        std::int64_t lastReportMs = -1;
        std::int64_t playerId = -1;
        bool welcomed = false;
        bool needKeyframe = true;
        std::int64_t lastAckSnap = 0;  // snapshot number of the last acknowledged tick
        double dropDeadline = 0;       // match-clock seconds when a dropped player is removed
        double joinedAt = 0;           // match-clock seconds when the player took the seat
        bool resultSent = false;       // the league result went to the account service
    };

    void _tick();
    void _stepOnce();
    void _broadcast();
    void _buildShared(bool wantFull);
    // What one receiver is sent, beside what everybody gets; receivers with equal variants share
    // the encoded snapshot.
    struct Variant {
        bool keyframe = false;
        std::vector<std::int64_t> mines;
        std::vector<std::uint8_t> allyFlags; // per player: 1 asked by the receiver, 2 asked it
        QByteArray payload;                  // Base64 of the snapshot, once encoded
        QString frame;                       // the "snap" envelope, once built
    };
    void _receiverView(const Member &m, bool keyframe, Variant &out);
    const QByteArray &_payload(Variant &variant);
    void _announceOver();
    // A verified player's league result, once, when the match ends or they leave it (pool
    // matches only: a room's match is not rated).
    void _sendResult(Member &m, bool completed);
    void _removeExpired();
    void _onInput(Member &m, const Json &envelope);
    void _onChat(Member &m, const Json &envelope);
    void _onReport(Member &m, const Json &envelope);
    void _onKick(Member &m, const Json &envelope);
    Member *_memberByKey(const std::string &key);
    Member *_memberOf(ClientLink *link);
    std::int64_t _colorOf(std::int64_t playerId) const { return playerId; }
    bool _allied(std::int64_t a, std::int64_t b) const { return game_.asked(a, b) && game_.asked(b, a); }
    void _checkEmpty();

    std::string moduleId_;
    AccountCheck *accounts_ = nullptr;
    std::string roomId_;
    std::string matchId_; // names this match in league results
    std::deque<std::string> chatLog_; // the last lines, for reports
    QElapsedTimer reportClock_;
    ServerGame game_;
    MatchTiming timing_;
    TickStats *stats_;
    std::vector<std::unique_ptr<Member>> members_;

    QTimer timer_;
    QElapsedTimer clock_;
    std::int64_t ticksDone_ = 0;
    std::int64_t originTick_ = 0; // tick at which clock_ was last started
    std::int64_t snapshots_ = 0; // snapshots sent so far
    bool overAnnounced_ = false;
    bool emptiedSent_ = false;

    // Built once per snapshot, then adjusted per receiver.
    HexSnapshotView view_;
    std::vector<std::int64_t> allMines_;       // cell index per mine
    std::vector<std::int64_t> mineOwners_;     // owner id per mine
    std::vector<Hex> mineCells_;
    std::vector<std::pair<std::int64_t, std::int64_t>> deltaCells_;
    std::vector<std::pair<std::int64_t, std::int64_t>> fullCells_;
    bool forceKeyframe_ = false;
    std::vector<Variant> variants_; // reused between snapshots; the first variantCount_ are current
    std::size_t variantCount_ = 0;
    std::string text_;   // reused buffers
    std::string frame_;
    QByteArray utf8_;
};

} // namespace tessalor

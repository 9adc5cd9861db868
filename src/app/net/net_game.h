#pragma once
// The client's model of one online match. The server is authoritative: it runs the match and
// streams snapshots; this model keeps the latest one and the merged ownership of the board, and
// makes the match feel immediate by predicting the own marker (moved here at the server's speed,
// reconciled with every snapshot), growing the own tail cell by cell and showing the land a
// closed tail will take before the server confirms it. Other players are drawn at smoothed
// positions. It turns the player's commands into messages, keeps the chat and the result, and
// emits changed() once per display frame while a snapshot is present.
//
// Units: board pixels at the server's hex size u (the snapshot's hexSize), seconds of the frame
// clock. Owner codes are colour indices; -1 is unowned.
//
// One model per match. Whoever creates it owns it and calls dispose() when the match screen
// closes (or when connect() failed); from then on it holds no timer, connection or listener.
// UI thread only.

#include "app/net/io_transport.h"
#include "client/connection.h"
#include "core/transport.h"
#include "match/game_board.h"
#include "sim/geometry.h"
#include "sim/hex_input.h"
#include "sim/hex_snapshot.h"

#include <QAbstractSocket>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace tessalor {

enum class NetStatus { connecting, playing, gameOver, error };
// "NetStatus.playing"
QString toText(NetStatus s);

// A per-display-frame callback source: while running, frame() carries the seconds elapsed since
// start(), never decreasing.
class FrameClock : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

signals:
    void frame(double elapsedSeconds);
};

// The clock of the game: a precise timer at the display's rate (60 Hz), timed by a monotonic
// clock.
class TimerFrameClock final : public FrameClock {
    Q_OBJECT

public:
    explicit TimerFrameClock(QObject *parent = nullptr);
    void start() override;
    void stop() override;
    bool isRunning() const override { return timer_.isActive(); }

private:
    QTimer timer_;
    QElapsedTimer elapsed_;
};

// How a connection attempt failed, as far as the player needs to know.
enum class ConnectFailure { timedOut, refused, hostNotFound, tls, other };

// The kind of a socket error; a time limit that ran out counts as timedOut whatever the socket said.
ConnectFailure classifyConnectFailure(QAbstractSocket::SocketError kind, bool timedOut);

struct NetGameOptions {
    // An open transport taken over from a lobby: no second "hello" is sent on it.
    std::unique_ptr<Transport> adopted{};
    // Opens the socket when nothing was adopted; IoTransport::connect unless replaced (tests).
    std::function<QCoro::Task<IoTransport::ConnectResult>(QString url, std::chrono::milliseconds limit)> open{};
    // Drives the prediction; a TimerFrameClock when none is given. Tests pass one they step by hand.
    std::unique_ptr<FrameClock> clock{};
    std::chrono::milliseconds connectLimit{8000};       // opening the socket
    std::chrono::milliseconds firstSnapshotLimit{6000}; // then the first snapshot
    std::chrono::milliseconds reportLimit{8000};        // the answer to a report
};

class NetGame : public QObject {
    Q_OBJECT

public:
    // Rules of the prediction. Speeds are in board pixels per second and match the server's.
    static constexpr double kMaxFrameStep = 0.05;      // s; a stalled frame moves no further
    static constexpr double kSnapDistance = 40;        // × u: beyond it the prediction is dropped
    static constexpr double kDeadZone = 6;             // × u: tolerated while moving
    static constexpr double kStoppedGain = 8;          // 1/s
    static constexpr double kMovingGain = 3;           // 1/s
    static constexpr double kMaxCorrectionSpeed = 300; // px/s
    static constexpr double kDisplayGain = 5;          // 1/s, the camera's smoothing
    static constexpr double kOthersGain = 18;          // 1/s
    static constexpr double kOthersSmoothRange = 4;    // × u: farther jumps are taken at once
    static constexpr double kPredictionLife = 1.5;     // s an unconfirmed capture stays shown
    static constexpr std::size_t kChatLines = 60;

    // Sends nothing yet. moduleId is empty when the match continues a lobby's connection.
    NetGame(Json params, std::string moduleId, std::string token, QString url, NetGameOptions options = {},
            QObject *parent = nullptr);
    ~NetGame() override;

    // Opens the connection and waits for the first snapshot: true once it arrived; false on any
    // failure, with status() == error and error()/errorTitle() set for the player. Call once. The
    // model must stay alive until it completes (dispose() completes it with false at once).
    QCoro::Task<bool> connect();

    // Stops the frame clock, closes the connection without waiting and drops every listener of
    // changed(). Safe to call more than once.
    void dispose();

    // Player commands. Without a connection nothing is sent; the local effects still apply.
    void steer(double angle); // ignored while chatting
    void stop();
    void useBoost();
    void placeMine();
    void setAlly(std::int64_t playerId, bool flag);
    void openChat();
    void closeChat();
    void say(const QString &text);
    void sendPreset(const std::string &key);
    // The server's answer, or false when none came within the limit or there is no connection.
    QCoro::Task<bool> report(std::string playerKey, std::string reasonKey);
    void eject(const std::string &playerKey);

    // Queries.
    const HexPlayerView *self() const;
    std::optional<Rect2> bounds() const;
    bool iWon() const;
    std::int64_t myHexes() const;

    // State, read by the match screen and the painters.
    NetStatus status() const { return status_; }
    const std::optional<QString> &error() const { return error_; }
    const std::optional<QString> &errorTitle() const { return errorTitle_; }
    const std::optional<std::string> &myId() const { return myId_; }
    // "tessalor.conquest"-style id of the match's rules; empty for a match entered from a room.
    const std::string &moduleId() const { return moduleId_; }
    const std::optional<std::string> &myName() const { return myName_; }
    std::int64_t myKills() const { return myKills_; }
    std::int64_t myKillScore() const { return myKillScore_; }
    std::int64_t myColor() const { return myColor_; }
    const std::optional<HexSnapshotView> &snapshot() const { return snapshot_; }
    // Created from the first snapshot; its cells are the confirmed owner codes (-1 unowned), and
    // its change log records every confirmed change for painters that cache cells.
    const std::optional<GameBoard> &board() const { return board_; }
    // Confirmed owner code of a cell index, -1 when unowned or off the board.
    std::int64_t ownerOf(std::int64_t index) const;
    const std::vector<std::int64_t> &hillCells() const { return hillCells_; }
    const std::unordered_map<std::string, Vec2> &positions() const { return positions_; }
    const std::optional<Vec2> &predictedPos() const { return predictedPos_; }
    const std::optional<Vec2> &displayPos() const { return displayPos_; }
    double heading() const { return heading_; }
    bool moving() const { return moving_; }
    const std::vector<std::int64_t> &localTrail() const { return localTrail_; }
    // Predicted capture drawn over the confirmed owners: cell index → owner code.
    const std::unordered_map<std::int64_t, std::int64_t> &predictedOwners() const { return predictedOwners_; }
    // Bumped whenever predictedOwners() changes, so painters can tell without comparing.
    std::int64_t predictionVersion() const { return predictionVersion_; }
    double lastFrameTime() const { return lastFrameTime_; }
    const std::optional<Json> &result() const { return result_; }
    const std::vector<ChatLine> &chatLines() const { return chatLines_; }
    bool chatting() const { return chatting_; }
    bool eliminated() const { return eliminated_; }
    const std::set<std::string> &allyRequested() const { return allyRequested_; }
    ServerConnection *connection() const { return connection_.get(); }

    // Profile ids of the players the account always allies with; set before connect().
    std::set<std::string> alwaysAllyIds;

    // The title and sentence shown for a failed connection attempt.
    static QString friendlyText(ConnectFailure failure);
    // The server's "error" text as (title, message).
    static std::pair<QString, QString> serverErrorText(const QString &text);

    // Internal steps, public so tests and benchmarks can drive them directly.
    void _onSnapshot(const QByteArray &bytes);
    void _applySnapshot(HexSnapshotView snapshot);
    void _tick(double elapsedSeconds);
    void _fail(const QString &message, const QString &title = QStringLiteral("Connection failed"));
    void _serverError(const QString &text);
    void _onChat(const Json &envelope);
    void _onResult(const Json &result);
    Vec2 _clampToBounds(Vec2 p) const;
    std::optional<std::int64_t> _cellOf(Vec2 p) const;
    void _growLocalTrail(std::int64_t ownerCode);
    void _predictCapture(std::int64_t ownerCode);

signals:
    void changed();
    // Internal: connect() and report() wait on these.
    void connectedSettled();
    void reportAnswered(bool ok);

private:
    void _settleConnected(bool value);
    void _mergeOwners(const HexSnapshotView &s);
    void _askAlliances(const HexSnapshotView &s);
    void _followOwnPlayer(const HexPlayerView &p);
    void _predictOwnMotion(const HexPlayerView &p, double dt);
    void _followOthers(double dt);
    void _clearLocalTail();
    void _sendInput(const HexInput &input);

    Json params_;
    std::string moduleId_;
    std::string token_;
    QString url_;
    std::unique_ptr<Transport> adopted_;
    std::unique_ptr<FrameClock> clock_;
    std::function<QCoro::Task<IoTransport::ConnectResult>(QString, std::chrono::milliseconds)> open_;
    std::chrono::milliseconds connectLimit_;
    std::chrono::milliseconds firstSnapshotLimit_;
    std::chrono::milliseconds reportLimit_;
    std::unique_ptr<ServerConnection> connection_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool disposed_ = false;

    double lastFrameTime_ = 0;
    NetStatus status_ = NetStatus::connecting;
    std::optional<QString> error_;
    std::optional<QString> errorTitle_;
    std::optional<std::string> myId_;
    std::optional<std::string> myName_;
    std::int64_t myKills_ = 0;
    std::int64_t myKillScore_ = 0;
    std::int64_t myColor_ = -1;
    std::optional<HexSnapshotView> snapshot_;
    std::optional<GameBoard> board_;
    std::vector<std::int64_t> keyframeScratch_;
    std::vector<std::int64_t> hillCells_;
    std::unordered_map<std::string, Vec2> positions_;
    std::optional<Vec2> predictedPos_;
    std::optional<Vec2> displayPos_;
    double heading_ = 0;
    bool moving_ = false;
    std::vector<std::int64_t> localTrail_;
    std::optional<std::int64_t> lastCell_;
    std::int64_t lastTrailLength_ = 0;
    std::unordered_map<std::int64_t, std::int64_t> predictedOwners_;
    std::int64_t predictionVersion_ = 0;
    double predictionTime_ = 0;
    bool wasAlive_ = false;
    std::optional<Json> result_;
    std::vector<ChatLine> chatLines_;
    bool chatting_ = false;
    bool eliminated_ = false;
    std::optional<bool> connected_;
    std::set<std::string> allyRequested_;
};

} // namespace tessalor

/*
 * Runs the client side of one online match as a single-threaded model fed by two sources: messages
 * from the connection and frames from the clock. connect() joins the two once a transport is open,
 * then waits until the first snapshot or a failure settles the outcome. A snapshot goes through
 * _applySnapshot(), which merges ownership before it looks at the own player; each frame goes
 * through _tick(), which moves the markers, grows the local tail and lets an old capture
 * prediction expire. Both paths share the predicted position, tail and predicted owners. dispose()
 * cuts both sources and releases whoever still waits.
 */
#include "app/net/net_game.h"

#include "app/net/guest_id.h"
#include "app/net/io_transport.h"
#include "match/rules.h"
#include "sim/hex_math.h"
#include "sim/player_text.h"

#include <QCoroSignal>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace tessalor {

namespace {

double length(Vec2 v) { return std::hypot(v.x, v.y); }
// Keeps a gain × dt factor at 1 or below, so that a long frame reaches its target but never
// overshoots it.
double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
Vec2 lerp(Vec2 a, Vec2 b, double t) { return a + (b - a) * t; }

} // namespace

QString toText(NetStatus s)
{
    switch (s) {
    case NetStatus::connecting: return QStringLiteral("NetStatus.connecting");
    case NetStatus::playing: return QStringLiteral("NetStatus.playing");
    case NetStatus::gameOver: return QStringLiteral("NetStatus.gameOver");
    case NetStatus::error: return QStringLiteral("NetStatus.error");
    }
    return {};
}

TimerFrameClock::TimerFrameClock(QObject *parent) : FrameClock(parent)
{
    // Qt's default coarse timer may drift by about 5 %. At 16 ms the timer fires roughly 62 times
    // a second, but each frame carries measured time, so motion doesn't depend on the timer
    // keeping that rate.
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(16);
    QObject::connect(&timer_, &QTimer::timeout, this,
                     [this] { emit frame(static_cast<double>(elapsed_.nsecsElapsed()) / 1e9); });
}

void TimerFrameClock::start()
{
    // The elapsed time restarts at zero with each start(). A model that has seen later times then
    // gets a negative difference, which _tick() clamps to 0.
    elapsed_.start();
    timer_.start();
}

void TimerFrameClock::stop() { timer_.stop(); }

ConnectFailure classifyConnectFailure(QAbstractSocket::SocketError kind, bool timedOut)
{
    // Tested before the socket's own error, because an attempt cut off by our limit may report any
    // kind, or none that tells the player something.
    if (timedOut)
        return ConnectFailure::timedOut;
    switch (kind) {
    case QAbstractSocket::SocketTimeoutError: return ConnectFailure::timedOut;
    case QAbstractSocket::ConnectionRefusedError: return ConnectFailure::refused;
    case QAbstractSocket::HostNotFoundError: return ConnectFailure::hostNotFound;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError: return ConnectFailure::tls;
    default: return ConnectFailure::other;
    }
}

QString NetGame::friendlyText(ConnectFailure failure)
{
    switch (failure) {
    case ConnectFailure::timedOut: return QStringLiteral("The host did not respond (timed out).");
    case ConnectFailure::refused: return QStringLiteral("Connection refused — is the server running?");
    case ConnectFailure::hostNotFound: return QStringLiteral("Host not found — check the address.");
    case ConnectFailure::tls:
    case ConnectFailure::other: break;
    }
    return QStringLiteral("Could not reach the server.");
}

// Finds the first row whose fragment occurs in the text, case-sensitively, so the order of the
// rows decides when several would match. For example "room full" gives the title "Room full" and
// its sentence. Text that matches nothing is shown as it came, under "Couldn't join"; empty text
// counts as a closed connection.
std::pair<QString, QString> NetGame::serverErrorText(const QString &text)
{
    struct Row {
        const char *fragment;
        const char *title;
        const char *message;
    };
    static constexpr Row kRows[] = {
        {"room not found", "Room not found", "That room code doesn't exist. Check it and try again."},
        {"room full", "Room full", "That room is full."},
        {"removed", "Removed", "You were removed from that match by an admin."},
        {"taken over", "Playing elsewhere", "You joined this game in another window, so this one let go of it."},
        {"auth", "Sign-in rejected", "Sign-in was rejected by the server."},
        {"unknown module", "Mode unavailable", "That game isn't offered any more. Update the app for the current list."},
    };
    for (const Row &row : kRows)
        if (text.contains(QLatin1String(row.fragment)))
            return {QString::fromUtf8(row.title), QString::fromUtf8(row.message)};
    if (text.isEmpty())
        return {QStringLiteral("Disconnected"), QStringLiteral("The server closed the connection.")};
    return {QStringLiteral("Couldn't join"), text};
}

NetGame::NetGame(Json params, std::string moduleId, std::string token, QString url, NetGameOptions options,
                 QObject *parent)
    : QObject(parent),
      params_(std::move(params)),
      moduleId_(std::move(moduleId)),
      token_(std::move(token)),
      url_(std::move(url)),
      adopted_(std::move(options.adopted)),
      clock_(std::move(options.clock)),
      open_(std::move(options.open)),
      connectLimit_(options.connectLimit),
      firstSnapshotLimit_(options.firstSnapshotLimit),
      reportLimit_(options.reportLimit)
{
    // Defaults are filled in here so that connect() and dispose() can use clock_ and open_ without
    // testing them.
    if (!clock_)
        clock_ = std::make_unique<TimerFrameClock>();
    if (!open_)
        open_ = [](QString url, std::chrono::milliseconds limit) { return IoTransport::connect(std::move(url), limit); };
}

NetGame::~NetGame()
{
    // A connect() or report() still waiting resumes from dispose() and must not touch us after.
    *alive_ = false;
    dispose();
}

// Works in stages: take or open a transport, build the join data, wire up and start the
// connection, start the clock, then wait for connected_ to settle. After each wait the model may
// be gone or disposed, so that is checked before any member is used.
QCoro::Task<bool> NetGame::connect()
{
    // A copy held by the coroutine outlives the model. After a wait, reading alive_ itself would
    // already touch a destroyed object.
    const std::shared_ptr<bool> alive = alive_;
    const bool adopted = adopted_ != nullptr;
    std::unique_ptr<Transport> transport = std::move(adopted_);
    if (!transport) {
        auto opened = co_await open_(url_, connectLimit_);
        // The flag has to be tested first: disposed_ is a member and may only be read while the
        // model still exists.
        if (!*alive || disposed_)
            co_return false;
        if (!opened.transport) {
            _fail(friendlyText(classifyConnectFailure(opened.errorKind, opened.timedOut)));
            co_return false;
        }
        transport = std::move(opened.transport);
    }
    if (disposed_)
        co_return false;

    // The token never travels in clear to another machine: there the player joins as a guest.
    const std::string token = tokenMayTravelTo(url_) ? token_ : std::string();
    Json join = Json::object();
    // A guest id is added only when no token goes out, and only if one is cached; otherwise the
    // join carries neither.
    if (token.empty())
        if (const auto guest = cachedGuestId())
            join["guest"] = guest->toStdString();
    // Copied last, so a parameter with the same name replaces what was put in above, "guest"
    // included.
    if (params_.is_object())
        for (auto it = params_.begin(); it != params_.end(); ++it)
            join[it.key()] = it.value();

    connection_ = std::make_unique<ServerConnection>(moduleId_, std::move(join), token, std::move(transport));
    // The signals are connected before start(), so nothing the connection reports from then on can
    // be missed.
    QObject::connect(connection_.get(), &ServerConnection::snapshot, this, &NetGame::_onSnapshot);
    QObject::connect(connection_.get(), &ServerConnection::snapshotError, this, &NetGame::_serverError);
    QObject::connect(connection_.get(), &ServerConnection::chat, this, &NetGame::_onChat);
    QObject::connect(connection_.get(), &ServerConnection::over, this, &NetGame::_onResult);
    QObject::connect(connection_.get(), &ServerConnection::reportResult, this, &NetGame::reportAnswered);
    connection_->start(!adopted);

    QObject::connect(clock_.get(), &FrameClock::frame, this, &NetGame::_tick);
    clock_->start();

    // The outcome may already be settled by now. Waiting for connectedSettled() then would miss
    // the signal and sit out the whole limit.
    if (!connected_) {
        // The result is empty when the limit runs out before the signal.
        const auto settled = co_await qCoro(this, &NetGame::connectedSettled, firstSnapshotLimit_);
        if (!*alive)
            co_return false;
        if (!settled && !connected_)
            _fail(QStringLiteral("No response from the server."));
    }
    // True only if a snapshot settled the outcome; _fail() and dispose() settle it with false.
    co_return connected_.value_or(false);
}

// The order matters. disposed_ is set first so that a nested call returns at once, the connection
// is detached before close() so that closing can't call back into the model, and the waiting
// coroutines are woken last, when everything is already shut down.
void NetGame::dispose()
{
    if (disposed_)
        return;
    disposed_ = true;
    clock_->stop();
    QObject::disconnect(clock_.get(), nullptr, this, nullptr);
    if (connection_) {
        QObject::disconnect(connection_.get(), nullptr, this, nullptr);
        connection_->close();
        // The connection may be delivering the very frame that led here.
        connection_.release()->deleteLater();
    }
    adopted_.reset();
    QObject::disconnect(this, &NetGame::changed, nullptr, nullptr);
    // Whoever still waits learns that nothing more comes.
    _settleConnected(false);
    emit reportAnswered(false);
}

// The first outcome stands. An error after the first snapshot still changes status_, but
// connected_ stays true.
void NetGame::_settleConnected(bool value)
{
    if (connected_)
        return;
    connected_ = value;
    emit connectedSettled();
}

// Records the texts and the status before it wakes connect(), so whoever resumes there already
// reads the complete error.
void NetGame::_fail(const QString &message, const QString &title)
{
    error_ = message;
    errorTitle_ = title;
    status_ = NetStatus::error;
    _settleConnected(false);
    emit changed();
}

void NetGame::_serverError(const QString &text)
{
    const auto [title, message] = serverErrorText(text);
    _fail(message, title);
}

void NetGame::_onChat(const Json &envelope)
{
    // A message that doesn't parse as a chat line is dropped without a notification.
    auto line = ChatLine::fromJson(envelope);
    if (!line)
        return;
    // Shown as the server's own cleaning would leave it, whichever server sent it.
    line->name = cleanPlayerText(line->name, kMaxPlayerNameChars);
    if (line->text)
        line->text = cleanPlayerText(*line->text, kMaxChatChars);
    if (line->preset)
        line->preset = cleanPlayerText(*line->preset, kMaxPlayerNameChars);
    line->scope = cleanPlayerText(line->scope, kMaxPlayerNameChars);
    chatLines_.push_back(std::move(*line));
    // Keeps the newest kChatLines: with 61 lines the range from begin() to end() - 60 is just the
    // oldest one.
    if (chatLines_.size() > kChatLines)
        chatLines_.erase(chatLines_.begin(), chatLines_.end() - static_cast<std::ptrdiff_t>(kChatLines));
    emit changed();
}

void NetGame::_onResult(const Json &result)
{
    result_ = result;
    status_ = NetStatus::gameOver;
    emit changed();
}

// ---- Snapshots ---------------------------------------------------------------------------------

void NetGame::_onSnapshot(const QByteArray &bytes)
{
    // Bytes that don't decode are ignored, and the previous snapshot stays in force.
    auto decoded = decodeHexSnapshot(bytes);
    if (!decoded)
        return;
    _applySnapshot(std::move(*decoded));
}

// Stores the snapshot, then brings the derived state up to date. The board must exist before
// owners are merged, and the owners must be merged before _followOwnPlayer() may clear a
// prediction, so that the confirmed land is in place when the predicted land goes.
void NetGame::_applySnapshot(HexSnapshotView snapshot)
{
    snapshot_ = std::move(snapshot);
    const HexSnapshotView &s = *snapshot_;
    if (connection_)
        myId_ = connection_->myId();
    // Created once, with the size given by the first snapshot; later snapshots only change its
    // cells.
    if (!board_)
        board_.emplace(s.cols, s.rows);
    // An empty list means no news about the hill, so the cells known so far are kept.
    if (!s.hill.empty())
        hillCells_ = s.hill;
    _mergeOwners(s);
    // Only connecting moves on to playing. A snapshot that arrives after the result or an error
    // leaves that status alone.
    if (status_ == NetStatus::connecting)
        status_ = NetStatus::playing;
    _settleConnected(true);

    // Gives a newly seen player a starting point. Known players keep their smoothed position,
    // which _tick() moves towards the new one.
    for (const auto &[key, p] : s.players)
        positions_.try_emplace(key, Vec2{p.x, p.y});
    _askAlliances(s);

    const HexPlayerView *me = self();
    if (!me)
        return;
    _followOwnPlayer(*me);
}

// A keyframe describes the whole board, so cells it doesn't list become unowned; any other
// snapshot changes only the cells it lists. Indices off the board are skipped, and every negative
// code is stored as -1.
void NetGame::_mergeOwners(const HexSnapshotView &s)
{
    GameBoard &b = *board_;
    const std::int64_t count = b.cellCount();
    if (s.keyframe) {
        // Built aside and written cell by cell, so that only real changes reach the change log.
        keyframeScratch_.assign(static_cast<std::size_t>(count), -1);
        for (const auto &[cell, code] : s.cells)
            if (cell >= 0 && cell < count && code >= 0)
                keyframeScratch_[static_cast<std::size_t>(cell)] = code;
        for (std::int64_t i = 0; i < count; ++i)
            b.setOwnerIndex(i, keyframeScratch_[static_cast<std::size_t>(i)]);
        return;
    }
    for (const auto &[cell, code] : s.cells)
        if (cell >= 0 && cell < count)
            b.setOwnerIndex(cell, code < 0 ? -1 : code);
}

// Runs with every snapshot but asks each player at most once per match, because allyRequested_
// remembers the ids. Players without an account id, and those we already ally with, are passed
// over.
void NetGame::_askAlliances(const HexSnapshotView &s)
{
    if (alwaysAllyIds.empty())
        return;
    for (const auto &[key, p] : s.players) {
        if (myId_ && key == *myId_)
            continue;
        const std::string id = std::to_string(p.id);
        if (p.accountId.empty() || p.allyByMe || allyRequested_.contains(id) || !alwaysAllyIds.contains(p.accountId))
            continue;
        allyRequested_.insert(id);
        setAlly(p.id, true);
    }
}

void NetGame::_followOwnPlayer(const HexPlayerView &p)
{
    const Vec2 server{p.x, p.y};
    if (!predictedPos_)
        predictedPos_ = server;
    myName_ = p.name;
    myKills_ = p.kills;
    myKillScore_ = p.killScore;
    myColor_ = p.color;

    // Only the change from dead to alive takes over the server's position and heading. While the
    // player lives on, _predictOwnMotion() reconciles the two gradually instead.
    if (p.alive && !wasAlive_) { // respawned (or first seen alive)
        predictedPos_ = server;
        displayPos_ = server;
        heading_ = p.heading;
        moving_ = false;
        _clearLocalTail();
    }
    wasAlive_ = p.alive;
    const auto trailLength = static_cast<std::int64_t>(p.trail.size());
    // A tail of 5 cells that is suddenly 0 long was closed or cut, so the local one goes too. A
    // drop from 2 to 0 is not taken as such, and the local tail stays.
    if (!p.alive || (lastTrailLength_ > 2 && trailLength == 0)) // the server closed or cut the tail
        _clearLocalTail();
    lastTrailLength_ = trailLength;
    // Elimination is final for this model: the flag is never reset, so this block runs once.
    if (p.eliminated && !eliminated_) {
        eliminated_ = true;
        moving_ = false;
        _clearLocalTail();
        emit changed();
    }
}

void NetGame::_clearLocalTail()
{
    localTrail_.clear();
    // The version rises only if there was something to remove, which spares painters a needless
    // comparison of owners.
    if (!predictedOwners_.empty()) {
        predictedOwners_.clear();
        ++predictionVersion_;
    }
    // Without this, _growLocalTrail() would skip the cell the marker stands on until it entered
    // another one.
    lastCell_.reset();
}

// ---- Frames ------------------------------------------------------------------------------------

void NetGame::_tick(double elapsedSeconds)
{
    // A gap of 0.2 s counts as 0.05 s, so the marker doesn't leap after a stall; the server's
    // position makes up the rest.
    const double dt = std::clamp(elapsedSeconds - lastFrameTime_, 0.0, kMaxFrameStep);
    lastFrameTime_ = elapsedSeconds;
    if (!snapshot_)
        return;

    if (const HexPlayerView *me = self()) {
        const Vec2 server{me->x, me->y};
        if (me->alive) {
            // Motion comes first: it makes sure predictedPos_ is set, and both the shown position
            // and the tail are taken from it.
            _predictOwnMotion(*me, dt);
            positions_[*myId_] = *predictedPos_;
            _growLocalTrail(me->color);
        } else {
            // A dead marker isn't predicted; it sits exactly where the server has it.
            predictedPos_ = server;
            displayPos_ = server;
            positions_[*myId_] = server;
        }
    }
    _followOthers(dt);

    // Drops a capture that has been shown too long, so land the server never granted doesn't stay
    // on screen.
    if (!predictedOwners_.empty() && elapsedSeconds - predictionTime_ > kPredictionLife) {
        predictedOwners_.clear();
        ++predictionVersion_;
    }
    emit changed();
}

// Moves the prediction by the player's own input, then pulls it towards the server's position by
// an amount that depends on the error, and finally lets displayPos_ follow smoothly.
void NetGame::_predictOwnMotion(const HexPlayerView &p, double dt)
{
    const double u = snapshot_->hexSize;
    const Vec2 server{p.x, p.y};
    if (!predictedPos_)
        predictedPos_ = server;
    if (!displayPos_)
        displayPos_ = predictedPos_;

    // Stays zero while stopped, so the display position then only closes its remaining gap.
    Vec2 step{};
    if (moving_) {
        const double speed = p.boostTime > 0 ? 2 * kBaseSpeed : kBaseSpeed;
        step = Vec2{std::cos(heading_), std::sin(heading_)} * (speed * dt);
        predictedPos_ = _clampToBounds(*predictedPos_ + step);
    }
    const Vec2 e = server - *predictedPos_;
    const double d = length(e);
    if (d > kSnapDistance * u) { // too far to pull in: the prediction is abandoned
        predictedPos_ = server;
        displayPos_ = server;
        return;
    }
    // While moving, a small error is left alone, since the server's position naturally trails the
    // predicted one. Once stopped, any error is pulled in, and faster.
    const double gain = !moving_ ? kStoppedGain : (d > kDeadZone * u ? kMovingGain : 0.0);
    if (gain > 0) {
        Vec2 correction = e * clamp01(gain * dt);
        // Limits the pull so that a correction doesn't show as a jump. With u = 10, an error of
        // 200 px while moving and dt = 0.016, the gain asks for 200 × 3 × 0.016 = 9.6 px, and the
        // limit cuts that to 300 × 0.016 = 4.8 px.
        const double limit = kMaxCorrectionSpeed * dt;
        const double len = length(correction);
        if (len > limit)
            correction = correction * (limit / len);
        predictedPos_ = *predictedPos_ + correction;
    }
    // Adding the same step first keeps the display from lagging behind steady motion; the blend
    // then closes 8 % of the remaining gap in a 16 ms frame.
    displayPos_ = lerp(*displayPos_ + step, *predictedPos_, clamp01(kDisplayGain * dt));
}

void NetGame::_followOthers(double dt)
{
    const double u = snapshot_->hexSize;
    for (const auto &[key, p] : snapshot_->players) {
        if (myId_ && key == *myId_)
            continue;
        const Vec2 target{p.x, p.y};
        const auto it = positions_.find(key);
        // With u = 10, a gap of up to 40 px is smoothed, closing about 29 % of it in a 16 ms
        // frame. A larger gap, or a player without a position, takes the target at once.
        if (it != positions_.end() && length(target - it->second) <= kOthersSmoothRange * u)
            it->second = it->second + (target - it->second) * clamp01(kOthersGain * dt);
        else
            positions_[key] = target;
    }
    // Forgets players who left the snapshot, so one who returns starts at the new place instead of
    // gliding from the old.
    std::erase_if(positions_, [this](const auto &entry) { return snapshot_->player(entry.first) == nullptr; });
}

Vec2 NetGame::_clampToBounds(Vec2 p) const
{
    const auto b = bounds();
    if (!b)
        return p;
    const double u = snapshot_->hexSize;
    // The margins keep the marker inside the edge. On a board narrower than its margins the upper
    // limit would fall below the lower one, for which std::clamp is undefined; std::max prevents
    // that.
    return {std::clamp(p.x, b->left + 0.5 * u, std::max(b->left + 0.5 * u, b->right - 0.5 * u)),
            std::clamp(p.y, b->top + 0.7 * u, std::max(b->top + 0.7 * u, b->bottom - 0.7 * u))};
}

std::optional<std::int64_t> NetGame::_cellOf(Vec2 p) const
{
    if (!board_ || !snapshot_)
        return std::nullopt;
    const Hex h = pixelToHex(p, snapshot_->hexSize);
    const auto [col, row] = axialToOffset(h);
    if (col < 0 || col >= board_->cols || row < 0 || row >= board_->rows)
        return std::nullopt;
    // Row by row: column 3 in row 2 of a board 10 columns wide is cell 3 + 2 × 10 = 23.
    return col + row * board_->cols;
}

// Acts only when the marker enters another cell. Foreign or free land extends the tail; own land
// closes it and predicts the capture. Ownership here is the confirmed one, so land that is merely
// predicted still extends the tail.
void NetGame::_growLocalTrail(std::int64_t ownerCode)
{
    const auto cell = _cellOf(*predictedPos_);
    if (!cell || cell == lastCell_)
        return;
    lastCell_ = cell;
    if (ownerOf(*cell) == ownerCode) { // back on own land
        if (!localTrail_.empty())
            _predictCapture(ownerCode);
        localTrail_.clear();
        return;
    }
    if (!localTrail_.empty() && localTrail_.back() == *cell)
        return;
    localTrail_.push_back(*cell);
}

void NetGame::_predictCapture(std::int64_t ownerCode)
{
    // The board's own flood (the rules' capture test): outside is whatever the border reaches
    // through cells neither owned by ownerCode nor on the local tail.
    GameBoard &b = *board_;
    // The marks are kept in the board itself and must be set before isMarkedOutside() is read
    // below.
    b.markOutside(ownerCode, localTrail_);
    // Rebuilt from nothing, so only the latest capture is shown as predicted.
    predictedOwners_.clear();
    const std::int64_t count = b.cellCount();
    // Whatever the border can't reach is enclosed. Cells already confirmed as ours are left out;
    // enclosed cells of other players are taken as well.
    for (std::int64_t i = 0; i < count; ++i)
        if (!b.isMarkedOutside(i) && b.cells[static_cast<std::size_t>(i)] != ownerCode)
            predictedOwners_[i] = ownerCode;
    for (const std::int64_t t : localTrail_)
        predictedOwners_[t] = ownerCode;
    ++predictionVersion_;
    // Taken from the frame clock, the same time base _tick() uses to measure the prediction's age.
    predictionTime_ = lastFrameTime_;
}

// ---- Commands ----------------------------------------------------------------------------------

void NetGame::_sendInput(const HexInput &input)
{
    if (connection_)
        connection_->sendInput(kHexInputCodec.encode(input));
}

void NetGame::steer(double angle)
{
    if (chatting_)
        return;
    // Applied locally before the server hears of it; the next frame already moves along the new
    // heading.
    heading_ = angle;
    moving_ = true;
    _sendInput({HexAction::steer, angle});
}

void NetGame::stop()
{
    moving_ = false;
    _sendInput({HexAction::stop});
}

void NetGame::useBoost() { _sendInput({HexAction::useBoost}); }

void NetGame::placeMine() { _sendInput({HexAction::placeMine}); }

// The 0 only fills the place of the angle, which this action doesn't use.
void NetGame::setAlly(std::int64_t playerId, bool flag) { _sendInput({HexAction::setAlly, 0, playerId, flag}); }

void NetGame::openChat()
{
    if (chatting_)
        return;
    chatting_ = true;
    // steer() is ignored while chatting, so a moving marker would otherwise run on along its last
    // heading. stop() has no such check and works although chatting_ is already set.
    stop();
    emit changed();
}

void NetGame::closeChat()
{
    if (!chatting_)
        return;
    chatting_ = false;
    emit changed();
}

void NetGame::say(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || !connection_)
        return;
    // "/a hello" or "/A hello" goes to allies as "hello". "/attack" has no blank in third place
    // and goes to everyone, as does a bare "/a", which is too short after trimming.
    const bool alliesOnly = trimmed.size() >= 3 && trimmed.left(2).compare(QLatin1String("/a"), Qt::CaseInsensitive) == 0
                            && (trimmed[2] == QLatin1Char(' ') || trimmed[2] == QLatin1Char('\t'));
    // What is sent is what the server keeps: cleaned, at most kMaxChatChars.
    const QString message = cleanPlayerText(alliesOnly ? trimmed.mid(3) : trimmed, kMaxChatChars);
    // Cleaning can leave nothing of a text that wasn't empty before.
    if (message.isEmpty())
        return;
    connection_->say(std::nullopt, message.toStdString(),
                     alliesOnly ? std::optional<std::string>("allies") : std::nullopt);
}

void NetGame::sendPreset(const std::string &key)
{
    if (connection_)
        connection_->say(key, std::nullopt, std::nullopt);
}

QCoro::Task<bool> NetGame::report(std::string playerKey, std::string reasonKey)
{
    if (!connection_ || disposed_)
        co_return false;
    const std::shared_ptr<bool> alive = alive_;
    // Answers are published from the event loop, so none can slip in before the wait below.
    connection_->report(playerKey, reasonKey);
    const auto answer = co_await qCoro(this, &NetGame::reportAnswered, reportLimit_);
    // An empty answer means the limit ran out. dispose() ends the wait with false, and the flag is
    // tested first because the model may be gone by then.
    if (!*alive || !answer)
        co_return false;
    co_return *answer;
}

void NetGame::eject(const std::string &playerKey)
{
    if (connection_)
        connection_->eject(playerKey);
}

// ---- Queries -----------------------------------------------------------------------------------

const HexPlayerView *NetGame::self() const
{
    if (!snapshot_ || !myId_)
        return nullptr;
    return snapshot_->player(*myId_);
}

std::optional<Rect2> NetGame::bounds() const
{
    if (!board_ || !snapshot_)
        return std::nullopt;
    return board_->pixelBounds(snapshot_->hexSize);
}

std::int64_t NetGame::ownerOf(std::int64_t index) const
{
    if (!board_ || index < 0 || index >= board_->cellCount())
        return -1;
    return board_->cells[static_cast<std::size_t>(index)];
}

bool NetGame::iWon() const
{
    if (!result_ || !result_->is_object())
        return false;
    // When the result carries a textual winner id, that alone decides, even if it is empty. The
    // name is compared only when there is no such id.
    if (const Json *id = findMember(*result_, "winner_id"); id && id->is_string()) {
        const auto &s = id->get_ref<const std::string &>();
        return !s.empty() && myId_ && s == *myId_;
    }
    if (const Json *name = findMember(*result_, "winner"); name && name->is_string())
        return myName_ && name->get_ref<const std::string &>() == *myName_;
    return false;
}

std::int64_t NetGame::myHexes() const
{
    // Until the own colour is known, myColor_ is -1, which is also the code of unowned cells and
    // must not be counted as territory.
    if (myColor_ < 0 || !board_)
        return 0;
    return board_->countTerritory(myColor_);
}

} // namespace tessalor

/*
 * Runs one match on a timer and keeps its connected players in step with it. _tick takes the fixed
 * steps that are due, and _stepOnce advances the game; on snapshot ticks _broadcast gathers the
 * shared picture once, adjusts it for each receiver and encodes equal views a single time.
 * Messages arrive through linkMessage and act for the member holding that link. While the match
 * runs, a member outlives its connection: linkClosed starts a grace time, and join hands the seat
 * back. At the end the last snapshot goes out first, then "over", the league results and the
 * signals.
 */
#include "server/server_match.h"

#include "match/hex_math.h"
#include "server/account_check.h"
#include "sim/hex_input.h"
#include "sim/hex_math.h"
#include "sim/player_text.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace tessalor {

namespace {

// Other players' mines are seen from this many cells away, as the board painter shows them.
constexpr std::int64_t kMineSightCells = 6;
constexpr qsizetype kMaxChatPreset = 40;
constexpr std::size_t kChatLinesKept = 10;
// Measured per reporting member: after a report filed at 5000 ms the next is refused until 8000
// ms.
constexpr std::int64_t kReportSpacingMs = 3000;

// Player 7 becomes "p7". Snapshots, chat and results use the same key, and _memberByKey compares
// against it, so a change here must hold for all of them.
std::string playerKey(std::int64_t id)
{
    return "p" + std::to_string(id);
}

// A chat member: absent, or a string cleaned as all players' text is (sim/player_text.h) to
// `limit` code points. Empty when present but unusable.
std::optional<std::optional<std::string>> chatMember(const Json &env, std::string_view key, qsizetype limit)
{
    // Two levels of empty: an empty outer value makes _onChat drop the whole message, while an
    // empty inner one means the member was not sent.
    const Json *v = findMember(env, key);
    if (!v || v->is_null())
        return std::optional<std::string>();
    if (!v->is_string())
        return std::nullopt;
    return std::optional<std::string>(cleanPlayerText(v->get_ref<const std::string &>(), limit));
}

} // namespace

ServerMatch::ServerMatch(std::string moduleId, const ServerGameOptions &options, const MatchTiming &timing,
                         TickStats *stats, QObject *parent)
    : QObject(parent), moduleId_(std::move(moduleId)), game_(options), timing_(timing), stats_(stats)
{
    const HexaGame &g = game_.game();
    // The fields set here stay the same for the whole match; _buildShared refreshes the others for
    // each snapshot.
    view_.mode = g.mode();
    view_.cols = g.board.cols;
    view_.rows = g.board.rows;
    view_.hexSize = kHexSize;
    for (const Hex h : g.hillCells)
        view_.hill.push_back(g.board.cellIndex(h));
    std::sort(view_.hill.begin(), view_.hill.end());
    // Targets of modes not being played stay 0.
    view_.hillHoldSeconds = g.mode() == GameMode::kingOfHill ? g.options().hillHoldSeconds : 0;
    view_.nomadKillTarget = g.mode() == GameMode::nomad ? g.options().nomadKillTarget : 0;
    // Ownership from the set-up goes out in the first keyframes, not as changes.
    bool all = false;
    game_.takeOwnerChanges(all);

    timer_.setTimerType(Qt::PreciseTimer);
    // The timer fires about twice per step, so a step starts soon after it falls due: at 60 Hz,
    // 1000 / 60 / 2 gives 8 ms. The lower bound of 1 matters at high rates, where the division
    // reaches 0 and Qt would fire the timer without pause.
    timer_.setInterval(std::max(1, 1000 / timing_.tickHz / 2));
    connect(&timer_, &QTimer::timeout, this, &ServerMatch::_tick);
    // With no ticks done yet, the first step falls due one period after this start.
    clock_.start();
    reportClock_.start();
    timer_.start();
    // 128 random bits: a result names its match, and no two matches share a name.
    QRandomGenerator *random = QRandomGenerator::system();
    // Each half is padded to 16 hex digits, so the name has 32 characters. Unpadded, halves such
    // as "1" and "11" would join to the same text as "11" and "1".
    matchId_ = QByteArray::number(random->generate64(), 16).rightJustified(16, '0').toStdString() +
               QByteArray::number(random->generate64(), 16).rightJustified(16, '0').toStdString();
}

// Call this before anybody can leave or the match can end: _sendResult reads both values at that
// moment and sends nothing while `accounts` is null or when a room is named.
void ServerMatch::setServices(AccountCheck *accounts, std::string roomId)
{
    accounts_ = accounts;
    roomId_ = std::move(roomId);
}

ServerMatch::~ServerMatch()
{
    // Links can outlive the match, so they must not keep pointing at it. A link that already has
    // another handler is left alone.
    for (auto &m : members_)
        if (m->link && m->link->handler() == this)
            m->link->setHandler(nullptr);
}

// A connection that was replaced or has dropped matches no member, so late messages from it are
// ignored. The result stays valid while members_ grows, since each Member has its own allocation,
// but not once that member is erased.
ServerMatch::Member *ServerMatch::_memberOf(ClientLink *link)
{
    for (auto &m : members_)
        if (m->link == link)
            return m.get();
    return nullptr;
}

bool ServerMatch::knows(const std::string &identity) const
{
    return std::any_of(members_.begin(), members_.end(), [&](const auto &m) { return m->person.identity == identity; });
}

bool ServerMatch::canSeat(const std::string &identity) const
{
    return !game_.over() && (knows(identity) || game_.freeSeats() > 0);
}

// Seats are found by identity, not by link, which is how a returning player gets the old marker
// back. On false nothing has changed and the link has not been given this handler.
bool ServerMatch::join(ClientLink *link, const Person &person)
{
    if (game_.over())
        return false;
    Member *member = nullptr;
    for (auto &m : members_)
        if (m->person.identity == person.identity)
            member = m.get();
    if (member) {
        // One connection per player: the newer one takes the seat over.
        if (member->link && member->link != link) {
            // Detach before closing, so the old link's end does not reach linkClosed, which would
            // stop the marker of the player who has just come back.
            member->link->setHandler(nullptr);
            Json error = makeEnvelope("error");
            error["msg"] = "taken over";
            member->link->send(error);
            member->link->close();
        }
        // The newer connection's details replace the old ones, but the name the game shows stays
        // as it was when the seat was taken.
        member->person = person;
    } else {
        const auto id = game_.seatPerson(person.name, person.boostInventory);
        if (!id)
            return false;
        auto m = std::make_unique<Member>();
        m->person = person;
        m->playerId = *id;
        m->key = playerKey(*id);
        // Set for a new seat only, so time before a reconnection still counts in the league
        // result.
        m->joinedAt = game_.game().elapsed;
        members_.push_back(std::move(m));
        member = members_.back().get();
    }
    member->link = link;
    // An unwelcomed member gets "welcome" with a full picture from the next _broadcast, instead of
    // a "snap".
    member->welcomed = false;
    member->needKeyframe = true;
    // Counting lag from now keeps a returning player's old acks from looking like missed ones.
    member->lastAckSnap = snapshots_;
    // Zero means no removal is pending, which cancels the grace time begun by linkClosed.
    member->dropDeadline = 0;
    link->setHandler(this);
    return true;
}

void ServerMatch::linkMessage(ClientLink *link, const std::string &type, const Json &envelope)
{
    Member *m = _memberOf(link);
    if (!m)
        return;
    if (type == "input") {
        _onInput(*m, envelope);
    } else if (type == "ack") {
        const Json *tick = findMember(envelope, "tick");
        if (tick && tick->is_number()) {
            // Snapshot ticks are multiples of ticksPerSnapshot; a tick from the future counts as now.
            const double t = std::trunc(tick->get<double>());
            // Clamping comes before the cast because converting an out-of-range double to an
            // integer is undefined. With 3 ticks per snapshot, an ack for tick 100 gives snapshot
            // 33.
            const auto snap = static_cast<std::int64_t>(std::clamp(t, 0.0, static_cast<double>(ticksDone_)))
                              / timing_.ticksPerSnapshot;
            // Acks that arrive late or out of order never move the number back.
            m->lastAckSnap = std::max(m->lastAckSnap, snap);
        }
    } else if (type == "chat") {
        _onChat(*m, envelope);
    } else if (type == "report") {
        _onReport(*m, envelope);
    } else if (type == "kick") {
        _onKick(*m, envelope);
    }
}

void ServerMatch::linkClosed(ClientLink *link)
{
    Member *m = _memberOf(link);
    if (!m)
        return;
    m->link = nullptr;
    // After the end the timer is stopped, so no step would ever remove this member; it goes at
    // once. `m` dangles after the erase, hence the return.
    if (game_.over()) {
        std::erase_if(members_, [m](const auto &p) { return p.get() == m; });
        _checkEmpty();
        return;
    }
    // The marker stops where it is and leaves the board after the grace time, unless the player
    // comes back first.
    game_.stop(m->playerId);
    // Counted on the match clock: with 10 s of grace, a drop at 42 s is removed by the first step
    // that reaches 52 s.
    m->dropDeadline = game_.game().elapsed + timing_.graceSeconds;
}

// emptied() is emitted at most once. _removeExpired calls this from inside a step, and _stepOnce
// and _tick go on reading this object afterwards, so a receiver must defer the deletion, not do it
// directly in its slot.
void ServerMatch::_checkEmpty()
{
    if (members_.empty() && !emptiedSent_) {
        emptiedSent_ = true;
        timer_.stop();
        emit emptied();
    }
}

// Turns a Base64 payload into one game command. Input that fails a check is dropped without an
// answer, and the command runs for the member's own player id, whatever the payload holds.
void ServerMatch::_onInput(Member &m, const Json &envelope)
{
    const Json *payload = findMember(envelope, "payload");
    if (!payload || !payload->is_string())
        return;
    const std::string &text = payload->get_ref<const std::string &>();
    // Checked before decoding, to bound the work. Base64 is about a third longer than its bytes,
    // so twice the byte limit leaves room.
    if (text.size() > HexInputCodec::kMaxInputBytes * 2)
        return;
    const auto bytes = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                      QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes)
        return;
    const auto input = kHexInputCodec.decode(*bytes);
    if (!input)
        return;
    switch (input->action) {
    case HexAction::steer: game_.steer(m.playerId, input->value); break;
    case HexAction::stop: game_.stop(m.playerId); break;
    case HexAction::useBoost: game_.useBoost(m.playerId); break;
    case HexAction::placeMine: game_.placeMine(m.playerId); break;
    case HexAction::setAlly: game_.setAlly(m.playerId, input->target, input->flag); break;
    }
}

void ServerMatch::_onChat(Member &m, const Json &envelope)
{
    const auto preset = chatMember(envelope, "preset", kMaxChatPreset);
    const auto text = chatMember(envelope, "text", kMaxChatChars);
    const auto scope = chatMember(envelope, "scope", 16);
    // One unusable member rejects the message, even if the others are good.
    if (!preset || !text || !scope)
        return;
    // Ready-made phrases only from known keys; typed text only from verified players.
    std::optional<std::string> presetKey = *preset && isChatPreset(**preset) ? *preset : std::nullopt;
    // An unverified player's text is dropped, yet a known preset in the same message still goes
    // out.
    std::optional<std::string> typed = *text && !(*text)->empty() && m.person.verified ? *text : std::nullopt;
    if (!presetKey && !typed)
        return;
    // Any other scope, or none, means everybody.
    const bool alliesOnly = *scope && **scope == "allies";
    Json out = makeEnvelope("chat");
    out["from"] = m.key;
    const auto &players = game_.game().players;
    const std::string name = players[static_cast<std::size_t>(m.playerId)].name.toStdString();
    out["name"] = name;
    out["verified"] = m.person.verified;
    if (presetKey)
        out["preset"] = *presetKey;
    if (typed)
        out["text"] = *typed;
    if (alliesOnly)
        out["scope"] = "allies";
    // The log takes the typed text when both are present, and does not mark lines meant for allies
    // only.
    chatLog_.push_back(name + ": " + (typed ? *typed : *presetKey));
    if (chatLog_.size() > kChatLinesKept)
        chatLog_.pop_front();
    // Encoded once, since each receiver gets the same text.
    const QString encoded = encodeEnvelope(out);
    for (auto &r : members_) {
        // A client hears no chat before its "welcome".
        if (!r->link || !r->welcomed)
            continue;
        // The sender gets a copy too, even with no allies; others must have a mutual alliance.
        if (alliesOnly && r.get() != &m && !_allied(m.playerId, r->playerId))
            continue;
        if (typed && r->person.hasBlocked(m.person))
            continue; // a player who blocked the sender gets no free text from them
        r->link->send(encoded);
    }
}

ServerMatch::Member *ServerMatch::_memberByKey(const std::string &key)
{
    for (auto &m : members_)
        if (m->key == key)
            return m.get();
    return nullptr;
}

void ServerMatch::_onReport(Member &m, const Json &envelope)
{
    const Json *player = findMember(envelope, "player");
    const Json *reason = findMember(envelope, "reason");
    // The link is captured as a QPointer copy, not through `m`: if the connection object is gone
    // when the answer comes, the pointer is null and nothing is sent.
    const auto answer = [link = m.link](bool ok) {
        if (!link)
            return;
        Json out = makeEnvelope("report");
        out["ok"] = ok;
        link->send(out);
    };
    // A missing or non-text player becomes an empty key, which matches no member because keys
    // start with "p".
    const std::string key = player && player->is_string() ? player->get<std::string>() : std::string();
    std::string why = reason && reason->is_string() ? reason->get<std::string>() : std::string();
    // An unknown reason does not lose the report; it is filed as "abuse".
    if (why != "abuse" && why != "cheating" && why != "name" && why != "spam")
        why = "abuse";
    const Member *about = _memberByKey(key);
    // Uses its own clock because _tick restarts clock_ after a stall, which would upset the
    // spacing.
    const std::int64_t now = reportClock_.elapsed();
    // Reports are about people in this match, and one every few seconds per player is plenty.
    if (!about || about == &m || !accounts_ || (m.lastReportMs >= 0 && now - m.lastReportMs < kReportSpacingMs)) {
        answer(false);
        return;
    }
    // Refused reports return before this, so they do not lengthen the wait.
    m.lastReportMs = now;
    const auto &players = game_.game().players;
    ReportRecord record;
    record.about = about->person.accountId;
    record.byName = players[static_cast<std::size_t>(m.playerId)].name.toStdString();
    record.aboutName = players[static_cast<std::size_t>(about->playerId)].name.toStdString();
    record.reason = why;
    record.room = roomId_;
    record.module = moduleId_;
    for (const std::string &line : chatLog_)
        record.context.push_back(line);
    accounts_->fileReport(record, answer);
}

void ServerMatch::_onKick(Member &m, const Json &envelope)
{
    // Only administrators remove players; anybody else's request changes nothing.
    const Json *player = findMember(envelope, "player");
    if (!m.person.admin || !player || !player->is_string())
        return;
    Member *target = _memberByKey(player->get<std::string>());
    if (!target || target == &m)
        return;
    if (target->link) {
        // Detached first, so closing does not start a grace time for a member who is being
        // removed.
        target->link->setHandler(nullptr);
        Json error = makeEnvelope("error");
        error["msg"] = "removed";
        target->link->send(error);
        target->link->close();
    }
    // The result reads the player's hexes from the board, so it is taken before removePerson
    // changes the game.
    _sendResult(*target, false);
    game_.removePerson(target->playerId);
    std::erase_if(members_, [target](const auto &p) { return p.get() == target; });
    _checkEmpty();
}

void ServerMatch::_tick()
{
    // Fixed steps on the wall clock: as many as are due, each timed; a step that starts more than
    // one period after its time counts as missed.
    const std::int64_t periodNs = 1'000'000'000LL / timing_.tickHz;
    // At most four steps per timer call, so catching up does not hold the event loop for long.
    int budget = 4;
    while (!emptiedSent_ && budget-- > 0) {
        // Counted from the last clock restart: at 60 Hz with originTick_ 300 and ticksDone_ 302,
        // the next step is the third and falls due at about 50 ms. Multiplying, instead of adding
        // up waits, keeps timer jitter from building up.
        const std::int64_t due = (ticksDone_ - originTick_ + 1) * periodNs;
        const std::int64_t start = clock_.nsecsElapsed();
        if (start < due)
            break;
        if (stats_ && start - due > periodNs)
            ++stats_->missed;
        _stepOnce();
        if (stats_)
            stats_->add(static_cast<std::uint32_t>((clock_.nsecsElapsed() - start) / 1000));
    }
    // How far the next step is already overdue. After a 1 s stall from a fresh clock at 60 Hz,
    // four quick steps leave the fifth due at 83 ms, so about 917 ms remain and 55 periods are
    // written off.
    const std::int64_t behind = clock_.nsecsElapsed() - (ticksDone_ - originTick_ + 1) * periodNs;
    if (behind > 4 * periodNs) {
        // Far behind after a stall: the lost time is given up rather than caught up in a burst.
        if (stats_)
            stats_->missed += behind / periodNs;
        clock_.restart();
        // Moves together with the restart, so the next step falls due one period from now;
        // ticksDone_ itself never jumps, and clients see unbroken tick numbers.
        originTick_ = ticksDone_;
    }
}

// Order matters: the game moves first, bots then decide on the new state, and expired players
// leave before the snapshot is built. A match that ends on tick 100, not a multiple of 3, still
// broadcasts at once, so the final picture precedes "over".
void ServerMatch::_stepOnce()
{
    ++ticksDone_;
    if (!game_.over()) {
        game_.step(1.0 / timing_.tickHz);
        if (ticksDone_ % timing_.ticksPerBotUpdate == 0)
            game_.updateBots();
        _removeExpired();
    }
    if (ticksDone_ % timing_.ticksPerSnapshot == 0 || (game_.over() && !overAnnounced_))
        _broadcast();
    if (game_.over() && !overAnnounced_)
        _announceOver();
}

void ServerMatch::_removeExpired()
{
    const double now = game_.game().elapsed;
    // Used for both passes with the same `now`, so the members erased are the ones whose results
    // were sent.
    const auto expired = [now](const auto &m) { return !m->link && m->dropDeadline > 0 && now >= m->dropDeadline; };
    for (auto &m : members_)
        if (expired(m)) {
            _sendResult(*m, false);
            game_.removePerson(m->playerId);
        }
    if (std::erase_if(members_, expired) > 0)
        _checkEmpty();
}

// Fills the parts of view_ that do not depend on the receiver, plus the lists from which
// _receiverView and _payload pick. It drains the game's change log, so it must run once per
// snapshot; a second call would lose changes for the deltas.
void ServerMatch::_buildShared(bool wantFull)
{
    const HexaGame &g = game_.game();
    const GameBoard &board = g.board;
    // At least 1, so an empty board does not divide by zero.
    const double cellCount = static_cast<double>(std::max<std::int64_t>(board.cellCount(), 1));

    view_.players.resize(g.players.size());
    for (std::size_t i = 0; i < g.players.size(); ++i) {
        const Player &p = g.players[i];
        auto &[key, v] = view_.players[i];
        key = playerKey(p.id);
        v.id = p.id;
        v.color = _colorOf(p.id);
        v.name = p.name.toStdString();
        // Positions to a hundredth of a pixel and shares to a hundredth of a percent: finer than
        // anything drawn, and a third shorter on the wire than every digit of a double.
        v.x = std::round(p.position.x() * 100.0) / 100.0;
        v.y = std::round(p.position.y() * 100.0) / 100.0;
        v.heading = p.heading;
        v.boostTime = p.boostTime;
        // On a 60 by 45 board, 123 cells give 1230000 / 2700 = 455.6, rounded to 456, so 4.56
        // percent.
        v.territoryPct = std::round(static_cast<double>(board.countTerritory(p.id)) * 10000.0 / cellCount) / 100.0;
        v.alive = p.alive;
        v.eliminated = p.eliminated;
        v.kills = p.kills;
        v.killScore = p.killScore;
        v.minesAvailable = p.minesAvailable();
        v.minesEarned = p.minesEarned;
        v.storedBoosts = p.storedBoosts;
        v.flagCell = g.mode() == GameMode::captureFlag && board.inBounds(p.flagCell)
                         ? std::optional(board.cellIndex(p.flagCell)) : std::nullopt;
        v.trail.clear();
        for (const Hex h : p.trail)
            if (const std::int64_t c = board.cellIndex(h); c >= 0)
                v.trail.push_back(c);
        v.accountId.clear();
        v.isBot = !p.isHuman;
        // Placeholders: _payload sets both for each variant before encoding.
        v.allyByMe = v.allyByThem = false;
    }
    for (const auto &m : members_)
        if (m->playerId >= 0 && m->playerId < static_cast<std::int64_t>(view_.players.size()))
            view_.players[static_cast<std::size_t>(m->playerId)].second.accountId = m->person.accountId;

    view_.pills.clear();
    for (const Booster &b : g.boosters)
        if (const std::int64_t c = board.cellIndex(b.cell); c >= 0)
            view_.pills.push_back(c);
    view_.lava.clear();
    for (std::size_t i = 0; i < g.lavaMask.size(); ++i)
        if (g.lavaMask[i])
            view_.lava.push_back(static_cast<std::int64_t>(i));
    // These three lists run in parallel; a mine off the board is skipped in all of them, so the
    // indexes keep matching.
    allMines_.clear();
    mineOwners_.clear();
    mineCells_.clear();
    for (const Landmine &mine : g.mines) {
        const std::int64_t c = board.cellIndex(mine.cell);
        if (c < 0)
            continue;
        allMines_.push_back(c);
        mineOwners_.push_back(mine.ownerId);
        mineCells_.push_back(mine.cell);
    }
    if (g.mode() == GameMode::kingOfHill) {
        view_.hillHolder = g.hillHolder;
        view_.hillHeld = g.hillHeld;
        view_.hillGraceLeft = std::max(0.0, g.options().hillGraceSeconds - g.elapsed);
    }
    view_.explosions.clear();
    for (const Explosion &e : g.explosions)
        if (const std::int64_t c = board.cellIndex(e.cell); c >= 0)
            view_.explosions.push_back({c, std::clamp(e.age / kExplosionLifetime, 0.0, 1.0)});

    // Ownership: the changes since the last snapshot, and every owned cell when a keyframe is due.
    std::vector<std::int64_t> changed = game_.takeOwnerChanges(forceKeyframe_);
    // The log may repeat cells, and std::unique drops only neighbouring repeats, so the list is
    // sorted first.
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    deltaCells_.clear();
    for (const std::int64_t c : changed) {
        // The owner is read now, not when the change was logged, so a cell taken twice since the
        // last snapshot is sent once with its final owner.
        const std::int64_t owner = board.cells[static_cast<std::size_t>(c)];
        deltaCells_.emplace_back(c, owner < 0 ? -1 : _colorOf(owner));
    }
    fullCells_.clear();
    // The whole board is scanned only when some receiver needs it; _broadcast must therefore ask
    // for it whenever it will mark a member's view as a keyframe.
    if (wantFull || forceKeyframe_)
        for (std::size_t c = 0; c < board.cells.size(); ++c)
            if (const std::int64_t owner = board.cells[c]; owner >= 0)
                fullCells_.emplace_back(static_cast<std::int64_t>(c), _colorOf(owner));
}

void ServerMatch::_receiverView(const Member &m, bool keyframe, Variant &out)
{
    const HexaGame &g = game_.game();
    out.keyframe = keyframe;
    // Alliance asks as this receiver sees them.
    out.allyFlags.clear();
    // One entry per player in the order of view_.players, since _payload reads them back by index.
    // A value of 3 means both have asked, so they are allied.
    for (const auto &[key, v] : view_.players)
        out.allyFlags.push_back(static_cast<std::uint8_t>((game_.asked(m.playerId, v.id) ? 1 : 0)
                                                          | (game_.asked(v.id, m.playerId) ? 2 : 0)));
    // Mines: one's own always, others' only near one's marker.
    const Player *me = m.playerId >= 0 && m.playerId < static_cast<std::int64_t>(g.players.size())
                           ? &g.players[static_cast<std::size_t>(m.playerId)] : nullptr;
    out.mines.clear();
    // A mine exactly six cells away is still seen. An eliminated player sees only mines they own.
    for (std::size_t i = 0; i < allMines_.size(); ++i)
        if (mineOwners_[i] == m.playerId || (me && !me->eliminated && hexDistance(mineCells_[i], me->cell) <= kMineSightCells))
            out.mines.push_back(allMines_[i]);
}

// Encodes a variant on first use and returns the stored text afterwards, so receivers sharing a
// variant cost one encoding. An empty payload means not yet encoded, which is why _broadcast
// clears it when reusing a slot.
const QByteArray &ServerMatch::_payload(Variant &variant)
{
    if (!variant.payload.isEmpty())
        return variant.payload;
    for (std::size_t i = 0; i < view_.players.size(); ++i) {
        view_.players[i].second.allyByMe = (variant.allyFlags[i] & 1) != 0;
        view_.players[i].second.allyByThem = (variant.allyFlags[i] & 2) != 0;
    }
    view_.mines = variant.mines;
    view_.keyframe = variant.keyframe;
    // Swapped in to avoid copying the cells, and swapped back below by the same condition, so the
    // next variant finds both lists intact.
    view_.cells.swap(variant.keyframe ? fullCells_ : deltaCells_);
    HexSnapshotEnd end;
    end.over = game_.over();
    if (end.over && game_.winner())
        end.winner = game_.winner()->toStdString();
    text_.clear();
    encodeHexSnapshot(view_, end, text_);
    view_.cells.swap(variant.keyframe ? fullCells_ : deltaCells_);
    // fromRawData does not copy, but toBase64 returns bytes of its own, so text_ can be reused for
    // the next variant.
    variant.payload = QByteArray::fromRawData(text_.data(), static_cast<qsizetype>(text_.size())).toBase64();
    if (stats_)
        stats_->snapshotBytes.observe(static_cast<double>(variant.payload.size()));
    return variant.payload;
}

void ServerMatch::_broadcast()
{
    ++snapshots_;
    // Decided before _buildShared, which fills the full cell list only on request.
    bool wantFull = snapshots_ % timing_.snapshotsPerKeyframe == 0;
    for (auto &m : members_) {
        if (!m->link)
            continue;
        // With a limit of 20, a last ack of 29 at snapshot 50 is a lag of 21 and brings a
        // keyframe. If no ack follows, the next comes at snapshot 71, not with every snapshot.
        if (snapshots_ - m->lastAckSnap > timing_.ackLagForKeyframe) {
            // The client has missed acks: it may have dropped a delta, so it gets a whole picture,
            // and the lag count starts over.
            m->needKeyframe = true;
            m->lastAckSnap = snapshots_;
        }
        wantFull = wantFull || m->needKeyframe || !m->welcomed;
    }
    _buildShared(wantFull);
    // Read after _buildShared, which may have set forceKeyframe_ because the change log overflowed
    // and a delta would be incomplete.
    const bool everyone = snapshots_ % timing_.snapshotsPerKeyframe == 0 || forceKeyframe_;
    // Receivers who see the same (no alliance asks, the same mines) share one encoded snapshot.
    variantCount_ = 0;
    for (auto &m : members_) {
        if (!m->link)
            continue;
        const bool keyframe = everyone || m->needKeyframe || !m->welcomed;
        // Slots are kept between snapshots to reuse their memory. The vector grows before a
        // reference into it is taken, because growing can move its elements.
        if (variants_.size() <= variantCount_)
            variants_.emplace_back();
        Variant &candidate = variants_[variantCount_];
        _receiverView(*m, keyframe, candidate);
        candidate.payload.clear();
        candidate.frame.clear();
        Variant *variant = &candidate;
        for (std::size_t i = 0; i < variantCount_; ++i)
            if (variants_[i].keyframe == keyframe && variants_[i].mines == candidate.mines
                && variants_[i].allyFlags == candidate.allyFlags)
                variant = &variants_[i];
        // A view equal to an earlier one leaves the count alone, so the next receiver overwrites
        // this slot.
        if (variant == &candidate)
            ++variantCount_;
        const QByteArray &payload = _payload(*variant);
        m->needKeyframe = false;
        if (!m->welcomed) {
            // The envelope is written by hand around the Base64 text: it is all ASCII.
            frame_.clear();
            frame_.append(R"({"t":"welcome","you":")").append(m->key).append(R"(","tickHz":)");
            frame_.append(std::to_string(timing_.tickHz)).append(R"(,"tick":)").append(std::to_string(ticksDone_));
            frame_.append(R"(,"full":")").append(payload.constData(), static_cast<std::size_t>(payload.size())).append("\"}");
            m->welcomed = true;
            m->link->send(QString::fromLatin1(frame_.data(), static_cast<qsizetype>(frame_.size())));
            continue;
        }
        // Built for the first receiver of the variant and sent unchanged to the others. A
        // "welcome" holds the player's own key, so only its payload can be shared.
        if (variant->frame.isEmpty()) {
            frame_.clear();
            frame_.append(R"({"t":"snap","tick":)").append(std::to_string(ticksDone_)).append(R"(,"delta":")");
            frame_.append(payload.constData(), static_cast<std::size_t>(payload.size())).append("\"}");
            variant->frame = QString::fromLatin1(frame_.data(), static_cast<qsizetype>(frame_.size()));
        }
        m->link->send(variant->frame);
    }
}

bool ServerMatch::endNow()
{
    // Ending twice would send a second "over", so a finished match is refused.
    if (game_.over() || overAnnounced_)
        return false;
    game_.endNow();
    _broadcast(); // the last snapshot carries the end
    _announceOver();
    return true;
}

void ServerMatch::_announceOver()
{
    overAnnounced_ = true;
    timer_.stop();
    Json result = Json::object();
    const std::int64_t winnerId = game_.winnerId();
    // The name and the key are set together or are both null.
    if (game_.winner() && winnerId >= 0) {
        result["winner"] = game_.winner()->toStdString();
        result["winner_id"] = playerKey(winnerId);
    } else {
        result["winner"] = nullptr;
        result["winner_id"] = nullptr;
    }
    Json out = makeEnvelope("over");
    out["result"] = result;
    const QString encoded = encodeEnvelope(out);
    for (auto &m : members_)
        if (m->link && m->welcomed)
            m->link->send(encoded);
    // The players still connected saw the end; those who dropped out left before it.
    for (auto &m : members_)
        _sendResult(*m, m->link != nullptr);
    // Emitted before the check below, so finished() comes ahead of emptied() when nobody is
    // connected.
    emit finished();
    // Players who dropped out and never came back have nothing more to wait for.
    std::erase_if(members_, [](const auto &m) { return !m->link; });
    _checkEmpty();
}

void ServerMatch::_sendResult(Member &m, bool completed)
{
    if (m.resultSent || !accounts_ || !roomId_.empty() || !m.person.verified || m.person.accountId.empty())
        return;
    // Set even if the result turns out too small to send below, so a later call for the same
    // member does nothing.
    m.resultSent = true;
    const HexaGame &g = game_.game();
    const Player &p = g.players[static_cast<std::size_t>(m.playerId)];
    LeagueResult r;
    r.match = matchId_;
    r.player = m.person.accountId;
    r.league = std::string(name(game_.options().skill));
    r.completed = completed;
    // A player who left or was disconnected at the end does not count as the winner, even if the
    // game names them.
    r.won = completed && game_.over() && game_.winner() && game_.winnerId() == m.playerId;
    r.matchSeconds = static_cast<std::int64_t>(g.elapsed);
    // Joining at 30.5 s in a match that ends at 90.2 s gives 59 s, cut down from 59.7; the clamp
    // keeps it between 0 and the match's 90.
    r.duration = std::clamp<std::int64_t>(static_cast<std::int64_t>(g.elapsed - m.joinedAt), 0, r.matchSeconds);
    r.hexes = p.left ? 0 : g.board.countTerritory(m.playerId);
    r.killScore = p.killScore;
    r.kills = p.kills;
    r.cells = g.board.cellCount();
    // Leaving at once adds nothing worth a row, as the game itself judges.
    if (!r.completed && r.kills == 0 && r.hexes == 0 && r.duration == 0)
        return;
    accounts_->reportResult(r);
}

} // namespace tessalor

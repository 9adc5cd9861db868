/*
 * Turns changes in the match into sound cues by comparing two snapshots of the game. observe()
 * takes a new snapshot, appends a cue to `out` for each difference that matters, and keeps the
 * snapshot for the next call. Events are thus inferred from counters, flags and the clock, and
 * several of one kind between two calls may merge into one cue.
 */
#include "app/audio/match_sound_cues.h"

#include "match/game_model.h"
#include "match/rules.h"

#include <algorithm>

namespace tessalor {

namespace {

// The clock passed `mark` since the last look.
bool crossed(double before, double now, double mark) { return before < mark && now >= mark; }

} // namespace

MatchSoundCues::Seen MatchSoundCues::_look(const HexaGame &game)
{
    // Without a human player the personal fields keep their defaults; the shared ones below are
    // filled in regardless.
    Seen s;
    if (const Player *h = game.human()) {
        s.humanId = h->id;
        s.alive = h->alive;
        s.captured = h->capturedHexes;
        s.kills = h->kills;
        s.stored = h->storedBoosts;
        s.minesPlaced = h->minesPlaced;
        s.boostTime = h->boostTime;
    }
    s.hillHolder = game.hillHolder;
    s.lava = game.lavaCells.size();
    s.over = game.over;
    s.elapsed = game.elapsed;
    s.eliminated.reserve(game.players.size());
    for (const Player &p : game.players)
        s.eliminated.push_back(p.eliminated);
    for (const Explosion &e : game.explosions)
        s.explosionAges.push_back(e.age);
    return s;
}

void MatchSoundCues::observe(const HexaGame &game, std::vector<SoundCue> &out)
{
    Seen now = _look(game);
    // The first look, or a change of human player, only sets the baseline. Comparing against
    // nothing or against another player's counters would give false cues.
    if (!m_seen || m_seen->humanId != now.humanId) {
        m_seen = std::move(now);
        return;
    }
    const Seen &was = *m_seen;
    const Player *h = game.human();
    const auto cue = [&](SoundEffect e, double strength = 1.0) { out.push_back({e, strength}); };

    if (h) {
        // The strength is the number of new hexes: going from 12 to 17 gives one cue of strength
        // 5, not five cues.
        if (now.captured > was.captured)
            cue(SoundEffect::capture, static_cast<double>(now.captured - was.captured));
        if (now.kills > was.kills)
            cue(SoundEffect::kill, static_cast<double>(now.kills - was.kills));
        if (was.alive && !now.alive)
            cue(SoundEffect::death);
        // A stored booster spent adds boost time; one picked up either banks (inventory) or adds
        // a whole booster's time at once. A double kill's boost tops up by less than that.
        const double gained = now.boostTime - was.boostTime;
        // The order matters: a drop in the bank with boost time gained is a use, and must be
        // tested before the gain alone, which could otherwise pass for a pickup.
        if (now.stored < was.stored && gained > 0)
            cue(SoundEffect::boosterUsed);
        else if (now.stored > was.stored || gained > 0.75 * kBoostPerBooster)
            cue(SoundEffect::boosterTaken);
        if (now.minesPlaced > was.minesPlaced)
            cue(SoundEffect::mineLaid);
        if (now.hillHolder == h->id && was.hillHolder != h->id)
            cue(SoundEffect::hillTaken);
        else if (was.hillHolder == h->id && now.hillHolder != h->id)
            cue(SoundEffect::hillLost);
        if (game.mode() == GameMode::captureFlag) {
            // Recognises the capture by the end of the victim's death text, so this wording must
            // match the one the match rules write.
            const QString byHuman = QStringLiteral("'s flag land captured by ") + h->name;
            for (std::size_t i = 0; i < game.players.size(); ++i) {
                const Player &q = game.players[i];
                // A player beyond the end of the earlier list counts as not eliminated before,
                // which also keeps the index in range.
                const bool newlyOut = q.eliminated && !(i < was.eliminated.size() && was.eliminated[i]);
                if (q.id != h->id && newlyOut && q.deathCause && q.deathCause->endsWith(byHuman)) {
                    cue(SoundEffect::flagTaken);
                    break;
                }
            }
        }
    }

    // Explosions are appended and leave only by ageing out with the match clock, so the ones
    // beyond those of the last look still alive went off in between.
    const double dt = now.elapsed - was.elapsed;
    // Ages the earlier explosions by the time passed and counts those still within their lifetime.
    // If one of two survives and the list now holds two, one is new.
    const auto survivors = static_cast<std::size_t>(std::count_if(
        was.explosionAges.begin(), was.explosionAges.end(),
        [dt](double age) { return age + dt < kExplosionLifetime; }));
    if (game.explosions.size() > survivors)
        cue(SoundEffect::mineTriggered);

    // A spread within the quiet time gives no cue and is not made up for later, as the next look
    // compares with the new cell count.
    if (now.lava > was.lava && now.elapsed - m_lastLavaCue >= kLavaQuietSeconds) {
        m_lastLavaCue = now.elapsed;
        cue(SoundEffect::lavaSpread);
    }

    if (!now.over) {
        if (game.mode() == GameMode::kingOfHill)
            for (int s = kHillCountdown; s >= 1; --s)
                if (crossed(was.elapsed, now.elapsed, game.options().hillGraceSeconds - s))
                    cue(SoundEffect::countdown);
        // A limit of 300 puts the mark for s = 3 at 297: a step from 296.9 to 297.0 cues it, and
        // the next step, starting at 297.0, does not. A limit of zero means no countdown.
        if (const double limit = game.options().timeLimitSeconds; limit > 0)
            for (int s = kLimitCountdown; s >= 1; --s)
                if (crossed(was.elapsed, now.elapsed, limit - s))
                    cue(SoundEffect::countdown);
    }

    // Sounds once, on the change to over. Without a human player it is the defeat cue.
    if (now.over && !was.over)
        cue(h && game.winnerId == h->id ? SoundEffect::victory : SoundEffect::defeat);

    // Has to come last, because `was` refers to the snapshot replaced here.
    m_seen = std::move(now);
}

} // namespace tessalor

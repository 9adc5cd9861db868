#pragma once
// Solo matches recorded and played back.
//
// A solo match is the match's seed, its options and what its owner did to it: each step with its
// length, each round of bot decisions, each input of the human, in order. The rules read nothing
// else, so doing the same again reproduces the match exactly. `SoloRun` drives a solo match and
// notes all of it (step lengths in whole milliseconds, the screen's 8–24 ms steps, so a step is a
// byte, and a ten-minute match is about ten kilobytes once compressed); `ReplayFile` keeps that as a small
// versioned file with a checksum of the match every few seconds; `ReplayPlayer` plays a file back
// with seeking (from copies of the match kept along the way) and says when the rules of this
// build no longer play the file the way it was recorded.
//
// Qt Core only, like the rules; no clock is read here.

#include "match/game_model.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tessalor {

// Raised whenever a change to the rules makes a recorded match play differently. Replays carry
// it; one made under another version is refused with a clear text rather than shown diverging.
inline constexpr std::uint32_t kRulesVersion = 1;

// One thing done to the match, in the order it was done.
struct ReplayEvent {
    enum class Kind : std::uint8_t { step, bots, dir, angle, stop, boost, mine };
    Kind kind = Kind::step;
    std::uint16_t value = 0; // step: its length in ms (1 … 240); dir: the HexDir's index
    double angle = 0;        // angle: the heading steered to, radians, exactly as steered

    bool operator==(const ReplayEvent &) const = default;
};

// A checksum of what the match shows (positions, land, trails, scores, items), taken every
// kChecksumEvery steps while recording and compared while playing back.
std::uint32_t matchChecksum(const HexaGame &game);
inline constexpr std::int64_t kChecksumEvery = 300; // about 5 s of 16 ms steps

// What the list of replays shows of a match, written when it ends (or is left).
struct ReplaySummary {
    std::int64_t steps = 0;          // steps that ran
    double seconds = 0;              // match time they add up to
    bool won = false;
    QString winner;                  // empty: nobody won (or the match was left)
    std::int64_t recordedAtMs = 0;   // wall clock at the end, ms since the epoch (UTC)
};

struct Replay {
    std::uint32_t rulesVersion = kRulesVersion;
    MatchOptions options;
    QString humanName;
    std::int64_t botCount = 0;
    std::uint64_t seed = 0;
    std::vector<ReplayEvent> events;
    std::map<std::int64_t, std::uint32_t> checksums; // steps run -> matchChecksum then
    ReplaySummary summary;
};

// The file: "TSRP", format version, rules version, then the header fields as little-endian
// integers, varints and UTF-8 strings, the events compressed (zlib), the checksums, and a CRC-32
// of everything before it.
namespace ReplayFile {
inline constexpr std::uint16_t kFormatVersion = 1;
enum class Error { none, notAReplay, damaged, newerFormat, otherRules };
QByteArray encode(const Replay &replay);
// Decodes a file; `error` says why when it answers nothing. A file of another rules version
// decodes (so a list can show it) with Error::otherRules set.
std::optional<Replay> decode(const QByteArray &bytes, Error *error = nullptr);
// The sentence a player reads for a refused file.
QString errorText(Error error);
} // namespace ReplayFile

// A solo match that notes everything done to it. The owner calls step, updateBots and the
// human's inputs exactly as it would on the match itself.
class SoloRun {
public:
    SoloRun(const MatchOptions &options, const QString &humanName, std::int64_t botCount,
            std::uint64_t seed);

    HexaGame &game() { return *m_game; }
    const HexaGame &game() const { return *m_game; }
    std::int64_t steps() const { return m_steps; }

    // Advances the match by `ms` milliseconds (noted only when the match moved).
    void step(int ms);
    void updateBots();
    // The human's inputs, applied at once.
    void steer(HexDir d);
    void steer(double angle);
    void stop();
    bool useBoost();
    bool placeMine();

    // The recording so far, its summary filled in from the match as it stands.
    Replay replay(std::int64_t recordedAtMs) const;

private:
    bool _live() const;
    void _note(ReplayEvent::Kind kind, std::uint16_t value = 0, double angle = 0);

    std::unique_ptr<HexaGame> m_game;
    Replay m_replay;
    std::int64_t m_steps = 0;
    double m_seconds = 0;
};

// Plays a recording back, step by step, from the start or from the nearest kept copy.
class ReplayPlayer {
public:
    // Keeps a copy of the match every `keepEvery` steps on the way, for seeking back. `prepare`
    // sees the new match before anything happens in it (the viewer's colours, say).
    explicit ReplayPlayer(Replay replay, std::int64_t keepEvery = kChecksumEvery,
                          const std::function<void(HexaGame &)> &prepare = {});

    const Replay &replay() const { return m_replay; }
    const HexaGame &game() const { return *m_game; }
    std::int64_t step() const { return m_step; }                 // steps run so far
    std::int64_t length() const { return m_replay.summary.steps; }
    bool atEnd() const { return m_step >= length(); }
    // Match time after `steps` steps; seconds() is now.
    double secondsAt(std::int64_t steps) const;
    double seconds() const { return secondsAt(m_step); }
    // The step count whose match time is the latest not after `seconds`.
    std::int64_t stepAt(double seconds) const;
    // A checksum on the way did not match: this build plays the match differently.
    bool diverged() const { return m_divergedAt.has_value(); }
    std::optional<std::int64_t> divergedAt() const { return m_divergedAt; }

    // Runs up to `steps` steps forward (not past the end), with the events between them.
    void advance(std::int64_t steps = 1);
    // Puts the match after `steps` steps (0 … length): from the kept copy at or before it, then
    // forward.
    void seek(std::int64_t steps);

private:
    struct Kept {
        HexaGame game;
        std::size_t nextEvent;
    };
    void _runStep();

    Replay m_replay;
    std::int64_t m_keepEvery;
    std::vector<std::uint32_t> m_stepMs; // per step its length, for the clock and the scrub bar
    std::vector<double> m_secondsAt;     // match time after n steps
    std::unique_ptr<HexaGame> m_game;
    std::int64_t m_step = 0;
    std::size_t m_nextEvent = 0;
    std::map<std::int64_t, Kept> m_kept; // steps run -> the match then
    std::optional<std::int64_t> m_divergedAt;
};

} // namespace tessalor

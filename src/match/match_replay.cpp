/*
 * Records a solo match as its options, seed and stream of inputs, turns that into bytes and back,
 * and plays it again by making the same calls on a fresh HexaGame. SoloRun notes its game calls in
 * order and hands out a Replay; ReplayFile::encode lays it out through Writer, and decode reads it
 * back through Reader, checking as it goes; ReplayPlayer then feeds the events to its own game.
 * Apart from periodic checksums, no game state is stored, so playback matches only while the
 * simulation gives the same result for the same seed and calls. Comparing matchChecksum values
 * shows the step at which it stopped matching.
 */
#include "match/match_replay.h"

#include <QObject>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

namespace tessalor {

namespace {

constexpr char kMagic[4] = {'T', 'S', 'R', 'P'};

// Table-driven CRC-32, one byte at a time. The table is built once, on the first call. The cast to
// uint8_t matters where char is signed: without it a byte such as 0x80 would be sign-extended
// before it is mixed in.
std::uint32_t crc32(const char *data, std::size_t size)
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i)
        c = table[(c ^ static_cast<std::uint8_t>(data[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Collects the file's bytes. Numbers are split by shifting, low byte first, so the result does not
// depend on the machine's byte order. Reader mirrors each method, and the two must change
// together.
class Writer {
public:
    void bytes(const void *p, std::size_t n) { m_out.append(static_cast<const char *>(p), static_cast<qsizetype>(n)); }
    void u8(std::uint8_t v) { m_out.append(static_cast<char>(v)); }
    void u16(std::uint16_t v) { u8(v & 0xFF); u8(v >> 8); }
    void u32(std::uint32_t v) { for (int i = 0; i < 4; ++i) u8((v >> (8 * i)) & 0xFF); }
    void u64(std::uint64_t v) { for (int i = 0; i < 8; ++i) u8((v >> (8 * i)) & 0xFF); }
    // Stores the exact bit pattern, so an angle or a rate comes back without rounding and drives
    // the simulation as it did before.
    void f64(double d)
    {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &d, sizeof bits);
        u64(bits);
    }
    // Seven bits per byte, low group first, with the top bit set while more follow: 300 becomes AC
    // 02. Values below 128 take a single byte.
    void var(std::uint64_t v)
    {
        while (v >= 0x80) {
            u8(static_cast<std::uint8_t>(v | 0x80));
            v >>= 7;
        }
        u8(static_cast<std::uint8_t>(v));
    }
    // Zigzag form keeps small negative numbers short: 0, -1, 1, -2 become 0, 1, 2, 3. A plain cast
    // of -1 would take ten bytes.
    void svar(std::int64_t v) { var((static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63)); }
    void text(const QString &s)
    {
        const QByteArray utf8 = s.toUtf8();
        var(static_cast<std::uint64_t>(utf8.size()));
        m_out.append(utf8);
    }
    // The live buffer, not a copy: whatever is appended through it lands in the file, and later
    // writes show up in it.
    QByteArray &out() { return m_out; }

private:
    QByteArray m_out;
};

// Reads what Writer wrote; any read past the end marks the reader failed and answers zero.
class Reader {
public:
    // Keeps only pointers, so the buffer must outlive the reader. The failed flag is never
    // cleared, which lets decode read a run of fields and test once at the end.
    Reader(const char *data, std::size_t size) : m_p(data), m_end(data + size) {}
    bool failed() const { return m_failed; }
    bool atEnd() const { return m_p == m_end; }
    std::uint8_t u8()
    {
        if (m_p >= m_end) {
            m_failed = true;
            return 0;
        }
        return static_cast<std::uint8_t>(*m_p++);
    }
    // The low byte is read in a statement of its own because C++ does not fix the order of two
    // u8() calls inside one | expression.
    std::uint16_t u16() { const std::uint16_t lo = u8(); return static_cast<std::uint16_t>(lo | (u8() << 8)); }
    std::uint32_t u32()
    {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<std::uint32_t>(u8()) << (8 * i);
        return v;
    }
    std::uint64_t u64()
    {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v |= static_cast<std::uint64_t>(u8()) << (8 * i);
        return v;
    }
    double f64()
    {
        const std::uint64_t bits = u64();
        double d = 0;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    // Takes at most ten bytes (shifts 0 to 63); a tenth byte that still asks for more marks
    // failure. At the end of the data u8() answers 0, whose clear top bit ends the loop.
    std::uint64_t var()
    {
        std::uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const std::uint8_t b = u8();
            v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if (!(b & 0x80))
                return v;
        }
        m_failed = true;
        return 0;
    }
    std::int64_t svar()
    {
        const std::uint64_t z = var();
        // Undoes the zigzag: for z = 3, z >> 1 is 1 and the right side is all ones, so the result
        // is -2.
        return static_cast<std::int64_t>((z >> 1) ^ (~(z & 1) + 1));
    }
    QString text(std::size_t limit)
    {
        const std::uint64_t n = var();
        // The length is compared with the bytes left before the pointer moves, so an oversized
        // value can neither read past the end nor overflow the pointer. Both it and the limit
        // count UTF-8 bytes, not characters.
        if (n > limit || n > static_cast<std::uint64_t>(m_end - m_p)) {
            m_failed = true;
            return {};
        }
        const QString s = QString::fromUtf8(m_p, static_cast<qsizetype>(n));
        m_p += n;
        return s;
    }

private:
    const char *m_p;
    const char *m_end;
    bool m_failed = false;
};

// 32-bit FNV-1a over the eight bytes of each value, low byte first. The result depends on the
// order of the add calls.
class Hash {
public:
    void add(std::uint64_t v)
    {
        for (int i = 0; i < 8; ++i) {
            m_h ^= (v >> (8 * i)) & 0xFF;
            m_h *= 16777619u;
        }
    }
    // Rounds to sixteenths so that tiny floating-point differences seldom change the hash: 10.01
    // and 10.02 both give 160. A plain int argument would be ambiguous between the two overloads,
    // hence the casts in matchChecksum.
    void add(double d) { add(static_cast<std::uint64_t>(std::llround(d * 16.0))); }
    std::uint32_t value() const { return m_h; }

private:
    std::uint32_t m_h = 2166136261u;
};

// Bounds each side when a file is read, so a decoded board has at most a million cells.
constexpr std::int64_t kMaxBoardSide = 1000;
constexpr std::size_t kMaxName = 256;

} // namespace

// Fingerprint of the state that recording and playback compare. Trails, boosters, mines and lava
// enter only by their count. Changing the fields, their order or the rounding makes the checksums
// in existing replays mismatch even when the match plays the same.
std::uint32_t matchChecksum(const HexaGame &g)
{
    Hash h;
    h.add(g.elapsed);
    h.add(static_cast<std::uint64_t>(g.over));
    for (const Player &p : g.players) {
        h.add(p.position.x());
        h.add(p.position.y());
        h.add(p.heading);
        // Packs two flags into one value: bit 0 is alive, bit 1 is eliminated.
        h.add(static_cast<std::uint64_t>(p.alive) | static_cast<std::uint64_t>(p.eliminated) << 1);
        h.add(static_cast<std::uint64_t>(p.kills));
        h.add(static_cast<std::uint64_t>(p.trail.size()));
        h.add(p.boostTime);
    }
    for (std::int64_t i = 0; i < g.board.cellCount(); ++i)
        h.add(static_cast<std::uint64_t>(g.board.cells[static_cast<std::size_t>(i)] + 2));
    h.add(static_cast<std::uint64_t>(g.boosters.size()));
    h.add(static_cast<std::uint64_t>(g.mines.size()));
    h.add(static_cast<std::uint64_t>(g.lavaCells.size()));
    h.add(static_cast<std::uint64_t>(g.hillHolder + 1));
    return h.value();
}

// --- The file --------------------------------------------------------------------------------

namespace {

// Event bytes: 1 … 240 a step of that many ms, then the six directions and the other kinds; an
// angle is followed by its eight bytes.
constexpr std::uint8_t kBots = 0;
constexpr std::uint8_t kMaxStepMs = 240;
// Six directions take 241 to 246; eventsFrom refuses 247 to 250. These values are part of the file
// format, so moving one changes the meaning of replays already saved.
constexpr std::uint8_t kFirstDir = 241;
constexpr std::uint8_t kStop = 251;
constexpr std::uint8_t kBoost = 252;
constexpr std::uint8_t kMine = 253;
constexpr std::uint8_t kAngle = 254;
// A file never holds more than this many event bytes (over 8 hours of play).
constexpr std::uint32_t kMaxEventBytes = 16u << 20;

QByteArray eventBytes(const std::vector<ReplayEvent> &events)
{
    Writer w;
    for (const ReplayEvent &e : events) {
        switch (e.kind) {
        case ReplayEvent::Kind::step:
            // The lower bound matters as much as the upper: a step of 0 would be written as kBots,
            // and one above 240 would run into the direction codes.
            w.u8(static_cast<std::uint8_t>(std::clamp<int>(e.value, 1, kMaxStepMs)));
            break;
        case ReplayEvent::Kind::bots:
            w.u8(kBots);
            break;
        case ReplayEvent::Kind::stop:
            w.u8(kStop);
            break;
        case ReplayEvent::Kind::boost:
            w.u8(kBoost);
            break;
        case ReplayEvent::Kind::mine:
            w.u8(kMine);
            break;
        case ReplayEvent::Kind::dir:
            w.u8(static_cast<std::uint8_t>(kFirstDir + std::min<int>(e.value, 5)));
            break;
        case ReplayEvent::Kind::angle:
            w.u8(kAngle);
            w.f64(e.angle);
            break;
        }
    }
    return w.out();
}

// Inverse of eventBytes. It answers nullopt for an unknown byte, a non-finite angle or an angle
// cut short, so a caller never gets part of a list.
std::optional<std::vector<ReplayEvent>> eventsFrom(const QByteArray &bytes)
{
    std::vector<ReplayEvent> events;
    // An event takes at least one byte, so the byte count is an upper bound and the vector never
    // regrows.
    events.reserve(static_cast<std::size_t>(bytes.size()));
    Reader in(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    while (!in.atEnd()) {
        const std::uint8_t b = in.u8();
        // Tested before the step range, since 0 would also satisfy b <= kMaxStepMs.
        if (b == kBots)
            events.push_back({ReplayEvent::Kind::bots, 0});
        else if (b <= kMaxStepMs)
            events.push_back({ReplayEvent::Kind::step, b});
        else if (b >= kFirstDir && b < kFirstDir + 6)
            events.push_back({ReplayEvent::Kind::dir, static_cast<std::uint16_t>(b - kFirstDir)});
        else if (b == kStop)
            events.push_back({ReplayEvent::Kind::stop, 0});
        else if (b == kBoost)
            events.push_back({ReplayEvent::Kind::boost, 0});
        else if (b == kMine)
            events.push_back({ReplayEvent::Kind::mine, 0});
        else if (b == kAngle) {
            const double a = in.f64();
            if (!std::isfinite(a))
                return std::nullopt;
            events.push_back({ReplayEvent::Kind::angle, 0, a});
        }
        else
            return std::nullopt;
    }
    if (in.failed())
        return std::nullopt;
    return events;
}

} // namespace

// Layout: magic, format version, rules version, options, names and summary, compressed events,
// checksums, then a CRC of everything before it. Fields carry no tags, so decode must read them in
// exactly this order.
QByteArray ReplayFile::encode(const Replay &r)
{
    Writer w;
    w.bytes(kMagic, sizeof kMagic);
    w.u16(kFormatVersion);
    w.u32(r.rulesVersion);
    const MatchOptions &o = r.options;
    // Written as the enum's number but read back as an index into kGameModes, so the enum values
    // and the array order must agree. The same holds for botDifficulty and kBotDifficulties.
    w.u8(static_cast<std::uint8_t>(o.mode));
    w.var(static_cast<std::uint64_t>(o.cols));
    w.var(static_cast<std::uint64_t>(o.rows));
    w.u8(static_cast<std::uint8_t>(o.botDifficulty));
    w.u8(o.boostInventory ? 1 : 0);
    w.f64(o.lavaRate);
    w.f64(o.hillHoldSeconds);
    w.f64(o.hillGraceSeconds);
    w.svar(o.nomadTailLength);
    w.svar(o.nomadKillTarget);
    w.f64(o.timeLimitSeconds);
    w.text(r.humanName);
    w.var(static_cast<std::uint64_t>(r.botCount));
    w.u64(r.seed);
    w.var(static_cast<std::uint64_t>(r.summary.steps));
    w.f64(r.summary.seconds);
    w.u8(r.summary.won ? 1 : 0);
    w.text(r.summary.winner);
    w.svar(r.summary.recordedAtMs);

    const QByteArray raw = eventBytes(r.events);
    const QByteArray packed = qCompress(raw, 9);
    w.var(static_cast<std::uint64_t>(raw.size()));
    w.var(static_cast<std::uint64_t>(packed.size()));
    w.out().append(packed);

    w.var(r.checksums.size());
    std::int64_t last = 0;
    for (const auto &[steps, sum] : r.checksums) {
        // Stores the distance from the previous entry to keep numbers short: steps 100 and 250 are
        // written as 100 and 150. This needs ascending steps, as a negative distance would become
        // a huge unsigned value.
        w.var(static_cast<std::uint64_t>(steps - last));
        last = steps;
        w.u32(sum);
    }
    QByteArray &out = w.out();
    // Computed before it is appended, so it does not cover itself. Since out refers to the
    // writer's buffer, the returned bytes include it.
    const std::uint32_t crc = crc32(out.constData(), static_cast<std::size_t>(out.size()));
    w.u32(crc);
    return out;
}

// Answers nullopt with the reason in error, which may be null. Error::otherRules is the exception:
// it comes together with a complete replay, so a caller must look at error even when it gets a
// value.
std::optional<Replay> ReplayFile::decode(const QByteArray &bytes, Error *error)
{
    auto fail = [&](Error e) -> std::optional<Replay> {
        if (error)
            *error = e;
        return std::nullopt;
    };
    if (error)
        *error = Error::none;
    // Ten bytes are the magic, the version and the CRC. The check also keeps body - 6 below from
    // wrapping around.
    if (bytes.size() < 10 || std::memcmp(bytes.constData(), kMagic, sizeof kMagic) != 0)
        return fail(Error::notAReplay);
    Reader head(bytes.constData() + 4, 2);
    // Checked before the CRC, so a newer file is reported as newer even if its later layout
    // differs.
    if (head.u16() > kFormatVersion)
        return fail(Error::newerFormat);
    const auto body = static_cast<std::size_t>(bytes.size()) - 4;
    Reader tail(bytes.constData() + body, 4);
    if (tail.u32() != crc32(bytes.constData(), body))
        return fail(Error::damaged);

    Reader in(bytes.constData() + 6, body - 6);
    Replay r;
    r.rulesVersion = in.u32();
    MatchOptions &o = r.options;
    const std::uint8_t mode = in.u8();
    if (mode >= kGameModes.size())
        return fail(Error::damaged);
    o.mode = kGameModes[mode];
    o.cols = static_cast<std::int64_t>(in.var());
    o.rows = static_cast<std::int64_t>(in.var());
    const std::uint8_t difficulty = in.u8();
    // A varint too large for int64_t turns negative in the cast, and the < 1 tests catch it along
    // with zero.
    if (difficulty >= kBotDifficulties.size() || o.cols < 1 || o.rows < 1 || o.cols > kMaxBoardSide
        || o.rows > kMaxBoardSide)
        return fail(Error::damaged);
    o.botDifficulty = kBotDifficulties[difficulty];
    // The policy is not stored in the file; a decoded replay always gets solo.
    o.policy = MatchPolicy::solo;
    o.boostInventory = in.u8() != 0;
    o.lavaRate = in.f64();
    o.hillHoldSeconds = in.f64();
    o.hillGraceSeconds = in.f64();
    o.nomadTailLength = in.svar();
    o.nomadKillTarget = in.svar();
    o.timeLimitSeconds = in.f64();
    r.humanName = in.text(kMaxName);
    r.botCount = static_cast<std::int64_t>(in.var());
    r.seed = in.u64();
    r.summary.steps = static_cast<std::int64_t>(in.var());
    r.summary.seconds = in.f64();
    r.summary.won = in.u8() != 0;
    r.summary.winner = in.text(kMaxName);
    r.summary.recordedAtMs = in.svar();
    // One test covers the reads above, because a failed read answers zero and leaves the flag set.
    // Non-finite numbers are refused here, before they can reach the simulation.
    if (in.failed() || r.botCount < 0 || r.botCount > 64 || r.summary.steps < 0
        || !std::isfinite(o.lavaRate) || !std::isfinite(o.hillHoldSeconds) || !std::isfinite(o.hillGraceSeconds)
        || !std::isfinite(o.timeLimitSeconds) || !std::isfinite(r.summary.seconds))
        return fail(Error::damaged);

    // The compressed events, their unpacked size checked before anything is unpacked.
    const std::uint64_t rawSize = in.var();
    const std::uint64_t packedSize = in.var();
    // Both sizes are bounded before packed is allocated: the unpacked size by kMaxEventBytes, the
    // packed size by the file itself. Four bytes is the least that holds qCompress's length
    // prefix.
    if (in.failed() || rawSize > kMaxEventBytes || packedSize < 4 || packedSize > body)
        return fail(Error::damaged);
    QByteArray packed;
    packed.resize(static_cast<qsizetype>(packedSize));
    for (qsizetype i = 0; i < packed.size(); ++i)
        packed[i] = static_cast<char>(in.u8());
    if (in.failed())
        return fail(Error::damaged);
    // qCompress puts the unpacked length in front as four bytes, high byte first, so 300 is 00 00
    // 01 2C. It has to equal the size already bounded, because qUncompress allocates from this
    // prefix.
    const auto declared = static_cast<std::uint32_t>(static_cast<std::uint8_t>(packed[0])) << 24
                          | static_cast<std::uint32_t>(static_cast<std::uint8_t>(packed[1])) << 16
                          | static_cast<std::uint32_t>(static_cast<std::uint8_t>(packed[2])) << 8
                          | static_cast<std::uint32_t>(static_cast<std::uint8_t>(packed[3]));
    if (declared != rawSize)
        return fail(Error::damaged);
    const QByteArray raw = rawSize ? qUncompress(packed) : QByteArray();
    // qUncompress answers an empty array for bad data, so this comparison catches failed unpacking
    // as well as a wrong length.
    if (static_cast<std::uint64_t>(raw.size()) != rawSize)
        return fail(Error::damaged);
    auto events = eventsFrom(raw);
    if (!events)
        return fail(Error::damaged);
    r.events = std::move(*events);
    const auto steps = std::count_if(r.events.begin(), r.events.end(),
                                     [](const ReplayEvent &e) { return e.kind == ReplayEvent::Kind::step; });
    if (steps != r.summary.steps)
        return fail(Error::damaged);

    const std::uint64_t sums = in.var();
    // Each entry takes at least five bytes, so a count above the body size cannot be real.
    if (sums > body)
        return fail(Error::damaged);
    std::int64_t at = 0;
    for (std::uint64_t i = 0; i < sums && !in.failed(); ++i) {
        at += static_cast<std::int64_t>(in.var());
        r.checksums[at] = in.u32();
    }
    // Leftover bytes count as damage, and so does a final checksum lying beyond the last step.
    if (in.failed() || !in.atEnd() || at > r.summary.steps)
        return fail(Error::damaged);
    if (r.rulesVersion != kRulesVersion && error)
        *error = Error::otherRules;
    return r;
}

// Error::none gives an empty string, as does a value outside the enum.
QString ReplayFile::errorText(Error error)
{
    switch (error) {
    case Error::none:
        return {};
    case Error::notAReplay:
        return QObject::tr("This file is not a Tessalor replay.");
    case Error::damaged:
        return QObject::tr("This replay is damaged and cannot be played.");
    case Error::newerFormat:
        return QObject::tr("This replay was saved by a newer Tessalor. Update the game to watch it.");
    case Error::otherRules:
        return QObject::tr("This replay was recorded with other match rules and would not play as it happened.");
    }
    return {};
}

// --- Recording -------------------------------------------------------------------------------

SoloRun::SoloRun(const MatchOptions &options, const QString &humanName, std::int64_t botCount,
                 std::uint64_t seed)
    : m_game(std::make_unique<HexaGame>(options, humanName, botCount, seed))
{
    // Taken back from the game rather than from the argument, so the replay holds the options the
    // game reports, including any it adjusted.
    m_replay.options = m_game->options();
    m_replay.humanName = humanName;
    m_replay.botCount = botCount;
    m_replay.seed = seed;
}

// Gates step and updateBots. A call ignored while paused or finished is not noted either;
// otherwise playback, whose game is set running, would carry out something the recorded match did
// not.
bool SoloRun::_live() const
{
    return m_game->running && !m_game->paused && !m_game->over;
}

void SoloRun::_note(ReplayEvent::Kind kind, std::uint16_t value, double angle)
{
    m_replay.events.push_back({kind, value, angle});
}

// Advances the match by ms, limited to what one event byte can hold. The game gets the limited
// value too: a 500 ms gap plays as 240 ms both live and in the replay.
void SoloRun::step(int ms)
{
    if (!_live())
        return;
    ms = std::clamp<int>(ms, 1, kMaxStepMs);
    _note(ReplayEvent::Kind::step, static_cast<std::uint16_t>(ms));
    // ReplayPlayer divides by the same 1000.0, so both games receive the identical double.
    m_game->step(ms / 1000.0);
    ++m_steps;
    m_seconds += ms / 1000.0;
    // Taken after the step, and keyed by the number of steps completed; _runStep compares at the
    // same point.
    if (m_steps % kChecksumEvery == 0)
        m_replay.checksums[m_steps] = matchChecksum(*m_game);
}

void SoloRun::updateBots()
{
    if (!_live())
        return;
    _note(ReplayEvent::Kind::bots);
    m_game->updateBots();
}

// Unlike step, steering is noted whatever the match state. The direction is stored as a number
// that playback uses as an index into kHexDirs, so HexDir must follow that array's order.
void SoloRun::steer(HexDir d)
{
    _note(ReplayEvent::Kind::dir, static_cast<std::uint16_t>(d));
    m_game->setHumanDir(d);
}

void SoloRun::steer(double angle)
{
    _note(ReplayEvent::Kind::angle, 0, angle);
    m_game->setHumanAngle(angle);
}

void SoloRun::stop()
{
    _note(ReplayEvent::Kind::stop);
    m_game->stopHuman();
}

// The attempt is noted before its outcome is known. Playback repeats a refused attempt too, and
// the return value is the game's own answer. Without a human player nothing is noted. placeMine
// works the same way.
bool SoloRun::useBoost()
{
    const Player *h = m_game->human();
    if (!h)
        return false;
    _note(ReplayEvent::Kind::boost);
    return m_game->useBoost(h->id);
}

bool SoloRun::placeMine()
{
    const Player *h = m_game->human();
    if (!h)
        return false;
    _note(ReplayEvent::Kind::mine);
    return m_game->placeMine(h->id);
}

// Works on a copy, so it can be called in mid-match and recording goes on unaffected. Until the
// match is over, won is false and winner is empty.
Replay SoloRun::replay(std::int64_t recordedAtMs) const
{
    Replay r = m_replay;
    // What came after the last step changed nothing anyone saw.
    while (!r.events.empty() && r.events.back().kind != ReplayEvent::Kind::step)
        r.events.pop_back();
    r.summary.steps = m_steps;
    r.summary.seconds = m_seconds;
    r.summary.recordedAtMs = recordedAtMs;
    const HexaGame &g = *m_game;
    const Player *h = g.human();
    r.summary.won = g.over && h && g.winnerId == h->id;
    r.summary.winner = g.over && g.winner ? *g.winner : QString();
    return r;
}

// --- Playing back ----------------------------------------------------------------------------

ReplayPlayer::ReplayPlayer(Replay replay, std::int64_t keepEvery, const std::function<void(HexaGame &)> &prepare)
    : m_replay(std::move(replay)), m_keepEvery(std::max<std::int64_t>(keepEvery, 1))
{
    m_secondsAt.push_back(0);
    for (const ReplayEvent &e : m_replay.events)
        if (e.kind == ReplayEvent::Kind::step)
            m_secondsAt.push_back(m_secondsAt.back() + e.value / 1000.0);
    m_replay.summary.steps = static_cast<std::int64_t>(m_secondsAt.size()) - 1;
    m_game = std::make_unique<HexaGame>(m_replay.options, m_replay.humanName, m_replay.botCount, m_replay.seed);
    m_game->running = true;
    if (prepare)
        prepare(*m_game);
    // Stored after prepare has run, so a seek back to the start restores its changes to the game
    // as well.
    m_kept.emplace(0, Kept{*m_game, 0});
}

double ReplayPlayer::secondsAt(std::int64_t steps) const
{
    return m_secondsAt[static_cast<std::size_t>(std::clamp<std::int64_t>(steps, 0, length()))];
}

std::int64_t ReplayPlayer::stepAt(double seconds) const
{
    // Finds the last step finished by that time: with times 0, 0.016, 0.033, asking for 0.02 gives
    // 1. The small margin lets a value slightly below a step's time through rounding still count
    // as that step. Negative times give 0.
    const auto it = std::upper_bound(m_secondsAt.begin(), m_secondsAt.end(), seconds + 1e-9);
    return std::max<std::int64_t>(static_cast<std::int64_t>(it - m_secondsAt.begin()) - 1, 0);
}

// Applies the inputs waiting before the next step, then that step, and returns. Inputs thus act on
// the same step as when recorded.
void ReplayPlayer::_runStep()
{
    HexaGame &g = *m_game;
    const auto &events = m_replay.events;
    while (m_nextEvent < events.size()) {
        const ReplayEvent &e = events[m_nextEvent++];
        const Player *h = g.human();
        switch (e.kind) {
        case ReplayEvent::Kind::step:
            g.step(e.value / 1000.0);
            ++m_step;
            if (const auto it = m_replay.checksums.find(m_step);
                it != m_replay.checksums.end() && !m_divergedAt && it->second != matchChecksum(g))
                m_divergedAt = m_step;
            // The snapshot is taken with m_nextEvent already past this step, so resuming from it
            // neither repeats nor skips an event. Replaying a stretch after a seek does not copy
            // the game again.
            if (m_step % m_keepEvery == 0 && !m_kept.contains(m_step))
                m_kept.emplace(m_step, Kept{g, m_nextEvent});
            return;
        case ReplayEvent::Kind::bots:
            g.updateBots();
            break;
        case ReplayEvent::Kind::dir:
            g.setHumanDir(kHexDirs[std::min<std::size_t>(e.value, 5)]);
            break;
        case ReplayEvent::Kind::angle:
            g.setHumanAngle(e.angle);
            break;
        case ReplayEvent::Kind::stop:
            g.stopHuman();
            break;
        case ReplayEvent::Kind::boost:
            if (h)
                g.useBoost(h->id);
            break;
        case ReplayEvent::Kind::mine:
            if (h)
                g.placeMine(h->id);
            break;
        }
    }
}

void ReplayPlayer::advance(std::int64_t steps)
{
    for (std::int64_t i = 0; i < steps && !atEnd(); ++i)
        _runStep();
}

// Goes to a step by restoring the nearest snapshot at or before it and running the rest. With
// snapshots every 100 steps, going from 250 back to 240 restores 200 and runs 40. A forward move
// of at most m_keepEvery steps simply runs on.
void ReplayPlayer::seek(std::int64_t steps)
{
    steps = std::clamp<std::int64_t>(steps, 0, length());
    if (steps < m_step || steps - m_step > m_keepEvery) {
        auto it = m_kept.upper_bound(steps);
        --it; // the start is always kept
        // Going forward, a snapshot helps only if it lies past the current step; otherwise the
        // game runs on from where it is. Restoring assigns into the existing HexaGame, so pointers
        // to the game object itself stay valid.
        if (steps < m_step || it->first > m_step) {
            *m_game = it->second.game;
            m_step = it->first;
            m_nextEvent = it->second.nextEvent;
        }
    }
    advance(steps - m_step);
}

} // namespace tessalor

// Writing snapshots: the game server encodes one per receiving client 20 times a second, so the
// text is appended straight into a reused buffer rather than built as a JSON tree.
#include "sim/hex_snapshot.h"

#include <charconv>
#include <cmath>

namespace tessalor {

namespace {

// Appends straight to the caller's string and keeps no state of its own. Commas, colons between
// values and brackets around objects come from the callers, so the text is valid JSON only if the
// calls follow its grammar.
class Writer {
public:
    explicit Writer(std::string &out) : out_(out) {}

    void raw(std::string_view text) { out_.append(text); }
    // Unlike string(), this escapes nothing, so k must hold no quote, backslash or control
    // character; the callers here pass literals.
    void key(std::string_view k)
    {
        out_ += '"';
        out_.append(k);
        out_.append("\":");
    }
    void integer(std::int64_t v)
    {
        // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot
        // run out of room. to_chars writes no terminating zero, hence the end taken from r.ptr.
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        out_.append(buf, r.ptr);
    }
    // Shortest round-trip form; JSON has no form for NaN or infinities, which go out as 0.
    void number(double v)
    {
        if (!std::isfinite(v))
            v = 0;
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        out_.append(buf, r.ptr);
    }
    void boolean(bool v) { out_.append(v ? "true" : "false"); }
    void string(std::string_view s)
    {
        static constexpr char kHex[] = "0123456789abcdef";
        out_ += '"';
        for (const char ch : s) {
            // Compared as unsigned: where char is signed, the bytes of a multi-byte UTF-8
            // character would be negative and fall into the control character branch.
            const auto c = static_cast<unsigned char>(ch);
            if (c == '"' || c == '\\') {
                out_ += '\\';
                out_ += ch;
            } else if (c < 0x20) {
                out_.append("\\u00");
                out_ += kHex[c >> 4];
                out_ += kHex[c & 15];
            } else {
                out_ += ch;
            }
        }
        out_ += '"';
    }
    void intList(const std::vector<std::int64_t> &list)
    {
        out_ += '[';
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i)
                out_ += ',';
            integer(list[i]);
        }
        out_ += ']';
    }

private:
    std::string &out_;
};

// The first member comes with the opening brace and each later one with its own leading comma, so
// an optional member can be left out without leaving a stray comma.
void writePlayer(Writer &w, const HexPlayerView &p)
{
    w.raw("{\"id\":");
    w.integer(p.id);
    w.raw(",\"c\":");
    w.integer(p.color);
    w.raw(",\"n\":");
    w.string(p.name);
    w.raw(",\"x\":");
    w.number(p.x);
    w.raw(",\"y\":");
    w.number(p.y);
    w.raw(",\"a\":");
    w.number(p.heading);
    w.raw(",\"b\":");
    w.number(p.boostTime);
    w.raw(",\"pct\":");
    w.number(p.territoryPct);
    w.raw(",\"al\":");
    w.boolean(p.alive);
    w.raw(",\"el\":");
    w.boolean(p.eliminated);
    w.raw(",\"k\":");
    w.integer(p.kills);
    const auto optionalInt = [&w](std::string_view key, std::int64_t v) {
        if (v == 0)
            return;
        w.raw(",");
        w.key(key);
        w.integer(v);
    };
    optionalInt("ks", p.killScore);
    optionalInt("ma", p.minesAvailable);
    optionalInt("mw", p.minesEarned);
    optionalInt("ba", p.storedBoosts);
    // Tested for presence, not for zero: cell 0 is a real cell and goes out as "fl":0.
    if (p.flagCell) {
        w.raw(",\"fl\":");
        w.integer(*p.flagCell);
    }
    w.raw(",\"tl\":");
    w.intList(p.trail);
    if (!p.accountId.empty()) {
        w.raw(",\"ac\":");
        w.string(p.accountId);
    }
    if (p.isBot)
        w.raw(",\"bot\":true");
    if (p.allyByMe)
        w.raw(",\"ay\":true");
    if (p.allyByThem)
        w.raw(",\"ab\":true");
    w.raw("}");
}

} // namespace

// Appends without clearing, so a caller that reuses `out` must empty it between snapshots.
void encodeHexSnapshot(const HexSnapshotView &view, const HexSnapshotEnd &end, std::string &out)
{
    Writer w(out);
    w.raw("{\"players\":{");
    for (std::size_t i = 0; i < view.players.size(); ++i) {
        if (i)
            w.raw(",");
        // Player keys are data, so they go through string() and its escaping, not through key().
        w.string(view.players[i].first);
        w.raw(":");
        writePlayer(w, view.players[i].second);
    }
    w.raw("},\"mode\":");
    w.integer(static_cast<std::int64_t>(view.mode));
    w.raw(",\"cols\":");
    w.integer(view.cols);
    w.raw(",\"rows\":");
    w.integer(view.rows);
    w.raw(",\"hex\":");
    w.number(view.hexSize);
    w.raw(",\"cells\":[");
    // The pairs (5, 2) and (6, -1) become [5,2],[6,-1]; an empty list still writes "cells":[].
    for (std::size_t i = 0; i < view.cells.size(); ++i) {
        w.raw(i ? ",[" : "[");
        w.integer(view.cells[i].first);
        w.raw(",");
        w.integer(view.cells[i].second);
        w.raw("]");
    }
    w.raw("],\"kf\":");
    w.boolean(view.keyframe);
    w.raw(",\"pills\":");
    w.intList(view.pills);
    w.raw(",\"lava\":");
    w.intList(view.lava);
    w.raw(",\"mines\":");
    w.intList(view.mines);
    if (!view.hill.empty()) {
        w.raw(",\"hill\":");
        w.intList(view.hill);
    }
    // The default here is -1, so a holder with id 0 is still written.
    if (view.hillHolder != -1) {
        w.raw(",\"hho\":");
        w.integer(view.hillHolder);
    }
    // NaN does not equal 0, so it is not skipped here; number() then writes it as 0.
    const auto optionalNumber = [&w](std::string_view key, double v) {
        if (v == 0)
            return;
        w.raw(",");
        w.key(key);
        w.number(v);
    };
    optionalNumber("hht", view.hillHeld);
    optionalNumber("hhn", view.hillHoldSeconds);
    optionalNumber("hhg", view.hillGraceLeft);
    if (view.nomadKillTarget != 0) {
        w.raw(",\"nkt\":");
        w.integer(view.nomadKillTarget);
    }
    if (!view.explosions.empty()) {
        w.raw(",\"expl\":[");
        for (std::size_t i = 0; i < view.explosions.size(); ++i) {
            w.raw(i ? ",[" : "[");
            w.integer(view.explosions[i].cell);
            w.raw(",");
            w.number(view.explosions[i].progress * 100.0); // sent in percent
            w.raw("]");
        }
        w.raw("]");
    }
    w.raw(",\"over\":");
    w.boolean(end.over);
    // A winner that is present but empty is written as ""; only an absent one drops the member.
    if (end.winner) {
        w.raw(",\"winner\":");
        w.string(*end.winner);
    }
    w.raw("}");
}

} // namespace tessalor

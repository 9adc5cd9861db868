/*
 * Decodes one snapshot message from JSON text into a HexSnapshotView, or gives empty if the text
 * is malformed, lacks a required member, or has a mode or board side outside its range.
 * decodeHexSnapshot walks the top-level members and hands each key to readSnapshotMember, which
 * picks a typed reader; all of them pull from one JsonReader whose position only moves forward.
 * Members collects a bit per required member and is tested after the object has ended, so members
 * may come in any order. Steps that depend on several members wait until then too. The first error
 * ends the decoding.
 */
#include "sim/hex_snapshot.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace tessalor {

namespace {

// Snapshots arrive 20 times a second and a keyframe of a large board holds thousands of cells, so
// they are read by this small pull reader straight into the view rather than through a JSON tree.
// It accepts exactly RFC 8259 JSON in UTF-8 and rejects everything else (invalid UTF-8, lone
// surrogates, control characters in strings, numbers outside the double range, trailing text),
// and bounds the nesting of members it skips.

inline constexpr int kMaxDepth = 64;

// One number read in both forms, so that the caller picks the one its field needs. An integer that
// fits int64 stays exact in i even where d must round: 9007199254740993 gives a d of
// 9007199254740992.
struct Number {
    std::int64_t i = 0; // truncated toward zero, saturated to the int64 range
    double d = 0;
};

std::int64_t saturatingTrunc(double v)
{
    constexpr double limit = 9223372036854775808.0; // 2^63, exact in a double
    const double t = std::trunc(v);
    // The limits are tested before the cast, because casting a double that does not fit is
    // undefined. -2^63 fits and so is not caught below; 1e30 gives the int64 maximum.
    if (t >= limit)
        return std::numeric_limits<std::int64_t>::max();
    if (t < -limit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(t);
}

// A forward-only cursor over text it does not own, so the text must outlive the reader. A failed
// read may leave the position in the middle of a token; the only use of the reader after that is
// to give up.
class JsonReader {
public:
    explicit JsonReader(std::string_view text) : m_pos(text.data()), m_end(text.data() + text.size()) {}

    // Skips whitespace but leaves the character it returns unread. The '\0' at the end of the text
    // matches no JSON token, so callers need no separate end test.
    char peek()
    {
        skipSpace();
        return m_pos < m_end ? *m_pos : '\0';
    }
    bool atEnd()
    {
        skipSpace();
        return m_pos == m_end;
    }

    bool readNull() { return literal("null"); }
    bool readBool(bool &out)
    {
        // Trying "false" after "true" has failed works because literal() consumes no part of a
        // word that does not match.
        if (peek() == 't' && literal("true")) {
            out = true;
            return true;
        }
        out = false;
        return literal("false");
    }
    bool readNumber(Number &out);
    bool readString(std::string &out);

    // Containers: begin…(), then next…() until it returns 0 (end); -1 is malformed text. For a
    // member, 1 means the key is in `key` and its value is next.
    bool beginObject() { return open('{'); }
    // Leaves the position just after the colon. The caller must then read or skip exactly one
    // value before the next call, or the comma test in next() fails.
    int nextMember(bool &first, std::string &key)
    {
        const int r = next('}', first);
        if (r != 1)
            return r;
        if (!readString(key) || peek() != ':')
            return -1;
        ++m_pos;
        return 1;
    }
    bool beginArray() { return open('['); }
    int nextElement(bool &first) { return next(']', first); }

    // Reads and discards one value of any kind; `depth` is the nesting level it sits at.
    bool skipValue(int depth);

private:
    void skipSpace()
    {
        while (m_pos < m_end && (*m_pos == ' ' || *m_pos == '\n' || *m_pos == '\r' || *m_pos == '\t'))
            ++m_pos;
    }
    // What follows the word is not looked at here: in "nullx" the x is refused by the next call,
    // which expects a comma or a closing bracket.
    bool literal(std::string_view word)
    {
        skipSpace();
        if (static_cast<std::size_t>(m_end - m_pos) < word.size() || std::string_view(m_pos, word.size()) != word)
            return false;
        m_pos += word.size();
        return true;
    }
    bool open(char c)
    {
        if (peek() != c)
            return false;
        ++m_pos;
        return true;
    }
    // The step shared by objects and arrays. `first` must start as true for each container; the
    // first element sets it to false, and from then on a comma is required.
    int next(char close, bool &first)
    {
        const char c = peek();
        if (c == close) {
            ++m_pos;
            return 0;
        }
        if (!first) {
            if (c != ',')
                return -1;
            // A closing bracket right after this comma still returns 1. [1,] is refused one step
            // later, when the reader of the value or key finds the bracket instead.
            ++m_pos;
        }
        first = false;
        return m_pos < m_end ? 1 : -1;
    }
    // Needs at least one digit, which is what refuses "1." and "1e" in readNumber.
    bool digits()
    {
        const char *start = m_pos;
        while (m_pos < m_end && *m_pos >= '0' && *m_pos <= '9')
            ++m_pos;
        return m_pos > start;
    }
    bool readEscape(std::string &out);
    bool readHex4(std::uint32_t &out);
    bool copyUtf8Sequence(std::string &out);

    const char *m_pos;
    const char *m_end;
    std::string m_scratch;
};

// Checks the JSON grammar by hand first and converts the marked range afterwards, since from_chars
// alone would also accept forms such as "inf" or "1." that JSON forbids.
bool JsonReader::readNumber(Number &out)
{
    skipSpace();
    const char *start = m_pos;
    if (m_pos < m_end && *m_pos == '-')
        ++m_pos;
    // A leading 0 ends the integer part. In 012 the 1 stays unread, and the enclosing container
    // refuses it where it expects a comma or a bracket.
    if (m_pos < m_end && *m_pos == '0')
        ++m_pos;
    else if (!(m_pos < m_end && *m_pos >= '1' && *m_pos <= '9') || !digits())
        return false;
    bool integral = true;
    if (m_pos < m_end && *m_pos == '.') {
        ++m_pos;
        integral = false;
        if (!digits())
            return false;
    }
    bool negativeExponent = false;
    if (m_pos < m_end && (*m_pos == 'e' || *m_pos == 'E')) {
        ++m_pos;
        integral = false;
        if (m_pos < m_end && (*m_pos == '+' || *m_pos == '-'))
            negativeExponent = *m_pos++ == '-';
        if (!digits())
            return false;
    }

    // An integer too large for int64 fails here and falls through to the double conversion:
    // 10000000000000000000 gives d = 1e19 and i saturated at the int64 maximum.
    if (integral) {
        const auto r = std::from_chars(start, m_pos, out.i);
        if (r.ec == std::errc()) {
            out.d = static_cast<double>(out.i);
            return true;
        }
    }
    const auto r = std::from_chars(start, m_pos, out.d);
    if (r.ec == std::errc::result_out_of_range) {
        // Too small to represent is zero; too large has no double and fails, as in any JSON reader.
        const bool zeroIntegerPart = start[*start == '-' ? 1 : 0] == '0';
        if (!negativeExponent && !zeroIntegerPart)
            return false;
        out.d = *start == '-' ? -0.0 : 0.0;
    } else if (r.ec != std::errc()) {
        return false;
    }
    out.i = saturatingTrunc(out.d);
    return true;
}

bool JsonReader::readHex4(std::uint32_t &out)
{
    // Tested once up front, so the loop can read its four characters without looking at the end.
    if (m_end - m_pos < 4)
        return false;
    out = 0;
    for (int k = 0; k < 4; ++k) {
        const char c = *m_pos++;
        // Digits come most significant first: 00E9 builds up 0, 0, 0xE and then 0xE9.
        out <<= 4;
        if (c >= '0' && c <= '9')
            out |= static_cast<std::uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            out |= static_cast<std::uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            out |= static_cast<std::uint32_t>(c - 'A' + 10);
        else
            return false;
    }
    return true;
}

// Called with the position just after the backslash. Appends the character as UTF-8, so `out` has
// the same encoding whether the text used escapes or raw bytes.
bool JsonReader::readEscape(std::string &out)
{
    if (m_pos >= m_end)
        return false;
    switch (*m_pos++) {
    case '"': out += '"'; return true;
    case '\\': out += '\\'; return true;
    case '/': out += '/'; return true;
    case 'b': out += '\b'; return true;
    case 'f': out += '\f'; return true;
    case 'n': out += '\n'; return true;
    case 'r': out += '\r'; return true;
    case 't': out += '\t'; return true;
    case 'u': break;
    default: return false;
    }
    std::uint32_t cp = 0;
    if (!readHex4(cp))
        return false;
    if (cp >= 0xDC00 && cp <= 0xDFFF)
        return false; // a low surrogate without its high half
    // Characters above U+FFFF are written as two escapes, so a high surrogate must be followed
    // directly by a second escape with a low one.
    if (cp >= 0xD800 && cp <= 0xDBFF) {
        std::uint32_t low = 0;
        if (m_end - m_pos < 2 || m_pos[0] != '\\' || m_pos[1] != 'u')
            return false;
        m_pos += 2;
        if (!readHex4(low) || low < 0xDC00 || low > 0xDFFF)
            return false;
        // Each half carries 10 bits. D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    // Writes the code point in the shortest UTF-8 form. 0xE9 takes two bytes: 0xC0 | 3 = 0xC3 and
    // 0x80 | 0x29 = 0xA9.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return true;
}

// One multi-byte UTF-8 sequence, checked by the table of RFC 3629 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool JsonReader::copyUtf8Sequence(std::string &out)
{
    // The caller has made sure that one byte is left, so b(0) may be read before the length test.
    // The cast keeps bytes from 0x80 up from comparing as negative where char is signed.
    const auto b = [this](std::ptrdiff_t k) { return static_cast<unsigned char>(m_pos[k]); };
    const unsigned char lead = b(0);
    int length = 0;
    // lo and hi bound the second byte only. The leads E0 and F0 raise lo to shut out overlong
    // forms, ED lowers hi to shut out surrogates, and F4 lowers it to stop at U+10FFFF.
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            lo = 0xA0;
        else if (lead == 0xED)
            hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            lo = 0x90;
        else if (lead == 0xF4)
            hi = 0x8F;
    } else {
        return false;
    }
    // The length test must come first, as it guards the reads of b(1) here and of the later bytes
    // in the loop.
    if (m_end - m_pos < length || b(1) < lo || b(1) > hi)
        return false;
    for (int k = 2; k < length; ++k)
        if (b(k) < 0x80 || b(k) > 0xBF)
            return false;
    out.append(m_pos, static_cast<std::size_t>(length));
    m_pos += length;
    return true;
}

// Replaces the content of `out`. On failure `out` may hold the part read so far, so it counts only
// when the result is true.
bool JsonReader::readString(std::string &out)
{
    if (peek() != '"')
        return false;
    ++m_pos;
    out.clear();
    while (m_pos < m_end) {
        // Plain ASCII runs are copied in one go.
        const char *run = m_pos;
        while (m_pos < m_end && *m_pos != '"' && *m_pos != '\\' && static_cast<unsigned char>(*m_pos) >= 0x20
               && static_cast<unsigned char>(*m_pos) < 0x80)
            ++m_pos;
        out.append(run, static_cast<std::size_t>(m_pos - run));
        if (m_pos >= m_end)
            return false;
        // The run stopped at a quote, a backslash, a control byte or a byte from 0x80 up. Only the
        // last of these can start a multi-byte sequence.
        const unsigned char c = static_cast<unsigned char>(*m_pos);
        if (c == '"') {
            ++m_pos;
            return true;
        }
        if (c == '\\') {
            ++m_pos;
            if (!readEscape(out))
                return false;
        } else if (c < 0x20 || !copyUtf8Sequence(out)) {
            return false;
        }
    }
    return false;
}

// Checks skipped text as strictly as text that is kept, so an unknown member with bad content
// still fails the snapshot. The depth limit bounds the recursion: a text of thousands of opening
// brackets is refused rather than using up the call stack.
bool JsonReader::skipValue(int depth)
{
    if (depth > kMaxDepth)
        return false;
    bool first = true;
    int r = 0;
    switch (peek()) {
    case '{':
        beginObject();
        // Nested values overwrite m_scratch, which does no harm because neither keys nor strings
        // are needed once they have been checked.
        while ((r = nextMember(first, m_scratch)) == 1)
            if (!skipValue(depth + 1))
                return false;
        return r == 0;
    case '[':
        beginArray();
        while ((r = nextElement(first)) == 1)
            if (!skipValue(depth + 1))
                return false;
        return r == 0;
    case '"':
        return readString(m_scratch);
    case 't':
    case 'f': {
        bool b = false;
        return readBool(b);
    }
    case 'n':
        return readNull();
    default: {
        Number n;
        return readNumber(n);
    }
    }
}

// ---- typed members --------------------------------------------------------------------------
//
// Each reader takes one member value. null counts as absent (the result is `absent` and `out`
// keeps its default); a value of the wrong type is an error.

enum class Got { value, absent, error };

Got okOr(bool ok) { return ok ? Got::value : Got::error; }

// One character is enough to decide, since null is the only JSON value that starts with n.
// readNull then checks the whole word.
bool takeNull(JsonReader &r) { return r.peek() == 'n'; }

// `out` is left alone on null, but is written even when the number is bad, so the caller must not
// use it after Got::error. A fraction is dropped: 3.7 reads as 3.
Got readInt(JsonReader &r, std::int64_t &out)
{
    if (takeNull(r))
        return r.readNull() ? Got::absent : Got::error;
    Number n;
    const bool ok = r.readNumber(n);
    out = n.i;
    return okOr(ok);
}

Got readDouble(JsonReader &r, double &out)
{
    if (takeNull(r))
        return r.readNull() ? Got::absent : Got::error;
    Number n;
    const bool ok = r.readNumber(n);
    out = n.d;
    return okOr(ok);
}

Got readBool(JsonReader &r, bool &out)
{
    if (takeNull(r))
        return r.readNull() ? Got::absent : Got::error;
    return okOr(r.readBool(out));
}

Got readString(JsonReader &r, std::string &out)
{
    if (takeNull(r))
        return r.readNull() ? Got::absent : Got::error;
    return okOr(r.readString(out));
}

// null is allowed in place of the whole list but not as an element, where readNumber fails.
Got readIntList(JsonReader &r, std::vector<std::int64_t> &out)
{
    if (takeNull(r))
        return r.readNull() ? Got::absent : Got::error;
    if (!r.beginArray())
        return Got::error;
    // A repeated key replaces the earlier list instead of adding to it. Clearing comes after the
    // null test, so a null leaves the list as it was.
    out.clear();
    bool first = true;
    int more = 0;
    while ((more = r.nextElement(first)) == 1) {
        Number n;
        if (!r.readNumber(n))
            return Got::error;
        out.push_back(n.i);
    }
    return more == 0 ? Got::value : Got::error;
}

// A list of [number, number, …] entries; elements after the second are checked and ignored.
template <typename F>
Got readPairList(JsonReader &r, F &&take)
{
    if (takeNull(r))
        return r.readNull() ? Got::absent : Got::error;
    if (!r.beginArray())
        return Got::error;
    bool first = true;
    int more = 0;
    while ((more = r.nextElement(first)) == 1) {
        bool innerFirst = true;
        Number a;
        Number b;
        // The order of the tests is the order of the text. An entry such as [5] fails because the
        // second nextElement returns 0 rather than 1.
        if (!r.beginArray() || r.nextElement(innerFirst) != 1 || !r.readNumber(a)
            || r.nextElement(innerFirst) != 1 || !r.readNumber(b))
            return Got::error;
        int rest = 0;
        // [5, 2, "x"] passes a = 5 and b = 2. The extra elements sit at level 4: snapshot object,
        // list, entry, element.
        while ((rest = r.nextElement(innerFirst)) == 1)
            if (!r.skipValue(4))
                return Got::error;
        if (rest != 0)
            return Got::error;
        take(a, b);
    }
    return more == 0 ? Got::value : Got::error;
}

// Records which required members were present; a member that is read decides with its Got.
class Members {
public:
    // false stops the decoding.
    bool note(Got g, unsigned bit)
    {
        // An absent member sets no bit but does not stop the decoding either, so a required member
        // sent as null is caught later by has(). Optional members pass bit 0, which records
        // nothing.
        if (g == Got::value)
            m_present |= bit;
        return g != Got::error;
    }
    bool has(unsigned bits) const { return (m_present & bits) == bits; }

private:
    unsigned m_present = 0;
};

// % takes the sign of its left operand, so negative values are shifted up into 0 … 17: 19 gives 1,
// and -1 gives 17.
std::int64_t paletteIndex(std::int64_t c)
{
    const std::int64_t r = c % 18;
    return r < 0 ? r + 18 : r;
}

// ---- player object --------------------------------------------------------------------------

enum PlayerBit : unsigned {
    pId = 1u << 0, pColor = 1u << 1, pName = 1u << 2, pX = 1u << 3, pY = 1u << 4, pHeading = 1u << 5,
    pBoost = 1u << 6, pPct = 1u << 7, pAlive = 1u << 8, pEliminated = 1u << 9, pKills = 1u << 10,
    pTrail = 1u << 11,
};
// Covers bits 0 to 11. A further required member needs its own bit and a larger shift here, or its
// absence goes unnoticed.
constexpr unsigned kPlayerRequired = (1u << 12) - 1;

// Reads the value that belongs to `key`, and must consume exactly that one value whichever branch
// is taken. false means an error and ends the whole decoding.
bool readPlayerMember(JsonReader &r, const std::string &key, HexPlayerView &v, Members &m)
{
    if (key == "id") return m.note(readInt(r, v.id), pId);
    if (key == "c") return m.note(readInt(r, v.color), pColor);
    if (key == "n") return m.note(readString(r, v.name), pName);
    if (key == "x") return m.note(readDouble(r, v.x), pX);
    if (key == "y") return m.note(readDouble(r, v.y), pY);
    if (key == "a") return m.note(readDouble(r, v.heading), pHeading);
    if (key == "b") return m.note(readDouble(r, v.boostTime), pBoost);
    if (key == "pct") return m.note(readDouble(r, v.territoryPct), pPct);
    if (key == "al") return m.note(readBool(r, v.alive), pAlive);
    if (key == "el") return m.note(readBool(r, v.eliminated), pEliminated);
    if (key == "k") return m.note(readInt(r, v.kills), pKills);
    if (key == "tl") return m.note(readIntList(r, v.trail), pTrail);
    if (key == "ks") return m.note(readInt(r, v.killScore), 0);
    if (key == "ma") return m.note(readInt(r, v.minesAvailable), 0);
    if (key == "mw") return m.note(readInt(r, v.minesEarned), 0);
    if (key == "ba") return m.note(readInt(r, v.storedBoosts), 0);
    if (key == "fl") {
        std::int64_t cell = 0;
        const Got g = readInt(r, cell);
        // flagCell is optional, so it is filled through a local variable; null clears it, unlike
        // the other fields, which keep what they had.
        v.flagCell = g == Got::value ? std::optional(cell) : std::nullopt;
        return m.note(g, 0);
    }
    if (key == "ac") return m.note(readString(r, v.accountId), 0);
    if (key == "bot") return m.note(readBool(r, v.isBot), 0);
    if (key == "ay") return m.note(readBool(r, v.allyByMe), 0);
    if (key == "ab") return m.note(readBool(r, v.allyByThem), 0);
    // Unknown keys are skipped, so a sender can add members without breaking this reader. The
    // value sits at level 4: snapshot, players, player, member.
    return r.skipValue(4);
}

// `v` must come in freshly constructed, because optional members that are not sent keep the values
// it already has. A null in place of the player is an error.
bool readPlayer(JsonReader &r, HexPlayerView &v)
{
    if (!r.beginObject())
        return false;
    Members m;
    bool first = true;
    std::string key;
    int more = 0;
    while ((more = r.nextMember(first, key)) == 1)
        if (!readPlayerMember(r, key, v, m))
            return false;
    // Both tests are needed: the object must have ended properly, and all twelve required members
    // must have had a value.
    if (more != 0 || !m.has(kPlayerRequired))
        return false;
    v.color = paletteIndex(v.color);
    return true;
}

// Keeps the players in the order in which their keys first appear. The key is stored as text
// beside the player and is not compared with the player's own id.
Got readPlayers(JsonReader &r, std::vector<std::pair<std::string, HexPlayerView>> &out)
{
    if (takeNull(r))
        return r.readNull() ? Got::absent : Got::error;
    if (!r.beginObject())
        return Got::error;
    out.clear();
    // A repeated key replaces the earlier player in its place, as a JSON object would.
    std::unordered_map<std::string, std::size_t> index;
    bool first = true;
    std::string key;
    int more = 0;
    while ((more = r.nextMember(first, key)) == 1) {
        HexPlayerView player;
        if (!readPlayer(r, player))
            return Got::error;
        // out.size() is the place the player will take if the key is new. Keys "3", "7", "3" give
        // two entries, and the third player overwrites place 0.
        const auto [it, added] = index.try_emplace(key, out.size());
        if (added)
            out.emplace_back(key, std::move(player));
        else
            out[it->second].second = std::move(player);
    }
    return more == 0 ? Got::value : Got::error;
}

// ---- snapshot object ------------------------------------------------------------------------

enum SnapshotBit : unsigned {
    sPlayers = 1u << 0, sCols = 1u << 1, sRows = 1u << 2, sHex = 1u << 3, sCells = 1u << 4,
    sPills = 1u << 5, sLava = 1u << 6, sMines = 1u << 7, sOver = 1u << 8,
};
// "mode" has no bit: without it Decoding::mode stays 0, which selects the first entry of
// kGameModes, conquest.
constexpr unsigned kSnapshotRequired = (1u << 9) - 1;

struct Decoding {
    HexSnapshotView s;
    Members m;
    // Kept as the plain number sent until decodeHexSnapshot has checked that it is a valid index.
    std::int64_t mode = 0;
    bool over = false;
    std::string winner;
    // Cells are kept as sent until "kf" is known, which may come after them.
    std::vector<std::pair<std::int64_t, std::int64_t>> cells;
};

// Works like readPlayerMember, one level further out: unknown members here sit at level 2, so
// skipValue can follow 63 levels of nesting before the limit.
bool readSnapshotMember(JsonReader &r, const std::string &key, Decoding &d)
{
    HexSnapshotView &s = d.s;
    Members &m = d.m;
    if (key == "players") return m.note(readPlayers(r, s.players), sPlayers);
    if (key == "mode") return m.note(readInt(r, d.mode), 0);
    if (key == "cols") return m.note(readInt(r, s.cols), sCols);
    if (key == "rows") return m.note(readInt(r, s.rows), sRows);
    if (key == "hex") return m.note(readDouble(r, s.hexSize), sHex);
    if (key == "cells") {
        // Without this, a repeated "cells" member would append to the first list.
        d.cells.clear();
        return m.note(readPairList(r, [&](const Number &a, const Number &b) { d.cells.emplace_back(a.i, b.i); }),
                      sCells);
    }
    if (key == "kf") return m.note(readBool(r, s.keyframe), 0);
    if (key == "pills") return m.note(readIntList(r, s.pills), sPills);
    if (key == "lava") return m.note(readIntList(r, s.lava), sLava);
    if (key == "mines") return m.note(readIntList(r, s.mines), sMines);
    if (key == "hill") return m.note(readIntList(r, s.hill), 0);
    if (key == "hho") return m.note(readInt(r, s.hillHolder), 0);
    if (key == "hht") return m.note(readDouble(r, s.hillHeld), 0);
    if (key == "hhn") return m.note(readDouble(r, s.hillHoldSeconds), 0);
    if (key == "hhg") return m.note(readDouble(r, s.hillGraceLeft), 0);
    if (key == "nkt") return m.note(readInt(r, s.nomadKillTarget), 0);
    if (key == "expl") {
        s.explosions.clear();
        return m.note(readPairList(r,
                                   [&](const Number &a, const Number &b) {
                                       s.explosions.push_back({a.i, b.d / 100.0}); // sent in percent
                                   }),
                      0);
    }
    if (key == "over") return m.note(readBool(r, d.over), sOver);
    if (key == "winner") return m.note(readString(r, d.winner), 0);
    return r.skipValue(2);
}

bool boardSideOk(std::int64_t side) { return side >= 1 && side <= kMaxSnapshotBoardSide; }

} // namespace

// Searches from the front by the key the player had in the JSON object. The pointer refers into
// `players`, so it is invalid once that vector is changed or destroyed; nullptr means no such key.
const HexPlayerView *HexSnapshotView::player(std::string_view key) const
{
    const auto it = std::find_if(players.begin(), players.end(), [key](const auto &p) { return p.first == key; });
    return it == players.end() ? nullptr : &it->second;
}

// The reader points into `utf8`, which therefore has to stay alive until the call returns.
std::optional<HexSnapshotView> decodeHexSnapshot(std::string_view utf8)
{
    JsonReader r(utf8);
    if (!r.beginObject())
        return std::nullopt;
    Decoding d;
    bool first = true;
    std::string key;
    int more = 0;
    while ((more = r.nextMember(first, key)) == 1)
        if (!readSnapshotMember(r, key, d))
            return std::nullopt;
    // atEnd() refuses text after the closing brace. The bits can be judged only now, as a required
    // member may be the last one sent.
    if (more != 0 || !r.atEnd() || !d.m.has(kSnapshotRequired))
        return std::nullopt;
    // Must come before the lookup in kGameModes, which does not check its index.
    if (d.mode < 0 || d.mode >= static_cast<std::int64_t>(kGameModes.size()))
        return std::nullopt;
    if (!boardSideOk(d.s.cols) || !boardSideOk(d.s.rows))
        return std::nullopt;

    HexSnapshotView &s = d.s;
    s.mode = kGameModes[static_cast<std::size_t>(d.mode)];
    // A keyframe lists the owned cells; an unowned pair in it carries nothing.
    if (s.keyframe)
        std::erase_if(d.cells, [](const auto &c) { return c.second < 0; });
    // The filter ran first, so a keyframe arrives here without negative owners. Otherwise such
    // pairs are passed on to the caller as sent.
    s.cells = std::move(d.cells);
    // d.s is a member of a local variable, which a plain return would copy; the move avoids
    // copying its lists.
    return std::move(d.s);
}

} // namespace tessalor

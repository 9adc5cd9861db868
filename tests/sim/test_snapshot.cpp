/*
 * Checks the two wire formats of the game: the JSON snapshot, decoded into a HexSnapshotView, and
 * the small JSON array that carries one HexInput. Most snapshot tests start from one valid sample,
 * change a member or some bytes, and look at the decoded view or at the empty optional that marks
 * a refusal. Changes that Json can hold go through patched; broken text is made by editing the
 * dumped bytes. The last tests run both directions, encoding a value and decoding it again, so
 * encoder and decoder have to be changed together.
 */
#include "sim/hex_input.h"
#include "sim/hex_snapshot.h"

#include <QtTest>

#include <nlohmann/json.hpp>

#include <numbers>

using namespace tessalor;

namespace {

// A small valid keyframe: two players, every optional member left out except where noted.
Json baseSnapshot()
{
    // p1 lacks the optional members and b7 carries most of them, so one decode shows both defaults
    // and set values. p1 stands before b7, which sorting by key would reverse. There is no kf,
    // mode, hill or expl, so tests can add them.
    return Json::parse(R"({
      "players": {
        "p1": {"id": 1, "c": 3, "n": "Ann", "x": 10, "y": 20.5, "a": 1.5, "b": 0, "pct": 12.5,
               "al": true, "el": false, "k": 2, "tl": [5, 6, 7]},
        "b7": {"id": 7, "c": -1, "n": "Bot", "x": 0, "y": 0, "a": 0, "b": 2.5, "pct": 0,
               "al": false, "el": true, "k": 0, "ks": 4, "ma": 1, "mw": 3, "ba": 2, "fl": 0,
               "tl": [], "ac": "rec123", "bot": true, "ay": true, "ab": false}
      },
      "cols": 40, "rows": 30, "hex": 18,
      "cells": [[0, 3], [1, -1], [41, 17]],
      "pills": [2], "lava": [], "mines": [9, 10],
      "over": false
    })");
}

// Goes through text and bytes, so the decoder's own reading of JSON is tested and not just its
// handling of members.
std::optional<HexSnapshotView> decode(const Json &j)
{
    return decodeHexSnapshot(QByteArray::fromStdString(j.dump()));
}

// Sets (or, with an empty text, removes) the member at a JSON pointer.
Json patched(const QString &pointer, const QString &value)
{
    // Each call starts from a fresh sample, so changes never add up between rows.
    Json j = baseSnapshot();
    // Assignment through the pointer replaces what is there or creates a missing object member,
    // such as /kf. The value is itself JSON text, so a string needs its own quotes: "3" inside the
    // raw literal is text, a bare 3 is a number.
    const Json::json_pointer ptr(pointer.toStdString());
    // Removal erases by key from the parent and so works for object members only; nlohmann throws
    // when asked to erase a key from an array.
    if (value.isEmpty())
        j[ptr.parent_pointer()].erase(ptr.back());
    else
        j[ptr] = Json::parse(value.toStdString());
    return j;
}

QString text(const QByteArray &bytes) { return QString::fromUtf8(bytes); }

} // namespace

class TestSnapshot : public QObject {
    Q_OBJECT

private slots:
    void decodesEveryMember()
    {
        const auto s = decode(baseSnapshot());
        QVERIFY(s);
        QCOMPARE(s->players.size(), 2u);
        QCOMPARE(s->players[0].first, std::string("p1")); // server order, not key order
        QCOMPARE(s->players[1].first, std::string("b7"));
        // Without a mode member the snapshot counts as conquest.
        QCOMPARE(s->mode, GameMode::conquest);
        QCOMPARE(s->cols, 40);
        QCOMPARE(s->rows, 30);
        QCOMPARE(s->hexSize, 18.0);
        // A missing kf means a keyframe; a delta has to say false explicitly.
        QVERIFY(s->keyframe);
        // The unowned pair of a keyframe is left out.
        QCOMPARE(s->cells, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 3}, {41, 17}}));
        QCOMPARE(s->pills, std::vector<std::int64_t>{2});
        QVERIFY(s->lava.empty());
        QCOMPARE(s->mines, (std::vector<std::int64_t>{9, 10}));
        QVERIFY(s->hill.empty());
        // -1 stands for no holder, since 0 can be a real player id.
        QCOMPARE(s->hillHolder, -1);
        QCOMPARE(s->nomadKillTarget, 0);
        QVERIFY(s->explosions.empty());

        // Lookup is by the key in the players object, not by the numeric id, and gives null for an
        // unknown key, as the last check of this test shows.
        const HexPlayerView *ann = s->player("p1");
        QVERIFY(ann);
        QCOMPARE(ann->id, 1);
        QCOMPARE(ann->color, 3);
        QCOMPARE(ann->name, std::string("Ann"));
        QCOMPARE(ann->x, 10.0);
        QCOMPARE(ann->y, 20.5);
        QCOMPARE(ann->heading, 1.5);
        QCOMPARE(ann->territoryPct, 12.5);
        QVERIFY(ann->alive);
        QVERIFY(!ann->eliminated);
        QCOMPARE(ann->kills, 2);
        QCOMPARE(ann->killScore, 0);
        QVERIFY(!ann->flagCell);
        QCOMPARE(ann->trail, (std::vector<std::int64_t>{5, 6, 7}));
        QVERIFY(ann->accountId.empty());
        QVERIFY(!ann->isBot && !ann->allyByMe && !ann->allyByThem);

        const HexPlayerView *bot = s->player("b7");
        QVERIFY(bot);
        QCOMPARE(bot->color, 17); // -1 modulo 18, never negative
        QCOMPARE(bot->boostTime, 2.5);
        QVERIFY(!bot->alive && bot->eliminated);
        QCOMPARE(bot->killScore, 4);
        QCOMPARE(bot->minesAvailable, 1);
        QCOMPARE(bot->minesEarned, 3);
        QCOMPARE(bot->storedBoosts, 2);
        QCOMPARE(bot->flagCell, std::optional<std::int64_t>(0)); // cell 0 is a flag cell, not "none"
        QCOMPARE(bot->accountId, std::string("rec123"));
        QVERIFY(bot->isBot && bot->allyByMe && !bot->allyByThem);
        QVERIFY(!s->player("nobody"));
    }

    void acceptedVariants()
    {
        // The mode travels as an index into the game modes. Fractions are cut, so 5.9 is mode 5,
        // and null counts as a missing member.
        auto s = decode(patched("/mode", "3"));
        QVERIFY(s);
        QCOMPARE(s->mode, GameMode::floorIsLava);
        s = decode(patched("/mode", "5.9")); // truncated
        QVERIFY(s);
        QCOMPARE(s->mode, GameMode::nomad);
        s = decode(patched("/mode", "null"));
        QVERIFY(s);
        QCOMPARE(s->mode, GameMode::conquest);

        // Integer members accept any JSON number, so a writer that prints 40.0 is understood as
        // well.
        s = decode(patched("/cols", "40.0"));
        QVERIFY(s);
        QCOMPARE(s->cols, 40);
        s = decode(patched("/players/p1/k", "-2.7"));
        QVERIFY(s);
        QCOMPARE(s->player("p1")->kills, -2); // toward zero

        // An explosion is a pair of cell and percentage: 50 becomes a progress of 0.5, and the
        // fractional cell 3.9 is cut to 3.
        s = decode(patched("/expl", "[[12, 50], [3.9, 100]]"));
        QVERIFY(s);
        QCOMPARE(s->explosions.size(), 2u);
        QCOMPARE(s->explosions[0].cell, 12);
        QCOMPARE(s->explosions[0].progress, 0.5);
        QCOMPARE(s->explosions[1].cell, 3);
        QCOMPARE(s->explosions[1].progress, 1.0);

        // For an optional member null means the same as leaving it out. Required members do not
        // get this leniency: over and mines are refused as null.
        s = decode(patched("/players/p1/ac", "null"));
        QVERIFY(s);
        QVERIFY(s->player("p1")->accountId.empty());
        s = decode(patched("/players/b7/fl", "null"));
        QVERIFY(s);
        QVERIFY(!s->player("b7")->flagCell);
        // Only acceptance is checked here; the matching row in rejected_data shows that a winner
        // must be text.
        s = decode(patched("/winner", R"("Ann")"));
        QVERIFY(s);

        // The next four cases tie the short wire keys to their view fields, which the sample
        // leaves at their defaults.
        s = decode(patched("/hill", "[4, 5]"));
        QVERIFY(s);
        QCOMPARE(s->hill, (std::vector<std::int64_t>{4, 5}));
        s = decode(patched("/hho", "7"));
        QVERIFY(s);
        QCOMPARE(s->hillHolder, 7);
        s = decode(patched("/hhn", "60"));
        QVERIFY(s);
        QCOMPARE(s->hillHoldSeconds, 60.0);
        s = decode(patched("/nkt", "10"));
        QVERIFY(s);
        QCOMPARE(s->nomadKillTarget, 10);
    }

    void deltaKeepsLostOwners()
    {
        // In a delta the pair [1,-1] has to survive, because it is the only sign that cell 1 lost
        // its owner. In a keyframe leaving the cell out says the same.
        const auto s = decode(patched("/kf", "false"));
        QVERIFY(s);
        QVERIFY(!s->keyframe);
        QCOMPARE(s->cells, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 3}, {1, -1}, {41, 17}}));
    }

    void rejected_data()
    {
        QTest::addColumn<QString>("pointer");
        QTest::addColumn<QString>("value"); // empty: the member is removed

        // Valid indices run from 0 to 5, so 6 and -1 are the nearest values outside.
        QTest::newRow("mode 6") << "/mode" << "6";
        QTest::newRow("mode -1") << "/mode" << "-1";
        // Converting a double this large to an integer is undefined in C++, so the range has to be
        // tested while the value is still a double.
        QTest::newRow("mode huge") << "/mode" << "1e300";
        QTest::newRow("mode as text") << "/mode" << R"("3")";
        QTest::newRow("over missing") << "/over" << "";
        // Booleans are strict both ways: 0 does not stand for false, and a boolean does not stand
        // for a number, as the hex row shows.
        QTest::newRow("over not boolean") << "/over" << "0";
        QTest::newRow("over null") << "/over" << "null";
        QTest::newRow("winner not text") << "/winner" << "5";
        QTest::newRow("players missing") << "/players" << "";
        QTest::newRow("players a list") << "/players" << "[]";
        // One bad player refuses the whole snapshot; the decoder never returns a view with that
        // player left out.
        QTest::newRow("player not object") << "/players/p1" << "1";
        QTest::newRow("cols missing") << "/cols" << "";
        QTest::newRow("cols as text") << "/cols" << R"("40")";
        QTest::newRow("cols zero") << "/cols" << "0";
        // 1e18 would still fit int64, so fitting the integer type is not enough for a board
        // dimension.
        QTest::newRow("rows huge") << "/rows" << "1e18";
        QTest::newRow("hex missing") << "/hex" << "";
        QTest::newRow("hex boolean") << "/hex" << "true";
        QTest::newRow("cells missing") << "/cells" << "";
        QTest::newRow("cell not pair") << "/cells/0" << "[1]";
        QTest::newRow("cell owner text") << "/cells/0" << R"([1, "a"])";
        // An empty object is not taken for an empty list, just as an empty list is not taken for
        // players.
        QTest::newRow("cells object") << "/cells" << "{}";
        QTest::newRow("kf number") << "/kf" << "1";
        QTest::newRow("pills missing") << "/pills" << "";
        QTest::newRow("pill text") << "/pills/0" << R"("2")";
        QTest::newRow("lava missing") << "/lava" << "";
        QTest::newRow("mines null") << "/mines" << "null";
        QTest::newRow("hill not list") << "/hill" << "3";
        // Being optional does not loosen the type: hht may be missing, but text in its place is
        // refused. The same goes for fl, ac and bot below.
        QTest::newRow("hht text") << "/hht" << R"("1")";
        QTest::newRow("expl short") << "/expl" << "[[12]]";
        QTest::newRow("expl not list") << "/expl" << "12";
        QTest::newRow("player id missing") << "/players/p1/id" << "";
        QTest::newRow("player c text") << "/players/p1/c" << R"("3")";
        QTest::newRow("player name missing") << "/players/p1/n" << "";
        QTest::newRow("player x missing") << "/players/p1/x" << "";
        QTest::newRow("player al number") << "/players/p1/al" << "1";
        QTest::newRow("player el missing") << "/players/p1/el" << "";
        QTest::newRow("player k missing") << "/players/p1/k" << "";
        QTest::newRow("player fl text") << "/players/b7/fl" << R"("0")";
        QTest::newRow("player tl missing") << "/players/p1/tl" << "";
        // Lists are checked entry by entry, so a single null inside the trail is enough to refuse
        // the snapshot.
        QTest::newRow("player tl entry null") << "/players/p1/tl/0" << "null";
        QTest::newRow("player ac number") << "/players/p1/ac" << "5";
        QTest::newRow("player bot text") << "/players/b7/bot" << R"("yes")";
    }
    void rejected()
    {
        QFETCH(QString, pointer);
        QFETCH(QString, value);
        QVERIFY(decode(baseSnapshot())); // the base itself is valid
        QVERIFY(!decode(patched(pointer, value)));
    }

    // The text itself, as any JSON reader must take it: each row edits the valid base text.
    void textForms_data()
    {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<bool>("ok");
        // Only the first colon is replaced, the one after the players key. The new text holds all
        // four whitespace characters JSON allows, on both sides of the colon between them.
        QTest::newRow("spaces everywhere") << QByteArray(":") << QByteArray(" \r\n\t: \t") << true;
        // The unknown value holds nested lists and objects, so skipping it has to find its true
        // end before over can be read.
        QTest::newRow("unknown members skipped") << QByteArray("\"over\":false")
                                                 << QByteArray(R"("extra":{"a":[1,{"b":null}],"c":"x"},"over":false)") << true;
        QTest::newRow("exponent forms") << QByteArray("\"hex\":18") << QByteArray("\"hex\":1.8E1") << true;
        // 1e-400 is smaller than any double and is read as 0, which is harmless. 1e400 in the next
        // row has no finite double, so it is refused rather than becoming infinity.
        QTest::newRow("underflow is zero") << QByteArray("\"hex\":18") << QByteArray("\"hex\":18,\"hht\":1e-400") << true;
        QTest::newRow("overflow") << QByteArray("\"hex\":18") << QByteArray("\"hex\":1e400") << false;
        // This row and the next four hold spellings that common number parsers accept but the JSON
        // grammar forbids.
        QTest::newRow("leading zero") << QByteArray("\"hex\":18") << QByteArray("\"hex\":018") << false;
        QTest::newRow("bare fraction") << QByteArray("\"hex\":18") << QByteArray("\"hex\":.5") << false;
        QTest::newRow("dangling point") << QByteArray("\"hex\":18") << QByteArray("\"hex\":18.") << false;
        QTest::newRow("plus sign") << QByteArray("\"hex\":18") << QByteArray("\"hex\":+18") << false;
        QTest::newRow("NaN") << QByteArray("\"hex\":18") << QByteArray("\"hex\":NaN") << false;
        QTest::newRow("trailing comma") << QByteArray("\"over\":false") << QByteArray("\"over\":false,") << false;
        QTest::newRow("missing comma") << QByteArray(",\"over\"") << QByteArray(" \"over\"") << false;
        QTest::newRow("single quotes") << QByteArray("\"over\"") << QByteArray("'over'") << false;
        // The text gets a real line feed inside the string; JSON requires control characters there
        // to be escaped.
        QTest::newRow("control character") << QByteArray("Ann") << QByteArray("A\nn") << false;
        QTest::newRow("bad escape") << QByteArray("Ann") << QByteArray("A\\qn") << false;
        QTest::newRow("lone low surrogate") << QByteArray("Ann") << QByteArray("\\udc00") << false;
        QTest::newRow("lone high surrogate") << QByteArray("Ann") << QByteArray("\\ud83dx") << false;
        // C0 AF would spell the slash, 2F, in two bytes. UTF-8 allows only the shortest form, so
        // it is refused.
        QTest::newRow("overlong utf-8") << QByteArray("Ann") << QByteArray("\xC0\xAF") << false;
        // ED A0 80 is the three-byte pattern for U+D800, a surrogate, which must not appear in
        // UTF-8.
        QTest::newRow("encoded surrogate") << QByteArray("Ann") << QByteArray("\xED\xA0\x80") << false;
        // These are the first two bytes of a three-byte character; the closing quote follows where
        // the third should be.
        QTest::newRow("truncated utf-8") << QByteArray("Ann") << QByteArray("\xE2\x82") << false;
        // Skipped values have a nesting limit too: 100 brackets are refused, while 40 in the next
        // row pass. A changed limit has to stay between these two or the rows must move with it.
        QTest::newRow("skipped member too deep") << QByteArray("\"over\":false")
                                                 << "\"x\":" + QByteArray(100, '[') + QByteArray(100, ']') + ",\"over\":false"
                                                 << false;
        QTest::newRow("skipped member nested deeply") << QByteArray("\"over\":false")
                                                      << "\"x\":" + QByteArray(40, '[') + QByteArray(40, ']') + ",\"over\":false"
                                                      << true;
    }
    void textForms()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(bool, ok);
        // The edit is made on the dumped bytes because a Json value could not hold most of these
        // forms.
        QByteArray bytes = QByteArray::fromStdString(baseSnapshot().dump());
        // Guards the table against the sample: if a change to it removed the searched text, the
        // row would otherwise test nothing. The search texts rely on dump writing no spaces.
        QVERIFY(bytes.contains(from));
        // Replaces the first match only, unlike the replace overload without a position, which
        // changes every match.
        bytes.replace(bytes.indexOf(from), from.size(), to);
        QCOMPARE(decodeHexSnapshot(bytes).has_value(), ok);
    }

    void escapesAndRepeatedKeys()
    {
        QByteArray bytes = QByteArray::fromStdString(baseSnapshot().dump());
        bytes.replace("\"Ann\"", "\"\\u00e9\\ud83d\\ude00 \\\"q\\\"\\/\\\\ \\u00C5\xE2\x82\xAC\"");
        bytes.replace("\"cols\":40", "\"cols\":1,\"cols\":40"); // the last one counts
        const auto s = decodeHexSnapshot(bytes);
        QVERIFY(s);
        QCOMPARE(QString::fromStdString(s->player("p1")->name), QString::fromUtf8("\u00e9\U0001F600 \"q\"/\\ \u00C5\u20AC"));
        QCOMPARE(s->cols, 40);
    }

    void malformedBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray valid = QByteArray::fromStdString(baseSnapshot().dump());
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not json") << QByteArray("snapshot");
        // Valid JSON, but the top level has to be an object.
        QTest::newRow("array") << QByteArray("[]");
        QTest::newRow("truncated") << valid.left(valid.size() / 2);
        // The bytes FF and FE never occur in UTF-8, so the name cannot be decoded.
        QTest::newRow("invalid utf-8 in a name")
            << QByteArray(valid).replace("\"Ann\"", "\"A\xFF\xFEn\"");
        // The nesting sits in pills, a known member, so this is not the path of skipped values. A
        // reader that calls itself for each bracket could exhaust the stack at 200000 levels; it
        // has to give up long before.
        QTest::newRow("deep nesting")
            << QByteArray(valid).replace("\"pills\":[2]", "\"pills\":" + QByteArray(200000, '[') + QByteArray(200000, ']'));
    }
    void malformedBytes()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!decodeHexSnapshot(bytes));
    }

    void encodeInputs_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("target");
        QTest::addColumn<bool>("flag");
        QTest::addColumn<QString>("expected");
        // The enum is carried as an int so the table needs no metatype for HexAction; the test
        // casts it back.
        const auto a = [](HexAction x) { return static_cast<int>(x); };
        // An input is an array of action index and value; setAlly, index 4, adds the target player
        // and the flag. The value is written as 0.0 even though setAlly is described by the other
        // two.
        QTest::newRow("ask player 7") << a(HexAction::setAlly) << 0.0 << qint64(7) << true << "[4,0.0,7,true]";
        QTest::newRow("withdraw") << a(HexAction::setAlly) << 0.0 << qint64(-3) << false << "[4,0.0,-3,false]";
        // The number is written with as many digits as it takes to read the same double back, and
        // a whole value keeps its .0, as the next row shows.
        QTest::newRow("steer pi/3") << a(HexAction::steer) << std::numbers::pi / 3 << qint64(0) << false
                                    << "[0,1.0471975511965976]";
        QTest::newRow("steer whole") << a(HexAction::steer) << 2.0 << qint64(0) << false << "[0,2.0]";
        QTest::newRow("steer negative tiny") << a(HexAction::steer) << -1e-300 << qint64(0) << false << "[0,-1e-300]";
        // Target and flag never travel for the other actions, whatever the fields hold.
        QTest::newRow("stop") << a(HexAction::stop) << 0.0 << qint64(9) << true << "[1,0.0]";
        QTest::newRow("boost") << a(HexAction::useBoost) << 0.0 << qint64(0) << false << "[2,0.0]";
        QTest::newRow("mine") << a(HexAction::placeMine) << 0.0 << qint64(0) << false << "[3,0.0]";
        // JSON has no NaN, so the encoder writes null and the text stays valid. Decoding then
        // refuses it, because the value must be a number.
        QTest::newRow("no JSON form") << a(HexAction::steer) << std::numeric_limits<double>::quiet_NaN() << qint64(0)
                                      << false << "[0,null]";
    }
    void encodeInputs()
    {
        QFETCH(int, action);
        QFETCH(double, value);
        QFETCH(qint64, target);
        QFETCH(bool, flag);
        QFETCH(QString, expected);
        const HexInput input{.action = static_cast<HexAction>(action), .value = value, .target = target, .flag = flag};
        const QByteArray bytes = kHexInputCodec.encode(input);
        QCOMPARE(text(bytes), expected);
        const Json back = Json::parse(bytes.toStdString()); // the text is valid JSON
        // The NaN row has to be left out here: asking a Json null for a double throws.
        if (std::isfinite(value))
            QCOMPARE(back[1].get<double>(), value); // and reads back exactly

        // The server reads it back with the same codec; a value with no JSON form is refused.
        const auto decoded = kHexInputCodec.decode(bytes);
        QCOMPARE(decoded.has_value(), std::isfinite(value));
        if (decoded) {
            // For the other actions target and flag must come back as 0 and false. The stop row
            // checks this with 9 and true in the fields, which are lost on purpose.
            const bool ally = input.action == HexAction::setAlly;
            QCOMPARE(decoded->action, input.action);
            QCOMPARE(decoded->value, value);
            QCOMPARE(decoded->target, ally ? target : 0);
            QCOMPARE(decoded->flag, ally ? flag : false);
        }
    }

    void decodeInputs_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        // Index 4.7 is cut to 4, setAlly, and the fractional target is accepted too. Only
        // acceptance is checked in this table, not the decoded fields.
        QTest::newRow("fractional index and target") << QByteArray("[4.7,0,7.9,true]") << true;
        // Extra members are ignored, so a later sender may append some without being refused.
        QTest::newRow("extra members ignored") << QByteArray("[1,0.0,\"x\"]") << true;
        // Valid indices run from 0 to 4.
        QTest::newRow("action 5") << QByteArray("[5,0.0]") << false;
        QTest::newRow("action -1") << QByteArray("[-1,0.0]") << false;
        QTest::newRow("no value") << QByteArray("[0]") << false;
        QTest::newRow("value as text") << QByteArray("[0,\"1\"]") << false;
        // setAlly needs all four members, while the other actions do with two.
        QTest::newRow("ally without flag") << QByteArray("[4,0.0,7]") << false;
        QTest::newRow("ally flag as number") << QByteArray("[4,0.0,7,1]") << false;
        // The target has to fit an integer, so a number this large is refused rather than
        // converted.
        QTest::newRow("ally huge target") << QByteArray("[4,0.0,1e300,true]") << false;
        QTest::newRow("object") << QByteArray("{\"a\":0}") << false;
        QTest::newRow("not JSON") << QByteArray("[0,") << false;
        // This is valid JSON, padded with spaces to 307 bytes. It is refused for its length alone.
        QTest::newRow("too long") << QByteArray("[0,0.0") + QByteArray(300, ' ') + "]" << false;
    }
    void decodeInputs()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        QCOMPARE(kHexInputCodec.decode(bytes).has_value(), valid);
    }

    // encodeHexSnapshot → decodeHexSnapshot gives back every field, in a keyframe and in a delta.
    void encodeRoundTrip_data()
    {
        // The two switches are independent and all four combinations run. With defaults set, the
        // optional fields are left untouched and must come back as they were.
        QTest::addColumn<bool>("keyframe");
        QTest::addColumn<bool>("defaults");
        QTest::newRow("keyframe, every field set") << true << false;
        QTest::newRow("delta, every field set") << false << false;
        QTest::newRow("keyframe, optional fields at defaults") << true << true;
        QTest::newRow("delta, optional fields at defaults") << false << true;
    }
    void encodeRoundTrip()
    {
        QFETCH(bool, keyframe);
        QFETCH(bool, defaults);
        HexSnapshotView v;
        HexPlayerView a;
        a.id = 3;
        a.color = 17;
        // Quotes, a backslash, a line feed and non-ASCII characters all have to be escaped or
        // passed through as UTF-8 by the encoder.
        a.name = "Ann \"Q\" \\ \u00e9\u26a1\n";
        a.x = 1234.5678901234;
        a.y = -0.1;
        a.heading = std::numbers::pi / 3;
        a.boostTime = 7.25;
        a.territoryPct = 33.333333333333336;
        a.alive = true;
        a.kills = 4;
        a.trail = {100, 101, 161};
        HexPlayerView b;
        b.id = 0;
        b.color = 0;
        b.name = "";
        b.eliminated = true;
        if (!defaults) {
            a.killScore = 9;
            a.minesAvailable = 1;
            a.minesEarned = 2;
            a.storedBoosts = 3;
            // 0 is a real cell, so the encoder has to test whether the optional is set, not
            // whether its value is zero. 2699 for the other player is the last index of a 60 by 45
            // board.
            a.flagCell = 0;
            a.accountId = "rec_42";
            a.allyByMe = true;
            b.isBot = true;
            b.allyByThem = true;
            b.flagCell = 2699;
        }
        v.players = {{"g:zed", a}, {"bot1", b}}; // order kept, not sorted
        v.mode = defaults ? GameMode::conquest : GameMode::nomad;
        v.cols = 60;
        v.rows = 45;
        v.hexSize = 18;
        v.keyframe = keyframe;
        // The keyframe list holds no -1 owner, because the decoder would drop it and the lists
        // would differ. The delta includes one and is not sorted by cell, so order is checked as
        // well.
        v.cells = keyframe ? std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 3}, {2699, 17}}
                           : std::vector<std::pair<std::int64_t, std::int64_t>>{{5, -1}, {0, 0}, {6, 12}};
        v.pills = {7, 8};
        v.lava = {0, 59};
        v.mines = {1000};
        if (!defaults) {
            v.hill = {1300, 1301};
            v.hillHolder = 3;
            v.hillHeld = 12.5;
            v.hillHoldSeconds = 60;
            v.hillGraceLeft = 0.25;
            v.nomadKillTarget = 10;
            v.explosions = {{44, 0.5}, {45, 0.123}};
        }
        // over and winner are passed beside the view, which has no fields for them here. They are
        // therefore checked at the end by reading the text with Json.
        const std::string text = encodeHexSnapshot(v, {.over = !defaults, .winner = defaults ? std::nullopt : std::optional<std::string>("Ann")});
        QVERIFY(Json::accept(text)); // plain JSON any reader takes
        const auto s = decodeHexSnapshot(text);
        QVERIFY(s);
        // QCOMPARE leaves the test on failure, so the loop below never indexes past a shorter
        // decoded list. The explosions further down are guarded the same way.
        QCOMPARE(s->players.size(), v.players.size());
        for (std::size_t i = 0; i < v.players.size(); ++i) {
            const HexPlayerView &e = v.players[i].second;
            const HexPlayerView &g = s->players[i].second;
            QCOMPARE(s->players[i].first, v.players[i].first);
            QCOMPARE(g.id, e.id);
            QCOMPARE(g.color, e.color);
            QCOMPARE(g.name, e.name);
            QCOMPARE(g.x, e.x);
            QCOMPARE(g.y, e.y);
            QCOMPARE(g.heading, e.heading);
            QCOMPARE(g.boostTime, e.boostTime);
            QCOMPARE(g.territoryPct, e.territoryPct);
            QCOMPARE(g.alive, e.alive);
            QCOMPARE(g.eliminated, e.eliminated);
            QCOMPARE(g.kills, e.kills);
            QCOMPARE(g.killScore, e.killScore);
            QCOMPARE(g.minesAvailable, e.minesAvailable);
            QCOMPARE(g.minesEarned, e.minesEarned);
            QCOMPARE(g.storedBoosts, e.storedBoosts);
            QCOMPARE(g.flagCell, e.flagCell);
            QCOMPARE(g.trail, e.trail);
            QCOMPARE(g.accountId, e.accountId);
            QCOMPARE(g.isBot, e.isBot);
            QCOMPARE(g.allyByMe, e.allyByMe);
            QCOMPARE(g.allyByThem, e.allyByThem);
        }
        QCOMPARE(s->mode, v.mode);
        QCOMPARE(s->cols, v.cols);
        QCOMPARE(s->rows, v.rows);
        QCOMPARE(s->hexSize, v.hexSize);
        QCOMPARE(s->keyframe, v.keyframe);
        QCOMPARE(s->cells, v.cells); // a delta keeps its lost owners
        QCOMPARE(s->pills, v.pills);
        QCOMPARE(s->lava, v.lava);
        QCOMPARE(s->mines, v.mines);
        QCOMPARE(s->hill, v.hill);
        QCOMPARE(s->hillHolder, v.hillHolder);
        QCOMPARE(s->hillHeld, v.hillHeld);
        QCOMPARE(s->hillHoldSeconds, v.hillHoldSeconds);
        QCOMPARE(s->hillGraceLeft, v.hillGraceLeft);
        QCOMPARE(s->nomadKillTarget, v.nomadKillTarget);
        QCOMPARE(s->explosions.size(), v.explosions.size());
        for (std::size_t i = 0; i < v.explosions.size(); ++i) {
            QCOMPARE(s->explosions[i].cell, v.explosions[i].cell);
            // Progress is sent as a percentage, so 0.123 is multiplied and then divided by 100 and
            // may differ in its last bits.
            QVERIFY(std::abs(s->explosions[i].progress - v.explosions[i].progress) < 1e-12); // via percent
        }
        QCOMPARE(Json::parse(text)["over"].get<bool>(), !defaults);
        // Without a winner the key is left out altogether, not written as null.
        QCOMPARE(Json::parse(text).contains("winner"), !defaults);
    }
};

QTEST_GUILESS_MAIN(TestSnapshot)
#include "test_snapshot.moc"

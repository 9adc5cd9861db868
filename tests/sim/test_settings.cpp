/*
 * Tests for the match settings, the mode table and the names derived from them. JSON goes through
 * HexSettings::fromJson and is compared as dumped text, which fixes key order and number format as
 * well as values. The settings tests separate input that is clamped, input that falls back to the
 * default and input that throws, and they check that clean values survive a round trip. The
 * remaining tests walk the mode rows and compare lookups, flags, the league list and module ids
 * with them.
 */
#include "sim/game_modes.h"
#include "sim/hex_settings.h"
#include "sim/tessalor_module.h"

#include <nlohmann/json.hpp>

#include <QtTest>

#include <algorithm>
#include <set>

using namespace tessalor;

class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void fromJson_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected"); // toJson of the result

        // Rows expecting this text mean that the input changed nothing; it is dumped from a
        // default object, so it follows the defaults if they change.
        const auto def = QString::fromStdString(HexSettings{}.toJson().dump());
        QTest::newRow("empty") << "{}" << def;
        // Out-of-range numbers move to the nearest bound: 12 bots become 9 and 0 players become 1.
        // The defaults are 5 and 8, so clamping can be told apart from falling back.
        QTest::newRow("clamped")
            << R"({"mode":"nomad","bots":12,"max_players":0,"lava_rate":2})"
            << R"({"mode":"nomad","bot_skill":"novice","map_size":"medium","bots":9,"max_players":1,"lava_rate":1.0,"hill_hold":60.0,"hill_grace":15.0,"nomad_tail":10,"nomad_kills":10})";
        // Fractions are cut toward zero before the range applies: 3.9 gives 3, while -7.9 gives -7
        // and is then raised to the minimum of 3.
        QTest::newRow("truncation") << R"({"bots":3.9,"nomad_tail":-7.9})"
                                    << R"({"mode":"conquest","bot_skill":"novice","map_size":"medium","bots":3,"max_players":8,"lava_rate":1.0,"hill_hold":60.0,"hill_grace":15.0,"nomad_tail":3,"nomad_kills":10})";
        // A value of the wrong type is ignored, not converted: "4" leaves bots at 5 and true
        // leaves hill_hold at 60.0.
        QTest::newRow("string number") << R"({"bots":"4","hill_hold":true})" << def;
        QTest::newRow("case sensitive") << R"({"mode":"Nomad","bot_skill":"Elite"})" << def;
        QTest::newRow("unknown map") << R"({"map_size":"gigantic"})" << def;
        QTest::newRow("null map") << R"({"map_size":null})" << def;
        // Converting 1e300 straight to int is undefined behaviour in C++, so the bound has to be
        // applied first. The last number is the largest unsigned 64-bit value; read as signed it
        // would turn into -1 and end at the low bound instead of 50.
        QTest::newRow("huge numbers") << R"({"bots":1e300,"max_players":-1e300,"nomad_kills":18446744073709551615})"
                                      << R"({"mode":"conquest","bot_skill":"novice","map_size":"medium","bots":9,"max_players":1,"lava_rate":1.0,"hill_hold":60.0,"hill_grace":15.0,"nomad_tail":10,"nomad_kills":50})";
        // Whole numbers given for the floating-point fields come back with a fraction, so 10 is
        // written as 10.0.
        QTest::newRow("all set")
            << R"({"mode":"kingOfHill","bot_skill":"elite","map_size":"huge","bots":0,"max_players":4,"lava_rate":0.25,"hill_hold":10,"hill_grace":120,"nomad_tail":40,"nomad_kills":1})"
            << R"({"mode":"kingOfHill","bot_skill":"elite","map_size":"huge","bots":0,"max_players":4,"lava_rate":0.25,"hill_hold":10.0,"hill_grace":120.0,"nomad_tail":40,"nomad_kills":1})";
    }
    void fromJson()
    {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        const auto s = HexSettings::fromJson(Json::parse(json.toStdString()));
        QCOMPARE(QString::fromStdString(s.toJson().dump()), expected);
    }

    void emptyObjectIsExactlyDefaults()
    {
        QCOMPARE(HexSettings::fromJson(Json::object()), kDefaultHexSettings);
    }

    // The map size is stricter than the numbers: null or an unknown name falls back to medium, but
    // a number or an array throws, even when the array holds a valid name.
    void nonStringMapSizeIsTypeError()
    {
        QVERIFY_THROWS_EXCEPTION(SettingsTypeError, HexSettings::fromJson(Json::parse(R"({"map_size":3})")));
        QVERIFY_THROWS_EXCEPTION(SettingsTypeError, HexSettings::fromJson(Json::parse(R"({"map_size":["huge"]})")));
    }

    void roundTripOfSanitisedValues()
    {
        for (GameMode m : kGameModes)
            for (HexBotSkill k : kHexBotSkills)
                for (HexMapSize z : kHexMapSizes) {
                    // Fields not named here keep their defaults. All the values are within range,
                    // so fromJson has nothing to clamp. 0.1 and 33.3 have no exact binary form, so
                    // the text must carry enough digits to restore the same double.
                    const HexSettings s = HexSettings{}.copyWith({.mode = m,
                                                                  .botSkill = k,
                                                                  .mapSize = z,
                                                                  .bots = 7,
                                                                  .lavaRate = 0.1,
                                                                  .hillHoldSeconds = 33.3,
                                                                  .nomadKillTarget = 50});
                    QCOMPARE(HexSettings::fromJson(s.toJson()), s);
                    // And through text, as it travels on the wire.
                    QCOMPARE(HexSettings::fromJson(Json::parse(s.toJson().dump())), s);
                }
    }

    // copyWith stores what it is given, even out of range; clamping happens in sanitized, which
    // returns 9 for 40 bots and 0.0 for a lava rate of -3.0.
    void copyWithDoesNotClamp()
    {
        const HexSettings s = kDefaultHexSettings.copyWith({.bots = 40, .lavaRate = -3.0});
        QCOMPARE(s.bots, 40);
        QCOMPARE(s.lavaRate, -3.0);
        QCOMPARE(s.maxPlayers, 8);
        QCOMPARE(s.sanitized().bots, 9);
        QCOMPARE(s.sanitized().lavaRate, 0.0);
    }

    // The default nlohmann object type sorts its keys, which would put bot_skill first. The
    // expected text therefore also requires a Json type that keeps insertion order.
    void keysInTableOrderWithFractions()
    {
        const std::string text = kDefaultHexSettings.toJson().dump();
        QCOMPARE(QString::fromStdString(text),
                 QStringLiteral(R"({"mode":"conquest","bot_skill":"novice","map_size":"medium","bots":5,"max_players":8,"lava_rate":1.0,"hill_hold":60.0,"hill_grace":15.0,"nomad_tail":10,"nomad_kills":10})"));
    }

    // Every row of the mode table is its own: names parse back to the mode, and no two modes share
    // a name, a label, a description or an end line (a copied row would).
    void modeRowsAreDistinct()
    {
        // One set serves all rows and all five text columns, so a label equal to another row's
        // name fails too.
        std::set<std::string_view> seen;
        for (const ModeRow &r : kModeRows) {
            QCOMPARE(gameModeByName(r.name), std::optional<GameMode>(r.mode));
            QCOMPARE(name(r.mode), r.name);
            QCOMPARE(displayName(r.mode), r.label);
            for (std::string_view text : {r.name, r.label, r.description, r.victory, r.defeat}) {
                QVERIFY(!text.empty());
                // insert reports false in second when the text is already there. The std::string
                // copy supplies the terminating zero that a string_view does not promise, so the
                // repeated text can be printed on failure.
                QVERIFY2(seen.insert(text).second, std::string(text).c_str());
            }
            // The defeat line follows the winner's name: "Bo" + " conquered the arena."
            QVERIFY(r.defeat.front() == ' ' && r.defeat.back() == '.');
        }
        // Mode names are case sensitive: "conquest" is known, "Conquest" is not.
        QVERIFY(!gameModeByName("Conquest"));
    }

    // What each mode adds to a room and whether the leagues play it.
    void modeRowsSettingsAndLeagues_data()
    {
        QTest::addColumn<GameMode>("mode");
        QTest::addColumn<unsigned>("settings");
        QTest::addColumn<bool>("league");
        QTest::addColumn<bool>("land");
        // The settings flags are cast to unsigned to match the column type, which QFETCH requires
        // to be the same when reading it back.
        QTest::newRow("conquest") << GameMode::conquest << unsigned(kNoExtraSettings) << true << true;
        QTest::newRow("elimination") << GameMode::elimination << unsigned(kNoExtraSettings) << false << true;
        QTest::newRow("lava") << GameMode::floorIsLava << unsigned(kLavaRate) << true << true;
        QTest::newRow("hill") << GameMode::kingOfHill << unsigned(kHillTimes) << true << true;
        QTest::newRow("nomad") << GameMode::nomad << unsigned(kNomadRules) << true << false;
    }

    void modeRowsSettingsAndLeagues()
    {
        QFETCH(GameMode, mode);
        QFETCH(unsigned, settings);
        QFETCH(bool, league);
        QFETCH(bool, land);
        QCOMPARE(modeRow(mode).settings, settings);
        QCOMPARE(modeRow(mode).land, land);
        QCOMPARE(modeRow(mode).league, league);
        // The league flag and the kLeagueModes list must agree both ways: a mode flagged but not
        // listed fails, and so does one listed but not flagged.
        QCOMPARE(std::find(kLeagueModes.begin(), kLeagueModes.end(), mode) != kLeagueModes.end(), league);
    }

    void namesAndModuleIds()
    {
        // No name at all gives medium, the same result as a null map_size in JSON.
        QCOMPARE(hexMapSizeByName(std::nullopt), HexMapSize::medium);
        QCOMPARE(hexMapSizeByName("huge"), HexMapSize::huge);
        QCOMPARE(std::string(label(HexMapSize::small)), std::string("Small"));
        // toText puts the enum type before the enumerator, while displayName gives the wording for
        // people, such as "Floor is Lava" for floorIsLava.
        QCOMPARE(toText(GameMode::captureFlag), std::string("GameMode.captureFlag"));
        QCOMPARE(toText(HexBotSkill::elite), std::string("HexBotSkill.elite"));
        QCOMPARE(toText(HexMapSize::large), std::string("HexMapSize.large"));
        QCOMPARE(std::string(displayName(GameMode::floorIsLava)), std::string("Floor is Lava"));
        // Without arguments the id uses conquest and novice, the same mode and skill as the
        // default settings.
        QCOMPARE(tessalorModuleId(), std::string("tessalor.conquest.novice"));
        QCOMPARE(moduleId(GameMode::kingOfHill, HexBotSkill::elite), std::string("tessalor.kingOfHill.elite"));
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"

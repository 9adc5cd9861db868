/*
 * Checks that keys resolve to game actions and hex directions, that rebinding a slot moves a key
 * and exposes clashes, and that bindings survive being stored as text. Each test starts from the
 * default bindings and changes its own local copy, so the tests share no state and can run in any
 * order. The storage test compares what is loaded with a set built through setKey, so it relies on
 * the slot behaviour that the rebinding test covers.
 */
#include "app/input/key_bindings.h"
#include "app/storage/preferences.h"

#include <QTemporaryDir>
#include <QTest>

using namespace tessalor;

// Lets HexDir travel in a QVariant, which is how QTest passes the "dir" column from the data
// function to QFETCH.
Q_DECLARE_METATYPE(HexDir)

class TestKeyBindings : public QObject {
    Q_OBJECT

private slots:
    void defaultKeysSteerEveryDirection_data();
    void defaultKeysSteerEveryDirection();
    void rebindingAndConflicts();
    void storedBindingsComeBack_data();
    void storedBindingsComeBack();
};

void TestKeyBindings::defaultKeysSteerEveryDirection_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<HexDir>("dir");
    QTest::newRow("D") << int(Qt::Key_D) << HexDir::e;
    QTest::newRow("Right") << int(Qt::Key_Right) << HexDir::e;
    QTest::newRow("W") << int(Qt::Key_W) << HexDir::ne;
    QTest::newRow("Up") << int(Qt::Key_Up) << HexDir::ne;
    QTest::newRow("Q") << int(Qt::Key_Q) << HexDir::nw;
    QTest::newRow("A") << int(Qt::Key_A) << HexDir::w;
    QTest::newRow("Left") << int(Qt::Key_Left) << HexDir::w;
    QTest::newRow("Z, south-west") << int(Qt::Key_Z) << HexDir::sw;
    QTest::newRow("S") << int(Qt::Key_S) << HexDir::se;
    QTest::newRow("Down") << int(Qt::Key_Down) << HexDir::se;
    QTest::newRow("E, like S") << int(Qt::Key_E) << HexDir::se;
}

void TestKeyBindings::defaultKeysSteerEveryDirection()
{
    QFETCH(int, key);
    QFETCH(HexDir, dir);
    const KeyBindings b = KeyBindings::defaults();
    // The expected value is wrapped in an optional because a key that steers nowhere yields
    // nullopt, not some default direction.
    QCOMPARE(b.directionFor(key), std::optional<HexDir>(dir));
    QVERIFY(!b.hasConflicts());
}

void TestKeyBindings::rebindingAndConflicts()
{
    KeyBindings b = KeyBindings::defaults();
    QCOMPARE(b.actionFor(Qt::Key_Escape), std::optional(GameAction::leave));
    QCOMPARE(b.actionFor(Qt::Key_1), std::optional(GameAction::mine));
    // X has to be free at the start, or the rebinding below would create a conflict instead of a
    // plain move.
    QCOMPARE(b.actionFor(Qt::Key_X), std::nullopt);
    QCOMPARE(b.directionFor(Qt::Key_2), std::nullopt);

    // Moving south-west to X frees Z.
    b.setKey(GameAction::steerSouthWest, 0, Qt::Key_X);
    QCOMPARE(b.directionFor(Qt::Key_X), std::optional(HexDir::sw));
    QCOMPARE(b.actionFor(Qt::Key_Z), std::nullopt);

    // Giving boost the key D as well: both actions name each other, and the earlier one wins.
    b.setKey(GameAction::boost, 1, Qt::Key_D);
    QCOMPARE(b.conflicts(GameAction::boost), std::vector{GameAction::steerEast});
    QCOMPARE(b.conflicts(GameAction::steerEast), std::vector{GameAction::boost});
    QVERIFY(b.conflicts(GameAction::steerWest).empty());
    QVERIFY(b.hasConflicts());
    QCOMPARE(b.actionFor(Qt::Key_D), std::optional(GameAction::steerEast));

    // An emptied slot conflicts with nothing.
    b.setKey(GameAction::boost, 1, 0);
    QVERIFY(!b.hasConflicts());
    // Key code 0 marks an empty slot, so looking it up must not match boost's slot that was just
    // cleared.
    QCOMPARE(b.actionFor(0), std::nullopt);
}

void TestKeyBindings::storedBindingsComeBack_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    const int z = Qt::Key_Z; // the default: an entry that cannot be read keeps it
    QTest::newRow("one key") << QString::number(Qt::Key_X) << int(Qt::Key_X) << 0;
    QTest::newRow("two keys") << QStringLiteral("%1 %2").arg(int(Qt::Key_X)).arg(int(Qt::Key_PageDown))
                              << int(Qt::Key_X) << int(Qt::Key_PageDown);
    // An entry that is present but empty means unbound, unlike a missing entry, which leaves the
    // default keys.
    QTest::newRow("none: the action is unbound") << QString() << 0 << 0;
    QTest::newRow("words") << QStringLiteral("left") << z << 0;
    // 88 and 89 are the codes of X and Y; the whole entry is refused, so its first two numbers are
    // not taken as the slots.
    QTest::newRow("four keys") << QStringLiteral("88 89 90 91") << z << 0;
    QTest::newRow("negative") << QStringLiteral("-5") << z << 0;
}

// What the store holds for an action is read back as it was written; an unreadable entry gives
// the default keys, not a half-read binding.
void TestKeyBindings::storedBindingsComeBack()
{
    QFETCH(QString, stored);
    QFETCH(int, first);
    QFETCH(int, second);
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("p.ini")));
    // The file in the new temporary directory holds nothing yet, so every action falls back to its
    // defaults.
    QCOMPARE(KeyBindings::load(prefs), KeyBindings::defaults());
    QVERIFY(prefs.setString(QStringLiteral("keys_steerSouthWest"), stored));
    KeyBindings expected = KeyBindings::defaults();
    expected.setKey(GameAction::steerSouthWest, 0, first);
    expected.setKey(GameAction::steerSouthWest, 1, second);
    QCOMPARE(KeyBindings::load(prefs), expected);

    // Written and read again, another action's change included.
    expected.setKey(GameAction::pause, 1, Qt::Key_F5);
    QVERIFY(expected.save(prefs));
    // A second Preferences object on the same path reads what save left in the file.
    Preferences again(prefs.filePath());
    QCOMPARE(KeyBindings::load(again), expected);
}

// No widgets or windows are used, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestKeyBindings)
#include "test_key_bindings.moc"

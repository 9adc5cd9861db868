/*
 * Drives a GameScreen and the widgets around it with synthetic keys, mouse events and a clock that
 * the tests move by hand, then checks the match state, the display, the stored preferences and the
 * written records. Harness owns the screen and supplies its hooks: the screen reads the time from
 * Harness, and hands finished records and replays back to it. A typical test builds a Harness,
 * sends input, calls tick() and reads the game or a widget found by object name. Since parts of
 * the display refresh on the sixth tick, many tests run six ticks before they look. Others need no
 * screen and check texts, borders, buttons or panels directly.
 */
#include "app/hud/collapsible_panel.h"
#include "app/hud/dialog_title.h"
#include "app/hud/direction_pad.h"
#include "app/hud/game_over_overlay.h"
#include "app/hud/hex_button.h"
#include "app/hud/hill_hud.h"
#include "app/hud/hud_buttons.h"
#include "app/hud/leave_dialog.h"
#include "app/hud/players_panel.h"
#include "app/hud/players_table.h"
#include "app/storage/preferences.h"
#include "app/match/game_screen.h"
#include "app/audio/sound_engine.h"
#include "app/audio/sound_sink.h"
#include "app/input/key_bindings.h"

#include <QDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

using namespace tessalor;

namespace {

// The base setup: two bots and the human on 30 × 20 cells. Tests change their own copy before
// handing it to Harness, as the screen takes its configuration when it is built.
GameScreenConfig smallMatch(GameMode mode = GameMode::conquest)
{
    GameScreenConfig c;
    c.botCount = 2;
    c.mode = mode;
    c.cols = 30;
    c.rows = 20;
    c.playerName = QStringLiteral("Ada");
    c.difficulty = BotDifficulty::seasoned;
    return c;
}

// A shown screen on a hand-driven clock that keeps every record it writes.
struct Harness {
    // Microseconds, while tick() takes milliseconds. The screen sees time pass only when a test
    // raises this value.
    std::int64_t nowUs = 1'000'000;
    std::vector<MatchRecord> records;
    std::vector<Replay> replays;
    // Declared last and so destroyed first. A screen may still write a record or a replay while it
    // is being destroyed, and the clock and vectors its hooks use must be alive then.
    std::unique_ptr<GameScreen> screen;

    explicit Harness(GameScreenConfig config = smallMatch())
    {
        GameScreenHooks hooks;
        // The hooks capture this, so a Harness has to stay where it was built; after a move they
        // would still point at the old object.
        hooks.wallClockUs = [this] { return nowUs; };
        hooks.recordStats = [this](const MatchRecord &r) { records.push_back(r); };
        hooks.saveReplay = [this](const Replay &r) { replays.push_back(r); };
        // A fixed seed keeps the match from changing between runs.
        hooks.seed = 42;
        screen = std::make_unique<GameScreen>(std::move(config), nullptr, hooks);
        screen->resize(800, 600);
        screen->show();
    }

    // Moves the clock first and then runs one step by hand, so the step sees exactly this
    // interval: tick(16) adds 16,000 µs. The screen's own timer needs a running event loop to
    // fire.
    void tick(int ms)
    {
        nowUs += std::int64_t(ms) * 1000;
        screen->_stepTick();
    }
    // Looked up on each call and not kept, because a restart may put another game behind the
    // screen.
    Player &human() { return *screen->game().human(); }
    // Gives null when no child has that type and object name; a test that relies on the widget
    // checks the pointer or fails on its use.
    template <typename T>
    T *find(const char *name) { return screen->findChild<T *>(QLatin1String(name)); }

    // Sends the event straight to the screen, whatever widget has the focus. Tests about keys
    // typed over a dialog must therefore send them to the dialog's focus widget instead.
    void key(QEvent::Type type, int key, bool repeat = false, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent e(type, key, mods, QString(), repeat);
        QApplication::sendEvent(screen.get(), &e);
    }
    // The button that caused the event is given as the left one throughout; buttons tells which
    // are still held afterwards, so a release passes Qt::NoButton.
    void mouse(QEvent::Type type, QPointF pos, Qt::MouseButtons buttons)
    {
        QMouseEvent e(type, pos, screen->mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(screen.get(), &e);
    }
};

double headingOf(HexDir d) { return angleOf(d); }

} // namespace

// Qt Test runs the private slots in the order of their declaration. initTestCase() comes once
// before them all, and init() comes before each test and again before each row of a data-driven
// one.
class TestGameScreen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void setUpAppliesOptions();
    void directionKeys_data();
    void directionKeys();
    void releasingAnyDirectionKeyStops();
    void keyRepeatIsIgnored();
    void reboundKeysSteerAndPause();
    void matchMomentsAreHeard();
    void mineAndBoostKeys_data();
    void mineAndBoostKeys();
    void displayRefreshesEverySixthTick();
    void escapeTwiceOpensOneDialog();
    void closingTheDialogRestoresPause_data();
    void closingTheDialogRestoresPause();
    void keyLetGoBehindTheDialogStops();
    void pointerClickVersusDrag_data();
    void pointerClickVersusDrag();
    void pressAfterALostReleaseSteers();
    void clickOnDeadCentreKeepsHeading();
    void pressOnDisplayDoesNotSteer();
    void stepLengthIsClamped_data();
    void stepLengthIsClamped();
    void pauseThenResumeAdvancesOneShortStep();
    void cameraChasesHuman();
    void leaveRecordsUnfinishedOnce();
    void gameOverRecordsOnceAndPlayAgainStartsFresh();
    void namesakeBotWinIsRecordedAsLoss();
    void restartButtonStartsNewMatch();
    void playersPanelOrder();
    void hudNeverOverlapsItself_data();
    void hudNeverOverlapsItself();
    void formatDuration_data();
    void formatDuration();
    void victoryMessages_data();
    void victoryMessages();
    void gameOverCardShowsCause();
    void respawnLineSaysWhyAndWhen_data();
    void respawnLineSaysWhyAndWhen();
    void respawnLineShowsWhileDead();
    void keysHintOnTheFirstMatchAndWhilePaused();
    void backgroundPausesUntilThePlayerResumes_data();
    void backgroundPausesUntilThePlayerResumes();
    void hillHudText_data();
    void hillHudText();
    void hexagonBorderGeometry_data();
    void hexagonBorderGeometry();
    void hexagonBorderPaintAndValue();
    void hexButtonShowsEveryChangeOfLook();
    void collapsedPanelStaysCollapsed();
    void dialogCloseButton();
    void replayPlaysTheMatchAsItWasPlayed();

private:
    // Holds the preferences files that init() names; the directory is removed together with the
    // test object.
    QTemporaryDir m_dir;
};

void TestGameScreen::initTestCase()
{
    // Points QStandardPaths at separate test locations, so that a run does not touch the settings
    // and data of the user who starts it.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
}

// Every test starts from an empty preferences file.
void TestGameScreen::init()
{
    // Counts up over the whole run, giving prefs_1.ini, prefs_2.ini and so on. A new name for each
    // test and row means that nothing stored earlier, such as a collapsed panel or a seen hint,
    // can change a later result.
    static int n = 0;
    Preferences::setDefaultFilePath(m_dir.filePath(QStringLiteral("prefs_%1.ini").arg(++n)));
}

void TestGameScreen::setUpAppliesOptions()
{
    // Options of several modes are set together to show that they reach the match whatever mode it
    // runs in.
    GameScreenConfig c = smallMatch(GameMode::floorIsLava);
    c.lavaSpeed = 3.0;
    c.boostInventory = true;
    c.hillHoldSeconds = 20;
    c.nomadKillTarget = 4;
    c.nomadTailLength = 6;
    Harness h(c);
    const HexaGame &g = h.screen->game();
    QVERIFY(g.running);
    QCOMPARE(g.options().lavaRate, 1.0); // clamped
    QVERIFY(g.options().boostInventory);
    QCOMPARE(g.options().hillHoldSeconds, 20.0);
    QCOMPARE(g.options().nomadKillTarget, std::int64_t(4));
    QCOMPARE(g.options().nomadTailLength, std::int64_t(6));
    // Two bots and the human.
    QCOMPARE(int(g.players.size()), 3);
    QVERIFY(h.screen->stepTimer()->isActive());
    // Steps are asked for about 60 times a second and bot decisions about 30 times. The replay
    // test calls both by hand and copies the 33 ms of the bot timer.
    QCOMPARE(h.screen->stepTimer()->interval(), 16);
    QCOMPARE(h.screen->stepTimer()->timerType(), Qt::PreciseTimer);
    QCOMPARE(h.screen->botTimer()->interval(), 33);
    // Some platforms do not activate a window shown by a test. No widget has the focus then, and
    // that is accepted too.
    QVERIFY(h.screen->hasFocus() || QApplication::focusWidget() == nullptr);
}

void TestGameScreen::directionKeys_data()
{
    // Eleven keys for six headings. The headings used here have no straight north or south, so Up
    // goes north-east and Down south-east.
    QTest::addColumn<int>("key");
    QTest::addColumn<HexDir>("dir");
    QTest::newRow("Right") << int(Qt::Key_Right) << HexDir::e;
    QTest::newRow("D") << int(Qt::Key_D) << HexDir::e;
    QTest::newRow("Left") << int(Qt::Key_Left) << HexDir::w;
    QTest::newRow("A") << int(Qt::Key_A) << HexDir::w;
    QTest::newRow("Up") << int(Qt::Key_Up) << HexDir::ne;
    QTest::newRow("W") << int(Qt::Key_W) << HexDir::ne;
    QTest::newRow("Down") << int(Qt::Key_Down) << HexDir::se;
    QTest::newRow("S") << int(Qt::Key_S) << HexDir::se;
    QTest::newRow("Q") << int(Qt::Key_Q) << HexDir::nw;
    QTest::newRow("E steers like S") << int(Qt::Key_E) << HexDir::se;
    QTest::newRow("Z steers south-west") << int(Qt::Key_Z) << HexDir::sw;
}

void TestGameScreen::directionKeys()
{
    QFETCH(int, key);
    QFETCH(HexDir, dir);
    Harness h;
    QVERIFY(!h.human().moving);
    // Built here and not through Harness::key(), because the test reads the event's accepted flag
    // after delivery.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(h.screen.get(), &press);
    QVERIFY(press.isAccepted());
    QVERIFY(h.human().moving);
    QCOMPARE(h.human().targetHeading, headingOf(dir));
}

void TestGameScreen::releasingAnyDirectionKeyStops()
{
    Harness h;
    h.key(QEvent::KeyPress, Qt::Key_D);
    h.key(QEvent::KeyPress, Qt::Key_W);
    QCOMPARE(h.human().targetHeading, headingOf(HexDir::ne));
    // Letting go of one key stops the human even though another is held; steering does not fall
    // back to the remaining key.
    h.key(QEvent::KeyRelease, Qt::Key_D); // W is still held
    QVERIFY(!h.human().moving);
    // Other keys' releases do nothing.
    h.key(QEvent::KeyPress, Qt::Key_A);
    // X has no steering role in the default bindings, so its release must leave the movement begun
    // with A alone.
    h.key(QEvent::KeyRelease, Qt::Key_X);
    QVERIFY(h.human().moving);
}

void TestGameScreen::keyRepeatIsIgnored()
{
    Harness h;
    h.key(QEvent::KeyPress, Qt::Key_Right);
    // The odd heading 1.0 is a marker. If a repeated press counted as a new one, it would be
    // overwritten with the heading of Right; if a repeated release counted, moving would turn
    // false. Some platforms send such release and press pairs while a key is held down.
    h.human().targetHeading = 1.0; // steered elsewhere (say by the pointer) meanwhile
    h.key(QEvent::KeyRelease, Qt::Key_Right, true);
    h.key(QEvent::KeyPress, Qt::Key_Right, true);
    QVERIFY(h.human().moving);
    QCOMPARE(h.human().targetHeading, 1.0);
    // A repeated Escape does not ask to leave either.
    h.key(QEvent::KeyPress, Qt::Key_Escape, true);
    QVERIFY(!h.screen->exitDialogOpen());
}

void TestGameScreen::mineAndBoostKeys_data()
{
    // Digits on the keypad arrive with the same key codes as the main row but carry
    // Qt::KeypadModifier, so a binding that compares modifiers strictly would miss them.
    QTest::addColumn<bool>("keypad");
    QTest::newRow("main row") << false;
    QTest::newRow("keypad") << true;
}

// The keys stored in the preferences are the ones the screen answers to.
void TestGameScreen::reboundKeysSteerAndPause()
{
    KeyBindings keys = KeyBindings::defaults();
    // Slot 0 of the action held Z, so this replaces that key and does not add a second one. That
    // is why Z must go unanswered further down.
    keys.setKey(GameAction::steerSouthWest, 0, Qt::Key_X);
    keys.setKey(GameAction::pause, 0, Qt::Key_F2);
    {
        // The block ends this Preferences object, with the keys saved, before the screen is built
        // on the same file.
        Preferences prefs;
        QVERIFY(keys.save(prefs));
    }
    Harness h;
    h.key(QEvent::KeyPress, Qt::Key_X);
    QVERIFY(h.human().moving);
    QCOMPARE(h.human().targetHeading, headingOf(HexDir::sw));
    h.key(QEvent::KeyRelease, Qt::Key_X);
    QVERIFY(!h.human().moving);
    QKeyEvent z(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier);
    QApplication::sendEvent(h.screen.get(), &z);
    QVERIFY(!z.isAccepted()); // no longer bound
    QVERIFY(!h.screen->game().paused);
    h.key(QEvent::KeyPress, Qt::Key_F2);
    QVERIFY(h.screen->game().paused);
    h.key(QEvent::KeyPress, Qt::Key_F2);
    QVERIFY(!h.screen->game().paused);
}

namespace {

// A sink that makes no sound: it reports a successful start, notes each triggered effect and drops
// volumes, music and levels.
class HeardSink final : public SoundSink {
public:
    // The list is shared because the engine owns the sink and destroys it, while the test reads
    // the list afterwards.
    explicit HeardSink(std::shared_ptr<std::vector<SoundEffect>> heard) : m_heard(std::move(heard)) {}
    bool start() override { return true; }
    void trigger(SoundEffect e, float, float) override { m_heard->push_back(e); }
    void setMusic(MusicTrack) override {}
    void setLevels(float, float, float) override {}

private:
    std::shared_ptr<std::vector<SoundEffect>> m_heard; // written on the audio thread only
};

} // namespace

// What the human does between steps is heard after the next step, once.
void TestGameScreen::matchMomentsAreHeard()
{
    auto heard = std::make_shared<std::vector<SoundEffect>>();
    {
        SoundEngine engine([heard] { return std::make_unique<HeardSink>(heard); });
        // Set before the screen exists, so that the whole match runs with this engine as the
        // current one.
        SoundEngine::setCurrent(&engine);
        Harness h;
        h.tick(16);
        // Grants the mine directly, so that key 1 has something to lay without any play to earn
        // it.
        h.human().minesEarned = 1;
        h.key(QEvent::KeyPress, Qt::Key_1);
        // One step is enough to hear the mine; the further two would show up as a second entry if
        // the same moment were reported again.
        for (int i = 0; i < 3; ++i)
            h.tick(16);
        // Cleared while the engine still lives, so that no pointer to it stays behind. At the
        // closing brace the screen goes first and then the engine, in reverse order of their
        // creation.
        SoundEngine::setCurrent(nullptr);
    } // the engine's end waits for the audio thread
    // The audio thread filled the list, so it is read only now that the thread has ended.
    QCOMPARE(std::count(heard->begin(), heard->end(), SoundEffect::mineLaid), 1);
}

void TestGameScreen::mineAndBoostKeys()
{
    QFETCH(bool, keypad);
    const Qt::KeyboardModifiers mods = keypad ? Qt::KeypadModifier : Qt::NoModifier;
    GameScreenConfig c = smallMatch();
    c.boostInventory = true;
    Harness h(c);
    auto *mineButton = h.find<MineButton>("mineButton");
    auto *boostButton = h.find<BoostButton>("boostButton");
    QVERIFY(mineButton && boostButton);

    // Without a mine: nothing changes.
    h.key(QEvent::KeyPress, Qt::Key_1, false, mods);
    QVERIFY(h.screen->game().mines.empty());

    // Written straight into the player, so the button learns of it at the next display refresh and
    // not at once.
    h.human().minesEarned = 2;
    h.tick(16);
    for (int i = 0; i < 6; ++i)
        h.tick(16); // let the display catch up with the credit
    QCOMPARE(mineButton->available(), std::int64_t(2));
    h.key(QEvent::KeyPress, Qt::Key_1, false, mods);
    QCOMPARE(int(h.screen->game().mines.size()), 1);
    // One mine left of two earned. The key press updates the button itself, without waiting for a
    // periodic refresh.
    QCOMPARE(mineButton->countText(), QStringLiteral("1/2")); // at once, not six ticks later

    QVERIFY(!boostButton->state().lit);
    h.human().storedBoosts = 1;
    h.key(QEvent::KeyPress, Qt::Key_2, false, mods);
    // Using the stored boost sets the full boost time, which the button shows as 15 seconds, and
    // takes the stock from one to zero.
    QCOMPARE(h.human().boostTime, kBoostPerBooster);
    QVERIFY(boostButton->state().lit);
    QCOMPARE(boostButton->state().secondsLeft, 15);
    QCOMPARE(boostButton->state().stored, std::int64_t(0));
}

void TestGameScreen::displayRefreshesEverySixthTick()
{
    Harness h;
    auto *mineButton = h.find<MineButton>("mineButton");
    // This tick and the four in the loop make five, after which the button must still show the old
    // count. The tick after them is the sixth: it refreshes the display and sets the counter back
    // to zero.
    h.tick(16); // the count restarts with the match; one tick in
    h.human().minesEarned = 1;
    for (int i = 0; i < 4; ++i)
        h.tick(16);
    QCOMPARE(mineButton->earned(), std::int64_t(0));
    h.tick(16); // the sixth running tick
    QCOMPARE(mineButton->earned(), std::int64_t(1));
    QCOMPARE(h.screen->tickCounter(), 0);
}

void TestGameScreen::escapeTwiceOpensOneDialog()
{
    Harness h;
    h.key(QEvent::KeyPress, Qt::Key_Escape);
    // Goes to the screen itself although the dialog is open, so the screen has to notice that it
    // is already asking.
    h.key(QEvent::KeyPress, Qt::Key_Escape);
    QCOMPARE(h.screen->findChildren<LeaveGameDialog *>().size(), 1);
    QVERIFY(h.screen->exitDialogOpen());
    QVERIFY(h.screen->game().paused);
    auto *dialog = h.screen->findChild<LeaveGameDialog *>();
    auto *title = dialog->findChild<DialogTitle *>();
    QVERIFY(title);
    QCOMPARE(title->text(), QStringLiteral("Leave game?"));
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("leaveMessage"))->text(),
             QStringLiteral("Your progress in this match will be lost."));
    // True means that the back action was dealt with here and needs no further handling by the
    // caller.
    QVERIFY(h.screen->handleBack()); // the back action asks too, but no second dialog
    QCOMPARE(h.screen->findChildren<LeaveGameDialog *>().size(), 1);
}

void TestGameScreen::closingTheDialogRestoresPause_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("pausedBefore");
    // Three ways to close, each from a running and from a paused match, make six rows.
    for (const char *how : {"close button", "escape", "click outside"}) {
        QTest::addRow("%s, running before", how) << QString::fromLatin1(how) << false;
        QTest::addRow("%s, paused before", how) << QString::fromLatin1(how) << true;
    }
}

void TestGameScreen::closingTheDialogRestoresPause()
{
    QFETCH(QString, how);
    QFETCH(bool, pausedBefore);
    Harness h;
    if (pausedBefore)
        h.find<QAbstractButton>("pauseButton")->click();
    QCOMPARE(h.screen->game().paused, pausedBefore);
    // Opens the dialog directly; the Escape key as a way to it is covered in
    // escapeTwiceOpensOneDialog().
    h.screen->_confirmExit();
    auto *dialog = h.screen->findChild<LeaveGameDialog *>();
    QVERIFY(dialog);
    // An overlay inside the game window over the whole board, not a window of its own.
    QVERIFY(!dialog->isWindow());
    QCOMPARE(dialog->window(), h.screen.get());
    auto *scrim = qobject_cast<QWidget *>(dialog->parent());
    QVERIFY(scrim && scrim->isVisible());
    QCOMPARE(scrim->geometry(), h.screen->rect());
    // The match is paused under the dialog in both cases. Closing must bring back the earlier
    // state and not simply resume, or a match that the player had paused would run on.
    QVERIFY(h.screen->game().paused);

    QSignalSpy closed(h.screen.get(), &GameScreen::closed);
    if (how == QLatin1String("close button")) {
        dialog->findChild<DialogCloseButton *>()->click();
    } else if (how == QLatin1String("escape")) {
        QTest::keyClick(dialog, Qt::Key_Escape);
    } else {
        const QPoint outside(4, 4);
        // Makes sure that the point really hits the scrim; a click inside the dialog would prove
        // nothing about closing it.
        QVERIFY(!dialog->geometry().contains(outside));
        QTest::mouseClick(scrim, Qt::LeftButton, {}, outside);
    }
    QVERIFY(!h.screen->exitDialogOpen());
    QCOMPARE(h.screen->game().paused, pausedBefore);
    // closed() announces that the player leaves the match, so merely dismissing the question must
    // not emit it.
    QCOMPARE(closed.count(), 0);
    // The check is repeated while events run, as the dialog object may outlive the moment it
    // closes.
    QTRY_VERIFY(!h.screen->findChild<LeaveGameDialog *>());
}

// The match waits under the exit dialog, which takes the keys; a direction key let go over it
// must not leave the human steered when play resumes, and keys pressed over it never steer.
void TestGameScreen::keyLetGoBehindTheDialogStops()
{
    Harness h;
    h.key(QEvent::KeyPress, Qt::Key_D);
    h.key(QEvent::KeyPress, Qt::Key_Escape);
    auto *dialog = h.screen->findChild<LeaveGameDialog *>();
    QVERIFY(dialog);
    // QWidget::focusWidget() names the child that holds the focus within this window, even if the
    // window itself is not active. The check shows that the keys below go to the dialog and not to
    // the board.
    QWidget *keys = h.screen->focusWidget();
    QVERIFY(keys == dialog || dialog->isAncestorOf(keys));
    QTest::keyPress(keys, Qt::Key_W);
    // W was pressed over the dialog and must not steer, so the heading is still that of D.
    QCOMPARE(h.human().targetHeading, headingOf(HexDir::e));
    // The dialog receives this release, yet it must reach the steering: otherwise the human would
    // walk on with no key held once the match resumes.
    QTest::keyRelease(keys, Qt::Key_D);
    QVERIFY(!h.human().moving);
    dialog->findChild<DialogCloseButton *>()->click();
    QVERIFY(!h.screen->game().paused);
    // The focus may come back only after events have run.
    QTRY_VERIFY(h.screen->hasFocus());
    h.key(QEvent::KeyPress, Qt::Key_W, true); // still held from over the dialog: repeats only
    QVERIFY(!h.human().moving);
}

void TestGameScreen::pointerClickVersusDrag_data()
{
    QTest::addColumn<QPointF>("moveTo");
    QTest::addColumn<bool>("movingAfterRelease");
    // From the press at (500, 300) this point is 8 px across and 6 px down, so √(64 + 36) = 10 px
    // away: still a click. The other row moves 40 px and counts as a drag.
    QTest::newRow("click, 10 px wobble") << QPointF(508, 306) << true;
    QTest::newRow("drag beyond 18 px") << QPointF(500, 340) << false;
}

void TestGameScreen::pointerClickVersusDrag()
{
    QFETCH(QPointF, moveTo);
    QFETCH(bool, movingAfterRelease);
    Harness h; // 800 × 600: the centre is (400, 300)
    h.mouse(QEvent::MouseButtonPress, QPointF(500, 300), Qt::LeftButton);
    QVERIFY(h.human().moving);
    // The press lies 100 px to the right of the centre and level with it, so the heading is
    // atan2(0, 100) = 0.
    QCOMPARE(h.human().targetHeading, 0.0);
    h.mouse(QEvent::MouseMove, moveTo, Qt::LeftButton);
    // The heading follows the pointer even for a small wobble. The distance decides only what the
    // release does: after a click the human walks on, after a drag it stops.
    QCOMPARE(h.human().targetHeading, std::atan2(moveTo.y() - 300, moveTo.x() - 400));
    h.mouse(QEvent::MouseButtonRelease, moveTo, Qt::NoButton);
    QCOMPARE(h.human().moving, movingAfterRelease);
    QVERIFY(h.screen->hasFocus() || !QApplication::focusWindow());
}

// The release of a drag went elsewhere: the next press steers, and a drag from it stops on release.
void TestGameScreen::pressAfterALostReleaseSteers()
{
    Harness h; // 800 × 600: the centre is (400, 300)
    h.mouse(QEvent::MouseButtonPress, QPointF(500, 300), Qt::LeftButton);
    h.mouse(QEvent::MouseMove, QPointF(500, 360), Qt::LeftButton);
    // Starts a new gesture from this point. If the earlier drag still counted, this press might
    // not steer, or the later distance would be measured from the wrong place.
    h.mouse(QEvent::MouseButtonPress, QPointF(300, 300), Qt::LeftButton); // no release before it
    QVERIFY(h.human().moving);
    // The pointer is 100 px to the left of the centre, so the heading is π.
    QCOMPARE(h.human().targetHeading, std::atan2(0.0, -100.0));
    h.mouse(QEvent::MouseMove, QPointF(300, 240), Qt::LeftButton);
    QCOMPARE(h.human().targetHeading, std::atan2(-60.0, -100.0));
    // The pointer moved 60 px from the second press, beyond the 18 px of a click, so this release
    // ends a drag and stops the human.
    h.mouse(QEvent::MouseButtonRelease, QPointF(300, 240), Qt::NoButton);
    QVERIFY(!h.human().moving);
}

void TestGameScreen::clickOnDeadCentreKeepsHeading()
{
    Harness h;
    const double before = h.human().targetHeading;
    // One pixel right of the centre and one below it, about 1.4 px away. So close to the centre
    // the direction says little, so the press must neither start movement nor turn the human.
    h.mouse(QEvent::MouseButtonPress, QPointF(401, 301), Qt::LeftButton);
    h.mouse(QEvent::MouseButtonRelease, QPointF(401, 301), Qt::NoButton);
    QVERIFY(!h.human().moving);
    QCOMPARE(h.human().targetHeading, before);
}

void TestGameScreen::pressOnDisplayDoesNotSteer()
{
    Harness h;
    auto *rows = h.find<PlayersPanel>("playersPanel");
    QVERIFY(rows && rows->isVisible());
    // Qt hands a mouse event that a child ignores on to its parent. The panel must therefore keep
    // the press, or the screen below would take it as steering.
    QTest::mouseClick(rows, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(!h.human().moving);
    // The board around the display still steers.
    QTest::mouseClick(h.screen.get(), Qt::LeftButton, {}, QPoint(600, 300));
    QVERIFY(h.human().moving);
}

void TestGameScreen::stepLengthIsClamped_data()
{
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<double>("step");
    // A step is held between 8 and 24 ms. The upper bound keeps a stall from turning into one long
    // jump of the match: 400 ms of waiting moves it by 24 ms.
    QTest::newRow("1 ms → 8 ms") << 1 << 0.008;
    QTest::newRow("16 ms") << 16 << 0.016;
    QTest::newRow("a stalled 400 ms → 24 ms") << 400 << 0.024;
}

void TestGameScreen::stepLengthIsClamped()
{
    QFETCH(int, intervalMs);
    QFETCH(double, step);
    Harness h;
    const double before = h.screen->game().elapsed;
    h.tick(intervalMs);
    // The elapsed time is a sum of floating-point steps, so a tiny difference is allowed.
    QVERIFY(std::abs(h.screen->game().elapsed - before - step) < 1e-9);
}

void TestGameScreen::pauseThenResumeAdvancesOneShortStep()
{
    Harness h;
    h.tick(16);
    auto *pause = h.find<HudIconButton>("pauseButton");
    QTest::mouseClick(pause, Qt::LeftButton, {}, pause->rect().center());
    QVERIFY(h.screen->game().paused);
    QCOMPARE(pause->iconCodePoint(), char16_t(0xe037)); // play icon while paused
    const double atPause = h.screen->game().elapsed;
    // Five seconds pass in two ticks while the match is paused, and its clock must not move at
    // all.
    h.tick(3000);
    h.tick(2000);
    QCOMPARE(h.screen->game().elapsed, atPause);
    QTest::mouseClick(pause, Qt::LeftButton, {}, pause->rect().center());
    QVERIFY(!h.screen->game().paused);
    // 10 ms lies within the bounds of a step and so comes through unchanged; waiting time carried
    // over from the pause would show as 24 ms.
    h.tick(10);
    // The ticks while paused moved the clock on: the first step is 10 ms, not a clamped 5 s.
    QVERIFY(std::abs(h.screen->game().elapsed - atPause - 0.010) < 1e-9);
}

void TestGameScreen::cameraChasesHuman()
{
    Harness h;
    const QPointF p = h.human().position;
    // The camera is the offset added to board positions to get screen positions. It starts so that
    // the human stands at the centre of the 800 × 600 screen.
    QCOMPARE(h.screen->camera(), QPointF(400 - p.x(), 300 - p.y()));
    // The visible part of the board, in board coordinates. With the human at (100, 100) the camera
    // is (300, 200), and the rectangle runs from (-300, -200) to (500, 400) with the human in its
    // middle.
    QCOMPARE(h.screen->_viewportRect(), QRectF(-h.screen->camera(), QSizeF(800, 600)));

    // The human stands still (it only moves once steered); shift it and watch the camera follow.
    const QPointF start = h.screen->camera();
    h.human().position += QPointF(40, -20);
    h.tick(16);
    // Moving the human by (40, -20) moves the camera's goal by (-40, 20). Each tick covers a
    // quarter of what remains, so the first one gives (-10, 5).
    QCOMPARE(h.screen->camera(), start + QPointF(-10, 5));
    h.tick(16);
    // (-30, 15) was left, and a quarter of it is (-7.5, 3.75), which makes (-17.5, 8.75) in all.
    QCOMPARE(h.screen->camera(), start + QPointF(-17.5, 8.75));

    h.screen->resize(1000, 700);
    // A resize centres the human at once and does not chase, even though the camera was still on
    // its way.
    QCOMPARE(h.screen->camera(), QPointF(500 - h.human().position.x(), 350 - h.human().position.y()));
}

void TestGameScreen::leaveRecordsUnfinishedOnce()
{
    Harness h;
    h.key(QEvent::KeyPress, Qt::Key_D);
    // 100 ticks of 20 ms lie within the bounds of a step, so nothing is cut off and the match
    // lasts two seconds.
    for (int i = 0; i < 100; ++i)
        h.tick(20); // two seconds of play
    QSignalSpy closed(h.screen.get(), &GameScreen::closed);
    h.key(QEvent::KeyPress, Qt::Key_Escape);
    auto *leave = h.screen->findChild<HexButton *>(QStringLiteral("leaveButton"));
    QVERIFY(leave);
    QTest::mouseClick(leave, Qt::LeftButton, {}, leave->rect().center());
    // Leaving only announces itself here; the owner of the screen decides when to destroy it.
    QCOMPARE(closed.count(), 1);
    QVERIFY(h.screen->game().paused);
    QVERIFY(h.records.empty()); // written when the screen goes

    // Destroying the screen writes the record through the hook, which is why the Harness must
    // outlive its screen.
    h.screen.reset();
    QCOMPARE(int(h.records.size()), 1);
    const MatchRecord &r = h.records.front();
    QVERIFY(!r.finished);
    QVERIFY(!r.won);
    QCOMPARE(r.duration, 2);
    QCOMPARE(r.difficulty, QStringLiteral("seasoned"));
}

void TestGameScreen::gameOverRecordsOnceAndPlayAgainStartsFresh()
{
    Harness h;
    h.tick(16);
    // Used only until the new match below starts, as that may put another game in its place.
    HexaGame &g = h.screen->game();
    // The end is written into the game by hand; the next tick has to notice it, as it would after
    // a real last move.
    g.over = true;
    g.winner = h.human().name;
    g.winnerId = h.human().id;
    h.human().kills = 3;
    h.human().capturedHexes = 40;
    h.human().killScore = 12;
    g.elapsed = 95.4;

    h.tick(16);
    QCOMPARE(int(h.records.size()), 1);
    QVERIFY(h.records[0].finished);
    QVERIFY(h.records[0].won);
    // 95.4 seconds are stored as whole seconds.
    QCOMPARE(h.records[0].duration, 95);
    QCOMPARE(h.records[0].kills, 3);
    QCOMPARE(h.records[0].hexes, 40);
    QCOMPARE(h.records[0].killscore, 12);
    QVERIFY(!h.screen->stepTimer()->isActive());
    QVERIFY(h.screen->gameOverOverlay());
    // The timer has stopped, but a step called by hand must not write the same match a second
    // time.
    h.tick(16);
    QCOMPARE(int(h.records.size()), 1);

    auto *again = h.screen->gameOverOverlay()->findChild<HexButton *>(QStringLiteral("playAgainButton"));
    QVERIFY(again);
    again->click();
    QVERIFY(!h.screen->game().over);
    // Cleared for the new match. If it stayed set, the record expected at the end of this test
    // would be missing.
    QVERIFY(!h.screen->statsRecorded());
    QVERIFY(h.screen->stepTimer()->isActive());
    // The overlay goes with a periodic display refresh, so six ticks are needed to be sure of one.
    for (int i = 0; i < 6; ++i)
        h.tick(16);
    QVERIFY(!h.screen->gameOverOverlay()); // gone with the next periodic rebuild
    QCOMPARE(int(h.records.size()), 1);

    h.screen.reset();
    // The second match was given up by destroying the screen, so it gets its own record, marked as
    // unfinished.
    QCOMPARE(int(h.records.size()), 2);
    QVERIFY(!h.records[1].finished);
}

void TestGameScreen::namesakeBotWinIsRecordedAsLoss()
{
    Harness h;
    HexaGame &g = h.screen->game();
    // The bot now has the human's name, so a result that compared names would count this as a win.
    // The winner's id has to decide.
    g.players[1].name = h.human().name;
    g.over = true;
    g.winner = g.players[1].name;
    g.winnerId = 1;
    h.tick(16);
    QCOMPARE(int(h.records.size()), 1);
    QVERIFY(h.records[0].finished);
    QVERIFY(!h.records[0].won);
    QVERIFY(!h.screen->gameOverOverlay()->won());
}

void TestGameScreen::restartButtonStartsNewMatch()
{
    Harness h;
    for (int i = 0; i < 10; ++i)
        h.tick(16);
    // Kept as an address to compare with. The game behind it may be gone after the restart, so it
    // is not read again.
    const HexaGame *before = &h.screen->game();
    QVERIFY(before->elapsed > 0);
    h.find<QAbstractButton>("restartButton")->click();
    // A new match may live in a new object or reuse the same address, so either a changed address
    // or a reset clock is accepted.
    QVERIFY(&h.screen->game() != before || h.screen->game().elapsed == 0);
    QCOMPARE(h.screen->game().elapsed, 0.0);
    QVERIFY(h.screen->game().running);
    const QPointF p = h.human().position;
    // The camera starts centred on the new position instead of travelling over from the old one.
    QCOMPARE(h.screen->camera(), QPointF(400 - p.x(), 300 - p.y()));
    QVERIFY(h.records.empty()); // the abandoned match is not recorded
}

void TestGameScreen::playersPanelOrder()
{
    // Nomad: by kills, most first, ties in list order.
    HexaGame nomad(MatchOptions{.mode = GameMode::nomad, .cols = 30, .rows = 20, .botDifficulty = BotDifficulty::novice}, QStringLiteral("Ada"), 3, 7);
    // Kills of 1, 3, 3 and 0 must give the order second, third, first and fourth player. The two
    // with three kills stay in list order, so the sort has to be stable.
    nomad.players[0].kills = 1;
    nomad.players[1].kills = 3;
    nomad.players[2].kills = 3;
    nomad.players[3].kills = 0;
    std::vector<PlayerRow> rows = soloPlayersTable(nomad).rows;
    QCOMPARE(rows[0].name, nomad.players[1].name);
    QCOMPARE(rows[1].name, nomad.players[2].name);
    QCOMPARE(rows[2].name, QStringLiteral("Ada"));
    QVERIFY(rows[2].own);
    QVERIFY(!rows[0].own);
    QCOMPARE(rows[0].figure, QStringLiteral("☠3/10"));
    // The figure already shows the kills against the target in this mode, so the separate kills
    // text stays empty.
    QCOMPARE(rows[0].kills, QString());

    // Other modes: by land, largest first; kills do not count.
    HexaGame conquest(MatchOptions{.mode = GameMode::conquest, .cols = 30, .rows = 20, .botDifficulty = BotDifficulty::novice}, QStringLiteral("Ada"), 3, 7);
    // Nine kills for a bot that gets no extra land: it must not rise in the order because of them.
    conquest.players[1].kills = 9;
    int given = 0;
    // Gives the last bot 20 more cells, taking those marked -1, which no player owns. On a board
    // of 600 cells that is about 3.3 percentage points, enough to put it first.
    for (std::int64_t i = 0; i < conquest.board.cellCount() && given < 20; ++i) {
        if (conquest.board.cells[std::size_t(i)] == -1) {
            conquest.board.setOwnerIndex(i, 3);
            ++given;
        }
    }
    rows = soloPlayersTable(conquest).rows;
    QCOMPARE(rows[0].name, conquest.players[3].name);
    const double expected = double(conquest.board.countTerritory(3)) / 600.0 * 100.0;
    QCOMPARE(rows[0].figure, QString::number(expected, 'f', 1) + QLatin1Char('%'));
    // Cuts off the percent sign and compares the numbers, so no row may show more land than the
    // one above it.
    for (std::size_t i = 1; i < rows.size(); ++i)
        QVERIFY(rows[i - 1].figure.chopped(1).toDouble() >= rows[i].figure.chopped(1).toDouble());
    const auto bot1 = std::find_if(rows.begin(), rows.end(), [&](const PlayerRow &r) { return r.name == conquest.players[1].name; });
    QCOMPARE(bot1->figure, landText(double(conquest.board.countTerritory(1)) / 600.0 * 100.0));
    // Here the kills do appear, in their own column beside the land.
    QCOMPARE(bot1->kills, QStringLiteral("☠9"));

    PlayerRow out;
    out.name = QStringLiteral("Nero");
    out.out = true;
    QCOMPARE(PlayersPanel::nameText(out), QStringLiteral("Nero (OUT)"));

    // The panel shows at most ten rows, the own row among them when it falls below.
    PlayersTable many;
    // Fourteen equal rows with the player's own as the last. If the panel simply cut the list
    // after ten, the own row would be lost; it must take the last visible place instead.
    many.rows.assign(14, rows[1]);
    many.rows.back() = rows[0];
    many.rows.back().own = true;
    PlayersPanel board;
    board.setTable(many);
    QCOMPARE(int(board.rows().size()), PlayersPanel::kMaxRows);
    QVERIFY(board.rows().back().own);
    // Only the visible rows are cut; the panel keeps the whole table it was given.
    QCOMPARE(board.table(), many);
}

void TestGameScreen::hudNeverOverlapsItself_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("pad");
    QTest::addColumn<GameMode>("mode");
    // Low and narrow windows with the direction pad leave the least room. King of the hill adds
    // the crown display as one more part to place.
    QTest::newRow("800 × 420, pad") << QSize(800, 420) << true << GameMode::conquest;
    QTest::newRow("480 × 400, pad, hill") << QSize(480, 400) << true << GameMode::kingOfHill;
    QTest::newRow("480 × 400, no pad") << QSize(480, 400) << false << GameMode::conquest;
    QTest::newRow("1280 × 800, pad, hill") << QSize(1280, 800) << true << GameMode::kingOfHill;
}

void TestGameScreen::hudNeverOverlapsItself()
{
    QFETCH(QSize, size);
    QFETCH(bool, pad);
    QFETCH(GameMode, mode);
    GameScreenConfig c = smallMatch(mode);
    c.botCount = 9; // the longest players panel
    c.directionPad = pad;
    Harness h(c);
    h.screen->resize(size);
    // Layout changes arrive as posted events, which plain ticks do not deliver. Several rounds are
    // run because one change of size can cause the next.
    for (int i = 0; i < 5; ++i) {
        h.tick(16);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    auto *players = h.screen->findChild<CollapsiblePanel *>(QStringLiteral("hud_players_collapsed"));
    QVERIFY(players);
    std::vector<QWidget *> parts{players, h.screen->findChild<CollapsiblePanel *>(QStringLiteral("hud_map_collapsed")),
                                 h.find<QWidget>("exitButton"), h.find<QWidget>("pauseButton"),
                                 h.find<QWidget>("restartButton"), h.find<QWidget>("mineButton"),
                                 h.find<QWidget>("boostButton")};
    // Shown only in some modes, so it joins the check when it is present and visible within the
    // screen.
    if (auto *hill = h.screen->findChild<HillHud *>(); hill && hill->isVisibleTo(h.screen.get()))
        parts.push_back(hill);
    if (pad)
        parts.push_back(h.screen->directionPad());
    for (QWidget *part : parts) {
        QVERIFY(part);
        // geometry() is given in the parent's coordinates, so this check and the one between pairs
        // rely on the parts being direct children of the screen.
        QVERIFY2(h.screen->rect().contains(part->geometry()), qPrintable(part->objectName()));
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Starts after i, so each pair is compared once and no part with itself.
        for (std::size_t j = i + 1; j < parts.size(); ++j) {
            QVERIFY2(!parts[i]->geometry().intersects(parts[j]->geometry()),
                     qPrintable(QStringLiteral("%1 covers %2").arg(parts[i]->objectName(), parts[j]->objectName())));
        }
    }
    // The panel still shows the human's own row, however few rows fit.
    const auto &rows = h.screen->findChild<PlayersPanel *>()->rows();
    QVERIFY(!rows.empty());
    QVERIFY(std::any_of(rows.begin(), rows.end(), [](const PlayerRow &r) { return r.own; }));
}

void TestGameScreen::formatDuration_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    // The time is rounded to whole seconds before it is split: 3725 is one hour, two minutes and
    // five seconds. Hours appear only when there are any, and minutes get a leading zero only
    // behind them.
    QTest::newRow("3725.4 s") << 3725.4 << "1:02:05";
    QTest::newRow("59.5 s rounds up") << 59.5 << "1:00";
    QTest::newRow("7 s") << 7.0 << "0:07";
    QTest::newRow("750 s") << 750.0 << "12:30";
    QTest::newRow("3729 s") << 3729.0 << "1:02:09";
    QTest::newRow("0.4 s") << 0.4 << "0:00";
    // Rounding first gives 3600 and so a full hour; rounding after the split could give 59:60.
    QTest::newRow("3599.5 s becomes an hour") << 3599.5 << "1:00:00";
}

void TestGameScreen::formatDuration()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    // The slot has the same name and hides the free function, so the namespace has to be written
    // out.
    QCOMPARE(tessalor::formatDuration(seconds), text);
}

void TestGameScreen::victoryMessages_data()
{
    QTest::addColumn<GameMode>("mode");
    QTest::addColumn<bool>("won");
    QTest::addColumn<QString>("winner");
    QTest::addColumn<QString>("message");
    QTest::newRow("conquest won") << GameMode::conquest << true << "Ada" << "You out-conquered every rival and own the map!";
    QTest::newRow("elimination lost") << GameMode::elimination << false << "Nero" << "Nero was the last one standing.";
    QTest::newRow("flag lost") << GameMode::captureFlag << false << "Nero"
                               << "Nero captured the last flag and claimed the arena.";
    QTest::newRow("lava won") << GameMode::floorIsLava << true << "Ada"
                              << "All your rivals drank the lava. You alone remain on solid ground!";
    QTest::newRow("hill lost") << GameMode::kingOfHill << false << "Nero" << "Nero held the crown and took the throne.";
    QTest::newRow("nomad won") << GameMode::nomad << true << "Ada" << "No land, no mercy — you out-hunted them all!";
    // A null winner stands for a match that nobody won and has a message of its own.
    QTest::newRow("lost, nobody won") << GameMode::nomad << false << QString()
                                      << "No one made it out — the arena stands empty.";
}

void TestGameScreen::victoryMessages()
{
    QFETCH(GameMode, mode);
    QFETCH(bool, won);
    QFETCH(QString, winner);
    QFETCH(QString, message);
    // The table cannot hold an empty optional easily, so a null string is turned into one here.
    const std::optional<QString> w = winner.isNull() ? std::nullopt : std::optional<QString>(winner);
    QCOMPARE(victoryMessage(mode, won, w), message);
}

void TestGameScreen::gameOverCardShowsCause()
{
    HexaGame g(MatchOptions{.mode = GameMode::elimination, .cols = 30, .rows = 20, .botDifficulty = BotDifficulty::novice}, QStringLiteral("Ada"), 2, 3);
    g.over = true;
    g.winner = g.players[1].name;
    g.winnerId = 1;
    g.elapsed = 750;
    g.players[0].deathCause = QStringLiteral("Cut by Nero");
    // Builds the card from a match alone, without a screen, so the test can change the match and
    // look at the new result.
    const auto card = [](const HexaGame &match) {
        return std::make_unique<GameOverOverlay>(match.mode(), humanWon(match), match.winner, soloGameOverDetails(match));
    };
    const auto lost = card(g);
    QVERIFY(!lost->won());
    QCOMPARE(lost->findChild<QLabel *>(QStringLiteral("gameOverTitle"))->text(), QStringLiteral("Defeat"));
    QCOMPARE(lost->findChild<QLabel *>(QStringLiteral("gameOverDuration"))->text(), QStringLiteral("Match duration: 12:30"));
    QCOMPARE(lost->findChild<QLabel *>(QStringLiteral("gameOverCause"))->text(), QStringLiteral("Cause: Cut by Nero"));
    QVERIFY(lost->findChild<HexButton *>(QStringLiteral("playAgainButton")));

    // A bot called like the player winning is still a defeat.
    g.players[1].name = QStringLiteral("Ada");
    g.winner = QStringLiteral("Ada");
    QVERIFY(!humanWon(g));
    QVERIFY(!card(g)->won());
    // Id 0 is the human. With both names equal, this one change turns defeat into victory.
    g.winnerId = 0;
    const auto won = card(g);
    QVERIFY(won->won());
    QCOMPARE(won->findChild<QLabel *>(QStringLiteral("gameOverTitle"))->text(), QStringLiteral("Victory!"));
    // The player still has a cause of death from before, but a winning card does not show it.
    QVERIFY(!won->findChild<QLabel *>(QStringLiteral("gameOverCause")));
    QSignalSpy menu(won.get(), &GameOverOverlay::menu);
    QSignalSpy again(won.get(), &GameOverOverlay::playAgain);
    won->findChild<HexButton *>(QStringLiteral("menuButton"))->click();
    QCOMPARE(menu.count(), 1);
    QCOMPARE(again.count(), 0);
}

void TestGameScreen::respawnLineSaysWhyAndWhen_data()
{
    QTest::addColumn<QString>("cause"); // %1: the victim, %2: the killer, as the match words it
    QTest::addColumn<double>("waited");
    QTest::addColumn<QString>("expected"); // %1: the killer
    // The match's wording is turned into a short phrase for the player. The seconds are whole:
    // after 0.7 s the line still says 2, after 1.2 s it says 1.
    QTest::newRow("tail cut") << "%1's tail crossed by %2" << 0.0 << "Cut by %1 — back in 2 s";
    QTest::newRow("encircled, later") << "encircled by %2" << 0.7 << "Encircled by %1 — back in 2 s";
    QTest::newRow("mine, last second") << "%1 hit a landmine by %2" << 1.2 << "Mined by %1 — back in 1 s";
    // A cause that names no known player gives the plain "Down" without a killer.
    QTest::newRow("unknown killer") << "lost by nobody" << 0.0 << "Down — back in 2 s";
}

void TestGameScreen::respawnLineSaysWhyAndWhen()
{
    QFETCH(QString, cause);
    QFETCH(double, waited);
    QFETCH(QString, expected);
    HexaGame g(MatchOptions{.mode = GameMode::conquest, .cols = 30, .rows = 20, .botDifficulty = BotDifficulty::novice},
               QStringLiteral("Ada"), 2, 3);
    Player &you = g.players[0];
    Player &killer = g.players[1];
    g.players[2].name = QStringLiteral("Stand"); // a name that is the start of another's
    // The cause then reads "Ada's tail crossed by Stand by Nero". A search that took the first
    // name that fits would answer "Cut by Stand".
    killer.name = QStringLiteral("Stand by Nero");
    QVERIFY(respawnLine(g, you).isEmpty()); // alive
    // The placeholders are replaced by name and not with arg(), which fills the lowest number
    // present: in a row with only %2, the victim's name would land in the killer's place.
    g.kill(you, killer, QString(cause).replace(QLatin1String("%1"), you.name).replace(QLatin1String("%2"), killer.name));
    QVERIFY(!you.alive);
    // Shortens the wait directly instead of stepping the match.
    you.respawnTimer -= waited;
    // The row for an unknown killer has no placeholder, and arg() then returns the text unchanged.
    QCOMPARE(respawnLine(g, you), expected.arg(killer.name));
    g.over = true;
    QVERIFY(respawnLine(g, you).isEmpty());
    g.over = false;
    you.eliminated = true;
    QVERIFY(respawnLine(g, you).isEmpty()); // out for good: the game-over card says it
}

void TestGameScreen::respawnLineShowsWhileDead()
{
    Harness h(smallMatch());
    h.screen->resize(1000, 700);
    auto *line = h.find<QLabel>("respawnLine");
    QVERIFY(line);
    // Six ticks cover one display refresh; a living player must not see the line after it.
    for (int i = 0; i < 6; ++i)
        h.tick(16);
    QVERIFY(!line->isVisible());
    Player &killer = h.screen->game().players[1];
    // The cause has to follow the match's own wording with the names in it, because the line is
    // worked out from this text.
    h.screen->game().kill(h.human(), killer, QStringLiteral("Ada's tail crossed by ") + killer.name);
    for (int i = 0; i < 6; ++i)
        h.tick(16);
    QVERIFY(line->isVisible());
    QCOMPARE(line->text(), QStringLiteral("Cut by %1 — back in 2 s").arg(killer.name));
    for (const char *panel : {"hud_players_collapsed", "hud_map_collapsed"})
        QVERIFY(!line->geometry().intersects(h.screen->findChild<QWidget *>(QLatin1String(panel))->geometry()));
    // At most 200 × 16 ms = 3.2 s of play, longer than the announced wait. The bound keeps the
    // test from hanging if the player does not come back.
    for (int i = 0; i < 200 && !h.human().alive; ++i)
        h.tick(16);
    QVERIFY(h.human().alive);
    for (int i = 0; i < 6; ++i)
        h.tick(16);
    QVERIFY(!line->isVisible());
}

void TestGameScreen::keysHintOnTheFirstMatchAndWhilePaused()
{
    // isHidden() asks whether the label itself was hidden, regardless of whether its window is on
    // the screen.
    auto hintShown = [](Harness &h) { return !h.find<QLabel>("keysHint")->isHidden(); };
    {
        // The block ends the first screen before the second one is built on the same preferences
        // file.
        Harness first;
        first.tick(16);
        QVERIFY(hintShown(first));
        const QString text = first.find<QLabel>("keysHint")->text();
        for (const char *key : {"arrows", "W A S D Q E", "1", "2", "Esc"})
            QVERIFY2(text.contains(QLatin1String(key)), key);
        // 24 ms is the longest step a tick can make, so this reaches the time limit in the fewest
        // ticks.
        while (first.screen->game().elapsed < GameScreen::kKeysHintSeconds)
            first.tick(24);
        for (int i = 0; i < 6; ++i)
            first.tick(16);
        QVERIFY(!hintShown(first));
    }
    // The first match has stored that the hint was seen. The file name changes only between tests,
    // so the second screen below finds it.
    QCOMPARE(Preferences().getBool(QStringLiteral("keys_hint_seen")), std::optional<bool>(true));
    Harness later;
    for (int i = 0; i < 6; ++i)
        later.tick(16);
    QVERIFY(!hintShown(later)); // learnt once
    later.find<QAbstractButton>("pauseButton")->click();
    // No tick comes between the click and this check, so pausing must show the hint at once.
    QVERIFY(hintShown(later)); // the pause shows the keys again
    later.find<QAbstractButton>("pauseButton")->click();
    QVERIFY(!hintShown(later));
}

void TestGameScreen::backgroundPausesUntilThePlayerResumes_data()
{
    QTest::addColumn<bool>("minimise");
    QTest::newRow("focus lost") << false;
    QTest::newRow("minimised") << true;
}

void TestGameScreen::backgroundPausesUntilThePlayerResumes()
{
    QFETCH(bool, minimise);
    Harness h;
    QVERIFY(!h.screen->game().paused);
    if (minimise) {
        h.screen->setWindowState(Qt::WindowMinimized);
    } else {
        // Sent directly, so the test does not depend on a window manager that really moves the
        // focus.
        QEvent off(QEvent::WindowDeactivate);
        QApplication::sendEvent(h.screen.get(), &off);
    }
    QVERIFY(h.screen->game().paused);
    const double elapsed = h.screen->game().elapsed;
    if (minimise) {
        h.screen->setWindowState(Qt::WindowNoState);
    } else {
        QEvent on(QEvent::WindowActivate);
        QApplication::sendEvent(h.screen.get(), &on);
    }
    h.tick(16);
    QVERIFY(h.screen->game().paused); // coming back does not resume by itself
    // A tick went by after the return, and the match clock has still not moved.
    QCOMPARE(h.screen->game().elapsed, elapsed);
    // Leaving the exit dialog open and closing it keeps the pause too.
    h.screen->_confirmExit();
    // Rejecting the dialog restores the state from before it opened, and that was paused.
    h.screen->findChild<LeaveGameDialog *>()->reject();
    QVERIFY(h.screen->game().paused);
    h.find<QAbstractButton>("pauseButton")->click();
    QVERIFY(!h.screen->game().paused);
    h.tick(16);
    QVERIFY(h.screen->game().elapsed > elapsed);
}

void TestGameScreen::hillHudText_data()
{
    QTest::addColumn<QString>("holder");
    QTest::addColumn<bool>("isYou");
    QTest::addColumn<double>("held");
    QTest::addColumn<double>("grace");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("progress");
    // Seconds are rounded up, so 6.2 s left reads 7 and a running countdown does not show 0 too
    // early.
    QTest::newRow("locked") << QString() << false << 0.0 << 6.2 << "Crown unlocks in 7s" << 0.0;
    QTest::newRow("up for grabs") << QString() << false << 0.0 << 0.0 << "Crown up for grabs" << 0.0;
    // 60 − 47.5 = 12.5 seconds are missing, shown as 13.
    QTest::newRow("you hold") << "Ada" << true << 47.5 << 0.0 << "You hold the crown — 13s" << 47.5 / 60;
    QTest::newRow("rival holds") << "Nero" << false << 10.0 << 0.0 << "Nero holds — 50s" << 10.0 / 60;
    // Held for longer than the target: the seconds stop at 0 and the progress at 1, instead of
    // going to −15 and 1.25.
    QTest::newRow("overheld") << "Nero" << false << 75.0 << 0.0 << "Nero holds — 0s" << 1.0;
}

void TestGameScreen::hillHudText()
{
    QFETCH(QString, holder);
    QFETCH(bool, isYou);
    QFETCH(double, held);
    QFETCH(double, grace);
    QFETCH(QString, text);
    QFETCH(double, progress);
    HillHudState s;
    // A null name means that nobody holds the crown; name and colour then stay unset.
    if (!holder.isNull()) {
        s.holderName = holder;
        s.holderColour = QColor(Qt::blue);
    }
    s.isYou = isYou;
    s.holdTime = held;
    s.holdTarget = 60;
    s.graceLeft = grace;
    QCOMPARE(s.text(), text);
    QCOMPARE(s.progress(), progress);
    // The holder's colour, or a fixed one while there is no holder.
    QCOMPARE(s.colour(), holder.isNull() ? QColor::fromRgba(0xFFFFD54F) : QColor(Qt::blue));
}

void TestGameScreen::hexagonBorderGeometry_data()
{
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<double>("k");
    // The corner inset is the smaller of half the height and 45 % of the width: min(20, 90) = 20
    // here, and min(20, 9) = 9 in the next row. Below half the width the slants cannot meet, so
    // the narrow shape keeps a top edge of 2 px.
    QTest::newRow("wide: half the height") << QRectF(10, 20, 200, 40) << 20.0;
    QTest::newRow("narrow: 45 % of the width") << QRectF(0, 0, 20, 40) << 9.0;
}

void TestGameScreen::hexagonBorderGeometry()
{
    QFETCH(QRectF, rect);
    QFETCH(double, k);
    const QPolygonF hex = HexagonButtonBorder::hexagon(rect);
    const double cy = rect.center().y();
    // The points run clockwise from the upper left corner. The comparison includes their order, so
    // the same shape with another starting point would fail.
    const QPolygonF expected{{rect.left() + k, rect.top()},     {rect.right() - k, rect.top()},
                             {rect.right(), cy},                {rect.right() - k, rect.bottom()},
                             {rect.left() + k, rect.bottom()},  {rect.left(), cy}};
    QCOMPARE(hex, expected);
}

void TestGameScreen::hexagonBorderPaintAndValue()
{
    const BorderSide red{QColor(Qt::red), 4.0};
    const HexagonButtonBorder border(red);
    const QRectF r(0, 0, 120, 40);
    // Inner path: the rectangle shrunk by the side's width on every side.
    QCOMPARE(border.innerPath(r).boundingRect(), QRectF(4, 4, 112, 32));
    QCOMPARE(border.outerPath(r).boundingRect(), r);

    const auto render = [&](const HexagonButtonBorder &b) {
        QImage img(120, 40, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels, so it is cleared before painting; otherwise the
        // comparisons with the blank image would mean nothing.
        img.fill(Qt::transparent);
        QPainter p(&img);
        b.paint(p, r);
        return img;
    };
    // The stroke runs half its width inside the outline: the top edge is red at y = 1..3.
    QCOMPARE(render(border).pixelColor(60, 2), QColor(Qt::red));
    // The middle stays transparent: the border paints its stroke and no filling.
    QCOMPARE(render(border).pixelColor(60, 20).alpha(), 0);
    QImage blank(120, 40, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    // A side without a style and one of width zero must leave the picture untouched, and not draw
    // a hairline as a pen of width zero would.
    QCOMPARE(render(HexagonButtonBorder(BorderSide::none())), blank);
    QCOMPARE(render(HexagonButtonBorder(BorderSide{QColor(Qt::red), 0.0})), blank);

    QCOMPARE(border.scale(0.5).side().width, 2.0);
    // Scaling to nothing also turns the style off and does not merely leave a side of width zero.
    QCOMPARE(border.scale(0).side().style, BorderSide::Style::none);
    QVERIFY(border.copyWith(BorderSide{QColor(Qt::red), 4.0}) == border);
    QVERIFY(!(border.copyWith(BorderSide{QColor(Qt::green), 4.0}) == border));
    // Without an argument copyWith() keeps the side. Equal borders must have equal hashes, or they
    // could not serve as keys.
    QCOMPARE(qHash(border.copyWith()), qHash(border));
}

void TestGameScreen::hexButtonShowsEveryChangeOfLook()
{
    // Buttons keep their picture between repaints; a new text, a press, a new border or being
    // disabled must still show at once.
    HexButton b(QStringLiteral("START"));
    b.resize(200, 44);
    // grab() renders the button although it has not been shown.
    const QImage start = b.grab().toImage();
    b.setText(QStringLiteral("SINGLE PLAYER"));
    const QImage renamed = b.grab().toImage();
    QVERIFY(renamed != start);
    b.setDown(true);
    QVERIFY(b.grab().toImage() != renamed);
    b.setDown(false);
    // Letting go must bring back the very same picture, so the kept one may not hold on to the
    // pressed look.
    QCOMPARE(b.grab().toImage(), renamed);
    b.setBorder(HexagonButtonBorder(BorderSide{QColor(Qt::white), 2}));
    const QImage bordered = b.grab().toImage();
    QVERIFY(bordered != renamed);
    b.setEnabled(false);
    QVERIFY(b.grab().toImage() != bordered);
}

void TestGameScreen::collapsedPanelStaysCollapsed()
{
    {
        // The first argument is the preferences key for the collapsed state. The screen's own
        // panels are found by the same text as their object name.
        CollapsiblePanel panel(QStringLiteral("hud_map_collapsed"), 0xe55b, QStringLiteral("Map"), new QLabel("x"));
        // With nothing stored for the key, the panel starts open.
        QVERIFY(!panel.collapsed());
        const QSize open = panel.size();
        QTest::mouseClick(panel.header(), Qt::LeftButton);
        QVERIFY(panel.collapsed());
        QVERIFY(panel.animating());
        // The height changes gradually, so it is measured only after the animation has ended.
        QTRY_VERIFY(!panel.animating());
        QCOMPARE(panel.size().height(), CollapsiblePanel::kHeaderHeight);
        QVERIFY(panel.size().height() < open.height());
        QCOMPARE(Preferences().getBool(QStringLiteral("hud_map_collapsed")), std::optional<bool>(true));
    }
    // A new match (or the online screen) shows a panel under the same key: still collapsed.
    Harness h;
    auto *mapPanel = h.screen->findChild<CollapsiblePanel *>(QStringLiteral("hud_map_collapsed"));
    auto *playersPanel = h.screen->findChild<CollapsiblePanel *>(QStringLiteral("hud_players_collapsed"));
    QVERIFY(mapPanel && playersPanel);
    QVERIFY(mapPanel->collapsed());
    // The stored state belongs to one key, so collapsing the map leaves the players panel open.
    QVERIFY(!playersPanel->collapsed());
    QVERIFY(!mapPanel->child()->isVisible());
    // No waiting here: a panel built from a stored state has its final height at once.
    QCOMPARE(mapPanel->height(), CollapsiblePanel::kHeaderHeight);
    // The open panel has room for every row, though its rows were filled before it was shown.
    QVERIFY(playersPanel->height() >= CollapsiblePanel::kHeaderHeight + playersPanel->child()->sizeHint().height());
    QCOMPARE(playersPanel->child()->height(), playersPanel->child()->sizeHint().height());
    // Three players, with at least 22 px for each row.
    QVERIFY(playersPanel->child()->sizeHint().height() >= 3 * 22);
}

void TestGameScreen::dialogCloseButton()
{
    QDialog dialog;
    auto *title = new DialogTitle(QStringLiteral("Report Nero"), 16.0, false, &dialog);
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    // open() shows the dialog and returns at once, so the test can go on clicking; exec() would
    // wait here until the dialog closes.
    dialog.open();
    QCOMPARE(title->closeButton()->toolTip(), QStringLiteral("Close"));
    QTest::mouseClick(title->closeButton(), Qt::LeftButton);
    QCOMPARE(rejected.count(), 0); // disabled while busy
    QVERIFY(dialog.isVisible());
    title->setCloseEnabled(true);
    QTest::mouseClick(title->closeButton(), Qt::LeftButton);
    QCOMPARE(rejected.count(), 1);
    QVERIFY(!dialog.isVisible());
}

// Keys, pointer, pad-free steering, mines, boosts, a pause and an uneven clock, then the player
// leaves: the saved replay ends on the very match the screen showed.
void TestGameScreen::replayPlaysTheMatchAsItWasPlayed()
{
    Harness h;
    // The time up to which bot ticks have been given, counted apart from the screen's clock.
    std::int64_t wallUs = h.nowUs;
    const auto play = [&](int steps) {
        for (int i = 0; i < steps; ++i) {
            // The steps last 16.4, 17.1 and 17.8 ms in turn. A replay that stored whole
            // milliseconds would drift away from the match.
            h.nowUs += 16'400 + (i % 3) * 700; // not whole milliseconds
            h.screen->_stepTick();
            // Gives the bots each tick of 33 ms that has fallen due, as their timer would. Called
            // by hand after the step, the order of steps and bot ticks is the same in each run.
            for (; wallUs + 33'000 <= h.nowUs; wallUs += 33'000)
                h.screen->_botTick();
        }
    };
    h.key(QEvent::KeyPress, Qt::Key_D);
    play(40);
    h.key(QEvent::KeyRelease, Qt::Key_D);
    h.key(QEvent::KeyPress, Qt::Key_W);
    play(30);
    h.key(QEvent::KeyPress, Qt::Key_1);
    h.key(QEvent::KeyPress, Qt::Key_2);
    h.mouse(QEvent::MouseButtonPress, QPointF(100, 500), Qt::LeftButton);
    h.mouse(QEvent::MouseMove, QPointF(120, 80), Qt::LeftButton);
    play(50);
    h.mouse(QEvent::MouseButtonRelease, QPointF(120, 80), Qt::NoButton);
    auto *pause = h.find<QAbstractButton>("pauseButton");
    QVERIFY(pause);
    pause->click();
    // The clock and the bot ticks go on during the pause, so the replay has to hold the pause
    // correctly as well.
    play(10);
    pause->click();
    play(200);
    // Taken before the screen is destroyed, because the game goes with it. The checksum stands for
    // the state of the whole match.
    const std::uint32_t shown = matchChecksum(h.screen->game());
    const double elapsed = h.screen->game().elapsed;
    // The replay reaches the Harness through its hook when the screen goes.
    h.screen.reset();

    QCOMPARE(int(h.replays.size()), 1);
    // Goes through the file format and back, so anything lost in encoding shows up in the
    // comparison; a failed decode gives an empty result.
    const auto file = ReplayFile::decode(ReplayFile::encode(h.replays.front()));
    QVERIFY(file);
    ReplayPlayer player(*file);
    player.advance(player.length());
    QVERIFY(!player.diverged());
    // QCOMPARE allows doubles a small relative difference, so the checksum below is the stricter
    // check.
    QCOMPARE(player.game().elapsed, elapsed);
    QCOMPARE(matchChecksum(player.game()), shown);
}

// Creates a QApplication, which the widgets in these tests need, before it runs them.
QTEST_MAIN(TestGameScreen)
#include "test_game_screen.moc"

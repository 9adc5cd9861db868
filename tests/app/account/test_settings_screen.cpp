// The settings screen and the moderation screen, against the scripted account server on
// 127.0.0.1.

#include "app/hud/hex_button.h"
#include "app/hud/screen_parts.h"
#include "app/storage/preferences.h"
#include "app/account/admin_reports_screen.h"
#include "app/home/main_menu.h"
#include "app/shell/navigator.h"
#include "app/shell/notice.h"
#include "app/account/settings_screen.h"
#include "app/account/settings_keys_section.h"
#include "app/account/settings_sections.h"
#include "app/input/key_bindings.h"
#include "app/audio/sound_settings.h"
#include "app/paint/player_palette.h"
#include "app/net/test_account_server.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace tessalor;
using testing::run;
using testing::ScriptedServer;

namespace {

// The time limit handed to each Account these tests build.
constexpr std::chrono::milliseconds kShortLimit{2000};
const QByteArray kAnn = R"({"id":"p1","display_name":"Ann"})";

// Wraps records that are already joined by commas; items({}) gives {"items":[]}, an empty list.
QByteArray items(const QByteArray &records) { return R"({"items":[)" + records + "]}"; }

// The extra text is pasted straight after the "handled" value, so it has to begin with a comma.
// The three-argument arg() replaces all markers in one pass, so a percent sign inside the extra
// text is left alone.
QByteArray report(const QString &id, bool handled, const QString &extra = {})
{
    return QStringLiteral(R"({"id":"%1","by_name":"Bob","about_name":"Cy","reason":"spam","handled":%2%3})")
        .arg(id, handled ? QStringLiteral("true") : QStringLiteral("false"), extra)
        .toUtf8();
}

} // namespace

// Each test gets its own scripted server and preferences file from init(). Replies are queued with
// script() before the action that asks for them and are used up in that order, so a test scripts
// one reply for each request it expects. Tests that look at notices or at screens opened on top
// put the screen into a Navigator; the others show it alone.
class TestSettingsScreen : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void signedOutSaveFollowsTheSwitches();
    void nameEditsAndDirty_data();
    void nameEditsAndDirty();
    void sectionsByRole_data();
    void sectionsByRole();
    void saveWritesInOrderAndKeepsEditsOnFailure();
    void soundAndColoursAreSavedAndTakenUp();
    void keysRebindShowConflictsResetAndPersist();
    void deleteDialogNeedsTheSwitch();
    void deleteFailureKeepsTheSession();
    void menuOpensTheSettings();

    void reportAge_data();
    void reportAge();
    void reportMetaLine_data();
    void reportMetaLine();
    void reportsFilterReloads();
    void reportCardsShowWhatIsPresent();
    void reportsErrorAndEmptyStates();
    void markHandledReloadsOrSaysWhy();

private:
    std::unique_ptr<Account> signedOut();
    std::unique_ptr<Account> signedIn(bool admin = false);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_prefsFile;
    std::unique_ptr<ScriptedServer> m_server;
};

void TestSettingsScreen::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_prefsFile = m_dir->filePath(QStringLiteral("tessalor.ini"));
    // A Preferences object made without a path now uses the same file that signedOut() hands to
    // the account, so tests can read back what a screen saved.
    Preferences::setDefaultFilePath(m_prefsFile);
    m_server = std::make_unique<ScriptedServer>();
}

// The accounts and screens are locals of the test functions and are gone by now, so nothing still
// talks to the server when it is removed.
void TestSettingsScreen::cleanup()
{
    m_server.reset();
    m_dir.reset();
}

// Builds an account without a session and without scripting a reply; signedIn() starts from it
// too.
std::unique_ptr<Account> TestSettingsScreen::signedOut()
{
    return std::make_unique<Account>(m_server->apiRoot(), kShortLimit, m_prefsFile);
}

// Signed in through the browser flow, which asks for the role.
std::unique_ptr<Account> TestSettingsScreen::signedIn(bool admin)
{
    auto account = signedOut();
    // Signing in takes two replies in this order: the user with the role, then the list of
    // profiles that supplies the name "Ann".
    m_server->script(200, QByteArray(R"({"id":"u1","email":"ann@example.org","role":")") +
                              (admin ? "admin" : "user") + "\"}");
    m_server->script(200, items(kAnn));
    const auto out = run(account->completeOAuth(QStringLiteral("tok"), std::nullopt, std::nullopt));
    // QVERIFY cannot be used here, since it returns without a value and this function must return
    // an account; qFatal ends the run instead.
    if (!out.finished || out.error || out.otherFailure)
        qFatal("signing in against the scripted server failed");
    // Forgets the requests made by signing in, so the tests count theirs from zero.
    m_server->clearRequests();
    return account;
}

void TestSettingsScreen::signedOutSaveFollowsTheSwitches()
{
    auto account = signedOut();
    SettingsScreen screen(*account, true, false);
    screen.resize(600, 700);
    screen.show();
    // Without a session there is no name to edit and no account to delete, so both widgets are
    // missing rather than disabled.
    QVERIFY(!screen.findChild<QLineEdit *>(QStringLiteral("nameField")));
    QVERIFY(!screen.findChild<QWidget *>(QStringLiteral("deleteRow")));
    QStringList sections;
    for (const QLabel *l : screen.findChildren<QLabel *>(QStringLiteral("sectionTitle")))
        sections << l->text();
    // Compares the order of the titles as well as their presence.
    QCOMPARE(sections, (QStringList{"Boost handling", "Controls", "Sound", "Colours", "Keys", "Servers"}));

    auto *save = screen.findChild<FloatingSaveButton *>(QStringLiteral("saveButton"));
    auto *pad = screen.findChild<QAbstractButton *>(QStringLiteral("padSwitch"));
    QVERIFY(!save->isVisible());
    pad->click();
    QVERIFY(screen.dirty());
    // The button grows into place, so its full scale is waited for; hiding it below takes time
    // too.
    QTRY_COMPARE(save->scale(), 1.0);
    QVERIFY(save->isVisible() && save->isEnabled());
    // The second click restores the starting value. The screen is dirty while a value differs from
    // the start, not because something was once touched.
    pad->click();
    QVERIFY(!screen.dirty());
    QTRY_VERIFY(!save->isVisible());
    QVERIFY(!save->isEnabled());

    // The boost segments change their caption, and going back is clean again.
    auto *caption = screen.findChild<QLabel *>(QStringLiteral("boostCaption"));
    QCOMPARE(caption->text(), QStringLiteral("Pills bank into your inventory — activate on demand."));
    for (QPushButton *b : screen.findChildren<QPushButton *>(QStringLiteral("boostSegment"))) {
        if (b->text() == QLatin1String("Instant"))
            b->click();
    }
    QCOMPARE(caption->text(), QStringLiteral("Pills are used instantly, adding to your boost time."));
    QVERIFY(screen.dirty());
    // The screen was built with true, so this undoes the click on "Instant".
    screen.setBoostInventory(true);
    QVERIFY(!screen.dirty());
}

// The typed name is compared after trimming, so "  Ann " equals "Ann". An empty name, or one of
// spaces, counts as no change and not as a wish to remove the name.
void TestSettingsScreen::nameEditsAndDirty_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("dirty");
    QTest::newRow("white space only") << "   " << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("the same name") << "Ann" << false;
    QTest::newRow("the same name padded") << "  Ann " << false;
    QTest::newRow("a new name") << "Annie" << true;
}

void TestSettingsScreen::nameEditsAndDirty()
{
    QFETCH(QString, typed);
    QFETCH(bool, dirty);
    auto account = signedIn();
    SettingsScreen screen(*account, true, false);
    QSignalSpy closed(&screen, &SettingsScreen::closed);
    screen.show();
    auto *field = screen.findChild<QLineEdit *>(QStringLiteral("nameField"));
    QCOMPARE(field->text(), QStringLiteral("Ann"));
    field->setText(typed);
    QCOMPARE(screen.nameChanged(), dirty);
    QCOMPARE(screen.dirty(), dirty);
    // The row with a new name stops here: Return would start a save, and no reply is scripted for
    // it.
    if (dirty)
        return;
    // The keyboard's done key with nothing changed does nothing.
    QTest::keyClick(field, Qt::Key_Return);
    // Gives a request sent by mistake time to reach the server before its absence is checked.
    testing::settle();
    QVERIFY(m_server->requests().isEmpty());
    QCOMPARE(closed.count(), 0);
    QVERIFY(!screen.busy());
}

void TestSettingsScreen::sectionsByRole_data()
{
    QTest::addColumn<bool>("admin");
    QTest::newRow("player") << false;
    QTest::newRow("administrator") << true;
}

void TestSettingsScreen::sectionsByRole()
{
    QFETCH(bool, admin);
    auto account = signedIn(admin);
    Navigator nav;
    nav.resize(700, 800);
    nav.push(new QWidget);
    auto *screen = new SettingsScreen(*account, true, false);
    nav.push(screen);
    nav.show();
    QStringList sections;
    for (const QLabel *l : screen->findChildren<QLabel *>(QStringLiteral("sectionTitle")))
        sections << l->text();
    // A player sees eight sections and an administrator nine, with "Admin" placed before
    // "Account".
    QStringList expected{"Display name", "Boost handling", "Controls", "Sound", "Colours", "Keys", "Servers"};
    if (admin)
        expected << "Admin";
    expected << "Account";
    QCOMPARE(sections, expected);
    if (!admin)
        return;
    // The reports screen asks for its list when it opens, so the reply must be queued before the
    // row is activated.
    m_server->script(200, items({}));
    QTest::keyClick(screen->findChild<ClickableRow *>(QStringLiteral("reportsRow")), Qt::Key_Return);
    QVERIFY(qobject_cast<AdminReportsScreen *>(nav.top()));
}

void TestSettingsScreen::saveWritesInOrderAndKeepsEditsOnFailure()
{
    auto account = signedIn();
    Navigator nav;
    nav.resize(700, 800);
    nav.push(new QWidget);
    auto *screen = new SettingsScreen(*account, true, false);
    QSignalSpy closed(screen, &SettingsScreen::closed);
    nav.push(screen);
    nav.show();
    auto *field = screen->findChild<QLineEdit *>(QStringLiteral("nameField"));
    field->setText(QStringLiteral("  Annie  "));
    // The screen was built with true, so this is a second unsaved change beside the name; it shows
    // whether a failed save stops before the preferences.
    screen->setBoostInventory(false);

    // The name is refused: nothing else is written, the edits stay, and a second save is possible.
    m_server->script(500, R"({"error":"nope"})");
    screen->save();
    // The screen turns busy inside save(), before the event loop can deliver the reply, so the
    // wait below cannot pass too early.
    QVERIFY(screen->busy());
    QTRY_VERIFY(!screen->busy());
    QCOMPARE(closed.count(), 0);
    QCOMPARE(nav.notice()->text(), QStringLiteral("Couldn't save — please try again"));
    // The name goes to the server first. As that failed, the boost setting was not written, and
    // both edits are still pending for the next save.
    QVERIFY(!Preferences().contains(QStringLiteral("boost_inventory")));
    QCOMPARE(field->text(), QStringLiteral("  Annie  "));
    QVERIFY(screen->dirty());

    m_server->script(200, R"({"id":"p1","display_name":"Annie"})");
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_COMPARE(closed.count(), 1);
    QCOMPARE(m_server->requests().last().method, QByteArray("PATCH"));
    // The field holds "  Annie  ", but the trimmed name is what gets sent.
    QCOMPARE(m_server->requests().last().body, QByteArray(R"({"display_name":"Annie"})"));
    QCOMPARE(Preferences().getBool(QStringLiteral("boost_inventory")), std::optional<bool>(false));
    // The pad was not changed, so it is not written.
    QVERIFY(!Preferences().contains(QStringLiteral("direction_pad")));
    QCOMPARE(account->displayName(), QStringLiteral("Annie"));
}

// The sound levels and the colour scheme start from the preferences, make the screen dirty only
// while they differ, and SAVE writes them and switches the game's colours.
void TestSettingsScreen::soundAndColoursAreSavedAndTakenUp()
{
    {
        Preferences prefs;
        // Judging by the widgets used below, the first value is the master volume, the third the
        // music, and the flag is the mute switch. The second, 60, is not touched and must survive
        // the save.
        QVERIFY((SoundSettings{70, 60, 30, true}).save(prefs));
    }
    auto account = signedOut();
    SettingsScreen screen(*account, true, false);
    QSignalSpy closed(&screen, &SettingsScreen::closed);
    screen.show();
    auto *master = screen.findChild<QSlider *>(QStringLiteral("soundMaster"));
    auto *music = screen.findChild<QSlider *>(QStringLiteral("soundMusic"));
    QCOMPARE(master->value(), 70);
    QCOMPARE(music->value(), 30);
    QCOMPARE(master->accessibleName(), QStringLiteral("Master volume"));
    // Moving from 70 to 40 makes the screen dirty, and going back to 70 makes it clean again.
    master->setValue(40);
    QVERIFY(screen.dirty());
    master->setValue(70);
    QVERIFY(!screen.dirty());

    QPushButton *safe = nullptr;
    for (QPushButton *b : screen.findChild<QWidget *>(QStringLiteral("colourChoice"))->findChildren<QPushButton *>())
        if (b->text() == QLatin1String("Colour-blind safe"))
            safe = b;
    QVERIFY(safe);
    QVERIFY(!safe->isChecked());
    safe->click();
    QVERIFY(safe->isChecked());
    QVERIFY(screen.dirty());
    music->setValue(0);
    screen.findChild<QAbstractButton *>(QStringLiteral("muteUnfocusedSwitch"))->click();
    // The scheme is global to the process. It is set to standard just before saving, so the check
    // for the colour-blind scheme below shows that save() switched it, and not the click.
    setColourScheme(ColourScheme::standard);
    screen.save();
    QTRY_COMPARE(closed.count(), 1);
    const Preferences prefs;
    // Music went from 30 to 0 and the switch from true to false; 70 and 60 come back as they were.
    QCOMPARE(SoundSettings::load(prefs), (SoundSettings{70, 60, 0, false}));
    QCOMPARE(ColourSection::stored(prefs), ColourScheme::colourBlindSafe);
    QCOMPARE(colourScheme(), ColourScheme::colourBlindSafe);
    // Puts the global scheme back, so that later tests in the same process do not inherit it.
    setColourScheme(ColourScheme::standard);
}

void TestSettingsScreen::keysRebindShowConflictsResetAndPersist()
{
    auto account = signedOut();
    SettingsScreen screen(*account, true, false);
    QSignalSpy closed(&screen, &SettingsScreen::closed);
    screen.resize(700, 900);
    screen.show();
    auto *keys = screen.findChild<KeysSection *>();
    QVERIFY(keys);
    // The names are made of the action and the slot: "_0" is an action's first key and "_1" its
    // second.
    const auto box = [&](const char *name) { return screen.findChild<KeyCaptureButton *>(QLatin1String(name)); };
    QCOMPARE(box("key_steerSouthWest_0")->text(), QStringLiteral("Z"));

    // Rebinding: the box takes the next key, from the keyboard alone.
    KeyCaptureButton *sw = box("key_steerSouthWest_0");
    sw->setFocus();
    // Space on the focused box starts the capture and is not itself taken as the new key; the next
    // key press is.
    QTest::keyClick(sw, Qt::Key_Space);
    QVERIFY(sw->capturing());
    QTest::keyClick(sw, Qt::Key_X);
    QVERIFY(!sw->capturing());
    QCOMPARE(sw->text(), QStringLiteral("X"));
    QVERIFY(screen.dirty());

    // A conflict: Boost's second key becomes D, which steers east; both rows say so.
    KeyCaptureButton *boost = box("key_boost_1");
    boost->click();
    QTest::keyClick(boost, Qt::Key_D);
    // A conflict is shown, not refused: D stays bound to both actions, and each row names the
    // other.
    QCOMPARE(keys->conflictText(GameAction::boost), QStringLiteral("Also used for: Steer east"));
    QCOMPARE(keys->conflictText(GameAction::steerEast), QStringLiteral("Also used for: Boost"));
    auto *line = screen.findChild<QLabel *>(QStringLiteral("conflict_steerEast"));
    QVERIFY(line->isVisible());
    // Delete empties the slot and the conflict goes.
    boost->click();
    // While the box is capturing, Delete means "no key" and is not bound; the empty slot shows a
    // dash.
    QTest::keyClick(boost, Qt::Key_Delete);
    QCOMPARE(boost->text(), QStringLiteral("—"));
    QVERIFY(keys->conflictText(GameAction::steerEast).isEmpty());
    QVERIFY(!line->isVisible());

    // Reset to defaults undoes everything: nothing left to save.
    screen.findChild<QPushButton *>(QStringLiteral("resetKeys"))->click();
    // Nothing was stored before this test, so the starting bindings were the defaults, and
    // resetting to them leaves the screen clean.
    QCOMPARE(sw->text(), QStringLiteral("Z"));
    QVERIFY(!screen.dirty());

    // Saved bindings are in the store and come back in the next settings screen.
    sw->click();
    QTest::keyClick(sw, Qt::Key_C);
    screen.save();
    QTRY_COMPARE(closed.count(), 1);
    // The whole set of bindings is compared, so a leftover from the earlier trials with X and D
    // would show up here as well as a missing C.
    KeyBindings expected = KeyBindings::defaults();
    expected.setKey(GameAction::steerSouthWest, 0, Qt::Key_C);
    QCOMPARE(KeyBindings::load(Preferences()), expected);
    SettingsScreen next(*account, true, false);
    QCOMPARE(next.findChild<KeyCaptureButton *>(QStringLiteral("key_steerSouthWest_0"))->text(), QStringLiteral("C"));
}

void TestSettingsScreen::deleteDialogNeedsTheSwitch()
{
    auto account = signedIn();
    SettingsScreen screen(*account, true, false);
    screen.show();
    DeleteAccountDialog *dialog = screen.startDelete();
    QVERIFY(dialog);
    QVERIFY(dialog->text().startsWith(QStringLiteral("This permanently deletes ann@example.org, your display name")));
    QVERIFY(!dialog->deleteButton()->isEnabled());
    // A click on a disabled button does nothing, so the dialog must still be open.
    dialog->deleteButton()->click();
    QVERIFY(dialog->isVisible());
    dialog->confirmSwitch()->click();
    QVERIFY(dialog->deleteButton()->isEnabled());
    // Turning the switch off again has to lock the button again; having confirmed once is not
    // enough.
    dialog->confirmSwitch()->click();
    QVERIFY(!dialog->deleteButton()->isEnabled());
    // Closing the dialog otherwise cancels without a request.
    dialog->reject();
    testing::settle();
    // The requests of signing in were cleared, so an empty list means that the dialog sent
    // nothing.
    QVERIFY(m_server->requests().isEmpty());
    QVERIFY(account->signedIn());
}

void TestSettingsScreen::deleteFailureKeepsTheSession()
{
    auto account = signedIn();
    Navigator nav;
    nav.resize(700, 800);
    nav.push(new QWidget);
    auto *screen = new SettingsScreen(*account, true, false);
    QSignalSpy closed(screen, &SettingsScreen::closed);
    nav.push(screen);
    nav.show();
    m_server->script(403, R"({"error":"Not allowed right now."})");
    DeleteAccountDialog *dialog = screen->startDelete();
    dialog->confirmSwitch()->click();
    dialog->deleteButton()->click();
    QVERIFY(screen->busy());
    // The row is locked while the deletion runs, so a second one cannot be started from it.
    QVERIFY(!screen->findChild<QWidget *>(QStringLiteral("deleteRow"))->isEnabled());
    QTRY_VERIFY(!screen->busy());
    // The server's own error text is added to the fixed beginning of the notice.
    QCOMPARE(nav.notice()->text(), QStringLiteral("Couldn't delete your account — Not allowed right now."));
    QVERIFY(account->signedIn());
    QCOMPARE(closed.count(), 0);

    // 204 carries no body and still has to count as success.
    m_server->script(204);
    dialog = screen->startDelete();
    // The second attempt opens a new dialog, whose switch has to be turned on again.
    dialog->confirmSwitch()->click();
    dialog->deleteButton()->click();
    QTRY_COMPARE(closed.count(), 1);
    QVERIFY(!account->signedIn());
    // The notice belongs to the navigator, so it can be read after the settings screen has closed.
    QCOMPARE(nav.notice()->text(), QStringLiteral("Your account has been deleted"));
}

void TestSettingsScreen::menuOpensTheSettings()
{
    const MainMenu::Routes routes = MainMenu::defaultRoutes();
    QVERIFY(routes.settings);
    auto account = signedOut();
    // The route returns a widget that has not been put into a navigator, so the test holds it and
    // deletes it.
    std::unique_ptr<QWidget> page(routes.settings(*account, false, true));
    auto *settings = qobject_cast<SettingsScreen *>(page.get());
    QVERIFY(settings);
    // The two flags differ from each other, so a route that swapped them would fail here.
    QVERIFY(!settings->boostInventory());
    QVERIFY(settings->directionPad());
}

// --- moderation --------------------------------------------------------------------------------

void TestSettingsScreen::reportAge_data()
{
    QTest::addColumn<int>("secondsAgo");
    QTest::addColumn<QString>("text");
    // A time ahead of now, as clocks that disagree can produce, reads "just now" instead of a
    // negative age.
    QTest::newRow("in the future") << -30 << "just now";
    QTest::newRow("59 s") << 59 << "just now";
    QTest::newRow("1 min") << 60 << "1m ago";
    // Ages are rounded down: 3599 s is 59 full minutes, and 86399 s is 23 full hours.
    QTest::newRow("59 min 59 s") << 3599 << "59m ago";
    QTest::newRow("1 h") << 3600 << "1h ago";
    QTest::newRow("23 h 59 min") << 86399 << "23h ago";
    QTest::newRow("24 h") << 86400 << "1d ago";
    // 3 * 86400 - 3600 is 255600 s, an hour short of three days, so it counts as two.
    QTest::newRow("2 days 23 h") << 3 * 86400 - 3600 << "2d ago";
}

void TestSettingsScreen::reportAge()
{
    QFETCH(int, secondsAgo);
    QFETCH(QString, text);
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0));
    // The namespace has to be written out, because inside this class the plain name finds the test
    // function. The fixed "now" keeps the result independent of the clock.
    QCOMPARE(tessalor::reportAge(now.addSecs(-secondsAgo), now), text);
}

void TestSettingsScreen::reportMetaLine_data()
{
    QTest::addColumn<bool>("hasTime");
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("room");
    QTest::addColumn<QString>("line");
    // The 300 s set in reportMetaLine() give "5m ago". Parts that are missing leave no separator
    // behind, as the rows below show.
    QTest::newRow("all three") << true << "tessalor.conquest.elite" << "R7" << "5m ago · tessalor.conquest.elite · room R7";
    QTest::newRow("age only") << true << "" << "" << "5m ago";
    QTest::newRow("no time") << false << "tessalor.nomad.novice" << "" << "tessalor.nomad.novice";
    QTest::newRow("no time, room only") << false << "" << "R7" << "room R7";
    QTest::newRow("nothing") << false << "" << "" << "";
}

void TestSettingsScreen::reportMetaLine()
{
    QFETCH(bool, hasTime);
    QFETCH(QString, module);
    QFETCH(QString, room);
    QFETCH(QString, line);
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0));
    PlayerReport r;
    if (hasTime)
        r.at = now.addSecs(-300);
    r.module = module; // present but empty counts as absent
    // The room is left unset when empty, while the module is set to an empty text, so both ways of
    // being absent are covered.
    if (!room.isEmpty())
        r.room = room;
    QCOMPARE(tessalor::reportMetaLine(r, now), line);
}

void TestSettingsScreen::reportsFilterReloads()
{
    auto account = signedIn(true);
    m_server->script(200, items(report("r1", false)));
    AdminReportsScreen screen(*account);
    screen.show();
    QTRY_COMPARE(screen.view(), AdminReportsScreen::View::list);
    auto *filter = screen.findChild<QToolButton *>(QStringLiteral("filterButton"));
    // The tip names what the next click will do, not what is shown now: the list starts with open
    // reports only.
    QCOMPARE(filter->toolTip(), QStringLiteral("Show handled too"));
    QVERIFY(m_server->requests().last().target.contains("filter=handled"));

    m_server->script(200, items(report("r2", true) + "," + report("r1", false)));
    filter->click();
    QVERIFY(screen.showAll());
    // The view changes to loading inside the click, so the wait that follows is for the new list
    // and not satisfied by the old one.
    QCOMPARE(screen.view(), AdminReportsScreen::View::loading);
    QTRY_COMPARE(screen.view(), AdminReportsScreen::View::list);
    QCOMPARE(m_server->requests().size(), 2);
    // Showing everything is asked for by leaving the filter out of the request.
    QVERIFY(!m_server->requests().last().target.contains("filter="));
    QCOMPARE(filter->toolTip(), QStringLiteral("Show open only"));
    QCOMPARE(screen.cards().size(), 2);
}

void TestSettingsScreen::reportCardsShowWhatIsPresent()
{
    auto account = signedIn(true);
    const QString context = QStringLiteral(R"(,"context":["Bob: hi","Cy: <b>rude</b>"],"note":"Warned","room":"R7","module":"")");
    // The second record holds "reason" twice, first "spam" from report() and then "cheating" from
    // the extra text; the later value counts, so its tag reads "Cheating".
    m_server->script(200, items(report("r1", true, context) + "," + report("r2", false, R"(,"reason":"cheating")")));
    AdminReportsScreen screen(*account);
    screen.show();
    QTRY_COMPARE(screen.view(), AdminReportsScreen::View::list);
    const QList<QWidget *> cards = screen.cards();
    QCOMPARE(cards.size(), 2);

    QWidget *handled = cards[0];
    QCOMPARE(handled->findChild<QLabel *>(QStringLiteral("reasonTag"))->text(), QStringLiteral("Spamming"));
    // This report has no time and an empty module, so the room is all that remains of the line.
    QCOMPARE(handled->findChild<QLabel *>(QStringLiteral("reportMeta"))->text(), QStringLiteral("room R7"));
    auto *contextBox = handled->findChild<QWidget *>(QStringLiteral("reportContext"));
    QVERIFY(contextBox);
    const auto lines = contextBox->findChildren<QLabel *>();
    QCOMPARE(lines.size(), 2);
    // What players said is shown as they said it, never as markup.
    QCOMPARE(lines[1]->text(), QStringLiteral("Cy: <b>rude</b>"));
    QCOMPARE(lines[1]->textFormat(), Qt::PlainText);
    QCOMPARE(handled->findChild<QLabel *>(QStringLiteral("reportNote"))->text(), QStringLiteral("Note: Warned"));
    QVERIFY(!handled->findChild<QPushButton *>(QStringLiteral("markHandledButton")));

    QWidget *open = cards[1];
    QCOMPARE(open->findChild<QLabel *>(QStringLiteral("reasonTag"))->text(), QStringLiteral("Cheating"));
    // A part without content gets no label at all, rather than an empty one.
    QVERIFY(!open->findChild<QLabel *>(QStringLiteral("reportMeta")));
    QVERIFY(!open->findChild<QWidget *>(QStringLiteral("reportContext")));
    QVERIFY(!open->findChild<QLabel *>(QStringLiteral("reportNote")));
    QVERIFY(open->findChild<QPushButton *>(QStringLiteral("markHandledButton")));
}

void TestSettingsScreen::reportsErrorAndEmptyStates()
{
    auto account = signedIn(true);
    m_server->script(403, R"({"error":"Only administrators can read reports."})");
    AdminReportsScreen screen(*account);
    screen.show();
    QTRY_COMPARE(screen.view(), AdminReportsScreen::View::failed);
    // The server's own error text is shown unchanged.
    QCOMPARE(screen.findChild<QLabel *>(QStringLiteral("errorText"))->text(), QStringLiteral("Only administrators can read reports."));

    m_server->script(200, items({}));
    screen.findChild<QToolButton *>(QStringLiteral("refreshButton"))->click();
    QTRY_COMPARE(screen.view(), AdminReportsScreen::View::empty);
    // The title of an empty list depends on the filter: this one is for open reports only, and
    // after toggleFilter() the other one appears.
    QCOMPARE(screen.findChild<QLabel *>(QStringLiteral("emptyTitle"))->text(), QStringLiteral("Nothing to answer"));
    m_server->script(200, items({}));
    screen.toggleFilter();
    QTRY_COMPARE(screen.view(), AdminReportsScreen::View::empty);
    QCOMPARE(screen.findChild<QLabel *>(QStringLiteral("emptyTitle"))->text(), QStringLiteral("Nothing here"));
}

void TestSettingsScreen::markHandledReloadsOrSaysWhy()
{
    auto account = signedIn(true);
    Navigator nav;
    nav.resize(800, 700);
    nav.push(new QWidget);
    m_server->script(200, items(report("r1", false)));
    auto *screen = new AdminReportsScreen(*account);
    nav.push(screen);
    nav.show();
    QTRY_COMPARE(screen->view(), AdminReportsScreen::View::list);

    // A refusal says why and does not reload.
    m_server->script(500, R"({"error":"Try later."})");
    MarkHandledDialog *dialog = screen->markHandled(QStringLiteral("r1"));
    QTest::keyClicks(dialog->noteField(), QStringLiteral("  warned  "));
    dialog->findChild<QPushButton *>(QStringLiteral("doneButton"))->click();
    QTRY_COMPARE(nav.notice()->text(), QStringLiteral("Couldn't update that report: Try later."));
    // One request for the list and one for the refused change; a reload would have made it three.
    QCOMPARE(m_server->requests().size(), 2);
    QCOMPARE(screen->view(), AdminReportsScreen::View::list);

    // The record has a single closing brace, so replacing it adds the note as its last field. This
    // answers the change, and the empty list scripted next answers the reload that follows.
    m_server->script(200, report("r1", true).replace("}", R"(,"note":"warned"})"));
    m_server->script(200, items({}));
    dialog = screen->markHandled(QStringLiteral("r1"));
    QTest::keyClicks(dialog->noteField(), QStringLiteral("warned"));
    // Return in the note field does the same as the done button used above.
    QTest::keyClick(dialog->noteField(), Qt::Key_Return);
    QTRY_COMPARE(screen->view(), AdminReportsScreen::View::empty);
    // The four are the first list, the refused change, the accepted change and the reload, so
    // index 2 is the accepted one.
    QCOMPARE(m_server->requests().size(), 4);
    QCOMPARE(m_server->requests()[2].method, QByteArray("PATCH"));
    QCOMPARE(m_server->requests()[2].body, QByteArray(R"({"handled":true,"note":"warned"})"));
}

QTEST_MAIN(TestSettingsScreen)
#include "test_settings_screen.moc"

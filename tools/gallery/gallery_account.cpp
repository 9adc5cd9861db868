// gallery_account <output directory> [scale]: renders every tab of the leaderboard, a profile, the
// settings screen (player and administrator, with the delete dialog) and the moderation screen
// with fixture data, as PNG files. The account service is played by a scripted server on
// 127.0.0.1; the preferences store is a throw-away file. A scale of 2 renders for a high-density
// screen.
#include "app/hud/app_theme.h"
#include "app/hud/screen_parts.h"
#include "app/storage/local_stats.h"
#include "app/storage/preferences.h"
#include "app/account/admin_reports_screen.h"
#include "app/account/leaderboard_screen.h"
#include "app/shell/navigator.h"
#include "app/account/profile_screen.h"
#include "app/account/settings_keys_section.h"
#include "app/account/settings_screen.h"
#include "app/net/test_account_server.h"
#include "gallery_shots.h"

#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QPushButton>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cstdio>

using namespace gallery;
using namespace tessalor;
using testing::ScriptedServer;

namespace {

// Plays the account service with scripted replies, drives the account screens through a Navigator,
// and saves a picture of each state. Each group of shots queues its replies on the shared server
// before the step that makes a screen ask for them, then waits and saves, so the order of script
// calls has to follow the order of requests. All groups also share one preferences file. main
// prepares that file and the output directory, runs the groups in turn and returns whether the
// saves succeeded, as kept in g_ok.
QByteArray items(const QByteArray &records) { return R"({"items":[)" + records + "]}"; }

// Builds one leaderboard record. The player's id and name go under "expand", and that key is left
// out when both are empty, which yields a row with no player attached, like s4 in eliteBoard.
QByteArray row(const char *id, const char *player, const char *name, int wins, int games, int kills, int killScore,
               int hexes, int duration, const char *league = "elite")
{
    Json r = {{"id", id},         {"league", league}, {"wins", wins},         {"games", games},
              {"kills", kills},   {"kill_score", killScore}, {"hexes", hexes}, {"duration", duration}};
    if (player[0] || name[0])
        r["expand"] = {{"player", {{"id", player}, {"display_name", name}}}};
    return QByteArray::fromStdString(r.dump());
}

// Six rows ordered by falling wins (41, 30, 22, 12, 9, 5). Among them are a very long name, a row
// without a player, and p1, whose id is that of the signed-in player in kAnn.
QByteArray eliteBoard()
{
    return items(row("s1", "p2", "Brightwater", 41, 52, 310, 2900, 48200, 30000) + "," +
                 row("s2", "p3", "Kestrel of the Northern Reaches, Undefeated", 30, 40, 220, 1800, 36400, 21000) + "," +
                 row("s3", "p1", "Ann", 22, 35, 150, 1200, 25100, 15000) + "," + row("s4", "", "", 12, 30, 80, 700, 15000, 9000) +
                 "," + row("s5", "p5", "mossy", 9, 33, 64, 420, 9000, 8000) + "," +
                 row("s6", "p6", "Orrin Vale", 5, 21, 30, 200, 4100, 4000));
}

// The signed-in player. Its ids tie the fixtures together: p1 is Ann's own row on the boards, and
// p2 and p3 are the friends returned for the friends tab.
const QByteArray kAnn = R"({"id":"p1","display_name":"Ann","friends":["p2","p3"],"always_ally":["p2"]})";

// Makes an account against the scripted server, signed in on request. Signing in uses up two
// replies, the user and then the list with its player record, so these are queued here just before
// completeOAuth.
std::unique_ptr<Account> account(ScriptedServer &server, const QString &prefs, bool signedIn, bool admin)
{
    auto a = std::make_unique<Account>(server.apiRoot(), std::chrono::milliseconds(3000), prefs);
    // Returns before anything is queued; otherwise the sign-in replies would be left for the next
    // screen's requests.
    if (!signedIn)
        return a;
    // The role is spliced between the two halves of the JSON: with admin false the text ends in
    // "role":"user"}.
    server.script(200, QByteArray(R"({"id":"u1","email":"ann@example.org","role":")") + (admin ? "admin" : "user") + "\"}");
    server.script(200, items(kAnn));
    testing::run(a->completeOAuth(QStringLiteral("tok"), std::nullopt, std::nullopt));
    return a;
}

void leaderboardShots(ScriptedServer &server, const QString &prefs, QSize size)
{
    auto acc = account(server, prefs, true, false);
    Navigator nav;
    nav.resize(size);
    // A blank page lies at the bottom, so popping the screen under test still leaves the navigator
    // a page.
    nav.push(new QWidget);
    // Queued before the screen exists, so that its first load, made without a tab being chosen,
    // already finds the elite board.
    server.script(200, eliteBoard());
    auto *screen = new LeaderboardScreen(*acc, QStringLiteral("Ann"));
    nav.push(screen);
    nav.show();
    wait(300);
    save(nav, QStringLiteral("leaderboard_elite"));

    server.script(503, R"({"error":"Could not reach the account server."})");
    screen->setCurrentTab(1);
    wait(300);
    save(nav, QStringLiteral("leaderboard_seasoned_error"));

    // An empty argument makes items return {"items":[]}, a successful reply without rows, as
    // opposed to the error above.
    server.script(200, items({}));
    screen->setCurrentTab(2);
    wait(300);
    save(nav, QStringLiteral("leaderboard_novice_empty"));

    // The same player in two leagues, so the tab has more than one record to show for Ann.
    server.script(200, items(row("m1", "p1", "Ann", 22, 35, 150, 1200, 25100, 15000, "elite") + "," +
                             row("m2", "p1", "Ann", 7, 9, 40, 300, 5200, 3725, "novice")));
    screen->setCurrentTab(3);
    wait(300);
    save(nav, QStringLiteral("leaderboard_you_signed_in"));

    // Three kinds of friendship with Ann, who lists p2 and p3: Brightwater lists her back, Kestrel
    // doesn't, and mossy lists her without being listed.
    const QByteArray bright = R"({"id":"p2","display_name":"Brightwater","friends":["p1"]})";
    const QByteArray kestrel = R"({"id":"p3","display_name":"Kestrel of the Northern Reaches, Undefeated","friends":[]})";
    const QByteArray mossy = R"({"id":"p5","display_name":"mossy","friends":["p1"]})";
    // This tab takes two replies: first Ann's record with her friends expanded, then the players
    // who name her as a friend. Brightwater is in both.
    server.script(200, R"({"id":"p1","expand":{"friends":[)" + bright + "," + kestrel + "]}}");
    server.script(200, items(bright + "," + mossy));
    screen->setCurrentTab(4);
    wait(300);
    save(nav, QStringLiteral("leaderboard_friends"));

    // A profile also takes two replies, the player's record and then that player's rows, in this
    // order.
    server.script(200, bright);
    server.script(200, items(row("x1", "p2", "Brightwater", 41, 52, 310, 2900, 48200, 30000, "elite") + "," +
                             row("x2", "p2", "Brightwater", 3, 4, 12, 90, 2100, 900, "novice")));
    openProfile(screen, *acc, QStringLiteral("p2"), QString(), QStringLiteral("Brightwater"));
    wait(300);
    save(nav, QStringLiteral("profile_friend"));
    // Takes the first profile away, so that the next one opens over the leaderboard and not on top
    // of Brightwater's.
    nav.pop();

    server.script(200, mossy);
    server.script(200, items({}));
    openProfile(screen, *acc, QStringLiteral("p5"), QString(), QStringLiteral("mossy"));
    wait(300);
    save(nav, QStringLiteral("profile_added_you"));
}

void signedOutShots(ScriptedServer &server, const QString &prefs, QSize size)
{
    // Two matches in different leagues are recorded before the screen is built, so the signed-out
    // tab has results to show without an account.
    LocalStats::record(true, 412, 2300, 40, 6, QStringLiteral("novice"), true);
    LocalStats::record(true, 3725, 1800, 12, 3, QStringLiteral("elite"), false);
    auto acc = account(server, prefs, false, false);
    Navigator nav;
    nav.resize(size);
    nav.push(new QWidget);
    // The leaderboard opens on its elite tab, so a board is queued for that even though only tab 3
    // is pictured. Nothing is scripted for tab 3 itself.
    server.script(200, eliteBoard());
    auto *screen = new LeaderboardScreen(*acc, std::nullopt);
    nav.push(screen);
    nav.show();
    screen->setCurrentTab(3);
    wait(300);
    save(nav, QStringLiteral("leaderboard_you_signed_out"));
    nav.pop();

    auto *settings = new SettingsScreen(*acc, true, false);
    nav.push(settings);
    wait(100);
    save(nav, QStringLiteral("settings_signed_out"));

    // The keys, with boost given D as well, which steers east: both rows show the conflict.
    auto *keys = settings->findChild<KeysSection *>();
    // This is a copy; the section shows the change only once the whole set is handed back through
    // setBindings.
    KeyBindings conflicting = keys->bindings();
    conflicting.setKey(GameAction::boost, 1, Qt::Key_D);
    keys->setBindings(conflicting);
    // Scrolls to the reset button, since the key rows can lie below the visible part of the
    // settings.
    if (auto *scroll = settings->findChild<QScrollArea *>())
        scroll->ensureWidgetVisible(keys->findChild<QPushButton *>(QStringLiteral("resetKeys")));
    wait(200);
    save(nav, QStringLiteral("settings_keys_conflict"));
}

// Starts from one administrator account and stacks the moderation screen over the settings. The
// name change is never saved and both dialogs are rejected, so no replies are queued for those
// actions.
void settingsShots(ScriptedServer &server, const QString &prefs, QSize size)
{
    auto acc = account(server, prefs, true, true);
    Navigator nav;
    nav.resize(size);
    nav.push(new QWidget);
    auto *settings = new SettingsScreen(*acc, true, false);
    nav.push(settings);
    nav.show();
    wait(100);
    save(nav, QStringLiteral("settings_admin"));
    // The signed-in player is called Ann, so this text differs from the stored name and leaves the
    // form with an unsaved edit.
    settings->findChild<QLineEdit *>(QStringLiteral("nameField"))->setText(QStringLiteral("Annie"));
    settings->setBoostInventory(false);
    wait(300);
    save(nav, QStringLiteral("settings_dirty"));
    DeleteAccountDialog *dialog = settings->startDelete();
    wait(100);
    save(*dialog, QStringLiteral("settings_delete_dialog"));
    // Flips the dialog's switch and saves again, to show the dialog before and after confirmation.
    // The dialog is then rejected, so the deletion isn't carried out.
    dialog->confirmSwitch()->click();
    save(*dialog, QStringLiteral("settings_delete_dialog_confirmed"));
    dialog->reject();

    // Times are counted back from the present, so the reports have the same age on every run: this
    // one is 5 minutes 40 seconds old, the other three days.
    const QString now = QDateTime::currentDateTimeUtc().addSecs(-340).toString(Qt::ISODate);
    const QString old = QDateTime::currentDateTimeUtc().addDays(-3).toString(Qt::ISODate);
    // The three reports differ in what they carry: r1 has a room, a module and chat context with
    // markup in one line, r2 has only the basic fields, and r3 is already handled, with a note but
    // no time.
    server.script(200, items(QStringLiteral(R"({"id":"r1","by_name":"Brightwater","about_name":"mossy","reason":"chat",)"
                                            R"("room":"R7Q2","module":"tessalor.conquest.elite","at":"%1",)"
                                            R"("context":["mossy: gg ez","mossy: <b>uninstall</b> the game","Brightwater: report"]})")
                                 .arg(now)
                                 .toUtf8() +
                             "," +
                             QStringLiteral(R"({"id":"r2","by_name":"Orrin Vale","about_name":"xX_Slayer_Xx","reason":"name","at":"%1"})")
                                 .arg(old)
                                 .toUtf8() +
                             "," +
                             R"({"id":"r3","by_name":"Kestrel","about_name":"Speedy","reason":"cheating","handled":true,)"
                             R"("note":"Checked the replay: lag, not a cheat.","module":"tessalor.nomad.seasoned"})"));
    auto *reports = new AdminReportsScreen(*acc);
    nav.push(reports);
    wait(300);
    save(nav, QStringLiteral("reports_open"));
    // Needs r1 to be in the list already, hence the wait after the push.
    MarkHandledDialog *mark = reports->markHandled(QStringLiteral("r1"));
    wait(100);
    save(*mark, QStringLiteral("reports_mark_handled_dialog"));
    mark->reject();
    // Queued before the toggle because changing the filter fetches the list again.
    server.script(200, items({}));
    reports->toggleFilter();
    wait(300);
    save(nav, QStringLiteral("reports_empty_all"));
    server.script(500, R"({"error":"Request failed (500)."})");
    reports->load();
    wait(300);
    save(nav, QStringLiteral("reports_error"));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: gallery_account <output directory> [scale]\n");
        return 2;
    }
    // Qt reads the scale factor and the platform while QApplication is constructed, so both
    // variables have to be set before that.
    if (argc > 2)
        qputenv("QT_SCALE_FACTOR", argv[2]);
    // Only a missing or empty value is replaced, so a platform chosen in the environment still
    // applies.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    theme::apply(app);
    g_out = QDir(QString::fromLocal8Bit(argv[1]));
    g_out.mkpath(QStringLiteral("."));
    // The directory is removed when this object is destroyed at the end of main, after the groups
    // have finished with the file inside it.
    QTemporaryDir dir;
    const QString prefs = dir.filePath(QStringLiteral("tessalor.ini"));
    Preferences::setDefaultFilePath(prefs);
    ScriptedServer server;
    const QSize size(900, 720);
    // The groups share the server, so each has to use up the replies it queues; a spare one would
    // answer the first request of the next group.
    leaderboardShots(server, prefs, size);
    signedOutShots(server, prefs, size);
    settingsShots(server, prefs, size);
    return g_ok ? 0 : 1;
}

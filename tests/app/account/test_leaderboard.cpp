// The leaderboard, its tabs, the profile screen and the friend button, against the scripted
// account server on 127.0.0.1.

#include "app/hud/screen_parts.h"
#include "app/storage/local_stats.h"
#include "app/storage/preferences.h"
#include "app/shell/friend_button.h"
#include "app/account/leaderboard_screen.h"
#include "app/home/main_menu.h"
#include "app/shell/navigator.h"
#include "app/shell/notice.h"
#include "app/shell/player_avatar.h"
#include "app/account/profile_screen.h"
#include "app/net/test_account_server.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace tessalor;
using testing::run;
using testing::ScriptedServer;

namespace {

// The time limit given to each account, in milliseconds. Delays scripted in these tests, 150 ms at
// most, must stay well below it.
constexpr std::chrono::milliseconds kShortLimit{2000};

// Player "p1" (Ann) of user "u1", who lists "p2" as a friend.
const QByteArray kAnn = R"({"id":"p1","display_name":"Ann","friends":["p2"]})";

// Wraps records in the list form the service uses. Several records must already be joined with
// commas, and an empty argument gives {"items":[]}, a valid answer with no entries.
QByteArray items(const QByteArray &records) { return R"({"items":[)" + records + "]}"; }

// One league record as the service sends it. The league is "elite" with 3 kills, a kill score of 0
// and a duration of 60 in each row, so for a player who won every game the score equals the hexes.
QByteArray statsRow(const QString &id, const QString &playerId, const QString &name, int wins, int games, int hexes)
{
    Json row = {{"id", id.toStdString()}, {"league", "elite"}, {"wins", wins}, {"games", games},
                {"kills", 3},              {"kill_score", 0},  {"hexes", hexes}, {"duration", 60}};
    // The expanded player is left out only when id and name are both empty, which stands for a
    // record whose player cannot be shown. With just one of them given, as in profileScreen, the
    // block is there with an empty string for the other.
    if (!playerId.isEmpty() || !name.isEmpty())
        row["expand"] = {{"player", {{"id", playerId.toStdString()}, {"display_name", name.toStdString()}}}};
    return QByteArray::fromStdString(row.dump());
}

// Collects label texts in the order findChildren returned them, so whole rows of figures can be
// compared at once.
QStringList texts(const QList<QLabel *> &labels)
{
    QStringList out;
    for (const QLabel *l : labels)
        out << l->text();
    return out;
}

} // namespace

// Each test scripts the server, builds a screen on an account that is signed in or out, and checks
// both what the screen shows and what it asked for. The answers are served in the order they were
// queued, and a screen starts loading when shown, so a test queues them before it shows the screen
// or presses something. Accounts are declared ahead of the screens that hold a reference to them
// and so are destroyed after them.
class TestLeaderboard : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void tabsBySignInState_data();
    void tabsBySignInState();
    void leagueRows();
    void leagueFailureOffersRetryThenEmpty();
    void answerAfterTheScreenClosedChangesNothing();
    void youTabSignedOut();
    void addedYouMovesToFriendsAfterAddingBack();
    void friendButtonStates_data();
    void friendButtonStates();
    void friendButtonPressRemovesAndReportsFailure();
    void profileScreen();
    void ownProfileHasNoFriendButtonOrAllyTile();
    void menuOpensTheLeaderboard();

private:
    // The profile decides whom the player lists as friends. By default this is Ann, who lists
    // "p2".
    std::unique_ptr<Account> signedIn(const QByteArray &profile = kAnn);
    std::unique_ptr<Account> signedOut();

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_prefsFile;
    std::unique_ptr<ScriptedServer> m_server;
};

// A new directory, preferences file and server for each test and data row, so that local
// statistics, a stored session or leftover answers do not carry over.
void TestLeaderboard::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_prefsFile = m_dir->filePath(QStringLiteral("tessalor.ini"));
    Preferences::setDefaultFilePath(m_prefsFile);
    m_server = std::make_unique<ScriptedServer>();
}

void TestLeaderboard::cleanup()
{
    m_server.reset();
    m_dir.reset();
}

std::unique_ptr<Account> TestLeaderboard::signedOut()
{
    return std::make_unique<Account>(m_server->apiRoot(), kShortLimit, m_prefsFile);
}

// Performs a real login against three queued answers: the token, the user, and the profile list.
// It must be called before a test queues its own answers, as the login would otherwise consume
// those.
std::unique_ptr<Account> TestLeaderboard::signedIn(const QByteArray &profile)
{
    auto account = signedOut();
    m_server->script(200, R"({"token":"tok","record":{"id":"u1","email":"ann@example.org"}})");
    m_server->script(200, R"({"id":"u1","email":"ann@example.org","role":"user"})");
    m_server->script(200, items(profile));
    const auto out = run(account->login(QStringLiteral("ann@example.org"), QStringLiteral("pw")));
    // Ends the run with qFatal because QVERIFY returns without a value and cannot be used in a
    // function that returns an account.
    if (!out.finished || out.error || out.otherFailure)
        qFatal("signing in against the scripted server failed");
    // Forgets the three login requests, so tests count from zero and requests()[0] is the first
    // one made by the screen.
    m_server->clearRequests();
    return account;
}

void TestLeaderboard::tabsBySignInState_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QStringList>("tabs");
    QTest::newRow("signed out") << false << QStringList{"Elite", "Seasoned", "Novice", "You"};
    QTest::newRow("signed in") << true << QStringList{"Elite", "Seasoned", "Novice", "You", "Friends"};
}

void TestLeaderboard::tabsBySignInState()
{
    QFETCH(bool, signedIn);
    QFETCH(QStringList, tabs);
    // The fetched flag hides the method of the same name, hence the explicit this->.
    auto account = signedIn ? this->signedIn() : signedOut();
    // The first tab loads the elite board as soon as it is shown; nothing else is asked for.
    m_server->script(200, items({}));
    LeaderboardScreen screen(*account, std::nullopt);
    screen.resize(800, 600);
    screen.show();
    QStringList shown;
    for (int i = 0; i < screen.tabCount(); ++i)
        shown << screen.tabText(i);
    QCOMPARE(shown, tabs);
    QCOMPARE(screen.currentTab(), 0);
    auto *elite = qobject_cast<LeagueTab *>(screen.tab(0));
    QVERIFY(elite);
    QTRY_COMPARE(elite->view(), LeagueTab::View::empty);
    // Checked after the answer has been shown: had the other tabs loaded along with the first,
    // their requests would raise this count above one.
    QCOMPARE(m_server->requests().size(), 1);
    QVERIFY(m_server->requests()[0].target.contains("elite"));
}

void TestLeaderboard::leagueRows()
{
    auto account = signedOut();
    // Scores: Bob 40, the nameless player 30, Cy 20, Dee 10 (won every game: killScore + hexes).
    m_server->script(200, items(statsRow("s4", "p4", "Dee", 1, 1, 10) + "," + statsRow("s1", "p2", "Bob", 1, 1, 40) + "," +
                                statsRow("s2", "", "", 1, 1, 30) + "," + statsRow("s3", "p3", "Cy", 1, 1, 20)));
    // The leaderboard sits on a Navigator with a plain page beneath it, because pressing a row
    // pushes the profile screen there. The depth before and after shows whether a page was opened.
    Navigator nav;
    nav.resize(900, 700);
    nav.push(new QWidget);
    auto *screen = new LeaderboardScreen(*account, QStringLiteral("Cy"));
    nav.push(screen);
    nav.show();
    auto *tab = qobject_cast<LeagueTab *>(screen->tab(0));
    QTRY_COMPARE(tab->view(), LeagueTab::View::rows);
    // The records were queued as Dee, Bob, the nameless one, Cy, so the order found here comes
    // from the tab's own sorting by score, highest first.
    const QList<ClickableRow *> rows = tab->rows();
    QCOMPARE(rows.size(), 4);

    QStringList names;
    QList<QColor> rankColours;
    for (ClickableRow *row : rows) {
        names << row->findChild<ElidedLabel *>(QStringLiteral("playerName"))->text();
        rankColours << row->findChild<QLabel *>(QStringLiteral("rank"))->palette().color(QPalette::WindowText);
    }
    QCOMPARE(names, (QStringList{"Bob", "(unnamed)", "Cy", "Dee"}));
    // A record without an expanded player is still ranked. It shows "(unnamed)" and its avatar
    // gets "?" in place of a name.
    QCOMPARE(rows[1]->findChild<PlayerAvatar *>()->name(), QStringLiteral("?"));
    // The first three ranks have fixed opaque colours of their own. From the fourth on the text
    // colour is partly transparent, which the alpha check below tests without fixing the exact
    // shade.
    QCOMPARE(rankColours[0], QColor::fromRgba(0xFFFFD54F));
    QCOMPARE(rankColours[1], QColor::fromRgba(0xFFB0BEC5));
    QCOMPARE(rankColours[2], QColor::fromRgba(0xFFBCAAA4));
    QVERIFY2(rankColours[3].alpha() < 255, "rank 4 is dimmed");
    // Only the row with exactly the player's name is highlighted.
    QList<bool> highlighted;
    for (ClickableRow *row : rows)
        highlighted << row->property("highlighted").toBool();
    QCOMPARE(highlighted, (QList<bool>{false, false, true, false}));
    // The win-rate cell of Bob: 1 of 1.
    QStringList bobFigures = texts(rows[0]->findChildren<QLabel *>(QStringLiteral("statValue")));
    // The cells are score, kills, hexes and win rate. Bob's score is kill score 0 + hexes 40 = 40,
    // and one win in one game gives 100%.
    QCOMPARE(bobFigures, (QStringList{"40", "3", "40", "100%"}));

    // A row without an expanded player opens nothing; a named one opens the profile.
    const int depth = nav.depth();
    QTest::keyClick(rows[1], Qt::Key_Return);
    QCOMPARE(nav.depth(), depth);
    // The profile screen asks for the profile first and then for the league records, so the
    // answers are queued in that order before the click.
    m_server->script(200, R"({"id":"p2","display_name":"Bob"})");
    m_server->script(200, items({}));
    QTest::mouseClick(rows[0], Qt::LeftButton);
    QCOMPARE(nav.depth(), depth + 1);
    auto *profile = qobject_cast<ProfileScreen *>(nav.top());
    QVERIFY(profile);
    QCOMPARE(profile->playerId(), QStringLiteral("p2"));
    QTRY_VERIFY(!profile->loading());
}

void TestLeaderboard::leagueFailureOffersRetryThenEmpty()
{
    auto account = signedOut();
    // The service's own message in the "error" field is what the tab must show, together with a
    // button to try again.
    m_server->script(503, R"({"error":"Down for maintenance."})");
    LeaderboardScreen screen(*account, std::nullopt);
    screen.show();
    auto *tab = qobject_cast<LeagueTab *>(screen.tab(0));
    QTRY_COMPARE(tab->view(), LeagueTab::View::failed);
    QCOMPARE(tab->message()->text(), QStringLiteral("Down for maintenance."));
    QVERIFY(tab->message()->retryButton());

    m_server->script(200, items({}));
    tab->message()->retryButton()->click();
    // Checked without waiting: the retry switches to the loading view within the click, before the
    // new answer can arrive.
    QCOMPARE(tab->view(), LeagueTab::View::loading);
    QTRY_COMPARE(tab->view(), LeagueTab::View::empty);
    QCOMPARE(tab->message()->text(), QStringLiteral("No players in this league yet. Be the first to win!"));
    // The empty league uses the same message widget as the failure, but there is nothing to try
    // again, so the button must have gone.
    QVERIFY(!tab->message()->retryButton());

    // Refresh asks again for the tab on show, and only for it.
    m_server->script(200, items(statsRow("s1", "p2", "Bob", 1, 2, 10)));
    screen.refresh();
    QTRY_COMPARE(tab->view(), LeagueTab::View::rows);
    // The failed load, the retry and the refresh make three. A refresh that also reloaded hidden
    // tabs would give more.
    QCOMPARE(m_server->requests().size(), 3);
}

void TestLeaderboard::answerAfterTheScreenClosedChangesNothing()
{
    auto account = signedIn();
    auto slow = testing::answer(200, items(statsRow("s1", "p2", "Bob", 1, 1, 10)));
    // The answer is held back for 150 ms so that the screen can be deleted while its request is
    // still open.
    slow.bodyDelayMs = 150;
    m_server->script(slow);
    auto *screen = new LeaderboardScreen(*account, std::nullopt);
    screen->show();
    // Waits until the server has the request. Deleting the screen earlier might end it before
    // anything was sent, and the late answer would not be tested.
    QTRY_COMPARE(m_server->requests().size(), 1);
    delete screen;
    // 400 ms is longer than the 150 ms delay, so the answer falls due within this wait, with the
    // screen already deleted.
    testing::settle(400);
    // The account is untouched and still usable.
    QVERIFY(account->signedIn());
    QCOMPARE(account->displayName(), QStringLiteral("Ann"));
}

void TestLeaderboard::youTabSignedOut()
{
    // Recorded before the screen is built, so the offline card has something to show: one seasoned
    // win with 95 seconds, 120 hexes, a kill score of 4 and 2 kills.
    LocalStats::record(true, 95, 120, 4, 2, QStringLiteral("seasoned"), true);
    auto account = signedOut();
    m_server->script(200, items({}));
    LeaderboardScreen screen(*account, std::nullopt);
    screen.show();
    // Index 3 is "You" in both sign-in states. "Friends" comes after it at index 4 and exists only
    // when signed in.
    screen.setCurrentTab(3);
    auto *you = qobject_cast<YouTab *>(screen.tab(3));
    QVERIFY(you);
    // Holds straight after the switch, since without a session there is no request to wait for and
    // the local figures are read at once.
    QVERIFY(!you->loading());
    auto *online = you->findChild<QWidget *>(QStringLiteral("onlineCard"));
    auto *offline = you->findChild<QWidget *>(QStringLiteral("offlineCard"));
    QCOMPARE(online->findChild<QLabel *>(QStringLiteral("cardEmpty"))->text(), QStringLiteral("Not signed in."));
    QVERIFY(!offline->findChild<QLabel *>(QStringLiteral("cardEmpty")));
    const auto lines = offline->findChildren<QWidget *>(QStringLiteral("leagueLine"));
    // There is a line for each of the three leagues even though only one has a record. Index 1 is
    // seasoned: the score is kill score 4 + hexes 120 = 124, and 95 seconds appear in whole
    // minutes as "1m".
    QCOMPARE(lines.size(), 3);
    // Seasoned: one win of one game, 2 kills, 120 hexes, 1m 35s.
    QCOMPARE(texts(lines[1]->findChildren<QLabel *>(QStringLiteral("statValue"))),
             (QStringList{"124", "1", "1", "2", "120", "1m"}));
    // Signed out, the You tab asked nothing of the service (only the elite board did).
    QTRY_COMPARE(m_server->requests().size(), 1);
    // The elite board's request may be followed by a late one from the You tab, so the count is
    // read a second time after settling.
    testing::settle();
    QCOMPARE(m_server->requests().size(), 1);
}

void TestLeaderboard::addedYouMovesToFriendsAfterAddingBack()
{
    // Ann lists nobody while Bob lists "p1". That puts him among those who added her and not among
    // her friends.
    auto account = signedIn(R"({"id":"p1","display_name":"Ann","friends":[]})");
    const QByteArray bob = R"({"id":"p2","display_name":"Bob","friends":["p1"]})";
    m_server->script(200, items({}));  // the elite board
    m_server->script(200, items(bob)); // inbound: no friends yet, so no friends request
    LeaderboardScreen screen(*account, QStringLiteral("Ann"));
    screen.show();
    screen.setCurrentTab(4);
    auto *friends = qobject_cast<FriendsTab *>(screen.tab(4));
    QTRY_COMPARE(friends->view(), FriendsTab::View::rows);
    // A player counts as "added you" when he lists Ann but she does not list him. Here that is
    // Bob, so there is one such row and no friend row.
    QCOMPARE(friends->addedYouRows().size(), 1);
    QCOMPARE(friends->friendRows().size(), 0);
    QCOMPARE(texts(friends->findChildren<QLabel *>(QStringLiteral("friendsHeader"))), QStringList{"ADDED YOU  ·  1"});
    auto *addBack = friends->addedYouRows()[0]->findChild<QPushButton *>(QStringLiteral("addBackButton"));
    QVERIFY(addBack);

    // Adding back is followed by a reload with both lists. The three answers are the changed
    // profile, Ann's friends with their records expanded, and the players who list her.
    m_server->clearRequests();
    m_server->script(200, R"({"id":"p1","display_name":"Ann","friends":["p2"]})"); // the PATCH
    m_server->script(200, R"({"id":"p1","expand":{"friends":[)" + bob + "]}}");
    m_server->script(200, items(bob));
    addBack->click();
    QTRY_COMPARE(friends->friendRows().size(), 1);
    // Bob is in both reloaded lists now, as a friend and as someone who lists Ann. He must appear
    // once, as a friend, and the header must go with its last row.
    QCOMPARE(friends->addedYouRows().size(), 0);
    QVERIFY(friends->findChildren<QLabel *>(QStringLiteral("friendsHeader")).isEmpty());
    // The chip says "Friends" because the listing is mutual: Ann has "p2" and Bob has "p1".
    QCOMPARE(friends->friendRows()[0]->findChild<QLabel *>(QStringLiteral("chipText"))->text(), QStringLiteral("Friends"));
    // One change, one reload.
    testing::settle();
    QCOMPARE(m_server->requests().size(), 3);
    QCOMPARE(m_server->requests()[0].method, QByteArray("PATCH"));
}

// The state follows from two lists: Ann's own, which holds "p2", and the other player's. With both
// the button says "Friends"; with hers alone, "Added"; without hers, "Add friend", even if the
// other player lists "p1", as the stranger does. Her own id, an empty id or no session hides it.
void TestLeaderboard::friendButtonStates_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("playerId");
    QTest::addColumn<QStringList>("theirFriends");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    // States travel through the table as int, a type that QFETCH handles without registering the
    // enum.
    const int hidden = int(FriendButton::State::hidden);
    QTest::newRow("own profile") << true << "p1" << QStringList{} << hidden << "";
    QTest::newRow("empty id") << true << "" << QStringList{} << hidden << "";
    QTest::newRow("signed out") << false << "p2" << QStringList{"p1"} << hidden << "";
    QTest::newRow("mutual") << true << "p2" << QStringList{"p1"} << int(FriendButton::State::friends) << "Friends";
    QTest::newRow("one-sided") << true << "p2" << QStringList{"p9"} << int(FriendButton::State::added) << "Added";
    QTest::newRow("stranger") << true << "p3" << QStringList{"p1"} << int(FriendButton::State::addFriend) << "Add friend";
}

void TestLeaderboard::friendButtonStates()
{
    QFETCH(bool, signedIn);
    QFETCH(QString, playerId);
    QFETCH(QStringList, theirFriends);
    QFETCH(int, state);
    QFETCH(QString, text);
    auto account = signedIn ? this->signedIn() : signedOut();
    QWidget host;
    auto *button = new FriendButton(*account, playerId, theirFriends, &host);
    // The host has to be shown before isVisible() is compared, since a child of a hidden parent is
    // never visible, whatever its state.
    host.show();
    QCOMPARE(int(button->state()), state);
    QCOMPARE(button->isVisible(), state != int(FriendButton::State::hidden));
    if (!text.isEmpty())
        QCOMPARE(button->text(), text);
}

void TestLeaderboard::friendButtonPressRemovesAndReportsFailure()
{
    auto account = signedIn();
    // The button stands on a page in a Navigator because a failure is reported through that
    // Navigator's notice.
    Navigator nav;
    nav.resize(600, 400);
    auto *host = new QWidget;
    nav.push(host);
    auto *button = new FriendButton(*account, QStringLiteral("p2"), {}, host);
    nav.show();
    // Ann lists "p2" and the other player's list is empty, so the state starts as one-sided.
    QCOMPARE(button->state(), FriendButton::State::added);

    // "Added" removes the friend: busy (and disabled) until the answer.
    m_server->script(200, R"({"id":"p1","display_name":"Ann","friends":[]})");
    button->click();
    QVERIFY(button->busy());
    QVERIFY(!button->isEnabled());
    QTRY_VERIFY(!button->busy());
    QCOMPARE(button->state(), FriendButton::State::addFriend);
    // The request carries the complete new list and not just the change: ["p2"] without "p2" is
    // [].
    QCOMPARE(m_server->requests().last().body, QByteArray(R"({"friends":[]})"));

    // A refusal keeps the state and says so.
    m_server->script(500, R"({"error":"nope"})");
    // This press tries to add the player again. The 500 leaves the account's list unchanged, so
    // the button stays at "Add friend" and can be pressed again.
    button->click();
    QTRY_VERIFY(!button->busy());
    QVERIFY(button->isEnabled());
    QCOMPARE(button->state(), FriendButton::State::addFriend);
    QVERIFY(nav.notice()->showing());
    QCOMPARE(nav.notice()->text(), QStringLiteral("Couldn't update friend — try again"));
}

void TestLeaderboard::profileScreen()
{
    auto account = signedIn(R"({"id":"p1","display_name":"Ann","friends":[]})");
    // Bob's profile has no name of its own: the opener's name stays.
    m_server->script(200, R"({"id":"p2","display_name":"","friends":["p1"]})");
    m_server->script(200, items(statsRow("s1", "p2", "", 3, 4, 30)));
    Navigator nav;
    nav.resize(800, 700);
    nav.push(new QWidget);
    auto *profile = new ProfileScreen(*account, QStringLiteral("p2"), QStringLiteral("Bob"), QString());
    nav.push(profile);
    nav.show();
    QVERIFY(profile->loading());
    QTRY_VERIFY(!profile->loading());
    QCOMPARE(profile->shownName(), QStringLiteral("Bob"));
    // Shown because Bob lists Ann and she does not list him. The line and the "Add friend" button
    // belong to the same situation.
    QVERIFY(profile->theyAddedYouShown());
    QCOMPARE(profile->friendButton()->state(), FriendButton::State::addFriend);
    QVERIFY(profile->allySwitch());
    QVERIFY(!profile->allySwitch()->isChecked());
    // One card per league even without a record there.
    QCOMPARE(profile->findChildren<QWidget *>(QStringLiteral("leagueCard")).size(), 3);

    // Adding them back hides the line and makes the button "Friends".
    m_server->script(200, R"({"id":"p1","display_name":"Ann","friends":["p2"]})");
    // The answer makes Ann list "p2" as well. With "p1" already in Bob's list the state becomes
    // mutual without loading his profile again.
    profile->friendButton()->click();
    QTRY_COMPARE(profile->friendButton()->state(), FriendButton::State::friends);
    QVERIFY(!profile->theyAddedYouShown());

    // The ally switch shows the change only once the service took it, and a refusal keeps it off.
    m_server->script(500, R"({"error":"nope"})");
    profile->allySwitch()->click();
    // A checkable button normally flips during the click itself. Looking straight after the click
    // proves that the switch waits for the service's answer.
    QVERIFY(!profile->allySwitch()->isChecked());
    // The switch is disabled while the request runs, so its being enabled again marks the end of
    // that request.
    QTRY_VERIFY(profile->allySwitch()->isEnabled());
    QVERIFY(!profile->allySwitch()->isChecked());
    QCOMPARE(nav.notice()->text(), QStringLiteral("Couldn't update — try again"));
    // The switch turns on because "always_ally" in the answered profile contains "p2"; being in
    // the friends list alone is not enough, as the previous step showed.
    m_server->script(200, R"({"id":"p1","display_name":"Ann","friends":["p2"],"always_ally":["p2"]})");
    profile->allySwitch()->click();
    QTRY_VERIFY(profile->allySwitch()->isChecked());
}

void TestLeaderboard::ownProfileHasNoFriendButtonOrAllyTile()
{
    auto account = signedIn();
    m_server->script(200, kAnn);
    m_server->script(200, items({}));
    // The id equals that of the signed-in player and no name is passed in, so "Ann" has to come
    // from the data that is loaded.
    ProfileScreen profile(*account, QStringLiteral("p1"), QString(), QString());
    profile.show();
    QTRY_VERIFY(!profile.loading());
    QCOMPARE(profile.shownName(), QStringLiteral("Ann"));
    QCOMPARE(profile.friendButton()->state(), FriendButton::State::hidden);
    QVERIFY(!profile.friendButton()->isVisible());
    // The button still exists and is only hidden, whereas the ally switch is not created at all
    // and must be checked for null.
    QVERIFY(!profile.allySwitch());
    QVERIFY(!profile.theyAddedYouShown());
    // An empty list of records gives one sentence. As soon as there is a record in some league, a
    // card is shown for each of the three, as profileScreen checks.
    QCOMPARE(profile.findChild<QLabel *>(QStringLiteral("noRankedMatches"))->text(), QStringLiteral("No ranked matches yet."));
}

void TestLeaderboard::menuOpensTheLeaderboard()
{
    const MainMenu::Routes routes = MainMenu::defaultRoutes();
    QVERIFY(routes.leaderboard);
    auto account = signedOut();
    // The route returns a raw page and the caller takes it over. No server answer is queued, since
    // only the page's type is checked and it is not shown.
    std::unique_ptr<QWidget> page(routes.leaderboard(*account, std::nullopt));
    QVERIFY(qobject_cast<LeaderboardScreen *>(page.get()));
}

// Supplies main() with the application object. The class has Q_OBJECT in a .cpp, so its .moc must
// be included after the class definition.
QTEST_MAIN(TestLeaderboard)
#include "test_leaderboard.moc"

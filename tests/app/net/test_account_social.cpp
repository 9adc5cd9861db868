// Relations, league records and reports of the account client, against a scripted server on
// 127.0.0.1, and the figures shown with league records.

#include "app/net/corvalen.h"
#include "app/storage/preferences.h"
#include "test_account_server.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

using namespace tessalor;
using testing::run;
using testing::ScriptedServer;

namespace {

// Handed to each Account built in this suite. It is far below the 60 s after which run stops
// waiting for a task.
constexpr std::chrono::milliseconds kShortLimit{1000};

// Player "p1" of user "u1", with a friend listed twice, one block and one always-ally.
const QByteArray kAnn = R"({"id":"p1","display_name":"Ann","friends":["p2","p3","p2"],)"
                        R"("blocked":["b1"],"always_ally":["a1"]})";

// The scripted server takes bytes, so an answer built as a Json value is turned into text here.
QByteArray body(const Json &j) { return QByteArray::fromStdString(j.dump()); }

// Turns an op word from a data row into the matching Account call, so one test body can serve all
// five methods. It is a plain function and not a coroutine: it returns the account's own task, and
// run does the awaiting.
QCoro::Task<> relationChange(Account &account, const QString &op, const QString &id)
{
    if (op == QLatin1String("add"))
        return account.addFriend(id);
    if (op == QLatin1String("remove"))
        return account.removeFriend(id);
    if (op == QLatin1String("block"))
        return account.block(id);
    if (op == QLatin1String("unblock"))
        return account.unblock(id);
    // Both allyOn and allyOff end here, and only the exact word allyOn switches on. Any word not
    // matched above runs as allyOff, so the op strings in the data rows must be spelled exactly as
    // they are here.
    return account.setAlwaysAlly(id, op == QLatin1String("allyOn"));
}

} // namespace

// Each test follows one pattern: sign in through signedInAccount, queue the answers the call under
// test will use up, drive the call with run, then compare the recorded requests byte for byte.
// Answers must be queued before run, because the server hands them out strictly in order and a
// request that finds none gets status 599. Qt Test calls the private slots by name and feeds each
// X from the rows of X_data. State is shared only through the fixture members, which init renews
// before each test and each data row.
class TestAccountSocial : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void relationPreconditionsSendNothing_data();
    void relationPreconditionsSendNothing();
    void relationListsAreSentWhole_data();
    void relationListsAreSentWhole();
    void failedRelationChangeKeepsTheProfile();
    void relationQueries();
    void friendsAndInboundFriends();

    void recordResultCreatesThenAddsUp();
    void recordResultNeverCountsDown();
    void recordResultSkipsAnEmptyAbandonedMatch();
    void recordResultCreatesAMissingProfile();
    void recordResultNeverFails();
    void leaderboardKeepsTheFiftyBest();
    void leagueStatsForPlayer();
    void craftedIdCannotWidenTheFilter_data();
    void craftedIdCannotWidenTheFilter();
    void myLeagueStatsNeedsAUser();

    void reportsAndMarkHandled();
    void reportDecoding_data();
    void reportDecoding();
    void reportDefaults();

    void rankScore_data();
    void rankScore();
    void formatCompact_data();
    void formatCompact();
    void formatPlaytime_data();
    void formatPlaytime();

private:
    // The account talks to the address of the current m_server, so it must not be used beyond the
    // test that created it. Tests hold it in a local variable, which is gone before cleanup stops
    // the server.
    std::unique_ptr<Account> signedInAccount(const QByteArray &profile = kAnn);

    // Owns the directory that m_prefsFile points into. Resetting it deletes the directory, and the
    // path is then stale until init sets a new one.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_prefsFile;
    std::unique_ptr<ScriptedServer> m_server;
};

// Runs before every test function and again before every data row, so no preferences, queued
// answers or recorded requests carry over from one row to the next.
void TestAccountSocial::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_prefsFile = m_dir->filePath(QStringLiteral("tessalor.ini"));
    // This is a static setting that outlives a single test, so it has to be set again each time:
    // the directory of the previous test was removed in cleanup.
    Preferences::setDefaultFilePath(m_prefsFile);
    m_server = std::make_unique<ScriptedServer>();
}

// Runs even when a check in the test failed, since a failed check only returns from the test
// function. Nothing may use the server or the preferences path after this.
void TestAccountSocial::cleanup()
{
    m_server.reset();
    m_dir.reset();
}

// Signed in as user "u1" with `profile` (none when empty); the requests of signing in are
// forgotten.
std::unique_ptr<Account> TestAccountSocial::signedInAccount(const QByteArray &profile)
{
    auto account = std::make_unique<Account>(m_server->apiRoot(), kShortLimit, m_prefsFile);
    // Signing in uses up these three answers in this order: the token with its user, the user
    // record with its role, and the list of profiles. None may be left over, because nothing
    // clears the script and a leftover answer would go to the test's first own request.
    m_server->script(200, R"({"token":"tok","record":{"id":"u1","email":"ann@example.org"}})");
    m_server->script(200, R"({"id":"u1","email":"ann@example.org","role":"user"})");
    // An empty byte array becomes an empty list, which leaves the account signed in but without a
    // profile. Any other value is wrapped as the only item of the list.
    m_server->script(200, profile.isEmpty() ? QByteArray(R"({"items":[]})")
                                            : R"({"items":[)" + profile + "]}");
    const auto out = run(account->login(QStringLiteral("ann@example.org"), QStringLiteral("pw")));
    // The QVERIFY macro leaves a function with a bare return, which does not compile where a value
    // must be returned. qFatal ends the whole program instead, so no later test runs on a broken
    // sign-in.
    if (!out.finished || out.error || out.otherFailure)
        qFatal("signing in against the scripted server failed");
    // From here on, requests()[0] is the first request of the test itself. Calling this helper a
    // second time in one test also drops what was recorded before.
    m_server->clearRequests();
    return account;
}

// The rows are chosen against kAnn, whose own id is p1: each asks for something already true or
// not allowed. The lists are independent, so p2, a friend, still counts as absent for unblock and
// for allyOff.
void TestAccountSocial::relationPreconditionsSendNothing_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("id");
    QTest::newRow("add own id") << "add" << "p1";
    QTest::newRow("add empty id") << "add" << "";
    QTest::newRow("add present") << "add" << "p2";
    QTest::newRow("remove absent") << "remove" << "p9";
    QTest::newRow("block own id") << "block" << "p1";
    QTest::newRow("block again") << "block" << "b1";
    QTest::newRow("unblock absent") << "unblock" << "p2";
    QTest::newRow("ally own id") << "allyOn" << "p1";
    QTest::newRow("ally already") << "allyOn" << "a1";
    QTest::newRow("unally absent") << "allyOff" << "p2";
}

void TestAccountSocial::relationPreconditionsSendNothing()
{
    QFETCH(QString, op);
    QFETCH(QString, id);
    auto account = signedInAccount();
    // The spy is created after signing in, so changed signals sent during sign-in are not counted.
    QSignalSpy changed(account.get(), &Account::changed);
    const auto out = run(relationChange(*account, op, id));
    QVERIFY(out.finished && !out.error);
    // run returns as soon as the task ends. A request started without being awaited would reach
    // the server only later, so the event loop gets 50 ms more before the log is checked.
    testing::settle();
    QVERIFY(m_server->requests().isEmpty());
    QCOMPARE(changed.size(), 0);
}

// The sent column is the exact request body: only the list that changed, but that list in full,
// because the update replaces the stored list rather than editing it.
void TestAccountSocial::relationListsAreSentWhole_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QByteArray>("sent");
    // kAnn lists p2 twice. Adding p4 keeps the duplicate and the order and appends at the end,
    // while the next row shows that removing p2 drops both copies and leaves only p3.
    QTest::newRow("add friend") << "add" << "p4" << QByteArray(R"({"friends":["p2","p3","p2","p4"]})");
    QTest::newRow("remove every copy") << "remove" << "p2" << QByteArray(R"({"friends":["p3"]})");
    QTest::newRow("block") << "block" << "x9" << QByteArray(R"({"blocked":["b1","x9"]})");
    QTest::newRow("unblock") << "unblock" << "b1" << QByteArray(R"({"blocked":[]})");
    QTest::newRow("ally on") << "allyOn" << "p3" << QByteArray(R"({"always_ally":["a1","p3"]})");
    QTest::newRow("ally off") << "allyOff" << "a1" << QByteArray(R"({"always_ally":[]})");
}

void TestAccountSocial::relationListsAreSentWhole()
{
    QFETCH(QString, op);
    QFETCH(QString, id);
    QFETCH(QByteArray, sent);
    auto account = signedInAccount();
    QSignalSpy changed(account.get(), &Account::changed);
    // Builds the record the service would answer with: kAnn with the one changed list replaced.
    // For the row that blocks x9, blocked becomes b1 and x9, and friends and always_ally stay as
    // they were.
    Json updated = Json::parse(kAnn.toStdString());
    updated.update(Json::parse(sent.toStdString()));
    m_server->script(200, body(updated));

    const auto out = run(relationChange(*account, op, id));
    QVERIFY(out.finished && !out.error && !out.otherFailure);
    QCOMPARE(m_server->requests().size(), 1);
    const auto &request = m_server->requests()[0];
    QCOMPARE(request.method, QByteArray("PATCH"));
    QCOMPARE(request.target, QByteArray("/api/db/tessalor/collections/profiles/records/p1"));
    // Compared as bytes, so extra members, another member order or added spaces in the body would
    // fail as well.
    QCOMPARE(request.body, sent);
    // After the call the account's profile must equal the record that was answered, and the change
    // must be announced exactly once.
    QCOMPARE(*account->profile(), Profile::fromJson(updated));
    QCOMPARE(changed.size(), 1);
}

void TestAccountSocial::failedRelationChangeKeepsTheProfile()
{
    auto account = signedInAccount();
    // A copy and not a reference, so it still holds the old state if the call alters the account's
    // profile.
    const Profile before = *account->profile();
    QSignalSpy changed(account.get(), &Account::changed);
    // The text in the message member of the refusal must come back as the exception's message. The
    // profile stays as it was and no signal is sent, so a refused change is never shown as done.
    m_server->script(400, R"({"message":"Invalid relation."})");
    const auto out = run(account->addFriend(QStringLiteral("p4")));
    QVERIFY(out.error);
    QCOMPARE(out.error->message(), QStringLiteral("Invalid relation."));
    QCOMPARE(*account->profile(), before);
    QCOMPARE(changed.size(), 0);
}

void TestAccountSocial::relationQueries()
{
    auto account = signedInAccount();
    // The profile lists p2 twice, but the ids come back as a set, so p2 appears once.
    QCOMPARE(account->friendIds(), (QSet<QString>{"p2", "p3"}));
    // The second argument is the other player's own friend list. The relation is mutual only if we
    // list p2 and that list holds our profile id p1; the two checks below each take away one half.
    QVERIFY(account->isMutual(QStringLiteral("p2"), {"p7", "p1"}));
    QVERIFY(!account->isMutual(QStringLiteral("p2"), {"p7"}));        // they did not add back
    QVERIFY(!account->isMutual(QStringLiteral("p5"), {"p1"}));        // we did not add them
    QVERIFY(account->hasBlocked(QStringLiteral("b1")));
    QVERIFY(account->isAlwaysAlly(QStringLiteral("a1")));
    QCOMPARE(account->alwaysAllyIds(), QSet<QString>{"a1"});

    // Built on the same preferences file but never signed in, so it has no profile. The queries
    // must then answer with an empty set or false instead of reading a profile that is not there.
    const Account signedOut(m_server->apiRoot(), kShortLimit, m_prefsFile);
    QVERIFY(signedOut.friendIds().isEmpty());
    QVERIFY(!signedOut.isMutual(QStringLiteral("p2"), {"p1"}));
    QVERIFY(!signedOut.hasBlocked(QStringLiteral("b1")));
}

void TestAccountSocial::friendsAndInboundFriends()
{
    auto account = signedInAccount();
    m_server->script(200, R"({"id":"p1","expand":{"friends":[{"id":"p2","display_name":"Bo"},)"
                          R"({"id":"p3","display_name":"Cy"}]}})");
    // The friends arrive in a single request: expand=friends makes the service put the full
    // profiles inside the answer for p1, so there is no request per friend.
    const auto friends = run(account->friends());
    QVERIFY(friends.finished && !friends.error);
    QCOMPARE(m_server->requests()[0].target,
             QByteArray("/api/db/tessalor/collections/profiles/records/p1?expand=friends"));
    QCOMPARE(friends.value->size(), 2);
    QCOMPARE(friends.value->at(1).displayName, QStringLiteral("Cy"));

    // p9's list holds "p10", which the service's "~" matches as containing "p1".
    m_server->script(200, R"({"items":[{"id":"p1"},{"id":"p8","friends":["p1"]},{"id":"p9","friends":["p10"]}]})");
    // Of the three profiles answered, p1 is the player's own and p9 lists only p10, so both are
    // dropped after the answer arrives. Only p8, whose list holds exactly p1, remains.
    const auto inbound = run(account->inboundFriends());
    QVERIFY(inbound.finished && !inbound.error);
    QCOMPARE(m_server->requests()[1].target,
             QByteArray("/api/db/tessalor/collections/profiles/records"
                        "?filter=friends+~+%22p1%22&perPage=100"));
    QCOMPARE(inbound.value->size(), 1); // never oneself, never a near miss
    QCOMPARE(inbound.value->at(0).id, QStringLiteral("p8"));

    // No friends: nothing to ask.
    auto lonely = signedInAccount(R"({"id":"p1"})");
    // Signing in the second account emptied the request log, so the check for no requests covers
    // only this call.
    const auto none = run(lonely->friends());
    QVERIFY(none.finished && none.value->isEmpty());
    QVERIFY(m_server->requests().isEmpty());
}

void TestAccountSocial::recordResultCreatesThenAddsUp()
{
    auto account = signedInAccount();
    m_server->script(200, R"({"items":[]})");
    m_server->script(200, R"({"id":"s1"})");
    // The arguments after the win flag are, in order, duration 95, hexes 120, kill score 40 and
    // kills 3, then the league. Four neighbouring numbers are easy to swap; their different values
    // make a swap visible in the expected body.
    auto out = run(account->recordResult(true, 95, 120, 40, 3, QStringLiteral("elite"), true));
    QVERIFY(out.finished && !out.error && !out.otherFailure);
    QCOMPARE(m_server->requests().size(), 2);
    // Decoded, the filter reads _owner = "u1" && league = "elite". The row is looked up by user
    // id, while the row created next names the player by profile id, p1.
    QCOMPARE(m_server->requests()[0].target,
             QByteArray("/api/db/tessalor/collections/stats/records?perPage=1"
                        "&filter=_owner+%3D+%22u1%22+%26%26+league+%3D+%22elite%22"));
    QCOMPARE(m_server->requests()[1].method, QByteArray("POST"));
    QCOMPARE(m_server->requests()[1].target, QByteArray("/api/db/tessalor/collections/stats/records"));
    QCOMPARE(m_server->requests()[1].body,
             QByteArray(R"({"player":"p1","league":"elite","wins":1,"games":1,"kills":3,)"
                        R"("kill_score":40,"hexes":120,"duration":95})"));

    // Left early with three tails cut: kills count, the match does not.
    m_server->clearRequests();
    // The row as the first match left it. The service is sent new totals and not increments, so
    // each recording first reads the stored row.
    m_server->script(200, R"({"items":[{"id":"s1","league":"elite","wins":1,"games":1,"kills":3,)"
                          R"("kill_score":40,"hexes":120,"duration":95}]})");
    m_server->script(200, "{}");
    out = run(account->recordResult(false, 30, 0, 7, 3, QStringLiteral("elite"), false));
    QVERIFY(out.finished && !out.error && !out.otherFailure);
    QCOMPARE(m_server->requests().size(), 2);
    QCOMPARE(m_server->requests()[1].method, QByteArray("PATCH"));
    QCOMPARE(m_server->requests()[1].target, QByteArray("/api/db/tessalor/collections/stats/records/s1"));
    // Worked out from the stored row: kills 3 + 3 = 6, kill score 40 + 7 = 47, hexes 120 + 0 =
    // 120, duration 95 + 30 = 125. Wins and games stay at 1, and player and league are not sent
    // again.
    QCOMPARE(m_server->requests()[1].body,
             QByteArray(R"({"wins":1,"games":1,"kills":6,"kill_score":47,"hexes":120,"duration":125})"));
}

void TestAccountSocial::recordResultNeverCountsDown()
{
    // Stored counters at and near the 64-bit limit, and a match figure below zero: every counter
    // written back is at least the stored one.
    auto account = signedInAccount();
    m_server->script(200, R"({"items":[{"id":"s1","wins":9223372036854775807,"games":9223372036854775806,)"
                          R"("kills":9223372036854775800,"kill_score":5,"hexes":7,"duration":-4}]})");
    m_server->script(200, "{}");
    const auto out = run(account->recordResult(true, 10, -3, 2, 9, QStringLiteral("elite"), true));
    QVERIFY(out.finished && !out.error && !out.otherFailure);
    QCOMPARE(m_server->requests().size(), 2);
    // Wins is already at the limit and stays there. Games reaches it exactly, and kills, 9 more
    // than a value 7 below the limit, is held at it. The match's -3 hexes add nothing, so 7 stays
    // 7, while the stored duration of -4 is added to as it stands: -4 + 10 = 6.
    QCOMPARE(m_server->requests()[1].body,
             QByteArray(R"({"wins":9223372036854775807,"games":9223372036854775807,)"
                        R"("kills":9223372036854775807,"kill_score":7,"hexes":7,"duration":6})"));
}

void TestAccountSocial::recordResultSkipsAnEmptyAbandonedMatch()
{
    // The first call has no duration, hexes or kills, only a kill score of 15, and must send
    // nothing.
    auto account = signedInAccount();
    // The kill score alone does not make a match worth recording.
    auto out = run(account->recordResult(false, 0, 0, 15, 0, QStringLiteral("novice"), false));
    QVERIFY(out.finished && !out.error);

    // This match has figures worth recording, but without a signed-in user there is nobody to
    // record it for. The call ends quietly instead of failing.
    Account signedOut(m_server->apiRoot(), kShortLimit, m_prefsFile);
    out = run(signedOut.recordResult(true, 60, 10, 0, 1, QStringLiteral("novice"), true));
    QVERIFY(out.finished && !out.error);
    testing::settle();
    QVERIFY(m_server->requests().isEmpty());
}

void TestAccountSocial::recordResultCreatesAMissingProfile()
{
    auto account = signedInAccount(QByteArray());
    QVERIFY(!account->profile());
    // The answers follow the order of the requests: create the profile, look up the league row,
    // create the row.
    m_server->script(200, R"({"id":"p1","display_name":"ann"})");
    m_server->script(200, R"({"items":[]})");
    m_server->script(200, R"({"id":"s1"})");
    const auto out = run(account->recordResult(true, 10, 5, 0, 0, QStringLiteral("novice"), false));
    QVERIFY(out.finished && !out.error);
    QCOMPARE(m_server->requests().size(), 3);
    QCOMPARE(m_server->requests()[0].body,
             QByteArray(R"({"display_name":"ann","avatar_url":"","wins":0,"games":0,"kills":0,"hexes":0,"duration":0})"));
    // No answer during sign-in contained p1, so the player id here can only come from the answer
    // that created the profile. The last argument of the call was false: wins stays 0 although the
    // first argument was true, yet with 5 hexes the match still counts as a game.
    QCOMPARE(m_server->requests()[2].body,
             QByteArray(R"({"player":"p1","league":"novice","wins":0,"games":1,"kills":0,)"
                        R"("kill_score":0,"hexes":5,"duration":10})"));
}

// Recording is a side effect of a finished match, so neither a server error nor an unreadable row
// may surface as an exception to the caller.
void TestAccountSocial::recordResultNeverFails()
{
    auto account = signedInAccount();
    m_server->script(500, R"({"message":"down"})");
    auto out = run(account->recordResult(true, 10, 5, 0, 0, QStringLiteral("novice"), true));
    QVERIFY(out.finished && !out.error && !out.otherFailure);

    // A row the game cannot read is not added to.
    m_server->script(200, R"({"items":[{"id":"s1","wins":"many"}]})");
    out = run(account->recordResult(true, 10, 5, 0, 0, QStringLiteral("novice"), true));
    QVERIFY(out.finished && !out.error && !out.otherFailure);
    testing::settle();
    // One lookup for each call and no write after either: the first lookup was refused, and the
    // second returned a row whose wins is text. Writing totals based on such a row would replace
    // what is stored.
    QCOMPARE(m_server->requests().size(), 2);
}

void TestAccountSocial::leaderboardKeepsTheFiftyBest()
{
    // The service orders by kills; the scores (killScore + hexes, every game won) are a
    // permutation of 0..50 in a different order.
    Json rows = Json::array();
    // 37 and 51 share no factor, so i * 37 mod 51 takes each value from 0 to 50 once. Row 0 leads
    // by kills with 50 but has 0 hexes and thus score 0, so the row the service ranks first is the
    // one that must be cut.
    for (int i = 0; i <= 50; ++i) {
        rows.push_back(Json{{"id", "s" + std::to_string(i)}, {"league", "seasoned"},
                            {"wins", 1}, {"games", 1}, {"kills", 50 - i}, {"kill_score", 0},
                            {"hexes", (i * 37) % 51},
                            {"expand", {{"player", {{"id", "p" + std::to_string(i)},
                                                    {"display_name", "P" + std::to_string(i)}}}}}});
    }
    auto account = signedInAccount();
    m_server->script(200, body(Json{{"items", rows}}));
    const auto out = run(account->leaderboard(QStringLiteral("seasoned")));
    QVERIFY(out.finished && !out.error && !out.otherFailure);
    // The service sorts by wins and kills and is asked for up to 200 rows, because ranking by
    // score and cutting to fifty happen only after the answer arrives.
    QCOMPARE(m_server->requests()[0].target,
             QByteArray("/api/db/tessalor/collections/stats/records?filter=league+%3D+%22seasoned%22"
                        "&sort=-wins,-kills&perPage=200&expand=player"));
    const QList<LeagueStats> &board = *out.value;
    // 51 rows go in with scores 50 down to 0; the fifty kept are 50 down to 1, best first.
    QCOMPARE(board.size(), 50);
    for (int k = 0; k < 50; ++k)
        QCOMPARE(board[k].score(), std::int64_t(50 - k));
    // Score 50 is hexes 50: i * 37 ≡ 50 (mod 51) for i = 11.
    QCOMPARE(board[0].playerId, QStringLiteral("p11"));
    QCOMPARE(board[0].displayName, QStringLiteral("P11"));
}

void TestAccountSocial::leagueStatsForPlayer()
{
    auto account = signedInAccount();
    m_server->script(200, R"({"items":[{"id":"s1","league":"novice","wins":1},)"
                          R"({"id":"s2","league":"elite","wins":2.9},)"
                          R"({"id":"s3","league":"novice","wins":3}]})");
    const auto out = run(account->leagueStatsForPlayer(QStringLiteral("p7")));
    QVERIFY(out.finished && !out.error);
    QCOMPARE(m_server->requests()[0].target,
             QByteArray("/api/db/tessalor/collections/stats/records?filter=player+%3D+%22p7%22"
                        "&perPage=20&expand=player"));
    const auto &byLeague = *out.value;
    // Three rows fall into two leagues, since the result is keyed by league and s3 replaces s1.
    QCOMPARE(byLeague.size(), std::size_t(2));
    QCOMPARE(byLeague.at(QStringLiteral("novice")).id, QStringLiteral("s3")); // later row wins
    QCOMPARE(byLeague.at(QStringLiteral("elite")).wins, std::int64_t(2));                   // truncated

    // An empty id gives an empty result without a request, so the log still holds only the one
    // from p7.
    const auto empty = run(account->leagueStatsForPlayer(QString()));
    QVERIFY(empty.finished && empty.value->empty());
    QCOMPARE(m_server->requests().size(), 1);
}

void TestAccountSocial::craftedIdCannotWidenTheFilter_data()
{
    QTest::addColumn<QString>("id");
    // Put between the quotes of the player filter, this id would read player = "x" || player != ""
    // and so match rows of nearly every player.
    QTest::newRow("closes the string") << R"(x" || player != ")";
    QTest::newRow("backslash escape") << R"(x\" || player != \")";
    QTest::newRow("single quote") << "x' || player != '";
    QTest::newRow("wildcard") << "%";
    QTest::newRow("control character") << QStringLiteral("x\n");
}

void TestAccountSocial::craftedIdCannotWidenTheFilter()
{
    // Ids of other players come from game servers; one that could end the quoted string or widen
    // the match reads nothing at all.
    QFETCH(QString, id);
    auto account = signedInAccount();
    const auto out = run(account->leagueStatsForPlayer(id));
    // Such an id is treated as a player without records: the result is an empty map and not an
    // error, so callers need no special case.
    QVERIFY(out.finished && !out.error && !out.otherFailure);
    QVERIFY(out.value->empty());
    testing::settle();
    QVERIFY(m_server->requests().isEmpty());
}

void TestAccountSocial::myLeagueStatsNeedsAUser()
{
    Account signedOut(m_server->apiRoot(), kShortLimit, m_prefsFile);
    // Without a user there is no id to filter by, so the result is empty and no request is made.
    auto out = run(signedOut.myLeagueStats());
    QVERIFY(out.finished && out.value->empty());
    testing::settle();
    QVERIFY(m_server->requests().isEmpty());

    auto account = signedInAccount();
    m_server->script(200, R"({"items":[{"id":"s1","league":"elite","games":4}]})");
    out = run(account->myLeagueStats());
    // One's own rows are found by _owner and the user id u1, unlike another player's, which are
    // found by the profile id. The player is not expanded here.
    QCOMPARE(m_server->requests()[0].target,
             QByteArray("/api/db/tessalor/collections/stats/records?filter=_owner+%3D+%22u1%22&perPage=20"));
    QCOMPARE(out.value->at(QStringLiteral("elite")).games, std::int64_t(4));
}

void TestAccountSocial::reportsAndMarkHandled()
{
    auto account = signedInAccount();
    m_server->script(200, R"({"items":[{"id":"r2","about_name":"Vex","reason":"spam"},{"id":"r1"}]})");
    m_server->script(200, R"({"items":[]})");
    // True asks only for reports not yet handled; false leaves the filter out and so returns
    // handled and open ones alike. Both ask for the newest first.
    const auto open = run(account->reports(true));
    QVERIFY(open.finished && !open.error);
    QCOMPARE(open.value->size(), 2);
    QCOMPARE(open.value->at(0).aboutName, QStringLiteral("Vex"));
    const auto all = run(account->reports(false));
    QVERIFY(all.finished && !all.error);
    QCOMPARE(m_server->requests()[0].target,
             QByteArray("/api/db/tessalor/collections/reports/records?perPage=50&sort=-at"
                        "&filter=handled+%3D+false"));
    QCOMPARE(m_server->requests()[1].target,
             QByteArray("/api/db/tessalor/collections/reports/records?perPage=50&sort=-at"));

    m_server->clearRequests();
    m_server->script(200, "{}");
    m_server->script(200, "{}");
    QVERIFY(!run(account->markReportHandled(QStringLiteral("r2"), QStringLiteral("  spam bot \n"))).error);
    QVERIFY(!run(account->markReportHandled(QStringLiteral("r1"), QStringLiteral("   "))).error);
    QCOMPARE(m_server->requests()[0].method, QByteArray("PATCH"));
    QCOMPARE(m_server->requests()[0].target, QByteArray("/api/db/tessalor/collections/reports/records/r2"));
    // The note is trimmed at both ends before it is sent. A note of spaces only is left out of the
    // body altogether, as the next check shows, instead of being sent as an empty string.
    QCOMPARE(m_server->requests()[0].body, QByteArray(R"({"handled":true,"note":"spam bot"})"));
    QCOMPARE(m_server->requests()[1].body, QByteArray(R"({"handled":true})"));
}

// The context may come as a list, as text that itself holds a JSON list, or as plain text, and
// each form must end up as a list of strings. Only members of the wrong type make a report
// invalid.
void TestAccountSocial::reportDecoding_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QStringList>("context");
    QTest::addColumn<QDateTime>("at"); // invalid: absent

    const QDateTime noDate;
    QTest::newRow("context list") << QByteArray(R"({"context":["hi",2]})") << true
                                  << QStringList{"hi", "2"} << noDate;
    QTest::newRow("context json text")
        << QByteArray(R"({"context":"[\"a\",\"b\",\"c\"]"})") << true << QStringList{"a", "b", "c"}
        << noDate;
    QTest::newRow("context plain text") << QByteArray(R"({"context":"you are bad"})") << true
                                        << QStringList{"you are bad"} << noDate;
    // This text is readable JSON but holds an object and no list, so it yields no lines, unlike
    // plain text, which is kept as one line.
    QTest::newRow("context json not list") << QByteArray(R"({"context":"{\"a\":1}"})") << true
                                           << QStringList{} << noDate;
    // 100000 lists nested in one another. The outer document sees only a long string, but
    // unpacking that string could recurse once per level and exhaust the stack, so it must come
    // back whole as a single line.
    const QByteArray deepText = QByteArray(100000, '[') + QByteArray(100000, ']');
    QTest::newRow("context deeply nested text")
        << QByteArray(R"({"context":")" + deepText + "\"}") << true
        << QStringList{QString::fromLatin1(deepText)} << noDate;
    QTest::newRow("context blank") << QByteArray(R"({"context":"  "})") << true << QStringList{}
                                   << noDate;
    QTest::newRow("service date")
        << QByteArray(R"({"at":"2024-05-01 10:20:30.123Z"})") << true << QStringList{}
        << QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30, 123), Qt::UTC);
    QTest::newRow("iso date") << QByteArray(R"({"at":"2024-05-01T10:20:30Z"})") << true
                              << QStringList{} << QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30), Qt::UTC);
    // Text that is not a date only leaves the date absent, and the report stays usable. A date
    // that is not text at all, as in the next row, rejects the whole report.
    QTest::newRow("unreadable date") << QByteArray(R"({"at":"last tuesday"})") << true
                                     << QStringList{} << noDate;
    QTest::newRow("date not text") << QByteArray(R"({"at":5})") << false << QStringList{} << noDate;
    QTest::newRow("about not text") << QByteArray(R"({"about":["p1"]})") << false << QStringList{}
                                    << noDate;
    QTest::newRow("name not text") << QByteArray(R"({"by_name":1})") << false << QStringList{}
                                   << noDate;
}

void TestAccountSocial::reportDecoding()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, valid);
    QFETCH(QStringList, context);
    QFETCH(QDateTime, at);
    std::optional<PlayerReport> report;
    // Only RecordFormatError counts as a rejected report. Any other exception leaves the test
    // function and is reported as a failure, so a row expecting an invalid report cannot pass by
    // accident.
    try {
        report = PlayerReport::fromJson(Json::parse(json.toStdString()));
    } catch (const RecordFormatError &) {
    }
    QCOMPARE(report.has_value(), valid);
    if (!report)
        return;
    QCOMPARE(report->context, context);
    // An invalid QDateTime in the row stands for an absent date, so presence is compared first and
    // the value only when there is one.
    QCOMPARE(report->at.has_value(), at.isValid());
    if (at.isValid())
        QCOMPARE(*report->at, at);
}

void TestAccountSocial::reportDefaults()
{
    // Even an empty object is a valid report. Missing names and a missing reason get text that can
    // be displayed, while room and module stay absent so that they can be told apart from empty
    // ones.
    const PlayerReport bare = PlayerReport::fromJson(Json::object());
    QCOMPARE(bare.id, QString());
    QCOMPARE(bare.byName, QStringLiteral("Someone"));
    QCOMPARE(bare.aboutName, QStringLiteral("Someone"));
    QCOMPARE(bare.reason, QStringLiteral("abuse"));
    QVERIFY(!bare.room && !bare.module && !bare.handled);

    const PlayerReport full = PlayerReport::fromJson(Json::parse(
        R"({"id":"r1","room":"R7","module":"tessalor.nomad.elite","handled":true,"note":"ok"})"));
    QCOMPARE(full.room, std::optional<QString>(QStringLiteral("R7")));
    QCOMPARE(full.module, std::optional<QString>(QStringLiteral("tessalor.nomad.elite")));
    QVERIFY(full.handled);
    QCOMPARE(full.note, QStringLiteral("ok"));
}

void TestAccountSocial::rankScore_data()
{
    QTest::addColumn<qint64>("wins");
    QTest::addColumn<qint64>("games");
    QTest::addColumn<qint64>("killScore");
    QTest::addColumn<qint64>("hexes");
    QTest::addColumn<qint64>("score");
    const qint64 most = std::numeric_limits<qint64>::max();
    const qint64 least = std::numeric_limits<qint64>::min();
    // The rows fit the sum of kill score and hexes times the square of wins / games: 40 * 9/16 =
    // 22.5, which rounds to 23. Squaring also explains the row for a third, where 9 * 1/9 = 1.
    QTest::newRow("half rounds away from zero") << qint64(3) << qint64(4) << qint64(10) << qint64(30) << qint64(23);
    QTest::newRow("no games") << qint64(0) << qint64(0) << qint64(50) << qint64(50) << qint64(0);
    QTest::newRow("every game won") << qint64(5) << qint64(5) << qint64(10) << qint64(20) << qint64(30);
    QTest::newRow("a third") << qint64(1) << qint64(3) << qint64(0) << qint64(9) << qint64(1);
    // 1 * 1/4 = 0.25 rounds down to 0, while the next row gives 2 * 1/4 = 0.5, which rounds up to
    // 1.
    QTest::newRow("below a half") << qint64(1) << qint64(2) << qint64(1) << qint64(0) << qint64(0);
    QTest::newRow("exactly a half") << qint64(1) << qint64(2) << qint64(2) << qint64(0) << qint64(1);
    // Stored figures the sum of which leaves the 64-bit range: the best score, not a negative one.
    QTest::newRow("sum past the largest") << qint64(1) << qint64(1) << most << qint64(1) << most;
    QTest::newRow("sum past the smallest") << qint64(1) << qint64(1) << least << qint64(-1) << least;
    // Wins above games push the ratio past 1, and its square goes far beyond 64 bits, so the
    // result is held at the largest value.
    QTest::newRow("more wins than games") << most << qint64(1) << qint64(10) << qint64(0) << most;
}

void TestAccountSocial::rankScore()
{
    QFETCH(qint64, wins);
    QFETCH(qint64, games);
    QFETCH(qint64, killScore);
    QFETCH(qint64, hexes);
    QFETCH(qint64, score);
    // The cast gives both sides the same type: qint64 is long long, while std::int64_t is long on
    // some platforms.
    QCOMPARE(tessalor::rankScore(wins, games, killScore, hexes), std::int64_t(score));
}

void TestAccountSocial::formatCompact_data()
{
    QTest::addColumn<qint64>("n");
    QTest::addColumn<QString>("text");
    QTest::newRow("999") << qint64(999) << "999";
    QTest::newRow("-999") << qint64(-999) << "-999";
    QTest::newRow("1000") << qint64(1000) << "1k";
    QTest::newRow("1500") << qint64(1500) << "1.5k";
    QTest::newRow("1234") << qint64(1234) << "1.23k";
    // The unit is chosen before rounding: 999.999 thousand is still below a million, so it rounds
    // to 1000k and does not become 1m.
    QTest::newRow("999999 rounds up") << qint64(999999) << "1000k";
    QTest::newRow("1000000") << qint64(1000000) << "1m";
    QTest::newRow("2500000000") << qint64(2500000000) << "2.5b";
    QTest::newRow("-1500") << qint64(-1500) << "-1.5k";
    // Zeros are dropped only after the decimal point, so 120k keeps its zero.
    QTest::newRow("120000") << qint64(120000) << "120k";
}

void TestAccountSocial::formatCompact()
{
    QFETCH(qint64, n);
    QFETCH(QString, text);
    QCOMPARE(tessalor::formatCompact(n), text);
}

void TestAccountSocial::formatPlaytime_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << "0s";
    QTest::newRow("59") << qint64(59) << "59s";
    QTest::newRow("60") << qint64(60) << "1m";
    // 59 minutes and 59 seconds: the seconds are cut off and not rounded, or this would read 60m.
    QTest::newRow("3599") << qint64(3599) << "59m";
    QTest::newRow("3600") << qint64(3600) << "1h 00m";
    // 3725 = 3600 + 2 * 60 + 5. From one hour on, minutes always take two digits and seconds are
    // no longer shown.
    QTest::newRow("3725") << qint64(3725) << "1h 02m";
    QTest::newRow("36061") << qint64(36061) << "10h 01m";
}

void TestAccountSocial::formatPlaytime()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(tessalor::formatPlaytime(seconds), text);
}

int main(int argc, char **argv)
{
    // No session bus: the keyring cannot answer, so the token takes the preferences fallback and
    // the suite never touches a developer's real keyring.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // D-Bus can also find or start a session bus through the X display, so clearing the bus
    // address alone would not be enough. Both variables are cleared before the application object
    // exists and before anything can connect.
    qunsetenv("DISPLAY");
    QCoreApplication app(argc, argv);
    // Moves the standard per-user locations to separate test directories, so code that asks for
    // them does not reach the developer's own settings.
    QStandardPaths::setTestModeEnabled(true);
    TestAccountSocial suite;
    // The result is the number of failed tests, so the exit code is zero only if all passed.
    return QTest::qExec(&suite, argc, argv);
}

#include "test_account_social.moc"

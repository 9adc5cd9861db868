// The account service end to end: the game's own account client against the service on
// 127.0.0.1, on SQLite and, when one can be started here, on PostgreSQL. Plain sockets check what
// the client never sends: crafted filters and ids, forged members, slow and oversized requests.

#include "app/net/corvalen.h"
#include "app/net/test_account_server.h"
#include "app/storage/preferences.h"
#include "accounts/account_service.h"
#include "service_fixture.h"

#include <QSslConfiguration>
#include <QUrl>

using namespace tessalor;
using namespace tessalor::accounts;
using testing::rawRequest;
using testing::run;

namespace {

// options() installs this as the service's serviceKey, and result() and the report tests send it
// as their bearer token. Results and reports sent with a player's token or with none must be
// refused with 403.
const QByteArray kServiceKey = "game-server-credential-for-tests";

// Turns an answer's body into Json and gives null for text that is not JSON. A test that then
// looks up a member sees a failed comparison instead of an exception.
Json parsed(const QByteArray &body)
{
    // The last argument switches parse exceptions off, so bad input comes back as a discarded
    // value, which the next line replaces with null.
    Json j = Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    return j.is_discarded() ? Json() : j;
}

// Encodes quotes, pipes, ampersands and equals signs, so that a whole filter stays one query
// value. Unencoded, the && of a filter would end the value at its first ampersand.
QByteArray enc(const QString &value) { return QUrl::toPercentEncoding(value); }

// A missing member, a member that is not a string and an answer that is not an object all give a
// null QString. That compares equal to an empty string, so absent and empty look the same to the
// caller.
QString str(const Json &j, const char *key)
{
    return j.is_object() && j.contains(key) && j[key].is_string()
               ? QString::fromStdString(j[key].get<std::string>())
               : QString();
}

// Display names of a list answer's items, in order.
QStringList names(const Json &answer)
{
    // An answer without items, such as an error body, gives an empty list as well.
    // craftedFiltersReadOnlyWhatTheyMay therefore compares the status before it compares names.
    QStringList out;
    if (answer.is_object() && answer.contains("items"))
        for (const Json &item : answer["items"])
            out << str(item, "display_name");
    return out;
}

} // namespace

// QTest calls init() before and cleanup() after each test function, and again for each row of a
// _data function, so every row starts with a fresh store, service and file counter. The tests act
// as players through signUp(), newAccount() and the client, and as the game server or a
// hand-written client through result() and raw(). main() runs the whole class once per database.
class TestAccountsService : public QObject {
    Q_OBJECT

public:
    // A null pointer selects SQLite. The PostgreSQL server is borrowed and must outlive this
    // object, which main() ensures by declaring it first.
    explicit TestAccountsService(testing::TemporaryPostgres *postgres = nullptr)
        : m_postgres(postgres)
    {
    }

private slots:
    void init();
    void cleanup();

    void registerLoginRestoreLogout();
    void registrationRefusals_data();
    void registrationRefusals();
    void profileCreateAndPatch();
    void profileTextIsCleaned_data();
    void profileTextIsCleaned();
    void friendsBothWays();
    void blocksAndAlwaysAllyStayPrivate();
    void recordResultChangesNothing();
    void resultsAddUpOncePerMatch();
    void resultsFitTheirMatch_data();
    void resultsFitTheirMatch();
    void leaderboardShowsTheBest50ByScore();
    void reportsOnlyForAdministrators();
    void deleteAccountRemovesEverything();

    void craftedFiltersReadOnlyWhatTheyMay_data();
    void craftedFiltersReadOnlyWhatTheyMay();
    void craftedWritesChangeOnlyWhatTheyMay_data();
    void craftedWritesChangeOnlyWhatTheyMay();
    void craftedIdsNameNoOtherRecord_data();
    void craftedIdsNameNoOtherRecord();

    void loginAttemptsAreLimited();
    void parallelGuessesMeetTheLimit();
    void strangersDoNotLockTheOwnerOut();
    void signUpsPerAddressAreLimited();
    void unusedSessionsExpire();
    void slowAndOversizedClientsAreCutOff();
    void httpsWithCertificateAndKey();
    void browserSignInNeedsAProvider();

private:
    // What signUp() hands to a test. The strings are copies taken right after registration, so a
    // test can still send the old token or ask for the old profile once the account has signed out
    // or been deleted.
    struct Player {
        std::unique_ptr<Account> account;
        QString email;
        QString token;
        QString userId;
        QString profileId;
    };

    AccountServiceOptions options() const;
    void startService(const AccountServiceOptions &options);
    std::unique_ptr<Account> newAccount(const QString &name);
    Player signUp(const QString &name);
    // Register, profile and, optionally, one statistics row, over plain sockets (fast set-up).
    QByteArray rawSignUp(const QString &name, QString *profileId);
    // A league result as the game server reports it: `members` beside the match, the player and
    // the league, on a 60 × 45 board 600 seconds into the match; absent figures are 0 or false.
    static QByteArray resultBody(const QString &player, const QByteArray &match, const QByteArray &league,
                                 const QByteArray &members)
    {
        // The members are JSON text without the outer braces, so an empty text gives an empty
        // object. This parse throws on malformed text, since a mistake here is one in the test and
        // not in the service.
        Json body = Json::parse("{" + members.toStdString() + "}");
        body["match"] = match.toStdString();
        body["player"] = player.toStdString();
        body["league"] = league.toStdString();
        // Defaults fill only what is absent. A row can therefore send a negative number, a text or
        // an impossible size, and it reaches the service unchanged.
        for (const char *figure : {"duration", "hexes", "kills", "kill_score"})
            if (!body.contains(figure))
                body[figure] = 0;
        for (const char *yesNo : {"completed", "won"})
            if (!body.contains(yesNo))
                body[yesNo] = false;
        // With this default a duration of 600 is the longest that fits the match, and the 601 in
        // resultsFitTheirMatch_data is one second too long.
        if (!body.contains("match_seconds"))
            body["match_seconds"] = 600;
        // 60 * 45 is 2700 cells, so 2701 hexes are one more than the board holds.
        if (!body.contains("cells"))
            body["cells"] = 60 * 45;
        return QByteArray::fromStdString(body.dump());
    }
    testing::RawAnswer result(const QString &player, const QByteArray &match, const QByteArray &league,
                              const QByteArray &members)
    {
        // Reports with the game server's credential. Tests that need another sender, or none, pass
        // resultBody() to raw() themselves.
        return raw("POST", "/league/results", resultBody(player, match, league, members), kServiceKey);
    }
    testing::RawAnswer raw(const QByteArray &method, const QByteArray &target,
                           const QByteArray &body = {}, const QByteArray &token = {})
    {
        // The target must start with a slash and be percent-encoded already, because it is
        // appended to the API root as it stands. The port is read on each call, so the helper
        // follows a service that a test has restarted.
        return rawRequest(m_service->port(), method, "/api/db/tessalor" + target, body, token);
    }

    // Not owned; null on the SQLite pass.
    testing::TemporaryPostgres *m_postgres;
    // Holds the SQLite file, the clients' settings files and the test certificate of one test.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Declared after the directory, so that it is destroyed before the directory that holds its
    // files.
    std::unique_ptr<testing::RunningService> m_service;
    // Numbers the settings files made by signUp(). It starts at 0 in init(), so the first player
    // of a test, if named Ann, is kept in Ann1.ini; several tests reopen that file by name.
    int m_accounts = 0;
};

// Builds the settings shared by the tests, which copy and tighten them before calling
// startService(). It reads m_dir on SQLite, so it can be called only after init() has made the
// directory. Two calls in one test name the same store, which reportsOnlyForAdministrators relies
// on.
AccountServiceOptions TestAccountsService::options() const
{
    AccountServiceOptions o;
    o.hashCost = testing::cheapHashes();
    o.serviceKey = kServiceKey;
    o.maxSignUpsPerAddress = 1000; // the suites make many accounts from 127.0.0.1
    if (m_postgres)
        o.store.postgres = m_postgres->settings();
    else
        o.store.sqlitePath = m_dir->filePath(QStringLiteral("accounts.sqlite"));
    return o;
}

void TestAccountsService::startService(const AccountServiceOptions &options)
{
    // The old service must be gone before the new one is built. Without this line make_unique
    // would construct the second service first, and both would have the same store open for a
    // moment.
    m_service.reset();
    m_service = std::make_unique<testing::RunningService>(options);
    // A failed check returns from this function only; QTest records the failure against the
    // running test.
    QVERIFY2(m_service->ok(), qPrintable(m_service->error()));
}

// The order matters: options() needs the directory, and the database must be reset before a
// service opens it. SQLite gets an empty store from the new directory, while the PostgreSQL server
// is shared by all tests and has to be emptied.
void TestAccountsService::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_accounts = 0;
    if (m_postgres)
        QVERIFY(m_postgres->reset());
    startService(options());
}

void TestAccountsService::cleanup()
{
    // The service goes first because its SQLite file lies in the directory that the next line
    // deletes.
    m_service.reset();
    m_dir.reset();
}

// The settings file plays the part of a device. A second Account under the same name finds the
// token the first one saved, while a new name starts signed out.
std::unique_ptr<Account> TestAccountsService::newAccount(const QString &name)
{
    return std::make_unique<Account>(m_service->apiRoot(), std::chrono::milliseconds(10000),
                                     m_dir->filePath(name + QStringLiteral(".ini")));
}

// Registers through the game's client with the password that all tests use. A failure is only a
// warning here, because a helper that returns a value cannot use QVERIFY; the calling test then
// fails on its own checks.
TestAccountsService::Player TestAccountsService::signUp(const QString &name)
{
    Player p;
    p.email = name.toLower() + QStringLiteral("@example.org");
    // The counter goes into the file name, not the display name: Ann followed by Bea gives
    // Ann1.ini and Bea2.ini. Adding a signUp() before Ann's would break the tests that reopen
    // Ann1.
    p.account = newAccount(name + QString::number(++m_accounts));
    const auto out = run(p.account->registerAccount(p.email, QStringLiteral("correct horse"), name));
    // The profile is checked as well as the error, since the tests need its id and registration is
    // expected to create it.
    if (!out.finished || out.error || out.otherFailure || !p.account->profile())
        qWarning("sign-up of %s failed: %s", qPrintable(name),
                 out.error ? qPrintable(out.error->message()) : "no profile");
    p.token = p.account->token();
    p.userId = p.account->userId().value_or(QString());
    p.profileId = p.account->profile() ? p.account->profile()->id : QString();
    return p;
}

// Registers and creates the profile in two requests, the second authorised by the token from the
// first. No Account and no settings file are involved, and m_accounts does not move.
QByteArray TestAccountsService::rawSignUp(const QString &name, QString *profileId)
{
    // The name is pasted into the JSON without escaping, here and in the profile below, so it must
    // contain no quotes or backslashes.
    const QByteArray credentials =
        "{\"email\":\"" + name.toUtf8() + "@example.org\",\"password\":\"correct horse\"}";
    const Json auth = parsed(raw("POST", "/auth/register", credentials).body);
    const QByteArray token = str(auth, "token").toUtf8();
    const Json profile = parsed(raw("POST", "/collections/profiles/records",
                                    "{\"display_name\":\"" + name.toUtf8() + "\"}", token)
                                    .body);
    *profileId = str(profile, "id");
    return token;
}

void TestAccountsService::registerLoginRestoreLogout()
{
    Player ann = signUp(QStringLiteral("Ann"));
    QVERIFY(!ann.token.isEmpty());
    QVERIFY(!ann.profileId.isEmpty());
    QCOMPARE(ann.account->profile()->displayName, QStringLiteral("Ann"));

    // A new start of the game with the saved token finds the same session and profile.
    auto restored = newAccount(QStringLiteral("Ann1"));
    // The new Account knows nothing but the saved file, so whatever it reports about user, e-mail
    // and profile must come from the token kept there.
    run(restored->restore());
    QVERIFY(restored->signedIn());
    QCOMPARE(restored->userId(), std::optional<QString>(ann.userId));
    QCOMPARE(restored->email(), std::optional<QString>(ann.email));
    QVERIFY(!restored->isAdmin());
    QVERIFY(restored->profile());
    QCOMPARE(restored->profile()->id, ann.profileId);

    // E-mail compared without case; a new token at every sign-in.
    auto second = newAccount(QStringLiteral("second"));
    auto out = run(second->login(QStringLiteral("  ANN@Example.ORG "), QStringLiteral("correct horse")));
    QVERIFY(out.finished && !out.error);
    QVERIFY(second->token() != ann.token);
    QCOMPARE(second->profile()->id, ann.profileId);

    // The refused attempt must leave the session of this device alone, because its token is
    // expected to answer 200 further down.
    out = run(second->login(ann.email, QStringLiteral("wrong horse")));
    QVERIFY(out.error);
    QCOMPARE(out.error->message(), QStringLiteral("Incorrect email or password."));

    // Signing out ends the session at once and revokes that token only, once the service has
    // heard of it (the request finishes in the background).
    run(ann.account->logout());
    QVERIFY(!ann.account->signedIn());
    QTRY_COMPARE_WITH_TIMEOUT(raw("GET", "/auth/me", {}, ann.token.toUtf8()).status, 401, 10000);
    // The same user's other session survives, which shows that signing out ends one token and not
    // the whole user.
    QCOMPARE(raw("GET", "/auth/me", {}, second->token().toUtf8()).status, 200);
    auto stale = newAccount(QStringLiteral("Ann1")); // still holds the revoked token
    run(stale->restore());
    QVERIFY(!stale->signedIn());
}

void TestAccountsService::registrationRefusals_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::newRow("taken, other case") << "BEA@example.org" << "another pass"
                                       << "That email is already registered.";
    // The address is valid and free, so the 5-character password is the only reason for the
    // refusal.
    QTest::newRow("short password") << "cy@example.org" << "short"
                                    << "Please choose a password of at least 8 characters.";
    QTest::newRow("not an e-mail") << "cy.example.org" << "long enough"
                                   << "Please enter a valid email address.";
    // Both fields are wrong here; the expected message shows that the e-mail is judged before the
    // password.
    QTest::newRow("empty") << "" << "" << "Please enter a valid email address.";
}

void TestAccountsService::registrationRefusals()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, message);
    signUp(QStringLiteral("Bea"));
    auto account = newAccount(QStringLiteral("x"));
    const auto out = run(account->registerAccount(email, password, QStringLiteral("X")));
    QVERIFY(out.error);
    QCOMPARE(out.error->message(), message);
    QVERIFY(!account->signedIn());
}

void TestAccountsService::profileCreateAndPatch()
{
    Player ann = signUp(QStringLiteral("Ann"));
    Player bea = signUp(QStringLiteral("Bea"));
    auto out = run(ann.account->setDisplayName(QStringLiteral("  Annie  ")));
    QVERIFY(!out.error);
    QCOMPARE(ann.account->profile()->displayName, QStringLiteral("Annie"));

    const auto seen = run(bea.account->profileById(ann.profileId));
    // Two levels: the first is whether the request was answered, the second whether that answer
    // holds a profile.
    QVERIFY(seen.value && *seen.value);
    QCOMPARE((*seen.value)->displayName, QStringLiteral("Annie"));

    // The owner is the signed-in user; a second profile is refused.
    const Json mine = parsed(raw("GET", "/collections/profiles/records/" + ann.profileId.toUtf8()).body);
    QCOMPARE(str(mine, "_owner"), ann.userId);
    QCOMPARE(raw("POST", "/collections/profiles/records", "{\"display_name\":\"Two\"}",
                 ann.token.toUtf8()).status, 409);
    // Without a session the answer is 401, not the 409 of a user who already has a profile.
    QCOMPARE(raw("POST", "/collections/profiles/records", "{\"display_name\":\"Anon\"}").status, 401);
}

void TestAccountsService::friendsBothWays()
{
    Player ann = signUp(QStringLiteral("Ann"));
    Player bea = signUp(QStringLiteral("Bea"));
    Player cy = signUp(QStringLiteral("Cy"));
    QVERIFY(!run(ann.account->addFriend(bea.profileId)).error);
    QVERIFY(!run(ann.account->addFriend(cy.profileId)).error);
    QVERIFY(!run(cy.account->addFriend(bea.profileId)).error);

    const auto friends = run(ann.account->friends()); // expand=friends, in the order added
    QVERIFY(friends.value);
    // The list keeps the order of adding, so positions can be compared directly: Bea at 0, Cy at
    // 1.
    QCOMPARE(friends.value->size(), 2);
    QCOMPARE(friends.value->at(0).id, bea.profileId);
    QCOMPARE(friends.value->at(1).displayName, QStringLiteral("Cy"));

    const auto inbound = run(bea.account->inboundFriends()); // friends ~ "<Bea>"
    QVERIFY(inbound.value);
    QStringList ids;
    for (const Profile &p : *inbound.value)
        ids << p.id;
    // No order is promised for players who added Bea, so both lists are sorted before they are
    // compared.
    ids.sort();
    QStringList expected = {ann.profileId, cy.profileId};
    expected.sort();
    QCOMPARE(ids, expected);
    // Friendship goes one way: Ann added two players, but nobody added her.
    QVERIFY(run(ann.account->inboundFriends()).value->isEmpty());

    QVERIFY(!run(ann.account->removeFriend(bea.profileId)).error);
    // Only Cy's entry is left after Ann's is withdrawn.
    QCOMPARE(run(bea.account->inboundFriends()).value->size(), 1);
}

void TestAccountsService::blocksAndAlwaysAllyStayPrivate()
{
    Player ann = signUp(QStringLiteral("Ann"));
    Player bea = signUp(QStringLiteral("Bea"));
    Player cy = signUp(QStringLiteral("Cy"));
    QVERIFY(!run(ann.account->block(cy.profileId)).error);
    QVERIFY(!run(ann.account->setAlwaysAlly(bea.profileId, true)).error);
    QVERIFY(ann.account->hasBlocked(cy.profileId));

    auto restored = newAccount(QStringLiteral("Ann1")); // the saved token of Ann's device
    run(restored->restore());
    QVERIFY(restored->profile());
    QCOMPARE(restored->profile()->blocked, QStringList{cy.profileId});
    QCOMPARE(restored->alwaysAllyIds(), QSet<QString>{bea.profileId});

    // Others see the profile without its private lists, and cannot search them either.
    const auto seen = run(bea.account->profileById(ann.profileId));
    QVERIFY(seen.value && *seen.value);
    QVERIFY((*seen.value)->blocked.isEmpty());
    QVERIFY((*seen.value)->alwaysAlly.isEmpty());
    // Asked once by another signed-in player and once by nobody. Either half of the filter would
    // match Ann's profile if private lists were searched, so an empty answer covers both lists.
    for (const QByteArray &token : {bea.token.toUtf8(), QByteArray()}) {
        const Json list = parsed(raw("GET", "/collections/profiles/records?filter=" +
                                                enc("blocked ~ \"" + cy.profileId + "\" || always_ally ~ \"" +
                                                    bea.profileId + "\""),
                                     {}, token).body);
        QCOMPARE(names(list), QStringList());
    }
    // The same question from Ann herself does find her profile. This shows that the filter is well
    // formed and that the empty answers above come from who is asking.
    const Json own = parsed(raw("GET", "/collections/profiles/records?filter=" +
                                           enc("blocked ~ \"" + cy.profileId + "\""),
                                {}, ann.token.toUtf8()).body);
    QCOMPARE(names(own), QStringList{QStringLiteral("Ann")});

    QVERIFY(!run(ann.account->unblock(cy.profileId)).error);
    QVERIFY(!ann.account->hasBlocked(cy.profileId));
}

// The stored column counts only for rows with status 200; for refused rows the test works out the
// unchanged value itself.
void TestAccountsService::profileTextIsCleaned_data()
{
    QTest::addColumn<QByteArray>("member");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("stored");
    QTest::newRow("bidirectional override") << QByteArray("display_name") << QString::fromUtf8("\u202Elive") << 200 << "live";
    QTest::newRow("zero-width space") << QByteArray("display_name") << QString::fromUtf8("A\u200Bnn") << 200 << "Ann";
    // Two whitespace characters in a row become a single space, unlike the invisible characters
    // above, which vanish.
    QTest::newRow("newline and tab") << QByteArray("display_name") << "Ann\n\tLee" << 200 << "Ann Lee";
    QTest::newRow("https picture") << QByteArray("avatar_url") << "https://example.org/a.png" << 200 << "https://example.org/a.png";
    QTest::newRow("plain http picture") << QByteArray("avatar_url") << "http://example.org/a.png" << 400 << "";
    QTest::newRow("local file") << QByteArray("avatar_url") << "file:///etc/passwd" << 400 << "";
    // 20 characters of address and 600 of path make 620, which must be refused and not cut short.
    QTest::newRow("overlong address") << QByteArray("avatar_url") << "https://example.org/" + QString(600, QLatin1Char('a')) << 400 << "";
}

void TestAccountsService::profileTextIsCleaned()
{
    QFETCH(QByteArray, member);
    QFETCH(QString, value);
    QFETCH(int, status);
    QFETCH(QString, stored);
    Player ann = signUp(QStringLiteral("Ann"));
    // dump() escapes the newline and tab, so they travel as valid JSON and reach the cleaning step
    // instead of failing as bad syntax.
    const QByteArray body = QByteArray::fromStdString(Json{{member.toStdString(), value.toStdString()}}.dump());
    QCOMPARE(raw("PATCH", "/collections/profiles/records/" + ann.profileId.toUtf8(), body, ann.token.toUtf8()).status, status);
    const Json now = parsed(raw("GET", "/collections/profiles/records/" + ann.profileId.toUtf8()).body);
    // A refused change must leave the old value: the name given at sign-up, or an empty picture,
    // since none was ever set.
    QCOMPARE(str(now, member.constData()), status == 200 ? stored : (member == "display_name" ? QStringLiteral("Ann") : QString()));
}

void TestAccountsService::recordResultChangesNothing()
{
    // The game still calls recordResult after a league match; the service keeps only what the
    // game server reports, so the call neither fails nor writes.
    Player ann = signUp(QStringLiteral("Ann"));
    // Plausible figures for a won match, so an empty table afterwards cannot be put down to the
    // values being refused.
    const auto called = run(ann.account->recordResult(true, 95, 40, 7, 2, QStringLiteral("elite"), true));
    QVERIFY(called.finished);
    QVERIFY(!called.error);
    const auto mine = run(ann.account->myLeagueStats());
    QVERIFY(mine.value);
    QVERIFY(mine.value->empty());

    // A forged row or change by a signed-in player is refused and changes nothing.
    QCOMPARE(result(ann.profileId, "m1", "elite", R"("won":true,"completed":true,"kills":2)").status, 200);
    const QByteArray token = ann.token.toUtf8();
    const QByteArray forged = "{\"player\":\"" + ann.profileId.toUtf8() + R"(","league":"seasoned","wins":1,"games":1})";
    // Creating a row is refused even though the row is for the player's own profile.
    QCOMPARE(raw("POST", "/collections/stats/records", forged, token).status, 403);
    const auto rows = run(ann.account->myLeagueStats());
    QVERIFY(rows.value);
    QCOMPARE(rows.value->size(), size_t(1));
    const LeagueStats before = rows.value->at(QStringLiteral("elite"));
    const QByteArray id = before.id.toUtf8();
    // A modest change, a huge one and one equal to the present value must all be refused: what
    // counts is who writes, not how likely the figure looks.
    for (const QByteArray &patch : {QByteArray(R"({"wins":2,"games":2})"), QByteArray(R"({"kills":1125899906842624})"),
                                   QByteArray(R"({"wins":1})")})
        QCOMPARE(raw("PATCH", "/collections/stats/records/" + id, patch, token).status, 403);
    const auto after = run(ann.account->myLeagueStats());
    QVERIFY(after.value);
    // Puts the six counters into one list, so that a single comparison catches a change in any of
    // them.
    const auto figures = [](const LeagueStats &r) {
        return QList<std::int64_t>{r.wins, r.games, r.kills, r.killScore, r.hexes, r.duration};
    };
    QCOMPARE(figures(after.value->at(QStringLiteral("elite"))), figures(before));
    QCOMPARE(before.wins, 1);
    QCOMPARE(before.kills, 2);
}

void TestAccountsService::resultsAddUpOncePerMatch()
{
    Player ann = signUp(QStringLiteral("Ann"));
    // A retried result changes nothing the second time.
    QCOMPARE(parsed(result(ann.profileId, "m1", "elite", R"("won":true,"completed":true,"kills":2,"kill_score":7,"hexes":40,"duration":95)").body)["applied"], true);
    // The answer is still a normal one, with applied false, so a game server that lost the first
    // reply can simply send the result again.
    QCOMPARE(parsed(result(ann.profileId, "m1", "elite", R"("won":true,"completed":true,"kills":2,"kill_score":7,"hexes":40,"duration":95)").body)["applied"], false);
    QCOMPARE(parsed(result(ann.profileId, "m2", "elite", R"("completed":true,"kills":1,"kill_score":3,"hexes":25,"duration":60)").body)["applied"], true);
    // This match was left unfinished: completed defaults to false. It adds no game, but its kills,
    // score and time still count.
    QCOMPARE(parsed(result(ann.profileId, "m3", "elite", R"("kills":3,"kill_score":5,"duration":30)").body)["applied"], true);
    QCOMPARE(parsed(result(ann.profileId, "m4", "novice", R"("completed":true,"hexes":5,"duration":10)").body)["applied"], true);

    const auto mine = run(ann.account->myLeagueStats());
    QVERIFY(mine.value);
    QCOMPARE(mine.value->size(), size_t(2));
    // Sums over m1, m2 and m3, with the repeated m1 counted once. Two matches were completed, so
    // games is 2; kills are 2 + 1 + 3 = 6, kill score 7 + 3 + 5 = 15, hexes 40 + 25 + 0 = 65 and
    // duration 95 + 60 + 30 = 185. The novice match has a row of its own.
    const LeagueStats elite = mine.value->at(QStringLiteral("elite"));
    QCOMPARE(elite.wins, 1);
    QCOMPARE(elite.games, 2);
    QCOMPARE(elite.kills, 6);
    QCOMPARE(elite.killScore, 15);
    QCOMPARE(elite.hexes, 65);
    QCOMPARE(elite.duration, 185);
    QCOMPARE(mine.value->at(QStringLiteral("novice")).games, 1);

    Player bea = signUp(QStringLiteral("Bea"));
    const auto seen = run(bea.account->leagueStatsForPlayer(ann.profileId));
    QVERIFY(seen.value);
    QCOMPARE(seen.value->at(QStringLiteral("elite")).displayName, QStringLiteral("Ann"));
    QCOMPARE(seen.value->at(QStringLiteral("elite")).hexes, 65);

    // Matches that end together all count: results sent at once on parallel connections.
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    constexpr int kTogether = 12;
    // All connections are opened before the first result is written, so that connecting does not
    // space the results out.
    for (int i = 0; i < kTogether; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, m_service->port());
        QVERIFY(socket->waitForConnected(5000));
        sockets.push_back(std::move(socket));
    }
    for (int i = 0; i < kTogether; ++i) {
        // Each result needs its own match id; with a shared one all but the first would count as
        // repeats.
        const QByteArray body = resultBody(bea.profileId, "together" + QByteArray::number(i), "seasoned",
                                           R"("completed":true,"won":true,"duration":50)");
        sockets[static_cast<std::size_t>(i)]->write(
            "POST /api/db/tessalor/league/results HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
            "Authorization: Bearer " + kServiceKey + "\r\nContent-Length: " + QByteArray::number(body.size()) +
            "\r\n\r\n" + body);
    }
    for (auto &socket : sockets) {
        QByteArray got;
        // The request asks for the connection to be closed, so the service's close ends this loop.
        // The 10 seconds bound a wait for an answer that does not come.
        while (socket->state() == QAbstractSocket::ConnectedState && socket->waitForReadyRead(10000))
            got += socket->readAll();
        QVERIFY2(got.startsWith("HTTP/1.1 200 "), got.constData());
    }
    const auto together = run(bea.account->myLeagueStats());
    QVERIFY(together.value);
    // An update lost between two connections would leave this count below 12.
    QCOMPARE(together.value->at(QStringLiteral("seasoned")).games, kTogether);
    QCOMPARE(together.value->at(QStringLiteral("seasoned")).wins, kTogether);
}

// Rows marked service differ only in their figures. resultBody() supplies the rest: 600 seconds,
// 2700 cells, and completed and won false unless given.
void TestAccountsService::resultsFitTheirMatch_data()
{
    QTest::addColumn<QByteArray>("members"); // beside match, player and league
    QTest::addColumn<QByteArray>("key");     // "service", "player" or none
    QTest::addColumn<int>("status");
    const QByteArray service = "service";
    QTest::newRow("a won match") << QByteArray(R"("completed":true,"won":true,"duration":100,"hexes":40,"kills":5,"kill_score":90)") << service << 200;
    // completed is left out and so false. An unfinished match is accepted with its figures as long
    // as it does not claim a win.
    QTest::newRow("left early") << QByteArray(R"("duration":20,"kills":1,"kill_score":3)") << service << 200;
    QTest::newRow("sent by a player") << QByteArray(R"("completed":true,"won":true)") << QByteArray("player") << 403;
    QTest::newRow("sent by nobody") << QByteArray(R"("completed":true,"won":true)") << QByteArray() << 403;
    // completed defaults to false, which contradicts the win.
    QTest::newRow("won without finishing") << QByteArray(R"("won":true)") << service << 400;
    QTest::newRow("longer than the match") << QByteArray(R"("completed":true,"duration":601)") << service << 400;
    QTest::newRow("more land than board") << QByteArray(R"("completed":true,"hexes":2701)") << service << 400;
    // 200 kills in 10 seconds is far more than that playing time allows, although the match itself
    // lasted 600.
    QTest::newRow("kills beyond the time") << QByteArray(R"("completed":true,"duration":10,"kills":200)") << service << 400;
    // One kill cannot score more than the 2700 cells of the whole board.
    QTest::newRow("kill score beyond the board") << QByteArray(R"("completed":true,"duration":10,"kills":1,"kill_score":2701)") << service << 400;
    // The match length and board are inflated along with the figures, so the figures still fit
    // their match. Only limits on the size of the match itself can refuse this row.
    QTest::newRow("2^50 everything") << QByteArray(R"("completed":true,"won":true,"duration":1125899906842624,"hexes":1125899906842624,"kills":1125899906842624,"kill_score":1125899906842624,"match_seconds":1125899906842624,"cells":1125899906842624)") << service << 400;
    QTest::newRow("a negative figure") << QByteArray(R"("completed":true,"kills":-1)") << service << 400;
    QTest::newRow("a figure as text") << QByteArray(R"("completed":true,"kills":"1")") << service << 400;
}

void TestAccountsService::resultsFitTheirMatch()
{
    QFETCH(QByteArray, members);
    QFETCH(QByteArray, key);
    QFETCH(int, status);
    Player ann = signUp(QStringLiteral("Ann"));
    // An unknown key word falls through to an empty token, which is how the row sent by nobody is
    // made.
    const QByteArray bearer = key == "service" ? kServiceKey : key == "player" ? ann.token.toUtf8() : QByteArray();
    const auto answer = raw("POST", "/league/results", resultBody(ann.profileId, "m1", "elite", members), bearer);
    QCOMPARE(answer.status, status);
    const auto mine = run(ann.account->myLeagueStats());
    QVERIFY(mine.value);
    // A refused result must leave no row behind, not even one filled with zeros.
    QCOMPARE(mine.value->size(), size_t(status == 200 ? 1 : 0));
    // Other leagues, unknown players and ids that cannot be ids are refused too.
    QCOMPARE(raw("POST", "/league/results", resultBody(ann.profileId, "m2", "grandmaster", "\"completed\":true"), kServiceKey).status, 400);
    // The id has an acceptable form but belongs to no profile, so the answer is 404 and not 400.
    QCOMPARE(raw("POST", "/league/results", resultBody("nobody", "m2", "elite", "\"completed\":true"), kServiceKey).status, 404);
    QCOMPARE(raw("POST", "/league/results", resultBody(ann.profileId, "m 2", "elite", "\"completed\":true"), kServiceKey).status, 400);
}

void TestAccountsService::leaderboardShowsTheBest50ByScore()
{
    // 55 winners whose kills run against their score, so the service's order (wins, then kills)
    // differs from the board's (score), and 3 players with no win, who score 0.
    for (int i = 0; i < 58; ++i) {
        QString profileId;
        // Padded to two digits, so player 7 is p07.
        const QString name = QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0'));
        const QByteArray token = rawSignUp(name, &profileId);
        const bool winner = i < 55;
        Q_UNUSED(token);
        // Player i scores i * 10 + 5 and has 100 - i kills. All winners have one win, so ordering
        // by kills puts p00 first and p54 last, the reverse of the order by score.
        const QByteArray members = QStringLiteral(R"("completed":true,"won":%1,"kills":%2,"kill_score":%3,"hexes":5,"duration":200)")
                                       .arg(winner ? QStringLiteral("true") : QStringLiteral("false"))
                                       .arg(100 - i)
                                       .arg(i * 10)
                                       .toUtf8();
        QCOMPARE(result(profileId, "m" + QByteArray::number(i), "seasoned", members).status, 200);
    }
    Player viewer = signUp(QStringLiteral("Viewer"));
    const auto board = run(viewer.account->leaderboard(QStringLiteral("seasoned")));
    QVERIFY(board.value);
    QCOMPARE(board.value->size(), 50);
    // Rank 0 is p54 with 545 points and rank 49 is p05 with 55. p00 to p04 drop off although they
    // have the most kills. Showing the first 50 rows in the service's order would list p00 to p49
    // and miss the best five.
    for (int rank = 0; rank < 50; ++rank) {
        const LeagueStats &row = board.value->at(rank);
        QCOMPARE(row.displayName, QStringLiteral("p%1").arg(54 - rank, 2, 10, QLatin1Char('0')));
        QCOMPARE(row.score(), (54 - rank) * 10 + 5);
    }
    QVERIFY(run(viewer.account->leaderboard(QStringLiteral("novice"))).value->isEmpty());
}

void TestAccountsService::reportsOnlyForAdministrators()
{
    Player ann = signUp(QStringLiteral("Ann"));
    Player bea = signUp(QStringLiteral("Bea"));
    const QByteArray report =
        R"({"about":")" + bea.profileId.toUtf8() +
        R"(","by_name":"Ann","about_name":"Bea","reason":"cheating","room":"r1","module":"tessalor.conquest.elite","context":["Bea: gg","Ann: what?"]})";
    // Only the game server's credential files reports.
    QCOMPARE(raw("POST", "/collections/reports/records", report, ann.token.toUtf8()).status, 403);
    QCOMPARE(raw("POST", "/collections/reports/records", report).status, 403);
    // A token the service does not know gives 401, while a player's valid token and no token at
    // all give 403.
    QCOMPARE(raw("POST", "/collections/reports/records", report, "not-the-credential").status, 401);
    const auto filed = raw("POST", "/collections/reports/records", report, kServiceKey);
    QCOMPARE(filed.status, 200);
    const QByteArray reportId = str(parsed(filed.body), "id").toUtf8();

    // Chat lines filed as one plain text come back as that one line.
    QCOMPARE(raw("POST", "/collections/reports/records",
                 R"({"about":"x","reason":"spam","context":"buy gold at example.org"})", kServiceKey).status, 200);

    // Players cannot read or handle them.
    auto out = run(ann.account->reports(true));
    QVERIFY(out.error);
    QCOMPARE(out.error->message(), QStringLiteral("Only administrators can see reports."));
    QCOMPARE(raw("GET", "/collections/reports/records/" + reportId, {}, ann.token.toUtf8()).status, 403);
    QVERIFY(run(ann.account->markReportHandled(QString::fromUtf8(reportId), QStringLiteral("mine"))).error);

    // The operator command makes Ann an administrator; her next start sees the role.
    QString error;
    // Works on the store directly while the service is running, without a request to it. The
    // address differs in case from the registered one and must still be found.
    QVERIFY2(AccountService::setAdministrator(options().store, QStringLiteral("ANN@example.org"), true, &error),
             qPrintable(error));
    // Reopens the settings file from Ann's sign-up, so the role arrives through her existing
    // session without a new sign-in.
    auto admin = newAccount(QStringLiteral("Ann1"));
    run(admin->restore());
    QVERIFY(admin->isAdmin());
    auto open = run(admin->reports(true));
    QVERIFY(open.value);
    QCOMPARE(open.value->size(), 2);
    // Both were filed within the same moment, so their order is not fixed.
    const bool spamFirst = open.value->at(0).reason == QLatin1String("spam");
    const PlayerReport &spam = open.value->at(spamFirst ? 0 : 1);
    QCOMPARE(spam.context, QStringList{QStringLiteral("buy gold at example.org")});
    // A room that was not given must come back as absent, not as an empty text.
    QVERIFY(!spam.room.has_value());
    const PlayerReport &r = open.value->at(spamFirst ? 1 : 0);
    QCOMPARE(r.reason, QStringLiteral("cheating"));
    QCOMPARE(r.context, (QStringList{QStringLiteral("Bea: gg"), QStringLiteral("Ann: what?")}));
    QCOMPARE(r.room, std::optional<QString>(QStringLiteral("r1")));
    QVERIFY(r.at.has_value());
    QVERIFY(!r.handled);

    // The note is expected back without the spaces around it.
    QVERIFY(!run(admin->markReportHandled(r.id, QStringLiteral("  warned  "))).error);
    // The true argument asks for open reports only: one of the two is left, while false below
    // still returns both.
    QCOMPARE(run(admin->reports(true)).value->size(), 1);
    const auto all = run(admin->reports(false));
    QCOMPARE(all.value->size(), 2);
    for (const PlayerReport &one : *all.value) {
        // Exactly the report that was marked carries the flag and the note; the other must be
        // untouched.
        QCOMPARE(one.handled, one.id == r.id);
        QCOMPARE(one.note, one.id == r.id ? QStringLiteral("warned") : QString());
    }
    // Even an administrator writes only the handling members.
    QCOMPARE(raw("PATCH", "/collections/reports/records/" + reportId, R"({"reason":"spam"})",
                 admin->token().toUtf8()).status, 400);

    // A plain text that only looks like a list comes back as that text, however deep it nests.
    for (const QByteArray &text : {QByteArray(R"([1,"x"])"), QByteArray(200, '[') + QByteArray(200, ']')}) {
        // Wrapping the text in Json and dumping it yields a quoted, escaped string, so the service
        // receives a text and not a list.
        const QByteArray body = R"({"about":"x","reason":"spam","context":)" + QByteArray::fromStdString(Json(text.toStdString()).dump()) + "}";
        const auto plain = raw("POST", "/collections/reports/records", body, kServiceKey);
        QCOMPARE(plain.status, 200);
        const Json back = parsed(raw("GET", "/collections/reports/records/" + str(parsed(plain.body), "id").toUtf8(), {},
                                     admin->token().toUtf8()).body);
        QCOMPARE(back["context"], Json(text.toStdString()));
    }
}

void TestAccountsService::deleteAccountRemovesEverything()
{
    Player ann = signUp(QStringLiteral("Ann"));
    Player bea = signUp(QStringLiteral("Bea"));
    // Both players report the same match id, and both results must count: a match is applied once
    // per player, not once overall.
    QCOMPARE(result(ann.profileId, "m1", "novice", R"("completed":true,"won":true,"duration":60,"hexes":30,"kill_score":4,"kills":1)").status, 200);
    QCOMPARE(result(bea.profileId, "m1", "novice", R"("completed":true,"won":true,"duration":60,"hexes":20,"kill_score":4,"kills":1)").status, 200);
    QCOMPARE(run(bea.account->leaderboard(QStringLiteral("novice"))).value->size(), 2);

    // Copied before the deletion, because the check below must send the token of a user who no
    // longer exists.
    const QString token = ann.token;
    QVERIFY(!run(ann.account->deleteAccount()).error);
    QVERIFY(!ann.account->signedIn());
    QCOMPARE(raw("GET", "/auth/me", {}, token.toUtf8()).status, 401);
    QCOMPARE(raw("GET", "/collections/profiles/records/" + ann.profileId.toUtf8()).status, 404);
    // The statistics went with the account, so the board holds Bea alone.
    const auto board = run(bea.account->leaderboard(QStringLiteral("novice")));
    QCOMPARE(board.value->size(), 1);
    QCOMPARE(board.value->first().displayName, QStringLiteral("Bea"));
    auto again = newAccount(QStringLiteral("again"));
    // The same message as for a wrong password, so the answer does not reveal whether an address
    // was once registered.
    QCOMPARE(run(again->login(ann.email, QStringLiteral("correct horse"))).error->message(),
             QStringLiteral("Incorrect email or password."));
    // The e-mail is free again.
    QVERIFY(!run(again->registerAccount(ann.email, QStringLiteral("correct horse"), QStringLiteral("Ann"))).error);
}

// Ann (friend of Bea, has blocked Cy and always allies with Bea), Bea and Cy; the filter is
// sent by Bea. "<ann>", "<bea>" and "<cy>" stand for profile ids.
void TestAccountsService::craftedFiltersReadOnlyWhatTheyMay_data()
{
    QTest::addColumn<QString>("param");
    QTest::addColumn<QString>("value"); // before encoding
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("found");
    const QStringList none;
    const QStringList ann = {QStringLiteral("Ann")};
    QTest::newRow("plain") << "filter" << "display_name = \"Ann\"" << 200 << ann;
    // Each comparison must begin with a field name, so the constant 1 = 1 is a syntax error and
    // not a condition that lets everything through.
    QTest::newRow("or always true") << "filter" << "display_name = \"Ann\" || 1 = 1" << 400 << none;
    // The backslashes keep both inner quotes inside the text. The service therefore compares the
    // name with the single value x" || display_name != "x, which nobody has. Ending the text at
    // the first inner quote would match every player.
    QTest::newRow("escaped quote stays text")
        << "filter" << R"(display_name = "x\" || display_name != \"x")" << 200 << none;
    QTest::newRow("single quotes") << "filter" << "display_name = 'Ann' || display_name = 'Bea'" << 200
                                   << QStringList{QStringLiteral("Ann"), QStringLiteral("Bea")};
    QTest::newRow("sql in text") << "filter" << "display_name = \"'; DROP TABLE profiles; --\"" << 200 << none;
    QTest::newRow("closing bracket") << "filter" << "display_name = \"Ann\") OR (1=1" << 400 << none;
    QTest::newRow("sql keyword") << "filter" << "wins > 0; DELETE FROM users" << 400 << none;
    QTest::newRow("comment") << "filter" << "wins >= 0 -- " << 400 << none;
    // In an SQL LIKE pattern a percent sign matches anything. Here it must be searched for
    // literally, and no name contains one.
    QTest::newRow("wildcard is a character") << "filter" << "display_name ~ \"%\"" << 200 << none;
    QTest::newRow("contains, any case") << "filter" << "display_name ~ \"NN\"" << 200 << ann;
    // Ann has blocked Cy, so the condition is true of her profile, but Bea is asking and must not
    // learn that.
    QTest::newRow("private list of another") << "filter" << "blocked ~ \"<cy>\"" << 200 << none;
    // If another player's hidden list were treated as empty, the negation would hold and return
    // Ann. A condition on it must therefore fail in both directions.
    QTest::newRow("private list, negated") << "filter" << "always_ally !~ \"<bea>\" && display_name = \"Ann\"" << 200 << none;
    QTest::newRow("public list") << "filter" << "friends ~ \"<bea>\"" << 200 << ann;
    // Ann's friend is Bea, but text that runs past the end of Bea's id matches no entry of the
    // list.
    QTest::newRow("list separator") << "filter" << "friends ~ \"<bea>|\"" << 200 << none;
    QTest::newRow("path in text") << "filter" << "id = \"../auth/me\"" << 200 << none;
    // A field that cannot be queried is refused with 400 rather than answered with an empty list.
    QTest::newRow("unknown field") << "filter" << "password_hash != \"\"" << 400 << none;
    QTest::newRow("other table's field") << "filter" << "email ~ \"@\"" << 400 << none;
    QTest::newRow("dotted field") << "filter" << "expand.player.email = \"x\"" << 400 << none;
    QTest::newRow("text against number") << "filter" << "wins ~ \"1\"" << 400 << none;
    QTest::newRow("unclosed text") << "filter" << "display_name = \"Ann" << 400 << none;
    QTest::newRow("deep brackets") << "filter" << "" + QString(40, QLatin1Char('(')) + "wins > 0" + QString(40, QLatin1Char(')')) << 400 << none;
    // 102,400 characters: far too long for a request, whatever the filter says.
    QTest::newRow("100 KB text") << "filter" << "display_name = \"" + QString(100 * 1024, QLatin1Char('x')) + "\"" << 400 << none;
    QTest::newRow("sort injection") << "sort" << "-wins;DROP TABLE users" << 400 << none;
    // Sorting by a private list would reveal something about its contents through the order of the
    // rows, so it is refused like an unknown field.
    QTest::newRow("sort by private list") << "sort" << "-blocked" << 400 << none;
    QTest::newRow("expand elsewhere") << "expand" << "../users" << 400 << none;
    QTest::newRow("perPage not a number") << "perPage" << "1 OR 1" << 400 << none;
    QTest::newRow("perPage negative") << "perPage" << "-1" << 400 << none;
}

void TestAccountsService::craftedFiltersReadOnlyWhatTheyMay()
{
    QFETCH(QString, param);
    QFETCH(QString, value);
    QFETCH(int, status);
    QFETCH(QStringList, found);
    Player ann = signUp(QStringLiteral("Ann"));
    Player bea = signUp(QStringLiteral("Bea"));
    Player cy = signUp(QStringLiteral("Cy"));
    QVERIFY(!run(ann.account->addFriend(bea.profileId)).error);
    QVERIFY(!run(ann.account->block(cy.profileId)).error);
    QVERIFY(!run(ann.account->setAlwaysAlly(bea.profileId, true)).error);

    // The ids exist only after sign-up, so the rows carry placeholders that are filled in here,
    // before encoding.
    value.replace(QStringLiteral("<ann>"), ann.profileId)
        .replace(QStringLiteral("<bea>"), bea.profileId)
        .replace(QStringLiteral("<cy>"), cy.profileId);
    // Only the value is encoded. The equals sign joining it to the parameter must stay plain.
    const QByteArray target = "/collections/profiles/records?" + param.toUtf8() + '=' + enc(value);
    const auto answer = raw("GET", target, {}, bea.token.toUtf8());
    QCOMPARE(answer.status, status);
    const Json body = parsed(answer.body);
    if (status == 200) {
        // Sorted because these queries name no order, while the expected lists are written
        // alphabetically.
        QStringList got = names(body);
        got.sort();
        QCOMPARE(got, found);
        // Private lists must be missing from other players' items altogether, not merely empty.
        // Bea's own item may contain them.
        for (const Json &item : body["items"])
            if (str(item, "_owner") != bea.userId)
                QVERIFY(!item.contains("blocked") && !item.contains("always_ally"));
    } else {
        QVERIFY(!str(body, "error").isEmpty());
    }
    // Whatever was sent, every table is intact and answers as before.
    QCOMPARE(names(parsed(raw("GET", "/collections/profiles/records?sort=display_name").body)),
             (QStringList{QStringLiteral("Ann"), QStringLiteral("Bea"), QStringLiteral("Cy")}));
    QCOMPARE(raw("GET", "/auth/me", {}, ann.token.toUtf8()).status, 200);
}

void TestAccountsService::craftedWritesChangeOnlyWhatTheyMay_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("whose"); // "own" or "bea" profile, or "new" for a create
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::newRow("owner") << QByteArray("PATCH") << "own" << QByteArray(R"({"_owner":"<bea-user>"})") << 400;
    QTest::newRow("id") << QByteArray("PATCH") << "own" << QByteArray(R"({"id":"<bea>"})") << 400;
    QTest::newRow("role") << QByteArray("PATCH") << "own" << QByteArray(R"({"role":"admin"})") << 400;
    QTest::newRow("unknown member") << QByteArray("PATCH") << "own" << QByteArray(R"({"email":"x@y.z"})") << 400;
    QTest::newRow("another's profile") << QByteArray("PATCH") << "bea" << QByteArray(R"({"display_name":"Hacked"})") << 403;
    QTest::newRow("another's friends") << QByteArray("PATCH") << "bea" << QByteArray(R"({"friends":[]})") << 403;
    // JSON turns the escaped quote into a plain one, so the service sees a list entry that cannot
    // be a profile id.
    QTest::newRow("quote in a list") << QByteArray("PATCH") << "own" << QByteArray(R"({"friends":["x\" OR 1=1 --"]})") << 400;
    QTest::newRow("list as text") << QByteArray("PATCH") << "own" << QByteArray(R"({"friends":"<bea>"})") << 400;
    // 65 letters, to be refused and not shortened.
    QTest::newRow("long name") << QByteArray("PATCH") << "own" << QByteArray(R"({"display_name":")" + QByteArray(65, 'n') + "\"}") << 400;
    // The body is turned away for its size, hence 413, before the 400 that an overlong name would
    // earn.
    QTest::newRow("100 KB body") << QByteArray("PATCH") << "own" << QByteArray(R"({"display_name":")" + QByteArray(100 * 1024, 'n') + "\"}") << 413;
    QTest::newRow("not an object") << QByteArray("PATCH") << "own" << QByteArray("[1,2]") << 400;
    QTest::newRow("not json") << QByteArray("PATCH") << "own" << QByteArray("display_name=x") << 400;
    // The one accepted row: the text is an ordinary name and must be stored character for
    // character.
    QTest::newRow("sql as a name") << QByteArray("PATCH") << "own" << QByteArray(R"({"display_name":"'); DROP TABLE users; --"})") << 200;
    // Ann already has a profile from her sign-up, so creating another conflicts with it.
    QTest::newRow("second profile") << QByteArray("POST") << "new" << QByteArray(R"({"display_name":"Twin"})") << 409;
    // Ann has a profile already here too, yet 400 is expected instead of 409: the forbidden member
    // is judged first.
    QTest::newRow("create with an id") << QByteArray("POST") << "new" << QByteArray(R"({"id":"<bea>","display_name":"Twin"})") << 400;
}

void TestAccountsService::craftedWritesChangeOnlyWhatTheyMay()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, whose);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    Player ann = signUp(QStringLiteral("Ann"));
    Player bea = signUp(QStringLiteral("Bea"));
    // Gives Bea a friends list with one entry, so that the row which tries to empty it would leave
    // a visible trace.
    QVERIFY(!run(bea.account->addFriend(ann.profileId)).error);
    body.replace("<bea-user>", bea.userId.toUtf8()).replace("<bea>", bea.profileId.toUtf8());

    // A create is sent to the bare collection, so the word new adds nothing to the path.
    QByteArray target = "/collections/profiles/records";
    if (whose == QLatin1String("own"))
        target += '/' + ann.profileId.toUtf8();
    else if (whose == QLatin1String("bea"))
        target += '/' + bea.profileId.toUtf8();
    const auto answer = raw(method, target, body, ann.token.toUtf8());
    QCOMPARE(answer.status, status);

    // Each profile is read with its owner's token, after the request under test has been answered.
    const Json annNow = parsed(raw("GET", "/collections/profiles/records/" + ann.profileId.toUtf8(), {}, ann.token.toUtf8()).body);
    const Json beaNow = parsed(raw("GET", "/collections/profiles/records/" + bea.profileId.toUtf8(), {}, bea.token.toUtf8()).body);
    QCOMPARE(str(annNow, "_owner"), ann.userId);
    QCOMPARE(str(beaNow, "_owner"), bea.userId);
    QCOMPARE(str(beaNow, "display_name"), QStringLiteral("Bea"));
    QCOMPARE(beaNow["friends"], Json::array({ann.profileId.toStdString()}));
    // Only the row with SQL as a name expects 200, so the new name can be written out here.
    if (status == 200)
        QCOMPARE(str(annNow, "display_name"), QStringLiteral("'); DROP TABLE users; --"));
    else
        QCOMPARE(str(annNow, "display_name"), QStringLiteral("Ann"));
    QCOMPARE(raw("GET", "/auth/me", {}, bea.token.toUtf8()).status, 200);
    // Checked after each row, so the attempt to set a role is known to have had no effect on the
    // session's user either.
    QCOMPARE(str(parsed(raw("GET", "/auth/me", {}, ann.token.toUtf8()).body), "role"), QStringLiteral("user"));
}

void TestAccountsService::craftedIdsNameNoOtherRecord_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target"); // sent as is after the API root
    QTest::addColumn<int>("status");
    // The encoded slashes must remain part of the id. Decoded and resolved as a path, the target
    // would lead out of the collection.
    QTest::newRow("encoded ../") << QByteArray("GET") << QByteArray("/collections/profiles/records/..%2F..%2Fauth%2Fme") << 404;
    QTest::newRow("plain ../") << QByteArray("GET") << QByteArray("/collections/profiles/records/../../auth/me") << 404;
    QTest::newRow("quoted or") << QByteArray("GET") << QByteArray("/collections/profiles/records/x'%20OR%20'1'%3D'1") << 404;
    QTest::newRow("id and quote") << QByteArray("GET") << QByteArray("/collections/profiles/records/<bea>%22") << 404;
    QTest::newRow("id with a tail") << QByteArray("GET") << QByteArray("/collections/profiles/records/<bea>/x") << 404;
    QTest::newRow("unknown collection") << QByteArray("GET") << QByteArray("/collections/users/records") << 404;
    QTest::newRow("table name") << QByteArray("GET") << QByteArray("/collections/profiles%3BDROP%20TABLE%20users/records") << 404;
    // With the condition appended, the text is no longer Bea's id, so the answer is 404. The row
    // below uses her id alone, finds the record and is refused with 403 for its owner.
    QTest::newRow("patch with or") << QByteArray("PATCH") << QByteArray("/collections/profiles/records/<bea>'%20OR%20'1'%3D'1") << 404;
    QTest::newRow("patch another's") << QByteArray("PATCH") << QByteArray("/collections/profiles/records/<bea>") << 403;
    // The profile is Ann's own, so the refusal is about the method and not about the right to it.
    QTest::newRow("delete") << QByteArray("DELETE") << QByteArray("/collections/profiles/records/<ann>") << 405;
    // The id sits in the request line, so this meets the limit on the head and gives 400, as the
    // long target in slowAndOversizedClientsAreCutOff does, not a 404.
    QTest::newRow("100 KB id") << QByteArray("GET") << "/collections/profiles/records/" + QByteArray(100 * 1024, 'a') << 400;
}

void TestAccountsService::craftedIdsNameNoOtherRecord()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(int, status);
    Player ann = signUp(QStringLiteral("Ann"));
    Player bea = signUp(QStringLiteral("Bea"));
    target.replace("<ann>", ann.profileId.toUtf8()).replace("<bea>", bea.profileId.toUtf8());
    // Every PATCH row tries to rename Bea, so a single look at her name afterwards shows whether
    // any of them reached her record.
    const QByteArray body = method == "PATCH" ? QByteArray(R"({"display_name":"Hacked"})") : QByteArray();
    QCOMPARE(raw(method, target, body, ann.token.toUtf8()).status, status);
    const Json beaNow = parsed(raw("GET", "/collections/profiles/records/" + bea.profileId.toUtf8()).body);
    QCOMPARE(str(beaNow, "display_name"), QStringLiteral("Bea"));
    // Ann's profile must still be there, which matters most for the row that sends DELETE.
    QCOMPARE(raw("GET", "/collections/profiles/records/" + ann.profileId.toUtf8()).status, 200);
}

void TestAccountsService::loginAttemptsAreLimited()
{
    // init() has already started a service with the default limits. This replaces it on the same
    // store before anyone signs up.
    AccountServiceOptions o = options();
    o.maxFailuresPerAccount = 3;
    o.maxFailuresPerAddress = 6;
    startService(o);
    Player ann = signUp(QStringLiteral("Ann"));
    Player bea = signUp(QStringLiteral("Bea"));
    auto device = newAccount(QStringLiteral("device"));
    // Three failures use up Ann's own limit and half of the 6 allowed to this address.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(run(device->login(ann.email, QStringLiteral("guess %1").arg(i))).error->message(),
                 QStringLiteral("Incorrect email or password."));
    // Ann's account is closed to sign-ins for a while, even with the right password...
    auto out = run(device->login(QStringLiteral("Ann@Example.org"), QStringLiteral("correct horse")));
    QVERIFY(out.error);
    QCOMPARE(out.error->message(), QStringLiteral("Too many attempts — please wait and try again."));
    QVERIFY(!device->signedIn());
    // ...while Bea still signs in, until this address has failed too often.
    QVERIFY(!run(device->login(bea.email, QStringLiteral("correct horse"))).error);
    // Three unknown e-mails add to the address alone: 3 + 3 reaches 6, and then even Bea's correct
    // password is refused. Addresses without an account must count, or guessing names would be
    // free.
    for (int i = 0; i < 3; ++i)
        QVERIFY(run(device->login(QStringLiteral("nobody%1@example.org").arg(i), QStringLiteral("x"))).error);
    out = run(device->login(bea.email, QStringLiteral("correct horse")));
    QVERIFY(out.error);
    QCOMPARE(out.error->message(), QStringLiteral("Too many attempts — please wait and try again."));
    // Sessions already open are not affected.
    QCOMPARE(raw("GET", "/auth/me", {}, ann.token.toUtf8()).status, 200);
}

namespace {

// A sign-in sent on a new connection from `from` (any 127.x address reaches the service on
// 127.0.0.1), left to be answered later.
std::unique_ptr<QTcpSocket> sendLogin(quint16 port, const QString &email, const QString &password,
                                      const QHostAddress &from = QHostAddress::LocalHost)
{
    auto socket = std::make_unique<QTcpSocket>();
    // Binding first fixes the source address the service sees, which is what the limits per
    // address are counted by.
    socket->bind(from);
    socket->connectToHost(QHostAddress::LocalHost, port);
    // Null means that no connection was made; login() reports it as status 0.
    if (!socket->waitForConnected(5000))
        return nullptr;
    const QByteArray body = QByteArray::fromStdString(Json{{"email", email.toStdString()}, {"password", password.toStdString()}}.dump());
    socket->write("POST /api/db/tessalor/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                  "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    // write() only queues the bytes. Flushing sends them now, so several sign-ins can be under way
    // before the first answer is read.
    socket->flush();
    return socket;
}

int statusOf(QTcpSocket &socket)
{
    // Reads until the service closes the connection, which the requests ask for with Connection:
    // close. On a connection kept open it would wait out the 20 seconds.
    QByteArray got;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(20000))
        got += socket.readAll();
    // Picks up bytes that arrived together with the close, after which the loop no longer runs.
    got += socket.readAll();
    // The status is the three characters after the 9 of "HTTP/1.1 ", so "HTTP/1.1 429 ..." gives
    // 429. Anything that is not an HTTP answer gives 0.
    return got.startsWith("HTTP/1.1 ") ? got.mid(9, 3).toInt() : 0;
}

int login(quint16 port, const QString &email, const QString &password, const QHostAddress &from = QHostAddress::LocalHost)
{
    auto socket = sendLogin(port, email, password, from);
    return socket ? statusOf(*socket) : 0;
}

} // namespace

void TestAccountsService::parallelGuessesMeetTheLimit()
{
    AccountServiceOptions o = options();
    o.maxFailuresPerAccount = 5;
    startService(o);
    Player ann = signUp(QStringLiteral("Ann"));
    // 40 wrong guesses at once: an attempt counts when it arrives, so only 5 are ever checked.
    std::vector<std::unique_ptr<QTcpSocket>> guesses;
    // All guesses are sent before any answer is read. If failures were counted only after the
    // password check, many of them could pass the limit together.
    for (int i = 0; i < 40; ++i) {
        guesses.push_back(sendLogin(m_service->port(), ann.email, QStringLiteral("guess %1").arg(i)));
        QVERIFY(guesses.back());
    }
    int checked = 0;
    int refused = 0;
    for (auto &socket : guesses) {
        const int status = statusOf(*socket);
        // Adds 1 when the comparison holds. The two counts must total 40, so any other status, or
        // 0 for no answer, shows up as a shortfall below.
        checked += status == 401;
        refused += status == 429;
    }
    QCOMPARE(checked, 5);
    QCOMPARE(refused, 35);
    // Nor does the right password get through from here now.
    QCOMPARE(login(m_service->port(), ann.email, QStringLiteral("correct horse")), 429);
}

void TestAccountsService::strangersDoNotLockTheOwnerOut()
{
    // Two limits are at work: 3 failures for the account from one address, and 8 for the account
    // from all addresses together.
    AccountServiceOptions o = options();
    o.maxFailuresPerAccount = 3;
    o.maxFailuresPerAccountEverywhere = 8;
    startService(o);
    Player ann = signUp(QStringLiteral("Ann"));
    const QHostAddress stranger(QStringLiteral("127.0.0.2"));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(login(m_service->port(), ann.email, QStringLiteral("guess"), stranger), 401);
    QCOMPARE(login(m_service->port(), ann.email, QStringLiteral("guess"), stranger), 429);
    // The owner, from her own address, still signs in; her good sign-in is not counted.
    QCOMPARE(login(m_service->port(), ann.email, QStringLiteral("correct horse")), 200);
    // Guesses spread over many addresses meet the slower limit on the account itself.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(login(m_service->port(), ann.email, QStringLiteral("guess"),
                       QHostAddress(QStringLiteral("127.0.1.%1").arg(i + 1))), 401);
    // This address has not failed before, so only the limit over all addresses can refuse it.
    QCOMPARE(login(m_service->port(), ann.email, QStringLiteral("guess"), QHostAddress(QStringLiteral("127.0.2.1"))), 429);
}

void TestAccountsService::signUpsPerAddressAreLimited()
{
    AccountServiceOptions o = options();
    o.maxSignUpsPerAddress = 3;
    startService(o);
    // Registers from a chosen source address and returns the status, with 0 for no connection.
    auto registerFrom = [&](const QString &email, const QHostAddress &from) {
        QTcpSocket socket;
        socket.bind(from);
        socket.connectToHost(QHostAddress::LocalHost, m_service->port());
        if (!socket.waitForConnected(5000))
            return 0;
        const QByteArray body = QByteArray::fromStdString(Json{{"email", email.toStdString()}, {"password", "correct horse"}}.dump());
        socket.write("POST /api/db/tessalor/auth/register HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                     "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        return statusOf(socket);
    };
    const QHostAddress here = QHostAddress::LocalHost;
    // The two attempts at a and the one at b fill the limit of 3, so the fourth is refused. The
    // same address c then succeeds from elsewhere, which shows that the limit belongs to the
    // source and that the refused attempt registered nothing.
    QCOMPARE(registerFrom(QStringLiteral("a@example.org"), here), 200);
    QCOMPARE(registerFrom(QStringLiteral("a@example.org"), here), 409); // taken: counted too
    QCOMPARE(registerFrom(QStringLiteral("b@example.org"), here), 200);
    QCOMPARE(registerFrom(QStringLiteral("c@example.org"), here), 429);
    QCOMPARE(registerFrom(QStringLiteral("c@example.org"), QHostAddress(QStringLiteral("127.0.0.3"))), 200);
}

void TestAccountsService::unusedSessionsExpire()
{
    AccountServiceOptions o = options();
    o.sessionIdle = std::chrono::milliseconds(1500);
    startService(o);
    Player ann = signUp(QStringLiteral("Ann"));
    const QByteArray token = ann.token.toUtf8();
    // Used within the idle time, a session stays open past it...
    for (int i = 0; i < 3; ++i) {
        QTest::qWait(700);
        QCOMPARE(raw("GET", "/auth/me", {}, token).status, 200);
    }
    // ...left unused, it is signed out, and the game takes that as a sign-out with a notice.
    QTest::qWait(1800);
    // Must be in place before the next call, because the client learns of the expiry only from the
    // answer to a request.
    QSignalSpy ended(ann.account.get(), &Account::sessionEnded);
    const auto out = run(ann.account->myLeagueStats());
    QVERIFY(out.error);
    QCOMPARE(ended.count(), 1);
    QVERIFY(!ann.account->signedIn());
    QCOMPARE(raw("GET", "/auth/me", {}, token).status, 401);
}

void TestAccountsService::slowAndOversizedClientsAreCutOff()
{
    AccountServiceOptions o = options();
    // Short limits keep the test quick; waitForClose allows 5 seconds, so a slow machine does not
    // fail it.
    o.http.requestTimeout = std::chrono::milliseconds(300);
    o.http.idleTimeout = std::chrono::milliseconds(300);
    startService(o);

    // Collects what arrives until the service closes the connection and tells whether it did so
    // within 5 seconds. The short waits of 200 ms let the loop look at the clock in between.
    auto waitForClose = [](QTcpSocket &socket, QByteArray &got) {
        QElapsedTimer clock;
        clock.start();
        while (socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < 5000)
            if (socket.waitForReadyRead(200))
                got += socket.readAll();
        got += socket.readAll();
        return socket.state() != QAbstractSocket::ConnectedState;
    };
    {
        // Half a request, then nothing: answered 408 and closed.
        QTcpSocket slow;
        slow.connectToHost(QHostAddress::LocalHost, m_service->port());
        QVERIFY(slow.waitForConnected(5000));
        // The blank line that ends the head is missing, so the service must go on waiting until
        // the time limit.
        slow.write("GET /api/db/tessalor/auth/me HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        QByteArray got;
        QVERIFY(waitForClose(slow, got));
        QVERIFY2(got.startsWith("HTTP/1.1 408 "), got.constData());
    }
    {
        // A connection that never says anything is closed.
        QTcpSocket silent;
        silent.connectToHost(QHostAddress::LocalHost, m_service->port());
        QVERIFY(silent.waitForConnected(5000));
        QByteArray got;
        QVERIFY(waitForClose(silent, got));
    }
    {
        // A body announced far beyond the cap is refused before it is sent.
        QTcpSocket big;
        big.connectToHost(QHostAddress::LocalHost, m_service->port());
        QVERIFY(big.waitForConnected(5000));
        // Announces 100,000,000 bytes and sends a single one. The refusal has to rest on the
        // announced length, since the rest never comes.
        big.write("POST /api/db/tessalor/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                  "Content-Length: 100000000\r\n\r\n{");
        QByteArray got;
        QVERIFY(waitForClose(big, got));
        QVERIFY2(got.startsWith("HTTP/1.1 413 "), got.constData());
    }
    // A head beyond its cap, and a request that never ends its head.
    QCOMPARE(raw("GET", "/auth/me?x=" + QByteArray(20 * 1024, 'x')).status, 400);
    QCOMPARE(rawRequest(m_service->port(), "GET", "/api/db/tessalor/auth/me", {},
                        QByteArray(20 * 1024, 't')).status, 400);
    // The service goes on answering others.
    signUp(QStringLiteral("Ann"));
    QCOMPARE(raw("GET", "/collections/profiles/records").status, 200);
}

void TestAccountsService::httpsWithCertificateAndKey()
{
    const QString cert = m_dir->filePath(QStringLiteral("cert.pem"));
    const QString key = m_dir->filePath(QStringLiteral("key.pem"));
    const int made = QProcess::execute(
        QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
         QStringLiteral("ec"), QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"),
         QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("1"),
         QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
         QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"), key,
         QStringLiteral("-out"), cert});
    // QProcess::execute returns a negative number when the program cannot be started, so this
    // covers a missing openssl as well as one that fails.
    if (made != 0)
        QSKIP("openssl cannot make a test certificate here");
    // startService() takes no certificate, so its steps are repeated here, again releasing the old
    // service first.
    m_service.reset();
    m_service = std::make_unique<testing::RunningService>(options(), cert, key);
    QVERIFY2(m_service->ok(), qPrintable(m_service->error()));

    // The game trusts the test certificate for this test only.
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = before;
    trusting.addCaCertificates(QSslCertificate::fromPath(cert));
    QSslConfiguration::setDefaultConfiguration(trusting);
    // Built by hand because newAccount() uses the plain HTTP root.
    auto account = std::make_unique<Account>(m_service->apiRoot("https"), std::chrono::milliseconds(10000),
                                             m_dir->filePath(QStringLiteral("tls.ini")));
    const auto out = run(account->registerAccount(QStringLiteral("tls@example.org"),
                                                  QStringLiteral("correct horse"), QStringLiteral("Tls")));
    // Restored before the result is checked: a failed QVERIFY returns at once and would leave the
    // test certificate trusted in later tests.
    QSslConfiguration::setDefaultConfiguration(before);
    QVERIFY2(!out.error, out.error ? qPrintable(out.error->message()) : "");
    QVERIFY(account->profile());
    // Plain HTTP on the TLS port gets nowhere.
    QCOMPARE(raw("GET", "/collections/profiles/records").status, 0);
}

void TestAccountsService::browserSignInNeedsAProvider()
{
    // Google is a known provider but has no settings here, so the answer is 501; the unknown name
    // below gives 404.
    const auto start = raw("GET", "/auth/oauth/google/start?redirect=" + enc(QStringLiteral("http://127.0.0.1:43823")));
    QCOMPARE(start.status, 501);
    QVERIFY(start.body.contains("Google sign-in is not available on this server."));
    // The sign-in never returns anywhere but this computer.
    QCOMPARE(raw("GET", "/auth/oauth/google/start?redirect=" + enc(QStringLiteral("http://example.org:80/"))).status, 400);
    QCOMPARE(raw("GET", "/auth/oauth/unknown/start?redirect=" + enc(QStringLiteral("http://127.0.0.1:43823"))).status, 404);
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Sends the standard locations of Qt to test directories, so that a run leaves the user's own
    // settings alone.
    QStandardPaths::setTestModeEnabled(true);
    // qExec returns the number of failed tests, so the sum of both passes is the exit code and 0
    // means that neither had a failure.
    int failed = 0;
    {
        // The inner block ends the SQLite suite before a PostgreSQL server is started.
        qInfo("Account service on SQLite");
        TestAccountsService onSqlite;
        failed += QTest::qExec(&onSqlite, argc, argv);
    }
    testing::TemporaryPostgres postgres;
    QString why;
    // A machine without a usable PostgreSQL still passes: the reason is printed and nothing is
    // added to the failures.
    if (postgres.start(&why)) {
        qInfo("Account service on PostgreSQL");
        // The server is declared outside this branch, so it outlives the suite that borrows it.
        TestAccountsService onPostgres(&postgres);
        failed += QTest::qExec(&onPostgres, argc, argv);
    } else {
        qInfo("PostgreSQL pass not run: %s", qPrintable(why));
    }
    return failed;
}

#include "test_accounts_service.moc"

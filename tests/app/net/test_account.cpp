// The account client's request layer, session and profile, against a scripted server on
// 127.0.0.1.

#include "app/net/corvalen.h"
#include "app/storage/preferences.h"
#include "test_account_server.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>

using namespace tessalor;
using testing::answer;
using testing::run;
using testing::ScriptedServer;

namespace {

// The header limit that accounts get by default here. A test that waits for a time-out spends this
// second in real time, while headerLimitDoesNotCoverTheBody() scales its delay from it.
constexpr std::chrono::milliseconds kShortLimit{1000};

// Kept out of raw strings: moc reads "//" inside one as a comment.
const char *const kPicture = "https://pictures.example.org/k.png";

// The answer to a profile search: records come in an "items" list, even when just one is asked
// for. Tests of sign-in and restore rely on its values: id p1, name Ann, friend p2.
const QByteArray kProfileList =
    R"({"items":[{"id":"p1","display_name":"Ann","avatar_url":"","friends":["p2"],"wins":3}]})";

// Permission bits of a file as the system sees them (0600 = owner read and write only).
int modeOf(const QString &path)
{
    namespace fs = std::filesystem;
    // The mask drops what is not a permission bit, so the number can be compared with an octal
    // literal such as 0600.
    return static_cast<int>(fs::status(path.toStdString()).permissions() & fs::perms::mask);
}

} // namespace

// Qt Test runs init() and cleanup() around each test and each data row, so no token, preference or
// request carries over. A test first scripts the server's answers in the order the client will ask
// for them, then runs the call and checks three things: the outcome, the recorded requests and,
// where it matters, the number of changed() signals.
class TestAccount : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // These go through _send() or the constructor and look at the request layer alone, without any
    // meaning for the session. The next group covers what the calls do to the session, the token
    // file and the changed() signal.
    void answersAreInterpreted_data();
    void answersAreInterpreted();
    void headerLimitTimesOutASilentServer();
    void headerLimitDoesNotCoverTheBody();
    void trickledBodyMeetsTheDeadline();
    void answerSizeIsCapped_data();
    void answerSizeIsCapped();
    void refusedConnectionIsUnreachable();
    void apiRootMustBeSecure_data();
    void apiRootMustBeSecure();
    void insecureRootSendsNothing();
    void redirectToAnotherOriginIsNotFollowed();

    void loginSendsTheExactRequests_data();
    void loginSendsTheExactRequests();
    void loginKeepsTheTokenOwnerOnly();
    void loginWithFailingProfileStaysSignedInSilently();
    void restoreWithEmptyTokenSendsNothing();
    void restoreThatTimesOutKeepsTheSession();
    void restoreAnswered401EndsTheSession();
    void restoreLoadsUserAndProfile();
    void logoutEndsTheSessionEvenWhenRefused_data();
    void logoutEndsTheSessionEvenWhenRefused();
    void logoutLeavesNoCopyOfTheStore();
    void refusedDeleteKeepsTheSession();
    void registerNamesTheProfileFromTheEmail();
    void completeOAuthCreatesTheProfile();
    void failedOAuthEndsTheSession();
    void setDisplayNameSignedOutDoesNothing();
    void setDisplayNameReplacesTheProfile();

    void craftedIdStaysInItsPathSegment_data();
    void craftedIdStaysInItsPathSegment();
    void profileByIdNeverFails();
    void accountGoneMidRequestStopsQuietly();
    void accountGoneMidKeyringWaitStopsQuietly();

    void relationIds_data();
    void relationIds();
    void profileDecoding_data();
    void profileDecoding();

private:
    std::unique_ptr<Account> makeAccount(std::chrono::milliseconds limit = kShortLimit);
    void signIn(Account &account);
    // Makes a Preferences of its own on the account's file, so a check of the stored token does
    // not go through the Account object that wrote it.
    Preferences prefs() const { return Preferences(m_prefsFile); }

    // Owns the folder that m_prefsFile lies in; the folder and its files are removed when this is
    // reset.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_prefsFile;
    std::unique_ptr<ScriptedServer> m_server;
};

void TestAccount::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_prefsFile = m_dir->filePath(QStringLiteral("tessalor.ini"));
    // makeAccount() passes the same path explicitly. Setting it as the default as well points code
    // that opens the preferences without a path at the temporary folder.
    Preferences::setDefaultFilePath(m_prefsFile);
    m_server = std::make_unique<ScriptedServer>();
}

// Qt Test calls this after a failed test too. Accounts are locals of the test functions, so they
// are already gone when the server and then the folder go.
void TestAccount::cleanup()
{
    m_server.reset();
    m_dir.reset();
}

// Needs the server from init(), since the API root carries that server's port. Tests that want
// another root build their Account directly.
std::unique_ptr<Account> TestAccount::makeAccount(std::chrono::milliseconds limit)
{
    return std::make_unique<Account>(m_server->apiRoot(), limit, m_prefsFile);
}

// Signed in as user "u1" with profile "p1" (friends: p2).
void TestAccount::signIn(Account &account)
{
    // A login takes three answers in this order: the token with the user's record, the user again
    // from /auth/me, then the profile search. Leaving one out would shift the later answers to the
    // wrong requests.
    m_server->script(200, R"({"token":"tok","record":{"id":"u1","email":"ann@example.org"}})");
    m_server->script(200, R"({"id":"u1","email":"ann@example.org","role":"user"})");
    m_server->script(200, kProfileList);
    const auto out = run(account.login(QStringLiteral("ann@example.org"), QStringLiteral("pw")));
    QVERIFY(out.finished && !out.error && !out.otherFailure);
    QVERIFY(account.profile());
    // Forgets the three login requests, so that a test's own first request is requests()[0] and
    // counts start from zero.
    m_server->clearRequests();
}

// Each row gives a status and a body, and either the result or the message expected. An empty
// message marks a row that must succeed; `result` is then compared as compact JSON text, so it has
// to be written without blanks.
void TestAccount::answersAreInterpreted_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("result"); // JSON text of the result, or empty on failure
    QTest::addColumn<QString>("message");

    const QString unexpected = QString::fromLatin1(corvalen_text::kUnexpected);
    QTest::newRow("2xx empty body") << 200 << QByteArray() << QByteArray("{}") << QString();
    QTest::newRow("2xx object") << 201 << QByteArray(R"({"a":1})") << QByteArray(R"({"a":1})")
                                << QString();
    // Callers are given an object whatever the service sends: a list or a bare number is put under
    // "data", while an object passes through unchanged.
    QTest::newRow("2xx list wrapped") << 200 << QByteArray("[1,\"x\"]")
                                      << QByteArray(R"({"data":[1,"x"]})") << QString();
    QTest::newRow("2xx number wrapped") << 202 << QByteArray("7") << QByteArray(R"({"data":7})")
                                        << QString();
    // A lone 0xff byte is not valid UTF-8 and becomes U+FFFD, the bytes ef bf bd, without failing
    // the answer. The literals are split before the "b" because b is a hex digit and would
    // otherwise be read as part of the escape.
    QTest::newRow("malformed utf-8 replaced")
        << 200 << QByteArray("{\"n\":\"a\xff" "b\"}") << QByteArray("{\"n\":\"a\xef\xbf\xbd" "b\"}")
        << QString();
    QTest::newRow("2xx not json") << 200 << QByteArray("ok") << QByteArray() << unexpected;
    QTest::newRow("500 not json") << 500 << QByteArray("<html>down</html>") << QByteArray()
                                  << unexpected;
    // A status without words of its own gets a general message with its number. 400, 401, 409 and
    // 429 have fixed wordings, used only when the body brings no message; see the rows at the end.
    QTest::newRow("403 empty") << 403 << QByteArray() << QByteArray()
                               << QStringLiteral("Request failed (403).");
    QTest::newRow("error over message") << 400 << QByteArray(R"({"message":"M","error":"E"})")
                                        << QByteArray() << QStringLiteral("E");
    // A null "error" counts as absent, so the search goes on to "message". Taken as a value it
    // would hide the useful text.
    QTest::newRow("null error gives message")
        << 400 << QByteArray(R"({"error":null,"message":"M"})") << QByteArray()
        << QStringLiteral("M");
    // An "error" that is not text is still shown, as its compact JSON, and is not replaced by the
    // general message.
    QTest::newRow("non-text error in text form")
        << 422 << QByteArray(R"({"error":{"code":5}})") << QByteArray()
        << QStringLiteral(R"({"code":5})");
    // Nesting far past any record of ours: refused while it is read, never taken apart.
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    QTest::newRow("deeply nested error") << 400 << QByteArray(R"({"error":)" + deep + "}")
                                         << QByteArray() << unexpected;
    QTest::newRow("deeply nested answer") << 200 << deep << QByteArray() << unexpected;
    QTest::newRow("400 own words") << 400 << QByteArray("{}") << QByteArray()
                                   << QStringLiteral("Please check the details and try again.");
    // A list is a readable body too, but it has neither "error" nor "message", so the fixed words
    // for the status apply.
    QTest::newRow("401 own words") << 401 << QByteArray("[]") << QByteArray()
                                   << QStringLiteral("Incorrect email or password.");
    QTest::newRow("409 own words") << 409 << QByteArray() << QByteArray()
                                   << QStringLiteral("That email is already registered.");
    QTest::newRow("429 own words") << 429 << QByteArray() << QByteArray()
                                   << QStringLiteral("Too many attempts — please wait and try again.");
}

void TestAccount::answersAreInterpreted()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, result);
    QFETCH(QString, message);

    m_server->script(status, body);
    auto account = makeAccount();
    const auto out = run(account->_send("GET", QStringLiteral("/x")));
    QVERIFY(out.finished);
    // The message column decides which branch a row takes, so a row for a failure must not leave
    // it empty.
    if (message.isEmpty()) {
        QVERIFY2(!out.error, out.error ? qPrintable(out.error->message()) : "");
        QCOMPARE(QByteArray::fromStdString(out.value->dump()), result);
    } else {
        QVERIFY(out.error);
        QCOMPARE(out.error->message(), message);
        // The service did answer, so even an unreadable body is no network error.
        // restoreThatTimesOutKeepsTheSession() and restoreAnswered401EndsTheSession() show how
        // differently no answer and a refusal end.
        QCOMPARE(out.error->networkError(), false);
    }
}

void TestAccount::headerLimitTimesOutASilentServer()
{
    m_server->script(testing::silence());
    auto account = makeAccount();
    const auto out = run(account->_send("GET", QStringLiteral("/auth/me")));
    QVERIFY(out.error);
    QCOMPARE(out.error->message(), QStringLiteral("The server did not respond in time."));
    QVERIFY(out.error->networkError());
    // One request only: a time-out is not followed by a second try.
    QCOMPARE(m_server->requests().size(), 1);
}

void TestAccount::headerLimitDoesNotCoverTheBody()
{
    auto slow = answer(200, R"({"slow":true})");
    // The body comes 3 s after the headers, three times the limit of 1 s. Success therefore shows
    // that the limit stops counting once the headers are in.
    slow.bodyDelayMs = 3 * int(kShortLimit.count());
    m_server->script(slow);
    auto account = makeAccount();
    const auto out = run(account->_send("GET", QStringLiteral("/x")));
    QVERIFY(out.finished);
    QVERIFY2(!out.error, out.error ? qPrintable(out.error->message()) : "");
    // The fallback is false, so a missing field fails the comparison just as a wrong value does.
    QCOMPARE(out.value->value("slow", false), true);
}

void TestAccount::trickledBodyMeetsTheDeadline()
{
    auto slow = answer(200, R"({"slow":true})");
    slow.trickleMs = 400; // headers at once, then a byte every 0.4 s: 5 s in all
    m_server->script(slow);
    auto account = makeAccount();
    // The body has 13 bytes, so at 0.4 s each it would need about 5 s. The headers meet the 1 s
    // limit, and it is this deadline of 1.5 s that ends the request, although bytes are still
    // coming in. It must be set before the request is sent.
    account->setResponseDeadline(std::chrono::milliseconds(1500));
    const auto out = run(account->_send("GET", QStringLiteral("/x")));
    QVERIFY(out.finished);
    QVERIFY(out.error);
    QCOMPARE(out.error->message(), QStringLiteral("The server did not respond in time."));
    QVERIFY(out.error->networkError());
}

// The cap itself is still accepted and one byte more is refused. The undeclared rows leave out
// Content-Length, so the size shows only while the body is being read and cannot be judged from
// the headers.
void TestAccount::answerSizeIsCapped_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("declared"); // with a Content-Length header
    QTest::addColumn<bool>("accepted");
    const int cap = int(Account::kMaxAnswerBytes);
    QTest::newRow("at the cap") << cap << true << true;
    QTest::newRow("over the cap, declared") << cap + 1 << true << false;
    QTest::newRow("over the cap, undeclared") << cap + 1 << false << false;
    QTest::newRow("far over the cap, undeclared") << 4 * cap << false << false;
}

void TestAccount::answerSizeIsCapped()
{
    QFETCH(int, size);
    QFETCH(bool, declared);
    QFETCH(bool, accepted);
    // {"a":"xxx…"}: valid JSON of exactly `size` bytes.
    const QByteArray body = "{\"a\":\"" + QByteArray(size - 8, 'x') + "\"}";
    // The frame around the x's takes 8 bytes, 6 in front and 2 behind. The check keeps the "at the
    // cap" row exact if the frame is ever changed.
    QCOMPARE(body.size(), size);
    testing::Response r = answer(200, body);
    // Replaces the headers with a set that has no Content-Length; closing the connection then
    // marks the end of the body.
    if (!declared)
        r.head = "HTTP/1.1 200 Scripted\r\nContent-Type: application/json\r\nConnection: close\r\n";
    m_server->script(r);
    // Ten seconds instead of one, so that a slow run with these large bodies does not end as a
    // time-out where the size should decide.
    auto account = makeAccount(std::chrono::seconds(10));
    const auto out = run(account->_send("GET", QStringLiteral("/x")));
    QVERIFY(out.finished);
    if (accepted) {
        QVERIFY2(!out.error, out.error ? qPrintable(out.error->message()) : "");
        QCOMPARE(out.value->at("a").get_ref<const std::string &>().size(), std::size_t(size - 8));
    } else {
        QVERIFY(out.error);
        QCOMPARE(out.error->message(), QString::fromLatin1(corvalen_text::kUnexpected));
        // Too large an answer is reported like an unreadable one: the server was reached, so this
        // is no network error.
        QVERIFY(!out.error->networkError());
    }
}

void TestAccount::refusedConnectionIsUnreachable()
{
    // Listening once makes the system pick a free port; after close() nothing listens there, and a
    // connection to it is refused at once instead of timing out.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    Account account(QStringLiteral("http://127.0.0.1:%1/api/db/tessalor").arg(port), kShortLimit,
                    m_prefsFile);
    const auto out = run(account._send("GET", QStringLiteral("/auth/me")));
    QVERIFY(out.error);
    QCOMPARE(out.error->message(), QStringLiteral("Could not reach the account server."));
    QVERIFY(out.error->networkError());
}

void TestAccount::apiRootMustBeSecure_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("https") << "https://accounts.example.org/api/db/tessalor" << true;
    QTest::newRow("http loopback v4") << "http://127.0.0.1:8090/api/db/tessalor" << true;
    QTest::newRow("http loopback range") << "http://127.44.0.9/api/db/tessalor" << true;
    QTest::newRow("http loopback v6") << "http://[::1]:8090/api/db/tessalor" << true;
    QTest::newRow("http localhost") << "http://localhost:8090/api/db/tessalor" << true;
    QTest::newRow("http remote") << "http://accounts.example.org/api/db/tessalor" << false;
    QTest::newRow("http lookalike") << "http://127.0.0.1.example.org/api/db/tessalor" << false;
    QTest::newRow("other scheme") << "ftp://accounts.example.org/api/db/tessalor" << false;
    QTest::newRow("no host") << "https:///api/db/tessalor" << false;
}

void TestAccount::apiRootMustBeSecure()
{
    QFETCH(QString, root);
    QFETCH(bool, accepted);
    // The verdict is there once the account is built; no request has to be sent to learn it.
    const Account account(root, kShortLimit, m_prefsFile);
    QCOMPARE(account.apiRootAccepted(), accepted);
}

void TestAccount::insecureRootSendsNothing()
{
    // Same port as the scripted server, but not a loopback name the client trusts in clear.
    Account account(QStringLiteral("http://127.0.0.1.invalid:%1/api/db/tessalor").arg(m_server->port()),
                    kShortLimit, m_prefsFile);
    const auto out = run(account._send("GET", QStringLiteral("/auth/me")));
    QVERIFY(out.error);
    // A refused root gives the same words as a server that cannot be reached, so callers need no
    // separate case for it.
    QCOMPARE(out.error->message(), QStringLiteral("Could not reach the account server."));
    QVERIFY(m_server->requests().isEmpty());
}

void TestAccount::redirectToAnotherOriginIsNotFollowed()
{
    // A second server on its own port, which makes it another origin although the host is the
    // same. Its scripted answer would let a followed redirect succeed, and so be noticed.
    ScriptedServer elsewhere;
    elsewhere.script(200, "{}");
    auto account = makeAccount();
    // Signing in first gives the account a token, so a followed redirect would take a signed-in
    // request to the other server.
    signIn(*account);
    m_server->script(answer(302, {}, "Location: " + elsewhere.origin().toUtf8() + "/steal\r\n"));
    const auto out = run(account->_send("GET", QStringLiteral("/auth/me")));
    // Gives a request that was sent late the time to arrive. Without the wait, the check for no
    // requests could pass too early.
    testing::settle();
    QVERIFY(out.error);
    QVERIFY(!out.error->networkError());
    QVERIFY(elsewhere.requests().isEmpty());
}

// The role stands in the /auth/me answer only, not in the login answer, so these rows show which
// of the two decides isAdmin().
void TestAccount::loginSendsTheExactRequests_data()
{
    QTest::addColumn<QByteArray>("role");
    QTest::addColumn<bool>("admin");
    QTest::newRow("player") << QByteArray("user") << false;
    QTest::newRow("administrator") << QByteArray("admin") << true;
}

void TestAccount::loginSendsTheExactRequests()
{
    QFETCH(QByteArray, role);
    QFETCH(bool, admin);
    auto account = makeAccount();
    QSignalSpy changed(account.get(), &Account::changed);
    m_server->script(200, R"({"token":"tok","record":{"id":"u1","email":"ann@example.org"}})");
    m_server->script(200, R"({"id":"u1","email":"ann@example.org","role":")" + role + R"("})");
    m_server->script(200, kProfileList);
    // Blanks around the e-mail are dropped, but the password goes out exactly as typed, since a
    // blank can be part of it. The body below shows both.
    const auto out = run(account->login(QStringLiteral("  ann@example.org "), QStringLiteral(" pw ")));
    QVERIFY(out.finished && !out.error && !out.otherFailure);

    const auto &requests = m_server->requests();
    QCOMPARE(requests.size(), 3);
    QCOMPARE(requests[0].method, QByteArray("POST"));
    QCOMPARE(requests[0].target, QByteArray("/api/db/tessalor/auth/login"));
    QCOMPARE(requests[0].body, QByteArray(R"({"email":"ann@example.org","password":" pw "})"));
    QCOMPARE(requests[0].headers.value("content-type"), QByteArray("application/json; charset=utf-8"));
    QVERIFY(!requests[0].headers.contains("authorization"));

    // The role, as a restored session learns it.
    QCOMPARE(requests[1].method, QByteArray("GET"));
    QCOMPARE(requests[1].target, QByteArray("/api/db/tessalor/auth/me"));
    QCOMPARE(requests[1].headers.value("authorization"), QByteArray("Bearer tok"));

    QCOMPARE(requests[2].method, QByteArray("GET"));
    // The filter reads _owner = "u1" once decoded: blanks are sent as +, the equals sign as %3D
    // and the quotes as %22.
    QCOMPARE(requests[2].target, QByteArray("/api/db/tessalor/collections/profiles/records"
                                             "?perPage=1&filter=_owner+%3D+%22u1%22"));
    QCOMPARE(requests[2].headers.value("authorization"), QByteArray("Bearer tok"));
    // A request without a body must not announce a content type.
    QVERIFY(!requests[2].headers.contains("content-type"));
    QVERIFY(requests[2].body.isEmpty());

    QVERIFY(account->signedIn());
    QCOMPARE(account->userId(), std::optional<QString>(QStringLiteral("u1")));
    QCOMPARE(account->profile()->id, QStringLiteral("p1"));
    QCOMPARE(account->profile()->friends, QStringList{QStringLiteral("p2")});
    QCOMPARE(account->displayName(), QStringLiteral("Ann"));
    QCOMPARE(account->isAdmin(), admin);
    // Three requests but one signal, so listeners see the session once, with user, role and
    // profile in place.
    QCOMPARE(changed.size(), 1);
}

void TestAccount::loginKeepsTheTokenOwnerOnly()
{
    auto account = makeAccount();
    signIn(*account);
    // No keyring answers in this suite, so the token falls back to the preferences file.
    QCOMPARE(prefs().getString(QStringLiteral("cvl_token")), std::optional<QString>(QStringLiteral("tok")));
    // Owner read and write only, because the file now holds the token. The write of an unrelated
    // preference that follows goes through a different Preferences object and must keep the same
    // bits.
    QCOMPARE(modeOf(m_prefsFile), 0600);
    // Another part of the game writing its own preference must not widen the file again.
    QVERIFY(prefs().setBool(QStringLiteral("direction_pad"), true));
    QCOMPARE(modeOf(m_prefsFile), 0600);
}

void TestAccount::loginWithFailingProfileStaysSignedInSilently()
{
    auto account = makeAccount();
    QSignalSpy changed(account.get(), &Account::changed);
    m_server->script(200, R"({"token":"tok","record":{"id":"u1","email":"ann@example.org"}})");
    m_server->script(200, R"({"id":"u1","email":"ann@example.org","role":"user"})");
    // Only the third step fails. The token and the user are already known by then, so the login
    // reports the error and yet stays signed in, without a profile and without a changed() signal.
    m_server->script(503);
    const auto out = run(account->login(QStringLiteral("ann@example.org"), QStringLiteral("pw")));
    QVERIFY(out.error);
    QCOMPARE(out.error->message(), QStringLiteral("Request failed (503)."));
    QVERIFY(account->signedIn());
    QVERIFY(!account->profile());
    QCOMPARE(changed.size(), 0);
}

void TestAccount::restoreWithEmptyTokenSendsNothing()
{
    // The key is present but its value is empty, which must count as signed out and not go out as
    // an empty Bearer header.
    QVERIFY(prefs().setString(QStringLiteral("cvl_token"), QString()));
    auto account = makeAccount();
    QSignalSpy changed(account.get(), &Account::changed);
    const auto out = run(account->restore());
    QVERIFY(out.finished && !out.error);
    testing::settle();
    QVERIFY(m_server->requests().isEmpty());
    QVERIFY(!account->signedIn());
    QCOMPARE(changed.size(), 0);
}

void TestAccount::restoreThatTimesOutKeepsTheSession()
{
    QVERIFY(prefs().setString(QStringLiteral("cvl_token"), QStringLiteral("saved")));
    m_server->script(testing::silence());
    auto account = makeAccount();
    QSignalSpy changed(account.get(), &Account::changed);
    const auto out = run(account->restore());
    // The time-out is not passed on to the caller: the start of the game goes on with a session
    // whose token has been neither confirmed nor refused.
    QVERIFY(out.finished && !out.error && !out.otherFailure);
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(m_server->requests()[0].headers.value("authorization"), QByteArray("Bearer saved"));
    QVERIFY(account->signedIn());
    QCOMPARE(account->token(), QStringLiteral("saved"));
    // The token stays in the file as well as in memory, so a later start can try it again.
    QCOMPARE(prefs().getString(QStringLiteral("cvl_token")), std::optional<QString>(QStringLiteral("saved")));
    QCOMPARE(changed.size(), 0);
}

void TestAccount::restoreAnswered401EndsTheSession()
{
    QVERIFY(prefs().setString(QStringLiteral("cvl_token"), QStringLiteral("stale")));
    m_server->script(401, R"({"message":"The request requires valid record authorization token."})");
    auto account = makeAccount();
    QSignalSpy changed(account.get(), &Account::changed);
    const auto out = run(account->restore());
    QVERIFY(out.finished && !out.error && !out.otherFailure);
    QVERIFY(!account->signedIn());
    // A 401 is a definite answer about the token, unlike the time-out above, so it is removed from
    // the file and listeners are told. restore() itself still ends without an error.
    QVERIFY(!prefs().contains(QStringLiteral("cvl_token")));
    QCOMPARE(changed.size(), 1);
}

void TestAccount::restoreLoadsUserAndProfile()
{
    QVERIFY(prefs().setString(QStringLiteral("cvl_token"), QStringLiteral("saved")));
    // With a saved token the login request is skipped: /auth/me comes first and the profile search
    // second, with one signal after both.
    m_server->script(200, R"({"id":"u1","email":"ann@example.org","role":"admin"})");
    m_server->script(200, kProfileList);
    auto account = makeAccount();
    QSignalSpy changed(account.get(), &Account::changed);
    const auto out = run(account->restore());
    QVERIFY(out.finished && !out.error);
    QCOMPARE(m_server->requests().size(), 2);
    QCOMPARE(m_server->requests()[0].target, QByteArray("/api/db/tessalor/auth/me"));
    QVERIFY(account->isAdmin());
    QCOMPARE(account->email(), std::optional<QString>(QStringLiteral("ann@example.org")));
    QCOMPARE(account->profile()->displayName, QStringLiteral("Ann"));
    QCOMPARE(changed.size(), 1);
}

void TestAccount::logoutEndsTheSessionEvenWhenRefused_data()
{
    QTest::addColumn<bool>("silent");
    QTest::newRow("refused") << false;
    QTest::newRow("no answer") << true;
}

// Covers the two ways the service can let a logout down, an error and no answer at all. Neither
// may delay the end of the local session or undo it.
void TestAccount::logoutEndsTheSessionEvenWhenRefused()
{
    QFETCH(bool, silent);
    auto account = makeAccount();
    signIn(*account);
    QSignalSpy changed(account.get(), &Account::changed);
    if (silent)
        m_server->script(testing::silence());
    else
        m_server->script(500, "{}");
    auto task = account->logout();
    // Over at once, whatever the service does.
    QVERIFY(task.isReady());
    QVERIFY(!account->signedIn());
    QVERIFY(!account->profile());
    QVERIFY(!account->userId());
    QVERIFY(!prefs().contains(QStringLiteral("cvl_token")));
    QCOMPARE(changed.size(), 1);
    // The service is still told, with the token of the session that ended.
    QTRY_COMPARE(m_server->requests().size(), 1);
    QCOMPARE(m_server->requests()[0].method, QByteArray("POST"));
    QCOMPARE(m_server->requests()[0].target, QByteArray("/api/db/tessalor/auth/logout"));
    QCOMPARE(m_server->requests()[0].headers.value("authorization"), QByteArray("Bearer tok"));
    // Telling the service happens behind the finished logout and must not raise a second signal.
    QCOMPARE(changed.size(), 1);
}

void TestAccount::logoutLeavesNoCopyOfTheStore()
{
    // A write killed between its temporary copy and the rename left the token beside the store,
    // moments ago; signing out removes it with the token.
    auto account = makeAccount();
    signIn(*account);
    // A dot and six characters after the file name is the form QTemporaryFile gives its names. The
    // copy is taken after signIn(), so it holds the token as well.
    const QString copy = m_prefsFile + QStringLiteral(".Kx81Zq");
    QVERIFY(QFile::copy(m_prefsFile, copy));
    m_server->script(204);
    const auto out = run(account->logout());
    QVERIFY(out.finished && !out.error && !out.otherFailure);
    QVERIFY(!QFile::exists(copy));
    QVERIFY(!prefs().contains(QStringLiteral("cvl_token")));
}

// Two tries on the same account. The refused one must leave session, token and signal count
// untouched, so that the second can still be sent with the same token.
void TestAccount::refusedDeleteKeepsTheSession()
{
    auto account = makeAccount();
    signIn(*account);
    QSignalSpy changed(account.get(), &Account::changed);
    m_server->script(403, R"({"message":"Not allowed."})");
    auto out = run(account->deleteAccount());
    QVERIFY(out.error);
    QCOMPARE(out.error->message(), QStringLiteral("Not allowed."));
    QVERIFY(account->signedIn());
    QVERIFY(prefs().contains(QStringLiteral("cvl_token")));
    QCOMPARE(changed.size(), 0);

    m_server->script(204);
    out = run(account->deleteAccount());
    QVERIFY(!out.error);
    // The refused request is still in the list, so the second one is looked up with last().
    QCOMPARE(m_server->requests().last().method, QByteArray("DELETE"));
    QCOMPARE(m_server->requests().last().target, QByteArray("/api/db/tessalor/auth/me"));
    QVERIFY(!account->signedIn());
    QVERIFY(!prefs().contains(QStringLiteral("cvl_token")));
    // The spy has watched both tries, so this one signal belongs to the successful delete.
    QCOMPARE(changed.size(), 1);
}

void TestAccount::registerNamesTheProfileFromTheEmail()
{
    auto account = makeAccount();
    QSignalSpy changed(account.get(), &Account::changed);
    m_server->script(200, R"({"token":"tok","record":{"id":"u1","email":"x"}})");
    m_server->script(500, R"({"message":"Profile store is down."})");
    // The name is only blanks, so the profile is named from the e-mail: the part before the "@",
    // or here, where there is none, the whole "x".
    const auto out = run(account->registerAccount(QStringLiteral("x"), QStringLiteral("pw"),
                                                  QStringLiteral("   ")));
    QVERIFY(out.error);
    QCOMPARE(out.error->message(), QStringLiteral("Profile store is down."));
    // Registering goes straight on to creating the profile; there is no /auth/me and no search in
    // between, unlike a login.
    QCOMPARE(m_server->requests().size(), 2);
    QCOMPARE(m_server->requests()[0].target, QByteArray("/api/db/tessalor/auth/register"));
    QCOMPARE(m_server->requests()[1].target, QByteArray("/api/db/tessalor/collections/profiles/records"));
    QCOMPARE(m_server->requests()[1].body,
             QByteArray(R"({"display_name":"x","avatar_url":"","wins":0,"games":0,"kills":0,"hexes":0,"duration":0})"));
    // Signed in without a profile, no "@" in the e-mail: the menu says "You".
    QVERIFY(account->signedIn());
    QCOMPARE(account->displayName(), QStringLiteral("You"));
    // As with a login whose profile fails, the session is kept but no signal is sent.
    QCOMPARE(changed.size(), 0);
}

void TestAccount::completeOAuthCreatesTheProfile()
{
    auto account = makeAccount();
    QSignalSpy changed(account.get(), &Account::changed);
    m_server->script(200, R"({"id":"u9","email":"kim@example.org","role":"user"})");
    // An empty list means that this user has no profile yet, which is what leads to the third
    // request, the one that creates it.
    m_server->script(200, R"({"items":[]})");
    m_server->script(200, R"({"id":"p9","display_name":"kim","avatar_url":")" +
                              QByteArray(kPicture) + R"("})");
    const auto out = run(account->completeOAuth(QStringLiteral("oauth-tok"),
                                                QLatin1String("  ") + QLatin1String(kPicture) + QLatin1Char(' '),
                                                QString()));
    QVERIFY(out.finished && !out.error && !out.otherFailure);
    QCOMPARE(m_server->requests().size(), 3);
    // The token handed in is already used for the first request; no login comes before it.
    QCOMPARE(m_server->requests()[0].headers.value("authorization"), QByteArray("Bearer oauth-tok"));
    QCOMPARE(m_server->requests()[2].body,
             R"({"display_name":"kim","avatar_url":")" + QByteArray(kPicture) +
                 R"(","wins":0,"games":0,"kills":0,"hexes":0,"duration":0})");
    QCOMPARE(account->profile()->id, QStringLiteral("p9"));
    QCOMPARE(account->avatarUrl(), std::optional<QString>(QLatin1String(kPicture)));
    QCOMPARE(prefs().getString(QStringLiteral("cvl_token")), std::optional<QString>(QStringLiteral("oauth-tok")));
    QCOMPARE(changed.size(), 1);
}

void TestAccount::failedOAuthEndsTheSession()
{
    auto account = makeAccount();
    QSignalSpy changed(account.get(), &Account::changed);
    // The first request, for the user, is refused. The new token must not stay behind in the file,
    // and the caller gets the error, whereas restore() swallows a 401.
    m_server->script(401);
    const auto out = run(account->completeOAuth(QStringLiteral("bad"), std::nullopt, std::nullopt));
    QVERIFY(out.error);
    QCOMPARE(out.error->message(), QStringLiteral("Incorrect email or password."));
    QVERIFY(!account->signedIn());
    QVERIFY(!prefs().contains(QStringLiteral("cvl_token")));
    QCOMPARE(changed.size(), 0);
}

void TestAccount::setDisplayNameSignedOutDoesNothing()
{
    auto account = makeAccount();
    QSignalSpy changed(account.get(), &Account::changed);
    // Without a session this is no error: the call finishes at once and sends nothing.
    const auto out = run(account->setDisplayName(QStringLiteral("Zed")));
    QVERIFY(out.finished && !out.error);
    testing::settle();
    QVERIFY(m_server->requests().isEmpty());
    QCOMPARE(changed.size(), 0);
}

void TestAccount::setDisplayNameReplacesTheProfile()
{
    auto account = makeAccount();
    signIn(*account);
    QSignalSpy changed(account.get(), &Account::changed);
    m_server->script(200, R"({"id":"p1","display_name":"Zed","friends":["p2"]})");
    const auto out = run(account->setDisplayName(QStringLiteral("  Zed ")));
    QVERIFY(out.finished && !out.error);
    // Only the changed field is sent, with its blanks trimmed, to the id that signIn() loaded. The
    // record in the answer then takes the place of the profile held so far.
    QCOMPARE(m_server->requests()[0].method, QByteArray("PATCH"));
    QCOMPARE(m_server->requests()[0].target, QByteArray("/api/db/tessalor/collections/profiles/records/p1"));
    QCOMPARE(m_server->requests()[0].body, QByteArray(R"({"display_name":"Zed"})"));
    QCOMPARE(account->displayName(), QStringLiteral("Zed"));
    QCOMPARE(changed.size(), 1);
}

// An id becomes exactly one path segment. Slash, question mark, equals sign and hash are
// percent-encoded, while dots stay as they are, since they need no encoding and climb nowhere once
// the slashes are gone.
void TestAccount::craftedIdStaysInItsPathSegment_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("plain") << "abc123" << QByteArray("/api/db/tessalor/collections/profiles/records/abc123");
    QTest::newRow("climbs out") << "x/../../stats/records/y"
                                << QByteArray("/api/db/tessalor/collections/profiles/records/"
                                              "x%2F..%2F..%2Fstats%2Frecords%2Fy");
    QTest::newRow("adds a query") << "x?expand=friends#frag"
                                  << QByteArray("/api/db/tessalor/collections/profiles/records/"
                                                "x%3Fexpand%3Dfriends%23frag");
    // The percent sign is encoded too: %2F becomes %252F, so the service decodes it back to the id
    // as given and not to a slash.
    QTest::newRow("encoded already") << "x%2Fy" << QByteArray("/api/db/tessalor/collections/profiles/records/x%252Fy");
    QTest::newRow("non-ascii") << QStringLiteral("é") << QByteArray("/api/db/tessalor/collections/profiles/records/%C3%A9");
}

void TestAccount::craftedIdStaysInItsPathSegment()
{
    QFETCH(QString, id);
    QFETCH(QByteArray, target);
    // An unknown profile is no error for profileById(), so the test can look at the target alone.
    m_server->script(404, "{}");
    auto account = makeAccount();
    const auto out = run(account->profileById(id));
    QVERIFY(out.finished && !out.error);
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(m_server->requests()[0].target, target);
}

void TestAccount::profileByIdNeverFails()
{
    auto account = makeAccount();
    // Encoding cannot help with these three: an empty id would name the whole collection, and the
    // dots would be read as steps in the path. They give no profile, and no request is sent.
    for (const QString &id : {QString(), QStringLiteral("."), QStringLiteral("..")}) {
        const auto out = run(account->profileById(id));
        QVERIFY(out.finished && !out.error && !out.otherFailure);
        // The outcome holds a value, and that value is an optional without a profile in it; hence
        // the extra star.
        QVERIFY(!*out.value);
    }
    QVERIFY(m_server->requests().isEmpty());

    m_server->script(200, R"({"display_name":"no id"})"); // fails decoding
    m_server->script(testing::silence());
    m_server->script(200, R"({"id":"p5","display_name":"Bo","blocked":"p1"})");
    // Uses up the first two answers: a record without an id, then silence until the time-out. Both
    // end as "no profile" and not as an error.
    for (int i = 0; i < 2; ++i) {
        const auto out = run(account->profileById(QStringLiteral("p5")));
        QVERIFY(out.finished && !out.error && !out.otherFailure);
        QVERIFY(!*out.value);
    }
    const auto out = run(account->profileById(QStringLiteral("p5")));
    QCOMPARE((*out.value)->displayName, QStringLiteral("Bo"));
    // The record has "blocked" as plain text and not as a list; it is read as a list with one id,
    // by the rules shown in relationIds_data().
    QCOMPARE((*out.value)->blocked, QStringList{QStringLiteral("p1")});
}

void TestAccount::accountGoneMidRequestStopsQuietly()
{
    m_server->script(testing::silence());
    // The limit is far longer than the test takes, so it is the loss of the account that ends the
    // request and not a time-out.
    auto account = makeAccount(std::chrono::seconds(30));
    // The outcome and the loop are shared, so both stay alive for as long as the running call
    // holds them, whatever happens to the account.
    auto out = std::make_shared<testing::Outcome<void>>();
    auto loop = std::make_shared<QEventLoop>();
    testing::detail::capture<void>(account->setDisplayName(QStringLiteral("x")), out, loop);
    QVERIFY(out->finished); // signed out: nothing to wait for

    QVERIFY(prefs().setString(QStringLiteral("cvl_token"), QStringLiteral("saved")));
    testing::detail::capture<void>(account->restore(), out, loop);
    QTRY_COMPARE(m_server->requests().size(), 1);
    // Still true from the first call, which used the same outcome. Cleared only once the request
    // has reached the server, it can turn true again just through what follows.
    out->finished = false;
    account.reset(); // the request is still waiting for its answer
    // Checked right after the reset, with no event loop in between: destroying the account
    // finishes the waiting call there and then, without an error.
    QVERIFY(out->finished);
    QVERIFY(!out->error && !out->otherFailure);
}

// Without a token in the file the start asks the keyring, which answers from the event loop at
// the earliest: an account that goes before that ends its start there and then.
void TestAccount::accountGoneMidKeyringWaitStopsQuietly()
{
    auto account = makeAccount();
    auto out = std::make_shared<testing::Outcome<void>>();
    auto loop = std::make_shared<QEventLoop>();
    testing::detail::capture<void>(account->restore(), out, loop);
    // Nothing was saved in the file, so the call is now waiting for the keyring; had it finished
    // already, the reset below would prove nothing.
    QVERIFY(!out->finished);
    account.reset();
    QVERIFY(out->finished);
    QVERIFY(!out->error && !out->otherFailure);
    // Lets a late keyring answer come in; it must not lead to a request for an account that is
    // gone.
    testing::settle();
    QVERIFY(m_server->requests().isEmpty());
}

// A relation can come as a list, as plain text or as a list written inside a text. Empty entries
// are dropped and numbers become text, so ["a","",3] gives a and 3. Text that does not parse
// completely as a list is kept whole as one id, blanks included; other kinds of value give no ids.
void TestAccount::relationIds_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("ids");
    QTest::newRow("list") << QByteArray(R"(["a","",3])") << QStringList{"a", "3"};
    QTest::newRow("text with comma") << QByteArray(R"("a,b")") << QStringList{"a,b"};
    QTest::newRow("text list") << QByteArray(R"("  [\"a\",\"b\"]")") << QStringList{"a", "b"};
    QTest::newRow("broken text list") << QByteArray(R"(" [x")") << QStringList{" [x"};
    QTest::newRow("text json not list") << QByteArray(R"("[1]x")") << QStringList{"[1]x"};
    const QByteArray deepText = QByteArray(100000, '[') + QByteArray(100000, ']');
    // The nesting is refused while parsing, so the text counts as not being a list and comes back
    // unchanged as one id.
    QTest::newRow("deeply nested text list") << QByteArray("\"" + deepText + "\"")
                                             << QStringList{QString::fromLatin1(deepText)};
    QTest::newRow("empty text") << QByteArray(R"("")") << QStringList{};
    QTest::newRow("number") << QByteArray("5") << QStringList{};
    QTest::newRow("object") << QByteArray(R"({"a":1})") << QStringList{};
    QTest::newRow("null") << QByteArray("null") << QStringList{};
}

void TestAccount::relationIds()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, ids);
    // The namespace is needed: inside the class the plain name means the test function, which
    // hides the free function.
    QCOMPARE(tessalor::relationIds(Json::parse(json.toStdString())), ids);
}

// Only the id is required, and it must be text. Counters may be fractional but must be numbers,
// and a bool does not pass for one. A field of the wrong kind refuses the whole record instead of
// falling back to a default.
void TestAccount::profileDecoding_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("valid");
    QTest::newRow("minimal") << QByteArray(R"({"id":"p"})") << true;
    QTest::newRow("fractional counter") << QByteArray(R"({"id":"p","wins":2.5})") << true;
    QTest::newRow("no id") << QByteArray(R"({"display_name":"a"})") << false;
    QTest::newRow("numeric id") << QByteArray(R"({"id":7})") << false;
    QTest::newRow("counter as text") << QByteArray(R"({"id":"p","games":"3"})") << false;
    QTest::newRow("counter as bool") << QByteArray(R"({"id":"p","hexes":true})") << false;
    QTest::newRow("name not text") << QByteArray(R"({"id":"p","display_name":5})") << false;
}

// Only RecordFormatError counts as a refusal. An exception of another type is not caught here, so
// it cannot pass for an invalid record.
void TestAccount::profileDecoding()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, valid);
    bool decoded = false;
    try {
        Profile::fromJson(Json::parse(json.toStdString()));
        decoded = true;
    } catch (const RecordFormatError &) {
    }
    QCOMPARE(decoded, valid);
}

// Written out instead of using Qt's test macro because the environment has to be changed before
// the application object exists and anything can connect to the bus.
int main(int argc, char **argv)
{
    // No session bus: the keyring cannot answer, so the token takes the preferences fallback and
    // the suite never touches a developer's real keyring.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Without a display, D-Bus cannot find or start a session bus through X11 either.
    qunsetenv("DISPLAY");
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    TestAccount suite;
    // Returns the number of failed tests, so the process ends with 0 only when none failed.
    return QTest::qExec(&suite, argc, argv);
}

#include "test_account.moc"

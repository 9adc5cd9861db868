// The player card of online play, over a NetGame on a fake transport whose frames the test steps
// by hand, and an account signed in against the scripted account server on 127.0.0.1.
#include "app/hud/dialog_overlay.h"
#include "app/hud/dialog_title.h"
#include "app/hud/hex_button.h"
#include "app/net/corvalen.h"
#include "app/net/net_game.h"
#include "app/storage/preferences.h"
#include "app/shell/friend_button.h"
#include "app/match/player_card.h"
#include "sim/hex_input.h"

#include "app/net/test_account_server.h"
#include "support/fake_transport.h"
#include "support/manual_frame_clock.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace tessalor;
using testing::run;
using testing::ScriptedServer;

namespace {

// Every Account in these tests is built with this two-second limit, since signedIn() starts from
// signedOut().
constexpr std::chrono::milliseconds kShortLimit{2000};

// One player as a test describes them; playerJson() turns it into the short keys of a snapshot.
// The key names the player in the snapshot's object, in the card's constructor and in reports and
// kicks, while the numeric id is what an alliance input targets.
struct P {
    std::string key;
    std::int64_t id = 0;
    std::string name;
    double pct = 0;
    std::int64_t kills = 0;
    bool bot = false;
    // The two directions are separate: both true is an alliance, and just one is a request still
    // waiting for the other side.
    bool allyByMe = false;
    bool allyByThem = false;
    // Empty stands for a guest, a player without an account.
    std::string account{};
};

Json playerJson(const P &p, std::int64_t color)
{
    return {{"id", p.id}, {"c", color},  {"n", p.name},     {"x", 100.0}, {"y", 100.0}, {"a", 0.0},
            {"b", 0.0},   {"pct", p.pct}, {"al", true},     {"el", false}, {"k", p.kills}, {"tl", Json::array()},
            {"bot", p.bot}, {"ma", 1},    {"mw", 3},        {"ba", 2},
            {"ay", p.allyByMe}, {"ab", p.allyByThem}, {"ac", p.account}};
}

// Builds a whole match state around the given players. Anyone left out of the list is absent from
// the state, which is how a test makes a player leave.
QByteArray snapshotBytes(const std::vector<P> &players, std::int64_t killTarget = 0)
{
    Json ps = Json::object();
    // Colours follow list order, so with {kMe, other()} "me" gets 0 and "h1" gets 1. Keep the
    // order the same between snapshots of one test, or players change colour.
    std::int64_t c = 0;
    for (const auto &p : players)
        ps[p.key] = playerJson(p, c++);
    Json j = {{"players", ps},         {"cols", 20},        {"rows", 16},         {"hex", 18},
              {"cells", Json::array()}, {"kf", true},        {"pills", Json::array()}, {"lava", Json::array()},
              {"mines", Json::array()}, {"over", false}};
    // The default of 0 leaves the key out altogether instead of sending a zero.
    if (killTarget > 0)
        j["nkt"] = killTarget;
    return QByteArray::fromStdString(j.dump());
}

// A match joined on a fake transport, the own player under "me".
struct Fixture {
    // Returns only once the match has started, so a test can build its card straight away.
    explicit Fixture(const std::vector<P> &players)
    {
        // The raw pointers are taken before the objects move into the options; afterwards the game
        // side owns them and the fixture only borrows.
        auto t = std::make_unique<FakeTransport>();
        transport = t.get();
        auto c = std::make_unique<ManualFrameClock>();
        clock = c.get();
        NetGameOptions options;
        options.adopted = std::move(t);
        options.clock = std::move(c);
        auto game = std::make_unique<NetGame>(Json::object(), "tessalor.conquest", "", "", std::move(options));
        // The order matters: connect() starts the join, the welcome is then fed in by hand, and
        // only after that is the task waited for. Waiting first would block, because nothing else
        // supplies the welcome.
        auto task = game->connect();
        transport->receive(QString::fromStdString(
            Json{{"t", "welcome"}, {"you", "me"}, {"tickHz", 20}, {"tick", 1},
                 {"full", snapshotBytes(players).toBase64().toStdString()}}
                .dump()));
        QCoreApplication::processEvents();
        // A QVERIFY would merely leave the constructor and let the test go on with a null game, so
        // a failed join aborts the run.
        if (!QCoro::waitFor(std::move(task)))
            qFatal("the scripted match did not start");
        this->game = std::move(game);
    }
    // Plays one server update: the state goes out under the next tick and one frame is stepped so
    // that the game can act on it. The welcome used tick 1, so the first call sends 2. Its "delta"
    // is a complete state from the same builder as the welcome.
    void snap(const std::vector<P> &players)
    {
        deliver({{"t", "snap"}, {"tick", ++tick}, {"delta", snapshotBytes(players).toBase64().toStdString()}});
        frame();
    }
    // The alliance inputs sent so far, decoded.
    std::vector<HexInput> allianceInputs() const
    {
        // The payload is base64 around the encoded input. Inputs that fail to decode or carry
        // another action are skipped, so counts in the tests cover alliance changes alone.
        std::vector<HexInput> out;
        for (const auto &e : sent("input")) {
            const auto in = kHexInputCodec.decode(QByteArray::fromBase64(QByteArray::fromStdString(e["payload"].get<std::string>())));
            if (in && in->action == HexAction::setAlly)
                out.push_back(*in);
        }
        return out;
    }
    void deliver(const Json &envelope)
    {
        transport->receive(QString::fromStdString(envelope.dump()));
        QCoreApplication::processEvents();
    }
    // Time accumulates across calls, so the clock is always given a later moment than before, one
    // sixtieth of a second at a time.
    void frame()
    {
        t += 1.0 / 60;
        clock->frameAt(t);
    }
    // Reads the transport's whole log on each call and removes nothing, so the result covers
    // everything sent since the match was joined.
    std::vector<Json> sent(const std::string &type) const
    {
        std::vector<Json> out;
        for (const auto &text : transport->sent) {
            const Json j = Json::parse(text.toStdString());
            if (j.value("t", "") == type)
                out.push_back(j);
        }
        return out;
    }

    // Borrowed pointers, usable only while the game lives.
    FakeTransport *transport = nullptr;
    ManualFrameClock *clock = nullptr;
    std::unique_ptr<NetGame> game;
    double t = 0;
    // Starts at the tick the welcome carries; snap() raises it before sending.
    std::int64_t tick = 1;
};

// The key has to equal the welcome's "you", which is what makes this the own player.
const P kMe{"me", 1, "Ann", 10};

// The opponent every card here is opened on. The default account "p2" matches the profile id in
// the scripted answers; pass an empty string for a guest.
P other(bool byMe = false, bool byThem = false, std::string account = "p2")
{
    return {"h1", 2, "Bo", 12.5, 3, false, byMe, byThem, std::move(account)};
}

} // namespace

// Qt Test runs init() and cleanup() around every data row, so each row gets its own server,
// directory and preferences file.
class TestPlayerCard : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void allianceStates_data();
    void allianceStates();
    void requestSentWithdraws();
    void safetyRowByViewerAndPlayer_data();
    void safetyRowByViewerAndPlayer();
    void playerLeaving();
    void profileLookedUpOncePerAccount();
    void reportFlow_data();
    void reportFlow();
    void adminEjects_data();
    void adminEjects();

private:
    std::unique_ptr<Account> signedIn(const char *role = "user");
    std::unique_ptr<Account> signedOut();

    // Deletes the directory, and the preferences file in it, when reset.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_prefsFile;
    std::unique_ptr<ScriptedServer> m_server;
};

void TestPlayerCard::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_prefsFile = m_dir->filePath(QStringLiteral("tessalor.ini"));
    // The default path is process-wide, so it is pointed at the new directory before a test
    // creates anything that might read preferences.
    Preferences::setDefaultFilePath(m_prefsFile);
    m_server = std::make_unique<ScriptedServer>();
}

void TestPlayerCard::cleanup()
{
    m_server.reset();
    m_dir.reset();
}

std::unique_ptr<Account> TestPlayerCard::signedOut()
{
    return std::make_unique<Account>(m_server->apiRoot(), kShortLimit, m_prefsFile);
}

// Logs in against three queued answers, which must stay in this order: the token, the account
// record with the role, then the profile "p1". The role in the second answer is what makes an
// administrator.
std::unique_ptr<Account> TestPlayerCard::signedIn(const char *role)
{
    auto account = signedOut();
    m_server->script(200, R"({"token":"tok","record":{"id":"u1","email":"ann@example.org"}})");
    m_server->script(200, R"({"id":"u1","email":"ann@example.org","role":")" + QByteArray(role) + R"("})");
    m_server->script(200, R"({"items":[{"id":"p1","display_name":"Ann"}]})");
    const auto out = run(account->login(QStringLiteral("ann@example.org"), QStringLiteral("pw")));
    // QVERIFY returns without a value and so can't be used in a function that returns one; qFatal
    // stops the run instead.
    if (!out.finished || out.error || out.otherFailure || !account->signedIn())
        qFatal("signing in against the scripted server failed");
    // Forgets the login's own requests, so that a test counts only what the card causes.
    m_server->clearRequests();
    return account;
}

void TestPlayerCard::allianceStates_data()
{
    QTest::addColumn<bool>("byMe");
    QTest::addColumn<bool>("byThem");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("status");
    QTest::newRow("allied") << true << true << "Allied" << "Allied — you can't kill each other.";
    QTest::newRow("request sent") << true << false << "Request sent" << "Waiting for them to accept.";
    QTest::newRow("they ask") << false << true << "Accept alliance" << "They want an alliance with you.";
    QTest::newRow("neither") << false << false << "Request alliance" << "An alliance needs both sides to agree.";
}

void TestPlayerCard::allianceStates()
{
    QFETCH(bool, byMe);
    QFETCH(bool, byThem);
    QFETCH(QString, label);
    QFETCH(QString, status);
    auto account = signedOut();
    // The locals are destroyed in reverse, so the card goes before the match and the account it
    // was given. Keep this order of declaration.
    Fixture f({kMe, other(byMe, byThem, "")});
    PlayerCard card(*account, *f.game, "h1");
    card.show();
    QCOMPARE(card.allianceButton()->text(), label);
    QCOMPARE(card.statusText(), status);
    QVERIFY(card.allianceButton()->isEnabled());
    QTest::mouseClick(card.allianceButton(), Qt::LeftButton);
    const auto inputs = f.allianceInputs();
    QCOMPARE(inputs.size(), 1u);
    // The target is the numeric id 2, not the key "h1".
    QCOMPARE(inputs[0].target, 2);
    QCOMPARE(inputs[0].flag, !byMe); // asks or accepts when not asked yet, withdraws otherwise
}

void TestPlayerCard::requestSentWithdraws()
{
    auto account = signedOut();
    Fixture f({kMe, other(true, false, "")});
    PlayerCard card(*account, *f.game, "h1");
    card.show();
    QCOMPARE(card.allianceButton()->text(), QStringLiteral("Request sent"));
    QTest::mouseClick(card.allianceButton(), Qt::LeftButton);
    QCOMPARE(f.allianceInputs().back().flag, false);
    QCOMPARE(card.allianceButton()->text(), QStringLiteral("Request sent")); // until the server says so
    // Plays the server's confirmation: the label follows the snapshot, not the click.
    f.snap({kMe, other(false, false, "")});
    QCOMPARE(card.allianceButton()->text(), QStringLiteral("Request alliance"));
    QCOMPARE(card.statusText(), QStringLiteral("An alliance needs both sides to agree."));
}

// Blocking and befriending need an account on both sides, so each of the last two rows takes one
// side away.
void TestPlayerCard::safetyRowByViewerAndPlayer_data()
{
    QTest::addColumn<bool>("viewerSignedIn");
    QTest::addColumn<QString>("playerAccount");
    QTest::addColumn<bool>("blockEnabled");
    QTest::addColumn<bool>("friendButton");
    QTest::newRow("signed in, player with account") << true << "p2" << true << true;
    QTest::newRow("signed in, guest player") << true << "" << false << false;
    QTest::newRow("signed out, player with account") << false << "p2" << false << false;
}

void TestPlayerCard::safetyRowByViewerAndPlayer()
{
    QFETCH(bool, viewerSignedIn);
    QFETCH(QString, playerAccount);
    QFETCH(bool, blockEnabled);
    QFETCH(bool, friendButton);
    auto account = viewerSignedIn ? signedIn() : signedOut();
    // Queued before the card exists, so the answer is ready whenever the profile is asked for.
    m_server->script(200, R"({"id":"p2","display_name":"Bo","friends":[]})");
    Fixture f({kMe, other(false, false, playerAccount.toStdString())});
    PlayerCard card(*account, *f.game, "h1");
    card.show();
    QCOMPARE(card.blockButton()->isEnabled(), blockEnabled);
    QCOMPARE(card.blockButton()->text(), QStringLiteral("Block"));
    QVERIFY(card.reportButton()->isEnabled());
    QVERIFY(card.allianceButton()->isEnabled());
    // A missing button and one in the hidden state count alike as not offered.
    QCOMPARE(card.friendButton() != nullptr && card.friendButton()->state() != FriendButton::State::hidden,
             friendButton);
    // Nobody here is an administrator: no removal, not even hidden.
    QVERIFY(!account->isAdmin());
    QVERIFY(!card.ejectButton());
    // findChildren also returns hidden widgets, so a button that was created and merely not shown
    // would fail here.
    for (const QPushButton *b : card.findChildren<QPushButton *>())
        QVERIFY(b->text() != QStringLiteral("Eject"));
}

void TestPlayerCard::playerLeaving()
{
    auto account = signedOut();
    Fixture f({kMe, other(false, false, "")});
    PlayerCard card(*account, *f.game, "h1");
    card.show();
    QVERIFY(!card.playerLeft());
    f.snap({kMe});
    QVERIFY(card.playerLeft());
    QCOMPARE(card.leftText(), QStringLiteral("Player left the match"));
}

void TestPlayerCard::profileLookedUpOncePerAccount()
{
    auto account = signedIn();
    m_server->script(200, R"({"id":"p2","display_name":"Bo","friends":["p1"]})");
    Fixture f({kMe, other(false, false, "p2")});
    PlayerCard card(*account, *f.game, "h1");
    card.show();
    QCOMPARE(card.requestedId(), QStringLiteral("p2"));
    // The request travels over a real socket, so wait until it has arrived before sending
    // snapshots.
    QTRY_VERIFY(!m_server->requests().isEmpty());
    // byMe runs true, false, true, false, true, so the player's data changes with each snapshot
    // while the account stays the same.
    for (int i = 0; i < 5; ++i)
        f.snap({kMe, other(i % 2 == 0, false, "p2")});
    // Gives a wrongly repeated lookup time to reach the server before the count.
    testing::settle(100);
    int lookups = 0;
    for (const auto &r : m_server->requests())
        lookups += r.target.contains("/collections/profiles/records/p2") ? 1 : 0;
    QCOMPARE(lookups, 1);
}

void TestPlayerCard::reportFlow_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("notice");
    QTest::newRow("filed") << R"({"t":"report","ok":true})" << "Reported. Thank you — an admin will see it.";
    QTest::newRow("refused") << R"({"t":"report","ok":false})" << "Couldn't file that report. Nothing was recorded.";
    // The empty answer selects the branch where nothing is filed and no reply is delivered.
    QTest::newRow("tap outside the reasons") << QString() << QString();
}

// The reasons open over the card inside its window; a reason files the report, a tap outside
// the list files nothing and leaves the card open.
void TestPlayerCard::reportFlow()
{
    QFETCH(QString, answer);
    QFETCH(QString, notice);
    auto account = signedOut();
    Fixture f({kMe, other(false, false, "")});
    PlayerCard card(*account, *f.game, "h1");
    card.resize(420, 520);
    card.show();
    QDialog *dialog = nullptr;
    // Connected before the click, because the dialog is checked right after it without running the
    // event loop.
    connect(&card, &PlayerCard::flowDialogOpened, this, [&](QDialog *d) { dialog = d; });
    QTest::mouseClick(card.reportButton(), Qt::LeftButton);
    QVERIFY(dialog);
    QVERIFY(!dialog->isWindow());
    QCOMPARE(dialog->window(), &card);
    QVERIFY(dialog->isVisible());
    // Asks the card's window for its focus widget, which works even when the window isn't active
    // on the desktop.
    QVERIFY(card.focusWidget() == dialog || dialog->isAncestorOf(card.focusWidget()));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Report Bo"));
    QCOMPARE(dialog->findChild<DialogTitle *>()->text(), QStringLiteral("Report Bo"));
    QStringList labels;
    for (const QPushButton *b : dialog->findChildren<QPushButton *>(QRegularExpression("^reason_")))
        labels << b->text();
    // Compares order as well as wording.
    QCOMPARE(labels, (QStringList{"Abusive chat", "Cheating", "Offensive name", "Spamming"}));
    if (answer.isEmpty()) {
        auto *scrim = qobject_cast<DialogScrim *>(dialog->parentWidget());
        QVERIFY(scrim);
        // The point lies in the scrim's corner, outside the dialog; the card's fixed size above
        // leaves room for that.
        QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(2, 2));
        QTRY_VERIFY(!card.findChild<DialogScrim *>());
        QVERIFY(f.sent("report").empty());
        QVERIFY(card.isVisible());
        QCOMPARE(card.noticeText(), QString());
        return;
    }
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("reason_cheating")), Qt::LeftButton);
    const auto reports = f.sent("report");
    QCOMPARE(reports.size(), 1u);
    QCOMPARE(reports[0].value("player", ""), std::string("h1"));
    QCOMPARE(reports[0].value("reason", ""), std::string("cheating"));
    QTRY_VERIFY(!card.findChild<DialogScrim *>());
    // The reply comes after the dialog has closed, so the notice has to appear on the card itself.
    f.deliver(Json::parse(answer.toStdString()));
    QTRY_COMPARE(card.noticeText(), notice);
}

void TestPlayerCard::adminEjects_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("kicked");
    QTest::newRow("remove") << "remove" << true;
    QTest::newRow("close button") << "close" << false;
    QTest::newRow("escape") << "escape" << false;
}

// An administrator sees "Eject"; only "Remove" in its confirmation sends the kick, and then the
// card goes.
void TestPlayerCard::adminEjects()
{
    QFETCH(QString, answer);
    QFETCH(bool, kicked);
    auto account = signedIn("admin");
    QVERIFY(account->isAdmin());
    m_server->script(200, R"({"id":"p2","display_name":"Bo","friends":[]})");
    Fixture f({kMe, other(false, false, "p2")});
    PlayerCard card(*account, *f.game, "h1");
    card.show();
    QVERIFY(card.ejectButton());
    QVERIFY(card.ejectButton()->isVisible());
    QCOMPARE(card.ejectButton()->text(), QStringLiteral("Eject"));

    QDialog *dialog = nullptr;
    connect(&card, &PlayerCard::flowDialogOpened, this, [&](QDialog *d) { dialog = d; });
    QTest::mouseClick(card.ejectButton(), Qt::LeftButton);
    QVERIFY(dialog);
    QVERIFY(!dialog->isWindow());
    QCOMPARE(dialog->window(), &card);
    QVERIFY(qobject_cast<DialogScrim *>(dialog->parentWidget()));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Remove Bo?"));
    QCOMPARE(dialog->findChild<DialogTitle *>()->text(), QStringLiteral("Remove Bo?"));
    bool explained = false;
    // Any one label may hold the explanation, and only its beginning is fixed, so the rest of the
    // text can change freely.
    for (const QLabel *l : dialog->findChildren<QLabel *>())
        explained = explained || l->text().startsWith(QStringLiteral("They are dropped from this match at once"));
    QVERIFY(explained);
    QVERIFY(f.sent("kick").empty()); // nothing before the answer

    if (answer == QLatin1String("remove"))
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("removeButton")), Qt::LeftButton);
    else if (answer == QLatin1String("close"))
        dialog->findChild<DialogCloseButton *>()->click();
    else
        QTest::keyClick(dialog, Qt::Key_Escape);

    // Checked without waiting: the kick must go out during the click itself. Closing and Escape
    // must leave the count at zero.
    const auto kicks = f.sent("kick");
    QCOMPARE(kicks.size(), kicked ? 1u : 0u);
    if (kicked)
        QCOMPARE(kicks[0].value("player", ""), std::string("h1"));
    // The card closes only after a removal; a cancelled confirmation returns to it.
    QCOMPARE(card.isVisible(), !kicked);
    QTRY_VERIFY(!card.findChild<DialogScrim *>());
}

// Supplies main() with an application object. The moc file has to be included here because the
// Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestPlayerCard)
#include "test_player_card.moc"

// The sign-in dialog: its states while busy, the mode switch, what it sends and shows, Google
// sign-in end to end against the scripted account server with a test client as the browser, and
// the main menu's account card following the session.

#include "app/account/auth_dialog.h"
#include "app/hud/dialog_overlay.h"
#include "app/hud/dialog_title.h"
#include "app/hud/hex_button.h"
#include "app/home/main_menu.h"
#include "app/net/guest_id.h"
#include "app/net/signal_wait.h"
#include "app/storage/preferences.h"
#include "support/fake_browser.h"
#include "app/net/test_account_server.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

using namespace tessalor;
using testing::answer;
using testing::ScriptedServer;

namespace {

// The account service's answer to a login. The register test reuses it, since both calls hand back
// a token with the user record. The tests queue it ahead of whatever the account asks for next.
const QByteArray kLoginAnswer = R"({"token":"tok","record":{"id":"u1","email":"ann@example.org"}})";
// A login is scripted as three answers in this order: kLoginAnswer, kMe, then this list. The
// account takes its profile, and so its display name "Ann", from the item here. An item without an
// id makes the profile unreadable, which failuresShowTheirSentence relies on.
const QByteArray kProfileList = R"({"items":[{"id":"p1","display_name":"Ann","avatar_url":""}]})";
const QByteArray kMe = R"({"id":"u1","email":"ann@example.org","role":"user"})";

// A Google browser step the test ends when it likes.
struct PendingGoogle : QObject {
    Q_OBJECT
public:
    // Counts how often the dialog ran the flow, so a test can tell one start from two.
    int started = 0;
    // Gives the dialog a coroutine that stops at the co_await until a test emits done(). The
    // emitted value becomes the flow's result, and a wait that ends without a value gives nullopt,
    // the same as a player who gave up.
    AuthDialog::GoogleFlow flow()
    {
        return [this](QObject *) -> QCoro::Task<std::optional<GoogleSignInResult>> {
            ++started;
            // The wait is set up in the same run as the button press, before control returns to
            // the test. That is why tests may emit done() directly after the click without turning
            // the event loop first.
            auto done = untilSignal(this, &PendingGoogle::done);
            const auto result = co_await done;
            co_return result ? *result : std::nullopt;
        };
    }
signals:
    // Carries the outcome of the browser step: a result to complete the sign-in with, or nullopt
    // when the player gave up, which the dialog treats as no error at all.
    void done(std::optional<GoogleSignInResult> result);
};

// A window with the dialog open over it.
struct Open {
    // Owns the window and, through Qt's parent chain, the dialog over it. Resetting this pointer
    // therefore destroys both at once. The QPointer below turns null when the dialog is deleted,
    // which is how the tests see that it has gone.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QPointer<AuthDialog> dialog;

    // Shows and activates the window before the dialog is opened. Keyboard focus exists only in an
    // active window, so without the wait the hasFocus() checks could fail for reasons that have
    // nothing to do with the dialog.
    Open(Account &account, AuthDialog::GoogleFlow google)
    {
        window->resize(900, 640);
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        dialog = showAuthDialog(window.get(), account, std::move(google));
    }
    // Looks a control up by object name and type below the dialog. A missing name or a wrong type
    // gives null, so renaming a control in the dialog shows up here as a null pointer and not as a
    // build error.
    template <typename T = QWidget>
    T *get(const char *name) const { return dialog->findChild<T *>(QLatin1String(name)); }
    QLineEdit *input(const char *name) const { return get<QLineEdit>(name); }
    void click(const char *name) const { QTest::mouseClick(get<QPushButton>(name), Qt::LeftButton); }
    // Maps "no error" to a visible marker, so that a comparison can tell it from an error whose
    // text is empty and a failed check prints something readable.
    QString error() const { return dialog->errorText().value_or(QStringLiteral("<none>")); }
};

} // namespace

// Each test queues answers on the scripted server, opens the dialog on a fresh account, drives it
// with real mouse and key events, and then compares what is shown with the requests the server
// recorded. Answers are handed out in the order they were queued, so a test has to script them in
// the order the account asks. Network work needs the event loop, hence the QTRY_ macros wherever a
// result arrives later.
class TestAuthDialog : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // The preferences file of the current test, inside m_dir. It is both the default file and the
    // one passed to each account, so nothing stored by one test reaches the next.
    QString m_prefs;
    std::unique_ptr<ScriptedServer> m_server;

    // Builds a new, separate account that talks to the current server, with a limit of 3000 ms.
    // init() must have run, since both the address and the file path come from there.
    std::unique_ptr<Account> account()
    {
        return std::make_unique<Account>(m_server->apiRoot(), std::chrono::milliseconds(3000), m_prefs);
    }

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        // Directory, file path and server are all renewed for each test and each data row. The
        // cached guest is dropped after the path has changed, so a value remembered from the
        // previous file does not live on.
        m_dir = std::make_unique<QTemporaryDir>();
        m_prefs = m_dir->filePath(QStringLiteral("tessalor.ini"));
        Preferences::setDefaultFilePath(m_prefs);
        resetGuestCacheForTests();
        m_server = std::make_unique<ScriptedServer>();
    }
    void cleanup()
    {
        // The test's own accounts and dialogs are locals and are already destroyed here. The
        // server goes first, then the directory with the preferences file.
        m_server.reset();
        m_dir.reset();
    }

    void busyDisablesEveryWayOut_data()
    {
        QTest::addColumn<bool>("google");
        QTest::newRow("e-mail") << false;
        QTest::newRow("google") << true;
    }
    void busyDisablesEveryWayOut()
    {
        QFETCH(bool, google);
        // The account and the pending step are declared before the window. Locals are destroyed in
        // reverse order, so the dialog goes while both still exist. The other tests keep this
        // order too.
        auto acc = account();
        PendingGoogle pending;
        // The e-mail row needs a server that does not answer, so the dialog stays busy for the
        // rest of the test. The Google row sends nothing and leaves this entry unused.
        m_server->script(testing::silence());
        Open o(*acc, pending.flow());
        QVERIFY(o.dialog->isVisible());
        QCOMPARE(o.get<DialogTitle>("dialogTitle")->text(), QStringLiteral("Sign in"));
        // The name field exists in both modes and is merely hidden when signing in. isVisible()
        // also depends on the parents being shown, so this check means something only after the
        // dialog itself was found visible.
        QVERIFY(!o.input("authDisplayName")->isVisible());
        o.click(google ? "authGoogle" : "authAction");
        QVERIFY(o.dialog->busy());
        QVERIFY(!o.get("dialogCloseButton")->isEnabled());
        for (const char *name : {"authGoogle", "authSwitch", "authAction"})
            QVERIFY2(!o.get(name)->isEnabled(), name);
        // While busy the spinner takes the place of the action button's caption. The caption comes
        // back afterwards, as checked further down.
        QVERIFY(o.get<QPushButton>("authAction")->text().isEmpty());
        QVERIFY(o.get("busySpinner")->isVisible());
        // A second press while busy starts nothing more.
        o.dialog->submit();
        o.dialog->continueWithGoogle();
        if (google) {
            QCOMPARE(pending.started, 1);
            emit pending.done(std::nullopt); // the player gave up in the browser
            QTRY_VERIFY(!o.dialog->busy());
            // Giving up is not a failure: the dialog becomes usable again and shows no message.
            QCOMPARE(o.error(), QStringLiteral("<none>"));
            QVERIFY(o.get("dialogCloseButton")->isEnabled());
            QCOMPARE(o.get<QPushButton>("authAction")->text(), QStringLiteral("Sign in"));
            QVERIFY(!o.get("busySpinner")->isVisible());
            QVERIFY(m_server->requests().isEmpty());
        } else {
            QTRY_COMPARE(m_server->requests().size(), 1);
            // The first wait ends as soon as one request is there. Settling afterwards gives a
            // wrongly started second one time to arrive before the count is checked again.
            testing::settle();
            QCOMPARE(m_server->requests().size(), 1);
        }
    }

    void switchingKeepsInputsAndClearsTheError()
    {
        auto acc = account();
        // The refusal has no message of its own, so the dialog supplies the sentence for a 401 at
        // sign-in. The empty Google flow in the next step is never started here.
        m_server->script(401);
        Open o(*acc, {});
        QTest::keyClicks(o.input("authEmail"), QStringLiteral("ann@example.org"));
        QTest::keyClicks(o.input("authPassword"), QStringLiteral("secret"));
        o.click("authAction");
        QTRY_COMPARE(o.error(), QStringLiteral("Incorrect email or password."));
        QVERIFY(o.get("authError")->isVisible());
        o.click("authSwitch");
        QVERIFY(o.dialog->creating());
        QCOMPARE(o.get<DialogTitle>("dialogTitle")->text(), QStringLiteral("Create account"));
        QCOMPARE(o.get<QPushButton>("authAction")->text(), QStringLiteral("Create"));
        QCOMPARE(o.get<QPushButton>("authSwitch")->text(), QStringLiteral("Have an account? Sign in"));
        QCOMPARE(o.error(), QStringLiteral("<none>"));
        QVERIFY(!o.get("authError")->isVisible());
        QVERIFY(o.input("authDisplayName")->isVisible());
        QCOMPARE(o.input("authEmail")->text(), QStringLiteral("ann@example.org"));
        QCOMPARE(o.input("authPassword")->text(), QStringLiteral("secret"));
        // Switching modes must not reveal the password that was carried over.
        QCOMPARE(o.input("authPassword")->echoMode(), QLineEdit::Password);
        QTest::keyClicks(o.input("authDisplayName"), QStringLiteral("Ann"));
        o.click("authSwitch");
        QCOMPARE(o.get<QPushButton>("authSwitch")->text(), QStringLiteral("New here? Create an account"));
        QVERIFY(!o.input("authDisplayName")->isVisible());
        // Going back hides the name field but keeps what was typed, so a player who switches twice
        // loses nothing.
        QCOMPARE(o.input("authDisplayName")->text(), QStringLiteral("Ann"));
    }

    // Nothing is checked on this side: empty fields go to the service, which judges them.
    void emptyFieldsAreSentAndTheRefusalShown_data()
    {
        QTest::addColumn<bool>("creating");
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("sign in") << false << QByteArray("/api/db/tessalor/auth/login");
        QTest::newRow("create") << true << QByteArray("/api/db/tessalor/auth/register");
    }
    void emptyFieldsAreSentAndTheRefusalShown()
    {
        QFETCH(bool, creating);
        QFETCH(QByteArray, path);
        auto acc = account();
        m_server->script(400);
        Open o(*acc, {});
        o.dialog->setCreating(creating);
        o.click("authAction");
        QTRY_COMPARE(o.error(), QStringLiteral("Please check the details and try again."));
        QVERIFY(!o.dialog->busy());
        QVERIFY(o.dialog->isVisible());
        QCOMPARE(m_server->requests().size(), 1);
        QCOMPARE(m_server->requests()[0].target, path);
        // Compared byte for byte. Both modes send the same two keys, empty values included; the
        // display name is not part of the register request.
        QCOMPARE(m_server->requests()[0].body, QByteArray(R"({"email":"","password":""})"));
    }

    // Failures that are not the service's own words get the dialog's sentences.
    void failuresShowTheirSentence_data()
    {
        QTest::addColumn<bool>("google");
        // For example {"200", kMe, "200", noId} queues two answers: 200 with the user, then 200
        // with a profile list whose item has no id.
        QTest::addColumn<QList<QByteArray>>("answers"); // status then body, in pairs
        QTest::addColumn<QString>("expected");
        const QByteArray noId = R"({"items":[{"display_name":"Ann"}]})";
        QTest::newRow("login refused") << false << QList<QByteArray>{"429", "{}"}
                                       << "Too many attempts — please wait and try again.";
        QTest::newRow("login, profile unreadable") << false << QList<QByteArray>{"200", kLoginAnswer, "200", kMe, "200", noId}
                                                   << "Something went wrong. Please try again.";
        QTest::newRow("google refused") << true << QList<QByteArray>{"401", R"({"message":"Session expired."})"}
                                        << "Session expired.";
        QTest::newRow("google, profile unreadable") << true << QList<QByteArray>{"200", kMe, "200", noId}
                                                    << "Google sign-in failed. Please try again.";
    }
    void failuresShowTheirSentence()
    {
        QFETCH(bool, google);
        QFETCH(QList<QByteArray>, answers);
        QFETCH(QString, expected);
        auto acc = account();
        // Steps through the pairs two at a time. The bound i + 1 < size means that a status
        // without a body at the end of the list is not queued.
        for (qsizetype i = 0; i + 1 < answers.size(); i += 2)
            m_server->script(answers[i].toInt(), answers[i + 1]);
        PendingGoogle pending;
        Open o(*acc, pending.flow());
        o.click(google ? "authGoogle" : "authAction");
        // The browser step itself succeeds in the Google rows; what fails is the account's work
        // with the token afterwards. The first answer in such a row is therefore already the one
        // for the user, with no login answer before it.
        if (google)
            emit pending.done(GoogleSignInResult{QStringLiteral("gtok"), {}, {}});
        // Works as a wait because the press has set busy before it returns. If the dialog became
        // busy later, this would pass at once and the error would be read too early.
        QTRY_VERIFY(!o.dialog->busy());
        QCOMPARE(o.error(), expected);
        QVERIFY(o.get("authError")->isVisible());
        // errorText() is the dialog's state and the label is what the player sees. Both are
        // compared so they cannot drift apart unnoticed.
        QCOMPARE(qobject_cast<QLabel *>(o.get("authError"))->text(), expected);
        if (google)
            QVERIFY(!acc->signedIn()); // a failed completion ends the session
    }

    // Enter never submits from an input: it walks the inputs, then reaches the action button.
    void keyboardWalksThenSubmits()
    {
        auto acc = account();
        m_server->script(200, kLoginAnswer);
        m_server->script(200, kMe);
        m_server->script(200, kProfileList);
        Open o(*acc, {});
        QVERIFY(o.input("authEmail")->hasFocus());
        QTest::keyClicks(o.input("authEmail"), QStringLiteral("ann@example.org"));
        QTest::keyClick(o.input("authEmail"), Qt::Key_Return);
        QVERIFY(o.input("authPassword")->hasFocus());
        QTest::keyClicks(o.input("authPassword"), QStringLiteral("pw"));
        QTest::keyClick(o.input("authPassword"), Qt::Key_Return);
        // Return was pressed in both inputs by now. Settling gives a wrongly sent login time to
        // reach the server, so the empty list really shows that none was sent.
        testing::settle();
        QVERIFY(m_server->requests().isEmpty());
        QVERIFY(o.get("authAction")->hasFocus());
        // Tab goes round the dialog's own controls only.
        for (int i = 0; i < 8; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY(o.dialog->isAncestorOf(QApplication::focusWidget()));
        }
        o.get("authAction")->setFocus();
        QTest::keyClick(o.get("authAction"), Qt::Key_Return);
        // A successful login closes the dialog without further input. Its deletion happens in the
        // event loop, so the test waits for the QPointer to become null.
        QTRY_VERIFY(!o.dialog);
        QVERIFY(acc->signedIn());
        QVERIFY(!o.window->findChild<DialogScrim *>());
    }

    void closingWays_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("close button") << "button";
        QTest::newRow("escape") << "escape";
        QTest::newRow("click outside") << "outside";
    }
    void closingWays()
    {
        QFETCH(QString, how);
        auto acc = account();
        Open o(*acc, {});
        // The spy has to be in place before the dialog is closed, since finished() is emitted
        // during the click or key press. It is read directly afterwards, while the deletion still
        // needs the event loop.
        QSignalSpy finished(o.dialog.data(), &QDialog::finished);
        if (how == "button")
            QTest::mouseClick(o.get<QAbstractButton>("dialogCloseButton"), Qt::LeftButton);
        else if (how == "escape")
            QTest::keyClick(o.input("authEmail"), Qt::Key_Escape);
        else
            QTest::mouseClick(o.window->findChild<DialogScrim *>(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished[0][0].toInt(), int(QDialog::Rejected));
        QTRY_VERIFY(!o.dialog);
        // The window was created empty, so a child left over now would be a remnant of the dialog
        // or its scrim.
        QVERIFY(o.window->findChildren<QWidget *>().isEmpty());
    }

    // The request goes on without the dialog, and its outcome still signs the player in.
    void closedWhileBusyStillSignsIn()
    {
        auto acc = account();
        testing::Response slow = answer(200, kLoginAnswer);
        // Holds the body back for 200 ms, which leaves time to close the dialog while the login is
        // still under way.
        slow.bodyDelayMs = 200;
        m_server->script(slow);
        m_server->script(200, kMe);
        m_server->script(200, kProfileList);
        Open o(*acc, {});
        o.click("authAction");
        QVERIFY(o.dialog->busy());
        // The close button is disabled while busy, but a click on the scrim still closes the
        // dialog. The login belongs to the account and not to the dialog, so it continues.
        QTest::mouseClick(o.window->findChild<DialogScrim *>(), Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(!o.dialog);
        QTRY_VERIFY(acc->signedIn());
        // The token arrives before the profile, so signedIn() can be true while there is no
        // profile yet. The display name is read only after both.
        QTRY_VERIFY(acc->profile().has_value());
        QCOMPARE(acc->displayName(), QStringLiteral("Ann"));
    }

    // The window goes while the browser step waits: the step ends with the dialog, its listener
    // closed, instead of waiting out its time limit.
    void googleEndsWithTheDialog()
    {
        auto acc = account();
        // A QPointer watches the component without owning it. Ownership moves into
        // signInWithGoogle, so this turning null shows that the flow was destroyed together with
        // its owner.
        QPointer<BrowserSignIn> component;
        Open o(*acc, [&](QObject *owner) {
            // The opener reports success without opening anything, so no callback comes and the
            // listener would otherwise stay for its 60 seconds.
            auto flow = std::make_unique<BrowserSignIn>(0, std::chrono::seconds(60), [](const QUrl &) { return true; });
            component = flow.get();
            return signInWithGoogle(acc->apiRoot(), std::move(flow), owner);
        });
        o.click("authGoogle");
        QVERIFY(o.dialog->busy());
        QVERIFY(component && component->listening());
        // The port must be read now, because the component no longer exists when the probe needs
        // the number.
        const quint16 port = component->port();
        // Deletes the window and, with it, the dialog and the flow. This happens within the call,
        // so the next two checks need no waiting.
        o.window.reset();
        QVERIFY(!o.dialog);
        QVERIFY(!component);
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(!probe.waitForConnected(1000));
    }

    // Creating an account from the menu after two refusals, the short password selected with
    // Ctrl+A and typed over: the account is made, the dialog goes, the menu shows the account.
    void createAfterRefusals()
    {
        // Four answers for three presses: two refusals, then the registration, which is followed
        // by a request of its own that creates the profile.
        m_server->script(400, R"({"message":"Please fill in every field."})");
        m_server->script(400, R"({"message":"The password is too short."})");
        m_server->script(200, kLoginAnswer);
        m_server->script(200, R"({"id":"p1","display_name":"Ann","avatar_url":""})");
        MainMenu::Routes routes;
        routes.signIn = [](QWidget *menu, Account &account) { showAuthDialog(menu, account); };
        // The menu takes the account over, so from here on the test reaches it through
        // menu->account().
        auto menu = std::make_unique<MainMenu>(nullptr, routes, account());
        menu->resize(1000, 700);
        menu->show();
        QVERIFY(QTest::qWaitForWindowExposed(menu.get()));
        menu->findChild<QAbstractButton *>(QStringLiteral("signInButton"))->click();
        QPointer<AuthDialog> dialog = menu->findChild<AuthDialog *>();
        QVERIFY(dialog);
        auto *email = dialog->findChild<QLineEdit *>(QStringLiteral("authEmail"));
        auto *password = dialog->findChild<QLineEdit *>(QStringLiteral("authPassword"));
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("authDisplayName"));
        auto *action = dialog->findChild<QPushButton *>(QStringLiteral("authAction"));
        dialog->setCreating(true);
        QTest::mouseClick(action, Qt::LeftButton);
        // The two refusals have different texts on purpose. With equal texts the second wait would
        // be satisfied by the message still standing from the first.
        QTRY_COMPARE(dialog->errorText(), std::optional<QString>(QStringLiteral("Please fill in every field.")));
        QTest::keyClicks(email, QStringLiteral("ann@example.org"));
        QTest::keyClicks(password, QStringLiteral("abc"));
        QTest::keyClicks(name, QStringLiteral("Ann"));
        QTest::mouseClick(action, Qt::LeftButton);
        QTRY_COMPARE(dialog->errorText(), std::optional<QString>(QStringLiteral("The password is too short.")));
        password->setFocus(Qt::MouseFocusReason);
        // Selects "abc" so that the typing replaces it. Without the selection the field would hold
        // "abchexagons1" and the next comparison would fail.
        QTest::keyClick(password, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(password, QStringLiteral("hexagons1"));
        QCOMPARE(password->text(), QStringLiteral("hexagons1"));
        QTest::mouseClick(action, Qt::LeftButton);
        QTRY_VERIFY(!dialog);
        QVERIFY(menu->account().signedIn());
        QCOMPARE(menu->findChild<QLabel *>(QStringLiteral("cardTitle"))->text(), QStringLiteral("Ann"));
        testing::settle();
        QVERIFY(menu->isVisible());
        // Two refused registrations, one accepted, one profile: 1 + 1 + 1 + 1 = 4. Index 2 is the
        // accepted one, and its body must carry the retyped password.
        QCOMPARE(m_server->requests().size(), 4);
        QCOMPARE(m_server->requests()[2].body, QByteArray(R"({"email":"ann@example.org","password":"hexagons1"})"));
    }

    // The menu's card opens the dialog; Google sign-in runs through the service's start address,
    // its redirect with the token in the fragment, and the loopback callback; the card then
    // shows the account and the callback port is closed.
    void googleFromTheMenuCard()
    {
        ScriptedServer *service = m_server.get();
        // The browser, the component pointer and the port are captured by reference in the routes.
        // They stand before the menu so that they outlive it and the flow it starts.
        testing::Browser browser;
        QPointer<BrowserSignIn> component;
        quint16 callbackPort = 0;
        MainMenu::Routes routes;
        routes.signIn = [&](QWidget *menu, Account &account) {
            // The root address is copied into the flow, because the account parameter belongs to
            // this call while the flow runs later, when the Google button is pressed.
            showAuthDialog(menu, account, [&, root = account.apiRoot()](QObject *owner) {
                auto opener = [&](const QUrl &url) {
                    // The listener's port is known only once the flow has built its address, so
                    // the redirect target is taken from that address and the answers are queued
                    // here and not at the start of the test.
                    const QString callback = QUrlQuery(url).queryItemValue("redirect", QUrl::FullyDecoded);
                    const QByteArray location = callback.toLatin1() + "#token=gtok&name=Ann%20Lee";
                    service->script(answer(302, {}, "Location: " + location + "\r\n"));
                    service->script(200, kMe);
                    // An empty list means that the user has no profile yet. The account then
                    // creates one, which the last answer confirms.
                    service->script(200, R"({"items":[]})");
                    service->script(200, R"({"id":"p9","display_name":"Ann Lee","avatar_url":""})");
                    browser.open(url);
                    return true;
                };
                auto flow = std::make_unique<BrowserSignIn>(0, std::chrono::seconds(60), opener);
                component = flow.get();
                return signInWithGoogle(root, std::move(flow), owner);
            });
        };
        auto menu = std::make_unique<MainMenu>(nullptr, routes, account());
        menu->resize(1000, 700);
        menu->show();
        QVERIFY(!menu->account().signedIn());
        auto *signIn = menu->findChild<QAbstractButton *>(QStringLiteral("signInButton"));
        QVERIFY(signIn->isEnabled());
        signIn->click();
        auto *dialog = menu->findChild<AuthDialog *>();
        QVERIFY(dialog && dialog->isVisible());
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("authGoogle")), Qt::LeftButton);
        QVERIFY(component && component->listening());
        callbackPort = component->port();
        // Searches the menu again on each try. The raw pointer from above is not used any more, as
        // the dialog may be deleted during the wait.
        QTRY_VERIFY(!menu->findChild<AuthDialog *>());
        QVERIFY(browser.finished);
        // Response 0 is the service's redirect and response 1 is the loopback page. value() gives
        // an empty entry when there is no second response, so the check fails instead of reading
        // past the end.
        QVERIFY(browser.responses.value(1).contains("return to the game"));
        QVERIFY(menu->account().signedIn());
        QCOMPARE(menu->account().token(), QStringLiteral("gtok"));
        QCOMPARE(menu->findChild<QLabel *>(QStringLiteral("cardTitle"))->text(), QStringLiteral("Ann Lee"));
        QVERIFY(menu->findChild<QAbstractButton *>(QStringLiteral("signOutButton")));
        QCOMPARE(menu->menuName(), QStringLiteral("Ann Lee"));
        // Start address, then the account's own requests; the profile is named from Google.
        QCOMPARE(service->requests().size(), 4);
        QVERIFY(service->requests()[0].target.startsWith("/api/db/tessalor/auth/oauth/google/start?redirect="));
        QCOMPARE(service->requests()[1].headers.value("authorization"), QByteArray("Bearer gtok"));
        // The name came as Ann%20Lee in the fragment and must arrive decoded in the request that
        // creates the profile.
        QVERIFY(service->requests()[3].body.contains(R"("display_name":"Ann Lee")"));
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, callbackPort);
        QVERIFY(!probe.waitForConnected(1000));
    }
};

// Supplies main() with the application object. PendingGoogle and TestAuthDialog are Q_OBJECT
// classes defined in a .cpp, so the generated .moc has to be included after both of them.
QTEST_MAIN(TestAuthDialog)
#include "test_auth_dialog.moc"

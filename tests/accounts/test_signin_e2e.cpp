// Sign-in end to end: the main menu's account card and the sign-in dialog against the game's own
// account service on 127.0.0.1 (SQLite in a temporary folder). A player creates an account,
// signs out, signs back in, and a restart of the menu brings the session back.

#include "app/storage/preferences.h"
#include "app/net/guest_id.h"
#include "app/account/auth_dialog.h"
#include "app/home/main_menu.h"
#include "service_fixture.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace tessalor;

// Drives the real menu and dialog widgets with simulated clicks and keys against a running account
// service. The fixture starts the service once, menu() builds a menu whose Account talks to it,
// and fillIn() submits the dialog. Menus share one preferences file and one database, which is how
// a session outlives the menu that created it. The single scenario runs in order, each step
// relying on the account state left by the one before.
class TestSignInEndToEnd : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Handed to each Account that menu() creates; a separate file per menu would lose the saved
    // session.
    QString m_prefs;
    std::unique_ptr<testing::RunningService> m_service;

    // Needs initTestCase() to have run, because it reads the service's address and the preferences
    // path. The Account is moved into the menu, so destroying the menu ends both.
    std::unique_ptr<MainMenu> menu()
    {
        MainMenu::Routes routes;
        routes.signIn = [](QWidget *over, Account &account) { showAuthDialog(over, account); };
        auto account = std::make_unique<Account>(m_service->apiRoot(), Account::kHeaderTimeout, m_prefs);
        auto m = std::make_unique<MainMenu>(nullptr, routes, std::move(account));
        m->resize(1000, 700);
        m->show();
        return m;
    }

    static QString cardTitle(MainMenu &m) { return m.findChild<QLabel *>(QStringLiteral("cardTitle"))->text(); }

    // Opens the dialog from the card, fills it in and presses the action button.
    static AuthDialog *fillIn(MainMenu &m, bool creating, const QString &email, const QString &password,
                              const QString &name = {})
    {
        m.findChild<QAbstractButton *>(QStringLiteral("signInButton"))->click();
        auto *dialog = m.findChild<AuthDialog *>();
        // Lets the caller's QVERIFY report a dialog that did not open.
        if (!dialog)
            return nullptr;
        // The mode is chosen before typing, so the fields are filled in the form that will be
        // submitted.
        dialog->setCreating(creating);
        QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("authEmail")), email);
        QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("authPassword")), password);
        // With the default empty name this types nothing, which suits signing in.
        QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("authDisplayName")), name);
        // The click only starts the request. Callers wait for the outcome, and hold the dialog in
        // a QPointer because it may be deleted meanwhile.
        QTest::mouseClick(dialog->findChild<QAbstractButton *>(QStringLiteral("authAction")), Qt::LeftButton);
        return dialog;
    }

private slots:
    void initTestCase()
    {
        // Redirects the standard paths to test locations, keeping the user's own files out of the
        // run.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        m_prefs = m_dir.filePath(QStringLiteral("tessalor.ini"));
        Preferences::setDefaultFilePath(m_prefs);
        resetGuestCacheForTests();
        tessalor::accounts::AccountServiceOptions o;
        o.hashCost = testing::cheapHashes();
        o.store.sqlitePath = m_dir.filePath(QStringLiteral("accounts.sqlite"));
        m_service = std::make_unique<testing::RunningService>(o);
        QVERIFY2(m_service->ok(), qPrintable(m_service->error()));
    }
    void cleanupTestCase() { m_service.reset(); }

    void createSignOutSignInAndRestart()
    {
        const QString email = QStringLiteral("ann@example.org");
        const QString password = QStringLiteral("hexagons all the way");
        {
            // This menu lives only in the inner block, so it is gone before the second one is
            // built. It is left signed in at the end, giving the next menu a session to restore.
            auto m = menu();
            QVERIFY(cardTitle(*m).startsWith(QStringLiteral("Playing as guest (")));

            QPointer<AuthDialog> dialog = fillIn(*m, true, email, password, QStringLiteral("  Ann Hex "));
            QVERIFY(dialog);
            // The QPointer turns null once the dialog is deleted, so this waits up to ten seconds
            // for a successful sign-up to close it.
            QTRY_VERIFY_WITH_TIMEOUT(!dialog, 10000);
            QVERIFY(m->account().signedIn());
            // The name was typed as "  Ann Hex ", so the outer spaces have to be trimmed on the
            // way.
            QCOMPARE(cardTitle(*m), QStringLiteral("Ann Hex"));
            QCOMPARE(m->findChild<QLabel *>(QStringLiteral("cardSubtitle"))->text(), email);

            // The same e-mail cannot be taken twice: the service's refusal reaches the dialog.
            m->findChild<QAbstractButton *>(QStringLiteral("signOutButton"))->click();
            QTRY_VERIFY(!m->account().signedIn());
            dialog = fillIn(*m, true, email, password, QStringLiteral("Copycat"));
            // A refusal leaves the dialog open, so the end of the request shows in busy() rather
            // than in the pointer.
            QTRY_VERIFY_WITH_TIMEOUT(!dialog->busy(), 10000);
            QVERIFY(dialog->errorText().has_value());
            QVERIFY(!m->account().signedIn());
            dialog->reject();
            // fillIn() looks the dialog up by type, so the refused one must be gone before the
            // next opens.
            QTRY_VERIFY(!dialog);

            dialog = fillIn(*m, false, QStringLiteral(" Ann@Example.org "), password);
            QTRY_VERIFY_WITH_TIMEOUT(!dialog, 10000);
            QVERIFY(m->account().signedIn());
            QCOMPARE(cardTitle(*m), QStringLiteral("Ann Hex"));
            QCOMPARE(m->menuName(), QStringLiteral("Ann Hex"));
        }
        // A new run: the saved session comes back without a dialog.
        auto again = menu();
        // Restoring runs through the event loop, and being signed in does not by itself show that
        // the profile has arrived, so both are awaited.
        QTRY_VERIFY_WITH_TIMEOUT(again->account().signedIn() && again->account().profile(), 10000);
        QTRY_COMPARE(cardTitle(*again), QStringLiteral("Ann Hex"));
        QVERIFY(again->findChild<QAbstractButton *>(QStringLiteral("signOutButton")));
    }
};

QTEST_MAIN(TestSignInEndToEnd)
#include "test_signin_e2e.moc"

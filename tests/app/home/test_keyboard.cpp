// The main menu, its solo panel and the "Quit Tessalor?" and "Leave game?" questions driven with
// the keyboard alone: Tab reaches every button (the hexagonal ones too) and shows where it is,
// Enter presses, Escape goes back or says no.
#include "app/home/main_menu.h"
#include "app/hud/hex_button.h"
#include "app/hud/leave_dialog.h"
#include "app/shell/navigator.h"
#include "app/storage/preferences.h"

#include <QApplication>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace tessalor;

namespace {

// What a real keyboard does: the key goes to whoever has the focus.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *target = QApplication::focusWidget();
    QVERIFY(target);
    QTest::keyClick(target, key, modifiers);
}

QString focusName()
{
    QWidget *w = QApplication::focusWidget();
    return w ? w->objectName() : QString();
}

} // namespace

class TestKeyboard : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QList<GameScreenConfig> m_started;
    int m_signIns = 0;

    MainMenu::Routes routes()
    {
        MainMenu::Routes r;
        r.solo = [this](const GameScreenConfig &c) {
            m_started << c;
            return new QWidget;
        };
        r.leaderboard = [](Account &, std::optional<QString>) { return new QWidget; };
        r.signIn = [this](QWidget *, Account &) { ++m_signIns; };
        return r;
    }

    // Tab from the start until `name` has the focus; the names passed on the way.
    QStringList tabTo(const QString &name, int limit = 40)
    {
        QStringList passed;
        for (int i = 0; i < limit && focusName() != name; ++i) {
            press(Qt::Key_Tab);
            passed << focusName();
        }
        return passed;
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        Preferences::setDefaultFilePath(m_dir.filePath(QStringLiteral("prefs.ini")));
    }
    void cleanupTestCase() { Preferences::setDefaultFilePath({}); }

    void menuButtonsInTabOrderWithARing()
    {
        Navigator nav;
        auto *menu = new MainMenu(nullptr, routes());
        nav.push(menu);
        nav.resize(1280, 800);
        nav.show();
        QVERIFY(QTest::qWaitForWindowActive(&nav));
        nav.setFocus();
        QStringList passed;
        for (int i = 0; i < 12; ++i) {
            press(Qt::Key_Tab);
            passed << focusName();
        }
        for (const char *name : {"signInButton", "soloButton", "leaderboardButton", "rerollButton"})
            QVERIFY2(passed.contains(QLatin1String(name)), qPrintable(QLatin1String(name) + QStringLiteral(" not in ") + passed.join(',')));
        tabTo(QStringLiteral("leaderboardButton"));

        // The ring: a focused hexagonal button is drawn differently from the same one unfocused.
        auto *leaderboard = menu->findChild<HexButton *>(QStringLiteral("leaderboardButton"));
        QVERIFY(leaderboard->hasFocus());
        const QImage focused = leaderboard->grab().toImage();
        leaderboard->clearFocus();
        const QImage plain = leaderboard->grab().toImage();
        QVERIFY(focused != plain);

        // Enter presses the focused button, Space too.
        menu->findChild<HexButton *>(QStringLiteral("signInButton"))->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Return);
        QCOMPARE(m_signIns, 1);
        press(Qt::Key_Space);
        QCOMPARE(m_signIns, 2);
    }

    void soloPanelOpenedAndStartedFromTheKeyboard()
    {
        m_started.clear();
        Navigator nav;
        auto *menu = new MainMenu(nullptr, routes());
        nav.push(menu);
        nav.resize(1280, 800);
        nav.show();
        QVERIFY(QTest::qWaitForWindowActive(&nav));
        nav.setFocus();
        tabTo(QStringLiteral("soloButton"));
        QCOMPARE(focusName(), QStringLiteral("soloButton"));
        press(Qt::Key_Return);
        QVERIFY(menu->soloOpen());
        // The panel's controls are on the way round: the bot buttons, the sliders, the modes.
        QStringList round;
        for (int i = 0; i < 40; ++i) {
            press(Qt::Key_Tab);
            round << focusName();
        }
        for (const char *name : {"botsPlus", "mapSlider", "modeChip_conquest", "league_novice"})
            QVERIFY2(round.contains(QLatin1String(name)), qPrintable(QLatin1String(name) + QStringLiteral(" not in ") + round.join(',')));
        // Escape closes the panel first; the button says START again once it is opened again.
        press(Qt::Key_Escape);
        QVERIFY(!menu->soloOpen());
        menu->findChild<HexButton *>(QStringLiteral("soloButton"))->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Return);
        QVERIFY(menu->soloOpen());
        QCOMPARE(menu->findChild<HexButton *>(QStringLiteral("soloButton"))->text(), QStringLiteral("START"));
        press(Qt::Key_Return);
        QCOMPARE(m_started.size(), 1);
    }

    // "Quit Tessalor?": Escape asks, Escape says no, Enter says yes.
    void quitQuestion()
    {
        Navigator nav;
        auto *menu = new MainMenu(nullptr, routes());
        nav.push(menu);
        nav.resize(1280, 800);
        nav.show();
        QVERIFY(QTest::qWaitForWindowActive(&nav));
        nav.setFocus();
        QSignalSpy leave(&nav, &Navigator::leaveRequested);
        press(Qt::Key_Escape);
        QVERIFY(nav.findChild<LeaveGameDialog *>(QStringLiteral("quitDialog")));
        press(Qt::Key_Escape);
        QTRY_VERIFY(!nav.findChild<LeaveGameDialog *>(QStringLiteral("quitDialog")));
        QCOMPARE(leave.count(), 0);
        press(Qt::Key_Escape);
        QVERIFY(nav.findChild<LeaveGameDialog *>(QStringLiteral("quitDialog")));
        press(Qt::Key_Return);
        QCOMPARE(leave.count(), 1);
    }

    // "Leave game?" over a match screen: Enter leaves, Escape stays; both keypad and main Enter.
    void leaveQuestion_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("leaves");
        QTest::newRow("Return") << int(Qt::Key_Return) << true;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << true;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
    }
    void leaveQuestion()
    {
        QFETCH(int, key);
        QFETCH(bool, leaves);
        QWidget window;
        auto *screen = new QWidget(&window);
        screen->setFocusPolicy(Qt::StrongFocus);
        window.resize(800, 600);
        screen->resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        screen->setFocus();
        std::optional<bool> answer;
        askToLeave(screen, QStringLiteral("The match goes on without you."), [&](bool leave) { answer = leave; });
        press(Qt::Key(key));
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, leaves);
    }
};

QTEST_MAIN(TestKeyboard)
#include "test_keyboard.moc"

// About screen: version line, fixed sections and texts, links to the website.
#include "app/storage/app_config.h"
#include "app/shell/about_screen.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

using namespace tessalor;

// Stands in for the system browser.
class UrlSink : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

// The widget tests build an AboutScreen without showing it and look its parts up by object name,
// so renaming a child widget in the screen means renaming it here too.
class TestAbout : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // A made-up host keeps the expected links independent of the built-in address, and the
        // same host must turn up in the texts and in the opened URLs.
        config::setWebsiteHostOverride(QStringLiteral("https://site.example"));
    }
    void cleanupTestCase() { config::setWebsiteHostOverride({}); }

    void versionText_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("expected");
        QTest::newRow("with build") << "1.2.0" << "7" << "1.2.0+7";
        QTest::newRow("empty build") << "1.2.0" << "" << "1.2.0";
        // Without a version the build number is dropped as well: the result is empty, not a bare
        // "+7".
        QTest::newRow("no version") << "" << "7" << "";
    }
    void versionText()
    {
        QFETCH(QString, version);
        QFETCH(QString, build);
        QFETCH(QString, expected);
        // The qualified name is needed because the test slot of the same name hides the function
        // under test inside this class.
        QCOMPARE(tessalor::versionText(version, build), expected);
    }

    void headerShowsNameAndVersion()
    {
        AboutScreen about;
        QCOMPARE(about.findChild<QLabel *>("aboutTitle")->text(), QStringLiteral("About"));
        QCOMPARE(about.findChild<QLabel *>("aboutName")->text(), QStringLiteral("Tessalor"));
        const QString line = about.findChild<QLabel *>("aboutVersion")->text();
        // Guards the next comparison, which an empty version would also pass, with "Version " on
        // both sides.
        QVERIFY(!appVersion().isEmpty());
        QCOMPARE(line, QStringLiteral("Version ") + appVersion());
        QCOMPARE(about.versionLine(), line);
    }

    void sectionsInFixedOrderWithTheirTexts()
    {
        const auto &sections = AboutScreen::sections();
        QStringList titles;
        for (const auto &s : sections)
            titles << s.title;
        QCOMPARE(titles, (QStringList{"Game modes", "Single player", "Online", "Account", "In a match"}));
        QStringList modes;
        for (const auto &item : sections[0].items)
            modes << item.title;
        QCOMPARE(modes, (QStringList{"Conquest", "Elimination", "Capture the Flag", "Floor is Lava",
                                     "King of the Hill", "Nomad"}));

        // Every title and text is on the screen, in order.
        AboutScreen about;
        QStringList shown;
        // findChildren walks the whole object tree, so the order checked below is that of the tree
        // and not of positions on the screen.
        for (auto *label : about.findChildren<QLabel *>())
            shown << label->text();
        const QString all = shown.join(QLatin1Char('\n'));
        qsizetype at = 0;
        for (const auto &s : sections) {
            // The search starts at the previous title, so a section placed before its predecessor
            // gives -1 and fails. The item texts are then looked for from this title onwards,
            // without moving the mark.
            at = all.indexOf(s.title, at);
            QVERIFY2(at >= 0, qPrintable(s.title));
            for (const auto &item : s.items) {
                QVERIFY2(all.indexOf(item.text, at) >= 0, qPrintable(item.text));
            }
        }
        QVERIFY(all.contains(QStringLiteral("Grab ⚡ for a burst of speed, or bank it in your inventory.")));
        QVERIFY(all.contains(QStringLiteral("Up to a full lobby of AI opponents at Novice, Seasoned or Elite skill.")));
        QVERIFY(all.contains(QStringLiteral("site.example")));
    }

    void linksOpenTheWebsitePages_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("url");
        QTest::newRow("privacy") << "privacyLink" << "Privacy policy" << "https://site.example/privacy.html";
        QTest::newRow("delete") << "deleteAccountLink" << "Delete account" << "https://site.example/delete-account.html";
    }
    void linksOpenTheWebsitePages()
    {
        QFETCH(QString, button);
        QFETCH(QString, label);
        QFETCH(QString, url);
        UrlSink sink;
        // Qt calls the slot by its name, which is why the sink needs Q_OBJECT and a public slot
        // called open. Only https is redirected.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &sink, "open");
        AboutScreen about;
        auto *link = about.findChild<QPushButton *>(button);
        QVERIFY(link);
        QCOMPARE(link->text(), label);
        // The click and the handler both run before this call returns, so the sink can be read
        // without an event loop.
        link->click();
        // Done before the comparison, which returns from the function when it fails, so that a
        // wrong URL does not leave the handler set for the next row.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        // Comparing whole lists also catches a link that opens its page twice.
        QCOMPARE(sink.opened, QList<QUrl>{QUrl(url)});
    }

    void backButtonCloses()
    {
        AboutScreen about;
        // The spy has to be connected before the click, since it records only what is emitted from
        // then on.
        QSignalSpy closed(&about, &AboutScreen::closed);
        about.findChild<QToolButton *>("aboutBack")->click();
        QCOMPARE(closed.count(), 1);
    }
};

QTEST_MAIN(TestAbout)
#include "test_about.moc"

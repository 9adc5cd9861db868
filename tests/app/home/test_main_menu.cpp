// Main menu: preferences and their limits, the solo controls, the solo start, the guest card,
// the layouts, the back action; player avatars; the page navigator and the bottom notice.
#include "app/net/corvalen.h"
#include "app/paint/menu_background.h"
#include "app/net/guest_id.h"
#include "app/storage/preferences.h"
#include "app/home/main_menu.h"
#include "app/shell/menu_widgets.h"
#include "app/shell/navigator.h"
#include "app/shell/notice.h"
#include "app/net/picture_loader.h"
#include "app/shell/player_avatar.h"
#include "app/hud/dialog_title.h"
#include "app/hud/leave_dialog.h"
#include "app/hud/plain_text.h"

#include <QTextDocument>

#include <QApplication>
#include <QBuffer>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QImage>
#include <QLabel>
#include <QTcpServer>
#include <QTcpSocket>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace tessalor;

namespace {

// The tooltip window on screen, if any.
QWidget *tooltip()
{
    // Qt shows tooltips in a private class, so the window can only be found by its class name.
    // Returns null while no tooltip is up, which lets a caller poll until one appears.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->inherits("QTipLabel") && w->isVisible())
            return w;
    }
    return nullptr;
}

// A page that closes itself, as screens do.
class ClosingPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
signals:
    // A page above the menu emits this to be taken off the navigator; the solo start test relies
    // on it to get back to the menu.
    void closed();
};

// Answers every request on 127.0.0.1 with one fixed HTTP response and counts the requests.
class PictureServer : public QObject {
public:
    // Takes the complete response, headers included, because the same bytes go out whatever path
    // is asked for. All the work happens in socket signals, so a test must let the event loop run
    // before anything is answered.
    explicit PictureServer(QByteArray response)
        : m_response(std::move(response))
    {
        // No port is given, so the system picks a free one and parallel runs don't collide; url()
        // reads the chosen port back.
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting sockets, so the queue is
            // emptied each time.
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    // An empty line ends the header of an HTTP request. Nothing is counted or
                    // answered before it has been seen.
                    if (!s->readAll().contains("\r\n\r\n"))
                        return;
                    ++requests;
                    s->write(m_response);
                    // The socket closes only after the pending bytes are written, so the response
                    // still arrives whole, and the close matches the "Connection: close" header.
                    s->disconnectFromHost();
                });
            }
        });
    }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    // Lets a test tell a picture taken from the cache (count unchanged) from one that was
    // downloaded again.
    int requests = 0;

private:
    QTcpServer m_server;
    QByteArray m_response;
};

// Builds a minimal response. The length is taken from the body itself so the client knows where
// the body ends; the reason text after the status is a filler, since clients go by the number.
QByteArray httpResponse(int status, const QByteArray &body, const QByteArray &type)
{
    return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: " + type +
           "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace

// Each test gets its own preferences file, writes what it needs there, then builds a menu and
// works its widgets by object name. The order matters: the menu reads the preferences while it is
// being built, so values stored afterwards are not what it starts with. Slots ending in _data
// supply the rows for the slot of the same name.
class TestMainMenu : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Raised before each use, so the first store is prefs1.ini and no two tests share a file.
    int m_file = 0;
    // The configurations handed to the solo route, oldest first. Emptied before every test, so a
    // size of 1 means exactly one start in the current test.
    QList<GameScreenConfig> m_started;

    // A fresh preferences store per test; `values` are written before the menu reads them.
    void freshStore()
    {
        // A new file name makes the store empty. The guest identity is also held in memory, so it
        // has to be reset along with the file, or a test would see the name drawn in the one
        // before.
        Preferences::setDefaultFilePath(m_dir.filePath(QStringLiteral("prefs%1.ini").arg(++m_file)));
        resetGuestCacheForTests();
    }

    // Only the solo route is filled in. The online, leaderboard, sign-in and settings buttons
    // therefore have nowhere to go and are expected to be disabled. The lambda captures this test
    // object, which outlives the menus.
    MainMenu::Routes routes()
    {
        MainMenu::Routes r;
        // Stands in for the game screen: records the configuration for the test to inspect and
        // returns a page that can be closed on demand.
        r.solo = [this](const GameScreenConfig &c) {
            m_started << c;
            return new ClosingPage;
        };
        return r;
    }

    // Write preferences before calling this, since the menu loads them as it is constructed.
    std::unique_ptr<MainMenu> menu() { return std::make_unique<MainMenu>(nullptr, routes()); }

private slots:
    void initTestCase()
    {
        // Sends Qt's standard locations to test folders, so a run doesn't touch the user's own
        // settings.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
    }
    // Qt Test runs this before every test and again before every data row, so rows can't influence
    // each other through stored values.
    void init()
    {
        freshStore();
        m_started.clear();
    }
    // The default path points into the temporary folder, which is deleted with this object, so it
    // is dropped first.
    void cleanupTestCase() { Preferences::setDefaultFilePath({}); }

    // --- avatars --------------------------------------------------------------------------

    void pictureUrlAccepted_data()
    {
        // The rule the rows pin down: https needs a host, http is accepted only for the local
        // machine, and other schemes are refused.
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << "https://pictures.example.org/a.png" << true;
        QTest::newRow("http loopback") << "http://127.0.0.1:8080/a.png" << true;
        QTest::newRow("http localhost") << "http://localhost/a.png" << true;
        QTest::newRow("http elsewhere") << "http://pictures.example.org/a.png" << false;
        // The host begins with the loopback address but is a different host, so a check on the
        // start of the text would wrongly accept it.
        QTest::newRow("http loopback lookalike") << "http://127.0.0.1.example.org/a.png" << false;
        QTest::newRow("local file") << "file:///etc/passwd" << false;
        QTest::newRow("other scheme") << "ftp://pictures.example.org/a.png" << false;
        // Three slashes leave the host part empty: "a.png" is then a path, not a server.
        QTest::newRow("no host") << "https:///a.png" << false;
    }
    void pictureUrlAccepted()
    {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        // The qualified name is needed because this slot has the same name as the function under
        // test and would hide it.
        QCOMPARE(tessalor::pictureUrlAccepted(QUrl(url)), accepted);
    }

    void backgroundKeepsMovingBehindTheMenu()
    {
        // The menu lies over its animated background; the window must keep repainting the
        // background where it moves, not take the menu above it for an opaque cover.
        auto m = menu();
        m->resize(1000, 700);
        m->show();
        QVERIFY(QTest::qWaitForWindowExposed(m.get()));
        auto *background = m->findChild<MenuBackground *>();
        QVERIFY(background);
        // Counts paint events as they reach the background widget. Declared after the menu, so it
        // is destroyed first, and Qt then removes the filter by itself.
        struct PaintCounter : QObject {
            int paints = 0;
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::Paint)
                    ++paints;
                // False passes the event on to the widget; true would swallow it and the
                // background would not be painted at all.
                return false;
            }
        } counter;
        background->installEventFilter(&counter);
        QTest::qWait(400);
        // Five repaints in 400 ms is one every 80 ms, far below a smooth animation, so a slow
        // machine still passes while a background that stands still fails.
        QVERIFY2(counter.paints >= 5, qPrintable(QStringLiteral("%1 repaints in 400 ms").arg(counter.paints)));
    }

    void cachedLabelsLookLikeLabels_data()
    {
        // The rows vary what affects a label's drawing: style, wrapping, alignment, and text that
        // looks like markup but has to appear literally.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("style");
        QTest::addColumn<bool>("wrap");
        QTest::addColumn<int>("align");
        const QString body = QStringLiteral("color: #B0B6C0; font-size: 13px;");
        QTest::newRow("title") << "TESSALOR" << "color: #FFFFFF; font-size: 48px; font-weight: 900; letter-spacing: 6px;"
                               << false << int(Qt::AlignLeft | Qt::AlignVCenter);
        QTest::newRow("wrapped") << "• Leave your territory to draw a tail, return to your base to capture everything."
                                 << body << true << int(Qt::AlignLeft | Qt::AlignVCenter);
        QTest::newRow("centred") << "Conquer the entire map to win." << body << true << int(Qt::AlignCenter);
        QTest::newRow("markup shown as text") << "<b>Ann</b>" << body << false << int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    void cachedLabelsLookLikeLabels()
    {
        // The menu's labels keep their picture between repaints; the picture must be what a label
        // draws, and follow the text when it changes.
        QFETCH(QString, text);
        QFETCH(QString, style);
        QFETCH(bool, wrap);
        QFETCH(int, align);
        // Both labels are children of one host, so they take the same style sheet and differ only
        // in how they paint.
        QWidget host;
        host.setStyleSheet(QStringLiteral("QLabel { background: transparent; }"));
        // Applies the same settings in the same order to both labels. The width is fixed before
        // adjustSize(), so the height of wrapped text is worked out for 300 pixels.
        auto setUp = [&](QLabel *l) {
            setPlainText(l, text);
            l->setStyleSheet(style);
            l->setWordWrap(wrap);
            l->setAlignment(Qt::Alignment(align));
            l->setFixedWidth(300);
            l->adjustSize();
        };
        QLabel plain(&host);
        QLabel *cached = menu::text(QString(), QString(), &host);
        // Makes sure the caching class is really under test; with an ordinary label from
        // menu::text() the comparison below would prove nothing.
        QVERIFY(dynamic_cast<menu::CachedLabel *>(cached));
        setUp(&plain);
        setUp(cached);
        QCOMPARE(cached->size(), plain.size());
        QCOMPARE(cached->grab().toImage(), plain.grab().toImage());
        // By now the label has drawn and can hold a picture, so the text change that follows tests
        // whether that picture is replaced.
        const QImage before = cached->grab().toImage();
        setPlainText(&plain, QStringLiteral("Now ") + text);
        setPlainText(cached, QStringLiteral("Now ") + text);
        const QImage after = cached->grab().toImage();
        // A stale picture would come out equal to the earlier one. The next check then requires
        // the new one to match an ordinary label as well.
        QVERIFY(after != before);
        QCOMPARE(after, plain.grab().toImage());
    }

    void namesShowAsWritten_data()
    {
        // The names are chosen to change when read as markup: tags would vanish or format the
        // text, an image would be looked up, and entities would be decoded.
        QTest::addColumn<QString>("name");
        QTest::newRow("bold") << "<b>Ann</b>";
        QTest::newRow("picture") << "<img src=\"file:///etc/passwd\">";
        QTest::newRow("link") << "<a href=\"https://example.org\">click</a>";
        // The player typed "&amp;" literally, so that is what must show, not a single "&".
        QTest::newRow("entities") << "Tom &amp; Jerry &lt;3";
        QTest::newRow("plain") << "Ann";
    }
    void namesShowAsWritten()
    {
        // A tooltip is read as markup when it looks like markup; the player still sees the name.
        QFETCH(QString, name);
        // Reads the tooltip text the way a rich text tooltip does. If the escaping is right, the
        // plain text that comes out is the name that went in.
        QTextDocument shown;
        shown.setHtml(plainToolTip(name));
        QCOMPARE(shown.toPlainText(), name);
        // The tooltip must be recognised as rich text for plain names too; otherwise Qt would show
        // the escaped form, such as "&lt;", to the player.
        QVERIFY(Qt::mightBeRichText(plainToolTip(name)));
        // The avatar must put the name through the same escaping, not set it as its tooltip
        // directly.
        PlayerAvatar avatar(std::nullopt, name, 17);
        shown.setHtml(avatar.toolTip());
        QCOMPARE(shown.toPlainText(), name);
    }

    void initials_data()
    {
        // One word gives its first two characters, several words give the first character of the
        // first and last word, and the result is in capitals. A name with no visible characters
        // gives "?".
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one word") << "alexander" << "AL";
        QTest::newRow("one letter") << "x" << "X";
        QTest::newRow("two words, extra spaces") << "  ada   lovelace " << "AL";
        // Only the first and last words count, so "de" is skipped and the result is J and V.
        QTest::newRow("three words") << "Jean de Valette" << "JV";
        QTest::newRow("tabs and newlines") << "\tmansa\nmusa" << "MM";
        QTest::newRow("white space only") << "   \t " << "?";
        QTest::newRow("empty") << "" << "?";
        // Characters outside the Basic Multilingual Plane are never cut in half.
        QTest::newRow("emoji word") << QStringLiteral("\U0001F525blaze") << QStringLiteral("\U0001F525B");
        // Each emoji takes two UTF-16 units, so cutting the string after two units would return
        // only the first one.
        QTest::newRow("two emoji") << QStringLiteral("\U0001F525\U0001F30A") << QStringLiteral("\U0001F525\U0001F30A");
        QTest::newRow("math letters, two words")
            << QStringLiteral("\U0001D538\U0001D539 \U0001D53B\U0001D53C") << QStringLiteral("\U0001D538\U0001D53B");
        // The accent is a separate code point after the "e", yet both make one visible character.
        // It stays with its letter: E with its accent, then Z from the second word.
        QTest::newRow("accent as combining mark") << QStringLiteral("e\u0301mile zola") << QStringLiteral("E\u0301Z");
        // Unicode white space splits words.
        QTest::newRow("no-break space") << QStringLiteral("ada\u00A0lovelace") << "AL";
        QTest::newRow("ideographic space") << QStringLiteral("\u5C71\u7530\u3000\u592A\u90CE") << QStringLiteral("\u5C71\u592A");
        // Unicode spaces are trimmed like ordinary ones, so a name made only of them counts as
        // blank.
        QTest::newRow("ideographic space only") << QStringLiteral("\u3000\u00A0") << "?";
    }
    void initials()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(tessalor::initials(name), expected);
    }

    void colorForIsStableHsl()
    {
        // "ab": h = 97 × 31 + 98 = 3105; hue 3105 mod 360 = 225.
        const QColor c = colorFor(QStringLiteral("ab"));
        // Pins the formula by a worked hue, so a change to the hash that would recolour existing
        // players shows up here.
        QCOMPARE(c.hslHue(), 225);
        // QColor keeps its components as integers, so 0.45 does not come back exactly and a small
        // tolerance is needed.
        QVERIFY(std::abs(c.hslSaturationF() - 0.45) < 0.01);
        QVERIFY(std::abs(c.lightnessF() - 0.45) < 0.01);
        QCOMPARE(colorFor(QStringLiteral("Boudica")), colorFor(QStringLiteral("Boudica")));
        QCOMPARE(c.alpha(), 255);
    }

    void avatarWithBadAddressKeepsInitials()
    {
        PlayerAvatar avatar(QStringLiteral("file:///etc/passwd"), QStringLiteral("Hannibal Barca"), 17);
        // The number passed is a radius: 17 gives a square of 34 × 34.
        QCOMPARE(avatar.size(), QSize(34, 34));
        QVERIFY(!avatar.hasPicture());
        // This address passes the rule for picture addresses, so here it is the failed connection,
        // not the rule, that has to leave the initials in place.
        PlayerAvatar unreachable(QStringLiteral("http://127.0.0.1:1/x.png"), QStringLiteral("Hannibal"), 17);
        // The failure is reported through the event loop, so it needs time to arrive before the
        // check means anything.
        QTest::qWait(200);
        QVERIFY(!unreachable.hasPicture());
    }

    void avatarPictureArrivesOnceAndIsShared()
    {
        // Makes a real PNG in memory, so the picture goes through actual decoding without a file
        // on disk.
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(Qt::green);
        QByteArray png;
        QBuffer buffer(&png);
        img.save(&buffer, "PNG");
        PictureServer server(httpResponse(200, png, "image/png"));
        PlayerAvatar first(server.url("/a.png"), QStringLiteral("Ada"), 17);
        QVERIFY(!first.hasPicture()); // the initials until the picture is there
        QTRY_VERIFY(first.hasPicture());
        // Same address but another radius: the cached picture has to serve avatars of any size,
        // not only the one that first asked for it.
        PlayerAvatar second(server.url("/a.png"), QStringLiteral("Ada"), 20);
        QVERIFY(second.hasPicture()); // from the cache, at once
        // Still one request after two avatars, which shows that the second did not download
        // anything.
        QCOMPARE(server.requests, 1);
    }

    void avatarPictureFailureKeepsInitials_data()
    {
        // Two ways to fail: the server refuses, or it answers successfully with something that
        // can't be decoded as a picture.
        QTest::addColumn<QByteArray>("response");
        QTest::newRow("not found") << httpResponse(404, "nope", "text/plain");
        QTest::newRow("not a picture") << httpResponse(200, "<html></html>", "text/html");
    }
    void avatarPictureFailureKeepsInitials()
    {
        QFETCH(QByteArray, response);
        PictureServer server(response);
        // The row name goes into the path, so each row asks for an address of its own and can't be
        // answered from what an earlier row left in the cache.
        PlayerAvatar avatar(server.url(QStringLiteral("/%1.png").arg(QTest::currentDataTag())), QStringLiteral("Ada"), 17);
        // Waits until the request has really been made; without this the final check could pass
        // before anything was tried.
        QTRY_COMPARE(server.requests, 1);
        // Gives the avatar time to receive and reject the answer.
        QTest::qWait(100);
        QVERIFY(!avatar.hasPicture());
    }

    // --- preferences ----------------------------------------------------------------------

    void firstRunDefaults()
    {
        auto m = menu();
        // The store is empty here, so these are the values built into the menu. Other tests lean
        // on them, such as the seven bots expected in the solo start.
        QCOMPARE(m->botCount(), 7);
        QCOMPARE(m->mode(), GameMode::conquest);
        QCOMPARE(m->mapSize(), 1);
        QCOMPARE(m->difficulty(), BotDifficulty::novice);
        QCOMPARE(m->boostInventory(), true);
        QCOMPARE(m->directionPad(), false);
        QCOMPARE(m->lavaSpeed(), 0.5);
        QVERIFY(!m->soloOpen());
        // The guest identity was created and the card shows the drawn name.
        QVERIFY(cachedGuestId().has_value());
        const QString guest = localGuestName();
        QVERIFY(!guest.isEmpty());
        // With no name stored by the player, the menu falls back to the drawn guest name.
        QCOMPARE(m->menuName(), guest);
        QCOMPARE(m->findChild<QLabel *>("cardTitle")->text(), QStringLiteral("Playing as guest (") + guest + ")");
        QCOMPARE(m->findChild<QLabel *>("cardSubtitle")->text(), QStringLiteral("Sign in to save stats, set name & compete"));
        QCOMPARE(m->findChild<QLabel *>("mapValue")->text(), QStringLiteral("Medium"));
        QCOMPARE(m->findChild<QLabel *>("botsValue")->text(), QStringLiteral("7"));
    }

    void loadPrefsAppliesTheLimits_data()
    {
        // The type inside "stored" decides how the value is written: a 64-bit integer as an
        // integer, the rest as a double. "field" names the getter to check afterwards.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("expected");
        // An invalid map size is ignored, not limited, so 4 gives the default 1 and not the
        // largest size 3. The other keys move to the nearest limit instead: 12 bots become 9 and 0
        // become 1.
        QTest::newRow("map_size 4 ignored") << "map_size" << QVariant(qint64(4)) << "mapSize" << 1.0;
        QTest::newRow("map_size -1 ignored") << "map_size" << QVariant(qint64(-1)) << "mapSize" << 1.0;
        QTest::newRow("map_size 3") << "map_size" << QVariant(qint64(3)) << "mapSize" << 3.0;
        QTest::newRow("bots 12 → 9") << "bots" << QVariant(qint64(12)) << "bots" << 9.0;
        QTest::newRow("bots 0 → 1") << "bots" << QVariant(qint64(0)) << "bots" << 1.0;
        QTest::newRow("hill_hold 200 → 180") << "hill_hold" << QVariant(200.0) << "hillHold" << 180.0;
        QTest::newRow("hill_hold 5 → 15") << "hill_hold" << QVariant(5.0) << "hillHold" << 15.0;
        QTest::newRow("hill_grace 90 → 60") << "hill_grace" << QVariant(90.0) << "hillGrace" << 60.0;
        QTest::newRow("nomad_tail 2 → 4") << "nomad_tail" << QVariant(2.0) << "nomadTail" << 4.0;
        QTest::newRow("nomad_kills 50 → 30") << "nomad_kills" << QVariant(50.0) << "nomadKills" << 30.0;
        QTest::newRow("lava_speed 1.5 → 1") << "lava_speed" << QVariant(1.5) << "lava" << 1.0;
        QTest::newRow("lava_speed -1 → 0") << "lava_speed" << QVariant(-1.0) << "lava" << 0.0;
    }
    void loadPrefsAppliesTheLimits()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QString, field);
        QFETCH(double, expected);
        {
            // The inner block ends the writing object before the menu is built and reads the same
            // file.
            Preferences prefs;
            // A qint64 in a QVariant reports itself as LongLong, which is how the integer rows are
            // recognised.
            if (stored.typeId() == QMetaType::LongLong)
                QVERIFY(prefs.setInt(key, stored.toLongLong()));
            else
                QVERIFY(prefs.setDouble(key, stored.toDouble()));
        }
        auto m = menu();
        // Whole numbers are widened to double so one "expected" column serves every setting. A
        // mistyped field name in a row makes at() throw instead of passing quietly.
        const std::map<QString, double> fields{
            {"mapSize", m->mapSize()},           {"bots", m->botCount()},
            {"hillHold", m->hillHoldSeconds()},  {"hillGrace", m->hillGraceSeconds()},
            {"nomadTail", m->nomadTailLength()}, {"nomadKills", m->nomadKillTarget()},
            {"lava", m->lavaSpeed()}};
        QCOMPARE(fields.at(field), expected);
    }

    void loadPrefsReadsNamesAndFlags()
    {
        {
            Preferences prefs;
            prefs.setString("game_mode", "kingOfHill");
            prefs.setString("bot_difficulty", "elite");
            prefs.setBool("boost_inventory", false);
            prefs.setBool("direction_pad", true);
            // Above the limit of 180 on purpose: the slider label checked below must show the
            // limited value, not the stored one.
            prefs.setDouble("hill_hold", 200);
            // A name stored here takes precedence over the drawn guest name, both in the menu and
            // on the card.
            prefs.setString("online_name", "Zenobia");
        }
        auto m = menu();
        QCOMPARE(m->mode(), GameMode::kingOfHill);
        QCOMPARE(m->difficulty(), BotDifficulty::elite);
        QCOMPARE(m->boostInventory(), false);
        QCOMPARE(m->directionPad(), true);
        QCOMPARE(m->menuName(), QStringLiteral("Zenobia"));
        QCOMPARE(m->findChild<QLabel *>("hillHoldSliderValue")->text(), QStringLiteral("180s"));
        QCOMPARE(m->findChild<QLabel *>("cardTitle")->text(), QStringLiteral("Playing as guest (Zenobia)"));
    }

    void unknownNamesAreIgnored()
    {
        {
            Preferences prefs;
            prefs.setString("game_mode", "Conquest"); // names match exactly
            // Not one of the known names, so the menu keeps its default of novice instead of
            // failing.
            prefs.setString("bot_difficulty", "expert");
            prefs.setString("online_name", "");
        }
        auto m = menu();
        QCOMPARE(m->mode(), GameMode::conquest);
        QCOMPARE(m->difficulty(), BotDifficulty::novice);
        QCOMPARE(m->menuName(), localGuestName());
    }

    // --- controls -------------------------------------------------------------------------

    void botSteppersClampAndAlwaysWrite()
    {
        {
            Preferences prefs;
            // Starts at the lower limit, so the first click on minus can't change the count.
            prefs.setInt("bots", 1);
        }
        auto m = menu();
        auto *minus = m->findChild<QToolButton *>("botsMinus");
        auto *plus = m->findChild<QToolButton *>("botsPlus");
        // Removed after the menu has read it, so if the key is there again later, the click must
        // have written it.
        Preferences().remove("bots");
        minus->click();
        QCOMPARE(m->botCount(), 1);
        QCOMPARE(Preferences().getInt("bots"), std::optional<std::int64_t>(1)); // written even unchanged
        // From 1, eight clicks reach the limit of 9 and the other four must leave it there.
        for (int i = 0; i < 12; ++i)
            plus->click();
        QCOMPARE(m->botCount(), 9);
        QCOMPARE(Preferences().getInt("bots"), std::optional<std::int64_t>(9));
        QCOMPARE(m->findChild<QLabel *>("botsValue")->text(), QStringLiteral("9"));
    }

    void mapSliderWritesOnlyOnRelease()
    {
        auto m = menu();
        auto *slider = m->findChild<QSlider *>("mapSlider");
        // Imitates a drag without mouse events: while the slider is down, value changes update the
        // menu but must not reach the store.
        slider->setSliderDown(true);
        slider->setValue(3);
        QCOMPARE(m->mapSize(), 3);
        QCOMPARE(m->findChild<QLabel *>("mapValue")->text(), QStringLiteral("Huge"));
        // The store began empty, so a missing key proves that nothing has been written so far.
        QVERIFY(!Preferences().getInt("map_size"));
        slider->setValue(2);
        QVERIFY(!Preferences().getInt("map_size"));
        // Lifting the handle makes the slider emit its release signal, and only the last value, 2,
        // is stored; the 3 passed on the way leaves no trace.
        slider->setSliderDown(false); // release
        QCOMPARE(Preferences().getInt("map_size"), std::optional<std::int64_t>(2));
        QCOMPARE(m->findChild<QLabel *>("mapValue")->text(), QStringLiteral("Large"));
    }

    void dragBubbleSitsOverTheHandle_data()
    {
        // "position" is the slider's step, not the setting's value: step 11 of the hold slider
        // stands for 180 seconds.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("slider");
        QTest::addColumn<int>("position");
        QTest::newRow("map, right end") << "conquest" << "mapSlider" << 3;
        QTest::newRow("map, middle") << "conquest" << "mapSlider" << 2;
        QTest::newRow("hold, right end") << "kingOfHill" << "hillHoldSlider" << 11;
        QTest::newRow("grace, middle") << "kingOfHill" << "hillGraceSlider" << 6;
    }
    void dragBubbleSitsOverTheHandle()
    {
        QFETCH(QString, mode);
        QFETCH(QString, slider);
        QFETCH(int, position);
        auto m = menu();
        // Inside the test screen (800 × 600), so the bubble is not pushed back onto it.
        m->setGeometry(0, 0, 790, 590);
        m->show();
        QVERIFY(QTest::qWaitForWindowExposed(m.get()));
        // The panel has to be open and the right mode chosen before the slider is visible, as each
        // mode shows only its own sliders.
        m->setSoloOpen(true);
        m->findChild<QPushButton *>("modeChip_" + mode)->click();
        auto *s = m->findChild<QSlider *>(slider);
        // Waits until the layout has given the slider a real width; the handle's place can't be
        // judged before that.
        QTRY_VERIFY(s->isVisible() && s->width() > 100);
        QTest::qWait(400); // the panel has opened
        // The 60 pixel margin leaves room above the slider for the bubble.
        m->findChild<QScrollArea *>()->ensureWidgetVisible(s, 0, 60);
        const QRect onScreen = QGuiApplication::primaryScreen()->geometry();
        // Qt shifts a tooltip that would leave the screen. This confirms that the slider and 40
        // pixels above it are on screen, so a failure below is about the bubble's placement and
        // not about that shift.
        QVERIFY(onScreen.contains(QRect(s->mapToGlobal(QPoint(0, -40)), s->size() + QSize(0, 40))));
        s->setSliderDown(true);
        s->setValue(position);
        QWidget *bubble = nullptr;
        // The macro evaluates its expression again on every attempt, so the search is repeated and
        // the pointer is renewed until a tooltip shows.
        QTRY_VERIFY((bubble = tooltip()) != nullptr && bubble->isVisible());
        const QRect handle = menu::sliderHandleRect(s);
        QVERIFY(handle.left() > s->width() / 3); // the style placed the handle away from the left end
        const int handleX = s->mapToGlobal(handle.center()).x();
        const int bubbleX = bubble->geometry().center().x();
        // The centres may be apart by one handle width plus half the bubble, which allows for
        // tooltip offsets yet catches a bubble left at the wrong end of the slider.
        QVERIFY2(std::abs(bubbleX - handleX) < handle.width() + bubble->width() / 2,
                 qPrintable(QStringLiteral("bubble at x %1, handle at x %2").arg(bubbleX).arg(handleX)));
        // The bubble may reach down to the middle of the handle at most, so it sits above it and
        // doesn't cover the slider.
        QVERIFY(bubble->geometry().bottom() <= s->mapToGlobal(QPoint(0, handle.top())).y() + handle.height() / 2);
        s->setSliderDown(false);
    }

    void modeSlidersWriteDoublesOnRelease_data()
    {
        // Each row links a slider step to the stored number and the text beside the slider. For
        // lava, step 7 is stored as the fraction 0.7 but shown as "70%".
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("slider");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("key");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("hold") << "kingOfHill" << "hillHoldSlider" << 11 << "hill_hold" << 180.0 << "180s";
        QTest::newRow("grace") << "kingOfHill" << "hillGraceSlider" << 3 << "hill_grace" << 15.0 << "15s";
        QTest::newRow("trail") << "nomad" << "nomadTailSlider" << 13 << "nomad_tail" << 30.0 << "30";
        QTest::newRow("kills") << "nomad" << "nomadKillsSlider" << 1 << "nomad_kills" << 6.0 << "6";
        QTest::newRow("lava") << "floorIsLava" << "lavaSlider" << 7 << "lava_speed" << 0.7 << "70%";
    }
    void modeSlidersWriteDoublesOnRelease()
    {
        QFETCH(QString, mode);
        QFETCH(QString, slider);
        QFETCH(int, position);
        QFETCH(QString, key);
        QFETCH(double, value);
        QFETCH(QString, shown);
        auto m = menu();
        m->resize(1280, 800);
        m->show();
        m->setSoloOpen(true);
        m->findChild<QPushButton *>("modeChip_" + mode)->click();
        // Unlike a slider, a mode chip writes at once, since a click has no intermediate values.
        QCOMPARE(Preferences().getString("game_mode"), std::optional<QString>(mode));
        auto *s = m->findChild<QSlider *>(slider);
        QVERIFY(s->isVisibleTo(m.get()));
        s->setSliderDown(true);
        s->setValue(position);
        QCOMPARE(m->findChild<QLabel *>(slider + "Value")->text(), shown);
        // The label already shows the new value, but the key must stay missing until the handle is
        // let go.
        QVERIFY(!Preferences().getDouble(key));
        s->setSliderDown(false);
        const auto written = Preferences().getDouble(key);
        QVERIFY(written);
        // Fractions such as 0.7 have no exact binary form, so the values are compared with a
        // tolerance.
        QVERIFY(std::abs(*written - value) < 1e-9);
    }

    void switchingModesKeepsTheMenuInPlace_data()
    {
        // Both layouts are covered, as the blocks are arranged differently in a wide window and in
        // a single column.
        QTest::addColumn<QSize>("size");
        QTest::newRow("wide") << QSize(1280, 800);
        QTest::newRow("one column") << QSize(700, 900);
    }
    void switchingModesKeepsTheMenuInPlace()
    {
        QFETCH(QSize, size);
        auto m = menu();
        m->resize(size);
        m->show();
        QVERIFY(QTest::qWaitForWindowExposed(m.get()));
        // Sets a known starting mode before the reference positions are taken.
        m->findChild<QPushButton *>("modeChip_conquest")->click();
        m->setSoloOpen(true);
        QTest::qWait(600); // the panel has opened
        const QStringList watched{"soloButton", "onlineButton", "leaderboardButton", "league_elite", "modeChip_nomad"};
        // Positions are measured in the menu's own coordinates, so a move of a surrounding
        // container is noticed as well as a move of the widget itself.
        auto positions = [&] {
            QList<QPoint> out;
            for (const QString &name : watched)
                out << m->findChild<QWidget *>(name)->mapTo(m.get(), QPoint(0, 0));
            return out;
        };
        const QList<QPoint> before = positions();
        // Goes through the menu's own table of modes, so a mode added there is checked here too.
        // Modes differ in sliders and description, and neither may push the watched buttons about.
        for (const ModeRow &mode : kModeRows) {
            m->findChild<QPushButton *>(QStringLiteral("modeChip_") + QString::fromLatin1(name(mode.mode)))->click();
            // Lets any movement finish first, so the comparison sees the settled layout.
            QTest::qWait(300);
            QCOMPARE(positions(), before);
        }
    }

    void onlyTheChosenModeShowsItsSliders()
    {
        auto m = menu();
        m->resize(1280, 800);
        m->show();
        m->setSoloOpen(true);
        m->findChild<QPushButton *>("modeChip_nomad")->click();
        // isVisibleTo() asks whether the widget would show inside the menu, so the test doesn't
        // depend on the window being exposed.
        QVERIFY(m->findChild<QSlider *>("nomadTailSlider")->isVisibleTo(m.get()));
        QVERIFY(!m->findChild<QSlider *>("lavaSlider")->isVisibleTo(m.get()));
        QVERIFY(!m->findChild<QSlider *>("hillHoldSlider")->isVisibleTo(m.get()));
        QCOMPARE(m->findChild<QLabel *>("modeValue")->text(), QStringLiteral("Nomad"));
        QCOMPARE(m->findChild<QLabel *>("modeDescription")->text(),
                 QStringLiteral("No land, short trail — pure combat. First to the kills wins."));
        m->findChild<QPushButton *>("modeChip_conquest")->click();
        QVERIFY(!m->findChild<QSlider *>("nomadTailSlider")->isVisibleTo(m.get()));
    }

    void leagueSegmentsWriteTheName()
    {
        auto m = menu();
        m->findChild<QPushButton *>("league_seasoned")->click();
        QCOMPARE(m->difficulty(), BotDifficulty::seasoned);
        QCOMPARE(Preferences().getString("bot_difficulty"), std::optional<QString>("seasoned"));
        // Single choice that always has one selected.
        auto *seasoned = m->findChild<QPushButton *>("league_seasoned");
        // A lone checkable button would switch off on a second click; here the choice must hold,
        // or no difficulty would be selected.
        seasoned->click();
        QVERIFY(seasoned->isChecked());
    }

    // --- solo start -----------------------------------------------------------------------

    void startSoloBuildsTheMatch_data()
    {
        // The lava preference is a share of a top speed of 0.26, so 0.5 becomes 0.13. The tail is
        // stored as a fraction but the match needs a whole number: 7.5 gives 8 and 7.4 gives 7.
        QTest::addColumn<double>("lava");
        QTest::addColumn<double>("tail");
        QTest::addColumn<double>("expectedLava");
        QTest::addColumn<int>("expectedTail");
        QTest::newRow("lava 0 %") << 0.0 << 10.0 << 0.0 << 10;
        QTest::newRow("lava 100 %") << 1.0 << 10.0 << 0.26 << 10;
        QTest::newRow("tail rounds up") << 0.5 << 7.5 << 0.13 << 8;
        QTest::newRow("tail rounds down") << 0.5 << 7.4 << 0.13 << 7;
    }
    void startSoloBuildsTheMatch()
    {
        QFETCH(double, lava);
        QFETCH(double, tail);
        QFETCH(double, expectedLava);
        QFETCH(int, expectedTail);
        {
            Preferences prefs;
            prefs.setDouble("lava_speed", lava);
            prefs.setDouble("nomad_tail", tail);
            prefs.setInt("map_size", 2);
            prefs.setString("game_mode", "floorIsLava");
        }
        Navigator nav;
        // Created without a parent and never deleted here, because the navigator takes over the
        // pages pushed onto it.
        auto *m = new MainMenu(nullptr, routes());
        nav.push(m);
        // With the panel already open, the same button starts the match; with it closed, the click
        // would only open the panel.
        m->setSoloOpen(true);
        m->findChild<QPushButton *>("soloButton")->click(); // "START"
        QCOMPARE(m_started.size(), 1);
        const GameScreenConfig c = m_started.first();
        QVERIFY(std::abs(c.lavaSpeed - expectedLava) < 1e-12);
        // The tail length is passed on although the mode is floorIsLava, so the configuration
        // carries settings of modes that aren't being played.
        QCOMPARE(c.nomadTailLength, expectedTail);
        // Map size 2, stored above, stands for a field of 80 × 60.
        QCOMPARE(c.cols, 80);
        QCOMPARE(c.rows, 60);
        QCOMPARE(c.mode, GameMode::floorIsLava);
        // Nothing was stored for the bots, the name or the inventory, so the defaults have to
        // reach the match as well.
        QCOMPARE(c.botCount, 7);
        QCOMPARE(c.playerName, localGuestName());
        QCOMPARE(c.boostInventory, true);
        QCOMPARE(nav.depth(), 2);

        // Leaving the match returns to the menu as it was.
        emit static_cast<ClosingPage *>(nav.top())->closed();
        // The page's closed() signal takes it off the navigator. The menu below is the same
        // object, not a new one, which is why its panel is still open.
        QTRY_COMPARE(nav.depth(), 1);
        QCOMPARE(nav.top(), m);
        QVERIFY(m->soloOpen());
    }

    void playerNameRules_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("menuName");
        QTest::addColumn<QString>("guest");
        QTest::addColumn<QString>("expected");
        // The rows follow the order of precedence: account name when signed in, then the menu
        // name, then the guest name, and finally "Player".
        QTest::newRow("signed in wins over a guest name") << true << "Mansa" << "Cyrus" << "Cyrus" << "Mansa";
        QTest::newRow("menu name trimmed") << false << "" << "  Zenobia " << "Cyrus" << "Zenobia";
        // A name of spaces is empty once trimmed, so it must not win over the guest name.
        QTest::newRow("blank menu name → guest") << false << "" << "   " << "Cyrus" << "Cyrus";
        QTest::newRow("nothing → Player") << false << "" << "" << "" << "Player";
    }
    void playerNameRules()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, account);
        QFETCH(QString, menuName);
        QFETCH(QString, guest);
        QFETCH(QString, expected);
        QCOMPARE(soloPlayerName(signedIn, account, menuName, guest), expected);
    }

    // --- guest card -----------------------------------------------------------------------

    void anotherNameReplacesTheDrawnName()
    {
        auto m = menu();
        const QString before = m->menuName();
        auto *reroll = m->findChild<QToolButton *>("rerollButton");
        QVERIFY(reroll);
        QCOMPARE(reroll->toolTip(), QStringLiteral("Another name"));
        // After the click the menu, the guest identity and the store must all agree on one name,
        // or the next start would show a different one.
        reroll->click();
        const QString now = localGuestName();
        QCOMPARE(m->menuName(), now);
        QCOMPARE(Preferences().getString("guest_name"), std::optional<QString>(now));
        QTRY_COMPARE(m->findChild<QLabel *>("cardTitle")->text(), QStringLiteral("Playing as guest (") + now + ")");
        Q_UNUSED(before);
    }

    void anotherNameKeepsABroughtName()
    {
        // This name was not drawn, so drawing another must leave it alone.
        Preferences().setString("online_name", "Zenobia");
        auto m = menu();
        // Called directly instead of through the button, so the rule is tested whether or not the
        // card offers the button for such a name.
        m->_rerollName();
        QCOMPARE(m->menuName(), QStringLiteral("Zenobia"));
    }

    // --- layout and back ------------------------------------------------------------------

    void layoutFollowsTheWindow_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("wide");
        // Both dimensions count: 800 × 500 is wide enough but too low, and 700 × 800 is high
        // enough but too narrow. Both fall back to one column.
        QTest::newRow("1280 × 800") << QSize(1280, 800) << true;
        QTest::newRow("760 × 560") << QSize(760, 560) << true;
        QTest::newRow("800 × 500") << QSize(800, 500) << false;
        QTest::newRow("700 × 800") << QSize(700, 800) << false;
    }
    void layoutFollowsTheWindow()
    {
        QFETCH(QSize, size);
        QFETCH(bool, wide);
        auto m = menu();
        m->resize(size);
        m->show();
        QVERIFY(QTest::qWaitForWindowExposed(m.get()));
        QCOMPARE(m->wideLayout(), wide);
        auto *branding = m->findChild<QWidget *>("branding");
        auto *actions = m->findChild<QWidget *>("actions");
        // The two blocks can have different parents, so their corners are converted to the menu's
        // coordinates before they are compared.
        const QPoint b = branding->mapTo(m.get(), QPoint(0, 0));
        const QPoint a = actions->mapTo(m.get(), QPoint(0, 0));
        if (wide)
            QVERIFY(a.x() > b.x() + branding->width() / 2); // side by side
        else
            QVERIFY(a.y() > b.y() + branding->height() - 1); // one column
        // Switching back and forth keeps every block.
        m->resize(wide ? QSize(800, 500) : QSize(1280, 800));
        // Checked without waiting: the layout has to switch during the resize itself.
        QCOMPARE(m->wideLayout(), !wide);
        // Switching rearranges the existing widgets, so none may be lost or left hidden on the
        // way.
        QVERIFY(m->findChild<QWidget *>("howToPlayText"));
        QVERIFY(m->findChild<QWidget *>("soloButton")->isVisibleTo(m.get()));
    }

    void backClosesThePanelFirst()
    {
        Navigator nav;
        auto *m = new MainMenu(nullptr, routes());
        nav.push(m);
        // Counts the requests to leave the program; it must stay at zero until the player
        // confirms.
        QSignalSpy leave(&nav, &Navigator::leaveRequested);
        m->findChild<QPushButton *>("soloButton")->click();
        QVERIFY(m->soloOpen());
        QCOMPARE(m->findChild<QPushButton *>("soloButton")->text(), QStringLiteral("START"));
        // The key goes to the navigator, which offers the back action to the page on top. The menu
        // uses it up to close its panel, so no question appears yet.
        QTest::keyClick(&nav, Qt::Key_Escape);
        QVERIFY(!m->soloOpen());
        QCOMPARE(leave.count(), 0);
        QCOMPARE(m->findChild<QPushButton *>("soloButton")->text(), QStringLiteral("SINGLE PLAYER"));

        // With the panel closed, the back action asks first; saying no stays in the game.
        QTest::keyClick(&nav, Qt::Key_Escape);
        QCOMPARE(leave.count(), 0);
        auto *ask = nav.findChild<LeaveGameDialog *>(QStringLiteral("quitDialog"));
        QVERIFY(ask);
        // The question is a widget inside the navigator, not a window of its own.
        QVERIFY(!ask->isWindow());
        QCOMPARE(ask->findChild<DialogTitle *>()->text(), QStringLiteral("Quit Tessalor?"));
        nav.back(); // asked twice: still one question
        QCOMPARE(nav.findChildren<LeaveGameDialog *>().size(), 1);
        // Escape in the question means no: it goes away without a request to leave.
        QTest::keyClick(ask, Qt::Key_Escape);
        QCOMPARE(leave.count(), 0);
        // The dialog is removed later by the event loop, so its disappearance has to be waited
        // for; otherwise the next search could find the old one.
        QTRY_VERIFY(!nav.findChild<LeaveGameDialog *>());

        // A refused question must not block the next one: going back again asks afresh.
        nav.back();
        ask = nav.findChild<LeaveGameDialog *>(QStringLiteral("quitDialog"));
        QVERIFY(ask);
        QCOMPARE(ask->findChild<QPushButton *>(QStringLiteral("leaveButton"))->text(), QStringLiteral("Quit"));
        ask->findChild<QPushButton *>(QStringLiteral("leaveButton"))->click();
        QCOMPARE(leave.count(), 1);
    }

    void unavailableScreensAreDisabledWithAReason()
    {
        auto m = menu();
        // The routes used here lead only to a solo match, so each of these must be off and say why
        // in its tooltip, not simply ignore clicks.
        for (const char *name : {"onlineButton", "leaderboardButton", "signInButton"}) {
            auto *b = m->findChild<QAbstractButton *>(name);
            QVERIFY2(b, name);
            QVERIFY2(!b->isEnabled(), name);
            QVERIFY2(b->toolTip().contains(QStringLiteral("not available yet")), name);
        }
        auto *settings = m->findChild<QToolButton *>("settingsButton");
        QVERIFY(!settings->isEnabled());
    }

    void settingsRouteReadsTheFlagsBack()
    {
        MainMenu::Routes r = routes();
        bool gotInventory = false;
        // The route receives the menu's current flags, so the page can start from them. The
        // inventory flag is on by default, so a true here shows that it was really passed.
        r.settings = [&](Account &, bool inventory, bool) {
            gotInventory = inventory;
            return new ClosingPage;
        };
        Navigator nav;
        auto *m = new MainMenu(nullptr, r);
        nav.push(m);
        auto *settings = m->findChild<QToolButton *>("settingsButton");
        // Giving the menu a settings route is all it takes to enable the button, the opposite of
        // the test above.
        QVERIFY(settings->isEnabled());
        QCOMPARE(settings->toolTip(), QStringLiteral("Settings"));
        settings->click();
        QVERIFY(gotInventory);
        QCOMPARE(nav.depth(), 2);
        // Plays the part of the settings page, which changes the store while the menu below still
        // holds the old values.
        Preferences().setBool("boost_inventory", false);
        Preferences().setBool("direction_pad", true);
        // Returning to the menu must make it read the flags again; the checks follow at once, so
        // this can't be left to a later event.
        nav.back();
        QCOMPARE(nav.depth(), 1);
        QCOMPARE(m->boostInventory(), false);
        QCOMPARE(m->directionPad(), true);
    }

    // --- navigator and notice -------------------------------------------------------------

    void navigatorPushPop()
    {
        Navigator nav;
        auto *root = new QWidget;
        nav.push(root);
        int closedCalls = 0;
        auto *a = new QWidget;
        auto *b = new ClosingPage;
        // Becomes null when the page is destroyed, so the test can watch the deletion without
        // touching freed memory.
        QPointer<QWidget> watchA(a);
        // The callback belongs to this page and runs when the page is taken off.
        nav.push(a, [&] { ++closedCalls; });
        nav.push(b);
        QCOMPARE(nav.depth(), 3);
        QCOMPARE(nav.currentWidget(), b);
        // Popping a page in the middle also removes those above it, so the depth falls from 3 to
        // 1.
        nav.pop(a); // a and everything above it
        QCOMPARE(nav.depth(), 1);
        QCOMPARE(nav.top(), root);
        QCOMPARE(closedCalls, 1);
        // The removed page is deleted by the navigator, but possibly only once the event loop
        // runs, hence the wait.
        QTRY_VERIFY(!watchA);
        nav.pop(); // the bottom page stays
        QCOMPARE(nav.depth(), 1);
    }

    void noticeShowsForItsTime()
    {
        QWidget window;
        window.resize(400, 300);
        // 150 ms instead of the default keeps the test short while still letting it see the notice
        // both up and gone.
        Notice notice(&window, 150);
        window.show();
        notice.showText(QStringLiteral("Couldn't save — please try again"));
        QVERIFY(notice.showing());
        QCOMPARE(notice.text(), QStringLiteral("Couldn't save — please try again"));
        // The notice must lie wholly within the window and in its lower half.
        QVERIFY(notice.geometry().bottom() < window.height());
        QVERIFY(notice.geometry().top() > window.height() / 2);
        QTRY_VERIFY(!notice.showing());
        QCOMPARE(Notice::kDefaultMs, 4000);
    }

    void failedWriteIsReported()
    {
        Navigator nav;
        nav.resize(900, 700);
        auto *m = new MainMenu(nullptr, routes());
        nav.push(m);
        nav.show();
        // A store that cannot be written: its path is a directory.
        Preferences::setDefaultFilePath(m_dir.path());
        m->findChild<QToolButton *>("botsPlus")->click();
        // The notice belongs to the navigator, so the page's failed write has to be passed on to
        // it, and within the click itself, as nothing is waited for.
        QVERIFY(nav.notice()->showing());
        QCOMPARE(nav.notice()->text(), QStringLiteral("Couldn't save — please try again"));
    }
};

// Supplies main() with a QApplication and runs the slots. The .moc file included after it is
// needed because classes with Q_OBJECT are defined in this source file and not in a header.
QTEST_MAIN(TestMainMenu)
#include "test_main_menu.moc"

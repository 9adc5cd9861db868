// The players panel under the pointer: a tap opens the player that was under it when it went
// down even if the standings changed before it came up, and the rows hold their order while the
// pointer is over the panel.
#include "app/hud/players_panel.h"

#include <QApplication>
#include <QEnterEvent>
#include <QSignalSpy>
#include <QtTest>

using namespace tessalor;

namespace {

PlayersTable table(std::initializer_list<const char *> keys)
{
    PlayersTable t;
    for (const char *k : keys)
        t.rows.push_back({.key = k, .name = QString::fromLatin1(k), .colour = Qt::red, .tappable = true, .figure = QStringLiteral("1.0%"), .kills = {}});
    return t;
}

std::vector<std::string> order(const PlayersPanel &panel)
{
    std::vector<std::string> out;
    for (const PlayerRow &r : panel.rows())
        out.push_back(r.key);
    return out;
}

void enter(PlayersPanel &panel)
{
    QEnterEvent e(QPointF(5, 5), QPointF(5, 5), panel.mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(&panel, &e);
}

void leave(PlayersPanel &panel)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(&panel, &e);
}

} // namespace

class TestPlayersPanel : public QObject {
    Q_OBJECT

private slots:
    void aTapOpensThePlayerUnderThePress()
    {
        PlayersPanel panel;
        panel.setTable(table({"ann", "bo", "cy"}));
        panel.resize(panel.sizeHint());
        panel.show();
        QSignalSpy tapped(&panel, &PlayersPanel::rowTapped);
        const QPoint firstRow(20, PlayersPanel::kRowHeight / 2);
        QTest::mousePress(&panel, Qt::LeftButton, {}, firstRow);
        panel.setTable(table({"bo", "ann", "cy"})); // the standings change under the finger
        QTest::mouseRelease(&panel, Qt::LeftButton, {}, firstRow);
        QCOMPARE(tapped.count(), 1);
        QCOMPARE(tapped.front().front().value<std::string>(), std::string("ann"));
    }

    void rowsHoldStillUnderThePointer()
    {
        PlayersPanel panel;
        panel.setTable(table({"ann", "bo", "cy"}));
        enter(panel);
        panel.setTable(table({"cy", "ann", "bo"}));
        QCOMPARE(order(panel), (std::vector<std::string>{"ann", "bo", "cy"}));
        panel.setTable(table({"cy", "dee", "ann"})); // bo left, dee came: new rows go last
        QCOMPARE(order(panel), (std::vector<std::string>{"ann", "cy", "dee"}));
        leave(panel);
        QCOMPARE(order(panel), (std::vector<std::string>{"cy", "dee", "ann"}));
    }
};

QTEST_MAIN(TestPlayersPanel)
#include "test_players_panel.moc"

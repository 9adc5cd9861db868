/*
 * Turns the outcome of a match into wording and shows it as a centred card on a dimmed layer. The
 * free functions build no widgets: two read a HexaGame, two only make strings, and the constructor
 * takes plain values, so the card can be shown without a HexaGame at hand. The constructor builds
 * the labels and buttons once and settles the card's size; after that a resize merely moves the
 * card. The buttons just forward their clicks as signals, so taking the overlay away is left to
 * whoever listens.
 */
#include "app/hud/game_over_overlay.h"

#include "app/hud/app_theme.h"
#include "app/hud/hex_button.h"
#include "match/game_model.h"

#include <QHBoxLayout>
#include <QLabel>

#include "app/hud/plain_text.h"
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace tessalor {

QString formatDuration(double seconds)
{
    // Rounding comes before the split so that a carry runs through all units: 3599.6 becomes 3600
    // and gives "1:00:00", where splitting first could show 60 seconds.
    const long long s = std::llround(seconds); // halves away from zero
    const long long h = s / 3600;
    // For 3729 the remainder after one hour is 129, which gives 2 minutes; 3729 % 60 gives the 9
    // seconds.
    const long long m = (s % 3600) / 60;
    const long long r = s % 60;
    // Pads with a zero to two digits, 9 giving "09". The leading unit is printed without it, so 7
    // seconds read "0:07" and not "00:07".
    const auto two = [](long long v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (h < 1)
        return QStringLiteral("%1:%2").arg(m).arg(two(r));
    return QStringLiteral("%1:%2:%3").arg(h).arg(two(m), two(r));
}

QString victoryMessage(std::optional<GameMode> mode, bool won, const std::optional<QString> &winner)
{
    // Settles the ending without a winner first, so from here on a loss has a winner and w is set
    // from it. The test is for presence: an empty name still counts as a winner, as it does for
    // the card's title.
    if (!won && !winner)
        return QStringLiteral("No one made it out — the arena stands empty.");
    const QString w = winner.value_or(QString());
    if (!mode)
        return won ? QStringLiteral("You out-conquered every rival and own the map!")
                   : w + QStringLiteral(" was the last one standing.");
    // There is no default case, so the compiler can warn when a new GameMode has no lines here.
    switch (*mode) {
    case GameMode::conquest:
        return won ? QStringLiteral("You out-conquered every rival and own the map!")
                   : w + QStringLiteral(" conquered the arena.");
    case GameMode::elimination:
        return won ? QStringLiteral("One life, no mistakes — you eliminated all rivals!")
                   : w + QStringLiteral(" was the last one standing.");
    case GameMode::captureFlag:
        return won ? QStringLiteral("You captured every rival flag and reign supreme!")
                   : w + QStringLiteral(" captured the last flag and claimed the arena.");
    case GameMode::floorIsLava:
        return won ? QStringLiteral("All your rivals drank the lava. You alone remain on solid ground!")
                   : w + QStringLiteral(" found the last safe ground. The lava took the rest.");
    case GameMode::kingOfHill:
        return won ? QStringLiteral("You held the crown to the last second. Long may you reign!")
                   : w + QStringLiteral(" held the crown and took the throne.");
    case GameMode::nomad:
        return won ? QStringLiteral("No land, no mercy — you out-hunted them all!")
                   : w + QStringLiteral(" hunted their way to the kill target.");
    }
    // Reached only when the value matches none of the cases; the card's message is then empty.
    return {};
}

bool humanWon(const HexaGame &match)
{
    // By id, not by name: a bot may carry the player's own name.
    const Player *human = match.human();
    // A negative winnerId is not a win whatever the human's id, and a match without a human player
    // gives false.
    return human && match.winnerId >= 0 && match.winnerId == human->id;
}

// Expects a finished match, since the duration is simply the time elapsed at the moment of the
// call.
GameOverDetails soloGameOverDetails(const HexaGame &match)
{
    GameOverDetails details;
    details.duration = match.elapsed;
    details.playAgain = true;
    const Player *human = match.human();
    // The cause is left out on a win, even if a deathCause is set. A match that nobody won counts
    // as not won, so there the cause is passed on too.
    if (!humanWon(match) && human && human->deathCause)
        details.cause = *human->deathCause;
    return details;
}

namespace {

// Makes one centred line of the card. The name becomes the object name, by which the label can be
// found with findChild.
QLabel *makeLabel(const QString &text, QWidget *parent, int px, bool bold, QColor colour, const char *name)
{
    auto *l = new QLabel(parent);
    setPlainText(l, text); // a winner's name may come from a server
    l->setObjectName(QLatin1String(name));
    QFont f = l->font();
    f.setPixelSize(px);
    f.setBold(bold);
    l->setFont(f);
    l->setAlignment(Qt::AlignHCenter);
    // Wrapping lets a long message grow downwards instead of forcing the card wider.
    l->setWordWrap(true);
    // The palette is copied, changed and set back because a widget hands out its palette
    // read-only; the font above goes the same way.
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    return l;
}

class Card : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(QColor::fromRgba(theme::kCardEdge), 1.0));
        p.setBrush(QColor::fromRgba(theme::kSurface));
        // The half pixel inset puts the 1 px pen on pixel centres, so the edge stays sharp and
        // none of it falls outside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    }
};

} // namespace

GameOverOverlay::GameOverOverlay(std::optional<GameMode> mode, bool won, const std::optional<QString> &winner,
                                 const GameOverDetails &details, QWidget *parent)
    : DimLayer(parent), m_won(won)
{
    setObjectName(QStringLiteral("gameOverOverlay"));
    const QColor red = QColor::fromRgba(theme::kAccent);
    const QColor text = QColor::fromRgba(theme::kText);
    char16_t glyph = theme::icon::flag;
    QColor colour = QColor::fromRgba(theme::kMuted);
    QString title = QStringLiteral("Game Over");
    // The order decides the look: a win needs no winner's name, a name without a win is a defeat,
    // and with neither the flag and "Game Over" set above remain.
    if (won) {
        glyph = theme::icon::emojiEvents;
        colour = QColor::fromRgba(theme::kGold);
        title = QStringLiteral("Victory!");
    } else if (winner) {
        glyph = theme::icon::close;
        colour = red;
        title = QStringLiteral("Defeat");
    }

    m_card = new Card(this);
    m_card->setObjectName(QStringLiteral("gameOverCard"));
    auto *col = new QVBoxLayout(m_card);
    col->setContentsMargins(36, 28, 36, 28);
    col->setSpacing(10);

    auto *icon = new QLabel(theme::iconText(glyph), m_card);
    icon->setFont(theme::iconFont(64));
    icon->setAlignment(Qt::AlignHCenter);
    QPalette iconPal = icon->palette();
    iconPal.setColor(QPalette::WindowText, colour);
    icon->setPalette(iconPal);
    col->addWidget(icon);

    m_title = makeLabel(title, m_card, 30, true, colour, "gameOverTitle");
    col->addWidget(m_title);
    m_message = makeLabel(victoryMessage(mode, won, winner), m_card, 15, false, text, "gameOverMessage");
    col->addWidget(m_message);
    // Each optional line gets a label only when its value is present, so a missing one leaves no
    // gap in the column.
    if (details.duration)
        col->addWidget(makeLabel(QStringLiteral("Match duration: ") + formatDuration(*details.duration), m_card, 14,
                                 false, QColor::fromRgba(theme::kTextDim), "gameOverDuration"));
    if (details.cause)
        col->addWidget(makeLabel(QStringLiteral("Cause: ") + *details.cause, m_card, 14, false, red, "gameOverCause"));

    col->addSpacing(8);
    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    // Two buttons share the row; "Menu" alone keeps its natural width, centred.
    if (!details.playAgain)
        row->addStretch(1);
    if (details.playAgain) {
        auto *again = new HexButton(QStringLiteral("Play Again"), m_card);
        again->setObjectName(QStringLiteral("playAgainButton"));
        again->setIcon(theme::icon::refresh);
        again->setFillColor(red);
        again->setBorder(HexagonButtonBorder(BorderSide{QColor::fromRgba(theme::kOutline), 1.0}));
        connect(again, &QPushButton::clicked, this, &GameOverOverlay::playAgain);
        row->addWidget(again);
    }
    auto *menuButton = new HexButton(QStringLiteral("Menu"), m_card);
    menuButton->setObjectName(QStringLiteral("menuButton"));
    menuButton->setIcon(theme::icon::home);
    menuButton->setFillColor(QColor::fromRgba(theme::kSurfaceHigh));
    menuButton->setBorder(HexagonButtonBorder(BorderSide{QColor::fromRgba(theme::kOutline), 1.0}));
    connect(menuButton, &QPushButton::clicked, this, &GameOverOverlay::menu);
    row->addWidget(menuButton);
    if (!details.playAgain)
        row->addStretch(1);
    col->addLayout(row);

    // The width is at least 500 and grows if the content asks for more. It is fixed before
    // adjustSize() so that the height is taken for the final width; resizeEvent relies on this
    // size.
    m_card->setFixedWidth(std::max(500, m_card->sizeHint().width()));
    m_card->adjustSize();
}

QString GameOverOverlay::title() const { return m_title->text(); }
QString GameOverOverlay::message() const { return m_message->text(); }

void GameOverOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QSize s = m_card->size();
    // Centres the card: 800 px of overlay and a 500 px card give x = 150. On an overlay narrower
    // than the card x turns negative, 400 px giving -50, and both sides are cut equally.
    m_card->move((width() - s.width()) / 2, (height() - s.height()) / 2);
}

} // namespace tessalor

/*
 * Turns the state of a match into sorted score rows and shows them as one cached picture.
 * scoreRows reads the game, setRows trims the list to the row limit, and _render lays out and
 * draws what is left into m_cache, which paintEvent copies to the screen. The untrimmed list stays
 * in m_allRows, so a new row limit can trim afresh. The size hint comes out of the rendering, so
 * the panel's size follows its content.
 */
#include "app/hud/players_panel.h"

#include "app/hud/app_theme.h"
#include "match/game_model.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tessalor {

namespace {

constexpr int kDot = 10;
constexpr int kGap = 8;
constexpr int kScoreGap = 14;

QFont rowFont(const QFont &base, bool bold)
{
    QFont f = base;
    f.setPixelSize(13);
    f.setBold(bold);
    return f;
}

// Bold names are wider, so _render must measure and draw a name with this same font; the name
// column would otherwise come out too narrow for the human's row.
QFont nameFont(const QFont &base, const ScoreRow &row)
{
    QFont f = rowFont(base, row.isHuman);
    f.setStrikeOut(row.out);
    return f;
}

} // namespace

std::vector<ScoreRow> scoreRows(const HexaGame &match)
{
    const std::int64_t cells = match.board.cols * match.board.rows;
    std::vector<ScoreRow> rows;
    rows.reserve(match.players.size());
    for (const Player &p : match.players) {
        ScoreRow r;
        r.name = p.name;
        r.colour = QColor::fromRgba(p.color);
        // An empty board scores 0 instead of dividing by zero. Otherwise 50 of 400 cells gives
        // 12.5.
        r.territoryPct = cells > 0 ? static_cast<double>(match.board.countTerritory(p.id)) / static_cast<double>(cells) * 100.0 : 0.0;
        r.kills = p.kills;
        r.alive = p.alive;
        r.out = p.eliminated;
        r.isHuman = p.isHuman;
        rows.push_back(std::move(r));
    }
    if (match.mode() == GameMode::nomad)
        std::stable_sort(rows.begin(), rows.end(), [](const ScoreRow &a, const ScoreRow &b) { return a.kills > b.kills; });
    else
        std::stable_sort(rows.begin(), rows.end(),
                         [](const ScoreRow &a, const ScoreRow &b) { return a.territoryPct > b.territoryPct; });
    return rows;
}

Leaderboard::Leaderboard(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("leaderboard"));
    // A fixed policy makes a layout use exactly sizeHint(), which is the size found by the last
    // _render().
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString Leaderboard::scoreText(const ScoreRow &row, bool nomad, std::int64_t killTarget)
{
    if (nomad)
        return QStringLiteral("☠%1/%2").arg(row.kills).arg(killTarget);
    return QString::number(row.territoryPct, 'f', 1) + QLatin1Char('%');
}

QString Leaderboard::killsText(const ScoreRow &row, bool nomad)
{
    if (nomad || row.kills <= 0)
        return {};
    return QStringLiteral("☠%1").arg(row.kills);
}

QString Leaderboard::nameText(const ScoreRow &row)
{
    return row.out ? row.name + QStringLiteral(" (OUT)") : row.name;
}

void Leaderboard::setMaxRows(int rows)
{
    // The lower bound of 1 matters: setRows writes to index shown - 1.
    rows = std::clamp(rows, 1, kMaxRows);
    if (rows == m_maxRows)
        return;
    m_maxRows = rows;
    // The rows parameter is taken by value, so setRows works on a copy and can reassign m_allRows
    // meanwhile.
    setRows(m_allRows, m_nomad, m_killTarget);
}

void Leaderboard::setRows(std::vector<ScoreRow> rows, bool nomad, std::int64_t killTarget)
{
    // Stored before trimming and before the early return, so setMaxRows has the full list to work
    // from.
    m_allRows = rows;
    const auto shown = static_cast<std::size_t>(m_maxRows);
    if (rows.size() > shown) {
        const auto human = std::find_if(rows.begin(), rows.end(), [](const ScoreRow &r) { return r.isHuman; });
        // With 10 rows shown and the human at index 12, the human's row overwrites index 9 and the
        // row that stood there is dropped. This has to come before resize(), which destroys index
        // 12.
        if (human != rows.end() && std::size_t(human - rows.begin()) >= shown)
            rows[shown - 1] = *human;
        rows.resize(shown);
    }
    // The null check lets the first call render even when an empty list and default settings match
    // the initial members.
    if (rows == m_rows && nomad == m_nomad && killTarget == m_killTarget && !m_cache.isNull())
        return;
    m_rows = std::move(rows);
    m_nomad = nomad;
    m_killTarget = killTarget;
    _render();
}

// Lays the rows out once into a picture; the column takes its natural width.
void Leaderboard::_render()
{
    double nameW = 0;
    double scoreW = 0;
    for (const ScoreRow &r : m_rows) {
        nameW = std::max(nameW, QFontMetricsF(nameFont(font(), r)).horizontalAdvance(nameText(r)));
        const QFontMetricsF fm(rowFont(font(), false));
        double w = fm.horizontalAdvance(scoreText(r, m_nomad, m_killTarget));
        const QString kills = killsText(r, m_nomad);
        // The 6 is the gap before the kills; the drawing loop below must use the same value or the
        // columns no longer fit.
        if (!kills.isEmpty())
            w += 6 + fm.horizontalAdvance(kills);
        scoreW = std::max(scoreW, w);
    }
    // A name column of 100 and a score column of 40 give 2 + 10 + 8 + 100 + 14 + 40 + 2 = 176.
    const int width = static_cast<int>(std::ceil(2 + kDot + kGap + nameW + kScoreGap + scoreW + 2));
    // An empty list still gets the height of one row, 22, so the picture is not null.
    const int height = std::max<int>(kRowHeight, static_cast<int>(m_rows.size()) * kRowHeight);
    const QSize natural(width, height);

    const qreal dpr = devicePixelRatioF();
    m_cache = QPixmap((QSizeF(natural) * dpr).toSize());
    m_cache.setDevicePixelRatio(dpr);
    m_cache.fill(Qt::transparent);

    QPainter p(&m_cache);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const QColor text = QColor::fromRgba(theme::kText);
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const ScoreRow &r = m_rows[i];
        const double y = static_cast<double>(i) * kRowHeight;
        const QRectF line(0, y, width, kRowHeight);

        const QRectF dot(2, line.center().y() - kDot / 2.0, kDot, kDot);
        p.setBrush(r.colour);
        p.setPen(r.isHuman ? QPen(Qt::white, 1.5) : QPen(Qt::NoPen));
        p.drawEllipse(dot);

        const bool dead = !r.alive && !r.out; // waiting to respawn
        QColor nameColour = text;
        if (r.out)
            nameColour.setAlphaF(0.38f);
        else if (dead)
            nameColour.setAlphaF(0.55f);
        p.setPen(nameColour);
        p.setFont(nameFont(font(), r));
        p.drawText(QRectF(2 + kDot + kGap, y, nameW + 1, kRowHeight), Qt::AlignVCenter | Qt::AlignLeft, nameText(r));

        QColor scoreColour = text;
        if (!r.alive)
            scoreColour.setAlphaF(0.55f);
        p.setFont(rowFont(font(), false));
        const QFontMetricsF fm(p.font());
        const QString score = scoreText(r, m_nomad, m_killTarget);
        const QString kills = killsText(r, m_nomad);
        const double killsW = kills.isEmpty() ? 0.0 : 6 + fm.horizontalAdvance(kills);
        // The score ends where the kills begin: at width 176 with killsW 26 that is 148. Without
        // kills it ends at 174, the right margin.
        const double scoreRight = width - 2 - killsW;
        p.setPen(scoreColour);
        p.drawText(QRectF(0, y, scoreRight, kRowHeight), Qt::AlignVCenter | Qt::AlignRight, score);
        if (!kills.isEmpty()) {
            p.setPen(QColor::fromRgba(kAccentRed));
            p.drawText(QRectF(scoreRight, y, killsW, kRowHeight), Qt::AlignVCenter | Qt::AlignRight, kills);
        }
    }
    p.end();

    // The layout is asked to run again just when the size differs; new scores of the same width
    // need no more than a repaint.
    if (natural != m_natural) {
        m_natural = natural;
        updateGeometry();
    }
    update();
}

void Leaderboard::paintEvent(QPaintEvent *)
{
    if (m_cache.isNull())
        return;
    QPainter p(this);
    p.drawPixmap(0, 0, m_cache);
}

} // namespace tessalor

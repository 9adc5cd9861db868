/*
 * Turns the table it is fed into a picture and presses on that picture into taps on a player. A
 * new table, a new row limit and the pointer leaving lead to _show(), which derives m_shown from
 * m_table by ordering and cutting the rows. _render() lays m_shown out into m_cache, and painting
 * only copies that pixmap. Hit tests read m_shown as well, so a press finds the row that was last
 * laid out. Pressing remembers the player's key rather than a row number, because rows may move
 * before the release.
 */
#include "app/hud/players_panel.h"

#include "app/hud/app_theme.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tessalor {

namespace {

constexpr int kDot = 10;
constexpr int kGap = 8;
constexpr int kScoreGap = 14;
constexpr int kKillsGap = 6;
constexpr int kMarkWidth = 16;
// Left edge of the names: 2 of margin, 10 of dot and 8 of gap make 20 pixels.
constexpr int kNameLeft = 2 + kDot + kGap;
constexpr char16_t kHourglass = 0xe88b; // hourglass_empty
constexpr char16_t kMoreHoriz = 0xe5d3; // more_horiz

// Sized in pixels, like the fixed row height, so the text keeps its proportion to the row whatever
// size the widget's font has.
QFont rowFont(const QFont &base, bool bold)
{
    QFont f = base;
    f.setPixelSize(13);
    f.setBold(bold);
    return f;
}

QFont nameFont(const QFont &base, const PlayerRow &row)
{
    QFont f = rowFont(base, row.own);
    f.setStrikeOut(row.out);
    return f;
}

// No value for `none` lets _render() skip the mark and leave its width to the name.
std::optional<std::pair<char16_t, QColor>> markGlyph(AllianceMark mark)
{
    switch (mark) {
    case AllianceMark::allied: return {{theme::icon::handshake, QColor::fromRgba(theme::kBoosterGreen)}};
    case AllianceMark::theyAsk: return {{theme::icon::handshake, QColor::fromRgba(theme::kGold)}};
    case AllianceMark::waiting: return {{kHourglass, QColor::fromRgba(theme::kFaint)}};
    case AllianceMark::more: return {{kMoreHoriz, QColor::fromRgba(theme::kFaint)}};
    case AllianceMark::none: break;
    }
    return std::nullopt;
}

} // namespace

QString PlayersTable::moreBotsText() const
{
    return hiddenBots > 0 ? QStringLiteral("+%1 more bots").arg(hiddenBots) : QString();
}

PlayersPanel::PlayersPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("playersPanel"));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The addition must stay a suffix: _render() finds it again by skipping as many characters as
// row.name has.
QString PlayersPanel::nameText(const PlayerRow &row)
{
    return row.out ? row.name + QStringLiteral(" (OUT)") : row.name;
}

void PlayersPanel::setTable(PlayersTable table)
{
    m_table = std::move(table);
    _show();
}

void PlayersPanel::setMaxRows(int rows)
{
    // _show() writes to index limit - 1, which would wrap around with a limit of 0.
    rows = std::max(rows, 1);
    if (rows == m_maxRows)
        return;
    m_maxRows = rows;
    _show();
}

void PlayersPanel::setFixedColumnWidth(std::optional<int> width)
{
    if (width == m_fixedWidth)
        return;
    m_fixedWidth = width;
    m_cache = QPixmap();
    // The choice of rows does not depend on the width, so only the layout is redone.
    _render();
}

void PlayersPanel::_show()
{
    // A copy, so that m_table keeps every row in the order given, ready for a larger limit or for
    // the pointer leaving.
    PlayersTable shown = m_table;
    // While the pointer is over the panel the rows keep the order they had, so that the row
    // under it stays the player it shows; they sort again when it leaves.
    if (m_hovered && !m_shown.rows.empty()) {
        // First the players already shown, in their old places but with their new data, then the
        // others in table order. With A, B, C shown and a table of B, D, A, C this gives A, B, C,
        // D.
        std::vector<PlayerRow> ordered;
        ordered.reserve(shown.rows.size());
        for (const PlayerRow &was : m_shown.rows) {
            const auto it = std::find_if(shown.rows.begin(), shown.rows.end(),
                                         [&](const PlayerRow &r) { return !r.key.empty() && r.key == was.key; });
            if (it != shown.rows.end())
                ordered.push_back(*it);
        }
        for (const PlayerRow &r : shown.rows) {
            // Rows without a key cannot be matched, so each of them is appended here.
            if (std::none_of(ordered.begin(), ordered.end(), [&](const PlayerRow &o) { return !o.key.empty() && o.key == r.key; }))
                ordered.push_back(r);
        }
        // Repeated keys can make the merged list shorter than the table; the table's own order
        // then stands, so that no row is lost.
        if (ordered.size() == shown.rows.size())
            shown.rows = std::move(ordered);
    }
    const auto limit = static_cast<std::size_t>(m_maxRows);
    if (shown.rows.size() > limit) {
        // With a limit of 10 and the own row at index 12, it is copied over index 9 before the
        // cut, and the player who stood tenth is not shown.
        const auto own = std::find_if(shown.rows.begin(), shown.rows.end(), [](const PlayerRow &r) { return r.own; });
        if (own != shown.rows.end() && std::size_t(own - shown.rows.begin()) >= limit)
            shown.rows[limit - 1] = *own;
        shown.rows.resize(limit);
    }
    // An empty first table equals the initial m_shown, so the null picture is what makes it render
    // anyway.
    if (shown == m_shown && !m_cache.isNull())
        return;
    m_shown = std::move(shown);
    _render();
}

// Lays the rows out once into a picture: dot, name, alliance mark, the figures
// right-aligned with the kills after them.
void PlayersPanel::_render()
{
    const QFont figureFont = rowFont(font(), false);
    const QFontMetricsF fm(figureFont);
    double nameW = 0;
    double scoreW = 0;
    bool marks = false;
    for (const PlayerRow &r : m_shown.rows) {
        // Measured in the row's own font, since the bold own name is wider than the same text in
        // regular weight.
        nameW = std::max(nameW, QFontMetricsF(nameFont(font(), r)).horizontalAdvance(nameText(r)));
        double w = fm.horizontalAdvance(r.figure);
        if (!r.kills.isEmpty())
            w += kKillsGap + fm.horizontalAdvance(r.kills);
        scoreW = std::max(scoreW, w);
        marks = marks || r.mark != AllianceMark::none;
    }
    const double markW = marks ? kMarkWidth + 2 : 0;
    // A widest name of 80 and widest score of 40 give 20 + 80 + 14 + 0 + 40 + 2 = 156 pixels; a
    // single mark in any row adds 18 for all.
    const int naturalWidth = static_cast<int>(std::ceil(kNameLeft + nameW + kScoreGap + markW + scoreW + 2));
    const int width = m_fixedWidth.value_or(naturalWidth);
    const int lines = static_cast<int>(m_shown.rows.size()) + (m_shown.hiddenBots > 0 ? 1 : 0);
    // Ten rows and the line for hidden bots make 11 * 22 = 242 pixels; an empty table still takes
    // one row.
    const QSize natural(width, std::max(1, lines) * kRowHeight);

    const qreal dpr = devicePixelRatioF();
    // Allocated in device pixels: 156 x 242 at a ratio of 1.5 becomes 234 x 363. Setting the ratio
    // afterwards lets the drawing below use widget pixels.
    m_cache = QPixmap((QSizeF(natural) * dpr).toSize());
    m_cache.setDevicePixelRatio(dpr);
    // A new pixmap's contents are undefined until it is filled.
    m_cache.fill(Qt::transparent);

    QPainter p(&m_cache);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const QColor text = QColor::fromRgba(theme::kText);
    for (std::size_t i = 0; i < m_shown.rows.size(); ++i) {
        const PlayerRow &r = m_shown.rows[i];
        const double y = static_cast<double>(i) * kRowHeight;
        const QRectF line(0, y, width, kRowHeight);

        const QRectF dot(2, line.center().y() - kDot / 2.0, kDot, kDot);
        p.setBrush(r.colour);
        p.setPen(r.own ? QPen(Qt::white, 1.5) : QPen(Qt::NoPen));
        p.drawEllipse(dot);

        // From the right: kills, figure, mark; the name takes what is left.
        QColor scoreColour = text;
        if (!r.alive)
            scoreColour.setAlphaF(0.55f);
        p.setFont(figureFont);
        const double killsW = r.kills.isEmpty() ? 0.0 : kKillsGap + fm.horizontalAdvance(r.kills);
        // With a width of 156 and kills 16 wide, killsW is 22 and the figure ends at 132; without
        // kills it ends at 154.
        const double scoreRight = width - 2 - killsW;
        p.setPen(scoreColour);
        p.drawText(QRectF(0, y, scoreRight, kRowHeight), Qt::AlignVCenter | Qt::AlignRight, r.figure);
        if (!r.kills.isEmpty()) {
            p.setPen(QColor::fromRgba(theme::kAccent));
            p.drawText(QRectF(scoreRight, y, killsW, kRowHeight), Qt::AlignVCenter | Qt::AlignRight, r.kills);
        }
        // From here on `right` is the limit for the name. Only a row with a mark gives up another
        // 18 pixels, so names in other rows may run further.
        double right = scoreRight - fm.horizontalAdvance(r.figure) - 4;
        if (const auto mark = markGlyph(r.mark)) {
            p.setFont(theme::iconFont(14));
            p.setPen(mark->second);
            p.drawText(QRectF(right - kMarkWidth, y, kMarkWidth, kRowHeight), Qt::AlignCenter,
                       theme::iconText(mark->first));
            right -= kMarkWidth + 2;
        }

        QColor nameColour = text;
        // Tested first, so a player who is both out and not alive gets the fainter shade.
        if (r.out)
            nameColour.setAlphaF(0.38f);
        else if (!r.alive)
            nameColour.setAlphaF(0.55f);
        const QFont nf = nameFont(font(), r);
        const QFontMetricsF nfm(nf);
        p.setPen(nameColour);
        p.setFont(nf);
        // A long name is cut, never the "(OUT)" after it.
        const double room = std::max(0.0, right - kNameLeft);
        // Empty for a player still in. Otherwise its width is reserved before the name is cut:
        // with room for 100 and a suffix of 40, the name gets 60.
        const QString suffix = nameText(r).mid(r.name.size());
        const QString name =
            nfm.elidedText(r.name, Qt::ElideRight, std::max(0.0, room - nfm.horizontalAdvance(suffix))) + suffix;
        p.drawText(QRectF(kNameLeft, y, room + 1, kRowHeight), Qt::AlignVCenter | Qt::AlignLeft, name);
    }
    if (m_shown.hiddenBots > 0) {
        QFont small = rowFont(font(), false);
        small.setPixelSize(12);
        p.setFont(small);
        p.setPen(QColor::fromRgba(theme::kTextDim));
        const double y = static_cast<double>(m_shown.rows.size()) * kRowHeight;
        p.drawText(QRectF(kNameLeft, y, width - kNameLeft, kRowHeight), Qt::AlignVCenter | Qt::AlignLeft,
                   m_shown.moreBotsText());
    }
    p.end();

    // The size policy is fixed, so the layout must hear of a new sizeHint(); a mere change of
    // figures at the same size leaves it alone.
    if (natural != m_natural) {
        m_natural = natural;
        updateGeometry();
    }
    update();
}

void PlayersPanel::paintEvent(QPaintEvent *)
{
    if (m_cache.isNull())
        return;
    QPainter p(this);
    p.drawPixmap(0, 0, m_cache);
}

std::optional<int> PlayersPanel::_rowAt(QPointF pos) const
{
    // Checked before the division, which truncates towards zero and would put a y of -5 in row 0.
    if (!rect().contains(pos.toPoint()))
        return std::nullopt;
    const int row = static_cast<int>(pos.y()) / kRowHeight;
    // A y of 50 is row 2. The line for hidden bots lies past the last row and so belongs to no
    // player.
    if (row < 0 || row >= static_cast<int>(m_shown.rows.size()))
        return std::nullopt;
    return row;
}

// The player is the one under the pointer when it went down, whatever the rows did since.
void PlayersPanel::mousePressEvent(QMouseEvent *event)
{
    m_pressedKey.reset();
    if (const auto row = _rowAt(event->position()); row && m_shown.rows[std::size_t(*row)].tappable)
        m_pressedKey = m_shown.rows[std::size_t(*row)].key;
    event->accept(); // a solid surface: presses do not steer
}

void PlayersPanel::mouseReleaseEvent(QMouseEvent *event)
{
    // Cleared before the signal goes out, so whatever a slot sets off finds no press pending.
    const std::optional<std::string> key = std::exchange(m_pressedKey, std::nullopt);
    // Releasing anywhere on the panel counts, since the row may have moved from under the pointer;
    // releasing outside drops the tap.
    if (key && rect().contains(event->position().toPoint()))
        emit rowTapped(*key);
    event->accept();
}

void PlayersPanel::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    QWidget::enterEvent(event);
}

void PlayersPanel::leaveEvent(QEvent *event)
{
    m_hovered = false;
    QWidget::leaveEvent(event);
    // Must follow the cleared flag: this restores the table's order at once instead of with the
    // next table.
    _show();
}

} // namespace tessalor

#pragma once
// The players panel of both match screens: one row per player (colour dot, name, alliance mark,
// land or kill score, kills), in the order the table gives, and a "+5 more bots" line when bots
// were left out. The screen feeds it a plain table; the panel repaints only when the table differs
// from the one shown and draws from a cached picture in between, so the per-frame repaints of the
// board cost it a single blit.
//
// Names come from other players in online play and are drawn as plain text.

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessalor {

// What the own player and another human have said about an alliance, as the row shows it;
// `more` marks another human whose card a tap opens.
enum class AllianceMark { none, more, allied, theyAsk, waiting };

struct PlayerRow {
    std::string key;        // the player's key, reported when a tappable row is tapped
    QString name;
    QColor colour;
    bool own = false;       // the player at this screen: bold name, ringed dot
    bool alive = true;      // false while waiting to come back
    bool out = false;       // eliminated for good: struck through, "(OUT)"
    bool tappable = false;  // another human: a tap opens the player card
    AllianceMark mark = AllianceMark::none;
    QString figure;         // "12.5%" or "☠3/10"
    QString kills;          // red "☠2" after the figure; empty without kills or with a kill target

    bool operator==(const PlayerRow &) const = default;
};

struct PlayersTable {
    std::vector<PlayerRow> rows;
    std::int64_t hiddenBots = 0;
    // "+5 more bots", empty when every bot is shown.
    QString moreBotsText() const;
    bool operator==(const PlayersTable &) const = default;
};

class PlayersPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxRows = 10;
    static constexpr int kRowHeight = 22;

    explicit PlayersPanel(QWidget *parent = nullptr);

    // Shows at most maxRows() rows; when the own row falls below them, it takes the last place
    // shown. Repaints only when what is shown changes.
    void setTable(PlayersTable table);
    const PlayersTable &table() const { return m_table; }
    // The rows as shown, after the cut to maxRows().
    const std::vector<PlayerRow> &rows() const { return m_shown.rows; }

    // How many rows to show at most (kMaxRows at first, at least 1); a small window shows fewer.
    void setMaxRows(int rows);
    int maxRows() const { return m_maxRows; }
    // A fixed width with names cut to fit it; none: the panel takes the width its rows need.
    void setFixedColumnWidth(std::optional<int> width);

    // "Nero (OUT)" for a player out for good.
    static QString nameText(const PlayerRow &row);

    QSize sizeHint() const override { return m_natural; }

signals:
    void rowTapped(const std::string &key);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void _show();
    void _render();
    std::optional<int> _rowAt(QPointF pos) const;

    PlayersTable m_table;
    PlayersTable m_shown;
    int m_maxRows = kMaxRows;
    std::optional<int> m_fixedWidth;
    QSize m_natural{160, kRowHeight};
    QPixmap m_cache;
    std::optional<std::string> m_pressedKey; // the tappable row's player under the press
    bool m_hovered = false;                  // the pointer is over the panel: the order stays
};

} // namespace tessalor

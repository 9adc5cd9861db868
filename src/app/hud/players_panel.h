#pragma once
// The solo match's players panel: one row per player (colour dot, name, land or kill score),
// ordered by standing. Rebuilt by the screen every sixth tick; it draws from a cached picture in
// between, so the per-frame repaints of the board cost it a single blit.

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

namespace tessalor {

class HexaGame;

struct ScoreRow {
    QString name;
    QColor colour;
    double territoryPct = 0;  // land owned as a share of the board, 0..100
    std::int64_t kills = 0;
    bool alive = true;
    bool out = false;         // eliminated for good
    bool isHuman = false;

    bool operator==(const ScoreRow &o) const = default;
};

// One row per player in list order, then sorted: in Nomad by kills, otherwise by land, most first;
// ties keep the list order.
std::vector<ScoreRow> scoreRows(const HexaGame &match);

class Leaderboard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxRows = 10;
    static constexpr int kRowHeight = 22;
    static constexpr QRgb kAccentRed = 0xFFFF5252;

    explicit Leaderboard(QWidget *parent = nullptr);

    // `nomad`: kill scores ("☠3/10") instead of land ("12.5%"). Shows at most maxRows() rows; when
    // the human's row falls below them, it takes the last place shown.
    void setRows(std::vector<ScoreRow> rows, bool nomad, std::int64_t killTarget);
    // How many rows fit where the panel is shown (1..kMaxRows); a small window shows fewer.
    void setMaxRows(int rows);
    int maxRows() const { return m_maxRows; }
    const std::vector<ScoreRow> &rows() const { return m_rows; }

    // The score column of a row: "☠3/10" in Nomad, else "12.5%". Kills outside Nomad are a
    // separate red "☠2" after it (killsText, empty without kills).
    static QString scoreText(const ScoreRow &row, bool nomad, std::int64_t killTarget);
    static QString killsText(const ScoreRow &row, bool nomad);
    // "Nero (OUT)" for an eliminated player.
    static QString nameText(const ScoreRow &row);

    QSize sizeHint() const override { return m_natural; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _render();

    std::vector<ScoreRow> m_rows;
    std::vector<ScoreRow> m_allRows;
    int m_maxRows = kMaxRows;
    bool m_nomad = false;
    std::int64_t m_killTarget = 0;
    QSize m_natural{160, 24};
    QPixmap m_cache;
};

} // namespace tessalor

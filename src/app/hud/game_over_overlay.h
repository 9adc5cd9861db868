#pragma once
// The card shown over a finished solo match: trophy or cross, "Victory!" or "Defeat", a line about
// how the match ended, its duration and, after a loss, the cause of death; then "Play Again" and
// "Menu".

#include <QString>
#include <QWidget>

#include <optional>

namespace tessalor {

class HexaGame;
class HexButton;
enum class GameMode;

// m:ss below an hour, h:mm:ss from an hour on; seconds rounded half away from zero.
// 7 → "0:07", 750 → "12:30", 3729 → "1:02:09", 59.5 → "1:00".
QString formatDuration(double seconds);

// The card's closing line for a mode, a win or a loss, and the winner's name when known.
QString victoryMessage(GameMode mode, bool won, const std::optional<QString> &winner);
QString victoryMessage(const HexaGame &match, bool won);

// True when the match has a winner and it is the human player itself (a bot of the same name
// winning is a defeat).
bool humanWon(const HexaGame &match);

class GameOverOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kGold = 0xFFFFD54F;

    // Reads the finished match once; the overlay keeps no reference to it.
    explicit GameOverOverlay(const HexaGame &match, QWidget *parent = nullptr);

    bool won() const { return m_won; }
    QWidget *card() const { return m_card; }

signals:
    void playAgain();
    void menu();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    bool m_won = false;
    QWidget *m_card = nullptr;
};

} // namespace tessalor

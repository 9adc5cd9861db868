#pragma once
// The card shown over a finished match, solo or online, on a dimmed layer: trophy and "Victory!",
// cross and "Defeat" when somebody else won, flag and "Game Over" when nobody did; a line about
// how the match ended; for a solo match its duration and, after a loss, the cause of death; then
// "Play Again" where the screen offers it, and "Menu".

#include "app/hud/dim_layer.h"

#include <QString>

#include <optional>

class QLabel;

namespace tessalor {

class HexaGame;
enum class GameMode;

// m:ss below an hour, h:mm:ss from an hour on; seconds rounded half away from zero.
// 7 → "0:07", 750 → "12:30", 3729 → "1:02:09", 59.5 → "1:00".
QString formatDuration(double seconds);

// The card's closing line for a mode (none: a match whose mode is not known, which gets the
// general lines), a win or a loss, and the winner's name when known.
QString victoryMessage(std::optional<GameMode> mode, bool won, const std::optional<QString> &winner);

// True when the match has a winner and it is the human player itself (a bot of the same name
// winning is a defeat).
bool humanWon(const HexaGame &match);

// What a screen adds to the card beyond the result.
struct GameOverDetails {
    std::optional<double> duration; // seconds: "Match duration: 12:30"
    std::optional<QString> cause;   // after a loss: "Cause: …"
    bool playAgain = false;         // offers "Play Again"
};

// The details of a finished solo match: its duration, the human's cause of death, play again.
GameOverDetails soloGameOverDetails(const HexaGame &match);

class GameOverOverlay : public DimLayer {
    Q_OBJECT
public:
    // `winner`: the winner's name, none when nobody won; it may come from a server and is shown
    // as plain text.
    GameOverOverlay(std::optional<GameMode> mode, bool won, const std::optional<QString> &winner,
                    const GameOverDetails &details = {}, QWidget *parent = nullptr);

    bool won() const { return m_won; }
    QWidget *card() const { return m_card; }
    QString title() const;
    QString message() const;

signals:
    void playAgain();
    void menu();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool m_won = false;
    QWidget *m_card = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_message = nullptr;
};

} // namespace tessalor

#pragma once
// "Leave game?" confirmation shared by the match screens (and, with its own title and button, the
// menu's "Quit Tessalor?", the player card's removal question, or with a list of choices its
// report reasons). Answers accepted for the button or a choice; the close button, Escape or a
// click outside reject it. Open it inside the game window with openInWindow() and listen to
// finished(), so the screen keeps its event loop.

#include <QDialog>
#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

class QPushButton;

namespace tessalor {

class LeaveGameDialog : public QDialog {
    Q_OBJECT
public:
    // What the dialog asks. With choices it shows them as rows under the title and message,
    // and no button.
    struct Question {
        QString title;
        QString message;
        QString button;
        QStringList choices;
        std::optional<double> titleSize; // none: the dialogs' default
    };

    // `message`: the consequence shown under the title, e.g. "Your progress in this match will be lost.".
    explicit LeaveGameDialog(const QString &message, QWidget *parent = nullptr);
    // The same confirmation with another title and button, e.g. "Quit Tessalor?" and "Quit".
    LeaveGameDialog(const QString &title, const QString &message, const QString &button, QWidget *parent = nullptr);
    explicit LeaveGameDialog(const Question &question, QWidget *parent = nullptr);

    // The button (null with choices) and the rows of the choices, in order.
    QPushButton *button() const { return m_button; }
    const QList<QPushButton *> &choiceButtons() const { return m_choices; }
    // The index of the choice taken; none before, or when the dialog was closed otherwise.
    std::optional<int> choice() const { return m_choice; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPushButton *m_button = nullptr;
    QList<QPushButton *> m_choices;
    std::optional<int> m_choice;
};

// The match screens' way to ask: "Leave game?" with `message`, opened inside the window of
// `screen` over the dimmed board (see openInWindow). `answered` runs once, with true for
// "Leave" and false for the close button, Escape or a click outside, and never after `screen`
// is gone (the overlay goes with it).
LeaveGameDialog *askToLeave(QWidget *screen, const QString &message, std::function<void(bool leave)> answered);

} // namespace tessalor

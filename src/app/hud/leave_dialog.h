#pragma once
// "Leave game?" confirmation shared by the match screens (and, with its own title and button, the
// menu's "Quit Tessalor?"). Answers accepted for the button; the close button, Escape or a click
// outside reject it. Open it inside the game window with openInWindow() and listen to finished(),
// so the screen keeps its event loop.

#include <QDialog>

#include <functional>

namespace tessalor {

class LeaveGameDialog : public QDialog {
    Q_OBJECT
public:
    // `message`: the consequence shown under the title, e.g. "Your progress in this match will be lost.".
    explicit LeaveGameDialog(const QString &message, QWidget *parent = nullptr);
    // The same confirmation with another title and button, e.g. "Quit Tessalor?" and "Quit".
    LeaveGameDialog(const QString &title, const QString &message, const QString &button, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The match screens' way to ask: "Leave game?" with `message`, opened inside the window of
// `screen` over the dimmed board (see openInWindow). `answered` runs once, with true for
// "Leave" and false for the close button, Escape or a click outside, and never after `screen`
// is gone (the overlay goes with it).
LeaveGameDialog *askToLeave(QWidget *screen, const QString &message, std::function<void(bool leave)> answered);

} // namespace tessalor

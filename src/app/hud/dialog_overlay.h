#pragma once
// Dialogs of the game open inside the game window rather than as windows of their own: a dimmed
// scrim covers the window, the dialog sits centred on it and keeps its place while the window
// is resized or the dialog grows. The scrim keeps the pages underneath out of reach: a click on
// it rejects the dialog (tapping outside), keys never pass through it, and Tab cycles through the
// dialog's own controls only.
//
// A key held down when the dialog opened is let go behind it: its key-up goes to the dialog, not
// to the page. The scrim reports every key-up in its window while it is up (keyReleased), so the
// page can let go of what it still holds.

#include <QPointer>
#include <QWidget>

class QDialog;

namespace tessalor {

class DialogScrim : public QWidget {
    Q_OBJECT
public:
    // Hosts `dialog` (which becomes a child widget) over the window `over` belongs to. The scrim
    // deletes itself, and the dialog with it, once the dialog has finished.
    DialogScrim(QDialog *dialog, QWidget *over);

    QDialog *dialog() const { return m_dialog; }

signals:
    // A key (not a repeat) went up anywhere in the window while the scrim was up, over this
    // dialog or one opened above it.
    void keyReleased(int key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QPointer<QDialog> m_dialog;
    // Who had the keys before the dialog: they get them back when it has finished.
    QPointer<QWidget> m_returnFocus;
};

// The scrim hosting `dialog`, or null when the dialog is not open inside a window.
DialogScrim *scrimOf(const QDialog *dialog);

// Shows `dialog` inside the window of `over` and gives it the focus; returns at once. Listen to
// the dialog's finished() for its answer.
DialogScrim *openInWindow(QDialog *dialog, QWidget *over);

} // namespace tessalor

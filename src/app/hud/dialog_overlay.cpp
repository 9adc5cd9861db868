/*
 * Shows a dialog as a child widget of a dimmed layer stretched over a whole window. openInWindow
 * builds the layer, shows and raises it, and only then opens the dialog. From then on the layer
 * follows the window's size through an event filter, takes the mouse and key events the dialog
 * leaves, and moves Tab focus itself. The dialog's finished signal ends the arrangement, whichever
 * way the dialog was closed.
 */
#include "app/hud/dialog_overlay.h"

#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tessalor {

DialogScrim::DialogScrim(QDialog *dialog, QWidget *over) : QWidget(over->window()), m_dialog(dialog)
{
    setObjectName(QStringLiteral("dialogScrim"));
    setAttribute(Qt::WA_NoMousePropagation);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    // Reparenting with the plain Qt::Widget flag drops the dialog's window flags; otherwise it
    // would stay a separate top-level window and the layout could not centre it.
    dialog->setParent(this, Qt::Widget);
    layout->addWidget(dialog, 0, Qt::AlignCenter);
    setGeometry(parentWidget()->rect());
    parentWidget()->installEventFilter(this);
    connect(dialog, &QDialog::finished, this, [this] {
        // Give the focus back to the page underneath before the scrim goes.
        hide();
        if (QWidget *host = parentWidget())
            host->setFocus(Qt::OtherFocusReason);
        // Deletion waits for the event loop, because this runs inside a signal of the dialog,
        // which is a child of the scrim and dies with it.
        deleteLater();
    });
}

bool DialogScrim::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void DialogScrim::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 150));
}

void DialogScrim::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    // The dialog is a direct child, so its geometry and the event position share the scrim's
    // coordinates.
    if (m_dialog && !m_dialog->geometry().contains(event->position().toPoint()))
        m_dialog->reject();
}

void DialogScrim::keyPressEvent(QKeyEvent *event)
{
    // Whatever the dialog did not take stays here: the page underneath does not react to it.
    event->accept();
}

bool DialogScrim::focusNextPrevChild(bool next)
{
    if (!m_dialog)
        return false;
    // The focus chain is a ring through the whole window, so the walk skips widgets outside the
    // dialog and stops once it is back at the start.
    QWidget *start = focusWidget() && m_dialog->isAncestorOf(focusWidget()) ? focusWidget() : m_dialog.data();
    QWidget *w = start;
    do {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (m_dialog->isAncestorOf(w) && w->isVisibleTo(m_dialog) && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus) && w->focusProxy() == nullptr) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    } while (w != start);
    // Claims the key even when no control qualified, so Tab cannot carry the focus to the page
    // underneath.
    return true;
}

DialogScrim *openInWindow(QDialog *dialog, QWidget *over)
{
    auto *scrim = new DialogScrim(dialog, over);
    scrim->show();
    scrim->raise();
    dialog->open();
    return scrim;
}

} // namespace tessalor

#include "app/hud/dialog_overlay.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tessalor {

DialogScrim::DialogScrim(QDialog *dialog, QWidget *over)
    : QWidget(over->window()), m_dialog(dialog), m_returnFocus(over->window()->focusWidget())
{
    setObjectName(QStringLiteral("dialogScrim"));
    setAttribute(Qt::WA_NoMousePropagation);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    dialog->setParent(this, Qt::Widget);
    layout->addWidget(dialog, 0, Qt::AlignCenter);
    setGeometry(parentWidget()->rect());
    parentWidget()->installEventFilter(this);
    // Key-ups are delivered to whoever has the focus in the dialogs above the page; only the
    // application sees them all.
    qApp->installEventFilter(this);
    connect(dialog, &QDialog::finished, this, [this] {
        // Give the focus back to the page underneath before the scrim goes.
        hide();
        qApp->removeEventFilter(this);
        if (m_returnFocus && m_returnFocus->isVisible())
            m_returnFocus->setFocus(Qt::OtherFocusReason);
        else if (QWidget *host = parentWidget())
            host->setFocus(Qt::OtherFocusReason);
        deleteLater();
    });
}

bool DialogScrim::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    if (event->type() == QEvent::KeyRelease && isVisible()) {
        // A key event climbs from the focus widget to its parents; count it once, at the first.
        auto *w = qobject_cast<QWidget *>(watched);
        QWidget *host = parentWidget();
        QWidget *first = host ? host->focusWidget() : nullptr;
        if (w && host && w == (first ? first : host) && !static_cast<QKeyEvent *>(event)->isAutoRepeat())
            emit keyReleased(static_cast<QKeyEvent *>(event)->key());
    }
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

void DialogScrim::keyReleaseEvent(QKeyEvent *event)
{
    // Key-ups too: the page hears of them through keyReleased only.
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

DialogScrim *scrimOf(const QDialog *dialog)
{
    return dialog ? qobject_cast<DialogScrim *>(dialog->parentWidget()) : nullptr;
}

DialogScrim *openInWindow(QDialog *dialog, QWidget *over)
{
    auto *scrim = new DialogScrim(dialog, over);
    scrim->show();
    scrim->raise();
    dialog->open();
    // The keys go to the dialog, not to the page under it, which keeps the focus otherwise
    // (showing a widget does not move it).
    QWidget *focus = scrim->parentWidget()->focusWidget();
    if (!focus || !dialog->isAncestorOf(focus))
        dialog->setFocus(Qt::OtherFocusReason);
    return scrim;
}

} // namespace tessalor

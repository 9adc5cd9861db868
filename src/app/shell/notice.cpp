/*
 * Puts a short message near the bottom edge of a parent widget and hides it when a single-shot
 * timer runs out. showNotice() chooses the overlay, the navigator's own or one kept under the
 * widget's window, and showText() fills it, places it, raises it over its siblings and starts the
 * timer.
 */
#include "app/shell/notice.h"

#include "app/hud/app_theme.h"
#include "app/shell/navigator.h"

#include <QHBoxLayout>

namespace tessalor {

Notice::Notice(QWidget *parent, int durationMs)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("notice"));
    setAttribute(Qt::WA_StyledBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setStyleSheet(QStringLiteral("#notice { background: #F0252933; border-radius: 8px; }"
                                 "QLabel { color: #ECEFF1; font-size: 14px; }"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(18, 12, 18, 12);
    m_label = new QLabel(this);
    // Notices can carry the service's own words: never read them as markup.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    row->addWidget(m_label);
    m_timer.setSingleShot(true);
    m_timer.setInterval(durationMs);
    connect(&m_timer, &QTimer::timeout, this, &QWidget::hide);
    hide();
}

void Notice::showText(const QString &text, QColor color)
{
    m_label->setText(text);
    // Without a valid colour the label's own sheet is emptied, so the colour set in the
    // constructor applies again.
    m_label->setStyleSheet(color.isValid() ? QStringLiteral("color: %1;").arg(color.name()) : QString());
    place();
    show();
    raise();
    // Starting a running timer restarts it, so a replacing text gets the full time.
    m_timer.start();
}

QString Notice::text() const { return m_label->text(); }

void Notice::place()
{
    const QWidget *host = parentWidget();
    if (!host)
        return;
    const int width = std::min(560, host->width() - 32);
    // 36 is the row's left and right margins. A host 800 wide gives width 560 and a label of 524.
    // The width must be fixed before adjustSize(), because the wrapped height depends on it.
    m_label->setFixedWidth(std::max(80, width - 36));
    adjustSize();
    move((host->width() - this->width()) / 2, host->height() - height() - 24);
}

void showNotice(QWidget *from, const QString &text, QColor color)
{
    if (!from)
        return;
    if (Navigator *nav = Navigator::of(from)) {
        nav->notice()->showText(text, color);
        return;
    }
    // A widget outside any navigator (a dialog shown on its own): one notice per window.
    QWidget *window = from->window();
    auto *notice = window->findChild<Notice *>(QStringLiteral("notice"), Qt::FindDirectChildrenOnly);
    if (!notice)
        notice = new Notice(window);
    notice->showText(text, color);
}

} // namespace tessalor

/*
 * Builds a dialog's heading: a wrapping bold title beside a hand-painted close button. The button
 * knows no dialog in advance; on a click it climbs its parents until it meets one and rejects it.
 * The heading only passes the enabled state on to the button, which then decides both the look and
 * whether clicks arrive.
 */
#include "app/hud/dialog_title.h"

#include "app/hud/app_theme.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>

#include "app/hud/plain_text.h"
#include <QPainter>

namespace tessalor {

DialogCloseButton::DialogCloseButton(bool enabled, QWidget *parent) : QToolButton(parent)
{
    setObjectName(QStringLiteral("dialogCloseButton"));
    setToolTip(QStringLiteral("Close"));
    setEnabled(enabled);
    setAutoRaise(true);
    // Neither a click nor Tab moves the focus here, so the dialog's own controls keep it.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(32, 32);
    connect(this, &QToolButton::clicked, this, &DialogCloseButton::_closeDialog);
}

void DialogCloseButton::_closeDialog()
{
    // The search runs at click time, so the heading may be placed in its dialog after
    // construction. The nearest dialog wins, and without one the click has no effect.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *dialog = qobject_cast<QDialog *>(w)) {
            dialog->reject();
            return;
        }
    }
}

void DialogCloseButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The round highlight appears only on an enabled button, stronger while pressed (alpha 40)
    // than while hovered (22).
    if (isEnabled() && (underMouse() || isDown())) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, isDown() ? 40 : 22));
        p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
    p.setFont(theme::iconFont(20));
    p.setPen(isEnabled() ? QColor::fromRgba(theme::kText) : QColor(255, 255, 255, 60));
    p.drawText(rect(), Qt::AlignCenter, theme::iconText(theme::icon::close));
}

DialogTitle::DialogTitle(const QString &text, std::optional<double> fontSize, bool closeEnabled, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dialogTitle"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    m_label = new QLabel(this);
    setPlainText(m_label, text);
    m_label->setObjectName(QStringLiteral("dialogTitleText"));
    m_label->setWordWrap(true);
    QFont f = m_label->font();
    // The cast cuts off fractions: 20.7 becomes 20 px.
    f.setPixelSize(static_cast<int>(fontSize.value_or(kDefaultFontSize)));
    f.setBold(true);
    m_label->setFont(f);
    row->addWidget(m_label, 1);

    m_close = new DialogCloseButton(closeEnabled, this);
    // Top alignment keeps the button beside the first line when a long title wraps.
    row->addWidget(m_close, 0, Qt::AlignTop);
}

QString DialogTitle::text() const { return m_label->text(); }

void DialogTitle::setCloseEnabled(bool enabled) { m_close->setEnabled(enabled); }

} // namespace tessalor

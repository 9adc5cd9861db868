#pragma once
// Names, room names, chat lines and messages written by servers or other players are shown exactly
// as written, never read as markup: a display name "<img src=…>" or "<a href=…>" stays those
// characters. Every label and tooltip that shows such text goes through these two.

#include <QLabel>
#include <QString>

namespace tessalor {

// Shows `text` in `label` as plain text.
inline void setPlainText(QLabel *label, const QString &text)
{
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
}

// A tooltip that shows `text` literally. Tooltips guess from the text itself whether it is markup,
// so the text is escaped and then marked as markup; empty stays empty (no tooltip).
inline QString plainToolTip(const QString &text)
{
    if (text.isEmpty())
        return {};
    return QStringLiteral("<span>") + text.toHtmlEscaped() + QStringLiteral("</span>");
}

} // namespace tessalor

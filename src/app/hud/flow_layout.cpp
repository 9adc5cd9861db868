/*
 * Breaks a list of items into centred rows. One routine, _arrange, does the work for both the
 * height query and the real placement, so the two always agree on where rows break. Items keep
 * their size hints and are never stretched.
 */
#include "app/hud/flow_layout.h"

#include <algorithm>

namespace tessalor {

FlowLayout::FlowLayout(QWidget *parent, int spacing)
    : QLayout(parent)
    , m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // The layout owns its items, though not the widgets they stand for. takeAt answers null once
    // the list is empty, which ends the loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    _arrange(rect, true);
}

QSize FlowLayout::minimumSize() const
{
    QSize s;
    // The widest and the tallest item set the minimum, since in the narrowest case each item has a
    // row to itself.
    for (const QLayoutItem *item : m_items)
        s = s.expandedTo(item->minimumSize());
    return s;
}

int FlowLayout::_arrange(const QRect &rect, bool apply) const
{
    int y = rect.y();
    int i = 0;
    while (i < m_items.size()) {
        // Gather one row.
        int rowWidth = 0;
        int rowHeight = 0;
        int j = i;
        while (j < m_items.size()) {
            const QSize s = m_items[j]->sizeHint();
            const int next = rowWidth + (j > i ? m_spacing : 0) + s.width();
            // The first item of a row is accepted even if it is too wide; otherwise j would stay
            // at i and the outer loop would never end. With width 150, spacing 10 and three items
            // of 60, the row reaches 130 and the third item (200) wraps.
            if (j > i && next > rect.width())
                break;
            rowWidth = next;
            rowHeight = std::max(rowHeight, s.height());
            ++j;
        }
        if (apply) {
            // That row of 130 starts 10 px in; a row wider than the rectangle starts at its left
            // edge.
            int x = rect.x() + std::max(0, (rect.width() - rowWidth) / 2);
            for (int k = i; k < j; ++k) {
                const QSize s = m_items[k]->sizeHint();
                m_items[k]->setGeometry(QRect(QPoint(x, y), s));
                x += s.width() + m_spacing;
            }
        }
        y += rowHeight + m_spacing;
        i = j;
    }
    // Takes off the spacing added after the last row; with no items the sum is negative and the
    // height becomes 0.
    return std::max(0, y - rect.y() - m_spacing);
}

} // namespace tessalor

/*
 * Stores the camera offset before signalling, so directly connected listeners read the new value.
 */
#include "app/paint/board_view.h"

namespace tessalor {

BoardView::BoardView(QObject *parent)
    : QObject(parent)
{
}

void BoardView::setOffset(QPointF offset)
{
    m_offset = offset;
    emit changed();
}

} // namespace tessalor

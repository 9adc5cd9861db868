/*
 * Fills its whole area with the translucent kDim colour and accepts mouse presses, releases and
 * moves, which stops Qt from passing them to the parent widget.
 */
#include "app/hud/dim_layer.h"

#include "app/hud/app_theme.h"

#include <QMouseEvent>
#include <QPainter>

namespace tessalor {

DimLayer::DimLayer(QWidget *parent) : QWidget(parent) {}

void DimLayer::paintEvent(QPaintEvent *) { QPainter(this).fillRect(rect(), QColor::fromRgba(theme::kDim)); }

void DimLayer::mousePressEvent(QMouseEvent *event) { event->accept(); }
void DimLayer::mouseReleaseEvent(QMouseEvent *event) { event->accept(); }
void DimLayer::mouseMoveEvent(QMouseEvent *event) { event->accept(); }

} // namespace tessalor

/*
 * Keeps QScrollBar's behaviour and asks the current style where the handle sits. It then draws
 * only a dark track and the handle, inset two pixels with rounded corners; any arrow areas stay
 * plain track.
 */
#include "ui/lm_scroll_bar.h"

#include <QPainter>
#include <QStyleOptionSlider>

namespace orvexa::ui {

CLmScrollBar::CLmScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {}

void CLmScrollBar::paintEvent(QPaintEvent* /*event*/) {
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect handle =
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    QPainter painter(this);
    painter.fillRect(rect(), QColor(40, 44, 48));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The handle turns teal while it is being dragged.
    painter.setBrush(isSliderDown() ? QColor(5, 160, 170) : QColor(110, 116, 122));
    painter.drawRoundedRect(QRectF(handle).adjusted(2, 2, -2, -2), 3, 3);
}

}  // namespace orvexa::ui

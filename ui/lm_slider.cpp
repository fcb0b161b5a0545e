/*
 * Draws the skin's thumb picture centred on the spot where the style places the handle. When no
 * thumb picture can be loaded, it falls back to QSlider's own painting.
 */
#include "ui/lm_slider.h"

#include <QPainter>
#include <QStyleOptionSlider>

namespace orvexa::ui {

CLmSlider::CLmSlider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent) {}

void CLmSlider::SetThumbBitmap(const SkinPicture& thumb) {
    thumb_.Set(thumb);
    update();
}

void CLmSlider::paintEvent(QPaintEvent* event) {
    const QPixmap& thumb = thumb_.At(devicePixelRatioF());
    if (thumb.isNull()) {
        QSlider::paintEvent(event);
        return;
    }
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect handle =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    // The thumb is drawn at its logical size whatever the style's handle size, so it can overhang
    // the handle rectangle.
    QRect target(QPoint(0, 0), thumb_.LogicalSize());
    target.moveCenter(handle.center());
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(target, thumb);
}

}  // namespace orvexa::ui

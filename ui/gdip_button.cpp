/*
 * Draws a Qt button from skin pictures: a standard picture, an optional alternate one picked by
 * ShowPicture, and a lightened hover copy built when first needed. Painting takes the pixmap for
 * the screen's pixel ratio and shifts it one pixel right and down while the button is held. With
 * no picture it draws a rounded rectangle instead. Enter and leave events set the hover flag that
 * painting reads.
 */
#include "ui/gdip_button.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace orvexa::ui {
namespace {

// The hover look lifts every colour channel by a fifth of its distance to white.
QRgb Lifted(QRgb pixel) {
    // With alpha 255, a red of 100 becomes 100 + 155 / 5 = 131. A fully clear pixel stays 0.
    const auto lift = [](int channel, int alpha) { return channel + (alpha - channel) / 5; };
    const int alpha = qAlpha(pixel);  // premultiplied: a channel's white is its alpha
    return qRgba(lift(qRed(pixel), alpha), lift(qGreen(pixel), alpha), lift(qBlue(pixel), alpha),
                 alpha);
}

}  // namespace

CGdipButton::CGdipButton(QWidget* parent) : QAbstractButton(parent) {
    // Hover enter and leave events are needed for the hover flag and repaint.
    setAttribute(Qt::WA_Hover);
}

void CGdipButton::SetImage(const SkinPicture& picture) {
    standard_.Set(picture);
    update();
}

void CGdipButton::SetAlternateImage(const SkinPicture& picture) {
    alternate_.Set(picture);
    update();
}

void CGdipButton::ShowPicture(ButtonPicture picture) {
    if (shown_ != picture) {
        shown_ = picture;
        update();
    }
}

QSize CGdipButton::sizeHint() const {
    return standard_.IsSet() ? standard_.LogicalSize() : QSize(32, 32);
}

const QPixmap& CGdipButton::HoverLook(const QPixmap& picture) {
    // The lifted copy is cached by the source pixmap's cache key and rebuilt only when a different
    // pixmap arrives, such as another pixel-ratio variant.
    if (hoverSource_.cacheKey() != picture.cacheKey()) {
        QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            std::transform(line, line + image.width(), line, Lifted);
        }
        hoverLook_ = QPixmap::fromImage(image);
        // Keeping the source's pixel ratio draws the lifted copy at the same logical size.
        hoverLook_.setDevicePixelRatio(picture.devicePixelRatio());
        hoverSource_ = picture;
    }
    return hoverLook_;
}

void CGdipButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The standard picture is used when the alternate one is asked for but not set.
    SkinPixmap& source =
        shown_ == ButtonPicture::Alternate && alternate_.IsSet() ? alternate_ : standard_;
    const QPixmap& picture = source.At(devicePixelRatioF());
    const QPoint shift = isDown() ? QPoint(1, 1) : QPoint(0, 0);
    // The target takes the picture's logical size, or the widget's size when no picture is set.
    const QRect target(shift, source.IsSet() ? source.LogicalSize() : size());
    if (picture.isNull()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QColor(20, 22, 24));
        painter.setBrush(hover_ ? QColor(90, 96, 102) : QColor(60, 65, 70));
        painter.drawRoundedRect(QRectF(target).adjusted(0.5, 0.5, -1.5, -1.5), 3, 3);
        return;
    }
    // The hover look is not shown while the button is held down.
    painter.drawPixmap(target, hover_ && !isDown() ? HoverLook(picture) : picture);
}

void CGdipButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // A quick second click is a click too, not a double-click the button would swallow.
    mousePressEvent(event);
}

void CGdipButton::enterEvent(QEnterEvent* event) {
    hover_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CGdipButton::leaveEvent(QEvent* event) {
    hover_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

}  // namespace orvexa::ui

/*
 * Draws a Qt slider from skin pictures, with plain shapes when a picture is missing, and turns
 * mouse and key input into positions through the slider-mapping helpers. Position and range are
 * the shared state: the setters clamp silently, while moves made by the user post Moving or Moved
 * through the event queue. A left press starts a drag and applies the press point at once. Each
 * move posts Moving only when the position changes, and the release posts Moved. A key press posts
 * Moved directly.
 */
#include "ui/bitmap_slider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <optional>
#include <utility>

namespace orvexa::ui {
namespace {

// A slider without a thumb picture still has a thumb to grab.
constexpr QSize kFallbackThumb{12, 18};

// Keys that map to none are passed on to QWidget, so keys such as Tab keep working.
std::optional<SliderKey> KeyOf(int key) {
    switch (key) {
        case Qt::Key_PageUp:
            return SliderKey::PageUp;
        case Qt::Key_PageDown:
            return SliderKey::PageDown;
        case Qt::Key_End:
            return SliderKey::End;
        case Qt::Key_Home:
            return SliderKey::Home;
        case Qt::Key_Up:
            return SliderKey::Up;
        case Qt::Key_Right:
            return SliderKey::Right;
        case Qt::Key_Left:
            return SliderKey::Left;
        case Qt::Key_Down:
            return SliderKey::Down;
        default:
            return std::nullopt;
    }
}

}  // namespace

CBitmapSlider::CBitmapSlider(int controlId, QWidget* parent)
    : QWidget(parent), controlId_(controlId) {
    // Strong focus lets the slider take focus by click or Tab, which keyPressEvent needs.
    setFocusPolicy(Qt::StrongFocus);
}

void CBitmapSlider::SetRange(int minimum, int maximum, Redraw redraw) {
    // SetRange(100, 0) gives the range 0 to 100.
    if (maximum < minimum) {
        std::swap(minimum, maximum);
    }
    range_ = {minimum, maximum};
    // Narrowing the range can move the position, yet no signal is posted.
    position_ = ClampToRange(range_, position_);
    if (redraw == Redraw::Yes) {
        update();
    }
}

void CBitmapSlider::SetPos(int position) {
    const int clamped = ClampToRange(range_, position);
    // Repaints only on a real change and posts nothing, so the owner's own update does not echo
    // back to it.
    if (clamped != position_) {
        position_ = clamped;
        update();
    }
}

void CBitmapSlider::SetBitmaps(const SkinPicture& channel, const SkinPicture& thumb,
                               const SkinPicture& thumbActive) {
    channel_.Set(channel);
    thumb_.Set(thumb);
    thumbActive_.Set(thumbActive);
    update();
}

void CBitmapSlider::SetMargins(int left, int top, int right, int bottom) {
    margins_ = QMargins(left, top, right, bottom);
    update();
}

void CBitmapSlider::SetVertical(bool vertical) {
    vertical_ = vertical;
    update();
}

QSize CBitmapSlider::sizeHint() const {
    return channel_.IsSet() ? channel_.LogicalSize() : QSize(200, 24);
}

SliderTrack CBitmapSlider::Track() const {
    // The track is the slider's length along its axis, the two end margins and the thumb's extent.
    // A vertical slider uses the height and the top and bottom margins.
    const QSize thumb = thumb_.IsSet() ? thumb_.LogicalSize() : kFallbackThumb;
    if (vertical_) {
        return {height(), margins_.top(), margins_.bottom(), thumb.height()};
    }
    return {width(), margins_.left(), margins_.right(), thumb.width()};
}

int CBitmapSlider::ThumbCentre() const {
    return ValueToPixel(Track(), range_, position_);
}

QRect CBitmapSlider::ThumbRect() const {
    const QSize thumb = thumb_.IsSet() ? thumb_.LogicalSize() : kFallbackThumb;
    const int centre = ThumbCentre();
    if (vertical_) {
        // The thumb is centred on the mapped pixel along the axis and sits at the leading margin
        // across it. For example, a centre of 50 and a width of 12 put its left edge at 44.
        return {margins_.left(), centre - thumb.height() / 2, thumb.width(), thumb.height()};
    }
    return {centre - thumb.width() / 2, margins_.top(), thumb.width(), thumb.height()};
}

void CBitmapSlider::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    DrawChannel(painter);
    DrawThumb(painter);
}

void CBitmapSlider::DrawChannel(QPainter& painter) {
    // The pixmap is picked for the screen's pixel ratio.
    const QPixmap& channel = channel_.At(devicePixelRatioF());
    if (!channel.isNull()) {
        painter.drawPixmap(rect(), channel);
        return;
    }
    const QRect thumb = ThumbRect();
    // Without a channel picture, a 4-pixel groove is drawn through the thumb's middle across the
    // axis.
    const QRect groove = vertical_ ? QRect(thumb.center().x() - 2, 0, 4, height())
                                   : QRect(0, thumb.center().y() - 2, width(), 4);
    painter.fillRect(groove, QColor(30, 34, 38));
}

void CBitmapSlider::DrawThumb(QPainter& painter) {
    if (!isEnabled()) {
        // Opacity is set after the channel is drawn, so only the thumb dims when the slider is
        // disabled.
        painter.setOpacity(0.5);
    }
    // The active picture shows only while dragging and only when it is set.
    SkinPixmap& picture = dragging_ && thumbActive_.IsSet() ? thumbActive_ : thumb_;
    const QPixmap& thumb = picture.At(devicePixelRatioF());
    if (!thumb.isNull()) {
        painter.drawPixmap(ThumbRect(), thumb);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(20, 22, 24));
    painter.setBrush(dragging_ ? QColor(120, 200, 210) : QColor(170, 176, 182));
    painter.drawRoundedRect(QRectF(ThumbRect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
}

void CBitmapSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    dragging_ = true;
    // The offset records where within the thumb the press landed. Passing the press event on to
    // mouseMoveEvent applies the press point at once, so the press itself can move the position
    // and post Moving.
    dragOffset_ = DragOffset(Track(), ThumbCentre(), AlongAxis(event->position().toPoint()));
    mouseMoveEvent(event);
    update();
}

void CBitmapSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) {
        return;
    }
    const int next = DraggedPosition(Track(), range_, position_,
                                     AlongAxis(event->position().toPoint()), dragOffset_);
    if (next != position_) {
        position_ = next;
        update();
        Post(&CBitmapSlider::Moving);
    }
}

void CBitmapSlider::mouseReleaseEvent(QMouseEvent* event) {
    // A release of another button, or one with no drag running, goes to QWidget and posts nothing.
    if (event->button() != Qt::LeftButton || !dragging_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    dragging_ = false;
    update();
    // Moved is posted even when the drag left the position unchanged.
    Post(&CBitmapSlider::Moved);
}

void CBitmapSlider::keyPressEvent(QKeyEvent* event) {
    const std::optional<SliderKey> key = KeyOf(event->key());
    if (!key || !isEnabled()) {
        QWidget::keyPressEvent(event);
        return;
    }
    // A key posts Moved even when the position stays put, for example Home at the minimum.
    position_ = PositionAfterKey(*key, range_, position_, pageSize_);
    update();
    Post(&CBitmapSlider::Moved);
}

void CBitmapSlider::changeEvent(QEvent* event) {
    // A slider disabled in the middle of a drag ends the drag without telling the owner.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        dragging_ = false;
    }
    QWidget::changeEvent(event);
}

// The position is captured now, so the queued emit carries the value of this change even if
// position_ moves again before the event loop runs.
void CBitmapSlider::Post(void (CBitmapSlider::*signal)(int, int)) {
    const int position = position_;
    QMetaObject::invokeMethod(
        this, [this, signal, position] { emit(this->*signal)(controlId_, position); },
        Qt::QueuedConnection);
}

}  // namespace orvexa::ui

/*
 * Implements the bitmap button's behaviour. Left-button presses and releases feed a ButtonPress
 * state object, whose answers start and stop the repeat timer and decide whether a release counts
 * as a click. Every click, whether from a release or a repeat, goes out through PostClick as a
 * queued Command. Hover comes from enter, move and leave events plus a periodic pointer check, and
 * together with the press state and the owner's highlight it picks the picture that paintEvent
 * draws. The window mask follows the normal picture's alpha whenever the pictures, the shaping
 * switch or the size change.
 */
#include "ui/lm_button.h"

#include <QBitmap>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <chrono>

namespace orvexa::ui {
namespace {

// While hovered the button looks for the pointer this often: a pointer that left by jumping
// (another window popped up, the pointer warped) leaves no leave event behind.
constexpr int kHoverCheckMs = 200;

// Monotonic time in the unit ButtonPress works in, so press timing does not jump when the wall
// clock changes; only differences between readings matter.
ButtonPress::Milliseconds Now() {
    return std::chrono::duration_cast<ButtonPress::Milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

// QBasicTimer::start takes its interval as an int count of milliseconds.
int ToTimerMs(ButtonPress::Milliseconds delay) {
    return static_cast<int>(delay.count());
}

}  // namespace

CLmButton::CLmButton(int controlId, QWidget* parent) : QWidget(parent), controlId_(controlId) {
    // Move events arrive even with no button held, which lets mouseMoveEvent keep hover current.
    setMouseTracking(true);
    // Hover repaints come only from SetHover, not from Qt's own hover handling.
    setAttribute(Qt::WA_Hover, false);
    // Clicking the button leaves keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
}

void CLmButton::SetBitmaps(const SkinPicture& normal, const SkinPicture& active) {
    normal_.Set(normal);
    active_.Set(active);
    // The mask is cut from the normal picture, so it is rebuilt whenever the pictures change.
    UpdateShape();
    update();
}

void CLmButton::SetTextColor(const QColor& color) {
    textColor_ = color;
    update();
}

void CLmButton::SetButtonFont(const QFont& font) {
    font_ = font;
    update();
}

void CLmButton::SetTextOffset(int x, int y) {
    textOffset_ = QPoint(x, y);
    update();
}

void CLmButton::SetCaption(const QString& caption) {
    caption_ = caption;
    update();
}

void CLmButton::EnableAutoRepeat(bool enable) {
    press_.SetAutoRepeat(enable ? AutoRepeat::On : AutoRepeat::Off);
}

void CLmButton::SetHighlight(bool highlight) {
    if (highlight_ != highlight) {
        highlight_ = highlight;
        update();
    }
}

void CLmButton::SetShiftOnPress(bool shift) {
    shiftOnPress_ = shift;
    update();
}

void CLmButton::SetStretchToClient(bool stretch) {
    stretchToClient_ = stretch;
    update();
}

void CLmButton::SetShapedByPicture(bool shaped) {
    shapedByPicture_ = shaped;
    UpdateShape();
    update();
}

void CLmButton::PostClick() {
    // Queued, so Command reaches the owner after the current mouse or timer handler returns.
    // Because the lambda's context is this, a button deleted before delivery posts nothing.
    QMetaObject::invokeMethod(
        this, [this] { emit Command(controlId_); }, Qt::QueuedConnection);
}

QSize CLmButton::sizeHint() const {
    return normal_.IsSet() ? normal_.LogicalSize() : QSize(32, 32);
}

void CLmButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The active picture is used only when one is set; otherwise the normal picture serves both
    // looks.
    SkinPixmap& picture = Active() && active_.IsSet() ? active_ : normal_;
    const QPixmap& pixmap = picture.At(devicePixelRatioF());
    // A missing file gives a null pixmap, and the fallback rectangle is drawn instead.
    if (pixmap.isNull()) {
        DrawFallback(painter);
    } else {
        const ButtonLook look{shapedByPicture_, shiftOnPress_, stretchToClient_, press_.Pressed()};
        const PicturePlacement placement = PlacePicture(look, size(), picture.LogicalSize());
        // The source is measured in the file's own pixels, which the @2x file doubles.
        const qreal scale = pixmap.devicePixelRatio();
        // Example: a 30 x 30 source at (0,0) becomes 60 x 60 pixels on an @2x pixmap whose ratio
        // is 2.
        const QRectF source(placement.source.topLeft() * scale, placement.source.size() * scale);
        painter.drawPixmap(placement.target, pixmap, source);
    }
    if (caption_.isEmpty()) {
        return;
    }
    painter.setFont(font_);
    painter.setPen(textColor_);
    for (const CaptionLine& line : LayOutCaption(caption_, size(), press_.Pressed(), textOffset_)) {
        painter.drawText(line.band, Qt::AlignCenter | Qt::TextSingleLine, line.text);
    }
}

// Without its picture the button still shows where it is and whether it is active.
void CLmButton::DrawFallback(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(20, 22, 24));
    painter.setBrush(Active() ? QColor(70, 120, 130) : QColor(55, 60, 64));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

void CLmButton::mousePressEvent(QMouseEvent* event) {
    // Only the left button presses the button; other buttons go to QWidget so they propagate as
    // usual.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Press returns a first repeat delay only when repeating applies; otherwise no timer starts.
    if (const auto firstRepeat = press_.Press(Now())) {
        repeat_.start(ToTimerMs(*firstRepeat), this);
    }
    update();
}

void CLmButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Stopped before the release is recorded, so no repeat tick can follow the release.
    repeat_.stop();
    const bool click = press_.Release(Now());
    update();
    if (click) {
        PostClick();
    }
}

void CLmButton::mouseMoveEvent(QMouseEvent* event) {
    // The press grabs the pointer, so moves keep arriving while held and a move outside the
    // rectangle drops the hover.
    SetHover(rect().contains(event->position().toPoint()));
}

void CLmButton::enterEvent(QEnterEvent* /*event*/) {
    SetHover(true);
}

void CLmButton::leaveEvent(QEvent* /*event*/) {
    // While held the button keeps its hover look until the periodic check sees the pointer gone,
    // as a held button keeps the pointer.
    if (!press_.Pressed()) {
        SetHover(false);
    }
}

void CLmButton::timerEvent(QTimerEvent* event) {
    // Each tick restarts the timer with the next delay ButtonPress gives and posts a click; a tick
    // with no next delay ends the repeating.
    if (event->timerId() == repeat_.timerId()) {
        if (const auto next = press_.RepeatTimerExpired()) {
            repeat_.start(ToTimerMs(*next), this);
            PostClick();
        } else {
            repeat_.stop();
        }
        return;
    }
    if (event->timerId() == hoverCheck_.timerId()) {
        // The pointer is gone, so repeating stops as well, but the press itself stays until the
        // release arrives.
        if (!PointerInside()) {
            hoverCheck_.stop();
            repeat_.stop();
            press_.StopRepeating();
            hover_ = false;
            update();
        }
        return;
    }
    QWidget::timerEvent(event);
}

void CLmButton::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    UpdateShape();
}

bool CLmButton::PointerInside() const {
    // Uses the global cursor position, so the check needs no mouse event; it tests the rectangle,
    // not the mask.
    return rect().contains(mapFromGlobal(QCursor::pos()));
}

void CLmButton::SetHover(bool hover) {
    if (hover) {
        // Each hover report restarts the check, pushing the next look 200 ms out. SetHover(false)
        // leaves the timer running, and it stops itself at its next tick once the pointer is
        // outside.
        hoverCheck_.start(kHoverCheckMs, this);
    }
    if (hover_ != hover) {
        hover_ = hover;
        update();
    }
}

void CLmButton::UpdateShape() {
    const QPixmap& pixmap = normal_.At(devicePixelRatioF());
    if (!shapedByPicture_ || pixmap.isNull() || size().isEmpty()) {
        clearMask();
        return;
    }
    // The outline at the button's logical size; a picture without any opaque pixel leaves the
    // button rectangular rather than unclickable.
    const QImage scaled = pixmap.toImage().scaled(size(), Qt::IgnoreAspectRatio);
    // The alpha mask becomes a region, and mouse events outside that region go to whatever lies
    // beneath the button.
    const QRegion outline(QBitmap::fromImage(scaled.createAlphaMask()));
    if (outline.isEmpty()) {
        clearMask();
    } else {
        setMask(outline);
    }
}

}  // namespace orvexa::ui

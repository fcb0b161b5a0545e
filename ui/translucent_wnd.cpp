/*
 * Implements the controls that a translucent dialog paints for them. Each control keeps skin
 * pixmaps by index and, when something visible changes, asks the dialog it is attached to for a
 * new render; its own paintEvent draws nothing. CTranslucentButton keeps hover, press, check and
 * disabled in a TranslucentButtonState and sends every change through SetState, which requests a
 * render only when the shown image changes, and it posts Clicked after a left release inside.
 * CTranslucentProgressBar draws its track and reveals its bar up to the position.
 */
#include "ui/translucent_wnd.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "ui/translucent_dialog.h"

namespace orvexa::ui {

CTranslucentWnd::CTranslucentWnd(QWidget* parent) : QWidget(parent) {}

void CTranslucentWnd::SetImage(int index, const SkinPicture& picture) {
    // Negative indexes are ignored; a higher index grows the list to fit before the picture is
    // stored.
    if (index < 0) {
        return;
    }
    if (static_cast<std::size_t>(index) >= images_.size()) {
        images_.resize(static_cast<std::size_t>(index) + 1);
    }
    images_[static_cast<std::size_t>(index)].Set(picture);
    RequestRender();
}

bool CTranslucentWnd::HasImage(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < images_.size() &&
           images_[static_cast<std::size_t>(index)].IsSet();
}

const QPixmap& CTranslucentWnd::Image(int index, const QPainter& painter) {
    // A function-local static gives callers a null pixmap they can hold by reference without it
    // dangling.
    static const QPixmap kNone;
    if (!HasImage(index)) {
        return kNone;
    }
    // The ratio comes from the device being painted, so each screen gets its matching variant;
    // with no device 1.0 is used.
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    return images_[static_cast<std::size_t>(index)].At(ratio);
}

void CTranslucentWnd::RequestRender() {
    // dialog_ is a QPointer, so a dialog that has been destroyed counts as no dialog.
    if (dialog_) {
        dialog_->Render();
    }
}

void CTranslucentWnd::paintEvent(QPaintEvent* /*event*/) {
    // The dialog has drawn this control into its own picture underneath.
}

void CTranslucentWnd::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        RequestRender();
    }
    QWidget::changeEvent(event);
}

CTranslucentButton::CTranslucentButton(int controlId, ButtonKind kind, QWidget* parent)
    : CTranslucentWnd(parent), controlId_(controlId), kind_(kind) {}

void CTranslucentButton::SetStateImages(const std::vector<SkinPicture>& images) {
    // Only the first kButtonImageCount (5) pictures are used, indexed as ButtonImage; extra
    // entries are ignored, and a shorter list leaves the higher images as they were.
    const int count = std::min(static_cast<int>(images.size()), kButtonImageCount);
    for (int index = 0; index < count; ++index) {
        SetImage(index, images[static_cast<std::size_t>(index)]);
    }
}

void CTranslucentButton::SetCaption(const QString& caption) {
    caption_ = caption;
    RequestRender();
}

void CTranslucentButton::SetCaptionFont(const QFont& font) {
    captionFont_ = font;
    RequestRender();
}

void CTranslucentButton::SetCaptionColor(const QColor& color) {
    captionColor_ = color;
    RequestRender();
}

void CTranslucentButton::SetChecked(bool checked) {
    // Going through SetState means checking a button that has no Checked image requests no render,
    // since its shown image stays Normal.
    TranslucentButtonState next = state_;
    next.checked = checked;
    SetState(next);
}

ButtonImage CTranslucentButton::ShownImage() const {
    std::bitset<kButtonImageCount> present;
    for (int index = 0; index < kButtonImageCount; ++index) {
        present.set(static_cast<std::size_t>(index), HasImage(index));
    }
    return PickButtonImage(state_, present);
}

void CTranslucentButton::Render(QPainter& painter, const QRect& target) {
    const QPixmap& image = Image(static_cast<int>(ShownImage()), painter);
    if (!image.isNull()) {
        painter.drawPixmap(target, image);
    }
    if (!caption_.isEmpty()) {
        painter.setFont(captionFont_);
        painter.setPen(captionColor_);
        // The caption is drawn after the image, centred on one line over the whole target.
        painter.drawText(target, Qt::AlignCenter | Qt::TextSingleLine, caption_);
    }
}

void CTranslucentButton::enterEvent(QEnterEvent* /*event*/) {
    TranslucentButtonState next = state_;
    next.hover = true;
    SetState(next);
}

void CTranslucentButton::leaveEvent(QEvent* /*event*/) {
    TranslucentButtonState next = state_;
    next.hover = false;
    // Clearing pressed on leave stops a press that wanders out from still showing the pressed
    // image.
    next.pressed = false;
    SetState(next);
}

void CTranslucentButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        CTranslucentWnd::mousePressEvent(event);
        return;
    }
    TranslucentButtonState next = state_;
    next.pressed = true;
    // Hover is set as well, so the pressed image can show even when no enter event came first.
    next.hover = true;
    SetState(next);
}

void CTranslucentButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        CTranslucentWnd::mouseReleaseEvent(event);
        return;
    }
    // The event position is in this widget's coordinates, so rect() tells whether the release
    // happened over the button.
    const bool inside = rect().contains(event->position().toPoint());
    SetState(AfterRelease(state_, kind_, inside ? ReleasePlace::Inside : ReleasePlace::Outside));
    if (inside) {
        // Queued, so receivers run from the event loop after the new state is in place; with this
        // as context, the call is dropped if the button is destroyed first.
        QMetaObject::invokeMethod(
            this, [this] { emit Clicked(controlId_); }, Qt::QueuedConnection);
    }
}

void CTranslucentButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        // Recorded before the base class requests its render, so that render already sees the new
        // disabled flag.
        state_.disabled = !isEnabled();
    }
    CTranslucentWnd::changeEvent(event);
}

void CTranslucentButton::SetState(const TranslucentButtonState& state) {
    const ButtonImage before = ShownImage();
    state_ = state;
    // State changes the picture does not show, such as hover on a button without a Hover image,
    // cost no render; caption changes request their own.
    if (ShownImage() != before) {
        RequestRender();
    }
}

CTranslucentProgressBar::CTranslucentProgressBar(QWidget* parent) : CTranslucentWnd(parent) {}

void CTranslucentProgressBar::SetImages(const SkinPicture& track, const SkinPicture& bar) {
    SetImage(0, track);
    SetImage(1, bar);
}

void CTranslucentProgressBar::SetRange(int lower, int upper) {
    lower_ = lower;
    upper_ = upper;
    RequestRender();
}

void CTranslucentProgressBar::SetPos(int position) {
    // An unchanged position requests no render, so repeated updates with the same value are cheap.
    if (position_ != position) {
        position_ = position;
        RequestRender();
    }
}

void CTranslucentProgressBar::Render(QPainter& painter, const QRect& target) {
    const QPixmap& track = Image(0, painter);
    if (!track.isNull()) {
        painter.drawPixmap(target, track);
    }
    // long long keeps upper minus lower exact even for ranges spanning most of int; an empty or
    // reversed range draws the track only.
    const long long span = static_cast<long long>(upper_) - lower_;
    const QPixmap& bar = Image(1, painter);
    if (span <= 0 || bar.isNull()) {
        return;
    }
    // Example: width 200, range 0..100 and position 30 give 200 * 30 / 100 = 60 filled pixels; the
    // result is held between 0 and the width.
    const long long filled = std::clamp(static_cast<long long>(target.width()) * position_ / span,
                                        0LL, static_cast<long long>(target.width()));
    // The bar is uncovered rather than squeezed, so its picture keeps its proportions.
    painter.save();
    // IntersectClip keeps any clip the dialog already set, and the full-size draw below then shows
    // only the filled part.
    painter.setClipRect(QRect(target.topLeft(), QSize(static_cast<int>(filled), target.height())),
                        Qt::IntersectClip);
    painter.drawPixmap(target, bar);
    painter.restore();
}

}  // namespace orvexa::ui

/*
 * A label that paints either a skin picture or text. Its setters store a value and repaint, and
 * once a picture is set it decides both the size and all of the painting.
 */
#include "ui/lm_static.h"

#include <QPainter>

namespace orvexa::ui {

CLmStatic::CLmStatic(QWidget* parent) : QWidget(parent) {
    // Clicks and drags pass through to the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CLmStatic::SetText(const QString& text) {
    if (text_ != text) {
        text_ = text;
        update();
    }
}

void CLmStatic::SetTextColor(const QColor& color) {
    textColor_ = color;
    update();
}

void CLmStatic::SetAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

void CLmStatic::SetBackgroundColor(std::optional<QColor> color) {
    background_ = color;
    update();
}

void CLmStatic::SetPicture(const SkinPicture& picture) {
    picture_.Set(picture);
    // The widget takes the picture's logical size immediately, as well as reporting it through
    // sizeHint.
    resize(picture_.LogicalSize());
    update();
}

QSize CLmStatic::sizeHint() const {
    if (picture_.IsSet()) {
        return picture_.LogicalSize();
    }
    // Example: text measuring 60 x 14 gives a hint of 64 x 16.
    return fontMetrics().size(Qt::TextSingleLine, text_) + QSize(4, 2);
}

void CLmStatic::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    if (picture_.IsSet()) {
        const QPixmap& pixmap = picture_.At(devicePixelRatioF());
        if (!pixmap.isNull()) {
            painter.drawPixmap(QRect(QPoint(0, 0), picture_.LogicalSize()), pixmap);
        }
        // A picture static never draws text, even when its file is missing and nothing is drawn.
        return;
    }
    if (background_) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(*background_);
        painter.drawRoundedRect(rect(), 1, 1);
    }
    painter.setPen(textColor_);
    // TextSingleLine makes newlines in the text print as spaces.
    painter.drawText(rect(), static_cast<int>(alignment_) | Qt::TextSingleLine, text_);
}

}  // namespace orvexa::ui

/*
 * Stores the range and position and repaints when they change. paintEvent fills the background and
 * draws a one-pixel frame, then draws a teal block at each left edge that ProgressBlockLefts
 * returns for the current width.
 */
#include "ui/lm_progress.h"

#include <QPainter>

#include "ui/progress_blocks.h"

namespace orvexa::ui {

CLmProgress::CLmProgress(QWidget* parent) : QWidget(parent) {}

void CLmProgress::SetRange(int lower, int upper) {
    lower_ = lower;
    upper_ = upper;
    update();
}

void CLmProgress::SetPos(int position) {
    if (position_ != position) {
        position_ = position;
        update();
    }
}

void CLmProgress::SetBackgroundColor(const QColor& color) {
    background_ = color;
    update();
}

void CLmProgress::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), background_);
    painter.setPen(QColor(45, 50, 55));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    const QColor block(5, 160, 170);
    for (const int left : ProgressBlockLefts(width(), lower_, upper_, position_)) {
        // Each block fills the height inside the frame, one pixel in from the top and the bottom.
        painter.fillRect(QRect(left, 1, kProgressBlockWidth, height() - 2), block);
    }
}

}  // namespace orvexa::ui

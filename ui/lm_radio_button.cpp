/*
 * Keeps QRadioButton's checking and grouping and replaces only its drawing: a dark fill, a dotted
 * frame while focused, a round mark filled green when checked, and the text to the mark's right.
 */
#include "ui/lm_radio_button.h"

#include <QPainter>

namespace orvexa::ui {

CLmRadioButton::CLmRadioButton(const QString& text, QWidget* parent) : QRadioButton(text, parent) {}

void CLmRadioButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QRect box = rect();
    painter.fillRect(box, QColor(65, 70, 73));
    if (hasFocus()) {
        painter.setPen(QPen(QColor(130, 130, 130), 1, Qt::DotLine));
        painter.drawRect(box.adjusted(0, 0, -1, -1));
    }
    // Example: at the 16-pixel hint height the diameter is 14, and the circle is drawn 13 wide at
    // a half-pixel offset so its antialiased outline lands on pixel centres.
    const int diameter = box.height() - 2;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(20, 20, 20));
    painter.setBrush(isChecked() ? QBrush(QColor(0, 215, 0)) : QBrush(Qt::NoBrush));
    painter.drawEllipse(QRectF(2.5, 1.5, diameter - 1, diameter - 1));
    painter.setPen(QColor(245, 245, 245));
    // The text starts one height in from the left, leaving a square for the mark.
    const QRect textBand(box.height(), 0, box.width() - box.height(), box.height());
    painter.drawText(textBand, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

}  // namespace orvexa::ui

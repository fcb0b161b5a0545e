#include "ui/button_layout.h"

namespace orvexa::ui {
namespace {

// Rectangles from their edges, right and bottom exclusive, as the button's drawing measures them.
QRect FromEdges(int left, int top, int right, int bottom) {
    return {left, top, right - left, bottom - top};
}

}  // namespace

PicturePlacement PlacePicture(const ButtonLook& look, QSize button, QSize picture) {
    const QRectF whole(0, 0, picture.width(), picture.height());
    if (!look.shapedByPicture) {
        return {whole, whole};
    }
    if (look.shiftOnPress) {
        // Three pixels of the picture's edge are cut off and the rest spread four pixels past the
        // button; a held button shows one pixel more of its top left and grows by one.
        const int shift = look.pressed ? 1 : 0;
        return {QRectF(3 - shift, 3 - shift, picture.width(), picture.height() - 1),
                QRectF(0, 0, button.width() + 4 + shift, button.height() + 4 + shift)};
    }
    if (look.stretchToClient) {
        return {whole, QRectF(0, 0, button.width(), button.height())};
    }
    return {whole, QRectF(0, 0, button.width() - 1, button.height() - 1)};
}

std::vector<CaptionLine> LayOutCaption(const QString& caption, QSize button, bool pressed,
                                       QPoint textOffset) {
    const QString shown = caption.left(kMaxCaptionLength);
    const int width = button.width();
    const int height = button.height();
    const qsizetype lineBreak = shown.indexOf(QLatin1Char('\n'));
    std::vector<CaptionLine> lines;
    if (lineBreak >= 0) {
        lines.push_back({shown.left(lineBreak), FromEdges(0, 6, width, height / 2 + 4)});
        lines.push_back({shown.mid(lineBreak + 1), FromEdges(0, height / 2, width, height - 1)});
    } else if (pressed) {
        lines.push_back({shown, FromEdges(1, 0, width - 1, height - 2)});
    } else {
        lines.push_back({shown, FromEdges(0, 1, width, height - 1)});
    }
    for (CaptionLine& line : lines) {
        line.band.translate(textOffset);
    }
    return lines;
}

}  // namespace orvexa::ui

// Where the bitmap button puts its picture and its caption, for a button of a given size in a
// given state. Kept apart from the widget so the placement is checked without a display.
#pragma once

#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <vector>

namespace orvexa::ui {

struct ButtonLook {
    bool shapedByPicture = true;  // the button takes the outline of its picture
    bool shiftOnPress = false;    // the picture is zoomed a little and moves by a pixel when held
    bool stretchToClient = false;
    bool pressed = false;
};

// Source (in the picture's logical pixels) and target (in the button) of the picture's blit.
struct PicturePlacement {
    QRectF source;
    QRectF target;
};

[[nodiscard]] PicturePlacement PlacePicture(const ButtonLook& look, QSize button, QSize picture);

struct CaptionLine {
    QString text;
    QRect band;  // the line is centred in this band
};

// The button shows at most this many characters of its caption.
inline constexpr int kMaxCaptionLength = 64;

// One line centred in the button (moved a pixel up and left while pressed), or two lines when
// the caption holds a line break: the first in the upper band, the second in the lower one.
[[nodiscard]] std::vector<CaptionLine> LayOutCaption(const QString& caption, QSize button,
                                                     bool pressed, QPoint textOffset);

}  // namespace orvexa::ui

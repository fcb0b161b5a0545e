/*
 * Draws the button, slider and progress-bar pictures. Each button first gets its plate through
 * DrawPlateButton, and the hide, minimize and menu buttons then stroke their glyph on top with
 * GlyphPen. The Active look adds an accent glow and switches to accent colours. Slider channels
 * and progress tracks share DrawGroove. The vertical slider thumb is the horizontal one, rotated.
 */
#include <QLinearGradient>
#include <algorithm>
#include <utility>

#include "art.h"
#include "palette.h"

namespace orvexa::skinart {
namespace {

// Buttons keep two pixels around their plate for the active look's glow.
constexpr double kButtonInset = 2.0;
// The corner radius for the plate and for the glow path around it.
constexpr double kButtonRadius = 6.0;

QRectF ButtonPlate(const Canvas& canvas) {
    // The plate leaves the inset on every side: a 30×30 canvas gives the plate (2,2,26,26).
    return QRectF(0, 0, canvas.width, canvas.height)
        .adjusted(kButtonInset, kButtonInset, -kButtonInset, -kButtonInset);
}

void DrawButtonPlate(Canvas& canvas, Look look) {
    QPainter& painter = canvas.painter;
    const QRectF plate = ButtonPlate(canvas);
    // The glow is drawn first so the plate covers the inner half of its strokes. Spread 2 reaches
    // 2 pixels outside the plate, exactly the inset, so nothing is clipped at the canvas edge.
    if (look == Look::Active) {
        Glow(painter, RoundedPath(plate, kButtonRadius), palette::kAccent, 2);
        RaisedPlate(painter, plate, kButtonRadius, QColor(0x24, 0x31, 0x38),
                    QColor(0x19, 0x22, 0x28), palette::kAccent);
    } else {
        RaisedPlate(painter, plate, kButtonRadius, QColor(0x27, 0x2C, 0x32),
                    QColor(0x1C, 0x20, 0x25), palette::kHairlineStrong);
    }
}

QPen GlyphPen(Look look) {
    // Active glyphs use the bright accent, normal ones the primary text colour.
    return QPen(look == Look::Active ? palette::kAccentBright : palette::kTextPrimary, 2.0,
                Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Glyph strokes are two pixels wide on whole-pixel centres, so straight ones are sharp.
void DrawGlyphLine(QPainter& painter, Look look, QPointF from, QPointF to) {
    painter.setPen(GlyphPen(look));
    painter.drawLine(from, to);
}

// Draws a slider groove along the canvas: a thin recess across the middle.
void DrawGroove(QPainter& painter, const QRectF& groove) {
    // Half the shorter side gives fully round ends: a 4-pixel groove gets radius 2 whichever way
    // it runs.
    const double radius = std::min(groove.width(), groove.height()) / 2;
    FillPath(painter, RoundedPath(groove, radius), palette::kWell);
    QLinearGradient rim(groove.topLeft(), groove.bottomLeft());
    rim.setColorAt(0.0, QColor(0x05, 0x06, 0x08));
    rim.setColorAt(1.0, QColor(0x3C, 0x43, 0x4B));
    painter.strokePath(RoundedPath(HairlineRect(groove), radius), QPen(QBrush(rim), 1.0));
}

}  // namespace

void DrawHideButton(Canvas& canvas, Look look) {
    DrawPlateButton(canvas, look);
    QPainter& painter = canvas.painter;
    // A chevron down onto a tray line: the window goes to the notification area.
    painter.setPen(GlyphPen(look));
    painter.setBrush(Qt::NoBrush);
    // Fixed coordinates centred on x = 15; they do not scale with the canvas, so the glyph is
    // centred only on a canvas 30 pixels wide.
    const QPointF chevron[] = {{10, 11}, {15, 16}, {20, 11}};
    painter.drawPolyline(chevron, 3);
    DrawGlyphLine(painter, look, {10, 20}, {20, 20});
}

void DrawMinimizeButton(Canvas& canvas, Look look) {
    DrawPlateButton(canvas, look);
    DrawGlyphLine(canvas.painter, look, {10, 15}, {20, 15});
}

void DrawMenuButton(Canvas& canvas, Look look) {
    DrawPlateButton(canvas, look);
    // Three bars 5 pixels apart, all from x = 10 to 20.
    for (const double y : {10.0, 15.0, 20.0}) {
        DrawGlyphLine(canvas.painter, look, {10, y}, {20, y});
    }
}

// Only the plate is drawn here; the other button functions call this first and add their glyph
// afterwards.
void DrawPlateButton(Canvas& canvas, Look look) {
    DrawButtonPlate(canvas, look);
}

void DrawSliderChannel(Canvas& canvas, Orientation orientation) {
    // A 4-pixel groove centred across the canvas, inset 1 pixel at both ends: a canvas 20 high
    // puts its top at 8.
    const double thickness = 4;
    if (orientation == Orientation::Horizontal) {
        const double top = (canvas.height - thickness) / 2;
        DrawGroove(canvas.painter, QRectF(1, top, canvas.width - 2, thickness));
    } else {
        const double left = (canvas.width - thickness) / 2;
        DrawGroove(canvas.painter, QRectF(left, 1, thickness, canvas.height - 2));
    }
}

void DrawSliderThumb(Canvas& canvas, Orientation orientation, Look look) {
    QPainter& painter = canvas.painter;
    painter.save();
    // The vertical thumb is the horizontal one turned a quarter: whole-pixel edges stay whole.
    double width = canvas.width;
    double height = canvas.height;
    // After translate(width, 0) and rotate(90), the local point (x, y) lands at device (width − y,
    // x). Local x therefore runs down the canvas, which is why width and height are swapped: a
    // 12×24 canvas is drawn as a 24×12 horizontal thumb.
    if (orientation == Orientation::Vertical) {
        painter.translate(canvas.width, 0);
        painter.rotate(90);
        std::swap(width, height);
    }
    // The 1-pixel margin is what the spread-1 glow of the active look fills.
    const QRectF body = QRectF(0, 0, width, height).adjusted(1, 1, -1, -1);
    const double radius = 4;
    if (look == Look::Active) {
        Glow(painter, RoundedPath(body, radius), palette::kAccent, 1);
        RaisedPlate(painter, body, radius, QColor(0x3A, 0x4A, 0x52), QColor(0x22, 0x2D, 0x33),
                    palette::kAccent);
    } else {
        RaisedPlate(painter, body, radius, QColor(0x40, 0x47, 0x4F), QColor(0x27, 0x2C, 0x32),
                    QColor(0x55, 0x5E, 0x68));
    }
    // The grip: one accent line down the middle marks the exact position.
    const QColor grip = look == Look::Active ? palette::kAccentBright : palette::kAccent;
    // A 2-pixel line centred across the local width, leaving 6 pixels at each end: for a local
    // height of 24 it spans y 6 to 18.
    painter.fillRect(QRectF(width / 2 - 1, 6, 2, height - 12), grip);
    painter.restore();
}

void DrawProgressTrack(Canvas& canvas) {
    // The track fills the whole canvas, with no inset, unlike the slider channel.
    DrawGroove(canvas.painter, QRectF(0, 0, canvas.width, canvas.height));
}

void DrawProgressBar(Canvas& canvas) {
    QPainter& painter = canvas.painter;
    const QRectF bar = QRectF(0, 0, canvas.width, canvas.height).adjusted(1, 1, -1, -1);
    // The radius is half the height, so the bar is a pill at any length.
    const double radius = bar.height() / 2;
    QLinearGradient fill(bar.topLeft(), bar.bottomLeft());
    fill.setColorAt(0.0, palette::kAccentBright);
    // Bright at the top, the plain accent just above the middle, and deep at the bottom, for a
    // lit, rounded look.
    fill.setColorAt(0.45, palette::kAccent);
    fill.setColorAt(1.0, palette::kAccentDeep);
    FillPath(painter, RoundedPath(bar, radius), fill);
    StrokePath(painter, RoundedPath(HairlineRect(bar), radius),
               palette::WithAlpha(palette::kAccentDeep, 200));
}

}  // namespace orvexa::skinart

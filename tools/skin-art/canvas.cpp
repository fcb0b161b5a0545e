/*
 * Shared drawing helpers that the other skin-art files build their pictures from. Every helper
 * takes logical-pixel coordinates, so a painter scaled to 2x gives sharp large pictures from the
 * same calls. HairlineRect and RoundedPath set the geometry, Font sets the text, and FillPath and
 * StrokePath do the painting. RaisedPlate, SoftShadow and Glow combine these into plates, halos
 * and accent light.
 */
#include <QLinearGradient>

#include "art.h"
#include "palette.h"

namespace orvexa::skinart {

QRectF HairlineRect(const QRectF& filled) {
    // Half a pixel in from each side puts a 1-pixel pen on the edge pixels: (0,0,10,10) becomes
    // (0.5,0.5,9,9), so the stroke covers columns 0 and 9 exactly.
    return filled.adjusted(0.5, 0.5, -0.5, -0.5);
}

QPainterPath RoundedPath(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QFont Font(const QString& family, double pixelSize, int weight, double letterSpacing) {
    QFont font(family);
    // Fractional sizes are truncated, so 12.7 becomes 12.
    font.setPixelSize(static_cast<int>(pixelSize));
    font.setWeight(static_cast<QFont::Weight>(weight));
    // Baselines snap to whole pixels at each scale; glyph widths keep their design spacing.
    font.setHintingPreference(QFont::PreferVerticalHinting);
    // A zero spacing leaves the font's own spacing untouched.
    if (letterSpacing != 0.0) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    }
    return font;
}

void FillPath(QPainter& painter, const QPainterPath& path, const QBrush& brush) {
    painter.fillPath(path, brush);
}

void StrokePath(QPainter& painter, const QPainterPath& path, const QColor& colour, double width) {
    // Flat caps end open paths exactly at their end points; round joins keep rounded corners
    // smooth.
    painter.strokePath(path, QPen(colour, width, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
}

void RaisedPlate(QPainter& painter, const QRectF& rect, double radius, const QColor& top,
                 const QColor& bottom, const QColor& edge) {
    QLinearGradient fill(rect.topLeft(), rect.bottomLeft());
    fill.setColorAt(0.0, top);
    fill.setColorAt(1.0, bottom);
    FillPath(painter, RoundedPath(rect, radius), fill);
    // The light edge is clipped to the plate's upper half so it fades into the side hairlines.
    painter.save();
    painter.setClipRect(QRectF(rect.left(), rect.top(), rect.width(), rect.height() / 2));
    StrokePath(painter, RoundedPath(HairlineRect(rect.adjusted(1, 1, -1, -1)), radius - 1),
               palette::kHighlight);
    painter.restore();
    StrokePath(painter, RoundedPath(HairlineRect(rect), radius), edge);
}

void SoftShadow(QPainter& painter, const QRectF& body, double radius, int spread) {
    // Light falls from above: the halo sits a little lower than the body.
    const QRectF dropped = body.translated(0, 2);
    // Rings go from the outermost inward with rising alpha, and each inner ring overlaps the outer
    // ones, so darkness adds up towards the body. With spread 4 the alphas are 4, 6, 8 and 10, and
    // each ring's corner radius grows with it to keep the corners concentric.
    for (int ring = spread; ring >= 1; --ring) {
        const double grow = ring;
        const int alpha = 4 + 2 * (spread - ring);
        FillPath(painter, RoundedPath(dropped.adjusted(-grow, -grow, grow, grow), radius + grow),
                 QColor(0, 0, 0, alpha));
    }
}

void Glow(QPainter& painter, const QPainterPath& path, const QColor& colour, int spread) {
    for (int ring = spread; ring >= 1; --ring) {
        // Integer alpha 90/(ring+1) with pen width 2×ring: for spread 2, ring 2 is 4 wide at alpha
        // 30 and ring 1 is 2 wide at alpha 45. The light reaches ring pixels beyond the outline
        // and is brightest nearest it.
        const int alpha = 90 / (ring + 1);
        painter.strokePath(path, QPen(palette::WithAlpha(colour, alpha), 2.0 * ring, Qt::SolidLine,
                                      Qt::RoundCap, Qt::RoundJoin));
    }
}

}  // namespace orvexa::skinart

/*
 * Draws the program's mark: an optional dark rounded tile, then a soft accent halo, and then a
 * two-part ring. The ring is a long steel arc and a shorter accent arc across the upper right,
 * with small gaps between them. The drawing order matters, since each later layer paints over the
 * earlier ones. The halo, steel and accent colours come from palette.h.
 */
#include <QLinearGradient>
#include <QRadialGradient>

#include "art.h"
#include "palette.h"

namespace orvexa::skinart {
namespace {

// The ring's accent arc runs over the upper right, like a gauge reading high; small gaps keep the
// two parts apart even at 16 pixels.
constexpr double kAccentStartDegrees = 90.0;
// Qt angles grow counter-clockwise from 3 o'clock, so a negative span runs clockwise: from 90 (12
// o'clock) to -30 (4 o'clock).
constexpr double kAccentSpanDegrees = -120.0;
constexpr double kGapDegrees = 9.0;

// Sets its own pen and brush on each call, so an arc never picks up the halo's brush.
void DrawArc(QPainter& painter, const QRectF& box, double startDegrees, double spanDegrees,
             const QPen& pen) {
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Qt takes arc angles in sixteenths of a degree, so -120 becomes -1920; casting to int drops
    // any fraction.
    painter.drawArc(box, static_cast<int>(startDegrees * 16), static_cast<int>(spanDegrees * 16));
}

// Insets the tile by 6% of the size on every side; at size 64 the tile is 56.32 pixels wide with a
// 14.08-pixel corner radius.
void DrawTile(QPainter& painter, const QPointF& centre, double size) {
    const double inset = size * 0.06;
    const QRectF tile(centre.x() - size / 2 + inset, centre.y() - size / 2 + inset,
                      size - 2 * inset, size - 2 * inset);
    const double radius = size * 0.22;
    QLinearGradient fill(tile.topLeft(), tile.bottomLeft());
    fill.setColorAt(0.0, QColor(0x2A, 0x2F, 0x35));
    fill.setColorAt(1.0, QColor(0x0F, 0x11, 0x14));
    FillPath(painter, RoundedPath(tile, radius), fill);
    // The rim is 1/64 of the size wide; its path is shrunk by half that width so the stroke stays
    // inside the fill.
    const double edge = size / 64.0;
    const QRectF edgeRect = tile.adjusted(edge / 2, edge / 2, -edge / 2, -edge / 2);
    QLinearGradient rim(tile.topLeft(), tile.bottomLeft());
    rim.setColorAt(0.0, QColor(0x5A, 0x63, 0x6D));
    rim.setColorAt(1.0, QColor(0x22, 0x27, 0x2C));
    painter.strokePath(RoundedPath(edgeRect, radius - edge / 2), QPen(QBrush(rim), edge));
}

}  // namespace

void DrawMark(QPainter& painter, const QPointF& centre, double size, MarkStyle style) {
    // Paired with the restore at the end, so the caller's pen and brush survive the changes made
    // here.
    painter.save();
    if (style == MarkStyle::Tile) {
        DrawTile(painter, centre, size);
    }
    // The tile style uses a smaller ring and a thinner stroke, which leaves room for the tile's
    // rim.
    const double ringRadius = size * (style == MarkStyle::Tile ? 0.25 : 0.34);
    const double stroke = size * (style == MarkStyle::Tile ? 0.115 : 0.13);
    const QRectF box(centre.x() - ringRadius, centre.y() - ringRadius, 2 * ringRadius,
                     2 * ringRadius);

    // A soft accent light behind the arc.
    QRadialGradient halo(centre + QPointF(ringRadius * 0.5, -ringRadius * 0.5), ringRadius * 1.6);
    halo.setColorAt(0.0, palette::WithAlpha(palette::kAccent, 70));
    halo.setColorAt(1.0, palette::WithAlpha(palette::kAccent, 0));
    // The halo is drawn before both arcs so they sit on top of it. Its centre is pulled up and
    // right, toward the accent arc.
    painter.setPen(Qt::NoPen);
    painter.setBrush(halo);
    painter.drawEllipse(centre, ringRadius * 1.6, ringRadius * 1.6);

    const double accentEnd = kAccentStartDegrees + kAccentSpanDegrees;
    const double greyStart = accentEnd - kGapDegrees;
    // Worked example: the accent ends at -30, so the steel arc starts at -39 and spans -(360 - 120
    // - 18) = -222. It therefore ends at 99, which leaves 9 degrees before the accent starts at
    // 90.
    const double greySpan = -(360.0 + kAccentSpanDegrees - 2 * kGapDegrees);
    QLinearGradient steel(box.topLeft(), box.bottomLeft());
    steel.setColorAt(0.0, QColor(0xE8, 0xEC, 0xF0));
    steel.setColorAt(1.0, QColor(0x9A, 0xA4, 0xAE));
    DrawArc(painter, box, greyStart, greySpan,
            QPen(QBrush(steel), stroke, Qt::SolidLine, Qt::FlatCap));
    QLinearGradient accent(box.topRight(), box.bottomLeft());
    accent.setColorAt(0.0, palette::kAccentBright);
    accent.setColorAt(0.6, palette::kAccent);
    DrawArc(painter, box, kAccentStartDegrees, kAccentSpanDegrees,
            QPen(QBrush(accent), stroke, Qt::SolidLine, Qt::FlatCap));
    painter.restore();
}

}  // namespace orvexa::skinart

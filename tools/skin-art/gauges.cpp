/*
 * Draws the two clock dials, the temperature bar and the fan gauge, each as one frame for a given
 * fraction or lit-segment count. Angles follow Qt's convention, degrees counter-clockwise from
 * three o'clock, so the negative spans passed to DrawArc run clockwise. DrawArc, OnCircle and
 * CircleBox turn centre, radius and angle into painter calls, and DrawFace gives the dial and the
 * fan gauge the same dark face.
 */
#include <QConicalGradient>
#include <QLinearGradient>
#include <QRadialGradient>
#include <QtMath>

#include "art.h"
#include "palette.h"

namespace orvexa::skinart {
namespace {

// Dials sweep 270 degrees clockwise from the lower left, leaving the bottom open.
constexpr double kDialStartDegrees = 225.0;
constexpr double kDialSweepDegrees = 270.0;

QPointF OnCircle(const QPointF& centre, double radius, double degrees) {
    const double radians = qDegreesToRadians(degrees);
    // Y is subtracted because screen y grows downward: at 90 degrees the point lies straight above
    // the centre.
    return {centre.x() + radius * std::cos(radians), centre.y() - radius * std::sin(radians)};
}

QRectF CircleBox(const QPointF& centre, double radius) {
    return {centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius};
}

void DrawArc(QPainter& painter, const QPointF& centre, double radius, double startDegrees,
             double spanDegrees, const QPen& pen) {
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // QPainter::drawArc takes sixteenths of a degree: 225 becomes 3600 and −270 becomes −4320.
    painter.drawArc(CircleBox(centre, radius), qRound(startDegrees * 16), qRound(spanDegrees * 16));
}

void DrawFace(QPainter& painter, const QPointF& centre, double radius) {
    QRadialGradient face(centre, radius);
    face.setColorAt(0.0, QColor(0x19, 0x1C, 0x21));
    face.setColorAt(0.8, QColor(0x13, 0x15, 0x19));
    face.setColorAt(1.0, QColor(0x0F, 0x11, 0x14));
    painter.setPen(Qt::NoPen);
    painter.setBrush(face);
    painter.drawEllipse(centre, radius, radius);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(palette::kHairlineStrong, 1.0));
    // Half a pixel in from the radius puts the 1-pixel ring on the face's edge pixels.
    painter.drawEllipse(centre, radius - 0.5, radius - 0.5);
}

// Temperature colours: the accent up to 70 °C, then amber, then red for the last ten degrees.
QColor TemperatureSegmentColour(int segment) {
    // Segment indices 0 to 6 are accent, 7 amber, 8 orange and 9 red. With 10 degrees per segment,
    // segment 7 is 70–80 °C.
    if (segment <= 6) {
        return palette::kAccent;
    }
    if (segment == 7) {
        return palette::kWarm;
    }
    if (segment == 8) {
        return QColor(0xEC, 0x7E, 0x40);
    }
    return palette::kHot;
}

}  // namespace

void DrawDial(Canvas& canvas, const DialScale& scale, double fraction) {
    QPainter& painter = canvas.painter;
    const QPointF centre(canvas.width / 2.0, canvas.height / 2.0);
    // A 240-pixel canvas gives face radius 118 and arc radius 99.
    const double faceRadius = canvas.width / 2.0 - 2;
    DrawFace(painter, centre, faceRadius);

    const double arcRadius = faceRadius - 19;
    const double arcWidth = 8;
    DrawArc(painter, centre, arcRadius, kDialStartDegrees, -kDialSweepDegrees,
            QPen(palette::kTrack, arcWidth, Qt::SolidLine, Qt::FlatCap));
    // The arc's tip angle: fraction 0.5 gives 225 − 135 = 90, straight up; fraction 1 gives −45,
    // the lower right.
    const double endDegrees = kDialStartDegrees - kDialSweepDegrees * fraction;
    // At zero only the grey track is drawn, with no halo, gradient or tip line.
    if (fraction > 0) {
        const double span = -kDialSweepDegrees * fraction;
        // An 18-pixel faint pen under the 8-pixel arc gives the lit part a soft halo.
        DrawArc(painter, centre, arcRadius, kDialStartDegrees, span,
                QPen(palette::WithAlpha(palette::kAccent, 40), arcWidth + 10, Qt::SolidLine,
                     Qt::FlatCap));
        // The arc brightens towards its tip; the gradient's zero sits at the scale's start.
        QConicalGradient sweep(centre, kDialStartDegrees);
        sweep.setColorAt(0.0, palette::kAccentDeep);
        // A conical gradient runs counter-clockwise from its angle, and the arc runs clockwise, so
        // the tip sits at position 1 − 270×fraction/360. For 0.5 that is 0.625, and from there to
        // 1.0 (the start) the colour goes from accent to deep.
        sweep.setColorAt(1.0 - kDialSweepDegrees * fraction / 360.0, palette::kAccent);
        sweep.setColorAt(1.0, palette::kAccentDeep);
        DrawArc(painter, centre, arcRadius, kDialStartDegrees, span,
                QPen(QBrush(sweep), arcWidth, Qt::SolidLine, Qt::FlatCap));
        painter.setPen(QPen(palette::kAccentBright, 2.0, Qt::SolidLine, Qt::RoundCap));
        // A short bright line across the arc at its tip, reaching 2 pixels past both edges of the
        // arc.
        painter.drawLine(OnCircle(centre, arcRadius - arcWidth / 2 - 2, endDegrees),
                         OnCircle(centre, arcRadius + arcWidth / 2 + 2, endDegrees));
    }

    // Ticks inside the arc, lit up to the reading; numbers on the major ones.
    const int intervals = scale.maximum / scale.majorStep * scale.minorPerMajor;
    const double tickOuter = arcRadius - arcWidth / 2 - 5;
    painter.setFont(Font(canvas.faces.display, 12, QFont::Medium));
    for (int tick = 0; tick <= intervals; ++tick) {
        const double at = static_cast<double>(tick) / intervals;
        const double degrees = kDialStartDegrees - kDialSweepDegrees * at;
        const bool major = tick % scale.minorPerMajor == 0;
        // The small tolerance keeps a tick that lies exactly at the fraction lit despite rounding.
        // A zero fraction leaves even tick 0 unlit.
        const bool lit = fraction > 0 && at <= fraction + 1e-9;
        const QColor colour = lit ? (major ? palette::kAccentBright : palette::kAccent)
                                  : (major ? palette::kTextSecondary : palette::kTextTertiary);
        painter.setPen(QPen(colour, major ? 2.0 : 1.0, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(OnCircle(centre, tickOuter - (major ? 9 : 5), degrees),
                         OnCircle(centre, tickOuter, degrees));
        if (major) {
            // Tick 10 with 5 minor per major and step 500 prints 2×500 = 1000.
            const int value = scale.majorStep * (tick / scale.minorPerMajor);
            // Labels sit 26 pixels inside the ticks' outer end, each in a 48×18 box centred on
            // that point.
            const QPointF at_label = OnCircle(centre, tickOuter - 26, degrees);
            painter.setPen(lit ? palette::kTextPrimary : palette::kTextSecondary);
            painter.drawText(QRectF(at_label.x() - 24, at_label.y() - 9, 48, 18), Qt::AlignCenter,
                             QString::number(value));
        }
    }

    painter.setPen(palette::kTextSecondary);
    painter.setFont(Font(canvas.faces.display, 11, QFont::Bold, 1.6));
    // The caption sits above the centre, a short accent rule just above it, and "MHz" below.
    painter.drawText(QRectF(centre.x() - 70, centre.y() - 26, 140, 16), Qt::AlignCenter,
                     scale.caption);
    painter.fillRect(QRectF(centre.x() - 12, centre.y() - 4, 24, 1),
                     palette::WithAlpha(palette::kAccent, 160));
    painter.setPen(palette::kTextTertiary);
    painter.setFont(Font(canvas.faces.display, 12, QFont::Normal, 1.0));
    painter.drawText(QRectF(centre.x() - 40, centre.y() + 4, 80, 16), Qt::AlignCenter,
                     QStringLiteral("MHz"));
}

void DrawTemperatureBar(Canvas& canvas, int litSegments) {
    QPainter& painter = canvas.painter;
    // Ten segments of 20 pixels with 3-pixel gaps; a scale tick sits in the middle of each gap.
    constexpr int kSegments = 10;
    // The pitch is the 20-pixel segment plus the 3-pixel gap, so segment i starts at 16 + 23i.
    constexpr double kLeft = 16;
    constexpr double kPitch = 23;
    constexpr double kTop = 19;
    constexpr double kHeight = 14;
    painter.setPen(palette::kTextSecondary);
    painter.setFont(Font(canvas.faces.display, 10, QFont::Bold, 1.4));
    painter.drawText(QRectF(kLeft - 1, 1, 200, 14), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("GPU TEMPERATURE"));
    painter.setPen(palette::kTextTertiary);
    // The box runs from 143 to 243, so the unit is right-aligned with the last segment's right
    // edge (16 + 23×9 + 20 = 243).
    painter.drawText(QRectF(kLeft + kPitch * kSegments - 103, 1, 100, 14),
                     Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("\u00B0C"));

    for (int segment = 0; segment < kSegments; ++segment) {
        const QRectF cell(kLeft + kPitch * segment, kTop, kPitch - 3, kHeight);
        // A count of zero or less lights no segment, and 10 or more lights them all.
        if (segment < litSegments) {
            const QColor colour = TemperatureSegmentColour(segment);
            Glow(painter, RoundedPath(cell, 2), colour, 2);
            QLinearGradient fill(cell.topLeft(), cell.bottomLeft());
            // Each lit segment is shaded from slightly lighter at the top to slightly darker at
            // the bottom of its own colour.
            fill.setColorAt(0.0, colour.lighter(115));
            fill.setColorAt(1.0, colour.darker(112));
            FillPath(painter, RoundedPath(cell, 2), fill);
        } else {
            FillPath(painter, RoundedPath(cell, 2), palette::kTrack);
            StrokePath(painter, RoundedPath(HairlineRect(cell), 2), QColor(0x2C, 0x32, 0x39));
        }
    }
    painter.setFont(Font(canvas.faces.display, 11, QFont::Normal));
    for (int tick = 0; tick <= kSegments; ++tick) {
        // x = 14.5 + 23×tick is the middle of a gap: the gap before segment t covers pixels 13 to
        // 15 plus 23t, and the 1-pixel tick fills pixel 14. Ticks 0 and 10 fall just outside the
        // first and last segments.
        const double x = kLeft - 1.5 + kPitch * tick;
        // Every other tick is longer and labelled tick×10, so the labels read 0, 20, … 100.
        const bool numbered = tick % 2 == 0;
        painter.fillRect(QRectF(x - 0.5, kTop + kHeight + 3, 1, numbered ? 5 : 3),
                         numbered ? palette::kTextSecondary : palette::kTextTertiary);
        if (numbered) {
            painter.setPen(palette::kTextSecondary);
            painter.drawText(QRectF(x - 20, kTop + kHeight + 9, 40, 14), Qt::AlignCenter,
                             QString::number(tick * 10));
        }
    }
}

void DrawFanGauge(Canvas& canvas, int litSegments) {
    QPainter& painter = canvas.painter;
    const QPointF centre(canvas.width / 2.0, canvas.height / 2.0);
    DrawFace(painter, centre, canvas.width / 2.0 - 1);

    // Ten ring segments clockwise from the top, one per ten percent.
    constexpr int kSegments = 10;
    const double ringRadius = canvas.width / 2.0 - 11;
    for (int segment = 0; segment < kSegments; ++segment) {
        // Each segment starts 36 degrees clockwise from the one before, 2 degrees in, and spans
        // 32, leaving 4-degree gaps. Segment 0 runs from 88 to 56, and the gap between segment 9
        // and segment 0 is centred straight up at 90.
        const double start = 90.0 - 36.0 * segment - 2.0;
        const bool lit = segment < litSegments;
        if (lit) {
            // Lit segments get a 14-pixel faint halo under their 6-pixel arc.
            DrawArc(painter, centre, ringRadius, start, -32.0,
                    QPen(palette::WithAlpha(palette::kAccent, 45), 14, Qt::SolidLine, Qt::FlatCap));
        }
        DrawArc(painter, centre, ringRadius, start, -32.0,
                QPen(lit ? palette::kAccent : palette::kTrack, 6, Qt::SolidLine, Qt::FlatCap));
    }

    // The fan: seven swept blades around a hub, as on a graphics card's cooler, turned a little
    // further on each frame.
    painter.save();
    painter.translate(centre);
    // The blades turn 6 degrees per lit segment, so 5 lit segments turn them 30 degrees.
    painter.rotate(6.0 * litSegments);
    // Unlike OnCircle, this measures angles clockwise from straight up, in the translated frame
    // centred on the dial.
    const auto polar = [](double radius, double degrees) {
        const double radians = qDegreesToRadians(degrees);
        return QPointF(radius * std::sin(radians), -radius * std::cos(radians));
    };
    // One blade outline between radius 8 and 29, swept clockwise and closed back towards the hub.
    QPainterPath blade;
    blade.moveTo(polar(8, -8));
    blade.cubicTo(polar(15, -4), polar(23, 8), polar(28, 24));
    blade.cubicTo(polar(29, 34), polar(28, 44), polar(26, 50));
    blade.cubicTo(polar(20, 30), polar(13, 22), polar(8, 30));
    blade.closeSubpath();
    constexpr int kBlades = 7;
    const QColor bladeColour =
        litSegments > 0 ? QColor(0xB8, 0xC1, 0xCA) : QColor(0x6E, 0x78, 0x83);
    // Rotating after each fill draws the same path 360/7 ≈ 51.4 degrees further round. The
    // gradient lives in the rotated frame too, so every blade is shaded alike.
    for (int index = 0; index < kBlades; ++index) {
        QLinearGradient fill(polar(8, 10), polar(28, 30));
        fill.setColorAt(0.0, bladeColour.darker(150));
        fill.setColorAt(1.0, bladeColour);
        painter.fillPath(blade, fill);
        painter.rotate(360.0 / kBlades);
    }
    // The hub is drawn after the restore, unrotated and at the centre, and its 9.5 radius covers
    // the blades' inner ends at radius 8.
    painter.restore();
    painter.setPen(QPen(litSegments > 0 ? palette::kAccent : palette::kHairlineStrong, 1.5));
    painter.setBrush(palette::kPanelRaised);
    painter.drawEllipse(centre, 9.5, 9.5);
    painter.setPen(Qt::NoPen);
    // The hub's dot is bright only when at least one segment is lit.
    painter.setBrush(litSegments > 0 ? palette::kAccentBright : palette::kTextTertiary);
    painter.drawEllipse(centre, 2.5, 2.5);
}

}  // namespace orvexa::skinart

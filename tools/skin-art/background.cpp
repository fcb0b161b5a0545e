#include <QLinearGradient>
#include <QRadialGradient>

#include "art.h"
#include "palette.h"
#include "ui/main_window_geometry.h"

namespace orvexa::skinart {
namespace {

namespace geometry = orvexa::ui::geometry;

QRectF ToRectF(const geometry::Rect& rect) {
    return {static_cast<double>(rect.left), static_cast<double>(rect.top),
            static_cast<double>(rect.width), static_cast<double>(rect.height)};
}

QPointF CentreOf(const geometry::Rect& rect) {
    return ToRectF(rect).center();
}

constexpr double kBodyRadius = 12.0;

// The rounded graphite body inside the shadow margin, with its shadow and outer hairline; every
// translucent picture (main window, dialog, About) starts from it.
QRectF DrawBody(Canvas& canvas, double radius) {
    QPainter& painter = canvas.painter;
    const double margin = geometry::kShadowMargin;
    const QRectF body(margin, margin, canvas.width - 2 * margin, canvas.height - 2 * margin);
    SoftShadow(painter, body, radius, geometry::kShadowMargin);
    QLinearGradient fill(body.topLeft(), body.bottomLeft());
    fill.setColorAt(0.0, palette::kBodyTop);
    fill.setColorAt(1.0, palette::kBodyBottom);
    FillPath(painter, RoundedPath(body, radius), fill);
    return body;
}

void DrawBodyEdge(QPainter& painter, const QRectF& body, double radius) {
    StrokePath(painter, RoundedPath(HairlineRect(body.adjusted(1, 1, -1, -1)), radius - 1),
               palette::kHighlight);
    StrokePath(painter, RoundedPath(HairlineRect(body), radius), QColor(0x34, 0x3A, 0x41));
}

// A band across the top of a body (title bar), with its divider.
void DrawHeaderBand(QPainter& painter, const QRectF& body, double radius, double height) {
    const QRectF band(body.left(), body.top(), body.width(), height);
    painter.save();
    painter.setClipPath(RoundedPath(body, radius));
    QLinearGradient fill(band.topLeft(), band.bottomLeft());
    fill.setColorAt(0.0, palette::kHeaderTop);
    fill.setColorAt(1.0, palette::kHeaderBottom);
    painter.fillRect(band, fill);
    painter.restore();
    painter.fillRect(QRectF(band.left(), band.bottom(), band.width(), 1), QColor(0x0A, 0x0C, 0x0E));
    painter.fillRect(QRectF(band.left(), band.bottom() + 1, band.width(), 1), palette::kHighlight);
}

// A horizontal hairline that fades out at both ends.
void FadingRule(QPainter& painter, double left, double right, double top) {
    QLinearGradient fade(left, 0, right, 0);
    fade.setColorAt(0.0, palette::WithAlpha(palette::kHairline, 0));
    fade.setColorAt(0.15, palette::kHairline);
    fade.setColorAt(0.85, palette::kHairline);
    fade.setColorAt(1.0, palette::WithAlpha(palette::kHairline, 0));
    painter.fillRect(QRectF(left, top, right - left, 1), fade);
}

// A recessed round well behind a dial or the fan gauge: darker than the body, lit along its lower
// edge as a hollow is.
void DrawRoundWell(QPainter& painter, const QPointF& centre, double radius) {
    QRadialGradient fill(centre, radius);
    fill.setColorAt(0.0, palette::kWell);
    fill.setColorAt(0.92, palette::kWell);
    fill.setColorAt(1.0, QColor(0x08, 0x09, 0x0B));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(centre, radius, radius);
    QLinearGradient rim(centre.x(), centre.y() - radius, centre.x(), centre.y() + radius);
    rim.setColorAt(0.0, QColor(0x05, 0x06, 0x08));
    rim.setColorAt(0.55, palette::kHairline);
    rim.setColorAt(1.0, QColor(0x4A, 0x52, 0x5B));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QBrush(rim), 1.0));
    painter.drawEllipse(centre, radius - 0.5, radius - 0.5);
}

// A rectangular recess (the temperature bar's bed, the value plates).
void DrawWell(QPainter& painter, const QRectF& rect, double radius) {
    FillPath(painter, RoundedPath(rect, radius), palette::kWell);
    QLinearGradient rim(rect.topLeft(), rect.bottomLeft());
    rim.setColorAt(0.0, QColor(0x05, 0x06, 0x08));
    rim.setColorAt(1.0, QColor(0x3C, 0x43, 0x4B));
    painter.strokePath(RoundedPath(HairlineRect(rect), radius), QPen(QBrush(rim), 1.0));
}

// The plate a value is printed on, with an accent mark under its middle.
void DrawValuePlate(QPainter& painter, const geometry::Rect& label) {
    const QRectF plate = ToRectF(label);
    DrawWell(painter, plate, 5);
    const double markWidth = 18;
    painter.fillRect(QRectF(plate.center().x() - markWidth / 2, plate.bottom() - 3, markWidth, 1),
                     palette::WithAlpha(palette::kAccent, 170));
}

void DrawPageArea(QPainter& painter) {
    const QRectF page = ToRectF(geometry::kPageArea);
    const QRectF selector = ToRectF(geometry::kGpuSelector);
    RaisedPlate(painter, page, 8, palette::kPanel, QColor(0x13, 0x16, 0x19), palette::kHairline);
    painter.save();
    painter.setClipPath(RoundedPath(page.adjusted(1, 1, -1, -1), 7));
    painter.fillRect(QRectF(selector.left(), selector.top(), selector.width(), selector.height()),
                     palette::WithAlpha(QColor(0xFF, 0xFF, 0xFF), 6));
    painter.restore();
    painter.fillRect(QRectF(selector.left() + 1, selector.bottom(), selector.width() - 2, 1),
                     palette::kHairline);
}

void DrawHeaderDetails(QPainter& painter) {
    // The accent bar beside the program's name and a divider before the GPU's name.
    const QRectF title = ToRectF(geometry::kTitleText);
    const QRectF bar(title.left() - 13, title.center().y() - 11, 3, 22);
    Glow(painter, RoundedPath(bar, 1.5), palette::kAccent, 3);
    FillPath(painter, RoundedPath(bar, 1.5), palette::kAccent);
    const double dividerX = geometry::kGpuNameText.left - 21;
    painter.fillRect(QRectF(dividerX, 26, 1, 28), palette::kHairline);
}

}  // namespace

void DrawMainBackground(Canvas& canvas) {
    QPainter& painter = canvas.painter;
    const QRectF body = DrawBody(canvas, kBodyRadius);
    DrawHeaderBand(painter, body, kBodyRadius, geometry::kHeader.height);
    DrawHeaderDetails(painter);

    DrawPageArea(painter);
    // The dials' frames draw their own faces out to 118 pixels; the well shows as a dark bezel.
    DrawRoundWell(painter, CentreOf(geometry::kGpuClockGauge),
                  geometry::kGpuClockGauge.width / 2.0 + 5);
    DrawRoundWell(painter, CentreOf(geometry::kMemoryClockGauge),
                  geometry::kMemoryClockGauge.width / 2.0 + 5);
    DrawValuePlate(painter, geometry::kGpuClockLabel);
    DrawValuePlate(painter, geometry::kMemoryClockLabel);

    // The status strip along the bottom: temperature bar and fan gauge.
    FadingRule(painter, body.left() + 16, body.right() - 16, geometry::kTemperatureGauge.top - 12);
    DrawWell(painter, ToRectF(geometry::kTemperatureGauge).adjusted(-6, -4, 6, 4), 8);
    DrawValuePlate(painter, geometry::kTemperatureLabel);
    DrawRoundWell(painter, CentreOf(geometry::kFanGauge), geometry::kFanGauge.width / 2.0 + 1);
    DrawValuePlate(painter, geometry::kFanLabel);

    DrawBodyEdge(painter, body, kBodyRadius);
}

void DrawDialogBackground(Canvas& canvas) {
    QPainter& painter = canvas.painter;
    const QRectF body = DrawBody(canvas, 10);
    DrawHeaderBand(painter, body, 10, 40);
    const QRectF bar(body.left() + 14, body.top() + 12, 3, 16);
    FillPath(painter, RoundedPath(bar, 1.5), palette::kAccent);
    DrawBodyEdge(painter, body, 10);
}

void DrawAboutPicture(Canvas& canvas) {
    QPainter& painter = canvas.painter;
    const QRectF body = DrawBody(canvas, kBodyRadius);
    // A faint accent light in the upper left, behind the mark.
    painter.save();
    painter.setClipPath(RoundedPath(body, kBodyRadius));
    QRadialGradient light(QPointF(96, 96), 220);
    light.setColorAt(0.0, palette::WithAlpha(palette::kAccent, 26));
    light.setColorAt(1.0, palette::WithAlpha(palette::kAccent, 0));
    painter.fillRect(body, light);
    painter.restore();

    const QPointF markCentre(92, 104);
    DrawMark(painter, markCentre, 96, MarkStyle::Bare);

    painter.setPen(palette::kTextPrimary);
    painter.setFont(Font(canvas.faces.display, 44, QFont::Bold, 1.0));
    painter.drawText(QRectF(160, 70, 250, 56), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Orvexa"));
    painter.fillRect(QRectF(162, 128, 56, 2), palette::kAccent);
    painter.setPen(palette::kTextSecondary);
    painter.setFont(Font(canvas.faces.display, 12, QFont::Normal, 2.0));
    painter.drawText(QRectF(162, 136, 250, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("GPU MONITOR  \u00B7  TUNING"));

    // The lower band stays empty for the version text the box prints.
    FadingRule(painter, body.left() + 24, body.right() - 24, 200);
    DrawBodyEdge(painter, body, kBodyRadius);
}

void DrawIcon(Canvas& canvas) {
    DrawMark(canvas.painter, QPointF(canvas.width / 2.0, canvas.height / 2.0), canvas.width,
             MarkStyle::Tile);
}

}  // namespace orvexa::skinart

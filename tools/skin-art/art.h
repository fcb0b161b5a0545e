// The skin-art generator's drawing functions. Each draws one picture in logical pixels on a
// painter whose device may be scaled (1 or 2 device pixels per logical pixel): the same code
// makes "<name>.png" and "<name>@2x.png", so the large pictures are drawn, not enlarged.
#pragma once

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QString>

namespace orvexa::skinart {

// The font family the pictures use, as registered from the program folder's own font files:
// "EuropeExt" (regular and bold) for titles, captions and scale numbers.
struct Faces {
    QString display;
};

struct Canvas {
    QPainter& painter;
    const Faces& faces;
    int width;   // logical pixels
    int height;  // logical pixels
};

enum class Look { Normal, Active };

// Helpers shared by the pictures (canvas.cpp).
// A one-pixel line along a whole-pixel edge is stroked through the pixels' centres, so it stays
// one (or at 2x two) device pixels wide instead of smearing over two.
[[nodiscard]] QRectF HairlineRect(const QRectF& filled);
[[nodiscard]] QPainterPath RoundedPath(const QRectF& rect, double radius);
[[nodiscard]] QFont Font(const QString& family, double pixelSize, int weight = QFont::Normal,
                         double letterSpacing = 0.0);
void FillPath(QPainter& painter, const QPainterPath& path, const QBrush& brush);
void StrokePath(QPainter& painter, const QPainterPath& path, const QColor& colour,
                double width = 1.0);
// A rounded frame: fill, hairline edge and a faint light line along the top inside.
void RaisedPlate(QPainter& painter, const QRectF& rect, double radius, const QColor& top,
                 const QColor& bottom, const QColor& edge);
// A soft dark halo under a rounded shape, stacked from translucent rings so it is exact and the
// same on every run.
void SoftShadow(QPainter& painter, const QRectF& body, double radius, int spread);
// Accent light around a shape, for the active looks.
void Glow(QPainter& painter, const QPainterPath& path, const QColor& colour, int spread);

// The program's mark: a ring with an accent arc. `Tile` puts it on a rounded graphite square,
// as icons are; `Bare` draws the ring alone.
enum class MarkStyle { Tile, Bare };
void DrawMark(QPainter& painter, const QPointF& centre, double size, MarkStyle style);

// Windows (background.cpp).
void DrawMainBackground(Canvas& canvas);
void DrawDialogBackground(Canvas& canvas);
void DrawAboutPicture(Canvas& canvas);
void DrawIcon(Canvas& canvas);

// Controls (controls.cpp).
void DrawHideButton(Canvas& canvas, Look look);
void DrawMinimizeButton(Canvas& canvas, Look look);
void DrawMenuButton(Canvas& canvas, Look look);
void DrawPlateButton(Canvas& canvas, Look look);
enum class Orientation { Horizontal, Vertical };
void DrawSliderChannel(Canvas& canvas, Orientation orientation);
void DrawSliderThumb(Canvas& canvas, Orientation orientation, Look look);
void DrawProgressTrack(Canvas& canvas);
void DrawProgressBar(Canvas& canvas);

// Gauges (gauges.cpp). `fraction` is how much of the scale a frame shows, 0 to 1.
struct DialScale {
    QString caption;
    int maximum;        // MHz at the end of the scale
    int majorStep;      // MHz between numbered ticks
    int minorPerMajor;  // tick intervals per numbered step
};
void DrawDial(Canvas& canvas, const DialScale& scale, double fraction);
void DrawTemperatureBar(Canvas& canvas, int litSegments);
void DrawFanGauge(Canvas& canvas, int litSegments);

}  // namespace orvexa::skinart

/*
 * Maps each skin picture to the code that draws it. Single pictures are found in one fixed table
 * keyed by path, built on first use. Gauge frames are turned into closures that carry a segment
 * count or a fill fraction worked out from the frame number.
 */
#include "pictures.h"

#include <array>
#include <utility>

namespace orvexa::skinart {
namespace {

// Refers to the picture entry rather than holding a copy, so the entry must outlive the table.
struct PictureDrawing {
    const ui::SkinPicture& picture;
    DrawPicture draw;
};

// Binds a drawing and a look into one closure, so a single drawing serves both the normal and the
// active picture.
DrawPicture Button(void (*draw)(Canvas&, Look), Look look) {
    return [draw, look](Canvas& canvas) { draw(canvas, look); };
}

DrawPicture Thumb(Orientation orientation, Look look) {
    return [orientation, look](Canvas& canvas) { DrawSliderThumb(canvas, orientation, look); };
}

// The 23 must equal the number of entries, because a reference member cannot be left empty; adding
// a picture means raising it.
const std::array<PictureDrawing, 23>& Drawings() {
    static const std::array<PictureDrawing, 23> drawings{{
        {ui::kMainBackground, DrawMainBackground},
        {ui::kAboutPicture, DrawAboutPicture},
        {ui::kDialogBackground, DrawDialogBackground},
        {ui::kHideButton, Button(DrawHideButton, Look::Normal)},
        {ui::kHideButtonActive, Button(DrawHideButton, Look::Active)},
        {ui::kMinimizeButton, Button(DrawMinimizeButton, Look::Normal)},
        {ui::kMinimizeButtonActive, Button(DrawMinimizeButton, Look::Active)},
        {ui::kMenuButton, Button(DrawMenuButton, Look::Normal)},
        {ui::kMenuButtonActive, Button(DrawMenuButton, Look::Active)},
        {ui::kCaptionButton, Button(DrawPlateButton, Look::Normal)},
        {ui::kCaptionButtonActive, Button(DrawPlateButton, Look::Active)},
        {ui::kSquareButton, Button(DrawPlateButton, Look::Normal)},
        {ui::kSquareButtonActive, Button(DrawPlateButton, Look::Active)},
        {ui::kSliderChannel,
         [](Canvas& canvas) { DrawSliderChannel(canvas, Orientation::Horizontal); }},
        {ui::kSliderThumb, Thumb(Orientation::Horizontal, Look::Normal)},
        {ui::kSliderThumbActive, Thumb(Orientation::Horizontal, Look::Active)},
        {ui::kSliderChannelVertical,
         [](Canvas& canvas) { DrawSliderChannel(canvas, Orientation::Vertical); }},
        {ui::kSliderThumbVertical, Thumb(Orientation::Vertical, Look::Normal)},
        {ui::kSliderThumbVerticalActive, Thumb(Orientation::Vertical, Look::Active)},
        {ui::kProgressTrack, DrawProgressTrack},
        {ui::kProgressBar, DrawProgressBar},
        {ui::kTrayIcon, DrawIcon},
        {ui::kDesktopIcon, DrawIcon},
    }};
    return drawings;
}

// Frame numbers map onto the scale evenly: the first frame is empty, the last full.
double FractionOf(const ui::GaugeFrames& frames, int frame) {
    // Example: with frames 0 to 20, frame 5 gives 5 / 20 = 0.25.
    return static_cast<double>(frame - frames.firstFrame) / (frames.lastFrame - frames.firstFrame);
}

int SegmentsOf(const ui::GaugeFrames& frames, int frame) {
    // Example: with a first frame of 0, frame 7 draws 7 segments.
    return frame - frames.firstFrame;
}

}  // namespace

DrawPicture DrawingFor(const ui::SkinPicture& picture) {
    for (const PictureDrawing& drawing : Drawings()) {
        // Entries are compared by path, and the first match wins.
        if (drawing.picture.path == picture.path) {
            return drawing.draw;
        }
    }
    return {};
}

DrawPicture DrawingForFrame(ui::Gauge gauge, int frame) {
    const ui::GaugeFrames& frames = ui::FramesOf(gauge);
    switch (gauge) {
        case ui::Gauge::Temperature:
            // The init-capture computes the count now, so the closure no longer depends on the
            // frame variable.
            return [segments = SegmentsOf(frames, frame)](Canvas& canvas) {
                DrawTemperatureBar(canvas, segments);
            };
        case ui::Gauge::FanPercent:
            return [segments = SegmentsOf(frames, frame)](Canvas& canvas) {
                DrawFanGauge(canvas, segments);
            };
        case ui::Gauge::MemoryClock:
            return [fraction = FractionOf(frames, frame)](Canvas& canvas) {
                DrawDial(canvas, {QStringLiteral("MEMORY"), 9600, 1600, 4}, fraction);
            };
        case ui::Gauge::GpuClock:
            // Breaks to the shared return below, which also catches any gauge value the switch
            // does not list.
            break;
    }
    return [fraction = FractionOf(frames, frame)](Canvas& canvas) {
        DrawDial(canvas, {QStringLiteral("GPU"), 3600, 600, 4}, fraction);
    };
}

}  // namespace orvexa::skinart

// The skin's pictures: where each lives under the program folder and the size (in logical pixels)
// it is drawn at. The art generator draws exactly these files and the windows load exactly these,
// so the two cannot drift apart. Every picture also exists at twice its size as "<name>@2x.png",
// which the loader takes on screens scaled to 150 % or more.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

namespace orvexa::ui {

struct SkinPicture {
    std::string_view path;  // relative to the program folder
    int width;
    int height;
};

// The main window: one frameless translucent window the size of its background.
inline constexpr SkinPicture kMainBackground{"Png/Orvex/Skin/back.png", 1240, 730};
// The About box and the smaller translucent dialogs.
inline constexpr SkinPicture kAboutPicture{"Png/Orvex/Skin/about.png", 440, 280};
inline constexpr SkinPicture kDialogBackground{"Png/Orvex/Skin/dialog.png", 480, 320};

// Bitmap buttons: a normal and an active picture each (the active one while hovered, pressed or
// highlighted). The caption button carries its text, drawn by the button itself.
inline constexpr SkinPicture kHideButton{"Png/Orvex/Button/hide.png", 30, 30};
inline constexpr SkinPicture kHideButtonActive{"Png/Orvex/Button/hide_a.png", 30, 30};
inline constexpr SkinPicture kMinimizeButton{"Png/Orvex/Button/min.png", 30, 30};
inline constexpr SkinPicture kMinimizeButtonActive{"Png/Orvex/Button/min_a.png", 30, 30};
inline constexpr SkinPicture kMenuButton{"Png/Orvex/Button/menu.png", 30, 30};
inline constexpr SkinPicture kMenuButtonActive{"Png/Orvex/Button/menu_a.png", 30, 30};
inline constexpr SkinPicture kCaptionButton{"Png/Orvex/Button/caption.png", 120, 32};
inline constexpr SkinPicture kCaptionButtonActive{"Png/Orvex/Button/caption_a.png", 120, 32};
inline constexpr SkinPicture kSquareButton{"Png/Orvex/Button/square.png", 32, 32};
inline constexpr SkinPicture kSquareButtonActive{"Png/Orvex/Button/square_a.png", 32, 32};

// Bitmap sliders: the channel and the thumb in its two looks, horizontal and vertical.
inline constexpr SkinPicture kSliderChannel{"Png/Orvex/Slider/channel.png", 280, 16};
inline constexpr SkinPicture kSliderThumb{"Png/Orvex/Slider/thumb.png", 16, 22};
inline constexpr SkinPicture kSliderThumbActive{"Png/Orvex/Slider/thumb_a.png", 16, 22};
inline constexpr SkinPicture kSliderChannelVertical{"Png/Orvex/Slider/channel_v.png", 16, 200};
inline constexpr SkinPicture kSliderThumbVertical{"Png/Orvex/Slider/thumb_v.png", 22, 16};
inline constexpr SkinPicture kSliderThumbVerticalActive{"Png/Orvex/Slider/thumb_v_a.png", 22, 16};

// The translucent progress bar: image 0 the track, image 1 the bar.
inline constexpr SkinPicture kProgressTrack{"Png/Orvex/Progress/track.png", 300, 12};
inline constexpr SkinPicture kProgressBar{"Png/Orvex/Progress/bar.png", 300, 12};

// The program's icon: the tray shows the small one, the desktop menu the large one.
inline constexpr SkinPicture kTrayIcon{"Png/Orvex/Icon/orvexa.png", 64, 64};
inline constexpr SkinPicture kDesktopIcon{"Png/Orvex/Icon/orvexa-256.png", 256, 256};

// Gauges: numbered frames in a folder each, "%02d.png" from the first to the last frame.
enum class Gauge { Temperature, FanPercent, MemoryClock, GpuClock };

struct GaugeFrames {
    std::string_view folder;  // relative to the program folder
    int firstFrame;
    int lastFrame;
    int width;
    int height;
};

inline constexpr GaugeFrames kTemperatureGauge{"Png/Orvex/temp", 0, 10, 260, 64};
inline constexpr GaugeFrames kFanGauge{"Png/Orvex/fan", 0, 10, 112, 112};
inline constexpr GaugeFrames kMemoryClockGauge{"Png/Orvex/mem", 1, 61, 240, 240};
inline constexpr GaugeFrames kGpuClockGauge{"Png/Orvex/gpu", 1, 61, 240, 240};

[[nodiscard]] constexpr const GaugeFrames& FramesOf(Gauge gauge) {
    switch (gauge) {
        case Gauge::Temperature:
            return kTemperatureGauge;
        case Gauge::FanPercent:
            return kFanGauge;
        case Gauge::MemoryClock:
            return kMemoryClockGauge;
        case Gauge::GpuClock:
            break;
    }
    return kGpuClockGauge;
}

// "Png/Orvex/temp/07.png"; the frame is not checked against the range here.
[[nodiscard]] inline std::string GaugeFramePath(const GaugeFrames& frames, int frame) {
    std::array<char, 8> number{};
    std::snprintf(number.data(), number.size(), "%02d", frame);
    return std::string(frames.folder) + "/" + number.data() + ".png";
}

// Every single picture, for the generator and for the check that the program folder holds them.
inline constexpr std::array<SkinPicture, 23> kSinglePictures{{
    kMainBackground,
    kAboutPicture,
    kDialogBackground,
    kHideButton,
    kHideButtonActive,
    kMinimizeButton,
    kMinimizeButtonActive,
    kMenuButton,
    kMenuButtonActive,
    kCaptionButton,
    kCaptionButtonActive,
    kSquareButton,
    kSquareButtonActive,
    kSliderChannel,
    kSliderThumb,
    kSliderThumbActive,
    kSliderChannelVertical,
    kSliderThumbVertical,
    kSliderThumbVerticalActive,
    kProgressTrack,
    kProgressBar,
    kTrayIcon,
    kDesktopIcon,
}};

inline constexpr std::array<Gauge, 4> kGauges{Gauge::Temperature, Gauge::FanPercent,
                                              Gauge::MemoryClock, Gauge::GpuClock};

}  // namespace orvexa::ui

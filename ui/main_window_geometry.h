// Where things sit in the main window, in client pixels of its 1240 x 730 background: the
// gauges, the value areas and the fan-curve editors keep the positions the program has always
// used; the rest is this skin's layout. The art generator draws the background's wells and
// frames from the same table, so a moved control moves its frame too.
#pragma once

namespace orvexa::ui::geometry {

struct Rect {
    int left;
    int top;
    int width;
    int height;
    [[nodiscard]] constexpr int Right() const { return left + width; }
    [[nodiscard]] constexpr int Bottom() const { return top + height; }
};

inline constexpr int kWindowWidth = 1240;
inline constexpr int kWindowHeight = 730;
// The transparent margin around the rounded body of the background (for its soft shadow).
inline constexpr int kShadowMargin = 8;

// The header band: the program's name, the selected GPU's name and driver version, and the
// window buttons at its right end.
inline constexpr Rect kHeader{kShadowMargin, kShadowMargin, kWindowWidth - 2 * kShadowMargin, 64};
inline constexpr Rect kTitleText{36, 18, 220, 40};
inline constexpr Rect kGpuNameText{300, 16, 600, 24};
inline constexpr Rect kDriverText{300, 42, 600, 18};
inline constexpr Rect kMenuButton{1110, 24, 30, 30};
inline constexpr Rect kMinimizeButton{1146, 24, 30, 30};
inline constexpr Rect kHideButton{1182, 24, 30, 30};

// The four gauges (frames as large as the rectangles).
inline constexpr Rect kGpuClockGauge{105, 218, 240, 240};
inline constexpr Rect kMemoryClockGauge{940, 218, 240, 240};
inline constexpr Rect kTemperatureGauge{217, 604, 260, 64};
inline constexpr Rect kFanGauge{1097, 603, 112, 112};

// The labels under the two dials where the clocks are printed, and beside the bar and the fan.
inline constexpr Rect kGpuClockLabel{165, 470, 120, 30};
inline constexpr Rect kMemoryClockLabel{1000, 470, 120, 30};
inline constexpr Rect kTemperatureLabel{490, 614, 80, 44};
inline constexpr Rect kFanLabel{1010, 640, 80, 44};

// The page area in the middle, where the tuning, lighting, panel and controller pages live.
inline constexpr Rect kPageArea{370, 96, 560, 490};
// The GPU selector row above the pages.
inline constexpr Rect kGpuSelector{370, 96, 560, 32};

}  // namespace orvexa::ui::geometry

// The bitmap slider's arithmetic along its axis (x for a horizontal slider, y for a vertical
// one): where a value's thumb centre sits, which value a pixel means, how a drag holds the thumb
// and what the keys do. Pure functions, so the widget only forwards input and draws.
#pragma once

namespace orvexa::ui {

// One axis of the slider: its length in pixels, the margins at both ends and the thumb's length.
struct SliderTrack {
    int length = 0;
    int marginStart = 0;  // left, or top for a vertical slider
    int marginEnd = 0;    // right, or bottom
    int thumbLength = 0;  // thumb width, or height for a vertical slider

    // The pixels the thumb centre can travel over.
    [[nodiscard]] int Travel() const { return length - marginStart - marginEnd - thumbLength; }
    [[nodiscard]] int FirstCentre() const { return marginStart + thumbLength / 2; }
    [[nodiscard]] int LastCentre() const { return length - marginEnd - thumbLength / 2; }
};

struct SliderRange {
    int minimum = 0;
    int maximum = 0;
};

enum class SliderKey { PageUp, PageDown, End, Home, Up, Right, Left, Down };

[[nodiscard]] int ClampToRange(const SliderRange& range, long long value);

// The thumb centre for `value`: the travel scaled by the value's share of the range, truncated.
// An empty range (or no travel) puts the thumb at the start.
[[nodiscard]] int ValueToPixel(const SliderTrack& track, const SliderRange& range, int value);

// The value a thumb centre at `pixel` stands for, truncated toward zero; not clamped. An empty
// range (or no travel) gives the minimum.
[[nodiscard]] int PixelToValue(const SliderTrack& track, const SliderRange& range, int pixel);

// A press within half a thumb of the thumb centre grabs the thumb where it was pressed; anywhere
// else the thumb jumps to put its centre under the pointer.
[[nodiscard]] int DragOffset(const SliderTrack& track, int thumbCentre, int pressPixel);

[[nodiscard]] int ClampThumbCentre(const SliderTrack& track, int pixel);

// A drag moved the pointer to `pointer`: the new position when the thumb lands on a pixel of a
// different value, else the current `position`.
[[nodiscard]] int DraggedPosition(const SliderTrack& track, const SliderRange& range, int position,
                                  int pointer, int dragOffset);

[[nodiscard]] int PositionAfterKey(SliderKey key, const SliderRange& range, int position,
                                   int pageSize);

}  // namespace orvexa::ui

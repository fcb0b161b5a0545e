/*
 * Maps slider values to thumb-centre pixels along one axis and back, and turns drags and key
 * presses into new positions. ValueToPixel and PixelToValue scale through the track's travel in
 * doubles and truncate, and ClampToRange brings any result back into the range. DraggedPosition
 * chains them: it clamps the thumb centre, keeps the position if that centre is already the
 * position's pixel, and otherwise converts the centre back to a value and clamps it.
 */
#include "ui/slider_mapping.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace orvexa::ui {
namespace {

// The formulas divide in real numbers and then cut the fraction off; a value beyond int is held
// at int's ends rather than converted out of range.
int TruncateToInt(double value) {
    // std::clamp on the truncated double holds a value such as 3e9 at INT_MAX, so the cast below
    // is never handed a value that int cannot hold.
    const double clamped =
        std::clamp(std::trunc(value), static_cast<double>(INT_MIN), static_cast<double>(INT_MAX));
    return static_cast<int>(clamped);
}

}  // namespace

int ClampToRange(const SliderRange& range, long long value) {
    const long long low = std::min(range.minimum, range.maximum);
    const long long high = std::max(range.minimum, range.maximum);
    return static_cast<int>(std::clamp(value, low, high));
}

int ValueToPixel(const SliderTrack& track, const SliderRange& range, int value) {
    const long long span = static_cast<long long>(range.maximum) - range.minimum;
    if (span == 0 || track.Travel() <= 0) {
        return track.FirstCentre();
    }
    // Multiplied before dividing: exact in a double for every int input, so a share that is a
    // whole number of pixels is never cut to the pixel below.
    const double offset = static_cast<double>(track.Travel()) *
                          static_cast<double>(static_cast<long long>(value) - range.minimum) /
                          static_cast<double>(span);
    // Example: length 100, margins 5 and thumb 10 give a travel of 80 from first centre 10; in
    // range 0..200, value 50 gives 80 * 50 / 200 = 20, so pixel 30.
    return TruncateToInt(std::trunc(offset) + track.FirstCentre());
}

int PixelToValue(const SliderTrack& track, const SliderRange& range, int pixel) {
    const long long span = static_cast<long long>(range.maximum) - range.minimum;
    if (span == 0 || track.Travel() <= 0) {
        return range.minimum;
    }
    // With the same track, pixel 31 gives (31 - 10) * 200 / 80 = 52.5, truncated to 52.
    const double offset = static_cast<double>(static_cast<long long>(pixel) - track.FirstCentre()) *
                          static_cast<double>(span) / static_cast<double>(track.Travel());
    return TruncateToInt(range.minimum + offset);
}

int DragOffset(const SliderTrack& track, int thumbCentre, int pressPixel) {
    const int distance = pressPixel - thumbCentre;
    // Half the thumb is rounded down: a thumb of 10 grabs presses up to 5 pixels off centre, and a
    // press 7 pixels off returns 0.
    return std::abs(distance) <= track.thumbLength / 2 ? distance : 0;
}

int ClampThumbCentre(const SliderTrack& track, int pixel) {
    const int first = track.FirstCentre();
    // A track shorter than its margins and thumb can put LastCentre before FirstCentre; the max
    // keeps low <= high for std::clamp and pins every pixel to the first centre.
    const int last = std::max(first, track.LastCentre());
    return std::clamp(pixel, first, last);
}

int DraggedPosition(const SliderTrack& track, const SliderRange& range, int position, int pointer,
                    int dragOffset) {
    const int centre = ClampThumbCentre(track, pointer - dragOffset);
    // Comparing pixels keeps the position while the pointer stays on the current value's pixel,
    // even where PixelToValue would pick another value that shares that pixel.
    if (centre == ValueToPixel(track, range, position)) {
        return position;
    }
    return ClampToRange(range, PixelToValue(track, range, centre));
}

int PositionAfterKey(SliderKey key, const SliderRange& range, int position, int pageSize) {
    long long next = position;
    switch (key) {
        case SliderKey::PageUp:
            next -= pageSize;
            break;
        case SliderKey::PageDown:
            next += pageSize;
            break;
        case SliderKey::End:
            next = range.maximum;
            break;
        case SliderKey::Home:
            next = range.minimum;
            break;
        case SliderKey::Up:
        case SliderKey::Right:
            next += 1;
            break;
        case SliderKey::Left:
        case SliderKey::Down:
            next -= 1;
            break;
    }
    return ClampToRange(range, next);
}

}  // namespace orvexa::ui

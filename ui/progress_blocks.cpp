/*
 * Turns a bar's width, range and position into block left edges, working in 64-bit so that width
 * times position cannot overflow int.
 */
#include "ui/progress_blocks.h"

namespace orvexa::ui {

std::vector<int> ProgressBlockLefts(int width, int lower, int upper, int position) {
    std::vector<int> lefts;
    const long long span = static_cast<long long>(upper) - lower;
    if (span == 0 || position == 0 || width <= 1) {
        return lefts;
    }
    // Example: width 101, range 0..100 and position 50 give filledTo 50, so blocks start at 1, 12,
    // 23, 34 and 45; the loop stops there because 45 + 8 is not below 50.
    const long long filledTo = (static_cast<long long>(width) - 1) * position / span;
    int left = 1;
    lefts.push_back(left);
    while (left + kProgressBlockWidth < filledTo && left + kProgressBlockPitch < width) {
        left += kProgressBlockPitch;
        lefts.push_back(left);
    }
    return lefts;
}

}  // namespace orvexa::ui

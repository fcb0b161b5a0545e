// The skinned progress bar fills with separate blocks rather than one bar.
#pragma once

#include <vector>

namespace orvexa::ui {

inline constexpr int kProgressBlockWidth = 8;
inline constexpr int kProgressBlockPitch = 11;  // 8 pixels of block, 3 of gap

// Left edges of the blocks shown in a bar `width` pixels wide: none for an empty range or a
// position of 0, else the first block and one more while the last one ends left of the
// position's share of the bar. Blocks never start outside the bar.
[[nodiscard]] std::vector<int> ProgressBlockLefts(int width, int lower, int upper, int position);

}  // namespace orvexa::ui

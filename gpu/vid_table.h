// The on-card voltage controllers' VID codes: code c stands for 450 + 12.5 × c millivolts.
#pragma once

#include <cstdint>
#include <optional>

namespace orvexa {

inline constexpr int kVidCodes = 128;

// Millivolts of a code; empty for codes 128 and above.
std::optional<double> VidToMillivolts(int code);
// The first code within half a step (6.25 mV) of `millivolts`; empty when none.
std::optional<int> MillivoltsToVid(double millivolts);

}  // namespace orvexa

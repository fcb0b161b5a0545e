// The on-card voltage controllers' VID codes: code c stands for 450 + 12.5 × c millivolts, codes 0
// to 127 (450 to 2037.5 mV). The one place that converts between codes and millivolts, in the two
// roundings the program uses:
// - the VID table's own lookups (a device write from millivolts, the board voltage reading): the
//   exact voltage of a code, and the first code within half a step of a voltage;
// - the user settings file, which keeps voltages as whole millivolts: a code's voltage with its
//   fraction cut off, and back the code with the fraction of (mV − 450) ÷ 12.5 cut off. A file
//   value therefore never reaches a code above the one it names.
#pragma once

#include <cstdint>
#include <optional>

namespace orvexa {

inline constexpr int kVidCodes = 128;

// Millivolts of a code; empty for codes 128 and above.
std::optional<double> VidToMillivolts(int code);
// The first code within half a step (6.25 mV) of `millivolts`; empty when none.
std::optional<int> MillivoltsToVid(double millivolts);

// A code's voltage in whole millivolts, the half cut off (code 1 is 462 mV); empty outside the
// codes.
std::optional<std::int32_t> VidToWholeMillivolts(int code);
// The code of a whole-millivolt voltage: (mV − 450) ÷ 12.5 with the fraction cut off toward zero
// (438 to 462 mV give code 0); empty when that lies outside the codes, whatever number a file
// holds: nothing wraps into a code.
std::optional<int> WholeMillivoltsToVid(std::int32_t millivolts);

}  // namespace orvexa

/*
 * Converts VID codes 0 to 127 to millivolts and back, in floating point for exact lookups and in
 * half-millivolt integers for whole-millivolt values. Each direction rejects values that fall
 * outside the codes.
 */
#include "gpu/vid_table.h"

#include <cmath>

namespace orvexa {
namespace {
constexpr double kBaseMillivolts = 450.0;
constexpr double kStepMillivolts = 12.5;
// 12.5 mV is 25 half-millivolts: whole-millivolt conversions stay in integers.
constexpr std::int64_t kBaseHalfMillivolts = 900;
constexpr std::int64_t kStepHalfMillivolts = 25;

bool IsCode(std::int64_t code) {
    return code >= 0 && code < kVidCodes;
}
}  // namespace

std::optional<double> VidToMillivolts(int code) {
    if (!IsCode(code)) {
        return std::nullopt;
    }
    return kBaseMillivolts + kStepMillivolts * code;
}

std::optional<int> MillivoltsToVid(double millivolts) {
    for (int code = 0; code < kVidCodes; ++code) {
        // A voltage halfway between two codes matches the lower code first: 456.25 mV is 6.25 mV
        // from both codes 0 and 1, so it gives code 0.
        if (std::fabs(*VidToMillivolts(code) - millivolts) <= kStepMillivolts / 2) {
            return code;
        }
    }
    return std::nullopt;
}

std::optional<std::int32_t> VidToWholeMillivolts(int code) {
    if (!IsCode(code)) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>((kBaseHalfMillivolts + kStepHalfMillivolts * code) / 2);
}

std::optional<int> WholeMillivoltsToVid(std::int32_t millivolts) {
    // Integer division cuts toward zero, as the file's conversion always has.
    const std::int64_t code =
        (std::int64_t{millivolts} * 2 - kBaseHalfMillivolts) / kStepHalfMillivolts;
    if (!IsCode(code)) {
        return std::nullopt;
    }
    return static_cast<int>(code);
}

}  // namespace orvexa

#include "gpu/vid_table.h"

#include <cmath>

namespace orvexa {
namespace {
constexpr double kBaseMillivolts = 450.0;
constexpr double kStepMillivolts = 12.5;
}  // namespace

std::optional<double> VidToMillivolts(int code) {
    if (code < 0 || code >= kVidCodes) {
        return std::nullopt;
    }
    return kBaseMillivolts + kStepMillivolts * code;
}

std::optional<int> MillivoltsToVid(double millivolts) {
    for (int code = 0; code < kVidCodes; ++code) {
        if (std::fabs(*VidToMillivolts(code) - millivolts) <= kStepMillivolts / 2) {
            return code;
        }
    }
    return std::nullopt;
}

}  // namespace orvexa

/*
 * Reads a device model's numeric options, recording in known_ each name that was asked for and in
 * problem_ the first bad value. Problem, called after all the Integer calls, reports that value
 * problem, or else the first given name that was never asked for.
 */
#include "vdriver/device_options.h"

#include <cmath>

namespace orvexa::vdriver {

std::int64_t DeviceOptions::Integer(const std::string& name, std::int64_t fallback,
                                    std::int64_t min, std::int64_t max) {
    known_.insert(name);
    const auto found = given_.find(name);
    if (found == given_.end()) {
        return fallback;
    }
    const double value = found->second;
    // Rejects NaN, infinities and fractions: 150.5 fails, while 150.0 gives 150.
    const bool whole = std::isfinite(value) && std::floor(value) == value;
    if (!whole || value < static_cast<double>(min) || value > static_cast<double>(max)) {
        // Only the first problem is kept; later bad values still return their fallback.
        if (problem_.empty()) {
            problem_ = "options." + name + ": expected a whole number from " + std::to_string(min) +
                       " to " + std::to_string(max);
        }
        return fallback;
    }
    return static_cast<std::int64_t>(value);
}

std::string DeviceOptions::Problem() const {
    if (!problem_.empty()) {
        return problem_;
    }
    for (const auto& [name, value] : given_) {
        if (!known_.contains(name)) {
            return "options." + name + ": not an option of this device model";
        }
    }
    return {};
}

}  // namespace orvexa::vdriver

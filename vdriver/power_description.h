// The part of a GPU's description about its power limits and policies, thermal policies and the
// temperature-priority flag.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vdriver/field_reader.h"

namespace orvexa::vdriver {

// One power policy; limits in thousandths of a percent of the board's rated power.
struct PowerPolicyDescription {
    std::uint32_t id = 0;
    std::uint32_t minPercentX1000 = 50'000;
    std::uint32_t defaultPercentX1000 = 100'000;
    std::uint32_t maxPercentX1000 = 120'000;
};

// One thermal policy; limits in 1/256 °C as the driver passes them.
struct ThermalPolicyDescription {
    std::uint32_t id = 1;
    std::int32_t minLimit = 60 * 256;
    std::int32_t defaultLimit = 83 * 256;
    std::int32_t maxLimit = 90 * 256;
    bool acousticPreferenceAvailable = true;
};

struct PowerDescription {
    bool powerSupported = true;
    // What 100 % stands for; without it the live model's maximum power (thermal.maxPowerW).
    std::optional<double> ratedPowerW;
    std::vector<PowerPolicyDescription> powerPolicies{PowerPolicyDescription{}};
    // An empty list: the GPU has no thermal policies (the information's supported bit is clear).
    std::vector<ThermalPolicyDescription> thermalPolicies{ThermalPolicyDescription{}};
};

// Reads the GPU's optional fields of this part; a bad one fails the reader with its path.
void ReadPowerDescription(FieldReader& reader, const json& gpu, const std::string& path,
                          PowerDescription& out);

}  // namespace orvexa::vdriver

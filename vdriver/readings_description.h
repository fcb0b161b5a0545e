// The part of a GPU's description about its voltages, utilisation, clock frequencies, performance
// state and the newer fan-cooler interface: which of these sensors the card has, and the range the
// core voltage moves in.
#pragma once

#include <cstdint>
#include <string>

#include "vdriver/field_reader.h"

namespace orvexa::vdriver {

inline constexpr std::uint32_t kMaxVoltageRails = 8;
inline constexpr std::uint32_t kMaxVoltageDomains = 16;
inline constexpr std::uint32_t kMaxDescribedMicrovolts = 2'000'000;

struct ReadingsDescription {
    // The core voltage follows the live graphics clock from the idle to the loaded level's clock.
    std::uint32_t coreIdleUv = 800'000;
    std::uint32_t coreLoadedUv = 1'062'500;
    // Rail and domain 0 carry the core voltage, the others this fixed one; 0 of them: -104.
    std::uint32_t voltageRails = 1;
    std::uint32_t voltageDomains = 1;
    std::uint32_t otherVoltageUv = 1'350'000;
    bool clockFrequencies = true;
    bool utilisation = true;
    bool performanceState = true;
    bool fanCoolers = false;  // the newer fan-cooler interface (info, status)
};

// Reads the GPU's optional "readings" object; a bad field fails the reader with its path.
void ReadReadingsDescription(FieldReader& reader, const json& gpu, const std::string& path,
                             ReadingsDescription& out);

}  // namespace orvexa::vdriver

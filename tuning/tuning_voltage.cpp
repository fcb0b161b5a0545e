/*
 * Reads one level's voltage from a card's voltage table, and maps a pressed level button to its
 * level number.
 */
#include "tuning/tuning_voltage.h"

#include <memory>

#include "gpu/clock_control.h"

namespace orvexa {
std::optional<int> ReadLevelVoltageMv(GpuTable& table, GpuIndex gpu, int level) {
    auto voltages = std::make_unique<PstateVoltageTable>();
    if (ReadVoltageTable(table, gpu, *voltages) != status::kOk) {
        return std::nullopt;
    }
    const std::optional<std::uint32_t> millivolts = LevelVoltageMv(*voltages, level);
    // The driver's unsigned millivolts are narrowed to int for the tuning set.
    return millivolts ? std::optional<int>(static_cast<int>(*millivolts)) : std::nullopt;
}

// Buttons map to levels 1 to 3 by name. None, and any value outside the enum, gives empty.
std::optional<int> LevelOfButton(LevelButton button) {
    switch (button) {
        case LevelButton::Level1:
            return 1;
        case LevelButton::Level3:
            return 3;
        case LevelButton::Level2:
            return 2;
        case LevelButton::None:
            break;
    }
    return std::nullopt;
}

}  // namespace orvexa

/*
 * Reads a performance level's voltage, picks the level a VID write goes to, and writes a VID code
 * to the slot-2 controller. A failed driver read ends each function early, so the caller gets an
 * empty result, level 0 or an error status rather than a guessed value.
 */
#include "gpu/tuning_voltage.h"

#include <algorithm>
#include <memory>

#include "gpu/clock_control.h"
#include "gpu/devices/vid_registers.h"
#include "gpu/devices/voltage_controllers.h"
#include "gpu/perf_levels.h"
#include "gpu/sensors.h"

namespace orvexa {
std::optional<int> ReadLevelVoltageMv(GpuTable& table, GpuIndex gpu, int level) {
    auto voltages = std::make_unique<PstateVoltageTable>();
    // A failed table read returns empty before any level lookup is tried.
    if (ReadVoltageTable(table, gpu, *voltages) != status::kOk) {
        return std::nullopt;
    }
    const std::optional<std::uint32_t> millivolts = LevelVoltageMv(*voltages, level);
    return millivolts ? std::optional<int>(static_cast<int>(*millivolts)) : std::nullopt;
}

int LevelForVidWrite(GpuTable& table, GpuIndex gpu, LevelButton button) {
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
    // With no level button pressed the GPU's current level is used; a failed clock read gives 0,
    // which names no level.
    CurrentClocks clocks;
    return ReadCurrentClocks(table, gpu, clocks) == status::kOk ? clocks.level : 0;
}

DriverStatus WriteVidCode(GpuTable& table, GpuIndex gpu, int level, int code) {
    const std::optional<std::uint8_t> reg = VidRegisterOf(table, gpu, level);
    if (!reg) {
        return status::kError;
    }
    const CodeRange codes = OnCardControlOf(kSlot2VidController)->codes;
    // The clamp comes first and the mask then keeps bit 7 clear.
    const auto value = static_cast<std::uint8_t>(codes.Clamp(code) & kVidCodeMask);
    return table.WriteRegister(gpu, kSlot2VidController, *reg, value);
}

}  // namespace orvexa

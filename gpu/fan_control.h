// Putting a GPU's fan into manual mode at a level, or back into automatic mode: through the
// driver's cooler interface, the driver's newer fan-cooler interface, or an on-card controller.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "gpu/gpu_table.h"
#include "gpu/sensors.h"

namespace orvexa {

// Manual mode at `level`: percent (0 to 100), or rpm (above 0) for the slot-0 controller. A
// level out of range is refused (-5) before anything is written; kind 4: -104.
[[nodiscard]] DriverStatus SetFanLevel(GpuTable& table, GpuIndex gpu, int level);

// The slot-0 controller's automatic curve: four temperatures and five speed points (rpm, each
// above 0). A part left empty comes from the record: its two temperature points followed by two
// zeros, and its maximum, stored level and three times its minimum.
struct Slot0FanCurve {
    std::optional<std::array<std::uint8_t, 4>> temperaturesC;
    std::optional<std::array<int, 5>> speedsRpm;
};

// Automatic mode; the curve is used by the slot-0 controller only. Kind 4: -104.
[[nodiscard]] DriverStatus SetFanAutomatic(GpuTable& table, GpuIndex gpu,
                                           const Slot0FanCurve& curve = {});

// A fan's mode and manual level as the path that sets it keeps them, so that putting it back
// gives exactly the level that was set: kinds 0 and 1 the driver cooler's own percent (the
// slot-1 controller's level register follows the turning fan, not the driver's setting), kind 2
// the slot-1 controller's level byte, kind 3 the slot-0 controller's target rpm.
struct FanSetting {
    FanMode mode = FanMode::Automatic;
    int level = 0;                                // as SetFanLevel takes it
    std::optional<std::uint8_t> controllerLevel;  // kind 2: the level register's byte
};
[[nodiscard]] DriverStatus ReadFanSetting(GpuTable& table, GpuIndex gpu, FanSetting& setting);
// Automatic mode, or manual mode at exactly the level read.
[[nodiscard]] DriverStatus PutBackFanSetting(GpuTable& table, GpuIndex gpu,
                                             const FanSetting& setting);

// The newer fan-cooler interface of offset-clock cards: cooler `coolerId` (1 is "COOLER_0") at
// `percent`, truncated to whole percent; 0 hands the cooler back to the driver's automatic
// control. A card without the interface (-104) gets the level as a manual level of its driver
// cooler 0 instead, where the driver refuses levels below the cooler's minimum. Writes its
// diagnostic lines; a percent outside 0 to 100 is refused (-5) before any driver call.
[[nodiscard]] DriverStatus SetCoolerLevel(GpuTable& table, GpuIndex gpu, double percent,
                                          std::uint32_t coolerId);

// Reads the fan-cooler control and writes one diagnostic block: "Fan policy control:" and per
// cooler its name, simulated level and whether that level is active.
[[nodiscard]] DriverStatus ReadFanCoolerControl(GpuTable& table, GpuIndex gpu,
                                                FanCoolersControl& control);

}  // namespace orvexa

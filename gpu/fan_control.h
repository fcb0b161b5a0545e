// Putting a GPU's fan into manual mode at a level, or back into automatic mode.
#pragma once

#include <array>
#include <optional>

#include "gpu/gpu_table.h"

namespace orvexa {

// Manual mode at `level`: percent, or rpm for the slot-0 controller.
DriverStatus SetFanLevel(GpuTable& table, GpuIndex gpu, int level);

// The slot-0 controller's automatic curve: four temperatures and five speed points (rpm).
struct Slot0FanCurve {
    std::array<std::uint8_t, 4> temperaturesC{};
    std::array<int, 5> speedsRpm{};
};

// Automatic mode; the curve is used by the slot-0 controller only (the record's by default).
DriverStatus SetFanAutomatic(GpuTable& table, GpuIndex gpu,
                             const std::optional<Slot0FanCurve>& curve = std::nullopt);

}  // namespace orvexa

// Readings of a GPU in the program's units, each with the driver or I2C status.
#pragma once

#include <cstdint>

#include "gpu/gpu_table.h"

namespace orvexa {

struct CurrentClocks {
    std::uint32_t graphicsKhz = 0;
    std::uint32_t processorKhz = 0;
    std::uint32_t memoryKhz = 0;
    int level = 0;  // 1, 3, 2 (or 4 in the format-4 table), 0 when unknown
};

enum class FanMode { Automatic = 1, Manual = 2 };
enum class FanUnit { Percent, Rpm };

// Temperature of the first sensor whose target is the GPU; -1 (and status -1) without one.
DriverStatus ReadGpuTemperature(GpuTable& table, GpuIndex gpu, int& celsius);
DriverStatus ReadCurrentClocks(GpuTable& table, GpuIndex gpu, CurrentClocks& clocks);
// Also refreshes the record's current cooler level on the driver-cooler paths.
DriverStatus ReadFanMode(GpuTable& table, GpuIndex gpu, FanMode& mode);
DriverStatus ReadFanSpeed(GpuTable& table, GpuIndex gpu, FanUnit unit, int& value);
// Keeps a copy in the record; a GPU whose driver reports no cooler gets fan control kind 4.
DriverStatus ReadCoolerSettings(GpuTable& table, GpuIndex gpu, CoolerSettings& settings);

// The first cooler whose level can be set, or -1.
int FirstControllableCooler(const CoolerSettings& settings);

}  // namespace orvexa

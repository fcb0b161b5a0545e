// Power and temperature targets through the driver's power and thermal policies: reading their
// limits, checked writes of one target, the temperature-priority flag, and the linked mode in
// which the temperature target follows the power target. Diagnostic lines go through
// gpu/diagnostics.h, never to a dialog.
//
// Units: power in thousandths of a percent of the board's rated power (100000 = 100 %); the
// driver's temperatures in 1/256 °C, the operations' in °C.
//
// Results: -5 for a GPU the table does not hold, before any driver call; the driver's status
// when a driver call fails; -104 (not supported) when the GPU has no such policies or not the one
// asked for; -5 when a requested value lies outside the policy's limits or a flag is not 0 or 1.
#pragma once

#include <cstdint>

#include "gpu/gpu_table.h"

namespace orvexa {

// The policies the program works with.
inline constexpr std::uint32_t kProgramPowerPolicy = 0;
inline constexpr std::uint32_t kProgramThermalPolicy = 1;

struct PowerLimits {
    std::uint32_t minPercentX1000 = 0;
    std::uint32_t defaultPercentX1000 = 0;
    std::uint32_t maxPercentX1000 = 0;
};

struct ThermalLimits {
    float minC = 0;
    float defaultC = 0;
    float maxC = 0;
    float currentC = 0;
};

// Reads the policy's limits and keeps its default in the table (what restoring the
// defaults writes back).
[[nodiscard]] DriverStatus ReadPowerLimits(GpuTable& table, GpuIndex gpu, std::uint32_t policy,
                                           PowerLimits& limits);
[[nodiscard]] DriverStatus ReadPowerTarget(GpuTable& table, GpuIndex gpu, std::uint32_t policy,
                                           std::uint32_t& currentPercentX1000);

// A one-entry status for WritePowerTargetRaw: the policy's limit, its flag bit 0 cleared.
[[nodiscard]] PowerPoliciesStatus PowerTargetStatus(std::uint32_t policy,
                                                    std::uint32_t percentX1000);
// Writes a status the caller prepared, unchecked.
[[nodiscard]] DriverStatus WritePowerTargetRaw(GpuTable& table, GpuIndex gpu,
                                               const PowerPoliciesStatus& status);
// Checks the target against the policy's limits first; on success prints the power topology and
// policies read back. `percent` may have a fraction: the driver counts thousandths.
[[nodiscard]] DriverStatus SetPowerTarget(GpuTable& table, GpuIndex gpu, std::uint32_t policy,
                                          double percent);

[[nodiscard]] DriverStatus ReadThermalLimits(GpuTable& table, GpuIndex gpu, std::uint32_t policy,
                                             ThermalLimits& limits);
// Checked write of the temperature target, to 1/256 °C (the fraction below that is dropped).
[[nodiscard]] DriverStatus SetThermalTarget(GpuTable& table, GpuIndex gpu, std::uint32_t policy,
                                            float celsius);
// Sets bit 0 of the policy's flag word (the temperature-priority flag) to `flag`, 0 or 1,
// keeping the policy's current limit.
[[nodiscard]] DriverStatus SetThermalPriority(GpuTable& table, GpuIndex gpu, std::uint32_t policy,
                                              std::uint32_t flag);
// Sets the power target and a temperature target that follows it: linear between the thermal
// policy's minimum, default and maximum as the power target moves between its own.
[[nodiscard]] DriverStatus SetLinkedTargets(GpuTable& table, GpuIndex gpu,
                                            std::uint32_t powerPolicy, std::uint32_t thermalPolicy,
                                            double percent);

// The temperature target that follows a power target in linked mode, in °C. Power in
// thousandths of a percent; `powerX1000` must lie within the power limits.
[[nodiscard]] double LinkedTemperatureC(const PowerLimits& power, double minC, double defaultC,
                                        double maxC, std::int64_t powerX1000);

// What a main-window control shows: whole percent or whole °C.
struct TargetControlRange {
    int minimum = 0;
    int maximum = 0;
    int current = 0;
    int defaultValue = 0;
    bool enabled = false;  // off when the limits cannot be read or leave no room to move
};

struct TargetControlRanges {
    TargetControlRange powerPercent;
    TargetControlRange temperatureC;  // its default is the GPU's default temperature target
};

// The ranges of the power and temperature controls when a GPU is selected. A current value that
// cannot be read shows the default.
[[nodiscard]] TargetControlRanges ReadTargetControlRanges(GpuTable& table, GpuIndex gpu,
                                                          std::uint32_t powerPolicy,
                                                          std::uint32_t thermalPolicy);

}  // namespace orvexa

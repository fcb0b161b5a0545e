// Clock offsets, voltages and performance states 2.0, locks and the voltage/frequency curve, the
// performance-state voltage table of older cards, the per-level clocks, and the ranges the main
// window's clock and voltage controls get. Diagnostic lines go through gpu/diagnostics.h.
//
// Units: clocks in kHz, voltages in µV (the voltage table in mV), the over-voltage in percent.
// Every operation returns the driver's status; the readings change their out values and the
// GPU's curve state (GpuTable::UpdateCurveState, read back as a copy through
// GpuTable::CurveStateOf) only when they succeed. A GPU the table does not hold gets -5 before any
// driver call.
#pragma once

#include <cstdint>
#include <optional>

#include "gpu/gpu_table.h"

namespace orvexa {

[[nodiscard]] DriverStatus SetGraphicsClockOffset(GpuTable& table, GpuIndex gpu, std::int32_t kHz);
[[nodiscard]] DriverStatus SetMemoryClockOffset(GpuTable& table, GpuIndex gpu, std::int32_t kHz);
[[nodiscard]] DriverStatus SetCoreVoltageOffset(GpuTable& table, GpuIndex gpu,
                                                std::int32_t microvolts);
[[nodiscard]] DriverStatus SetOverVoltage(GpuTable& table, GpuIndex gpu, std::int32_t microvolts);
// 0 to 100; a larger percent is refused (-5) without a driver call.
[[nodiscard]] DriverStatus SetOverVoltagePercent(GpuTable& table, GpuIndex gpu,
                                                 std::uint32_t percent);
[[nodiscard]] DriverStatus GetOverVoltagePercent(GpuTable& table, GpuIndex gpu);
// 0 releases the lock instead of locking at 0 µV.
[[nodiscard]] DriverStatus SetVoltageLock(GpuTable& table, GpuIndex gpu, std::uint32_t microvolts);
[[nodiscard]] DriverStatus ReadLocks(GpuTable& table, GpuIndex gpu);

// Version 3 first; a driver without it (-9) is asked once more with version 1, whose structure
// has no over-voltage block (numOverVoltages stays 0).
[[nodiscard]] DriverStatus ReadPstates20(GpuTable& table, GpuIndex gpu, PerfStates20Info& info);
// The P0 clock delta of a domain (0 graphics, 4 memory) in states just read: the clock offset the
// card runs with. Empty when the states hold no such clock.
[[nodiscard]] std::optional<std::int32_t> P0DeltaKhz(const PerfStates20Info& info,
                                                     std::uint32_t domain);

[[nodiscard]] DriverStatus ReadCurveInfo(GpuTable& table, GpuIndex gpu);
[[nodiscard]] DriverStatus ReadCurveControl(GpuTable& table, GpuIndex gpu);
[[nodiscard]] DriverStatus SetCurvePointOffset(GpuTable& table, GpuIndex gpu, std::uint32_t point,
                                               std::int32_t kHz);

struct ClockReading {
    std::uint32_t currentKhz = 0;
    std::uint32_t minKhz = 0;
    std::uint32_t maxKhz = 0;
};
struct LevelClocks {
    ClockReading graphics;
    ClockReading processor;
    ClockReading memory;
};
// `level` 1 (3D), 2, 3 or 4; -1 when the table has no entry for it or the entry moved between
// the two reads.
[[nodiscard]] DriverStatus ReadLevelClocks(GpuTable& table, GpuIndex gpu, int level,
                                           LevelClocks& clocks);

[[nodiscard]] DriverStatus ReadVoltageTable(GpuTable& table, GpuIndex gpu,
                                            PstateVoltageTable& voltages);
// The preparation call, then the table as given. Asking the user first is the caller's part.
[[nodiscard]] DriverStatus WriteVoltageTable(GpuTable& table, GpuIndex gpu,
                                             const PstateVoltageTable& voltages);
// The level's voltage in mV from a table just read: levels 1, 2 and 3, format 4 in its own slot.
[[nodiscard]] std::optional<std::uint32_t> LevelVoltageMv(const PstateVoltageTable& voltages,
                                                          int level);
// Changes that voltage in a table just read; false when the table has no such level.
[[nodiscard]] bool SetLevelVoltageMv(PstateVoltageTable& voltages, int level,
                                     std::uint32_t millivolts);

// What one main-window control gets. `value` is empty when the reading behind it failed
// (`status` says why), so a failure never shows as a real value.
struct ClockControlRange {
    int minimum = 0;
    int maximum = 0;
    std::optional<int> value;
    bool available = false;  // the card offers the control at all
    bool enabled = false;    // and it may be moved now
    DriverStatus status = status::kNotSupported;
};

struct ClockControlRanges {
    ClockControlRange graphicsOffsetMhz;
    ClockControlRange memoryOffsetMhz;
    ClockControlRange overVoltagePercent;
    ClockControlRange voltageLock;  // the locked voltage in 10 mV steps
    ClockControlRange overVoltageMv;
    ClockControlRange gpuVoltageMv;  // older cards without voltage slots 3 and 7
    // The over-voltage entry's own limits in µV, for clamping a request.
    std::int32_t overVoltageMinUv = 0;
    std::int32_t overVoltageMaxUv = 0;
};

// The ranges when a GPU is selected; `levelShown` (1, 2 or 3) picks the voltage table entry.
[[nodiscard]] ClockControlRanges ReadClockControlRanges(GpuTable& table, GpuIndex gpu,
                                                        int levelShown);

// The GPU voltage maximum by device id, in mV; the minimum is 825 mV. The list names older cards
// and the boost-family 1180; an older card it does not name gets 1200 mV.
inline constexpr int kGpuVoltageMinimumMv = 825;
[[nodiscard]] int GpuVoltageMaximumMv(std::uint16_t pciDeviceId);
// Empty for a card the list does not name.
[[nodiscard]] std::optional<int> ListedGpuVoltageMaximumMv(std::uint16_t pciDeviceId);

}  // namespace orvexa

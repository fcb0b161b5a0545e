// Readings of a GPU in the program's units, each with the driver or I2C status. A reading that
// fails leaves its out value as it was and returns the failure status, so a caller never shows
// an old number as a new one; -104 means the card has no such sensor, -5 that the table holds no
// such GPU (no driver call is made). Readings keep what they keep in the table, never the record.
#pragma once

#include <cstdint>
#include <string>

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
// Whether an operation also writes its diagnostic lines.
enum class Diagnostics { Print, Quiet };

// The record's fan levels: percent, or rpm for the slot-0 controller.
struct FanLevelRange {
    int minimum = 0;
    int maximum = 0;
};

enum class FanCoolersResult : int { Read = 1, NotSupported = 0, Failed = -1 };

// Rail A is re-read at most this often while it reads above 0.2 V.
inline constexpr int kRailAMaxReReads = 3;

[[nodiscard]] DriverStatus ReadCurrentClocks(GpuTable& table, GpuIndex gpu, CurrentClocks& clocks);
// The driver's current clocks (clock type 0) per clock domain, in kHz.
[[nodiscard]] DriverStatus ReadAllClockFrequencies(GpuTable& table, GpuIndex gpu,
                                                   AllClockFrequencies& clocks);
// Temperature of the first sensor whose target is the GPU; -1 (and status -1) without one.
[[nodiscard]] DriverStatus ReadGpuTemperature(GpuTable& table, GpuIndex gpu, int& celsius);

[[nodiscard]] DriverStatus ReadFanTachometer(GpuTable& table, GpuIndex gpu, int& rpm);
bool FanTachometerAvailable(GpuTable& table, GpuIndex gpu);
// Kind 0: tachometer rpm or the record's cooler level; kinds 1 and 2: the slot-1 level, or rpm
// from the tachometer echo; kind 3: rpm, from the tachometer (Rpm) or from the manual target
// (Percent); kind 4: -104. A zero period count that cannot be turned into a speed gives -1 with
// status -1.
[[nodiscard]] DriverStatus ReadFanSpeed(GpuTable& table, GpuIndex gpu, FanUnit unit, int& value);
// The unit ReadFanSpeed answers in when asked for `asked` on this GPU.
FanUnit FanSpeedUnit(const GpuTable& table, GpuIndex gpu, FanUnit asked);
// Also refreshes the current cooler level the table keeps, on the driver-cooler paths. The
// driver's fan capability is asked once per enumeration (the table keeps it).
[[nodiscard]] DriverStatus ReadFanMode(GpuTable& table, GpuIndex gpu, FanMode& mode);
[[nodiscard]] DriverStatus ReadFanLevelRange(const GpuTable& table, GpuIndex gpu,
                                             FanLevelRange& range);
// The newer fan-cooler interface: information, then status. The information is the card's for
// good: the table keeps it (or that the card lacks the interface) until the next enumeration.
FanCoolersResult ReadFanCoolers(GpuTable& table, GpuIndex gpu, FanCoolersInfo& info,
                                FanCoolersStatus& coolers);
// "COOLER_0" for cooler id 1, "COOLER_1" for id 2, and so on.
std::string FanCoolerName(std::uint32_t coolerId);

// Keeps a copy in the table; a GPU whose driver reports no cooler gets fan control kind 4.
[[nodiscard]] DriverStatus ReadCoolerSettings(GpuTable& table, GpuIndex gpu,
                                              CoolerSettings& settings);
// The older (version 3) settings of cooler 0, printed one line per cooler.
[[nodiscard]] DriverStatus PrintCoolerSettings(GpuTable& table, GpuIndex gpu);
// The first cooler whose level can be set, or -1.
int FirstControllableCooler(const CoolerSettings& settings);

// Microvolts of the first voltage rail (offset-clock cards).
[[nodiscard]] DriverStatus ReadCoreVoltageRail(GpuTable& table, GpuIndex gpu,
                                               std::uint32_t& microvolts);
// Microvolts of the first voltage domain, the core voltage; Print lists the domains.
[[nodiscard]] DriverStatus ReadVoltageDomains(GpuTable& table, GpuIndex gpu,
                                              std::uint32_t& microvolts,
                                              Diagnostics diagnostics = Diagnostics::Print);
[[nodiscard]] DriverStatus ReadUtilisation(GpuTable& table, GpuIndex gpu,
                                           DynamicPstatesInfo& utilisation);
[[nodiscard]] DriverStatus ReadPowerStatus(GpuTable& table, GpuIndex gpu,
                                           PowerPoliciesStatus& power);
// The P-state number, 0 to 15.
[[nodiscard]] DriverStatus ReadCurrentPerformanceState(GpuTable& table, GpuIndex gpu, int& pstate);

// On-card monitors, in volts; -104 without the device they need.
[[nodiscard]] DriverStatus ReadBoardVoltage(GpuTable& table, GpuIndex gpu, float& volts);
// A failed read gives this GPU's last good value, if there is one, with the failure status.
[[nodiscard]] DriverStatus ReadRailA(GpuTable& table, GpuIndex gpu, float& volts);
[[nodiscard]] DriverStatus ReadRailB(GpuTable& table, GpuIndex gpu, float& volts);

// One reading's value with the status it was read with; the value is meaningful only at 0.
template <typename T>
struct SensorValue {
    DriverStatus status = status::kError;
    T value{};
    [[nodiscard]] bool Ok() const { return status == status::kOk; }
};

// Every reading of one GPU, as one round of the periodic refresh takes them.
struct SensorRound {
    SensorValue<CurrentClocks> clocks;
    SensorValue<AllClockFrequencies> allClocks;
    SensorValue<int> temperatureC;
    SensorValue<FanMode> fanMode;
    SensorValue<int> fanLevel;  // ReadFanSpeed(Percent), in fanLevelUnit
    FanUnit fanLevelUnit = FanUnit::Percent;
    SensorValue<int> fanSpeed;  // ReadFanSpeed(Rpm), in fanSpeedUnit
    FanUnit fanSpeedUnit = FanUnit::Rpm;
    SensorValue<int> tachometerRpm;
    SensorValue<FanLevelRange> fanLevelRange;
    FanCoolersResult fanCoolersResult = FanCoolersResult::Failed;
    FanCoolersInfo fanCoolersInfo{};
    FanCoolersStatus fanCoolers{};
    SensorValue<CoolerSettings> coolerSettings;
    SensorValue<std::uint32_t> coreRailUv;
    SensorValue<std::uint32_t> coreDomainUv;
    SensorValue<DynamicPstatesInfo> utilisation;
    SensorValue<PowerPoliciesStatus> power;
    SensorValue<int> performanceState;
    SensorValue<float> boardVolts;
    SensorValue<float> railAVolts;
    SensorValue<float> railBVolts;
};

// Takes every reading once, quietly; `round` is overwritten. An answer several readings need
// (the cooler settings, the tachometer, the slot-1 level, the slot-0 control register) is asked
// once per round and, failed or not, is the answer of each of them.
void ReadSensorRound(GpuTable& table, GpuIndex gpu, SensorRound& round);

}  // namespace orvexa

#include "gpu/fan_control.h"

#include "gpu/driver_struct.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>

#include "gpu/diagnostics.h"
#include "gpu/sensors.h"

namespace orvexa {
namespace {

constexpr std::size_t kSlot0 = 0;
constexpr std::size_t kSlot1 = 1;

constexpr int kMaxPercent = 100;
constexpr std::uint32_t kSupportedFlag = 0x1;
constexpr std::uint32_t kLevelSimActive = 0x1;
constexpr std::uint32_t kFirstDriverCooler = 0;

// The "-F" controller: mode 0x5D, level 0x31, saved value 0x39. All three of bits 5 to 7 of the
// mode register mean manual; bits 0 to 4 belong to the controller and are kept.
constexpr std::uint8_t kModeRegisterF = 0x5D;
constexpr std::uint8_t kLevelRegisterF = 0x31;
constexpr std::uint8_t kSavedValueRegisterF = 0x39;
constexpr std::uint8_t kManualModeBits = 0xE0;
constexpr std::uint8_t kControllerModeBits = 0x1F;
constexpr std::uint8_t kReportSavedValue = 0xFF;  // asks the controller for its saved value

// The slot-0 controller: control register 0x60 (bit 0 manual; bit 2 is cleared on every write),
// fan target 0x74/0x75 as a period count, automatic curve 0xA0..0xA3 (temperatures) and
// 0xA4..0xA8 (speed points, the period count shifted right by 4).
constexpr std::uint8_t kSlot0Control = 0x60;
constexpr std::uint8_t kSlot0ManualKeep = 0xFB;
constexpr std::uint8_t kSlot0Manual = 0x01;
constexpr std::uint8_t kSlot0AutomaticKeep = 0xFA;
constexpr std::uint8_t kSlot0TargetHigh = 0x74;
constexpr std::uint8_t kSlot0TargetLow = 0x75;
constexpr std::uint8_t kSlot0CurveTemperatures = 0xA0;
constexpr std::uint8_t kSlot0CurveSpeeds = 0xA4;
constexpr int kSlot0MaxCount = 0xFFFF;
constexpr int kSlot0SpeedPointShift = 4;

DriverStatus LastFailure(DriverStatus current, DriverStatus next) {
    return next != status::kOk ? next : current;
}

bool IsPercent(int level) {
    return level >= 0 && level <= kMaxPercent;
}

bool HasNoControllableFan(const GpuTable& table, GpuIndex gpu) {
    return table.FanKind(gpu) >= FanControlKind::NoControllableCooler;
}

// --- the driver's cooler interface (kinds 0 to 2) ----------------------------------------------

// The first cooler whose level the driver lets the program set. The on-card controller needs a
// moment between its own traffic and the driver's cooler calls.
DriverStatus FindDriverCooler(GpuTable& table, GpuIndex gpu, std::uint32_t& cooler) {
    if (table.FanKind(gpu) == FanControlKind::OnCardController) {
        table.Sleeper().SleepFor(std::chrono::milliseconds(20));
    }
    CoolerSettings settings{};
    const DriverStatus read = ReadCoolerSettings(table, gpu, settings);
    if (read != status::kOk) {
        return read;
    }
    const int found = FirstControllableCooler(settings);
    if (found < 0) {
        return status::kNotSupported;  // a read that found nothing to set is no success
    }
    cooler = static_cast<std::uint32_t>(found);
    return status::kOk;
}

DriverStatus WriteDriverCoolerLevel(GpuTable& table, GpuIndex gpu, std::uint32_t cooler,
                                    int percent) {
    const auto levels = NewDriverStruct<CoolerLevels>(1);
    levels->levels[0].level = static_cast<std::uint32_t>(percent);
    levels->levels[0].policy = kCoolerPolicyManual;
    return table.Api().SetCoolerLevels(table.Record(gpu).handle, cooler, levels.get());
}

DriverStatus SetDriverCoolerLevel(GpuTable& table, GpuIndex gpu, int percent) {
    std::uint32_t cooler = 0;
    if (const DriverStatus found = FindDriverCooler(table, gpu, cooler); found != status::kOk) {
        return found;
    }
    const DriverStatus result = WriteDriverCoolerLevel(table, gpu, cooler, percent);
    table.Sleeper().SleepFor(std::chrono::milliseconds(10));
    return result;
}

DriverStatus RestoreDriverCooler(GpuTable& table, GpuIndex gpu) {
    std::uint32_t cooler = 0;
    if (const DriverStatus found = FindDriverCooler(table, gpu, cooler); found != status::kOk) {
        return found;
    }
    return table.Api().RestoreCoolerSettings(table.Record(gpu).handle, &cooler, 1);
}

// --- the slot-1 controller on a "-F" BIOS (kind 2) ---------------------------------------------

// The identity thread keeps the controller's saved value only when it has bit 7 set.
std::optional<std::uint8_t> SavedControllerValue(const GpuTable& table, GpuIndex gpu) {
    const std::int32_t saved = table.Record(gpu).identity.savedControllerValue.load();
    if (saved < 0 || saved > 0xFF) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(saved);
}

// Rewrites the mode register with bits 0 to 4 kept; a mode that could not be read is not
// written, so the controller's own bits are never replaced by guesses.
DriverStatus WriteControllerFMode(GpuTable& table, GpuIndex gpu, std::uint8_t manualBits) {
    std::uint8_t mode = 0;
    const DriverStatus read = table.ReadRegister(gpu, kSlot1, kModeRegisterF, mode);
    if (read != status::kOk) {
        return read;
    }
    const auto kept = static_cast<std::uint8_t>(mode & kControllerModeBits);
    return table.WriteRegister(gpu, kSlot1, kModeRegisterF,
                               static_cast<std::uint8_t>(kept | manualBits));
}

// 100 % is 256.4 steps of the controller's 0..255 level, capped.
std::uint8_t ControllerLevelOf(int percent) {
    return static_cast<std::uint8_t>(std::min(255, percent * 100 / 39));
}

DriverStatus SetControllerFLevel(GpuTable& table, GpuIndex gpu, int percent) {
    // The driver may not know this fan at all; the controller decides.
    (void)SetDriverCoolerLevel(table, gpu, percent);
    DriverStatus result = status::kOk;
    if (SavedControllerValue(table, gpu)) {
        result = table.WriteRegister(gpu, kSlot1, kSavedValueRegisterF, kReportSavedValue);
    }
    result = LastFailure(result, WriteControllerFMode(table, gpu, kManualModeBits));
    return LastFailure(
        result, table.WriteRegister(gpu, kSlot1, kLevelRegisterF, ControllerLevelOf(percent)));
}

DriverStatus SetControllerFAutomatic(GpuTable& table, GpuIndex gpu) {
    DriverStatus result = status::kOk;
    if (const auto saved = SavedControllerValue(table, gpu)) {
        result = table.WriteRegister(gpu, kSlot1, kSavedValueRegisterF, *saved);
    }
    return LastFailure(result, WriteControllerFMode(table, gpu, 0));
}

// --- the slot-0 controller (kind 3) ------------------------------------------------------------

DriverStatus WriteSlot0Control(GpuTable& table, GpuIndex gpu, std::uint8_t keepMask,
                               std::uint8_t setBits) {
    std::uint8_t control = 0;
    const DriverStatus read = table.ReadRegister(gpu, kSlot0, kSlot0Control, control);
    if (read != status::kOk) {
        return read;
    }
    return table.WriteRegister(gpu, kSlot0, kSlot0Control,
                               static_cast<std::uint8_t>((control & keepMask) | setBits));
}

// The controller counts 1,500,000 / rpm; a count of 0 would stop the fan, so the fastest count
// is 1, and the slowest is what 16 bits hold.
int Slot0Count(int rpm) {
    return std::clamp(kSlot0CountTimesRpm / rpm, 1, kSlot0MaxCount);
}

DriverStatus SetSlot0Rpm(GpuTable& table, GpuIndex gpu, int rpm) {
    if (rpm <= 0) {
        return status::kInvalidArgument;  // no target stands for a standing fan
    }
    const DriverStatus manual = WriteSlot0Control(table, gpu, kSlot0ManualKeep, kSlot0Manual);
    if (manual != status::kOk) {
        return manual;
    }
    const int count = Slot0Count(rpm);
    const DriverStatus high =
        table.WriteRegister(gpu, kSlot0, kSlot0TargetHigh, static_cast<std::uint8_t>(count >> 8));
    return LastFailure(high, table.WriteRegister(gpu, kSlot0, kSlot0TargetLow,
                                                 static_cast<std::uint8_t>(count & 0xFF)));
}

// A speed point is one byte: speeds too slow for it get the slowest point.
std::uint8_t Slot0SpeedPoint(int rpm) {
    return static_cast<std::uint8_t>(std::min(0xFF, Slot0Count(rpm) >> kSlot0SpeedPointShift));
}

// Each register of a run gets its own transfer; a failed one does not stop the rest.
DriverStatus WriteRegisterRun(GpuTable& table, GpuIndex gpu, std::uint8_t firstRegister,
                              std::span<const std::uint8_t> values) {
    DriverStatus result = status::kOk;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto reg = static_cast<std::uint8_t>(firstRegister + i);
        result = LastFailure(result, table.WriteRegister(gpu, kSlot0, reg, values[i]));
    }
    return result;
}

DriverStatus SetSlot0Automatic(GpuTable& table, GpuIndex gpu, const Slot0FanCurve& curve) {
    const GpuRecord& record = table.Record(gpu);
    const auto temperatures = curve.temperaturesC.value_or(std::array<std::uint8_t, 4>{
        record.slot0LowTemperatureC, record.slot0HighTemperatureC, 0, 0});
    const auto speeds = curve.speedsRpm.value_or(
        std::array<int, 5>{record.fan.maximum, record.fan.stored, record.fan.minimum,
                           record.fan.minimum, record.fan.minimum});
    if (std::any_of(speeds.begin(), speeds.end(), [](int rpm) { return rpm <= 0; })) {
        return status::kInvalidArgument;  // checked before the controller is touched
    }
    const DriverStatus automatic =
        WriteSlot0Control(table, gpu, kSlot0AutomaticKeep, std::uint8_t{0});
    if (automatic != status::kOk) {
        return automatic;
    }
    std::array<std::uint8_t, 5> points{};
    std::transform(speeds.begin(), speeds.end(), points.begin(), Slot0SpeedPoint);
    const DriverStatus written =
        WriteRegisterRun(table, gpu, kSlot0CurveTemperatures, temperatures);
    return LastFailure(written, WriteRegisterRun(table, gpu, kSlot0CurveSpeeds, points));
}

// --- the newer fan-cooler interface ------------------------------------------------------------

bool HasFanCooler(const FanCoolersInfo& info, std::uint32_t coolerId) {
    const std::span coolers(info.coolers, info.count);
    return std::any_of(coolers.begin(), coolers.end(),
                       [&](const FanCoolerInfo& cooler) { return cooler.coolerId == coolerId; });
}

// Cards without the newer interface take the level on their first driver cooler.
DriverStatus SetDriverCooler0(GpuTable& table, GpuIndex gpu, int percent) {
    const DriverStatus result = WriteDriverCoolerLevel(table, gpu, kFirstDriverCooler, percent);
    if (result != status::kOk) {
        PrintDiagnostic("API call failed with error %d\n", result);
        return result;
    }
    PrintDiagnostic("Cooling seetings applied\n");
    (void)PrintCoolerSettings(table, gpu);  // a report only: the level is set either way
    return status::kOk;
}

DriverStatus WriteFanCoolerControl(GpuTable& table, GpuIndex gpu, std::uint32_t coolerId,
                                   int percent) {
    const auto control = NewDriverStruct<FanCoolersControl>(1);
    control->count = 1;
    control->coolers[0].coolerId = coolerId;
    control->coolers[0].levelSim = static_cast<std::uint32_t>(percent);
    control->coolers[0].controlMode = percent != 0 ? kLevelSimActive : 0;
    const DriverStatus result =
        table.Api().SetFanCoolersControl(table.Record(gpu).handle, control.get());
    if (result != status::kOk) {
        PrintDiagnostic("API call failed with error %d\n", result);
        return result;
    }
    PrintDiagnostic("Requested feature applied successfully\n\n");
    FanCoolersControl readBack{};
    (void)ReadFanCoolerControl(table, gpu, readBack);  // a report only: the write has succeeded
    return status::kOk;
}

}  // namespace

DriverStatus SetFanLevel(GpuTable& table, GpuIndex gpu, int level) {
    if (!table.Contains(gpu)) {
        return status::kInvalidArgument;
    }
    switch (table.FanKind(gpu)) {
        case FanControlKind::DriverCooler:
        case FanControlKind::OnCardController:
            return IsPercent(level) ? SetDriverCoolerLevel(table, gpu, level)
                                    : status::kInvalidArgument;
        case FanControlKind::OnCardControllerF:
            return IsPercent(level) ? SetControllerFLevel(table, gpu, level)
                                    : status::kInvalidArgument;
        case FanControlKind::Slot0Controller:
            return SetSlot0Rpm(table, gpu, level);
        default:
            return status::kNotSupported;
    }
}

DriverStatus SetFanAutomatic(GpuTable& table, GpuIndex gpu, const Slot0FanCurve& curve) {
    if (!table.Contains(gpu)) {
        return status::kInvalidArgument;
    }
    switch (table.FanKind(gpu)) {
        case FanControlKind::DriverCooler:
        case FanControlKind::OnCardController:
            return RestoreDriverCooler(table, gpu);
        case FanControlKind::OnCardControllerF:
            return SetControllerFAutomatic(table, gpu);
        case FanControlKind::Slot0Controller:
            return SetSlot0Automatic(table, gpu, curve);
        default:
            return status::kNotSupported;
    }
}

DriverStatus SetCoolerLevel(GpuTable& table, GpuIndex gpu, double percent, std::uint32_t coolerId) {
    if (!table.Contains(gpu)) {
        return status::kInvalidArgument;
    }
    if (HasNoControllableFan(table, gpu)) {
        return status::kNotSupported;
    }
    if (!(percent >= 0 && percent <= kMaxPercent)) {  // also refuses NaN
        return status::kInvalidArgument;
    }
    const int wholePercent = static_cast<int>(percent);
    const auto info = NewDriverStruct<FanCoolersInfo>(1);
    const DriverStatus read = table.Api().GetFanCoolersInfo(table.Record(gpu).handle, info.get());
    if (read == status::kNotSupported) {
        return SetDriverCooler0(table, gpu, wholePercent);
    }
    if (read != status::kOk) {
        PrintDiagnostic("FanCoolersGetInfo API call failed with error %d\n", read);
        return read;
    }
    if (info->count > kMaxFanCoolers) {
        return status::kError;  // more coolers than the structure holds: not an answer
    }
    if ((info->flags & kSupportedFlag) == 0) {
        PrintDiagnostic("Fan coolers are not supported!\n");
        return status::kNotSupported;
    }
    if (!HasFanCooler(*info, coolerId)) {
        PrintDiagnostic("Requested fan cooler is not supported!\n");
        return status::kInvalidArgument;
    }
    return WriteFanCoolerControl(table, gpu, coolerId, wholePercent);
}

DriverStatus ReadFanCoolerControl(GpuTable& table, GpuIndex gpu, FanCoolersControl& control) {
    if (!table.Contains(gpu)) {
        return status::kInvalidArgument;
    }
    if (HasNoControllableFan(table, gpu)) {
        return status::kNotSupported;
    }
    const auto read = NewDriverStruct<FanCoolersControl>(1);
    const DriverStatus result =
        table.Api().GetFanCoolersControl(table.Record(gpu).handle, read.get());
    if (result != status::kOk) {
        return result;
    }
    if (read->count > kMaxFanCoolers) {
        return status::kError;
    }
    control = *read;
    PrintDiagnostic("Fan policy control:\n");
    for (std::uint32_t i = 0; i < control.count; ++i) {
        const FanCoolerControl& cooler = control.coolers[i];
        const int index = static_cast<int>(i);
        PrintDiagnostic("  cooler[%d].cooler         = %s\n", index,
                        FanCoolerName(cooler.coolerId).c_str());
        PrintDiagnostic("  cooler[%d].levelSim       = %g %%\n", index,
                        static_cast<double>(cooler.levelSim));
        PrintDiagnostic("  cooler[%d].levelSimActive = %u\n", index,
                        cooler.controlMode & kLevelSimActive);
    }
    return status::kOk;
}

}  // namespace orvexa

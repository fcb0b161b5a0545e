/*
 * Puts a GPU's fan into manual mode at a level or back into automatic mode, reads the current
 * setting, and restores a saved one. Each public call dispatches on the table's fan-control kind.
 * Kinds DriverCooler and OnCardController go through the driver's cooler calls. OnCardControllerF
 * makes a best-effort driver write and then drives the slot-1 controller, whose status is the one
 * returned. Slot0Controller goes to the slot-0 controller in rpm. SetCoolerLevel uses the newer
 * fan-cooler interface and falls back to driver cooler 0 when the driver answers not-supported.
 * PutBackFanSetting expects a FanSetting filled by ReadFanSetting.
 */
#include "gpu/fan_control.h"

#include "gpu/driver_struct.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>

#include "gpu/devices/slot0_fan_controller.h"
#include "gpu/devices/slot1_fan_controller.h"
#include "gpu/diagnostics.h"
#include "gpu/sensors.h"

namespace orvexa {
namespace {

// Also scales a 0 to 255 controller byte to percent and back.
constexpr int kMaxPercent = 100;
constexpr std::uint32_t kSupportedFlag = 0x1;
// Bit in controlMode that makes the driver use levelSim; it is also the bit masked out when
// printing.
constexpr std::uint32_t kLevelSimActive = 0x1;
// Index written to directly by the fallback path, without searching for a controllable cooler.
constexpr std::uint32_t kFirstDriverCooler = 0;

// Both ends are inclusive: 0 and 100 pass, -1 and 101 do not.
bool IsPercent(int level) {
    return level >= 0 && level <= kMaxPercent;
}

bool HasNoControllableFan(const GpuTable& table, GpuIndex gpu) {
    // Depends on the enum order: NoControllableCooler and every kind declared after it count as
    // having no fan to set.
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
    // A negative index means no cooler allows its level to be set.
    const int found = FirstControllableCooler(settings);
    if (found < 0) {
        return status::kNotSupported;  // a read that found nothing to set is no success
    }
    cooler = static_cast<std::uint32_t>(found);
    return status::kOk;
}

DriverStatus WriteDriverCoolerLevel(GpuTable& table, GpuIndex gpu, std::uint32_t cooler,
                                    int percent) {
    // Only the first level entry is filled; the `cooler` argument tells the driver which cooler it
    // applies to.
    const auto levels = NewDriverStruct<CoolerLevels>(kCoolerLevelsVersion);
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
    // The pause follows every write, failed or not, and the write's own status is returned after
    // it.
    table.Sleeper().SleepFor(std::chrono::milliseconds(10));
    return result;
}

DriverStatus RestoreDriverCooler(GpuTable& table, GpuIndex gpu) {
    std::uint32_t cooler = 0;
    if (const DriverStatus found = FindDriverCooler(table, gpu, cooler); found != status::kOk) {
        return found;
    }
    // Restores a single cooler by passing an id array of length one.
    return table.Api().RestoreCoolerSettings(table.Record(gpu).handle, &cooler, 1);
}

// --- the slot-1 controller on a "-F" BIOS (kind 2) ---------------------------------------------

// The identity thread keeps the controller's saved value only when it has bit 7 set.
std::optional<std::uint8_t> SavedControllerValue(const GpuTable& table, GpuIndex gpu) {
    const std::int32_t saved = table.Record(gpu).identity.savedControllerValue.load();
    // A negative value or anything wider than a byte means nothing was saved, so the controller
    // gets nullopt.
    if (saved < 0 || saved > 0xFF) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(saved);
}

DriverStatus SetControllerFLevel(GpuTable& table, GpuIndex gpu, int percent) {
    // Only the controller's status reaches the caller; a driver refusal here is ignored.
    IgnoreStatus(SetDriverCoolerLevel(table, gpu, percent),
                 "the driver may not know this fan at all; the controller decides");
    return Slot1FanController(table, gpu).SetManual(percent, SavedControllerValue(table, gpu));
}

DriverStatus PutBackControllerFLevel(GpuTable& table, GpuIndex gpu, std::uint8_t level) {
    // Integer byte-to-percent conversion: 128 * 100 / 255 = 50, 255 gives 100, 0 gives 0. The
    // controller itself gets the exact byte.
    IgnoreStatus(SetDriverCoolerLevel(table, gpu, level * kMaxPercent / 0xFF),
                 "the driver may not know this fan at all; the controller decides");
    return Slot1FanController(table, gpu).SetManualLevel(level, SavedControllerValue(table, gpu));
}

DriverStatus SetControllerFAutomatic(GpuTable& table, GpuIndex gpu) {
    return Slot1FanController(table, gpu).SetAutomatic(SavedControllerValue(table, gpu));
}

// --- the slot-0 controller (kind 3) ------------------------------------------------------------

// A part of the curve left empty comes from the record.
DriverStatus SetSlot0Automatic(GpuTable& table, GpuIndex gpu, const Slot0FanCurve& curve) {
    const GpuRecord& record = table.Record(gpu);
    // With an empty curve, the temperatures are the record's low and high points followed by 0, 0.
    // The speeds are maximum, stored, then minimum three times, for example 5500, 4125, 2805,
    // 2805, 2805 on a large fan.
    const auto temperatures = curve.temperaturesC.value_or(std::array<std::uint8_t, 4>{
        record.slot0LowTemperatureC, record.slot0HighTemperatureC, 0, 0});
    const auto speeds = curve.speedsRpm.value_or(
        std::array<int, 5>{record.fan.maximum, record.fan.stored, record.fan.minimum,
                           record.fan.minimum, record.fan.minimum});
    return Slot0FanController(table, gpu).SetAutomatic(temperatures, speeds);
}

// --- the newer fan-cooler interface ------------------------------------------------------------

bool HasFanCooler(const FanCoolersInfo& info, std::uint32_t coolerId) {
    // Callers bound info.count by kMaxFanCoolers first, so the span stays inside the coolers
    // array.
    const std::span coolers(info.coolers, info.count);
    return std::any_of(coolers.begin(), coolers.end(),
                       [&](const FanCoolerInfo& cooler) { return cooler.coolerId == coolerId; });
}

// Cards without the newer interface take the level on their first driver cooler.
DriverStatus SetDriverCooler0(GpuTable& table, GpuIndex gpu, int percent) {
    // Used only when the driver lacks the newer interface. It has neither the on-card controller
    // delay nor the post-write pause of SetDriverCoolerLevel.
    const DriverStatus result = WriteDriverCoolerLevel(table, gpu, kFirstDriverCooler, percent);
    if (result != status::kOk) {
        PrintDiagnostic("API call failed with error %d\n", result);
        return result;
    }
    PrintDiagnostic("Cooling seetings applied\n");
    // The settings are printed only after a successful write; a failed printout does not change
    // the result.
    IgnoreStatus(PrintCoolerSettings(table, gpu), "a report only: the level is set either way");
    return status::kOk;
}

DriverStatus WriteFanCoolerControl(GpuTable& table, GpuIndex gpu, std::uint32_t coolerId,
                                   int percent) {
    const auto control = NewDriverStruct<FanCoolersControl>(kFanCoolersControlVersion);
    control->count = 1;
    control->coolers[0].coolerId = coolerId;
    control->coolers[0].levelSim = static_cast<std::uint32_t>(percent);
    // A percent of 0 clears the active bit and leaves the cooler to the driver; 40 writes levelSim
    // 40 with controlMode 1.
    control->coolers[0].controlMode = percent != 0 ? kLevelSimActive : 0;
    const DriverStatus result =
        table.Api().SetFanCoolersControl(table.Record(gpu).handle, control.get());
    if (result != status::kOk) {
        PrintDiagnostic("API call failed with error %d\n", result);
        return result;
    }
    PrintDiagnostic("Requested feature applied successfully\n\n");
    // The read-back only produces ReadFanCoolerControl's diagnostic block; the structure it fills
    // is discarded.
    FanCoolersControl readBack{};
    IgnoreStatus(ReadFanCoolerControl(table, gpu, readBack),
                 "a report only: the write has succeeded");
    return status::kOk;
}

}  // namespace

// The range check depends on the kind: percent kinds must pass IsPercent before any driver
// traffic.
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
            // The value is treated as rpm and is not range-checked at this level.
            return Slot0FanController(table, gpu).SetManualRpm(level);
        default:
            return status::kNotSupported;
    }
}

// The curve matters only for Slot0Controller; the other kinds ignore it.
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

// Everything is read into a local, so `setting` is assigned only when the whole read succeeds and
// stays untouched on any error.
DriverStatus ReadFanSetting(GpuTable& table, GpuIndex gpu, FanSetting& setting) {
    FanSetting read;
    if (const DriverStatus mode = ReadFanMode(table, gpu, read.mode); mode != status::kOk) {
        return mode;
    }
    if (table.FanKind(gpu) == FanControlKind::OnCardControllerF) {
        std::uint8_t level = 0;
        const DriverStatus result = Slot1FanController(table, gpu).ReadLevel(level);
        if (result != status::kOk) {
            return result;
        }
        read.controllerLevel = level;
        // The byte is kept as well as the percent, e.g. 191 gives level 74 (19100 / 255
        // truncated). PutBackFanSetting can then write 191 again instead of a rounded value.
        read.level = level * kMaxPercent / 0xFF;
        setting = read;
        return status::kOk;
    }
    // The mode reading has just kept the driver cooler's level; the speed reading is the
    // fallback when the driver gave none that is plausible.
    const std::int32_t driverLevel =
        table.FanKind(gpu) == FanControlKind::Slot0Controller ? -1 : table.CoolerLevelPercent(gpu);
    int speed = 0;
    // The speed is read even when the driver level will be used; its failure matters only when
    // driverLevel is negative.
    const DriverStatus result = ReadFanSpeed(table, gpu, FanUnit::Percent, speed);
    if (driverLevel >= 0) {
        read.level = driverLevel;
    } else if (result == status::kOk) {
        read.level = speed;
    } else {
        return result;
    }
    setting = read;
    return status::kOk;
}

DriverStatus PutBackFanSetting(GpuTable& table, GpuIndex gpu, const FanSetting& setting) {
    if (!table.Contains(gpu)) {
        return status::kInvalidArgument;
    }
    if (setting.mode == FanMode::Automatic) {
        // Uses the default empty curve, so a slot-0 card gets its record-derived curve, not any
        // custom one set earlier.
        return SetFanAutomatic(table, gpu);
    }
    // The saved byte is used only if the card is still of the F kind; otherwise the percent level
    // goes through SetFanLevel.
    if (setting.controllerLevel && table.FanKind(gpu) == FanControlKind::OnCardControllerF) {
        return PutBackControllerFLevel(table, gpu, *setting.controllerLevel);
    }
    return SetFanLevel(table, gpu, setting.level);
}

DriverStatus SetCoolerLevel(GpuTable& table, GpuIndex gpu, double percent, std::uint32_t coolerId) {
    if (!table.Contains(gpu)) {
        return status::kInvalidArgument;
    }
    if (HasNoControllableFan(table, gpu)) {
        return status::kNotSupported;
    }
    // Every comparison with NaN is false, so the negated range test rejects it along with
    // out-of-range values.
    if (!(percent >= 0 && percent <= kMaxPercent)) {  // also refuses NaN
        return status::kInvalidArgument;
    }
    // Truncates toward zero: 42.9 becomes 42.
    const int wholePercent = static_cast<int>(percent);
    const auto info = NewDriverStruct<FanCoolersInfo>(kFanCoolersInfoVersion);
    const DriverStatus read = table.Api().GetFanCoolersInfo(table.Record(gpu).handle, info.get());
    // Only not-supported triggers the fallback; any other failure is printed and returned.
    if (read == status::kNotSupported) {
        return SetDriverCooler0(table, gpu, wholePercent);
    }
    if (read != status::kOk) {
        PrintDiagnostic("FanCoolersGetInfo API call failed with error %d\n", read);
        return read;
    }
    // Checked before HasFanCooler, which spans info.count entries of the fixed array.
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
    // A fresh versioned structure is filled. The caller's `control` is assigned only after a
    // successful read and a count within bounds.
    const auto read = NewDriverStruct<FanCoolersControl>(kFanCoolersControlVersion);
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

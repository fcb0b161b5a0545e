/*
 * Reads what the cards hold now and turns it into the tuning values the main window's controls
 * would show. ReadCurrentTuning passes every GPU through ReadGpuState, which settles the level
 * shown first, because the clock-control ranges are then read for that level; it also reads
 * over-voltage limits, temperature priority and level clocks into that GPU's state. Only the
 * selected GPU's ranges are kept, and after the loop they feed that GPU's clock controls,
 * voltages, targets and legacy clock fields. A failed read leaves its field untouched or empty
 * rather than ending the pass.
 */
#include "tuning/tuning_read.h"

#include <algorithm>
#include <memory>

#include "gpu/clock_control.h"
#include "gpu/devices/vid_registers.h"
#include "gpu/devices/voltage_controllers.h"
#include "gpu/driver_struct.h"
#include "gpu/power_thermal.h"
#include "gpu/sensors.h"

namespace orvexa {
namespace {

constexpr int kKhzPerMhz = 1000;
constexpr std::uint32_t kPriorityBit = 0x1;
// Level used when the current level cannot be read or lies outside 1 to 3.
constexpr int kDefaultLevelShown = 2;
constexpr std::uint32_t kCoreVoltageDomain = 0;
constexpr std::uint32_t kP0 = 0;
constexpr std::uint8_t kStepRegister = 0x01;       // the controller at 0x60
constexpr std::uint8_t kCodeInUseRegister = 0x15;  // the slot-7 controller runs on this code
constexpr std::uint8_t kAuxiliaryRegister = 0x7A;  // the slot-13 device

// A level of 1, 2 or 3 is returned as read. A failed read, or a read level such as 0 or 4, gives
// 2, so later indexing by level - 1 always stays within three slots.
int LevelShown(GpuTable& table, GpuIndex gpu) {
    CurrentClocks clocks;
    const bool known = ReadCurrentClocks(table, gpu, clocks) == status::kOk;
    return known && clocks.level >= 1 && clocks.level <= 3 ? clocks.level : kDefaultLevelShown;
}

// Looks for the program's thermal policy in the driver's status and reports its priority bit. The
// result is false when the status call fails or that policy is not listed.
bool ReadTemperaturePriority(GpuTable& table, GpuIndex gpu) {
    auto current = ZeroedDriverStruct<ThermalPoliciesStatus>(kThermalPoliciesStatusVersion);
    if (table.Api().ClientThermalPoliciesGetStatus(table.Record(gpu).handle, &current) !=
        status::kOk) {
        return false;
    }
    // The driver's count is capped at the array size, so a larger count cannot read past the
    // entries.
    const std::uint32_t count = std::min<std::uint32_t>(current.count, kMaxThermalPolicies);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (current.entries[i].policyId == kProgramThermalPolicy) {
            return (current.entries[i].flags & kPriorityBit) != 0;
        }
    }
    return false;
}

void ReadLevelTargets(GpuTable& table, GpuIndex gpu, GpuTuningState& state) {
    // Levels are 1-based, so level 1 fills slot 0. A level whose read fails keeps the targets the
    // state already held.
    for (const int level : kStoredTargetLevels) {
        LevelClocks clocks;
        if (ReadLevelClocks(table, gpu, level, clocks) == status::kOk) {
            state.levelTargets[level - 1] = {clocks.graphics.currentKhz, clocks.memory.currentKhz,
                                             clocks.processor.currentKhz};
        }
    }
}

// Returns the first core-domain entry among at most kMaxPstate20Voltages entries, or null when
// there is none.
const Pstate20Voltage* CoreEntry(const Pstate20Voltage* entries, std::uint32_t count) {
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(count, kMaxPstate20Voltages); ++i) {
        if (entries[i].domainId == kCoreVoltageDomain) {
            return &entries[i];
        }
    }
    return nullptr;
}

// The voltage deltas of performance states 2.0: the limits of the card's over-voltage entry when
// the driver lets it be changed, and whether the core voltage delta of P0 is fixed. The apply
// clamps to the over-voltage limits also where the main window shows no over-voltage control
// (limits of 50 mV or less): the card still takes the write.
void ReadVoltageDeltas(GpuTable& table, GpuIndex gpu, GpuTuningState& state) {
    const ModelFlags flags = table.Flags(gpu);
    // Cards with neither offset clocks nor a boost family skip this read, so the state keeps its
    // defaults.
    if (!flags.offsetClock && !flags.AnyBoostFamily()) {
        return;
    }
    auto info = std::make_unique<PerfStates20Info>();
    if (ReadPstates20(table, gpu, *info) != status::kOk) {
        return;
    }
    const Pstate20Voltage* over = CoreEntry(info->overVoltages, info->numOverVoltages);
    // The limits are taken only from an editable entry with minimum <= maximum. An inverted pair
    // leaves overVoltageRange as it was.
    if (over != nullptr && over->editable != 0 && over->deltaUv.minimum <= over->deltaUv.maximum) {
        state.overVoltageRange = OverVoltageRangeUv{over->deltaUv.minimum, over->deltaUv.maximum};
    }
    const std::uint32_t states = std::min<std::uint32_t>(info->numPstates, kMaxPstates20);
    for (std::uint32_t p = 0; p < states; ++p) {
        if (info->pstates[p].pstateId == kP0) {
            const Pstate20Voltage* core =
                CoreEntry(info->pstates[p].baseVoltages, info->numBaseVoltages);
            // A P0 without a core base-voltage entry counts as fixed, the same as a non-editable
            // one. If no P0 is listed, the flag keeps its default.
            state.coreVoltageOffsetFixed = core == nullptr || core->editable == 0;
        }
    }
}

// `ranges` is an out-parameter. LevelShown must run before ReadClockControlRanges, because the
// ranges are read for state.levelShown.
GpuTuningState ReadGpuState(GpuTable& table, GpuIndex gpu, ClockControlRanges& ranges) {
    GpuTuningState state;
    state.levelShown = LevelShown(table, gpu);
    ranges = ReadClockControlRanges(table, gpu, state.levelShown);
    ReadVoltageDeltas(table, gpu, state);
    state.temperaturePriority = ReadTemperaturePriority(table, gpu);
    ReadLevelTargets(table, gpu, state);
    return state;
}

// A register value that lies within the control's codes; anything else is no value the control
// could show, and writing it back would move the card.
std::optional<int> ReadCode(GpuTable& table, GpuIndex gpu, std::size_t slot, std::uint8_t reg,
                            CodeRange codes) {
    std::uint8_t value = 0;
    // A failed read and a value outside the control's codes both give empty, so the caller cannot
    // tell them apart.
    if (table.ReadRegister(gpu, slot, reg, value) != status::kOk || !codes.Contains(value)) {
        return std::nullopt;
    }
    return value;
}

void ReadGpuVoltage(GpuTable& table, GpuIndex gpu, const ClockControlRanges& ranges,
                    TuningValues& values) {
    // The level comes from the per-GPU state, so ReadCurrentTuning must fill values.gpus before
    // calling this.
    const int level = values.gpus[gpu].levelShown;
    // The first present controller in this order decides the value. A card with several
    // controllers is read only through the first one found.
    if (table.SlotPresent(gpu, VidController::kSlot)) {
        const auto reg = VidRegisterOf(table, gpu, level);
        std::uint8_t code = 0;
        // If no register is known for the level, or its read fails, both the voltage and the
        // enabled flag stay as they were. Only the bits in kVidCodeMask count as the code.
        if (reg && table.ReadRegister(gpu, VidController::kSlot, *reg, code) == status::kOk) {
            values.gpuVoltage = code & kVidCodeMask;
            values.gpuVoltageControlEnabled = true;
        }
    } else if (table.SlotPresent(gpu, kSlot3Controller)) {
        values.gpuVoltage = ReadCode(table, gpu, 3, kStepRegister, OnCardControlOf(3)->codes);
    } else if (table.SlotPresent(gpu, LatchedVidController::kSlot)) {
        values.gpuVoltage = ReadCode(table, gpu, LatchedVidController::kSlot, kCodeInUseRegister,
                                     OnCardControlOf(LatchedVidController::kSlot)->codes);
    } else {
        // With no on-card controller, the value comes from the clock-control ranges already read
        // for the level shown.
        values.gpuVoltage = ranges.gpuVoltageMv.value;
    }
}

void ReadAuxiliaryVoltage(GpuTable& table, GpuIndex gpu, TuningValues& values) {
    // Slot 13 is checked before the D8 controller. With neither present, auxiliaryVoltage is left
    // as it was.
    if (table.SlotPresent(gpu, kSlot13Controller)) {
        values.auxiliaryVoltage =
            ReadCode(table, gpu, 13, kAuxiliaryRegister, OnCardControlOf(13)->codes);
    } else if (table.SlotPresent(gpu, ControllerAtD8::kSlot)) {
        int level = 0;
        if (ControllerAtD8(table, gpu).ReadLevel(level) == status::kOk) {
            values.auxiliaryVoltage = level;
        }
    }
}

void ReadClockControls(const ClockControlRanges& ranges, TuningValues& values) {
    // Empty range values show as 0.
    values.graphicsOffsetMhz = ranges.graphicsOffsetMhz.value.value_or(0);
    values.memoryOffsetMhz = ranges.memoryOffsetMhz.value.value_or(0);
    values.overVoltagePercent = ranges.overVoltagePercent.value.value_or(0);
    values.voltageLockShown = ranges.voltageLock.available;
    // The lock shows as enabled whenever it is available, whatever the card reports.
    values.voltageLockEnabled = ranges.voltageLock.available;
    values.voltageLock10mV = ranges.voltageLock.value.value_or(0);
    values.overVoltageMv = ranges.overVoltageMv.value.value_or(0);
    values.overVoltageEnabled = ranges.overVoltageMv.enabled;
}

void ReadTargets(GpuTable& table, GpuIndex gpu, TuningValues& values) {
    const TargetControlRanges targets =
        ReadTargetControlRanges(table, gpu, kProgramPowerPolicy, kProgramThermalPolicy);
    // Only enabled targets are copied; a disabled one leaves its field unchanged.
    if (targets.powerPercent.enabled) {
        values.powerPercent = targets.powerPercent.current;
    }
    if (targets.temperatureC.enabled) {
        values.temperatureC = targets.temperatureC.current;
    }
}

void ShowLegacyClocks(TuningValues& values, GpuIndex gpu) {
    const GpuTuningState& state = values.gpus[gpu];
    // levelShown is 1 to 3 by LevelShown, so the index is valid. Integer division truncates:
    // 1500999 kHz shows as 1500 MHz.
    const LevelClockTargetsKhz& shown = state.levelTargets[state.levelShown - 1];
    values.legacyGraphicsMhz = static_cast<int>(shown.graphics / kKhzPerMhz);
    values.legacyMemoryMhz = static_cast<int>(shown.memory / kKhzPerMhz);
    values.legacyShaderMhz = static_cast<int>(shown.processor / kKhzPerMhz);
}

}  // namespace

TuningValues ReadCurrentTuning(GpuTable& table, GpuIndex selected, bool synchronous) {
    TuningValues values;
    values.synchronous = synchronous;
    values.selectedGpu = selected;
    ClockControlRanges selectedRanges;
    // Every GPU's state is read, even when `selected` names none of them.
    for (GpuIndex gpu = 0; gpu < table.Count(); ++gpu) {
        ClockControlRanges ranges;
        values.gpus[gpu] = ReadGpuState(table, gpu, ranges);
        if (gpu == selected) {
            selectedRanges = ranges;
        }
    }
    // An out-of-range selection returns the per-GPU states only, with every selected-GPU control
    // left at its default.
    if (selected >= table.Count()) {
        return values;
    }
    ReadClockControls(selectedRanges, values);
    ReadGpuVoltage(table, selected, selectedRanges, values);
    ReadAuxiliaryVoltage(table, selected, values);
    ReadTargets(table, selected, values);
    ShowLegacyClocks(values, selected);
    return values;
}

}  // namespace orvexa

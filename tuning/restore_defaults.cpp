// Restoring the driver defaults: fans, clock offsets, voltages, power and temperature targets, in
// a fixed order per GPU; the controls then show what the cards hold.
#include <algorithm>
#include <memory>

#include "gpu/clock_control.h"
#include "gpu/devices/voltage_controllers.h"
#include "gpu/driver_struct.h"
#include "gpu/fan_control.h"
#include "gpu/gpu_voltage.h"
#include "gpu/power_thermal.h"
#include "gpu/sensors.h"
#include "tuning/tuning.h"
#include "tuning/tuning_voltage.h"

namespace orvexa {
namespace {

constexpr int kKhzPerMhz = 1000;
constexpr std::uint32_t kPercentX1000 = 1000;
constexpr std::uint8_t kAuxiliaryRegister =
    static_cast<std::uint8_t>(ControllerAt10::Register::Auxiliary);
constexpr std::size_t kAuxiliarySlot = 13;
constexpr std::uint32_t kCoreVoltageDomain = 0;
constexpr std::uint32_t kP0 = 0;

bool EditableCore(const Pstate20Voltage* entries, std::uint32_t count) {
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(count, kMaxPstate20Voltages); ++i) {
        if (entries[i].domainId == kCoreVoltageDomain) {
            return entries[i].editable != 0;
        }
    }
    return false;
}

// Which voltage deltas the card lets be changed at all: one it keeps fixed has no default to
// restore, and the driver would refuse the write.
struct EditableVoltages {
    bool coreOffset = true;
    bool overVoltage = true;
};

EditableVoltages ReadEditableVoltages(GpuTable& table, GpuIndex gpu) {
    auto info = std::make_unique<PerfStates20Info>();
    if (ReadPstates20(table, gpu, *info) != status::kOk) {
        return {};  // unknown: the writes are tried, and their refusals reported
    }
    EditableVoltages editable{false, false};
    const std::uint32_t states = std::min<std::uint32_t>(info->numPstates, kMaxPstates20);
    for (std::uint32_t p = 0; p < states; ++p) {
        if (info->pstates[p].pstateId == kP0) {
            editable.coreOffset =
                EditableCore(info->pstates[p].baseVoltages, info->numBaseVoltages);
        }
    }
    editable.overVoltage = EditableCore(info->overVoltages, info->numOverVoltages);
    return editable;
}

// Keeps a failed step in the report; true when the step succeeded.
bool Succeeded(RestoreReport& report, GpuIndex gpu, const char* step, DriverStatus result) {
    if (result != status::kOk) {
        report.failures.push_back({gpu, step, result});
    }
    return result == status::kOk;
}

// The driver's performance-state table and voltage list are read before the voltage table so that
// the voltage shown afterwards is the one the driver settled on.
DriverStatus ReadDriverVoltageTables(GpuTable& table, GpuIndex gpu) {
    const PhysicalGpuHandle handle = table.Record(gpu).handle;
    const DriverStatus pstates = table.Api().GetPstateTable(handle, 0, 0);
    if (pstates != status::kOk) {
        return pstates;
    }
    auto list = NewDriverStruct<VoltageList>(kVoltageListVersion);
    return table.Api().GetVoltageList(handle, list.get());
}

}  // namespace

RestoreReport TuningApply::RestoreDefaults() {
    RestoreReport report;
    if (running_.load()) {
        report.refused = true;
        return report;
    }
    for (GpuIndex gpu = 0; gpu < table_.Count(); ++gpu) {
        if (values_.synchronous || gpu == values_.selectedGpu) {
            RestoreGpu(gpu, report);
        }
    }
    return report;
}

void TuningApply::RestoreGpu(GpuIndex gpu, RestoreReport& report) {
    const ModelFlags flags = table_.Flags(gpu);
    RestoreFan(gpu, report);
    if (flags.offsetClock) {
        RestoreOffsetClockControls(gpu, report);
        RestoreCurvePoints(gpu, report);
    }
    RestoreDriverCoolers(gpu, report);
    RestoreVoltageControllers(gpu, report);
    if (flags.offsetClock || flags.AnyBoostFamily()) {
        RestoreClocksAndTargets(gpu, report);
    }
    RestoreLevelTargets(gpu);
}

void TuningApply::RestoreFan(GpuIndex gpu, RestoreReport& report) {
    if (!values_.fanControlsEnabled) {
        return;
    }
    (void)Succeeded(report, gpu, "fan automatic", SetFanAutomatic(table_, gpu));
    values_.fanLevel = 0;
}

// Zero offsets are written as explicit zero deltas, and a zero voltage lock releases the lock.
void TuningApply::RestoreOffsetClockControls(GpuIndex gpu, RestoreReport& report) {
    (void)Succeeded(report, gpu, "graphics offset", SetGraphicsClockOffset(table_, gpu, 0));
    (void)Succeeded(report, gpu, "memory offset", SetMemoryClockOffset(table_, gpu, 0));
    (void)Succeeded(report, gpu, "over-voltage percent", SetOverVoltagePercent(table_, gpu, 0));
    (void)Succeeded(report, gpu, "voltage lock", SetVoltageLock(table_, gpu, 0));
    values_.graphicsOffsetMhz = 0;
    values_.memoryOffsetMhz = 0;
    values_.overVoltagePercent = 0;
    values_.voltageLock10mV = 0;
    values_.voltageLockEnabled = false;
}

// Curve point offsets (a loaded settings file may have set them) go back to 0 as well: the
// clock offsets shown are the performance-state deltas, and a point offset left behind would
// move the clocks unseen.
void TuningApply::RestoreCurvePoints(GpuIndex gpu, RestoreReport& report) {
    const DriverStatus read = ReadCurveControl(table_, gpu);
    if (read == status::kNotSupported || !Succeeded(report, gpu, "curve point offsets", read)) {
        return;
    }
    const ClockCurveState curve = table_.CurveStateOf(gpu);
    for (std::uint32_t point = 0; point < kCurvePoints; ++point) {
        const std::optional<std::int32_t>& offset = curve.pointOffsetsKhz[point];
        if (offset && *offset != 0 &&
            !Succeeded(report, gpu, "curve point offsets",
                       SetCurvePointOffset(table_, gpu, point, 0))) {
            return;  // one line for the curve; the card keeps the remaining points
        }
    }
}

void TuningApply::RestoreDriverCoolers(GpuIndex gpu, RestoreReport& report) {
    if (table_.FanKind(gpu) != FanControlKind::NoControllableCooler) {
        (void)Succeeded(report, gpu, "cooler settings",
                        table_.Api().RestoreCoolerSettings(table_.Record(gpu).handle, nullptr, 0));
    }
    RestoredFan fan;
    fan.gpu = gpu;
    FanMode mode = FanMode::Automatic;
    if (ReadFanMode(table_, gpu, mode) == status::kOk) {
        fan.mode = mode;
    }
    int level = 0;
    if (FanSpeedUnit(table_, gpu, FanUnit::Percent) == FanUnit::Percent &&
        ReadFanSpeed(table_, gpu, FanUnit::Percent, level) == status::kOk) {
        fan.levelPercent = level;
    }
    report.fans.push_back(fan);
}

void TuningApply::RestoreVoltageControllers(GpuIndex gpu, RestoreReport& report) {
    if (const auto slot = MemoryVoltageSlot(table_, gpu)) {
        const DriverStatus result = *slot == kSlot6Controller
                                        ? ControllerAt60(table_, gpu, kSlot6Controller).WriteStep(0)
                                        : ControllerAt10(table_, gpu).WriteMemoryVoltage(0);
        (void)Succeeded(report, gpu, "memory voltage", result);
        values_.memoryVoltage = 0;
    }
    // 0 hands the auxiliary rail back to the card's own setting; the control's range is for
    // values the user picks.
    if (table_.SlotPresent(gpu, kAuxiliarySlot)) {
        (void)Succeeded(report, gpu, "auxiliary voltage",
                        table_.WriteRegister(gpu, kAuxiliarySlot, kAuxiliaryRegister, 0));
        values_.auxiliaryVoltage = 0;
    } else if (table_.SlotPresent(gpu, ControllerAtD8::kSlot)) {
        (void)Succeeded(report, gpu, "auxiliary voltage", ControllerAtD8(table_, gpu).Restore());
        values_.auxiliaryVoltage = 0;
    }
    if (table_.Flags(gpu).supportedCard) {
        RestoreGpuVoltage(gpu, report);
    }
}

void TuningApply::RestoreGpuVoltage(GpuIndex gpu, RestoreReport& report) {
    if (GpuVoltageHasDeviceDefault(table_, gpu)) {
        (void)Succeeded(report, gpu, "gpu voltage",
                        SetGpuVoltage(table_, gpu, GpuVoltageRequest::DeviceDefault()));
        values_.gpuVoltage = 0;
        return;
    }
    // A card without these tables has no GPU voltage to show; that is no failure.
    const DriverStatus tables = ReadDriverVoltageTables(table_, gpu);
    if (tables == status::kNotSupported || !Succeeded(report, gpu, "voltage tables", tables)) {
        return;
    }
    const std::optional<int> millivolts =
        ReadLevelVoltageMv(table_, gpu, values_.gpus[gpu].levelShown);
    if (gpu == values_.selectedGpu && millivolts) {
        values_.gpuVoltage = millivolts;
    }
}

void TuningApply::RestoreClocksAndTargets(GpuIndex gpu, RestoreReport& report) {
    const EditableVoltages editable = ReadEditableVoltages(table_, gpu);
    if (editable.coreOffset) {
        (void)Succeeded(report, gpu, "core voltage offset", SetCoreVoltageOffset(table_, gpu, 0));
    }
    if (Succeeded(report, gpu, "graphics offset", SetGraphicsClockOffset(table_, gpu, 0))) {
        values_.graphicsOffsetMhz = 0;
    }
    if (Succeeded(report, gpu, "memory offset", SetMemoryClockOffset(table_, gpu, 0))) {
        values_.memoryOffsetMhz = 0;
    }
    if (!editable.overVoltage ||
        Succeeded(report, gpu, "over-voltage", SetOverVoltage(table_, gpu, 0))) {
        values_.overVoltageMv = 0;
        values_.overVoltageEnabled = false;
    }
    RestorePowerTarget(gpu, report);
    RestoreTemperatureTarget(gpu, report);
    (void)Succeeded(report, gpu, "temperature priority",
                    SetThermalPriority(table_, gpu, kProgramThermalPolicy, 0));
    values_.gpus[gpu].linkedTargets = false;
    values_.gpus[gpu].temperaturePriority = false;
}

// The default kept when the GPU's limits were read; a GPU whose limits were never read has them
// read now, so that no made-up default reaches the driver.
void TuningApply::RestorePowerTarget(GpuIndex gpu, RestoreReport& report) {
    std::uint32_t currentX1000 = 0;
    if (!Succeeded(report, gpu, "power target",
                   ReadPowerTarget(table_, gpu, kProgramPowerPolicy, currentX1000))) {
        return;
    }
    std::uint32_t defaultX1000 = table_.DefaultPowerPercentX1000(gpu);
    if (defaultX1000 == 0) {
        PowerLimits limits;
        if (!Succeeded(report, gpu, "power limits",
                       ReadPowerLimits(table_, gpu, kProgramPowerPolicy, limits))) {
            return;
        }
        defaultX1000 = limits.defaultPercentX1000;
    }
    if (Succeeded(report, gpu, "power target",
                  WritePowerTargetRaw(table_, gpu,
                                      PowerTargetStatus(kProgramPowerPolicy, defaultX1000))) &&
        gpu == values_.selectedGpu) {
        values_.powerPercent = static_cast<int>(defaultX1000 / kPercentX1000);
    }
}

// Every GPU gets its own default temperature target, also when one set of controls drives all.
void TuningApply::RestoreTemperatureTarget(GpuIndex gpu, RestoreReport& report) {
    ThermalLimits limits;
    if (!Succeeded(report, gpu, "temperature limits",
                   ReadThermalLimits(table_, gpu, kProgramThermalPolicy, limits))) {
        return;
    }
    if (Succeeded(report, gpu, "temperature target",
                  SetThermalTarget(table_, gpu, kProgramThermalPolicy, limits.defaultC)) &&
        gpu == values_.selectedGpu) {
        values_.temperatureC = static_cast<int>(limits.defaultC);
    }
}

void TuningApply::RestoreLevelTargets(GpuIndex gpu) {
    GpuTuningState& state = values_.gpus[gpu];
    for (const int level : kStoredTargetLevels) {
        LevelClocks clocks;
        if (ReadLevelClocks(table_, gpu, level, clocks) == status::kOk) {
            state.levelTargets[level - 1] = {clocks.graphics.currentKhz, clocks.memory.currentKhz,
                                             clocks.processor.currentKhz};
        }
    }
    if (gpu != values_.selectedGpu || state.levelShown < 1 || state.levelShown > 3) {
        return;
    }
    const LevelClockTargetsKhz& shown = state.levelTargets[state.levelShown - 1];
    values_.legacyGraphicsMhz = static_cast<int>(shown.graphics / kKhzPerMhz);
    values_.legacyMemoryMhz = static_cast<int>(shown.memory / kKhzPerMhz);
    values_.legacyShaderMhz = static_cast<int>(shown.processor / kKhzPerMhz);
}

}  // namespace orvexa

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <utility>

#include "gpu/clock_control.h"
#include "gpu/gpu_table.h"
#include "gpu/gpu_voltage.h"
#include "gpu/power_thermal.h"
#include "tuning/tuning.h"
#include "tuning/tuning_voltage.h"

namespace orvexa {
namespace {

constexpr int kKhzPerMhz = 1000;
constexpr int kUvPerMv = 1000;
constexpr int kUvPerLockStep = 10'000;
constexpr int kPercentX1000 = 1000;
// The driver needs a moment after the level read before it takes new boost offsets.
constexpr std::chrono::milliseconds kSettleAfterLevelRead{100};

// The apply writes a tuning set step by step and goes on after a step the card refuses: the card
// keeps its present value there, and the next reading shows what it really runs with. Only a
// level read that fails, and the boost writes whose controls are set back, change the outcome.
constexpr std::string_view kCardKeepsItsValue = "the card keeps its value; the apply goes on";

// A control's value in the driver's unit; a value beyond the driver's 32 bits is none the card
// could take, and is not written.
std::optional<std::int32_t> InDriverUnit(int value, int factor) {
    const std::int64_t scaled = std::int64_t{value} * factor;
    if (scaled < std::numeric_limits<std::int32_t>::min() ||
        scaled > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(scaled);
}

DriverStatus WriteGraphicsOffset(GpuTable& table, GpuIndex gpu, int mhz) {
    const std::optional<std::int32_t> kHz = InDriverUnit(mhz, kKhzPerMhz);
    return kHz ? SetGraphicsClockOffset(table, gpu, *kHz) : status::kInvalidArgument;
}

DriverStatus WriteMemoryOffset(GpuTable& table, GpuIndex gpu, int mhz) {
    const std::optional<std::int32_t> kHz = InDriverUnit(mhz, kKhzPerMhz);
    return kHz ? SetMemoryClockOffset(table, gpu, *kHz) : status::kInvalidArgument;
}

// An older card whose GPU voltage lives in the driver's voltage table: the apply thread writes it
// there once the user agreed.
bool IsOlderCardWithoutVoltageController(const GpuTable& table, GpuIndex gpu) {
    return !table.Flags(gpu).offsetClock &&
           GpuVoltageDeviceOf(table, gpu) == GpuVoltageDevice::DriverVoltageTable;
}

}  // namespace

TuningApply::TuningApply(TuningServices services)
    : services_(std::move(services)), table_(*services_.table) {}

TuningApply::~TuningApply() {
    stopping_.store(true);
    WaitForApplyThread();
}

void TuningApply::WaitForApplyThread() {
    if (applyThread_.joinable()) {
        applyThread_.join();
    }
}

std::u16string TuningApply::Text(Entry entry) const {
    return services_.text ? services_.text(entry) : std::u16string();
}

bool TuningApply::Targets(int target, GpuIndex gpu) const {
    return target == kApplyToAllGpus || target == gpu;
}

// --- the interface thread ---------------------------------------------------------------------

// Every question is answered before the first write, so a declined question never leaves half a
// tuning set on the cards; and questions belong to the interface thread, never the apply thread.
// The apply counts as running from the first question on: a message box's own event loop could
// otherwise let a second press of the button in.
StartResult TuningApply::StartApply() {
    if (running_.exchange(true)) {
        return StartResult::Refused;
    }
    const int target = values_.synchronous ? kApplyToAllGpus : values_.selectedGpu;
    if (!services_.prompt->Question(Text(Entry::ApplyConfirmation))) {
        running_.store(false);
        return StartResult::Cancelled;
    }
    WaitForApplyThread();  // the last apply has posted its completion and is ending
    Snapshot snapshot;
    snapshot.target = target;
    snapshot.voltageTableConfirmed = ConfirmVoltageTableWrites(target);
    // The voltages are in place before any clock rises, and the driver sees one order of writes.
    WriteVoltages(target);
    snapshot.values = values_;
    snapshot.alive = alive_;
    stopping_.store(false);
    applyThread_ = std::thread([this, snapshot] { RunApplyThread(snapshot); });
    return StartResult::Started;
}

// Older cards take a new GPU voltage through their voltage table only after the user agreed;
// declining sets the control back to the voltage the card runs at.
std::array<bool, kMaxGpus> TuningApply::ConfirmVoltageTableWrites(int target) {
    std::array<bool, kMaxGpus> confirmed{};
    for (GpuIndex gpu = 0; gpu < table_.Count(); ++gpu) {
        if (!Targets(target, gpu) || !IsOlderCardWithoutVoltageController(table_, gpu) ||
            !values_.gpuVoltage) {
            continue;
        }
        const std::optional<int> tableMv =
            ReadLevelVoltageMv(table_, gpu, values_.gpus[gpu].levelShown);
        if (!tableMv || *tableMv == *values_.gpuVoltage) {
            continue;
        }
        confirmed[gpu] = services_.prompt->Question(Text(Entry::CoreVoltageConfirmation));
        if (!confirmed[gpu]) {
            values_.gpuVoltage = tableMv;
        }
    }
    return confirmed;
}

// Only the GPUs the apply is for: the selected card's voltages mean nothing to another card.
void TuningApply::WriteVoltages(int target) {
    for (GpuIndex gpu = 0; gpu < table_.Count(); ++gpu) {
        if (!Targets(target, gpu)) {
            continue;
        }
        if (table_.Flags(gpu).offsetClock) {
            WriteOffsetClockVoltages(gpu);
        } else {
            WriteControllerVoltages(gpu);
        }
    }
}

// With an over-voltage percent the voltage lock holds the core voltage; without it the control
// moves the core voltage by an offset instead.
void TuningApply::WriteOffsetClockVoltages(GpuIndex gpu) {
    const int percent = values_.overVoltagePercent;
    if (percent > 0 && percent <= 100) {
        IgnoreStatus(SetOverVoltagePercent(table_, gpu, static_cast<std::uint32_t>(percent)),
                     kCardKeepsItsValue);
    }
    if (!values_.voltageLockShown) {
        WriteAuxiliaryVoltage(gpu);
        return;
    }
    const std::optional<std::int32_t> microvolts =
        InDriverUnit(values_.voltageLock10mV, kUvPerLockStep);
    if (!microvolts) {
        return;
    }
    if (percent != 0 && *microvolts >= 0) {
        IgnoreStatus(SetVoltageLock(table_, gpu, static_cast<std::uint32_t>(*microvolts)),
                     kCardKeepsItsValue);
    } else if (percent == 0) {
        IgnoreStatus(SetCoreVoltageOffset(table_, gpu, *microvolts), kCardKeepsItsValue);
    }
}

void TuningApply::WriteControllerVoltages(GpuIndex gpu) {
    const auto state = values_.gpuVoltageControlEnabled ? GpuVoltageRequest::ControlState::Enabled
                                                        : GpuVoltageRequest::ControlState::Disabled;
    IgnoreStatus(SetGpuVoltage(table_, gpu,
                               GpuVoltageRequest::Control(LevelOfButton(values_.levelButton),
                                                          values_.gpuVoltage, state)),
                 "the apply goes on to the clocks; the control shows what was asked for");
    if (table_.SlotPresent(gpu, kSlot13Controller) && values_.auxiliaryVoltage) {
        IgnoreStatus(
            ControllerAt10(table_, gpu)
                .WriteAuxiliary(*values_.auxiliaryVoltage, values_.gpus[gpu].auxiliaryRange),
            kCardKeepsItsValue);
    }
}

// Offset-clock cards: the slot-13 device keeps the auxiliary voltage in register 0x7A; without
// it, the device at 0xD8 takes it through its unlock and protection sequence.
void TuningApply::WriteAuxiliaryVoltage(GpuIndex gpu) {
    if (!values_.auxiliaryVoltage) {
        return;
    }
    if (table_.SlotPresent(gpu, kSlot13Controller)) {
        IgnoreStatus(
            ControllerAt10(table_, gpu)
                .WriteAuxiliary(*values_.auxiliaryVoltage, values_.gpus[gpu].auxiliaryRange),
            kCardKeepsItsValue);
    } else if (table_.SlotPresent(gpu, ControllerAtD8::kSlot)) {
        const ControllerAtD8::LevelWrite write =
            ControllerAtD8(table_, gpu).WriteLevel(*values_.auxiliaryVoltage);
        IgnoreStatus(write.status, kCardKeepsItsValue);
        // The output would run without its over-voltage protection: worth a message.
        if (write.protectionLost) {
            services_.prompt->Message(u"0VP error", platform::PromptIcon::Error);
        }
    }
}

void TuningApply::OnApplyDone(ApplyOutcome outcome, int /*target*/,
                              const ApplyCorrections& corrections) {
    if (corrections.graphicsOffsetMhz) {
        values_.graphicsOffsetMhz = *corrections.graphicsOffsetMhz;
    }
    if (corrections.memoryOffsetMhz) {
        values_.memoryOffsetMhz = *corrections.memoryOffsetMhz;
    }
    if (corrections.powerPercent) {
        values_.powerPercent = corrections.powerPercent;
    }
    if (corrections.gpuVoltage) {
        values_.gpuVoltage = corrections.gpuVoltage;
    }
    switch (outcome) {
        case ApplyOutcome::Applied:
            services_.prompt->Message(Text(Entry::HardwareSettingsApplied),
                                      platform::PromptIcon::Information);
            break;
        case ApplyOutcome::Cancelled:
            services_.prompt->Message(Text(Entry::ApplyCanceled),
                                      platform::PromptIcon::Information);
            break;
        case ApplyOutcome::Failed:
            services_.prompt->Message(Text(Entry::OverclockingApplyFailed),
                                      platform::PromptIcon::Error);
            break;
    }
}

void TuningApply::FinishApply(const ApplyCompletion& completion) {
    running_.store(false);
    OnApplyDone(completion.outcome, completion.target, completion.corrections);
    if (services_.applyFinished) {
        services_.applyFinished(completion);
    }
}

// --- the apply thread -------------------------------------------------------------------------

void TuningApply::RunApplyThread(const Snapshot& snapshot) {
    const ApplyCompletion completion = ApplyThread(snapshot);
    if (stopping_.load()) {
        return;  // the owner is going away: nobody is left to tell
    }
    services_.postToInterface([this, alive = snapshot.alive, completion] {
        if (!alive.expired()) {
            FinishApply(completion);
        }
    });
}

ApplyCompletion TuningApply::ApplyThread(const Snapshot& snapshot) {
    ApplyCompletion completion;
    completion.target = snapshot.target;
    for (GpuIndex gpu = 0; gpu < table_.Count() && !stopping_.load(); ++gpu) {
        if (!Targets(snapshot.target, gpu)) {
            continue;
        }
        if (!ApplyToGpu(snapshot, gpu, completion.corrections)) {
            completion.outcome = ApplyOutcome::Failed;
            break;
        }
    }
    return completion;
}

// False when the GPU could not report its level clocks: the apply then stops there.
bool TuningApply::ApplyToGpu(const Snapshot& snapshot, GpuIndex gpu,
                             ApplyCorrections& corrections) {
    const TuningValues& values = snapshot.values;
    const ModelFlags flags = table_.Flags(gpu);
    if (flags.offsetClock) {
        IgnoreStatus(WriteGraphicsOffset(table_, gpu, values.graphicsOffsetMhz),
                     kCardKeepsItsValue);
        IgnoreStatus(WriteMemoryOffset(table_, gpu, values.memoryOffsetMhz), kCardKeepsItsValue);
    } else if (IsOlderCardWithoutVoltageController(table_, gpu)) {
        WriteOlderCardVoltage(snapshot, gpu, corrections);
    }
    LevelClocks clocks;
    if (ReadLevelClocks(table_, gpu, values.gpus[gpu].levelShown, clocks) != status::kOk) {
        return false;
    }
    table_.Sleeper().SleepFor(kSettleAfterLevelRead);
    if (flags.AnyBoostFamily()) {
        WriteBoostOffsets(values, gpu, corrections);
        WriteBoostPowerTarget(values, gpu, corrections);
    }
    ThermalLimits thermal;
    if (ReadThermalLimits(table_, gpu, kProgramThermalPolicy, thermal) == status::kOk ||
        flags.boostFamily3) {
        WriteTargets(values, gpu);
    }
    return true;
}

// Writes the voltage table read just before, with the shown level's voltage changed; a refused
// write sets the control back to the voltage the card keeps.
void TuningApply::WriteOlderCardVoltage(const Snapshot& snapshot, GpuIndex gpu,
                                        ApplyCorrections& corrections) {
    const TuningValues& values = snapshot.values;
    const int level = values.gpus[gpu].levelShown;
    auto voltages = std::make_unique<PstateVoltageTable>();
    if (!values.gpuVoltage || ReadVoltageTable(table_, gpu, *voltages) != status::kOk) {
        return;
    }
    const std::optional<std::uint32_t> tableMv = LevelVoltageMv(*voltages, level);
    if (!tableMv || static_cast<int>(*tableMv) == *values.gpuVoltage ||
        !snapshot.voltageTableConfirmed[gpu] || *values.gpuVoltage <= 0) {
        return;
    }
    if (!SetLevelVoltageMv(*voltages, level, static_cast<std::uint32_t>(*values.gpuVoltage)) ||
        WriteVoltageTable(table_, gpu, *voltages) != status::kOk) {
        corrections.gpuVoltage = static_cast<int>(*tableMv);
        return;
    }
    corrections.gpuVoltage = ReadLevelVoltageMv(table_, gpu, level);
}

// Memory first: a graphics offset the driver refuses then leaves both controls showing what the
// card really runs with.
void TuningApply::WriteBoostOffsets(const TuningValues& values, GpuIndex gpu,
                                    ApplyCorrections& corrections) {
    IgnoreStatus(WriteMemoryOffset(table_, gpu, values.memoryOffsetMhz), kCardKeepsItsValue);
    if (WriteGraphicsOffset(table_, gpu, values.graphicsOffsetMhz) == status::kOk) {
        return;
    }
    auto info = std::make_unique<PerfStates20Info>();
    if (ReadPstates20(table_, gpu, *info) != status::kOk) {
        return;
    }
    if (const auto graphics = P0DeltaKhz(*info, kClockDomainGraphics)) {
        corrections.graphicsOffsetMhz = *graphics / kKhzPerMhz;
    }
    if (const auto memory = P0DeltaKhz(*info, kClockDomainMemory)) {
        corrections.memoryOffsetMhz = *memory / kKhzPerMhz;
    }
}

void TuningApply::WriteBoostPowerTarget(const TuningValues& values, GpuIndex gpu,
                                        ApplyCorrections& corrections) {
    const std::optional<std::int32_t> requested =
        InDriverUnit(values.powerPercent.value_or(0), kPercentX1000);
    std::uint32_t currentX1000 = 0;
    if (!requested || *requested <= 0 ||
        ReadPowerTarget(table_, gpu, kProgramPowerPolicy, currentX1000) != status::kOk) {
        return;
    }
    const PowerPoliciesStatus request =
        PowerTargetStatus(kProgramPowerPolicy, static_cast<std::uint32_t>(*requested));
    if (WritePowerTargetRaw(table_, gpu, request) != status::kOk) {
        corrections.powerPercent = static_cast<int>(currentX1000 / kPercentX1000);
    }
}

void TuningApply::WriteTargets(const TuningValues& values, GpuIndex gpu) {
    const GpuTuningState& state = values.gpus[gpu];
    if (state.linkedTargets && values.powerPercent) {
        IgnoreStatus(SetLinkedTargets(table_, gpu, kProgramPowerPolicy, kProgramThermalPolicy,
                                      *values.powerPercent),
                     kCardKeepsItsValue);
    } else if (!state.linkedTargets) {
        if (values.powerPercent) {
            IgnoreStatus(SetPowerTarget(table_, gpu, kProgramPowerPolicy, *values.powerPercent),
                         kCardKeepsItsValue);
        }
        if (values.temperatureC) {
            IgnoreStatus(SetThermalTarget(table_, gpu, kProgramThermalPolicy,
                                          static_cast<float>(*values.temperatureC)),
                         kCardKeepsItsValue);
        }
    }
    IgnoreStatus(
        SetThermalPriority(table_, gpu, kProgramThermalPolicy, state.temperaturePriority ? 1U : 0U),
        kCardKeepsItsValue);
    if (state.overVoltageRange &&
        state.overVoltageRange->minimum <= state.overVoltageRange->maximum) {
        const std::int64_t microvolts = std::clamp<std::int64_t>(
            std::int64_t{values.overVoltageMv} * kUvPerMv, state.overVoltageRange->minimum,
            state.overVoltageRange->maximum);
        IgnoreStatus(SetOverVoltage(table_, gpu, static_cast<std::int32_t>(microvolts)),
                     kCardKeepsItsValue);
    }
}

}  // namespace orvexa

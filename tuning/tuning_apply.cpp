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
constexpr int kMaxOverVoltagePercent = 100;
// The driver needs a moment after the level read before it takes new boost offsets.
constexpr std::chrono::milliseconds kSettleAfterLevelRead{100};

// The apply writes a tuning set step by step and goes on after a step the card refuses: the card
// keeps its present value there. Every refused step is kept in the completion, which then reports
// a failure; only a level read that fails stops the apply.
void Record(std::vector<ApplyFailure>& failures, GpuIndex gpu, DriverStatus result,
            const char* control) {
    if (result != status::kOk) {
        failures.push_back({gpu, GpuStatus(result, control)});
    }
}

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
    stopRequested_.store(false);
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
    WriteVoltages(target, snapshot.voltageFailures);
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
void TuningApply::WriteVoltages(int target, std::vector<ApplyFailure>& failures) {
    for (GpuIndex gpu = 0; gpu < table_.Count(); ++gpu) {
        if (!Targets(target, gpu)) {
            continue;
        }
        if (table_.Flags(gpu).offsetClock) {
            WriteOffsetClockVoltages(gpu, failures);
        } else {
            WriteControllerVoltages(gpu, failures);
        }
    }
}

// With an over-voltage percent the voltage lock holds the core voltage; without it the control
// moves the core voltage by an offset instead. 0 leaves the percent as the card holds it.
void TuningApply::WriteOffsetClockVoltages(GpuIndex gpu, std::vector<ApplyFailure>& failures) {
    const int percent = values_.overVoltagePercent;
    if (percent < 0 || percent > kMaxOverVoltagePercent) {
        Record(failures, gpu, status::kInvalidArgument, "over-voltage percent");
    } else if (percent > 0) {
        Record(failures, gpu,
               SetOverVoltagePercent(table_, gpu, static_cast<std::uint32_t>(percent)),
               "over-voltage percent");
    }
    if (!values_.voltageLockShown) {
        WriteAuxiliaryVoltage(gpu, failures);
        return;
    }
    const std::optional<std::int32_t> microvolts =
        InDriverUnit(values_.voltageLock10mV, kUvPerLockStep);
    if (!microvolts) {
        Record(failures, gpu, status::kInvalidArgument,
               percent != 0 ? "voltage lock" : "core voltage offset");
    } else if (percent != 0) {
        Record(failures, gpu,
               *microvolts >= 0
                   ? SetVoltageLock(table_, gpu, static_cast<std::uint32_t>(*microvolts))
                   : status::kInvalidArgument,
               "voltage lock");
    } else if (*microvolts != 0 || !values_.gpus[gpu].coreVoltageOffsetFixed) {
        Record(failures, gpu, SetCoreVoltageOffset(table_, gpu, *microvolts),
               "core voltage offset");
    }
}

// The voltage table of older cards is written by the apply thread, after the level read.
void TuningApply::WriteControllerVoltages(GpuIndex gpu, std::vector<ApplyFailure>& failures) {
    const auto state = values_.gpuVoltageControlEnabled ? GpuVoltageRequest::ControlState::Enabled
                                                        : GpuVoltageRequest::ControlState::Disabled;
    const GpuStatus voltage = SetGpuVoltage(
        table_, gpu,
        GpuVoltageRequest::Control(LevelOfButton(values_.levelButton), values_.gpuVoltage, state));
    const GpuVoltageDevice device = GpuVoltageDeviceOf(table_, gpu);
    if (values_.gpuVoltage && device != GpuVoltageDevice::DriverVoltageTable &&
        device != GpuVoltageDevice::None) {
        Record(failures, gpu, voltage, "GPU voltage");
    } else {
        IgnoreStatus(voltage, "no GPU voltage of this card is written from the interface thread");
    }
    if (table_.SlotPresent(gpu, kSlot13Controller) && values_.auxiliaryVoltage) {
        Record(failures, gpu,
               ControllerAt10(table_, gpu)
                   .WriteAuxiliary(*values_.auxiliaryVoltage, values_.gpus[gpu].auxiliaryRange),
               "auxiliary voltage");
    }
}

// Offset-clock cards: the slot-13 device keeps the auxiliary voltage in register 0x7A; without
// it, the device at 0xD8 takes it through its unlock and protection sequence.
void TuningApply::WriteAuxiliaryVoltage(GpuIndex gpu, std::vector<ApplyFailure>& failures) {
    if (!values_.auxiliaryVoltage) {
        return;
    }
    if (table_.SlotPresent(gpu, kSlot13Controller)) {
        Record(failures, gpu,
               ControllerAt10(table_, gpu)
                   .WriteAuxiliary(*values_.auxiliaryVoltage, values_.gpus[gpu].auxiliaryRange),
               "auxiliary voltage");
    } else if (table_.SlotPresent(gpu, ControllerAtD8::kSlot)) {
        const ControllerAtD8::LevelWrite write =
            ControllerAtD8(table_, gpu).WriteLevel(*values_.auxiliaryVoltage);
        Record(failures, gpu, write.status, "auxiliary voltage");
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
    completion.failures = snapshot.voltageFailures;
    for (GpuIndex gpu = 0; gpu < table_.Count() && !stopping_.load(); ++gpu) {
        if (!Targets(snapshot.target, gpu)) {
            continue;
        }
        if (stopRequested_.load()) {
            completion.stopped = true;
            break;
        }
        completion.writtenGpus.push_back(gpu);
        if (!ApplyToGpu(snapshot, gpu, completion)) {
            completion.outcome = ApplyOutcome::Failed;
            return completion;
        }
    }
    if (completion.stopped) {
        completion.outcome = ApplyOutcome::Cancelled;
    } else if (!completion.failures.empty()) {
        completion.outcome = ApplyOutcome::Failed;
    }
    return completion;
}

// False when the GPU could not report its level clocks: the apply then stops there.
bool TuningApply::ApplyToGpu(const Snapshot& snapshot, GpuIndex gpu, ApplyCompletion& completion) {
    const TuningValues& values = snapshot.values;
    const ModelFlags flags = table_.Flags(gpu);
    if (flags.offsetClock) {
        Record(completion.failures, gpu, WriteGraphicsOffset(table_, gpu, values.graphicsOffsetMhz),
               "graphics clock offset");
        Record(completion.failures, gpu, WriteMemoryOffset(table_, gpu, values.memoryOffsetMhz),
               "memory clock offset");
    } else if (IsOlderCardWithoutVoltageController(table_, gpu)) {
        WriteOlderCardVoltage(snapshot, gpu, completion);
    }
    LevelClocks clocks;
    const DriverStatus levelRead =
        ReadLevelClocks(table_, gpu, values.gpus[gpu].levelShown, clocks);
    if (levelRead != status::kOk) {
        Record(completion.failures, gpu, levelRead, "level clocks");
        return false;
    }
    table_.Sleeper().SleepFor(kSettleAfterLevelRead);
    if (flags.AnyBoostFamily()) {
        WriteBoostOffsets(values, gpu, completion);
        WriteBoostPowerTarget(values, gpu, completion);
    }
    ThermalLimits thermal;
    if (ReadThermalLimits(table_, gpu, kProgramThermalPolicy, thermal) == status::kOk ||
        flags.boostFamily3) {
        WriteTargets(values, gpu, completion);
    }
    return true;
}

// Writes the voltage table read just before, with the shown level's voltage changed; a refused
// write sets the control back to the voltage the card keeps.
void TuningApply::WriteOlderCardVoltage(const Snapshot& snapshot, GpuIndex gpu,
                                        ApplyCompletion& completion) {
    const TuningValues& values = snapshot.values;
    const int level = values.gpus[gpu].levelShown;
    auto voltages = std::make_unique<PstateVoltageTable>();
    if (!values.gpuVoltage || ReadVoltageTable(table_, gpu, *voltages) != status::kOk) {
        return;
    }
    const std::optional<std::uint32_t> tableMv = LevelVoltageMv(*voltages, level);
    if (!tableMv || static_cast<int>(*tableMv) == *values.gpuVoltage ||
        !snapshot.voltageTableConfirmed[gpu]) {
        return;
    }
    const DriverStatus written =
        *values.gpuVoltage > 0 &&
                SetLevelVoltageMv(*voltages, level, static_cast<std::uint32_t>(*values.gpuVoltage))
            ? WriteVoltageTable(table_, gpu, *voltages)
            : status::kInvalidArgument;
    if (written != status::kOk) {
        Record(completion.failures, gpu, written, "GPU voltage");
        completion.corrections.gpuVoltage = static_cast<int>(*tableMv);
        return;
    }
    completion.corrections.gpuVoltage = ReadLevelVoltageMv(table_, gpu, level);
}

// Memory first: a graphics offset the driver refuses then leaves both controls showing what the
// card really runs with.
void TuningApply::WriteBoostOffsets(const TuningValues& values, GpuIndex gpu,
                                    ApplyCompletion& completion) {
    Record(completion.failures, gpu, WriteMemoryOffset(table_, gpu, values.memoryOffsetMhz),
           "memory clock offset");
    const DriverStatus graphics = WriteGraphicsOffset(table_, gpu, values.graphicsOffsetMhz);
    if (graphics == status::kOk) {
        return;
    }
    Record(completion.failures, gpu, graphics, "graphics clock offset");
    auto info = std::make_unique<PerfStates20Info>();
    if (ReadPstates20(table_, gpu, *info) != status::kOk) {
        return;
    }
    if (const auto graphicsKhz = P0DeltaKhz(*info, kClockDomainGraphics)) {
        completion.corrections.graphicsOffsetMhz = *graphicsKhz / kKhzPerMhz;
    }
    if (const auto memoryKhz = P0DeltaKhz(*info, kClockDomainMemory)) {
        completion.corrections.memoryOffsetMhz = *memoryKhz / kKhzPerMhz;
    }
}

void TuningApply::WriteBoostPowerTarget(const TuningValues& values, GpuIndex gpu,
                                        ApplyCompletion& completion) {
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
        // The target is written once more with the other targets; a refusal is reported there.
        completion.corrections.powerPercent = static_cast<int>(currentX1000 / kPercentX1000);
    }
}

void TuningApply::WriteTargets(const TuningValues& values, GpuIndex gpu,
                               ApplyCompletion& completion) {
    const GpuTuningState& state = values.gpus[gpu];
    std::vector<ApplyFailure>& failures = completion.failures;
    if (state.linkedTargets && values.powerPercent) {
        Record(failures, gpu,
               SetLinkedTargets(table_, gpu, kProgramPowerPolicy, kProgramThermalPolicy,
                                *values.powerPercent),
               "linked power and temperature targets");
    } else if (!state.linkedTargets) {
        if (values.powerPercent) {
            Record(failures, gpu,
                   SetPowerTarget(table_, gpu, kProgramPowerPolicy, *values.powerPercent),
                   "power target");
        }
        if (values.temperatureC) {
            Record(failures, gpu,
                   SetThermalTarget(table_, gpu, kProgramThermalPolicy,
                                    static_cast<float>(*values.temperatureC)),
                   "temperature target");
        }
    }
    Record(
        failures, gpu,
        SetThermalPriority(table_, gpu, kProgramThermalPolicy, state.temperaturePriority ? 1U : 0U),
        "temperature priority");
    WriteOverVoltage(values, gpu, completion);
}

// The control's value within the limits of the card's over-voltage entry. A card whose entry
// takes no change (both limits 0), or whose entry could not be read, has no over-voltage to set.
void TuningApply::WriteOverVoltage(const TuningValues& values, GpuIndex gpu,
                                   ApplyCompletion& completion) {
    const std::optional<OverVoltageRangeUv>& range = values.gpus[gpu].overVoltageRange;
    if (!range || range->minimum > range->maximum || (range->minimum == 0 && range->maximum == 0)) {
        return;
    }
    const std::int64_t requested = std::int64_t{values.overVoltageMv} * kUvPerMv;
    const std::int64_t microvolts =
        std::clamp<std::int64_t>(requested, range->minimum, range->maximum);
    if (microvolts != requested) {
        completion.clamps.push_back({gpu, requested, static_cast<std::int32_t>(microvolts)});
    }
    Record(completion.failures, gpu,
           SetOverVoltage(table_, gpu, static_cast<std::int32_t>(microvolts)), "over-voltage");
}

}  // namespace orvexa

#include "fan/fan_rules.h"

#include <algorithm>
#include <cstdint>

#include "gpu/fan_control.h"

namespace orvexa {
namespace {

constexpr std::int64_t kFullLevel = 100;

bool IsSlot0(const GpuTable& table, GpuIndex gpu) {
    return table.FanKind(gpu) == FanControlKind::Slot0Controller;
}

// The rules and the readouts speak percent; the slot-0 controller keeps its levels in rpm, and
// its percent is of its maximum, as the refresh shows it.
DriverStatus LevelForController(const GpuTable& table, GpuIndex gpu, int percent, int& level) {
    if (!IsSlot0(table, gpu)) {
        level = percent;
        return status::kOk;
    }
    const std::int64_t maximumRpm = table.FanLevelsOf(gpu).maximum;
    if (maximumRpm <= 0) {
        return status::kInvalidArgument;  // no maximum to take a share of
    }
    level = static_cast<int>(percent * maximumRpm / kFullLevel);
    return status::kOk;
}

int FanMinimumPercent(const GpuTable& table, GpuIndex gpu) {
    const FanLevels levels = table.FanLevelsOf(gpu);
    std::int64_t minimum = levels.minimum;
    if (IsSlot0(table, gpu)) {
        minimum = levels.maximum > 0 ? minimum * kFullLevel / levels.maximum : 0;
    }
    return static_cast<int>(std::clamp<std::int64_t>(minimum, 0, kFullLevel));
}

}  // namespace

bool FanApplyResult::AllOk() const {
    return std::all_of(writes.begin(), writes.end(),
                       [](const FanWrite& write) { return write.status == status::kOk; });
}

FanRules::FanRules(GpuTable& table, ProgramDrivenFans& drivenFans)
    : table_(table), drivenFans_(drivenFans) {}

void FanRules::SetSettings(const FanRuleSettings& settings) {
    const std::lock_guard lock(settingsLock_);
    settings_ = settings;
}

FanRuleSettings FanRules::Settings() const {
    const std::lock_guard lock(settingsLock_);
    return settings_;
}

FanRuleInput FanRules::InputOf(GpuIndex gpu, FanOverride manualOverride, FanReadout readout) const {
    FanRuleInput input;
    input.supportedCard = table_.Flags(gpu).supportedCard;
    input.manualOverride = manualOverride;
    input.fanMinimumPercent = FanMinimumPercent(table_, gpu);
    input.temperatureC = readout.temperatureC;
    input.fanPercent = readout.fanPercent;
    return input;
}

FanRuleOutcome FanRules::FanRuleStep(const FanRuleSettings& settings, GpuIndex gpu,
                                     FanOverride manualOverride, FanReadout readout) {
    FanRuleOutcome outcome;
    if (!table_.Contains(gpu)) {
        return outcome;
    }
    const FanRuleInput input = InputOf(gpu, manualOverride, readout);
    {
        const std::lock_guard lock(countersLock_);
        outcome.request = EvaluateFanRule(settings, input, counters_[gpu]);
    }
    // The level a GPU's temperature asks for goes to that GPU's own fan (to every fan with
    // linking), never to whichever GPU the window happens to show.
    outcome.applied = ApplyFanLevel(outcome.request, gpu, settings.linking, FanLevelSource::Rules);
    return outcome;
}

FanApplyResult FanRules::ApplyFanLevel(FanRequest request, GpuIndex gpu, GpuLinking linking,
                                       FanLevelSource source) {
    FanApplyResult result;
    if (request.move == FanMove::None) {
        return result;
    }
    const std::lock_guard lock(applyLock_);
    if (linking == GpuLinking::Off && !table_.Contains(gpu)) {
        result.writes.push_back({gpu, status::kInvalidArgument});
        return result;
    }
    const GpuIndex first = linking == GpuLinking::On ? GpuIndex{0} : gpu;
    const GpuIndex end = linking == GpuLinking::On ? table_.Count() : GpuIndex(gpu + 1);
    for (GpuIndex each = first; each < end; ++each) {
        if (table_.FanKind(each) != FanControlKind::NoControllableCooler) {
            result.writes.push_back(WriteOne(request, each, source));
        }
    }
    return result;
}

FanWrite FanRules::WriteOne(FanRequest request, GpuIndex gpu, FanLevelSource source) {
    if (request.move == FanMove::Automatic) {
        const DriverStatus handedBack = SetFanAutomatic(table_, gpu);
        if (handedBack == status::kOk) {
            drivenFans_.Release(gpu);
        }
        return {gpu, handedBack};
    }
    // Marked before the write: a write that fails half-way may still leave the fan in manual mode,
    // and handing a fan back that is already automatic does no harm.
    if (source == FanLevelSource::Rules) {
        drivenFans_.MarkDriven(gpu);
    }
    int level = 0;
    DriverStatus written = LevelForController(table_, gpu, request.levelPercent, level);
    if (written == status::kOk) {
        written = SetFanLevel(table_, gpu, level);
    }
    if (written == status::kOk && source == FanLevelSource::User) {
        drivenFans_.Release(gpu);
    }
    return {gpu, written};
}

void FanRules::ResetHoldCounters() {
    const std::lock_guard lock(countersLock_);
    counters_.fill({});
}

HoldCounters FanRules::HoldCountersOf(GpuIndex gpu) const {
    if (gpu >= kMaxGpus) {
        return {};
    }
    const std::lock_guard lock(countersLock_);
    return counters_[gpu];
}

}  // namespace orvexa

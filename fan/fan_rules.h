// The program's own fan rules at work: after each successful fan reading of a GPU the rule for
// that GPU runs and, when it reaches a level, the common fan-apply operation writes it. The
// window's fan controls use the same apply operation.
//
// Threads: FanRuleStep() belongs to the reader thread that runs the refresh rounds, one call at a
// time; the hold counters it keeps are that thread's, behind a lock only so that another thread
// may start them afresh. ApplyFanLevel() may be called from any thread; its fan writes are
// serialised, so a slider's level and a rule's level never interleave on one on-card controller.
// Both talk to the driver: the interface thread should hand them to a worker.
#pragma once

#include <array>
#include <mutex>
#include <vector>

#include "fan/fan_rule_evaluation.h"
#include "fan/fan_rule_settings.h"
#include "fan/program_driven_fans.h"
#include "gpu/gpu_table.h"

namespace orvexa {

// Who asks for a fan level: the rules mark the fans they put at a manual level as driven by the
// program, so that every way out hands them back to the driver; a level the user chose is the
// user's.
enum class FanLevelSource : std::uint8_t { Rules, User };

// This tick's readings of one GPU, from its readout.
struct FanReadout {
    int temperatureC = -1;
    int fanPercent = -1;
};

// One GPU's fan written, with what the write gave. Failures are not shown to the user (the next
// tick writes again) but they are here for the caller to keep or drop on purpose.
struct FanWrite {
    GpuIndex gpu = 0;
    DriverStatus status = status::kOk;
};

struct FanApplyResult {
    // Every GPU written, in order; each one's fan tick starts again. GPUs without a controllable
    // fan are left out.
    std::vector<FanWrite> writes;
    [[nodiscard]] bool AllOk() const;
};

struct FanRuleOutcome {
    FanRequest request;
    FanApplyResult applied;  // empty when the rule asked for no change
};

class FanRules {
  public:
    FanRules(GpuTable& table, ProgramDrivenFans& drivenFans);

    // Any thread: the settings dialog's OK and the linking option publish; the refresh takes one
    // copy at the start of each round and hands it to every FanRuleStep() of that round.
    void SetSettings(const FanRuleSettings& settings);
    [[nodiscard]] FanRuleSettings Settings() const;

    // Reader thread, right after a successful fan reading of `gpu`: runs that GPU's rule and
    // applies what it reaches. The card's model flags and fan minimum come from the table.
    [[nodiscard]] FanRuleOutcome FanRuleStep(const FanRuleSettings& settings, GpuIndex gpu,
                                             FanOverride manualOverride, FanReadout readout);

    // The common fan-apply operation: automatic mode or a manual level (percent), to every GPU
    // with linking, otherwise to `gpu` only; a GPU without a controllable fan is skipped. The
    // slot-0 controller, which takes its levels in rpm, gets the percent of its maximum.
    [[nodiscard]] FanApplyResult ApplyFanLevel(FanRequest request, GpuIndex gpu, GpuLinking linking,
                                               FanLevelSource source);

    // Every GPU's hold counters start again; after a re-enumeration an index may name another
    // card.
    void ResetHoldCounters();
    [[nodiscard]] HoldCounters HoldCountersOf(GpuIndex gpu) const;

  private:
    [[nodiscard]] FanRuleInput InputOf(GpuIndex gpu, FanOverride manualOverride,
                                       FanReadout readout) const;
    [[nodiscard]] FanWrite WriteOne(FanRequest request, GpuIndex gpu, FanLevelSource source);

    GpuTable& table_;
    ProgramDrivenFans& drivenFans_;

    mutable std::mutex settingsLock_;
    FanRuleSettings settings_;

    // One pair per GPU: one GPU's ticks never count down another's hold.
    mutable std::mutex countersLock_;
    std::array<HoldCounters, kMaxGpus> counters_{};

    std::mutex applyLock_;
};

}  // namespace orvexa

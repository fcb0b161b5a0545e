/*
 * Drives the periodic GPU readings for the window. Each Tick passes a RefreshSnapshot to a
 * RefreshReader, and the round's result comes back on this object's thread through OnRound. The
 * fan rules run inside the reader's round through a hook, and an optional shared-memory overlay is
 * refreshed after each round. A result that reports stale handles marks a re-enumeration, which
 * waits until neither a round nor an apply is running.
 */
#include "app/live_readouts.h"

#include <QCoreApplication>
#include <chrono>
#include <utility>
#include <vector>

#include "app/queued_call.h"
#include "gpu/status.h"

namespace orvexa {
namespace {

std::uint32_t TickCountMs() {
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    using std::chrono::steady_clock;
    // A 32-bit tick count wraps, as the fan tick expects.
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

LiveReadouts::LiveReadouts(LiveReadoutsServices services, const settings::OptionsBlock& options,
                           QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      options_(options),
      rules_(*services_.table, *services_.fans),
      round_(RefreshServices{services_.table, TickCountMs, {}}) {
    // The fan rules get their settings before the reader exists, so the first round already uses
    // them.
    rules_.SetSettings(FanRuleSettings::FromOptions(options_, linking_));
    // The overlay exists only when a shared-memory service is given; failures to create parts of
    // it are reported but do not stop the start-up.
    if (services_.sharedMemory != nullptr) {
        overlay_ = monitor::OverlayShared::Create(*services_.sharedMemory);
        for (const monitor::OverlayCreateFailure& failure : overlay_->Failures()) {
            services_.report("orvexa: the overlay's shared instance " + failure.name +
                             " cannot be made: " + failure.message);
        }
        overlay_->Startup(monitor::OsdOptionsOf(options_), services_.table->Count(),
                          static_cast<std::uint32_t>(QCoreApplication::applicationPid()));
    }
    reader_ = std::make_unique<RefreshReader>(
        round_, PosterToThreadOf(this), [this](const RefreshResult& result) { OnRound(result); });
}

LiveReadouts::~LiveReadouts() {
    Stop();
}

void LiveReadouts::Tick(GpuIndex selectedGpu) {
    RefreshSnapshot snapshot;
    snapshot.selectedGpu = selectedGpu;
    // The hooks run on the reader thread: they take copies of the window's decisions.
    snapshot.afterFanReading = [this, settings = rules_.Settings(), overrides = overrides_](
                                   GpuIndex gpu, GpuReadout& readout) {
        const FanRuleOutcome outcome = rules_.FanRuleStep(
            settings, gpu, overrides[gpu], FanReadout{readout.temperature, readout.fanPercent});
        for (const FanWrite& write : outcome.applied.writes) {
            if (write.gpu == gpu) {
                readout.fanTick = 0;
            }
            IgnoreStatus(write.status, "the rules write the fan again on the next tick");
        }
    };
    if (overlay_) {
        // The fan kinds are gathered here on the caller's thread, so the hook after the round does
        // not have to read the table.
        std::vector<FanControlKind> fanKinds;
        for (GpuIndex gpu = 0; gpu < services_.table->Count(); ++gpu) {
            fanKinds.push_back(services_.table->Record(gpu).FanKind());
        }
        snapshot.afterRound = [overlay = overlay_.get(), osd = monitor::OsdOptionsOf(options_),
                               fanKinds](const GpuReadouts& /*readouts*/, std::uint8_t /*count*/) {
            overlay->Refresh(osd, fanKinds);
        };
    }
    // While a round is still running the snapshot is dropped, and the skip is counted in skipped_.
    if (reader_->RequestRound(std::move(snapshot)) == RefreshReader::Request::SkippedWhileRunning) {
        ++skipped_;
    }
}

void LiveReadouts::Stop() {
    reader_->Stop();
}

void LiveReadouts::OnRound(const RefreshResult& result) {
    latest_ = result;
    ++rounds_;
    // The flag stays set across rounds until Reenumerate succeeds.
    reenumerationPending_ = reenumerationPending_ || result.reenumerate;
    if (reenumerationPending_) {
        Reenumerate();
    }
    emit Refreshed();
}

void LiveReadouts::Reenumerate() {
    // The handles change under every thread that holds one: only while no round and no apply
    // runs; otherwise the next round tries again.
    if (services_.applyRunning && services_.applyRunning()) {
        return;
    }
    // If the reader is not idle the flag stays set and the next OnRound tries again. With new
    // handles the fan rules' hold counters start over.
    if (reader_->RunWhileIdle([this] { services_.table->Reenumerate(); })) {
        reenumerationPending_ = false;
        rules_.ResetHoldCounters();
    }
}

void LiveReadouts::SetManualFanOverride(GpuIndex gpu, bool on) {
    // An index at or beyond kMaxGpus is ignored.
    if (gpu < kMaxGpus) {
        overrides_[gpu] = on ? FanOverride::On : FanOverride::Off;
    }
}

void LiveReadouts::SetLinking(GpuLinking linking) {
    // The linking change reaches the fan rules through the same path as an options change.
    linking_ = linking;
    OptionsChanged();
}

void LiveReadouts::OptionsChanged() {
    rules_.SetSettings(FanRuleSettings::FromOptions(options_, linking_));
    if (overlay_) {
        overlay_->SettingsAccepted(monitor::OsdOptionsOf(options_));
    }
}

void LiveReadouts::SwitchOverlayOff() {
    if (overlay_) {
        overlay_->SwitchOff();
    }
}

}  // namespace orvexa

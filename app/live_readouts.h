// The main window's live readouts: every refresh tick asks the reader thread for a round with a
// snapshot of what the window decided, the automatic fan rules run inside that round right after
// each fan reading, the overlay's flag is written last, and the finished readouts come back to
// the interface thread, which only paints them. A stale GPU handle is dealt with here, on the
// interface thread, once no round runs.
#pragma once

#include <QObject>
#include <array>
#include <functional>
#include <memory>
#include <string_view>

#include "fan/fan_rules.h"
#include "fan/program_driven_fans.h"
#include "gpu/gpu_table.h"
#include "monitor/overlay_shared.h"
#include "monitor/refresh.h"
#include "monitor/refresh_reader.h"
#include "platform/shared_memory.h"
#include "settings/registry_options.h"

namespace orvexa {

struct LiveReadoutsServices {
    GpuTable* table = nullptr;
    ProgramDrivenFans* fans = nullptr;
    // Where the overlay's shared instances are made; null: no overlay data is written.
    platform::SharedMemoryProvider* sharedMemory = nullptr;
    // Whether an apply runs now: the GPUs are not enumerated again while it does.
    std::function<bool()> applyRunning;
    std::function<void(std::string_view)> report;
};

class LiveReadouts : public QObject {
    Q_OBJECT

  public:
    // `options` is the program's options block; the fan rules and the overlay take what they
    // need from it at each tick, on this thread.
    LiveReadouts(LiveReadoutsServices services, const settings::OptionsBlock& options,
                 QObject* parent = nullptr);
    ~LiveReadouts() override;
    LiveReadouts(const LiveReadouts&) = delete;
    LiveReadouts& operator=(const LiveReadouts&) = delete;

    // Timer 32: one round for every GPU, unless the previous one still runs.
    void Tick(GpuIndex selectedGpu);
    // Ends the reader thread after its round; the exit calls it before the fans are handed back.
    void Stop();

    // The last finished round; empty readouts until the first one arrives.
    [[nodiscard]] const RefreshResult& Latest() const { return latest_; }
    [[nodiscard]] bool HasReadouts() const { return rounds_ > 0; }
    [[nodiscard]] int RoundsDelivered() const { return rounds_; }
    [[nodiscard]] int SkippedTicks() const { return skipped_; }

    // The window's fan toggle per GPU: the rules leave a GPU alone while it is on.
    void SetManualFanOverride(GpuIndex gpu, bool on);
    void SetLinking(GpuLinking linking);
    // The settings dialog's OK: the rules' and the overlay's options.
    void OptionsChanged();
    // The exit order's last overlay writes.
    void SwitchOverlayOff();

  signals:
    // A round has arrived (on this object's thread).
    void Refreshed();

  private:
    void OnRound(const RefreshResult& result);
    void Reenumerate();

    LiveReadoutsServices services_;
    const settings::OptionsBlock& options_;
    FanRules rules_;
    std::unique_ptr<monitor::OverlayShared> overlay_;
    RefreshRound round_;
    std::unique_ptr<RefreshReader> reader_;
    std::array<FanOverride, kMaxGpus> overrides_{};
    GpuLinking linking_ = GpuLinking::Off;
    RefreshResult latest_{};
    int rounds_ = 0;
    int skipped_ = 0;
    bool reenumerationPending_ = false;
};

}  // namespace orvexa

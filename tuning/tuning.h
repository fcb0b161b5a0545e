// Applying a tuning set and restoring the driver defaults. The main window's tuning controls are
// kept here as TuningValues; StartApply() writes them to the selected GPU or, in synchronous mode,
// to every GPU: the voltage-related writes on the interface thread, then the clock, power,
// thermal and over-voltage writes on the apply thread, whose outcome comes back to the interface
// thread through the injected poster. RestoreDefaults() writes the driver defaults back.
//
// Threads: everything here except the apply thread's body runs on the interface thread. The
// apply thread works on a copy of the values taken when the apply starts and never touches
// TuningValues itself; the controls it sets back after a failed write travel with its completion.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/entries.h"
#include "gpu/devices/voltage_controllers.h"
#include "gpu/gpu_table.h"
#include "gpu/sensors.h"
#include "gpu/status.h"
#include "platform/prompt.h"

namespace orvexa {

// The apply target: every GPU, or one GPU index.
inline constexpr int kApplyToAllGpus = -1;

enum class ApplyOutcome : int { Applied = 0, Cancelled = 1, Failed = 2 };

// The level buttons of the legacy level view.
enum class LevelButton { None, Level1, Level3, Level2 };

// The levels whose clocks are kept as targets: 1, 3, 2 as shown, and 4.
inline constexpr std::array<int, 4> kStoredTargetLevels{1, 3, 2, 4};

struct LevelClockTargetsKhz {
    std::uint32_t graphics = 0;
    std::uint32_t memory = 0;
    std::uint32_t processor = 0;
};

struct OverVoltageRangeUv {
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
};

// What the main window keeps for every GPU.
struct GpuTuningState {
    int levelShown = 2;  // 1, 2 or 3
    bool linkedTargets = false;
    bool temperaturePriority = false;
    std::array<LevelClockTargetsKhz, 4> levelTargets{};  // [level - 1], levels 1 to 4
    // The over-voltage entry's limits as read with the ranges; empty while the card offers no
    // over-voltage control, and then no over-voltage is written.
    std::optional<OverVoltageRangeUv> overVoltageRange;
    // The card keeps its core voltage delta fixed (offset-clock cards move the voltage by the
    // percent and the lock): an offset of 0 is then what it has, and is not written.
    bool coreVoltageOffsetFixed = false;
    ControllerAt10::AuxiliaryRange auxiliaryRange = ControllerAt10::AuxiliaryRange::Standard;
};

// The main window's tuning controls. A control that holds no value (empty optional) is not
// written: the command line leaves a voltage empty when it cannot read the card's present one.
struct TuningValues {
    // The legacy level view, MHz.
    int legacyGraphicsMhz = 0;
    int legacyMemoryMhz = 0;
    int legacyShaderMhz = 0;
    // Boost-family and offset-clock cards.
    int graphicsOffsetMhz = 0;
    int memoryOffsetMhz = 0;
    // Offset-clock cards.
    int overVoltagePercent = 0;
    int voltageLock10mV = 0;  // in steps of 10 mV
    bool voltageLockShown = false;
    bool voltageLockEnabled = true;
    std::optional<int> powerPercent;
    std::optional<int> temperatureC;
    int overVoltageMv = 0;
    bool overVoltageEnabled = false;
    // mV on older cards without voltage controller, VID code on slot 2, controller step on 3 and 7.
    std::optional<int> gpuVoltage;
    bool gpuVoltageControlEnabled = false;  // slot 2 writes only when set
    std::optional<int> memoryVoltage;
    std::optional<int> auxiliaryVoltage;
    LevelButton levelButton = LevelButton::None;
    bool fanControlsEnabled = false;
    int fanLevel = 0;
    bool synchronous = false;
    GpuIndex selectedGpu = 0;
    std::array<GpuTuningState, kMaxGpus> gpus{};
};

// The controls the apply thread set back after a failed write, to the values read back.
struct ApplyCorrections {
    std::optional<int> graphicsOffsetMhz;
    std::optional<int> memoryOffsetMhz;
    std::optional<int> powerPercent;
    std::optional<int> gpuVoltage;
};

// A step of the apply that did not take: the driver or device refused it, or the control held a
// value the card cannot take. `status` names the control.
struct ApplyFailure {
    GpuIndex gpu = 0;
    GpuStatus status{status::kError, "apply"};
};

// An over-voltage control beyond the driver's limits, written as the nearest limit.
struct OverVoltageClamp {
    GpuIndex gpu = 0;
    std::int64_t requestedUv = 0;
    std::int32_t writtenUv = 0;
};

// Failed when a step failed (the apply goes on after it) or a level read failed (the apply stops
// there); Cancelled when a stop was requested before every GPU was written.
struct ApplyCompletion {
    ApplyOutcome outcome = ApplyOutcome::Applied;
    int target = kApplyToAllGpus;
    ApplyCorrections corrections;
    std::vector<ApplyFailure> failures;
    std::vector<OverVoltageClamp> clamps;
    std::vector<GpuIndex> writtenGpus;  // the GPUs the apply thread went through, in order
    bool stopped = false;               // a stop request ended the apply before its last GPU
};

enum class StartResult {
    Started,
    Cancelled,  // the user declined: nothing was written, nothing is posted
    Refused,    // an apply is still running
};

// A driver or device write of the restore that failed; the restore goes on after it.
struct RestoreFailure {
    GpuIndex gpu = 0;
    std::string step;
    DriverStatus status = status::kError;
};

// The fan as read again after the restore.
struct RestoredFan {
    GpuIndex gpu = 0;
    std::optional<FanMode> mode;
    std::optional<int> levelPercent;
};

struct RestoreReport {
    bool refused = false;  // an apply was running; nothing was written
    std::vector<RestoreFailure> failures;
    std::vector<RestoredFan> fans;
};

struct TuningServices {
    GpuTable* table = nullptr;
    platform::Prompt* prompt = nullptr;
    // The catalogue's text of an entry.
    std::function<std::u16string(Entry entry)> text;
    // Runs a call later on the interface thread (the windows wrap QueuedOnThreadOf). Invoked on
    // the apply thread; it must not run the call there.
    std::function<void(std::function<void()>)> postToInterface;
    // Told on the interface thread after each completion has been handled.
    std::function<void(const ApplyCompletion&)> applyFinished;
};

class TuningApply {
  public:
    explicit TuningApply(TuningServices services);
    // Stops the apply thread after the GPU it is writing and waits for it; nothing more is posted.
    ~TuningApply();
    TuningApply(const TuningApply&) = delete;
    TuningApply& operator=(const TuningApply&) = delete;

    // The controls; the interface thread's own.
    [[nodiscard]] TuningValues& Values() { return values_; }

    // Asks for confirmation, makes the voltage writes and starts the apply thread.
    StartResult StartApply();
    // Shows the outcome and takes over the controls the apply thread set back.
    void OnApplyDone(ApplyOutcome outcome, int target, const ApplyCorrections& corrections = {});
    // Writes the driver defaults back and shows them in the controls; refused while an apply runs.
    RestoreReport RestoreDefaults();

    // True from the start of an apply until its completion has been handled: the apply button
    // then reads "Cancel".
    [[nodiscard]] bool Running() const { return running_.load(); }
    // Waits until the apply thread has ended (its completion may still wait in the queue).
    void WaitForApplyThread();
    // Lets the apply thread finish the GPU it is writing and stop before the next; its completion
    // still comes, marked stopped. Safe from any thread; the next StartApply() clears it.
    void RequestStop() { stopRequested_.store(true); }

  private:
    struct Snapshot {
        TuningValues values;
        int target = kApplyToAllGpus;
        std::array<bool, kMaxGpus> voltageTableConfirmed{};
        std::vector<ApplyFailure> voltageFailures;  // from the interface thread's writes
        std::weak_ptr<int> alive;
    };

    // Interface thread, before the apply thread starts.
    std::array<bool, kMaxGpus> ConfirmVoltageTableWrites(int target);
    void WriteVoltages(int target, std::vector<ApplyFailure>& failures);
    void WriteOffsetClockVoltages(GpuIndex gpu, std::vector<ApplyFailure>& failures);
    void WriteControllerVoltages(GpuIndex gpu, std::vector<ApplyFailure>& failures);
    void WriteAuxiliaryVoltage(GpuIndex gpu, std::vector<ApplyFailure>& failures);

    // The apply thread.
    void RunApplyThread(const Snapshot& snapshot);
    ApplyCompletion ApplyThread(const Snapshot& snapshot);
    bool ApplyToGpu(const Snapshot& snapshot, GpuIndex gpu, ApplyCompletion& completion);
    void WriteOlderCardVoltage(const Snapshot& snapshot, GpuIndex gpu, ApplyCompletion& completion);
    void WriteBoostOffsets(const TuningValues& values, GpuIndex gpu, ApplyCompletion& completion);
    void WriteBoostPowerTarget(const TuningValues& values, GpuIndex gpu,
                               ApplyCompletion& completion);
    void WriteTargets(const TuningValues& values, GpuIndex gpu, ApplyCompletion& completion);
    void WriteOverVoltage(const TuningValues& values, GpuIndex gpu, ApplyCompletion& completion);
    void FinishApply(const ApplyCompletion& completion);

    // Restoring, per GPU.
    void RestoreGpu(GpuIndex gpu, RestoreReport& report);
    void RestoreFan(GpuIndex gpu, RestoreReport& report);
    void RestoreOffsetClockControls(GpuIndex gpu, RestoreReport& report);
    void RestoreDriverCoolers(GpuIndex gpu, RestoreReport& report);
    void RestoreVoltageControllers(GpuIndex gpu, RestoreReport& report);
    void RestoreGpuVoltage(GpuIndex gpu, RestoreReport& report);
    void RestoreCurvePoints(GpuIndex gpu, RestoreReport& report);
    void RestoreClocksAndTargets(GpuIndex gpu, RestoreReport& report);
    void RestorePowerTarget(GpuIndex gpu, RestoreReport& report);
    void RestoreTemperatureTarget(GpuIndex gpu, RestoreReport& report);
    void RestoreLevelTargets(GpuIndex gpu);

    [[nodiscard]] std::u16string Text(Entry entry) const;
    [[nodiscard]] bool Targets(int target, GpuIndex gpu) const;

    TuningServices services_;
    GpuTable& table_;
    TuningValues values_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> stopRequested_{false};
    // A posted completion runs only while this object lives.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::thread applyThread_;
};

}  // namespace orvexa

// The table of the machine's GPUs, built once at start-up: identity, model flags, clock ranges,
// on-card I2C devices found by probing, and the I2C access every GPU operation goes through.
//
// GPU indexes: an operation asked for a GPU the table does not hold (Contains() false) returns
// -5 (invalid argument) before any driver call or I2C transfer; no index ever wraps onto another
// GPU. Record() is for indexes already checked.
//
// Threads: the interface thread, the identity thread, the apply thread, the reader thread and the
// card workers (lighting, panel, controller) share one table.
// - Initialize() fills the count and the records before any other thread starts; from then on
//   the records are read-only except the identity words (GpuIdentityState, atomics: the identity
//   thread writes them, and a cooler reading that finds no cooler sets fan control kind 4) and
//   slot 2's per-level VID registers (atomics), which the clock readings of a slot-2 card fill in.
//   Reenumerate() rewrites the handles: only with every other thread stopped.
// - biosTextLock_ guards the BIOS version texts, which the identity thread writes.
// - Each record's I2C lock serialises the transfers on that GPU's bus: one transfer, or a whole
//   device sequence (read-modify-write, page select then read) held by an I2cTransaction
//   (gpu/devices/i2c_bus.h). Any thread may transfer.
// - readingsLock_ guards what readings keep between calls, outside the records: the clock curve
//   states (written by the curve, lock and over-voltage readings of gpu/clock_control.h; read as
//   copies through CurveStateOf()) and the copies of the cooler settings (written by
//   ReadCoolerSettings), and the fan information a card answers the same way all along (its fan
//   capability and fan-cooler information, kept from the first definite answer until the next
//   enumeration; read as copies). The current cooler level (fan mode reading) and the default power
//   limit (power limits reading) are single atomic words.
// - The selected GPU is an atomic; the interface thread sets it.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>

#include "gpu/driver_api.h"
#include "gpu/gpu_record.h"
#include "platform/process_runner.h"
#include "platform/sleeper.h"
#include "platform/timed_lock.h"

namespace orvexa {

class I2cTransaction;
enum class OnCardDevice : std::uint8_t;  // gpu/devices/detectors.h

// Whether the identity thread runs the slot-1 fan controller test, which sets the fan to 45 % for
// a moment and then puts back exactly what it found. The window program's start-up runs it;
// a program that only reads (orvexactl) never writes to a card: it takes the result kept for this
// boot (keptResultsFolder), else what an untested card is taken to be (no tachometer echo, no
// saved controller value).
enum class FanControllerTest { Run, UseKeptResult };

// What the table needs from around it; tests replace each piece.
struct GpuTableServices {
    DriverApi* api = nullptr;
    platform::Sleeper* sleeper = nullptr;
    std::function<std::unique_ptr<platform::TimedLock>()> makeLock = platform::MakeTimedLock;
    // Starts the BIOS dump tool; null: no BIOS dump is read.
    platform::ProcessRunner* processRunner = nullptr;
    std::string programFolder;  // where the BIOS dump tool lives (it writes a private file)
    // Told (twice, from the identity thread) when the identity thread has finished; the program
    // hands this to its interface thread with a queued call.
    std::function<void()> identityReady;
    bool operatingSystemSupported = true;  // every Linux passes
    FanControllerTest fanControllerTest = FanControllerTest::Run;
    // Where the controller test's results are kept for the boot (KeptResultsFolder() of
    // gpu/controller_test_results.h); empty: nothing is kept or looked up.
    std::string keptResultsFolder;
};

inline constexpr const char* kBiosDumpTool = "orvexa-readmem";
inline constexpr const char* kBiosDumpFile = "PMOut";
inline constexpr std::chrono::milliseconds kI2cLockTimeout{2000};

// Which device an I2C transfer goes to: a slot of the record, or an explicit port and address.
struct I2cTarget {
    static I2cTarget Slot(std::size_t slot) { return {true, slot, 0, 0}; }
    static I2cTarget Bus(std::uint8_t port, std::uint8_t address) {
        return {false, 0, port, address};
    }
    bool bySlot;
    std::size_t slot;
    std::uint8_t port;
    std::uint8_t address;
};

// What the clock and curve readings last found on a GPU (gpu/clock_control.h): offset ranges and
// offsets in kHz, the over-voltage percent and the locked voltage in µV. Empty until a reading
// succeeds, so a failed reading never leaves a value that looks real.
inline constexpr std::size_t kCurvePoints = 256;
struct ClockCurveState {
    struct RangeKhz {
        std::int32_t minimum = 0;
        std::int32_t maximum = 0;
    };
    // The first and last curve point of a programmable domain.
    struct PointRange {
        std::uint32_t first = 0;
        std::uint32_t last = 0;
    };
    std::optional<RangeKhz> graphicsOffsetRange;
    std::optional<RangeKhz> memoryOffsetRange;
    std::optional<PointRange> graphicsPoints;
    std::optional<PointRange> memoryPoints;
    std::array<std::optional<std::int32_t>, kCurvePoints> pointOffsetsKhz{};  // programmable ones
    std::optional<std::int32_t> graphicsOffsetKhz;  // the last programmable point of each domain
    std::optional<std::int32_t> memoryOffsetKhz;
    std::optional<std::uint32_t> overVoltagePercent;
    std::optional<std::uint32_t> lockedVoltageUv;  // 0 when the lock is released
};

// A driver answer as it came: the status, and the structure it filled when the status is 0.
template <typename T>
struct KeptAnswer {
    DriverStatus status = status::kError;
    T value{};
};

enum class InitializeResult { Ok = 0, DriverFailure = 1, UnsupportedSystem = 2 };

class GpuTable {
  public:
    explicit GpuTable(GpuTableServices services);
    ~GpuTable();
    GpuTable(const GpuTable&) = delete;
    GpuTable& operator=(const GpuTable&) = delete;

    [[nodiscard]] InitializeResult Initialize();
    void Reenumerate();
    // Stops the identity thread (if it still runs) and waits for it; a fan under the controller
    // test is put back first. Any thread but the identity thread.
    void StopIdentityThread();
    // Asks the identity thread to stop without waiting; from any thread, the identity thread's
    // own callbacks too. A fan under the controller test is put back before the thread ends.
    void RequestIdentityStop() { stopIdentity_.store(true); }
    // For the program's termination path (a signal turned into a call on an ordinary thread,
    // never inside the signal handler): puts back every fan the controller test has changed,
    // exactly as it was found, and returns once that is done. Idempotent; afterwards the identity
    // thread does no more work. Any thread but the identity thread.
    void RestoreFansUnderTest() { StopIdentityThread(); }
    // Waits until the identity thread has finished its work.
    void WaitForIdentity();

    [[nodiscard]] std::uint8_t Count() const { return count_; }
    // How many GPUs the driver listed; more than Count() when the table had to leave some out.
    [[nodiscard]] std::uint32_t EnumeratedCount() const { return enumerated_; }
    [[nodiscard]] bool Contains(GpuIndex gpu) const { return gpu < count_; }
    // Checked indexes only; a debug build stops on another. A release build hands a missed
    // check an empty record (no handle, no devices, no I2C lock), never another GPU's.
    [[nodiscard]] GpuRecord& Record(GpuIndex gpu);
    [[nodiscard]] const GpuRecord& Record(GpuIndex gpu) const;
    [[nodiscard]] DriverApi& Api() { return *services_.api; }
    [[nodiscard]] platform::Sleeper& Sleeper() { return *services_.sleeper; }

    // Identity getters; a GPU not in the table has no id, flags, devices or controllable fan.
    [[nodiscard]] std::string DeviceIdText(GpuIndex gpu) const;
    [[nodiscard]] std::string BiosVersionText(GpuIndex gpu) const;
    [[nodiscard]] ModelFlags Flags(GpuIndex gpu) const;
    [[nodiscard]] bool SlotPresent(GpuIndex gpu, std::size_t slot) const;
    [[nodiscard]] FanControlKind FanKind(GpuIndex gpu) const;
    [[nodiscard]] FanLevels FanLevelsOf(GpuIndex gpu) const;
    // `level` 1, 2 or 3; false for another level or GPU.
    [[nodiscard]] bool ClockRangeOf(GpuIndex gpu, int level, ClockDomain domain,
                                    ClockRange& range) const;
    [[nodiscard]] float LinkRatio(GpuIndex gpu, int level) const;
    [[nodiscard]] DriverStatus FullName(GpuIndex gpu, std::string& name);
    [[nodiscard]] DriverStatus VideoBiosVersion(GpuIndex gpu, std::string& version);
    [[nodiscard]] GpuIndex SelectedGpu() const { return selected_.load(); }
    void SelectGpu(GpuIndex gpu) { selected_.store(gpu); }

    // Register transfers to a device on the GPU's I2C bus, serialised by the GPU's I2C lock;
    // -1 when the lock is not had within 2000 ms, -5 for a GPU or slot the table does not hold.
    [[nodiscard]] DriverStatus I2cRead(GpuIndex gpu, I2cTarget target,
                                       std::span<const std::uint8_t> reg,
                                       std::span<std::uint8_t> data);
    [[nodiscard]] DriverStatus I2cWrite(GpuIndex gpu, I2cTarget target,
                                        std::span<const std::uint8_t> reg,
                                        std::span<const std::uint8_t> data);
    // One-byte register, one-byte value, through a slot.
    [[nodiscard]] DriverStatus ReadRegister(GpuIndex gpu, std::size_t slot, std::uint8_t reg,
                                            std::uint8_t& value);
    [[nodiscard]] DriverStatus WriteRegister(GpuIndex gpu, std::size_t slot, std::uint8_t reg,
                                             std::uint8_t value);

    // The clock and curve state the readings last found on a GPU, as a copy; empty for a GPU
    // not in the table.
    [[nodiscard]] ClockCurveState CurveStateOf(GpuIndex gpu) const;
    // Changes the GPU's curve state under the readings lock; `change` only computes (no driver
    // call, no I2C). A GPU not in the table keeps nothing.
    template <typename Change>
    void UpdateCurveState(GpuIndex gpu, Change&& change) {
        if (!Contains(gpu)) {
            return;
        }
        const std::lock_guard lock(readingsLock_);
        std::forward<Change>(change)(kept_[gpu].curve);
    }

    // Readings keep their values through the Keep...() calls; like UpdateCurveState(), they keep
    // nothing for a GPU not in the table, whose getters give "unknown".

    // The copy of the driver cooler settings the last good reading kept; empty before one.
    void KeepCoolerSettings(GpuIndex gpu, const CoolerSettings& settings);
    [[nodiscard]] std::optional<CoolerSettings> CoolerSettingsCopy(GpuIndex gpu) const;
    // The current cooler level in percent the fan mode reading found, -1 when unknown.
    void KeepCoolerLevel(GpuIndex gpu, std::int32_t percent);
    [[nodiscard]] std::int32_t CoolerLevelPercent(GpuIndex gpu) const;
    // The power policy's default limit the last limits reading found; 0 before one.
    void KeepDefaultPower(GpuIndex gpu, std::uint32_t percentX1000);
    [[nodiscard]] std::uint32_t DefaultPowerPercentX1000(GpuIndex gpu) const;

    // The fan information a card answers the same way all along: kept as it came (read, or not
    // supported) until the next enumeration, which forgets it. Readings keep only such definite
    // answers, so a failed read is asked again.
    void KeepFanCapability(GpuIndex gpu, const KeptAnswer<FanCapability>& answer);
    [[nodiscard]] std::optional<KeptAnswer<FanCapability>> FanCapabilityCopy(GpuIndex gpu) const;
    void KeepFanCoolersInfo(GpuIndex gpu, const KeptAnswer<FanCoolersInfo>& answer);
    [[nodiscard]] std::optional<KeptAnswer<FanCoolersInfo>> FanCoolersInfoCopy(GpuIndex gpu) const;

  private:
    // A transaction (gpu/devices/i2c_bus.h) holds the GPU's I2C lock across a device sequence;
    // its transfers pass through Transfer like every other, which then does not lock again.
    friend class I2cTransaction;
    enum class Locking { PerTransfer, HeldByTransaction };
    [[nodiscard]] bool LockI2c(GpuIndex gpu);
    void UnlockI2c(GpuIndex gpu);
    [[nodiscard]] DriverStatus WriteTransfer(GpuIndex gpu, I2cTarget target,
                                             std::span<const std::uint8_t> reg,
                                             std::span<const std::uint8_t> data, Locking locking);

    enum class Direction { Read, Write };
    [[nodiscard]] DriverStatus Transfer(Direction direction, GpuIndex gpu, I2cTarget target,
                                        std::span<const std::uint8_t> reg,
                                        std::span<std::uint8_t> data,
                                        Locking locking = Locking::PerTransfer);
    [[nodiscard]] I2cTransfer BuildTransfer(GpuIndex gpu, I2cTarget target) const;

    bool Enumerate();
    bool ReadClockTables();
    void ReadClockTable(GpuRecord& record, const PerfClockTable& table);
    void IdentifyGpu(GpuIndex gpu);
    void ProbeSlots(GpuIndex gpu);
    void SetUpFoundDevice(GpuIndex gpu, OnCardDevice device);
    void SetUpSlot0Controller(GpuIndex gpu);
    void StoreLinkRatios(GpuRecord& record);
    void ReadFanRanges(GpuIndex gpu);

    void RunIdentityThread();
    void ReadBiosIdentity();
    bool WaitForBiosDump(std::vector<std::uint8_t>& image);
    void RunControllerTests();
    void TakeKeptControllerTests();
    [[nodiscard]] bool TestTachometerEcho(GpuIndex gpu);
    void ReadSavedControllerValue(GpuIndex gpu);

    // What readings keep about a GPU between calls; guarded by readingsLock_.
    struct KeptReadings {
        ClockCurveState curve;
        std::optional<CoolerSettings> coolerCopy;
        std::optional<KeptAnswer<FanCapability>> fanCapability;
        std::optional<KeptAnswer<FanCoolersInfo>> fanCoolersInfo;
    };
    void ForgetFixedFanInfo();

    GpuTableServices services_;
    std::uint8_t count_ = 0;
    std::uint32_t enumerated_ = 0;  // what the driver listed, before the table's limit
    std::array<GpuRecord, kMaxGpus> records_;
    GpuRecord absentRecord_;  // what a missed index check finds; never written
    std::atomic<GpuIndex> selected_{0};

    mutable std::mutex biosTextLock_;  // the identity thread writes the BIOS texts
    std::array<std::string, kMaxGpus> biosVersionTexts_;
    std::atomic<bool> stopIdentity_{false};
    std::mutex identityJoinLock_;  // the interface thread and a termination path may both wait
    std::thread identityThread_;

    mutable std::mutex readingsLock_;
    std::array<KeptReadings, kMaxGpus> kept_{};
    std::array<std::atomic<std::int32_t>, kMaxGpus> coolerLevelPercent_{};
    std::array<std::atomic<std::uint32_t>, kMaxGpus> defaultPowerPercentX1000_{};
};

}  // namespace orvexa

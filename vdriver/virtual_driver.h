// The virtual driver's state: the loaded machine with its GPUs and devices (shared with the other
// programs on the machine when the program's own start loaded it), virtual or system time,
// injected faults, held calls, latencies, and the record of calls and transfers a test asks for.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "gpu/driver_types.h"
#include "vdriver/driver_settings.h"
#include "vdriver/i2c_device.h"
#include "vdriver/live_model.h"
#include "vdriver/machine.h"
#include "vdriver/shared_cards.h"
#include "vdriver/trace.h"

namespace orvexa::vdriver {

// One GPU of the loaded machine. It stays where it was built (the driver keeps it by pointer), so
// its devices can hold on to its live model; the devices go first when it is destroyed. Its model
// keeps its own time: a call moves only the GPU it is made on.
struct VirtualGpu {
    explicit VirtualGpu(const GpuDescription& gpu) : description(&gpu), model(gpu) {}
    VirtualGpu(const VirtualGpu&) = delete;
    VirtualGpu& operator=(const VirtualGpu&) = delete;

    const GpuDescription* description;
    LiveModel model;
    std::vector<std::unique_ptr<I2cDevice>> devices;
    double modelTimeS = 0;  // the moment the model and devices were last brought to

    I2cDevice* FindDevice(unsigned port, std::uint8_t address) const;
};

// One transfer failure waiting to happen; a negative field matches anything.
struct TransferFault {
    int gpu = -1;
    int port = -1;
    int address = -1;
    DriverStatus status = status::kError;
};

class VirtualDriver {
  public:
    // The record keeps at most this many of the newest lines.
    static constexpr std::size_t kEventRecordLimit = 100'000;

    static VirtualDriver& Get();

    // Runs one driver call: waits while the id is held, spends its latency, then, under the
    // state lock, checks initialisation, the GPU handle and injected faults before `body`.
    // `body(VirtualGpu&, int gpuIndex)` returns the call's status; the call is recorded. With
    // shared cards, the GPU's kept state is taken from the other processes' writes first and
    // written back for them after, under the shared lock.
    template <typename Body>
    DriverStatus Call(std::uint32_t id, PhysicalGpuHandle gpu, Body&& body);
    // The same for a call on a display handle: `body` gets the GPU that drives the display, and
    // the record names that GPU.
    template <typename Body>
    DriverStatus CallOnDisplay(std::uint32_t id, DisplayHandle display, Body&& body);
    template <typename Body>
    DriverStatus CallWithoutGpu(std::uint32_t id, Body&& body, bool needsInitialized = true);

    // Lifecycle as the driver sees it.
    DriverStatus InitializeDriver();
    DriverStatus UnloadDriver(std::uint32_t id);

    // Queried interface ids, for the resolve-once checks.
    void CountQuery(std::uint32_t id);
    [[nodiscard]] std::uint32_t QueryCount(std::uint32_t id) const;
    void SetHidden(std::uint32_t id, bool hidden);
    [[nodiscard]] bool IsHidden(std::uint32_t id) const;

    // Machine.
    bool LoadMachine(const std::string& nameOrPath, std::string& error);
    [[nodiscard]] std::string LastError() const;
    [[nodiscard]] const MachineDescription* Machine() const { return machine_.get(); }
    [[nodiscard]] std::size_t GpuCount() const { return gpus_.size(); }
    [[nodiscard]] PhysicalGpuHandle HandleOf(std::size_t index) const;
    [[nodiscard]] DisplayHandle DisplayHandleOf(std::size_t index) const;
    void InvalidateHandles();

    // Driver-settings sessions; used from inside a call body, under the state lock.
    DriverSettingsSessions& SettingsSessions() { return settingsSessions_; }

    // Called with the state lock held, from inside a call body.
    void RecordTransfer(TransferDirection direction, int gpu, unsigned port, std::uint8_t address,
                        std::span<const std::uint8_t> registerBytes,
                        std::span<const std::uint8_t> data, DriverStatus result);
    std::optional<DriverStatus> TakeTransferFault(int gpu, unsigned port, std::uint8_t address);
    void SpendTransferLatency() const;

    // Control interface for tests (each takes the state lock).
    void Reset();
    void UseVirtualTime();
    void UseSystemTime();
    void AdvanceTime(std::chrono::milliseconds duration);
    bool SetReading(int gpu, const std::string& name, std::optional<double> value);
    bool GetReading(int gpu, const std::string& name, double& value);
    void FailNextCall(std::uint32_t id, DriverStatus result);
    void FailNextTransfer(const TransferFault& fault);
    bool SetDeviceState(int gpu, int port, int address, DeviceState state);
    int PeekRegister(int gpu, int port, int address, int reg);
    bool PokeRegister(int gpu, int port, int address, int reg, std::uint8_t value);
    [[nodiscard]] std::size_t EventCount() const;
    // Event `index`, counting from the oldest line kept; false when there is none.
    bool EventAt(std::size_t index, std::string& line) const;
    void ClearEvents();
    // Events are recorded only while a test asks for them: off at program start, on after
    // Reset.
    void RecordEvents(bool on);
    // Removes the shared cards of a description (name or path), as the program start would find
    // them; false when they could not be removed.
    static bool ResetSharedCards(const std::string& nameOrPath);
    // How far a GPU's model has been brought, in the driver's seconds; empty for no such GPU.
    [[nodiscard]] std::optional<double> ModelTime(int gpu) const;
    void SetTracePath(const std::string& path);
    void HoldCalls(std::uint32_t id, bool hold);
    [[nodiscard]] std::uint32_t HeldCount(std::uint32_t id) const;
    void CountHookPair();
    [[nodiscard]] std::uint32_t HookPairs() const;

  private:
    VirtualDriver();
    bool EnsureMachineLocked();
    bool LoadMachineLocked(const std::string& nameOrPath, std::string& error);
    void AdvanceGpuLocked(VirtualGpu& gpu);
    void AdvanceAllLocked();
    template <typename Body>
    DriverStatus RunOnGpuLocked(std::uint32_t id, int index, Body& body);
    [[nodiscard]] bool RecordingLocked() const { return recordEvents_ || !tracePath_.empty(); }
    // The GPU position a handle stands for, or kNoGpu with the reason in `problem`.
    int DecodeHandle(PhysicalGpuHandle handle, DriverStatus& problem) const;
    int DecodeDisplayHandle(DisplayHandle handle, DriverStatus& problem) const;
    template <typename Decode, typename Body>
    DriverStatus CallDecoded(std::uint32_t id, Decode&& decode, Body&& body);
    std::optional<DriverStatus> TakeCallFault(std::uint32_t id);
    void WaitWhileHeld(std::uint32_t id);
    void SpendCallLatency(std::uint32_t id) const;
    void RecordLocked(const std::string& line);
    [[nodiscard]] double NowSeconds() const;
    I2cDevice* FindDeviceLocked(int gpu, int port, int address);

    mutable std::mutex lock_;
    std::unique_ptr<MachineDescription> machine_;
    std::vector<std::unique_ptr<VirtualGpu>> gpus_;
    DriverSettingsSessions settingsSessions_;
    std::uint32_t handleGeneration_ = 1;
    bool initialized_ = false;
    std::string lastError_;
    // The cards every process of the machine shares; null: this process's cards are its own.
    std::unique_ptr<SharedCards> sharedCards_;

    bool virtualTime_ = false;
    double virtualNowS_ = 0;

    std::map<std::uint32_t, std::vector<DriverStatus>> callFaults_;
    std::vector<TransferFault> transferFaults_;
    bool recordEvents_ = false;
    std::deque<std::string> events_;
    std::string tracePath_;
    std::ofstream traceFile_;

    mutable std::mutex queryLock_;
    std::map<std::uint32_t, std::uint32_t> queryCounts_;
    std::set<std::uint32_t> hidden_;
    std::uint32_t hookPairs_ = 0;

    mutable std::mutex holdLock_;
    std::condition_variable holdChanged_;
    std::set<std::uint32_t> heldIds_;
    std::map<std::uint32_t, std::uint32_t> heldCounts_;
};

template <typename Decode, typename Body>
DriverStatus VirtualDriver::CallDecoded(std::uint32_t id, Decode&& decode, Body&& body) {
    WaitWhileHeld(id);
    SpendCallLatency(id);
    const std::lock_guard guard(lock_);
    DriverStatus result = status::kOk;
    int index = kNoGpu;
    if (!initialized_) {
        result = status::kApiNotInitialized;
    } else if (index = decode(result); index == kNoGpu) {
        // result holds why the handle was refused
    } else {
        result = RunOnGpuLocked(id, index, body);
    }
    if (RecordingLocked()) {
        RecordLocked(FormatCallLine(id, index, result));
    }
    return result;
}

template <typename Body>
DriverStatus VirtualDriver::RunOnGpuLocked(std::uint32_t id, int index, Body& body) {
    VirtualGpu& gpu = *gpus_[static_cast<std::size_t>(index)];
    const CardLease lease(sharedCards_.get(), static_cast<std::size_t>(index));
    AdvanceGpuLocked(gpu);
    if (const auto fault = TakeCallFault(id)) {
        return *fault;
    }
    return body(gpu, index);
}

template <typename Body>
DriverStatus VirtualDriver::Call(std::uint32_t id, PhysicalGpuHandle gpu, Body&& body) {
    return CallDecoded(
        id, [&](DriverStatus& problem) { return DecodeHandle(gpu, problem); },
        std::forward<Body>(body));
}

template <typename Body>
DriverStatus VirtualDriver::CallOnDisplay(std::uint32_t id, DisplayHandle display, Body&& body) {
    return CallDecoded(
        id, [&](DriverStatus& problem) { return DecodeDisplayHandle(display, problem); },
        std::forward<Body>(body));
}

template <typename Body>
DriverStatus VirtualDriver::CallWithoutGpu(std::uint32_t id, Body&& body, bool needsInitialized) {
    WaitWhileHeld(id);
    SpendCallLatency(id);
    const std::lock_guard guard(lock_);
    DriverStatus result = status::kOk;
    if (needsInitialized && !initialized_) {
        result = status::kApiNotInitialized;
    } else if (const auto fault = TakeCallFault(id)) {
        result = *fault;
    } else {
        result = body();
    }
    if (RecordingLocked()) {
        RecordLocked(FormatCallLine(id, kNoGpu, result));
    }
    return result;
}

}  // namespace orvexa::vdriver

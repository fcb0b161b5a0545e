/*
 * Emulates the GPU driver inside one process-wide object. It loads a machine description, builds a
 * VirtualGpu and its I2C devices for each card, and hands out opaque handles that encode a tag, an
 * enumeration generation and a position. Each card's model advances by the real or virtual time
 * elapsed since it was last touched. Tests can inject faults, hold calls and read back recorded
 * lines. Three mutexes guard separate state: lock_ the machine, time and recording; queryLock_ the
 * counters and hidden ids; holdLock_ the held calls. Card state is shared with other processes
 * through SharedCards once EnsureMachineLocked attaches it.
 */
#include "vdriver/virtual_driver.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace orvexa::vdriver {
namespace {

// Handles are tokens, never dereferenced: a tag, the enumeration generation and the position.
constexpr std::uintptr_t kGpuHandleTag = 0x0C000000;
// Token layout: the tag sits in bits 24 to 31, the generation in bits 12 to 23 and the position
// plus one in bits 0 to 11. For example, GPU 0 in generation 3 becomes 0x0C003001.
constexpr std::uintptr_t kDisplayHandleTag = 0x0D000000;
constexpr std::uintptr_t kTagMask = 0xFF000000;
constexpr unsigned kGenerationShift = 12;
// Twelve bits of generation means the generation wraps after 4096 reloads or invalidations.
constexpr std::uintptr_t kGenerationMask = 0xFFF;
constexpr std::uintptr_t kPositionMask = 0xFFF;

// The folder this library was loaded from: the program folder, where the descriptions live.
std::string LibraryFolder() {
    Dl_info info{};
    // dladdr on a function of this library reports the path of the shared object that contains it;
    // if that fails, the current directory is used.
    if (dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) == 0 || info.dli_fname == nullptr) {
        return ".";
    }
    const std::string path = info.dli_fname;
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string EnvironmentOr(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as unset.
    return value != nullptr && *value != '\0' ? value : fallback;
}

void Spend(std::uint32_t microseconds) {
    // A latency of zero skips the sleep call entirely.
    if (microseconds > 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
    }
}

}  // namespace

I2cDevice* VirtualGpu::FindDevice(unsigned port, std::uint8_t address) const {
    // This is a linear scan, and the first device at that port and address wins.
    for (const auto& device : devices) {
        if (device->Port() == port && device->Address() == address) {
            return device.get();
        }
    }
    return nullptr;
}

VirtualDriver& VirtualDriver::Get() {
    // A function-local static is built on first use, and its initialization is thread-safe.
    static VirtualDriver driver;
    return driver;
}

// An empty trace path means no trace file is written.
VirtualDriver::VirtualDriver() : tracePath_(EnvironmentOr("ORVEXA_VDRIVER_TRACE", "")) {}

DriverStatus VirtualDriver::InitializeDriver() {
    // The flag is false because this is the call that sets initialized_.
    return CallWithoutGpu(
        0x0150E828u,
        [this] {
            // A failed load leaves initialized_ false and reports lastError_ on stderr.
            if (!EnsureMachineLocked()) {
                std::fprintf(stderr, "orvexa virtual driver: %s\n", lastError_.c_str());
                return status::kError;
            }
            initialized_ = true;
            return status::kOk;
        },
        /*needsInitialized=*/false);
}

DriverStatus VirtualDriver::UnloadDriver(std::uint32_t id) {
    return CallWithoutGpu(id, [this] {
        // Only the flag is cleared. The machine, GPUs and shared cards stay, so a later
        // InitializeDriver reuses them.
        initialized_ = false;
        return status::kOk;
    });
}

void VirtualDriver::CountQuery(std::uint32_t id) {
    const std::lock_guard guard(queryLock_);
    // operator[] creates a zero entry the first time an id is counted.
    ++queryCounts_[id];
}

std::uint32_t VirtualDriver::QueryCount(std::uint32_t id) const {
    const std::lock_guard guard(queryLock_);
    const auto found = queryCounts_.find(id);
    // An id that was never counted reads as 0, and no entry is added for it.
    return found == queryCounts_.end() ? 0 : found->second;
}

void VirtualDriver::SetHidden(std::uint32_t id, bool hidden) {
    const std::lock_guard guard(queryLock_);
    if (hidden) {
        hidden_.insert(id);
    } else {
        hidden_.erase(id);
    }
}

bool VirtualDriver::IsHidden(std::uint32_t id) const {
    const std::lock_guard guard(queryLock_);
    return hidden_.contains(id);
}

bool VirtualDriver::LoadMachine(const std::string& nameOrPath, std::string& error) {
    const std::lock_guard guard(lock_);
    return LoadMachineLocked(nameOrPath, error);
}

std::string VirtualDriver::LastError() const {
    const std::lock_guard guard(lock_);
    return lastError_;
}

bool VirtualDriver::EnsureMachineLocked() {
    // Once a machine is loaded, ORVEXA_MACHINE is not read again; when it is unset, "demo" is
    // loaded.
    if (machine_) {
        return true;
    }
    std::string error;
    const std::string name = EnvironmentOr("ORVEXA_MACHINE", "demo");
    if (!LoadMachineLocked(name, error)) {
        return false;
    }
    // The program's own start: its cards have been running for a while, and two starts a few
    // seconds apart see them at different moments. Tests load their machine explicitly and
    // start from a known state instead.
    if (!virtualTime_) {
        constexpr double kHistorySeconds = 300.0;
        const double wallClock =
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        for (auto& gpu : gpus_) {
            // Starting every model from the wall clock with 300 seconds of history means two
            // starts a few seconds apart see their cards at different moments.
            gpu->model.StartFromWallClock(wallClock, kHistorySeconds);
        }
    }
    // What other programs wrote to the cards, before or while this one runs, is in force here
    // too, as on real cards.
    const SharedCardsLocation location =
        SharedCardsLocationFor(ResolveMachinePath(name, LibraryFolder()));
    std::string why;
    // Attaching happens after the models are started. A null result leaves the cards private, and
    // InitializeDriver still succeeds; a reason is printed only when Attach supplied one.
    sharedCards_ = SharedCards::Attach(location, gpus_, why);
    if (!sharedCards_ && !why.empty()) {
        std::fprintf(stderr, "orvexa virtual driver: the cards are this program's own: %s\n",
                     why.c_str());
    }
    return true;
}

bool VirtualDriver::LoadMachineLocked(const std::string& nameOrPath, std::string& error) {
    // The error is copied into both the caller's string and lastError_.
    LoadedMachine loaded = LoadMachineFile(ResolveMachinePath(nameOrPath, LibraryFolder()));
    if (!loaded.machine) {
        error = lastError_ = loaded.error;
        return false;
    }
    auto machine = std::make_unique<MachineDescription>(std::move(*loaded.machine));
    std::vector<std::unique_ptr<VirtualGpu>> gpus;
    // Every device must be built. The first failure aborts with the path, "gpus[g].i2c[d]." and
    // the device's reason, and nothing is installed, so the current machine stays as it was.
    for (std::size_t g = 0; g < machine->gpus.size(); ++g) {
        const GpuDescription& gpu = machine->gpus[g];
        auto runtime = std::make_unique<VirtualGpu>(gpu);
        // The context refers to the heap-allocated model, so the reference stays valid when
        // runtime is moved into the vector.
        const DeviceContext context{runtime->model};
        for (std::size_t d = 0; d < gpu.devices.size(); ++d) {
            std::string why;
            auto device = MakeI2cDevice(gpu.devices[d], context, why);
            if (!device) {
                error = lastError_ = ResolveMachinePath(nameOrPath, LibraryFolder()) + ": gpus[" +
                                     std::to_string(g) + "].i2c[" + std::to_string(d) + "]." + why;
                return false;
            }
            runtime->devices.push_back(std::move(device));
        }
        gpus.push_back(std::move(runtime));
    }
    // The old GPUs go before the description they point into. A machine loaded on purpose
    // starts as described and shares nothing with other programs.
    sharedCards_.reset();
    gpus_ = std::move(gpus);
    machine_ = std::move(machine);
    // Setting each model time to now makes the first Advance measure from the load.
    const double now = NowSeconds();
    for (auto& gpu : gpus_) {
        gpu->modelTimeS = now;
    }
    // Bumping the generation makes every handle from before the load decode as stale.
    ++handleGeneration_;
    lastError_.clear();
    return true;
}

PhysicalGpuHandle VirtualDriver::HandleOf(std::size_t index) const {
    // The position is stored as index + 1, so a token whose position field is 0 is never valid.
    const std::uintptr_t token = kGpuHandleTag |
                                 ((handleGeneration_ & kGenerationMask) << kGenerationShift) |
                                 ((index + 1) & kPositionMask);
    // Handles are tokens the driver hands out and never dereferences.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    return reinterpret_cast<PhysicalGpuHandle>(token);
}

DisplayHandle VirtualDriver::DisplayHandleOf(std::size_t index) const {
    const std::uintptr_t token = kDisplayHandleTag |
                                 ((handleGeneration_ & kGenerationMask) << kGenerationShift) |
                                 ((index + 1) & kPositionMask);
    // Handles are tokens the driver hands out and never dereferences.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    return reinterpret_cast<DisplayHandle>(token);
}

void VirtualDriver::InvalidateHandles() {
    const std::lock_guard guard(lock_);
    ++handleGeneration_;
}

int VirtualDriver::DecodeHandle(PhysicalGpuHandle handle, DriverStatus& problem) const {
    const auto token = reinterpret_cast<std::uintptr_t>(handle);
    if ((token & kTagMask) != kGpuHandleTag) {
        // A null handle is an invalid argument; any other token without the GPU tag, such as a
        // display handle, is an invalid handle.
        problem = handle == nullptr ? status::kInvalidArgument : status::kInvalidHandle;
        return kNoGpu;
    }
    const std::uintptr_t position = token & kPositionMask;
    const std::uintptr_t generation = (token >> kGenerationShift) & kGenerationMask;
    // Both generations are compared after masking, so the check matches the 12 bits stored in the
    // token.
    if (generation != (handleGeneration_ & kGenerationMask) || position == 0 ||
        position > gpus_.size()) {
        problem = status::kExpectedPhysicalGpuHandle;  // stale: the GPUs were enumerated anew
        return kNoGpu;
    }
    return static_cast<int>(position - 1);
}

int VirtualDriver::DecodeDisplayHandle(DisplayHandle handle, DriverStatus& problem) const {
    const auto token = reinterpret_cast<std::uintptr_t>(handle);
    if ((token & kTagMask) != kDisplayHandleTag) {
        problem = handle == nullptr ? status::kInvalidArgument : status::kInvalidHandle;
        return kNoGpu;
    }
    const std::uintptr_t position = token & kPositionMask;
    const std::uintptr_t generation = (token >> kGenerationShift) & kGenerationMask;
    const auto& displays = machine_->displays;
    if (generation != (handleGeneration_ & kGenerationMask) || position == 0 ||
        position > displays.size()) {
        problem = status::kExpectedPhysicalGpuHandle;  // stale, as a GPU handle would be
        return kNoGpu;
    }
    // The result is the index of the GPU the display belongs to, not the display's position.
    return static_cast<int>(displays[position - 1].gpu);
}

std::optional<DriverStatus> VirtualDriver::TakeCallFault(std::uint32_t id) {
    auto found = callFaults_.find(id);
    // Faults for each id form a queue: every call takes the oldest one, and an empty queue means
    // the call succeeds.
    if (found == callFaults_.end() || found->second.empty()) {
        return std::nullopt;
    }
    const DriverStatus fault = found->second.front();
    found->second.erase(found->second.begin());
    return fault;
}

std::optional<DriverStatus> VirtualDriver::TakeTransferFault(int gpu, unsigned port,
                                                             std::uint8_t address) {
    for (auto it = transferFaults_.begin(); it != transferFaults_.end(); ++it) {
        // Negative fields are wildcards. For example, {gpu -1, port 2, address -1} matches the
        // next transfer on port 2 of any GPU, and the first match in insertion order is removed.
        const bool matches = (it->gpu < 0 || it->gpu == gpu) &&
                             (it->port < 0 || it->port == static_cast<int>(port)) &&
                             (it->address < 0 || it->address == address);
        if (matches) {
            const DriverStatus fault = it->status;
            transferFaults_.erase(it);
            return fault;
        }
    }
    return std::nullopt;
}

void VirtualDriver::WaitWhileHeld(std::uint32_t id) {
    std::unique_lock guard(holdLock_);
    if (!heldIds_.contains(id)) {
        return;
    }
    // The waiter count lets a test see that a call is blocked. Notifying both here and after
    // waking lets HeldCount observers recheck.
    ++heldCounts_[id];
    holdChanged_.notify_all();
    // The wait ends when HoldCalls releases the id or Reset clears every held id.
    holdChanged_.wait(guard, [&] { return !heldIds_.contains(id); });
    --heldCounts_[id];
    holdChanged_.notify_all();
}

void VirtualDriver::HoldCalls(std::uint32_t id, bool hold) {
    const std::lock_guard guard(holdLock_);
    if (hold) {
        heldIds_.insert(id);
    } else {
        heldIds_.erase(id);
    }
    holdChanged_.notify_all();
}

std::uint32_t VirtualDriver::HeldCount(std::uint32_t id) const {
    const std::lock_guard guard(holdLock_);
    const auto found = heldCounts_.find(id);
    return found == heldCounts_.end() ? 0 : found->second;
}

void VirtualDriver::SpendCallLatency(std::uint32_t id) const {
    std::uint32_t micros = 0;
    {
        // The latency is looked up under lock_ but slept outside it, so other calls are not
        // blocked meanwhile; a per-call entry overrides the default, and with no machine loaded no
        // time is spent.
        const std::lock_guard guard(lock_);
        if (machine_) {
            const auto& latency = machine_->latency;
            const auto found = latency.perCallMicroseconds.find(id);
            micros = found != latency.perCallMicroseconds.end() ? found->second
                                                                : latency.callMicroseconds;
        }
    }
    Spend(micros);
}

void VirtualDriver::SpendTransferLatency() const {
    // Called under the state lock: a bus transfer holds the bus for its whole duration.
    Spend(machine_ ? machine_->latency.i2cMicroseconds : 0);
}

double VirtualDriver::NowSeconds() const {
    if (virtualTime_) {
        return virtualNowS_;
    }
    // The steady clock is used because it never jumps, so elapsed times cannot be distorted by
    // wall-clock changes.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void VirtualDriver::AdvanceGpuLocked(VirtualGpu& gpu) {
    const double now = NowSeconds();
    const double elapsed = now - gpu.modelTimeS;
    gpu.modelTimeS = now;
    // When no time has passed, or the clock was set back, the model and devices are left
    // untouched.
    if (elapsed <= 0) {
        return;
    }
    gpu.model.Advance(elapsed);
    for (auto& device : gpu.devices) {
        // The model advances first; then each device advances by the same interval.
        device->Advance(elapsed);
    }
}

void VirtualDriver::AdvanceAllLocked() {
    for (auto& gpu : gpus_) {
        AdvanceGpuLocked(*gpu);
    }
}

void VirtualDriver::RecordLocked(const std::string& line) {
    if (recordEvents_) {
        events_.push_back(line);
        // The record is bounded at kEventRecordLimit lines, and the oldest line is dropped first.
        if (events_.size() > kEventRecordLimit) {
            events_.pop_front();
        }
    }
    if (tracePath_.empty()) {
        return;
    }
    if (!traceFile_.is_open()) {
        // The trace file is opened lazily in append mode. If opening fails, the line is skipped
        // and the next record tries again.
        traceFile_.open(tracePath_, std::ios::app);
    }
    if (traceFile_) {
        traceFile_ << line << '\n';
        traceFile_.flush();  // a crash must not lose the lines before it
    }
}

void VirtualDriver::RecordTransfer(TransferDirection direction, int gpu, unsigned port,
                                   std::uint8_t address,
                                   std::span<const std::uint8_t> registerBytes,
                                   std::span<const std::uint8_t> data, DriverStatus result) {
    // When RecordingLocked is false, the line is not even formatted.
    if (!RecordingLocked()) {
        return;
    }
    RecordLocked(FormatI2cLine(direction, gpu, port, address, registerBytes, data, result));
}

void VirtualDriver::Reset() {
    {
        const std::lock_guard guard(lock_);
        // sharedCards_ goes before gpus_, because it holds a reference to them.
        sharedCards_.reset();
        gpus_.clear();
        machine_.reset();
        initialized_ = false;
        lastError_.clear();
        virtualTime_ = false;
        virtualNowS_ = 0;
        callFaults_.clear();
        transferFaults_.clear();
        events_.clear();
        recordEvents_ = true;  // a test has started
        settingsSessions_.Clear();
        traceFile_.close();
        tracePath_ = EnvironmentOr("ORVEXA_VDRIVER_TRACE", "");
    }
    {
        // The three mutexes are taken one after another and never nested.
        const std::lock_guard guard(queryLock_);
        queryCounts_.clear();
        hidden_.clear();
        hookPairs_ = 0;
    }
    const std::lock_guard guard(holdLock_);
    heldIds_.clear();
    holdChanged_.notify_all();
}

void VirtualDriver::UseVirtualTime() {
    const std::lock_guard guard(lock_);
    // Advancing under the old clock first keeps the time up to the switch; after that every model
    // restarts at virtual time 0.
    AdvanceAllLocked();
    virtualTime_ = true;
    virtualNowS_ = 0;
    for (auto& gpu : gpus_) {
        gpu->modelTimeS = 0;
    }
}

void VirtualDriver::UseSystemTime() {
    const std::lock_guard guard(lock_);
    virtualTime_ = false;
    const double now = NowSeconds();
    for (auto& gpu : gpus_) {
        // Without this reset, the next Advance would treat steady-clock seconds minus a small
        // virtual time as elapsed.
        gpu->modelTimeS = now;
    }
}

void VirtualDriver::AdvanceTime(std::chrono::milliseconds duration) {
    const std::lock_guard guard(lock_);
    // Under system time this call does nothing.
    if (virtualTime_) {
        virtualNowS_ += std::chrono::duration<double>(duration).count();
        AdvanceAllLocked();
    }
}

bool VirtualDriver::SetReading(int gpu, const std::string& name, std::optional<double> value) {
    const std::lock_guard guard(lock_);
    const auto reading = ReadingByName(name);
    if (!reading || gpu < 0 || static_cast<std::size_t>(gpu) >= gpus_.size()) {
        return false;
    }
    auto& model = gpus_[static_cast<std::size_t>(gpu)]->model;
    // A value pins the reading; nullopt releases it back to the model.
    if (value) {
        model.Pin(*reading, *value);
    } else {
        model.Release(*reading);
    }
    return true;
}

bool VirtualDriver::GetReading(int gpu, const std::string& name, double& value) {
    const std::lock_guard guard(lock_);
    const auto reading = ReadingByName(name);
    if (!reading || gpu < 0 || static_cast<std::size_t>(gpu) >= gpus_.size()) {
        return false;
    }
    VirtualGpu& card = *gpus_[static_cast<std::size_t>(gpu)];
    // The card is advanced first, so the value reflects the present moment.
    AdvanceGpuLocked(card);
    value = card.model.Value(*reading);
    return true;
}

void VirtualDriver::FailNextCall(std::uint32_t id, DriverStatus result) {
    const std::lock_guard guard(lock_);
    callFaults_[id].push_back(result);
}

void VirtualDriver::FailNextTransfer(const TransferFault& fault) {
    const std::lock_guard guard(lock_);
    transferFaults_.push_back(fault);
}

I2cDevice* VirtualDriver::FindDeviceLocked(int gpu, int port, int address) {
    if (gpu < 0 || static_cast<std::size_t>(gpu) >= gpus_.size() || port < 0 || address < 0 ||
        address > 0xFF) {
        return nullptr;
    }
    return gpus_[static_cast<std::size_t>(gpu)]->FindDevice(static_cast<unsigned>(port),
                                                            static_cast<std::uint8_t>(address));
}

bool VirtualDriver::SetDeviceState(int gpu, int port, int address, DeviceState state) {
    const std::lock_guard guard(lock_);
    I2cDevice* device = FindDeviceLocked(gpu, port, address);
    if (device == nullptr) {
        return false;
    }
    device->SetState(state);
    return true;
}

int VirtualDriver::PeekRegister(int gpu, int port, int address, int reg) {
    const std::lock_guard guard(lock_);
    I2cDevice* device = FindDeviceLocked(gpu, port, address);
    if (device == nullptr || reg < 0 || reg > 0xFF) {
        return -1;
    }
    // The lease syncs this card from other processes before the peek and, being declared after the
    // guard, is released before lock_ is.
    const CardLease lease(sharedCards_.get(), static_cast<std::size_t>(gpu));
    return device->Peek(static_cast<std::uint8_t>(reg));
}

bool VirtualDriver::PokeRegister(int gpu, int port, int address, int reg, std::uint8_t value) {
    const std::lock_guard guard(lock_);
    I2cDevice* device = FindDeviceLocked(gpu, port, address);
    if (device == nullptr || reg < 0 || reg > 0xFF) {
        return false;
    }
    const CardLease lease(sharedCards_.get(), static_cast<std::size_t>(gpu));
    // Unlocking the lease writes the card back to its shared slot only if the poke changed its
    // encoding.
    device->Poke(static_cast<std::uint8_t>(reg), value);
    return true;
}

std::size_t VirtualDriver::EventCount() const {
    const std::lock_guard guard(lock_);
    return events_.size();
}

bool VirtualDriver::EventAt(std::size_t index, std::string& line) const {
    const std::lock_guard guard(lock_);
    if (index >= events_.size()) {
        return false;
    }
    line = events_[index];
    return true;
}

void VirtualDriver::RecordEvents(bool on) {
    const std::lock_guard guard(lock_);
    recordEvents_ = on;
}

bool VirtualDriver::ResetSharedCards(const std::string& nameOrPath) {
    // Only the shared object is removed; this process keeps its own attachment.
    return RemoveSharedCards(
        SharedCardsLocationFor(ResolveMachinePath(nameOrPath, LibraryFolder())));
}

std::optional<double> VirtualDriver::ModelTime(int gpu) const {
    const std::lock_guard guard(lock_);
    if (gpu < 0 || static_cast<std::size_t>(gpu) >= gpus_.size()) {
        return std::nullopt;
    }
    return gpus_[static_cast<std::size_t>(gpu)]->modelTimeS;
}

void VirtualDriver::ClearEvents() {
    const std::lock_guard guard(lock_);
    events_.clear();
}

void VirtualDriver::SetTracePath(const std::string& path) {
    const std::lock_guard guard(lock_);
    // Closing the stream makes the next record reopen at the new path; an empty path stops file
    // tracing.
    traceFile_.close();
    tracePath_ = path;
}

void VirtualDriver::CountHookPair() {
    const std::lock_guard guard(queryLock_);
    ++hookPairs_;
}

std::uint32_t VirtualDriver::HookPairs() const {
    const std::lock_guard guard(queryLock_);
    return hookPairs_;
}

}  // namespace orvexa::vdriver

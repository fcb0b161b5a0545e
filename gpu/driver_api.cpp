/*
 * Loads one driver library through a LibraryLoader, binds it through the library's query-interface
 * entry point and forwards each call in the ORVEXA_DRIVER_CALLS list to the function that entry
 * point returns. Initialize and Unload count references to the binding under bindingLock_. Forward
 * counts the calls in flight so that Unload can refuse while one runs, and it loads the library on
 * demand when nothing is bound. It resolves each function pointer into functionCache_ on first use
 * and wraps every call in the optional before and after hooks. Instance builds the one object that
 * the whole process shares.
 */
#include "gpu/driver_api.h"

#include <cstdlib>
#include <string_view>

namespace orvexa {
namespace {
constexpr std::size_t kDriverSlot = 0;
}

std::string SelectedDriverLibrary() {
    const char* choice = std::getenv("ORVEXA_DRIVER");
    // Only the exact value "virtual" picks the virtual library; an unset variable or any other
    // text picks the hardware one.
    if (choice != nullptr && std::string_view(choice) == "virtual") {
        return kVirtualDriverLibrary;
    }
    return kHardwareDriverLibrary;
}

DriverApi::DriverApi(std::unique_ptr<platform::LibraryLoader> loader, std::string libraryName,
                     platform::Sleeper& sleeper)
    : loader_(std::move(loader)), libraryName_(std::move(libraryName)), sleeper_(sleeper) {}

DriverApi::~DriverApi() {
    // Clears the binding under the lock; this drops the module without calling the driver's unload
    // function.
    const std::lock_guard lock(bindingLock_);
    ClearBindingLocked();
}

DriverApi& DriverApi::Instance() {
    static DriverApi api(platform::MakeFolderLibraryLoader(platform::DefaultLibraryFolders()),
                         SelectedDriverLibrary(), platform::SystemSleeper());
    return api;
}

DriverStatus DriverApi::Initialize() {
    const std::lock_guard lock(bindingLock_);
    LibrarySlot& slot = slots_[kDriverSlot];
    if (!slot.loaded.load()) {
        return LoadAndBindLocked();  // binding initialises the driver and takes the first reference
    }
    // Example: three Initialize calls leave the count at 3, so the driver is unloaded only by the
    // third Unload.
    ++slot.referenceCount;
    return status::kOk;
}

DriverStatus DriverApi::Unload() {
    const std::lock_guard lock(bindingLock_);
    LibrarySlot& slot = slots_[kDriverSlot];
    if (slot.referenceCount == 0) {
        // An Unload without a matching Initialize fails and changes nothing.
        return status::kApiNotInitialized;
    }
    if (--slot.referenceCount > 0) {
        return status::kOk;
    }
    // Announce the unload before looking at the in-flight count: a call that starts from now on
    // sees the flag and waits, so none can be running when the library is freed.
    slot.unloadInProgress.store(true);
    // Example: while one call runs, callsInFlight_ is 1, so the flag is cleared, the reference is
    // given back and kUnloadInFlight is returned, leaving the caller free to try again.
    if (callsInFlight_.load() != 0) {
        slot.unloadInProgress.store(false);
        ++slot.referenceCount;
        return status::kUnloadInFlight;
    }
    // The driver is told to unload before the binding is cleared; if it refuses, the binding and
    // its reference stay as they were.
    if (CallDriverUnloadLocked() != status::kOk) {
        slot.unloadInProgress.store(false);
        ++slot.referenceCount;
        return status::kError;
    }
    ClearBindingLocked();
    return status::kOk;
}

int DriverApi::ReferenceCount() const {
    const std::lock_guard lock(bindingLock_);
    return slots_[kDriverSlot].referenceCount;
}

bool DriverApi::IsLoaded() const {
    return slots_[kDriverSlot].loaded.load();
}

std::string DriverApi::LastLoadError() const {
    const std::lock_guard lock(bindingLock_);
    return lastLoadError_;
}

DriverStatus DriverApi::EnsureLoaded() {
    // Checked first without the lock, so calls on a loaded driver never wait for bindingLock_;
    // checked again under the lock because another thread may have loaded it in between.
    if (slots_[kDriverSlot].loaded.load()) {
        return status::kOk;
    }
    const std::lock_guard lock(bindingLock_);
    return slots_[kDriverSlot].loaded.load() ? status::kOk : LoadAndBindLocked();
}

DriverStatus DriverApi::LoadAndBindLocked() {
    LibrarySlot& slot = slots_[kDriverSlot];
    platform::LibraryLoadResult loaded = loader_->Load(libraryName_);
    if (!loaded.library) {
        lastLoadError_ = loaded.message;
        return status::kLibraryNotFound;
    }
    auto* query = reinterpret_cast<QueryInterfaceFn>(loaded.library->Symbol(kQueryInterfaceSymbol));
    if (query == nullptr) {
        lastLoadError_ = libraryName_ + ": no entry point " + kQueryInterfaceSymbol;
        return status::kError;  // the library is freed with `loaded`
    }
    auto* initialize = reinterpret_cast<DriverDriverInitializeFn>(
        query(InterfaceId(DriverFunction::DriverInitialize)));
    if (initialize == nullptr) {
        lastLoadError_ = libraryName_ + ": the driver offers no initialise function";
        return status::kNoImplementation;
    }
    // A failed initialise returns the driver's own status, and no hook, cache entry or slot field
    // has been changed yet.
    if (const DriverStatus result = initialize(); result != status::kOk) {
        lastLoadError_ =
            libraryName_ + ": the driver's initialise failed with " + std::to_string(result);
        return result;
    }
    auto* before = reinterpret_cast<BeforeCallHookFn>(query(kBeforeCallHookId));
    auto* after = reinterpret_cast<AfterCallHookFn>(query(kAfterCallHookId));
    // Hooks are used only as a pair: if either one is missing, both are stored as null, so Forward
    // never calls one without the other.
    const bool bothHooks = before != nullptr && after != nullptr;
    beforeCallHook_.store(bothHooks ? before : nullptr);
    afterCallHook_.store(bothHooks ? after : nullptr);
    // The cache is emptied because any pointers in it were resolved through an earlier binding's
    // query function.
    for (auto& entry : functionCache_) {
        entry.store(nullptr);
    }
    slot.module = std::move(loaded.library);
    slot.queryInterface = query;
    slot.referenceCount = 1;
    slot.initialized.store(true);
    // loaded is stored last, so a thread that sees it true in EnsureLoaded or Initialize finds the
    // module and the query function already set.
    slot.loaded.store(true);
    lastLoadError_.clear();
    return status::kOk;
}

DriverStatus DriverApi::CallDriverUnloadLocked() {
    const QueryInterfaceFn query = slots_[kDriverSlot].queryInterface;
    // DriverUnloadEx is preferred and is passed 0; plain DriverUnload is the fallback, and a
    // driver that offers neither keeps its binding because Unload then returns kError.
    if (auto* unloadEx = reinterpret_cast<DriverDriverUnloadExFn>(
            query(InterfaceId(DriverFunction::DriverUnloadEx)))) {
        return unloadEx(0);
    }
    if (auto* unload = reinterpret_cast<DriverDriverUnloadFn>(
            query(InterfaceId(DriverFunction::DriverUnload)))) {
        return unload();
    }
    return status::kNoImplementation;
}

void DriverApi::ClearBindingLocked() {
    LibrarySlot& slot = slots_[kDriverSlot];
    for (auto& entry : functionCache_) {
        entry.store(nullptr);
    }
    beforeCallHook_.store(nullptr);
    afterCallHook_.store(nullptr);
    slot.queryInterface = nullptr;
    slot.module.reset();
    slot.referenceCount = 0;
    slot.initialized.store(false);
    slot.loaded.store(false);
    slot.unloadInProgress.store(false);
}

// Counts the caller in, waiting while an unload is in progress (100 ms steps, at most 10).
bool DriverApi::EnterCall() {
    const std::atomic<bool>& unloading = slots_[kDriverSlot].unloadInProgress;
    for (int waits = 0;; ++waits) {
        // Counts in and then checks the flag again; if Unload set the flag between the two, the
        // count is taken back, so a call and Unload's in-flight check cannot both go ahead.
        if (!unloading.load()) {
            callsInFlight_.fetch_add(1);
            if (!unloading.load()) {
                return true;
            }
            callsInFlight_.fetch_sub(1);
        }
        // The flag is checked once more after the last sleep, so a caller sleeps kUnloadWaitSteps
        // times before EnterCall returns false.
        if (waits == kUnloadWaitSteps) {
            return false;
        }
        sleeper_.SleepFor(kUnloadWaitStep);
    }
}

void* DriverApi::Resolve(DriverFunction function) {
    // The function's enum value indexes the cache directly.
    std::atomic<void*>& entry = functionCache_[static_cast<std::size_t>(function)];
    void* resolved = entry.load(std::memory_order_acquire);
    if (resolved == nullptr) {
        // Every thread that races here asks for the same id and stores the same answer.
        resolved = slots_[kDriverSlot].queryInterface(InterfaceId(function));
        entry.store(resolved, std::memory_order_release);
    }
    return resolved;
}

template <typename Fn, typename Invoke>
DriverStatus DriverApi::Forward(DriverFunction function, Invoke&& invoke) {
    if (!EnterCall()) {
        return status::kError;
    }
    // Built right after a successful EnterCall, so every return below, early or not, takes the
    // caller back out of the in-flight count.
    struct LeaveCall {
        std::atomic<std::int32_t>& counter;
        ~LeaveCall() { counter.fetch_sub(1); }
    } leave{callsInFlight_};

    // A call made before any Initialize loads and binds the driver itself, and that binding starts
    // with a reference count of 1.
    if (const DriverStatus loaded = EnsureLoaded(); loaded != status::kOk) {
        return loaded;
    }
    auto* fn = reinterpret_cast<Fn>(Resolve(function));
    if (fn == nullptr) {
        return status::kNoImplementation;
    }
    const std::uint32_t id = InterfaceId(function);
    // The same two-word context array goes to both hooks, so anything the before hook stores in it
    // reaches the after hook.
    std::array<std::uint32_t, 2> context{};
    BeforeCallHookFn before = beforeCallHook_.load();
    AfterCallHookFn after = afterCallHook_.load();
    if (before != nullptr) {
        before(id, context.data());
    }
    const DriverStatus result = invoke(fn);
    if (after != nullptr) {
        after(id, context.data(), result);
    }
    return result;
}

// Each entry of ORVEXA_DRIVER_CALLS becomes a member that passes its arguments through Forward to
// the driver function with the same name.
#define ORVEXA_DEFINE_FORWARD(name, id, params, args)                                   \
    DriverStatus DriverApi::name params {                                               \
        return Forward<Driver##name##Fn>(DriverFunction::name,                          \
                                         [&](Driver##name##Fn fn) { return fn args; }); \
    }
ORVEXA_DRIVER_CALLS(ORVEXA_DEFINE_FORWARD)
#undef ORVEXA_DEFINE_FORWARD

}  // namespace orvexa

// The binding to the display driver's API library: loads the library by a bare file name, binds
// its one entry point, and forwards every driver function through a resolve-once cache.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "gpu/driver_functions.h"
#include "platform/dynamic_library.h"
#include "platform/sleeper.h"

namespace orvexa {

// Bare file names of the two driver libraries in the program folder.
inline constexpr const char* kHardwareDriverLibrary = "liborvexa-nvapi.so";
inline constexpr const char* kVirtualDriverLibrary = "liborvexa-vdriver.so";

// The library the program asks for: the virtual driver when ORVEXA_DRIVER is "virtual".
std::string SelectedDriverLibrary();

class DriverApi {
  public:
    // Fixed entries of the function cache, one per driver function.
    static constexpr std::size_t kFunctionCacheEntries = 661;
    static constexpr int kUnloadWaitSteps = 10;
    static constexpr std::chrono::milliseconds kUnloadWaitStep{100};

    DriverApi(std::unique_ptr<platform::LibraryLoader> loader, std::string libraryName,
              platform::Sleeper& sleeper);
    ~DriverApi();
    DriverApi(const DriverApi&) = delete;
    DriverApi& operator=(const DriverApi&) = delete;

    // The program's binding, to the library SelectedDriverLibrary() names.
    static DriverApi& Instance();

    DriverStatus Initialize();
    DriverStatus Unload();

    // One forwarding function per driver function, with the driver function's arguments.
#define ORVEXA_DECLARE_FORWARD(name, id, params, args) DriverStatus name params;
    ORVEXA_DRIVER_CALLS(ORVEXA_DECLARE_FORWARD)
#undef ORVEXA_DECLARE_FORWARD

    [[nodiscard]] int ReferenceCount() const;
    [[nodiscard]] bool IsLoaded() const;
    // Why the last load failed, for the message the program shows (empty after a good load).
    [[nodiscard]] std::string LastLoadError() const;

  private:
    // Slot 0 holds the display driver's library; slot 1 (the power library) is never used.
    struct LibrarySlot {
        std::unique_ptr<platform::DynamicLibrary> module;
        QueryInterfaceFn queryInterface = nullptr;
        std::atomic<bool> loaded{false};
        std::atomic<bool> initialized{false};
        std::atomic<bool> unloadInProgress{false};
        int referenceCount = 0;
    };

    DriverStatus EnsureLoaded();
    DriverStatus LoadAndBindLocked();
    DriverStatus CallDriverUnloadLocked();
    void ClearBindingLocked();
    bool EnterCall();
    void* Resolve(DriverFunction function);

    template <typename Fn, typename Invoke>
    DriverStatus Forward(DriverFunction function, Invoke&& invoke);

    std::unique_ptr<platform::LibraryLoader> loader_;
    std::string libraryName_;
    platform::Sleeper& sleeper_;

    mutable std::mutex bindingLock_;  // serialises initialise, bind and unload
    std::array<LibrarySlot, 2> slots_;
    std::array<std::atomic<void*>, kFunctionCacheEntries> functionCache_{};
    std::atomic<std::int32_t> callsInFlight_{0};
    std::atomic<BeforeCallHookFn> beforeCallHook_{nullptr};
    std::atomic<AfterCallHookFn> afterCallHook_{nullptr};
    std::string lastLoadError_;
};

static_assert(static_cast<std::size_t>(DriverFunction::Count) <= DriverApi::kFunctionCacheEntries);

}  // namespace orvexa

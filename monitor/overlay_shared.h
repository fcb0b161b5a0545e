// The program's side of the in-game overlay: the two shared instances that the overlay inside the
// user's games reads, DX11_Shared (the Direct3D 11 overlay's) and sg_Shared (the Direct3D 9
// overlay's), each a shared-memory object named for the instance and the user
// ("/orvexa-DX11_Shared-<uid>", "/orvexa-sg_Shared-<uid>"). The program writes only the fields
// below, at start-up, at every refresh, at the settings dialog's OK and as it ends; every other
// byte belongs to the overlay. Each field is one byte or one aligned 32-bit word, stored in one
// atomic store, so a reader in another process never sees half a word.
//
// What has no counterpart on Linux:
// - Handing the main window to the overlay ("InitMasterWnd"): the overlay draws in the games'
//   own windows and needs none of ours, so nothing is written for it; the owner's process id at
//   0x118 tells the overlay whose objects these are.
// - The Direct3D entry-point probes (0x110, 0x114, 0xA898, 0xA89C): the overlay finds what it
//   hooks by itself; these words stay 0.
// - Uninstalling the hook as the program ends: the overlay lives in the games, not in us. The 50 ms
//   pause that gave the hooks time to see the cleared fields before their library was pulled out
//   of the games guards nothing here, so the program writes the second instance at once and never
//   stalls the interface thread; the order of the stores is kept (each is a release store).
//
// Every call happens on the interface thread.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "gpu/gpu_record.h"
#include "platform/shared_memory.h"
#include "settings/registry_options.h"

namespace orvexa::monitor {

inline constexpr std::string_view kDx11SharedInstance = "DX11_Shared";
inline constexpr std::string_view kSgSharedInstance = "sg_Shared";

// DX11_Shared. The overlay's own bytes sit between the program's fields.
struct Dx11SharedLayout {
    std::uint32_t hookWord;  // the overlay's; cleared as the program ends
    std::uint8_t enabled;    // 1 once start-up has written the fields below, 0 as the program ends
    std::array<std::uint8_t, 0x107> overlayOwned1;
    std::uint8_t framerateShown;  // OSDFramerateShow, at start-up only
    std::uint8_t linesShown;      // any text line for the last GPU, at every refresh
    std::uint8_t gpuCount;        // at start-up; the program takes it back from here
    std::uint8_t overlayOwned2;
    std::uint32_t swapChainOffset;  // Direct3D 11 probe: 0
    std::uint32_t presentOffset;    // Direct3D 11 probe: 0
    std::uint32_t ownerProcessId;   // the program's process, at start-up
};
static_assert(std::is_standard_layout_v<Dx11SharedLayout>);
static_assert(offsetof(Dx11SharedLayout, hookWord) == 0x000);
static_assert(offsetof(Dx11SharedLayout, enabled) == 0x004);
static_assert(offsetof(Dx11SharedLayout, framerateShown) == 0x10C);
static_assert(offsetof(Dx11SharedLayout, linesShown) == 0x10D);
static_assert(offsetof(Dx11SharedLayout, gpuCount) == 0x10E);
static_assert(offsetof(Dx11SharedLayout, swapChainOffset) == 0x110);
static_assert(offsetof(Dx11SharedLayout, presentOffset) == 0x114);
static_assert(offsetof(Dx11SharedLayout, ownerProcessId) == 0x118);
static_assert(sizeof(Dx11SharedLayout) == 0x11C);

// sg_Shared. Nearly all of it is the overlay's.
struct SgSharedLayout {
    std::uint32_t hookWord;  // the overlay's; cleared as the program ends
    std::uint8_t ended;      // set to 1 as the program ends
    std::array<std::uint8_t, 0xA88F> overlayOwned1;
    std::uint8_t framerateShown;  // OSDFramerateShow, at start-up and at the settings' OK
    std::uint8_t gpuCount;        // at start-up
    std::array<std::uint8_t, 2> overlayOwned2;
    std::uint32_t presentOffset;  // Direct3D 9 probe: 0
    std::uint32_t resetOffset;    // Direct3D 9 probe: 0
};
static_assert(std::is_standard_layout_v<SgSharedLayout>);
static_assert(offsetof(SgSharedLayout, hookWord) == 0x0000);
static_assert(offsetof(SgSharedLayout, ended) == 0x0004);
static_assert(offsetof(SgSharedLayout, framerateShown) == 0xA894);
static_assert(offsetof(SgSharedLayout, gpuCount) == 0xA895);
static_assert(offsetof(SgSharedLayout, presentOffset) == 0xA898);
static_assert(offsetof(SgSharedLayout, resetOffset) == 0xA89C);
static_assert(sizeof(SgSharedLayout) == 0xA8A0);

static_assert(std::atomic_ref<std::uint8_t>::is_always_lock_free);
static_assert(std::atomic_ref<std::uint32_t>::is_always_lock_free);

// The four on-screen display options.
struct OsdOptions {
    bool clockShow = false;
    bool tempShow = false;
    bool fanSpeedShow = false;
    bool framerateShow = false;
};

[[nodiscard]] OsdOptions OsdOptionsOf(const settings::OptionsBlock& options);

// Whether the overlay has any text line for a GPU: clocks or temperature, or the fan line when
// the fan can be controlled at all.
[[nodiscard]] bool OverlayLinesShown(const OsdOptions& options, FanControlKind fanKind);

enum class OverlayInstance { Dx11Shared, SgShared };

struct OverlayCreateFailure {
    OverlayInstance instance = OverlayInstance::Dx11Shared;
    std::string name;
    platform::SharedMemoryError error = platform::SharedMemoryError::None;
    std::string message;
};

class OverlayShared {
  public:
    // Makes both objects under their names for this user; they are unlinked when this object
    // goes. An instance that cannot be made is left out and named in Failures(): the program
    // runs on without that overlay, and the writes to it are dropped.
    [[nodiscard]] static std::unique_ptr<OverlayShared> Create(
        platform::SharedMemoryProvider& provider);

    // Either may be null (left out); one of the wrong size counts as left out too.
    OverlayShared(std::unique_ptr<platform::SharedMemory> dx11,
                  std::unique_ptr<platform::SharedMemory> sg);

    [[nodiscard]] const std::vector<OverlayCreateFailure>& Failures() const { return failures_; }

    // The main window's initialisation, before the refresh timers start: DX11_Shared's
    // frame-rate flag and GPU count, then its enabled flag, then the owner's process id; then
    // sg_Shared's frame-rate flag and GPU count. A count above 255 is stored as 255.
    void Startup(const OsdOptions& options, std::size_t gpuCount, std::uint32_t processId);

    // The GPU count as DX11_Shared holds it after start-up (the panel timer's count); the count
    // Startup was given when there is no DX11_Shared or the byte there claims more GPUs.
    [[nodiscard]] std::size_t GpuCount() const;

    // Last of each refresh, with every GPU's fan control kind in GPU order: the flag holds the
    // last GPU's result. Only that result is stored, so a reader never sees the flag flicker
    // through the other GPUs' results. Without GPUs the flag keeps its value.
    void Refresh(const OsdOptions& options, std::span<const FanControlKind> gpuFanKinds);

    // The settings dialog's OK: the Direct3D 9 overlay takes the new frame-rate flag at once;
    // DX11_Shared keeps the start-up value until the next start.
    void SettingsAccepted(const OsdOptions& options);

    // As the program ends: DX11_Shared's first word and enabled flag cleared, then sg_Shared's
    // first word cleared and its end flag set.
    void SwitchOff();

  private:
    void NoteFailure(OverlayInstance instance, std::string name,
                     platform::SharedMemoryResult& result);

    std::unique_ptr<platform::SharedMemory> dx11Memory_;
    std::unique_ptr<platform::SharedMemory> sgMemory_;
    Dx11SharedLayout* dx11_ = nullptr;
    SgSharedLayout* sg_ = nullptr;
    std::size_t gpuCount_ = 0;
    std::vector<OverlayCreateFailure> failures_;
};

}  // namespace orvexa::monitor

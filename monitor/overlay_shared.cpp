/*
 * Publishes overlay settings to two named shared memory blocks, one DX11 and one SG, that the
 * overlay reads. Create makes both blocks, and the constructor views each as its layout and keeps
 * any failures in a list. A block that failed stays null, and every later method skips it. Startup
 * sets the GPU count that GpuCount caps against. Refresh, SettingsAccepted and SwitchOff then
 * update single fields with release stores.
 */
#include "monitor/overlay_shared.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <utility>

namespace orvexa::monitor {
namespace {

// Release stores: a reader that sees a later field of the same instance (the enabled flag after
// the start-up fields) also sees the earlier ones.
template <typename Field>
void Store(Field& field, Field value) {
    // The layout fields are plain members, and each access to them goes through atomic_ref.
    std::atomic_ref<Field>(field).store(value, std::memory_order_release);
}

void StoreFlag(std::uint8_t& field, bool on) {
    Store(field, static_cast<std::uint8_t>(on ? 1 : 0));
}

std::uint8_t Load(std::uint8_t& field) {
    return std::atomic_ref<std::uint8_t>(field).load(std::memory_order_acquire);
}

// The mapped bytes seen as the layout, when they are exactly its size and suitably aligned.
template <typename Layout>
Layout* LayoutOf(platform::SharedMemory* memory) {
    if (memory == nullptr) {
        return nullptr;
    }
    const std::span<std::byte> bytes = memory->Bytes();
    // A block of another size, or one at an unaligned address, gives null, so later stores skip it
    // rather than landing outside the layout.
    if (bytes.size() != sizeof(Layout) ||
        std::bit_cast<std::uintptr_t>(bytes.data()) % alignof(Layout) != 0) {
        return nullptr;
    }
    return reinterpret_cast<Layout*>(bytes.data());
}

std::uint8_t CountByte(std::size_t gpuCount) {
    // The count saturates at the byte's maximum: 300 GPUs store 255.
    return static_cast<std::uint8_t>(
        std::min<std::size_t>(gpuCount, std::numeric_limits<std::uint8_t>::max()));
}

}  // namespace

OsdOptions OsdOptionsOf(const settings::OptionsBlock& options) {
    return OsdOptions{.clockShow = options.OSDClockShow,
                      .tempShow = options.OSDTempShow,
                      .fanSpeedShow = options.OSDFanSpeedShow,
                      .framerateShow = options.OSDFramerateShow};
}

bool OverlayLinesShown(const OsdOptions& options, FanControlKind fanKind) {
    return options.clockShow || options.tempShow ||
           (options.fanSpeedShow && fanKind != FanControlKind::NoControllableCooler);
}

std::unique_ptr<OverlayShared> OverlayShared::Create(platform::SharedMemoryProvider& provider) {
    const std::string dx11Name = platform::SharedMemoryName(kDx11SharedInstance);
    const std::string sgName = platform::SharedMemoryName(kSgSharedInstance);
    auto dx11 = provider.Create(dx11Name, sizeof(Dx11SharedLayout), platform::OnRelease::Unlink);
    auto sg = provider.Create(sgName, sizeof(SgSharedLayout), platform::OnRelease::Unlink);
    // The constructor runs first, so its not-usable failures come before creation failures in the
    // list.
    auto overlay = std::make_unique<OverlayShared>(std::move(dx11.memory), std::move(sg.memory));
    overlay->NoteFailure(OverlayInstance::Dx11Shared, dx11Name, dx11);
    overlay->NoteFailure(OverlayInstance::SgShared, sgName, sg);
    return overlay;
}

OverlayShared::OverlayShared(std::unique_ptr<platform::SharedMemory> dx11,
                             std::unique_ptr<platform::SharedMemory> sg)
    : dx11Memory_(std::move(dx11)),
      sgMemory_(std::move(sg)),
      dx11_(LayoutOf<Dx11SharedLayout>(dx11Memory_.get())),
      sg_(LayoutOf<SgSharedLayout>(sgMemory_.get())) {
    if (dx11Memory_ != nullptr && dx11_ == nullptr) {
        failures_.push_back({OverlayInstance::Dx11Shared, std::string(kDx11SharedInstance),
                             platform::SharedMemoryError::NotUsable, "not the layout's size"});
    }
    if (sgMemory_ != nullptr && sg_ == nullptr) {
        failures_.push_back({OverlayInstance::SgShared, std::string(kSgSharedInstance),
                             platform::SharedMemoryError::NotUsable, "not the layout's size"});
    }
}

void OverlayShared::NoteFailure(OverlayInstance instance, std::string name,
                                platform::SharedMemoryResult& result) {
    if (result.error != platform::SharedMemoryError::None) {
        failures_.push_back({instance, std::move(name), result.error, std::move(result.message)});
    }
}

void OverlayShared::Startup(const OsdOptions& options, std::size_t gpuCount,
                            std::uint32_t processId) {
    gpuCount_ = gpuCount;
    if (dx11_ != nullptr) {
        StoreFlag(dx11_->framerateShown, options.framerateShow);
        Store(dx11_->gpuCount, CountByte(gpuCount));
        // Enabled is stored after the framerate flag and the count, so an overlay that sees it set
        // also sees those two fields.
        StoreFlag(dx11_->enabled, true);
        Store(dx11_->ownerProcessId, processId);
    }
    if (sg_ != nullptr) {
        StoreFlag(sg_->framerateShown, options.framerateShow);
        Store(sg_->gpuCount, CountByte(gpuCount));
    }
}

std::size_t OverlayShared::GpuCount() const {
    if (dx11_ == nullptr) {
        return gpuCount_;
    }
    // The byte is in memory the overlay may write; a count above the table's is not believed.
    const std::size_t shared = Load(dx11_->gpuCount);
    // Example: a table count of 2 with a shared byte of 5 gives 2.
    return shared <= gpuCount_ ? shared : gpuCount_;
}

void OverlayShared::Refresh(const OsdOptions& options,
                            std::span<const FanControlKind> gpuFanKinds) {
    if (dx11_ != nullptr && !gpuFanKinds.empty()) {
        // The lines flag follows the last GPU's fan kind; an empty span leaves the flag as it was.
        StoreFlag(dx11_->linesShown, OverlayLinesShown(options, gpuFanKinds.back()));
    }
}

void OverlayShared::SettingsAccepted(const OsdOptions& options) {
    if (sg_ != nullptr) {
        // Only the SG block's framerate flag changes here; the DX11 flag keeps the value Startup
        // gave it.
        StoreFlag(sg_->framerateShown, options.framerateShow);
    }
}

void OverlayShared::SwitchOff() {
    if (dx11_ != nullptr) {
        // The hook word is cleared before the flag turns off, each with a release store.
        Store(dx11_->hookWord, std::uint32_t{0});
        StoreFlag(dx11_->enabled, false);
    }
    if (sg_ != nullptr) {
        Store(sg_->hookWord, std::uint32_t{0});
        StoreFlag(sg_->ended, true);
    }
}

}  // namespace orvexa::monitor

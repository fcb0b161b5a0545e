/*
 * Maps levels 1, 3 and 2 to indices 0 to 2 of an array of atomics and sets each entry at most
 * once, by compare-and-swap from zero. RememberSelection turns register 0x1C's bits 4 and 5 into a
 * VID register, gives it to the level being seen and offers the register next to it to the other
 * of levels 1 and 2. Of reports any stored value outside 0x15 to 0x18 as unknown.
 */
#include "gpu/devices/vid_registers.h"

namespace orvexa {
namespace {

constexpr std::uint8_t kSelectShift = 4;
constexpr std::uint8_t kSelectBits = 0x3;

// Per level index (1 → 0, 3 → 1, 2 → 2).
std::optional<std::size_t> VidIndexOfLevel(int level) {
    switch (level) {
        case 1:
            return 0;
        case 3:
            return 1;
        case 2:
            return 2;
        default:
            return std::nullopt;
    }
}

bool IsVidRegister(int reg) {
    return reg >= kFirstVidRegister && reg <= kLastVidRegister;
}

// The register next to the selected one that the other level takes; none past either end, where
// the controller has no VID register (0x19 is the latch control of the slot-7 controller).
std::optional<std::uint8_t> NeighbourVidRegister(int level, std::uint8_t selected) {
    // Level 1 offers level 2 the register after its own, and level 2 offers level 1 the one
    // before; a level 1 selection of 0x18 gives 0x19, which is refused.
    const int neighbour = level == 1 ? selected + 1 : selected - 1;
    if (!IsVidRegister(neighbour)) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(neighbour);
}

}  // namespace

std::uint8_t SelectedVidRegister(std::uint8_t select) {
    // Example: select 0x25 gives (0x25 >> 4) & 3 = 2, so register 0x15 + 2 = 0x17; the other bits
    // of the select value play no part.
    return static_cast<std::uint8_t>(kFirstVidRegister + ((select >> kSelectShift) & kSelectBits));
}

std::optional<std::uint8_t> VidRegisterMemory::Of(int level) const {
    const std::optional<std::size_t> index = VidIndexOfLevel(level);
    if (!index) {
        return std::nullopt;
    }
    const std::uint8_t reg = registers_[*index].load();
    return IsVidRegister(reg) ? std::optional<std::uint8_t>(reg) : std::nullopt;
}

void VidRegisterMemory::RememberIfUnknown(int level, std::uint8_t reg) {
    const std::optional<std::size_t> index = VidIndexOfLevel(level);
    if (index && IsVidRegister(reg)) {
        std::uint8_t unknown = 0;
        // Only an entry still at zero takes the value, so a later call on any thread finds the
        // register already set and leaves it as it is.
        registers_[*index].compare_exchange_strong(unknown, reg);
    }
}

void VidRegisterMemory::Forget() {
    for (auto& reg : registers_) {
        reg.store(0);
    }
}

void VidRegisterMemory::RememberSelection(int level, std::uint8_t select) {
    if (level != 1 && level != 2) {
        return;
    }
    const std::uint8_t selected = SelectedVidRegister(select);
    RememberIfUnknown(level, selected);
    if (const auto neighbour = NeighbourVidRegister(level, selected)) {
        RememberIfUnknown(level == 1 ? 2 : 1, *neighbour);
    }
}

}  // namespace orvexa

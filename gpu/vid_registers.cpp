/*
 * Keeps, per performance level, which of the slot-2 controller's VID registers 0x15 to 0x18 that
 * level's voltage is written to, as byte pairs in the slot's extra array: the register, then a
 * known flag. SetUpVidRegister fills a pair on first use by reading the select register, and gives
 * the other of levels 1 and 2 the neighbouring register. VidRegisterOf hands back a kept register
 * only when its flag is set and the byte lies in range.
 */
#include "gpu/vid_registers.h"

namespace orvexa {
namespace {

constexpr std::uint8_t kSelectShift = 4;
constexpr std::uint8_t kSelectBits = 0x3;

// Slot 2 keeps, per level index (1 → 0, 3 → 1, 2 → 2), a VID register and a known flag.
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
    const int neighbour = level == 1 ? selected + 1 : selected - 1;
    if (!IsVidRegister(neighbour)) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(neighbour);
}

}  // namespace

std::uint8_t SelectedVidRegister(std::uint8_t select) {
    // Bits 4 and 5 give an offset of 0 to 3 from 0x15: select 0x20 gives 0x17, select 0x35 gives
    // 0x18.
    return static_cast<std::uint8_t>(kFirstVidRegister + ((select >> kSelectShift) & kSelectBits));
}

void RememberVidRegister(I2cSlot& slot, int level, std::uint8_t reg) {
    const std::optional<std::size_t> index = VidIndexOfLevel(level);
    if (index && IsVidRegister(reg)) {
        // Level 3, at index 1, uses bytes 2 and 3.
        slot.extra[*index * 2] = reg;
        slot.extra[*index * 2 + 1] = 1;
    }
}

bool VidRegisterKnown(const I2cSlot& slot, int level) {
    const std::optional<std::size_t> index = VidIndexOfLevel(level);
    return index && slot.extra[*index * 2 + 1] != 0;
}

std::optional<std::uint8_t> VidRegisterOf(const I2cSlot& slot, int level) {
    if (!VidRegisterKnown(slot, level)) {
        return std::nullopt;
    }
    const std::uint8_t reg = slot.extra[*VidIndexOfLevel(level) * 2];
    // The range is checked again because the known flag alone does not prove the stored byte lies
    // in 0x15 to 0x18.
    return IsVidRegister(reg) ? std::optional<std::uint8_t>(reg) : std::nullopt;
}

void SetUpVidRegister(GpuTable& table, GpuIndex gpu, int level) {
    I2cSlot& slot = table.Record(gpu).i2cSlots[kVidControllerSlot];
    if ((level != 1 && level != 2) || VidRegisterKnown(slot, level)) {
        return;
    }
    std::uint8_t select = 0;
    if (table.ReadRegister(gpu, kVidControllerSlot, kVidSelectRegister, select) != status::kOk) {
        return;
    }
    const std::uint8_t selected = SelectedVidRegister(select);
    // Example: level 1 with 0x17 selected keeps 0x17 and gives level 2 0x18. Level 1 with 0x18
    // selected leaves level 2 unknown, because 0x19 is not a VID register.
    RememberVidRegister(slot, level, selected);
    const int other = level == 1 ? 2 : 1;
    if (VidRegisterKnown(slot, other)) {
        return;
    }
    if (const auto neighbour = NeighbourVidRegister(level, selected)) {
        RememberVidRegister(slot, other, *neighbour);
    }
}

}  // namespace orvexa

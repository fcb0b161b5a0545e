// The slot-2 VID controller's register selection: four VID registers, 0x15 to 0x18, of which
// bits 4 and 5 of register 0x1C name the one the GPU runs on now. The record's slot-2 bytes keep,
// per performance level, the VID register that level's voltage is written to.
#pragma once

#include <cstdint>
#include <optional>

#include "gpu/gpu_table.h"

namespace orvexa {

inline constexpr std::size_t kVidControllerSlot = 2;
inline constexpr std::uint8_t kVidSelectRegister = 0x1C;
inline constexpr std::uint8_t kFirstVidRegister = 0x15;
inline constexpr std::uint8_t kLastVidRegister = 0x18;
inline constexpr std::uint8_t kVidCodeMask = 0x7F;  // bit 7 is no part of the code

// The VID register that a value of register 0x1C selects.
std::uint8_t SelectedVidRegister(std::uint8_t select);

// Keeps `reg` as the VID register of `level` (1, 3 or 2); registers outside 0x15 to 0x18 and
// other levels are not kept.
void RememberVidRegister(I2cSlot& slot, int level, std::uint8_t reg);
[[nodiscard]] bool VidRegisterKnown(const I2cSlot& slot, int level);
// The level's VID register when it is known.
[[nodiscard]] std::optional<std::uint8_t> VidRegisterOf(const I2cSlot& slot, int level);

// Levels 1 and 2 find their VID register from the controller's selection (register 0x1C) the
// first time they are shown; the other of the two, when still unknown, takes the neighbouring
// register (level 2 the one after level 1's, level 1 the one before level 2's) if the controller
// has one there. Other levels, a known register or a failed read change nothing.
void SetUpVidRegister(GpuTable& table, GpuIndex gpu, int level);

}  // namespace orvexa

// The on-card I2C device slots of a GPU record, by what sits in them. The number is the index into
// GpuRecord::i2cSlots; the slot's DDC-port flag is fixed per slot (kSlotDdcPorts).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace orvexa {

// Unscoped, so a slot passes wherever a slot number is taken (GpuTable::SlotPresent, I2cTarget).
enum OnCardSlot : std::size_t {
    kSlot0FanController = 0,  // fan controller at 0x5C or 0x5A, levels in rpm
    kSlot1FanController = 1,  // fan controller at 0x5C
    kSlot2VidController = 2,  // VID controller at 0xE0, a VID register per level
    kSlot3Controller = 3,     // controller at 0x60: GPU voltage
    kSlot5Controller = 5,     // controller at 0x10
    kSlot6Controller = 6,     // controller at 0x60: memory voltage
    kSlot7VidController = 7,  // latched VID controller at 0xE0
    kSlot8Device = 8,         // device at 0x30
    kSlot9CurrentSense = 9,   // current-sense devices at 0x90, 0x92, 0x94
    kSlot10CurrentSense = 10,
    kSlot11CurrentSense = 11,
    kSlot12Controller = 12,      // controller at 0x10: memory voltage
    kSlot13Controller = 13,      // controller at 0x10: auxiliary value
    kSlot14ControllerAtD8 = 14,  // paged device at 0xD8
};

inline constexpr std::size_t kI2cSlotCount = 20;

// The DDC-port flags of the slots.
inline constexpr std::array<std::uint8_t, kI2cSlotCount> kSlotDdcPorts{
    2, 2, 3, 2, 3, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0x16, 0x18, 0x30, 0x30, 0x53, 0x00};

// Slots whose controllers sit behind an explicit port on boost and offset-clock cards, and are
// spoken to at the faster speed.
[[nodiscard]] constexpr bool IsPortIdSlot(std::size_t slot) {
    return slot == kSlot6Controller || slot == kSlot12Controller || slot == kSlot13Controller ||
           slot == kSlot14ControllerAtD8;
}

}  // namespace orvexa

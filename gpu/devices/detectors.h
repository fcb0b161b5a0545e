// Which on-card devices a GPU is probed for: one row per slot, in probe order, with the
// address(es) tried, the device ids the row applies to and the test the device must pass. Probes
// run only on the device ids a row names, so a write-back test never reaches a device that might
// not be the one expected.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "gpu/devices/i2c_bus.h"
#include "gpu/devices/slots.h"

namespace orvexa {

// The device class that speaks to what a row finds.
enum class OnCardDevice : std::uint8_t {
    Slot0FanController,
    Slot1FanController,
    VidController,
    LatchedVidController,
    ControllerAt60,
    ControllerAt10,
    ControllerAtD8,
    Monitor,  // read only: the device at 0x30 and the current-sense devices
};

// The slot's test, with the slot holding `address`; the bus reaches the slot through it.
using SlotProbe = bool (*)(I2cBus& bus, OnCardSlot slot, std::uint8_t address);

struct SlotDetector {
    OnCardSlot slot;
    std::array<std::uint8_t, 2> addresses;     // tried in order; 0: no second address
    std::span<const std::uint16_t> deviceIds;  // empty: every GPU
    SlotProbe probe;
    OnCardDevice device;

    [[nodiscard]] std::uint8_t Port() const { return kSlotDdcPorts[slot]; }
    [[nodiscard]] bool AppliesTo(std::uint16_t pciDeviceId) const;
};

// Every row, in the order the slots are probed: 3 first, since a slot-3 controller decides
// whether the slot-0 controller drives the fan.
[[nodiscard]] std::span<const SlotDetector> SlotDetectors();

}  // namespace orvexa

// Model flags of a GPU, from its PCI device id and subsystem id: they switch features and the
// card-family paths of the clock, voltage and fan operations on and off.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace orvexa {

struct ModelFlags {
    bool legacyA = false;        // older fan handling in the refresh and when restoring defaults
    bool supportedCard = false;  // a card the program tunes
    bool card0E22 = false;       // read by the settings dialog
    bool boostFamily1 = false;
    bool boostFamily2 = false;
    bool boostFamily3 = false;
    bool boostFamily4 = false;
    bool offsetClock = false;    // clock offsets through performance states 2.0
    bool boardVariantY = false;  // enables one main-window control

    [[nodiscard]] bool AnyBoostFamily() const {
        return boostFamily1 || boostFamily2 || boostFamily3 || boostFamily4;
    }
    // Boost and offset-clock cards reach slots 6, 12, 13 and 14 through an explicit port.
    [[nodiscard]] bool UsesPortIdForOnCardControllers() const {
        return AnyBoostFamily() || offsetClock;
    }
};

// `pciDeviceId` is the 16-bit PCI device id (0x1b82); `subsystemId` the driver's 32-bit word
// with the subsystem device in the high and the subsystem vendor in the low half.
ModelFlags DeriveModelFlags(std::uint16_t pciDeviceId, std::uint32_t subsystemId);

// True when `pciDeviceId` is one of `ids`.
bool IsOneOf(std::uint16_t pciDeviceId, std::initializer_list<std::uint16_t> ids);

}  // namespace orvexa

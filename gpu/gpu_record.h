// One GPU of the table: driver handles, identity, model flags, on-card I2C devices, the I2C lock,
// clock ranges and fan levels. Filled at start-up; what readings keep lives in the table
// (gpu/gpu_table.h), never here.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "gpu/devices/slots.h"
#include "gpu/devices/vid_registers.h"
#include "gpu/driver_types.h"
#include "gpu/model_flags.h"
#include "platform/timed_lock.h"

namespace orvexa {

using GpuIndex = std::uint8_t;

inline constexpr std::size_t kMaxGpus = 20;

// How a GPU's fan is driven.
enum class FanControlKind : std::uint8_t {
    DriverCooler = 0,          // the driver's cooler interface
    OnCardController = 1,      // slot-1 controller at 0x5C
    OnCardControllerF = 2,     // the same on a "-F" BIOS: registers one higher
    Slot0Controller = 3,       // slot-0 controller, levels in rpm
    NoControllableCooler = 4,  // the driver reports no cooler
};

// Performance levels are numbered 1 (2D), 3 (3D low power) and 2 (3D performance).
inline constexpr std::array<int, 3> kShownLevels{1, 3, 2};

enum class ClockDomain : std::uint8_t { Graphics = 0, Memory = 1, Processor = 2 };

struct ClockRange {
    std::uint32_t minKhz = 0;
    std::uint32_t maxKhz = 0;
};

// An on-card I2C device slot: the port flag passed to the driver and the device address (0 when
// absent).
struct I2cSlot {
    std::uint8_t ddcPort = 0;
    std::uint8_t address = 0;
};

struct FanLevels {
    int stored = 0;  // percent, or rpm for the slot-0 controller
    int maximum = 0;
    int minimum = 0;
};

// Written by the background identity thread, read by the interface thread after it reports.
struct GpuIdentityState {
    std::atomic<std::uint8_t> fanKind{0};
    std::atomic<std::uint32_t> flagWord{0};
    std::atomic<std::int32_t> savedControllerValue{-1};
};

inline constexpr std::uint32_t kFlagTachometerEcho = 0x01;
inline constexpr std::uint32_t kFlagSlot0SmallFan = 0x40;
inline constexpr std::uint32_t kFlagSlot0LargeFan = 0x20;

struct GpuRecord {
    PhysicalGpuHandle handle = nullptr;
    DisplayHandle display = nullptr;
    std::array<I2cSlot, kI2cSlotCount> i2cSlots{};
    VidRegisterMemory vidRegisters;  // the slot-2 controller's, set up by readings on any thread
    std::array<bool, 3> levelPresent{};  // levels 1, 3, 2 in the performance clock table
    GpuIdentityState identity;
    std::unique_ptr<platform::TimedLock> i2cLock;
    // [level 1..3 - 1][domain]
    std::array<std::array<ClockRange, 3>, 3> clockRanges{};
    std::array<std::array<std::uint32_t, 3>, 3> levelClocksKhz{};  // current, per level/domain
    std::uint8_t slot0LowTemperatureC = 0;
    std::uint8_t slot0HighTemperatureC = 0;
    FanLevels fan;
    std::string deviceIdText;  // "1b82"
    std::uint16_t pciDeviceId = 0;
    std::uint32_t subsystemId = 0;
    ModelFlags modelFlags;
    std::uint32_t ramType = 0;
    std::uint32_t busWidth = 0;
    bool settingsFlag = false;
    std::array<float, 3> linkRatios{};  // levels 1, 3, 2

    [[nodiscard]] FanControlKind FanKind() const {
        return static_cast<FanControlKind>(identity.fanKind.load());
    }
    void SetFanKind(FanControlKind kind) {
        identity.fanKind.store(static_cast<std::uint8_t>(kind));
    }
    [[nodiscard]] bool SlotPresent(std::size_t slot) const {
        return slot < kI2cSlotCount && i2cSlots[slot].address != 0;
    }
};

}  // namespace orvexa

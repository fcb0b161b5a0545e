// The on-card voltage controllers reached over I2C: one class per device protocol, each over an
// I2C bus (gpu/devices/i2c_bus.h) with the slot it sits in, and the code range of every control
// they drive. Each can also be built for a GPU of the table, where its single transfers take the
// GPU's I2C lock each and its multi-step sequences hold it once. Values are clamped to their
// control's range before they reach a device; a read that fails never turns into a value, and a
// read-modify-write whose read fails writes nothing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "gpu/devices/i2c_bus.h"
#include "gpu/devices/slots.h"
#include "gpu/devices/vid_registers.h"
#include "gpu/gpu_table.h"

namespace orvexa {

// Inclusive range of a control's codes.
struct CodeRange {
    int minimum = 0;
    int maximum = 0;
    [[nodiscard]] constexpr int Clamp(int value) const {
        return value < minimum ? minimum : value > maximum ? maximum : value;
    }
    [[nodiscard]] constexpr bool Contains(int value) const {
        return value >= minimum && value <= maximum;
    }
};

enum class VoltageControl { GpuVoltage, MemoryVoltage, Auxiliary };

// What the main window's voltage controls take from a present slot.
struct OnCardControl {
    std::size_t slot;
    VoltageControl control;
    CodeRange codes;
    // Slot 13 shows a wider range when its status bit says so.
    std::optional<CodeRange> alternativeCodes;
};

inline constexpr std::array<OnCardControl, 8> kOnCardControls{{
    {kSlot2VidController, VoltageControl::GpuVoltage, {44, 76}, std::nullopt},  // levels 1 and 2
    {kSlot3Controller, VoltageControl::GpuVoltage, {0, 10}, std::nullopt},
    {kSlot5Controller, VoltageControl::GpuVoltage, {111, 143}, std::nullopt},  // no write path
    {kSlot7VidController, VoltageControl::GpuVoltage, {0, 25}, std::nullopt},
    {kSlot6Controller, VoltageControl::MemoryVoltage, {0, 4}, std::nullopt},
    {kSlot12Controller, VoltageControl::MemoryVoltage, {0, 16}, std::nullopt},  // without slot 6
    {kSlot13Controller, VoltageControl::Auxiliary, {64, 104}, CodeRange{80, 130}},
    {kSlot14ControllerAtD8, VoltageControl::Auxiliary, {100, 200}, std::nullopt},
}};

// The control entry of a slot; empty for a slot that drives no voltage control.
std::optional<OnCardControl> OnCardControlOf(std::size_t slot);
// The slot whose controller sets the memory voltage: 6, else 12; empty with neither present.
std::optional<std::size_t> MemoryVoltageSlot(const GpuTable& table, GpuIndex gpu);

// The VID controller at 0xE0 in slot 2: four VID registers, the one in use selected by bits 4
// and 5 of register 0x1C; each of levels 1 and 2 writes its own VID register, remembered in the
// GPU's VidRegisterMemory.
class VidController {
  public:
    enum class Register : std::uint8_t {
        Vid0 = 0x15,
        Vid1 = 0x16,
        Vid2 = 0x17,
        Vid3 = 0x18,
        Identity = 0x1A,  // 0x0A
        VidSelect = 0x1C,
    };
    static constexpr std::size_t kSlot = kSlot2VidController;

    VidController(I2cBus& bus, VidRegisterMemory& registers) : link_(bus), registers_(registers) {}
    VidController(GpuTable& table, GpuIndex gpu)
        : link_(table, gpu), registers_(table.Record(gpu).vidRegisters) {}

    // Finds the VID register of `level` (1 or 2) from register 0x1C when it is not known yet; a
    // failed read leaves it unknown. Other levels need nothing.
    [[nodiscard]] DriverStatus SetUpLevel(int level);
    // The VID code of `millivolts`, clamped to 44..76 with bit 7 cleared, to the level's VID
    // register (set up first when not yet known). -5 for a level other than 1 or 2 or a voltage
    // the VID table has no code for; -1 when the level's register stays unknown.
    [[nodiscard]] DriverStatus WriteLevelVoltage(int level, double millivolts);
    // The code in the register the GPU runs on now (selected by register 0x1C), bit 7 cleared.
    [[nodiscard]] DriverStatus ReadRunningCode(int& code);

  private:
    DeviceLink link_;
    VidRegisterMemory& registers_;
};

// The VID register that level `level`'s voltage goes to on this GPU, when it is known.
[[nodiscard]] std::optional<std::uint8_t> VidRegisterOf(const GpuTable& table, GpuIndex gpu,
                                                        int level);

// The VID controller at 0xE0 in slot 7 latches a new code: the code goes to register 0x18, the
// key 0x55 to register 0x1D opens the latch, and bit 3 of register 0x19 takes the code in.
class LatchedVidController {
  public:
    enum class Register : std::uint8_t {
        StagedCode = 0x18,
        LatchControl = 0x19,  // bit 3: take the staged code
        Identity = 0x1A,      // 0x0C
        LatchKey = 0x1D,
    };
    static constexpr std::size_t kSlot = kSlot7VidController;
    static constexpr std::uint8_t kKey = 0x55;
    static constexpr std::uint8_t kTakeCodeBit = 0x08;

    explicit LatchedVidController(I2cBus& bus) : link_(bus) {}
    LatchedVidController(GpuTable& table, GpuIndex gpu) : link_(table, gpu) {}

    // `code` clamped to 0..25; stops at the first transfer that fails. One sequence: nothing
    // else reaches the latch between the staged code and the take bit.
    [[nodiscard]] DriverStatus WriteCode(int code);

  private:
    DeviceLink link_;
};

// The controller at 0x60: one voltage step register. In slot 3 it sets the GPU voltage (0..10),
// in slot 6 the memory voltage (0..4, through the port-id transfer the table picks for slot 6).
class ControllerAt60 {
  public:
    enum class Register : std::uint8_t { VoltageStep = 0x01 };

    ControllerAt60(I2cBus& bus, std::size_t slot) : link_(bus), slot_(slot) {}
    ControllerAt60(GpuTable& table, GpuIndex gpu, std::size_t slot)
        : link_(table, gpu), slot_(slot) {}

    // The step clamped to the slot's range; -5 in a slot that is not 3 or 6.
    [[nodiscard]] DriverStatus WriteStep(int step);

  private:
    DeviceLink link_;
    std::size_t slot_;
};

// The controller at 0x10: answers register 0x62 in slot 5, takes the memory voltage in register
// 0x6F in slot 12 and the auxiliary value in register 0x7A in slot 13.
class ControllerAt10 {
  public:
    enum class Register : std::uint8_t {
        Presence = 0x62,
        MemoryVoltage = 0x6F,
        Auxiliary = 0x7A,
    };
    enum class AuxiliaryRange { Standard, Alternative };

    explicit ControllerAt10(I2cBus& bus) : link_(bus) {}
    ControllerAt10(GpuTable& table, GpuIndex gpu) : link_(table, gpu) {}

    // Slot 12: `step` clamped to 0..16.
    [[nodiscard]] DriverStatus WriteMemoryVoltage(int step);
    // Slot 13: `value` clamped to 64..104, or 80..130 when the card's status bit asks for it.
    [[nodiscard]] DriverStatus WriteAuxiliary(int value, AuxiliaryRange range);

  private:
    DeviceLink link_;
};

// The device at 0xD8 in slot 14: register 0x00 selects a page, the registers of a page hold
// 16-bit values sent low byte first.
class ControllerAtD8 {
  public:
    enum class Register : std::uint8_t {
        Page = 0x00,
        Operation = 0x01,      // page 0x70: 2 applies the level, 3 returns to the default
        OnOffConfig = 0x02,    // page 0x70
        Level = 0x06,          // page 0x70
        Reading = 0x12,        // page 0x60: the level × 5 in the low 12 bits
        WriteProtect = 0x18,   // page 0x32: 0x837D lets writes through
        Limits = 0x20,         // page 0x22
        RestoreStatus = 0x22,  // page 0x32: read after a restore
        Protection = 0x27,     // page 0x20: over-voltage protection bits
        Response = 0x3D,       // page 0x22
    };
    enum class Page : std::uint8_t {
        Protection = 0x20,
        Limits = 0x22,
        Unlock = 0x32,
        Telemetry = 0x60,
        Output = 0x70,
    };
    static constexpr std::size_t kSlot = kSlot14ControllerAtD8;
    static constexpr std::uint16_t kUnlockWord = 0x837D;
    static constexpr int kReadingPerLevel = 5;

    explicit ControllerAtD8(I2cBus& bus) : link_(bus) {}
    ControllerAtD8(GpuTable& table, GpuIndex gpu) : link_(table, gpu) {}

    // Each of these is one sequence: the page the device is on cannot be changed by another
    // thread between selecting it and using it.

    // The auxiliary control's value: the reading ÷ 5. -1 when the reading lies outside the
    // control's range 100..200, which no real level gives.
    [[nodiscard]] DriverStatus ReadLevel(int& level);
    // What a level write did: the first failure (or 0), and whether the over-voltage protection
    // bits could not be written back, in which case the output runs without its protection and
    // the caller must tell the user.
    struct LevelWrite {
        DriverStatus status = status::kOk;
        bool protectionLost = false;
    };
    // Unlocks, sets the protection and limit bits and applies `level` (clamped to 100..200).
    // The steps before the level go on after a failure; a failure while applying the level ends
    // the sequence.
    [[nodiscard]] LevelWrite WriteLevel(int level);
    // Returns the output to its default level, each write only after the one before succeeded,
    // and reads the restore status. Returns the first failure, or 0.
    [[nodiscard]] DriverStatus Restore();

  private:
    // The device's steps over the bus of one sequence.
    class Steps;

    DeviceLink link_;
};

}  // namespace orvexa

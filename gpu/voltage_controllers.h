// The on-card voltage controllers reached over I2C: one class per device protocol, each over the
// GPU table's I2C access with the slot it sits in, and the code range of every control they drive.
// Values are clamped to their control's range before they reach a device; a read that fails never
// turns into a value, and a read-modify-write whose read fails writes nothing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "gpu/gpu_table.h"
#include "platform/prompt.h"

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
    {2, VoltageControl::GpuVoltage, {44, 76}, std::nullopt},  // VID codes, levels 1 and 2
    {3, VoltageControl::GpuVoltage, {0, 10}, std::nullopt},
    {5, VoltageControl::GpuVoltage, {111, 143}, std::nullopt},  // range only: no write path
    {7, VoltageControl::GpuVoltage, {0, 25}, std::nullopt},
    {6, VoltageControl::MemoryVoltage, {0, 4}, std::nullopt},
    {12, VoltageControl::MemoryVoltage, {0, 16}, std::nullopt},  // when slot 6 is absent
    {13, VoltageControl::Auxiliary, {64, 104}, CodeRange{80, 130}},
    {14, VoltageControl::Auxiliary, {100, 200}, std::nullopt},  // the device at 0xD8
}};

// The control entry of a slot; empty for a slot that drives no voltage control.
std::optional<OnCardControl> OnCardControlOf(std::size_t slot);
// The slot whose controller sets the memory voltage: 6, else 12; empty with neither present.
std::optional<std::size_t> MemoryVoltageSlot(const GpuTable& table, GpuIndex gpu);

// The VID controller at 0xE0 in slot 2: four VID registers, the one in use selected by bits 4
// and 5 of register 0x1C; each of levels 1 and 2 writes its own VID register.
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
    static constexpr std::size_t kSlot = 2;

    VidController(GpuTable& table, GpuIndex gpu) : table_(table), gpu_(gpu) {}

    // The VID code of `millivolts`, clamped to 44..76 with bit 7 cleared, to the level's VID
    // register (set up from register 0x1C when not yet known). -5 for a level other than 1 or 2
    // or a voltage the VID table has no code for; -1 when the level's register stays unknown.
    DriverStatus WriteLevelVoltage(int level, double millivolts);

  private:
    GpuTable& table_;
    GpuIndex gpu_;
};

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
    static constexpr std::size_t kSlot = 7;
    static constexpr std::uint8_t kKey = 0x55;
    static constexpr std::uint8_t kTakeCodeBit = 0x08;

    LatchedVidController(GpuTable& table, GpuIndex gpu) : table_(table), gpu_(gpu) {}

    // `code` clamped to 0..25; stops at the first transfer that fails.
    DriverStatus WriteCode(int code);

  private:
    GpuTable& table_;
    GpuIndex gpu_;
};

// The controller at 0x60: one voltage step register. In slot 3 it sets the GPU voltage (0..10),
// in slot 6 the memory voltage (0..4, through the port-id transfer the table picks for slot 6).
class ControllerAt60 {
  public:
    enum class Register : std::uint8_t { VoltageStep = 0x01 };

    ControllerAt60(GpuTable& table, GpuIndex gpu, std::size_t slot)
        : table_(table), gpu_(gpu), slot_(slot) {}

    // The step clamped to the slot's range; -5 in a slot that is not 3 or 6.
    DriverStatus WriteStep(int step);

  private:
    GpuTable& table_;
    GpuIndex gpu_;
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

    ControllerAt10(GpuTable& table, GpuIndex gpu) : table_(table), gpu_(gpu) {}

    // Slot 12: `step` clamped to 0..16.
    DriverStatus WriteMemoryVoltage(int step);
    // Slot 13: `value` clamped to 64..104, or 80..130 when the card's status bit asks for it.
    DriverStatus WriteAuxiliary(int value, AuxiliaryRange range);

  private:
    GpuTable& table_;
    GpuIndex gpu_;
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
    static constexpr std::size_t kSlot = 14;
    static constexpr std::uint16_t kUnlockWord = 0x837D;
    static constexpr int kReadingPerLevel = 5;

    ControllerAtD8(GpuTable& table, GpuIndex gpu) : table_(table), gpu_(gpu) {}

    // The auxiliary control's value: the reading ÷ 5. -1 when the reading lies outside the
    // control's range 100..200, which no real level gives.
    DriverStatus ReadLevel(int& level);
    // Unlocks, sets the protection and limit bits and applies `level` (clamped to 100..200).
    // The steps before the level go on after a failure; a failure while applying the level ends
    // the sequence. A failed write of the protection bits shows "0VP error". Returns the first
    // failure, or 0.
    DriverStatus WriteLevel(int level, platform::Prompt& prompt);
    // Returns the output to its default level, each write only after the one before succeeded,
    // and reads the restore status. Returns the first failure, or 0.
    DriverStatus Restore();

  private:
    DriverStatus SelectPage(Page page);
    DriverStatus WriteByte(Register reg, std::uint8_t value);
    DriverStatus ReadWord(Register reg, std::uint16_t& value);
    DriverStatus WriteWord(Register reg, std::uint16_t value);
    // Selects the page, reads the word, ORs `set`, clears `clear` and writes it back.
    DriverStatus ChangeBits(Page page, Register reg, std::uint16_t set, std::uint16_t clear);
    DriverStatus Unlock();
    DriverStatus SetProtection(platform::Prompt& prompt);
    DriverStatus SetResponse();
    DriverStatus ApplyLevel(int level);

    GpuTable& table_;
    GpuIndex gpu_;
};

}  // namespace orvexa

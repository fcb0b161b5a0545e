// The slot-1 fan controller (at 0x5C): identifies itself with "sA" in registers 0x3D and 0x3E and
// keeps its fan mode in register 0x5C, its manual level in 0x30 (255 is 100 %) and the board's
// saved value in 0x38. On boards with the "-F" BIOS the controller moves that register base by
// one (0x5D, 0x31, 0x39). Some boards echo the fan tachometer in registers 0x28 and 0x29.
#pragma once

#include <cstdint>
#include <optional>

#include "gpu/devices/i2c_bus.h"
#include "gpu/devices/slots.h"
#include "gpu/gpu_record.h"

namespace orvexa {

class Slot1FanController {
  public:
    // Register numbers at register base 0; Level, SavedValue and Mode move with the base.
    enum class Register : std::uint8_t {
        TachEchoCount = 0x28,
        TachEchoHigh = 0x29,
        Level = 0x30,
        SavedValue = 0x38,  // bit 7 set when the board keeps one
        IdentityS = 0x3D,
        IdentityA = 0x3E,
        Mode = 0x5C,  // bits 5 to 7 all set: manual at the level register; bits 0 to 4 its own
        Unlock = 0x7B,
    };
    enum class RegisterBase : std::uint8_t { Standard = 0, MovedByOne = 1 };

    static constexpr std::size_t kSlot = kSlot1FanController;
    static constexpr std::uint8_t kAddress = 0x5C;
    static constexpr int kEchoCountTimesRpm = 5'400'000;

    Slot1FanController(I2cBus& bus, RegisterBase base) : link_(bus), base_(base) {}
    // The base follows the GPU's fan control kind ("-F": OnCardControllerF).
    Slot1FanController(GpuTable& table, GpuIndex gpu)
        : link_(table, gpu), base_(BaseOf(table.FanKind(gpu))) {}

    [[nodiscard]] static RegisterBase BaseOf(FanControlKind kind) {
        return kind == FanControlKind::OnCardControllerF ? RegisterBase::MovedByOne
                                                         : RegisterBase::Standard;
    }

    // The probe: "s" in register 0x3D and "A" in 0x3E.
    [[nodiscard]] bool Identifies();
    // Written once the controller is found: 0x55 to register 0x7B.
    [[nodiscard]] DriverStatus Unlock();

    // Manual mode at `percent` (0 to 100, else -5 before any transfer). With a saved value kept
    // by the board, the controller is first asked to show it. The mode is rewritten with bits 0
    // to 4 kept; a mode that could not be read is not written, and the level is written either
    // way. Returns the last failure.
    [[nodiscard]] DriverStatus SetManual(int percent, std::optional<std::uint8_t> savedValue);
    // The same at a level byte of the level register (255 is 100 %), for putting back exactly
    // the byte that was read.
    [[nodiscard]] DriverStatus SetManualLevel(std::uint8_t level,
                                              std::optional<std::uint8_t> savedValue);
    // Automatic mode: the saved value back, when the board keeps one, and the manual bits
    // cleared. Returns the last failure.
    [[nodiscard]] DriverStatus SetAutomatic(std::optional<std::uint8_t> savedValue);
    // Manual when the mode register reads 224 or more.
    [[nodiscard]] DriverStatus ReadManual(bool& manual);
    // The manual level as percent, truncated.
    [[nodiscard]] DriverStatus ReadLevelPercent(int& percent);
    // The level register's byte itself (255 is 100 %).
    [[nodiscard]] DriverStatus ReadLevel(std::uint8_t& level);
    // The echoed period; below 100 rpm is a standing fan (0). A zero count gives -1 (and rpm -1).
    [[nodiscard]] DriverStatus ReadEchoRpm(int& rpm);
    // Whether both echo registers hold something other than 0xFF, which a controller without a
    // tachometer never shows.
    [[nodiscard]] bool EchoAnswers();

    // Writing 0xFF to the saved-value register makes the controller show the value it keeps; it
    // needs a moment before ReadSavedValue. A value without bit 7 is no saved value.
    [[nodiscard]] DriverStatus RequestSavedValue();
    [[nodiscard]] DriverStatus ReadSavedValue(std::optional<std::uint8_t>& value);

  private:
    [[nodiscard]] std::uint8_t Moved(Register reg) const {
        return static_cast<std::uint8_t>(static_cast<std::uint8_t>(reg) +
                                         static_cast<std::uint8_t>(base_));
    }

    DeviceLink link_;
    RegisterBase base_;
};

}  // namespace orvexa

// The slot-1 fan controller (at 0x5C on port 2): identifies itself with "sA" in registers 0x3D and
// 0x3E and keeps its fan mode in register 0x5C, its manual level in 0x30 and the board's saved
// value in 0x38. On boards with the "-F" BIOS the controller moves that register base by one
// (0x5D, 0x31, 0x39). Some boards echo the fan tachometer in registers 0x28 and 0x29.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vdriver/i2c_device.h"
#include "vdriver/live_model.h"

namespace orvexa::vdriver {

class Slot1FanController final : public I2cDevice {
  public:
    static constexpr std::int64_t kDefaultSavedValue = 0xA6;
    // The tachometer echo is a period: count = 5,400,000 / rpm, at most 254.
    static constexpr long kRpmTimesCount = 5'400'000;
    static constexpr std::uint8_t kMaxTachCount = 254;
    static constexpr std::uint8_t kNoEcho = 0xFF;
    static constexpr std::uint8_t kReportSavedValue = 0xFF;  // written to the saved-value register

    struct Settings {
        std::uint8_t registerBase = 0;  // 1 on "-F" BIOS boards
        bool tachEcho = false;
        std::uint8_t savedValue = kDefaultSavedValue;
    };

    // Options: registerBase (0 or 1), tachEcho (0 or 1), savedValue (0 to 255, default 0xA6).
    static std::unique_ptr<I2cDevice> Make(const I2cDeviceDescription& description,
                                           const DeviceContext& context, std::string& error);

    Slot1FanController(const I2cDeviceDescription& description, LiveModel& model,
                       const Settings& settings);

  protected:
    std::uint8_t ReadRegister(std::uint8_t reg) override;
    void WriteRegister(std::uint8_t reg, std::uint8_t value) override;

  private:
    // Register numbers at register base 0; Mode, Level and SavedValue move with the base.
    enum class Register : std::uint8_t {
        TachEchoCount = 0x28,
        TachEchoHigh = 0x29,
        Level = 0x30,       // manual level, 255 is 100 %
        SavedValue = 0x38,  // the board's saved value, bit 7 set
        IdentityS = 0x3D,
        IdentityA = 0x3E,
        Mode = 0x5C,  // bits 5 to 7 all set: manual at the level register
    };
    static constexpr std::uint8_t kManualBits = 0xE0;

    [[nodiscard]] std::uint8_t Moved(Register reg) const {
        return static_cast<std::uint8_t>(static_cast<std::uint8_t>(reg) + settings_.registerBase);
    }
    [[nodiscard]] bool IsManual() const {
        return (registers_[Moved(Register::Mode)] & kManualBits) == kManualBits;
    }
    [[nodiscard]] std::uint8_t LevelFromFan() const;
    [[nodiscard]] std::uint8_t TachEchoCount() const;
    void DriveFan(bool wasManual);

    LiveModel& model_;
    Settings settings_;
};

}  // namespace orvexa::vdriver

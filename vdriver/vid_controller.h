// The VID controllers at 0xE0. The slot-2 controller (identity 0x0A in register 0x1A) has four
// VID registers, 0x15 to 0x18; bits 4 and 5 of register 0x1C select the one the GPU runs on.
// The slot-7 controller (identity 0x0C) runs on register 0x15 and takes a new code only through
// its latch: the code in register 0x18, the key 0x55 in register 0x1D, then bit 3 of register
// 0x19. A code is the VID table's: 450 + 12.5 × (code & 0x7F) millivolts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vdriver/i2c_device.h"

namespace orvexa::vdriver {

class VidController final : public I2cDevice {
  public:
    enum class Variant { SelectedRegister, Latched };

    // No options.
    static std::unique_ptr<I2cDevice> MakeSelected(const I2cDeviceDescription& description,
                                                   const DeviceContext& context,
                                                   std::string& error);
    static std::unique_ptr<I2cDevice> MakeLatched(const I2cDeviceDescription& description,
                                                  const DeviceContext& context, std::string& error);

    VidController(const I2cDeviceDescription& description, Variant variant);

    // The code the GPU runs on now, bit 7 left out.
    [[nodiscard]] std::uint8_t CodeInUse() const;
    [[nodiscard]] double MillivoltsInUse() const;

  protected:
    std::uint8_t ReadRegister(std::uint8_t reg) override;
    void WriteRegister(std::uint8_t reg, std::uint8_t value) override;

  private:
    enum class Register : std::uint8_t {
        Vid0 = 0x15,
        StagedCode = 0x18,    // latched variant; Vid3 of the other
        LatchControl = 0x19,  // latched variant: bit 3 takes the staged code
        Identity = 0x1A,
        VidSelect = 0x1C,  // bits 4 and 5
        LatchKey = 0x1D,   // latched variant: 0x55 opens the latch for one take
    };
    static constexpr std::uint8_t kKey = 0x55;
    static constexpr std::uint8_t kTakeCodeBit = 0x08;
    static constexpr std::uint8_t kCodeMask = 0x7F;

    static std::unique_ptr<I2cDevice> Make(const I2cDeviceDescription& description, Variant variant,
                                           std::string& error);
    [[nodiscard]] std::uint8_t RegisterInUse() const;
    void WriteLatch(std::uint8_t reg, std::uint8_t value);

    Variant variant_;
    bool latchOpen_ = false;
};

}  // namespace orvexa::vdriver

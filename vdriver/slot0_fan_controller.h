// The slot-0 fan controller (at 0x5C or 0x5A on port 2): a small microcontroller with its own
// temperature sensor and a fan driven at a tachometer target. It answers register 0x04 with its
// own address, which is how the program tells it from the slot-1 controller at the same address.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vdriver/i2c_device.h"
#include "vdriver/live_model.h"

namespace orvexa::vdriver {

class Slot0FanController final : public I2cDevice {
  public:
    // The sensor reads this much below the GPU before the offset register corrects it.
    static constexpr std::int64_t kDefaultSensorBiasC = 4;
    // Tachometer counts and rpm are inverse: rpm = 1,500,000 / count, for targets and readings.
    static constexpr double kRpmTimesCount = 1'500'000.0;

    // Options: sensorBiasC (-128 to 127, default 4).
    static std::unique_ptr<I2cDevice> Make(const I2cDeviceDescription& description,
                                           const DeviceContext& context, std::string& error);

    Slot0FanController(const I2cDeviceDescription& description, LiveModel& model, int sensorBiasC);

  protected:
    std::uint8_t ReadRegister(std::uint8_t reg) override;
    void WriteRegister(std::uint8_t reg, std::uint8_t value) override;

  private:
    enum class Register : std::uint8_t {
        Command = 0x01,            // bit 2: take a temperature sample
        OwnAddress = 0x04,         // reads the controller's bus address
        SensorTemperature = 0x14,  // the last sample, in degrees Celsius
        TachHigh = 0x16,           // the fan's tachometer count, high and low byte
        TachLow = 0x17,
        Control = 0x60,       // bit 0: manual, the fan runs at the target
        SensorOffset = 0x64,  // signed correction added to every sample
        TargetHigh = 0x74,    // manual target as a tachometer count, high and low byte
        TargetLow = 0x75,
    };
    static constexpr std::uint8_t kSampleBit = 0x04;
    static constexpr std::uint8_t kManualBit = 0x01;

    [[nodiscard]] std::uint8_t At(Register reg) const {
        return registers_[static_cast<std::uint8_t>(reg)];
    }
    [[nodiscard]] bool IsManual() const { return (At(Register::Control) & kManualBit) != 0; }
    [[nodiscard]] double ManualLevelPercent() const;
    [[nodiscard]] std::uint16_t TachCount() const;
    void TakeTemperatureSample();
    void DriveFan(bool wasManual);

    LiveModel& model_;
    int sensorBiasC_;
};

}  // namespace orvexa::vdriver

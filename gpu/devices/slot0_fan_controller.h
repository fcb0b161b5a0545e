// The slot-0 fan controller (at 0x5C or 0x5A): answers with its own address in register 0x04,
// drives the fan to a target speed in rpm, or by its own curve of four temperatures and five
// speed points, and carries the board's voltage monitor. It counts the fan's period, 1,500,000 /
// rpm, in 16 bits; a count of 0 would stop the fan.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "gpu/devices/i2c_bus.h"
#include "gpu/devices/slots.h"

namespace orvexa {

class Slot0FanController {
  public:
    enum class Register : std::uint8_t {
        Sample = 0x01,  // bit 2 takes a temperature sample into Temperature
        Config = 0x02,  // bits 6 and 7 are cleared at start-up
        AddressEcho = 0x04,
        RailB = 0x12,
        Board = 0x13,
        Temperature = 0x14,
        TachometerHigh = 0x16,
        TachometerLow = 0x17,
        RailA = 0x1F,    // read twice: the high, then the low part of one sample
        Control = 0x60,  // bit 0 manual; bit 1 cleared at start-up; bit 2 cleared on every write
        TemperatureOffset = 0x64,
        TargetHigh = 0x74,
        TargetLow = 0x75,
        FanSize = 0x92,            // bit 2: the small fan
        CurveTemperatures = 0xA0,  // to 0xA3
        CurveSpeeds = 0xA4,        // to 0xA8, the period count shifted right by 4
    };
    enum class FanSize { Small, Large };

    static constexpr std::size_t kSlot = kSlot0FanController;
    static constexpr std::array<std::uint8_t, 2> kAddresses{0x5C, 0x5A};
    static constexpr int kCountTimesRpm = 1'500'000;

    explicit Slot0FanController(I2cBus& bus) : link_(bus) {}
    Slot0FanController(GpuTable& table, GpuIndex gpu) : link_(table, gpu) {}

    // The probe, with the slot holding `address`: register 0x04 reads back the address.
    [[nodiscard]] bool Answers(std::uint8_t address);
    // Start-up: clears the two high bits of the configuration when set, and reads the fan size
    // (a fan whose size cannot be read counts as the large one).
    [[nodiscard]] FanSize SetUp();
    // Corrects the controller's sensor by the average gap to the GPU's own sensor over eight
    // samples, leaving out the largest and the smallest; needs three good samples. -1 with fewer.
    [[nodiscard]] DriverStatus CalibrateTemperature(
        const std::function<DriverStatus(int& celsius)>& gpuTemperature);
    // Start-up on a card whose fan this controller drives: clears bit 1 of the control register.
    [[nodiscard]] DriverStatus ClearStartUpControlBit();

    // Manual mode at `rpm` (above 0, else -5 before any transfer).
    [[nodiscard]] DriverStatus SetManualRpm(int rpm);
    // Automatic mode by the curve; every speed point must be above 0 (else -5 before any
    // transfer). Each register of the curve gets its own transfer and a failed one does not stop
    // the rest.
    [[nodiscard]] DriverStatus SetAutomatic(const std::array<std::uint8_t, 4>& temperaturesC,
                                            const std::array<int, 5>& speedsRpm);
    [[nodiscard]] DriverStatus ReadManual(bool& manual);
    // A zero count is a standing fan.
    [[nodiscard]] DriverStatus ReadTachometerRpm(int& rpm);
    // The manual target as the controller keeps it; a zero target gives -1 (and rpm -1).
    [[nodiscard]] DriverStatus ReadTargetRpm(int& rpm);
    // The target alone, for a caller that has just read the control register itself.
    [[nodiscard]] DriverStatus ReadTargetRegistersRpm(int& rpm);

    // The voltage monitor, in volts.
    [[nodiscard]] DriverStatus ReadBoardVolts(float& volts);
    [[nodiscard]] DriverStatus ReadRailAVolts(float& volts);
    [[nodiscard]] DriverStatus ReadRailBVolts(float& volts);

  private:
    DeviceLink link_;
};

}  // namespace orvexa

/*
 * Emulates the slot-0 fan controller on top of the register array it inherits from I2cDevice, and
 * links bus traffic to the card's LiveModel. Reads of the address and tachometer registers are
 * computed on every read; every other register returns its stored byte. Each write stores the byte
 * first. A Command write with the sample bit set takes a temperature sample, and a write to
 * Control or either target byte passes to DriveFan, which sets or clears the model's manual fan
 * level.
 */
#include "vdriver/slot0_fan_controller.h"

#include <algorithm>
#include <cmath>

#include "vdriver/device_options.h"

namespace orvexa::vdriver {

std::unique_ptr<I2cDevice> Slot0FanController::Make(const I2cDeviceDescription& description,
                                                    const DeviceContext& context,
                                                    std::string& error) {
    DeviceOptions options(description.options);
    // sensorBiasC defaults to 4 and must lie in -128 to 127. A problem with any option makes Make
    // return nullptr and puts the message in error.
    const auto sensorBiasC = options.Integer("sensorBiasC", kDefaultSensorBiasC, -128, 127);
    error = options.Problem();
    if (!error.empty()) {
        return nullptr;
    }
    return std::make_unique<Slot0FanController>(description, context.model,
                                                static_cast<int>(sensorBiasC));
}

Slot0FanController::Slot0FanController(const I2cDeviceDescription& description, LiveModel& model,
                                       int sensorBiasC)
    : I2cDevice(description), model_(model), sensorBiasC_(sensorBiasC) {
    // A description may start the controller in manual mode; the fan follows from the start.
    DriveFan(/*wasManual=*/false);
}

std::uint8_t Slot0FanController::ReadRegister(std::uint8_t reg) {
    switch (static_cast<Register>(reg)) {
        case Register::OwnAddress:
            return Address();
        case Register::TachHigh:
            // Each byte computes TachCount again from the model's current fan reading. For
            // example, a count of 1000 (0x03E8) reads as 0x03 here and 0xE8 in TachLow.
            return static_cast<std::uint8_t>(TachCount() >> 8);
        case Register::TachLow:
            return static_cast<std::uint8_t>(TachCount() & 0xFF);
        default:
            // Bytes written to OwnAddress, TachHigh or TachLow are stored, but reads of those
            // registers never return them.
            return registers_[reg];
    }
}

void Slot0FanController::WriteRegister(std::uint8_t reg, std::uint8_t value) {
    // This is captured before the store, so DriveFan can tell that the controller has just left
    // manual mode.
    const bool wasManual = IsManual();
    registers_[reg] = value;
    switch (static_cast<Register>(reg)) {
        case Register::Command:
            // The Command byte is kept exactly as written, sample bit included; the bit triggers
            // one sample per write.
            if ((value & kSampleBit) != 0) {
                TakeTemperatureSample();
            }
            break;
        case Register::Control:
        case Register::TargetHigh:
        case Register::TargetLow:
            DriveFan(wasManual);
            break;
        default:
            break;
    }
}

void Slot0FanController::TakeTemperatureSample() {
    const auto offset = static_cast<std::int8_t>(At(Register::SensorOffset));
    // The offset byte is read as signed. For example, a model temperature of 65.4 rounds to 65;
    // with the default bias of 4 and an offset byte of 0xFE (-2), the result is 59. Results below
    // 0 or above 255 are clamped.
    const long celsius = std::lround(model_.Value(Reading::TemperatureC)) - sensorBiasC_ + offset;
    registers_[static_cast<std::uint8_t>(Register::SensorTemperature)] =
        static_cast<std::uint8_t>(std::clamp(celsius, 0L, 255L));
}

double Slot0FanController::ManualLevelPercent() const {
    // For example, target bytes 0x0B and 0xB8 give a count of 3000.
    const unsigned target = At(Register::TargetHigh) << 8 | At(Register::TargetLow);
    const double maxRpm = model_.Thermal().maxFanRpm;
    if (target == 0 || maxRpm <= 0) {
        return 0;  // a zero target stops the fan
    }
    // For example, a count of 3000 is 1,500,000 / 3000 = 500 rpm, which is 25 % of a maxFanRpm of
    // 2000.
    return kRpmTimesCount / target / maxRpm * 100.0;
}

// Only a change of mode or, in manual mode, of the target moves the fan: leaving automatic mode
// alone keeps a level the driver's cooler interface set.
void Slot0FanController::DriveFan(bool wasManual) {
    if (IsManual()) {
        model_.SetManualFanLevel(ManualLevelPercent());
    } else if (wasManual) {
        model_.SetManualFanLevel(std::nullopt);
    }
}

std::uint16_t Slot0FanController::TachCount() const {
    const double rpm = model_.Value(Reading::FanRpm);
    // The reading is rounded, so anything below 0.5 rpm counts as a standing fan.
    if (std::lround(rpm) <= 0) {
        return 0;  // a standing fan gives no pulses
    }
    // For example, 1500 rpm gives 1000 counts. Below about 23 rpm the quotient would pass 65535,
    // so it is capped at 0xFFFF.
    return static_cast<std::uint16_t>(std::min(std::lround(kRpmTimesCount / rpm), 0xFFFFL));
}

}  // namespace orvexa::vdriver

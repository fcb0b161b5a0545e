#include "vdriver/slot1_fan_controller.h"

#include <algorithm>
#include <cmath>

#include "vdriver/device_options.h"

namespace orvexa::vdriver {

std::unique_ptr<I2cDevice> Slot1FanController::Make(const I2cDeviceDescription& description,
                                                    const DeviceContext& context,
                                                    std::string& error) {
    DeviceOptions options(description.options);
    Settings settings;
    settings.registerBase = static_cast<std::uint8_t>(options.Integer("registerBase", 0, 0, 1));
    settings.tachEcho = options.Integer("tachEcho", 0, 0, 1) != 0;
    settings.savedValue =
        static_cast<std::uint8_t>(options.Integer("savedValue", kDefaultSavedValue, 0, 255));
    error = options.Problem();
    if (!error.empty()) {
        return nullptr;
    }
    return std::make_unique<Slot1FanController>(description, context.model, settings);
}

Slot1FanController::Slot1FanController(const I2cDeviceDescription& description, LiveModel& model,
                                       const Settings& settings)
    : I2cDevice(description), model_(model), settings_(settings) {
    for (const auto& [reg, letter] :
         {std::pair{Register::IdentityS, 's'}, std::pair{Register::IdentityA, 'A'}}) {
        const auto number = static_cast<std::uint8_t>(reg);
        if (!description.describedRegisters.test(number)) {
            registers_[number] = static_cast<std::uint8_t>(letter);
        }
    }
    DriveFan(/*wasManual=*/false);
}

std::uint8_t Slot1FanController::ReadRegister(std::uint8_t reg) {
    if (reg == Moved(Register::Level) && !IsManual()) {
        return LevelFromFan();
    }
    if (reg == Moved(Register::SavedValue)) {
        return settings_.savedValue;
    }
    if (reg == static_cast<std::uint8_t>(Register::TachEchoCount)) {
        return settings_.tachEcho ? TachEchoCount() : kNoEcho;
    }
    if (reg == static_cast<std::uint8_t>(Register::TachEchoHigh)) {
        return settings_.tachEcho ? 0x00 : kNoEcho;
    }
    return registers_[reg];
}

void Slot1FanController::WriteRegister(std::uint8_t reg, std::uint8_t value) {
    // Writing 0xFF to the saved-value register only asks for the saved value; any other byte
    // becomes the new saved value.
    if (reg == Moved(Register::SavedValue)) {
        if (value != kReportSavedValue) {
            settings_.savedValue = value;
        }
        return;
    }
    const bool wasManual = IsManual();
    registers_[reg] = value;
    if (reg == Moved(Register::Mode) || reg == Moved(Register::Level)) {
        DriveFan(wasManual);
    }
}

std::uint8_t Slot1FanController::LevelFromFan() const {
    const long level = std::lround(model_.Value(Reading::FanLevelPercent) * 255.0 / 100.0);
    return static_cast<std::uint8_t>(std::clamp(level, 0L, 255L));
}

std::uint8_t Slot1FanController::TachEchoCount() const {
    const long rpm = std::lround(model_.Value(Reading::FanRpm));
    if (rpm <= 0) {
        return kMaxTachCount;  // a standing fan has the longest period
    }
    return static_cast<std::uint8_t>(std::min<long>(kMaxTachCount, kRpmTimesCount / rpm));
}

// Only a change of mode or, in manual mode, of the level moves the fan: the driver's cooler
// interface may hold the same fan at a level while this controller stays in automatic mode.
void Slot1FanController::DriveFan(bool wasManual) {
    if (IsManual()) {
        model_.SetManualFanLevel(registers_[Moved(Register::Level)] / 255.0 * 100.0);
    } else if (wasManual) {
        model_.SetManualFanLevel(std::nullopt);
    }
}

}  // namespace orvexa::vdriver

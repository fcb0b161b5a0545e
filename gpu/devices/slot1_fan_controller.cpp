/*
 * Drives the slot-1 fan controller over a DeviceLink. The level, saved-value and mode registers
 * are reached through Moved, which adds the register base; the identity, unlock and
 * tachometer-echo registers are used at fixed numbers. A mode change rewrites the mode register by
 * read-modify-write, keeping its low five bits. It runs together with any saved-value and level
 * writes through link_.Atomically, so the sequence cannot interleave with other threads.
 */
#include "gpu/devices/slot1_fan_controller.h"

#include <algorithm>

namespace orvexa {
namespace {

using Register = Slot1FanController::Register;

// Bits 5 to 7 set mean manual, and bits 0 to 4 belong to the controller. kManualFrom, 224, is
// 0xE0, so a mode of 224 or more has all three manual bits set.
constexpr std::uint8_t kManualBits = 0xE0;
constexpr std::uint8_t kControllerModeBits = 0x1F;
constexpr std::uint8_t kManualFrom = 224;
// Written to the saved-value register, this asks the controller to show its value. Bit 7 of what
// is read back marks a value as kept.
constexpr std::uint8_t kReportSavedValue = 0xFF;
constexpr std::uint8_t kSavedValueBit = 0x80;
constexpr std::uint8_t kUnlockKey = 0x55;
constexpr std::uint8_t kNoEcho = 0xFF;
constexpr int kSlowestEchoRpm = 100;
constexpr int kMaxPercent = 100;

I2cTarget Target() {
    return I2cTarget::Slot(Slot1FanController::kSlot);
}

DriverStatus LastFailure(DriverStatus current, DriverStatus next) {
    return next != status::kOk ? next : current;
}

// 100 % is 256.4 steps of the controller's 0..255 level, capped.
std::uint8_t LevelOf(int percent) {
    // For example, 50 % gives 5000 / 39 = 128, and 100 % gives 256, which is capped to 255.
    return static_cast<std::uint8_t>(std::min(255, percent * 100 / 39));
}

// Rewrites the mode register with bits 0 to 4 kept; a mode that could not be read is not
// written, so the controller's own bits are never replaced by guesses.
DriverStatus WriteMode(I2cBus& bus, std::uint8_t modeRegister, std::uint8_t manualBits) {
    std::uint8_t mode = 0;
    const DriverStatus read = bus.ReadByte(Target(), modeRegister, mode);
    if (read != status::kOk) {
        return read;
    }
    // For example, mode 0x0A with kManualBits becomes 0xEA; with 0, the same mode keeps 0x0A and
    // bits 5 to 7 are cleared.
    const auto kept = static_cast<std::uint8_t>(mode & kControllerModeBits);
    return bus.WriteByte(Target(), modeRegister, static_cast<std::uint8_t>(kept | manualBits));
}

}  // namespace

bool Slot1FanController::Identifies() {
    I2cBus& bus = link_.Bus();
    std::uint8_t s = 0;
    std::uint8_t a = 0;
    // Both bytes must read and match. A failed or wrong first byte skips the second read.
    return bus.ReadByte(Target(), static_cast<std::uint8_t>(Register::IdentityS), s) ==
               status::kOk &&
           s == 's' &&
           bus.ReadByte(Target(), static_cast<std::uint8_t>(Register::IdentityA), a) ==
               status::kOk &&
           a == 'A';
}

DriverStatus Slot1FanController::Unlock() {
    return link_.Bus().WriteByte(Target(), static_cast<std::uint8_t>(Register::Unlock), kUnlockKey);
}

DriverStatus Slot1FanController::SetManual(int percent, std::optional<std::uint8_t> savedValue) {
    if (percent < 0 || percent > kMaxPercent) {
        return status::kInvalidArgument;
    }
    return SetManualLevel(LevelOf(percent), savedValue);
}

DriverStatus Slot1FanController::SetManualLevel(std::uint8_t level,
                                                std::optional<std::uint8_t> savedValue) {
    // Register numbers are resolved before the lock is taken, e.g. Mode is 0x5D on the
    // moved-by-one base.
    const std::uint8_t savedRegister = Moved(Register::SavedValue);
    const std::uint8_t modeRegister = Moved(Register::Mode);
    const std::uint8_t levelRegister = Moved(Register::Level);
    return link_.Atomically([&](I2cBus& bus) {
        DriverStatus result = status::kOk;
        // With a saved value, the controller is first asked to show it; the value itself is not
        // written here.
        if (savedValue) {
            result = bus.WriteByte(Target(), savedRegister, kReportSavedValue);
        }
        // Each step runs even after an earlier failure, so the level is written whether or not the
        // mode could be read.
        result = LastFailure(result, WriteMode(bus, modeRegister, kManualBits));
        return LastFailure(result, bus.WriteByte(Target(), levelRegister, level));
    });
}

DriverStatus Slot1FanController::SetAutomatic(std::optional<std::uint8_t> savedValue) {
    const std::uint8_t savedRegister = Moved(Register::SavedValue);
    const std::uint8_t modeRegister = Moved(Register::Mode);
    return link_.Atomically([&](I2cBus& bus) {
        DriverStatus result = status::kOk;
        if (savedValue) {
            // The saved value goes back as it was read, bit 7 included, before the manual bits are
            // cleared.
            result = bus.WriteByte(Target(), savedRegister, *savedValue);
        }
        return LastFailure(result, WriteMode(bus, modeRegister, 0));
    });
}

DriverStatus Slot1FanController::ReadManual(bool& manual) {
    std::uint8_t mode = 0;
    const DriverStatus result = link_.Bus().ReadByte(Target(), Moved(Register::Mode), mode);
    if (result == status::kOk) {
        manual = mode >= kManualFrom;
    }
    return result;
}

DriverStatus Slot1FanController::ReadLevelPercent(int& percent) {
    std::uint8_t level = 0;
    const DriverStatus result = ReadLevel(level);
    if (result == status::kOk) {
        // For example, level 128 gives 12800 / 255 = 50 %, and 255 gives 100 %.
        percent = level * 100 / 255;
    }
    return result;
}

DriverStatus Slot1FanController::ReadLevel(std::uint8_t& level) {
    return link_.Bus().ReadByte(Target(), Moved(Register::Level), level);
}

// Register 0x29 is read with the count and carries nothing the speed needs.
DriverStatus Slot1FanController::ReadEchoRpm(int& rpm) {
    I2cBus& bus = link_.Bus();
    std::uint8_t count = 0;
    std::uint8_t unused = 0;
    DriverStatus result =
        bus.ReadByte(Target(), static_cast<std::uint8_t>(Register::TachEchoCount), count);
    if (result == status::kOk) {
        result = bus.ReadByte(Target(), static_cast<std::uint8_t>(Register::TachEchoHigh), unused);
    }
    if (result != status::kOk) {
        return result;
    }
    // A zero count cannot be divided, so it gives rpm -1 with kError. For example, count 200 gives
    // 5,400,000 / 200 = 27,000 rpm.
    if (count == 0) {
        rpm = -1;
        return status::kError;
    }
    const int read = kEchoCountTimesRpm / count;
    rpm = read < kSlowestEchoRpm ? 0 : read;
    return status::kOk;
}

bool Slot1FanController::EchoAnswers() {
    I2cBus& bus = link_.Bus();
    // Both start as 0xFF, and because of the short-circuit, either failed read already answers
    // false.
    std::uint8_t count = kNoEcho;
    std::uint8_t high = kNoEcho;
    return bus.ReadByte(Target(), static_cast<std::uint8_t>(Register::TachEchoCount), count) ==
               status::kOk &&
           bus.ReadByte(Target(), static_cast<std::uint8_t>(Register::TachEchoHigh), high) ==
               status::kOk &&
           count != kNoEcho && high != kNoEcho;
}

DriverStatus Slot1FanController::RequestSavedValue() {
    return link_.Bus().WriteByte(Target(), Moved(Register::SavedValue), kReportSavedValue);
}

DriverStatus Slot1FanController::ReadSavedValue(std::optional<std::uint8_t>& value) {
    std::uint8_t read = 0;
    const DriverStatus result = link_.Bus().ReadByte(Target(), Moved(Register::SavedValue), read);
    if (result == status::kOk) {
        // The whole byte is kept, bit 7 included. `value` is untouched when the read fails.
        value = (read & kSavedValueBit) != 0 ? std::optional<std::uint8_t>(read) : std::nullopt;
    }
    return result;
}

}  // namespace orvexa

/*
 * Drives the slot-0 fan controller over a DeviceLink by reading and rewriting its byte registers.
 * Local helpers turn a register name into a transfer to the slot's target, pair two reads into one
 * result, and rewrite the control register by read-modify-write. They also convert rpm to the
 * controller's period count and back through kCountTimesRpm. Steps that must not interleave with
 * other threads, namely the mode changes and the two-part rail A reading, run through
 * link_.Atomically. Single reads and start-up setup use the link's bus directly.
 */
#include "gpu/devices/slot0_fan_controller.h"

#include <algorithm>
#include <span>
#include <vector>

namespace orvexa {
namespace {

using Register = Slot0FanController::Register;

// Keeps bits 0 to 5. Any config of 64 or more has bit 6 or 7 set and is rewritten.
constexpr std::uint8_t kConfigKeptBits = 0x3F;
constexpr std::uint8_t kConfigClearedFrom = 64;
constexpr std::uint8_t kSmallFanBit = 0x04;
constexpr std::uint8_t kTakeSampleBit = 0x04;
constexpr std::uint8_t kStartUpControlBit = 0x02;
// 0xFB keeps all but bit 2. kAutomaticKeep, 0xFA, also drops bit 0, the manual bit, so automatic
// mode sets no bits.
constexpr std::uint8_t kManualKeep = 0xFB;
constexpr std::uint8_t kManualBit = 0x01;
constexpr std::uint8_t kAutomaticKeep = 0xFA;
constexpr int kMaxCount = 0xFFFF;
// A speed point is the period count shifted right by 4, e.g. count 1000 gives point 62.
constexpr int kSpeedPointShift = 4;
constexpr int kCalibrationSamples = 8;
constexpr int kFewestGoodSamples = 3;

// The monitor's scales: 8 mV a step behind a divider of 1.47 (board) or 6.55 (rails).
constexpr double kMonitorStepV = 0.008;
// Rail A's second read adds 2 mV a step to the first read's 8 mV steps.
constexpr double kRailALowStepV = 0.002;
constexpr double kBoardDivider = 1.47;
constexpr double kRailDivider = 6.55;

I2cTarget Target() {
    return I2cTarget::Slot(Slot0FanController::kSlot);
}

DriverStatus ReadByte(I2cBus& bus, Register reg, std::uint8_t& value) {
    return bus.ReadByte(Target(), static_cast<std::uint8_t>(reg), value);
}

DriverStatus WriteByte(I2cBus& bus, Register reg, std::uint8_t value) {
    return bus.WriteByte(Target(), static_cast<std::uint8_t>(reg), value);
}

// Reads `first`, then `second`, as two transfers; a failed first read skips the second. `high` and
// `low` change only when both succeed.
DriverStatus ReadPair(I2cBus& bus, Register first, Register second, int& high, int& low) {
    std::uint8_t a = 0;
    std::uint8_t b = 0;
    DriverStatus result = ReadByte(bus, first, a);
    if (result == status::kOk) {
        result = ReadByte(bus, second, b);
    }
    if (result == status::kOk) {
        high = a;
        low = b;
    }
    return result;
}

// Keeps the newest failure, so a run of writes reports the last one that went wrong, and kOk only
// when none did.
DriverStatus LastFailure(DriverStatus current, DriverStatus next) {
    return next != status::kOk ? next : current;
}

// Rewrites the control register with `keepMask` applied and `setBits` set; a control register
// that could not be read is not written.
DriverStatus WriteControl(I2cBus& bus, std::uint8_t keepMask, std::uint8_t setBits) {
    // The read keeps the controller's other bits. For example, control 0x07 under kManualKeep and
    // kManualBit gives 0x07 & 0xFB = 0x03, then | 0x01 stays 0x03.
    std::uint8_t control = 0;
    const DriverStatus read = ReadByte(bus, Register::Control, control);
    if (read != status::kOk) {
        return read;
    }
    return WriteByte(bus, Register::Control,
                     static_cast<std::uint8_t>((control & keepMask) | setBits));
}

// The fastest count is 1, the slowest what 16 bits hold.
int CountOf(int rpm) {
    // rpm must be above 0, which both callers check first. For example, 1500 rpm gives 1,500,000 /
    // 1500 = 1000, and 10 rpm gives 150,000, clamped to 65,535. Above 1,500,000 rpm the quotient
    // is 0 and is raised to 1.
    return std::clamp(Slot0FanController::kCountTimesRpm / rpm, 1, kMaxCount);
}

// A speed point is one byte: speeds too slow for it get the slowest point.
std::uint8_t SpeedPointOf(int rpm) {
    // For example, 10 rpm gives count 65,535 >> 4 = 4095, which is capped to 255.
    return static_cast<std::uint8_t>(std::min(0xFF, CountOf(rpm) >> kSpeedPointShift));
}

DriverStatus WriteRun(I2cBus& bus, Register first, std::span<const std::uint8_t> values) {
    DriverStatus result = status::kOk;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Each value goes to the next register up, e.g. CurveSpeeds runs from 0xA4 to 0xA8. Every
        // write is tried, even after a failure.
        const auto reg = static_cast<std::uint8_t>(static_cast<std::uint8_t>(first) + i);
        result = LastFailure(result, bus.WriteByte(Target(), reg, values[i]));
    }
    return result;
}

DriverStatus ReadScaled(I2cBus& bus, Register reg, double divider, float& volts) {
    std::uint8_t value = 0;
    const DriverStatus result = ReadByte(bus, reg, value);
    if (result == status::kOk) {
        // For example, a board reading of 100 gives 100 * 0.008 * 1.47 = 1.176 V. `volts` is
        // untouched on failure.
        volts = static_cast<float>(value * kMonitorStepV * divider);
    }
    return result;
}

}  // namespace

bool Slot0FanController::Answers(std::uint8_t address) {
    std::uint8_t echo = 0;
    // A failed read counts as no answer, whatever `echo` holds.
    return ReadByte(link_.Bus(), Register::AddressEcho, echo) == status::kOk && echo == address;
}

Slot0FanController::FanSize Slot0FanController::SetUp() {
    I2cBus& bus = link_.Bus();
    std::uint8_t config = 0;
    // Only a readable configuration with bit 6 or 7 set is rewritten, e.g. 0xC5 becomes 0x05. A
    // failed write is ignored.
    if (ReadByte(bus, Register::Config, config) == status::kOk && config >= kConfigClearedFrom) {
        IgnoreStatus(
            WriteByte(bus, Register::Config, static_cast<std::uint8_t>(config & kConfigKeptBits)),
            "the controller runs with the bits it has");
    }
    std::uint8_t size = 0;
    // A failed read falls through to Large, whatever `size` holds.
    const bool read = ReadByte(bus, Register::FanSize, size) == status::kOk;
    return read && (size & kSmallFanBit) != 0 ? FanSize::Small : FanSize::Large;
}

DriverStatus Slot0FanController::CalibrateTemperature(
    const std::function<DriverStatus(int& celsius)>& gpuTemperature) {
    I2cBus& bus = link_.Bus();
    // The old offset is needed to build the new one, so an unreadable offset stops calibration
    // before any sample is taken.
    std::uint8_t oldOffset = 0;
    if (const DriverStatus read = ReadByte(bus, Register::TemperatureOffset, oldOffset);
        read != status::kOk) {
        return read;
    }
    std::vector<int> gaps;
    for (int sample = 0; sample < kCalibrationSamples; ++sample) {
        int gpuC = 0;
        std::uint8_t sampleControl = 0;
        std::uint8_t controllerC = 0;
        // Each sample reads the GPU's sensor, sets bit 2 of Sample to take a controller sample,
        // then reads Temperature. && stops at the first failure, and that sample is dropped rather
        // than counted.
        const bool good =
            gpuTemperature(gpuC) == status::kOk &&
            ReadByte(bus, Register::Sample, sampleControl) == status::kOk &&
            WriteByte(bus, Register::Sample,
                      static_cast<std::uint8_t>(sampleControl | kTakeSampleBit)) == status::kOk &&
            ReadByte(bus, Register::Temperature, controllerC) == status::kOk;
        if (good) {
            gaps.push_back(gpuC - controllerC);
        }
    }
    // At least three gaps keep the divisor below at 1 or more.
    if (gaps.size() < static_cast<std::size_t>(kFewestGoodSamples)) {
        return status::kError;
    }
    const auto [smallest, largest] = std::minmax_element(gaps.begin(), gaps.end());
    int sum = 0;
    for (const int gap : gaps) {
        sum += gap;
    }
    // Trimmed mean with integer division: gaps {2, 3, 3, 4, 10} sum to 22; removing 2 and 10
    // leaves 10, and 10 / 3 gives 3.
    const int average = (sum - *smallest - *largest) / static_cast<int>(gaps.size() - 2);
    // The stored offset is read as a signed byte, so 0xFE counts as -2. With an average of 3, the
    // new offset is 1.
    const int offset = average + static_cast<std::int8_t>(oldOffset);
    // A negative offset is written as its two's-complement byte.
    return WriteByte(bus, Register::TemperatureOffset, static_cast<std::uint8_t>(offset));
}

DriverStatus Slot0FanController::ClearStartUpControlBit() {
    // The keep mask ~0x02 clears only bit 1 and sets nothing. When the link is built over a GPU,
    // the read and the write run under one lock hold.
    return link_.Atomically([](I2cBus& bus) {
        return WriteControl(bus, static_cast<std::uint8_t>(~kStartUpControlBit), 0);
    });
}

DriverStatus Slot0FanController::SetManualRpm(int rpm) {
    if (rpm <= 0) {
        return status::kInvalidArgument;  // no target stands for a standing fan
    }
    // The count is worked out before the lock is taken, so the lambda only transfers.
    const int count = CountOf(rpm);
    return link_.Atomically([count](I2cBus& bus) {
        // Sets the manual bit and clears bit 2 first; if that fails, the target registers are left
        // alone. For example, 1500 rpm writes count 1000 as high 0x03 and low 0xE8.
        const DriverStatus manual = WriteControl(bus, kManualKeep, kManualBit);
        if (manual != status::kOk) {
            return manual;
        }
        const DriverStatus high =
            WriteByte(bus, Register::TargetHigh, static_cast<std::uint8_t>(count >> 8));
        // A failed high byte does not stop the low byte. The low byte's failure, if any, is the
        // one returned.
        return LastFailure(
            high, WriteByte(bus, Register::TargetLow, static_cast<std::uint8_t>(count & 0xFF)));
    });
}

DriverStatus Slot0FanController::SetAutomatic(const std::array<std::uint8_t, 4>& temperaturesC,
                                              const std::array<int, 5>& speedsRpm) {
    // Every speed is checked before any point is worked out, so CountOf never divides by zero.
    if (std::any_of(speedsRpm.begin(), speedsRpm.end(), [](int rpm) { return rpm <= 0; })) {
        return status::kInvalidArgument;
    }
    std::array<std::uint8_t, 5> points{};
    std::transform(speedsRpm.begin(), speedsRpm.end(), points.begin(), SpeedPointOf);
    return link_.Atomically([&](I2cBus& bus) {
        // Clears bits 0 and 2. A failed control write leaves the curve as it was.
        const DriverStatus automatic = WriteControl(bus, kAutomaticKeep, 0);
        if (automatic != status::kOk) {
            return automatic;
        }
        const DriverStatus written = WriteRun(bus, Register::CurveTemperatures, temperaturesC);
        // Temperatures go to 0xA0 to 0xA3 and points to 0xA4 to 0xA8. Both runs are tried once the
        // mode is written.
        return LastFailure(written, WriteRun(bus, Register::CurveSpeeds, points));
    });
}

DriverStatus Slot0FanController::ReadManual(bool& manual) {
    std::uint8_t control = 0;
    const DriverStatus result = ReadByte(link_.Bus(), Register::Control, control);
    if (result == status::kOk) {
        // Bit 0 of Control is the manual flag. `manual` is untouched on failure.
        manual = (control & kManualBit) != 0;
    }
    return result;
}

DriverStatus Slot0FanController::ReadTachometerRpm(int& rpm) {
    int high = 0;
    int low = 0;
    const DriverStatus result =
        ReadPair(link_.Bus(), Register::TachometerHigh, Register::TachometerLow, high, low);
    if (result != status::kOk) {
        return result;
    }
    // For example, high 5 and low 220 give count 1500, which is 1000 rpm. A zero count reports 0
    // rpm with kOk.
    const int count = high * 256 + low;
    rpm = count == 0 ? 0 : kCountTimesRpm / count;
    return status::kOk;
}

// The control register is read ahead of the target; its value is not used.
DriverStatus Slot0FanController::ReadTargetRpm(int& rpm) {
    std::uint8_t control = 0;
    // A failed control read returns before the target is read.
    const DriverStatus result = ReadByte(link_.Bus(), Register::Control, control);
    if (result != status::kOk) {
        return result;
    }
    return ReadTargetRegistersRpm(rpm);
}

DriverStatus Slot0FanController::ReadTargetRegistersRpm(int& rpm) {
    int high = 0;
    int low = 0;
    const DriverStatus result =
        ReadPair(link_.Bus(), Register::TargetHigh, Register::TargetLow, high, low);
    if (result != status::kOk) {
        return result;
    }
    // For example, high 0x03 and low 0xE8 give count 1000, which is 1500 rpm. A zero count cannot
    // be divided, so it is reported as rpm -1 with kError.
    const int count = high * 256 + low;
    if (count == 0) {
        rpm = -1;
        return status::kError;
    }
    rpm = static_cast<std::uint16_t>(kCountTimesRpm / count);
    return status::kOk;
}

DriverStatus Slot0FanController::ReadBoardVolts(float& volts) {
    return ReadScaled(link_.Bus(), Register::Board, kBoardDivider, volts);
}

DriverStatus Slot0FanController::ReadRailAVolts(float& volts) {
    return link_.Atomically([&volts](I2cBus& bus) {
        int high = 0;
        int low = 0;
        // RailA is read twice, as one sample's high part and then its low part, so both reads run
        // under one lock hold. For example, high 100 and low 2 give (0.8 + 0.004) * 6.55 = 5.266
        // V.
        const DriverStatus result = ReadPair(bus, Register::RailA, Register::RailA, high, low);
        if (result == status::kOk) {
            volts =
                static_cast<float>((high * kMonitorStepV + low * kRailALowStepV) * kRailDivider);
        }
        return result;
    });
}

DriverStatus Slot0FanController::ReadRailBVolts(float& volts) {
    // Uses the same 8 mV step as the board, behind the rail divider of 6.55.
    return ReadScaled(link_.Bus(), Register::RailB, kRailDivider, volts);
}

}  // namespace orvexa

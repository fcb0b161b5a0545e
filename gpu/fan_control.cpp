#include "gpu/fan_control.h"

#include <algorithm>
#include <cstring>

#include "gpu/sensors.h"

namespace orvexa {
namespace {

constexpr std::size_t kSlot0 = 0;
constexpr std::size_t kSlot1 = 1;

// The "-F" controller: mode 0x5D, level 0x31, saved value 0x39.
constexpr std::uint8_t kModeRegisterF = 0x5D;
constexpr std::uint8_t kLevelRegisterF = 0x31;
constexpr std::uint8_t kSavedValueRegisterF = 0x39;
constexpr std::uint8_t kManualModeBits = 0xE0;

// The slot-0 controller: control register 0x60 (bit 0 manual), fan target 0x74/0x75 as
// 1,500,000 / rpm, automatic curve 0xA0..0xA3 (temperatures) and 0xA4..0xA8 (speed points).
constexpr std::uint8_t kSlot0Control = 0x60;
constexpr std::uint8_t kSlot0TargetHigh = 0x74;
constexpr std::uint8_t kSlot0TargetLow = 0x75;
constexpr std::uint8_t kSlot0CurveTemperatures = 0xA0;
constexpr std::uint8_t kSlot0CurveSpeeds = 0xA4;
constexpr int kSlot0CountPerRpm = 1'500'000;

DriverStatus LastFailure(DriverStatus current, DriverStatus next) {
    return next != status::kOk ? next : current;
}

// The first cooler whose level the driver lets the program set. The on-card controller needs a
// moment between its own traffic and the driver's cooler calls.
DriverStatus FindDriverCooler(GpuTable& table, GpuIndex gpu, std::uint32_t& cooler) {
    if (table.FanKind(gpu) == FanControlKind::OnCardController) {
        table.Sleeper().SleepFor(std::chrono::milliseconds(20));
    }
    CoolerSettings settings{};
    const DriverStatus read = ReadCoolerSettings(table, gpu, settings);
    if (read != status::kOk) {
        return read;
    }
    const int found = FirstControllableCooler(settings);
    if (found < 0) {
        return status::kNotSupported;
    }
    cooler = static_cast<std::uint32_t>(found);
    return status::kOk;
}

DriverStatus SetDriverCoolerLevel(GpuTable& table, GpuIndex gpu, int percent) {
    std::uint32_t cooler = 0;
    if (const DriverStatus found = FindDriverCooler(table, gpu, cooler); found != status::kOk) {
        return found;
    }
    CoolerLevels levels;
    std::memset(&levels, 0, sizeof(levels));
    levels.version = MakeStructVersion(sizeof(CoolerLevels), 1);
    levels.levels[0].level = static_cast<std::uint32_t>(std::clamp(percent, 0, 100));
    levels.levels[0].policy = kCoolerPolicyManual;
    const DriverStatus result =
        table.Api().SetCoolerLevels(table.Record(gpu).handle, cooler, &levels);
    table.Sleeper().SleepFor(std::chrono::milliseconds(10));
    return result;
}

DriverStatus SetOnCardControllerFLevel(GpuTable& table, GpuIndex gpu, int percent) {
    (void)SetDriverCoolerLevel(table, gpu, percent);  // the driver may not know this fan
    DriverStatus result = status::kOk;
    if (table.Record(gpu).identity.savedControllerValue.load() != -1) {
        result = LastFailure(result, table.WriteRegister(gpu, kSlot1, kSavedValueRegisterF, 0xFF));
    }
    std::uint8_t mode = 0;
    const DriverStatus readMode = table.ReadRegister(gpu, kSlot1, kModeRegisterF, mode);
    result = LastFailure(result, readMode);
    if (readMode == status::kOk) {
        result = LastFailure(
            result, table.WriteRegister(gpu, kSlot1, kModeRegisterF,
                                        static_cast<std::uint8_t>(mode | kManualModeBits)));
    }
    const int raw = std::min(255, static_cast<int>(std::clamp(percent, 0, 100) / 0.39));
    return LastFailure(
        result, table.WriteRegister(gpu, kSlot1, kLevelRegisterF, static_cast<std::uint8_t>(raw)));
}

DriverStatus WriteSlot0Control(GpuTable& table, GpuIndex gpu, std::uint8_t keepMask,
                               std::uint8_t setBits) {
    std::uint8_t control = 0;
    const DriverStatus read = table.ReadRegister(gpu, kSlot0, kSlot0Control, control);
    if (read != status::kOk) {
        return read;
    }
    return table.WriteRegister(gpu, kSlot0, kSlot0Control,
                               static_cast<std::uint8_t>((control & keepMask) | setBits));
}

DriverStatus SetSlot0Rpm(GpuTable& table, GpuIndex gpu, int rpm) {
    if (rpm <= 0) {
        return status::kInvalidArgument;  // no count stands for a stopped fan
    }
    DriverStatus result = WriteSlot0Control(table, gpu, 0xFB, 0x01);
    if (result != status::kOk) {
        return result;
    }
    const int count = std::min(0xFFFF, kSlot0CountPerRpm / rpm);
    result =
        table.WriteRegister(gpu, kSlot0, kSlot0TargetHigh, static_cast<std::uint8_t>(count >> 8));
    return LastFailure(result, table.WriteRegister(gpu, kSlot0, kSlot0TargetLow,
                                                   static_cast<std::uint8_t>(count)));
}

std::uint8_t Slot0SpeedPoint(int rpm) {
    return rpm > 0 ? static_cast<std::uint8_t>(std::min(0xFFFF, kSlot0CountPerRpm / rpm) >> 4)
                   : std::uint8_t{0xFF};
}

Slot0FanCurve RecordCurve(const GpuRecord& record) {
    Slot0FanCurve curve;
    curve.temperaturesC = {record.slot0LowTemperatureC, record.slot0HighTemperatureC, 0, 0};
    curve.speedsRpm = {record.fan.maximum, record.fan.stored, record.fan.minimum,
                       record.fan.minimum, record.fan.minimum};
    return curve;
}

DriverStatus SetSlot0Automatic(GpuTable& table, GpuIndex gpu, const Slot0FanCurve& curve) {
    DriverStatus result = WriteSlot0Control(table, gpu, 0xFA, 0x00);
    if (result != status::kOk) {
        return result;
    }
    const std::uint8_t tempReg[] = {kSlot0CurveTemperatures};
    result = table.I2cWrite(gpu, I2cTarget::Slot(kSlot0), tempReg, curve.temperaturesC);
    std::array<std::uint8_t, 5> points{};
    std::transform(curve.speedsRpm.begin(), curve.speedsRpm.end(), points.begin(), Slot0SpeedPoint);
    const std::uint8_t speedReg[] = {kSlot0CurveSpeeds};
    return LastFailure(result, table.I2cWrite(gpu, I2cTarget::Slot(kSlot0), speedReg, points));
}

DriverStatus RestoreDriverCooler(GpuTable& table, GpuIndex gpu) {
    std::uint32_t cooler = 0;
    if (const DriverStatus found = FindDriverCooler(table, gpu, cooler); found != status::kOk) {
        return found;
    }
    return table.Api().RestoreCoolerSettings(table.Record(gpu).handle, &cooler, 1);
}

DriverStatus SetOnCardControllerFAutomatic(GpuTable& table, GpuIndex gpu) {
    DriverStatus result = status::kOk;
    const std::int32_t saved = table.Record(gpu).identity.savedControllerValue.load();
    if (saved != -1) {
        result = table.WriteRegister(gpu, kSlot1, kSavedValueRegisterF,
                                     static_cast<std::uint8_t>(saved));
    }
    std::uint8_t mode = 0;
    const DriverStatus readMode = table.ReadRegister(gpu, kSlot1, kModeRegisterF, mode);
    if (readMode != status::kOk) {
        return readMode;
    }
    return LastFailure(result, table.WriteRegister(gpu, kSlot1, kModeRegisterF,
                                                   static_cast<std::uint8_t>(mode & 0x1F)));
}

}  // namespace

DriverStatus SetFanLevel(GpuTable& table, GpuIndex gpu, int level) {
    switch (table.FanKind(gpu)) {
        case FanControlKind::DriverCooler:
        case FanControlKind::OnCardController:
            return SetDriverCoolerLevel(table, gpu, level);
        case FanControlKind::OnCardControllerF:
            return SetOnCardControllerFLevel(table, gpu, level);
        case FanControlKind::Slot0Controller:
            return SetSlot0Rpm(table, gpu, level);
        default:
            return status::kNotSupported;
    }
}

DriverStatus SetFanAutomatic(GpuTable& table, GpuIndex gpu,
                             const std::optional<Slot0FanCurve>& curve) {
    switch (table.FanKind(gpu)) {
        case FanControlKind::DriverCooler:
        case FanControlKind::OnCardController:
            return RestoreDriverCooler(table, gpu);
        case FanControlKind::OnCardControllerF:
            return SetOnCardControllerFAutomatic(table, gpu);
        case FanControlKind::Slot0Controller:
            return SetSlot0Automatic(table, gpu, curve.value_or(RecordCurve(table.Record(gpu))));
        default:
            return status::kNotSupported;
    }
}

}  // namespace orvexa

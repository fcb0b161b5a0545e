// Fills the user settings of a GPU from the live hardware through the GPU layer.
#include <algorithm>

#include "gpu/clock_control.h"
#include "gpu/devices/vid_registers.h"
#include "gpu/devices/voltage_controllers.h"
#include "gpu/power_thermal.h"
#include "gpu/sensors.h"
#include "gpu/status.h"
#include "gpu/vid_table.h"
#include "settings/user_settings_writer.h"

namespace orvexa::settings {
namespace {

constexpr std::int32_t kKhzPerMhz = 1000;
// The driver's power target is in thousandths of a percent; dividing by this gives whole percent,
// truncated, so 87500 is saved as 87.
constexpr std::int32_t kPercentX1000 = 1000;

// The three conditions match the three sources LevelVoltage reads from, in the same order: the
// slot 2 VID controller, the slot 3 controller, the driver's voltage table.
bool QualifiesForVoltage(const GpuTable& table, GpuIndex gpu) {
    return table.SlotPresent(gpu, kSlot2VidController) ||
           table.SlotPresent(gpu, kSlot3Controller) || table.Flags(gpu).supportedCard;
}

// Level 1: the first entry of the table, or the second when the first holds 0; level 2: its own.
std::optional<std::int32_t> TableVoltageMv(const PstateVoltageTable& voltages, int level) {
    // The table's format picks which of the two voltage columns is read: format 4 reads the
    // second, every other format the first.
    const std::size_t slot = voltages.format == 4 ? 1 : 0;
    if (level == 1) {
        // levelCount is capped at kVoltageTableLevels, so a large count never indexes past the
        // array; a count of 0 gives no level 1 value.
        const std::uint32_t count =
            std::min<std::uint32_t>(voltages.levelCount, kVoltageTableLevels);
        if (count == 0) {
            return std::nullopt;
        }
        const std::uint32_t first = voltages.levels[0].voltageMv[slot];
        // Entries 900 and 950 give 900; entries 0 and 950 give 950; a single entry of 0 gives 0,
        // since there is no second entry to fall back to.
        if (first != 0 || count < 2) {
            return static_cast<std::int32_t>(first);
        }
        return static_cast<std::int32_t>(voltages.levels[1].voltageMv[slot]);
    }
    if (const auto mv = LevelVoltageMv(voltages, level)) {
        return static_cast<std::int32_t>(*mv);
    }
    return std::nullopt;
}

std::optional<std::int32_t> LevelVoltage(GpuTable& table, GpuIndex gpu, int level) {
    const GpuRecord& record = table.Record(gpu);
    // The first source that applies answers, and a failed register read ends the search with no
    // value. A slot 2 controller without a register for this level falls through to the next
    // source.
    if (table.SlotPresent(gpu, kSlot2VidController)) {
        if (const auto reg = record.vidRegisters.Of(level)) {
            std::uint8_t code = 0;
            if (table.ReadRegister(gpu, kSlot2VidController, *reg, code) != status::kOk) {
                return std::nullopt;
            }
            // Only the bits in kVidCodeMask carry the VID code; the other bits of the register
            // byte are dropped before conversion.
            return VidToWholeMillivolts(code & kVidCodeMask);
        }
    }
    if (table.SlotPresent(gpu, kSlot3Controller)) {
        std::uint8_t step = 0;
        if (table.ReadRegister(gpu, kSlot3Controller,
                               static_cast<std::uint8_t>(ControllerAt60::Register::VoltageStep),
                               step) != status::kOk) {
            return std::nullopt;
        }
        // The slot 3 controller's step number is returned as read, with no conversion.
        return step;
    }
    if (table.Flags(gpu).supportedCard) {
        PstateVoltageTable voltages{};
        if (ReadVoltageTable(table, gpu, voltages) == status::kOk) {
            return TableVoltageMv(voltages, level);
        }
    }
    return std::nullopt;
}

// A domain the level's table entry does not list reads as all zero.
std::optional<std::int32_t> DomainClock(const ClockReading& reading) {
    if (reading.currentKhz == 0 && reading.minKhz == 0 && reading.maxKhz == 0) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(reading.currentKhz);
}

void SnapshotLevels(GpuTable& table, GpuIndex gpu, GpuUserSettings& out) {
    const GpuRecord& record = table.Record(gpu);
    const bool voltage = QualifiesForVoltage(table, gpu);
    // Index i follows the file order, not the level number: slot i holds level kFileLevelOrder[i],
    // the same index the writer's kLevels uses.
    for (std::size_t i = 0; i < kFileLevelOrder.size(); ++i) {
        const int level = kFileLevelOrder[i];
        LevelUserSettings& values = out.levels[i];
        values.present = record.levelPresent[i];
        if (!values.present) {
            continue;
        }
        LevelClocks clocks;
        // A failed clock read leaves all three clocks empty, so the writer omits their keys while
        // the level's voltage can still be saved.
        if (ReadLevelClocks(table, gpu, level, clocks) == status::kOk) {
            values.graphicsClock = DomainClock(clocks.graphics);
            values.processorClock = DomainClock(clocks.processor);
            values.memoryClock = DomainClock(clocks.memory);
        }
        // Level 3 never gets a voltage reading.
        if (voltage && level != 3) {
            values.voltageMv = LevelVoltage(table, gpu, level);
        }
    }
}

void SnapshotFan(GpuTable& table, GpuIndex gpu, GpuUserSettings& out) {
    FanMode mode = FanMode::Automatic;
    // An unread mode or speed is stored as its kUnread marker instead of being left empty.
    out.fanWorkMode = ReadFanMode(table, gpu, mode) == status::kOk ? static_cast<std::int32_t>(mode)
                                                                   : kUnreadFanMode;
    int speed = 0;
    out.fanSpeed =
        ReadFanSpeed(table, gpu, FanUnit::Percent, speed) == status::kOk ? speed : kUnreadFanSpeed;
    if (table.SlotPresent(gpu, kSlot0FanController) && !table.SlotPresent(gpu, kSlot3Controller) &&
        table.FanKind(gpu) == FanControlKind::Slot0Controller) {
        // The GPU layer has no reading of the controller's alarm temperature yet.
        out.alarmTemperature = kUnreadAlarmTemperature;
    }
}

void SnapshotTargets(GpuTable& table, GpuIndex gpu, GpuUserSettings& out) {
    PerfStates20Info pstates{};
    if (ReadPstates20(table, gpu, pstates) == status::kOk) {
        const std::int32_t graphics = P0DeltaKhz(pstates, kClockDomainGraphics).value_or(0);
        const std::int32_t memory = P0DeltaKhz(pstates, kClockDomainMemory).value_or(0);
        // Integer division truncates toward zero: -1500 kHz is saved as -1 MHz and 2999 kHz as 2
        // MHz; a missing P0 delta is saved as 0.
        out.clockOffsetGraphicsMhz = graphics / kKhzPerMhz;
        out.clockOffsetMemoryMhz = memory / kKhzPerMhz;
    }
    std::uint32_t power = 0;
    if (ReadPowerTarget(table, gpu, kProgramPowerPolicy, power) == status::kOk) {
        out.powerTargetPercent = static_cast<std::int32_t>(power / kPercentX1000);
    }
    ThermalLimits thermal;
    if (ReadThermalLimits(table, gpu, kProgramThermalPolicy, thermal) == status::kOk) {
        // The float temperature is truncated to whole degrees, so 83.9 is saved as 83.
        out.temperatureTargetC = static_cast<std::int32_t>(thermal.currentC);
    }
}

void SnapshotCurve(GpuTable& table, GpuIndex gpu, GpuUserSettings& out) {
    // The curve control is read only when the curve info was read. The over-voltage read does not
    // depend on either. Both calls only update the table's curve state, which is read back below.
    if (ReadCurveInfo(table, gpu) == status::kOk) {
        IgnoreStatus(ReadCurveControl(table, gpu), "an unread curve leaves its offsets empty: 0");
    }
    IgnoreStatus(GetOverVoltagePercent(table, gpu), "an unread percent stays empty: 0");
    const ClockCurveState state = table.CurveStateOf(gpu);
    // The curve offsets stay in kHz, unlike the clock offsets above, and an unread offset is saved
    // as 0.
    out.curveOffsetGraphics = state.graphicsOffsetKhz.value_or(0);
    out.curveOffsetMemory = state.memoryOffsetKhz.value_or(0);
    out.overVoltagePercent = static_cast<std::int32_t>(state.overVoltagePercent.value_or(0));
}

}  // namespace

// Each part reads the hardware on its own, so a failed read affects only that part's fields.
GpuUserSettings SnapshotGpuUserSettings(GpuTable& table, std::uint8_t gpu) {
    GpuUserSettings out;
    out.deviceIdText = table.DeviceIdText(gpu);
    SnapshotLevels(table, gpu, out);
    SnapshotFan(table, gpu, out);
    SnapshotTargets(table, gpu, out);
    SnapshotCurve(table, gpu, out);
    return out;
}

bool WriteUserSettingsFromHardware(const std::filesystem::path& path, GpuTable& table,
                                   const SharedUserSettings& shared) {
    std::vector<GpuUserSettings> gpus;
    // Sections follow table order, so GPU index i becomes section i + 1, the number
    // ApplyUserSettings looks up.
    for (GpuIndex gpu = 0; gpu < table.Count(); ++gpu) {
        gpus.push_back(SnapshotGpuUserSettings(table, gpu));
    }
    return WriteUserSettingsFile(path, gpus, shared);
}

}  // namespace orvexa::settings

#include "settings/user_settings_reader.h"

#include <chrono>
#include <limits>
#include <string>
#include <string_view>

#include "gpu/clock_control.h"
#include "gpu/devices/vid_registers.h"
#include "gpu/devices/voltage_controllers.h"
#include "gpu/diagnostics.h"
#include "gpu/fan_control.h"
#include "gpu/gpu_voltage.h"
#include "gpu/perf_levels.h"
#include "gpu/power_thermal.h"
#include "gpu/sensors.h"
#include "gpu/status.h"
#include "settings/ini_parser.h"
#include "settings/user_settings_keys.h"

namespace orvexa::settings {
namespace {

// Restoring settings is best effort: a write the card refuses leaves its present value, and the
// restore goes on with the next one.
constexpr std::string_view kRefusedWriteKeepsTheCard =
    "the card keeps its value; the restore goes on";
// Without the curve description the point ranges stay empty and no point is written.
constexpr std::string_view kUnreadCurveSetsNoPoints = "no point ranges, no point writes";

constexpr std::int64_t kKhzPerMhz = 1000;
// The widest values the driver's units can carry: a clock offset in kHz and a power target in
// thousandths of a percent are 32-bit numbers, a temperature target a whole degree in a byte.
// The card's own limits are checked again by the operations that write them.
constexpr std::int64_t kMaxClockOffsetMhz = std::numeric_limits<std::int32_t>::max() / kKhzPerMhz;
constexpr std::int64_t kMaxPowerTargetPercent = std::numeric_limits<std::uint32_t>::max() / 1000;
constexpr std::int64_t kMaxTemperatureTargetC = 255;
constexpr std::int64_t kMaxOverVoltagePercent = 100;
constexpr std::int64_t kMaxByte = 255;
constexpr std::chrono::milliseconds kFanSettle{100};

// Section names and keys are the program's own ASCII names.
std::string AsciiText(std::u16string_view text) {
    std::string out;
    for (const char16_t c : text) {
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return out;
}

class Section {
  public:
    Section(const CIni& ini, std::u16string name) : ini_(ini), name_(std::move(name)) {}
    [[nodiscard]] std::optional<std::int32_t> Number(std::u16string_view key) const {
        std::int32_t value = 0;
        if (!ini_.GetNumber(name_, key, value)) {
            return std::nullopt;
        }
        return value;
    }
    // The number when it lies within lowest..highest, compared in 64 bits; a value outside is
    // named in a diagnostic line and counts as missing, so it never reaches the card wrapped.
    [[nodiscard]] std::optional<std::int32_t> InRange(std::u16string_view key, std::int64_t lowest,
                                                      std::int64_t highest) const {
        const std::optional<std::int32_t> value = Number(key);
        if (value && (*value < lowest || *value > highest)) {
            PrintDiagnostic("%s: %s=%d is out of range %lld to %lld; not applied\n",
                            AsciiText(name_).c_str(), AsciiText(key).c_str(), *value,
                            static_cast<long long>(lowest), static_cast<long long>(highest));
            return std::nullopt;
        }
        return value;
    }
    [[nodiscard]] std::optional<std::u16string> Text(std::u16string_view key) const {
        std::u16string value;
        if (!ini_.GetString(name_, key, value)) {
            return std::nullopt;
        }
        return value;
    }

  private:
    const CIni& ini_;
    std::u16string name_;
};

bool SameIdText(std::u16string_view stored, const std::string& id) {
    if (stored.size() != id.size()) {
        return false;
    }
    const auto lower = [](char16_t c) -> char16_t {
        return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
    };
    for (std::size_t i = 0; i < id.size(); ++i) {
        if (lower(stored[i]) != lower(static_cast<char16_t>(static_cast<unsigned char>(id[i])))) {
            return false;
        }
    }
    return true;
}

bool QualifiesForVoltage(const GpuTable& table, GpuIndex gpu) {
    return GpuVoltageDeviceOf(table, gpu) != GpuVoltageDevice::None;
}

void ApplyLevels(GpuTable& table, GpuIndex gpu, const Section& section, GpuSettingsRecord& record) {
    const GpuRecord& gpuRecord = table.Record(gpu);
    const bool voltage = QualifiesForVoltage(table, gpu);
    for (std::size_t i = 0; i < keys::kLevels.size(); ++i) {
        if (!gpuRecord.levelPresent[i]) {
            continue;
        }
        const keys::LevelKeys& names = keys::kLevels[i];
        record.graphicsClock[i] = section.Number(names.graphics).value_or(record.graphicsClock[i]);
        record.processorClock[i] =
            section.Number(names.processor).value_or(record.processorClock[i]);
        record.memoryClock[i] = section.Number(names.memory).value_or(record.memoryClock[i]);
        if (names.voltage.empty() || !voltage) {
            continue;
        }
        // Each voltage device checks the value in its own unit and refuses what it cannot take.
        const auto millivolts = section.Number(names.voltage);
        if (!millivolts) {
            continue;
        }
        const int level = kFileLevelOrder[i];
        (level == 1 ? record.level1VoltageMv : record.level2VoltageMv) = *millivolts;
        IgnoreStatus(SetGpuVoltage(table, gpu, GpuVoltageRequest::SettingsFile(level, *millivolts)),
                     "a voltage the card cannot take leaves the level as it was; the rest of the "
                     "section still applies");
    }
}

// Power and temperature targets, each only when the file holds it and the driver reads it.
void ApplyTargets(GpuTable& table, GpuIndex gpu, const RestoredControls& controls) {
    std::uint32_t current = 0;
    if (controls.powerTargetPercent &&
        ReadPowerTarget(table, gpu, kProgramPowerPolicy, current) == status::kOk) {
        // Checked against the policy's limits: a target of 0 never reaches the driver.
        IgnoreStatus(SetPowerTarget(table, gpu, kProgramPowerPolicy, *controls.powerTargetPercent),
                     kRefusedWriteKeepsTheCard);
    }
    ThermalLimits limits;
    if (controls.temperatureTargetC &&
        ReadThermalLimits(table, gpu, kProgramThermalPolicy, limits) == status::kOk) {
        IgnoreStatus(SetThermalTarget(table, gpu, kProgramThermalPolicy,
                                      static_cast<float>(*controls.temperatureTargetC)),
                     kRefusedWriteKeepsTheCard);
    }
}

void ReadProgramValues(const Section& section, RestoredUserSettings& restored) {
    SharedUserSettings& shared = restored.shared;
    shared.horizonValue = section.Number(keys::kHorizonValue).value_or(0);
    shared.verticalValue = section.Number(keys::kVerticalValue).value_or(0);
    RestoredControls& controls = restored.controls;
    controls.clockOffsetGraphicsMhz =
        section.InRange(keys::kClockOffsetGraphics, -kMaxClockOffsetMhz, kMaxClockOffsetMhz);
    controls.clockOffsetMemoryMhz =
        section.InRange(keys::kClockOffsetMemory, -kMaxClockOffsetMhz, kMaxClockOffsetMhz);
    controls.level2VoltageMv = section.Number(keys::kLevel2Voltage);
    controls.powerTargetPercent = section.InRange(keys::kPowerTarget, 0, kMaxPowerTargetPercent);
    controls.temperatureTargetC =
        section.InRange(keys::kTemperatureTarget, 0, kMaxTemperatureTargetC);
    controls.fanWorkMode = section.Number(keys::kFanWorkMode);
    controls.fanSpeed = section.Number(keys::kFanSpeed);
    for (std::size_t i = 0; i < keys::kPsmi.size(); ++i) {
        shared.psmi[i] = section.Number(keys::kPsmi[i]).value_or(0);
    }
    const auto byte = [&section](std::u16string_view key, std::int32_t fallback) {
        return static_cast<std::uint8_t>(section.InRange(key, 0, kMaxByte).value_or(fallback));
    };
    SharedUserSettings::Panel& panel = shared.panel;
    for (std::size_t i = 0; i < keys::kPanelTexts.size(); ++i) {
        panel.texts[i] =
            section.Text(keys::kPanelTexts[i]).value_or(u"").substr(0, kPanelTextCharacters);
    }
    panel.on = byte(keys::kPanelOnOff, kPanelOnValue) == kPanelOnValue;
    panel.command = byte(keys::kPanelCommand, SharedUserSettings::Panel{}.command);
    panel.fontAndScreen = byte(keys::kPanelFontAndScreen, 0);
    for (std::size_t i = 0; i < keys::kPanelIntegers.size(); ++i) {
        panel.integers[i] = byte(keys::kPanelIntegers[i], 0);
    }
}

// The file's lighting state; only the newest cards take it over.
SharedUserSettings::Lighting ReadLighting(const Section& section) {
    const auto byte = [&section](std::u16string_view key) {
        return static_cast<std::uint8_t>(section.InRange(key, 0, kMaxByte).value_or(0));
    };
    SharedUserSettings::Lighting lighting;
    lighting.mode = byte(keys::kLightingMode);
    lighting.red = byte(keys::kLightingRed);
    lighting.green = byte(keys::kLightingGreen);
    lighting.blue = byte(keys::kLightingBlue);
    for (std::size_t i = 0; i < keys::kLightingTimers.size(); ++i) {
        lighting.timers[i] = byte(keys::kLightingTimers[i]);
    }
    return lighting;
}

// Which lighting controller answers on the card's bus: the packet controller at 0x40 takes a
// write, the register controllers at 0x8A and 0x58 a read; nothing answering keeps what was known.
void ProbeLightingController(GpuTable& table, GpuIndex gpu, int& availability) {
    constexpr std::uint8_t kPort = 1;
    constexpr std::array<std::uint8_t, 1> kRegister{0x00};
    const std::array<std::uint8_t, 1> zero{0x00};
    if (table.I2cWrite(gpu, I2cTarget::Bus(kPort, kPacketLightingAddress), kRegister, zero) ==
        status::kOk) {
        availability = kPacketLightingController;
        return;
    }
    std::array<std::uint8_t, 1> answer{};
    if (table.I2cRead(gpu, I2cTarget::Bus(kPort, kRegisterLightingAddress), kRegister, answer) ==
        status::kOk) {
        availability = kRegisterLightingController;
    } else if (table.I2cRead(gpu, I2cTarget::Bus(kPort, kFiveModeLightingAddress), kRegister,
                             answer) == status::kOk) {
        availability = kFiveModeLightingController;
    }
}

// Every programmable point of a domain gets the same offset; fixed points refuse it themselves.
void SetDomainPoints(GpuTable& table, GpuIndex gpu,
                     const std::optional<ClockCurveState::PointRange>& points, std::int32_t kHz) {
    if (!points) {
        return;
    }
    for (std::uint32_t p = points->first; p <= points->last && p < kCurvePoints; ++p) {
        IgnoreStatus(SetCurvePointOffset(table, gpu, p, kHz), kRefusedWriteKeepsTheCard);
    }
}

// "GpuVF" and "MemVF" hold the curve offsets (the last programmable point of each domain), which
// these cards keep apart from the clock offsets of performance state P0 ("DyaGpuClock",
// "DyaMemClock", written by ApplyClockOffsets): the apply moves the P0 offsets, a curve edit the
// points, and both come back.
void ApplyOffsetClockCard(GpuTable& table, GpuIndex gpu, const Section& section,
                          RestoredUserSettings& restored) {
    ApplyTargets(table, gpu, restored.controls);
    const auto graphics = section.Number(keys::kCurveOffsetGraphics);
    const auto memory = section.Number(keys::kCurveOffsetMemory);
    if (graphics || memory) {
        // The domains' point ranges; each point write reads the curve again itself.
        IgnoreStatus(ReadCurveInfo(table, gpu), kUnreadCurveSetsNoPoints);
        const ClockCurveState curve = table.CurveStateOf(gpu);
        if (graphics) {
            SetDomainPoints(table, gpu, curve.graphicsPoints, *graphics);
        }
        if (memory) {
            SetDomainPoints(table, gpu, curve.memoryPoints, *memory);
        }
    }
    if (const auto percent =
            section.InRange(keys::kOverVoltagePercent, 0, kMaxOverVoltagePercent)) {
        IgnoreStatus(SetOverVoltagePercent(table, gpu, static_cast<std::uint32_t>(*percent)),
                     kRefusedWriteKeepsTheCard);
    }
    // The probe goes with the lighting state: a section without it leaves the bus alone.
    if (section.Number(keys::kLightingMode)) {
        ProbeLightingController(table, gpu, restored.lightingAvailability);
        restored.shared.lighting = ReadLighting(section);
    }
}

// The P0 clock offsets of boost-family and offset-clock cards; a value beyond the driver's 32 bits
// is none the card could take.
void ApplyClockOffsets(GpuTable& table, GpuIndex gpu, const RestoredControls& controls) {
    const auto inKhz = [](std::int32_t mhz) -> std::optional<std::int32_t> {
        const std::int64_t kHz = std::int64_t{mhz} * kKhzPerMhz;
        if (kHz < std::numeric_limits<std::int32_t>::min() ||
            kHz > std::numeric_limits<std::int32_t>::max()) {
            return std::nullopt;
        }
        return static_cast<std::int32_t>(kHz);
    };
    if (const auto kHz = inKhz(controls.clockOffsetGraphicsMhz.value_or(0));
        controls.clockOffsetGraphicsMhz && kHz) {
        IgnoreStatus(SetGraphicsClockOffset(table, gpu, *kHz), kRefusedWriteKeepsTheCard);
    }
    if (const auto kHz = inKhz(controls.clockOffsetMemoryMhz.value_or(0));
        controls.clockOffsetMemoryMhz && kHz) {
        IgnoreStatus(SetMemoryClockOffset(table, gpu, *kHz), kRefusedWriteKeepsTheCard);
    }
}

void ApplyFan(GpuTable& table, GpuIndex gpu, const Section& section, GpuSettingsRecord& record) {
    const auto mode = section.Number(keys::kFanWorkMode);
    if (!mode) {
        return;
    }
    record.fanMode = *mode;
    if (*mode == kAutomaticFanMode) {
        IgnoreStatus(SetFanAutomatic(table, gpu), kRefusedWriteKeepsTheCard);
        return;
    }
    const auto speed = section.Number(keys::kFanSpeed);
    FanLevelRange range;
    if (*mode != 2 || !speed || ReadFanLevelRange(table, gpu, range) != status::kOk) {
        return;
    }
    record.fanLevel = *speed;
    if (*speed >= range.minimum && *speed <= range.maximum &&
        SetFanLevel(table, gpu, *speed) == status::kOk) {
        table.Sleeper().SleepFor(kFanSettle);
    }
}

void ApplyGpu(GpuTable& table, GpuIndex gpu, const Section& section,
              RestoredUserSettings& restored) {
    GpuSettingsRecord& record = restored.records[gpu % kMaxGpus];
    ApplyLevels(table, gpu, section, record);
    ReadProgramValues(section, restored);
    const RestoredControls& controls = restored.controls;
    const ModelFlags flags = table.Flags(gpu);
    if (flags.AnyBoostFamily() || flags.offsetClock) {
        ApplyClockOffsets(table, gpu, controls);
    }
    if (flags.AnyBoostFamily()) {
        ApplyTargets(table, gpu, controls);
    }
    if (flags.offsetClock) {
        ApplyOffsetClockCard(table, gpu, section, restored);
    }
    ApplyFan(table, gpu, section, record);
    if (table.SlotPresent(gpu, kSlot0FanController) && !table.SlotPresent(gpu, kSlot3Controller)) {
        if (const auto alarm = section.Number(keys::kAlarmTemperature)) {
            record.alarmTemperature = *alarm;
        }
    }
}

std::u16string SectionName(std::size_t number) {
    std::u16string name(keys::kSectionPrefix);
    for (const char c : std::to_string(number)) {
        name.push_back(static_cast<char16_t>(c));
    }
    return name;
}

}  // namespace

bool ReadAndApplyUserSettings(const std::filesystem::path& path, GpuTable& table,
                              RestoredUserSettings& restored) {
    restored.shared.panel.on = true;
    restored.shared.panel.command = SharedUserSettings::Panel{}.command;
    CIni ini;
    if (!ini.Load(path)) {
        return false;
    }
    return ApplyUserSettings(ini, table, restored);
}

bool ApplyUserSettings(const CIni& ini, GpuTable& table, RestoredUserSettings& restored) {
    bool matched = false;
    for (GpuIndex gpu = 0; gpu < table.Count(); ++gpu) {
        const Section section(ini, SectionName(gpu + 1U));
        const auto id = section.Text(keys::kId);
        if (!id || !SameIdText(*id, table.DeviceIdText(gpu))) {
            continue;
        }
        matched = true;
        ApplyGpu(table, gpu, section, restored);
    }
    return matched;
}

std::optional<SharedUserSettings> ReadSharedUserSettings(const std::filesystem::path& path) {
    CIni ini;
    if (!ini.Load(path)) {
        return std::nullopt;
    }
    std::optional<SharedUserSettings> shared;
    for (std::size_t number = 1; number <= kMaxGpus; ++number) {
        const Section section(ini, SectionName(number));
        if (!section.Text(keys::kId)) {
            continue;
        }
        RestoredUserSettings restored;
        ReadProgramValues(section, restored);
        restored.shared.lighting = ReadLighting(section);
        shared = restored.shared;
    }
    return shared;
}

}  // namespace orvexa::settings

// The per-GPU user settings file "UserSettings.txt" (and, with another name, "Led.txt" and the
// profile files): one "[Gpu<n>]" section per GPU in table order, n counted from 1, its first line
// the GPU's "Id". The text is UTF-16 little-endian, opened by the byte-order mark FF FE, every
// line ended by CR LF, no terminating null.
//
// The writer takes plain values (GpuUserSettings per GPU, SharedUserSettings once), so it can be
// given any data; SnapshotGpuUserSettings fills a GPU's values from the live hardware through the
// GPU layer. A key whose value is empty is left out of the file.
//
// The keys are spelled once, in settings/user_settings_keys.h, for the writer and the reader.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace orvexa {
class GpuTable;
}

namespace orvexa::settings {

inline constexpr const char* kUserSettingsFileName = "UserSettings.txt";
inline constexpr const char* kLightingSettingsFileName = "Led.txt";

// The fan mode written when the fan mode cannot be read, and the fan level and alarm temperature
// written when theirs cannot.
inline constexpr std::int32_t kUnreadFanMode = 255;
inline constexpr std::int32_t kUnreadFanSpeed = 40;
inline constexpr std::int32_t kUnreadAlarmTemperature = 90;
inline constexpr std::int32_t kAutomaticFanMode = 1;
// "LCM_OnOff" holds this while the panel is on, 0 while it is off.
inline constexpr std::int32_t kPanelOnValue = 10;

// One performance level: absent levels write nothing; an absent clock domain or a voltage that
// the voltage rule does not give writes nothing for that key.
struct LevelUserSettings {
    bool present = false;
    std::optional<std::int32_t> graphicsClock;
    std::optional<std::int32_t> processorClock;
    std::optional<std::int32_t> memoryClock;
    std::optional<std::int32_t> voltageMv;  // kept for levels 1 and 2 only
};

// The levels in the order the file holds them.
inline constexpr std::array<int, 3> kFileLevelOrder{1, 3, 2};

struct GpuUserSettings {
    std::string deviceIdText;  // four lower-case hex digits, "1b82"
    // Levels 1, 3 and 2, in that order (kFileLevelOrder).
    std::array<LevelUserSettings, 3> levels{};
    std::int32_t fanWorkMode = kUnreadFanMode;  // 1 automatic, 2 manual
    std::int32_t fanSpeed = kUnreadFanSpeed;    // written only when the mode is not automatic
    std::optional<std::int32_t> alarmTemperature;
    std::optional<std::int32_t> clockOffsetGraphicsMhz;  // "DyaGpuClock"
    std::optional<std::int32_t> clockOffsetMemoryMhz;    // "DyaMemClock"
    std::optional<std::int32_t> powerTargetPercent;
    std::optional<std::int32_t> temperatureTargetC;
    std::int32_t curveOffsetGraphics = 0;  // "GpuVF", kHz
    std::int32_t curveOffsetMemory = 0;    // "MemVF", kHz
    std::int32_t overVoltagePercent = 0;   // "PercentOV"
};

// Program-wide values that every section repeats.
struct SharedUserSettings {
    std::int32_t horizonValue = 0;
    std::int32_t verticalValue = 0;
    std::array<std::int32_t, 5> psmi{};  // 3.3 V, 5 V, 12 V, fan 1, fan 2
    struct Lighting {
        std::uint8_t mode = 0;
        std::uint8_t red = 0;
        std::uint8_t green = 0;
        std::uint8_t blue = 0;
        std::array<std::uint8_t, 3> timers{};
    } lighting;
    struct Panel {
        bool on = true;  // written as 10, off as 0
        std::uint8_t command = 162;
        std::uint8_t fontAndScreen = 0;
        std::array<std::u16string, 5> texts;
        std::array<std::int32_t, 3> integers{};
    } panel;
};

// The whole file text: the byte-order mark, then every section, as UTF-16LE bytes.
[[nodiscard]] std::string UserSettingsFileBytes(std::span<const GpuUserSettings> gpus,
                                                const SharedUserSettings& shared);

// Asked just before the new file replaces the old one; false abandons the write (tests stand in
// a full disk or a crash with it).
using CommitGate = std::function<bool()>;

// Writes the file atomically: the previous file stays whole unless the new one is complete.
// False when it cannot be written; then nothing has changed.
[[nodiscard]] bool WriteUserSettingsFile(const std::filesystem::path& path,
                                         std::span<const GpuUserSettings> gpus,
                                         const SharedUserSettings& shared,
                                         const CommitGate& gate = {});

// A GPU's values read from the hardware through the GPU layer: the level clocks and voltages, the
// fan, the clock offsets, the power and temperature targets and the curve state (refreshed first).
[[nodiscard]] GpuUserSettings SnapshotGpuUserSettings(GpuTable& table, std::uint8_t gpu);

// Every GPU of the table, then the file.
[[nodiscard]] bool WriteUserSettingsFromHardware(const std::filesystem::path& path, GpuTable& table,
                                                 const SharedUserSettings& shared);

}  // namespace orvexa::settings

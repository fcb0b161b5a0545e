// Reads a user settings file written by WriteUserSettingsFile and applies it to the GPUs: section
// "[Gpu<n>]" belongs to GPU n - 1 only, and only when its "Id" is that GPU's device id text
// (compared without regard to case). Only what a section holds is applied: a missing key never
// turns into a 0 written to the hardware.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "gpu/gpu_record.h"
#include "settings/user_settings_writer.h"

namespace orvexa::settings {

// What the file held for one GPU; zero where it held nothing.
struct GpuSettingsRecord {
    std::array<std::int32_t, 3> graphicsClock{};  // levels 1, 3, 2
    std::array<std::int32_t, 3> processorClock{};
    std::array<std::int32_t, 3> memoryClock{};
    std::int32_t fanMode = 0;
    std::int32_t fanLevel = 0;
    std::int32_t alarmTemperature = 0;
    std::int32_t level1VoltageMv = 0;
    std::int32_t level2VoltageMv = 0;
};

// Program-wide values the profile loading shows in the controls; the last matching section's.
struct RestoredControls {
    std::optional<std::int32_t> clockOffsetGraphicsMhz;
    std::optional<std::int32_t> clockOffsetMemoryMhz;
    std::optional<std::int32_t> level2VoltageMv;
    std::optional<std::int32_t> powerTargetPercent;
    std::optional<std::int32_t> temperatureTargetC;
    std::optional<std::int32_t> fanWorkMode;
    std::optional<std::int32_t> fanSpeed;
};

// Which lighting controller a card carries, as the lighting uses it: 0 none known, 1 the packet
// controller at 0x40, 2 the register controller at 0x8A, 3 the five-mode controller at 0x58.
inline constexpr int kPacketLightingController = 1;
inline constexpr int kRegisterLightingController = 2;
inline constexpr int kFiveModeLightingController = 3;
inline constexpr std::uint8_t kPacketLightingAddress = 0x40;
inline constexpr std::uint8_t kRegisterLightingAddress = 0x8A;
inline constexpr std::uint8_t kFiveModeLightingAddress = 0x58;

struct RestoredUserSettings {
    std::array<GpuSettingsRecord, kMaxGpus> records{};
    RestoredControls controls;
    // Horizon and vertical values, "Psmi" values, lighting and panel state; the panel keeps its
    // defaults (on, command 162) when no section sets it.
    SharedUserSettings shared;
    // Found by the probe of the newest cards; a card where no controller answers keeps it.
    int lightingAvailability = 0;
};

// Panel texts keep this many characters.
inline constexpr std::size_t kPanelTextCharacters = 50;

// True when at least one section matched a GPU; false when the file cannot be loaded or nothing
// matched.
[[nodiscard]] bool ReadAndApplyUserSettings(const std::filesystem::path& path, GpuTable& table,
                                            RestoredUserSettings& restored);

class CIni;
// The same for a file already loaded.
[[nodiscard]] bool ApplyUserSettings(const CIni& ini, GpuTable& table,
                                     RestoredUserSettings& restored);

// The program-wide values (lighting, panel, horizon, vertical and "Psmi" values) of the file's last
// section, applying nothing: what a save keeps when its writer does not own those values. Empty
// when the file cannot be loaded or holds no section.
[[nodiscard]] std::optional<SharedUserSettings> ReadSharedUserSettings(
    const std::filesystem::path& path);

}  // namespace orvexa::settings

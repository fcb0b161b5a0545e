// Profiles: user settings files kept under other names. The ten slot buttons load
// "Profile/<n>.ini" from the program folder; the profile dialog saves and loads any file. A
// profile is written and read exactly like "UserSettings.txt", so loading one changes the
// hardware at once, and what it restored comes back as data for the main window's controls.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "settings/user_settings_reader.h"

namespace orvexa::platform {
class Prompt;
}

namespace orvexa::settings {

inline constexpr std::u16string_view kLoadSlotFailedText =
    u"Load the settings failed, Please save your settings before load .";
inline constexpr int kProfileSlots = 10;

// "<program folder>/Profile".
[[nodiscard]] std::filesystem::path ProfileFolder(const std::filesystem::path& programFolder);
// Creates the profile folder when it is missing; an existing one is fine.
bool EnsureProfileFolder(const std::filesystem::path& programFolder);
// "<program folder>/Profile/<slot>.ini" for the slots 0 to 9; nothing for another number.
[[nodiscard]] std::optional<std::filesystem::path> SlotProfilePath(
    const std::filesystem::path& programFolder, int slot);

// Writes the live state of every GPU to `file`, creating the profile folder first as the save
// dialog does. False when the file cannot be written; then the previous file is untouched.
[[nodiscard]] bool SaveProfile(const std::filesystem::path& programFolder,
                               const std::filesystem::path& file, GpuTable& table,
                               const SharedUserSettings& shared);

// Reads and applies `file`; on success waits the 100 ms the hardware needs to settle before the
// controls read it back. A file that cannot be read applies nothing and tells nobody.
[[nodiscard]] bool LoadProfile(const std::filesystem::path& file, GpuTable& table,
                               RestoredUserSettings& restored);

// Loads slot `slot`; a missing slot file, or one with no section for the present GPUs, shows
// kLoadSlotFailedText and changes nothing.
[[nodiscard]] bool LoadSlotProfile(const std::filesystem::path& programFolder, int slot,
                                   GpuTable& table, platform::Prompt& prompt,
                                   RestoredUserSettings& restored);

}  // namespace orvexa::settings

/*
 * Maps the ten profile slots to files in the program folder's Profile folder and passes saving and
 * loading to the user settings writer and reader. A slot load goes through SlotProfilePath and
 * then LoadProfile, which applies the file and waits before returning, so the controls read back
 * hardware that has settled. Any failure on that path shows the same single message.
 */
#include "settings/profiles.h"

#include <chrono>
#include <string>
#include <system_error>

#include "gpu/gpu_table.h"
#include "platform/prompt.h"

namespace orvexa::settings {
namespace {

// Waited only after a successful load; a failed read returns at once.
constexpr std::chrono::milliseconds kSettleAfterLoad{100};

}  // namespace

std::filesystem::path ProfileFolder(const std::filesystem::path& programFolder) {
    return programFolder / "Profile";
}

bool EnsureProfileFolder(const std::filesystem::path& programFolder) {
    std::error_code error;
    std::filesystem::create_directories(ProfileFolder(programFolder), error);
    // Success means the folder exists afterwards, so an existing folder counts as success. The
    // error code keeps both calls from throwing.
    return std::filesystem::is_directory(ProfileFolder(programFolder), error);
}

std::optional<std::filesystem::path> SlotProfilePath(const std::filesystem::path& programFolder,
                                                     int slot) {
    // Example: slot 3 gives Profile/3.ini, while slot 10 or -1 gives nothing, which
    // LoadSlotProfile reports as a failed load.
    if (slot < 0 || slot >= kProfileSlots) {
        return std::nullopt;
    }
    return ProfileFolder(programFolder) / (std::to_string(slot) + ".ini");
}

bool SaveProfile(const std::filesystem::path& programFolder, const std::filesystem::path& file,
                 GpuTable& table, const SharedUserSettings& shared) {
    // A file inside a folder that could not be made fails in the write just after; a file
    // elsewhere does not need the folder.
    static_cast<void>(EnsureProfileFolder(programFolder));
    return WriteUserSettingsFromHardware(file, table, shared);
}

bool LoadProfile(const std::filesystem::path& file, GpuTable& table,
                 RestoredUserSettings& restored) {
    if (!ReadAndApplyUserSettings(file, table, restored)) {
        return false;
    }
    table.Sleeper().SleepFor(kSettleAfterLoad);
    return true;
}

bool LoadSlotProfile(const std::filesystem::path& programFolder, int slot, GpuTable& table,
                     platform::Prompt& prompt, RestoredUserSettings& restored) {
    const auto file = SlotProfilePath(programFolder, slot);
    if (!file || !LoadProfile(*file, table, restored)) {
        prompt.Message(kLoadSlotFailedText, platform::PromptIcon::None);
        return false;
    }
    return true;
}

}  // namespace orvexa::settings

// "UserSettings.txt" as the window program keeps it: written from the cards' live state when the
// program hides or quits with the option "RestoreUserSettings" set, deleted when it is clear. The
// lighting and panel values the cards cannot be asked for come from what the pages last set.
#pragma once

#include <filesystem>
#include <mutex>

#include "app/main_dialog_logic.h"
#include "gpu/gpu_table.h"
#include "settings/user_settings_writer.h"

namespace orvexa {

inline constexpr const char* kUserSettingsFileName = "UserSettings.txt";

class UserSettingsFile {
  public:
    UserSettingsFile(std::filesystem::path path, GpuTable& table,
                     const settings::SharedUserSettings& shared);

    // Safe from the settings worker and the interface thread alike. A write replaces the file
    // atomically; a delete leaves anything that is not a regular file (or a link) alone and then
    // fails.
    [[nodiscard]] bool Keep(SettingsFileAction action);

    // The pages hand over the lighting and panel state they set.
    void SetShared(const settings::SharedUserSettings& shared);

  private:
    std::filesystem::path path_;
    GpuTable& table_;
    std::mutex mutex_;
    settings::SharedUserSettings shared_;
};

}  // namespace orvexa

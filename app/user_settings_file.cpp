/*
 * Keeps the settings file behind one mutex, so Keep and SetShared never interleave across threads.
 * A write passes the path, the GPU table and the last shared state to the settings writer; any
 * other action deletes the file.
 */
#include "app/user_settings_file.h"

#include <system_error>
#include <utility>

namespace orvexa {

UserSettingsFile::UserSettingsFile(std::filesystem::path path, GpuTable& table,
                                   const settings::SharedUserSettings& shared)
    : path_(std::move(path)), table_(table), shared_(shared) {}

bool UserSettingsFile::Keep(SettingsFileAction action) {
    std::scoped_lock lock(mutex_);
    if (action == SettingsFileAction::Write) {
        return settings::WriteUserSettingsFromHardware(path_, table_, shared_);
    }
    std::error_code error;
    // symlink_status looks at a link itself, not at its target, so remove deletes only the link.
    // If the status cannot be read, the type is not regular, symlink or not_found, and the call
    // returns false.
    const std::filesystem::file_status status = std::filesystem::symlink_status(path_, error);
    // A missing file counts as already deleted.
    if (status.type() == std::filesystem::file_type::not_found) {
        return true;
    }
    if (status.type() != std::filesystem::file_type::regular &&
        status.type() != std::filesystem::file_type::symlink) {
        return false;
    }
    return std::filesystem::remove(path_, error) && !error;
}

void UserSettingsFile::SetShared(const settings::SharedUserSettings& shared) {
    std::scoped_lock lock(mutex_);
    shared_ = shared;
}

}  // namespace orvexa

// The run-at-logon entry: the program's path and a run-mode name, written when the user picks a
// startup choice that runs the program, read back into the startup choice, deleted for "Do not
// run" and when a start from logon fails and the user does not want another try.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/autostart.h"

namespace orvexa {

// Nothing is written for a mode without a name (0 and 1); false then, and when the write fails.
[[nodiscard]] bool WriteRunAtLogonEntry(platform::AutostartEntry& entry,
                                        const std::filesystem::path& program, std::int32_t mode);

// Takes the text after the entry's last blank as a run mode into `startupChoice` and returns true.
// False, with the choice unchanged, when there is no entry, or its text has no blank or only a
// blank as its first character.
[[nodiscard]] bool ReadRunAtLogonEntry(const platform::AutostartEntry& entry,
                                       std::int32_t& startupChoice);

// The mode part of an entry's text, by the same rule; exposed for the command's own text.
[[nodiscard]] bool RunModeOfEntryText(std::string_view text, std::int32_t& mode);

}  // namespace orvexa

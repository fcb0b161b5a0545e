/*
 * Converts between the run-at-logon entry and a run mode. Writing stores the program path with the
 * mode's name; reading parses the text after the entry's last blank.
 */
#include "app/run_at_logon.h"

#include <optional>
#include <string>

#include "app/run_mode.h"

namespace orvexa {

bool WriteRunAtLogonEntry(platform::AutostartEntry& entry, const std::filesystem::path& program,
                          std::int32_t mode) {
    const std::optional<std::string_view> name = NameOfRunMode(mode);
    // The write is only tried for modes that have a name, so modes 0 and 1 never reach the entry.
    return name.has_value() && entry.Write(program, *name);
}

bool RunModeOfEntryText(std::string_view text, std::int32_t& mode) {
    const std::size_t blank = text.rfind(' ');
    // A text whose only blank opens it names no program before the mode.
    if (blank == std::string_view::npos || blank == 0) {
        return false;
    }
    mode = ParseRunMode(text.substr(blank + 1));
    return true;
}

bool ReadRunAtLogonEntry(const platform::AutostartEntry& entry, std::int32_t& startupChoice) {
    const std::optional<std::string> text = entry.ReadExecLine();
    return text.has_value() && RunModeOfEntryText(*text, startupChoice);
}

}  // namespace orvexa

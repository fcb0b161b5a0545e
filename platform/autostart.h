// The run-at-logon entry: the program and the run mode it is started with when the user logs on.
// On Linux an XDG autostart file, which every desktop that follows the freedesktop.org
// autostart rules starts at logon.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvexa::platform {

class AutostartEntry {
  public:
    virtual ~AutostartEntry() = default;
    // Writes the entry that starts `program` with the one `argument`, replacing any earlier one in
    // one step (a crash leaves the old entry or the new one). False when it could not be written,
    // when something other than a regular file is in its place, or when the program path or the
    // argument holds a character a launcher cannot be given (a line break, a control character).
    [[nodiscard]] virtual bool Write(const std::filesystem::path& program,
                                     std::string_view argument) = 0;
    // The Exec line's value as written: the program path, in double quotes when it holds a blank
    // or another character the launcher's command line reserves, a blank and the argument. None
    // when the entry is missing, unreadable, not a regular file or has no Exec line.
    [[nodiscard]] virtual std::optional<std::string> ReadExecLine() const = 0;
    // True when no entry remains (also when there was none).
    virtual bool Delete() = 0;
};

// The entry "<configHome>/autostart/orvexa.desktop"; the folder is created when it is missing.
[[nodiscard]] std::unique_ptr<AutostartEntry> MakeXdgAutostartEntry(
    const std::filesystem::path& configHome);

// $XDG_CONFIG_HOME when it is set to an absolute path, else ~/.config.
[[nodiscard]] std::filesystem::path DefaultConfigHome();

}  // namespace orvexa::platform

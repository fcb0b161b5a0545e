// The run-at-logon entry as an XDG autostart file. The Exec value follows the desktop entry
// rules: an argument with a reserved character is written in double quotes with the quote, the
// backtick, the dollar and the backslash escaped; then every backslash is doubled again for the
// file's own string escapes, and a literal percent sign is written twice (not a field code).
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/autostart.h"
#include "platform/regular_file.h"

namespace orvexa::platform {
namespace {

namespace fs = std::filesystem;

constexpr const char* kEntryFileName = "orvexa.desktop";
constexpr const char* kGroup = "[Desktop Entry]";
// An autostart entry is a few lines; anything much larger is not ours.
constexpr std::size_t kEntryLimit = std::size_t{64} * 1024;

bool HasControlCharacter(std::string_view text) {
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        if (code < 0x20 || code == 0x7F) {
            return true;
        }
    }
    return false;
}

bool NeedsQuotes(std::string_view argument) {
    return argument.empty() ||
           argument.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string_view::npos;
}

std::string ExecArgument(std::string_view argument) {
    std::string quoted;
    if (NeedsQuotes(argument)) {
        quoted += '"';
        for (const char c : argument) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') {
                quoted += '\\';
            }
            quoted += c;
        }
        quoted += '"';
    } else {
        quoted = argument;
    }
    std::string escaped;
    for (const char c : quoted) {
        if (c == '\\' || c == '%') {
            escaped += c;
        }
        escaped += c;
    }
    return escaped;
}

std::string Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// The value of the first Exec key in the "[Desktop Entry]" group; other groups (desktop actions)
// may have Exec keys of their own.
std::optional<std::string> ExecValue(std::string_view text) {
    bool inEntryGroup = false;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string line = Trimmed(text.substr(at, end - at));
        at = end + 1;
        if (!line.empty() && line.front() == '[') {
            inEntryGroup = line == kGroup;
            continue;
        }
        const std::size_t equals = line.find('=');
        if (inEntryGroup && equals != std::string::npos &&
            Trimmed(std::string_view(line).substr(0, equals)) == "Exec") {
            return Trimmed(std::string_view(line).substr(equals + 1));
        }
    }
    return std::nullopt;
}

bool WriteAll(int descriptor, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t step = ::write(descriptor, text.data() + written, text.size() - written);
        if (step < 0 && errno == EINTR) {
            continue;
        }
        if (step <= 0) {
            return false;
        }
        written += static_cast<std::size_t>(step);
    }
    return true;
}

// Written beside the entry under a name no desktop reads (it does not end in ".desktop"),
// flushed and renamed over it.
bool ReplaceAtomically(const fs::path& file, const std::string& text) {
    std::string temporary = (file.parent_path() / ".orvexa.desktop.XXXXXX").string();
    const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    const bool written =
        WriteAll(descriptor, text) && ::fchmod(descriptor, 0644) == 0 && ::fsync(descriptor) == 0;
    const bool closed = ::close(descriptor) == 0;
    std::error_code error;
    if (written && closed) {
        fs::rename(temporary, file, error);
        if (!error) {
            return true;
        }
    }
    fs::remove(temporary, error);
    return false;
}

class XdgAutostartEntry final : public AutostartEntry {
  public:
    explicit XdgAutostartEntry(const fs::path& configHome)
        : file_(configHome / "autostart" / kEntryFileName) {}

    bool Write(const fs::path& program, std::string_view argument) override {
        const std::string programText = program.string();
        if (programText.empty() || HasControlCharacter(programText) ||
            HasControlCharacter(argument)) {
            return false;
        }
        std::error_code error;
        fs::create_directories(file_.parent_path(), error);
        if (error || !MayReplaceWithFile(file_)) {
            return false;
        }
        std::string exec = ExecArgument(programText);
        if (!argument.empty()) {
            exec += ' ' + ExecArgument(argument);
        }
        const std::string text = std::string(kGroup) +
                                 "\nType=Application\nName=Orvexa\nExec=" + exec +
                                 "\nTerminal=false\n";
        return ReplaceAtomically(file_, text);
    }

    std::optional<std::string> ReadExecLine() const override {
        const RegularFileContent content = ReadRegularFile(file_, kEntryLimit);
        if (content.error != FileReadError::None) {
            return std::nullopt;
        }
        const auto* bytes = reinterpret_cast<const char*>(content.bytes.data());
        return ExecValue(std::string_view(bytes, content.bytes.size()));
    }

    bool Delete() override {
        if (::unlink(file_.c_str()) == 0) {
            return true;
        }
        return errno == ENOENT;
    }

  private:
    fs::path file_;
};

}  // namespace

std::unique_ptr<AutostartEntry> MakeXdgAutostartEntry(const fs::path& configHome) {
    return std::make_unique<XdgAutostartEntry>(configHome);
}

fs::path DefaultConfigHome() {
    const char* configured = std::getenv("XDG_CONFIG_HOME");
    if (configured != nullptr && fs::path(configured).is_absolute()) {
        return configured;
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') {
        return fs::path(home) / ".config";
    }
    // Not thread-safe, but start-up asks this once, before any thread runs.
    const passwd* account = ::getpwuid(::getuid());
    if (account != nullptr && account->pw_dir != nullptr) {
        return fs::path(account->pw_dir) / ".config";
    }
    return {};
}

}  // namespace orvexa::platform

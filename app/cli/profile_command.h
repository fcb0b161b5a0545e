// `orvexactl save [FILE | --slot N]`, `orvexactl load [FILE]` and `orvexactl slot N`: the user
// settings file and the profiles from the command line. Without FILE they use
// "UserSettings.txt" in the program folder, the file the program itself restores at start; slots
// are the program's "Profile/<n>.ini", so a slot saved here is what its button loads.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <span>
#include <string_view>

namespace orvexa {
class GpuTable;
namespace platform {
class Prompt;
}
}  // namespace orvexa

namespace orvexa::cli {

inline constexpr std::string_view kProfileUsage =
    "       orvexactl save [FILE | --slot N]\n"
    "       orvexactl load [FILE]\n"
    "       orvexactl slot N\n";

struct ProfileRequest {
    enum class Action { Save, Load, LoadSlot };
    Action action = Action::Save;
    std::optional<std::filesystem::path> file;  // the default file when empty
    std::optional<int> slot;
};

// `arguments` start with the command name; empty for a command line that is not one of these.
[[nodiscard]] std::optional<ProfileRequest> ParseProfileRequest(
    std::span<const std::string_view> arguments);

// 0 done; 1 the file could not be written, or nothing could be loaded.
int RunProfileRequest(const ProfileRequest& request, GpuTable& table,
                      const std::filesystem::path& programFolder, platform::Prompt& prompt,
                      std::ostream& out);

}  // namespace orvexa::cli

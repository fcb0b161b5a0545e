// What `orvexactl --help`, `orvexactl help` and `orvexactl help COMMAND` print: every command with
// its options, the exit codes and the environment variables the program reads.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvexa::cli {

// The whole help: usage, every command, exit codes, environment.
[[nodiscard]] std::string FullHelp();

// One command's help, or nothing for a name that is no command.
[[nodiscard]] std::optional<std::string> CommandHelp(std::string_view command);

// Whether `name` is one of orvexactl's commands.
[[nodiscard]] bool IsCommand(std::string_view name);

}  // namespace orvexa::cli

// The one-line reason a command line was refused, naming the argument at fault
// ("--ov-percent 101: over-voltage percent must be 0 to 100"), for the commands whose parsers
// only say yes or no.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace orvexa::cli {

// `arguments` start with the command name ("apply" or "restore").
[[nodiscard]] std::string ExplainTuningArguments(std::span<const std::string_view> arguments);

// `arguments` start with the command name ("save", "load" or "slot").
[[nodiscard]] std::string ExplainProfileArguments(std::span<const std::string_view> arguments);

}  // namespace orvexa::cli

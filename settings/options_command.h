// `orvexactl options [NAME [VALUE]]`: lists every registry option with the value the program
// would use, shows one option's value, or sets one within its range. The program reads most
// options once at start, so a change made here takes effect at its next start.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace orvexa::settings {

inline constexpr int kOptionsExitOk = 0;
inline constexpr int kOptionsExitFailure = 1;  // the registry could not be written
inline constexpr int kOptionsExitUsage = 2;    // unknown option, bad value, too many arguments

inline constexpr std::string_view kOptionsUsage = "usage: orvexactl options [NAME [VALUE]]\n";

struct OptionsCommandResult {
    std::string output;  // for standard output
    std::string error;   // for standard error
    int exitCode = kOptionsExitOk;
};

// `arguments` are those after "options". Names are matched without regard to case.
OptionsCommandResult RunOptionsCommand(platform::Registry& registry,
                                       std::span<const std::string_view> arguments);

}  // namespace orvexa::settings

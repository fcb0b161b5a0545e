// The run mode of a process: how it was started, from the text after the program's name on its
// command line. The run-at-logon entry writes one of the four names; a start by hand gives 0.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace orvexa {

inline constexpr std::int32_t kRunModeByHand = 0;
inline constexpr std::int32_t kRunModeDoNotRun =
    1;  // a startup choice only, never on a command line
inline constexpr std::int32_t kRunModeNormal = 2;
inline constexpr std::int32_t kRunModeMinimize = 3;
inline constexpr std::int32_t kRunModeSysTray = 4;
inline constexpr std::int32_t kRunModeOnlyApplySettings = 5;

struct RunModeName {
    std::string_view name;
    std::int32_t mode;
};

inline constexpr std::array<RunModeName, 4> kRunModeNames{{
    {"Normal", kRunModeNormal},
    {"Minimize", kRunModeMinimize},
    {"SysTray", kRunModeSysTray},
    {"OnlyApplySettings", kRunModeOnlyApplySettings},
}};

// The mode whose name equals the whole text, compared without regard to case; 0 for any other
// text, so "SysTray now" is a start by hand.
[[nodiscard]] std::int32_t ParseRunMode(std::string_view text);

// The name a run-at-logon entry carries for the mode; none for 0 and 1.
[[nodiscard]] std::optional<std::string_view> NameOfRunMode(std::int32_t mode);

}  // namespace orvexa

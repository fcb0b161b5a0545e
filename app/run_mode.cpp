/*
 * Maps between the command line's mode text and run-mode numbers in both directions, using the
 * kRunModeNames table.
 */
#include "app/run_mode.h"

#include <algorithm>

namespace orvexa {
namespace {

// Lowers ASCII only, so the result needs no locale; bytes outside A to Z are compared as they are.
char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualWithoutCase(std::string_view a, std::string_view b) {
    // Lengths are compared first, so std::equal never reads past b; "systray" matches "SysTray"
    // and gives 4.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return LowerAscii(x) == LowerAscii(y);
           });
}

}  // namespace

std::int32_t ParseRunMode(std::string_view text) {
    for (const RunModeName& entry : kRunModeNames) {
        if (EqualWithoutCase(text, entry.name)) {
            return entry.mode;
        }
    }
    // Empty text, from a start with no arguments, also ends here as a start by hand.
    return kRunModeByHand;
}

std::optional<std::string_view> NameOfRunMode(std::int32_t mode) {
    for (const RunModeName& entry : kRunModeNames) {
        if (entry.mode == mode) {
            return entry.name;
        }
    }
    return std::nullopt;
}

}  // namespace orvexa

// The catalogue entries the program's code shows, by name: each entry's number is kept here once,
// so no caller carries a number of its own. The texts themselves are the catalogue table's rows.
#pragma once

#include <cstdint>

namespace orvexa {

enum class Entry : std::int32_t {
    AppName = 0,  // also the caption of every message box
    HardwareInitFailed = 2,
    HardwareSettingsApplied = 6,
    OverclockingApplyFailed = 7,
    UnsupportedSystem = 53,
    ApplyCanceled = 59,
    ApplyConfirmation = 60,
    OriginalPassword = 125,  // the old password's label
    PleaseInputPassword = 129,
    PasswordError = 130,
    PasswordsDiffer = 131,
    CoreVoltageConfirmation = 185,
};

// The entry's row in the catalogue table.
constexpr std::int32_t EntryNumber(Entry entry) {
    return static_cast<std::int32_t>(entry);
}

}  // namespace orvexa

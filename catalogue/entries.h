// The catalogue entries the program's code shows, by name: each entry's number is kept here once,
// so no caller carries a number of its own. The texts themselves are the catalogue table's rows.
#pragma once

#include <cstdint>

namespace orvexa {

enum class Entry : std::int32_t {
    AppName = 0,  // also the caption of every message box
    HardwareInitFailed = 2,
    AddFontFailed = 3,
    GpuTemperatureTooHigh = 5,  // the alarm dialog's and the power-off warning's text
    HardwareSettingsApplied = 6,
    OverclockingApplyFailed = 7,
    About = 13,  // the tray menu's item
    UnsupportedSystem = 53,
    ApplyCanceled = 59,
    ApplyConfirmation = 60,
    StartedByOtherUser = 61,
    MainWindowItem = 69,  // the tray menu's items
    QuitItem = 70,
    InitFailedRunAtNextReboot = 77,
    OriginalPassword = 125,  // the old password's label
    PleaseInputPassword = 129,
    PasswordError = 130,
    PasswordsDiffer = 131,
    CoreVoltageConfirmation = 185,
    CheckForUpdate = 197,
};

// The entry's row in the catalogue table.
constexpr std::int32_t EntryNumber(Entry entry) {
    return static_cast<std::int32_t>(entry);
}

}  // namespace orvexa

// What pressing OK in the settings dialog saves, as a function of the dialog's values: the dialog
// reads its controls into SettingsDialogValues, calls SaveSettingsDialog and carries out the
// result (chart intervals, the second display hook, the run-at-logon entry).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/registry.h"
#include "settings/registry_options.h"

namespace orvexa::settings {

// A drop list with nothing selected.
inline constexpr int kNoSelection = -1;

// The dialog's controls, named by what they stand for, with their control ids.
struct SettingsDialogValues {
    bool restoreUserSettings = false;  // 1287
    bool autoUpdate = false;           // 1297
    bool hdmiAutoSet = false;          // 1298
    bool fanTempSet = false;           // 1010
    bool osdClockShow = false;         // 1330
    bool osdTempShow = false;          // 1331
    bool osdFanSpeedShow = false;      // 1332
    bool osdFramerateShow = false;     // 1333
    bool customMode = false;           // 1014
    bool silentMode = false;           // 1018
    bool performanceMode = false;      // 1019
    bool fanSpeedTest = false;         // 1055
    // The custom mode's lists: selection indexes.
    int lowTemperatureIndex = kNoSelection;    // 1016: 50, 55 degrees
    int lowFanLevelIndex = kNoSelection;       // 1301: 15, 20, 25 percent
    int highFanLevelIndex = kNoSelection;      // 1302: 80, 90, 100 percent
    int highTemperatureIndex = kNoSelection;   // 1303: 80, 85, 90 degrees
    bool temperatureAlarm = false;             // 1089
    int alarmTemperatureIndex = kNoSelection;  // 1090: 95 to 99 degrees
    bool curveDrawing = false;                 // 1291
    int samplingPeriodIndex = kNoSelection;    // 1292: 1 to 10 seconds
    // Startup radio buttons 1282 to 1286, for startup choices 1 to 5.
    std::array<bool, 5> startupChoices{};
};

enum class RunAtLogonChange { None, Delete, Write };

struct SettingsDialogResult {
    // The interval every chart of the main dialog and the monitor window takes at once; none when
    // no sampling period is selected.
    std::optional<std::chrono::milliseconds> chartInterval;
    bool osdFramerateShow = false;  // for the second display hook
    RunAtLogonChange runAtLogon = RunAtLogonChange::None;
    std::int32_t startupChoice = kDefaultStartupChoice;  // the field after OK; what a Write writes
    bool allWritten = true;  // false when a registry write failed (the fields changed all the same)
};

// Writes every option the dialog shows and updates the fields, in the dialog's order. The four
// custom-mode choices are written only with custom mode on, the alarm temperature only with the
// alarm on; a list without a valid selection leaves its option as it was.
SettingsDialogResult SaveSettingsDialog(platform::Registry& registry,
                                        const SettingsDialogValues& values, OptionsBlock& options);

}  // namespace orvexa::settings

/*
 * Turns the dialog's values into option writes through DialogSaver, a one-shot object. It writes
 * the check boxes, the custom-mode lists, the alarm and the sampling period, in that order. Each
 * write goes through Store, which checks the number against kOptionTable before it touches the
 * field or the registry. Alongside the writes it builds a SettingsDialogResult with the chart
 * interval, the frame-rate flag, the startup choice with its run-at-logon change, and whether
 * every write succeeded. Nothing is rolled back when a write fails.
 */
#include "settings/settings_dialog_save.h"

#include <string_view>

namespace orvexa::settings {
namespace {

using Values = SettingsDialogValues;

struct CheckBoxOption {
    bool Values::*control;
    std::string_view option;
};

// The check boxes in the order OK writes them.
constexpr std::array<CheckBoxOption, 12> kCheckBoxes{{
    {&Values::restoreUserSettings, "RestoreUserSettings"},
    {&Values::autoUpdate, "AutoUpdate"},
    {&Values::hdmiAutoSet, "HdmiAutoSet"},
    {&Values::fanTempSet, "FanTempSet"},
    {&Values::osdClockShow, "OSDClockShow"},
    {&Values::osdTempShow, "OSDTempShow"},
    {&Values::osdFanSpeedShow, "OSDFanSpeedShow"},
    {&Values::osdFramerateShow, "OSDFramerateShow"},
    {&Values::customMode, "HighSet"},
    {&Values::silentMode, "HighSet2"},
    {&Values::performanceMode, "HighSet3"},
    {&Values::fanSpeedTest, "FanSpeedTest"},
}};

// Only choices 1 and 2 have degrees; any other choice gives 0, although only accepted choices
// reach this function.
std::int32_t LowTemperatureDegrees(std::int32_t choice) {
    return choice == 1 ? 50 : choice == 2 ? 55 : 0;
}
// Example: choice 2 gives (2 + 2) x 5 = 20 percent, the list's second entry.
std::int32_t LowFanLevelPercent(std::int32_t choice) {
    return (choice + 2) * 5;
}
// Example: choice 3 gives (3 + 15) x 5 = 90 degrees, the list's last entry.
std::int32_t HighTemperatureDegrees(std::int32_t choice) {
    return (choice + 15) * 5;
}
// Example: choice 1 gives (1 + 7) x 10 = 80 percent.
std::int32_t HighFanLevelPercent(std::int32_t choice) {
    return (choice + 7) * 10;
}

struct CustomModeChoice {
    int Values::*selection;
    std::string_view option;
    NumberField companion;  // the degrees or percent the choice stands for
    // Called only with a choice that the option accepts.
    std::int32_t (*companionOf)(std::int32_t choice);
};

// The custom mode's lists in the order OK writes them; each choice is its selection index + 1.
constexpr std::array<CustomModeChoice, 4> kCustomModeChoices{{
    {&Values::lowTemperatureIndex, "TemplowSet", &OptionsBlock::templowDegrees,
     LowTemperatureDegrees},
    {&Values::lowFanLevelIndex, "FansSet", &OptionsBlock::fansLowPercent, LowFanLevelPercent},
    {&Values::highFanLevelIndex, "FansHighSet", &OptionsBlock::fansHighPercent,
     HighFanLevelPercent},
    {&Values::highTemperatureIndex, "TempSet", &OptionsBlock::tempHighDegrees,
     HighTemperatureDegrees},
}};

constexpr int kSamplingPeriodCount = 10;
constexpr std::chrono::milliseconds kSamplingStep{1000};

class DialogSaver {
  public:
    DialogSaver(platform::Registry& registry, const Values& values, OptionsBlock& options)
        : registry_(registry), values_(values), options_(options) {}

    SettingsDialogResult Run() {
        // Taken from the block so that, when no startup radio button is set, the result repeats
        // the current choice and runAtLogon stays None.
        result_.startupChoice = options_.startupChoice;
        SaveCheckBoxes();
        // With custom mode off, the four lists are skipped, so their stored choices and companion
        // fields keep their values.
        if (values_.customMode) {
            SaveCustomModeChoices();
        }
        SaveTemperatureAlarm();
        SaveSamplingPeriod();
        // Comes from the dialog's selection, not from the stored option, so a disabled curve still
        // yields an interval.
        result_.chartInterval = ChartInterval();
        // Read from the block after SaveCheckBoxes stored the check box into it.
        result_.osdFramerateShow = options_.OSDFramerateShow;
        TakeStartupChoice();
        return result_;
    }

  private:
    // Sets the field and writes it; a value outside the option's range (a list without a valid
    // selection) leaves both as they were.
    void Store(std::string_view name, std::int32_t value) {
        const OptionDefinition* option = FindOption(name);
        // A name not in the table is skipped without marking allWritten false.
        if (option == nullptr || !option->Accepts(value)) {
            return;
        }
        SetOptionValue(options_, *option, value);
        if (!WriteOptionFrom(registry_, *option, options_)) {
            result_.allWritten = false;
        }
    }

    void SaveCheckBoxes() {
        for (const CheckBoxOption& box : kCheckBoxes) {
            Store(box.option, values_.*box.control ? 1 : 0);
        }
    }

    void SaveCustomModeChoices() {
        for (const CustomModeChoice& list : kCustomModeChoices) {
            // Example: no selection (-1) gives choice 0, which every custom-mode option rejects,
            // so both the option and its companion stay as they were.
            const std::int32_t choice = values_.*list.selection + 1;
            const OptionDefinition* option = FindOption(list.option);
            if (option == nullptr || !option->Accepts(choice)) {
                continue;
            }
            Store(list.option, choice);
            // Set in memory only; the companion fields are not options and never reach the
            // registry.
            options_.*list.companion = list.companionOf(choice);
        }
    }

    void SaveTemperatureAlarm() {
        Store("TemperatureAlarmSet", values_.temperatureAlarm ? 1 : 0);
        if (values_.temperatureAlarm) {
            // The index is stored as it is, so index 2 stores 2, a threshold of 97 degrees. No
            // selection (-1) fails the 0 to 4 range and is skipped.
            Store("TemperatureAlarmValue", values_.alarmTemperatureIndex);
        }
    }

    [[nodiscard]] bool SamplingPeriodSelected() const {
        return values_.samplingPeriodIndex >= 0 &&
               values_.samplingPeriodIndex < kSamplingPeriodCount;
    }

    void SaveSamplingPeriod() {
        if (!values_.curveDrawing) {
            // With curve drawing off, 0 is stored even when a period is selected.
            Store("SamplingPeriod", 0);
        } else if (SamplingPeriodSelected()) {
            // Example: index 4 stores 5, which is five seconds. With no valid selection, the
            // stored period stays unchanged.
            Store("SamplingPeriod", values_.samplingPeriodIndex + 1);
        }
    }

    // The charts take the selected period even with curve drawing off; the stored 0 stops the
    // monitor window's sampling when it is next created.
    [[nodiscard]] std::optional<std::chrono::milliseconds> ChartInterval() const {
        if (!SamplingPeriodSelected()) {
            return std::nullopt;
        }
        // Example: index 2 gives 3 x 1000 = 3000 ms.
        return kSamplingStep * (values_.samplingPeriodIndex + 1);
    }

    void TakeStartupChoice() {
        // The first set radio button wins. Button i stands for choice i + 1, so the first button
        // deletes the run-at-logon entry and any other button writes it.
        for (std::size_t i = 0; i < values_.startupChoices.size(); ++i) {
            if (!values_.startupChoices[i]) {
                continue;
            }
            options_.startupChoice = static_cast<std::int32_t>(i) + kStartupChoiceDoNotRun;
            result_.startupChoice = options_.startupChoice;
            result_.runAtLogon = options_.startupChoice == kStartupChoiceDoNotRun
                                     ? RunAtLogonChange::Delete
                                     : RunAtLogonChange::Write;
            return;
        }
    }

    platform::Registry& registry_;
    const Values& values_;
    OptionsBlock& options_;
    // Starts from its defaults, so allWritten is true and runAtLogon is None until a step changes
    // them.
    SettingsDialogResult result_;
};

}  // namespace

SettingsDialogResult SaveSettingsDialog(platform::Registry& registry,
                                        const SettingsDialogValues& values, OptionsBlock& options) {
    return DialogSaver(registry, values, options).Run();
}

}  // namespace orvexa::settings

/*
 * Tests SaveSettingsDialog, which writes the dialog's values through the options layer and updates
 * the OptionsBlock in place. It returns a result carrying the chart interval, the run-at-logon
 * change, the startup choice and whether every write succeeded. EverythingChosen is the common
 * starting point, and each test changes only the fields it studies. Stored reads an option back
 * with a value that shows when none is stored.
 */
#include "settings/settings_dialog_save.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "registry_doubles.h"

namespace orvexa::settings {
namespace {

using namespace std::chrono_literals;
using test::RecordingRegistry;
using test::TemporaryRegistry;

// Every box ticked and a valid item chosen in every list.
SettingsDialogValues EverythingChosen() {
    // Every index lies inside its list, so each list option gets written.
    SettingsDialogValues values;
    values.restoreUserSettings = values.autoUpdate = values.hdmiAutoSet = values.fanTempSet = true;
    values.osdClockShow = values.osdTempShow = values.osdFanSpeedShow = true;
    values.osdFramerateShow = values.customMode = values.fanSpeedTest = true;
    values.lowTemperatureIndex = 1;
    values.lowFanLevelIndex = 2;
    values.highFanLevelIndex = 0;
    values.highTemperatureIndex = 1;
    values.temperatureAlarm = true;
    values.alarmTemperatureIndex = 4;
    values.curveDrawing = true;
    values.samplingPeriodIndex = 4;
    values.startupChoices[2] = true;
    return values;
}

// ReadOption leaves the destination alone on failure, so -999 means that no value is stored.
std::int32_t Stored(platform::Registry& registry, std::string_view name) {
    std::int32_t value = -999;
    (void)ReadOption(registry, name, value);
    return value;
}

// Only the set calls are kept, so the queries made along the way do not affect the order checked.
TEST(SettingsDialogSave, WritesEveryOptionInTheDialogsOrder) {
    TemporaryRegistry temporary;
    RecordingRegistry recording(temporary.Registry());
    OptionsBlock options;
    (void)SaveSettingsDialog(recording, EverythingChosen(), options);

    std::vector<std::string> sets;
    for (const std::string& call : recording.calls) {
        if (call.starts_with("set ")) {
            sets.push_back(call.substr(4));
        }
    }
    const std::vector<std::string> expected{
        "RestoreUserSettings",
        "AutoUpdate",
        "HdmiAutoSet",
        "FanTempSet",
        "OSDClockShow",
        "OSDTempShow",
        "OSDFanSpeedShow",
        "OSDFramerateShow",
        "HighSet",
        "HighSet2",
        "HighSet3",
        "FanSpeedTest",
        "TemplowSet",
        "FansSet",
        "FansHighSet",
        "TempSet",
        "TemperatureAlarmSet",
        "TemperatureAlarmValue",
        "SamplingPeriod",
    };
    EXPECT_EQ(sets, expected);
}

// Each choice is its index plus one: lowTemperatureIndex 1 gives TemplowSet 2, 2 gives FansSet 3,
// 0 gives FansHighSet 1, and 1 gives TempSet 2. Each choice also sets its degrees or percent field
// to 55, 25, 80 and 85.
TEST(SettingsDialogSave, CustomModeChoicesAreTheIndexPlusOneWithTheirDegreesAndPercent) {
    TemporaryRegistry temporary;
    OptionsBlock options;
    (void)SaveSettingsDialog(temporary.Registry(), EverythingChosen(), options);

    struct Expect {
        const char* name;
        std::int32_t choice;
        std::int32_t companion;
    };
    const Expect expected[] = {
        {"TemplowSet", 2, 55}, {"FansSet", 3, 25}, {"FansHighSet", 1, 80}, {"TempSet", 2, 85}};
    const std::int32_t companions[] = {options.templowDegrees, options.fansLowPercent,
                                       options.fansHighPercent, options.tempHighDegrees};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(Stored(temporary.Registry(), expected[i].name), expected[i].choice);
        EXPECT_EQ(OptionValue(options, *FindOption(expected[i].name)), expected[i].choice);
        EXPECT_EQ(companions[i], expected[i].companion);
    }
}

// The custom choices are stored and then loaded by construction, so the file and the block agree
// before the save. With custom mode off, in either other mode, none of the four is rewritten or
// changed in memory. HighSet is 0, and HighSet2 is 1 only in silent mode.
TEST(SettingsDialogSave, CustomModeOffKeepsTheFourCustomValues) {
    const char* const customNames[] = {"TemplowSet", "FansSet", "FansHighSet", "TempSet"};
    const std::int32_t storedChoices[] = {2, 3, 3, 2};
    for (const bool silentInstead : {false, true}) {
        SCOPED_TRACE(silentInstead ? "silent mode" : "no fan mode");
        TemporaryRegistry temporary;
        OptionsBlock options;
        for (std::size_t i = 0; i < std::size(customNames); ++i) {
            ASSERT_TRUE(WriteOption(temporary.Registry(), customNames[i], storedChoices[i]));
        }
        ReadOptionsAtConstruction(temporary.Registry(), options);

        SettingsDialogValues values = EverythingChosen();
        values.customMode = false;
        values.silentMode = silentInstead;
        (void)SaveSettingsDialog(temporary.Registry(), values, options);
        for (std::size_t i = 0; i < std::size(customNames); ++i) {
            EXPECT_EQ(Stored(temporary.Registry(), customNames[i]), storedChoices[i]);
            EXPECT_EQ(OptionValue(options, *FindOption(customNames[i])), storedChoices[i]);
        }
        EXPECT_EQ(Stored(temporary.Registry(), "HighSet"), 0);
        EXPECT_EQ(Stored(temporary.Registry(), "HighSet2"), silentInstead ? 1 : 0);
    }
}

// Without a valid selection, including index 3 one past its list and alarm index 5, an option
// keeps what construction seeded. FansSet still becomes 2 + 1 = 3. No degrees are set, and no
// chart interval is returned.
TEST(SettingsDialogSave, ListsWithoutAValidSelectionLeaveTheirOptions) {
    TemporaryRegistry temporary;
    OptionsBlock options;
    ReadOptionsAtConstruction(temporary.Registry(), options);
    SettingsDialogValues values = EverythingChosen();
    values.lowTemperatureIndex = kNoSelection;
    values.highTemperatureIndex = 3;  // one past the list
    values.alarmTemperatureIndex = 5;
    values.samplingPeriodIndex = kNoSelection;
    const SettingsDialogResult result = SaveSettingsDialog(temporary.Registry(), values, options);

    EXPECT_EQ(Stored(temporary.Registry(), "TemplowSet"), 1);
    EXPECT_EQ(Stored(temporary.Registry(), "TempSet"), 1);
    EXPECT_EQ(Stored(temporary.Registry(), "FansSet"), 3) << "the valid lists are still saved";
    EXPECT_EQ(Stored(temporary.Registry(), "TemperatureAlarmValue"), 0);
    EXPECT_EQ(Stored(temporary.Registry(), "SamplingPeriod"), 1);
    EXPECT_EQ(options.templowDegrees, 0) << "no companion without a choice";
    EXPECT_FALSE(result.chartInterval.has_value());
}

// SamplingPeriod is the index plus one while curve drawing is on, and 0 while it is off. The
// interval is always (index + 1) seconds. With the alarm on, alarm index 4 stores 4; with it off,
// the value 2 written beforehand stays.
TEST(SettingsDialogSave, AlarmAndSamplingPeriod) {
    struct Case {
        bool alarm;
        bool curveDrawing;
        int samplingIndex;
        std::int32_t alarmValue;
        std::int32_t samplingPeriod;
        std::chrono::milliseconds interval;
    };
    const Case cases[] = {
        {true, true, 0, 4, 1, 1000ms},
        {true, true, 9, 4, 10, 10000ms},
        // The charts take the selected period even when curve drawing is off.
        {false, false, 4, 2, 0, 5000ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.samplingIndex);
        TemporaryRegistry temporary;
        ASSERT_TRUE(WriteOption(temporary.Registry(), "TemperatureAlarmValue", 2));
        OptionsBlock options;
        SettingsDialogValues values = EverythingChosen();
        values.temperatureAlarm = c.alarm;
        values.curveDrawing = c.curveDrawing;
        values.samplingPeriodIndex = c.samplingIndex;
        const SettingsDialogResult result =
            SaveSettingsDialog(temporary.Registry(), values, options);
        EXPECT_EQ(Stored(temporary.Registry(), "TemperatureAlarmSet"), c.alarm ? 1 : 0);
        EXPECT_EQ(Stored(temporary.Registry(), "TemperatureAlarmValue"), c.alarmValue);
        EXPECT_EQ(Stored(temporary.Registry(), "SamplingPeriod"), c.samplingPeriod);
        EXPECT_EQ(options.SamplingPeriod, c.samplingPeriod);
        EXPECT_EQ(result.chartInterval, c.interval);
    }
}

// The first checked button decides, and the choice is its position plus one. The first button
// deletes the entry, and any other writes it. With none checked, nothing changes and the choice
// stays at 3.
TEST(SettingsDialogSave, TheFirstCheckedStartupButtonDecidesTheRunAtLogonEntry) {
    struct Case {
        std::array<bool, 5> buttons;
        RunAtLogonChange change;
        std::int32_t choice;
    };
    const Case cases[] = {
        {{true, false, false, false, false}, RunAtLogonChange::Delete, 1},
        {{false, true, false, false, false}, RunAtLogonChange::Write, 2},
        {{false, false, false, true, true}, RunAtLogonChange::Write, 4},
        {{false, false, false, false, true}, RunAtLogonChange::Write, 5},
        {{false, false, false, false, false}, RunAtLogonChange::None, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        TemporaryRegistry temporary;
        OptionsBlock options;
        options.startupChoice = 3;
        SettingsDialogValues values = EverythingChosen();
        values.startupChoices = c.buttons;
        const SettingsDialogResult result =
            SaveSettingsDialog(temporary.Registry(), values, options);
        EXPECT_EQ(result.runAtLogon, c.change);
        EXPECT_EQ(result.startupChoice, c.choice);
        EXPECT_EQ(options.startupChoice, c.choice);
    }
}

// Every save fails, and allWritten is false, yet the block still takes the dialog's values:
// OSDTempShow false and SamplingPeriod 4 + 1 = 5. The result still reports osdFramerateShow.
TEST(SettingsDialogSave, AFailedWriteStillChangesTheFields) {
    TemporaryRegistry temporary;
    const auto unwritable = platform::MakeFileRegistry(temporary.Folder(), [] { return false; });
    OptionsBlock options;
    SettingsDialogValues values = EverythingChosen();
    values.osdTempShow = false;
    const SettingsDialogResult result = SaveSettingsDialog(*unwritable, values, options);
    EXPECT_FALSE(result.allWritten);
    EXPECT_FALSE(options.OSDTempShow);
    EXPECT_EQ(options.SamplingPeriod, 5);
    EXPECT_TRUE(result.osdFramerateShow);
}

}  // namespace
}  // namespace orvexa::settings

// The temperature alarm over the real registry store in a temporary folder, with a window, a tone
// player and a power-off that only record what they are asked.
#include "monitor/temperature_alarm.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "alarm_doubles.h"
#include "tests/settings/registry_doubles.h"

namespace orvexa::monitor {
namespace {

using platform::PowerOffOutcome;
using test::RecordingAlarmView;
using test::RecordingTonePlayer;
using test::ScriptedShutdown;

const CMultiLangSupp& EnglishCatalogue() {
    static const CMultiLangSupp catalogue([](const char*) -> const char* { return nullptr; });
    return catalogue;
}

class AlarmFixture {
  public:
    AlarmFixture()
        : alarm_(temporary_.Registry(), options, EnglishCatalogue(), view, tone, shutdown) {}

    platform::Registry& Registry() { return temporary_.Registry(); }
    void Store(std::string_view name, std::int32_t value) {
        ASSERT_TRUE(settings::WriteOption(temporary_.Registry(), name, value));
    }
    void Arm(std::optional<std::int32_t> index) {
        Store("TemperatureAlarmSet", 1);
        if (index) {
            Store("TemperatureAlarmValue", *index);
        }
    }
    AlarmTickReport Tick(std::vector<AlarmReading> readings, GpuIndex shownGpu = 0) {
        return alarm_.CheckTemperatureAlarm(readings, shownGpu);
    }
    AlarmTickReport TickOne(std::int32_t temperature, GpuIndex gpu = 0) {
        return Tick({{gpu, temperature, temperature != -1}});
    }

    settings::OptionsBlock options;
    RecordingAlarmView view;
    RecordingTonePlayer tone;
    ScriptedShutdown shutdown;

  private:
    test::TemporaryRegistry temporary_;
    TemperatureAlarm alarm_;
};

const RecordingTonePlayer::Tone kAlarmTone{2300, std::chrono::milliseconds(800)};

// The thresholds: above the alarm temperature a tone and the dialog, above 120 °C the tone and a
// power-off request instead of the dialog; a failed read or a disarmed alarm never does anything.
TEST(TemperatureAlarm, RaisesExactlyAboveTheThresholds) {
    struct Case {
        const char* name;
        bool armed;
        std::optional<std::int32_t> storedIndex;
        std::int32_t temperature;
        bool tone;
        bool dialog;
        bool powerOff;
    };
    const Case cases[] = {
        {"index 2 is 97 C: 97 C is not above it", true, 2, 97, false, false, false},
        {"index 2: 98 C alarms", true, 2, 98, true, true, false},
        {"index 0 is 95 C", true, 0, 96, true, true, false},
        {"index 4 is 99 C", true, 4, 99, false, false, false},
        {"index 4: 100 C alarms", true, 4, 100, true, true, false},
        {"no stored index: 95 C", true, std::nullopt, 96, true, true, false},
        {"an index outside the list counts as 0", true, 7, 96, true, true, false},
        {"a negative index counts as 0", true, -1, 96, true, true, false},
        {"120 C only opens the dialog", true, 2, 120, true, true, false},
        {"121 C asks for the power-off instead", true, 2, 121, true, false, true},
        {"a failed read (-1) never alarms", true, 2, -1, false, false, false},
        {"not armed: nothing at 98 C", false, 2, 98, false, false, false},
        {"not armed: nothing at 130 C", false, 2, 130, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlarmFixture fixture;
        if (c.armed) {
            fixture.Arm(c.storedIndex);
        } else {
            fixture.Store("TemperatureAlarmSet", 0);
            fixture.Store("TemperatureAlarmValue", 2);
        }
        const AlarmTickReport report = fixture.TickOne(c.temperature);

        EXPECT_EQ(fixture.tone.tones.size(), c.tone ? 1U : 0U);
        if (c.tone) {
            EXPECT_EQ(fixture.tone.tones[0], kAlarmTone);
        }
        EXPECT_EQ(fixture.view.dialogs.size(), c.dialog ? 1U : 0U);
        EXPECT_EQ(fixture.shutdown.messages.size(), c.powerOff ? 1U : 0U);
        EXPECT_EQ(report.powerOff.has_value(), c.powerOff);
        EXPECT_EQ(report.overTemperature.size(), c.tone ? 1U : 0U);
    }
}

TEST(TemperatureAlarm, TheDialogAndThePowerOffCarryMessageFiveWithTheGpuNumber) {
    AlarmFixture fixture;
    fixture.Arm(0);
    static_cast<void>(fixture.TickOne(100, 1));
    static_cast<void>(fixture.TickOne(125, 2));
    ASSERT_EQ(fixture.view.dialogs.size(), 1U);
    EXPECT_EQ(fixture.view.dialogs[0], u"GPU 2 temperature is too high!!!\n");
    ASSERT_EQ(fixture.shutdown.messages.size(), 1U);
    EXPECT_EQ(fixture.shutdown.messages[0], u"GPU 3 temperature is too high!!!\n");
}

// The label turns red on every armed tick for the GPU the window shows, whatever its temperature;
// it needs that GPU's temperature to have been read.
TEST(TemperatureAlarm, TheAlarmLabelIsRedWhileArmedForTheShownGpu) {
    struct Case {
        const char* name;
        bool armed;
        AlarmReading reading;
        GpuIndex shown;
        bool red;
    };
    const Case cases[] = {
        {"armed, shown GPU, cool", true, {0, 40, true}, 0, true},
        {"armed, another GPU", true, {1, 40, true}, 0, false},
        {"armed, shown GPU not read", true, {0, -1, false}, 0, false},
        {"not armed", false, {0, 40, true}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlarmFixture fixture;
        fixture.Store("TemperatureAlarmSet", c.armed ? 1 : 0);
        static_cast<void>(fixture.Tick({c.reading}, c.shown));
        EXPECT_EQ(fixture.view.labelColour,
                  c.red ? std::optional<std::uint32_t>(0x0000F5) : std::nullopt);
    }
}

// The dialog is modeless: the tick returns with it open, and later ticks sound the tone again but
// open no second dialog until the user has closed the first.
TEST(TemperatureAlarm, OneDialogAtATimeWhileTheToneRepeatsOnEveryTick) {
    AlarmFixture fixture;
    fixture.Arm(2);
    const AlarmTickReport first = fixture.TickOne(105);
    EXPECT_TRUE(first.dialogShown);
    EXPECT_TRUE(fixture.view.dialogOpen) << "the tick returned while the dialog is open";

    const AlarmTickReport second = fixture.TickOne(105);
    EXPECT_FALSE(second.dialogShown);
    EXPECT_TRUE(second.tonePlayed);
    EXPECT_EQ(fixture.view.dialogs.size(), 1U);

    fixture.view.CloseDialog();
    EXPECT_TRUE(fixture.TickOne(105).dialogShown);
    EXPECT_EQ(fixture.view.dialogs.size(), 2U);
    EXPECT_EQ(fixture.tone.tones.size(), 3U);
}

// Several hot GPUs in one tick: one tone (tones at once would sound as one), one dialog for the
// first of them, one power-off request.
TEST(TemperatureAlarm, SeveralHotGpusInOneTickSoundOneToneAndAskOnce) {
    AlarmFixture fixture;
    fixture.Arm(0);
    const AlarmTickReport report = fixture.Tick(
        {{0, 50, true}, {1, 100, true}, {2, 101, true}, {3, 122, true}, {4, 123, true}});
    EXPECT_EQ(report.overTemperature, (std::vector<GpuIndex>{1, 2, 3, 4}));
    EXPECT_EQ(fixture.tone.tones.size(), 1U);
    ASSERT_EQ(fixture.view.dialogs.size(), 1U);
    EXPECT_EQ(fixture.view.dialogs[0], u"GPU 2 temperature is too high!!!\n");
    ASSERT_EQ(fixture.shutdown.messages.size(), 1U);
    EXPECT_EQ(fixture.shutdown.messages[0], u"GPU 4 temperature is too high!!!\n");
}

TEST(TemperatureAlarm, ARefusedPowerOffIsAFailureAndTheNextTickAsksAgain) {
    AlarmFixture fixture;
    fixture.Arm(0);
    fixture.shutdown.outcomes = {PowerOffOutcome::Failed, PowerOffOutcome::Scheduled};

    const AlarmTickReport refused = fixture.TickOne(121);
    ASSERT_TRUE(refused.powerOff);
    EXPECT_FALSE(refused.powerOff->Requested());
    EXPECT_EQ(refused.powerOff->detail, "refused");

    const AlarmTickReport granted = fixture.TickOne(121);
    ASSERT_TRUE(granted.powerOff);
    EXPECT_EQ(granted.powerOff->outcome, PowerOffOutcome::Scheduled);
    EXPECT_EQ(fixture.shutdown.messages.size(), 2U);
    EXPECT_TRUE(fixture.view.dialogs.empty());
}

// The options are read on every tick, so arming or disarming outside the program takes effect at
// the next tick; a flag that cannot be read leaves the program's flag as it was.
TEST(TemperatureAlarm, TheArmedFlagFollowsTheRegistryOnEveryTick) {
    AlarmFixture fixture;
    EXPECT_FALSE(fixture.TickOne(110).armed) << "nothing stored, the flag starts off";

    fixture.Arm(0);
    EXPECT_TRUE(fixture.TickOne(110).armed);
    EXPECT_TRUE(fixture.options.TemperatureAlarmSet) << "the program's flag follows";

    ASSERT_TRUE(settings::DeleteOption(fixture.Registry(), "TemperatureAlarmSet"));
    EXPECT_TRUE(fixture.TickOne(110).armed) << "an unreadable flag keeps the last one";

    fixture.Store("TemperatureAlarmSet", 0);
    EXPECT_FALSE(fixture.TickOne(110).armed);
    EXPECT_FALSE(fixture.options.TemperatureAlarmSet);
    EXPECT_EQ(fixture.tone.tones.size(), 2U);
}

TEST(TemperatureAlarm, ATickWithoutAnyTemperatureReadsNothing) {
    AlarmFixture fixture;
    fixture.options.TemperatureAlarmSet = false;
    fixture.Arm(0);
    const AlarmTickReport report = fixture.Tick({{0, -1, false}, {1, -1, false}});
    EXPECT_FALSE(report.armed);
    EXPECT_FALSE(fixture.options.TemperatureAlarmSet) << "the flag is read only with a temperature";
}

}  // namespace
}  // namespace orvexa::monitor

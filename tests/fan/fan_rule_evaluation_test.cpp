// The fan rules' decisions: the settings' encodings, the order in which the rule sets are tried,
// the silent and performance tables with their hold at full level, and the custom bands.
#include "fan/fan_rule_evaluation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "fan/fan_rule_settings.h"
#include "settings/registry_options.h"

namespace orvexa {

// gtest uses this overload to print a FanRequest in failure messages; only a manual request
// carries a level worth showing.
void PrintTo(const FanRequest& request, std::ostream* out) {
    switch (request.move) {
        case FanMove::None:
            *out << "no change";
            return;
        case FanMove::Automatic:
            *out << "automatic";
            return;
        case FanMove::Manual:
            *out << request.levelPercent << " %";
            return;
    }
}

namespace {

// Names each parameterized instance after its case's name field, so those names must stay unique
// within a suite and use only letters, digits and underscores.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& tested) {
    return tested.param.name;
}

// --- the settings ------------------------------------------------------------------------------

// What the settings dialog lists for each choice, from the encoding alone.
TEST(FanRuleSettings, TheDialogsListsShowTheDescribedDegreesAndLevels) {
    // Turns each list position into its stored choice and then into degrees or percent, so the
    // expected vectors below are exactly what the dialog would offer in order.
    const auto items = [](CustomFanChoice choice) {
        std::vector<std::int64_t> shown;
        shown.reserve(static_cast<std::size_t>(ChoiceCount(choice)));
        for (int index = 0; index < ChoiceCount(choice); ++index) {
            shown.push_back(EffectiveValue(choice, StoredChoiceOf(index)));
        }
        return shown;
    };
    EXPECT_EQ(items(CustomFanChoice::LowTemperature), (std::vector<std::int64_t>{50, 55}));
    EXPECT_EQ(items(CustomFanChoice::HighTemperature), (std::vector<std::int64_t>{80, 85, 90}));
    EXPECT_EQ(items(CustomFanChoice::LowLevel), (std::vector<std::int64_t>{15, 20, 25}));
    EXPECT_EQ(items(CustomFanChoice::HighLevel), (std::vector<std::int64_t>{80, 90, 100}));
    // Stored choice 3 sits at list position 2, while stored 0 has no position at all.
    EXPECT_EQ(ListIndexOf(3), 2);
    EXPECT_EQ(ListIndexOf(0), std::nullopt);
}

struct EncodingCase {
    const char* name;
    CustomFanChoice choice;
    std::int32_t stored;
    std::int64_t effective;
};

class StoredChoice : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(StoredChoice, StandsForItsDegreesOrPercentWithoutOverflow) {
    EXPECT_EQ(EffectiveValue(GetParam().choice, GetParam().stored), GetParam().effective);
}

// The largest int32: five times it plus 75 overflows 32 bits, so the expected value below is
// computed in 64 bits (2147483647 * 5 + 75 = 10737418310).
constexpr std::int32_t kHuge = std::numeric_limits<std::int32_t>::max();

// The rows imply the encodings: high temperature is 75 + 5 * stored, low level is 10 + 5 * stored
// (stored -4 gives -10), high level is 70 + 10 * stored (stored 4 gives 110), and a low
// temperature outside stored 1 to 2 yields 0.
INSTANTIATE_TEST_SUITE_P(
    Encodings, StoredChoice,
    ::testing::Values(EncodingCase{"LowTemperatureZero", CustomFanChoice::LowTemperature, 0, 0},
                      EncodingCase{"LowTemperatureThree", CustomFanChoice::LowTemperature, 3, 0},
                      EncodingCase{"LowTemperatureNegative", CustomFanChoice::LowTemperature, -1,
                                   0},
                      EncodingCase{"HighTemperatureZero", CustomFanChoice::HighTemperature, 0, 75},
                      EncodingCase{"HighTemperatureHuge", CustomFanChoice::HighTemperature, kHuge,
                                   std::int64_t{kHuge} * 5 + 75},
                      EncodingCase{"LowLevelNegative", CustomFanChoice::LowLevel, -4, -10},
                      EncodingCase{"HighLevelFour", CustomFanChoice::HighLevel, 4, 110}),
    CaseName<EncodingCase>);

// By the encodings above, stored -4 would mean -10 % and stored 4 would mean 110 %; Custom()
// clamps them to 0 and 100.
TEST(FanRuleSettings, LevelsNoListOffersAreHeldWithinPercent) {
    FanRuleSettings settings;
    settings.FansSet = -4;
    settings.FansHighSet = 4;
    const CustomFanRule custom = settings.Custom();
    EXPECT_EQ(custom.lowLevelPercent, 0);
    EXPECT_EQ(custom.highLevelPercent, 100);
}

// HighSet is the custom mode, HighSet2 silent, HighSet3 performance; the numbers go unchanged.
TEST(FanRuleSettings, ComeFromTheirRegistryOptions) {
    settings::OptionsBlock options;
    options.HighSet2 = true;
    options.TemplowSet = 2;
    options.TempSet = 3;
    options.FansSet = 7;
    options.FansHighSet = 0;
    FanRuleSettings expected;
    expected.silentMode = true;
    expected.TemplowSet = 2;
    expected.TempSet = 3;
    expected.FansSet = 7;
    expected.FansHighSet = 0;
    // Linking is taken from the second argument of FromOptions, not from the options block.
    expected.linking = GpuLinking::On;
    EXPECT_EQ(FanRuleSettings::FromOptions(options, GpuLinking::On), expected);

    // Each mode flag is switched on alone so the check shows which registry flag feeds which mode.
    options.HighSet2 = false;
    options.HighSet = true;
    EXPECT_TRUE(FanRuleSettings::FromOptions(options, GpuLinking::Off).customMode);
    options.HighSet = false;
    options.HighSet3 = true;
    EXPECT_TRUE(FanRuleSettings::FromOptions(options, GpuLinking::Off).performanceMode);
}

// --- the rules ---------------------------------------------------------------------------------

FanRuleSettings Silent() {
    FanRuleSettings settings;
    settings.silentMode = true;
    return settings;
}

FanRuleSettings Performance() {
    FanRuleSettings settings;
    settings.performanceMode = true;
    return settings;
}

// Takes stored choices, not degrees or percent; they pass through the encodings checked above.
FanRuleSettings Custom(std::int32_t templow, std::int32_t temp, std::int32_t fans,
                       std::int32_t fansHigh) {
    FanRuleSettings settings;
    settings.customMode = true;
    settings.TemplowSet = templow;
    settings.TempSet = temp;
    settings.FansSet = fans;
    settings.FansHighSet = fansHigh;
    return settings;
}

// The custom settings of the described example: 50 and 85 °C, 15 and 100 %.
FanRuleSettings Example() {
    // Stored 1, 2, 1, 3 decode to 50 °C, 85 °C, 15 % and 100 %.
    return Custom(1, 2, 1, 3);
}

// All three modes on, with the example's custom values, so the order cases can show which rule set
// is tried first.
FanRuleSettings Every() {
    FanRuleSettings settings = Example();
    settings.silentMode = true;
    settings.performanceMode = true;
    return settings;
}

// A supported card; the default minimum of 10 % sits below every table level, so only cases that
// pass a minimum see it take effect.
FanRuleInput Card(int temperatureC, int fanPercent, int minimumPercent = 10) {
    FanRuleInput gpu;
    gpu.supportedCard = true;
    gpu.temperatureC = temperatureC;
    gpu.fanPercent = fanPercent;
    gpu.fanMinimumPercent = minimumPercent;
    return gpu;
}

FanRuleInput Overridden(FanRuleInput gpu) {
    gpu.manualOverride = FanOverride::On;
    return gpu;
}

FanRuleInput Unsupported(FanRuleInput gpu) {
    gpu.supportedCard = false;
    return gpu;
}

constexpr FanRequest kNone = FanRequest::NoChange();
constexpr FanRequest kAutomatic = FanRequest::Automatic();
constexpr FanRequest Level(int percent) {
    return FanRequest::Manual(percent);
}

// `ticks` evaluations in a row from fresh counters: every one but the last asks for `before`.
struct RuleCase {
    // ticks counts every evaluation including the last; before is checked only on the earlier
    // ones, and after is the counter state once all have run, zero by default, as after a hold
    // ends with a lowering.
    const char* name;
    FanRuleSettings settings;
    FanRuleInput gpu;
    FanRequest last;
    int ticks = 1;
    FanRequest before = kNone;
    HoldCounters after = {};
};

class FanRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(FanRule, AsksForTheDescribedChange) {
    const RuleCase& tested = GetParam();
    // Fresh counters for each instance, so holds never carry over between cases; with ticks at 1
    // the loop below does not run.
    HoldCounters counters;
    for (int tick = 1; tick < tested.ticks; ++tick) {
        // ASSERT stops at the first wrong earlier tick, since later ticks would only repeat the
        // error.
        ASSERT_EQ(EvaluateFanRule(tested.settings, tested.gpu, counters), tested.before)
            << "tick " << tick;
    }
    EXPECT_EQ(EvaluateFanRule(tested.settings, tested.gpu, counters), tested.last);
    EXPECT_EQ(counters, tested.after);
}

// An override blocks every rule on a supported card, yet an unsupported card ignores its override
// and still gets the custom rule (90 °C reaches the 85 °C threshold, giving 100 %). The silent and
// performance tables are never applied to an unsupported card. At 70 °C silent gives 30 % and
// performance 60 %, which shows which mode was chosen.
INSTANTIATE_TEST_SUITE_P(
    Order, FanRule,
    ::testing::Values(
        RuleCase{"OverriddenSupportedCardGetsNoRule", Every(), Overridden(Card(90, 50)), kNone},
        RuleCase{"UnsupportedCardGetsCustomWhateverItsOverride", Every(),
                 Overridden(Unsupported(Card(90, 50))), Level(100)},
        RuleCase{"UnsupportedCardGetsNoTableRule", Silent(), Unsupported(Card(90, 50)), kNone},
        RuleCase{"SilentComesFirst", Every(), Card(70, 50), Level(30)},
        RuleCase{"PerformanceBeforeCustom",
                 [] {
                     // Every() without silent, so performance is the first enabled mode and custom
                     // is still on.
                     FanRuleSettings settings = Every();
                     settings.silentMode = false;
                     return settings;
                 }(),
                 Card(70, 50), Level(60)},
        RuleCase{"NoModeNoChange", FanRuleSettings{}, Card(90, 50), kNone}),
    CaseName<RuleCase>);

// Silent rows: up to 55 °C gives 20 %, 56 to 65 gives 25, 66 to 75 gives 30, 76 to 80 gives 35, 81
// to 85 gives 40, and above 85 gives 100; a failed reading of -1 falls in the lowest row. A fan
// already at 100 % is left alone for 30 ticks, reaching a count of 30, and is lowered on the 31st,
// after which the count is back to zero. A reading in the full-level row keeps the count at zero
// however long it lasts.
INSTANTIATE_TEST_SUITE_P(Silent, FanRule,
                         ::testing::Values(RuleCase{"FailedReadingIsTheLowestRow", Silent(),
                                                    Card(-1, 50), Level(20)},
                                           RuleCase{"At55", Silent(), Card(55, 50), Level(20)},
                                           RuleCase{"At56", Silent(), Card(56, 50), Level(25)},
                                           RuleCase{"At65", Silent(), Card(65, 50), Level(25)},
                                           RuleCase{"At66", Silent(), Card(66, 50), Level(30)},
                                           RuleCase{"At75", Silent(), Card(75, 50), Level(30)},
                                           RuleCase{"At76", Silent(), Card(76, 50), Level(35)},
                                           RuleCase{"At80", Silent(), Card(80, 50), Level(35)},
                                           RuleCase{"At81", Silent(), Card(81, 50), Level(40)},
                                           RuleCase{"At85", Silent(), Card(85, 50), Level(40)},
                                           RuleCase{"At86", Silent(), Card(86, 50), Level(100)},
                                           RuleCase{"FullFanCountsThirtyTicksThenLowers", Silent(),
                                                    Card(70, 100), Level(30), 31},
                                           RuleCase{"FullFanAfterThirtyTicksHasNotLoweredYet",
                                                    Silent(),
                                                    Card(70, 100),
                                                    kNone,
                                                    30,
                                                    kNone,
                                                    {30, 0}},
                                           RuleCase{"HotFullFanHoldsTheCounterAtZero", Silent(),
                                                    Card(90, 100), kNone, 40},
                                           RuleCase{"FullFanWithAFailedReadingLowersToTheLowestRow",
                                                    Silent(), Card(-1, 100), Level(20), 31}),
                         CaseName<RuleCase>);

// Performance rows: up to 40 °C, and a failed reading, return the fan to automatic on every tick
// rather than once; 41 to 60 gives 50 %, 61 to 75 gives 60, 76 to 85 gives 70, above 85 gives 100.
// The hold at full level lasts ten ticks, so the 11th tick lowers the fan, or hands a cool card
// back to automatic.
INSTANTIATE_TEST_SUITE_P(
    Performance, FanRule,
    ::testing::Values(
        RuleCase{"FailedReadingIsTheLowestRow", Performance(), Card(-1, 50), kAutomatic},
        RuleCase{"At40AutomaticEveryTick", Performance(), Card(40, 35), kAutomatic, 3, kAutomatic},
        RuleCase{"At41", Performance(), Card(41, 35), Level(50)},
        RuleCase{"At60", Performance(), Card(60, 35), Level(50)},
        RuleCase{"At61", Performance(), Card(61, 35), Level(60)},
        RuleCase{"At75", Performance(), Card(75, 35), Level(60)},
        RuleCase{"At76", Performance(), Card(76, 35), Level(70)},
        RuleCase{"At85", Performance(), Card(85, 35), Level(70)},
        RuleCase{"At86", Performance(), Card(86, 35), Level(100)},
        RuleCase{"FullFanCountsTenTicksThenLowers", Performance(), Card(50, 100), Level(50), 11},
        RuleCase{"FullFanCoolCardGoesBackToTheDriver", Performance(), Card(30, 100), kAutomatic,
                 11},
        RuleCase{"HotFullFanHoldsTheCounterAtZero", Performance(), Card(86, 100), kNone, 20}),
    CaseName<RuleCase>);

// Custom bands: at or above the high temperature the high level applies, at or below the low
// temperature the low level applies, raised to the card's minimum when that is higher (30 over
// 15), and between them the fan goes automatic. A failed reading counts as the low band, and a
// full fan is not held here. Custom(2, 1, 2, 1) means 55 °C, 80 °C, 20 % and 80 %; with an unknown
// low temperature of 0, only 0 °C gets the 25 % low level.
INSTANTIATE_TEST_SUITE_P(
    Custom, FanRule,
    ::testing::Values(
        RuleCase{"AtTheHighTemperature", Example(), Card(85, 40), Level(100)},
        RuleCase{"AboveTheHighTemperature", Example(), Card(95, 40), Level(100)},
        RuleCase{"JustBelowTheHighTemperature", Example(), Card(84, 40), kAutomatic},
        RuleCase{"BetweenTheThresholds", Example(), Card(60, 40), kAutomatic},
        RuleCase{"JustAboveTheLowTemperature", Example(), Card(51, 40), kAutomatic},
        RuleCase{"AtTheLowTemperature", Example(), Card(50, 40, 10), Level(15)},
        RuleCase{"LowLevelBelowTheCardsMinimum", Example(), Card(50, 40, 30), Level(30)},
        RuleCase{"FailedReadingIsTheLowBand", Example(), Card(-1, 40), Level(15)},
        RuleCase{"FullFanIsNotHeld", Example(), Card(60, 100), kAutomatic},
        RuleCase{"LowTemperature55", Custom(2, 1, 2, 1), Card(55, 40), Level(20)},
        RuleCase{"Above55", Custom(2, 1, 2, 1), Card(56, 40), kAutomatic},
        RuleCase{"HighTemperature80", Custom(2, 1, 2, 1), Card(80, 40), Level(80)},
        RuleCase{"UnknownLowTemperatureIsZero", Custom(0, 1, 3, 1), Card(0, 40), Level(25)},
        RuleCase{"UnknownLowTemperatureAboveZero", Custom(0, 1, 3, 1), Card(1, 40), kAutomatic}),
    CaseName<RuleCase>);

}  // namespace
}  // namespace orvexa

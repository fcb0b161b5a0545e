// The fan rules at work on the virtual cards: a rule's level reaches the GPU it was evaluated for
// (every GPU with linking, never a GPU without a controllable fan), each GPU holds its own count,
// and the program knows exactly which fans it drives, so that its exit hands back only those.
#include "fan/fan_rules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fan/program_driven_fans.h"
#include "gpu/driver_functions.h"
#include "gpu/fan_control.h"
#include "gpu_table_fixture.h"
#include "vdriver_control.h"

namespace orvexa {
namespace {

using test::Shipped;
using ::testing::ElementsAre;

const std::string kDemo = Shipped("demo");  // GPU 0 driver cooler, GPU 1 slot-1 controller
const std::string kSlot0 = Shipped("family_slot0_controller");

// GPU 0 has no cooler the driver lets anyone set; GPU 1 has one.
constexpr const char* kPassiveFirst = R"({
  "name": "passive_first",
  "displays": [{"name": "DISPLAY1", "gpu": 0}, {"name": "DISPLAY2", "gpu": 1}],
  "gpus": [
    {"pci": {"deviceId": "0x1b8210de"}, "fullName": "passive", "coolers": [],
     "levels": [{"level": 2, "flags": 4, "domains": [
       {"domain": 0, "currentKhz": 1683000, "minKhz": 1607000, "maxKhz": 2100000}]}]},
    {"pci": {"deviceId": "0x1b8210de"}, "fullName": "cooled",
     "levels": [{"level": 2, "flags": 4, "domains": [
       {"domain": 0, "currentKhz": 1683000, "minKhz": 1607000, "maxKhz": 2100000}]}]}
  ]
})";

FanRuleSettings Silent(GpuLinking linking = GpuLinking::Off) {
    FanRuleSettings settings;
    settings.silentMode = true;
    settings.linking = linking;
    return settings;
}

// 50 and 85 °C, 15 and 100 %.
FanRuleSettings Custom() {
    FanRuleSettings settings;
    settings.customMode = true;
    settings.TemplowSet = 1;
    settings.TempSet = 2;
    settings.FansSet = 1;
    settings.FansHighSet = 3;
    return settings;
}

std::vector<GpuIndex> Written(const FanApplyResult& applied) {
    std::vector<GpuIndex> gpus;
    for (const FanWrite& write : applied.writes) {
        gpus.push_back(write.gpu);
    }
    return gpus;
}

class FanRulesTest : public test::GpuTableFixture {
  protected:
    void Build(const std::string& machine) {
        BuildTable(machine);
        rules_ = std::make_unique<FanRules>(Table(), driven_);
    }

    // The fan as the driver reports it once it has had a minute to reach its level.
    FanSetting SettingOf(GpuIndex gpu) {
        ovd_advance_time_ms(60'000);
        FanSetting setting;
        EXPECT_EQ(ReadFanSetting(Table(), gpu, setting), status::kOk);
        return setting;
    }
    ::testing::AssertionResult Manual(GpuIndex gpu, int level) {
        const FanSetting setting = SettingOf(gpu);
        if (setting.mode == FanMode::Manual && setting.level == level) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << "GPU " << int{gpu}
               << (setting.mode == FanMode::Manual ? " manual at " : " automatic, ")
               << setting.level;
    }
    bool Automatic(GpuIndex gpu) { return SettingOf(gpu).mode == FanMode::Automatic; }

    FanRuleOutcome Step(const FanRuleSettings& settings, GpuIndex gpu, FanReadout readout) {
        return rules_->FanRuleStep(settings, gpu, FanOverride::Off, readout);
    }

    ProgramDrivenFans driven_;
    std::unique_ptr<FanRules> rules_;
};

// Without linking each GPU's temperature sets that GPU's own fan, whichever GPU is selected.
TEST_F(FanRulesTest, WithoutLinkingEachGpusRuleWritesItsOwnFan) {
    Build(kDemo);
    Table().SelectGpu(0);
    for (const GpuIndex gpu : {GpuIndex{1}, GpuIndex{0}}) {
        const GpuIndex other = gpu == 0 ? 1 : 0;
        const FanRuleOutcome outcome = Step(Silent(), gpu, {70, 50});
        EXPECT_EQ(outcome.request, FanRequest::Manual(30));
        EXPECT_THAT(Written(outcome.applied), ElementsAre(gpu));
        EXPECT_TRUE(outcome.applied.AllOk());
        EXPECT_TRUE(Manual(gpu, 30)) << "GPU " << int{gpu};
        EXPECT_TRUE(driven_.Driven(gpu));
        if (gpu == 1) {
            EXPECT_TRUE(Automatic(other)) << "GPU " << int{other} << " was written";
            EXPECT_FALSE(driven_.Driven(other));
        }
    }
}

TEST_F(FanRulesTest, WithLinkingOneGpusRuleWritesEveryFan) {
    Build(kDemo);
    const FanRuleOutcome outcome = Step(Silent(GpuLinking::On), 1, {80, 50});
    EXPECT_THAT(Written(outcome.applied), ElementsAre(0, 1));
    EXPECT_TRUE(Manual(0, 35));
    EXPECT_TRUE(Manual(1, 35));
    EXPECT_TRUE(driven_.Driven(0));
    EXPECT_TRUE(driven_.Driven(1));
}

TEST_F(FanRulesTest, AGpuWithoutAControllableFanIsNeverWritten) {
    BuildTableFromText(kPassiveFirst);
    rules_ = std::make_unique<FanRules>(Table(), driven_);
    ASSERT_EQ(Table().FanKind(0), FanControlKind::NoControllableCooler);
    const FanRuleOutcome linked = Step(Silent(GpuLinking::On), 1, {70, 50});
    EXPECT_THAT(Written(linked.applied), ElementsAre(1));
    EXPECT_TRUE(linked.applied.AllOk()) << linked.applied.writes[0].status;
    EXPECT_TRUE(Manual(1, 30));
    EXPECT_FALSE(driven_.Driven(0));

    const FanApplyResult alone =
        rules_->ApplyFanLevel(FanRequest::Manual(50), 0, GpuLinking::Off, FanLevelSource::User);
    EXPECT_TRUE(alone.writes.empty());
}

// Two GPUs at full fan and 70 °C: each lowers its fan on its own 31st tick, not when the ticks of
// both together reach 31.
TEST_F(FanRulesTest, EachGpuHoldsItsOwnCount) {
    Build(kDemo);
    for (int tick = 1; tick <= 30; ++tick) {
        for (const GpuIndex gpu : {GpuIndex{0}, GpuIndex{1}}) {
            ASSERT_EQ(Step(Silent(), gpu, {70, 100}).request, FanRequest::NoChange())
                << "GPU " << int{gpu} << " tick " << tick;
        }
    }
    EXPECT_EQ(rules_->HoldCountersOf(0), (HoldCounters{30, 0}));
    EXPECT_EQ(rules_->HoldCountersOf(1), (HoldCounters{30, 0}));
    EXPECT_EQ(Step(Silent(), 0, {70, 100}).request, FanRequest::Manual(30));
    EXPECT_EQ(rules_->HoldCountersOf(1), (HoldCounters{30, 0}));
    EXPECT_EQ(Step(Silent(), 1, {70, 100}).request, FanRequest::Manual(30));
    EXPECT_TRUE(Manual(0, 30));
    EXPECT_TRUE(Manual(1, 30));

    EXPECT_EQ(Step(Silent(), 0, {70, 100}).request, FanRequest::NoChange());
    rules_->ResetHoldCounters();
    EXPECT_EQ(rules_->HoldCountersOf(0), HoldCounters{});
}

// The slot-0 controller takes rpm: the rule's percent is of the controller's maximum, and the
// card's minimum (rpm) counts as its percent of that maximum.
TEST_F(FanRulesTest, TheSlot0ControllerGetsItsShareOfItsMaximum) {
    Build(kSlot0);
    ASSERT_EQ(Table().FanKind(0), FanControlKind::Slot0Controller);
    const FanLevels levels = Table().FanLevelsOf(0);
    ASSERT_GT(levels.maximum, 0);

    EXPECT_EQ(Step(Custom(), 0, {90, 40}).request, FanRequest::Manual(100));
    FanSetting setting = SettingOf(0);
    EXPECT_EQ(setting.mode, FanMode::Manual);
    EXPECT_LE(std::abs(setting.level - levels.maximum), levels.maximum / 100);

    const int minimumPercent = levels.minimum * 100 / levels.maximum;
    ASSERT_GT(minimumPercent, 15);
    EXPECT_EQ(Step(Custom(), 0, {40, 40}).request, FanRequest::Manual(minimumPercent));
    setting = SettingOf(0);
    EXPECT_LE(std::abs(setting.level - minimumPercent * levels.maximum / 100),
              levels.maximum / 100);
}

// Which fans the program drives after a sequence of changes on GPU 1, and what its exit then
// hands back: a level the user chose stays the user's.
struct DrivenCase {
    const char* name;
    std::vector<std::pair<FanRequest, FanLevelSource>> changes;
    bool driven;
};

class DrivenFans : public FanRulesTest, public ::testing::WithParamInterface<DrivenCase> {};

TEST_P(DrivenFans, FollowWhoSetTheLevel) {
    Build(kDemo);
    for (const auto& [request, source] : GetParam().changes) {
        ASSERT_TRUE(rules_->ApplyFanLevel(request, 1, GpuLinking::Off, source).AllOk());
    }
    EXPECT_EQ(driven_.Driven(1), GetParam().driven);
    EXPECT_FALSE(driven_.Driven(0));

    const auto handedBack = driven_.HandBackAll(Table());
    EXPECT_EQ(handedBack.size(), GetParam().driven ? 1U : 0U);
    if (GetParam().driven) {
        EXPECT_EQ(handedBack[0].gpu, 1);
        EXPECT_TRUE(Automatic(1));
    }
}

constexpr auto kRules = FanLevelSource::Rules;
constexpr auto kUser = FanLevelSource::User;

INSTANTIATE_TEST_SUITE_P(
    Sequences, DrivenFans,
    ::testing::Values(
        DrivenCase{"RuleLevel", {{FanRequest::Manual(30), kRules}}, true},
        DrivenCase{"RuleLevelThenRuleAutomatic",
                   {{FanRequest::Manual(30), kRules}, {FanRequest::Automatic(), kRules}},
                   false},
        DrivenCase{"RuleLevelThenUserLevel",
                   {{FanRequest::Manual(30), kRules}, {FanRequest::Manual(60), kUser}},
                   false},
        DrivenCase{"UserLevel", {{FanRequest::Manual(60), kUser}}, false},
        DrivenCase{"UserLevelThenRuleLevel",
                   {{FanRequest::Manual(60), kUser}, {FanRequest::Manual(40), kRules}},
                   true}),
    [](const ::testing::TestParamInfo<DrivenCase>& tested) { return tested.param.name; });

// A hand-back the driver refuses leaves the fan on the list, and the refusal is in the result.
TEST_F(FanRulesTest, ARefusedHandBackKeepsTheFanDriven) {
    Build(kDemo);
    ASSERT_TRUE(rules_->ApplyFanLevel(FanRequest::Manual(30), 0, GpuLinking::Off, kRules).AllOk());
    ovd_fail_next_call(InterfaceId(DriverFunction::RestoreCoolerSettings), -1);
    const FanApplyResult refused =
        rules_->ApplyFanLevel(FanRequest::Automatic(), 0, GpuLinking::Off, kRules);
    ASSERT_EQ(refused.writes.size(), 1U);
    EXPECT_EQ(refused.writes[0].status, -1);
    EXPECT_TRUE(driven_.Driven(0));
}

TEST_F(FanRulesTest, AGpuNotInTheTableIsAFailureNotANoOp) {
    Build(kDemo);
    const FanApplyResult applied =
        rules_->ApplyFanLevel(FanRequest::Manual(50), 7, GpuLinking::Off, kUser);
    ASSERT_EQ(applied.writes.size(), 1U);
    EXPECT_EQ(applied.writes[0].status, status::kInvalidArgument);
    EXPECT_FALSE(applied.AllOk());
    EXPECT_EQ(Step(Silent(), 7, {70, 50}).request, FanRequest::NoChange());
}

}  // namespace
}  // namespace orvexa

// The newer fan interface's control through the binding: an active simulated level takes the one
// fan, clearing it hands the fan back to the automatic curve, the control reads what the fan does
// whoever set it, and what the driver refuses leaves the fan alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bound_driver.h"

namespace orvexa {
namespace {

// Names each case of a table after its name field, in test names and failure messages.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& tested) {
    return tested.param.name;
}

using ::testing::DoubleNear;

// Bit of controlMode that makes an entry's levelSim the fan level.
constexpr std::uint32_t kLevelSimActive = 0x1;
// Policy the cooler settings report once the control is cleared; compared as it stands.
constexpr std::uint32_t kAutomaticPolicy = 32;

// Builds a version-1 structure, sized by sizeof, holding one entry for coolerId with its level
// and, when asked, the active bit.
FanCoolersControl Control(std::uint32_t coolerId, std::uint32_t levelSim, bool active) {
    FanCoolersControl control{};
    control.version = MakeStructVersion(sizeof(FanCoolersControl), 1);
    control.count = 1;
    control.coolers[0] = {coolerId, levelSim, active ? kLevelSimActive : 0, {}};
    return control;
}

// The readings machine: GPU 0 with the interface and two coolers (30-100 % and 20-90 %), GPU 1
// without it.
class FanCoolerCalls : public test::BoundDriverTest {
  protected:
    // The readings machine must have at least two GPUs, since GPU 1 serves as the card without the
    // interface.
    void SetUp() override {
        Bind(test::TestMachine("readings"));
        ASSERT_GE(gpuCount_, 2u);
    }
    PhysicalGpuHandle FullCard() const { return handles_[0]; }
    PhysicalGpuHandle BareCard() const { return handles_[1]; }

    // A null gpu means the full card, GPU 0.
    DriverStatus Set(FanCoolersControl control, PhysicalGpuHandle gpu = nullptr) {
        return api_.SetFanCoolersControl(gpu != nullptr ? gpu : FullCard(), &control);
    }
    // Reads GPU 0's control into a fresh structure; the version is set before the call.
    FanCoolersControl Read() {
        FanCoolersControl control{};
        control.version = MakeStructVersion(sizeof(FanCoolersControl), 1);
        EXPECT_EQ(api_.GetFanCoolersControl(FullCard(), &control), status::kOk);
        return control;
    }
    // Reads the first cooler's policy through the older settings call, at structure version 4, for
    // all coolers.
    std::uint32_t CoolerPolicy() {
        CoolerSettings settings{};
        settings.version = MakeStructVersion(sizeof(CoolerSettings), 4);
        EXPECT_EQ(api_.GetCoolerSettings(FullCard(), kAllCoolers, &settings), status::kOk);
        return settings.coolers[0].currentPolicy;
    }
    std::uint32_t LevelTarget() {
        FanCoolersStatus coolers{};
        coolers.version = MakeStructVersion(sizeof(FanCoolersStatus), 1);
        EXPECT_EQ(api_.GetFanCoolersStatus(FullCard(), &coolers), status::kOk);
        return coolers.coolers[0].levelTarget;
    }
    // One minute of virtual time lets the fan settle before GPU 0's fanLevel reading is taken; if
    // the reading fails, -1 stays.
    static double FanLevelAfterAMinute() {
        ovd_advance_time_ms(60'000);
        double level = -1;
        EXPECT_EQ(ovd_get_reading(0, "fanLevel", &level), 0);
        return level;
    }
};

// Cooler ids run from 1, and while the automatic curve runs both entries read level 0 and mode 0.
TEST_F(FanCoolerCalls, AutomaticFanReadsAsInactiveOnEveryCooler) {
    const FanCoolersControl control = Read();
    ASSERT_EQ(control.count, 2u);
    for (std::uint32_t i = 0; i < control.count; ++i) {
        EXPECT_EQ(control.coolers[i].coolerId, i + 1);
        EXPECT_EQ(control.coolers[i].levelSim, 0u);
        EXPECT_EQ(control.coolers[i].controlMode, 0u);
    }
}

// An active level of 70 shows in the control, in the status target and as a manual policy.
// Clearing the active bit, with the temperature set to 35, brings back the automatic policy and a
// fan near 30 %.
TEST_F(FanCoolerCalls, ActiveLevelTakesTheFanAndClearingItHandsItBack) {
    ASSERT_EQ(Set(Control(1, 70, true)), status::kOk);
    EXPECT_THAT(FanLevelAfterAMinute(), DoubleNear(70, 0.5));
    EXPECT_EQ(Read().coolers[0].levelSim, 70u);
    EXPECT_EQ(Read().coolers[0].controlMode, kLevelSimActive);
    EXPECT_EQ(LevelTarget(), 70u);
    EXPECT_EQ(CoolerPolicy(), kCoolerPolicyManual);

    ASSERT_EQ(ovd_set_reading(0, "temperature", 35), 0);  // below the automatic curve's start
    ASSERT_EQ(Set(Control(1, 70, false)), status::kOk);
    EXPECT_EQ(Read().coolers[0].controlMode, 0u);
    EXPECT_EQ(CoolerPolicy(), kAutomaticPolicy);
    EXPECT_THAT(FanLevelAfterAMinute(), DoubleNear(30, 0.5));
}

// A manual level of 55 set through the older cooler levels call shows as an active level in the
// newer control structure.
TEST_F(FanCoolerCalls, ControlShowsALevelTheOlderCoolerInterfaceSet) {
    CoolerLevels levels{};
    levels.version = MakeStructVersion(sizeof(CoolerLevels), 1);
    levels.levels[0] = {55, kCoolerPolicyManual};
    ASSERT_EQ(api_.SetCoolerLevels(FullCard(), 0, &levels), status::kOk);
    EXPECT_EQ(Read().coolers[1].levelSim, 55u);
    EXPECT_EQ(Read().coolers[1].controlMode, kLevelSimActive);
}

// Each Set and each Get adds one call line for GPU 0.
TEST_F(FanCoolerCalls, CallsAreRecorded) {
    ASSERT_EQ(Set(Control(1, 40, true)), status::kOk);
    (void)Read();
    EXPECT_THAT(test::DriverEvents(), ::testing::ElementsAre("call 0xa58971a5 gpu=0 status=0",
                                                             "call 0x814b209f gpu=0 status=0"));
}

struct RefusedCase {
    const char* name;
    FanCoolersControl control;
};
// Lets gtest print a case by its name in failure messages.
void PrintTo(const RefusedCase& tested, std::ostream* out) {
    *out << tested.name;
}

class RefusedControl : public FanCoolerCalls, public ::testing::WithParamInterface<RefusedCase> {};

// A 60 % active level is set first, so a refused call can be seen to leave both the level and the
// mode as they were.
TEST_P(RefusedControl, LeavesTheFanAlone) {
    ASSERT_EQ(Set(Control(1, 60, true)), status::kOk);
    EXPECT_EQ(Set(GetParam().control), status::kInvalidArgument);
    EXPECT_EQ(Read().coolers[0].levelSim, 60u);
    EXPECT_EQ(Read().coolers[0].controlMode, kLevelSimActive);
}

// Keeps a valid first entry, so only the count is at fault.
FanCoolersControl WithCount(std::uint32_t count) {
    FanCoolersControl control = Control(1, 50, true);
    control.count = count;
    return control;
}

// Only ids 1 and 2 are valid. Cooler 1 takes 30 to 100 and cooler 2 goes up to 90, so 29, 101 and
// 91 are refused. Counts of 0 and 33 are refused too.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedControl,
    ::testing::Values(RefusedCase{"CoolerIdZero", Control(0, 50, true)},
                      RefusedCase{"CoolerIdPastTheLast", Control(3, 50, true)},
                      RefusedCase{"UnknownCoolerEvenWhenInactive", Control(3, 0, false)},
                      RefusedCase{"BelowTheCoolersMinimum", Control(1, 29, true)},
                      RefusedCase{"AboveTheCoolersMaximum", Control(1, 101, true)},
                      RefusedCase{"AboveTheSecondCoolersMaximum", Control(2, 91, true)},
                      RefusedCase{"NoEntries", WithCount(0)},
                      RefusedCase{"MoreEntriesThanTheStructureHolds", WithCount(33)}),
    CaseName<RefusedCase>);

// Null and wrong-version structures get their own statuses even on the card without the interface,
// so these checks come before kNotSupported.
TEST_F(FanCoolerCalls, StructureIsCheckedBeforeTheInterfaceIsLookedFor) {
    FanCoolersControl control = Control(1, 50, true);
    EXPECT_EQ(api_.SetFanCoolersControl(BareCard(), nullptr), status::kInvalidArgument);
    EXPECT_EQ(api_.GetFanCoolersControl(BareCard(), nullptr), status::kInvalidArgument);
    control.version += 1;
    EXPECT_EQ(api_.SetFanCoolersControl(BareCard(), &control), status::kIncompatibleStructVersion);
    EXPECT_EQ(api_.GetFanCoolersControl(BareCard(), &control), status::kIncompatibleStructVersion);
}

// A Get on the card without the interface leaves the caller's structure as it was written.
TEST_F(FanCoolerCalls, CardWithoutTheInterfaceAnswersNotSupportedAndKeepsTheStructure) {
    FanCoolersControl control = Control(1, 50, true);
    EXPECT_EQ(api_.SetFanCoolersControl(BareCard(), &control), status::kNotSupported);
    EXPECT_EQ(api_.GetFanCoolersControl(BareCard(), &control), status::kNotSupported);
    EXPECT_EQ(control.coolers[0].levelSim, 50u);
    EXPECT_EQ(control.count, 1u);
}

}  // namespace
}  // namespace orvexa

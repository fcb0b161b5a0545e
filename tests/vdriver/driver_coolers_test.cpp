// The driver's cooler interface through the binding: settings that follow the live fan, manual
// levels within each cooler's range, and the restore to automatic.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bound_driver.h"

namespace orvexa {
namespace {

using ::testing::DoubleNear;

// Exercises the bound driver's cooler calls against the "functions" test machine, whose first card
// has two coolers and whose second has none. The fixture's helpers build versioned structures for
// GetCoolerSettings and SetCoolerLevels on the first card. The ovd_ calls set channel 0's live
// readings and move virtual time, so the fan model can be checked after each driver call. A test
// must set readings before it reads settings, because each Settings() call sees only the model as
// it stands then. kAutomaticPolicy is the policy the first cooler reports by default and after a
// restore.
constexpr std::uint32_t kAutomaticPolicy = 32;  // the description's default policy

class DriverCoolers : public test::BoundDriverTest {
  protected:
    // The count is asserted here, so a test stops before the helpers index handles_[1] on a
    // machine with fewer cards.
    void SetUp() override {
        Bind(test::TestMachine("functions"));
        ASSERT_EQ(gpuCount_, 2u);
    }
    PhysicalGpuHandle FullCard() const { return handles_[0]; }
    PhysicalGpuHandle NoCoolerCard() const { return handles_[1]; }

    // The default kAllCoolers asks for every cooler on the card. EXPECT rather than ASSERT lets a
    // failed call still return the zeroed structure, so later checks on coolers[0] fail against
    // zeros instead of stopping the test.
    CoolerSettings Settings(std::uint32_t coolerIndex = kAllCoolers) {
        CoolerSettings settings{};
        settings.version = MakeStructVersion(sizeof(CoolerSettings), 4);
        EXPECT_EQ(api_.GetCoolerSettings(FullCard(), coolerIndex, &settings), status::kOk);
        return settings;
    }
    // Only the first entry of levels is filled. The status is returned unchecked so the range
    // cases can compare it against an expected refusal.
    DriverStatus SetLevel(std::uint32_t coolerIndex, std::uint32_t level, std::uint32_t policy) {
        CoolerLevels levels{};
        levels.version = MakeStructVersion(sizeof(CoolerLevels), 1);
        levels.levels[0] = {level, policy};
        return api_.SetCoolerLevels(FullCard(), coolerIndex, &levels);
    }
    // Sixty seconds of virtual time lets the fan model settle on its target before channel 0's
    // fanLevel is read; a 0 result from ovd_get_reading means the read worked.
    double FanLevelAfterAMinute() {
        ovd_advance_time_ms(60'000);
        double level = 0;
        EXPECT_EQ(ovd_get_reading(0, "fanLevel", &level), 0);
        return level;
    }
};

TEST_F(DriverCoolers, SettingsDescribeEachCoolerWithTheLiveFanLevel) {
    // The live level 42.6 must show as currentLevel 43, and the 41.4 in the readings tests shows
    // as 41, so the level is rounded to the nearest whole number.
    ASSERT_EQ(ovd_set_reading(0, "fanLevel", 42.6), 0);
    const CoolerSettings all = Settings();
    ASSERT_EQ(all.count, 2u);
    const CoolerEntry& first = all.coolers[0];
    EXPECT_EQ(first.type, 1u);
    EXPECT_EQ(first.controller, 1u);
    EXPECT_EQ(first.defaultMinLevel, 30u);
    EXPECT_EQ(first.currentMinLevel, 30u);
    EXPECT_EQ(first.defaultMaxLevel, 100u);
    EXPECT_EQ(first.currentMaxLevel, 100u);
    EXPECT_EQ(first.currentLevel, 43u);
    EXPECT_EQ(first.defaultPolicy, kAutomaticPolicy);
    EXPECT_EQ(first.currentPolicy, kAutomaticPolicy);
    EXPECT_EQ(first.target, kThermalTargetGpu);
    EXPECT_EQ(first.controlType, 1u);
    EXPECT_EQ(first.active, 1u);

    // Asking for index 1 returns only that cooler, placed in coolers[0] with count 1. Its range of
    // 20 to 90 and its policy of 4 differ from the first cooler's.
    const CoolerSettings second = Settings(1);
    ASSERT_EQ(second.count, 1u);
    EXPECT_EQ(second.coolers[0].controlType, 0u);
    EXPECT_EQ(second.coolers[0].defaultMinLevel, 20u);
    EXPECT_EQ(second.coolers[0].defaultMaxLevel, 90u);
    EXPECT_EQ(second.coolers[0].currentPolicy, 4u);

    // The first cooler's active flag follows the live fan level, so a level of 0 clears it.
    ASSERT_EQ(ovd_set_reading(0, "fanLevel", 0), 0);
    EXPECT_EQ(Settings().coolers[0].active, 0u);  // a standing fan is not active
}

// The 0xEE guard bytes sit directly after the shorter version-3 structure. The driver must size
// its write from the caller's version word, not from the newest layout that the cast claims.
TEST_F(DriverCoolers, VersionThreeCallerGetsTheShorterEntriesAndNothingBeyond) {
    struct Guarded {
        CoolerSettingsV3 settings;
        std::array<std::uint8_t, 80> guard;
    } buffer{};
    buffer.guard.fill(0xEE);
    buffer.settings.version = MakeStructVersion(sizeof(CoolerSettingsV3), 3);
    ASSERT_EQ(ovd_set_reading(0, "fanLevel", 55), 0);
    ASSERT_EQ(api_.GetCoolerSettings(FullCard(), kAllCoolers,
                                     reinterpret_cast<CoolerSettings*>(&buffer.settings)),
              status::kOk);
    EXPECT_EQ(buffer.settings.count, 2u);
    EXPECT_EQ(buffer.settings.coolers[0].currentLevel, 55u);
    EXPECT_EQ(buffer.settings.coolers[1].defaultMinLevel, 20u);
    EXPECT_EQ(buffer.settings.coolers[1].controlType, 0u);
    for (const std::uint8_t byte : buffer.guard) {
        ASSERT_EQ(byte, 0xEE);
    }
}

// A manual level of 80 switches the policy to manual, and the fan settles within 0.5 of 80.
// Restoring with a null list and a count of 0 acts on every cooler.
TEST_F(DriverCoolers, ManualLevelTakesTheFanAndRestoreReturnsItToAutomatic) {
    ASSERT_EQ(SetLevel(0, 80, kCoolerPolicyManual), status::kOk);
    EXPECT_EQ(Settings().coolers[0].currentPolicy, kCoolerPolicyManual);
    EXPECT_THAT(FanLevelAfterAMinute(), DoubleNear(80, 0.5));
    EXPECT_EQ(Settings().coolers[0].currentLevel, 80u);

    // The temperature is lowered before the restore, so automatic control holds the fan at the
    // cooler's minimum of 30 rather than at a curve level.
    ASSERT_EQ(ovd_set_reading(0, "temperature", 35), 0);  // below the automatic curve's start
    ASSERT_EQ(api_.RestoreCoolerSettings(FullCard(), nullptr, 0), status::kOk);
    EXPECT_EQ(Settings().coolers[0].currentPolicy, kAutomaticPolicy);
    EXPECT_THAT(FanLevelAfterAMinute(), DoubleNear(30, 0.5));
}

// Level 0 lies below the first cooler's minimum of 30, yet it is accepted with the automatic
// policy, so the range check applies only to a manual level.
TEST_F(DriverCoolers, AnyOtherPolicyReturnsTheFanToAutomatic) {
    ASSERT_EQ(SetLevel(0, 60, kCoolerPolicyManual), status::kOk);
    ASSERT_EQ(SetLevel(0, 0, kAutomaticPolicy), status::kOk);
    EXPECT_EQ(Settings().coolers[0].currentPolicy, kAutomaticPolicy);
}

// Restoring with a list that names only cooler 0 also returns that cooler to automatic.
TEST_F(DriverCoolers, RestoringListedCoolersReturnsTheFanToAutomatic) {
    ASSERT_EQ(SetLevel(0, 60, kCoolerPolicyManual), status::kOk);
    const std::uint32_t first[] = {0};
    ASSERT_EQ(api_.RestoreCoolerSettings(FullCard(), first, 1), status::kOk);
    EXPECT_EQ(Settings().coolers[0].currentPolicy, kAutomaticPolicy);
}

struct LevelCase {
    std::uint32_t cooler;
    std::uint32_t level;
    DriverStatus expected;
};

class CoolerLevelRange : public DriverCoolers, public ::testing::WithParamInterface<LevelCase> {};

// Cooler 0's policy is checked even when cooler 1 or kAllCoolers was the target, so a refused set
// must leave cooler 0 under automatic control.
TEST_P(CoolerLevelRange, ManualLevelMustLieInTheCoolersRange) {
    EXPECT_EQ(SetLevel(GetParam().cooler, GetParam().level, kCoolerPolicyManual),
              GetParam().expected);
    const bool taken = GetParam().expected == status::kOk;
    EXPECT_EQ(Settings().coolers[0].currentPolicy, taken ? kCoolerPolicyManual : kAutomaticPolicy);
}

// 30 and 100 are the first cooler's bounds and both are accepted, while 29 and 101 lie one step
// outside. kAllCoolers is refused because it takes in cooler 1.
INSTANTIATE_TEST_SUITE_P(Levels, CoolerLevelRange,
                         ::testing::Values(LevelCase{0, 30, status::kOk},
                                           LevelCase{0, 100, status::kOk},
                                           LevelCase{0, 29, status::kInvalidArgument},
                                           LevelCase{0, 101, status::kInvalidArgument},
                                           // cooler 1's level cannot be set (control type 0)
                                           LevelCase{1, 50, status::kNotSupported},
                                           LevelCase{kAllCoolers, 50, status::kNotSupported}));

// The count is preset to 9 to show that the driver overwrites it with 0. Naming cooler 0 on a card
// without coolers is an invalid argument, while setting or restoring is unsupported.
TEST_F(DriverCoolers, GpuWithoutCoolersReportsNoneAndHasNothingToSet) {
    CoolerSettings settings{};
    settings.version = MakeStructVersion(sizeof(CoolerSettings), 4);
    settings.count = 9;
    ASSERT_EQ(api_.GetCoolerSettings(NoCoolerCard(), kAllCoolers, &settings), status::kOk);
    EXPECT_EQ(settings.count, 0u);
    EXPECT_EQ(api_.GetCoolerSettings(NoCoolerCard(), 0, &settings), status::kInvalidArgument);
    CoolerLevels levels{};
    levels.version = MakeStructVersion(sizeof(CoolerLevels), 1);
    EXPECT_EQ(api_.SetCoolerLevels(NoCoolerCard(), kAllCoolers, &levels), status::kNotSupported);
    EXPECT_EQ(api_.RestoreCoolerSettings(NoCoolerCard(), nullptr, 0), status::kNotSupported);
}

// The card has one fan: an on-card controller taking it shows in the driver's cooler settings.
TEST_F(DriverCoolers, OnCardControllerDrivesTheSameFan) {
    // The register writes go to the device on port 2 at address 0x5C. After them the driver must
    // report the manual policy, the fan must settle at 50, and registers 0x16 and 0x17 must read
    // back the bytes that were written to 0x74 and 0x75.
    ASSERT_EQ(ovd_set_reading(0, "temperature", 70), 0);
    ASSERT_EQ(WriteRegister(FullCard(), 2, 0x5C, 0x01, 0x04), status::kOk);
    EXPECT_EQ(ReadRegister(FullCard(), 2, 0x5C, 0x14), 66);  // 70 - the sensor's 4 degrees

    ASSERT_EQ(WriteRegister(FullCard(), 2, 0x5C, 0x74, 0x03), status::kOk);
    ASSERT_EQ(WriteRegister(FullCard(), 2, 0x5C, 0x75, 0xE8), status::kOk);  // 1500 rpm
    ASSERT_EQ(WriteRegister(FullCard(), 2, 0x5C, 0x60, 0x01), status::kOk);
    EXPECT_EQ(Settings().coolers[0].currentPolicy, kCoolerPolicyManual);
    EXPECT_THAT(FanLevelAfterAMinute(), DoubleNear(50, 0.5));
    EXPECT_EQ(ReadRegister(FullCard(), 2, 0x5C, 0x16), 0x03);
    EXPECT_EQ(ReadRegister(FullCard(), 2, 0x5C, 0x17), 0xE8);
}

}  // namespace
}  // namespace orvexa

// One round of the periodic refresh on the virtual machines: what lands in each GPU's readout,
// the failure values, the rail power window, the shown GPU's clock labels and the request to
// re-enumerate after a stale handle.
#include "monitor/refresh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gpu/driver_functions.h"
#include "gpu/sensors.h"
#include "gpu_table_fixture.h"

namespace orvexa {
namespace {

using test::Shipped;

// GPU 0: 1b82 with a current-sense device at 0x90 (slot 9); GPU 1: slot-1 fan controller.
const std::string kDemo = Shipped("demo");
// 0de0 with a controller at 0x60 (slot 3) and a slot-0 fan controller: the rails give the power.
const std::string kRails = Shipped("family_supported_older");
// Legacy-A card whose slot-0 controller drives the fan in rpm.
const std::string kLegacyA = Shipped("family_legacy_a");

// Bus port and address of the rails card's slot-0 controller, used to poke its registers. The port
// is shared with the legacy-card test, which fails device 0x5A on it.
constexpr int kSlot0Port = 2;
constexpr int kSlot0Address = 0x5C;

class RefreshTest : public test::GpuTableFixture {
  protected:
    // Built on first use so the round sees the table the test has just built. The same round
    // serves every RunRound call, so state kept between rounds, such as the rail window, carries
    // over. tickCount reads tick_ on each call, so a test can set it beforehand.
    RefreshRound& Round() {
        if (!round_) {
            RefreshServices services;
            services.table = &Table();
            services.tickCount = [this] { return tick_; };
            round_.emplace(services);
        }
        return *round_;
    }
    RefreshResult RunRound() { return Round().Run(snapshot_); }

    std::uint32_t tick_ = 0;
    RefreshSnapshot snapshot_;
    std::optional<RefreshRound> round_;
};

TEST_F(RefreshTest, AFailedThermalReadLeavesMinusOneAndReportsNoSuccess) {
    BuildTable(kDemo);
    ASSERT_EQ(ovd_set_reading(1, "temperature", 64), 0);
    // The injected failure is consumed by the first thermal read, GPU 0's. GPU 1 is still read, so
    // one failed GPU does not stop the round.
    ovd_fail_next_call(InterfaceId(DriverFunction::GetThermalSettings), status::kError);

    const RefreshResult result = RunRound();

    EXPECT_EQ(result.readouts[0].temperature, -1);
    EXPECT_FALSE(result.temperatureRead[0]);
    EXPECT_EQ(result.readouts[1].temperature, 64);
    EXPECT_TRUE(result.temperatureRead[1]);
}

TEST_F(RefreshTest, AnIdleGpuShowsOnePercentLoad) {
    BuildTable(kDemo);
    ASSERT_EQ(ovd_set_reading(0, "load", 0), 0);
    ASSERT_EQ(ovd_set_reading(1, "load", 37), 0);

    const RefreshResult result = RunRound();

    // A load of 0 is shown as 1, while other loads pass through unchanged.
    EXPECT_EQ(result.readouts[0].gpuLoad, 1);
    EXPECT_EQ(result.readouts[1].gpuLoad, 37);
}

TEST_F(RefreshTest, TenTicksOnlyAccumulateTheRailsAndTheEleventhKeepsEvenASmallPower) {
    BuildTable(kRails);
    // Rail A ≈ 2.5 V, rail B ≈ 0.05 V: a few watts, which are shown as measured.
    ASSERT_EQ(ovd_poke_register(0, kSlot0Port, kSlot0Address, 0x1F, 38), 0);
    ASSERT_EQ(ovd_poke_register(0, kSlot0Port, kSlot0Address, 0x12, 1), 0);
    float railA = 0;
    float railB = 0;
    // The rails are read back through the same functions the round uses, so the expected power
    // follows their conversion rather than hand-computed volts.
    ASSERT_EQ(ReadRailA(Table(), 0, railA), status::kOk);
    ASSERT_EQ(ReadRailB(Table(), 0, railB), status::kOk);

    // For the whole window each round only adds a sample: power stays 0 with powerMeasured set and
    // powerValid clear.
    for (int tick = 1; tick <= RailPowerAccumulator::kWindow; ++tick) {
        const GpuReadout readout = RunRound().readouts[0];
        ASSERT_EQ(readout.power, 0) << "tick " << tick;
        ASSERT_EQ(readout.powerMeasured, 1) << "tick " << tick;
        ASSERT_EQ(readout.powerValid, 0) << "tick " << tick;
    }
    // Clearing the events leaves only the eleventh round's bus traffic for the check below.
    ovd_clear_events();
    const GpuReadout eleventh = RunRound().readouts[0];

    const double sample = double{railA} * railA * railB * railB;
    // Mirrors the window's result: the starting value plus ten equal samples, averaged over ten,
    // square-rooted and scaled by 0.95/0.025. The readout truncates it to int.
    const double expected =
        std::sqrt((RailPowerAccumulator::kFirstWindowStart + 10 * sample) / 10) * 0.95 / 0.025;
    // The bounds confirm this setup yields a small but nonzero power, so the check cannot pass on
    // zero.
    ASSERT_GT(expected, 1.0);
    ASSERT_LE(expected, 7.5);
    EXPECT_EQ(eleventh.power, static_cast<int>(expected));
    EXPECT_EQ(eleventh.powerValid, 1);
    for (const std::string& line : test::I2cLines()) {
        EXPECT_EQ(line.find("reg=1f"), std::string::npos) << "the eleventh tick takes no sample";
    }
}

TEST_F(RefreshTest, CurrentSenseCountsAreWattsAt4Point9MilliwattsEach) {
    BuildTable(kDemo);
    ASSERT_EQ(ovd_poke_register(0, 0, 0x90, 0x01, 0x10), 0);
    ASSERT_EQ(ovd_poke_register(0, 0, 0x90, 0x02, 0x27), 0);  // 10000 counts

    const RefreshResult result = RunRound();

    // 10000 counts at 4.9 mW each give 49 W, and this path leaves powerMeasured at 0, unlike the
    // rail path.
    EXPECT_EQ(result.readouts[0].power, 49);
    EXPECT_EQ(result.readouts[0].powerMeasured, 0);
    EXPECT_EQ(result.readouts[1].power, 0) << "a card without power devices keeps no power";
}

// The status injected into the clock-table call, and whether the round must then ask for
// re-enumeration.
struct ClockCheckCase {
    DriverStatus failure;
    bool reenumerate;
};

class ClockCheckTest : public RefreshTest, public ::testing::WithParamInterface<ClockCheckCase> {};

TEST_P(ClockCheckTest, AFailedCheckEmptiesTheLabelsAndOnlyStaleHandlesReenumerate) {
    BuildTable(kDemo);
    ovd_fail_next_call(InterfaceId(DriverFunction::GetPerfClockTable), GetParam().failure);

    const RefreshResult result = RunRound();

    EXPECT_EQ(result.reenumerate, GetParam().reenumerate);
    for (const ClockLabel& label : result.clockLabels) {
        EXPECT_TRUE(label.text.empty());
    }
    EXPECT_GE(result.readouts[0].gpuClock, 0) << "the second pass still reads the clocks";
}

// Only the two handle statuses request re-enumeration; a general error or an unsupported call just
// leaves the labels empty.
INSTANTIATE_TEST_SUITE_P(Statuses, ClockCheckTest,
                         ::testing::Values(ClockCheckCase{status::kExpectedPhysicalGpuHandle, true},
                                           ClockCheckCase{status::kHandleInvalidated, true},
                                           ClockCheckCase{status::kError, false},
                                           ClockCheckCase{status::kNotSupported, false}));

TEST_F(RefreshTest, TheShownGpuGetsClockLabelsAndEveryGpuItsClocksInMhz) {
    BuildTable(kDemo);
    snapshot_.selectedGpu = 1;

    // Labels are checked on the second round of the same RefreshRound; the first round only has to
    // report no re-enumeration.
    const RefreshResult result = RunRound();
    const RefreshResult second = RunRound();

    EXPECT_FALSE(result.reenumerate);
    for (const ClockLabel& label : second.clockLabels) {
        EXPECT_FALSE(label.text.empty());
        EXPECT_TRUE(label.colour == kClockLabelInRange || label.colour == kClockLabelOutOfRange);
    }
    for (GpuIndex gpu = 0; gpu < 2; ++gpu) {
        EXPECT_GT(second.readouts[gpu].gpuClock, 0);
        EXPECT_GT(second.readouts[gpu].memClock, 0);
        EXPECT_NE(second.readouts[gpu].perfLevel, 0);
    }
    EXPECT_EQ(second.gpuCount, 2);
}

TEST_F(RefreshTest, FanReadingsReachTheHookInPassOrderAndTheOverlayHookComesLast) {
    BuildTable(kDemo);
    std::vector<std::string> calls;
    snapshot_.afterFanReading = [&](GpuIndex gpu, GpuReadout& readout) {
        calls.push_back("fan " + std::to_string(gpu));
        readout.fanTick = 0;
    };
    snapshot_.afterRound = [&](const GpuReadouts& readouts, std::uint8_t count) {
        calls.push_back("round " + std::to_string(count) + " " +
                        std::to_string(readouts[1].fanPercent));
    };
    ASSERT_EQ(ovd_set_reading(1, "fanLevel", 50), 0);

    const RefreshResult result = RunRound();

    // The fan hook runs once per GPU in index order. afterRound runs once at the end, with the
    // count and the readouts as they are returned.
    EXPECT_EQ(calls,
              (std::vector<std::string>{
                  "fan 0", "fan 1", "round 2 " + std::to_string(result.readouts[1].fanPercent)}));
    EXPECT_NEAR(result.readouts[1].fanPercent, 50, 1);
}

TEST_F(RefreshTest, ALegacyCardStampsItsFanReadAndGivesItsSlot0RpmAsPercentOfTheMaximum) {
    BuildTable(kLegacyA);
    tick_ = 123456;
    ASSERT_EQ(ovd_set_reading(0, "fanRpm", 1500), 0);

    const GpuReadout readout = RunRound().readouts[0];

    // fanTick is stamped from the tickCount service.
    EXPECT_EQ(readout.fanTick, 123456);
    ASSERT_GT(readout.fanRpm, 0);
    const int maximum = Table().FanLevelsOf(0).maximum;
    ASSERT_GT(maximum, 0);
    // Integer percent of the card's fan maximum: with a maximum of 3000, 1500 rpm would give 50.
    EXPECT_EQ(readout.fanPercent, readout.fanRpm * 100 / maximum);
}

TEST_F(RefreshTest, AFailedFanReadOfTheShownGpuIsMinusOneAndRunsNoRule) {
    BuildTable(kLegacyA);
    int rules = 0;
    snapshot_.afterFanReading = [&](GpuIndex, GpuReadout&) { ++rules; };
    ASSERT_EQ(RunRound().readouts[0].fanPercent >= 0, true);
    ASSERT_EQ(rules, 1);
    // Putting the device at 0x5A on the slot-0 port into state 2 makes the next fan read fail.
    ASSERT_EQ(ovd_set_device_state(0, kSlot0Port, 0x5A, 2), 0);

    EXPECT_EQ(RunRound().readouts[0].fanPercent, -1);
    // The failed read yields -1 and the fan hook is not called for it, so the count stays at 1.
    EXPECT_EQ(rules, 1);
}

TEST_F(RefreshTest, OnlyOffsetClockCardsKeepAVoltageAndTheirDeviceReadingWinsOverTheRail) {
    BuildTable(kDemo);
    int level = 0;
    ASSERT_EQ(ControllerAtD8(Table(), 0).ReadLevel(level), status::kOk);
    // A level of 160 gives 1000 mV, truncated to whole millivolts like the readout.
    const auto deviceMv = static_cast<std::int32_t>(level * 6.25);  // 1.25 mV a count, 5 a level

    const RefreshResult result = RunRound();
    EXPECT_EQ(result.readouts[0].voltage, deviceMv);
    EXPECT_EQ(result.readouts[1].voltage, 0) << "a boost card shows no voltage";

    // With the 0xD8 device on port 1 put into state 2, its read fails and the voltage falls back
    // to the driver's core rail, which differs from the device value.
    ASSERT_EQ(ovd_set_device_state(0, 1, 0xD8, 2), 0);
    const std::int32_t rail = RunRound().readouts[0].voltage;
    EXPECT_GT(rail, 0) << "the driver's core rail";
    EXPECT_NE(rail, deviceMv);
}

}  // namespace
}  // namespace orvexa

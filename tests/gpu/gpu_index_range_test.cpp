// A GPU index the table does not hold is an error at every operation: -5 before any driver call or
// I2C transfer, never a wrap onto another GPU. The demo machine has two GPUs, so index 2 is the
// first one past the end, 20 the first past the table's capacity.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gpu/clock_control.h"
#include "gpu/fan_control.h"
#include "gpu/gpu_table.h"
#include "gpu/power_thermal.h"
#include "gpu/sensors.h"
#include "gpu_table_fixture.h"
#include "vdriver_control.h"

namespace orvexa {
namespace {

using ::testing::IsEmpty;

constexpr std::size_t kDemoGpus = 2;

std::string DemoMachine() {
    return std::string(ORVEXA_PROGRAM_DIR) + "/machines/demo.json";
}

struct Operation {
    const char* name;
    std::function<DriverStatus(GpuTable&, GpuIndex)> call;
};

// Each operation family with its usual arguments: what a caller would pass for a real GPU.
std::vector<Operation> Operations() {
    // A one-byte register address, captured by copy into the two bus lambdas, so each closure
    // keeps its own byte after Operations returns.
    const std::uint8_t reg[] = {0x01};
    return {
        // I2C, by slot and by bus
        {"ReadRegister",
         [](GpuTable& t, GpuIndex g) {
             std::uint8_t v = 0;
             // Slot 6 and register 0x01 are ordinary values for a held GPU; the getters test also
             // probes slot 6 through SlotPresent, so both tests use the same slot.
             return t.ReadRegister(g, 6, 0x01, v);
         }},
        {"WriteRegister", [](GpuTable& t, GpuIndex g) { return t.WriteRegister(g, 6, 0x01, 1); }},
        {"I2cRead",
         [reg](GpuTable& t, GpuIndex g) {
             std::uint8_t v = 0;
             // I2cTarget::Bus names a port and a device address directly rather than a slot, so
             // the by-bus path is covered as well as the by-slot one; the one-byte span receives
             // the read.
             return t.I2cRead(g, I2cTarget::Bus(1, 0x60), reg, {&v, 1});
         }},
        {"I2cWrite",
         [reg](GpuTable& t, GpuIndex g) {
             const std::uint8_t v[] = {1};
             return t.I2cWrite(g, I2cTarget::Bus(1, 0x60), reg, v);
         }},
        // identity
        {"FullName",
         [](GpuTable& t, GpuIndex g) {
             std::string name;
             return t.FullName(g, name);
         }},
        {"VideoBiosVersion",
         [](GpuTable& t, GpuIndex g) {
             std::string version;
             return t.VideoBiosVersion(g, version);
         }},
        // clocks, voltages, curve
        {"SetGraphicsClockOffset",
         [](GpuTable& t, GpuIndex g) { return SetGraphicsClockOffset(t, g, 100'000); }},
        {"SetMemoryClockOffset",
         [](GpuTable& t, GpuIndex g) { return SetMemoryClockOffset(t, g, 100'000); }},
        {"SetCoreVoltageOffset",
         [](GpuTable& t, GpuIndex g) { return SetCoreVoltageOffset(t, g, 10'000); }},
        {"SetOverVoltage", [](GpuTable& t, GpuIndex g) { return SetOverVoltage(t, g, 10'000); }},
        {"SetOverVoltagePercent",
         [](GpuTable& t, GpuIndex g) { return SetOverVoltagePercent(t, g, 30); }},
        {"GetOverVoltagePercent",
         [](GpuTable& t, GpuIndex g) { return GetOverVoltagePercent(t, g); }},
        {"SetVoltageLock", [](GpuTable& t, GpuIndex g) { return SetVoltageLock(t, g, 900'000); }},
        {"ReadLocks", [](GpuTable& t, GpuIndex g) { return ReadLocks(t, g); }},
        {"ReadPstates20",
         [](GpuTable& t, GpuIndex g) {
             // The structure is filled through the reference, and only the returned status is
             // checked.
             auto info = std::make_unique<PerfStates20Info>();
             return ReadPstates20(t, g, *info);
         }},
        {"ReadCurveInfo", [](GpuTable& t, GpuIndex g) { return ReadCurveInfo(t, g); }},
        {"ReadCurveControl", [](GpuTable& t, GpuIndex g) { return ReadCurveControl(t, g); }},
        {"SetCurvePointOffset",
         [](GpuTable& t, GpuIndex g) { return SetCurvePointOffset(t, g, 10, 50'000); }},
        {"ReadLevelClocks",
         [](GpuTable& t, GpuIndex g) {
             LevelClocks clocks;
             // Level 2 is the same level the control ranges and ClockRangeOf use elsewhere in
             // these tests, so a valid GPU would be asked about a level it has.
             return ReadLevelClocks(t, g, 2, clocks);
         }},
        {"ReadVoltageTable",
         [](GpuTable& t, GpuIndex g) {
             auto voltages = std::make_unique<PstateVoltageTable>();
             return ReadVoltageTable(t, g, *voltages);
         }},
        {"WriteVoltageTable",
         [](GpuTable& t, GpuIndex g) {
             auto voltages = std::make_unique<PstateVoltageTable>();
             return WriteVoltageTable(t, g, *voltages);
         }},
        // power and thermal targets
        {"ReadPowerLimits",
         [](GpuTable& t, GpuIndex g) {
             PowerLimits limits;
             // Every power and thermal call names the program's own policy constant, so a refusal
             // can only come from the index and not from the policy argument.
             return ReadPowerLimits(t, g, kProgramPowerPolicy, limits);
         }},
        {"ReadPowerTarget",
         [](GpuTable& t, GpuIndex g) {
             std::uint32_t current = 0;
             return ReadPowerTarget(t, g, kProgramPowerPolicy, current);
         }},
        {"WritePowerTargetRaw",
         [](GpuTable& t, GpuIndex g) {
             return WritePowerTargetRaw(t, g, PowerTargetStatus(kProgramPowerPolicy, 100'000));
         }},
        {"SetPowerTarget",
         [](GpuTable& t, GpuIndex g) { return SetPowerTarget(t, g, kProgramPowerPolicy, 100); }},
        {"ReadThermalLimits",
         [](GpuTable& t, GpuIndex g) {
             ThermalLimits limits;
             return ReadThermalLimits(t, g, kProgramThermalPolicy, limits);
         }},
        {"SetThermalTarget",
         [](GpuTable& t, GpuIndex g) { return SetThermalTarget(t, g, kProgramThermalPolicy, 80); }},
        {"SetThermalPriority",
         [](GpuTable& t, GpuIndex g) {
             return SetThermalPriority(t, g, kProgramThermalPolicy, 1);
         }},
        {"SetLinkedTargets",
         [](GpuTable& t, GpuIndex g) {
             return SetLinkedTargets(t, g, kProgramPowerPolicy, kProgramThermalPolicy, 100);
         }},
        // fans
        {"SetFanLevel", [](GpuTable& t, GpuIndex g) { return SetFanLevel(t, g, 50); }},
        {"SetFanAutomatic", [](GpuTable& t, GpuIndex g) { return SetFanAutomatic(t, g); }},
        {"SetCoolerLevel", [](GpuTable& t, GpuIndex g) { return SetCoolerLevel(t, g, 50, 1); }},
        {"ReadFanCoolerControl",
         [](GpuTable& t, GpuIndex g) {
             FanCoolersControl control{};
             return ReadFanCoolerControl(t, g, control);
         }},
        // readings
        {"ReadCurrentClocks",
         [](GpuTable& t, GpuIndex g) {
             CurrentClocks clocks;
             return ReadCurrentClocks(t, g, clocks);
         }},
        {"ReadAllClockFrequencies",
         [](GpuTable& t, GpuIndex g) {
             AllClockFrequencies clocks{};
             return ReadAllClockFrequencies(t, g, clocks);
         }},
        {"ReadGpuTemperature",
         [](GpuTable& t, GpuIndex g) {
             int celsius = 0;
             return ReadGpuTemperature(t, g, celsius);
         }},
        {"ReadFanMode",
         [](GpuTable& t, GpuIndex g) {
             // Given a defined starting value so the variable is initialised whatever the call
             // does with it; only the status is compared.
             FanMode mode = FanMode::Automatic;
             return ReadFanMode(t, g, mode);
         }},
        {"ReadFanSpeed",
         [](GpuTable& t, GpuIndex g) {
             int rpm = 0;
             return ReadFanSpeed(t, g, FanUnit::Rpm, rpm);
         }},
        {"ReadFanLevelRange",
         [](GpuTable& t, GpuIndex g) {
             FanLevelRange range;
             return ReadFanLevelRange(t, g, range);
         }},
        {"ReadCoolerSettings",
         [](GpuTable& t, GpuIndex g) {
             CoolerSettings settings{};
             return ReadCoolerSettings(t, g, settings);
         }},
        {"ReadVoltageDomains",
         [](GpuTable& t, GpuIndex g) {
             std::uint32_t microvolts = 0;
             return ReadVoltageDomains(t, g, microvolts, Diagnostics::Quiet);
         }},
        {"ReadPowerStatus",
         [](GpuTable& t, GpuIndex g) {
             PowerPoliciesStatus power{};
             return ReadPowerStatus(t, g, power);
         }},
        {"ReadRailA",
         [](GpuTable& t, GpuIndex g) {
             float volts = 0;
             return ReadRailA(t, g, volts);
         }},
    };
}

// A fatal ASSERT in SetUp skips the test body, so each test can rely on a table of exactly
// kDemoGpus GPUs built from the demo description.
class GpuIndexRange : public test::GpuTableFixture {
  protected:
    void SetUp() override {
        BuildTable(DemoMachine());
        ASSERT_EQ(Table().Count(), kDemoGpus);
        CaptureDiagnostics();
    }
};

// The first entry is kDemoGpus converted to GpuIndex, so it stays the first index past the end if
// the demo count changes.
const std::vector<GpuIndex> kOutOfRange{static_cast<GpuIndex>(kDemoGpus), 20, 255};

// Crosses every operation with every out-of-range index. Each pair must return kInvalidArgument
// and leave the driver log empty, so a call that reached the driver before refusing still fails.
TEST_F(GpuIndexRange, EveryOperationRefusesAGpuTheTableDoesNotHoldWithoutADriverCall) {
    for (const Operation& operation : Operations()) {
        for (const GpuIndex gpu : kOutOfRange) {
            // Cleared for each pair so any logged event belongs to this call alone and not to an
            // earlier one.
            ovd_clear_events();
            EXPECT_EQ(operation.call(Table(), gpu), status::kInvalidArgument)
                << operation.name << " gpu " << int{gpu};
            EXPECT_THAT(test::DriverEvents(), IsEmpty()) << operation.name << " gpu " << int{gpu};
        }
    }
}

// The same operations on the last GPU the table holds reach the driver: the refusal is the
// index, not the operation.
TEST_F(GpuIndexRange, TheLastGpuTheTableHoldsIsStillServed) {
    // Index kDemoGpus - 1, which is 1 on the demo machine: the neighbour of the first refused
    // index.
    const auto last = static_cast<GpuIndex>(kDemoGpus - 1);
    std::string name;
    EXPECT_EQ(Table().FullName(last, name), status::kOk);
    EXPECT_EQ(name, "GeForce GTX 770");
    CurrentClocks clocks;
    EXPECT_EQ(ReadCurrentClocks(Table(), last, clocks), status::kOk);
    // A non-empty log shows these calls went through to the driver, where the same index plus one
    // was stopped before it.
    EXPECT_THAT(test::DriverEvents(), ::testing::Not(IsEmpty()));
}

// ReadSensorRound has no status of its own. Each reading in the round carries its own status, and
// the cooler result is an enum, so every part is checked separately. The control-range readers
// must also come back empty or disabled without any driver event.
TEST_F(GpuIndexRange, ARoundOfReadingsAndTheControlRangesReportTheRefusal) {
    for (const GpuIndex gpu : kOutOfRange) {
        ovd_clear_events();
        SensorRound round;
        ReadSensorRound(Table(), gpu, round);
        EXPECT_EQ(round.clocks.status, status::kInvalidArgument);
        EXPECT_EQ(round.temperatureC.status, status::kInvalidArgument);
        EXPECT_EQ(round.fanMode.status, status::kInvalidArgument);
        EXPECT_EQ(round.railAVolts.status, status::kInvalidArgument);
        EXPECT_EQ(round.fanCoolersResult, FanCoolersResult::Failed);

        const ClockControlRanges clocks = ReadClockControlRanges(Table(), gpu, 2);
        EXPECT_EQ(clocks.graphicsOffsetMhz.status, status::kInvalidArgument);
        // The offset range must hold no value, not just a bad status, so a caller cannot use a
        // leftover range.
        EXPECT_FALSE(clocks.graphicsOffsetMhz.value);
        EXPECT_EQ(clocks.overVoltageMv.status, status::kInvalidArgument);

        const TargetControlRanges targets =
            ReadTargetControlRanges(Table(), gpu, kProgramPowerPolicy, kProgramThermalPolicy);
        EXPECT_FALSE(targets.powerPercent.enabled);
        EXPECT_FALSE(targets.temperatureC.enabled);
        EXPECT_THAT(test::DriverEvents(), IsEmpty()) << "gpu " << int{gpu};
    }
}

// Getters answer "nothing known" rather than another GPU's values.
TEST_F(GpuIndexRange, GettersKnowNothingOfAGpuTheTableDoesNotHold) {
    // GPU 0 is given an over-voltage percent of 30 first, so a getter that fell back on GPU 0 for
    // a bad index would show 30 in the loop below.
    ASSERT_EQ(SetOverVoltagePercent(Table(), 0, 30), status::kOk);
    ASSERT_EQ(GetOverVoltagePercent(Table(), 0), status::kOk);
    for (const GpuIndex gpu : kOutOfRange) {
        EXPECT_FALSE(Table().Contains(gpu));
        // An empty text, -1, 0 and false are the "nothing known" answers each getter gives for an
        // index it does not hold.
        EXPECT_EQ(Table().DeviceIdText(gpu), "");
        EXPECT_EQ(Table().BiosVersionText(gpu), "");
        EXPECT_FALSE(Table().SlotPresent(gpu, 6));
        EXPECT_EQ(Table().FanKind(gpu), FanControlKind::NoControllableCooler);
        EXPECT_FALSE(Table().CurveStateOf(gpu).overVoltagePercent);
        EXPECT_FALSE(Table().CoolerSettingsCopy(gpu));
        EXPECT_EQ(Table().CoolerLevelPercent(gpu), -1);
        EXPECT_EQ(Table().DefaultPowerPercentX1000(gpu), 0U);
        ClockRange range;
        EXPECT_FALSE(Table().ClockRangeOf(gpu, 2, ClockDomain::Graphics, range));
    }
    // GPU 0 keeps its 30 after the loop, so the out-of-range queries changed nothing on a held
    // GPU.
    EXPECT_EQ(Table().CurveStateOf(0).overVoltagePercent, 30U);
}

// GPU 0 is valid here, so the refusal can only come from the slot: kI2cSlotCount is the first slot
// past the record's slots and kI2cSlotCount + 6 lies further out. Neither may produce a transfer.
TEST_F(GpuIndexRange, ASlotPastTheRecordsSlotsIsRefusedWithoutATransfer) {
    std::uint8_t value = 0;
    EXPECT_EQ(Table().ReadRegister(0, kI2cSlotCount, 0x01, value), status::kInvalidArgument);
    EXPECT_EQ(Table().WriteRegister(0, kI2cSlotCount + 6, 0x01, 1), status::kInvalidArgument);
    EXPECT_THAT(test::DriverEvents(), IsEmpty());
}

}  // namespace
}  // namespace orvexa

// The readings of the GPU layer on the virtual machines of each fan control kind: the exact I2C
// transfers and driver calls, the units, the readings a card lacks, failures that must not show
// an old value as new, and the `orvexactl sensors` listing built on them.
#include "gpu/sensors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>

#include "app/cli/sensor_listing.h"
#include "fake_platform.h"
#include "gpu/diagnostics.h"
#include "gpu_table_fixture.h"
#include "vdriver/machine.h"
#include "vdriver_control.h"

namespace orvexa {
namespace {

using test::I2cLines;
using test::Shipped;

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

const std::string kReadings = test::TestMachine("readings");
const std::string kDemo = Shipped("demo");
const std::string kBiosF = Shipped("family_bios_f");            // kind 2, tachometer echo
const std::string kSlot0 = Shipped("family_slot0_controller");  // kind 3
const std::string kLegacyA = Shipped("family_legacy_a");        // VID controller in slot 2

// GPUs of the readings machine: every sensor; none (and no cooler: kind 4); a slot-0 controller.
constexpr GpuIndex kFullGpu = 0;
constexpr GpuIndex kBareGpu = 1;
constexpr GpuIndex kSlot0Gpu = 2;

// Builds the event line the virtual machine logs for one I2C read on port 2 at address 0x5c. The
// register is printed as two lowercase hex digits, the data as given, and the status defaults to
// 0. For example, Read(0, 0x28, "c8") gives "i2c r gpu=0 port=2 addr=0x5c reg=28 data=c8
// status=0". snprintf cuts the line at 95 characters.
std::string Read(int gpu, int reg, const std::string& data, int result = 0) {
    char line[96];
    std::snprintf(line, sizeof(line), "i2c r gpu=%d port=2 addr=0x5c reg=%02x data=%s status=%d",
                  gpu, reg, data.c_str(), result);
    return line;
}

// Each test calls Build first. Table(), I2cLines() and the driver event lists then describe that
// freshly built table and its machine.
class SensorsTest : public test::GpuTableFixture {
  protected:
    // Builds the table on the machine, with its BIOS dump where it has one.
    void Build(const std::string& machine) { BuildTable(machine); }
};

// --- fan level and speed per fan control kind ------------------------------------------------

struct LevelRegisterCase {
    // Points at one of this file's machine strings, which live for the whole test run.
    const std::string* machine;
    GpuIndex gpu;
    // Register poked to 0xE0 before the read; the test's own note calls this manual mode with a
    // plain level.
    int modeRegister;
    // Level register. 0x30 makes the test expect FanControlKind::OnCardController; any other value
    // makes it expect OnCardControllerF.
    int levelRegister;
    // Raw byte poked into the level register, 0 to 255.
    int raw;
    // Percent that ReadFanSpeed must report for raw.
    int percent;
};

class FanLevelRegister : public SensorsTest,
                         public ::testing::WithParamInterface<LevelRegisterCase> {};

// The pokes set registers without adding transfer lines. So the single expected I2C line proves
// the percent comes from one read of the level register alone, and the mode register is not read.
TEST_P(FanLevelRegister, ReadsTheSlot1LevelAsPercent) {
    const LevelRegisterCase& c = GetParam();
    Build(*c.machine);
    ASSERT_EQ(Table().FanKind(c.gpu), c.levelRegister == 0x30 ? FanControlKind::OnCardController
                                                              : FanControlKind::OnCardControllerF);
    ASSERT_EQ(ovd_poke_register(c.gpu, 2, 0x5c, c.modeRegister, 0xE0), 0);  // manual: plain level
    ASSERT_EQ(ovd_poke_register(c.gpu, 2, 0x5c, c.levelRegister, c.raw), 0);
    // -7 is a value no reading gives, so a read that never wrote the out value would show.
    int percent = -7;
    ASSERT_EQ(ReadFanSpeed(Table(), c.gpu, FanUnit::Percent, percent), status::kOk);
    EXPECT_EQ(percent, c.percent);
    // Two hex digits plus the terminator, matching the data field that Read prints.
    char data[3];
    std::snprintf(data, sizeof(data), "%02x", c.raw);
    EXPECT_THAT(I2cLines(), ElementsAre(Read(c.gpu, c.levelRegister, data)));
}

// The expected percent scales the raw byte to 255. For example, 255 gives 100, 0 gives 0, and 128
// gives 128 × 100 / 255 = 50.2, expected as 50. The same mapping holds on both the 0x30 and the
// 0x31 kinds.
INSTANTIATE_TEST_SUITE_P(Kinds, FanLevelRegister,
                         ::testing::Values(LevelRegisterCase{&kDemo, 1, 0x5c, 0x30, 255, 100},
                                           LevelRegisterCase{&kDemo, 1, 0x5c, 0x30, 128, 50},
                                           LevelRegisterCase{&kDemo, 1, 0x5c, 0x30, 0, 0},
                                           LevelRegisterCase{&kBiosF, 0, 0x5d, 0x31, 255, 100},
                                           LevelRegisterCase{&kBiosF, 0, 0x5d, 0x31, 128, 50}));

// The name becomes the test name through the lambda passed to INSTANTIATE_TEST_SUITE_P.
struct SpeedCase {
    const char* name;
    const std::string* machine;
    GpuIndex gpu;
    FanUnit unit;
    // Speed pinned on the machine as its "fanRpm" reading before the read.
    double pinnedRpm;
    DriverStatus result;
    int value;
    // The exact driver and I2C events the read must leave, in order.
    std::vector<std::string> events;
};

class FanSpeed : public SensorsTest, public ::testing::WithParamInterface<SpeedCase> {};

// NoControllableCooler expects value still -7 and no events. So kNotSupported is decided from the
// table without asking the card, and it leaves the out value alone.
TEST_P(FanSpeed, FollowsTheFanControlKind) {
    const SpeedCase& c = GetParam();
    Build(*c.machine);
    ASSERT_EQ(ovd_set_reading(c.gpu, "fanRpm", c.pinnedRpm), 0);
    int value = -7;
    EXPECT_EQ(ReadFanSpeed(Table(), c.gpu, c.unit, value), c.result);
    EXPECT_EQ(value, c.value);
    EXPECT_THAT(test::DriverEvents(), ElementsAreArray(c.events));
}

// Driver call event that follows each register read in the I2C-based cases below.
const std::string kI2cCall = "call 0x2fde12c5 gpu=0 status=0";

// Register-based kinds read a high and then a low register, and each read is followed by one
// kI2cCall event. The echo and slot-0 kinds treat a zero pair differently. The echo kind reports
// kError and writes -1, while the slot-0 kind reports a standing fan as kOk with 0 rpm.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FanSpeed,
    ::testing::Values(
        SpeedCase{"DriverTachometer",
                  &kDemo,
                  0,
                  FanUnit::Rpm,
                  1500,
                  status::kOk,
                  1500,
                  {"call 0x5f608315 gpu=0 status=0"}},
        SpeedCase{"TachometerEcho",
                  &kBiosF,
                  0,
                  FanUnit::Rpm,
                  27000,
                  status::kOk,
                  27000,
                  {Read(0, 0x28, "c8"), kI2cCall, Read(0, 0x29, "00"), kI2cCall}},
        // A speed too high for the period counter reads a zero count: no speed, not a crash.
        SpeedCase{"TachometerEchoZeroCount",
                  &kBiosF,
                  0,
                  FanUnit::Rpm,
                  10'000'000,
                  status::kError,
                  -1,
                  {Read(0, 0x28, "00"), kI2cCall, Read(0, 0x29, "00"), kI2cCall}},
        SpeedCase{"Slot0Tachometer",
                  &kSlot0,
                  0,
                  FanUnit::Rpm,
                  1500,
                  status::kOk,
                  1500,
                  {Read(0, 0x16, "03"), kI2cCall, Read(0, 0x17, "e8"), kI2cCall}},
        SpeedCase{"Slot0StandingFan",
                  &kSlot0,
                  0,
                  FanUnit::Rpm,
                  0,
                  status::kOk,
                  0,
                  {Read(0, 0x16, "00"), kI2cCall, Read(0, 0x17, "00"), kI2cCall}},
        SpeedCase{"NoControllableCooler",
                  &kReadings,
                  kBareGpu,
                  FanUnit::Rpm,
                  1500,
                  status::kNotSupported,
                  -7,
                  {}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct TargetCase {
    // Byte poked into register 0x74.
    int high;
    // Byte poked into register 0x75.
    int low;
    DriverStatus result;
    // Expected out value; -1 when no target is read.
    int rpm;
};

class Slot0Target : public SensorsTest, public ::testing::WithParamInterface<TargetCase> {};

// The read asks the slot-0 controller in percent and gets back a speed, taken in three transfers.
// The first is register 0x60 and the last is register 0x75.
TEST_P(Slot0Target, IsA16BitSpeedAndAZeroTargetHasNone) {
    Build(kSlot0);
    ASSERT_EQ(ovd_poke_register(0, 2, 0x5c, 0x74, GetParam().high), 0);
    ASSERT_EQ(ovd_poke_register(0, 2, 0x5c, 0x75, GetParam().low), 0);
    int rpm = -7;
    EXPECT_EQ(ReadFanSpeed(Table(), 0, FanUnit::Percent, rpm), GetParam().result);
    EXPECT_EQ(rpm, GetParam().rpm);
    const auto lines = I2cLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_THAT(lines[0], ::testing::HasSubstr("reg=60"));
    EXPECT_THAT(lines[2], ::testing::HasSubstr("reg=75"));
}

// The expected values are those of 1,500,000 divided by the 16-bit count (high:low). 0x03e8 is
// 1000, which gives 1500. A count of 1 gives 1,500,000 kept to its low 16 bits. A zero count has
// no target and reports kError with -1.
INSTANTIATE_TEST_SUITE_P(Targets, Slot0Target,
                         ::testing::Values(TargetCase{0x03, 0xe8, status::kOk, 1500},
                                           TargetCase{0x00, 0x01, status::kOk, 1'500'000 & 0xFFFF},
                                           TargetCase{0x00, 0x00, status::kError, -1}));

struct ModeCase {
    // Points at one of this file's machine strings.
    const std::string* machine;
    GpuIndex gpu;
    // Mode register poked before the read; -1 means nothing is poked.
    int reg;
    int value;
    DriverStatus result;
    FanMode mode;
};

class FanModeByKind : public SensorsTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(FanModeByKind, ReadsTheControllersModeRegister) {
    const ModeCase& c = GetParam();
    Build(*c.machine);
    if (c.reg >= 0) {
        ASSERT_EQ(ovd_poke_register(c.gpu, 2, 0x5c, c.reg, c.value), 0);
    }
    // Starts from the mode opposite to the expected one, so a read that never writes its out value
    // cannot pass.
    FanMode mode = c.mode == FanMode::Manual ? FanMode::Automatic : FanMode::Manual;
    ASSERT_EQ(ReadFanMode(Table(), c.gpu, mode), c.result);
    if (c.result == status::kOk) {
        EXPECT_EQ(mode, c.mode);
    }
}

// On the slot-0 controller, register 0x60 set to 1 means manual and 0 means automatic. On the 0x5d
// kind, 223 reads as automatic and 224 (0xE0) as manual. The driver-cooler GPU of the demo machine
// reads automatic, and the GPU without a cooler gives kError.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FanModeByKind,
    ::testing::Values(ModeCase{&kSlot0, 0, 0x60, 0x01, status::kOk, FanMode::Manual},
                      ModeCase{&kSlot0, 0, 0x60, 0x00, status::kOk, FanMode::Automatic},
                      ModeCase{&kBiosF, 0, 0x5d, 223, status::kOk, FanMode::Automatic},
                      ModeCase{&kBiosF, 0, 0x5d, 224, status::kOk, FanMode::Manual},
                      ModeCase{&kDemo, 0, -1, 0, status::kOk, FanMode::Automatic},
                      ModeCase{&kReadings, kBareGpu, -1, 0, status::kError, FanMode::Manual}));

// ReadFanSpeed in percent on a driver cooler reports the level that the preceding ReadFanMode
// fetched. So the mode must be read first. After a failed mode read, the level is unknown rather
// than the older 44.
TEST_F(SensorsTest, DriverFanLevelComesFromTheModeReadAndIsUnknownAfterAFailedOne) {
    Build(kDemo);
    ASSERT_EQ(ovd_set_reading(0, "fanLevel", 44), 0);
    FanMode mode{};
    int percent = -7;
    ASSERT_EQ(ReadFanMode(Table(), 0, mode), status::kOk);
    ASSERT_EQ(ReadFanSpeed(Table(), 0, FanUnit::Percent, percent), status::kOk);
    EXPECT_EQ(percent, 44);

    // Makes only the next GetCoolerSettings call fail with kError. Later calls succeed again.
    ovd_fail_next_call(InterfaceId(DriverFunction::GetCoolerSettings), status::kError);
    EXPECT_EQ(ReadFanMode(Table(), 0, mode), status::kError);
    percent = -7;
    EXPECT_EQ(ReadFanSpeed(Table(), 0, FanUnit::Percent, percent), status::kError);
    EXPECT_EQ(percent, -7);
}

// The range comes from the table's record of the GPU, not from the card, as the empty transfer
// list shows.
TEST_F(SensorsTest, FanLevelRangeIsTheRecordsLevels) {
    Build(kReadings);
    FanLevelRange range;
    ASSERT_EQ(ReadFanLevelRange(Table(), kSlot0Gpu, range), status::kOk);
    EXPECT_EQ(range.maximum, 3000);  // rpm: the slot-0 controller of a small fan
    EXPECT_EQ(range.minimum, 1530);
    EXPECT_TRUE(I2cLines().empty());
}

// --- temperature ---------------------------------------------------------------------------------

TEST_F(SensorsTest, TemperatureOfTheGpuSensorOrMinusOneWithoutOne) {
    // 55.4 degrees is reported as the integer 55. On the GPU without a sensor, the read writes -1
    // as well as returning kError, unlike the reads checked further down, which leave their out
    // value.
    Build(kReadings);
    ASSERT_EQ(ovd_set_reading(kFullGpu, "temperature", 55.4), 0);
    int celsius = -7;
    ASSERT_EQ(ReadGpuTemperature(Table(), kFullGpu, celsius), status::kOk);
    EXPECT_EQ(celsius, 55);
    EXPECT_EQ(ReadGpuTemperature(Table(), kBareGpu, celsius), status::kError);
    EXPECT_EQ(celsius, -1);
}

// --- the readings a card lacks, and failed reads ---------------------------------------------

// One operation with an out value that must survive a failure; true when it did.
struct Operation {
    // Shown by SCOPED_TRACE when a check fails.
    const char* name;
    // Interface whose next call is failed. DriverFunction::Count marks an operation that no test
    // here fails through a driver call.
    DriverFunction function;
    // Runs the operation on a GPU and returns its status, together with whether every byte of its
    // out value was left as it was.
    std::function<std::pair<DriverStatus, bool>(GpuTable&, GpuIndex)> run;
};

// Fills the out value with 0x5A bytes and keeps a copy. After the call it compares the bytes, so a
// write of any field, even a zero, is seen as a change. T is handled as plain bytes, so it must be
// safe to memset and memcmp.
template <typename T, typename Fn>
Operation Op(const char* name, DriverFunction function, Fn fn) {
    return {name, function, [fn](GpuTable& table, GpuIndex gpu) {
                T value{};
                std::memset(static_cast<void*>(&value), 0x5A, sizeof(value));
                T before = value;
                const DriverStatus result = fn(table, gpu, value);
                return std::pair{result,
                                 std::memcmp(static_cast<const void*>(&value),
                                             static_cast<const void*>(&before), sizeof(T)) == 0};
            }};
}

const std::vector<Operation>& DriverOperations() {
    // Built once and shared. The order matters, because the missing-sensor test takes its first
    // six entries by index. ReadVoltageDomains also takes a Diagnostics argument, so it is wrapped
    // in a lambda that calls it with three.
    static const std::vector<Operation> operations{
        Op<AllClockFrequencies>("ReadAllClockFrequencies", DriverFunction::GetAllClockFrequencies,
                                ReadAllClockFrequencies),
        Op<DynamicPstatesInfo>("ReadUtilisation", DriverFunction::GetDynamicPstatesInfo,
                               ReadUtilisation),
        Op<std::uint32_t>("ReadCoreVoltageRail", DriverFunction::GetVoltageRailStatus,
                          ReadCoreVoltageRail),
        Op<std::uint32_t>(
            "ReadVoltageDomains", DriverFunction::GetVoltageDomainStatus,
            [](GpuTable& t, GpuIndex g, std::uint32_t& v) { return ReadVoltageDomains(t, g, v); }),
        Op<int>("ReadCurrentPerformanceState", DriverFunction::GetCurrentPstate,
                ReadCurrentPerformanceState),
        Op<int>("ReadFanTachometer", DriverFunction::GetTachReading, ReadFanTachometer),
        Op<int>("ReadGpuTemperature", DriverFunction::GetThermalSettings, ReadGpuTemperature),
        Op<CurrentClocks>("ReadCurrentClocks", DriverFunction::GetPerfClockTable,
                          ReadCurrentClocks),
        Op<CoolerSettings>("ReadCoolerSettings", DriverFunction::GetCoolerSettings,
                           ReadCoolerSettings),
    };
    return operations;
}

// For each driver read, the failure status -5 must come back unchanged and the out value must be
// untouched. A second run must then succeed, which shows that only the one queued failure was
// used.
TEST_F(SensorsTest, FailedDriverReadLeavesTheOutValueAndReturnsTheStatus) {
    Build(kReadings);
    for (const Operation& op : DriverOperations()) {
        SCOPED_TRACE(op.name);
        ovd_fail_next_call(InterfaceId(op.function), -5);
        const auto [result, unchanged] = op.run(Table(), kFullGpu);
        EXPECT_EQ(result, -5);
        EXPECT_TRUE(unchanged);
        EXPECT_EQ(op.run(Table(), kFullGpu).first, status::kOk);
    }
}

// Bare GPU: the first six driver reads, the fan speed in rpm and the three on-card monitors. Each
// must answer kNotSupported without writing its out value. Temperature is left out because it
// writes -1 there.
TEST_F(SensorsTest, SensorsTheCardLacksAreNotSupported) {
    Build(kReadings);
    const std::vector<Operation> lacking{
        DriverOperations()[0],
        DriverOperations()[1],
        DriverOperations()[2],
        DriverOperations()[3],
        DriverOperations()[4],
        DriverOperations()[5],
        Op<int>(
            "ReadFanSpeed", DriverFunction::Count,
            [](GpuTable& t, GpuIndex g, int& v) { return ReadFanSpeed(t, g, FanUnit::Rpm, v); }),
        Op<float>("ReadBoardVoltage", DriverFunction::Count, ReadBoardVoltage),
        Op<float>("ReadRailA", DriverFunction::Count, ReadRailA),
        Op<float>("ReadRailB", DriverFunction::Count, ReadRailB),
    };
    for (const Operation& op : lacking) {
        SCOPED_TRACE(op.name);
        const auto [result, unchanged] = op.run(Table(), kBareGpu);
        EXPECT_EQ(result, status::kNotSupported);
        EXPECT_TRUE(unchanged);
    }
    EXPECT_FALSE(FanTachometerAvailable(Table(), kBareGpu));
    EXPECT_TRUE(FanTachometerAvailable(Table(), kFullGpu));
}

// --- fan coolers and cooler settings -------------------------------------------------------------

TEST_F(SensorsTest, FanCoolersReadInfoThenStatus) {
    Build(kReadings);
    ASSERT_EQ(ovd_set_reading(kFullGpu, "fanRpm", 1200), 0);
    FanCoolersInfo info{};
    FanCoolersStatus coolers{};
    ASSERT_EQ(ReadFanCoolers(Table(), kFullGpu, info, coolers), FanCoolersResult::Read);
    ASSERT_EQ(coolers.count, 2u);
    EXPECT_EQ(FanCoolerName(coolers.coolers[0].coolerId), "COOLER_0");
    EXPECT_EQ(FanCoolerName(coolers.coolers[1].coolerId), "COOLER_1");
    EXPECT_EQ(coolers.coolers[0].rpmCurr, 1200u);
    EXPECT_THAT(test::DriverEvents(),
                ElementsAre("call 0xfb85b01e gpu=0 status=0", "call 0x35aed5e8 gpu=0 status=0"));

    EXPECT_EQ(ReadFanCoolers(Table(), kBareGpu, info, coolers), FanCoolersResult::NotSupported);
    ovd_fail_next_call(InterfaceId(DriverFunction::GetFanCoolersStatus), status::kError);
    coolers.count = 99;
    EXPECT_EQ(ReadFanCoolers(Table(), kFullGpu, info, coolers), FanCoolersResult::Failed);
    EXPECT_EQ(coolers.count, 99u);
}

// lines is created before the call, and its Text holds what the call printed. The expected text
// shows the level set as "fanLevel" with the range 30 to 100 percent.
TEST_F(SensorsTest, OlderCoolerSettingsArePrintedPerCooler) {
    Build(kReadings);
    ASSERT_EQ(ovd_set_reading(kFullGpu, "fanLevel", 45), 0);
    const test::DiagnosticLines lines;
    ASSERT_EQ(PrintCoolerSettings(Table(), kFullGpu), status::kOk);
    EXPECT_EQ(lines.Text(), "cooler[0].speed   = 45 % [30 .. 100]\n");
}

// The first call prints both domains. The Quiet call prints nothing, so the text holds a single
// listing. Both calls report the first domain, the core, as 1,050,000 uV.
TEST_F(SensorsTest, VoltageDomainsArePrintedUnlessQuiet) {
    Build(kReadings);
    ASSERT_EQ(ovd_set_reading(kFullGpu, "graphicsClock", 1683000), 0);
    std::uint32_t microvolts = 0;
    const test::DiagnosticLines lines;
    ASSERT_EQ(ReadVoltageDomains(Table(), kFullGpu, microvolts), status::kOk);
    ASSERT_EQ(ReadVoltageDomains(Table(), kFullGpu, microvolts, Diagnostics::Quiet), status::kOk);
    EXPECT_EQ(lines.Text(),
              "Current Voltages:\n"
              "  Domain[0] : CORE VOLTAGE\n"
              "Current voltage (in uV) is 1050000\n"
              "  Domain[1] : UNKNOWN\n"
              "Current voltage (in uV) is 1350000\n");
    EXPECT_EQ(microvolts, 1050000u);
}

// --- on-card monitors ----------------------------------------------------------------------------

struct MonitorCase {
    const char* name;
    const std::string* machine;
    // Monitor read under test, called on GPU 0.
    std::function<DriverStatus(GpuTable&, GpuIndex, float&)> read;
    // Register at address 0x5c on port 2.
    int reg;  // poked before reading, -1 for none
    // Byte poked into reg.
    int value;
    DriverStatus result;
    // Expected volts, compared within 1e-4; -7 when the read must not write.
    float volts;
    // Number of I2C lines the read must leave.
    std::size_t transfers;
};

class OnCardMonitor : public SensorsTest, public ::testing::WithParamInterface<MonitorCase> {};

// volts starts at -7, so the NotSupported cases also check that nothing was written.
TEST_P(OnCardMonitor, ConvertsTheRegisters) {
    const MonitorCase& c = GetParam();
    Build(*c.machine);
    if (c.reg >= 0) {
        ASSERT_EQ(ovd_poke_register(0, 2, 0x5c, c.reg, c.value), 0);
    }
    float volts = -7.0F;
    ASSERT_EQ(c.read(Table(), 0, volts), c.result);
    EXPECT_NEAR(volts, c.volts, 1e-4);
    EXPECT_EQ(I2cLines().size(), c.transfers);
}

// Slot-0 board: 100 × 0.008 × 1.47 = 1.176 V, from one transfer. Rail B: 229 × 0.008 × 6.55 =
// 11.9996 V. Rail A: 50 × 0.01 × 6.55 = 3.275 V, which is above 0.2 V, so four samples of two
// reads give 8 transfers. Rail A at 3 gives 0.1965 V, below 0.2 V, so one sample of 2 transfers.
INSTANTIATE_TEST_SUITE_P(
    Monitors, OnCardMonitor,
    ::testing::Values(
        // VID 0x36 in register 0x16, which register 0x1c selects: 450 + 12.5 × 54 mV.
        MonitorCase{"BoardFromVidController", &kLegacyA, ReadBoardVoltage, -1, 0, status::kOk,
                    1.125F, 2},
        MonitorCase{"BoardFromSlot0", &kSlot0, ReadBoardVoltage, 0x13, 100, status::kOk,
                    100 * 0.008F * 1.47F, 1},
        MonitorCase{"BoardWithoutMonitor", &kDemo, ReadBoardVoltage, -1, 0, status::kNotSupported,
                    -7.0F, 0},
        MonitorCase{"RailB", &kSlot0, ReadRailB, 0x12, 229, status::kOk, 229 * 0.008F * 6.55F, 1},
        MonitorCase{"RailBWithoutMonitor", &kDemo, ReadRailB, -1, 0, status::kNotSupported, -7.0F,
                    0},
        // Above 0.2 V rail A is read again, three times at most: four samples of two reads.
        MonitorCase{"RailAReReadsAtMostThreeTimes", &kSlot0, ReadRailA, 0x1f, 50, status::kOk,
                    50 * 0.01F * 6.55F, 8},
        MonitorCase{"RailABelowTheThreshold", &kSlot0, ReadRailA, 0x1f, 3, status::kOk,
                    3 * 0.01F * 6.55F, 2},
        MonitorCase{"RailAZero", &kSlot0, ReadRailA, 0x1f, 0, status::kOk, 0.0F, 2}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The table retries a failed read once with the extended call, so a read fails after two faults.
void FailNextSlot0Read(GpuIndex gpu) {
    // The first fault fails the plain read and the second fails the retry, so together they fail
    // one read.
    ovd_fail_next_transfer(gpu, 2, 0x5c, status::kError);
    ovd_fail_next_transfer(gpu, 2, 0x5c, status::kError);
}

// A failed rail A read still returns kError. It writes the last good value that the table kept for
// this GPU if there is one, and otherwise leaves the out value. Rebuilding the table drops the
// kept value.
TEST_F(SensorsTest, RailAFallsBackOnItsOwnGpusLastGoodValueWithTheFailure) {
    Build(kReadings);
    float volts = -7.0F;
    FailNextSlot0Read(kSlot0Gpu);
    EXPECT_EQ(ReadRailA(Table(), kSlot0Gpu, volts), status::kError);
    EXPECT_EQ(volts, -7.0F);  // nothing good read yet

    ASSERT_EQ(ReadRailA(Table(), kSlot0Gpu, volts), status::kOk);
    const float good = volts;
    // Register 0x1f is rail A's register in the monitor cases above. Poking 0 means a fresh read
    // would give 0 V.
    ASSERT_EQ(ovd_poke_register(kSlot0Gpu, 2, 0x5c, 0x1f, 0), 0);
    FailNextSlot0Read(kSlot0Gpu);
    volts = -7.0F;
    EXPECT_EQ(ReadRailA(Table(), kSlot0Gpu, volts), status::kError);
    EXPECT_EQ(volts, good);

    Build(kReadings);  // a table built anew starts without one
    FailNextSlot0Read(kSlot0Gpu);
    volts = -7.0F;
    EXPECT_EQ(ReadRailA(Table(), kSlot0Gpu, volts), status::kError);
    EXPECT_EQ(volts, -7.0F);
}

// --- one round asks each answer once ----------------------------------------------------------

int CallsOf(DriverFunction function) {
    // "call 0x" plus eight hex digits and the terminator need 16 of the 24 bytes.
    char id[24];
    // std::count needs exact equality, so each DriverCallIds entry must be the bare "call 0x…"
    // text without the gpu and status fields.
    std::snprintf(id, sizeof(id), "call 0x%08x", InterfaceId(function));
    const auto ids = test::DriverCallIds();
    return static_cast<int>(std::count(ids.begin(), ids.end(), id));
}

int TransfersOf(int reg) {
    char text[12];
    // The spaces on both sides match only the register field of a line. For example, " reg=30 "
    // does not match "data=30".
    std::snprintf(text, sizeof(text), " reg=%02x ", reg);
    const auto lines = I2cLines();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    }));
}

// The round as every reading takes it on its own, each asking the driver or the device itself.
SensorRound RoundReadOneByOne(GpuTable& table, GpuIndex gpu) {
    SensorRound round;
    // Stores both the status and the value of one reading; the value is written only as the read
    // leaves it.
    auto take = [](auto& reading, auto&& read) { reading.status = read(reading.value); };
    take(round.clocks, [&](CurrentClocks& v) { return ReadCurrentClocks(table, gpu, v); });
    take(round.allClocks,
         [&](AllClockFrequencies& v) { return ReadAllClockFrequencies(table, gpu, v); });
    take(round.temperatureC, [&](int& v) { return ReadGpuTemperature(table, gpu, v); });
    take(round.fanMode, [&](FanMode& v) { return ReadFanMode(table, gpu, v); });
    take(round.fanLevel, [&](int& v) { return ReadFanSpeed(table, gpu, FanUnit::Percent, v); });
    round.fanLevelUnit = FanSpeedUnit(table, gpu, FanUnit::Percent);
    take(round.fanSpeed, [&](int& v) { return ReadFanSpeed(table, gpu, FanUnit::Rpm, v); });
    round.fanSpeedUnit = FanSpeedUnit(table, gpu, FanUnit::Rpm);
    take(round.tachometerRpm, [&](int& v) { return ReadFanTachometer(table, gpu, v); });
    take(round.fanLevelRange, [&](FanLevelRange& v) { return ReadFanLevelRange(table, gpu, v); });
    round.fanCoolersResult = ReadFanCoolers(table, gpu, round.fanCoolersInfo, round.fanCoolers);
    take(round.coolerSettings,
         [&](CoolerSettings& v) { return ReadCoolerSettings(table, gpu, v); });
    take(round.coreRailUv, [&](std::uint32_t& v) { return ReadCoreVoltageRail(table, gpu, v); });
    take(round.coreDomainUv,
         [&](std::uint32_t& v) { return ReadVoltageDomains(table, gpu, v, Diagnostics::Quiet); });
    take(round.boardVolts, [&](float& v) { return ReadBoardVoltage(table, gpu, v); });
    take(round.railAVolts, [&](float& v) { return ReadRailA(table, gpu, v); });
    take(round.railBVolts, [&](float& v) { return ReadRailB(table, gpu, v); });
    take(round.utilisation, [&](DynamicPstatesInfo& v) { return ReadUtilisation(table, gpu, v); });
    take(round.power, [&](PowerPoliciesStatus& v) { return ReadPowerStatus(table, gpu, v); });
    take(round.performanceState,
         [&](int& v) { return ReadCurrentPerformanceState(table, gpu, v); });
    return round;
}

// Compares the value bytewise, so every field counts without an operator== for each reading type.
template <typename T>
void ExpectSameReading(const char* name, const SensorValue<T>& actual,
                       const SensorValue<T>& expected) {
    SCOPED_TRACE(name);
    EXPECT_EQ(actual.status, expected.status);
    EXPECT_EQ(std::memcmp(static_cast<const void*>(&actual.value),
                          static_cast<const void*>(&expected.value), sizeof(T)),
              0);
}

// Covers every reading of the round, the two units and the fan-cooler results, so a shared answer
// must give exactly what the separate reads gave.
void ExpectSameRound(const SensorRound& actual, const SensorRound& expected) {
    ExpectSameReading("clocks", actual.clocks, expected.clocks);
    ExpectSameReading("allClocks", actual.allClocks, expected.allClocks);
    ExpectSameReading("temperatureC", actual.temperatureC, expected.temperatureC);
    ExpectSameReading("fanMode", actual.fanMode, expected.fanMode);
    ExpectSameReading("fanLevel", actual.fanLevel, expected.fanLevel);
    EXPECT_EQ(actual.fanLevelUnit, expected.fanLevelUnit);
    ExpectSameReading("fanSpeed", actual.fanSpeed, expected.fanSpeed);
    EXPECT_EQ(actual.fanSpeedUnit, expected.fanSpeedUnit);
    ExpectSameReading("tachometerRpm", actual.tachometerRpm, expected.tachometerRpm);
    EXPECT_EQ(actual.fanCoolersResult, expected.fanCoolersResult);
    EXPECT_EQ(std::memcmp(&actual.fanCoolersInfo, &expected.fanCoolersInfo, sizeof(FanCoolersInfo)),
              0);
    EXPECT_EQ(std::memcmp(&actual.fanCoolers, &expected.fanCoolers, sizeof(FanCoolersStatus)), 0);
    ExpectSameReading("coolerSettings", actual.coolerSettings, expected.coolerSettings);
    ExpectSameReading("coreRailUv", actual.coreRailUv, expected.coreRailUv);
    ExpectSameReading("coreDomainUv", actual.coreDomainUv, expected.coreDomainUv);
    ExpectSameReading("utilisation", actual.utilisation, expected.utilisation);
    ExpectSameReading("power", actual.power, expected.power);
    ExpectSameReading("performanceState", actual.performanceState, expected.performanceState);
    ExpectSameReading("boardVolts", actual.boardVolts, expected.boardVolts);
    ExpectSameReading("railAVolts", actual.railAVolts, expected.railAVolts);
    ExpectSameReading("railBVolts", actual.railBVolts, expected.railBVolts);
}

// One answer a round used to ask twice: a driver call, or an I2C register (function Count).
struct RepeatCase {
    // Becomes the test name.
    const char* name;
    const std::string* machine;
    GpuIndex gpu;
    FanControlKind kind;
    // Driver interface counted; DriverFunction::Count means an I2C register is counted instead.
    DriverFunction function;
    // Register counted when function is Count; otherwise unused.
    int reg;
    int askedOneByOne;  // what the readings taken one by one ask
};

class RoundAsksOnce : public SensorsTest, public ::testing::WithParamInterface<RepeatCase> {
  protected:
    // Counts the calls or transfers logged since the events were last cleared.
    [[nodiscard]] int Asked() const {
        return GetParam().function == DriverFunction::Count ? TransfersOf(GetParam().reg)
                                                            : CallsOf(GetParam().function);
    }
};

// The reference round asks askedOneByOne times. After clearing the events, ReadSensorRound must
// ask just once and still give the same round byte for byte.
TEST_P(RoundAsksOnce, WithTheReadingsOfEveryReadingTakenOnItsOwn) {
    const RepeatCase& c = GetParam();
    Build(*c.machine);
    ASSERT_EQ(Table().FanKind(c.gpu), c.kind);
    ASSERT_EQ(ovd_set_reading(c.gpu, "fanRpm", 1700), 0);
    const SensorRound oneByOne = RoundReadOneByOne(Table(), c.gpu);
    EXPECT_EQ(Asked(), c.askedOneByOne);

    // Clears the reference round's events, so Asked() counts only the shared round.
    ovd_clear_events();
    SensorRound round;
    ReadSensorRound(Table(), c.gpu, round);
    EXPECT_EQ(Asked(), 1);
    ExpectSameRound(round, oneByOne);
}

// In every case the separate reads ask twice. Examples are the settings behind both mode and
// level, the tachometer behind both speed and tachometer, and registers 0x30 and 0x60 behind both
// mode and level.
INSTANTIATE_TEST_SUITE_P(
    Repeats, RoundAsksOnce,
    ::testing::Values(RepeatCase{"DriverCoolerSettings", &kDemo, 0, FanControlKind::DriverCooler,
                                 DriverFunction::GetCoolerSettings, 0, 2},
                      RepeatCase{"DriverTachometer", &kDemo, 0, FanControlKind::DriverCooler,
                                 DriverFunction::GetTachReading, 0, 2},
                      RepeatCase{"Slot1CoolerSettings", &kDemo, 1, FanControlKind::OnCardController,
                                 DriverFunction::GetCoolerSettings, 0, 2},
                      RepeatCase{"Slot1Level", &kDemo, 1, FanControlKind::OnCardController,
                                 DriverFunction::Count, 0x30, 2},
                      RepeatCase{"Slot0Control", &kSlot0, 0, FanControlKind::Slot0Controller,
                                 DriverFunction::Count, 0x60, 2}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A failed answer is the answer of every reading of the round that shares it; the next round
// asks again.
TEST_F(SensorsTest, AFailedSharedAnswerFailsEveryReadingOfItsRoundOnly) {
    Build(kDemo);
    SensorRound round;
    ovd_fail_next_call(InterfaceId(DriverFunction::GetCoolerSettings), status::kError);
    ovd_fail_next_call(InterfaceId(DriverFunction::GetTachReading), status::kError);
    ReadSensorRound(Table(), 0, round);
    EXPECT_EQ(round.fanMode.status, status::kError);
    EXPECT_EQ(round.coolerSettings.status, status::kError);
    EXPECT_EQ(round.fanLevel.status, status::kError);  // no level without the settings
    EXPECT_EQ(round.fanSpeed.status, status::kError);
    EXPECT_EQ(round.tachometerRpm.status, status::kError);
    EXPECT_EQ(CallsOf(DriverFunction::GetCoolerSettings), 1);
    EXPECT_EQ(CallsOf(DriverFunction::GetTachReading), 1);

    ReadSensorRound(Table(), 0, round);
    EXPECT_TRUE(round.fanMode.Ok() && round.coolerSettings.Ok() && round.fanLevel.Ok());
    EXPECT_TRUE(round.fanSpeed.Ok() && round.tachometerRpm.Ok());
}

// The failed read is the control register 0x60. Mode and level then fail, the level value is left
// at 0, and the target registers 0x74 and 0x75 are never read. The speed comes from other
// registers and stays ok.
TEST_F(SensorsTest, AFailedSlot0ControlReadFailsTheTargetWithoutReadingIt) {
    Build(kSlot0);
    FailNextSlot0Read(0);
    SensorRound round;
    ReadSensorRound(Table(), 0, round);
    EXPECT_EQ(round.fanMode.status, status::kError);
    EXPECT_EQ(round.fanLevel.status, status::kError);
    EXPECT_EQ(round.fanLevel.value, 0);
    EXPECT_EQ(TransfersOf(0x74), 0);
    EXPECT_EQ(TransfersOf(0x75), 0);
    EXPECT_TRUE(round.fanSpeed.Ok());
}

// The fan capability and the fan-cooler information are the card's for good.
TEST_F(SensorsTest, FixedFanInformationIsAskedOncePerEnumeration) {
    // Reenumerate before the loop starts both passes from the same cached state. Capability and
    // cooler information are asked in the first pass only, while the cooler status is asked every
    // pass. After another Reenumerate they are asked again and the information matches what was
    // kept.
    Build(kDemo);
    Table().Reenumerate();
    SensorRound round;
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        ovd_clear_events();
        ReadSensorRound(Table(), 0, round);
        ASSERT_TRUE(round.fanMode.Ok());
        ASSERT_EQ(round.fanCoolersResult, FanCoolersResult::Read);
        EXPECT_EQ(CallsOf(DriverFunction::GetFanCapability), pass == 0 ? 1 : 0);
        EXPECT_EQ(CallsOf(DriverFunction::GetFanCoolersInfo), pass == 0 ? 1 : 0);
        EXPECT_EQ(CallsOf(DriverFunction::GetFanCoolersStatus), 1);
    }
    const SensorRound kept = round;
    Table().Reenumerate();
    ovd_clear_events();
    ReadSensorRound(Table(), 0, round);
    EXPECT_EQ(CallsOf(DriverFunction::GetFanCapability), 1);
    EXPECT_EQ(CallsOf(DriverFunction::GetFanCoolersInfo), 1);
    EXPECT_EQ(std::memcmp(&round.fanCoolersInfo, &kept.fanCoolersInfo, sizeof(FanCoolersInfo)), 0);
}

// The failures are not kept as answers. The fan mode still reads, only the cooler result is
// Failed, the next round asks both again, and the round after that uses the cached values.
TEST_F(SensorsTest, AFailedFixedFanReadIsAskedAgainNextRound) {
    Build(kDemo);
    Table().Reenumerate();
    ovd_fail_next_call(InterfaceId(DriverFunction::GetFanCapability), status::kError);
    ovd_fail_next_call(InterfaceId(DriverFunction::GetFanCoolersInfo), status::kError);
    SensorRound round;
    ReadSensorRound(Table(), 0, round);
    EXPECT_TRUE(round.fanMode.Ok());
    EXPECT_EQ(round.fanCoolersResult, FanCoolersResult::Failed);

    for (const int expected : {1, 0}) {
        ovd_clear_events();
        ReadSensorRound(Table(), 0, round);
        EXPECT_EQ(round.fanCoolersResult, FanCoolersResult::Read);
        EXPECT_EQ(CallsOf(DriverFunction::GetFanCapability), expected);
        EXPECT_EQ(CallsOf(DriverFunction::GetFanCoolersInfo), expected);
    }
}

// A NotSupported answer is remembered for the GPU, so the second call logs no driver events.
TEST_F(SensorsTest, ACardWithoutTheFanCoolerInterfaceIsNotAskedAgain) {
    Build(kReadings);
    FanCoolersInfo info{};
    FanCoolersStatus coolers{};
    ASSERT_EQ(ReadFanCoolers(Table(), kBareGpu, info, coolers), FanCoolersResult::NotSupported);
    ovd_clear_events();
    EXPECT_EQ(ReadFanCoolers(Table(), kBareGpu, info, coolers), FanCoolersResult::NotSupported);
    EXPECT_TRUE(test::DriverEvents().empty());
}

// --- the sensors listing -------------------------------------------------------------------------

void CollectLeaves(const json& value, std::vector<json>& leaves) {
    if (value.is_object() || value.is_array()) {
        for (const auto& item : value) {
            CollectLeaves(item, leaves);
        }
    } else {
        leaves.push_back(value);
    }
}

// A default SensorRound holds no successful reading, so every leaf must be null. The size check
// keeps an empty description from passing.
TEST(SensorListing, FailedReadingsAreAllNull) {
    std::vector<json> leaves;
    CollectLeaves(cli::DescribeSensorRound(SensorRound{}), leaves);
    // Without this check, an empty description would pass the loop below with nothing tested.
    ASSERT_FALSE(leaves.empty());
    for (const json& leaf : leaves) {
        EXPECT_TRUE(leaf.is_null()) << leaf;
    }
}

// The three GPUs of the readings machine are listed. Values are converted to the listing's units,
// for example 1,683,000 to 1683 MHz and 1,050,000 uV to 1050 mV. Each missing reading of the bare
// GPU is null in the JSON and "n/a" in the text.
TEST_F(SensorsTest, ListingShowsMissingSensorsAsNullAndTheRestInTheProgramsUnits) {
    Build(kReadings);
    ASSERT_EQ(ovd_set_reading(kFullGpu, "graphicsClock", 1683000), 0);
    ASSERT_EQ(ovd_set_reading(kFullGpu, "load", 63), 0);
    const cli::SensorListing listing = cli::ListSensors(Table());
    ASSERT_EQ(listing.gpus.size(), 3u);
    EXPECT_FALSE(listing.staleHandles);
    const json& full = listing.gpus[kFullGpu];
    EXPECT_EQ(full["currentClocks"]["graphicsMhz"], 1683);
    EXPECT_EQ(full["voltages"]["coreRailMv"], 1050);
    EXPECT_EQ(full["load"]["graphicsPercent"], 63);
    EXPECT_EQ(full["performanceState"], 0);
    EXPECT_EQ(full["fanCoolers"][1]["cooler"], "COOLER_1");

    const json& bare = listing.gpus[kBareGpu];
    // JSON pointers into the bare GPU's entry; at() throws if a path is absent, so the listing
    // must keep every key even when its value is null.
    for (const char* pointer :
         {"/currentClocks/graphicsMhz", "/temperatureC", "/fan/mode", "/fan/levelPercent",
          "/fan/rpm", "/fan/tachometerRpm", "/fanCoolers", "/voltages/coreRailMv",
          "/voltages/coreDomainMv", "/voltages/boardMv", "/voltages/railAMv", "/load/busPercent",
          "/performanceState"}) {
        EXPECT_TRUE(bare.at(json::json_pointer(pointer)).is_null()) << pointer;
    }
    const std::string text = cli::FormatSensorList(listing.gpus);
    EXPECT_THAT(text, ::testing::HasSubstr("  rail A                   n/a\n"));
    EXPECT_THAT(text, ::testing::HasSubstr("  graphics clock           1683 MHz\n"));
}

}  // namespace
}  // namespace orvexa

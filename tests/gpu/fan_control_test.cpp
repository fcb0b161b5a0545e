// Fan control on the virtual machines of each fan control kind: the exact driver calls and I2C
// transfers of the level and automatic setters, the waits they take, the newer fan-cooler
// interface with its fallback and diagnostic lines, and the refusals.
#include "gpu/fan_control.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>

#include "fake_platform.h"
#include "gpu/diagnostics.h"
#include "gpu/sensors.h"
#include "gpu_table_fixture.h"
#include "vdriver/machine.h"
#include "vdriver_control.h"

namespace orvexa {
namespace {

using test::Shipped;

// Names each case of a table after its name field, in test names and failure messages.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& tested) {
    return tested.param.name;
}

using ::testing::DoubleNear;
using ::testing::ElementsAreArray;
using Ms = std::chrono::milliseconds;
using Lines = std::vector<std::string>;

const std::string kDemo = Shipped("demo");                      // GPU 0 kind 0, GPU 1 kind 1
const std::string kBiosF = Shipped("family_bios_f");            // kind 2
const std::string kSlot0 = Shipped("family_slot0_controller");  // kind 3
// GPU 0 on this card answers the fan-cooler info read with kNotSupported, which is what the
// fallback cases rely on.
const std::string kOffsetClock = Shipped("family_offset_clock");
// Beside this file: a card whose driver reports no cooler (kind 4). The folder comes from the
// build, since a compiler cache may give the file a relative name.
const std::string kNoCooler =
    (std::filesystem::path(ORVEXA_TEST_SOURCE_DIR) / "machines" / "no_cooler.json").string();

constexpr std::uint32_t kAutomaticPolicy = 32;  // the shipped coolers' default policy

// Formats a driver call the way the virtual driver records it: the interface id in eight hex
// digits and the status as a signed number.
std::string Call(DriverFunction function, int gpu, DriverStatus result = status::kOk) {
    char line[64];
    std::snprintf(line, sizeof(line), "call 0x%08x gpu=%d status=%d", InterfaceId(function), gpu,
                  result);
    return line;
}

// Transfers to the fan controllers, which sit at 0x5c on port 2 on every machine here.
std::string Transfer(char direction, int reg, int value) {
    char line[80];
    // Register and data print as two hex digits and the status is fixed at 0, so these lines
    // describe successful transfers only; the cases spell out failed ones in full.
    std::snprintf(line, sizeof(line), "i2c %c gpu=0 port=2 addr=0x5c reg=%02x data=%02x status=0",
                  direction, reg, value);
    return line;
}
std::string ReadByte(int reg, int value) {
    return Transfer('r', reg, value);
}
std::string WriteByte(int reg, int value) {
    return Transfer('w', reg, value);
}

// The record without the driver calls that only carry I2C transfers: the transfers show them.
Lines FanEvents() {
    std::vector<std::string> carriers;
    for (const DriverFunction f : {DriverFunction::I2cRead, DriverFunction::I2cWrite,
                                   DriverFunction::I2cReadEx, DriverFunction::I2cWriteEx}) {
        char prefix[24];
        // Each prefix ends after the id and its space, so a line matches only when it starts with
        // one of these four calls.
        std::snprintf(prefix, sizeof(prefix), "call 0x%08x ", InterfaceId(f));
        carriers.emplace_back(prefix);
    }
    Lines lines;
    for (const std::string& line : test::DriverEvents()) {
        const bool carrier = std::any_of(carriers.begin(), carriers.end(),
                                         [&](const auto& p) { return line.rfind(p, 0) == 0; });
        if (!carrier) {
            lines.push_back(line);
        }
    }
    return lines;
}

// Sets a register of GPU 0's fan controller as the test needs it found.
void Poke(int reg, int value) {
    // Writes straight into the virtual device rather than through the driver, which is why no
    // prepare step adds lines to the expected events.
    ASSERT_EQ(ovd_poke_register(0, 2, 0x5c, reg, value), 0);
}

class FanControlTest : public test::GpuTableFixture {
  protected:
    // Builds the table on the machine (with its BIOS dump), lets the identity thread finish and
    // starts the record and the waits afresh.
    void Build(const std::string& machine) {
        BuildTable(machine);
        // Snapshot of the waits so far, so NewSleeps reports only the waits of the call under test
        // and not those BuildTable took.
        sleepsBefore_ = sleeper_.Sleeps().size();
    }
    std::vector<Ms> NewSleeps() const {
        const auto all = sleeper_.Sleeps();
        return {all.begin() + static_cast<std::ptrdiff_t>(sleepsBefore_), all.end()};
    }
    static double FanLevelAfterAMinute(int gpu) {
        // Advances the virtual driver's clock by a minute so the fan reaches the level it was set
        // to; level stays -1 if the reading fails.
        ovd_advance_time_ms(60'000);
        double level = -1;
        EXPECT_EQ(ovd_get_reading(gpu, "fanLevel", &level), 0);
        return level;
    }
    FanMode ModeOf(GpuIndex gpu) {
        // A failed read is flagged by the EXPECT; the returned Automatic then means nothing.
        FanMode mode = FanMode::Automatic;
        EXPECT_EQ(ReadFanMode(Table(), gpu, mode), status::kOk);
        return mode;
    }

    std::size_t sleepsBefore_ = 0;
};

// --- SetFanLevel -------------------------------------------------------------------------------

struct LevelCase {
    const char* name;
    const std::string* machine;
    GpuIndex gpu;
    int level;
    std::function<void(GpuRecord&)> prepare;  // device registers and record state before the call
    DriverStatus expected;
    // Built when the test runs: the exact event lines expected once the I2C carrier calls are
    // removed.
    std::function<Lines()> events;
    // The waits the setter takes, in order.
    std::vector<Ms> sleeps;
    std::optional<double> fanLevelPercent;  // where the fan settles when the level took
};
// Makes gtest print a failing case by its name instead of its raw bytes.
void PrintTo(const LevelCase& tested, std::ostream* out) {
    *out << tested.name;
}

class SetFanLevelCases : public FanControlTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(SetFanLevelCases, WritesExactlyTheKindsSequence) {
    const LevelCase& c = GetParam();
    // prepare runs after Build, so the registers and record state it sets replace whatever the
    // identity pass found.
    Build(*c.machine);
    if (c.prepare) {
        c.prepare(Table().Record(c.gpu));
    }
    EXPECT_EQ(SetFanLevel(Table(), c.gpu, c.level), c.expected);
    EXPECT_THAT(FanEvents(), ElementsAreArray(c.events()));
    EXPECT_THAT(NewSleeps(), ElementsAreArray(c.sleeps));
    // Only cases whose level took check the mode and where the fan settles; refusals and the
    // clamped kind 3 counts skip this.
    if (c.fanLevelPercent) {
        EXPECT_EQ(ModeOf(c.gpu), FanMode::Manual);
        EXPECT_THAT(FanLevelAfterAMinute(c.gpu), DoubleNear(*c.fanLevelPercent, 0.5));
    }
}

// Sets up the kind 2 controller in its automatic state and stores the record's saved controller
// value; the cases without a saved value pass -1.
void KindTwoFound(GpuRecord& record, std::int32_t savedValue) {
    Poke(0x5d, 0x4a);  // automatic, with controller bits 0x0a of its own
    record.identity.savedControllerValue.store(savedValue);
}

// Expected kind 2 sequence: the driver's settings read and level write, whose status is ignored,
// then 0xff into 0x39 when a value is saved, then 0x5d turned from 0x4a to 0xea keeping its low
// bits 0x0a, and the raw level into 0x31. Raw levels are out of 255: 100 % gives 0xff, 20 % gives
// 51, and 39 % (99.45) gives 100.
Lines KindTwoLevel(int raw, DriverStatus driverResult = status::kOk, bool saved = true) {
    Lines lines{Call(DriverFunction::GetCoolerSettings, 0),
                Call(DriverFunction::SetCoolerLevels, 0, driverResult)};
    if (saved) {
        lines.push_back(WriteByte(0x39, 0xff));
    }
    for (const std::string& line :
         {ReadByte(0x5d, 0x4a), WriteByte(0x5d, 0xea), WriteByte(0x31, raw)}) {
        lines.push_back(line);
    }
    return lines;
}

// Expected kind 3 sequence: read control 0x60, write it back with 0x04 cleared and 0x01 set (0x06
// becomes 0x03, 0x00 becomes 0x01), then the period count, high byte to 0x74 and low to 0x75. The
// count is 1,500,000 / rpm: 1500 rpm gives 1000 (0x03e8) and 3000 gives 500 (0x01f4); 2,000,000
// rpm clamps up to 1, and 20 rpm, which would be 75,000, clamps down to 0xffff.
Lines Slot0Level(int control, int high, int low) {
    return {ReadByte(0x60, control), WriteByte(0x60, (control & 0xfb) | 0x01),
            WriteByte(0x74, high), WriteByte(0x75, low)};
}

const std::vector<LevelCase>& LevelCases() {
    // Kinds 0 and 1 both go through the driver's cooler: a settings read, then a level write.
    const auto driverLevel = [](int gpu) {
        return [gpu] {
            return Lines{Call(DriverFunction::GetCoolerSettings, gpu),
                         Call(DriverFunction::SetCoolerLevels, gpu)};
        };
    };
    const auto slot0Control = [](int control) {
        return [control](GpuRecord&) { Poke(0x60, control); };
    };
    const auto nothing = [] { return Lines{}; };
    // Built once on first use. Kind 0 and kind 2 take one 10 ms wait, kind 1 adds a 20 ms wait
    // ahead of it, and kind 3 works on the controller alone with no waits.
    static const std::vector<LevelCase> cases{
        {"Kind0DriverCooler", &kDemo, 0, 55, {}, status::kOk, driverLevel(0), {Ms(10)}, 55},
        {"Kind1WaitsForTheController",
         &kDemo,
         1,
         55,
         {},
         status::kOk,
         driverLevel(1),
         {Ms(20), Ms(10)},
         55},
        {"Kind0SettingsReadFailsWithoutWriting",
         &kDemo,
         0,
         55,
         [](GpuRecord&) {
             // The failed settings read stops the setter before any level write or wait.
             ovd_fail_next_call(InterfaceId(DriverFunction::GetCoolerSettings), status::kError);
         },
         status::kError,
         [] { return Lines{Call(DriverFunction::GetCoolerSettings, 0, status::kError)}; },
         {},
         std::nullopt},
        {"Kind0LevelAboveHundredRefused",
         &kDemo,
         0,
         101,
         {},
         status::kInvalidArgument,
         nothing,
         {},
         std::nullopt},
        {"Kind1NegativeLevelRefused",
         &kDemo,
         1,
         -1,
         {},
         status::kInvalidArgument,
         nothing,
         {},
         std::nullopt},
        {"Kind2HundredPercentCapsAt255",
         &kBiosF,
         0,
         100,
         [](GpuRecord& r) { KindTwoFound(r, 0xa6); },
         status::kOk,
         [] { return KindTwoLevel(0xff); },
         {Ms(10)},
         100},
        {"Kind2ThirtyNinePercentIs100",
         &kBiosF,
         0,
         39,
         [](GpuRecord& r) { KindTwoFound(r, 0xa6); },
         status::kOk,
         [] { return KindTwoLevel(100); },
         {Ms(10)},
         100 / 255.0 * 100},
        {"Kind2WithoutSavedValueLeavesItsRegister",
         &kBiosF,
         0,
         39,
         [](GpuRecord& r) { KindTwoFound(r, -1); },
         status::kOk,
         [] { return KindTwoLevel(100, status::kOk, false); },
         {Ms(10)},
         100 / 255.0 * 100},
        // The driver refuses a level under its cooler's minimum; the controller takes it anyway.
        {"Kind2IgnoresTheDriversAnswer",
         &kBiosF,
         0,
         20,
         [](GpuRecord& r) { KindTwoFound(r, 0xa6); },
         status::kOk,
         [] { return KindTwoLevel(51, status::kInvalidArgument); },
         {Ms(10)},
         51 / 255.0 * 100},
        // The saved-value request fails twice (plain and extended transfer); the rest goes on and
        // the failure is what the caller hears.
        {"Kind2ReportsTheLastFailingStep",
         &kBiosF,
         0,
         100,
         [](GpuRecord& r) {
             KindTwoFound(r, 0xa6);
             ovd_fail_next_transfer(0, 2, 0x5c, status::kError);
             ovd_fail_next_transfer(0, 2, 0x5c, status::kError);
         },
         status::kError,
         [] {
             // Index 2 is the 0x39 write in KindTwoLevel's list; the failed attempt replaces it
             // and a second copy follows, one line per try.
             Lines lines = KindTwoLevel(0xff);
             const std::string failed = "i2c w gpu=0 port=2 addr=0x5c reg=39 data=ff status=-1";
             lines[2] = failed;
             lines.insert(lines.begin() + 3, failed);
             return lines;
         },
         {Ms(10)},
         100},
        {"Kind3TargetIsPeriodCount",
         &kSlot0,
         0,
         1500,
         slot0Control(0x06),
         status::kOk,
         [] { return Slot0Level(0x06, 0x03, 0xe8); },
         {},
         50},
        {"Kind3FullSpeed",
         &kSlot0,
         0,
         3000,
         slot0Control(0x00),
         status::kOk,
         [] { return Slot0Level(0x00, 0x01, 0xf4); },
         {},
         100},
        // Beyond what the count holds: the fastest count 1, never 0 (a standing fan) ...
        {"Kind3TooFastGetsTheFastestCount",
         &kSlot0,
         0,
         2'000'000,
         slot0Control(0x00),
         status::kOk,
         [] { return Slot0Level(0x00, 0x00, 0x01); },
         {},
         std::nullopt},
        // ... and the slowest 0xffff.
        {"Kind3TooSlowGetsTheSlowestCount",
         &kSlot0,
         0,
         20,
         slot0Control(0x00),
         status::kOk,
         [] { return Slot0Level(0x00, 0xff, 0xff); },
         {},
         std::nullopt},
        {"Kind3ZeroRpmRefusedWritingNothing",
         &kSlot0,
         0,
         0,
         {},
         status::kInvalidArgument,
         nothing,
         {},
         std::nullopt},
        {"Kind3ControlReadFailsWritingNothing",
         &kSlot0,
         0,
         1500,
         [](GpuRecord&) {
             // Both tries at reading register 0x60 fail, so nothing is written and the setter
             // returns kError.
             ovd_fail_next_transfer(0, 2, 0x5c, status::kError);
             ovd_fail_next_transfer(0, 2, 0x5c, status::kError);
         },
         status::kError,
         [] {
             // A failed read records an empty data field.
             const std::string failed = "i2c r gpu=0 port=2 addr=0x5c reg=60 data= status=-1";
             return Lines{failed, failed};
         },
         {},
         std::nullopt},
    };
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Kinds, SetFanLevelCases, ::testing::ValuesIn(LevelCases()),
                         CaseName<LevelCase>);

// --- SetFanAutomatic ---------------------------------------------------------------------------

struct AutomaticCase {
    const char* name;
    const std::string* machine;
    GpuIndex gpu;
    // A default-built curve leaves the record's temperatures and speeds in use; each of its two
    // arrays, when given, replaces only its own half.
    Slot0FanCurve curve;
    std::function<void(GpuRecord&)> prepare;
    DriverStatus expected;
    std::function<Lines()> events;
    std::vector<Ms> sleeps;
};
void PrintTo(const AutomaticCase& tested, std::ostream* out) {
    *out << tested.name;
}

class SetFanAutomaticCases : public FanControlTest,
                             public ::testing::WithParamInterface<AutomaticCase> {};

TEST_P(SetFanAutomaticCases, HandsTheFanBackWithTheKindsSequence) {
    const AutomaticCase& c = GetParam();
    Build(*c.machine);
    if (c.prepare) {
        c.prepare(Table().Record(c.gpu));
    }
    EXPECT_EQ(SetFanAutomatic(Table(), c.gpu, c.curve), c.expected);
    EXPECT_THAT(FanEvents(), ElementsAreArray(c.events()));
    EXPECT_THAT(NewSleeps(), ElementsAreArray(c.sleeps));
    // Only a successful hand-back is checked for Automatic mode.
    if (c.expected == status::kOk) {
        EXPECT_EQ(ModeOf(c.gpu), FanMode::Automatic);
    }
}

// Expected kind 3 hand-back: read control 0x60, write it with 0x01 and 0x04 cleared (0x07 becomes
// 0x02), then the curve registers.
Lines Slot0Automatic(int control, const Lines& curve) {
    Lines lines{ReadByte(0x60, control), WriteByte(0x60, control & 0xfa)};
    lines.insert(lines.end(), curve.begin(), curve.end());
    return lines;
}

// The record's curve: 50 and 75 °C, then 3000, 2250 and 1530 rpm as period counts >> 4.
Lines RecordTemperatures() {
    return {WriteByte(0xa0, 50), WriteByte(0xa1, 75), WriteByte(0xa2, 0), WriteByte(0xa3, 0)};
}
// Each count is 1,500,000 / rpm shifted right by four: 3000 gives 500 >> 4 = 31 (0x1f), 2250 gives
// 666 >> 4 = 41 (0x29), and 1530 gives 980 >> 4 = 61 (0x3d), which also fills the last two points.
Lines RecordSpeeds() {
    return {WriteByte(0xa4, 0x1f), WriteByte(0xa5, 0x29), WriteByte(0xa6, 0x3d),
            WriteByte(0xa7, 0x3d), WriteByte(0xa8, 0x3d)};
}
Lines Joined(Lines first, const Lines& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

const std::vector<AutomaticCase>& AutomaticCases() {
    // Kinds 0 and 1 hand back through the driver: a settings read, then a restore.
    const auto restore = [](int gpu) {
        return [gpu] {
            return Lines{Call(DriverFunction::GetCoolerSettings, gpu),
                         Call(DriverFunction::RestoreCoolerSettings, gpu)};
        };
    };
    // Sets control register 0x60 to 0x07, the state every kind 3 hand-back case starts from.
    const auto manualFan = [](GpuRecord&) { Poke(0x60, 0x07); };
    // Kind 1 again waits 20 ms, while kinds 2 and 3 take no waits; a 0 rpm speed point is refused
    // before even the control read.
    static const std::vector<AutomaticCase> cases{
        {"Kind0RestoresTheDriverCooler", &kDemo, 0, {}, {}, status::kOk, restore(0), {}},
        {"Kind1WaitsForTheController", &kDemo, 1, {}, {}, status::kOk, restore(1), {Ms(20)}},
        {"Kind2WritesTheSavedValueBack",
         &kBiosF,
         0,
         {},
         [](GpuRecord& r) {
             // The controller starts in the 0xea state the kind 2 level setter leaves; the
             // hand-back first writes the saved 0xa6 into 0x39, then turns 0x5d back to 0x0a.
             Poke(0x5d, 0xea);
             r.identity.savedControllerValue.store(0xa6);
         },
         status::kOk,
         [] {
             return Lines{WriteByte(0x39, 0xa6), ReadByte(0x5d, 0xea), WriteByte(0x5d, 0x0a)};
         },
         {}},
        {"Kind2WithoutSavedValue",
         &kBiosF,
         0,
         {},
         [](GpuRecord& r) {
             // With no saved value, register 0x39 is left alone and only 0x5d is turned back.
             Poke(0x5d, 0xea);
             r.identity.savedControllerValue.store(-1);
         },
         status::kOk,
         [] {
             return Lines{ReadByte(0x5d, 0xea), WriteByte(0x5d, 0x0a)};
         },
         {}},
        {"Kind3RecordCurve",
         &kSlot0,
         0,
         {},
         manualFan,
         status::kOk,
         [] { return Slot0Automatic(0x07, Joined(RecordTemperatures(), RecordSpeeds())); },
         {}},
        {"Kind3CallersTemperatures",
         &kSlot0,
         0,
         {std::array<std::uint8_t, 4>{40, 55, 70, 85}, {}},
         manualFan,
         status::kOk,
         [] {
             // Only the temperature registers change; the speeds stay the record's.
             return Slot0Automatic(0x07, Joined({WriteByte(0xa0, 40), WriteByte(0xa1, 55),
                                                 WriteByte(0xa2, 70), WriteByte(0xa3, 85)},
                                                RecordSpeeds()));
         },
         {}},
        // 300 rpm is slower than a speed point holds: the slowest point.
        {"Kind3CallersSpeeds",
         &kSlot0,
         0,
         {{}, std::array<int, 5>{3000, 2000, 1500, 1000, 300}},
         manualFan,
         status::kOk,
         [] {
             // Caller speeds follow the same rule: 2000 gives 750 >> 4 = 46 (0x2e), 1500 gives 62
             // (0x3e), 1000 gives 93 (0x5d), and 300 gives 5000 >> 4 = 312, too big for a byte, so
             // 0xff.
             return Slot0Automatic(
                 0x07, Joined(RecordTemperatures(),
                              {WriteByte(0xa4, 0x1f), WriteByte(0xa5, 0x2e), WriteByte(0xa6, 0x3e),
                               WriteByte(0xa7, 0x5d), WriteByte(0xa8, 0xff)}));
         },
         {}},
        {"Kind3StandingSpeedPointRefusedWritingNothing",
         &kSlot0,
         0,
         {{}, std::array<int, 5>{3000, 2000, 1500, 1000, 0}},
         manualFan,
         status::kInvalidArgument,
         [] { return Lines{}; },
         {}},
    };
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Kinds, SetFanAutomaticCases, ::testing::ValuesIn(AutomaticCases()),
                         CaseName<AutomaticCase>);

// --- SetCoolerLevel and the fan-cooler control -------------------------------------------------

std::string ControlBlock(int levelSim, int active) {
    // The diagnostic block a fan-cooler control read prints: cooler 0, levelSim as a whole
    // percent, and levelSimActive as 0 or 1.
    char text[200];
    std::snprintf(text, sizeof(text),
                  "Fan policy control:\n"
                  "  cooler[0].cooler         = COOLER_0\n"
                  "  cooler[0].levelSim       = %d %%\n"
                  "  cooler[0].levelSimActive = %d\n",
                  levelSim, active);
    return text;
}
// Printed ahead of the block after a successful control write.
const std::string kApplied = "Requested feature applied successfully\n\n";

struct CoolerCase {
    const char* name;
    const std::string* machine;
    double percent;
    // The demo card's GPU 0 has only cooler id 1, so asking for 2 is refused after the info read.
    std::uint32_t coolerId;
    std::function<void()> prepare;
    DriverStatus expected;
    std::function<Lines()> events;
    // The whole diagnostic text the call must print, compared exactly.
    std::string text;
};
void PrintTo(const CoolerCase& tested, std::ostream* out) {
    *out << tested.name;
}

class SetCoolerLevelCases : public FanControlTest,
                            public ::testing::WithParamInterface<CoolerCase> {};

TEST_P(SetCoolerLevelCases, WritesTheControlOrFallsBackAndSaysSo) {
    const CoolerCase& c = GetParam();
    Build(*c.machine);
    if (c.prepare) {
        c.prepare();
    }
    // Constructed just before the call, so the text checked is what the call prints.
    const test::DiagnosticLines lines;
    EXPECT_EQ(SetCoolerLevel(Table(), 0, c.percent, c.coolerId), c.expected);
    EXPECT_THAT(FanEvents(), ElementsAreArray(c.events()));
    EXPECT_EQ(lines.Text(), c.text);
    // No cooler-level path takes a wait.
    EXPECT_THAT(NewSleeps(), ::testing::IsEmpty());
}

// A successful control write is read back, and that read prints the block; a refused write ends
// the sequence without it.
Lines ControlWritten(DriverStatus written = status::kOk) {
    Lines lines{Call(DriverFunction::GetFanCoolersInfo, 0),
                Call(DriverFunction::SetFanCoolersControl, 0, written)};
    if (written == status::kOk) {
        lines.push_back(Call(DriverFunction::GetFanCoolersControl, 0));
    }
    return lines;
}

const std::vector<CoolerCase>& CoolerCases() {
    const auto infoOnly = [] { return Lines{Call(DriverFunction::GetFanCoolersInfo, 0)}; };
    const auto nothing = [] { return Lines{}; };
    // 62.9 % is written as 62, and 0 writes levelSimActive 0, handing the fan back. A level under
    // the cooler's minimum, such as 20, passes the local range check but the driver refuses it.
    // Levels above 100, below 0 or NaN are refused before any driver call and print nothing.
    static const std::vector<CoolerCase> cases{
        {"ManualLevel",
         &kDemo,
         60,
         1,
         {},
         status::kOk,
         [] { return ControlWritten(); },
         kApplied + ControlBlock(60, 1)},
        {"TruncatedToWholePercent",
         &kDemo,
         62.9,
         1,
         {},
         status::kOk,
         [] { return ControlWritten(); },
         kApplied + ControlBlock(62, 1)},
        {"ZeroIsAutomatic",
         &kDemo,
         0,
         1,
         {},
         status::kOk,
         [] { return ControlWritten(); },
         kApplied + ControlBlock(0, 0)},
        {"DriverRefusesLevelBelowCoolerMinimum",
         &kDemo,
         20,
         1,
         {},
         status::kInvalidArgument,
         [] { return ControlWritten(status::kInvalidArgument); },
         "API call failed with error -5\n"},
        {"UnknownCooler",
         &kDemo,
         60,
         2,
         {},
         status::kInvalidArgument,
         infoOnly,
         "Requested fan cooler is not supported!\n"},
        {"InformationFails", &kDemo, 60, 1,
         [] { ovd_fail_next_call(InterfaceId(DriverFunction::GetFanCoolersInfo), status::kError); },
         status::kError,
         [] { return Lines{Call(DriverFunction::GetFanCoolersInfo, 0, status::kError)}; },
         "FanCoolersGetInfo API call failed with error -1\n"},
        {"FallbackToDriverCooler", &kOffsetClock, 70, 1,
         [] { ASSERT_EQ(ovd_set_reading(0, "fanLevel", 70), 0); }, status::kOk,
         [] {
             // The info read gives kNotSupported, so the setter falls back to the driver cooler: a
             // level write, then a settings read whose speed and range it prints; the reading is
             // set to 70 beforehand so the printed speed matches.
             return Lines{Call(DriverFunction::GetFanCoolersInfo, 0, status::kNotSupported),
                          Call(DriverFunction::SetCoolerLevels, 0),
                          Call(DriverFunction::GetCoolerSettings, 0)};
         },
         "Cooling seetings applied\ncooler[0].speed   = 70 % [30 .. 100]\n"},
        {"FallbackRefused",
         &kOffsetClock,
         20,
         1,
         {},
         status::kInvalidArgument,
         [] {
             // When the fallback write is refused, no settings read follows.
             return Lines{Call(DriverFunction::GetFanCoolersInfo, 0, status::kNotSupported),
                          Call(DriverFunction::SetCoolerLevels, 0, status::kInvalidArgument)};
         },
         "API call failed with error -5\n"},
        {"AboveHundredRefused", &kDemo, 100.5, 1, {}, status::kInvalidArgument, nothing, ""},
        {"NegativeRefused", &kDemo, -1, 1, {}, status::kInvalidArgument, nothing, ""},
        {"NotANumberRefused",
         &kDemo,
         std::numeric_limits<double>::quiet_NaN(),
         1,
         {},
         status::kInvalidArgument,
         nothing,
         ""},
    };
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, SetCoolerLevelCases, ::testing::ValuesIn(CoolerCases()),
                         CaseName<CoolerCase>);

TEST_F(FanControlTest, CoolerLevelTakesTheFanAndZeroHandsItBack) {
    Build(kDemo);
    const test::DiagnosticLines quiet;
    ASSERT_EQ(SetCoolerLevel(Table(), 0, 80, 1), status::kOk);
    EXPECT_EQ(ModeOf(0), FanMode::Manual);
    EXPECT_THAT(FanLevelAfterAMinute(0), DoubleNear(80, 0.5));

    // Zero hands the fan back: bit 0 of the cooler's control mode is cleared, and the driver
    // cooler's policy returns to kAutomaticPolicy.
    ASSERT_EQ(SetCoolerLevel(Table(), 0, 0, 1), status::kOk);
    FanCoolersControl control{};
    ASSERT_EQ(ReadFanCoolerControl(Table(), 0, control), status::kOk);
    ASSERT_EQ(control.count, 1u);
    EXPECT_EQ(control.coolers[0].controlMode & 0x1, 0u);
    CoolerSettings settings{};
    ASSERT_EQ(ReadCoolerSettings(Table(), 0, settings), status::kOk);
    EXPECT_EQ(settings.coolers[0].currentPolicy, kAutomaticPolicy);
}

TEST_F(FanControlTest, ControlShowsALevelTheDriverCoolerSet) {
    Build(kDemo);
    // A level set through the driver-cooler call shows up in the fan-cooler control read as cooler
    // id 1 at 45.
    ASSERT_EQ(SetFanLevel(Table(), 0, 45), status::kOk);
    // Clearing the record leaves only the control read's own call.
    ovd_clear_events();
    const test::DiagnosticLines lines;
    FanCoolersControl control{};
    ASSERT_EQ(ReadFanCoolerControl(Table(), 0, control), status::kOk);
    EXPECT_EQ(control.coolers[0].coolerId, 1u);
    EXPECT_EQ(control.coolers[0].levelSim, 45u);
    EXPECT_EQ(lines.Text(), ControlBlock(45, 1));
    EXPECT_THAT(FanEvents(), ElementsAreArray({Call(DriverFunction::GetFanCoolersControl, 0)}));
}

TEST_F(FanControlTest, ControlReadOnACardWithoutTheInterfaceSaysNothing) {
    Build(kOffsetClock);
    const test::DiagnosticLines lines;
    FanCoolersControl control{};
    // A marker count: on kNotSupported the read must leave the caller's structure as given.
    control.count = 7;
    EXPECT_EQ(ReadFanCoolerControl(Table(), 0, control), status::kNotSupported);
    EXPECT_EQ(control.count, 7u);
    EXPECT_EQ(lines.Text(), "");
}

// --- a card without a controllable fan ---------------------------------------------------------

struct RefusedCase {
    const char* name;
    std::function<DriverStatus(GpuTable&)> operation;
};
void PrintTo(const RefusedCase& tested, std::ostream* out) {
    *out << tested.name;
}

class NoControllableFan : public FanControlTest,
                          public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(NoControllableFan, RefusesWithoutTouchingAnything) {
    // Checked first so each refusal below is known to come from this kind.
    Build(kNoCooler);
    ASSERT_EQ(Table().FanKind(0), FanControlKind::NoControllableCooler);
    const test::DiagnosticLines lines;
    // Each operation must refuse with kNotSupported before any driver call, I2C transfer, wait or
    // printed line.
    EXPECT_EQ(GetParam().operation(Table()), status::kNotSupported);
    EXPECT_THAT(FanEvents(), ::testing::IsEmpty());
    EXPECT_THAT(NewSleeps(), ::testing::IsEmpty());
    EXPECT_EQ(lines.Text(), "");
}

// SetFanAutomatic is called without a curve, so it takes its default.
INSTANTIATE_TEST_SUITE_P(
    Operations, NoControllableFan,
    ::testing::Values(
        RefusedCase{"SetFanLevel", [](GpuTable& table) { return SetFanLevel(table, 0, 50); }},
        RefusedCase{"SetFanAutomatic", [](GpuTable& table) { return SetFanAutomatic(table, 0); }},
        RefusedCase{"SetCoolerLevel",
                    [](GpuTable& table) { return SetCoolerLevel(table, 0, 50, 1); }},
        RefusedCase{"ReadFanCoolerControl",
                    [](GpuTable& table) {
                        FanCoolersControl control{};
                        return ReadFanCoolerControl(table, 0, control);
                    }}),
    CaseName<RefusedCase>);

}  // namespace
}  // namespace orvexa

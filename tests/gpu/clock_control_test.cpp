// Clock offsets, voltages, locks, the curve, level clocks and the voltage table on virtual cards of
// each family: the exact driver calls, the diagnostic lines, what the card holds afterwards, and
// the ranges the main window's controls get.
#include "gpu/clock_control.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "fake_platform.h"
#include "gpu/diagnostics.h"
#include "gpu_table_fixture.h"
#include "vdriver_control.h"

namespace orvexa {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Interface ids as the record writes them.
constexpr const char* kGetPstates = "call 0x6ff81213";
// Each of these strings is compared whole against the entries of test::DriverCallIds(), so the
// tests list them in the order the driver is expected to be called.
constexpr const char* kSetPstates = "call 0x0f4dae6b";
constexpr const char* kGetLocks = "call 0xe440b867";
constexpr const char* kSetLocks = "call 0x39442cfb";
constexpr const char* kGetPercent = "call 0x9df23ca1";
constexpr const char* kSetPercent = "call 0xb9306d9b";
constexpr const char* kDomainsInfo = "call 0x64b43a6a";
constexpr const char* kPointsInfo = "call 0x507b4b59";
constexpr const char* kGetControl = "call 0x23f1b133";
constexpr const char* kSetControl = "call 0x0733e009";
constexpr const char* kPerfTable = "call 0x1ea54a3b";
constexpr const char* kGetVoltageTable = "call 0xba94c56e";
constexpr const char* kSetVoltageTable = "call 0xcdf27911";
constexpr const char* kPrepareTable = "call 0x7e237d59";
// The same id as kGetPstates, in the numeric form that ovd_fail_next_call takes. The other tests
// write the ids they fail inline, such as 0x9DF23CA1u for kGetPercent.
constexpr std::uint32_t kGetPstatesId = 0x6FF81213u;

// Builds the JSON for one card with two levels. Level 1 gives only the current clock of each
// domain. Level 2 also gives minimum and maximum clocks. The level-clock tests read domain 0 back
// as graphics, domain 4 as memory and domain 7 as processor. Any extra parts are appended after a
// comma, just before the closing brace.
std::string Gpu(const std::string& deviceId, const std::string& parts = "") {
    // Level 2's numbers feed the level-clock expectations. Only the maximums appear scaled there:
    // memory 4,000,000 × 1.5 = 6,000,000 and processor 3,600,000 × 1.2 = 4,320,000 kHz.
    return R"({ "pci": { "deviceId": ")" + deviceId + R"(" }, "fullName": "card",
      "levels": [
        { "level": 1, "flags": 0, "domains": [ { "domain": 0, "currentKhz": 300000 },
          { "domain": 4, "currentKhz": 400000 }, { "domain": 7, "currentKhz": 600000 } ] },
        { "level": 2, "flags": 4, "mode": 2, "domains": [
          { "domain": 0, "currentKhz": 1500000, "minKhz": 1400000, "maxKhz": 1800000 },
          { "domain": 4, "currentKhz": 4000000, "minKhz": 4000000, "maxKhz": 4000000 },
          { "domain": 7, "currentKhz": 3000000, "minKhz": 2800000, "maxKhz": 3600000 } ] } ])" +
           (parts.empty() ? "" : ", " + parts) + " }";
}

// An offset-clock card with a short curve (points 0-7 graphics, 8-9 memory, point 3 fixed), a
// boost card, and older supported cards without voltage slots, one per voltage maximum.
std::string ClockMachine() {
    // The array order fixes each card's GpuIndex. Index 0 is the offset-clock card, 1 the boost
    // card, 2 to 6 the older 06c0, 1080, 0dc4, 1200 and 06cd cards, and 7 the 1180. Only card 0
    // gets the curve part.
    return R"({ "gpus": [ )" +
           Gpu("0x1b8210de",
               R"("clocks": { "curve": { "graphicsPoints": 8, "memoryPoints": 2,
                  "fixedPoints": [3] } })") +
           ",\n" + Gpu("0x118410de") + ",\n" + Gpu("0x06c010de") + ",\n" + Gpu("0x108010de") +
           ",\n" + Gpu("0x0dc410de") + ",\n" + Gpu("0x120010de") + ",\n" + Gpu("0x06cd10de") +
           ",\n" + Gpu("0x118010de") + " ] }";
}

// The range cases for indices 3 to 7 use bare numbers, so they depend on the same array order as
// these constants.
constexpr GpuIndex kOffsetClock = 0;
constexpr GpuIndex kBoost = 1;
constexpr GpuIndex kOlder06C0 = 2;

// Every test starts from a fresh table built from ClockMachine, with diagnostic output collected
// in printed_ for exact comparison.
class ClockControl : public test::GpuTableFixture {
  protected:
    void SetUp() override {
        BuildTableFromText(ClockMachine());
        CaptureDiagnostics();
    }
    // Clears the recorded driver events and printed text. A test calls this after its setup writes
    // so that it checks only the calls and lines that follow.
    void Forget() {
        ovd_clear_events();
        printed_.clear();
    }

    // make_unique value-initialises the info. If the read fails, the EXPECT records the failure
    // and the returned pstate holds zeros rather than garbage.
    Pstate20 P0(GpuIndex gpu) {
        auto info = std::make_unique<PerfStates20Info>();
        EXPECT_EQ(ReadPstates20(*table_, gpu, *info), status::kOk);
        return info->pstates[0];
    }
    // Queries the virtual driver directly through api_ for the voltage lock entry alone, rather
    // than going through ReadLocks. It reports what the card itself holds.
    ClockLock VoltageLock(GpuIndex gpu) {
        ClockLocks locks{};
        locks.version = MakeStructVersion(sizeof(locks), 2);
        locks.count = 1;
        locks.entries[0].lockId = kLockVoltage;
        EXPECT_EQ(api_.GetClockLocks(table_->Record(gpu).handle, &locks), status::kOk);
        return locks.entries[0];
    }
};

// --- reading performance states 2.0 -------------------------------------------------------------

struct PstatesRead {
    const char* what;
    GpuIndex gpu;
    DriverStatus injected;  // what the first read answers; 0: nothing injected
    DriverStatus expected;
    // The complete event lines expected, in order, including the gpu index and the status each
    // call answered.
    std::vector<std::string> calls;
    // The number of over-voltages expected on success. The retry case expects 0, because the
    // second, version-1 answer carries none.
    std::uint32_t overVoltages;
};

class Pstates20Reads : public ClockControl, public ::testing::WithParamInterface<PstatesRead> {};

// Even the failing cases expect printed_ to stay empty: ReadPstates20 reports only through its
// status and prints nothing itself.
TEST_P(Pstates20Reads, AskForVersion3ThenOnceForVersion1) {
    const PstatesRead& r = GetParam();
    // A zero injected status equals status::kOk here, which is how the cases mark that no failure
    // is injected.
    if (r.injected != status::kOk) {
        ovd_fail_next_call(kGetPstatesId, r.injected);
    }
    auto info = std::make_unique<PerfStates20Info>();
    ASSERT_EQ(ReadPstates20(*table_, r.gpu, *info), r.expected);
    EXPECT_THAT(test::DriverEvents(), ElementsAreArray(r.calls));
    if (r.expected == status::kOk) {
        EXPECT_EQ(info->pstates[0].pstateId, 0u);
        EXPECT_EQ(info->numOverVoltages, r.overVoltages);
    }
    EXPECT_THAT(printed_, IsEmpty());
}

// The version_3_refused case answers the first call with -9 and expects one retry that succeeds.
// Any other failure, such as -1, is returned after a single call. The older card's -104 comes from
// the driver itself, with nothing injected.
INSTANTIATE_TEST_SUITE_P(
    Families, Pstates20Reads,
    ::testing::Values(
        PstatesRead{"offset_clock", kOffsetClock, 0, 0, {"call 0x6ff81213 gpu=0 status=0"}, 1},
        PstatesRead{"boost", kBoost, 0, 0, {"call 0x6ff81213 gpu=1 status=0"}, 1},
        PstatesRead{"version_3_refused",
                    kBoost,
                    status::kIncompatibleStructVersion,
                    0,
                    {"call 0x6ff81213 gpu=1 status=-9", "call 0x6ff81213 gpu=1 status=0"},
                    0},
        PstatesRead{"other_failure_not_retried",
                    kBoost,
                    status::kError,
                    status::kError,
                    {"call 0x6ff81213 gpu=1 status=-1"},
                    0},
        PstatesRead{"older_card",
                    kOlder06C0,
                    0,
                    status::kNotSupported,
                    {"call 0x6ff81213 gpu=2 status=-104"},
                    0}),
    [](const auto& test) { return std::string(test.param.what); });

// --- writes through performance states 2.0 ------------------------------------------------------

struct PstatesWrite {
    const char* what;
    GpuIndex gpu;
    // The setter under test, bound to its argument. It returns the setter's status unchanged.
    std::function<DriverStatus(GpuTable&, GpuIndex)> write;
    DriverStatus expected;
    // The exact diagnostic text that the write must leave in printed_.
    const char* printed;
    std::function<std::int32_t(const PerfStates20Info&)> held;  // read back afterwards
    // The delta read back after the write. Refused writes expect 0, because the fixture table
    // starts with no deltas.
    std::int32_t expectedHeld;
};

class Pstates20Writes : public ClockControl, public ::testing::WithParamInterface<PstatesWrite> {};

// Driver calls are checked before the read-back. The write itself must therefore make exactly one
// set call and no read, even when the driver refuses it.
TEST_P(Pstates20Writes, WriteOneDeltaAndPrintTheOutcome) {
    const PstatesWrite& w = GetParam();
    EXPECT_EQ(w.write(*table_, w.gpu), w.expected);
    EXPECT_EQ(printed_, w.printed);
    EXPECT_THAT(test::DriverCallIds(), ElementsAre(kSetPstates));
    auto info = std::make_unique<PerfStates20Info>();
    ASSERT_EQ(ReadPstates20(*table_, w.gpu, *info), status::kOk);
    EXPECT_EQ(w.held(*info), w.expectedHeld);
}

// Each accessor reads the slot that the matching setter writes. In pstate 0, clocks[0] holds
// graphics, clocks[1] memory and baseVoltages[0] core voltage. The over-voltage lies outside the
// pstates.
std::int32_t GraphicsDelta(const PerfStates20Info& info) {
    return info.pstates[0].clocks[0].deltaKhz.value;
}
std::int32_t MemoryDelta(const PerfStates20Info& info) {
    return info.pstates[0].clocks[1].deltaKhz.value;
}
std::int32_t CoreVoltageDelta(const PerfStates20Info& info) {
    return info.pstates[0].baseVoltages[0].deltaUv.value;
}
std::int32_t OverVoltageDelta(const PerfStates20Info& info) {
    return info.overVoltages[0].deltaUv.value;
}

// The boost card accepts -135,000 kHz but refuses 136,000 with -5, which gives a graphics window
// of ±135,000 kHz. Both refusals still reach the driver, as the single kSetPstates call in every
// case shows.
INSTANTIATE_TEST_SUITE_P(
    Operations, Pstates20Writes,
    ::testing::Values(
        PstatesWrite{
            "graphics_offset_clock", kOffsetClock,
            [](GpuTable& gpus, GpuIndex g) { return SetGraphicsClockOffset(gpus, g, 150'000); },
            status::kOk, "GRAPHIC CLK change call succeeded\n", GraphicsDelta, 150'000},
        PstatesWrite{
            "graphics_boost", kBoost,
            [](GpuTable& gpus, GpuIndex g) { return SetGraphicsClockOffset(gpus, g, -135'000); },
            status::kOk, "GRAPHIC CLK change call succeeded\n", GraphicsDelta, -135'000},
        PstatesWrite{
            "graphics_beyond_range", kBoost,
            [](GpuTable& gpus, GpuIndex g) { return SetGraphicsClockOffset(gpus, g, 136'000); },
            status::kInvalidArgument, "API call failed with error -5\n", GraphicsDelta, 0},
        PstatesWrite{
            "memory_offset_clock", kOffsetClock,
            [](GpuTable& gpus, GpuIndex g) { return SetMemoryClockOffset(gpus, g, 500'000); },
            status::kOk, "MEMORY CLK change call succeeded\n", MemoryDelta, 500'000},
        PstatesWrite{
            "core_voltage_boost", kBoost,
            [](GpuTable& gpus, GpuIndex g) { return SetCoreVoltageOffset(gpus, g, 25'000); },
            status::kOk, "CORE voltage change call succeeded\n", CoreVoltageDelta, 25'000},
        PstatesWrite{
            "core_voltage_not_editable", kOffsetClock,
            [](GpuTable& gpus, GpuIndex g) { return SetCoreVoltageOffset(gpus, g, 25'000); },
            status::kInvalidArgument, "API call failed with error -5\n", CoreVoltageDelta, 0},
        PstatesWrite{"over_voltage_boost", kBoost,
                     [](GpuTable& gpus, GpuIndex g) { return SetOverVoltage(gpus, g, 50'000); },
                     status::kOk, "OV call succeeded\n", OverVoltageDelta, 50'000}),
    [](const auto& test) { return std::string(test.param.what); });

// Restoring the defaults writes 0: it must reach the driver as a zero delta, not as nothing.
TEST_F(ClockControl, ZeroGraphicsOffsetIsWrittenAsAnExplicitZeroDelta) {
    // Writing a non-zero offset first means that a read-back of 0 proves the delta was actually
    // cleared.
    ASSERT_EQ(SetGraphicsClockOffset(*table_, kOffsetClock, 300'000), status::kOk);
    Forget();
    // The zero write must still produce exactly one set call.
    ASSERT_EQ(SetGraphicsClockOffset(*table_, kOffsetClock, 0), status::kOk);
    EXPECT_THAT(test::DriverEvents(), ElementsAre("call 0x0f4dae6b gpu=0 status=0"));
    EXPECT_EQ(printed_, "GRAPHIC CLK change call succeeded\n");
    EXPECT_EQ(P0(kOffsetClock).clocks[0].deltaKhz.value, 0);
}

// Even a zero offset is refused on the older card, and the driver's -104 is printed.
TEST_F(ClockControl, OlderCardsRefuseTheOffsets) {
    EXPECT_EQ(SetGraphicsClockOffset(*table_, kOlder06C0, 0), status::kNotSupported);
    EXPECT_EQ(printed_, "API call failed with error -104\n");
}

// --- over-voltage percent and voltage lock ------------------------------------------------------

TEST_F(ClockControl, OverVoltagePercentIsWrittenAndReadBackIntoTheCurveState) {
    // The get call prints the info block and also stores the percent in the curve state, where the
    // test reads it back.
    ASSERT_EQ(SetOverVoltagePercent(*table_, kOffsetClock, 30), status::kOk);
    ASSERT_EQ(GetOverVoltagePercent(*table_, kOffsetClock), status::kOk);
    EXPECT_EQ(printed_,
              "Percentage OV call succeeded\n"
              "Over-voltage info:\n"
              "  Percentage OV                         = 30\n");
    EXPECT_THAT(test::DriverCallIds(), ElementsAre(kSetPercent, kGetPercent));
    EXPECT_EQ(table_->CurveStateOf(kOffsetClock).overVoltagePercent, 30u);
}

// The value is rejected before any driver call, yet it prints the same "-5" line as a driver
// refusal would.
TEST_F(ClockControl, OverVoltagePercentAboveHundredNeverReachesTheDriver) {
    EXPECT_EQ(SetOverVoltagePercent(*table_, kOffsetClock, 101), status::kInvalidArgument);
    EXPECT_THAT(test::DriverCallIds(), IsEmpty());
    EXPECT_EQ(printed_, "API call failed with error -5\n");
}

// The optional percent stays empty after the failed read, and the printed line names the get call.
TEST_F(ClockControl, FailedPercentReadLeavesNoValue) {
    ovd_fail_next_call(0x9DF23CA1u, status::kError);
    EXPECT_EQ(GetOverVoltagePercent(*table_, kOffsetClock), status::kError);
    EXPECT_EQ(printed_, "getPercentOV API call failed with error -1\n");
    EXPECT_FALSE(table_->CurveStateOf(kOffsetClock).overVoltagePercent);
}

// ReadLocks copies the card's voltage lock into the curve state. Writing 0 switches the lock type
// to disabled, and the curve state then returns to 0.
TEST_F(ClockControl, VoltageLockOfZeroReleasesTheLock) {
    ASSERT_EQ(SetVoltageLock(*table_, kOffsetClock, 1'000'000), status::kOk);
    EXPECT_EQ(VoltageLock(kOffsetClock).lockType, kLockTypeVoltageUv);
    ASSERT_EQ(ReadLocks(*table_, kOffsetClock), status::kOk);
    EXPECT_EQ(table_->CurveStateOf(kOffsetClock).lockedVoltageUv, 1'000'000u);
    Forget();
    ASSERT_EQ(SetVoltageLock(*table_, kOffsetClock, 0), status::kOk);
    EXPECT_EQ(VoltageLock(kOffsetClock).lockType, kLockTypeDisabled);
    ASSERT_EQ(ReadLocks(*table_, kOffsetClock), status::kOk);
    // After Forget, only the set line and ReadLocks' listing of all five locks remain, in this
    // order.
    EXPECT_EQ(printed_,
              "Volt lock call succeeded\n"
              "GRAPHICS_MAX\t= DISABLED\n"
              "GRAPHICS_MIN\t= DISABLED\n"
              "MEMORY_MAX\t= DISABLED\n"
              "MEMORY_MIN\t= DISABLED\n"
              "VOLTAGE\t= DISABLED\n");
    EXPECT_EQ(table_->CurveStateOf(kOffsetClock).lockedVoltageUv, 0u);
}

// ReadLocks makes one get-locks call, and the voltage lock is printed in µV as its last line.
TEST_F(ClockControl, LockedVoltagePrintsInMicrovolts) {
    ASSERT_EQ(SetVoltageLock(*table_, kOffsetClock, 950'000), status::kOk);
    Forget();
    ASSERT_EQ(ReadLocks(*table_, kOffsetClock), status::kOk);
    EXPECT_THAT(printed_, ::testing::EndsWith("VOLTAGE\t= 950000 uV\n"));
    EXPECT_THAT(test::DriverCallIds(), ElementsAre(kGetLocks));
}

// The call does reach the driver, which is the one that answers not supported.
TEST_F(ClockControl, BoostCardsHaveNoLocks) {
    EXPECT_EQ(SetVoltageLock(*table_, kBoost, 0), status::kNotSupported);
    EXPECT_THAT(test::DriverCallIds(), ElementsAre(kSetLocks));
}

// --- the curve ----------------------------------------------------------------------------------

struct PointRequest {
    const char* what;
    std::uint32_t point;
    DriverStatus expected;
    const char* printed;
    // The call ids expected, in order. Rejected points stop after the points-info call.
    std::vector<std::string> calls;
};

class CurvePointOffsets : public ClockControl,
                          public ::testing::WithParamInterface<PointRequest> {};

// The curve has 10 points: 8 graphics and 2 memory. Point 3 always reads back without an offset. A
// valid request reads the point info, reads the control and writes it back.
TEST_P(CurvePointOffsets, ReachOnlyProgrammablePointsInTheMask) {
    const PointRequest& r = GetParam();
    EXPECT_EQ(SetCurvePointOffset(*table_, kOffsetClock, r.point, 60'000), r.expected);
    EXPECT_EQ(printed_, r.printed);
    EXPECT_THAT(test::DriverCallIds(), ElementsAreArray(r.calls));
    ASSERT_EQ(ReadCurveControl(*table_, kOffsetClock), status::kOk);
    const ClockCurveState state = table_->CurveStateOf(kOffsetClock);
    // This loop covers all 10 points, so it also checks that no other point changed.
    for (std::uint32_t p = 0; p < 10; ++p) {
        const bool written = r.expected == status::kOk && p == r.point;
        EXPECT_EQ(state.pointOffsetsKhz[p],
                  p == 3 ? std::nullopt : std::optional<std::int32_t>(written ? 60'000 : 0))
            << "point " << p;
    }
}

// The mask covers points 0 to 9, so 10 falls just outside it. 255 lies past the structure. Point 3
// is the fixed point from ClockMachine's curve part.
INSTANTIATE_TEST_SUITE_P(
    Points, CurvePointOffsets,
    ::testing::Values(
        PointRequest{"programmable", 5, status::kOk, "", {kPointsInfo, kGetControl, kSetControl}},
        PointRequest{"outside_the_mask",
                     10,
                     status::kInvalidArgument,
                     "Invalid vfPointIdx 10.\n",
                     {kPointsInfo}},
        PointRequest{"past_the_structure",
                     255,
                     status::kInvalidArgument,
                     "Invalid vfPointIdx 255.\n",
                     {kPointsInfo}},
        PointRequest{"fixed_type",
                     3,
                     status::kInvalidArgument,
                     "CLK_VF_POINT at vfPointIdx 3 does not support frequency offset..\n",
                     {kPointsInfo}}),
    [](const auto& test) { return std::string(test.param.what); });

struct CurveFailure {
    const char* what;
    // The numeric id of the call that is made to fail once.
    std::uint32_t failingId;
    std::function<DriverStatus(GpuTable&)> operation;
    const char* printed;
};

class CurveFailures : public ClockControl, public ::testing::WithParamInterface<CurveFailure> {};

// Whichever call fails, the operation returns kError, its line names that call, and the
// set-control call is never issued.
TEST_P(CurveFailures, PrintWhichCallFailed) {
    ovd_fail_next_call(GetParam().failingId, status::kError);
    EXPECT_EQ(GetParam().operation(*table_), status::kError);
    EXPECT_EQ(printed_, GetParam().printed);
    for (const std::string& call : test::DriverCallIds()) {
        EXPECT_NE(call, kSetControl);
    }
}

// The same points-info id prints different lines depending on the caller: SetCurvePointOffset
// prints the client-info line, while ReadCurveInfo prints the call's own name.
INSTANTIATE_TEST_SUITE_P(
    Calls, CurveFailures,
    ::testing::Values(
        CurveFailure{
            "point_info", 0x507B4B59u,
            [](GpuTable& gpus) { return SetCurvePointOffset(gpus, kOffsetClock, 5, 1000); },
            "Could not query CLIENT_CLK_INFO - failed with error -1\n"},
        CurveFailure{
            "point_control", 0x23F1B133u,
            [](GpuTable& gpus) { return SetCurvePointOffset(gpus, kOffsetClock, 5, 1000); },
            "NvAPI_GPU_ClockClientClkVfPointsGetControl API call failed with error -1\n"},
        CurveFailure{"domains_info", 0x64B43A6Au,
                     [](GpuTable& gpus) { return ReadCurveInfo(gpus, kOffsetClock); },
                     "NvAPI_GPU_ClockClientClkDomainsGetInfo API call failed with error -1\n"},
        CurveFailure{"points_info", 0x507B4B59u,
                     [](GpuTable& gpus) { return ReadCurveInfo(gpus, kOffsetClock); },
                     "NvAPI_GPU_ClockClientClkVfPointsGetInfo API call failed with error -1\n"},
        CurveFailure{"control_read", 0x23F1B133u,
                     [](GpuTable& gpus) { return ReadCurveControl(gpus, kOffsetClock); },
                     "NvAPI_GPU_ClockClientClkVfPointsGetControl API call failed with error -1\n"}),
    [](const auto& test) { return std::string(test.param.what); });

// Here only the final write fails, after both reads have succeeded.
TEST_F(ClockControl, SetControlFailurePrintsItsLine) {
    ovd_fail_next_call(0x0733E009u, status::kError);
    EXPECT_EQ(SetCurvePointOffset(*table_, kOffsetClock, 5, 1000), status::kError);
    EXPECT_EQ(printed_,
              "NvAPI_GPU_ClockClientClkVfPointsSetControl API call failed with error -1\n");
}

// ReadCurveControl makes the domains-info, points-info and get-control calls, and ReadCurveInfo
// makes domains-info and points-info again. Each domain's offset is taken from its last point:
// 120,000 from point 7 and -30,000 from point 9.
TEST_F(ClockControl, CurveStateHoldsRangesAndTheLastPointOfEachDomain) {
    ASSERT_EQ(SetCurvePointOffset(*table_, kOffsetClock, 7, 120'000), status::kOk);
    ASSERT_EQ(SetCurvePointOffset(*table_, kOffsetClock, 9, -30'000), status::kOk);
    Forget();
    ASSERT_EQ(ReadCurveControl(*table_, kOffsetClock), status::kOk);
    ASSERT_EQ(ReadCurveInfo(*table_, kOffsetClock), status::kOk);
    EXPECT_THAT(test::DriverCallIds(),
                ElementsAre(kDomainsInfo, kPointsInfo, kGetControl, kDomainsInfo, kPointsInfo));
    const ClockCurveState state = table_->CurveStateOf(kOffsetClock);
    ASSERT_TRUE(state.graphicsOffsetRange && state.memoryOffsetRange);
    EXPECT_EQ(state.graphicsOffsetRange->minimum, -400'000);
    EXPECT_EQ(state.graphicsOffsetRange->maximum, 2'000'000);
    EXPECT_EQ(state.memoryOffsetRange->minimum, -1'000'000);
    ASSERT_TRUE(state.graphicsPoints && state.memoryPoints);
    EXPECT_EQ(state.graphicsPoints->first, 0U);
    EXPECT_EQ(state.graphicsPoints->last, 7U);
    EXPECT_EQ(state.memoryPoints->first, 8U);
    EXPECT_EQ(state.memoryPoints->last, 9U);
    EXPECT_EQ(state.graphicsOffsetKhz, 120'000);
    EXPECT_EQ(state.memoryOffsetKhz, -30'000);
    EXPECT_THAT(printed_, IsEmpty());
}

// --- level clocks -------------------------------------------------------------------------------

struct LevelRead {
    const char* what;
    GpuIndex gpu;
    // The level number asked for, matched against the levels' "level" field. It is not an array
    // index.
    int level;
    DriverStatus expected;
    ClockReading graphics;
    ClockReading memory;
    ClockReading processor;
};

class LevelClockReads : public ClockControl, public ::testing::WithParamInterface<LevelRead> {};

// On success the perf table is read twice; on failure it is read only once.
TEST_P(LevelClockReads, PickTheLevelsEntryAndReadItAgain) {
    const LevelRead& r = GetParam();
    // The runtime graphics reading is set to 300,000 kHz, which is level 1's current clock.
    ASSERT_EQ(ovd_set_reading(r.gpu, "graphicsClock", 300'000), 0);  // the idle level runs
    LevelClocks clocks;
    ASSERT_EQ(ReadLevelClocks(*table_, r.gpu, r.level, clocks), r.expected);
    if (r.expected != status::kOk) {
        EXPECT_THAT(test::DriverCallIds(), ElementsAre(kPerfTable));
        return;
    }
    EXPECT_THAT(test::DriverCallIds(), ElementsAre(kPerfTable, kPerfTable));
    // The pairs hold copies of the readings, and each one is compared field by field.
    for (auto [read, expected] :
         {std::pair{clocks.graphics, r.graphics}, std::pair{clocks.memory, r.memory},
          std::pair{clocks.processor, r.processor}}) {
        EXPECT_EQ(read.currentKhz, expected.currentKhz);
        EXPECT_EQ(read.minKhz, expected.minKhz);
        EXPECT_EQ(read.maxKhz, expected.maxKhz);
    }
}

// The level-2 entry has type word 2: supported cards report memory × 1.5, processor × 1.2.
INSTANTIATE_TEST_SUITE_P(
    Levels, LevelClockReads,
    ::testing::Values(LevelRead{"performance_level",
                                kBoost,
                                2,
                                status::kOk,
                                {1'500'000, 1'400'000, 1'800'000},
                                {4'000'000, 4'000'000, 6'000'000},
                                {3'000'000, 2'800'000, 4'320'000}},
                      LevelRead{"level_1_is_the_2d_entry",
                                kBoost,
                                1,
                                status::kOk,
                                {300'000, 0, 0},
                                {400'000, 0, 0},
                                {600'000, 0, 0}},
                      LevelRead{"no_entry_with_bit_1", kBoost, 3, status::kError, {}, {}, {}}),
    [](const auto& test) { return std::string(test.param.what); });

// --- voltage table ------------------------------------------------------------------------------

TEST_F(ClockControl, VoltageTableWriteIsPreparedAndReadBack) {
    // The older 06c0 card reports 1062 mV for level 2 in its voltage table.
    auto voltages = std::make_unique<PstateVoltageTable>();
    ASSERT_EQ(ReadVoltageTable(*table_, kOlder06C0, *voltages), status::kOk);
    EXPECT_EQ(LevelVoltageMv(*voltages, 2), 1062u);
    // levels[1] holds level 2, as the read-back through LevelVoltageMv(..., 2) shows. Level 1
    // keeps 800.
    voltages->levels[1].voltageMv[0] = 1100;
    // The write is made up of a prepare call followed by a set call, as the recorded order shows.
    ASSERT_EQ(WriteVoltageTable(*table_, kOlder06C0, *voltages), status::kOk);
    ASSERT_EQ(ReadVoltageTable(*table_, kOlder06C0, *voltages), status::kOk);
    EXPECT_EQ(LevelVoltageMv(*voltages, 2), 1100u);
    EXPECT_EQ(LevelVoltageMv(*voltages, 1), 800u);
    EXPECT_THAT(test::DriverCallIds(),
                ElementsAre(kGetVoltageTable, kPrepareTable, kSetVoltageTable, kGetVoltageTable));
    EXPECT_THAT(printed_, IsEmpty());
}

// The read stops after its get call, and the write stops after the prepare call, so no set call is
// ever made.
TEST_F(ClockControl, NewerCardsHaveNoVoltageTable) {
    auto voltages = std::make_unique<PstateVoltageTable>();
    EXPECT_EQ(ReadVoltageTable(*table_, kBoost, *voltages), status::kNotSupported);
    EXPECT_EQ(WriteVoltageTable(*table_, kBoost, *voltages), status::kNotSupported);
    EXPECT_THAT(test::DriverCallIds(), ElementsAre(kGetVoltageTable, kPrepareTable));
}

// --- main-window ranges -------------------------------------------------------------------------

struct Expected {
    // The defaults let a case give only the range. The value then stays empty and the control
    // stays enabled.
    bool available;
    int minimum = 0;
    int maximum = 0;
    std::optional<int> value = std::nullopt;
    bool enabled = true;
};

// For an unavailable control, only an empty value and a non-ok status are checked; the bounds are
// ignored. SCOPED_TRACE labels every failure with the control's name.
void ExpectControl(const ClockControlRange& range, const Expected& expected, const char* name) {
    SCOPED_TRACE(name);
    // ASSERT_EQ returns from this helper only, so the remaining controls are still checked.
    ASSERT_EQ(range.available, expected.available);
    if (!expected.available) {
        EXPECT_FALSE(range.value);
        EXPECT_NE(range.status, status::kOk);
        return;
    }
    EXPECT_EQ(range.minimum, expected.minimum);
    EXPECT_EQ(range.maximum, expected.maximum);
    EXPECT_EQ(range.value, expected.value);
    EXPECT_EQ(range.enabled, expected.enabled);
}

struct RangeCase {
    const char* what;
    GpuIndex gpu;
    Expected graphics;
    Expected memory;
    Expected overVoltage;
    Expected percent;
    Expected gpuVoltage;
};

class ControlRanges : public ClockControl, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(ControlRanges, FollowTheCardFamily) {
    const RangeCase& c = GetParam();
    // The last argument is the level whose voltage gives gpuVoltageMv its value, 1062 for the
    // older cards. The 1180 card gets the 825–1300 range but no value.
    const ClockControlRanges ranges = ReadClockControlRanges(*table_, c.gpu, 2);
    ExpectControl(ranges.graphicsOffsetMhz, c.graphics, "graphics");
    ExpectControl(ranges.memoryOffsetMhz, c.memory, "memory");
    ExpectControl(ranges.overVoltageMv, c.overVoltage, "over-voltage");
    ExpectControl(ranges.overVoltagePercent, c.percent, "percent");
    ExpectControl(ranges.gpuVoltageMv, c.gpuVoltage, "gpu voltage");
}

INSTANTIATE_TEST_SUITE_P(
    Families, ControlRanges,
    ::testing::Values(
        RangeCase{"offset_clock",
                  kOffsetClock,
                  {true, -200, 1000, 0},
                  {true, -1000, 1000, 0},
                  {false},
                  {true, 0, 100, 0},
                  {false}},
        // Over-voltage: (0 - 500) / 1000 to (87500 + 500) / 1000 mV, off while its delta is 0.
        RangeCase{"boost",
                  kBoost,
                  {true, -135, 135, 0},
                  {true, -500, 500, 0},
                  {true, 0, 88, 0, false},
                  {false},
                  {false}},
        RangeCase{
            "older_06c0", kOlder06C0, {false}, {false}, {false}, {false}, {true, 825, 1125, 1062}},
        RangeCase{"older_1080", 3, {false}, {false}, {false}, {false}, {true, 825, 1350, 1062}},
        RangeCase{"older_0dc4", 4, {false}, {false}, {false}, {false}, {true, 825, 1200, 1062}},
        RangeCase{"older_1200", 5, {false}, {false}, {false}, {false}, {true, 825, 1300, 1062}},
        RangeCase{"older_other", 6, {false}, {false}, {false}, {false}, {true, 825, 1200, 1062}},
        // The boost-family 1180 is named by the voltage list: its control gets the list's range;
        // these cards keep no voltage table, so it holds no value.
        RangeCase{"boost_1180",
                  7,
                  {true, -135, 135, 0},
                  {true, -500, 500, 0},
                  {true, 0, 88, 0, false},
                  {false},
                  {true, 825, 1300, std::nullopt}}),
    [](const auto& test) { return std::string(test.param.what); });

// The range read asks for the locks, then the curve control and info, then the percent, then the
// pstates. The 1,050,000 µV lock shows as 105, and the 100,000 kHz offset shows as 100 MHz.
TEST_F(ClockControl, OffsetClockRangesReadLocksCurvePercentThenPstates) {
    ASSERT_EQ(SetVoltageLock(*table_, kOffsetClock, 1'050'000), status::kOk);
    ASSERT_EQ(SetGraphicsClockOffset(*table_, kOffsetClock, 100'000), status::kOk);
    Forget();
    const ClockControlRanges ranges = ReadClockControlRanges(*table_, kOffsetClock, 2);
    EXPECT_THAT(test::DriverCallIds(),
                ElementsAre(kGetLocks, kDomainsInfo, kPointsInfo, kGetControl, kDomainsInfo,
                            kPointsInfo, kGetPercent, kGetPstates));
    EXPECT_EQ(ranges.voltageLock.value, 105);
    EXPECT_EQ(ranges.graphicsOffsetMhz.value, 100);
}

// 25,000 µV shows as 25 mV. The control is enabled because the delta is no longer 0. The raw
// limits 0 and 87,500 µV are kept alongside.
TEST_F(ClockControl, OverVoltageControlIsEnabledOnceItsDeltaIsSet) {
    ASSERT_EQ(SetOverVoltage(*table_, kBoost, 25'000), status::kOk);
    const ClockControlRanges ranges = ReadClockControlRanges(*table_, kBoost, 2);
    ExpectControl(ranges.overVoltageMv, {true, 0, 88, 25, true}, "over-voltage");
    EXPECT_EQ(ranges.overVoltageMinUv, 0);
    EXPECT_EQ(ranges.overVoltageMaxUv, 87'500);
}

// A failed reading shows no value at all, with the driver's status.
TEST_F(ClockControl, FailedReadingsGiveNoValues) {
    // Each injection fails only the next call with that id, so every range read below gets its own
    // failure.
    ovd_fail_next_call(kGetPstatesId, status::kError);
    const ClockControlRanges boost = ReadClockControlRanges(*table_, kBoost, 2);
    EXPECT_FALSE(boost.graphicsOffsetMhz.value);
    EXPECT_EQ(boost.graphicsOffsetMhz.status, status::kError);
    EXPECT_FALSE(boost.overVoltageMv.available);
    // The voltage control stays available even without a table, but shows no value and carries the
    // error status.
    ovd_fail_next_call(0xBA94C56Eu, status::kError);
    const ClockControlRanges older = ReadClockControlRanges(*table_, kOlder06C0, 2);
    EXPECT_TRUE(older.gpuVoltageMv.available);
    EXPECT_FALSE(older.gpuVoltageMv.value);
    EXPECT_EQ(older.gpuVoltageMv.status, status::kError);
    // Only the percent fails here; the control keeps no value and holds the driver's status.
    ovd_fail_next_call(0x9DF23CA1u, status::kError);
    const ClockControlRanges offset = ReadClockControlRanges(*table_, kOffsetClock, 2);
    EXPECT_FALSE(offset.overVoltagePercent.value);
    EXPECT_EQ(offset.overVoltagePercent.status, status::kError);
}

}  // namespace
}  // namespace orvexa

// The virtual driver's clock functions: structure checks, which cards answer, checked writes that
// change nothing when refused, the curve's point mask, the voltage table's preparation call, the
// description part they answer from and the live model following the offsets.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>

#include "bound_driver.h"
#include "vdriver/machine.h"

namespace orvexa {
namespace {

using ::testing::HasSubstr;

// GPU 0 an offset-clock card with a short curve (point 2 fixed), GPU 1 a boost card, GPU 2 an
// older card, GPU 3 an older card whose description gives it performance states 2.0.
constexpr const char* kClockMachine = R"({
  "gpus": [
    { "pci": { "deviceId": "0x1b8210de" }, "fullName": "offset clock",
      "levels": [
        { "level": 1, "flags": 0, "domains": [ { "domain": 0, "currentKhz": 300000 },
          { "domain": 4, "currentKhz": 800000 } ] },
        { "level": 2, "flags": 4, "domains": [ { "domain": 0, "currentKhz": 1800000 },
          { "domain": 4, "currentKhz": 4000000 } ] } ],
      "clocks": { "curve": { "graphicsPoints": 4, "memoryPoints": 1, "fixedPoints": [2] } } },
    { "pci": { "deviceId": "0x118410de" }, "fullName": "boost" },
    { "pci": { "deviceId": "0x06c010de" }, "fullName": "older",
      "levels": [ { "level": 1, "flags": 0, "domains": [ { "domain": 0, "currentKhz": 300000 } ] } ] },
    { "pci": { "deviceId": "0x06c010de" }, "fullName": "older told otherwise",
      "clocks": { "pstates20": true, "graphicsDeltaKhz": { "min": -50000, "max": 50000 } } }
  ]
})";

// Returns a heap T whose bytes are all zero except the version word, which packs `size` and
// `version`; `size` defaults to the full structure, but a smaller value declares an older layout
// while the buffer stays sizeof(T), so bytes past the declared size can be watched.
template <typename T>
std::unique_ptr<T> Versioned(std::uint32_t version, std::size_t size = sizeof(T)) {
    auto value = std::make_unique<T>();
    // Zeroes every byte, padding included, so any field the call does not write reads back as 0.
    std::memset(value.get(), 0, sizeof(T));
    value->version = MakeStructVersion(size, version);
    return value;
}

// Writes kClockMachine to a temporary file, binds the driver to it and checks that four GPUs came
// up; the handle accessors follow the order of the description's "gpus" array.
class ClockCalls : public test::BoundDriverTest {
  protected:
    void SetUp() override {
        // The process id in the name keeps test processes running side by side from sharing one
        // file.
        path_ = std::filesystem::temp_directory_path() /
                ("orvexa-clock-calls-" + std::to_string(::getpid()) + ".json");
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before Bind reads it.
        std::ofstream(path_) << kClockMachine;
        Bind(path_.string());
        // A fatal failure in SetUp keeps the test body from running against a wrongly bound
        // machine.
        ASSERT_EQ(gpuCount_, 4u);
    }
    void TearDown() override {
        test::BoundDriverTest::TearDown();
        // Removed only after the base teardown has run, since the path was handed to Bind.
        std::filesystem::remove(path_);
    }
    // handles_[0] to [3] match the four descriptions in kClockMachine, in order.
    PhysicalGpuHandle OffsetClock() const { return handles_[0]; }
    PhysicalGpuHandle Boost() const { return handles_[1]; }
    PhysicalGpuHandle Older() const { return handles_[2]; }
    PhysicalGpuHandle OlderToldOtherwise() const { return handles_[3]; }

    // Reads the full version 3 layout; the check is non-fatal, so on failure the caller still gets
    // the structure, zeroed wherever the call wrote nothing.
    std::unique_ptr<PerfStates20Info> Pstates(PhysicalGpuHandle gpu) {
        auto info = Versioned<PerfStates20Info>(3);
        EXPECT_EQ(api_.GetPstates20(gpu, info.get()), status::kOk);
        return info;
    }
    // Builds a version 1 write holding exactly one performance state with one clock entry, so each
    // call changes one (state, domain) delta; the state is a parameter despite the helper's name,
    // and the driver's status is returned for the caller to check.
    DriverStatus WriteP0(PhysicalGpuHandle gpu, std::uint32_t pstate, std::uint32_t domain,
                         std::int32_t kHz) {
        auto info = Versioned<PerfStates20Info>(1, kPerfStates20V1Size);
        info->numPstates = 1;
        info->numClocks = 1;
        info->pstates[0].pstateId = pstate;
        info->pstates[0].clocks[0].domainId = domain;
        info->pstates[0].clocks[0].deltaKhz.value = kHz;
        return api_.SetPstates20(gpu, info.get());
    }
    // Asks GPU 0's curve control for the points in the first mask word; the reply's mask holds
    // only the points that exist.
    std::unique_ptr<ClockClientVfPointsControl> Control(std::uint32_t mask) {
        auto control = Versioned<ClockClientVfPointsControl>(2);
        control->pointMask[0] = mask;
        EXPECT_EQ(api_.ClockClientClkVfPointsGetControl(OffsetClock(), control.get()), status::kOk);
        return control;
    }
    // `gpu` is the machine's GPU index, not a handle; if the read fails the test fails non-fatally
    // and 0 is returned.
    double Reading(int gpu, const char* name) {
        double value = 0;
        EXPECT_EQ(ovd_get_reading(gpu, name, &value), 0);
        return value;
    }

    std::filesystem::path path_;
};

// --- structure checks and who answers -----------------------------------------------------------

struct Answer {
    const char* what;
    // Builds the structure with the given version number; version 0 stands for passing a null
    // pointer.
    std::function<DriverStatus(DriverApi&, PhysicalGpuHandle, std::uint32_t version)> call;
    // The version accepted; refusedVersion is paired with the same size and must be rejected.
    std::uint32_t version;  // the good one
    std::uint32_t refusedVersion;
    std::size_t size;
};

// Wraps a DriverApi member function so each call gets a fresh zeroed T whose version word uses
// `size`, letting one table drive functions with different structures.
template <typename T, typename Fn>
Answer MakeAnswer(const char* what, Fn fn, std::uint32_t version, std::uint32_t refused,
                  std::size_t size = sizeof(T)) {
    return {what,
            [fn, size](DriverApi& api, PhysicalGpuHandle gpu, std::uint32_t v) {
                auto structure = Versioned<T>(v, size);
                // Calls the member function through its pointer on the given api object.
                return (api.*fn)(gpu, v == 0 ? nullptr : structure.get());
            },
            version, refused, size};
}

class ClockAnswers : public ClockCalls, public ::testing::WithParamInterface<Answer> {};

// Checks run in a fixed order: a null structure is an invalid argument, then a wrong version is
// refused even on the older card, and only a good version reaches the card check, where the older
// card answers not supported.
TEST_P(ClockAnswers, CheckTheStructureThenTheCard) {
    const Answer& a = GetParam();
    EXPECT_EQ(a.call(api_, OffsetClock(), 0), status::kInvalidArgument);
    EXPECT_EQ(a.call(api_, OffsetClock(), a.refusedVersion), status::kIncompatibleStructVersion);
    // The older card still reports the version problem, so the structure is checked before the
    // card.
    EXPECT_EQ(a.call(api_, Older(), a.refusedVersion), status::kIncompatibleStructVersion);
    EXPECT_EQ(a.call(api_, Older(), a.version), status::kNotSupported);
}

// Each entry gives a name, the function, the accepted version, a refused version and, for the
// version 1 write, the smaller older size; the refused version 3 there is built with that same
// older size.
INSTANTIATE_TEST_SUITE_P(
    Functions, ClockAnswers,
    ::testing::Values(
        MakeAnswer<PerfStates20Info>("pstates_read", &DriverApi::GetPstates20, 3, 2),
        MakeAnswer<PerfStates20Info>("pstates_write_clocks", &DriverApi::SetPstates20, 1, 3,
                                     kPerfStates20V1Size),
        MakeAnswer<ClockLocks>("locks_read", &DriverApi::GetClockLocks, 2, 1),
        MakeAnswer<ClockLocks>("locks_write", &DriverApi::SetClockLocks, 2, 1),
        MakeAnswer<OverVoltagePercent>("percent_read", &DriverApi::GetOverVoltagePercent, 1, 2),
        MakeAnswer<OverVoltagePercent>("percent_write", &DriverApi::SetOverVoltagePercent, 1, 2),
        MakeAnswer<ClockClientDomainsInfo>("domains_info", &DriverApi::ClockClientClkDomainsGetInfo,
                                           1, 2),
        MakeAnswer<ClockClientVfPointsInfo>("points_info",
                                            &DriverApi::ClockClientClkVfPointsGetInfo, 1, 2),
        MakeAnswer<ClockClientVfPointsControl>("control_read",
                                               &DriverApi::ClockClientClkVfPointsGetControl, 2, 1),
        MakeAnswer<ClockClientVfPointsControl>("control_write",
                                               &DriverApi::ClockClientClkVfPointsSetControl, 2, 1)),
    [](const auto& test) { return std::string(test.param.what); });

// Declares the version 1 size inside a full-size buffer: numOverVoltages lies past that size, so
// its marker surviving shows the read writes only within the declared size.
TEST_F(ClockCalls, VersionOneReadStopsAtItsOwnSize) {
    auto info = Versioned<PerfStates20Info>(1, kPerfStates20V1Size);
    info->numOverVoltages = 0xABCD;  // past the older structure: must stay untouched
    ASSERT_EQ(api_.GetPstates20(Boost(), info.get()), status::kOk);
    EXPECT_EQ(info->numOverVoltages, 0xABCDu);
    // The boost card's description has no levels or clocks part, yet it reports two states and a
    // 135'000 kHz graphics maximum.
    EXPECT_EQ(info->numPstates, 2u);
    EXPECT_EQ(info->pstates[0].clocks[0].deltaKhz.maximum, 135'000);
}

// GPU 3 shares GPU 2's device id, but "pstates20": true makes it answer; its graphics range of
// -50'000 to 50'000 kHz comes straight from the description, and 50'001 is one past that maximum.
TEST_F(ClockCalls, DescriptionCanGiveAnOlderCardPerformanceStates) {
    EXPECT_EQ(Pstates(OlderToldOtherwise())->pstates[0].clocks[0].deltaKhz.minimum, -50'000);
    EXPECT_EQ(WriteP0(OlderToldOtherwise(), 0, kClockDomainGraphics, 50'001),
              status::kInvalidArgument);
}

// --- checked writes -----------------------------------------------------------------------------

struct Refused {
    const char* what;
    // The state, domain and delta of the one entry written.
    std::uint32_t pstate;
    std::uint32_t domain;
    std::int32_t kHz;
};

class RefusedPstateWrites : public ClockCalls, public ::testing::WithParamInterface<Refused> {};

// A good 100'000 kHz graphics write comes first, so the readback shows a refused write left both
// the earlier value and the second clock entry untouched.
TEST_P(RefusedPstateWrites, ChangeNothing) {
    ASSERT_EQ(WriteP0(Boost(), 0, kClockDomainGraphics, 100'000), status::kOk);
    const Refused& r = GetParam();
    EXPECT_EQ(WriteP0(Boost(), r.pstate, r.domain, r.kHz), status::kInvalidArgument);
    const auto info = Pstates(Boost());
    EXPECT_EQ(info->pstates[0].clocks[0].deltaKhz.value, 100'000);
    EXPECT_EQ(info->pstates[0].clocks[1].deltaKhz.value, 0);
}

// 135'001 is one above the 135'000 maximum the version 1 read reports; the other cases are refused
// by the kind of entry their names give: too low a memory delta, state 8 and the processor domain.
INSTANTIATE_TEST_SUITE_P(
    Entries, RefusedPstateWrites,
    ::testing::Values(Refused{"above_maximum", 0, kClockDomainGraphics, 135'001},
                      Refused{"below_minimum", 0, kClockDomainMemory, -500'001},
                      Refused{"idle_state_not_editable", 8, kClockDomainGraphics, 0},
                      Refused{"processor_not_editable", 0, kClockDomainProcessor, 0}),
    [](const auto& test) { return std::string(test.param.what); });

// A full version 2 structure with no performance states and one over-voltage entry: 87'500 µV is
// accepted and read back, and 87'501 is refused.
TEST_F(ClockCalls, OverVoltageBlockNeedsVersionTwo) {
    auto info = Versioned<PerfStates20Info>(2);
    info->numOverVoltages = 1;
    info->overVoltages[0].deltaUv.value = 87'500;
    ASSERT_EQ(api_.SetPstates20(Boost(), info.get()), status::kOk);
    EXPECT_EQ(Pstates(Boost())->overVoltages[0].deltaUv.value, 87'500);
    info->overVoltages[0].deltaUv.value = 87'501;
    EXPECT_EQ(api_.SetPstates20(Boost(), info.get()), status::kInvalidArgument);
}

// 100 is the highest percent accepted; 101 is the first refused.
TEST_F(ClockCalls, PercentAboveHundredIsRefused) {
    auto percent = Versioned<OverVoltagePercent>(1);
    percent->percent = 101;
    EXPECT_EQ(api_.SetOverVoltagePercent(OffsetClock(), percent.get()), status::kInvalidArgument);
    percent->percent = 100;
    EXPECT_EQ(api_.SetOverVoltagePercent(OffsetClock(), percent.get()), status::kOk);
}

// A voltage lock is refused with the frequency type and accepted with the voltage type; a
// graphics-maximum lock is refused with the voltage type, so each lock takes only its own type.
TEST_F(ClockCalls, LocksTakeOnlyTheirOwnType) {
    auto locks = Versioned<ClockLocks>(2);
    locks->count = 1;
    locks->entries[0] = {kLockVoltage, 0, kLockTypeFrequencyKhz, 0, 900'000, 0};
    EXPECT_EQ(api_.SetClockLocks(OffsetClock(), locks.get()), status::kInvalidArgument);
    locks->entries[0].lockType = kLockTypeVoltageUv;
    EXPECT_EQ(api_.SetClockLocks(OffsetClock(), locks.get()), status::kOk);
    locks->entries[0] = {kLockGraphicsMax, 0, kLockTypeVoltageUv, 0, 900'000, 0};
    EXPECT_EQ(api_.SetClockLocks(OffsetClock(), locks.get()), status::kInvalidArgument);
}

// --- the curve ----------------------------------------------------------------------------------

TEST_F(ClockCalls, ControlAnswersOnlyThePointsOfTheMask) {
    // The curve has graphicsPoints 4 plus memoryPoints 1, so points 0 to 4; mask 0b101000 asks for
    // points 3 and 5, and the reply keeps only bit 3.
    const auto control = Control(0b101000);  // points 3 and 5; 5 does not exist
    EXPECT_EQ(control->pointMask[0], 0b1000u);
    auto info = Versioned<ClockClientVfPointsInfo>(1);
    ASSERT_EQ(api_.ClockClientClkVfPointsGetInfo(OffsetClock(), info.get()), status::kOk);
    // The info mask lists all five points, and point 2, listed in fixedPoints, reports type 1.
    EXPECT_EQ(info->pointMask[0], 0b11111u);
    EXPECT_EQ(info->points[2].type, 1u);
}

struct PointWrite {
    const char* what;
    std::uint32_t mask;
    // The offset written to every point; only the mask decides which ones the driver takes.
    std::int32_t kHz;
    DriverStatus expected;
};

class CurveWrites : public ClockCalls, public ::testing::WithParamInterface<PointWrite> {};

// Writes one offset to every point under the case's mask, then reads all five back: a point must
// change only when the write succeeded and its bit is set, so a refused write leaves even its
// allowed points at 0.
TEST_P(CurveWrites, ChangeTheMaskedPointsOrNothing) {
    const PointWrite& w = GetParam();
    auto control = Versioned<ClockClientVfPointsControl>(2);
    control->pointMask[0] = w.mask;
    for (auto& point : control->points) {
        point.frequencyOffsetKhz = w.kHz;
    }
    EXPECT_EQ(api_.ClockClientClkVfPointsSetControl(OffsetClock(), control.get()), w.expected);
    const auto read = Control(0b11111);
    for (std::uint32_t p = 0; p < 5; ++p) {
        // For mask 0b10011 with kOk, points 0, 1 and 4 read 50'000 and points 2 and 3 read 0.
        const bool changed = w.expected == status::kOk && (w.mask >> p & 1U) != 0;
        EXPECT_EQ(read->points[p].frequencyOffsetKhz, changed ? w.kHz : 0) << "point " << p;
    }
}

// 0b10011 skips fixed point 2; 0b00110 takes it; 0b100001 takes point 5, past the last one;
// 2'000'001 kHz on point 0 is past the graphics range.
INSTANTIATE_TEST_SUITE_P(
    Points, CurveWrites,
    ::testing::Values(PointWrite{"programmable_points", 0b10011, 50'000, status::kOk},
                      PointWrite{"fixed_point", 0b00110, 50'000, status::kInvalidArgument},
                      PointWrite{"missing_point", 0b100001, 50'000, status::kInvalidArgument},
                      PointWrite{"beyond_graphics_range", 0b1, 2'000'001,
                                 status::kInvalidArgument}),
    [](const auto& test) { return std::string(test.param.what); });

// --- voltage table ------------------------------------------------------------------------------

struct TableWrite {
    const char* what;
    // The two preparation arguments; with no value the preparation call is skipped.
    std::optional<std::array<std::uint32_t, 2>> prepare;
    DriverStatus prepared;
    DriverStatus written;
};

class VoltageTableWrites : public ClockCalls, public ::testing::WithParamInterface<TableWrite> {};

// On the older card, an optional preparation call comes first, then a read, a change of the first
// voltage to 900 mV, a write and a read back; the value is 900 only when the write succeeded and
// stays at 800 otherwise.
TEST_P(VoltageTableWrites, NeedThePreparationCall) {
    const TableWrite& w = GetParam();
    if (w.prepare) {
        auto prepare = Versioned<VoltageTablePrepare>(1);
        std::copy(w.prepare->begin(), w.prepare->end(), prepare->arguments);
        EXPECT_EQ(api_.PrepareVoltageTableWrite(Older(), prepare.get()), w.prepared);
    }
    auto table = Versioned<PstateVoltageTable>(3);
    ASSERT_EQ(api_.GetPstateVoltageTable(Older(), table.get()), status::kOk);
    table->levels[0].voltageMv[0] = 900;
    EXPECT_EQ(api_.SetPstateVoltageTable(Older(), table.get()), w.written);
    ASSERT_EQ(api_.GetPstateVoltageTable(Older(), table.get()), status::kOk);
    EXPECT_EQ(table->levels[0].voltageMv[0], w.written == status::kOk ? 900u : 800u);
}

// {2, 5} prepares the write and {5, 2} is refused, after which the write fails as if nothing had
// been prepared; the first case's 0 must equal status::kOk for its readback to expect 900.
INSTANTIATE_TEST_SUITE_P(
    Calls, VoltageTableWrites,
    ::testing::Values(TableWrite{"prepared", std::array<std::uint32_t, 2>{2, 5}, 0, 0},
                      TableWrite{"not_prepared", std::nullopt, 0, status::kError},
                      TableWrite{"wrong_arguments", std::array<std::uint32_t, 2>{5, 2},
                                 status::kInvalidArgument, status::kError}),
    [](const auto& test) { return std::string(test.param.what); });

// --- the live model -----------------------------------------------------------------------------

TEST_F(ClockCalls, OffsetsMoveTheLiveClocks) {
    // Ten seconds under fixed load let the clocks settle before the baselines are taken, so the
    // later change is due only to the offsets.
    ASSERT_EQ(ovd_set_reading(0, "load", 30), 0);  // loaded, far below every cap
    ovd_advance_time_ms(10'000);
    const double graphics = Reading(0, "graphicsClock");
    const double memory = Reading(0, "memoryClock");
    ASSERT_EQ(WriteP0(OffsetClock(), 0, kClockDomainGraphics, 100'000), status::kOk);
    ASSERT_EQ(WriteP0(OffsetClock(), 0, kClockDomainMemory, 500'000), status::kOk);
    ovd_advance_time_ms(10'000);
    // Graphics may differ from baseline plus 100'000 kHz by up to 1000 kHz, while memory must
    // match baseline plus 500'000 kHz exactly.
    EXPECT_NEAR(Reading(0, "graphicsClock"), graphics + 100'000, 1000);
    EXPECT_DOUBLE_EQ(Reading(0, "memoryClock"), memory + 500'000);
}

// Load and graphics clock are pinned so the power change can come only from the percent; after 100
// percent, power must rise but stay below 110 percent of before.
TEST_F(ClockCalls, OverVoltagePercentDrawsALittleMorePower) {
    ASSERT_EQ(ovd_set_reading(0, "load", 50), 0);
    ASSERT_EQ(ovd_set_reading(0, "graphicsClock", 1'800'000), 0);
    ovd_advance_time_ms(1000);
    const double before = Reading(0, "power");
    auto percent = Versioned<OverVoltagePercent>(1);
    percent->percent = 100;
    ASSERT_EQ(api_.SetOverVoltagePercent(OffsetClock(), percent.get()), status::kOk);
    ovd_advance_time_ms(1000);
    EXPECT_GT(Reading(0, "power"), before);
    EXPECT_LT(Reading(0, "power"), before * 1.1);
}

// --- the description part -----------------------------------------------------------------------

struct BadField {
    const char* what;
    // Raw JSON placed as the value of the GPU's "clocks" key.
    const char* clocks;
    const char* message;
};

// Parses text directly, with no binding and no temporary file, so it does not derive from
// ClockCalls.
class ClocksDescriptions : public ::testing::TestWithParam<BadField> {};

TEST_P(ClocksDescriptions, NameTheFileAndField) {
    // One GPU whose "clocks" value is the case's fragment, so every error path starts at
    // gpus[0].clocks.
    const std::string text =
        std::string(R"({ "gpus": [ { "pci": { "deviceId": "0x1b8210de" }, "fullName": "x", )") +
        R"("clocks": )" + GetParam().clocks + " } ] }";
    // "bad.json" is only the name the error reports; the text is parsed from memory.
    const vdriver::LoadedMachine loaded = vdriver::ParseMachine(text, "bad.json");
    EXPECT_FALSE(loaded.machine);
    EXPECT_THAT(loaded.error, HasSubstr(GetParam().message));
}

// Each message must hold the file name and the field path; too_many_points asks for 200 + 56 = 256
// points, one over the 255 allowed.
INSTANTIATE_TEST_SUITE_P(
    Fields, ClocksDescriptions,
    ::testing::Values(
        BadField{"not_an_object", "3", "bad.json: gpus[0].clocks: expected an object"},
        BadField{"range_text", R"({ "graphicsDeltaKhz": { "min": "a" } })",
                 "bad.json: gpus[0].clocks.graphicsDeltaKhz.min: expected an integer"},
        BadField{"range_without_zero", R"({ "memoryDeltaKhz": { "min": 10, "max": 20 } })",
                 "bad.json: gpus[0].clocks.memoryDeltaKhz: the range must hold 0"},
        BadField{"percent", R"({ "overVoltagePercent": 101 })",
                 "bad.json: gpus[0].clocks.overVoltagePercent: expected an integer from 0 to 100"},
        BadField{"flag", R"({ "pstates20": 1 })",
                 "bad.json: gpus[0].clocks.pstates20: expected true or false"},
        BadField{"fixed_point", R"({ "curve": { "fixedPoints": [255] } })",
                 "bad.json: gpus[0].clocks.curve.fixedPoints[0]: expected a point index"},
        BadField{"too_many_points", R"({ "curve": { "graphicsPoints": 200, "memoryPoints": 56 } })",
                 "bad.json: gpus[0].clocks.curve: at most 255 points in all"}),
    [](const auto& test) { return std::string(test.param.what); });

}  // namespace
}  // namespace orvexa

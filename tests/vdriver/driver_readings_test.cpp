// The virtual driver's readings through the binding: all clock frequencies, utilisation, voltage
// rails and domains, the current performance state and the newer fan-cooler interface; their
// structure checks, the sensors a description leaves out, and the description's own checks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "bound_driver.h"
#include "vdriver/machine.h"

namespace orvexa {
namespace {

using ::testing::HasSubstr;

// Checks the bound driver's reading calls on the "readings" test machine, where the first card
// describes every sensor and the second none. A table of structure-taking calls runs each one
// through the same null, version and missing-sensor checks. Parameterised suites then set live
// model readings through ovd_set_reading and compare what the driver reports. The last part parses
// machine descriptions directly to check how the readings object is validated and what it defaults
// to. kIdleKhz and kLoadedKhz are the graphics clocks between which core voltage and performance
// state move.
constexpr double kIdleKhz = 139000;
constexpr double kLoadedKhz = 1683000;

class DriverReadings : public test::BoundDriverTest {
  protected:
    // Three GPUs are required, although only the first two are used here.
    void SetUp() override {
        Bind(test::TestMachine("readings"));
        ASSERT_EQ(gpuCount_, 3u);
    }
    PhysicalGpuHandle FullCard() const { return handles_[0]; }
    PhysicalGpuHandle BareCard() const { return handles_[1]; }
};

// One structure-taking function: called with a structure of the given version word, or none.
struct StructuredCall {
    const char* name;
    std::uint32_t versionWord;
    std::function<DriverStatus(DriverApi&, PhysicalGpuHandle, std::uint32_t, bool)> call;
};

// The correct version word is built from sizeof(T) and the version number. The lambda keeps its
// own copy of the member-function pointer, zeroes a fresh T, stamps the word on it, and passes the
// address or a null pointer.
template <typename T, typename Fn>
StructuredCall Structured(const char* name, std::uint32_t version, Fn fn) {
    return {name, MakeStructVersion(sizeof(T), version),
            [fn](DriverApi& api, PhysicalGpuHandle gpu, std::uint32_t word, bool missing) {
                T info{};
                info.version = word;
                return (api.*fn)(gpu, missing ? nullptr : &info);
            }};
}

// The function-local static is built on first use and then shared by every test.
const std::vector<StructuredCall>& StructuredCalls() {
    static const std::vector<StructuredCall> calls{
        Structured<AllClockFrequencies>("clocks", 3, &DriverApi::GetAllClockFrequencies),
        Structured<DynamicPstatesInfo>("utilisation", 1, &DriverApi::GetDynamicPstatesInfo),
        Structured<VoltageRailStatus>("rails", 1, &DriverApi::GetVoltageRailStatus),
        Structured<VoltageDomainStatus>("domains", 1, &DriverApi::GetVoltageDomainStatus),
        Structured<FanCoolersInfo>("fan coolers info", 1, &DriverApi::GetFanCoolersInfo),
        Structured<FanCoolersStatus>("fan coolers status", 1, &DriverApi::GetFanCoolersStatus),
    };
    return calls;
}

TEST_F(DriverReadings, StructuresAreCheckedThenAbsentSensorsAnswerNotSupported) {
    // Each call passes five checks. The correct word succeeds. A null pointer is an invalid
    // argument. Two differently altered words are both refused as incompatible. The bare card
    // answers not supported even when given a correct structure.
    for (const StructuredCall& c : StructuredCalls()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(api_, FullCard(), c.versionWord, false), status::kOk);
        EXPECT_EQ(c.call(api_, FullCard(), c.versionWord, true), status::kInvalidArgument);
        EXPECT_EQ(c.call(api_, FullCard(), c.versionWord + 1, false),
                  status::kIncompatibleStructVersion);
        EXPECT_EQ(c.call(api_, FullCard(), c.versionWord ^ (3u << 16), false),
                  status::kIncompatibleStructVersion);
        EXPECT_EQ(c.call(api_, BareCard(), c.versionWord, false), status::kNotSupported);
    }
    // -1 is a sentinel that shows a refused call did not write the performance state.
    std::int32_t pstate = -1;
    EXPECT_EQ(api_.GetCurrentPstate(FullCard(), nullptr), status::kInvalidArgument);
    EXPECT_EQ(api_.GetCurrentPstate(BareCard(), &pstate), status::kNotSupported);
    EXPECT_EQ(pstate, -1);
}

// The 7 placed in the caller's structure must survive the refusal. The last event line records the
// call on GPU index 1 together with its status.
TEST_F(DriverReadings, RefusedCallLeavesTheCallersStructure) {
    VoltageRailStatus rails{};
    rails.version = MakeStructVersion(sizeof(rails), 1);
    rails.voltageUv[0] = 7;
    ASSERT_EQ(api_.GetVoltageRailStatus(BareCard(), &rails), status::kNotSupported);
    EXPECT_EQ(rails.voltageUv[0], 7u);
    EXPECT_EQ(test::DriverEvents().back(), "call 0x465f9bcf gpu=1 status=-104");
}

// Core voltage and performance state follow the live graphics clock between the two levels.
struct ClockPoint {
    double graphicsKhz;
    std::uint32_t coreUv;
    std::int32_t pstate;
};

class CoreVoltage : public DriverReadings, public ::testing::WithParamInterface<ClockPoint> {};

// Only the first rail and the first domain follow the graphics clock. The second rail stays at
// 1350000 µV.
TEST_P(CoreVoltage, FollowsTheGraphicsClockInSteps) {
    ASSERT_EQ(ovd_set_reading(0, "graphicsClock", GetParam().graphicsKhz), 0);
    VoltageRailStatus rails{};
    rails.version = MakeStructVersion(sizeof(rails), 1);
    ASSERT_EQ(api_.GetVoltageRailStatus(FullCard(), &rails), status::kOk);
    ASSERT_EQ(rails.count, 2u);
    EXPECT_EQ(rails.voltageUv[0], GetParam().coreUv);
    EXPECT_EQ(rails.voltageUv[1], 1350000u);

    VoltageDomainStatus domains{};
    domains.version = MakeStructVersion(sizeof(domains), 1);
    ASSERT_EQ(api_.GetVoltageDomainStatus(FullCard(), &domains), status::kOk);
    ASSERT_EQ(domains.count, 2u);
    EXPECT_EQ(domains.domains[0].domainId, 0u);
    EXPECT_EQ(domains.domains[0].voltageUv, GetParam().coreUv);
    EXPECT_EQ(domains.domains[1].domainId, 1u);

    std::int32_t pstate = -1;
    ASSERT_EQ(api_.GetCurrentPstate(FullCard(), &pstate), status::kOk);
    EXPECT_EQ(pstate, GetParam().pstate);
}

// Worked case: the midpoint, (139000 + 1683000) / 2 = 911000 kHz, gives 925000 µV, halfway between
// 800000 and 1050000. Clocks below idle or above loaded stay at the end values, and performance
// state 8 holds only at idle or below.
INSTANTIATE_TEST_SUITE_P(Clocks, CoreVoltage,
                         ::testing::Values(ClockPoint{kIdleKhz, 800000, 8},
                                           ClockPoint{kIdleKhz - 1000, 800000, 8},
                                           ClockPoint{(kIdleKhz + kLoadedKhz) / 2, 925000, 0},
                                           ClockPoint{kLoadedKhz, 1050000, 0},
                                           ClockPoint{2100000, 1050000, 0}));

struct ClockTypeCase {
    std::uint32_t clockType;
    DriverStatus result;
    std::uint32_t graphicsKhz;
    std::uint32_t memoryKhz;
    std::uint32_t processorKhz;
};

class ClockTypes : public DriverReadings, public ::testing::WithParamInterface<ClockTypeCase> {};

// With graphics set to 841500 kHz, type 0 returns the live values. Type 1 returns the loaded level
// of 1683000, and type 2 returns 2100000. In every case the processor clock is twice the graphics
// clock, for example 2 × 841500 = 1683000. Type 3 is refused.
TEST_P(ClockTypes, CurrentFromTheLiveModelBaseAndBoostFromTheLoadedLevel) {
    ASSERT_EQ(ovd_set_reading(0, "graphicsClock", 841500), 0);
    ASSERT_EQ(ovd_set_reading(0, "memoryClock", 4004000), 0);
    AllClockFrequencies clocks{};
    clocks.version = MakeStructVersion(sizeof(clocks), 3);
    clocks.clockType = GetParam().clockType;
    ASSERT_EQ(api_.GetAllClockFrequencies(FullCard(), &clocks), GetParam().result);
    // A refused clock type has no result to check, so the test ends early.
    if (GetParam().result != status::kOk) {
        return;
    }
    EXPECT_EQ(clocks.clockType, GetParam().clockType);
    EXPECT_EQ(clocks.domains[kClockDomainGraphics].present, 1u);
    EXPECT_EQ(clocks.domains[kClockDomainGraphics].frequencyKhz, GetParam().graphicsKhz);
    EXPECT_EQ(clocks.domains[kClockDomainMemory].frequencyKhz, GetParam().memoryKhz);
    EXPECT_EQ(clocks.domains[kClockDomainProcessor].frequencyKhz, GetParam().processorKhz);
    EXPECT_EQ(clocks.domains[1].present, 0u);
}

INSTANTIATE_TEST_SUITE_P(Types, ClockTypes,
                         ::testing::Values(ClockTypeCase{0, status::kOk, 841500, 4004000, 1683000},
                                           ClockTypeCase{1, status::kOk, 1683000, 4004000, 3366000},
                                           ClockTypeCase{2, status::kOk, 2100000, 4500000, 4200000},
                                           ClockTypeCase{3, status::kInvalidArgument, 0, 0, 0}));

// Only domain 0 takes the live load of 50. The other three percentages keep the values 30, 0 and
// 8. Domain 3 is present and domain 4 is not.
TEST_F(DriverReadings, UtilisationFollowsTheLiveLoad) {
    ASSERT_EQ(ovd_set_reading(0, "load", 50), 0);
    DynamicPstatesInfo info{};
    info.version = MakeStructVersion(sizeof(info), 1);
    ASSERT_EQ(api_.GetDynamicPstatesInfo(FullCard(), &info), status::kOk);
    EXPECT_EQ(info.flags & 1u, 1u);
    const std::vector<std::uint32_t> percent{info.domains[0].percent, info.domains[1].percent,
                                             info.domains[2].percent, info.domains[3].percent};
    EXPECT_EQ(percent, (std::vector<std::uint32_t>{50, 30, 0, 8}));
    EXPECT_EQ(info.domains[3].present, 1u);
    EXPECT_EQ(info.domains[4].present, 0u);
}

// Both coolers are reported for the single fan. The live 1234 rpm shows as cooler 1's current
// speed, and the level of 41.4 rounds down to a target of 41.
TEST_F(DriverReadings, FanCoolersReportEveryCoolerOnTheOneFan) {
    ASSERT_EQ(ovd_set_reading(0, "fanRpm", 1234), 0);
    ASSERT_EQ(ovd_set_reading(0, "fanLevel", 41.4), 0);
    FanCoolersInfo info{};
    info.version = MakeStructVersion(sizeof(info), 1);
    ASSERT_EQ(api_.GetFanCoolersInfo(FullCard(), &info), status::kOk);
    EXPECT_EQ(info.flags & 1u, 1u);
    ASSERT_EQ(info.count, 2u);
    EXPECT_EQ(info.coolers[1].coolerId, 2u);
    EXPECT_EQ(info.coolers[0].tachometerSupported, 1u);
    EXPECT_EQ(info.coolers[0].tachometerMaxRpm, 3000u);

    FanCoolersStatus coolers{};
    coolers.version = MakeStructVersion(sizeof(coolers), 1);
    ASSERT_EQ(api_.GetFanCoolersStatus(FullCard(), &coolers), status::kOk);
    ASSERT_EQ(coolers.count, 2u);
    EXPECT_EQ(coolers.coolers[0].coolerId, 1u);
    EXPECT_EQ(coolers.coolers[0].rpmCurr, 1234u);
    EXPECT_EQ(coolers.coolers[0].levelTarget, 41u);
    EXPECT_EQ(coolers.coolers[1].levelMin, 20u);
    EXPECT_EQ(coolers.coolers[1].levelMax, 90u);
}

// --- the description's readings part ---------------------------------------------------------

struct BadReadings {
    // The readings field is raw JSON text that is spliced in as the value of "readings". The field
    // entry is the path that the parser's error must name.
    const char* readings;
    const char* field;
};

class RefusedReadings : public ::testing::TestWithParam<BadReadings> {};

// Each description is a minimal single GPU with the given readings value. The error must hold
// "r.json: " followed directly by the field path, so the file name comes first.
TEST_P(RefusedReadings, NamesTheFileAndTheField) {
    const std::string json = std::string(R"({"gpus":[{"pci":{"deviceId":1},"fullName":"x",)") +
                             R"("readings":)" + GetParam().readings + "}]}";
    const vdriver::LoadedMachine loaded = vdriver::ParseMachine(json, "r.json");
    EXPECT_FALSE(loaded.machine);
    EXPECT_THAT(loaded.error, HasSubstr(std::string("r.json: ") + GetParam().field));
}

// The cases refuse readings that are not an object, the rail and domain counts 9 and 17, a numeric
// fanCoolers, a string utilisation, and an other voltage of 2000001. An idle core voltage above
// the loaded one is blamed on idle, and a negative loaded voltage is blamed on loaded.
INSTANTIATE_TEST_SUITE_P(
    Fields, RefusedReadings,
    ::testing::Values(BadReadings{"[]", "gpus[0].readings"},
                      BadReadings{R"({"voltageRails":9})", "gpus[0].readings.voltageRails"},
                      BadReadings{R"({"voltageDomains":17})", "gpus[0].readings.voltageDomains"},
                      BadReadings{R"({"fanCoolers":1})", "gpus[0].readings.fanCoolers"},
                      BadReadings{R"({"utilisation":"no"})", "gpus[0].readings.utilisation"},
                      BadReadings{R"({"otherVoltageUv":2000001})",
                                  "gpus[0].readings.otherVoltageUv"},
                      BadReadings{R"({"coreVoltageUv":{"idle":900000,"loaded":800000}})",
                                  "gpus[0].readings.coreVoltageUv.idle"},
                      BadReadings{R"({"coreVoltageUv":{"loaded":-1}})",
                                  "gpus[0].readings.coreVoltageUv.loaded"}));

// Without a readings object the GPU gets one rail and one domain, with clocks, utilisation and
// performance state on and fan coolers off.
TEST(ReadingsDescription, DefaultsWithoutTheObject) {
    const vdriver::LoadedMachine loaded =
        vdriver::ParseMachine(R"({"gpus":[{"pci":{"deviceId":1},"fullName":"x"}]})", "d.json");
    ASSERT_TRUE(loaded.machine) << loaded.error;
    const vdriver::ReadingsDescription& readings = loaded.machine->gpus[0].readings;
    EXPECT_EQ(readings.voltageRails, 1u);
    EXPECT_EQ(readings.voltageDomains, 1u);
    EXPECT_TRUE(readings.clockFrequencies && readings.utilisation && readings.performanceState);
    EXPECT_FALSE(readings.fanCoolers);
}

}  // namespace
}  // namespace orvexa

// The power and thermal policy functions of the virtual driver: the description part they answer
// from, the structure checks, checked writes, and the live model following the limits.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "bound_driver.h"
#include "vdriver/machine.h"

namespace orvexa {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Converts degrees Celsius to the 1/256-degree units the thermal structures use, truncating toward
// zero: C(65.5) is 16768 and C(83) is 21248.
constexpr std::int32_t C(double celsius) {
    return static_cast<std::int32_t>(celsius * 256);
}

// GPU 0 draws up to 180 W but is rated at 150 W; it has a second thermal policy without the
// acoustic preference. GPU 1 has no power or thermal policies; GPU 2 describes neither part.
constexpr const char* kPowerMachine = R"({
  "gpus": [
    { "pci": { "deviceId": "0x1b8210de" }, "fullName": "rated card",
      "levels": [
        { "level": 1, "flags": 0, "domains": [ { "domain": 0, "currentKhz": 300000 } ] },
        { "level": 2, "flags": 4, "domains": [ { "domain": 0, "currentKhz": 1800000 } ] } ],
      "thermal": { "ambientC": 30, "idlePowerW": 20, "maxPowerW": 180 },
      "power": { "ratedPowerW": 150, "policies": [
        { "id": 0, "minPercent": 50, "defaultPercent": 100, "maxPercent": 120 } ] },
      "thermalPolicies": [
        { "id": 1, "minC": 60, "defaultC": 83, "maxC": 90, "acousticPreferenceAvailable": true },
        { "id": 2, "minC": 65.5, "defaultC": 95, "maxC": 100,
          "acousticPreferenceAvailable": false } ] },
    { "pci": { "deviceId": "0x118410de" }, "fullName": "no policies",
      "power": { "supported": false }, "thermalPolicies": [] },
    { "pci": { "deviceId": "0x118410de" }, "fullName": "plain card" }
  ]
})";

template <typename T>
T Versioned(std::uint32_t version) {
    T value{};
    value.version = MakeStructVersion(sizeof(T), version);
    return value;
}

class PowerCalls : public test::BoundDriverTest {
  protected:
    void SetUp() override {
        // The process id in the file name keeps test runs in parallel processes from overwriting
        // each other's description.
        path_ = std::filesystem::temp_directory_path() /
                ("orvexa-power-calls-" + std::to_string(::getpid()) + ".json");
        std::ofstream(path_) << kPowerMachine;
        Bind(path_.string());
        // Handles 0, 1 and 2 follow the order of the GPUs in kPowerMachine, which the accessors
        // below rely on.
        ASSERT_EQ(gpuCount_, 3u);
    }
    void TearDown() override {
        test::BoundDriverTest::TearDown();
        std::filesystem::remove(path_);
    }
    PhysicalGpuHandle Rated() const { return handles_[0]; }
    PhysicalGpuHandle WithoutPolicies() const { return handles_[1]; }
    PhysicalGpuHandle Plain() const { return handles_[2]; }

    // The status call must succeed inside the helper. A failure is recorded and the possibly
    // unfilled structure is still returned.
    PowerPoliciesStatus PowerStatus(PhysicalGpuHandle gpu) {
        auto status = Versioned<PowerPoliciesStatus>(2);
        EXPECT_EQ(api_.GetPowerPoliciesStatus(gpu, &status), status::kOk);
        return status;
    }
    ThermalPoliciesStatus ThermalStatus(PhysicalGpuHandle gpu) {
        auto status = Versioned<ThermalPoliciesStatus>(3);
        EXPECT_EQ(api_.ClientThermalPoliciesGetStatus(gpu, &status), status::kOk);
        return status;
    }
    // Only entry 0 is filled, and its other fields stay zero. A count other than 1 still describes
    // one real entry, so the driver's count check can be tested alone. The write always goes to
    // the rated card.
    DriverStatus WritePower(std::uint32_t policy, std::uint32_t limit, std::uint32_t count = 1) {
        auto request = Versioned<PowerPoliciesStatus>(2);
        request.count = count;
        request.entries[0] = {policy, 0, limit, {}};
        return api_.SetPowerPoliciesStatus(Rated(), &request);
    }
    // Always writes one entry to the rated card. flags is passed through unchanged, so flag checks
    // can be tested.
    DriverStatus WriteThermal(std::uint32_t policy, std::int32_t limit, std::uint32_t flags) {
        auto request = Versioned<ThermalPoliciesStatus>(3);
        request.count = 1;
        request.entries[0] = {policy, limit, flags, {}};
        return api_.ClientThermalPoliciesSetStatus(Rated(), &request);
    }
    double Reading(const char* name) {
        double value = 0;
        // Card index 0 is the rated card, the only one whose live readings these tests follow.
        EXPECT_EQ(ovd_get_reading(0, name, &value), 0);
        return value;
    }

    std::filesystem::path path_;
};

// --- structure checks ---------------------------------------------------------------------------

// One function with a structure of its own: called with the version word given, or with none.
struct StructureCall {
    // Name used in SCOPED_TRACE; goodVersion is the full version word the function accepts.
    const char* name;
    std::uint32_t goodVersion;
    // Calls the function with a value-initialised structure carrying the given word, or with a
    // null pointer when no word is given.
    std::function<DriverStatus(DriverApi&, PhysicalGpuHandle, std::optional<std::uint32_t>)> call;
};

template <typename T, typename Fn>
StructureCall MakeCall(const char* name, std::uint32_t version, Fn fn) {
    // The good word is built from sizeof(T), so every wrong word derived from it differs in
    // exactly one part.
    return {name, MakeStructVersion(sizeof(T), version),
            [fn](DriverApi& api, PhysicalGpuHandle gpu, std::optional<std::uint32_t> word) {
                // Zeroed apart from the version, so a refusal can only come from the word itself.
                T structure{};
                if (!word) {
                    return (api.*fn)(gpu, nullptr);
                }
                structure.version = *word;
                return (api.*fn)(gpu, &structure);
            }};
}

std::vector<StructureCall> StructureCalls() {
    // Both status setters appear as well as the getters, so writes face the same version check as
    // reads.
    return {
        MakeCall<PowerTopologyInfo>("GetPowerTopologyInfo", 1, &DriverApi::GetPowerTopologyInfo),
        MakeCall<PowerTopologyStatus>("GetPowerTopologyStatus", 1,
                                      &DriverApi::GetPowerTopologyStatus),
        MakeCall<PowerPoliciesInfo>("GetPowerPoliciesInfo", 2, &DriverApi::GetPowerPoliciesInfo),
        MakeCall<PowerPoliciesStatus>("GetPowerPoliciesStatus", 2,
                                      &DriverApi::GetPowerPoliciesStatus),
        MakeCall<PowerPoliciesStatus>("SetPowerPoliciesStatus", 2,
                                      &DriverApi::SetPowerPoliciesStatus),
        MakeCall<ThermalPoliciesInfo>("GetThermalPoliciesInfo", 3,
                                      &DriverApi::GetThermalPoliciesInfo),
        MakeCall<ThermalPoliciesStatus>("ClientThermalPoliciesGetStatus", 3,
                                        &DriverApi::ClientThermalPoliciesGetStatus),
        MakeCall<ThermalPoliciesStatus>("ClientThermalPoliciesSetStatus", 3,
                                        &DriverApi::ClientThermalPoliciesSetStatus),
    };
}

TEST_F(PowerCalls, EveryFunctionTakesExactlyItsVersionWordAndNeedsItsStructure) {
    for (const StructureCall& c : StructureCalls()) {
        SCOPED_TRACE(c.name);
        const std::uint32_t size = StructVersionSize(c.goodVersion);
        const std::uint32_t version = StructVersionNumber(c.goodVersion);
        // Each word breaks one rule: the version one lower or one higher, the size four bytes
        // short, or the word zero. For the version-1 topology structures, version - 1 is 0, which
        // is still a wrong word.
        for (const std::uint32_t wrong :
             {MakeStructVersion(size, version - 1), MakeStructVersion(size, version + 1),
              MakeStructVersion(size - 4, version), 0u}) {
            EXPECT_EQ(c.call(api_, Rated(), wrong), status::kIncompatibleStructVersion);
        }
        // A missing structure is a different failure from a wrong version: invalid argument rather
        // than incompatible version.
        EXPECT_EQ(c.call(api_, Rated(), std::nullopt), status::kInvalidArgument);
    }
}

TEST_F(PowerCalls, RefusedReadLeavesTheCallersStructureAsItWas) {
    PowerPoliciesInfo info{};
    // Version 1, where version 2 is accepted, so the read is refused.
    info.version = MakeStructVersion(sizeof(info), 1);
    info.count = 7;
    EXPECT_EQ(api_.GetPowerPoliciesInfo(Rated(), &info), status::kIncompatibleStructVersion);
    // The count set to 7 before the call must survive, which shows the driver writes nothing into
    // the structure before the version check passes.
    EXPECT_EQ(info.count, 7);
}

// --- what the description says ------------------------------------------------------------------

TEST_F(PowerCalls, InformationReportsTheDescribedPolicies) {
    auto power = Versioned<PowerPoliciesInfo>(2);
    ASSERT_EQ(api_.GetPowerPoliciesInfo(Rated(), &power), status::kOk);
    EXPECT_EQ(power.supported, 1);
    ASSERT_EQ(power.count, 1);
    EXPECT_EQ(power.policies[0].policyId, 0u);
    // Percentages are reported times 1000, so the described 50 % becomes 50000.
    EXPECT_EQ(power.policies[0].minPercentX1000, 50'000u);
    EXPECT_EQ(power.policies[0].defaultPercentX1000, 100'000u);
    EXPECT_EQ(power.policies[0].maxPercentX1000, 120'000u);

    auto thermal = Versioned<ThermalPoliciesInfo>(3);
    ASSERT_EQ(api_.GetThermalPoliciesInfo(Rated(), &thermal), status::kOk);
    EXPECT_EQ(thermal.flags, 1);
    ASSERT_EQ(thermal.count, 2);
    const ThermalPolicyInfo& first = thermal.policies[0];
    EXPECT_EQ(first.policyId, 1u);
    EXPECT_EQ(first.controller, 1u);
    EXPECT_EQ(first.tempLimitMin, C(60));
    EXPECT_EQ(first.tempLimitDefault, C(83));
    EXPECT_EQ(first.tempLimitMax, C(90));
    EXPECT_EQ(first.acousticPreferenceAvailable, 1u);
    // The fractional 65.5 °C arrives unrounded as 65.5 × 256 units.
    EXPECT_EQ(thermal.policies[1].tempLimitMin, C(65.5));
    EXPECT_EQ(thermal.policies[1].acousticPreferenceAvailable, 0u);
}

// The plain card describes neither a power part nor a thermal policy list, yet it gets the same
// 50/100/120 percent power policy as the rated card and one thermal policy with id 1.
TEST_F(PowerCalls, GpuWithoutThePartsGetsOnePolicyEachAtTheUsualLimits) {
    auto power = Versioned<PowerPoliciesInfo>(2);
    ASSERT_EQ(api_.GetPowerPoliciesInfo(Plain(), &power), status::kOk);
    EXPECT_EQ(power.supported, 1);
    ASSERT_EQ(power.count, 1);
    EXPECT_EQ(power.policies[0].policyId, 0u);
    EXPECT_EQ(power.policies[0].minPercentX1000, 50'000u);
    EXPECT_EQ(power.policies[0].defaultPercentX1000, 100'000u);
    EXPECT_EQ(power.policies[0].maxPercentX1000, 120'000u);
    auto thermal = Versioned<ThermalPoliciesInfo>(3);
    ASSERT_EQ(api_.GetThermalPoliciesInfo(Plain(), &thermal), status::kOk);
    EXPECT_EQ(thermal.flags, 1);
    ASSERT_EQ(thermal.count, 1);
    EXPECT_EQ(thermal.policies[0].policyId, 1u);
}

TEST_F(PowerCalls, CurrentLimitsStartAtTheDefaults) {
    // With no write yet, the power limit is the described defaultPercent of 100, that is 100000,
    // and its flags are zero.
    const PowerPoliciesStatus power = PowerStatus(Rated());
    ASSERT_EQ(power.count, 1u);
    EXPECT_EQ(power.entries[0].currentPercentX1000, 100'000u);
    EXPECT_EQ(power.entries[0].flags, 0u);
    const ThermalPoliciesStatus thermal = ThermalStatus(Rated());
    ASSERT_EQ(thermal.count, 2u);
    EXPECT_EQ(thermal.entries[0].policyId, 1u);
    EXPECT_EQ(thermal.entries[0].tempLimitCurrent, C(83));
    // Each thermal policy starts at its own defaultC: 83 for policy 1 and 95 for policy 2.
    EXPECT_EQ(thermal.entries[1].tempLimitCurrent, C(95));
}

TEST_F(PowerCalls, UnsupportedPoliciesAreReportedAndRefused) {
    auto power = Versioned<PowerPoliciesInfo>(2);
    // The information calls still succeed, reporting supported 0 and count 0. Only the status
    // reads and writes below are refused.
    ASSERT_EQ(api_.GetPowerPoliciesInfo(WithoutPolicies(), &power), status::kOk);
    EXPECT_EQ(power.supported, 0);
    EXPECT_EQ(power.count, 0);
    auto thermal = Versioned<ThermalPoliciesInfo>(3);
    ASSERT_EQ(api_.GetThermalPoliciesInfo(WithoutPolicies(), &thermal), status::kOk);
    EXPECT_EQ(thermal.flags, 0);
    EXPECT_EQ(thermal.count, 0);

    auto powerStatus = Versioned<PowerPoliciesStatus>(2);
    EXPECT_EQ(api_.GetPowerPoliciesStatus(WithoutPolicies(), &powerStatus), status::kNotSupported);
    powerStatus.count = 1;
    powerStatus.entries[0].currentPercentX1000 = 100'000;
    // A well-formed one-entry write at the default value is still refused, so the refusal comes
    // from the card's lack of policies and not from the entry.
    EXPECT_EQ(api_.SetPowerPoliciesStatus(WithoutPolicies(), &powerStatus), status::kNotSupported);
    auto thermalStatus = Versioned<ThermalPoliciesStatus>(3);
    EXPECT_EQ(api_.ClientThermalPoliciesGetStatus(WithoutPolicies(), &thermalStatus),
              status::kNotSupported);
    // The thermal write goes with count zero and still reports not supported.
    EXPECT_EQ(api_.ClientThermalPoliciesSetStatus(WithoutPolicies(), &thermalStatus),
              status::kNotSupported);
}

// --- writes -------------------------------------------------------------------------------------

struct PowerWrite {
    const char* what;
    std::uint32_t policy;
    std::uint32_t limit;
    std::uint32_t count;
    DriverStatus expected;
};

class PowerWrites : public PowerCalls, public ::testing::WithParamInterface<PowerWrite> {};

TEST_P(PowerWrites, AcceptedLimitIsHeldRefusedOneChangesNothing) {
    const PowerWrite& w = GetParam();
    EXPECT_EQ(WritePower(w.policy, w.limit, w.count), w.expected);
    // A refused write must leave the limit at the default of 100000, not half applied.
    const std::uint32_t held = w.expected == status::kOk ? w.limit : 100'000u;
    EXPECT_EQ(PowerStatus(Rated()).entries[0].currentPercentX1000, held);
}

// The range is inclusive at both ends: exactly 120000 and exactly 50000 are kept, while one
// thousandth of a percent beyond either end is refused. Policy 3 is not described, and counts of 0
// and 5 are refused even though entry 0 is valid.
INSTANTIATE_TEST_SUITE_P(
    Limits, PowerWrites,
    ::testing::Values(
        PowerWrite{"at_maximum", 0, 120'000, 1, status::kOk},
        PowerWrite{"at_minimum", 0, 50'000, 1, status::kOk},
        PowerWrite{"thousandth_above_maximum", 0, 120'001, 1, status::kInvalidArgument},
        PowerWrite{"thousandth_below_minimum", 0, 49'999, 1, status::kInvalidArgument},
        PowerWrite{"unknown_policy", 3, 100'000, 1, status::kInvalidArgument},
        PowerWrite{"no_entry", 0, 110'000, 0, status::kInvalidArgument},
        PowerWrite{"five_entries", 0, 110'000, 5, status::kInvalidArgument}),
    [](const auto& test) { return std::string(test.param.what); });

struct ThermalWrite {
    const char* what;
    std::uint32_t policy;
    std::int32_t limit;
    std::uint32_t flags;
    DriverStatus expected;
};

class ThermalWrites : public PowerCalls, public ::testing::WithParamInterface<ThermalWrite> {};

TEST_P(ThermalWrites, AcceptedLimitAndFlagsAreHeldRefusedOnesChangeNothing) {
    const ThermalWrite& w = GetParam();
    EXPECT_EQ(WriteThermal(w.policy, w.limit, w.flags), w.expected);
    const ThermalPolicyStatus& first = ThermalStatus(Rated()).entries[0];
    const bool accepted = w.expected == status::kOk && w.policy == 1;
    EXPECT_EQ(first.tempLimitCurrent, accepted ? w.limit : C(83));
    EXPECT_EQ(first.flags, accepted ? w.flags : 0u);
}

// C(90) + 1 is a single 1/256-degree step past policy 1's maximum. Flag 1 is kept on policy 1 but
// refused on policy 2, which is described without the acoustic preference.
INSTANTIATE_TEST_SUITE_P(
    Limits, ThermalWrites,
    ::testing::Values(
        ThermalWrite{"at_maximum", 1, C(90), 0, status::kOk},
        ThermalWrite{"priority_flag_kept", 1, C(70.5), 1, status::kOk},
        ThermalWrite{"one_step_above_maximum", 1, C(90) + 1, 0, status::kInvalidArgument},
        ThermalWrite{"below_minimum", 1, C(60) - 1, 0, status::kInvalidArgument},
        ThermalWrite{"unknown_policy", 7, C(80), 0, status::kInvalidArgument},
        ThermalWrite{"flag_without_acoustic_preference", 2, C(80), 1, status::kInvalidArgument}),
    [](const auto& test) { return std::string(test.param.what); });

TEST_F(PowerCalls, EachCallIsRecordedWithItsGpuAndStatus) {
    // 110000 lies within the limits and 130000 lies above the 120000 maximum, so the second write
    // records a nonzero status.
    WritePower(0, 110'000);
    WritePower(0, 130'000);
    ThermalStatus(Rated());
    EXPECT_THAT(test::DriverEvents(),
                ElementsAre("call 0xad95f5ed gpu=0 status=0", "call 0xad95f5ed gpu=0 status=-5",
                            "call 0xe9c425a1 gpu=0 status=0"));
}

// --- the live model -----------------------------------------------------------------------------

TEST_F(PowerCalls, TopologyReportsLivePowerAgainstTheRatedPower) {
    auto info = Versioned<PowerTopologyInfo>(1);
    ASSERT_EQ(api_.GetPowerTopologyInfo(Rated(), &info), status::kOk);
    EXPECT_EQ(info.count, 1u);
    // The rated card has a single power channel, numbered 0.
    EXPECT_EQ(info.channelIds[0], 0u);
    ASSERT_EQ(ovd_set_reading(0, "power", 112.5), 0);
    auto power = Versioned<PowerTopologyStatus>(1);
    ASSERT_EQ(api_.GetPowerTopologyStatus(Rated(), &power), status::kOk);
    ASSERT_EQ(power.count, 1u);
    EXPECT_EQ(power.channels[0].channelId, 0u);
    // The percentage is taken against the rated 150 W, not the 180 W the card can draw: 112.5 /
    // 150 = 0.75, that is 75000.
    EXPECT_EQ(power.channels[0].powerPercentX1000, 75'000u);  // 112.5 W of 150 W
}

TEST_F(PowerCalls, PowerTargetCapsPowerHeatAndClock) {
    ASSERT_EQ(ovd_set_reading(0, "load", 100), 0);
    // Raising the thermal limit to its 90 °C maximum lets power alone set the ceiling in this
    // test.
    ASSERT_EQ(WriteThermal(1, C(90), 0), status::kOk);  // keep the temperature out of it
    // Ten simulated minutes, long enough for the readings to settle within the tolerances below.
    ovd_advance_time_ms(600'000);
    EXPECT_NEAR(Reading("power"), 150, 0.5);  // the default target: the rated power
    const double defaultC = Reading("temperature");
    const double defaultKhz = Reading("graphicsClock");

    // 120 % of the rated 150 W is 180 W, which equals maxPowerW, so the next reading is the card's
    // full draw.
    ASSERT_EQ(WritePower(0, 120'000), status::kOk);
    ovd_advance_time_ms(600'000);
    EXPECT_NEAR(Reading("power"), 180, 0.5);  // all the card can draw
    EXPECT_GT(Reading("temperature"), defaultC + 3);

    // 50 % of 150 W is 75 W. Less heat and a clock under 60 % of the default-target clock must
    // follow.
    ASSERT_EQ(WritePower(0, 50'000), status::kOk);
    ovd_advance_time_ms(600'000);
    EXPECT_NEAR(Reading("power"), 75, 0.5);
    EXPECT_LT(Reading("temperature"), defaultC - 10);
    EXPECT_LT(Reading("graphicsClock"), defaultKhz * 0.6);
}

TEST_F(PowerCalls, TemperatureTargetThrottlesTheCardBelowIt) {
    ASSERT_EQ(ovd_set_reading(0, "load", 100), 0);
    // The limits stay at their defaults here, so the first thermal policy holds the card at 83 °C.
    ASSERT_EQ(ovd_set_reading(0, "fanLevel", 30), 0);  // a slow fan: 150 W would pass 90 °C
    ovd_advance_time_ms(600'000);
    EXPECT_NEAR(Reading("temperature"), 83, 0.5);
    const double throttledKhz = Reading("graphicsClock");
    // Holding 83 °C must pull the clock below the 1800000 kHz of the top described level.
    EXPECT_LT(throttledKhz, 1'800'000);

    // 60 °C is policy 1's described minimum, the lowest limit a write accepts.
    ASSERT_EQ(WriteThermal(1, C(60), 0), status::kOk);
    ovd_advance_time_ms(600'000);
    EXPECT_NEAR(Reading("temperature"), 60, 0.5);
    EXPECT_LT(Reading("power"), 100);
    EXPECT_LT(Reading("graphicsClock"), throttledKhz);
}

class ShippedPowerParts : public test::BoundDriverTest,
                          public ::testing::WithParamInterface<const char*> {};

// Each shipped machine named below must give its first GPU one thermal policy with a default of 83
// °C and a maximum of 92 °C.
TEST_P(ShippedPowerParts, CardOffersItsOwnTemperatureRange) {
    Bind(std::string(ORVEXA_PROGRAM_DIR) + "/machines/" + GetParam() + ".json");
    auto thermal = Versioned<ThermalPoliciesInfo>(3);
    ASSERT_EQ(api_.GetThermalPoliciesInfo(handles_[0], &thermal), status::kOk);
    ASSERT_EQ(thermal.count, 1);
    EXPECT_EQ(thermal.policies[0].tempLimitDefault, C(83));
    EXPECT_EQ(thermal.policies[0].tempLimitMax, C(92));
}

INSTANTIATE_TEST_SUITE_P(Machines, ShippedPowerParts,
                         ::testing::Values("demo", "family_offset_clock"));

// --- the description part -----------------------------------------------------------------------

struct BadPart {
    // Spliced after the GPU's fullName and a comma, so it must be one or more complete JSON
    // members.
    const char* parts;  // the GPU's fields after its identity
    const char* field;
    const char* problem;
};

class RefusedPowerPart : public ::testing::TestWithParam<BadPart> {};

TEST_P(RefusedPowerPart, NamesTheFileAndTheField) {
    const std::string text =
        std::string(R"({"gpus":[{"pci":{"deviceId":1},"fullName":"x",)") + GetParam().parts + "}]}";
    const vdriver::LoadedMachine loaded = vdriver::ParseMachine(text, "bad.json");
    EXPECT_FALSE(loaded.machine);
    // The error must carry the file name, the field path under gpus[0]. and the exact problem
    // text.
    EXPECT_THAT(loaded.error, HasSubstr(std::string("bad.json: gpus[0].") + GetParam().field +
                                        ": " + GetParam().problem));
}

// A lone minPercent of 110 or a lone defaultC of 95 breaks the rising order against the values the
// unset fields take. In the five-policy case the ids do not repeat, so the error names the list
// and its size rather than a duplicate. Test names use the case index, because the JSON parts hold
// characters gtest does not allow in names.
INSTANTIATE_TEST_SUITE_P(
    Fields, RefusedPowerPart,
    ::testing::Values(
        BadPart{R"("power": 3)", "power", "expected an object"},
        BadPart{R"("power": {"supported": 1})", "power.supported", "expected true or false"},
        BadPart{R"("power": {"ratedPowerW": 0})", "power.ratedPowerW",
                "expected a number from 1 to 5000"},
        BadPart{R"("power": {"policies": [{"maxPercent": "120"}]})", "power.policies[0].maxPercent",
                "expected a number from 0 to 1000"},
        BadPart{R"("power": {"policies": [{"minPercent": 110}]})", "power.policies[0]",
                "the limits must rise"},
        BadPart{R"("power": {"policies": [{"id": 0}, {"id": 0}]})", "power.policies[1].id",
                "another policy has this id"},
        BadPart{R"("power": {"policies": [{}, {"id": 1}, {"id": 2}, {"id": 3}, {"id": 4}]})",
                "power.policies", "at most 4 policies"},
        BadPart{R"("thermalPolicies": {})", "thermalPolicies", "expected a list"},
        BadPart{R"("thermalPolicies": [{"maxC": 200}])", "thermalPolicies[0].maxC",
                "expected a number from 0 to 127"},
        BadPart{R"("thermalPolicies": [{"defaultC": 95}])", "thermalPolicies[0]",
                "the limits must rise"},
        BadPart{R"("thermalPolicies": [{"acousticPreferenceAvailable": "yes"}])",
                "thermalPolicies[0].acousticPreferenceAvailable", "expected true or false"}),
    [](const auto& test) { return "case" + std::to_string(test.index); });

}  // namespace
}  // namespace orvexa

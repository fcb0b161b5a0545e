// Power and temperature targets on virtual cards: the checked writes with their diagnostic lines,
// the exact driver calls, the linked mode, the main-window ranges and the card's response.
#include "gpu/power_thermal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "fake_platform.h"
#include "gpu/diagnostics.h"
#include "gpu/sensors.h"
#include "gpu_table_fixture.h"
#include "vdriver_control.h"

namespace orvexa {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Interface ids as the record writes them.
constexpr const char* kPowerInfo = "call 0x34206d86";
// Each string is an interface id exactly as the driver event record prints it. The tests compare
// DriverCallIds() against them to fix the order of driver calls.
constexpr const char* kPowerStatus = "call 0x70916171";
constexpr const char* kSetPowerStatus = "call 0xad95f5ed";
constexpr const char* kTopologyInfo = "call 0xa4dfd3f2";
constexpr const char* kTopologyStatus = "call 0xedcf624e";
constexpr const char* kThermalInfo = "call 0x0d258bb5";
constexpr const char* kThermalStatus = "call 0xe9c425a1";
constexpr const char* kSetThermalStatus = "call 0x34c0b13d";

// Converts degrees Celsius to the 1/256 °C fixed point the thermal entries hold, truncating toward
// zero. For example, C(86.5) is 22144 and C(71.5) is 18304, both exact.
constexpr std::int32_t C(double celsius) {
    return static_cast<std::int32_t>(celsius * 256);
}

// Builds one GPU's JSON with a fixed PCI id, one performance level and a thermal model of 30 °C
// ambient, 20 W idle and 200 W rated. Any extra parts are appended after a comma only when the
// text is non-empty.
std::string Gpu(const std::string& parts) {
    return R"({ "pci": { "deviceId": "0x1b8210de" }, "fullName": "card",
      "levels": [ { "level": 2, "flags": 4, "domains": [ { "domain": 0, "currentKhz": 1683000 } ] } ],
      "thermal": { "ambientC": 30, "idlePowerW": 20, "maxPowerW": 200 })" +
           (parts.empty() ? "" : ", " + parts) + " }";
}

// Thermal policy id 1, from 60 to 90 °C with a default of 83. GPUs 0 and 3 use it.
constexpr const char* kExampleThermal =
    R"("thermalPolicies": [ { "id": 1, "minC": 60, "defaultC": 83, "maxC": 90 } ])";

// GPU 0 has the usual policies (power 50-120 % default 100, thermal 60-90 °C default 83);
// GPU 1 none; GPU 2 others than the program's; GPU 3 a power default equal to its minimum;
// GPU 4 a power policy without room and no thermal policies.
std::string PowerMachine() {
    // The array order here sets each card's GpuIndex, which must match the constants below.
    return R"({ "gpus": [ )" + Gpu(kExampleThermal) + ",\n" +
           Gpu(R"("power": { "supported": false }, "thermalPolicies": [])") + ",\n" +
           Gpu(R"("power": { "policies": [ { "id": 3 } ] }, "thermalPolicies": [ { "id": 2 } ])") +
           ",\n" +
           Gpu(R"("power": { "policies": [ { "id": 0, "minPercent": 100, "defaultPercent": 100,
                 "maxPercent": 120 } ] }, )" +
               std::string(kExampleThermal)) +
           ",\n" +
           Gpu(R"("power": { "policies": [ { "id": 0, "minPercent": 100, "defaultPercent": 100,
                 "maxPercent": 100 } ] }, "thermalPolicies": [])") +
           " ] }";
}

// These indices are positions in PowerMachine's array, so reordering either one breaks every test
// that uses them.
constexpr GpuIndex kUsual = 0;
constexpr GpuIndex kWithoutPolicies = 1;
constexpr GpuIndex kOtherPolicies = 2;
constexpr GpuIndex kDefaultAtMinimum = 3;
constexpr GpuIndex kNoRoom = 4;

class PowerThermal : public test::GpuTableFixture {
  protected:
    void SetUp() override {
        // Every test starts from a freshly built five-card table.
        BuildTableFromText(PowerMachine());
        CaptureDiagnostics();
    }

    // Reads the current target in thousandths of a percent, so 120'000 means 120 %. A failed read
    // is recorded as a test failure and returns 0.
    std::uint32_t PowerTarget(GpuIndex gpu) {
        std::uint32_t current = 0;
        EXPECT_EQ(ReadPowerTarget(*table_, gpu, kProgramPowerPolicy, current), status::kOk);
        return current;
    }
    // Queries the driver directly rather than through the power_thermal code, so the tests see
    // what the driver actually holds. The version packs the struct size with 3. Only entries[0],
    // the first policy, is returned.
    ThermalPolicyStatus ThermalEntry(GpuIndex gpu) {
        ThermalPoliciesStatus current{};
        current.version = MakeStructVersion(sizeof(current), 3);
        EXPECT_EQ(api_.ClientThermalPoliciesGetStatus(table_->Record(gpu).handle, &current),
                  status::kOk);
        return current.entries[0];
    }
};

// --- power target -------------------------------------------------------------------------------

struct PowerRequest {
    // heldAfterwards is the target read back in thousandths. 100'000 is the default, which a
    // refused request leaves untouched.
    const char* what;
    double percent;
    DriverStatus expected;
    std::uint32_t heldAfterwards;
};

class PowerTargetRequests : public PowerThermal,
                            public ::testing::WithParamInterface<PowerRequest> {};

// Both ends are inclusive to a thousandth of a percent: 120 and 50 are accepted, while 120.001,
// 49.999 and NaN are refused. A refusal prints its message first.
TEST_P(PowerTargetRequests, LimitsAreInclusiveToTheThousandth) {
    const PowerRequest& r = GetParam();
    EXPECT_EQ(SetPowerTarget(*table_, kUsual, kProgramPowerPolicy, r.percent), r.expected);
    EXPECT_THAT(printed_, StartsWith(r.expected == status::kOk
                                         ? "Requested policy limit applied succesfully\n"
                                         : "Requested power policy limit exceeds max allowed "
                                           "value!\n"));
    // A refused request must leave the target at its default, which shows that nothing was
    // written.
    EXPECT_EQ(PowerTarget(kUsual), r.heldAfterwards);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, PowerTargetRequests,
    ::testing::Values(PowerRequest{"at_maximum", 120, status::kOk, 120'000},
                      PowerRequest{"thousandth_above", 120.001, status::kInvalidArgument, 100'000},
                      PowerRequest{"at_minimum", 50, status::kOk, 50'000},
                      PowerRequest{"thousandth_below", 49.999, status::kInvalidArgument, 100'000},
                      PowerRequest{"fraction", 87.5, status::kOk, 87'500},
                      PowerRequest{"not_a_number", std::nan(""), status::kInvalidArgument,
                                   100'000}),
    [](const auto& test) { return std::string(test.param.what); });

TEST_F(PowerThermal, PowerTargetWritesOnceThenPrintsWhatItReadsBack) {
    // A 90 W reading on the 200 W rated card is printed later as 45.000 % in the topology line.
    ASSERT_EQ(ovd_set_reading(0, "power", 90), 0);  // 45 % of the rated 200 W
    ASSERT_EQ(SetPowerTarget(*table_, kUsual, kProgramPowerPolicy, 110), status::kOk);
    // The driver sees one information read and one write, then a topology read, another
    // information read and a status read, which supply the printout.
    EXPECT_THAT(test::DriverEvents(),
                ElementsAre("call 0x34206d86 gpu=0 status=0", "call 0xad95f5ed gpu=0 status=0",
                            "call 0xa4dfd3f2 gpu=0 status=0", "call 0xedcf624e gpu=0 status=0",
                            "call 0x34206d86 gpu=0 status=0", "call 0x70916171 gpu=0 status=0"));
    EXPECT_EQ(printed_,
              "Requested policy limit applied succesfully\n"
              "Power topology info:\n"
              "  TOTAL GPU POWER: 45.000 %\n"
              "Power policy info:\n"
              "  policy 0: min 50.000 %, default 100.000 %, max 120.000 %\n"
              "Power policy status:\n"
              "  policy 0: current 110.000 %, flags 0\n");
}

// The raw write runs no range check of its own. No information call comes before the writes.
TEST_F(PowerThermal, RawWriteGoesStraightToTheDriver) {
    EXPECT_EQ(WritePowerTargetRaw(*table_, kUsual, PowerTargetStatus(kProgramPowerPolicy, 105'000)),
              status::kOk);
    EXPECT_EQ(PowerTarget(kUsual), 105'000u);
    // 130'000 is above the 120 % maximum, so the driver's own check refuses it, and the call
    // prints the driver's status as its number.
    EXPECT_EQ(WritePowerTargetRaw(*table_, kUsual, PowerTargetStatus(kProgramPowerPolicy, 130'000)),
              status::kInvalidArgument);  // the driver's own check
    EXPECT_EQ(printed_, "API call failed with error -5\n");
    // The middle status read is PowerTarget's read-back.
    EXPECT_THAT(test::DriverCallIds(), ElementsAre(kSetPowerStatus, kPowerStatus, kSetPowerStatus));
}

struct DriverFailure {
    const char* what;
    // failingId is the numeric form of one of the interface ids above.
    std::uint32_t failingId;
    std::function<DriverStatus(GpuTable&)> operation;
    const char* printed;
};

class FailedDriverCalls : public PowerThermal,
                          public ::testing::WithParamInterface<DriverFailure> {};

TEST_P(FailedDriverCalls, ReturnTheDriversStatus) {
    // Only the next call with that id fails. The operation must pass the driver's status through
    // unchanged.
    ovd_fail_next_call(GetParam().failingId, status::kError);
    EXPECT_EQ(GetParam().operation(*table_), status::kError);
    EXPECT_EQ(printed_, GetParam().printed);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, FailedDriverCalls,
    ::testing::Values(
        DriverFailure{
            "power_information", 0x34206D86u,
            [](GpuTable& gpus) { return SetPowerTarget(gpus, kUsual, kProgramPowerPolicy, 90); },
            "API call failed with error -1\n"},
        DriverFailure{
            "power_write", 0xAD95F5EDu,
            [](GpuTable& gpus) { return SetPowerTarget(gpus, kUsual, kProgramPowerPolicy, 90); },
            "API call failed with error -1\n"},
        DriverFailure{"thermal_information", 0x0D258BB5u,
                      [](GpuTable& gpus) {
                          // A failed thermal information read prints nothing, while a failed power
                          // information read or either write prints the API failure line.
                          return SetThermalTarget(gpus, kUsual, kProgramThermalPolicy, 80);
                      },
                      ""},
        DriverFailure{"thermal_write", 0x34C0B13Du,
                      [](GpuTable& gpus) {
                          return SetThermalTarget(gpus, kUsual, kProgramThermalPolicy, 80);
                      },
                      "API call failed with error -1\n"}),
    [](const auto& test) { return std::string(test.param.what); });

// --- messages for cards without the policies -----------------------------------------------------

struct Refusal {
    const char* what;
    std::function<DriverStatus(GpuTable&)> operation;
    DriverStatus expected;
    const char* printed;
};

class Refusals : public PowerThermal, public ::testing::WithParamInterface<Refusal> {};

// Neither set-status id may appear in the record, so every refusal happens before any write.
TEST_P(Refusals, PrintTheirReasonAndWriteNothing) {
    EXPECT_EQ(GetParam().operation(*table_), GetParam().expected);
    EXPECT_EQ(printed_, GetParam().printed);
    for (const std::string& call : test::DriverCallIds()) {
        EXPECT_NE(call, kSetPowerStatus);
        EXPECT_NE(call, kSetThermalStatus);
    }
}

// The helpers pass values that lie inside the usual card's ranges (100 %, 80 °C), so only the
// card's policies or the argument under test decide the outcome.
DriverStatus PowerOn(GpuTable& gpus, GpuIndex gpu) {
    return SetPowerTarget(gpus, gpu, kProgramPowerPolicy, 100);
}
DriverStatus ThermalOn(GpuTable& gpus, GpuIndex gpu) {
    return SetThermalTarget(gpus, gpu, kProgramThermalPolicy, 80);
}
// Flag 1 is accepted by default, and the flag_two case shows that 2 is refused.
DriverStatus PriorityOn(GpuTable& gpus, GpuIndex gpu, std::uint32_t flag = 1) {
    return SetThermalPriority(gpus, gpu, kProgramThermalPolicy, flag);
}
DriverStatus LinkedOn(GpuTable& gpus, GpuIndex gpu, double percent = 100) {
    return SetLinkedTargets(gpus, gpu, kProgramPowerPolicy, kProgramThermalPolicy, percent);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, Refusals,
    ::testing::Values(
        Refusal{"power_not_supported",
                [](GpuTable& gpus) { return PowerOn(gpus, kWithoutPolicies); },
                status::kNotSupported, "Power policies are not supported!\n"},
        Refusal{"power_policy_unknown",
                [](GpuTable& gpus) { return PowerOn(gpus, kOtherPolicies); }, status::kNotSupported,
                "Requested power policy is not supported!\n"},
        Refusal{"thermal_not_supported",
                [](GpuTable& gpus) { return ThermalOn(gpus, kWithoutPolicies); },
                status::kNotSupported, "Thermal policies are not supported!\n"},
        Refusal{"thermal_policy_unknown",
                [](GpuTable& gpus) { return ThermalOn(gpus, kOtherPolicies); },
                status::kNotSupported, "Requested thermal policy is not supported!\n"},
        Refusal{"thermal_above_maximum",
                [](GpuTable& gpus) {
                    // 90.01 is just above the 90 °C maximum and 59.99 just below the 60 °C
                    // minimum. Both print the same "exceeds max" message.
                    return SetThermalTarget(gpus, kUsual, kProgramThermalPolicy, 90.01F);
                },
                status::kInvalidArgument,
                "Requested thermal policy limit exceeds max allowed value!\n"},
        Refusal{"thermal_below_minimum",
                [](GpuTable& gpus) {
                    return SetThermalTarget(gpus, kUsual, kProgramThermalPolicy, 59.99F);
                },
                status::kInvalidArgument,
                "Requested thermal policy limit exceeds max allowed value!\n"},
        Refusal{"priority_not_supported",
                [](GpuTable& gpus) { return PriorityOn(gpus, kWithoutPolicies); },
                status::kNotSupported, "Thermal policies are not supported!\n"},
        Refusal{"priority_policy_unknown",
                [](GpuTable& gpus) { return PriorityOn(gpus, kOtherPolicies); },
                status::kNotSupported, "Requested thermal policy is not supported!\n"},
        Refusal{"priority_flag_two", [](GpuTable& gpus) { return PriorityOn(gpus, kUsual, 2); },
                status::kInvalidArgument, "Requested remove TDP Limit flag is incorrect!\n"},
        Refusal{"linked_power_not_supported",
                [](GpuTable& gpus) { return LinkedOn(gpus, kWithoutPolicies); },
                status::kNotSupported, "Requested power policy is not supported!\n"},
        Refusal{"linked_power_policy_unknown",
                [](GpuTable& gpus) { return LinkedOn(gpus, kOtherPolicies); },
                status::kNotSupported, "Requested power policy is not supported!\n"},
        Refusal{"linked_power_above_range",
                [](GpuTable& gpus) { return LinkedOn(gpus, kUsual, 121); },
                status::kInvalidArgument, "Requested power policy limit exceeds allowed range!\n"},
        Refusal{"linked_thermal_not_supported",
                [](GpuTable& gpus) { return LinkedOn(gpus, kNoRoom); }, status::kNotSupported,
                "Thermal Policies are not supported!\n"}),
    [](const auto& test) { return std::string(test.param.what); });

// --- temperature target and priority ------------------------------------------------------------

TEST_F(PowerThermal, ThermalTargetKeepsTheFractionTo1Over256) {
    // 86.5 × 256 is exactly 22144, so the fraction survives. The call reads the information,
    // writes once and reads the status back.
    ASSERT_EQ(SetThermalTarget(*table_, kUsual, kProgramThermalPolicy, 86.5F), status::kOk);
    EXPECT_EQ(printed_, "Requested policy limit applied successfully\n");
    EXPECT_EQ(ThermalEntry(kUsual).tempLimitCurrent, C(86.5));
    EXPECT_THAT(test::DriverCallIds(),
                ElementsAre(kThermalInfo, kSetThermalStatus, kThermalStatus));
    // Reading the limits back returns the policy's range and the new current value as degrees.
    ThermalLimits limits;
    ASSERT_EQ(ReadThermalLimits(*table_, kUsual, kProgramThermalPolicy, limits), status::kOk);
    EXPECT_FLOAT_EQ(limits.minC, 60);
    EXPECT_FLOAT_EQ(limits.defaultC, 83);
    EXPECT_FLOAT_EQ(limits.maxC, 90);
    EXPECT_FLOAT_EQ(limits.currentC, 86.5F);
}

TEST_F(PowerThermal, PriorityFlagMovesBitZeroAndKeepsTheLimit) {
    // The limit is set first, then the events and the printout are cleared, so only the priority
    // call's traffic is checked.
    ASSERT_EQ(SetThermalTarget(*table_, kUsual, kProgramThermalPolicy, 70), status::kOk);
    ovd_clear_events();
    printed_.clear();
    ASSERT_EQ(SetThermalPriority(*table_, kUsual, kProgramThermalPolicy, 1), status::kOk);
    // Before writing, the priority call reads the information and the current status, so the write
    // carries the existing limit. The closing information and status reads feed the printout.
    EXPECT_THAT(test::DriverCallIds(), ElementsAre(kThermalInfo, kThermalStatus, kSetThermalStatus,
                                                   kThermalInfo, kThermalStatus));
    EXPECT_EQ(printed_,
              "Requested policy limit applied successfully\n"
              "Thermal policy info:\n"
              "  policy 1: min 60.00 C, default 83.00 C, max 90.00 C\n"
              "Thermal policy status:\n"
              "  policy 1: current 70.00 C, flags 1\n");
    EXPECT_EQ(ThermalEntry(kUsual).flags, 1u);
    // Setting the flag must not disturb the 70 °C limit written earlier.
    EXPECT_EQ(ThermalEntry(kUsual).tempLimitCurrent, C(70));
    // Flag 0 clears bit zero again.
    ASSERT_EQ(SetThermalPriority(*table_, kUsual, kProgramThermalPolicy, 0), status::kOk);
    EXPECT_EQ(ThermalEntry(kUsual).flags, 0u);
}

// --- linked mode --------------------------------------------------------------------------------

struct LinkedCase {
    const char* what;
    GpuIndex gpu;
    double percent;
    // expectedLimit uses the same 1/256 °C fixed point as C().
    std::int32_t expectedLimit;  // 1/256 °C
};

class LinkedTargets : public PowerThermal, public ::testing::WithParamInterface<LinkedCase> {};

// The power target is stored as percent × 1000. The temperature is interpolated from the power
// target's position within its own range.
TEST_P(LinkedTargets, TemperatureFollowsThePowerTarget) {
    const LinkedCase& c = GetParam();
    ASSERT_EQ(LinkedOn(*table_, c.gpu, c.percent), status::kOk) << printed_;
    EXPECT_EQ(PowerTarget(c.gpu), static_cast<std::uint32_t>(c.percent * 1000));
    EXPECT_EQ(ThermalEntry(c.gpu).tempLimitCurrent, c.expectedLimit);
}

// For example, 110 % is halfway from the default of 100 to the maximum of 120, so the temperature
// is halfway from 83 to 90, which is 86.5. Likewise, 75 % is halfway from 50 to 100, giving 71.5,
// halfway from 60 to 83. The default_at_minimum card shares the usual card's upper side, so 110 %
// still gives 86.5.
INSTANTIATE_TEST_SUITE_P(
    Interpolation, LinkedTargets,
    ::testing::Values(LinkedCase{"at_default", kUsual, 100, C(83)},
                      LinkedCase{"above_default", kUsual, 110, C(86.5)},
                      LinkedCase{"below_default", kUsual, 75, C(71.5)},
                      LinkedCase{"at_maximum", kUsual, 120, C(90)},
                      LinkedCase{"at_minimum", kUsual, 50, C(60)},
                      LinkedCase{"default_at_minimum", kDefaultAtMinimum, 100, C(83)},
                      LinkedCase{"default_at_minimum_above", kDefaultAtMinimum, 110, C(86.5)}),
    [](const auto& test) { return std::string(test.param.what); });

TEST_F(PowerThermal, LinkedTargetsReadBothPoliciesThenWritePowerThenTemperature) {
    ASSERT_EQ(LinkedOn(*table_, kUsual, 110), status::kOk);
    // Both policies' information is read first. The full SetPowerTarget sequence follows, then a
    // thermal information read and the thermal write, with no thermal status read after it.
    EXPECT_THAT(
        test::DriverCallIds(),
        ElementsAre(kPowerInfo, kThermalInfo, kPowerInfo, kSetPowerStatus, kTopologyInfo,
                    kTopologyStatus, kPowerInfo, kPowerStatus, kThermalInfo, kSetThermalStatus));
    EXPECT_THAT(printed_, HasSubstr("Requested policy limit applied succesfully\n"));
    // The power message comes first and the thermal message ends the printout.
    EXPECT_THAT(printed_, testing::EndsWith("Requested policy limit applied successfully\n"));
}

struct EdgeOfRange {
    const char* what;
    // The power limits are given in thousandths of a percent, in the order minimum, default,
    // maximum.
    PowerLimits power;
    std::int64_t powerX1000;
    double expectedC;
};

class LinkedTemperature : public ::testing::TestWithParam<EdgeOfRange> {};

// A default on the end of its range would divide by zero; the temperature stays at its default.
TEST_P(LinkedTemperature, StaysWithinTheThermalRangeWithoutDividingByZero) {
    const EdgeOfRange& e = GetParam();
    // The thermal range is fixed at 60, 83 and 90 °C. When the default sits on one end of the
    // power range, that side has no width, and the temperature stays at 83. The other side still
    // interpolates: with the default at the maximum, 50 % reaches the 60 °C minimum.
    EXPECT_DOUBLE_EQ(LinkedTemperatureC(e.power, 60, 83, 90, e.powerX1000), e.expectedC);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, LinkedTemperature,
    ::testing::Values(EdgeOfRange{"example_above", {50'000, 100'000, 120'000}, 110'000, 86.5},
                      EdgeOfRange{"example_below", {50'000, 100'000, 120'000}, 75'000, 71.5},
                      EdgeOfRange{"default_is_minimum", {100'000, 100'000, 120'000}, 100'000, 83},
                      EdgeOfRange{"default_is_maximum", {50'000, 120'000, 120'000}, 120'000, 83},
                      EdgeOfRange{"no_room_at_all", {100'000, 100'000, 100'000}, 100'000, 83},
                      EdgeOfRange{
                          "default_is_maximum_below", {50'000, 120'000, 120'000}, 50'000, 60}),
    [](const auto& test) { return std::string(test.param.what); });

// --- what the main window shows -----------------------------------------------------------------

TEST_F(PowerThermal, RangesShowLimitsCurrentAndDefaultsAndKeepThePowerDefault) {
    // 110.6 % is shown as 110 and 86.9 °C as 86, so the current values are truncated to whole
    // numbers.
    ASSERT_EQ(SetPowerTarget(*table_, kUsual, kProgramPowerPolicy, 110.6), status::kOk);
    ASSERT_EQ(SetThermalTarget(*table_, kUsual, kProgramThermalPolicy, 86.9F), status::kOk);
    const TargetControlRanges ranges =
        ReadTargetControlRanges(*table_, kUsual, kProgramPowerPolicy, kProgramThermalPolicy);
    const TargetControlRange& power = ranges.powerPercent;
    EXPECT_TRUE(power.enabled);
    EXPECT_EQ(power.minimum, 50);
    EXPECT_EQ(power.maximum, 120);
    EXPECT_EQ(power.current, 110);
    EXPECT_EQ(power.defaultValue, 100);
    const TargetControlRange& temperature = ranges.temperatureC;
    EXPECT_TRUE(temperature.enabled);
    EXPECT_EQ(temperature.minimum, 60);
    EXPECT_EQ(temperature.maximum, 90);
    EXPECT_EQ(temperature.current, 86);
    EXPECT_EQ(temperature.defaultValue, 83);
    // After the write the table still reports the 100 % default, not the new target.
    EXPECT_EQ(table_->DefaultPowerPercentX1000(kUsual), 100'000u);
}

struct DisabledRange {
    const char* what;
    GpuIndex gpu;
    // failingId is the information call to fail; 0 fails nothing.
    std::uint32_t failingId;  // 0: none
};

class DisabledRanges : public PowerThermal, public ::testing::WithParamInterface<DisabledRange> {};

TEST_P(DisabledRanges, ControlsAreOffWithoutUsableLimits) {
    if (GetParam().failingId != 0) {
        // The thermal information read (kThermalInfo) fails as well, so neither range can be read.
        ovd_fail_next_call(GetParam().failingId, status::kError);
        ovd_fail_next_call(0x0D258BB5u, status::kError);
    }
    const TargetControlRanges ranges = ReadTargetControlRanges(
        *table_, GetParam().gpu, kProgramPowerPolicy, kProgramThermalPolicy);
    EXPECT_FALSE(ranges.powerPercent.enabled);
    EXPECT_FALSE(ranges.temperatureC.enabled);
    // Reading the ranges prints nothing, even when driver calls fail.
    EXPECT_EQ(printed_, "");
}

INSTANTIATE_TEST_SUITE_P(Cards, DisabledRanges,
                         ::testing::Values(DisabledRange{"not_supported", kWithoutPolicies, 0},
                                           DisabledRange{"other_policies", kOtherPolicies, 0},
                                           DisabledRange{"no_room_and_no_thermal", kNoRoom, 0},
                                           DisabledRange{"information_unreadable", kUsual,
                                                         0x34206D86u}),
                         [](const auto& test) { return std::string(test.param.what); });

// --- the card's response ------------------------------------------------------------------------

TEST_F(PowerThermal, LoweredPowerTargetCoolsTheCardOnceTimePasses) {
    // Under full load and ten simulated minutes, the card settles at a hot temperature and power.
    ASSERT_EQ(ovd_set_reading(0, "load", 100), 0);
    ovd_advance_time_ms(600'000);
    int hotC = 0;
    ASSERT_EQ(ReadGpuTemperature(*table_, kUsual, hotC), status::kOk);
    double hotW = 0;
    ASSERT_EQ(ovd_get_reading(0, "power", &hotW), 0);

    // A 50 % target caps the 200 W card at 100 W. Another ten minutes lets the temperature follow
    // the lower power.
    ASSERT_EQ(SetPowerTarget(*table_, kUsual, kProgramPowerPolicy, 50), status::kOk);
    ovd_advance_time_ms(600'000);
    int cooledC = 0;
    ASSERT_EQ(ReadGpuTemperature(*table_, kUsual, cooledC), status::kOk);
    double cooledW = 0;
    ASSERT_EQ(ovd_get_reading(0, "power", &cooledW), 0);
    EXPECT_NEAR(cooledW, 100, 0.5);  // half the rated 200 W
    EXPECT_LT(cooledW, hotW - 40);
    EXPECT_LT(cooledC, hotC - 10);
}

}  // namespace
}  // namespace orvexa

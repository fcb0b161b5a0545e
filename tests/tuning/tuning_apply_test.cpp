// Applying a tuning set and restoring the defaults on virtual cards of each family: the writes the
// driver records, in their order, what the apply thread reports back, and what the cards hold.
#include "tuning/tuning.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gpu/clock_control.h"
#include "gpu_table_fixture.h"
#include "posted_calls.h"
#include "recording_apply.h"
#include "recording_prompt.h"
#include "tuning/tuning_read.h"
#include "vdriver_control.h"

namespace orvexa {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using Shown = test::RecordingPrompt::Shown;

constexpr std::uint32_t kPerfClockTableId = 0x1EA54A3Bu;

// Machine descriptions shipped in the built program folder. LocalMachine below finds those kept
// only with the tests; both take a bare name and add the ".json" suffix.
std::string ShippedMachine(const std::string& name) {
    return std::string(ORVEXA_PROGRAM_DIR) + "/machines/" + name + ".json";
}

// Machines only these tests use, read from the test source tree rather than the program folder.
std::string LocalMachine(const std::string& name) {
    return (std::filesystem::path(ORVEXA_TEST_SOURCE_DIR) / "machines" / (name + ".json")).string();
}

// The driver calls that change something, and every I2C write: what a tuning set leaves behind.
std::vector<std::string> Writes() {
    // Keys are the id part of an event line: "0x" plus eight lower-case hex digits, as the driver
    // prints them. Read-only calls, such as the level read, are left out, so the expected lists
    // below name writes alone.
    static const std::set<std::string> kWriteCalls = {
        "0x0f4dae6b",  // performance states 2.0
        "0x39442cfb",  // clock and voltage locks
        "0xb9306d9b",  // over-voltage percent
        "0xad95f5ed",  // power policies
        "0x34c0b13d",  // thermal policies
        "0x7e237d59",  // voltage table preparation
        "0xcdf27911",  // voltage table
        "0x8f6ed0fb",  // cooler restore
    };
    std::vector<std::string> writes;
    for (const std::string& line : test::DriverEvents()) {
        // substr(5, 10) skips "call " and takes exactly the id; "call 0x0f4dae6b gpu=0 status=0"
        // gives "0x0f4dae6b". Failed writes are kept too, since the status is not looked at.
        const bool call = line.rfind("call ", 0) == 0 && kWriteCalls.contains(line.substr(5, 10));
        // Only lines that start with "i2c w" are kept, whatever their address, so other I2C lines
        // never show up in the write lists.
        if (call || line.rfind("i2c w", 0) == 0) {
            writes.push_back(line);
        }
    }
    return writes;
}

// The fixture wires a TuningApply to the recording prompt, posted-call queue and completion list
// through test::RecordingServices. A test edits Values(), starts the apply, and reads the driver's
// events, the prompt's record and completions_.
class TuningApplyTest : public test::GpuTableFixture {
  protected:
    void TearDown() override {
        // The apply holds a pointer to Table() through its services, so it is destroyed before the
        // base fixture tears the table down.
        apply_.reset();
        test::GpuTableFixture::TearDown();
    }

    // The table on the machine, and the tuning controls filled from what its cards hold.
    void Build(const std::string& machinePath, GpuIndex selected = 0, bool synchronous = false) {
        // Resetting first means a test may call Build more than once, as the synchronous-setting
        // test does. That way the old apply never outlives the table that BuildTable replaces.
        apply_.reset();
        BuildTable(machinePath);
        CaptureDiagnostics();
        apply_ = std::make_unique<TuningApply>(
            test::RecordingServices(Table(), prompt_, posted_, completions_));
        // The selected GPU and the synchronous flag set which GPUs an apply writes. With two GPUs,
        // selected 1 and not synchronous, only gpu=1 appears in the events; synchronous, both are
        // written.
        Values() = ReadCurrentTuning(Table(), selected, synchronous);
        // The reads made while filling the controls are cleared, together with the prompt's
        // record. A test then sees only what its own apply or restore does.
        ovd_clear_events();
        prompt_.shown.clear();
    }

    // The controls live in the apply. Edits made here are what StartApply writes, and corrections
    // from a completion show up here once the posted call has run.
    TuningValues& Values() { return apply_->Values(); }

    // Starts the apply with the user agreeing, lets the thread finish and runs its completion as
    // the interface thread would.
    StartResult Apply() {
        // This answers the confirmation question. Any later question, such as the core-voltage
        // one, gets no unless the test queued more answers.
        prompt_.answers.push_back(true);
        const StartResult result = apply_->StartApply();
        // The thread must be finished before RunAll, or its completion might be posted after the
        // queue was emptied. completions_ stays empty, and Running() stays true, until the posted
        // call runs.
        apply_->WaitForApplyThread();
        posted_.RunAll();
        return result;
    }

    test::RecordingPrompt prompt_;
    test::PostedCalls posted_;
    std::vector<ApplyCompletion> completions_;
    std::unique_ptr<TuningApply> apply_;
};

// --- per card family: the interface thread's voltage writes, then the apply thread's ----------

struct FamilyCase {
    // Used as the instantiation's test name, so it must be a valid test-name identifier.
    const char* name;
    std::string machine;
    std::function<void(TuningValues&)> tune;
    std::vector<bool> answers;  // to the questions after the confirmation
    // The exact Writes() list expected, in order: interface-thread I2C or voltage writes first,
    // then the apply thread's calls.
    std::vector<std::string> writes;
};

class TuningApplyFamilies : public TuningApplyTest,
                            public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(TuningApplyFamilies, WritesVoltagesFirstThenClocksAndTargetsInOrder) {
    // The machine is loaded with GPU 0 selected and not synchronous.
    const FamilyCase& c = GetParam();
    Build(c.machine);
    c.tune(Values());
    prompt_.answers.push_back(true);
    // The confirmation's yes comes first; the family's extra answers follow in the order the
    // questions come.
    prompt_.answers.insert(prompt_.answers.end(), c.answers.begin(), c.answers.end());
    ASSERT_EQ(apply_->StartApply(), StartResult::Started);
    apply_->WaitForApplyThread();
    posted_.RunAll();
    EXPECT_THAT(Writes(), ElementsAreArray(c.writes)) << printed_;
    ASSERT_EQ(completions_.size(), 1U);
    EXPECT_EQ(completions_[0].outcome, ApplyOutcome::Applied);
    // The confirmation is always shown as a question. entry 185 appears only when the case queued
    // an extra answer, since only that case's apply asks the extra question. The information
    // message closes an apply that succeeded.
    std::vector<Shown> expected{{u"entry 60", platform::PromptIcon::Question}};
    if (!c.answers.empty()) {
        expected.push_back({u"entry 185", platform::PromptIcon::Question});
    }
    expected.push_back({u"entry 6", platform::PromptIcon::Information});
    EXPECT_EQ(prompt_.shown, expected);
}

// The last argument names each instance after FamilyCase::name.
INSTANTIATE_TEST_SUITE_P(
    Families, TuningApplyFamilies,
    ::testing::Values(
        // The percent makes the voltage lock hold the core voltage; these cards offer no
        // over-voltage control, so none is written.
        FamilyCase{"OffsetClockLockShown",
                   ShippedMachine("family_offset_clock"),
                   [](TuningValues& v) {
                       // The expected list follows these controls in order: the percent write, the
                       // lock, graphics and memory offsets, power, then the temperature target and
                       // the priority flag.
                       v.overVoltagePercent = 30;
                       v.voltageLockShown = true;
                       v.voltageLock10mV = 90;
                       v.graphicsOffsetMhz = 100;
                       v.memoryOffsetMhz = 200;
                       v.powerPercent = 110;
                       v.temperatureC = 85;
                       v.gpus[0].temperaturePriority = true;
                   },
                   {},
                   {"call 0xb9306d9b gpu=0 status=0", "call 0x39442cfb gpu=0 status=0",
                    "call 0x0f4dae6b gpu=0 status=0", "call 0x0f4dae6b gpu=0 status=0",
                    "call 0xad95f5ed gpu=0 status=0", "call 0x34c0b13d gpu=0 status=0",
                    "call 0x34c0b13d gpu=0 status=0"}},
        FamilyCase{"OffsetClockLockHidden",
                   ShippedMachine("family_offset_clock"),
                   [](TuningValues& v) {
                       // With the lock hidden, no lock call is made. 120 reaches the device at
                       // 0xD8 as the last level write, reg=06 data=78, since 0x78 is 120.
                       v.voltageLockShown = false;
                       v.auxiliaryVoltage = 120;
                   },
                   {},
                   // The device at 0xD8: unlock, protection, limits, response, then the level.
                   {"i2c w gpu=0 port=1 addr=0xd8 reg=00 data=32 status=0",
                    "i2c w gpu=0 port=1 addr=0xd8 reg=18 data=7d83 status=0",
                    "i2c w gpu=0 port=1 addr=0xd8 reg=00 data=20 status=0",
                    "i2c w gpu=0 port=1 addr=0xd8 reg=27 data=00a0 status=0",
                    "i2c w gpu=0 port=1 addr=0xd8 reg=00 data=22 status=0",
                    "i2c w gpu=0 port=1 addr=0xd8 reg=20 data=3000 status=0",
                    "i2c w gpu=0 port=1 addr=0xd8 reg=00 data=22 status=0",
                    "i2c w gpu=0 port=1 addr=0xd8 reg=3d data=80ff status=0",
                    "i2c w gpu=0 port=1 addr=0xd8 reg=00 data=20 status=0",
                    "i2c w gpu=0 port=1 addr=0xd8 reg=27 data=0080 status=0",
                    "i2c w gpu=0 port=1 addr=0xd8 reg=00 data=70 status=0",
                    "i2c w gpu=0 port=1 addr=0xd8 reg=06 data=78 status=0",
                    "i2c w gpu=0 port=1 addr=0xd8 reg=02 data=00 status=0",
                    "i2c w gpu=0 port=1 addr=0xd8 reg=01 data=02 status=0",
                    "call 0x0f4dae6b gpu=0 status=0", "call 0x0f4dae6b gpu=0 status=0",
                    "call 0xad95f5ed gpu=0 status=0", "call 0x34c0b13d gpu=0 status=0",
                    "call 0x34c0b13d gpu=0 status=0"}},
        FamilyCase{"BoostFamily",
                   ShippedMachine("family_boost3"),
                   [](TuningValues& v) {
                       // 90 is the I2C write reg=7a data=5a, since 0x5a is 90. overVoltageMv 50 is
                       // the last performance-states call.
                       v.auxiliaryVoltage = 90;
                       v.graphicsOffsetMhz = 100;
                       v.memoryOffsetMhz = 200;
                       v.powerPercent = 110;
                       v.overVoltageMv = 50;
                   },
                   {},
                   // The auxiliary voltage on the interface thread; then the memory and graphics
                   // offsets, the power target written raw and then checked, the temperature
                   // target, the priority flag and the over-voltage.
                   {"i2c w gpu=0 port=1 addr=0x10 reg=7a data=5a status=0",
                    "call 0x0f4dae6b gpu=0 status=0", "call 0x0f4dae6b gpu=0 status=0",
                    "call 0xad95f5ed gpu=0 status=0", "call 0xad95f5ed gpu=0 status=0",
                    "call 0x34c0b13d gpu=0 status=0", "call 0x34c0b13d gpu=0 status=0",
                    "call 0x0f4dae6b gpu=0 status=0"}},
        FamilyCase{"OlderWithSlot3",
                   ShippedMachine("family_supported_older"),
                   [](TuningValues& v) { v.gpuVoltage = 7; },
                   {},
                   {"i2c w gpu=0 port=2 addr=0x60 reg=01 data=07 status=0",
                    "call 0xad95f5ed gpu=0 status=0", "call 0x34c0b13d gpu=0 status=0",
                    "call 0x34c0b13d gpu=0 status=0"}},
        FamilyCase{"OlderWithSlot7",
                   ShippedMachine("family_older_no_slots"),
                   [](TuningValues& v) { v.gpuVoltage = 20; },
                   {},
                   {"i2c w gpu=0 port=0 addr=0xe0 reg=18 data=14 status=0",
                    "i2c w gpu=0 port=0 addr=0xe0 reg=1d data=55 status=0",
                    "i2c w gpu=0 port=0 addr=0xe0 reg=19 data=08 status=0",
                    "call 0xad95f5ed gpu=0 status=0", "call 0x34c0b13d gpu=0 status=0",
                    "call 0x34c0b13d gpu=0 status=0"}},
        FamilyCase{"OlderWithoutSlots3And7",
                   LocalMachine("older_without_voltage_controller"),
                   [](TuningValues& v) { v.gpuVoltage = 1100; },
                   {true},
                   {"call 0x7e237d59 gpu=0 status=0", "call 0xcdf27911 gpu=0 status=0",
                    "call 0xad95f5ed gpu=0 status=0", "call 0x34c0b13d gpu=0 status=0",
                    "call 0x34c0b13d gpu=0 status=0"}},
        FamilyCase{"Slot2Vid",
                   ShippedMachine("family_legacy_a"),
                   [](TuningValues& v) {
                       v.levelButton = LevelButton::Level1;
                       v.gpuVoltageControlEnabled = true;
                       v.gpuVoltage = 0x30;
                   },
                   {},
                   // Level 1's VID register, found from the controller's selection at start.
                   {"i2c w gpu=0 port=3 addr=0xe0 reg=16 data=30 status=0",
                    "call 0xad95f5ed gpu=0 status=0", "call 0x34c0b13d gpu=0 status=0",
                    "call 0x34c0b13d gpu=0 status=0"}}),
    [](const ::testing::TestParamInfo<FamilyCase>& param) { return param.param.name; });

// --- the over-voltage written -----------------------------------------------------------------

std::int32_t OverVoltageUv(GpuTable& table) {
    // The result is checked with EXPECT rather than ASSERT, so a failed read is reported while the
    // function still returns.
    auto info = std::make_unique<PerfStates20Info>();
    EXPECT_EQ(ReadPstates20(table, 0, *info), status::kOk);
    return info->numOverVoltages > 0 ? info->overVoltages[0].deltaUv.value : -1;
}

// Looks only at performance state 0. Domain 4 holds the memory offset, as the boost test shows:
// 100 MHz reads back as 100'000 kHz. nullopt means the state has no such domain, which a zero
// delta does not.
std::optional<std::int32_t> P0DeltaKhz(GpuTable& table, std::uint32_t domain) {
    auto info = std::make_unique<PerfStates20Info>();
    EXPECT_EQ(ReadPstates20(table, 0, *info), status::kOk);
    for (std::uint32_t c = 0; c < info->numClocks; ++c) {
        if (info->pstates[0].clocks[c].domainId == domain) {
            return info->pstates[0].clocks[c].deltaKhz.value;
        }
    }
    return std::nullopt;
}

struct OverVoltageCase {
    // In millivolts, as the control holds it; writtenUv is the microvolts expected back from the
    // card.
    int controlMv;
    std::int32_t writtenUv;
};

class OverVoltageLimits : public TuningApplyTest,
                          public ::testing::WithParamInterface<OverVoltageCase> {};

// The boost card allows 0 to 87.5 mV; it starts at 40 mV so that every case moves it.
TEST_P(OverVoltageLimits, WritesTheControlWithinTheDriversLimits) {
    Build(ShippedMachine("family_boost3"));
    // 40'000 µV is 40 mV.
    ASSERT_EQ(SetOverVoltage(Table(), 0, 40'000), status::kOk);
    Values().overVoltageMv = GetParam().controlMv;
    ASSERT_EQ(Apply(), StartResult::Started);
    // At least one performance-states write must have succeeded. A clamp still writes; it does not
    // skip the write.
    EXPECT_THAT(test::DriverEvents(), Contains("call 0x0f4dae6b gpu=0 status=0"));
    EXPECT_EQ(OverVoltageUv(Table()), GetParam().writtenUv);
}

// 200 mV clamps to the 87'500 µV ceiling, 60 mV becomes 60'000 µV, and -50 mV clamps to 0.
INSTANTIATE_TEST_SUITE_P(AboveWithinBelow, OverVoltageLimits,
                         ::testing::Values(OverVoltageCase{200, 87'500},
                                           OverVoltageCase{60, 60'000}, OverVoltageCase{-50, 0}));

// --- failures and refusals ---------------------------------------------------------------------

std::vector<std::string> FailedSteps(const ApplyCompletion& completion) {
    // Each failure becomes "GPU <n> <operation> <code>", for example "GPU 0 graphics clock offset
    // -1". The GPU is widened to int before std::to_string.
    std::vector<std::string> steps;
    for (const ApplyFailure& failure : completion.failures) {
        steps.push_back("GPU " + std::to_string(int{failure.gpu}) + " " +
                        std::string(failure.status.Operation()) + " " +
                        std::to_string(failure.status.Code()));
    }
    return steps;
}

// The same id as the "performance states 2.0" write, in the upper-case form the driver control
// takes.
constexpr std::uint32_t kSetPstates20Id = 0x0F4DAE6Bu;

// A refused write fails the apply, but the apply goes on: the next control and the next GPU are
// still written, and the window shows the failure.
TEST_F(TuningApplyTest, ARefusedWriteIsNamedInTheCompletionAndFailsTheApply) {
    // Demo has two GPUs. Synchronous makes the apply target both, so the failure on GPU 0 can be
    // seen not to stop GPU 1.
    Build(ShippedMachine("demo"), 0, /*synchronous=*/true);
    Values().graphicsOffsetMhz = 50;
    // Only the next such call fails, and it returns status::kError. FailedSteps shows that status
    // with code -1.
    ovd_fail_next_call(kSetPstates20Id, status::kError);
    ASSERT_EQ(Apply(), StartResult::Started);
    ASSERT_EQ(completions_.size(), 1U);
    EXPECT_EQ(completions_[0].outcome, ApplyOutcome::Failed);
    EXPECT_THAT(FailedSteps(completions_[0]), ElementsAre("GPU 0 graphics clock offset -1"));
    // A GPU counts as written even when one of its steps failed.
    EXPECT_THAT(completions_[0].writtenGpus, ElementsAre(0, 1));
    EXPECT_EQ(prompt_.shown.back(), (Shown{u"entry 7", platform::PromptIcon::Error}));
    EXPECT_THAT(Writes(), Contains("call 0x0f4dae6b gpu=1 status=0"));
}

// Values no card could take are failures too, and nothing is written for them.
TEST_F(TuningApplyTest, ValuesOutOfRangeAreNamedAndNotWritten) {
    Build(ShippedMachine("family_offset_clock"));
    // Both values fail with code -5, listed in the order the apply reaches them. 3'000'000 MHz is
    // 3'000'000'000 kHz, above the 2'147'483'647 a signed 32-bit value holds.
    Values().overVoltagePercent = 150;
    Values().memoryOffsetMhz = 3'000'000;  // beyond the driver's 32-bit kHz
    ASSERT_EQ(Apply(), StartResult::Started);
    ASSERT_EQ(completions_.size(), 1U);
    EXPECT_EQ(completions_[0].outcome, ApplyOutcome::Failed);
    EXPECT_THAT(FailedSteps(completions_[0]),
                ElementsAre("GPU 0 over-voltage percent -5", "GPU 0 memory clock offset -5"));
    EXPECT_THAT(Writes(), ::testing::Not(Contains("call 0xb9306d9b gpu=0 status=0")));
}

// A stop finishes the GPU being written and leaves the next one alone.
TEST_F(TuningApplyTest, AStopRequestEndsTheApplyAfterTheGpuBeingWritten) {
    Build(ShippedMachine("demo"), 0, /*synchronous=*/true);
    Values().graphicsOffsetMhz = 50;
    // Holding the level read parks the apply thread inside GPU 0's writes. A stop requested there
    // must let GPU 0 finish.
    ovd_hold_calls(kPerfClockTableId, 1);
    prompt_.answers = {true};
    ASSERT_EQ(apply_->StartApply(), StartResult::Started);
    // Waiting until the thread really sits in the held call makes sure the stop lands during GPU
    // 0, not before its first write.
    while (ovd_held_count(kPerfClockTableId) == 0) {
        std::this_thread::yield();
    }
    apply_->RequestStop();
    // Releasing the hold after RequestStop lets GPU 0 run to its end with the stop already
    // pending.
    ovd_hold_calls(kPerfClockTableId, 0);
    apply_->WaitForApplyThread();
    posted_.RunAll();
    ASSERT_EQ(completions_.size(), 1U);
    // A stop is reported as Cancelled with stopped set, not as a failure, and lists only the GPUs
    // finished.
    EXPECT_TRUE(completions_[0].stopped);
    EXPECT_EQ(completions_[0].outcome, ApplyOutcome::Cancelled);
    EXPECT_THAT(completions_[0].writtenGpus, ElementsAre(0));
    EXPECT_THAT(FailedSteps(completions_[0]), IsEmpty());
    // GPU 0 to its end; GPU 1 only had its voltages, written before the apply thread started.
    EXPECT_THAT(Writes(), Contains("call 0x34c0b13d gpu=0 status=0"));
    // Lines for gpu=1 may only be I2C writes. Those are the interface thread's voltage writes,
    // made before the apply thread started.
    for (const std::string& line : Writes()) {
        EXPECT_TRUE(line.find(" gpu=1 ") == std::string::npos || line.rfind("i2c w", 0) == 0)
            << line;
    }
    // The next apply starts without the old request.
    completions_.clear();
    // No new RequestStop is made, so both GPUs being written and stopped being false show the
    // earlier request was cleared when this apply began.
    ASSERT_EQ(Apply(), StartResult::Started);
    ASSERT_EQ(completions_.size(), 1U);
    EXPECT_FALSE(completions_[0].stopped);
    EXPECT_THAT(completions_[0].writtenGpus, ElementsAre(0, 1));
}

// An offset-clock card whose over-voltage entry takes a change ends its apply with the
// over-voltage, clamped to the entry's limits, also when they are too narrow for the control.
TEST_F(TuningApplyTest, OffsetClockCardsEndWithTheClampedOverVoltage) {
    // This machine's over-voltage entry allows less than the 100 mV asked for.
    Build(LocalMachine("offset_clock_small_over_voltage"));
    ASSERT_TRUE(Values().gpus[0].overVoltageRange);
    Values().overVoltageMv = 100;
    ASSERT_EQ(Apply(), StartResult::Started);
    ASSERT_EQ(completions_.size(), 1U);
    EXPECT_EQ(completions_[0].outcome, ApplyOutcome::Applied);
    ASSERT_EQ(completions_[0].clamps.size(), 1U);
    // 100 mV is requested as 100'000 µV. The entry's limit lets 25'000 µV through, and the clamp
    // is reported without failing the apply.
    EXPECT_EQ(completions_[0].clamps[0].requestedUv, 100'000);
    EXPECT_EQ(completions_[0].clamps[0].writtenUv, 25'000);
    const std::vector<std::string> writes = Writes();
    ASSERT_FALSE(writes.empty());
    // The over-voltage write comes after every other write for this card.
    EXPECT_EQ(writes.back(), "call 0x0f4dae6b gpu=0 status=0");
    EXPECT_EQ(OverVoltageUv(Table()), 25'000);
}

TEST_F(TuningApplyTest, AFailedLevelReadFailsTheApplyAndLeavesTheNextGpuAlone) {
    Build(ShippedMachine("demo"), 0, /*synchronous=*/true);
    // The level read on GPU 0 fails once, with status -1 in the event line.
    ovd_fail_next_call(kPerfClockTableId, status::kError);
    ASSERT_EQ(Apply(), StartResult::Started);
    ASSERT_EQ(completions_.size(), 1U);
    EXPECT_EQ(completions_[0].outcome, ApplyOutcome::Failed);
    // With the synchronous setting the target is every GPU, even though GPU 1 is never reached.
    EXPECT_EQ(completions_[0].target, kApplyToAllGpus);
    EXPECT_EQ(prompt_.shown.back(), (Shown{u"entry 7", platform::PromptIcon::Error}));
    // GPU 0's offsets went out before its level read failed; nothing followed it.
    const std::vector<std::string> events = test::DriverEvents();
    ASSERT_FALSE(events.empty());
    // The failed read is the very last driver event, so GPU 1 got no call at all, not even a read.
    EXPECT_EQ(events.back(), "call 0x1ea54a3b gpu=0 status=-1");
    EXPECT_THAT(events, Contains("call 0x0f4dae6b gpu=0 status=0"));
}

TEST_F(TuningApplyTest, RefusedBoostWritesSetTheirControlsBackToWhatTheCardHolds) {
    Build(ShippedMachine("family_boost3"));
    // 500 MHz is beyond the card's limit and 200 % beyond the power limit, so both writes are
    // refused with code -5. Memory's 100 MHz, in range, is taken.
    Values().graphicsOffsetMhz = 500;  // the card takes at most +135 MHz
    Values().memoryOffsetMhz = 100;
    Values().powerPercent = 200;  // and at most 120 %
    ASSERT_EQ(Apply(), StartResult::Started);
    ASSERT_EQ(completions_.size(), 1U);
    EXPECT_EQ(completions_[0].outcome, ApplyOutcome::Failed);
    EXPECT_THAT(FailedSteps(completions_[0]),
                ElementsAre("GPU 0 graphics clock offset -5", "GPU 0 power target -5"));
    const ApplyCorrections& corrections = completions_[0].corrections;
    // Corrections set a refused control back to what the card holds: graphics to 0 and power to
    // 100. Memory keeps 100 because the card accepted it. RunAll copies them into Values().
    EXPECT_EQ(corrections.graphicsOffsetMhz, 0);
    EXPECT_EQ(corrections.memoryOffsetMhz, 100);  // written before the graphics offset
    EXPECT_EQ(corrections.powerPercent, 100);
    EXPECT_EQ(Values().graphicsOffsetMhz, 0);
    EXPECT_EQ(Values().memoryOffsetMhz, 100);
    EXPECT_EQ(Values().powerPercent, 100);
    // 100 MHz in domain 4 reads back as 100'000 kHz.
    EXPECT_EQ(P0DeltaKhz(Table(), 4), 100'000);
}

TEST_F(TuningApplyTest, DecliningTheConfirmationWritesAndPostsNothing) {
    Build(ShippedMachine("demo"), 0, /*synchronous=*/true);
    Values().graphicsOffsetMhz = 100;
    prompt_.answers.push_back(false);
    // Declining returns Cancelled at once: no thread runs, no call is posted, and nothing is read
    // or written on the driver.
    EXPECT_EQ(apply_->StartApply(), StartResult::Cancelled);
    apply_->WaitForApplyThread();
    EXPECT_THAT(test::DriverEvents(), IsEmpty());
    EXPECT_EQ(posted_.Count(), 0U);
    EXPECT_FALSE(apply_->Running());

    // The interface thread's handling is called directly here, since nothing was posted. Declining
    // shows entry 59 as information after the confirmation.
    apply_->OnApplyDone(ApplyOutcome::Cancelled, kApplyToAllGpus);
    EXPECT_THAT(prompt_.shown, ElementsAre(Shown{u"entry 60", platform::PromptIcon::Question},
                                           Shown{u"entry 59", platform::PromptIcon::Information}));
}

TEST_F(TuningApplyTest, DecliningTheCoreVoltageQuestionKeepsTheCardsVoltage) {
    Build(LocalMachine("older_without_voltage_controller"));
    // The card reports a running voltage; the apply asks for 50 more.
    const std::optional<int> running = Values().gpuVoltage;
    ASSERT_TRUE(running);
    Values().gpuVoltage = *running + 50;
    // Yes to the confirmation, no to the core-voltage question that follows it.
    prompt_.answers = {true, false};
    ASSERT_EQ(apply_->StartApply(), StartResult::Started);
    apply_->WaitForApplyThread();
    posted_.RunAll();
    // Declining puts the control back to the card's voltage. DriverCallIds drops the GPU and
    // status, so the check matches the voltage-table id alone.
    EXPECT_EQ(Values().gpuVoltage, running);
    EXPECT_THAT(test::DriverCallIds(), ::testing::Not(Contains("call 0xcdf27911")));
}

TEST_F(TuningApplyTest, ASecondApplyOrARestoreWhileOneRunsIsRefused) {
    Build(ShippedMachine("family_offset_clock"));
    // Held in the apply thread, the apply stays running while the second start and the restore are
    // tried.
    ovd_hold_calls(kPerfClockTableId, 1);
    prompt_.answers = {true};
    ASSERT_EQ(apply_->StartApply(), StartResult::Started);
    while (ovd_held_count(kPerfClockTableId) == 0) {
        std::this_thread::yield();
    }
    // A second apply and a restore are both refused while the first runs.
    EXPECT_EQ(apply_->StartApply(), StartResult::Refused);
    EXPECT_TRUE(apply_->RestoreDefaults().refused);
    ovd_hold_calls(kPerfClockTableId, 0);
    apply_->WaitForApplyThread();
    // The thread is done, but the apply counts as running until its posted completion runs.
    EXPECT_TRUE(apply_->Running());  // until the interface thread has handled the completion
    posted_.RunAll();
    EXPECT_FALSE(apply_->Running());
    // The fixture's Apply queues its own yes, and this second apply completes too, so completions_
    // holds both.
    EXPECT_EQ(Apply(), StartResult::Started);
    EXPECT_EQ(completions_.size(), 2U);
}

// --- which GPUs ---------------------------------------------------------------------------------

TEST_F(TuningApplyTest, WithOneGpuTheSynchronousSettingMakesNoDifference) {
    std::vector<std::vector<std::string>> records;
    // Build resets the apply and reloads the machine each round, so the two records come from the
    // same starting state.
    for (const bool synchronous : {false, true}) {
        Build(ShippedMachine("family_offset_clock"), 0, synchronous);
        Values().graphicsOffsetMhz = 100;
        Values().overVoltagePercent = 20;
        Values().voltageLockShown = true;
        Values().voltageLock10mV = 95;
        ASSERT_EQ(Apply(), StartResult::Started);
        records.push_back(test::DriverEvents());
    }
    // A non-empty first record keeps the equality from passing on two empty lists.
    EXPECT_FALSE(records[0].empty());
    EXPECT_EQ(records[0], records[1]);
}

TEST_F(TuningApplyTest, IndependentModeWritesOnlyTheSelectedGpu) {
    // GPU 1 is selected, and independent mode writes only it.
    Build(ShippedMachine("demo"), 1, /*synchronous=*/false);
    Values().auxiliaryVoltage = 90;
    Values().graphicsOffsetMhz = 50;
    ASSERT_EQ(Apply(), StartResult::Started);
    const std::vector<std::string> writes = Writes();
    // 90 becomes data=5a, since 0x5a is 90, on GPU 1's bus.
    EXPECT_THAT(writes, Contains("i2c w gpu=1 port=1 addr=0x10 reg=7a data=5a status=0"));
    // All events are checked, reads included, so GPU 0 is not even read.
    for (const std::string& line : test::DriverEvents()) {
        EXPECT_EQ(line.find(" gpu=0 "), std::string::npos) << line;
    }
}

// --- restoring the defaults ---------------------------------------------------------------------

TEST_F(TuningApplyTest, RestoringAnOffsetClockCardWritesZeroOffsetsAndReleasesTheLock) {
    Build(ShippedMachine("family_offset_clock"));
    Values().graphicsOffsetMhz = 100;
    Values().memoryOffsetMhz = 200;
    Values().overVoltagePercent = 30;
    Values().voltageLockShown = true;
    Values().voltageLock10mV = 90;
    ASSERT_EQ(Apply(), StartResult::Started);
    // Clearing the apply's events leaves Writes() with the restore alone.
    ovd_clear_events();

    // On this machine the restore writes on the calling thread and reports at once, with no posted
    // completion to run.
    const RestoreReport report = apply_->RestoreDefaults();
    EXPECT_FALSE(report.refused);
    EXPECT_THAT(Writes(),
                ElementsAre(
                    // zero graphics and memory offsets, zero percent, the voltage lock released
                    "call 0x0f4dae6b gpu=0 status=0", "call 0x0f4dae6b gpu=0 status=0",
                    "call 0xb9306d9b gpu=0 status=0", "call 0x39442cfb gpu=0 status=0",
                    // the driver's cooler settings, then the device at 0xD8 back to its default
                    "call 0x8f6ed0fb gpu=0 status=0",
                    "i2c w gpu=0 port=1 addr=0xd8 reg=00 data=32 status=0",
                    "i2c w gpu=0 port=1 addr=0xd8 reg=18 data=7d83 status=0",
                    "i2c w gpu=0 port=1 addr=0xd8 reg=00 data=70 status=0",
                    "i2c w gpu=0 port=1 addr=0xd8 reg=01 data=03 status=0",
                    "i2c w gpu=0 port=1 addr=0xd8 reg=06 data=00 status=0",
                    "i2c w gpu=0 port=1 addr=0xd8 reg=02 data=00 status=0",
                    "i2c w gpu=0 port=1 addr=0xd8 reg=00 data=32 status=0",
                    // offsets again (core voltage offset and over-voltage are fixed on these
                    // cards and left alone), power, temperature, priority
                    "call 0x0f4dae6b gpu=0 status=0", "call 0x0f4dae6b gpu=0 status=0",
                    "call 0xad95f5ed gpu=0 status=0", "call 0x34c0b13d gpu=0 status=0",
                    "call 0x34c0b13d gpu=0 status=0"));
    EXPECT_THAT(report.failures, IsEmpty());
    // Domain 0 and domain 4 in performance state 0 both hold zero deltas. Domain 4 is the memory
    // offset.
    EXPECT_EQ(P0DeltaKhz(Table(), 0), 0);
    EXPECT_EQ(P0DeltaKhz(Table(), 4), 0);
    // The lock and the percent are read back from the driver, not just from the controls.
    ASSERT_EQ(ReadLocks(Table(), 0), status::kOk);
    EXPECT_EQ(Table().CurveStateOf(0).lockedVoltageUv, 0U);
    ASSERT_EQ(GetOverVoltagePercent(Table(), 0), status::kOk);
    EXPECT_EQ(Table().CurveStateOf(0).overVoltagePercent, 0U);
    // The restore also resets the controls, so the window shows the defaults it wrote.
    EXPECT_EQ(Values().graphicsOffsetMhz, 0);
    EXPECT_EQ(Values().memoryOffsetMhz, 0);
    EXPECT_EQ(Values().overVoltagePercent, 0);
    EXPECT_EQ(Values().voltageLock10mV, 0);
    EXPECT_FALSE(Values().voltageLockEnabled);
}

// Curve point offsets (a loaded settings file sets them) do not outlive a restore: the clock
// offsets shown are the performance-state deltas, so a point left behind would go unseen.
TEST_F(TuningApplyTest, RestoringAnOffsetClockCardClearsItsCurvePointOffsets) {
    Build(ShippedMachine("family_offset_clock"));
    // Three curve points get 30'000 kHz each, spread over the range, including points near its
    // ends.
    for (const std::uint32_t point : {1U, 40U, 79U}) {
        ASSERT_EQ(SetCurvePointOffset(Table(), 0, point, 30'000), status::kOk);
    }
    EXPECT_THAT(apply_->RestoreDefaults().failures, IsEmpty());
    ASSERT_EQ(ReadCurveControl(Table(), 0), status::kOk);
    const ClockCurveState curve = Table().CurveStateOf(0);
    for (std::uint32_t point = 0; point < kCurvePoints; ++point) {
        // value_or(0) counts a point with no value read the same as a zero offset.
        EXPECT_EQ(curve.pointOffsetsKhz[point].value_or(0), 0) << "point " << point;
    }
}

TEST_F(TuningApplyTest, RestoringABoostCardZeroesItsVoltageControllers) {
    // The restore runs without an apply before it, so these writes come from the restore alone.
    Build(ShippedMachine("family_boost4"));
    EXPECT_THAT(apply_->RestoreDefaults().failures, IsEmpty());
    EXPECT_THAT(Writes(),
                ElementsAre("call 0x8f6ed0fb gpu=0 status=0",
                            // memory voltage through slot 6, auxiliary voltage through slot 13
                            "i2c w gpu=0 port=1 addr=0x60 reg=01 data=00 status=0",
                            "i2c w gpu=0 port=1 addr=0x10 reg=7a data=00 status=0",
                            // core voltage, graphics, memory and over-voltage offsets
                            "call 0x0f4dae6b gpu=0 status=0", "call 0x0f4dae6b gpu=0 status=0",
                            "call 0x0f4dae6b gpu=0 status=0", "call 0x0f4dae6b gpu=0 status=0",
                            "call 0xad95f5ed gpu=0 status=0", "call 0x34c0b13d gpu=0 status=0",
                            "call 0x34c0b13d gpu=0 status=0"));
    // The controls take the values the restore leaves: zero controller voltages, and the power and
    // temperature targets read back from the virtual card.
    EXPECT_EQ(Values().memoryVoltage, 0);
    EXPECT_EQ(Values().auxiliaryVoltage, 0);
    EXPECT_EQ(Values().powerPercent, 100);
    EXPECT_EQ(Values().temperatureC, 83);
}

TEST_F(TuningApplyTest, RestoringAnOlderCardShowsTheVoltageOfTheLevelShown) {
    Build(LocalMachine("older_without_voltage_controller"));
    // value_or(0) lets the test go on if no voltage was read; the apply then asks for 50.
    const int running = Values().gpuVoltage.value_or(0);
    Values().gpuVoltage = running + 50;
    // This answers the core-voltage question, so the voltage table is written.
    prompt_.answers.push_back(true);
    ASSERT_EQ(Apply(), StartResult::Started);
    // Emptying the control and the level targets means any values after the restore must come from
    // its own reads.
    Values().gpuVoltage.reset();
    Values().gpus[0].levelTargets = {};
    ovd_clear_events();

    const RestoreReport report = apply_->RestoreDefaults();
    EXPECT_THAT(report.failures, IsEmpty());
    std::vector<std::string> voltageReads;
    for (const std::string& line : test::DriverEvents()) {
        for (const char* id : {"call 0x843c0256", "call 0x7d656244", "call 0xba94c56e"}) {
            if (line.rfind(id, 0) == 0) {
                voltageReads.push_back(line);
            }
        }
    }
    // The three reads come in this order, once each, on GPU 0.
    EXPECT_THAT(voltageReads,
                ElementsAre("call 0x843c0256 gpu=0 status=0", "call 0x7d656244 gpu=0 status=0",
                            "call 0xba94c56e gpu=0 status=0"));
    // The card still runs the applied voltage, so the restore shows running + 50 rather than the
    // value before the apply.
    EXPECT_EQ(Values().gpuVoltage, running + 50);
    // The level clocks become the stored targets (level 4 reads the 2D entry, the running one,
    // whose clocks move with the load); the legacy view shows those of the level shown.
    const auto& targets = Values().gpus[0].levelTargets;
    // 772'000 kHz is 772 MHz.
    EXPECT_EQ(targets[1].graphics, 772'000U);
    EXPECT_EQ(targets[1].processor, 1'544'000U);
    EXPECT_EQ(targets[2].memory, 324'000U);
    EXPECT_NE(targets[0].graphics, 0U);
    EXPECT_EQ(targets[3].memory, targets[0].memory);
    // levelShown counts from 1, so level 1 reads targets[0].
    const LevelClockTargetsKhz& shown = targets[Values().gpus[0].levelShown - 1];
    // The legacy graphics control shows MHz: the shown level's kHz divided by 1000 and truncated,
    // so 772'000 kHz would show 772.
    EXPECT_EQ(Values().legacyGraphicsMhz, static_cast<int>(shown.graphics / 1000));
}

}  // namespace
}  // namespace orvexa

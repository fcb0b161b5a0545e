// One GPU table shared by the threads that work on one card at once: a reader thread taking
// rounds of readings, the apply thread writing a tuning set, and two card workers counting in one
// device register by read-modify-write sequences, each in an I2C transaction, beside the interface
// thread reading the clock controls' ranges. A sequence that let the other worker's transfers in
// between its read and its write would lose a count.
// Each thread runs a fixed number of steps and nothing waits for time; the thread sanitizer build
// (preset "tsan") shows any access the table's locks and atomics leave unordered.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gpu/clock_control.h"
#include "gpu/devices/i2c_bus.h"
#include "gpu/gpu_table.h"
#include "gpu/sensors.h"
#include "gpu_table_fixture.h"
#include "posted_calls.h"
#include "recording_apply.h"
#include "recording_prompt.h"
#include "tuning/tuning.h"
#include "tuning/tuning_read.h"
#include "vdriver_control.h"

namespace orvexa {
namespace {

constexpr GpuIndex kGpu = 0;  // the demo machine's offset-clock card
// Its device at 0x60 sits in slot 6; register 0x42 is plain memory nobody else uses, so every
// increment the worker makes must be there at the end.
constexpr std::size_t kWorkerSlot = 6;
constexpr std::uint8_t kWorkerRegister = 0x42;
constexpr int kWorkerSteps = 200;
constexpr int kReadingRounds = 40;
// Copies of the curve state per round, back to back: between them the reader takes no lock of
// its own, so a write the table's lock did not order shows as a race.
constexpr int kCurveCopiesPerRound = 8;
constexpr int kRangeReads = 40;

constexpr int kGraphicsOffsetMhz = 100;
constexpr int kMemoryOffsetMhz = 200;
constexpr int kOverVoltagePercent = 30;

std::string DemoMachine() {
    return std::string(ORVEXA_PROGRAM_DIR) + "/machines/demo.json";
}

// The statuses of one round's readings: with every transfer waiting its turn on the bus, each
// round of the same card must come out the same.
std::vector<DriverStatus> StatusesOf(const SensorRound& r) {
    return {r.clocks.status,           r.allClocks.status,      r.temperatureC.status,
            r.fanMode.status,          r.fanLevel.status,       r.fanSpeed.status,
            r.tachometerRpm.status,    r.coolerSettings.status, r.coreRailUv.status,
            r.coreDomainUv.status,     r.utilisation.status,    r.power.status,
            r.performanceState.status, r.boardVolts.status,     r.railAVolts.status,
            r.railBVolts.status};
}

// What the reader thread found, counted as it goes.
struct ReaderTally {
    int rounds = 0;
    std::vector<DriverStatus> firstStatuses;
    int roundsDifferingFromTheFirst = 0;
    int clockFailures = 0;
    int temperatureFailures = 0;
    int implausibleCurvePercents = 0;
};

// What the card worker did.
struct WorkerTally {
    int steps = 0;
    int failures = 0;
};

class GpuTableThreads : public test::GpuTableFixture {
  protected:
    void SetUp() override {
        i2cLocks_ = I2cLocks::Real;  // threads take turns on the bus as in the program
        BuildTable(DemoMachine());
        CaptureDiagnostics();
        apply_ = std::make_unique<TuningApply>(
            test::RecordingServices(Table(), prompt_, posted_, completions_));
        apply_->Values() = ReadCurrentTuning(Table(), kGpu, /*synchronous=*/false);
        TuningValues& values = apply_->Values();
        values.graphicsOffsetMhz = kGraphicsOffsetMhz;
        values.memoryOffsetMhz = kMemoryOffsetMhz;
        values.overVoltagePercent = kOverVoltagePercent;
        values.voltageLockShown = false;
        values.auxiliaryVoltage.reset();
        prompt_.answers.push_back(true);
        std::uint8_t start = 0;
        ASSERT_EQ(Table().WriteRegister(kGpu, kWorkerSlot, kWorkerRegister, start), status::kOk);
    }

    void TearDown() override {
        apply_.reset();
        test::GpuTableFixture::TearDown();
    }

    ReaderTally RunReader() {
        ReaderTally tally;
        for (int round = 0; round < kReadingRounds; ++round) {
            SensorRound readings;
            ReadSensorRound(Table(), kGpu, readings);
            tally.clockFailures += readings.clocks.Ok() ? 0 : 1;
            tally.temperatureFailures += readings.temperatureC.Ok() ? 0 : 1;
            if (tally.rounds == 0) {
                tally.firstStatuses = StatusesOf(readings);
            } else if (StatusesOf(readings) != tally.firstStatuses) {
                ++tally.roundsDifferingFromTheFirst;
            }
            // The readouts show the curve state the interface thread keeps refreshing; the reading
            // behind it refuses any percent above 100, so a copy never holds one.
            for (int copy = 0; copy < kCurveCopiesPerRound; ++copy) {
                const ClockCurveState curve = Table().CurveStateOf(kGpu);
                tally.implausibleCurvePercents +=
                    curve.overVoltagePercent.value_or(0) > 100 ? 1 : 0;
            }
            ++tally.rounds;
        }
        return tally;
    }

    WorkerTally RunWorker() {
        WorkerTally tally;
        for (int step = 0; step < kWorkerSteps; ++step) {
            I2cTransaction transaction(Table(), kGpu);
            std::uint8_t value = 0;
            const I2cTarget device = I2cTarget::Slot(kWorkerSlot);
            const bool done =
                transaction.Held() &&
                transaction.Bus().ReadByte(device, kWorkerRegister, value) == status::kOk &&
                transaction.Bus().WriteByte(device, kWorkerRegister,
                                            static_cast<std::uint8_t>(value + 1)) == status::kOk;
            tally.failures += done ? 0 : 1;
            ++tally.steps;
        }
        return tally;
    }

    test::RecordingPrompt prompt_;
    test::PostedCalls posted_;
    std::vector<ApplyCompletion> completions_;
    std::unique_ptr<TuningApply> apply_;
};

TEST_F(GpuTableThreads, ReadingsAnApplyAndRegisterSequencesShareOneGpu) {
    ReaderTally reader;
    WorkerTally worker;
    WorkerTally otherWorker;
    std::latch lineUp(4);  // the threads set off together, so their work overlaps
    std::thread readerThread([&] {
        lineUp.arrive_and_wait();
        reader = RunReader();
    });
    std::thread workerThread([&] {
        lineUp.arrive_and_wait();
        worker = RunWorker();
    });
    std::thread otherWorkerThread([&] {
        lineUp.arrive_and_wait();
        otherWorker = RunWorker();
    });
    lineUp.arrive_and_wait();

    // The interface thread: the apply's voltage writes and its thread, then the selection's
    // control ranges while the apply thread writes.
    const StartResult started = apply_->StartApply();
    for (int read = 0; read < kRangeReads; ++read) {
        static_cast<void>(ReadClockControlRanges(Table(), kGpu, 2));
    }
    apply_->WaitForApplyThread();
    readerThread.join();
    workerThread.join();
    otherWorkerThread.join();
    posted_.RunAll();

    ASSERT_EQ(started, StartResult::Started);
    ASSERT_EQ(completions_.size(), 1U);
    EXPECT_EQ(completions_[0].outcome, ApplyOutcome::Applied) << printed_;

    EXPECT_EQ(reader.rounds, kReadingRounds);
    EXPECT_EQ(reader.clockFailures, 0);
    EXPECT_EQ(reader.temperatureFailures, 0);
    EXPECT_EQ(reader.roundsDifferingFromTheFirst, 0);
    EXPECT_EQ(reader.implausibleCurvePercents, 0);

    EXPECT_EQ(worker.steps, kWorkerSteps);
    EXPECT_EQ(worker.failures, 0);
    EXPECT_EQ(otherWorker.steps, kWorkerSteps);
    EXPECT_EQ(otherWorker.failures, 0);
    // Every count of both workers is there (the register counts modulo 256).
    std::uint8_t counted = 0;
    ASSERT_EQ(Table().ReadRegister(kGpu, kWorkerSlot, kWorkerRegister, counted), status::kOk);
    EXPECT_EQ(counted, static_cast<std::uint8_t>(2 * kWorkerSteps));

    // The apply's offsets are in force, and the curve state holds the percent it set.
    auto states = std::make_unique<PerfStates20Info>();
    ASSERT_EQ(ReadPstates20(Table(), kGpu, *states), status::kOk);
    EXPECT_EQ(P0DeltaKhz(*states, kClockDomainGraphics), kGraphicsOffsetMhz * 1000);
    EXPECT_EQ(P0DeltaKhz(*states, kClockDomainMemory), kMemoryOffsetMhz * 1000);
    ASSERT_EQ(GetOverVoltagePercent(Table(), kGpu), status::kOk);
    EXPECT_EQ(Table().CurveStateOf(kGpu).overVoltagePercent,
              static_cast<std::uint32_t>(kOverVoltagePercent));
}

}  // namespace
}  // namespace orvexa

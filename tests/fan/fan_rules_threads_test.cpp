// The fan rules shared by the reader thread, which runs them after each fan reading, and the
// interface thread, which publishes new settings, sets a fan level from the window and starts
// the hold counts afresh. Each thread runs a fixed number of steps and nothing waits for time;
// the thread sanitizer build (preset "tsan") shows any access the rules' locks leave unordered.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>

#include "fan/fan_rules.h"
#include "fan/program_driven_fans.h"
#include "gpu_table_fixture.h"
#include "vdriver_control.h"

namespace orvexa {
namespace {

constexpr int kRounds = 40;

FanRuleSettings SettingsOfStep(int step) {
    FanRuleSettings settings;
    settings.silentMode = step % 3 == 0;
    settings.performanceMode = step % 3 == 1;
    settings.customMode = step % 3 == 2;
    settings.linking = step % 2 == 0 ? GpuLinking::Off : GpuLinking::On;
    return settings;
}

class FanRulesThreads : public test::GpuTableFixture {};

TEST_F(FanRulesThreads, ReaderAndInterfaceThreadShareTheRules) {
    i2cLocks_ = I2cLocks::Real;
    BuildTable(test::Shipped("demo"));
    ProgramDrivenFans driven;
    FanRules rules(Table(), driven);
    std::atomic<int> failedWrites{0};
    const auto count = [&](const FanApplyResult& applied) {
        for (const FanWrite& write : applied.writes) {
            failedWrites += write.status == status::kOk ? 0 : 1;
        }
    };
    std::latch start(2);

    std::thread reader([&] {
        start.arrive_and_wait();
        for (int round = 0; round < kRounds; ++round) {
            const FanRuleSettings snapshot = rules.Settings();
            for (GpuIndex gpu = 0; gpu < Table().Count(); ++gpu) {
                const FanReadout readout{70, round % 2 == 0 ? 100 : 50};
                count(rules.FanRuleStep(snapshot, gpu, FanOverride::Off, readout).applied);
            }
        }
    });
    std::thread window([&] {
        start.arrive_and_wait();
        for (int step = 0; step < kRounds; ++step) {
            rules.SetSettings(SettingsOfStep(step));
            count(rules.ApplyFanLevel(FanRequest::Manual(60), 1, GpuLinking::Off,
                                      FanLevelSource::User));
            if (step % 10 == 0) {
                rules.ResetHoldCounters();
            }
            EXPECT_LE(rules.HoldCountersOf(0).silent, kSilentHoldTicks);
        }
    });
    reader.join();
    window.join();
    EXPECT_EQ(failedWrites.load(), 0);

    // Afterwards the rules still say exactly which fans they drive.
    FanRuleSettings silent;
    silent.silentMode = true;
    for (GpuIndex gpu = 0; gpu < Table().Count(); ++gpu) {
        EXPECT_EQ(rules.FanRuleStep(silent, gpu, FanOverride::Off, {70, 50}).request,
                  FanRequest::Manual(30));
    }
    EXPECT_EQ(driven.HandBackAll(Table()).size(), Table().Count());
}

}  // namespace
}  // namespace orvexa

// The window's live readouts: a tick asks the reader thread for a round, the round comes back
// on the interface thread through its event loop, and the overlay learns the GPU count.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <array>
#include <memory>
#include <string>
#include <thread>

#include "app/live_readouts.h"
#include "fake_shared_memory.h"
#include "gpu_table_fixture.h"
#include "monitor/overlay_shared.h"

namespace orvexa {
namespace {

class LiveReadoutsTest : public test::GpuTableFixture {
  protected:
    void SetUp() override {
        // The application is made in SetUp, after argv_ already points into name_, because the
        // loop and the queued round both need it; name_ is declared before argv_, so its buffer
        // exists when argv_ is initialised.
        application_ = std::make_unique<QCoreApplication>(argc_, argv_.data());
        BuildTable(test::Shipped("demo"));
        services_.table = &Table();
        services_.fans = &fans_;
        services_.sharedMemory = &sharedMemory_;
        // No apply is reported as running, and report lines are dropped.
        services_.applyRunning = [] { return false; };
        services_.report = [](std::string_view /*line*/) {};
    }

    // Turns the event loop until the round has come back (the reader thread posts it).
    static void WaitForRound(LiveReadouts& readouts) {
        // The loop quits either on the first Refreshed signal or after kGiveUpMs (20 s). A round
        // that never comes then fails the assertions instead of hanging the test.
        QEventLoop loop;
        QObject::connect(&readouts, &LiveReadouts::Refreshed, &loop, &QEventLoop::quit);
        QTimer::singleShot(kGiveUpMs, &loop, &QEventLoop::quit);
        loop.exec();
    }

    static constexpr int kGiveUpMs = 20000;
    int argc_ = 1;
    std::string name_ = "live_readouts_test";
    std::array<char*, 2> argv_{name_.data(), nullptr};
    std::unique_ptr<QCoreApplication> application_;
    ProgramDrivenFans fans_;
    test::FakeSharedMemory sharedMemory_;
    settings::OptionsBlock options_;
    LiveReadoutsServices services_;
};

TEST_F(LiveReadoutsTest, ARoundComesBackOnTheInterfaceThreadWithEveryGpu) {
    LiveReadouts readouts(services_, options_);
    EXPECT_FALSE(readouts.HasReadouts());
    const std::thread::id interfaceThread = std::this_thread::get_id();
    std::thread::id deliveredOn;
    // This connection has no context object, so the lambda runs on whichever thread emits
    // Refreshed; the recorded id shows where the round was delivered.
    QObject::connect(&readouts, &LiveReadouts::Refreshed,
                     [&deliveredOn] { deliveredOn = std::this_thread::get_id(); });

    // The tick only asks the reader thread for a round. Nothing is read until WaitForRound turns
    // the loop and the posted result arrives.
    readouts.Tick(0);
    WaitForRound(readouts);

    ASSERT_TRUE(readouts.HasReadouts());
    EXPECT_EQ(deliveredOn, interfaceThread);
    const RefreshResult& round = readouts.Latest();
    ASSERT_EQ(round.gpuCount, Table().Count());
    // Every GPU in the round must have a temperature that was read, and a positive temperature and
    // graphics clock.
    for (GpuIndex gpu = 0; gpu < round.gpuCount; ++gpu) {
        EXPECT_TRUE(round.temperatureRead[gpu]) << int(gpu);
        EXPECT_GT(round.readouts[gpu].temperature, 0) << int(gpu);
        EXPECT_GT(round.readouts[gpu].gpuClock, 0) << int(gpu);
    }
    EXPECT_FALSE(round.clockLabels[0].text.empty());
}

TEST_F(LiveReadoutsTest, TheOverlayIsToldTheGpuCountAtStartAndASwitchedOffReaderRefusesRounds) {
    LiveReadouts readouts(services_, options_);
    // The overlay's DX11 shared block already holds the GPU count after construction alone, before
    // any tick, at the gpuCount offset of its layout.
    const auto dx11 =
        sharedMemory_.BytesOf(platform::SharedMemoryName(monitor::kDx11SharedInstance));
    ASSERT_GT(dx11.size(), offsetof(monitor::Dx11SharedLayout, gpuCount));
    EXPECT_EQ(std::to_integer<int>(dx11[offsetof(monitor::Dx11SharedLayout, gpuCount)]),
              Table().Count());

    // Once the reader is stopped, a tick followed by a loop turn yields no round, so HasReadouts
    // stays false.
    readouts.Stop();
    readouts.Tick(0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(readouts.HasReadouts());
}

}  // namespace
}  // namespace orvexa

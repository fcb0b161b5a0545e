/*
 * Tests the live model of one GPU: load drives clocks, power and temperature, a faster fan cools
 * the card, and the automatic fan follows temperature. Pinned readings hold their value until
 * released. Each test moves the model through Pin, Release, SetManualFanLevel and Advance, and
 * reads it back through Value.
 */
#include "vdriver/live_model.h"

#include <gtest/gtest.h>

namespace orvexa::vdriver {
namespace {

// The graphics clocks the load test expects, 300000 at idle and 1800000 at full load, come from
// these two levels; ambient is 25 °C.
GpuDescription Card() {
    GpuDescription gpu;
    gpu.levels = {{1, 0, {{0, 300000, 0, 0}, {4, 405000, 0, 0}}},
                  {2, 4, {{0, 1800000, 0, 0}, {4, 4000000, 0, 0}}}};
    gpu.thermal.ambientC = 25;
    return gpu;
}

// Runs the model on by 600 and returns the temperature it reached.
double SettleAt(LiveModel& model) {
    model.Advance(600);
    return model.Value(Reading::TemperatureC);
}

TEST(LiveModel, HeatsWithLoadAndCoolsWithout) {
    LiveModel model(Card());
    model.Pin(Reading::LoadPercent, 100);
    const double loaded = SettleAt(model);
    EXPECT_NEAR(model.Value(Reading::GraphicsKhz), 1800000, 1);
    EXPECT_NEAR(model.Value(Reading::PowerW), Card().thermal.maxPowerW, 1);

    model.Pin(Reading::LoadPercent, 0);
    const double idle = SettleAt(model);
    EXPECT_NEAR(model.Value(Reading::GraphicsKhz), 300000, 1);
    EXPECT_GT(loaded, idle + 20);
    EXPECT_GT(idle, Card().thermal.ambientC);
}

// A fan held at 100 runs at the card's maximum rpm and keeps the card more than 5 degrees cooler
// than a fan held at 30.
TEST(LiveModel, FasterFanMeansCoolerCard) {
    LiveModel slow(Card());
    LiveModel fast(Card());
    for (LiveModel* model : {&slow, &fast}) {
        model->Pin(Reading::LoadPercent, 80);
    }
    slow.SetManualFanLevel(30);
    fast.SetManualFanLevel(100);
    EXPECT_GT(SettleAt(slow), SettleAt(fast) + 5);
    EXPECT_NEAR(fast.Value(Reading::FanRpm), Card().thermal.maxFanRpm, 1);
}

// Pinning 80 raises the automatic fan by more than 30 points within an advance of 30, while the
// unpinned load keeps changing on its own.
TEST(LiveModel, AutomaticFanFollowsTemperatureAndLoadKeepsMoving) {
    LiveModel model(Card());
    const double startFan = model.Value(Reading::FanLevelPercent);
    model.Pin(Reading::TemperatureC, 80);
    model.Advance(30);
    EXPECT_GT(model.Value(Reading::FanLevelPercent), startFan + 30);
    const double loadBefore = model.Value(Reading::LoadPercent);
    model.Advance(7);
    EXPECT_NE(model.Value(Reading::LoadPercent), loadBefore);
}

// Release hands the reading back to the model, which moves it off 95.
TEST(LiveModel, PinnedReadingStaysUntilReleased) {
    LiveModel model(Card());
    model.Pin(Reading::TemperatureC, 95);
    model.Advance(100);
    EXPECT_EQ(model.Value(Reading::TemperatureC), 95);
    model.Release(Reading::TemperatureC);
    EXPECT_NE(model.Value(Reading::TemperatureC), 95);
}

TEST(LiveModel, ReadingNamesAreKnown) {
    EXPECT_EQ(ReadingByName("temperature"), Reading::TemperatureC);
    EXPECT_EQ(ReadingByName("fanRpm"), Reading::FanRpm);
    EXPECT_FALSE(ReadingByName("voltage"));
}

}  // namespace
}  // namespace orvexa::vdriver

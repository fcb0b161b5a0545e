// The driver's own bookkeeping as calls go by: the event record stays bounded, and a call moves
// only the live model of the GPU it is made on.
#include <gtest/gtest.h>

#include <string>

#include "vdriver/trace.h"
#include "vdriver/virtual_driver.h"

namespace orvexa::vdriver {
namespace {

class DriverBookkeeping : public ::testing::Test {
  protected:
    void SetUp() override {
        driver_.Reset();
        std::string error;
        ASSERT_TRUE(
            driver_.LoadMachine(std::string(ORVEXA_PROGRAM_DIR) + "/machines/demo.json", error))
            << error;
        ASSERT_EQ(driver_.InitializeDriver(), status::kOk);
        driver_.ClearEvents();
    }
    void TearDown() override { driver_.Reset(); }

    // One call on a GPU under an interface id of the test's choosing, so every line differs.
    DriverStatus CallOn(std::size_t gpu, std::uint32_t id) {
        return driver_.Call(id, driver_.HandleOf(gpu),
                            [](VirtualGpu&, int) { return status::kOk; });
    }

    VirtualDriver& driver_ = VirtualDriver::Get();
};

TEST_F(DriverBookkeeping, TheRecordKeepsTheNewestLinesOnly) {
    constexpr std::size_t kLimit = VirtualDriver::kEventRecordLimit;
    constexpr std::uint32_t kExtra = 5;
    for (std::uint32_t id = 0; id < kLimit + kExtra; ++id) {
        ASSERT_EQ(CallOn(0, id), status::kOk);
    }
    ASSERT_EQ(driver_.EventCount(), kLimit);
    std::string line;
    ASSERT_TRUE(driver_.EventAt(0, line));
    EXPECT_EQ(line, FormatCallLine(kExtra, 0, status::kOk)) << "index 0 is the oldest line kept";
    ASSERT_TRUE(driver_.EventAt(kLimit - 1, line));
    EXPECT_EQ(line, FormatCallLine(kLimit + kExtra - 1, 0, status::kOk));
    EXPECT_FALSE(driver_.EventAt(kLimit, line));

    driver_.RecordEvents(false);
    driver_.ClearEvents();
    ASSERT_EQ(CallOn(0, 1), status::kOk);
    EXPECT_EQ(driver_.EventCount(), 0U) << "nothing is recorded unless asked for";
    driver_.RecordEvents(true);
    ASSERT_EQ(CallOn(0, 1), status::kOk);
    EXPECT_EQ(driver_.EventCount(), 1U);
}

// On the system clock every call finds time has passed; only the GPU called on catches up.
TEST_F(DriverBookkeeping, ACallMovesOnlyTheModelOfItsGpu) {
    driver_.UseSystemTime();
    const double gpu1Before = driver_.ModelTime(1).value_or(-1);
    const double gpu0Before = driver_.ModelTime(0).value_or(-1);
    ASSERT_EQ(CallOn(0, 1), status::kOk);
    EXPECT_GT(driver_.ModelTime(0).value_or(-1), gpu0Before);
    EXPECT_EQ(driver_.ModelTime(1).value_or(-1), gpu1Before);
    EXPECT_EQ(driver_.ModelTime(2), std::nullopt);

    driver_.UseVirtualTime();
    driver_.AdvanceTime(std::chrono::milliseconds(1500));
    EXPECT_EQ(driver_.ModelTime(0), 1.5) << "moving virtual time moves every GPU";
    EXPECT_EQ(driver_.ModelTime(1), 1.5);
}

}  // namespace
}  // namespace orvexa::vdriver

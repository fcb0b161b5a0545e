// The driver's own bookkeeping as calls go by: the event record stays bounded, a call moves only
// the live model of the GPU it is made on, and the program's start shares its cards with the
// other programs on the machine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "vdriver/trace.h"
#include "vdriver/virtual_driver.h"
#include "virtual_cards.h"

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

// The driver started as a program starts (no machine loaded on purpose), sharing its cards through
// a file of the test's own; the other program is a SharedCards of the test.
class ProgramStart : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(folder_);
        ::setenv("ORVEXA_VDRIVER_STATE", path_.c_str(), 1);
        ::setenv("ORVEXA_MACHINE",
                 (std::string(ORVEXA_PROGRAM_DIR) + "/machines/demo.json").c_str(), 1);
        driver_.Reset();
        ASSERT_EQ(driver_.InitializeDriver(), status::kOk);
    }
    void TearDown() override {
        driver_.Reset();
        ::setenv("ORVEXA_VDRIVER_STATE", "off", 1);
        ::unsetenv("ORVEXA_MACHINE");
        std::filesystem::remove_all(folder_);
    }

    VirtualDriver& driver_ = VirtualDriver::Get();
    std::filesystem::path folder_ = std::filesystem::temp_directory_path() /
                                    ("orvexa-program-start-" + std::to_string(::getpid()));
    std::string path_ = (folder_ / "cards.bin").string();
    MachineDescription machine_ = test::ShippedMachine("demo");
};

TEST_F(ProgramStart, CallsAndPokesReachTheOtherProgramsAndTheirWritesComeBack) {
    const I2cDeviceDescription& device = machine_.gpus[1].devices.front();
    ASSERT_EQ(driver_.Call(1, driver_.HandleOf(1),
                           [](VirtualGpu& gpu, int) {
                               gpu.model.ClockControls().graphicsDeltaKhz = 100'000;
                               return status::kOk;
                           }),
              status::kOk);
    ASSERT_TRUE(driver_.PokeRegister(1, device.port, device.address, 0x30, 0xA5));

    test::Cards other = test::FreshCards(machine_);
    std::string error;
    auto shared = SharedCards::Attach({CardSharing::File, path_}, other, error);
    ASSERT_TRUE(shared) << error;
    {
        const CardLease lease(shared.get(), 1);
        EXPECT_EQ(other[1]->model.ClockControls().graphicsDeltaKhz, 100'000);
        EXPECT_EQ(other[1]->devices.front()->Peek(0x30), 0xA5);
        other[1]->model.SetManualFanLevel(65.0);
    }
    std::optional<double> seen;
    ASSERT_EQ(driver_.Call(1, driver_.HandleOf(1),
                           [&](VirtualGpu& gpu, int) {
                               seen = gpu.model.ManualFanLevel();
                               return status::kOk;
                           }),
              status::kOk);
    EXPECT_EQ(seen, 65.0);

    ASSERT_TRUE(VirtualDriver::ResetSharedCards("demo"));
    EXPECT_FALSE(std::filesystem::exists(path_)) << "the reset removes the shared cards";
}

}  // namespace
}  // namespace orvexa::vdriver

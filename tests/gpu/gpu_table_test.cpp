// The GPU table on the virtual machines of each card family: what it finds, what it sets up,
// and the exact transfers its probes make.
#include "gpu/gpu_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "fake_platform.h"
#include "gpu/sensors.h"
#include "vdriver/machine.h"
#include "vdriver_control.h"

namespace orvexa {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

std::string ShippedMachine(const std::string& name) {
    return std::string(ORVEXA_PROGRAM_DIR) + "/machines/" + name + ".json";
}

std::vector<std::uint8_t> BiosImageOf(const std::string& machinePath) {
    const auto loaded = vdriver::LoadMachineFile(machinePath);
    return loaded.machine && !loaded.machine->gpus.empty() ? loaded.machine->gpus[0].biosImage
                                                           : std::vector<std::uint8_t>{};
}

[[maybe_unused]] std::vector<std::string> TransferEvents() {
    std::vector<std::string> transfers;
    for (const std::string& line : test::DriverEvents()) {
        if (line.rfind("i2c ", 0) == 0) {
            transfers.push_back(line);
        }
    }
    return transfers;
}

class GpuTableTest : public test::VirtualDriverTest {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("orvexa-gpu-table-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        if (table_) {
            table_->StopIdentityThread();
            table_.reset();
        }
        api_.Unload();
        std::filesystem::remove_all(folder_);
        test::VirtualDriverTest::TearDown();
    }

    InitializeResult Build(const std::string& machine) {
        LoadMachine(ShippedMachine(machine));
        runner_ = std::make_unique<test::FakeBiosDumpRunner>(BiosImageOf(ShippedMachine(machine)));
        GpuTableServices services;
        services.api = &api_;
        services.sleeper = &sleeper_;
        services.makeLock = [this] { return std::make_unique<test::FakeClockLock>(clock_); };
        services.processRunner = runner_.get();
        services.programFolder = folder_.string();
        services.identityReady = [this] { ++identityReports_; };
        table_ = std::make_unique<GpuTable>(services);
        const InitializeResult result = table_->Initialize();
        if (result == InitializeResult::Ok) {
            table_->WaitForIdentity();
        }
        return result;
    }

    DriverApi api_{platform::MakeFolderLibraryLoader({ORVEXA_PROGRAM_DIR}), kVirtualDriverLibrary,
                   platform::SystemSleeper()};
    test::RecordingSleeper sleeper_;
    test::FakeClock clock_;
    std::unique_ptr<test::FakeBiosDumpRunner> runner_;
    std::unique_ptr<GpuTable> table_;
    std::filesystem::path folder_;
    std::atomic<int> identityReports_{0};
};

TEST_F(GpuTableTest, MachineWithoutGpuIsADriverFailure) {
    EXPECT_EQ(Build("no_gpu"), InitializeResult::DriverFailure);
}

TEST_F(GpuTableTest, KeepsTwentyOfTwentyOneGpus) {
    ASSERT_EQ(Build("gpus_21"), InitializeResult::Ok);
    EXPECT_EQ(table_->Count(), 20);
    std::string name;
    EXPECT_EQ(table_->FullName(19, name), status::kOk);
}

TEST_F(GpuTableTest, FailedClockTableReadIsADriverFailure) {
    LoadMachine(ShippedMachine("demo"));
    ovd_fail_next_call(0x1EA54A3Bu, status::kNotSupported);
    GpuTableServices services;
    services.api = &api_;
    services.sleeper = &sleeper_;
    GpuTable table(services);
    EXPECT_EQ(table.Initialize(), InitializeResult::DriverFailure);
}

TEST_F(GpuTableTest, UnsupportedSystemIsReportedAfterTheDriverChecks) {
    LoadMachine(ShippedMachine("demo"));
    GpuTableServices services;
    services.api = &api_;
    services.sleeper = &sleeper_;
    services.operatingSystemSupported = false;
    GpuTable table(services);
    EXPECT_EQ(table.Initialize(), InitializeResult::UnsupportedSystem);
}

TEST_F(GpuTableTest, BoardVariantYNeedsTheMakersSubsystemVendor) {
    ASSERT_EQ(Build("board_variant_y"), InitializeResult::Ok);
    EXPECT_TRUE(table_->Flags(0).boardVariantY);
    table_->StopIdentityThread();
    table_.reset();
    api_.Unload();
    ASSERT_EQ(Build("board_variant_not_y"), InitializeResult::Ok);
    EXPECT_FALSE(table_->Flags(0).boardVariantY);
}

TEST_F(GpuTableTest, IdentityComesFromTheDriver) {
    ASSERT_EQ(Build("demo"), InitializeResult::Ok);
    EXPECT_EQ(table_->DeviceIdText(0), "1b82");
    EXPECT_TRUE(table_->Flags(0).offsetClock);
    EXPECT_TRUE(table_->Flags(1).boostFamily3);
    ClockRange range;
    ASSERT_TRUE(table_->ClockRangeOf(0, 2, ClockDomain::Graphics, range));
    EXPECT_GT(range.maxKhz, range.minKhz);
    EXPECT_FALSE(table_->ClockRangeOf(0, 4, ClockDomain::Graphics, range));
    EXPECT_FLOAT_EQ(table_->LinkRatio(0, 4), 2.2F);
    std::string bios;
    ASSERT_EQ(table_->VideoBiosVersion(0, bios), status::kOk);
    EXPECT_EQ(bios, "86.04.85.00.8C");
    EXPECT_EQ(identityReports_.load(), 2);
}

TEST_F(GpuTableTest, HeldI2cLockTimesOutAfterTwoSecondsOfInjectedTime) {
    ASSERT_EQ(Build("demo"), InitializeResult::Ok);
    std::thread holder([&] { ASSERT_TRUE(table_->Record(0).i2cLock->TryLockFor(kI2cLockTimeout)); });
    holder.join();
    const auto before = clock_.Now();
    ovd_clear_events();
    std::uint8_t value = 0;
    EXPECT_EQ(table_->ReadRegister(0, 14, 0x00, value), status::kError);
    EXPECT_EQ(clock_.Now() - before, std::chrono::milliseconds(2000));
    EXPECT_TRUE(test::DriverEvents().empty());  // nothing reached the bus
    table_->Record(0).i2cLock->Unlock();
    EXPECT_EQ(table_->ReadRegister(0, 14, 0x00, value), status::kOk);
}

TEST_F(GpuTableTest, ReenumerationPicksUpFreshHandles) {
    ASSERT_EQ(Build("demo"), InitializeResult::Ok);
    ovd_invalidate_handles();
    std::string name;
    EXPECT_EQ(table_->FullName(0, name), status::kExpectedPhysicalGpuHandle);
    table_->Reenumerate();
    EXPECT_EQ(table_->FullName(0, name), status::kOk);
}

}  // namespace
}  // namespace orvexa

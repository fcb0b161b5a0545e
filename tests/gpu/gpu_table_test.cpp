// The GPU table on the virtual machines of each card family: what it finds, what it sets up,
// and the exact transfers its probes make.
#include "gpu/gpu_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "fake_platform.h"
#include "gpu/controller_test_results.h"
#include "gpu/diagnostics.h"
#include "gpu/fan_control.h"
#include "gpu/identity_display.h"
#include "gpu/sensors.h"
#include "vdriver/machine.h"
#include "vdriver_control.h"

namespace orvexa {
namespace {

using ::testing::ElementsAre;

// Shipped descriptions by name; the few made for these tests live beside them.
std::string ShippedMachine(const std::string& name) {
    // A description in the test folder wins over a shipped one of the same name; otherwise the
    // path under the program folder is returned without checking that it exists.
    std::string local = std::string(ORVEXA_GPU_TEST_DIR) + "/machines/" + name + ".json";
    if (std::filesystem::exists(local)) {
        return local;
    }
    return std::string(ORVEXA_PROGRAM_DIR) + "/machines/" + name + ".json";
}

std::filesystem::path GoldenFile(const std::string& name) {
    // Each probe record is a text file named after its machine, the same name that selects the
    // description.
    return std::filesystem::path(ORVEXA_GPU_TEST_DIR) / "golden" / (name + ".txt");
}

// getline strips the newlines. A missing or unreadable file gives an empty vector rather than an
// error, so a missing record fails the comparison instead of crashing.
std::vector<std::string> ReadLines(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Every line, the last included, ends in '\n', so ReadLines on the result gives back the same
// vector; any earlier file is overwritten.
void WriteLines(const std::filesystem::path& path, const std::vector<std::string>& lines) {
    std::ofstream file(path);
    for (const std::string& line : lines) {
        file << line << '\n';
    }
}

// Yields the first GPU's BIOS image for the fake dump runner, or an empty image when the
// description fails to load or lists no GPUs.
std::vector<std::uint8_t> BiosImageOf(const std::string& machinePath) {
    const auto loaded = vdriver::LoadMachineFile(machinePath);
    return loaded.machine && !loaded.machine->gpus.empty() ? loaded.machine->gpus[0].biosImage
                                                           : std::vector<std::uint8_t>{};
}

// The I2C transfers with the driver calls that carried them, so a plain call retried with the
// extended one shows.
std::vector<std::string> TransferEvents() {
    // Driver calls matched by their logged prefix; rfind(c, 0) == 0 is a starts-with test.
    static const std::array<std::string, 4> kI2cCalls{"call 0x2fde12c5", "call 0x4d7b0709",
                                                      "call 0xe812eb07", "call 0x283ac65a"};
    std::vector<std::string> transfers;
    for (const std::string& line : test::DriverEvents()) {
        const bool i2cCall = std::any_of(kI2cCalls.begin(), kI2cCalls.end(),
                                         [&](const auto& c) { return line.rfind(c, 0) == 0; });
        // Lines are kept in log order, so each call line stays next to the transfer it carried.
        if (line.rfind("i2c ", 0) == 0 || i2cCall) {
            transfers.push_back(line);
        }
    }
    return transfers;
}

class GpuTableTest : public test::VirtualDriverTest {
  protected:
    void SetUp() override {
        // The process id keeps parallel test processes from sharing or deleting one another's
        // folder.
        folder_ = std::filesystem::temp_directory_path() /
                  ("orvexa-gpu-table-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        // The table is dropped first, stopping its identity thread, before the folder it may use
        // is removed and the base fixture tears down.
        DropTable();
        std::filesystem::remove_all(folder_);
        test::VirtualDriverTest::TearDown();
    }

    InitializeResult Build(const std::string& machine) {
        DropTable();
        LoadMachine(ShippedMachine(machine));
        return BuildOnLoadedMachine(machine);
    }

    void DropTable() {
        if (table_) {
            // The identity thread is stopped before the table is destroyed, and the driver is
            // unloaded even when no table was built.
            table_->StopIdentityThread();
            table_.reset();
        }
        api_.Unload();
    }

    // Builds the table on the cards as they are now, without loading the machine again.
    InitializeResult BuildOnLoadedMachine(const std::string& machine) {
        DropTable();
        // Reset for each build, since tests compare the number of identity reports of the last
        // build only.
        identityReports_.store(0);
        // The fake runner hands out the description's own BIOS image, looked up by machine name,
        // even when a test loaded an edited copy of that description.
        runner_ = std::make_unique<test::FakeBiosDumpRunner>(BiosImageOf(ShippedMachine(machine)));
        GpuTableServices services;
        services.api = &api_;
        services.sleeper = &sleeper_;
        // Each lock runs on the fake clock, so an I2C lock timeout passes in injected time; the
        // timeout test measures exactly 2000 ms on clock_.
        services.makeLock = [this] { return std::make_unique<test::FakeClockLock>(clock_); };
        services.processRunner = runner_.get();
        services.programFolder = programFolder_.empty() ? folder_.string() : programFolder_;
        services.identityReady = [this] { ++identityReports_; };
        services.fanControllerTest = fanControllerTest_;
        services.keptResultsFolder = keptResultsFolder_;
        // A test-supplied sleeper replaces the recording one, for tests that need to act at a
        // given sleep.
        if (otherSleeper_ != nullptr) {
            services.sleeper = otherSleeper_;
        }
        table_ = std::make_unique<GpuTable>(services);
        const InitializeResult result = table_->Initialize();
        // WaitForIdentity is called only after a successful Initialize, so a failed build returns
        // at once.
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
    // Atomic because the identityReady callback and the test both touch it; tests read it with
    // load after WaitForIdentity.
    std::atomic<int> identityReports_{0};
    FanControllerTest fanControllerTest_ = FanControllerTest::Run;
    std::string keptResultsFolder_;
    std::string programFolder_;                  // empty: folder_
    platform::Sleeper* otherSleeper_ = nullptr;  // in place of sleeper_
};

TEST_F(GpuTableTest, MachineWithoutGpuIsADriverFailure) {
    EXPECT_EQ(Build("no_gpu"), InitializeResult::DriverFailure);
}

TEST_F(GpuTableTest, KeepsTwentyOfTwentyOneGpusAndSaysSo) {
    std::string printed;
    const DiagnosticSink previous =
        SetDiagnosticSink([&](std::string_view text) { printed += text; });
    const InitializeResult result = Build("gpus_21");
    SetDiagnosticSink(previous);
    ASSERT_EQ(result, InitializeResult::Ok);
    EXPECT_EQ(table_->Count(), 20);
    EXPECT_EQ(printed, "21 GPUs found; only the first 20 are used\n");
    std::string name;
    // Index 19 is the last of the 20 kept, and it still answers.
    EXPECT_EQ(table_->FullName(19, name), status::kOk);
}

// Names from the driver reach the screen and the command line's output: no control characters.
TEST_F(GpuTableTest, DriverNamesKeepNoControlCharacters) {
    const std::string machine = (folder_ / "named.json").string();
    std::ifstream in(ShippedMachine("family_boost1"));
    std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t name = json.find("\"fullName\": \"") + 13;
    json.insert(name, "\\u001b[2J\\n");
    // 12 is the length of "version": " with both quotes; the inserted \t becomes a tab at the
    // start of the BIOS version, which must read '?'.
    const std::size_t bios = json.find("\"version\": \"") + 12;
    json.insert(bios, "\\t");
    std::ofstream(machine) << json;
    LoadMachine(machine);
    // Builds on the edited description already loaded; the machine name only selects the BIOS
    // image for the runner.
    ASSERT_EQ(BuildOnLoadedMachine("family_boost1"), InitializeResult::Ok);
    std::string fullName;
    ASSERT_EQ(table_->FullName(0, fullName), status::kOk);
    EXPECT_EQ(fullName.substr(0, 5), "?[2J?");
    std::string version;
    ASSERT_EQ(table_->VideoBiosVersion(0, version), status::kOk);
    EXPECT_EQ(version[0], '?');
    EXPECT_TRUE(std::none_of(fullName.begin(), fullName.end(),
                             [](unsigned char c) { return c < 0x20 || c == 0x7F; }));
}

TEST_F(GpuTableTest, FailedClockTableReadIsADriverFailure) {
    LoadMachine(ShippedMachine("demo"));
    // Only the next call with this id fails, with kNotSupported, and that single failure must make
    // the whole start-up a driver failure.
    ovd_fail_next_call(0x1EA54A3Bu, status::kNotSupported);
    GpuTableServices services;
    services.api = &api_;
    services.sleeper = &sleeper_;
    // A bare table with only the driver and a sleeper, none of the fixture's other services, is
    // enough to reach these start-up results.
    GpuTable table(services);
    EXPECT_EQ(table.Initialize(), InitializeResult::DriverFailure);
}

TEST_F(GpuTableTest, UnsupportedSystemIsReportedAfterTheDriverChecks) {
    LoadMachine(ShippedMachine("demo"));
    GpuTableServices services;
    services.api = &api_;
    services.sleeper = &sleeper_;
    // The driver loads and finds the demo GPUs, yet the system flag alone decides the result.
    services.operatingSystemSupported = false;
    GpuTable table(services);
    EXPECT_EQ(table.Initialize(), InitializeResult::UnsupportedSystem);
}

TEST_F(GpuTableTest, BoardVariantYNeedsTheMakersSubsystemVendor) {
    ASSERT_EQ(Build("board_variant_y"), InitializeResult::Ok);
    EXPECT_TRUE(table_->Flags(0).boardVariantY);
    // The same steps as DropTable, so the second build starts on an unloaded driver.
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
    // Level 4 has no graphics clock range, yet it still has a link ratio of 2.2.
    EXPECT_FALSE(table_->ClockRangeOf(0, 4, ClockDomain::Graphics, range));
    EXPECT_FLOAT_EQ(table_->LinkRatio(0, 4), 2.2F);
    std::string bios;
    ASSERT_EQ(table_->VideoBiosVersion(0, bios), status::kOk);
    EXPECT_EQ(bios, "86.04.85.00.8C");
    EXPECT_EQ(identityReports_.load(), 2);
}

TEST_F(GpuTableTest, MainWindowIdentityOfTheSelectedGpu) {
    ASSERT_EQ(Build("demo"), InitializeResult::Ok);
    const IdentityDisplay shown = ReadIdentityDisplay(*table_, 0);
    EXPECT_EQ(shown.driverVersion, "410.71");
    EXPECT_EQ(shown.adapterName, "GeForce GTX 1070 Ti");
    EXPECT_EQ(shown.memoryMb, "8192");
    EXPECT_EQ(shown.biosSearchLink, "/Search.aspx?Type=Bios&ID=1b82");
    EXPECT_EQ(shown.driverSettingValue, 3);
    ovd_fail_next_call(0x73BF8338u, status::kSettingNotFound);
    // With the setting read failing as not found, the shown value is -1 and not the 3 read before.
    EXPECT_EQ(ReadIdentityDisplay(*table_, 0).driverSettingValue, -1);
    // The session is always closed, whatever the setting read gave.
    EXPECT_THAT(test::DriverEvents(), ::testing::Contains("call 0xdad9cff8 gpu=- status=0"));
}

TEST_F(GpuTableTest, HeldI2cLockTimesOutAfterTwoSecondsOfInjectedTime) {
    ASSERT_EQ(Build("demo"), InitializeResult::Ok);
    std::thread holder(
        [&] { ASSERT_TRUE(table_->Record(0).i2cLock->TryLockFor(kI2cLockTimeout)); });
    holder.join();
    const auto before = clock_.Now();
    ovd_clear_events();
    std::uint8_t value = 0;
    // The read waits the whole lock timeout on the fake clock and then gives kError without
    // touching the bus.
    EXPECT_EQ(table_->ReadRegister(0, 14, 0x00, value), status::kError);
    EXPECT_EQ(clock_.Now() - before, std::chrono::milliseconds(2000));
    EXPECT_TRUE(test::DriverEvents().empty());  // nothing reached the bus
    // Once the lock is released, the same read succeeds.
    table_->Record(0).i2cLock->Unlock();
    EXPECT_EQ(table_->ReadRegister(0, 14, 0x00, value), status::kOk);
}

TEST_F(GpuTableTest, ExplicitPortAndAddressReachTheDevice) {
    ASSERT_EQ(Build("demo"), InitializeResult::Ok);
    ovd_clear_events();
    const std::uint8_t reg[] = {0x00};
    std::uint8_t value = 0;
    ASSERT_EQ(table_->I2cRead(0, I2cTarget::Bus(1, 0xD8), reg, {&value, 1}), status::kOk);
    EXPECT_EQ(value, 0x01);
    const std::uint8_t write[] = {0x5A};
    // An empty register span is logged as an empty "reg=" field, and the written byte appears as
    // data.
    EXPECT_EQ(table_->I2cWrite(1, I2cTarget::Bus(2, 0x5C), std::span<const std::uint8_t>(), write),
              status::kOk);
    EXPECT_THAT(TransferEvents(),
                ElementsAre("i2c r gpu=0 port=1 addr=0xd8 reg=00 data=01 status=0",
                            "call 0x2fde12c5 gpu=0 status=0",
                            "i2c w gpu=1 port=2 addr=0x5c reg= data=5a status=0",
                            "call 0xe812eb07 gpu=1 status=0"));
}

TEST_F(GpuTableTest, ReenumerationPicksUpFreshHandles) {
    ASSERT_EQ(Build("demo"), InitializeResult::Ok);
    ovd_invalidate_handles();
    std::string name;
    // After the virtual driver invalidates its handles, the table's stored handle is refused until
    // Reenumerate fetches fresh ones.
    EXPECT_EQ(table_->FullName(0, name), status::kExpectedPhysicalGpuHandle);
    table_->Reenumerate();
    EXPECT_EQ(table_->FullName(0, name), status::kOk);
}

// Every transfer of start-up and of the identity work, per card family, against a reviewed
// record. ORVEXA_UPDATE_GOLDEN=1 rewrites the records (review the difference before committing).
class ProbeSequence : public GpuTableTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ProbeSequence, MatchesTheReviewedRecord) {
    ASSERT_EQ(Build(GetParam()), InitializeResult::Ok);
    const std::vector<std::string> transfers = TransferEvents();
    const std::filesystem::path golden = GoldenFile(GetParam());
    const char* update = std::getenv("ORVEXA_UPDATE_GOLDEN");
    // With the variable set to 1 the record is rewritten before the comparison, so that run passes
    // and the file's new contents are what need checking.
    if (update != nullptr && std::string(update) == "1") {
        WriteLines(golden, transfers);
    }
    EXPECT_EQ(transfers, ReadLines(golden)) << "record: " << golden;
}

// Each name is both a machine description and a record file, so adding a family needs both files.
INSTANTIATE_TEST_SUITE_P(Families, ProbeSequence,
                         ::testing::Values("family_legacy_a", "family_supported_older",
                                           "family_older_no_slots", "family_boost1",
                                           "family_boost2", "family_boost3", "family_boost4",
                                           "family_offset_clock", "family_slot0_controller",
                                           "family_bios_f", "demo"));

TEST_F(GpuTableTest, Slot0ControllerIsSetUpAndItsSensorCalibrated) {
    LoadMachine(ShippedMachine("family_slot0_controller"));
    // Arguments are GPU 0, port 2, address 0x5C, register 0x64 and the value written.
    ASSERT_EQ(ovd_poke_register(0, 2, 0x5C, 0x64, 2), 0);  // an old offset of +2
    ASSERT_EQ(ovd_set_reading(0, "temperature", 60), 0);
    GpuTableServices services;
    services.api = &api_;
    services.sleeper = &sleeper_;
    GpuTable table(services);
    ASSERT_EQ(table.Initialize(), InitializeResult::Ok);
    table.WaitForIdentity();
    // The controller read 60 - 4 + 2 = 58, a gap of 2 on top of the old offset 2.
    EXPECT_EQ(ovd_peek_register(0, 2, 0x5C, 0x64), 4);
    EXPECT_EQ(ovd_peek_register(0, 2, 0x5C, 0x02), 0x07);  // 0x47 keeps its low six bits
    EXPECT_EQ(table.FanKind(0), FanControlKind::Slot0Controller);
    EXPECT_EQ(table.Record(0).identity.flagWord.load(), kFlagSlot0SmallFan);
    const FanLevels levels = table.FanLevelsOf(0);
    EXPECT_EQ(levels.maximum, 3000);
    // The stored level lies between the minimum and the maximum.
    EXPECT_EQ(levels.stored, 2250);
    EXPECT_EQ(levels.minimum, 1530);
    EXPECT_EQ(table.Record(0).slot0LowTemperatureC, 50);
    EXPECT_EQ(table.Record(0).slot0HighTemperatureC, 75);
}

TEST_F(GpuTableTest, CalibrationNeedsThreeGoodSamples) {
    LoadMachine(ShippedMachine("family_slot0_controller"));
    ASSERT_EQ(ovd_poke_register(0, 2, 0x5C, 0x64, 2), 0);
    // The failure is queued six times; the check below finds only two good samples, short of the
    // three calibration needs, so the offset register is not changed.
    for (int failed = 0; failed < 6; ++failed) {
        ovd_fail_next_call(0xE3640A56u, status::kError);  // the GPU's own sensor
    }
    GpuTableServices services;
    services.api = &api_;
    services.sleeper = &sleeper_;
    GpuTable table(services);
    ASSERT_EQ(table.Initialize(), InitializeResult::Ok);
    EXPECT_EQ(ovd_peek_register(0, 2, 0x5C, 0x64), 2);  // two good samples: left as it was
}

TEST_F(GpuTableTest, DashFBiosMovesTheFanControllerRegistersAndTheEchoIsFound) {
    ASSERT_EQ(Build("family_bios_f"), InitializeResult::Ok);
    ASSERT_EQ(runner_->started.size(), 1u);
    // The dump tool is run once, from the program folder, which here is folder_.
    EXPECT_EQ(runner_->started[0], (folder_ / kBiosDumpTool).string());
    EXPECT_EQ(table_->BiosVersionText(0), "1.05");
    EXPECT_EQ(table_->FanKind(0), FanControlKind::OnCardControllerF);
    EXPECT_NE(table_->Record(0).identity.flagWord.load() & kFlagTachometerEcho, 0u);
    // The saved controller value is only set together with the echo flag above.
    EXPECT_EQ(table_->Record(0).identity.savedControllerValue.load(), 0xA6);
    EXPECT_EQ(table_->FanLevelsOf(0).maximum, 100);
    EXPECT_EQ(identityReports_.load(), 2);
}

// The dump goes to a private file, read once and removed: a "PMOut" another run left in the
// program folder is never read, and the folder is left as it was.
TEST_F(GpuTableTest, BiosDumpIsPrivateToTheRunAndRemovedAfterReading) {
    // A stale dump whose version differs from the 1.05 the runner's image gives, so reading it
    // would change the result.
    const std::string stale = "IBM VIDEO BIOS  VGA BIOS TB9.99-F " + std::string(1600, ' ');
    std::ofstream(folder_ / "PMOut") << stale;
    ASSERT_EQ(Build("family_bios_f"), InitializeResult::Ok);
    ASSERT_EQ(runner_->startedWith.size(), 1u);
    ASSERT_EQ(runner_->startedWith[0].size(), 1u);
    const std::filesystem::path dump = runner_->startedWith[0][0];
    // The dump went to a file outside the program folder, and both that file and its folder are
    // gone after the build.
    EXPECT_NE(dump.parent_path(), folder_);
    EXPECT_FALSE(std::filesystem::exists(dump));
    EXPECT_FALSE(std::filesystem::exists(dump.parent_path()));
    EXPECT_EQ(table_->BiosVersionText(0), "1.05");
    // The stale file keeps its size, so the build did not overwrite it.
    EXPECT_EQ(std::filesystem::file_size(folder_ / "PMOut"), stale.size());
}

// A program folder nobody may write to changes nothing: the dump is read at the first look.
TEST_F(GpuTableTest, ReadOnlyProgramFolderCostsNoWaitForTheDump) {
    // No one can create a file under /proc, so the program folder here cannot be written to.
    programFolder_ = "/proc/orvexa-program-folder";
    ASSERT_EQ(Build("family_bios_f"), InitializeResult::Ok);
    EXPECT_EQ(table_->BiosVersionText(0), "1.05");
    const auto sleeps = sleeper_.Sleeps();
    // The one 100 ms step is the controller test's, none the dump's.
    EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), std::chrono::milliseconds(100)), 1);
}

TEST_F(GpuTableTest, SeveralGpusReadNoBiosDump) {
    ASSERT_EQ(Build("demo"), InitializeResult::Ok);
    // On a machine with several GPUs the dump tool is never started and the BIOS text stays empty.
    EXPECT_TRUE(runner_->started.empty());
    EXPECT_EQ(table_->BiosVersionText(0), "");
    EXPECT_EQ(table_->FanKind(1), FanControlKind::OnCardController);
}

TEST_F(GpuTableTest, FanRangeComesFromTheFirstSettableCooler) {
    ASSERT_EQ(Build("family_supported_older"), InitializeResult::Ok);
    EXPECT_EQ(table_->FanLevelsOf(0).minimum, 35);
    EXPECT_EQ(table_->FanLevelsOf(0).maximum, 100);
    // The driver cooler's range comes from the first settable cooler: 35 to 100.
    EXPECT_EQ(table_->FanKind(0), FanControlKind::DriverCooler);  // slot 3 keeps slot 0 idle
}

TEST_F(GpuTableTest, DriverWithoutCoolersLeavesNoFanToControl) {
    ASSERT_EQ(Build("no_cooler"), InitializeResult::Ok);
    EXPECT_EQ(table_->FanKind(0), FanControlKind::NoControllableCooler);
}

// --- the slot-1 fan controller test --------------------------------------------------------

// The level the driver's cooler holds the fan at, once the fan has had time to get there.
double SettledFanLevel(int gpu) {
    // Two minutes of virtual time let the fan reach the level it is held at; -1 stays only if the
    // read fails, which the EXPECT reports.
    ovd_advance_time_ms(120'000);
    double level = -1;
    EXPECT_EQ(ovd_get_reading(gpu, "fanLevel", &level), 0);
    return level;
}

// Calls that set a fan: driver cooler levels, or a write to the slot-1 controller's mode, level
// or saved-value register (either register base).
std::vector<std::string> FanWrites() {
    std::vector<std::string> writes;
    for (const std::string& line : test::DriverEvents()) {
        // Matched by the driver call's prefix, without decoding it; controller writes to register
        // 7b are left out.
        const bool coolerLevels = line.rfind("call 0x891fa0ae", 0) == 0;
        const bool controller = line.rfind("i2c w", 0) == 0 &&
                                line.find("addr=0x5c") != std::string::npos &&
                                line.find("reg=7b") == std::string::npos;
        if (coolerLevels || controller) {
            writes.push_back(line);
        }
    }
    return writes;
}

TEST_F(GpuTableTest, ControllerTestPutsBackTheDriverCoolersManualLevel) {
    ASSERT_EQ(Build("demo"), InitializeResult::Ok);
    ASSERT_EQ(table_->FanKind(1), FanControlKind::OnCardController);
    // GPU 1 of the demo machine has the on-card controller, so a rebuild runs the controller test
    // on it.
    ASSERT_EQ(SetFanLevel(*table_, 1, 75), status::kOk);
    ASSERT_NEAR(SettledFanLevel(1), 75.0, 0.01);
    // The controller's level register shows the turning fan as 191 of 255, 74 % truncated.
    ASSERT_EQ(BuildOnLoadedMachine("demo"), InitializeResult::Ok);
    EXPECT_NEAR(SettledFanLevel(1), 75.0, 0.01);
}

TEST_F(GpuTableTest, ControllerTestPutsBackTheSlot1ControllersLevelByte) {
    LoadMachine(ShippedMachine("family_bios_f"));
    // A middle level and the two ends, 1 and 255, so the level put back is not limited to common
    // values.
    for (const int level : {135, 1, 255}) {
        SCOPED_TRACE(level);
        // Mode 0xE0 on register 0x5D with a level on register 0x31; after the rebuild both
        // registers must read back as written.
        ASSERT_EQ(ovd_poke_register(0, 2, 0x5C, 0x5D, 0xE0), 0);  // manual at the level register
        ASSERT_EQ(ovd_poke_register(0, 2, 0x5C, 0x31, level), 0);
        ASSERT_EQ(BuildOnLoadedMachine("family_bios_f"), InitializeResult::Ok);
        EXPECT_EQ(ovd_peek_register(0, 2, 0x5C, 0x31), level);
        EXPECT_EQ(ovd_peek_register(0, 2, 0x5C, 0x5D), 0xE0);
        EXPECT_NE(table_->Record(0).identity.flagWord.load() & kFlagTachometerEcho, 0u);
    }
}

// The test is cut short right after the fan was set to 45 %: the fan is put back at once and
// the test has no answer, so nothing is reported and no echo is claimed.
TEST_F(GpuTableTest, StopDuringTheControllerTestPutsTheFanBackFirst) {
    class StoppingSleeper final : public platform::Sleeper {
      public:
        explicit StoppingSleeper(std::unique_ptr<GpuTable>& table) : table_(table) {}
        void SleepFor(std::chrono::milliseconds duration) override {
            // Acts only at the 100 ms step, which the read-only-folder test counts as the
            // controller test's single step of that length.
            if (duration == std::chrono::milliseconds(100)) {
                levelUnderTest = ovd_peek_register(0, 2, 0x5C, 0x31);
                table_->RequestIdentityStop();
            }
        }
        int levelUnderTest = -1;

      private:
        // A reference to the fixture's pointer rather than to a table, because the table is only
        // made inside BuildOnLoadedMachine after this sleeper already exists.
        std::unique_ptr<GpuTable>& table_;
    };
    StoppingSleeper stopping(table_);
    otherSleeper_ = &stopping;
    LoadMachine(ShippedMachine("family_bios_f"));
    ASSERT_EQ(ovd_poke_register(0, 2, 0x5C, 0x5D, 0xE0), 0);
    ASSERT_EQ(ovd_poke_register(0, 2, 0x5C, 0x31, 200), 0);
    ASSERT_EQ(BuildOnLoadedMachine("family_bios_f"), InitializeResult::Ok);
    // 45 % of 255 is 114.75, which the controller test writes as 115.
    EXPECT_EQ(stopping.levelUnderTest, 115);  // 45 %
    EXPECT_EQ(ovd_peek_register(0, 2, 0x5C, 0x31), 200);
    EXPECT_EQ(ovd_peek_register(0, 2, 0x5C, 0x5D), 0xE0);
    EXPECT_EQ(table_->Record(0).identity.flagWord.load() & kFlagTachometerEcho, 0u);
    // With no answer, the saved value stays at -1 and no identity report is made.
    EXPECT_EQ(table_->Record(0).identity.savedControllerValue.load(), -1);
    EXPECT_EQ(identityReports_.load(), 0);
    table_->RestoreFansUnderTest();  // nothing left under test: changes nothing
    EXPECT_EQ(ovd_peek_register(0, 2, 0x5C, 0x31), 200);
}

class KeptControllerTestTest : public GpuTableTest {
  protected:
    void SetUp() override {
        GpuTableTest::SetUp();
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        // The earlier XDG_RUNTIME_DIR, if any, is kept so TearDown can restore it or unset it
        // before the base fixture tears down.
        oldRuntime_ = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        ASSERT_EQ(::setenv("XDG_RUNTIME_DIR", (folder_ / "runtime").c_str(), 1), 0);
        // KeptResultsFolder is read after the variable is set, so the results go under
        // folder_/runtime.
        keptResultsFolder_ = KeptResultsFolder().string();
    }
    void TearDown() override {
        if (oldRuntime_) {
            ::setenv("XDG_RUNTIME_DIR", oldRuntime_->c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
        GpuTableTest::TearDown();
    }
    std::filesystem::path KeptFile() const {
        return std::filesystem::path(keptResultsFolder_) / kKeptControllerTestsFile;
    }
    std::optional<std::string> oldRuntime_;
};

TEST_F(KeptControllerTestTest, TheRuntimeFolderHoldsTheResults) {
    EXPECT_EQ(std::filesystem::path(keptResultsFolder_), folder_ / "runtime" / "orvexa");
    ASSERT_EQ(::setenv("XDG_RUNTIME_DIR", "relative/folder", 1), 0);
    // A relative runtime folder gives an empty path: no folder for kept results.
    EXPECT_TRUE(KeptResultsFolder().empty());
}

TEST_F(KeptControllerTestTest, ACommandTakesTheResultKeptAtStartUpAndWritesNoFan) {
    ASSERT_EQ(Build("family_bios_f"), InitializeResult::Ok);
    ASSERT_TRUE(std::filesystem::is_regular_file(KeptFile()));
    // A header line, then one line per card; the last field, 166, is the 0xA6 the second build
    // reports as the saved value.
    EXPECT_THAT(ReadLines(KeptFile()),
                ElementsAre("orvexa-fan-controller-tests 1", "1187 27631b4c 80.04.C3.00.1A 1 166"))
        << "as the machine describes the card";

    // The second build takes the kept result instead of running the test, so it must write to no
    // fan.
    fanControllerTest_ = FanControllerTest::UseKeptResult;
    ovd_clear_events();
    ASSERT_EQ(BuildOnLoadedMachine("family_bios_f"), InitializeResult::Ok);
    EXPECT_THAT(FanWrites(), ::testing::IsEmpty());
    EXPECT_NE(table_->Record(0).identity.flagWord.load() & kFlagTachometerEcho, 0u);
    EXPECT_EQ(table_->Record(0).identity.savedControllerValue.load(), 0xA6);
    EXPECT_EQ(identityReports_.load(), 2);
}

// Without a result that passes every check, a command takes the card as untested.
TEST_F(KeptControllerTestTest, ACommandWithoutAGoodResultTakesTheCardAsUntested) {
    // Each file is bad in one way: empty, header version 2, an extra field, a flag of 2, a value
    // of 256 that no byte holds, a five-digit device field, or a different BIOS.
    const std::vector<std::string> files = {
        "",
        "orvexa-fan-controller-tests 2\n1187 27631b4c 80.04.C3.00.1A 1 166\n",
        "orvexa-fan-controller-tests 1\n1187 27631b4c 80.04.C3.00.1A 1 166 extra\n",
        "orvexa-fan-controller-tests 1\n1187 27631b4c 80.04.C3.00.1A 2 166\n",
        "orvexa-fan-controller-tests 1\n1187 27631b4c 80.04.C3.00.1A 1 256\n",
        "orvexa-fan-controller-tests 1\n11870 27631b4c 80.04.C3.00.1A 1 166\n",
        "orvexa-fan-controller-tests 1\n1187 27631b4c 80.04.C3.00.1B 1 166\n",  // other BIOS
    };
    fanControllerTest_ = FanControllerTest::UseKeptResult;
    std::filesystem::create_directories(keptResultsFolder_);
    for (const std::string& text : files) {
        SCOPED_TRACE(text);
        // Truncated each round, so every build sees only this one text.
        std::ofstream(KeptFile(), std::ios::trunc) << text;
        ovd_clear_events();
        ASSERT_EQ(Build("family_bios_f"), InitializeResult::Ok);
        EXPECT_THAT(FanWrites(), ::testing::IsEmpty());
        EXPECT_EQ(table_->Record(0).identity.flagWord.load() & kFlagTachometerEcho, 0u);
        EXPECT_EQ(table_->Record(0).identity.savedControllerValue.load(), -1);
    }
}

TEST_F(KeptControllerTestTest, ATestedCardReplacesItsOwnLineOnly) {
    // Keys are stored by content: keeping "again" under first's key replaces that line, while
    // "other" stays, leaving two lines.
    const KeptControllerTest other{{0x1184, 0x28441b4c, "OTHER"}, {false, -1}};
    ASSERT_TRUE(KeepControllerTests(keptResultsFolder_, {other}));
    const KeptControllerTest first{{0x1184, 0x28441b4c, "80.04.C3.00.1F"}, {false, 0x80}};
    ASSERT_TRUE(KeepControllerTests(keptResultsFolder_, {first}));
    const KeptControllerTest again{first.key, {true, 0xA6}};
    ASSERT_TRUE(KeepControllerTests(keptResultsFolder_, {again}));
    const auto kept = ReadKeptControllerTests(keptResultsFolder_);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(FindKeptControllerTest(kept, other.key), other.result);
    EXPECT_EQ(FindKeptControllerTest(kept, first.key), again.result);
    // The space and the control byte both become '?', and an empty BIOS version gives no key.
    EXPECT_EQ(MakeControllerTestKey(0x1184, 1, "A B\x01")->biosVersion, "A?B?");
    EXPECT_FALSE(MakeControllerTestKey(0x1184, 1, ""));
    // A name that is not a regular file is never replaced.
    std::filesystem::remove(KeptFile());
    // A directory put where the file goes makes keeping fail instead of replacing it.
    std::filesystem::create_directory(KeptFile());
    EXPECT_FALSE(KeepControllerTests(keptResultsFolder_, {first}));
}

}  // namespace
}  // namespace orvexa

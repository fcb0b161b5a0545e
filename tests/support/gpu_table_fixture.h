// A GPU table built on a virtual machine with the test doubles: a recording sleeper, locks on a
// fake clock and a BIOS dump written from the machine's description.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "fake_platform.h"
#include "gpu/diagnostics.h"
#include "gpu/gpu_table.h"
#include "vdriver/machine.h"
#include "vdriver_control.h"

namespace orvexa::test {

class GpuTableFixture : public VirtualDriverTest {
  protected:
    // The GPUs' I2C locks: on the fake clock (a taken lock times out at once), or the program's
    // own timed mutex, for tests where threads take turns on one bus.
    enum class I2cLocks { FakeClock, Real };

    void TearDown() override {
        if (capturing_) {
            SetDiagnosticSink(previousSink_);
        }
        DropTable();
        std::filesystem::remove_all(folder_);
        VirtualDriverTest::TearDown();
    }

    // Builds the table on the machine, lets the identity thread finish and clears the record.
    void BuildTable(const std::string& machinePath) {
        DropTable();
        LoadMachine(machinePath);
        std::filesystem::create_directories(folder_);
        const auto loaded = vdriver::LoadMachineFile(machinePath);
        ASSERT_TRUE(loaded.machine) << loaded.error;
        runner_ = std::make_unique<FakeBiosDumpRunner>(loaded.machine->gpus.empty()
                                                           ? std::vector<std::uint8_t>{}
                                                           : loaded.machine->gpus[0].biosImage);
        GpuTableServices services;
        services.api = &api_;
        services.sleeper = &sleeper_;
        if (i2cLocks_ == I2cLocks::FakeClock) {
            services.makeLock = [this] { return std::make_unique<FakeClockLock>(clock_); };
        }
        services.processRunner = runner_.get();
        services.programFolder = folder_.string();
        table_ = std::make_unique<GpuTable>(services);
        ASSERT_EQ(table_->Initialize(), InitializeResult::Ok);
        table_->WaitForIdentity();
        ovd_clear_events();
    }

    // Builds the table on a machine described by `json`, kept in the fixture's folder.
    void BuildTableFromText(const std::string& json) {
        std::filesystem::create_directories(folder_);
        const std::filesystem::path machine = folder_ / "machine.json";
        std::ofstream(machine) << json;
        BuildTable(machine.string());
    }

    // From now on the diagnostic lines go to printed_ instead of standard output.
    void CaptureDiagnostics() {
        previousSink_ = SetDiagnosticSink([this](std::string_view text) { printed_ += text; });
        capturing_ = true;
    }

    void DropTable() {
        if (table_) {
            table_->StopIdentityThread();
            table_.reset();
        }
        api_.Unload();
    }

    GpuTable& Table() { return *table_; }

    DriverApi api_{platform::MakeFolderLibraryLoader({ORVEXA_PROGRAM_DIR}), kVirtualDriverLibrary,
                   platform::SystemSleeper()};
    RecordingSleeper sleeper_;
    FakeClock clock_;
    I2cLocks i2cLocks_ = I2cLocks::FakeClock;
    std::unique_ptr<FakeBiosDumpRunner> runner_;
    std::unique_ptr<GpuTable> table_;
    std::string printed_;
    std::filesystem::path folder_ = std::filesystem::temp_directory_path() /
                                    ("orvexa-gpu-fixture-" + std::to_string(::getpid()));

  private:
    DiagnosticSink previousSink_;
    bool capturing_ = false;
};

// Collects the diagnostic lines written while it lives.
class DiagnosticLines {
  public:
    DiagnosticLines() {
        previous_ = SetDiagnosticSink([this](std::string_view line) { text_ += line; });
    }
    ~DiagnosticLines() { SetDiagnosticSink(previous_); }
    DiagnosticLines(const DiagnosticLines&) = delete;
    DiagnosticLines& operator=(const DiagnosticLines&) = delete;
    [[nodiscard]] const std::string& Text() const { return text_; }

  private:
    DiagnosticSink previous_;
    std::string text_;
};

}  // namespace orvexa::test

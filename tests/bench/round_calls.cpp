// What one round of readings asks of the driver, per card: driver calls (the fan-class ones
// apart) and I2C transfers, for the first round after enumeration and for every later one, and
// the round's bare cost at the calibrated latencies of a real driver (0.137 ms per fan-class
// call, 0.0025 ms per other call, 0.283 ms per I2C transfer; waits not counted). Machines are
// shipped machine names or description paths; without arguments, one machine per fan control
// kind (the card without a cooler is a test machine).
//   orvexa_round_calls [machine...]
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "gpu/driver_functions.h"
#include "gpu/gpu_table.h"
#include "gpu/sensors.h"
#include "vdriver/control.h"
#include "vdriver/machine.h"

namespace orvexa {
namespace {

constexpr double kFanCallMs = 0.137;
constexpr double kOtherCallMs = 0.0025;
constexpr double kTransferMs = 0.283;

class NoWait final : public platform::Sleeper {
  public:
    void SleepFor(std::chrono::milliseconds /*duration*/) override {}
};

struct RoundCount {
    int fanCalls = 0;
    int otherCalls = 0;
    int transfers = 0;
    [[nodiscard]] double BareMs() const {
        return fanCalls * kFanCallMs + otherCalls * kOtherCallMs + transfers * kTransferMs;
    }
};

bool IsFanClassCall(std::uint32_t id) {
    for (const DriverFunction function :
         {DriverFunction::GetCoolerSettings, DriverFunction::SetCoolerLevels,
          DriverFunction::GetFanCapability, DriverFunction::GetFanCoolersInfo,
          DriverFunction::GetFanCoolersStatus, DriverFunction::GetFanCoolersControl,
          DriverFunction::GetTachReading}) {
        if (id == InterfaceId(function)) {
            return true;
        }
    }
    return false;
}

// The bus calls carry the transfers, which the record lists on their own lines.
bool IsBusCall(std::uint32_t id) {
    for (const DriverFunction function : {DriverFunction::I2cRead, DriverFunction::I2cReadEx,
                                          DriverFunction::I2cWrite, DriverFunction::I2cWriteEx}) {
        if (id == InterfaceId(function)) {
            return true;
        }
    }
    return false;
}

RoundCount CountRecord() {
    RoundCount count;
    const std::size_t events = ovd_event_count();
    for (std::size_t i = 0; i < events; ++i) {
        std::string line(ovd_event(i, nullptr, 0) + 1, '\0');
        ovd_event(i, line.data(), line.size());
        if (line.rfind("i2c ", 0) == 0) {
            ++count.transfers;
            continue;
        }
        unsigned int id = 0;
        if (std::sscanf(line.c_str(), "call %x", &id) != 1 || IsBusCall(id)) {
            continue;
        }
        ++(IsFanClassCall(id) ? count.fanCalls : count.otherCalls);
    }
    return count;
}

RoundCount CountRound(GpuTable& table, GpuIndex gpu) {
    SensorRound round;
    ovd_clear_events();
    ovd_record_events(1);
    ReadSensorRound(table, gpu, round);
    ovd_record_events(0);
    return CountRecord();
}

void PrintRow(const std::string& machine, GpuIndex gpu, FanControlKind kind,
              const RoundCount& first, const RoundCount& later) {
    const std::string name = std::filesystem::path(machine).stem().string();
    std::printf("%-26s %3d %4d | %3d %3d %3d %7.3f | %3d %3d %3d %7.3f\n", name.c_str(),
                static_cast<int>(gpu), static_cast<int>(kind), first.fanCalls, first.otherCalls,
                first.transfers, first.BareMs(), later.fanCalls, later.otherCalls, later.transfers,
                later.BareMs());
}

// A shipped machine's name, or a description file's path.
std::string MachinePath(const std::string& machine) {
    return machine.find('/') != std::string::npos
               ? machine
               : std::string(ORVEXA_PROGRAM_DIR) + "/machines/" + machine + ".json";
}

bool MeasureMachine(const std::string& machine) {
    ovd_reset();
    const std::string path = MachinePath(machine);
    const auto loaded = vdriver::LoadMachineFile(path);
    if (!loaded.machine || ovd_load_machine(path.c_str()) != 0) {
        std::fprintf(stderr, "machine %s did not load\n", machine.c_str());
        return false;
    }
    ovd_use_virtual_time();
    // The BIOS dump tells the "-F" boards apart; the dump "tool" hands over the machine's image.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("orvexa-round-calls-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    test::FakeBiosDumpRunner runner(loaded.machine->gpus.empty()
                                        ? std::vector<std::uint8_t>{}
                                        : loaded.machine->gpus[0].biosImage);
    NoWait sleeper;
    DriverApi api{platform::MakeFolderLibraryLoader({ORVEXA_PROGRAM_DIR}), kVirtualDriverLibrary,
                  sleeper};
    GpuTableServices services;
    services.api = &api;
    services.sleeper = &sleeper;
    services.processRunner = &runner;
    services.programFolder = folder.string();
    auto table = std::make_unique<GpuTable>(services);
    const bool ok = table->Initialize() == InitializeResult::Ok;
    table->WaitForIdentity();
    for (GpuIndex gpu = 0; ok && gpu < table->Count(); ++gpu) {
        const RoundCount first = CountRound(*table, gpu);
        const RoundCount later = CountRound(*table, gpu);
        PrintRow(machine, gpu, table->FanKind(gpu), first, later);
    }
    table->StopIdentityThread();
    table.reset();
    api.Unload();
    ovd_reset();
    std::filesystem::remove_all(folder);
    return ok;
}

}  // namespace
}  // namespace orvexa

int main(int argc, char** argv) {
    // The cards stay this program's own: nothing it reads touches another program's cards.
    setenv("ORVEXA_VDRIVER_STATE", "off", 1);
    std::vector<std::string> machines(argv + 1, argv + argc);
    if (machines.empty()) {
        machines = {"demo", "family_bios_f", "family_slot0_controller",
                    std::string(ORVEXA_GPU_TEST_MACHINES_DIR) + "/no_cooler.json"};
    }
    std::printf("%-26s %3s %4s | %-23s | %-23s\n", "", "", "fan", "first round",
                "every later round");
    std::printf("%-26s %3s %4s | %3s %3s %3s %7s | %3s %3s %3s %7s\n", "machine", "gpu", "kind",
                "fan", "oth", "i2c", "ms", "fan", "oth", "i2c", "ms");
    int failures = 0;
    for (const std::string& machine : machines) {
        failures += orvexa::MeasureMachine(machine) ? 0 : 1;
    }
    return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}

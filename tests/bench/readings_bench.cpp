// The cost of one full round of readings (every operation of the GPU layer's sensor readings) on
// the virtual driver with zero latency and virtual time: for one GPU and for the 20 GPUs the
// table keeps of the gpus_21 machine. Then the periodic refresh: a whole round (both passes) for
// 1, 4 and 20 GPUs at zero latency and at the calibrated latency of a real driver (0.14 ms per
// fan-class call, 0.0025 ms per other call, 0.3 ms per I2C transfer), and the interface thread's
// share of a tick (asking for the round, taking the delivered readouts) while the reader thread
// reads. ORVEXA_BENCH_ITERATIONS fixes the iteration count, so an instruction count under
// callgrind divides by a known number of rounds.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>

#include "gpu/driver_functions.h"
#include "gpu/gpu_table.h"
#include "gpu/sensors.h"
#include "monitor/refresh.h"
#include "monitor/refresh_reader.h"
#include "vdriver/control.h"

#include <nlohmann/json.hpp>

namespace orvexa {
namespace {

// A real driver's latencies, in microseconds.
constexpr int kFanCallMicroseconds = 140;
constexpr int kOtherCallMicroseconds = 3;  // 2.5, to the driver description's whole microsecond
constexpr int kTransferMicroseconds = 300;

constexpr int kInterfaceShareTicks = 200;

class NoWait final : public platform::Sleeper {
  public:
    void SleepFor(std::chrono::milliseconds /*duration*/) override {}
};

// The virtual driver on a shipped machine, bound and enumerated into a GPU table.
class BoundMachine {
  public:
    explicit BoundMachine(const std::string& machine) {
        ovd_reset();
        const std::string path =
            machine.find('/') != std::string::npos
                ? machine
                : std::string(ORVEXA_PROGRAM_DIR) + "/machines/" + machine + ".json";
        loaded_ = ovd_load_machine(path.c_str()) == 0;
        ovd_use_virtual_time();
        GpuTableServices services;
        services.api = &api_;
        services.sleeper = &sleeper_;
        table_ = std::make_unique<GpuTable>(services);
        loaded_ = loaded_ && table_->Initialize() == InitializeResult::Ok;
        table_->WaitForIdentity();
    }
    ~BoundMachine() {
        table_->StopIdentityThread();
        table_.reset();
        api_.Unload();
        ovd_reset();
    }
    BoundMachine(const BoundMachine&) = delete;
    BoundMachine& operator=(const BoundMachine&) = delete;

    [[nodiscard]] bool Loaded() const { return loaded_; }
    GpuTable& Table() { return *table_; }

  private:
    NoWait sleeper_;
    DriverApi api_{platform::MakeFolderLibraryLoader({ORVEXA_PROGRAM_DIR}), kVirtualDriverLibrary,
                   sleeper_};
    std::unique_ptr<GpuTable> table_;
    bool loaded_ = false;
};

void ReadRounds(benchmark::State& state, const std::string& machine, GpuIndex gpus) {
    BoundMachine bound(machine);
    if (!bound.Loaded() || bound.Table().Count() < gpus) {
        state.SkipWithError(("machine " + machine + " did not load").c_str());
        return;
    }
    SensorRound round;
    for (auto _ : state) {
        for (GpuIndex gpu = 0; gpu < gpus; ++gpu) {
            ReadSensorRound(bound.Table(), gpu, round);
            benchmark::DoNotOptimize(round);
        }
    }
    state.counters["gpus"] = gpus;
}

void OneGpu(benchmark::State& state) {
    ReadRounds(state, "gpus_21", 1);
}
void TwentyGpus(benchmark::State& state) {
    ReadRounds(state, "gpus_21", 20);
}
// A card with a slot-0 controller reads its fan, board voltage and rails over I2C.
void OneSlot0ControllerGpu(benchmark::State& state) {
    ReadRounds(state, "family_slot0_controller", 1);
}

enum class Latency { Zero, Calibrated };

// The first `gpus` cards of gpus_21 (or the demo machine's two cards with their on-card devices,
// for `gpus` 0), at zero latency or at a real driver's: a description written to a temporary file.
std::string MachineFile(int gpus, Latency latency) {
    const std::string name = gpus == 0 ? "demo" : "gpus_21";
    std::ifstream in(std::string(ORVEXA_PROGRAM_DIR) + "/machines/" + name + ".json");
    nlohmann::json machine = nlohmann::json::parse(in);
    if (gpus > 0) {
        auto& list = machine["gpus"];
        list.erase(list.begin() + gpus, list.end());
    }
    if (latency == Latency::Calibrated) {
        nlohmann::json perCall = nlohmann::json::object();
        for (const DriverFunction function :
             {DriverFunction::GetCoolerSettings, DriverFunction::SetCoolerLevels,
              DriverFunction::GetFanCapability, DriverFunction::GetFanCoolersInfo,
              DriverFunction::GetFanCoolersStatus, DriverFunction::GetFanCoolersControl,
              DriverFunction::GetTachReading}) {
            std::array<char, 16> id{};
            std::snprintf(id.data(), id.size(), "0x%08x", InterfaceId(function));
            perCall[id.data()] = kFanCallMicroseconds;
        }
        machine["latency"] = {{"callMicroseconds", kOtherCallMicroseconds},
                              {"i2cMicroseconds", kTransferMicroseconds},
                              {"perCall", perCall}};
    }
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("orvexa-bench-" + std::to_string(::getpid()) + "-" + name + "-" + std::to_string(gpus) +
         (latency == Latency::Calibrated ? "-calibrated" : "") + ".json");
    std::ofstream(file) << machine.dump();
    return file.string();
}

// The refresh over a machine: the round reads every GPU of its table.
class RefreshMachine {
  public:
    explicit RefreshMachine(const std::string& path) : bound_(path), file_(path) {
        RefreshServices services;
        services.table = &bound_.Table();
        services.tickCount = [] { return 0U; };
        round_ = std::make_unique<RefreshRound>(services);
    }
    ~RefreshMachine() { std::filesystem::remove(file_); }
    RefreshMachine(const RefreshMachine&) = delete;
    RefreshMachine& operator=(const RefreshMachine&) = delete;

    [[nodiscard]] bool Loaded() const { return bound_.Loaded(); }
    RefreshRound& Round() { return *round_; }
    [[nodiscard]] int Gpus() { return bound_.Table().Count(); }

  private:
    BoundMachine bound_;
    std::filesystem::path file_;
    std::unique_ptr<RefreshRound> round_;
};

// Both passes for every GPU, on the benchmark's thread.
void RefreshRounds(benchmark::State& state, int gpus, Latency latency) {
    RefreshMachine machine(MachineFile(gpus, latency));
    if (!machine.Loaded()) {
        state.SkipWithError("the machine did not load");
        return;
    }
    const RefreshSnapshot snapshot;
    for (auto _ : state) {
        RefreshResult result = machine.Round().Run(snapshot);
        benchmark::DoNotOptimize(result);
    }
    state.counters["gpus"] = machine.Gpus();
}

// The interface thread's share of a tick: asking the reader for a round, and later taking the
// delivered readouts into the window's copy. The reader's own time is not counted.
void InterfaceShare(benchmark::State& state, int gpus, Latency latency) {
    RefreshMachine machine(MachineFile(gpus, latency));
    if (!machine.Loaded()) {
        state.SkipWithError("the machine did not load");
        return;
    }
    std::function<void()> posted;
    std::promise<void> delivered;
    RefreshResult shown;
    RefreshReader reader(
        machine.Round(),
        [&](std::function<void()> call) {
            posted = std::move(call);
            delivered.set_value();
        },
        [&](const RefreshResult& result) { shown = result; });
    for (auto _ : state) {
        const auto asked = std::chrono::steady_clock::now();
        const RefreshReader::Request request = reader.RequestRound(RefreshSnapshot{});
        const auto askedEnd = std::chrono::steady_clock::now();
        if (request != RefreshReader::Request::Started) {
            state.SkipWithError("the reader refused a round");
            break;
        }
        delivered.get_future().wait();
        delivered = {};
        const auto taken = std::chrono::steady_clock::now();
        posted();
        const auto takenEnd = std::chrono::steady_clock::now();
        state.SetIterationTime(
            std::chrono::duration<double>((askedEnd - asked) + (takenEnd - taken)).count());
        benchmark::DoNotOptimize(shown);
    }
    reader.Stop();
    state.counters["gpus"] = machine.Gpus();
}

void Register(const char* name, void (*function)(benchmark::State&)) {
    auto* bench = benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMicrosecond);
    if (const char* iterations = std::getenv("ORVEXA_BENCH_ITERATIONS")) {
        bench->Iterations(std::strtoll(iterations, nullptr, 10));
    }
}

void RegisterRefresh() {
    const std::pair<const char*, Latency> latencies[] = {{"Zero", Latency::Zero},
                                                         {"Calibrated", Latency::Calibrated}};
    // 0: the demo machine's two cards with their on-card devices.
    const std::pair<const char*, int> machines[] = {
        {"OneGpu", 1}, {"FourGpus", 4}, {"TwentyGpus", 20}, {"DemoTwoGpus", 0}};
    for (const auto& [latencyName, latency] : latencies) {
        for (const auto& [machineName, gpus] : machines) {
            const std::string suffix = std::string(machineName) + "/" + latencyName + "Latency";
            auto* round = benchmark::RegisterBenchmark(
                ("RefreshRound/" + suffix).c_str(),
                [gpus, latency](benchmark::State& state) { RefreshRounds(state, gpus, latency); });
            auto* share = benchmark::RegisterBenchmark(
                ("RefreshInterfaceShare/" + suffix).c_str(),
                [gpus, latency](benchmark::State& state) { InterfaceShare(state, gpus, latency); });
            // Manual time counts microseconds of a tick that lasts milliseconds: a fixed count
            // keeps the run short.
            share->UseManualTime()->Iterations(kInterfaceShareTicks);
            for (auto* bench : {round, share}) {
                bench->Unit(benchmark::kMicrosecond);
                if (const char* iterations = std::getenv("ORVEXA_BENCH_ITERATIONS")) {
                    bench->Iterations(std::strtoll(iterations, nullptr, 10));
                }
            }
        }
    }
}

}  // namespace
}  // namespace orvexa

int main(int argc, char** argv) {
    orvexa::Register("ReadingsRound/OneGpu", orvexa::OneGpu);
    orvexa::Register("ReadingsRound/TwentyGpus", orvexa::TwentyGpus);
    orvexa::Register("ReadingsRound/OneSlot0ControllerGpu", orvexa::OneSlot0ControllerGpu);
    orvexa::RegisterRefresh();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The cost of one full round of readings (every operation of the GPU layer's sensor readings) on
// the virtual driver with zero latency and virtual time: for one GPU and for the 20 GPUs the
// table keeps of the gpus_21 machine. ORVEXA_BENCH_ITERATIONS fixes the iteration count, so an
// instruction count under callgrind divides by a known number of rounds.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "gpu/gpu_table.h"
#include "gpu/sensors.h"
#include "vdriver/control.h"

namespace orvexa {
namespace {

class NoWait final : public platform::Sleeper {
  public:
    void SleepFor(std::chrono::milliseconds /*duration*/) override {}
};

// The virtual driver on a shipped machine, bound and enumerated into a GPU table.
class BoundMachine {
  public:
    explicit BoundMachine(const std::string& machine) {
        ovd_reset();
        const std::string path = std::string(ORVEXA_PROGRAM_DIR) + "/machines/" + machine + ".json";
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

void Register(const char* name, void (*function)(benchmark::State&)) {
    auto* bench = benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMicrosecond);
    if (const char* iterations = std::getenv("ORVEXA_BENCH_ITERATIONS")) {
        bench->Iterations(std::strtoll(iterations, nullptr, 10));
    }
}

}  // namespace
}  // namespace orvexa

int main(int argc, char** argv) {
    orvexa::Register("ReadingsRound/OneGpu", orvexa::OneGpu);
    orvexa::Register("ReadingsRound/TwentyGpus", orvexa::TwentyGpus);
    orvexa::Register("ReadingsRound/OneSlot0ControllerGpu", orvexa::OneSlot0ControllerGpu);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

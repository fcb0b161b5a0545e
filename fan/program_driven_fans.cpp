/*
 * Keeps one atomic flag per GPU slot recording whether the program itself set that fan's level.
 * HandBackAll clears each set flag and switches that fan to automatic control. An index at or
 * above kMaxGpus is ignored by the setters and reads as not driven.
 */
#include "fan/program_driven_fans.h"

#include "gpu/fan_control.h"

namespace orvexa {

void ProgramDrivenFans::MarkDriven(GpuIndex gpu) {
    if (gpu < kMaxGpus) {
        driven_[gpu].store(true);
    }
}

void ProgramDrivenFans::Release(GpuIndex gpu) {
    if (gpu < kMaxGpus) {
        driven_[gpu].store(false);
    }
}

bool ProgramDrivenFans::Driven(GpuIndex gpu) const {
    return gpu < kMaxGpus && driven_[gpu].load();
}

std::vector<ProgramDrivenFans::HandBack> ProgramDrivenFans::HandBackAll(GpuTable& table) {
    std::vector<HandBack> results;
    for (GpuIndex gpu = 0; gpu < kMaxGpus; ++gpu) {
        // Clearing and testing happen in one step, so each flag is handed back at most once.
        if (driven_[gpu].exchange(false)) {
            results.push_back({gpu, SetFanAutomatic(table, gpu)});
        }
    }
    return results;
}

}  // namespace orvexa

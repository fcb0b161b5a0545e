// Which fans the program itself drives (its temperature rules, a controller test), as opposed to
// a level the user chose. A program that ends must not leave such a fan at the last level it set:
// it hands every one back to the driver's automatic control on every way out.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "gpu/gpu_table.h"

namespace orvexa {

class ProgramDrivenFans {
  public:
    // Safe from any thread: the fan rules mark a GPU when they set its level and release it when
    // the user takes the fan over.
    void MarkDriven(GpuIndex gpu);
    void Release(GpuIndex gpu);
    [[nodiscard]] bool Driven(GpuIndex gpu) const;

    struct HandBack {
        GpuIndex gpu;
        DriverStatus status;
    };
    // Puts every driven fan into automatic mode and forgets it; what each write gave, so that a
    // fan that stays in manual mode is told rather than hidden.
    [[nodiscard]] std::vector<HandBack> HandBackAll(GpuTable& table);

  private:
    std::array<std::atomic<bool>, kMaxGpus> driven_{};
};

}  // namespace orvexa

// The voltage pieces of a tuning set that more than one step needs: the level voltage of an older
// card's voltage table, and the level a pressed level button names.
#pragma once

#include <cstdint>
#include <optional>

#include "gpu/gpu_table.h"
#include "tuning/tuning.h"

namespace orvexa {

// The voltage table's voltage of `level` (1, 2 or 3) in mV; empty when the table cannot be read
// or has no such level.
std::optional<int> ReadLevelVoltageMv(GpuTable& table, GpuIndex gpu, int level);

// The level of the pressed level button; empty with none pressed, when a voltage write goes to the
// level the GPU runs at.
std::optional<int> LevelOfButton(LevelButton button);

}  // namespace orvexa

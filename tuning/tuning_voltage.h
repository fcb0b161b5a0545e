// The voltage pieces of a tuning set that more than one step needs: the level voltage of an older
// card's voltage table, and the VID code of the slot-2 controller for a level.
#pragma once

#include <cstdint>
#include <optional>

#include "gpu/gpu_table.h"
#include "tuning/tuning.h"

namespace orvexa {

// The voltage table's voltage of `level` (1, 2 or 3) in mV; empty when the table cannot be read
// or has no such level.
std::optional<int> ReadLevelVoltageMv(GpuTable& table, GpuIndex gpu, int level);

// The level whose VID register a slot-2 write goes to: the pressed level button, else the level
// the GPU runs at now (which also sets up that level's VID register); 0 when neither is known.
int LevelForVidWrite(GpuTable& table, GpuIndex gpu, LevelButton button);
// The VID code, clamped to the controller's codes and with bit 7 cleared, to the level's VID
// register; -1 without writing when that register is not known.
DriverStatus WriteVidCode(GpuTable& table, GpuIndex gpu, int level, int code);

}  // namespace orvexa

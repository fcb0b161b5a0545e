// The tuning values as the main window's controls would show them for what the cards hold now:
// the command line fills its tuning set this way before it overrides what it was given.
#pragma once

#include "gpu/gpu_table.h"
#include "tuning/tuning.h"

namespace orvexa {

// Every GPU's level shown (the level it runs at), over-voltage limits, temperature-priority flag
// and level clocks; and the controls of the selected GPU. A control whose reading fails stays
// empty, or at 0 where the control always holds a number.
TuningValues ReadCurrentTuning(GpuTable& table, GpuIndex selected, bool synchronous);

}  // namespace orvexa

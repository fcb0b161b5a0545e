// Clock offsets, voltages and performance states 2.0, locks and the voltage/frequency curve.
#pragma once

#include "gpu/gpu_table.h"

namespace orvexa {}  // namespace orvexa

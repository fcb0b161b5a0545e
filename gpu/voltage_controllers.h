// The on-card voltage controllers reached over I2C.
#pragma once

#include "gpu/gpu_table.h"

namespace orvexa {}  // namespace orvexa

// Power and temperature targets through the driver's power and thermal policies.
#pragma once

#include "gpu/gpu_table.h"

namespace orvexa {}  // namespace orvexa

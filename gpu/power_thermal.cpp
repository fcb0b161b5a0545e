#include "gpu/power_thermal.h"

namespace orvexa {}  // namespace orvexa

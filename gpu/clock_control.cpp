#include "gpu/clock_control.h"

namespace orvexa {}  // namespace orvexa

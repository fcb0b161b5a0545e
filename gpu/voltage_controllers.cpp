#include "gpu/voltage_controllers.h"

namespace orvexa {}  // namespace orvexa

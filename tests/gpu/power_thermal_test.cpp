#include "gpu/power_thermal.h"

#include <gtest/gtest.h>

#include "gpu/sensors.h"

#include <gtest/gtest.h>

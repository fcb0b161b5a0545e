#include "gpu/fan_control.h"

#include <gtest/gtest.h>

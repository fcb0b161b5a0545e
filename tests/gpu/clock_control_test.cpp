#include "gpu/clock_control.h"

#include <gtest/gtest.h>
